// A small interpreter of MCI command strings: the media player, CD audio and
// the game's own raw commands all speak through it. Devices are "cdaudio"
// (the CD drive) and media files (played on the mixer). It offers open,
// close, play, stop, pause, resume, seek, status, set and setaudio, and no
// verb that records or writes files; anything else fails with an empty
// reply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Mixer.h"

namespace platform {

struct MciResult {
  bool ok = false;
  std::string reply;
};

class MciInterpreter {
 public:
  MciInterpreter();
  ~MciInterpreter();
  MciInterpreter(const MciInterpreter&) = delete;
  MciInterpreter& operator=(const MciInterpreter&) = delete;

  // The mixer media files play on; null closes every file device and lets
  // no new one open.
  void SetMixer(audio::Mixer* mixer);
  // Runs one command; the reply is empty on failure.
  MciResult Execute(std::string_view command);
  std::string Send(std::string_view command) { return Execute(command).reply; }
  // Closes every device.
  void CloseAll();

  struct Device;

 private:
  MciResult Open(const std::vector<std::string>& words);

  audio::Mixer* mixer_ = nullptr;
  std::map<std::string, std::unique_ptr<Device>> devices_;  // by lower-case alias
};

// The runner's one interpreter (on the active CD drive).
MciInterpreter& Mci();

// Sends one command string where the services record says (the runner's
// interpreter unless a test names another) and gives the reply.
std::string SendMci(std::string_view command);

}  // namespace platform
