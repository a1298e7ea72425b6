// Core_Render.h: the engine's GL side: its two rendering contexts on the game's window, the
// textures, display lists and render queue, the texture file format and the layered-window
// state.
//
// Every GL export first makes the engine's selected context current on the calling thread
// (Bind). SDL keeps the record of the current context for the runner and the engine alike, so
// the check is one read when nothing changed, and the engine's GL calls never land in the
// runner's context: without a context of its own the engine issues none.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "Core_Physics.h"
#include "platform/Platform_WindowFrame.h"

struct SDL_Window;

namespace kelvo {

// Which of the engine's two contexts made a GL name.
enum class ContextSlot : uint8_t { Main = 0, Virtual = 1 };

// A GL name with the context it belongs to. Names of a context that was deleted since (a
// closure) are stale: they are neither used nor deleted, as the new contexts may have handed
// the same numbers to other elements.
struct GlName {
  uint32_t name = 0;
  uint64_t generation = 0;
  ContextSlot owner = ContextSlot::Main;
};

struct KELVO_CORE_TEXTURE {
  double id = 0.0;
  GlName gl;
};

struct KELVO_CORE_DISPLAYLIST {
  double id = 0.0;
  GlName gl;  // made when the list is first compiled or called
};

struct KELVO_CORE_RENDERQUEUE {
  double id = 0.0;
  double depth = 0.0;
};

// The render queue: ids are the game's own and may repeat, so it is a plain list walked by
// its cursor; sorting keeps each entry's node, so the cursor stays on its entry.
class RenderQueue final : public CursorList {
 public:
  void Add(double id, double depth);
  void Remove(double id);
  void Change(double id, double depth);
  void Sort();
  void Clear();
  const KELVO_CORE_RENDERQUEUE* Current() const;

  void CursorReset() override;
  bool CursorNext() override;
  bool CursorBack() override;
  void CursorSet(double id) override;
  double CurrentId() const override;
  double Count() const override { return static_cast<double>(entries_.size()); }

 private:
  using List = std::list<KELVO_CORE_RENDERQUEUE>;
  List entries_;
  List::iterator current_ = entries_.end();
};

// A decoded KVT image: RGBA pixels, rows from texture coordinate t = 0 on.
struct KELVO_CORE_KVT {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<unsigned char> pixels;

  // Reads a KVT file. The header is checked before it sizes anything: width and height above
  // 0 and at most kMaxTextureSide, a payload of at least width x height x 4 bytes that the
  // file holds whole. False leaves the record empty.
  bool load(const char* filename);
};

// Writes a KVT file of width x height RGBA pixels (payload exactly width x height x 4 bytes).
bool SaveKvt(const char* filename, int32_t width, int32_t height, const unsigned char* rgba);

// Reads width x height RGBA pixels from a raw file of at least that many bytes.
bool LoadRgba(const char* filename, int32_t width, int32_t height,
              std::vector<unsigned char>* pixels);

inline constexpr int32_t kMaxTextureSide = 16384;

// The six arguments of the last threaded scene render.
struct paramsSceneRenderClass {
  double swap = 0.0, clear_color = 0.0, clear_depth = 0.0, clear_stencil = 0.0, clear_accum = 0.0,
         reset_modelview = 0.0;
  void set(double a, double b, double c, double d, double e, double f) {
    swap = a, clear_color = b, clear_depth = c, clear_stencil = d, clear_accum = e,
    reset_modelview = f;
  }
};

// The two rendering contexts on the game's window and the extension entry points.
class Gl {
 public:
  using Context = void*;  // SDL_GLContext

  // Makes both contexts on the window with this SDL id, the main one current; false when the
  // id names no GL window or a context cannot be made (the engine then has none).
  bool Open(uint32_t window_id);
  // Makes neither context current and deletes both; their names turn stale.
  void Close();
  bool Opened() const { return main_ != nullptr; }

  // Makes the selected context current on this thread when it is not; false without one.
  bool Bind() {
    if (selected_ == nullptr) return false;
    return CurrentContext() == selected_ || MakeCurrent(selected_);
  }
  // The context that 18 (main) or 19 (second) names becomes the selected one, current here.
  void Select(int32_t target);
  // Lets go of the engine's context on this thread (for a worker to take it).
  void Release();
  // Takes the selected context on this thread (a worker's).
  bool Take() { return selected_ != nullptr && MakeCurrent(selected_); }
  // Shows the back buffer of the window.
  void Swap();

  Context main() const { return main_; }
  Context second() const { return second_; }
  uint32_t window_id() const { return window_id_; }
  SDL_Window* Window() const;
  ContextSlot SelectedSlot() const {
    return selected_ == second_ && second_ != nullptr ? ContextSlot::Virtual : ContextSlot::Main;
  }
  uint64_t generation() const { return generation_; }

  // A name of the selected context, made now when the element has none that is live.
  uint32_t Name(GlName& n, bool texture);
  // The element's live name, 0 when it has none (or a stale one).
  uint32_t Live(const GlName& n) const {
    return n.name != 0 && n.generation == generation_ ? n.name : 0;
  }
  // Deletes the element's live name in the context that made it.
  void Delete(GlName& n, bool texture);

  // Extension entry points, null when the driver does not offer them.
  void (*active_texture)(unsigned) = nullptr;
  void (*multi_tex_coord_2d)(unsigned, double, double) = nullptr;
  void (*fog_coord_d)(double) = nullptr;

 private:
  static Context CurrentContext();
  bool MakeCurrent(Context c);

  uint32_t window_id_ = 0;
  Context main_ = nullptr;
  Context second_ = nullptr;
  Context selected_ = nullptr;
  uint64_t generation_ = 1;
};

// The layered-window state of one window: kept whatever the window system offers.
struct LayerState {
  bool layered = false;
  bool saved_layered = false;  // what init found, for reset
  int32_t mode = -1;           // -1 until set: 0 colour key, 1 alpha, 2 both
  uint8_t alpha = 255;
  uint32_t key = 0;  // red + green * 256 + blue * 65536
  bool Keyed() const { return layered && (mode == 0 || mode == 2); }
};

// The frame the engine presented last, kept (per context, in a framebuffer of its own) so that
// it can be shown again when the window is exposed: the note on the window tells the runner
// that the engine presented last and how to show it again (platform/Platform_WindowFrame.h).
struct KeptFrame {
  struct Copy {
    uint32_t framebuffer = 0, color = 0;
    int32_t width = 0, height = 0;
    uint64_t generation = 0;  // of the contexts that made it: a copy of deleted ones is gone
  };
  platform::ForeignFrame note;
  uint32_t window_id = 0;  // the window the note is on, 0 for none
  Copy copies[2];          // by ContextSlot
  ContextSlot last = ContextSlot::Main;
};

struct Render {
  Gl gl;
  KeptFrame kept;
  NodeSerial serials = 0;
  ElementList<KELVO_CORE_TEXTURE> texture{&serials};
  ElementList<KELVO_CORE_DISPLAYLIST> displaylist{&serials};
  RenderQueue renderqueue;
  paramsSceneRenderClass scene;
  std::unordered_map<uint32_t, LayerState> layers;

  // Erases every texture and display list, deleting their GL names, and the render queue.
  void Clear();
  // The state of a window that is a colour-keyed layer, or null.
  const LayerState* KeyedLayer(uint32_t window_id) const;
};

class Engine;
struct Camera;
struct RenderSettings;

// Loads the camera into the current context: the projection matrix takes the perspective and
// the look-at transform, and the modelview matrix is left selected.
void LoadCamera(const RenderSettings& r, const Camera& c);

// The GL effects of the parameter exports, after the store: each readies GL only for a
// selector that has an effect.
void ApplySetting(Engine& e, int32_t selector, double value);
void ApplySetting2(Engine& e, int32_t selector, double a, double b);
void ApplySetting3(Engine& e, int32_t selector, double a, double b, double c);
void ApplySetting4(Engine& e, int32_t selector, double a, double b, double c, double d);
void ApplySetting5(Engine& e, int32_t selector, double a, double b, double c, double d, double f);

// Puts the note of the engine's frames on the window it renders into, or takes it away (before
// the contexts go).
void NoteKeptFrames(Render& r);
void ForgetKeptFrames(Render& r);
// Keeps the frame about to be presented (in the context current here, the selected one), then
// presents it and notes that the engine presented last.
void PresentKeptFrame(Render& r);

// Applies a window's layer to it: opacity, and the colour-key shape from rgba (width x
// height, rows bottom first, as GL reads them; null takes what the window shows now).
void ApplyLayer(uint32_t window_id, const LayerState& s, const unsigned char* rgba, int32_t width,
                int32_t height);

}  // namespace kelvo
