// The CD operations as command strings.
#include "media/Support_CD.h"

#include "platform/Platform_Mci.h"

namespace {

// The reply is dropped on purpose: a device that is already open or cannot be opened is no error
// here, and the status command that follows shows whether a disc answers.
void Open() { SendCdCommand("open cdaudio"); }

std::string Number(int64_t v) { return std::to_string(v); }

}  // namespace

std::string SendCdCommand(std::string_view command) {
  std::string reply = platform::SendMci(command);
  if (reply.size() > 19) reply.resize(19);
  return reply;
}

// Separators do not end the number: "12:03" reads as 1203, so a caller that wants one field of a
// position cuts it out first.
int32_t ParseCdNumber(std::string_view reply) {
  int64_t value = 0;
  for (char c : reply) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    // Clamping at each digit also keeps the next multiplication by ten well inside 64 bits.
    if (value > INT32_MAX) value = INT32_MAX;  // a reply holds at most 19 digits
  }
  return static_cast<int32_t>(value);
}

void InitCd() {
  SendCdCommand("close cdaudio");
  SendCdCommand("open cdaudio");
}

// Only the exact reply "true" counts, so an empty reply means no disc.
bool CdPresent() {
  Open();
  return SendCdCommand("status cdaudio media present") == "true";
}

int32_t CdTrackCount() {
  Open();
  if (!CdPresent()) return 0;
  return ParseCdNumber(SendCdCommand("status cdaudio number of tracks"));
}

bool CdPlaying() {
  Open();
  return CdPresent() && SendCdCommand("status cdaudio mode") == "playing";
}

// A stopped disc counts as paused too, so true does not prove that PauseCd was called.
bool CdPaused() {
  Open();
  if (!CdPresent()) return false;
  if (SendCdCommand("status cdaudio mode") == "paused") return true;
  return SendCdCommand("status cdaudio mode") == "stopped";
}

int32_t CdCurrentTrack() {
  Open();
  SendCdCommand("set cdaudio time format tmsf wait");
  if (!CdPresent()) return 0;
  // In tmsf format the track comes first: "03:01:25:10" is cut to "03" and gives 3.
  return ParseCdNumber(SendCdCommand("status cdaudio position").substr(0, 2));
}

int32_t CdLength() {
  Open();
  SendCdCommand("set cdaudio time format ms wait");
  int32_t length = CdPresent() ? ParseCdNumber(SendCdCommand("status cdaudio length wait")) : 0;
  // The time format is a setting of the device and outlives the call, so it goes back to tmsf even
  // when no disc was found.
  SendCdCommand("set cdaudio time format tmsf wait");
  return length;
}

int32_t CdTrackLength(int32_t track) {
  Open();
  // CdTrackCount gives 0 without a disc, so every track number is refused then.
  if (track <= 0 || track > CdTrackCount()) return 0;
  SendCdCommand("set cdaudio time format milliseconds wait");
  int32_t length =
      CdPresent() ? ParseCdNumber(SendCdCommand("status cdaudio length track " + Number(track)))
                  : 0;
  SendCdCommand("set cdaudio time format tmsf wait");
  return length;
}

int32_t CdPosition() {
  Open();
  SendCdCommand("set cdaudio time format milliseconds wait");
  int32_t position = CdPresent() ? ParseCdNumber(SendCdCommand("status cdaudio position")) : 0;
  SendCdCommand("set cdaudio time format tmsf wait");
  return position;
}

int32_t CdTrackPosition() {
  Open();
  SendCdCommand("set cdaudio time format tmsf wait");
  if (!CdPresent()) return 0;
  // "tt:mm:ss:ff": minutes at characters 4 and 5, seconds at 7 and 8.
  std::string reply = SendCdCommand("status cdaudio position");
  // The offsets count from 0. The size test makes a short reply give 0, where substr would throw
  // for a start past the end.
  auto field = [&](size_t at) {
    return at < reply.size() ? ParseCdNumber(std::string_view(reply).substr(at, 2)) : 0;
  };
  // Frames are dropped: "02:03:15:40" gives 3 * 60000 + 15 * 1000 = 195000 ms.
  return field(3) * 60000 + field(6) * 1000;
}

void PlayCd(int32_t first, int32_t last) {
  if (!CdPresent()) return;
  SendCdCommand("set cdaudio time format tmsf wait");
  if (last < first) return;
  if (first <= 0) first = 1;
  // The "to" position is where play ends, so tracks 2 to 4 need "from 2 to 5". The last track has
  // no next one to name, so play then runs to the end of the disc.
  if (last < CdTrackCount()) {
    SendCdCommand("play cdaudio from " + Number(first) + " to " + Number(int64_t{last} + 1));
  } else {
    SendCdCommand("play cdaudio from " + Number(first));
  }
}

void StopCd() {
  if (CdPresent()) SendCdCommand("stop cdaudio");
}

void PauseCd() {
  if (CdPresent()) SendCdCommand("pause cdaudio");
}

void ResumeCd() {
  // Without "from", play goes on at the current position.
  if (CdPresent()) SendCdCommand("play cdaudio");
}

void SetCdPosition(int32_t ms) {
  if (!CdPresent()) return;
  SendCdCommand("set cdaudio time format milliseconds wait");
  // A playing disc has to be told to play from the new place to keep sounding; otherwise only the
  // position moves.
  if (CdPlaying()) {
    SendCdCommand("play cdaudio from " + Number(ms));
  } else {
    SendCdCommand("seek cdaudio to " + Number(ms));
  }
  SendCdCommand("set cdaudio time format tmsf");
}

void SetCdTrackPosition(int32_t ms) {
  if (!CdPresent()) return;
  int32_t track = CdCurrentTrack();
  if (track <= 0) return;
  // On track 3, 125000 ms becomes "3:2:5", track, minutes and seconds; the rest below a second is
  // lost.
  std::string position = Number(track) + ":" + Number(ms / 60000) + ":" + Number(ms % 60000 / 1000);
  SendCdCommand("set cdaudio time format tmsf wait");
  if (CdPlaying()) {
    SendCdCommand("play cdaudio from " + position);
  } else {
    SendCdCommand("seek cdaudio to " + position);
  }
  SendCdCommand("set cdaudio time format tmsf");
}

void OpenCdDoor() {
  Open();
  SendCdCommand("set cdaudio door open");
}

void CloseCdDoor() {
  Open();
  SendCdCommand("set cdaudio door closed");
}
