// Video files as the splash window plays them: FFmpeg decodes the first
// video stream into 0xAARRGGBB frames, and a player hands out the frame due
// at each moment of the platform clock, knows when the video has ended and
// starts it again. The sound of a video is not played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Frames larger than this are refused: a file could otherwise claim any size.
constexpr int32_t kMaxVideoSide = 8192;

class VideoFile {
 public:
  // Null when the file cannot be opened or holds no video stream that can be
  // decoded.
  static std::unique_ptr<VideoFile> Open(const std::string& native_path);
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

  struct Impl;

 private:
  explicit VideoFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class VideoPlayer {
 public:
  explicit VideoPlayer(std::unique_ptr<VideoFile> file);
  ~VideoPlayer();

  int32_t Width() const { return file_->Width(); }
  int32_t Height() const { return file_->Height(); }
  // Starts from the first frame now.
  void Play();
  // Takes the frames that are due by now; true when Frame() changed.
  bool Update();
  // True from Play() until the last frame has had its time.
  bool Playing() const;
  const std::vector<uint32_t>& Frame() const { return frame_; }
  // Frames shown since the player was made, and how often it was started.
  int64_t FramesShown() const { return frames_shown_; }
  int32_t Plays() const { return plays_; }

 private:
  std::unique_ptr<VideoFile> file_;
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
