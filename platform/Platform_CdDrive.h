// The CD drive: its disc's audio tracks, play, pause, stop and the door.
// Addresses are frames of 1/75 s counted from the start of the first track.
// The real drive is Linux's CD-ROM interface on /dev/cdrom; without one it
// reports no media. Tests use a scripted fake drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr int32_t kCdFramesPerSecond = 75;

struct CdTrack {
  int32_t start = 0;   // frame
  int32_t length = 0;  // frames
};

enum class CdMode { NotReady, Open, Stopped, Playing, Paused };

class DriveFile;  // the open device, while one operation runs

class CdDrive {
 public:
  virtual ~CdDrive() = default;
  virtual bool MediaPresent() = 0;
  // The disc's tracks in order (track 1 first); empty without a disc.
  virtual std::vector<CdTrack> Tracks() = 0;
  virtual CdMode Mode() = 0;
  // The frame being played or where play stopped.
  virtual int32_t Position() = 0;
  // Plays from `from` up to, not including, `to`.
  virtual bool Play(int32_t from, int32_t to) = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Stop() = 0;
  // Moves to `frame` without playing.
  virtual bool Seek(int32_t frame) = 0;
  virtual bool SetDoor(bool open) = 0;
};

// /dev/cdrom (or $KELVO_CDROM) through the CD-ROM ioctls; analog play goes
// through the drive, so on machines without an audio cable it may be silent.
class LinuxCdDrive final : public CdDrive {
 public:
  bool MediaPresent() override;
  std::vector<CdTrack> Tracks() override;
  CdMode Mode() override;
  int32_t Position() override;
  bool Play(int32_t from, int32_t to) override;
  bool Pause() override;
  bool Resume() override;
  bool Stop() override;
  bool Seek(int32_t frame) override;
  bool SetDoor(bool open) override;

 private:
  // Whether the disc's table is there, read once for each disc.
  bool Table(DriveFile& file);

  int32_t seek_ = 0;  // where a seek left the head
  bool toc_read_ = false;
  std::vector<CdTrack> toc_;
  int32_t toc_first_ = 0;  // address of the first track
};

// A drive whose disc the test describes; every call is recorded by name
// ("play 0 4500", "pause", "door open", ...). Playing moves only when the
// test sets the position.
class FakeCdDrive final : public CdDrive {
 public:
  FakeCdDrive() = default;
  // A disc of `count` tracks, track i (from 1) lasting i minutes.
  static std::vector<CdTrack> Disc(int count);
  void Insert(std::vector<CdTrack> tracks);
  void Eject() { tracks_.clear(); }
  void SetPosition(int32_t frame) { position_ = frame; }

  bool MediaPresent() override { return !tracks_.empty() && !door_open_; }
  std::vector<CdTrack> Tracks() override;
  CdMode Mode() override;
  int32_t Position() override { return position_; }
  bool Play(int32_t from, int32_t to) override;
  bool Pause() override;
  bool Resume() override;
  bool Stop() override;
  bool Seek(int32_t frame) override;
  bool SetDoor(bool open) override;

  const std::vector<std::string>& Calls() const { return calls_; }

 private:
  std::vector<CdTrack> tracks_;
  CdMode mode_ = CdMode::Stopped;
  int32_t position_ = 0;
  bool door_open_ = false;
  std::vector<std::string> calls_;
};

// The drive of the services record in force; the Linux drive when it names
// none.
CdDrive& CurrentCdDrive();

}  // namespace platform
