// Linux's CD-ROM ioctls, and the fake drive.
#include "platform/Platform_CdDrive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Platform_Services.h"

namespace platform {

// The drive's file, open for as long as one operation runs.
class DriveFile {
 public:
  // An empty variable counts as unset and falls back to /dev/cdrom. O_NONBLOCK lets the open
  // succeed with no disc in the drive, which the door and status calls depend on.
  DriveFile() {
    const char* env = std::getenv("KELVO_CDROM");
    fd_ = ::open(env != nullptr && *env != '\0' ? env : "/dev/cdrom", O_RDONLY | O_NONBLOCK);
  }
  ~DriveFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The destructor closes fd_, so a copy would close the same descriptor twice.
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;
  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  template <class T>
  bool Call(unsigned long request, T arg) {
    // A drive that failed to open fails here too, so callers may issue requests without testing
    // Ok() first.
    return fd_ >= 0 && ::ioctl(fd_, request, arg) >= 0;
  }

 private:
  int fd_ = -1;
};

namespace {

// One shared instance, so the cached table and the remembered seek outlive the DriveFile that each
// operation opens.
LinuxCdDrive g_linux_drive;

// Addresses on the disc are 2 seconds ahead of logical block addresses.
constexpr int32_t kLeadIn = 150;

// Splits the shifted address into minute, second and frame: lba 4500 becomes 4650, which gives
// 1:02:00.
void ToMsf(int32_t lba, unsigned char& m, unsigned char& s, unsigned char& f) {
  int32_t a = lba + kLeadIn;
  m = static_cast<unsigned char>(a / (60 * kCdFramesPerSecond));
  s = static_cast<unsigned char>(a / kCdFramesPerSecond % 60);
  f = static_cast<unsigned char>(a % kCdFramesPerSecond);
}

// Collects each track's start, then the lead-out's as an end mark, so a length is the gap to the
// next start. Starts 32 and 4532 with lead-out 13532 give {0, 4500} and {4500, 9000}. Tracks are
// filled in only after every read succeeds, so a failure leaves them empty.
bool ReadToc(DriveFile& file, std::vector<CdTrack>& tracks, int32_t& first_start) {
  tracks.clear();
  cdrom_tochdr header{};
  if (!file.Call(CDROMREADTOCHDR, &header)) return false;
  std::vector<int32_t> starts;
  for (int t = header.cdth_trk0; t <= header.cdth_trk1; ++t) {
    cdrom_tocentry entry{};
    entry.cdte_track = static_cast<unsigned char>(t);
    entry.cdte_format = CDROM_LBA;
    if (!file.Call(CDROMREADTOCENTRY, &entry)) return false;
    starts.push_back(entry.cdte_addr.lba);
  }
  cdrom_tocentry leadout{};
  leadout.cdte_track = CDROM_LEADOUT;
  leadout.cdte_format = CDROM_LBA;
  if (!file.Call(CDROMREADTOCENTRY, &leadout) || starts.empty()) return false;
  starts.push_back(leadout.cdte_addr.lba);
  first_start = starts.front();
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    tracks.push_back(CdTrack{starts[i] - first_start, starts[i + 1] - starts[i]});
  }
  return true;
}

}  // namespace

bool LinuxCdDrive::Table(DriveFile& file) {
  if (!file.Ok()) {
    toc_read_ = false;
    return false;
  }
  // The drive says whether the disc changed since it was last asked; when it
  // cannot say, the table is read again.
  if (!toc_read_ || ::ioctl(file.Fd(), CDROM_MEDIA_CHANGED, CDSL_CURRENT) != 0) {
    // A failed read leaves toc_read_ false, so the next call tries again.
    toc_read_ = ReadToc(file, toc_, toc_first_);
  }
  return toc_read_;
}

bool LinuxCdDrive::MediaPresent() {
  DriveFile file;
  return Table(file);
}

std::vector<CdTrack> LinuxCdDrive::Tracks() {
  DriveFile file;
  return Table(file) ? toc_ : std::vector<CdTrack>{};
}

// Asks the drive directly, without the cached table. A failed open or status query gives NotReady,
// and Open is never returned here.
CdMode LinuxCdDrive::Mode() {
  DriveFile file;
  if (!file.Ok()) return CdMode::NotReady;
  cdrom_subchnl sub{};
  sub.cdsc_format = CDROM_LBA;
  if (!file.Call(CDROMSUBCHNL, &sub)) return CdMode::NotReady;
  switch (sub.cdsc_audiostatus) {
    case CDROM_AUDIO_PLAY:
      return CdMode::Playing;
    case CDROM_AUDIO_PAUSED:
      return CdMode::Paused;
    default:
      return CdMode::Stopped;
  }
}

// Outside play and pause, the answer is the frame stored by Seek.
int32_t LinuxCdDrive::Position() {
  DriveFile file;
  if (!Table(file)) return 0;
  cdrom_subchnl sub{};
  sub.cdsc_format = CDROM_LBA;
  if (!file.Call(CDROMSUBCHNL, &sub)) return seek_;
  if (sub.cdsc_audiostatus != CDROM_AUDIO_PLAY && sub.cdsc_audiostatus != CDROM_AUDIO_PAUSED) {
    return seek_;
  }
  // The drive reports an address on the whole disc; callers count from the first track.
  return sub.cdsc_absaddr.lba - toc_first_;
}

// Table must run first, because it fills in toc_first_, which both addresses need.
bool LinuxCdDrive::Play(int32_t from, int32_t to) {
  DriveFile file;
  if (!Table(file) || to <= from) return false;
  cdrom_msf msf{};
  ToMsf(toc_first_ + from, msf.cdmsf_min0, msf.cdmsf_sec0, msf.cdmsf_frame0);
  // The end is exclusive, so the last frame sent is to - 1: with toc_first_ 0, `to` 4500 becomes
  // 1:01:74.
  ToMsf(toc_first_ + to - 1, msf.cdmsf_min1, msf.cdmsf_sec1, msf.cdmsf_frame1);
  return file.Call(CDROMPLAYMSF, &msf);
}

bool LinuxCdDrive::Pause() {
  DriveFile file;
  return file.Call(CDROMPAUSE, 0);
}

bool LinuxCdDrive::Resume() {
  DriveFile file;
  return file.Call(CDROMRESUME, 0);
}

bool LinuxCdDrive::Stop() {
  DriveFile file;
  return file.Call(CDROMSTOP, 0);
}

// Sends nothing to the drive; the frame is only kept for Position.
bool LinuxCdDrive::Seek(int32_t frame) {
  seek_ = frame;
  return true;
}

bool LinuxCdDrive::SetDoor(bool open) {
  DriveFile file;
  toc_read_ = false;  // another disc may come in
  return file.Call(open ? CDROMEJECT : CDROMCLOSETRAY, 0);
}

// Disc(3) gives starts 0, 4500 and 13500 with lengths 4500, 9000 and 13500.
std::vector<CdTrack> FakeCdDrive::Disc(int count) {
  std::vector<CdTrack> tracks;
  int32_t at = 0;
  for (int i = 1; i <= count; ++i) {
    int32_t length = i * 60 * kCdFramesPerSecond;
    tracks.push_back(CdTrack{at, length});
    at += length;
  }
  return tracks;
}

void FakeCdDrive::Insert(std::vector<CdTrack> tracks) {
  tracks_ = std::move(tracks);
  door_open_ = false;
  mode_ = CdMode::Stopped;
  position_ = 0;
}

std::vector<CdTrack> FakeCdDrive::Tracks() {
  return MediaPresent() ? tracks_ : std::vector<CdTrack>{};
}

// An open door takes precedence over an empty drive.
CdMode FakeCdDrive::Mode() {
  if (door_open_) return CdMode::Open;
  if (tracks_.empty()) return CdMode::NotReady;
  return mode_;
}

// The call is recorded before the media check, so refused calls show up in Calls() too. The end
// frame is recorded but not stored.
bool FakeCdDrive::Play(int32_t from, int32_t to) {
  calls_.push_back("play " + std::to_string(from) + " " + std::to_string(to));
  if (!MediaPresent()) return false;
  mode_ = CdMode::Playing;
  position_ = from;
  return true;
}

bool FakeCdDrive::Pause() {
  calls_.push_back("pause");
  if (mode_ != CdMode::Playing) return false;
  mode_ = CdMode::Paused;
  return true;
}

bool FakeCdDrive::Resume() {
  calls_.push_back("resume");
  if (mode_ != CdMode::Paused) return false;
  mode_ = CdMode::Playing;
  return true;
}

bool FakeCdDrive::Stop() {
  calls_.push_back("stop");
  if (!MediaPresent()) return false;
  mode_ = CdMode::Stopped;
  return true;
}

bool FakeCdDrive::Seek(int32_t frame) {
  calls_.push_back("seek " + std::to_string(frame));
  if (!MediaPresent()) return false;
  mode_ = CdMode::Stopped;
  position_ = frame;
  return true;
}

// The tracks stay in place, so closing the door brings the same disc back, stopped.
bool FakeCdDrive::SetDoor(bool open) {
  calls_.push_back(open ? "door open" : "door closed");
  door_open_ = open;
  if (open) mode_ = CdMode::Stopped;
  return true;
}

// Looked up on every call, so a changed services record takes effect at the next one.
CdDrive& CurrentCdDrive() {
  CdDrive* drive = Services().cd_drive;
  return drive != nullptr ? *drive : g_linux_drive;
}

}  // namespace platform
