// SDL's audio output and the hand-pulled device.
#include "platform/Platform_Audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

SdlAudioDevice g_sdl_device;

// ALSA writes each failure of its configuration to standard error: on a
// machine without a sound card, looking for the default output prints a
// page of them. While SDL looks, ALSA's handler drops them; SDL's own error
// says what failed.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

AlsaSetErrorHandler AlsaErrorHandlerSetter() {
  static const AlsaSetErrorHandler setter = []() -> AlsaSetErrorHandler {
    // Never closed: the library SDL loads is this one, and it keeps the handler.
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return reinterpret_cast<AlsaSetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
  }();
  return setter;
}

class QuietAlsa {
 public:
  QuietAlsa() : setter_(AlsaErrorHandlerSetter()) {
    if (setter_ != nullptr) setter_(&DropAlsaError);
  }
  ~QuietAlsa() {
    // Back to ALSA's default: a device that opened reports its later failures.
    if (setter_ != nullptr) setter_(nullptr);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  AlsaSetErrorHandler setter_;
};

}  // namespace

SdlAudioDevice::~SdlAudioDevice() { Close(); }

bool SdlAudioDevice::Open(const AudioFormat& wanted, AudioRender render) {
  Close();
  render_ = std::move(render);
  std::string failure;
  {
    QuietAlsa quiet;
    if (OpenWith(wanted, nullptr)) return true;
    failure = SDL_GetError();
  }
  // No sound card or server: SDL's dummy driver consumes the mix in real
  // time, so playing sounds still end when they should. Said once a process.
  static bool told = false;
  if (!told) {
    told = true;
    WriteToStandardError("No sound device (" + failure + "): the game plays without sound.\n");
  }
  if (OpenWith(wanted, "dummy")) return true;
  render_ = nullptr;
  return false;
}

bool SdlAudioDevice::OpenWith(const AudioFormat& wanted, const char* driver) {
  // A driver given here wins over the one SDL_AUDIODRIVER names, which may be
  // the one that just failed; the next start sees the environment's again.
  if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (!started) return false;
  SDL_AudioSpec want{};
  want.freq = wanted.rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(std::clamp(wanted.frames, 64, 8192));
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts whatever the hardware wants from our float stereo.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  format_ = AudioFormat{have.freq, have.samples};
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioDevice::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  device_ = 0;
  render_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* self, unsigned char* stream, int length) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  int frames = length / static_cast<int>(2 * sizeof(float));
  if (device->render_) {
    device->render_(out, frames);
  } else {
    std::fill(out, out + 2 * frames, 0.0f);
  }
}

bool ManualAudioDevice::Open(const AudioFormat& wanted, AudioRender render) {
  std::lock_guard lock(mutex_);
  if (!available_) return false;
  open_ = true;
  format_ = wanted;
  render_ = std::move(render);
  return true;
}

void ManualAudioDevice::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
  render_ = nullptr;
}

bool ManualAudioDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::vector<float> ManualAudioDevice::Pull(int frames) {
  std::lock_guard lock(mutex_);
  std::vector<float> out(2 * static_cast<size_t>(std::max(0, frames)), 0.0f);
  if (open_ && render_) render_(out.data(), frames);
  return out;
}

AudioDevice& CurrentAudioDevice() {
  AudioDevice* device = Services().audio;
  return device != nullptr ? *device : g_sdl_device;
}

}  // namespace platform
