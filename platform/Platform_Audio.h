// The audio device: where the mix goes. The real one is SDL's audio output
// (SDL_AUDIODRIVER picks the driver; "dummy" plays in real time into
// nothing); without any output the runner plays on silently. Tests use a
// device they pull by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

// Fills `frames` interleaved stereo float frames.
using AudioRender = std::function<void(float* out, int frames)>;

struct AudioFormat {
  int rate = 44100;
  int frames = 512;  // frames of one device buffer
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the output and starts calling `render` from the device's own
  // thread; false when there is no output.
  virtual bool Open(const AudioFormat& wanted, AudioRender render) = 0;
  // Stops calling `render`; returns once no call is running.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // What the open device plays at (the wanted format before it opens).
  virtual AudioFormat Format() const = 0;
};

// SDL's audio subsystem, started on open and stopped on close. When no
// driver opens, SDL's dummy driver is taken, which plays into nothing in
// real time.
class SdlAudioDevice final : public AudioDevice {
 public:
  ~SdlAudioDevice() override;
  bool Open(const AudioFormat& wanted, AudioRender render) override;
  void Close() override;
  bool IsOpen() const override { return device_ != 0; }
  AudioFormat Format() const override { return format_; }

 private:
  static void Callback(void* self, unsigned char* stream, int length);
  bool OpenWith(const AudioFormat& wanted, const char* driver);
  uint32_t device_ = 0;
  AudioFormat format_;
  AudioRender render_;
};

// A device that plays only when pulled (tests, benchmarks); it can be told
// to refuse opening, like a machine without sound.
class ManualAudioDevice final : public AudioDevice {
 public:
  explicit ManualAudioDevice(bool available = true) : available_(available) {}
  bool Open(const AudioFormat& wanted, AudioRender render) override;
  void Close() override;
  bool IsOpen() const override;
  AudioFormat Format() const override { return format_; }
  // Runs the render for `frames` frames as the device thread would; silence
  // while closed.
  std::vector<float> Pull(int frames);

 private:
  bool available_;
  mutable std::mutex mutex_;
  bool open_ = false;
  AudioFormat format_;
  AudioRender render_;
};

// The device of the services record in force; SDL's when it names none.
AudioDevice& CurrentAudioDevice();

}  // namespace platform
