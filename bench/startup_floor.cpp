// The floor of the start-up benchmark: a plain program that does what any SDL
// and OpenGL program must before it shows a frame, and nothing more. It opens
// SDL's video and audio, makes a window and a GL context with the attributes
// the runner asks for (stencil, accumulation where there is one, a double
// buffered compatibility context), opens a float stereo audio device at the
// mixer's rate, clears, swaps and quits. A reference, not game code: it calls
// SDL and OpenGL itself. Exits 0 when every step succeeded.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, size_t(length)); }

SDL_Window* OpenWindow() {
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  for (int accum : {16, 0}) {
    for (SDL_GLattr a : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
                         SDL_GL_ACCUM_ALPHA_SIZE})
      SDL_GL_SetAttribute(a, accum);
    SDL_Window* window =
        SDL_CreateWindow("startup_floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr) return window;
  }
  return nullptr;
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Silence;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  SDL_Window* window = OpenWindow();
  SDL_GLContext context = nullptr;
  if (window != nullptr) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    context = SDL_GL_CreateContext(window);
  }
  const bool ok = audio != 0 && context != nullptr;
  if (ok) {
    SDL_PauseAudioDevice(audio, 0);
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    SDL_ShowWindow(window);
    SDL_PumpEvents();
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
  } else {
    std::fprintf(stderr, "startup_floor: %s\n", SDL_GetError());
  }
  if (context != nullptr) SDL_GL_DeleteContext(context);
  if (window != nullptr) SDL_DestroyWindow(window);
  if (audio != 0) SDL_CloseAudioDevice(audio);
  SDL_Quit();
  return ok ? 0 : 1;
}
