// Test helper: writes a small video with FFmpeg's MPEG-4 encoder, each frame
// one solid colour, so a test can tell the frames apart when they come back,
// and with a sound track of a sine tone when asked.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct TestVideoColor {
  int r, g, b;
};

// The colour of frame i: red, green and blue in turn.
inline TestVideoColor TestVideoFrameColor(int i) {
  static const TestVideoColor kColors[] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 220}};
  return kColors[i % 3];
}

// A sound track as long as the pictures: a sine of `frequency` at half the
// full scale in 16-bit PCM, the same on every channel. A damaged track
// claims MPEG audio but holds packets of zeros no decoder reads.
struct TestVideoSound {
  int rate = 22050;
  int channels = 1;
  double frequency = 440.0;
  bool damaged = false;
  // The track starts that long after the first picture (in containers that
  // keep the times, such as Matroska).
  int delay_ms = 0;
};

// Writes the sound of picture i to `out` as stream `stream`; false on a failure.
inline bool WriteTestVideoSound(AVFormatContext* out, AVStream* stream, AVCodecContext* c,
                                const TestVideoSound& sound, int i, int fps, AVPacket* packet) {
  const int64_t from = int64_t(i) * sound.rate / fps;
  const int count = int(int64_t(i + 1) * sound.rate / fps - from);
  if (sound.damaged) {
    // One MPEG audio frame's worth (1152 samples) a picture, as the muxer
    // counts that stream in frames.
    if (av_new_packet(packet, 417) < 0) return false;
    std::fill(packet->data, packet->data + packet->size, uint8_t(0));
    packet->pts = packet->dts = int64_t(i) * 1152;
    packet->duration = 1152;
    av_packet_rescale_ts(packet, AVRational{1, sound.rate}, stream->time_base);
    packet->stream_index = stream->index;
    return av_interleaved_write_frame(out, packet) >= 0;
  }
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  if (ok) {
    frame->format = c->sample_fmt;
    frame->sample_rate = sound.rate;
    frame->nb_samples = count;
    ok = av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) >= 0 &&
         av_frame_get_buffer(frame, 0) >= 0;
  }
  if (ok) {
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int k = 0; k < count; ++k) {
      const double t = double(from + k) / sound.rate;
      const auto v = int16_t(std::lround(16383.0 * std::sin(2.0 * M_PI * sound.frequency * t)));
      for (int ch = 0; ch < sound.channels; ++ch) samples[k * sound.channels + ch] = v;
    }
    frame->pts = from + int64_t(sound.delay_ms) * sound.rate / 1000;
    ok = avcodec_send_frame(c, frame) >= 0;
  }
  while (ok && avcodec_receive_packet(c, packet) == 0) {
    av_packet_rescale_ts(packet, c->time_base, stream->time_base);
    packet->stream_index = stream->index;
    ok = av_interleaved_write_frame(out, packet) >= 0;
  }
  av_frame_free(&frame);
  return ok;
}

// `frames` frames of width x height at `fps` frames per second, with a sound
// track when `sound` is given; the file's extension picks the container.
inline bool WriteTestVideo(const std::string& path, int width, int height, int frames, int fps,
                           const TestVideoSound* sound = nullptr) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* stream = codec != nullptr ? avformat_new_stream(out, nullptr) : nullptr;
  AVCodecContext* c = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = stream != nullptr && c != nullptr && frame != nullptr && packet != nullptr;
  if (ok) {
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 5;
    c->bit_rate = 2000000;
    if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    stream->time_base = c->time_base;
  }
  AVStream* sound_stream = nullptr;
  AVCodecContext* sound_codec = nullptr;
  if (ok && sound != nullptr) {
    sound_stream = avformat_new_stream(out, nullptr);
    ok = sound_stream != nullptr;
    if (ok && sound->damaged) {
      AVCodecParameters* p = sound_stream->codecpar;
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = AV_CODEC_ID_MP2;
      p->sample_rate = sound->rate;
      av_channel_layout_default(&p->ch_layout, sound->channels);
      sound_stream->time_base = AVRational{1, sound->rate};
    } else if (ok) {
      const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
      sound_codec = pcm != nullptr ? avcodec_alloc_context3(pcm) : nullptr;
      ok = sound_codec != nullptr;
      if (ok) {
        sound_codec->sample_fmt = AV_SAMPLE_FMT_S16;
        sound_codec->sample_rate = sound->rate;
        sound_codec->time_base = AVRational{1, sound->rate};
        av_channel_layout_default(&sound_codec->ch_layout, sound->channels);
        ok = avcodec_open2(sound_codec, pcm, nullptr) >= 0 &&
             avcodec_parameters_from_context(sound_stream->codecpar, sound_codec) >= 0;
        sound_stream->time_base = sound_codec->time_base;
      }
    }
  }
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(out, nullptr) >= 0;
  if (ok) {
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  auto drain = [&]() {
    while (avcodec_receive_packet(c, packet) == 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) ok = false;
    }
  };
  for (int i = 0; ok && i < frames; ++i) {
    ok = av_frame_make_writable(frame) >= 0;
    const TestVideoColor k = TestVideoFrameColor(i);
    // BT.601 studio range, as decoders read it back by default.
    const int y = int(0.257 * k.r + 0.504 * k.g + 0.098 * k.b + 16.5);
    const int u = int(-0.148 * k.r - 0.291 * k.g + 0.439 * k.b + 128.5);
    const int v = int(0.439 * k.r - 0.368 * k.g - 0.071 * k.b + 128.5);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col)
        frame->data[0][row * frame->linesize[0] + col] = uint8_t(y);
    for (int row = 0; row < height / 2; ++row)
      for (int col = 0; col < width / 2; ++col) {
        frame->data[1][row * frame->linesize[1] + col] = uint8_t(u);
        frame->data[2][row * frame->linesize[2] + col] = uint8_t(v);
      }
    frame->pts = i;
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    drain();
    if (ok && sound != nullptr)
      ok = WriteTestVideoSound(out, sound_stream, sound_codec, *sound, i, fps, packet);
  }
  if (c != nullptr && avcodec_is_open(c)) {
    avcodec_send_frame(c, nullptr);
    drain();
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out != nullptr && out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&sound_codec);
  avcodec_free_context(&c);
  avformat_free_context(out);
  return ok;
}
