// Forms: an SDL window, a GL context and an ImGui context each.
#include "platform/Platform_Form.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/Platform_Font.h"
#include "platform/Platform_GLHeaders.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Makes a form's GL context current for a scope and puts back the one that
// was current before (the game's device, kelvo_core's or none).
class CurrentGL {
 public:
  // The previous window and context are read in the initialisers, before the body switches. A null
  // context switches nothing and leaves Ok false, which callers must check before any GL call.
  CurrentGL(SDL_Window* window, SDL_GLContext context)
      : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {
    ok_ = context != nullptr && SDL_GL_MakeCurrent(window, context) == 0;
  }
  // If no context was current before, the window is passed as null too, which detaches the form's
  // context and leaves none current.
  ~CurrentGL() { SDL_GL_MakeCurrent(context_ != nullptr ? window_ : nullptr, context_); }
  CurrentGL(const CurrentGL&) = delete;
  CurrentGL& operator=(const CurrentGL&) = delete;
  bool Ok() const { return ok_; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  bool ok_ = false;
};

// Makes a form's ImGui context current for a scope.
class CurrentImGui {
 public:
  // ImGui's functions act on one global context, so nested scopes must end in reverse order, as
  // locals do.
  explicit CurrentImGui(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~CurrentImGui() { ImGui::SetCurrentContext(previous_); }
  CurrentImGui(const CurrentImGui&) = delete;
  CurrentImGui& operator=(const CurrentImGui&) = delete;

 private:
  ImGuiContext* previous_;
};

// The characters 8-bit text can hold: Windows-1252 from the blank up, as
// ImGui glyph ranges (pairs of first and last, ended by a zero).
const ImWchar* Windows1252Ranges() {
  // Static because ImGui keeps the pointer to the ranges and does not copy them; they must outlive
  // the atlas build.
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> out;
    for (int code = 0x20; code <= 0xFF; ++code) {
      const ImWchar c = ImWchar(Windows1252ToCodePoint(static_cast<unsigned char>(code)));
      // A code point that follows the last one extends the open pair, another starts a new pair.
      // Code 0x80 is U+20AC, which does not follow 0x7F, so the first pair ends there.
      if (!out.empty() && out.back() + 1 == c) {
        out.back() = c;
      } else {
        out.push_back(c);
        out.push_back(c);
      }
    }
    out.push_back(0);
    return out;
  }();
  return ranges.data();
}

// A glyph of a desktop face waiting for its place in the atlas.
struct PendingGlyph {
  // The atlas's number for the reserved rectangle. Its position is known only after the build, so
  // the image waits here until CopyGlyphs.
  int rect = -1;
  GlyphImage image;
};

// Adds a face found by the font source: an ImGui font whose glyphs are the
// face's own renderings of the 8-bit characters, with the face's line
// metrics. The glyphs are copied into the atlas once it is built.
ImFont* AddDesktopFont(ImFontAtlas& atlas, FontFace& face, std::vector<PendingGlyph>& pending) {
  // ImGui needs a source for a font; the built-in one gives just the blank,
  // which the face's own blank replaces.
  static const ImWchar kBlankOnly[] = {0x20, 0x20, 0};
  ImFontConfig config;
  // The line height becomes the font's FontSize. Text drawn at FontSize is then unscaled and the
  // copied glyphs appear pixel for pixel.
  config.SizePixels = float(std::max(1, face.LineHeight()));
  config.GlyphRanges = kBlankOnly;
  ImFont* font = atlas.AddFontDefault(&config);
  for (int code = 0x20; code <= 0xFF; ++code) {
    PendingGlyph g;
    if (!face.Render(static_cast<unsigned char>(code), g.image)) continue;
    // Empty glyphs (the blank) still take a transparent pixel.
    const int w = std::max(1, g.image.width);
    const int h = std::max(1, g.image.height);
    // Glyphs are filed under their Unicode code point, not the 8-bit code. The offset is a to the
    // right and top downward from the line's top; either may be negative.
    g.rect = atlas.AddCustomRectFontGlyph(
        font, ImWchar(Windows1252ToCodePoint(static_cast<unsigned char>(code))), w, h,
        float(g.image.Advance()), ImVec2(float(g.image.a), float(g.image.top)));
    pending.push_back(std::move(g));
  }
  return font;
}

// Copies the pending glyphs' coverage into the built atlas.
void CopyGlyphs(ImFontAtlas& atlas, const std::vector<PendingGlyph>& pending) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr) return;
  for (const PendingGlyph& g : pending) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
    // ImGui leaves X at 0xFFFF for a rectangle that found no room in the atlas; there is nowhere
    // to copy it.
    if (r == nullptr || r->X == 0xFFFF) continue;
    // Rows and widths are cut at the atlas's edges to keep the copy inside its memory. An empty
    // glyph has no rows, so its reserved pixel stays transparent.
    for (int32_t y = 0; y < g.image.height && r->Y + y < height; ++y)
      std::memcpy(pixels + size_t(r->Y + y) * size_t(width) + r->X,
                  g.image.coverage.data() + size_t(y) * size_t(g.image.width),
                  size_t(std::min(g.image.width, width - int(r->X))));
  }
}

}  // namespace

// Sizes are clamped in pixels after conversion: 10 points give 13, 2 give 3 and so 6, 200 give 267
// and so 200. Sizes that clamp alike share one key and one font.
FormFontKey FontKeyOf(const FormFont& font) {
  return {font.name, std::clamp(PointsToPixels(font.size), 6, 200), font.bold, font.italic};
}

// Red is already in the low byte, as ImGui's packed colours have it, so only the top byte is
// replaced by alpha: 0x0000FF at alpha 255 is 0xFF0000FF, opaque red.
uint32_t FormColor(int32_t bgr, uint8_t alpha) {
  return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(bgr) & 0xFFFFFFu);
}

// y is the top of the line of text. With y = 100 and an ascent of 14 the baseline is at 114 and
// the line is drawn at 115.5, just under it.
void DrawUnderline(ImDrawList* list, ImFont* font, float x, float y, float width, uint32_t color) {
  const float line = y + std::ceil(font->Ascent) + 1.5f;
  list->AddLine(ImVec2(x, line), ImVec2(x + width, line), color);
}

// Underlines the bytes from begin up to end of a text drawn at x. An end past the text is cut
// back; an empty range, or a begin beyond the text, draws nothing.
void DrawUnderline(ImDrawList* list, ImFont* font, float x, float y, uint32_t color,
                   std::string_view text, size_t begin, size_t end) {
  end = std::min(end, text.size());
  if (begin >= end) return;
  const char* start = text.data();
  // The text before the range is measured to find where the line starts. End pointers are given
  // because a view need not end in a zero.
  const float before = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, start, start + begin).x;
  const float width =
      font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, start + begin, start + end).x;
  DrawUnderline(list, font, x + before, y, width, color);
}

// Goes step by step from window to GL context to ImGui and stops at the first failure. The form
// object still exists then, so the methods test window_ or imgui_ before they work.
Form::Form(const FormOptions& options) {
  WindowOptions w;
  w.title = options.title;
  w.left = options.rect.left;
  w.top = options.rect.top;
  w.width = options.rect.width;
  w.height = options.rect.height;
  w.centered = options.centered;
  w.borderless = !options.border;
  w.resizable = options.resizable;
  w.opengl = true;
  w.utility = options.utility;
  w.always_on_top = options.on_top;
  w.shaped = options.shaped;
  window_ = Window::Create(w);
  if (!window_) return;

  SDL_Window* native = window_->Native();
  // Creating a context makes it current, so the caller's window and context are noted first and
  // put back before the failure check can return.
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_CreateContext(native);
  SDL_GL_MakeCurrent(previous != nullptr ? previous_window : nullptr, previous);
  if (context == nullptr) return;
  KeepGraphicsLibraries();
  gl_context_ = context;

  // Declared before the ImGui scope below, so on leaving, the ImGui context is put back first and
  // the GL context last.
  CurrentGL gl(native, context);
  if (!gl.Ok()) return;
  // Render swaps on the calling thread; with an interval of 1 each swap could block until the next
  // screen refresh.
  SDL_GL_SetSwapInterval(0);
  // A failed query leaves zero, which MakeTexture takes as "limit unknown".
  GLint max_texture = 0;
  GLint max_viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
  max_texture_ = std::max<GLint>(max_texture, 0);
  max_viewport_[0] = std::max<GLint>(max_viewport[0], 0);
  max_viewport_[1] = std::max<GLint>(max_viewport[1], 0);
  // Remembers the caller's ImGui context and puts it back on every way out of the constructor, the
  // failed start of a backend included.
  CurrentImGui scope(nullptr);
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // forms remember nothing between runs
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.FrameRounding = 0.0f;
  style.AntiAliasedLinesUseTex = false;
  if (!ImGui_ImplSDL2_InitForOpenGL(native, context) || !ImGui_ImplOpenGL3_Init("#version 130")) {
    ImGui::DestroyContext(imgui);
    return;
  }
  // Set last: a non-null imgui_ means that both backends are running, which the destructor's
  // shutdown calls and the other methods depend on.
  imgui_ = imgui;
  // Both handlers hold a bare pointer to this form. The quit handler is not tied to the window, so
  // its number is kept for the destructor to remove it.
  window_->AddHandler([this](const WindowEvent& e) { HandleEvent(e); });
  quit_handler_ = AddQuitHandler([this] { OnQuit(); });
}

// Takes down in an order that matters: callbacks first, then textures and backends while the GL
// context is current, then the ImGui context, the GL context and at last the window.
Form::~Form() {
  if (quit_handler_ != 0) RemoveHandler(quit_handler_);
  PopModalWindow(Id());
  repaint_.reset();
  SDL_GLContext context = gl_context_;
  if (window_ && context != nullptr) {
    CurrentGL gl(window_->Native(), context);
    // Texture names mean something only in their own context. Without the Ok check the same
    // numbers could delete textures of whichever context was current.
    if (!textures_.empty() && gl.Ok())
      glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
    if (imgui_ != nullptr) {
      // The backends find their state through the current ImGui context, so the form's must be
      // current while they shut down.
      CurrentImGui scope(imgui_);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
  }
  if (imgui_ != nullptr) {
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::DestroyContext(imgui_);
    // The caller's context is put back unless it was the one just destroyed, whose pointer must
    // not be used again.
    if (current != imgui_) ImGui::SetCurrentContext(current);
  }
  if (context != nullptr) SDL_GL_DeleteContext(context);
  window_.reset();
}

uint32_t Form::Id() const { return window_ ? window_->Id() : 0; }

// Requests merge by the larger and do not add up: 3 and then 1 leave 3. ShowModal's loop and
// ShowModeless's timer take one off for each frame they paint.
void Form::Invalidate(int32_t frames) { frames_wanted_ = std::max(frames_wanted_, frames); }

// The mouse position is stored first so that OnEvent sees the current one; ImGui gets the event
// after OnEvent, and any event asks for a repaint.
void Form::HandleEvent(const WindowEvent& e) {
  if (imgui_ == nullptr) return;
  switch (e.type) {
    case WindowEvent::Type::MouseMove:
    case WindowEvent::Type::MouseDown:
    case WindowEvent::Type::MouseUp:
      mouse_known_ = true;
      mouse_x_ = e.x;
      mouse_y_ = e.y;
      break;
    default:
      break;
  }
  OnEvent(e);
  // An event without an SDL original reaches OnEvent but not ImGui.
  if (e.sdl != nullptr) {
    CurrentImGui scope(imgui_);
    ImGui_ImplSDL2_ProcessEvent(e.sdl);
    if (e.type == WindowEvent::Type::KeyDown || e.type == WindowEvent::Type::KeyUp) {
      // The event's own modifiers, which events put in the queue by the
      // application carry too.
      ImGuiIO& io = ImGui::GetIO();
      io.KeyShift = (e.modifiers & KMOD_SHIFT) != 0;
      io.KeyCtrl = (e.modifiers & KMOD_CTRL) != 0;
      io.KeyAlt = (e.modifiers & KMOD_ALT) != 0;
    }
  }
  Invalidate();
}

// Needs the form's GL and ImGui contexts current, as Measure and Render arrange. The whole atlas
// is rebuilt, so ImFont pointers obtained earlier are no longer valid and callers should ask
// FontOf again.
void Form::EnsureFonts() {
  if (fonts_built_) return;
  ImGuiIO& io = ImGui::GetIO();
  // Until the first frame the backend has no texture to replace: its own NewFrame creates one from
  // the finished atlas. Afterwards the exchange is made here, old texture out before the build,
  // new one in after it.
  if (backend_ready_) ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts->Clear();
  // ImGui needs at least one font. The first entry is also its default and the one FontOf falls
  // back to.
  if (fonts_.empty()) fonts_.push_back({FormFontKey{"Arial", 13, false, false}, nullptr});
  // Each font is the desktop's face of its name, style and size; a name the
  // desktop cannot resolve falls back to ImGui's built-in font.
  std::vector<PendingGlyph> pending;
  // Kept aside because the build sets each font's ascent and descent from the built-in source
  // font; the face's own are written back after it.
  struct Metrics {
    ImFont* font;
    int32_t ascent;
    int32_t descent;
  };
  std::vector<Metrics> metrics;
  for (FontEntry& f : fonts_) {
    std::unique_ptr<FontFace> face =
        Fonts().Open(FontRequest{f.key.name, f.key.pixels, f.key.bold, f.key.italic});
    if (face) {
      f.imgui = AddDesktopFont(*io.Fonts, *face, pending);
      metrics.push_back({f.imgui, face->Ascent(), face->Descent()});
      continue;
    }
    ImFontConfig config;
    config.SizePixels = static_cast<float>(f.key.pixels);
    config.GlyphRanges = Windows1252Ranges();
    f.imgui = io.Fonts->AddFontDefault(&config);
  }
  io.Fonts->Build();
  // Rectangles have positions only after the build, and the texture is made from these pixels, so
  // the copy belongs exactly between the two.
  CopyGlyphs(*io.Fonts, pending);
  for (const Metrics& m : metrics) {
    m.font->Ascent = float(m.ascent);
    // ImGui counts descent as negative: a face's 3 is stored as -3.
    m.font->Descent = -float(m.descent);
  }
  if (backend_ready_) ImGui_ImplOpenGL3_CreateFontsTexture();
  fonts_built_ = true;
}

// A key already listed changes nothing. A new one has no ImFont until the next EnsureFonts, which
// the cleared flag brings about.
void Form::AddFont(const FormFontKey& key) {
  for (const FontEntry& f : fonts_)
    if (f.key == key) return;
  fonts_.push_back({key, nullptr});
  fonts_built_ = false;
}

// A key that was not added gets the first font. One added but not yet built gives null, so callers
// check the result.
ImFont* Form::FontOf(const FormFontKey& key) {
  for (const FontEntry& f : fonts_)
    if (f.key == key) return f.imgui;
  return fonts_.empty() ? nullptr : fonts_.front().imgui;
}

// Runs f with the fonts ready but outside a frame, so that text can be measured before the form is
// first drawn. If the contexts are not available, f is not called.
void Form::Measure(const std::function<void()>& f) {
  if (imgui_ == nullptr) return;
  CurrentGL gl(window_->Native(), gl_context_);
  if (!gl.Ok()) return;
  CurrentImGui scope(imgui_);
  EnsureFonts();
  f();
}

bool Form::SetShape(const FormPicture& picture) {
  if (!window_ || !window_->Shaped() || picture.Empty()) return false;
  int32_t w = 0;
  int32_t h = 0;
  window_->Size(w, h);
  if (w <= 0 || h <= 0) return false;
  // The picture stretched over the form, as it is drawn.
  std::vector<uint32_t> mask(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    // Rounds down in 64 bits and stays inside the picture: for 100 rows over a height of 300, y =
    // 299 reads row 99.
    const int32_t sy = int32_t(int64_t(y) * picture.height / h);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = int32_t(int64_t(x) * picture.width / w);
      mask[size_t(y) * size_t(w) + size_t(x)] =
          picture.argb[size_t(sy) * size_t(picture.width) + size_t(sx)];
    }
  }
  // The colour of the picture's bottom-left pixel serves as the key, as it does for masked
  // textures.
  return window_->SetShapeColorKey(mask.data(), w, h, picture.BottomLeft());
}

FormTexture Form::MakeTexture(const FormPicture& picture, bool masked) {
  FormTexture t;
  if (picture.Empty()) return t;
  // The pixel count must agree with the sides, because the loops below index by them unchecked.
  if (size_t(picture.width) * size_t(picture.height) != picture.argb.size()) return t;
  const int32_t limit = max_texture_ > 0 ? max_texture_ : std::max(picture.width, picture.height);
  // Each side is limited by itself: 10000 x 500 under a limit of 8192 becomes 8192 x 500, and
  // column 8191 then takes the picture's column 9998.
  const int32_t w = std::min(picture.width, limit), h = std::min(picture.height, limit);
  if (!masked && w == picture.width && h == picture.height) {
    UpdateTexture(t, picture.argb.data(), w, h);
    return t;
  }
  // Every texel takes the picture's pixel nearest to it.
  std::vector<uint32_t> argb(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const size_t sy = size_t(int64_t(y) * picture.height / h);
    for (int32_t x = 0; x < w; ++x) {
      const size_t sx = size_t(int64_t(x) * picture.width / w);
      argb[size_t(y) * size_t(w) + size_t(x)] = picture.argb[sy * size_t(picture.width) + sx];
    }
  }
  if (masked) {
    // Compared without alpha, so a key-coloured pixel becomes transparent whatever alpha it had;
    // its colour bits stay.
    const uint32_t key = picture.BottomLeft() & 0xFFFFFFu;
    for (uint32_t& p : argb)
      if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;  // transparent
  }
  UpdateTexture(t, argb.data(), w, h);
  return t;
}

// Creates the texture on first use and records its name for the destructor to delete. Bad
// arguments or an unavailable context leave the texture as it was.
void Form::UpdateTexture(FormTexture& texture, const uint32_t* argb, int32_t width,
                         int32_t height) {
  if (imgui_ == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
  CurrentGL gl(window_->Native(), gl_context_);
  if (!gl.Ok()) return;
  if (texture.id == 0) {
    GLuint id = 0;
    glGenTextures(1, &id);
    textures_.push_back(id);
    texture.id = id;
    // Differs from any accepted width, so a new texture takes the allocating branch below.
    texture.width = 0;
  }
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows are packed without gaps, so a row length set earlier in this context must not apply.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (texture.width != width || texture.height != height) {
    // GL's default minifying filter expects mipmaps, and a texture without them would count as
    // incomplete. The settings stay with the texture, so a same-size update need not repeat them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    texture.width = width;
    texture.height = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, argb);
  }
}

// Paints one complete frame: fonts, ImGui's frame around Draw, then clear, draw and swap. A hidden
// window is not painted.
void Form::Render() {
  if (imgui_ == nullptr || !window_->Visible()) return;
  CurrentGL gl(window_->Native(), gl_context_);
  if (!gl.Ok()) return;
  CurrentImGui scope(imgui_);
  EnsureFonts();
  ImGui_ImplOpenGL3_NewFrame();
  backend_ready_ = true;
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Where the events said the mouse is (also for events the application
  // puts in the queue itself, which SDL's own state never sees).
  if (mouse_known_) io.MousePos = ImVec2(float(mouse_x_), float(mouse_y_));
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  // The SDL backend's NewFrame has just set DisplaySize, so the ImGui window follows the form when
  // it is resized.
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("form", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already taken the zero padding and border; popping here keeps them from whatever
  // Draw opens.
  ImGui::PopStyleVar(2);
  Draw();
  ImGui::End();
  ImGui::Render();
  int w = 0;
  int h = 0;
  // Asked in pixels, which on a scaled display can differ from the window's size.
  SDL_GL_GetDrawableSize(window_->Native(), &w, &h);
  glViewport(0, 0, w, h);
  const uint32_t c = FormColor(background_);
  // The ImGui window has no background of its own, so this colour shows through. Red is the low
  // byte, then green, then blue.
  glClearColor(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
               float((c >> 16) & 0xFF) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window_->Native());
  // Waits until GL has carried out the frame, before it is counted and the hook hears of it.
  glFinish();
  ++frames_;
  if (const auto& hook = Services().form_frame) {
    FormFrameInfo info;
    info.kind = Kind();
    info.window_id = Id();
    info.frame = frames_;
    window_->Position(info.rect.left, info.rect.top);
    window_->Size(info.rect.width, info.rect.height);
    Describe(info);
    hook(info);
  }
}

// Returns only after the form has closed. closed_ is reset first, or a form shown a second time
// would end at once.
void Form::ShowModal() {
  if (imgui_ == nullptr) return;
  closed_ = false;
  window_->Show();
  SDL_RaiseWindow(window_->Native());
  PushModalWindow(Id());
  Invalidate();
  RunModalLoop([this] { return closed_; },
               [this] {
                 Tick();
                 // Tick may close the form, so closed_ is looked at again after it. The count goes
                 // down before Render, so that an Invalidate made while drawing still brings
                 // another frame.
                 if (frames_wanted_ > 0 && !closed_) {
                   --frames_wanted_;
                   Render();
                 }
               });
  PopModalWindow(Id());
  window_->Hide();
}

// Returns at once; a timer, made at the first showing and reused later, does the repainting. It
// holds this form's pointer, so the destructor drops it early.
void Form::ShowModeless() {
  if (imgui_ == nullptr) return;
  closed_ = false;
  window_->Show();
  SDL_RaiseWindow(window_->Native());
  Invalidate();
  if (!repaint_) {
    repaint_ = std::make_unique<Timer>(30, true, [this] {
      if (closed_) {
        // Closed by its own keys: hidden, and no more repaints until shown again.
        if (window_->Visible()) window_->Hide();
        repaint_->SetEnabled(false);
        return;
      }
      if (frames_wanted_ > 0) {
        --frames_wanted_;
        Render();
      }
    });
  }
  repaint_->SetEnabled(true);
  // Paints now, without waiting for the timer's first tick.
  Render();
}

}  // namespace platform

namespace platform {
namespace {

// Rich text measured with the fonts of a form.
class FormMeasure final : public RichTextMeasure {
 public:
  // Keeps a reference to the form, so it must not outlive it; RichTextView::Draw makes one just
  // for the layout.
  FormMeasure(Form& form, std::function<FormFontKey(const RichTextStyle&)> key)
      : form_(form), key_(std::move(key)) {}
  int32_t TextWidth(const RichTextDocument&, const RichTextStyle& style,
                    std::string_view text) override {
    ImFont* f = form_.FontOf(key_(style));
    if (f == nullptr) return 0;
    const ImVec2 size =
        f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // Rounded up so that a fragment is not given less room than it needs: 10.2 becomes 11.
    return static_cast<int32_t>(std::ceil(size.x));
  }
  int32_t Ascent(const RichTextDocument&, const RichTextStyle& style) override {
    ImFont* f = form_.FontOf(key_(style));
    return f == nullptr ? 0 : static_cast<int32_t>(std::ceil(f->Ascent));
  }
  int32_t Descent(const RichTextDocument&, const RichTextStyle& style) override {
    ImFont* f = form_.FontOf(key_(style));
    // Negated because ImGui's descent is negative; the layout gets a positive height.
    return f == nullptr ? 0 : static_cast<int32_t>(std::ceil(-f->Descent));
  }

 private:
  Form& form_;
  std::function<FormFontKey(const RichTextStyle&)> key_;
};

}  // namespace

// SetDocument and Draw both make their keys here. If they differed, FontOf would quietly answer
// with the form's first font.
FormFontKey RichTextView::KeyOf(const RichTextStyle& style) const {
  return {document_.FontName(style), std::clamp(HalfPointsToPixels(style.size), 6, 200), style.bold,
          style.italic};
}

// Registers the font of every run and paragraph end, so that a paragraph without runs has one too.
// The fonts are built at the form's next Measure or Render.
void RichTextView::SetDocument(RichTextDocument document, Form& form) {
  document_ = std::move(document);
  // Draw's width is at least 1, so -1 forces a new layout.
  laid_out_width_ = -1;
  for (const RichTextParagraph& p : document_.paragraphs) {
    form.AddFont(KeyOf(p.end_style));
    for (const RichTextRun& r : p.runs) form.AddFont(KeyOf(r.style));
  }
}

// To be called inside the form's ImGui frame. Text is laid out again only when the usable width
// changes.
void RichTextView::Draw(Form& form, const FormRect& area, int32_t background, bool scroll) {
  ImGui::SetCursorPos(ImVec2(float(area.left), float(area.top)));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, FormColor(background));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const ImGuiWindowFlags flags =
      scroll ? ImGuiWindowFlags_AlwaysVerticalScrollbar
             : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild("rich text", ImVec2(float(area.width), float(area.height)), false, flags);
  // The scrollbar's width is taken off whenever scrolling is on, since the bar is shown even for
  // short text; the line breaks do not depend on the text's height.
  const int32_t width =
      std::max(1, area.width - (scroll ? int32_t(ImGui::GetStyle().ScrollbarSize) : 0));
  if (width != laid_out_width_) {
    FormMeasure measure(form, [this](const RichTextStyle& s) { return KeyOf(s); });
    layout_ = LayoutRichText(document_, width, measure);
    laid_out_width_ = width;
  }
  // Taken inside the child window, where the position includes the scroll offset, so the fragments
  // move with the scrollbar.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (const RichTextFragment& f : layout_.fragments) {
    ImFont* font = form.FontOf(KeyOf(f.style));
    if (font == nullptr) continue;
    // A negative colour is drawn as 0, black.
    const uint32_t color = FormColor(f.style.color < 0 ? 0 : f.style.color);
    const float left = origin.x + float(f.x);
    // AddText wants the top of the text, so the ascent is taken off the baseline: baseline 20 and
    // ascent 14 give 6. Fonts of different sizes thus stand on one line.
    const float top = origin.y + float(f.y + f.baseline) - std::ceil(font->Ascent);
    list->AddText(font, font->FontSize, ImVec2(left, top), color, f.text.data(),
                  f.text.data() + f.text.size());
    const float baseline = origin.y + float(f.y + f.baseline);
    if (f.style.underline) DrawUnderline(list, font, left, top, float(f.width), color);
    if (f.style.strikeout) {
      // A third of the ascent above the baseline: 5 pixels for an ascent of 15.
      const float middle = baseline - std::ceil(font->Ascent) / 3.0f;
      list->AddLine(ImVec2(left, middle), ImVec2(left + float(f.width), middle), color);
    }
  }
  // Text put straight on the draw list takes no room in ImGui's layout. This empty item gives the
  // child its content height, from which the scroll range follows.
  ImGui::Dummy(ImVec2(float(width), float(std::max(1, layout_.height))));
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

}  // namespace platform
