// Video files as the splash window plays them: FFmpeg decodes the first
// video stream into 0xAARRGGBB frames, and a player hands out the frame due
// at each moment of the platform clock, knows when the video has ended and
// starts it again. A video's sound track is decoded whole when it opens and
// plays on the mixer, started with the pictures at each play.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform_Mixer.h"

namespace platform {

// Frames larger than this are refused: a file could otherwise claim any size.
constexpr int32_t kMaxVideoSide = 8192;
// Sound past this many seconds of a video is not kept: the whole track is
// held decoded, and a file could otherwise claim any length.
constexpr int32_t kMaxVideoSoundSeconds = 600;

// The first sound track of a video file at `rate`, mono or stereo (more
// channels are mixed down to two), placed against the pictures: a track
// that starts after the first picture begins with silence. Nothing when the
// file has no sound track or it gives no sound that can be decoded.
std::optional<audio::PcmData> DecodeVideoSound(const std::string& native_path, int rate);

class VideoFile {
 public:
  // Null when the file cannot be opened or holds no video stream that can be
  // decoded. With a `sound_rate` the sound track is decoded at that rate.
  static std::unique_ptr<VideoFile> Open(const std::string& native_path, int sound_rate = 0);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // Microseconds one frame stays, from the stream's frame rate (40,000 when
  // the file does not say).
  int64_t FrameDuration() const;
  // The next frame and its time in microseconds from the start; false at the
  // end of the stream or when the rest cannot be decoded.
  bool NextFrame(std::vector<uint32_t>& argb, int64_t& time_us);
  // Back to the first frame; false when that fails.
  bool Rewind();
  // The decoded sound track; null without one.
  const std::shared_ptr<audio::PcmSegment>& Sound() const { return sound_; }

  struct Impl;

 private:
  explicit VideoFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<audio::PcmSegment> sound_;
};

// Plays the file's sound track, when it has one, on a path of its own of
// `mixer`, which must outlive the player.
class VideoPlayer {
 public:
  explicit VideoPlayer(std::unique_ptr<VideoFile> file, audio::Mixer* mixer = nullptr);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  int32_t Width() const { return file_->Width(); }
  int32_t Height() const { return file_->Height(); }
  // Starts from the first frame now, the sound from its start with it.
  void Play();
  // Stops the sound; the pictures stop with the updates.
  void Stop();
  // Takes the frames that are due by now; true when Frame() changed.
  bool Update();
  // True from Play() until the last frame has had its time.
  bool Playing() const;
  const std::vector<uint32_t>& Frame() const { return frame_; }
  // Frames shown since the player was made, and how often it was started.
  int64_t FramesShown() const { return frames_shown_; }
  int32_t Plays() const { return plays_; }
  // The mixer's voice of the sound of the latest play; 0 without sound.
  audio::VoiceId SoundVoice() const { return voice_; }

 private:
  std::unique_ptr<VideoFile> file_;
  audio::Mixer* mixer_ = nullptr;
  audio::PathId path_ = -1;
  audio::VoiceId voice_ = 0;
  std::vector<uint32_t> frame_;
  std::vector<uint32_t> next_;
  int64_t next_time_ = 0;
  bool has_next_ = false;
  bool ended_ = true;
  int64_t end_time_ = 0;
  int64_t start_ = 0;
  int64_t frames_shown_ = 0;
  int32_t plays_ = 0;
};

}  // namespace platform
