// FFmpeg decoding of video files, and their playing against the clock.
#include "platform/Platform_Video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "platform/Platform_Clock.h"
#include "platform/Platform_SystemLibrary.h"

namespace platform {
namespace {

// FFmpeg's libraries are opened at the first video, not at start: they and
// what they need are over a hundred libraries, which would cost every game
// the loader's time at start-up whether it plays a video or not.
#define KELVO_FFMPEG_FUNCTIONS(X)           \
  X(avformat, avformat_open_input)          \
  X(avformat, avformat_find_stream_info)    \
  X(avformat, av_find_best_stream)          \
  X(avformat, avformat_close_input)         \
  X(avformat, av_read_frame)                \
  X(avformat, av_guess_frame_rate)          \
  X(avformat, av_seek_frame)                \
  X(avcodec, avcodec_alloc_context3)        \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_open2)                 \
  X(avcodec, avcodec_free_context)          \
  X(avcodec, av_packet_alloc)               \
  X(avcodec, av_packet_free)                \
  X(avcodec, av_packet_unref)               \
  X(avcodec, avcodec_receive_frame)         \
  X(avcodec, avcodec_send_packet)           \
  X(avcodec, avcodec_flush_buffers)         \
  X(avutil, av_frame_alloc)                 \
  X(avutil, av_frame_free)                  \
  X(avutil, av_frame_unref)                 \
  X(avutil, av_channel_layout_uninit)       \
  X(avutil, av_channel_layout_compare)      \
  X(avutil, av_channel_layout_copy)         \
  X(avutil, av_channel_layout_default)      \
  X(avutil, av_rescale_q)                   \
  X(avutil, av_rescale)                     \
  X(avutil, av_log_set_level)               \
  X(swresample, swr_alloc_set_opts2)        \
  X(swresample, swr_init)                   \
  X(swresample, swr_get_out_samples)        \
  X(swresample, swr_convert)                \
  X(swresample, swr_free)                   \
  X(swscale, sws_freeContext)               \
  X(swscale, sws_getCachedContext)          \
  X(swscale, sws_scale)

struct FFmpegApi {
  KELVO_FFMPEG_FUNCTIONS(KELVO_LIBRARY_MEMBER)
};

FFmpegApi ff;

KELVO_LIBRARY_LOADER(OpenFFmpeg, FFmpegApi, ff, KELVO_FFMPEG_FUNCTIONS,
                     "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                     "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                     "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                     "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                     "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR))

// Opens the libraries and finds every function once; false when any is
// missing, and then no video opens.
bool LoadFFmpeg() {
  static const bool loaded = [] {
    if (!OpenFFmpeg()) return false;
    // A file that is not a video is an answer, not a message for the terminal.
    ff.av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  return loaded;
}

// One stream of a file and its decoder.
struct StreamDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool draining = false;
  bool finished = false;

  ~StreamDecoder() {
    ff.av_frame_free(&frame);
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&codec);
    ff.avformat_close_input(&format);
  }

  // Opens the file and the decoder of its best stream of `type`.
  bool OpenStream(const std::string& path, AVMediaType type) {
    if (ff.avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
    if (ff.avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = ff.av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) return false;
    codec = ff.avcodec_alloc_context3(decoder);
    if (codec == nullptr ||
        ff.avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0)
      return false;
    if (ff.avcodec_open2(codec, decoder, nullptr) < 0) return false;
    packet = ff.av_packet_alloc();
    frame = ff.av_frame_alloc();
    return packet != nullptr && frame != nullptr;
  }

  // The next decoded frame in `frame`; false at the end or on a failure.
  bool Decode() {
    while (!finished) {
      int got = ff.avcodec_receive_frame(codec, frame);
      if (got == 0) return true;
      if (got == AVERROR_EOF) {
        finished = true;
        return false;
      }
      if (got != AVERROR(EAGAIN)) {
        finished = true;
        return false;
      }
      if (draining) {
        finished = true;
        return false;
      }
      int read = ff.av_read_frame(format, packet);
      if (read < 0) {
        // The end of the file: the decoder gives what it still holds.
        draining = true;
        ff.avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        // Packets the decoder cannot read are skipped.
        int sent = ff.avcodec_send_packet(codec, packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
          ff.av_packet_unref(packet);
          finished = true;
          return false;
        }
      }
      ff.av_packet_unref(packet);
    }
    return false;
  }
};

// The sound track of one opened file, decoded at one rate.
struct SoundDecoder : StreamDecoder {
  SwrContext* resample = nullptr;
  int rate = 0;
  int channels = 0;
  // The format the resampler was made for: the first frame's.
  int in_format = -1;
  int in_rate = 0;
  AVChannelLayout in_layout{};
  int64_t max_frames = 0;
  audio::PcmData pcm;

  ~SoundDecoder() {
    ff.av_channel_layout_uninit(&in_layout);
    ff.swr_free(&resample);
  }

  bool Open(const std::string& path, int wanted_rate) {
    rate = wanted_rate;
    if (!OpenStream(path, AVMEDIA_TYPE_AUDIO)) return false;
    channels = std::min(codec->ch_layout.nb_channels, 2);
    if (channels <= 0) return false;
    pcm.channels = channels;
    max_frames = static_cast<int64_t>(rate) * kMaxVideoSoundSeconds;
    return true;
  }

  // Where the track starts after the first picture, in frames at `rate`
  // (negative when it starts before).
  int64_t Offset() const {
    const AVStream* sound = format->streams[stream];
    if (sound->start_time == AV_NOPTS_VALUE) return 0;
    const AVRational to{1, rate};
    int64_t offset = ff.av_rescale_q(sound->start_time, sound->time_base, to);
    const int picture = ff.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (picture >= 0) {
      const AVStream* video = format->streams[picture];
      if (video->start_time != AV_NOPTS_VALUE)
        offset -= ff.av_rescale_q(video->start_time, video->time_base, to);
    }
    return std::clamp<int64_t>(offset, -max_frames, max_frames);
  }

  // Makes the resampler for the first frame; a later frame in another
  // format ends the track there.
  bool Prepare() {
    if (in_format >= 0) {
      return frame->format == in_format && frame->sample_rate == in_rate &&
             ff.av_channel_layout_compare(&frame->ch_layout, &in_layout) == 0;
    }
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    if (ff.av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) return false;
    in_format = frame->format;
    in_rate = frame->sample_rate;
    // A layout that names no channels is taken as the usual one of its count.
    AVChannelLayout in{}, out{};
    if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      ff.av_channel_layout_default(&in, in_layout.nb_channels);
    else if (ff.av_channel_layout_copy(&in, &in_layout) < 0)
      return false;
    ff.av_channel_layout_default(&out, channels);
    const bool ok =
        ff.swr_alloc_set_opts2(&resample, &out, AV_SAMPLE_FMT_FLT, rate, &in,
                               static_cast<AVSampleFormat>(in_format), in_rate, 0, nullptr) >= 0 &&
        ff.swr_init(resample) >= 0;
    ff.av_channel_layout_uninit(&in);
    ff.av_channel_layout_uninit(&out);
    return ok;
  }

  // Converts `count` input frames (none: what the resampler still holds);
  // false once the cap is reached.
  bool Convert(const uint8_t** data, int count) {
    const int room = ff.swr_get_out_samples(resample, count);
    if (room < 0) return false;
    const size_t have = pcm.samples.size();
    pcm.samples.resize(have + static_cast<size_t>(room) * static_cast<size_t>(channels));
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.samples.data() + have);
    const int got = ff.swr_convert(resample, &out, room, data, count);
    pcm.samples.resize(have +
                       static_cast<size_t>(std::max(got, 0)) * static_cast<size_t>(channels));
    if (got < 0) return false;
    if (pcm.Frames() >= max_frames) {
      pcm.samples.resize(static_cast<size_t>(max_frames) * static_cast<size_t>(channels));
      return false;
    }
    return true;
  }

  // Decodes the whole track; false when it ended early on a failure or the
  // cap, which keeps what came before.
  bool Run() {
    while (Decode()) {
      const bool ok = Prepare() &&
                      Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      ff.av_frame_unref(frame);
      if (!ok) return false;
    }
    return resample == nullptr || Convert(nullptr, 0);
  }
};

}  // namespace

std::optional<audio::PcmData> DecodeVideoSound(const std::string& native_path, int rate) {
  if (rate <= 0 || !LoadFFmpeg()) return std::nullopt;
  SoundDecoder d;
  if (!d.Open(native_path, rate)) return std::nullopt;
  d.Run();
  if (d.pcm.Frames() == 0) return std::nullopt;
  const int64_t offset = d.Offset();
  std::vector<float>& samples = d.pcm.samples;
  const auto channels = static_cast<size_t>(d.channels);
  if (offset > 0) {
    // Silence until the track starts, the whole within the cap.
    const int64_t keep = std::min(d.pcm.Frames(), d.max_frames - offset);
    if (keep <= 0) return std::nullopt;
    samples.resize(static_cast<size_t>(keep) * channels);
    samples.insert(samples.begin(), static_cast<size_t>(offset) * channels, 0.0f);
  } else if (offset < 0) {
    // What sounds before the first picture is not heard.
    const size_t early = std::min(static_cast<size_t>(-offset) * channels, samples.size());
    samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(early));
  }
  if (d.pcm.Frames() == 0) return std::nullopt;
  return std::move(d.pcm);
}

struct VideoFile::Impl : StreamDecoder {
  SwsContext* scale = nullptr;
  AVRational time_base{1, 1};
  int64_t start_pts = 0;
  int64_t frame_duration = 40000;
  int32_t width = 0;
  int32_t height = 0;
  std::string path;

  ~Impl() { ff.sws_freeContext(scale); }

  bool Open(const std::string& native) {
    path = native;
    if (!OpenStream(native, AVMEDIA_TYPE_VIDEO)) return false;
    AVStream* s = format->streams[stream];
    width = codec->width;
    height = codec->height;
    if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return false;
    time_base = s->time_base;
    start_pts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    AVRational rate = ff.av_guess_frame_rate(format, s, nullptr);
    if (rate.num > 0 && rate.den > 0)
      frame_duration =
          std::clamp<int64_t>(ff.av_rescale(1000000, rate.den, rate.num), 1000, 10000000);
    return true;
  }

  bool Convert(std::vector<uint32_t>& argb) {
    if (frame->width != width || frame->height != height) return false;
    scale = ff.sws_getCachedContext(scale, width, height, static_cast<AVPixelFormat>(frame->format),
                                    width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
    if (scale == nullptr) return false;
    argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // BGRA bytes are 0xAARRGGBB words on a little-endian machine.
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(argb.data()), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    return ff.sws_scale(scale, frame->data, frame->linesize, 0, height, planes, strides) == height;
  }
};

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& native_path, int sound_rate) {
  if (!LoadFFmpeg()) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (!impl->Open(native_path)) return nullptr;
  std::unique_ptr<VideoFile> file(new VideoFile(std::move(impl)));
  // A sound track that cannot be decoded leaves the video silent.
  if (std::optional<audio::PcmData> sound = DecodeVideoSound(native_path, sound_rate))
    file->sound_ = std::make_shared<audio::PcmSegment>(std::move(*sound));
  return file;
}

int32_t VideoFile::Width() const { return impl_->width; }
int32_t VideoFile::Height() const { return impl_->height; }
int64_t VideoFile::FrameDuration() const { return impl_->frame_duration; }

bool VideoFile::NextFrame(std::vector<uint32_t>& argb, int64_t& time_us) {
  if (!impl_->Decode()) return false;
  int64_t pts = impl_->frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = impl_->frame->pts;
  time_us = pts == AV_NOPTS_VALUE
                ? 0
                : ff.av_rescale_q(pts - impl_->start_pts, impl_->time_base, AVRational{1, 1000000});
  if (time_us < 0) time_us = 0;
  const bool ok = impl_->Convert(argb);
  ff.av_frame_unref(impl_->frame);
  if (!ok) impl_->finished = true;
  return ok;
}

bool VideoFile::Rewind() {
  Impl& v = *impl_;
  v.finished = false;
  v.draining = false;
  if (ff.av_seek_frame(v.format, v.stream, v.start_pts, AVSEEK_FLAG_BACKWARD) >= 0) {
    ff.avcodec_flush_buffers(v.codec);
    return true;
  }
  // A file that cannot seek is opened again.
  auto fresh = std::make_unique<Impl>();
  if (!fresh->Open(v.path)) {
    v.finished = true;
    return false;
  }
  impl_ = std::move(fresh);
  return true;
}

VideoPlayer::VideoPlayer(std::unique_ptr<VideoFile> file, audio::Mixer* mixer)
    : file_(std::move(file)) {
  if (mixer != nullptr && file_->Sound() != nullptr) {
    mixer_ = mixer;
    path_ = mixer->CreatePath(false);
  }
}

VideoPlayer::~VideoPlayer() {
  if (mixer_ == nullptr) return;
  Stop();
  mixer_->DestroyPath(path_);
}

void VideoPlayer::Stop() {
  if (mixer_ != nullptr) mixer_->StopPath(path_);
}

void VideoPlayer::Play() {
  if (plays_ > 0) file_->Rewind();
  ++plays_;
  // The sound starts from its beginning with the first picture.
  if (mixer_ != nullptr) {
    Stop();
    voice_ = mixer_->Play(path_, file_->Sound(), false, false);
  }
  start_ = NowMicroseconds();
  ended_ = false;
  has_next_ = file_->NextFrame(next_, next_time_);
  end_time_ = has_next_ ? next_time_ : 0;
  if (!has_next_) ended_ = true;
  Update();
}

bool VideoPlayer::Update() {
  if (ended_) return false;
  const int64_t elapsed = NowMicroseconds() - start_;
  bool changed = false;
  while (has_next_ && next_time_ <= elapsed) {
    frame_.swap(next_);
    ++frames_shown_;
    changed = true;
    end_time_ = next_time_ + file_->FrameDuration();
    has_next_ = file_->NextFrame(next_, next_time_);
  }
  if (!has_next_ && elapsed >= end_time_) ended_ = true;
  return changed;
}

bool VideoPlayer::Playing() const { return !ended_; }

}  // namespace platform
