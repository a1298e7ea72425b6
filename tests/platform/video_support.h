// Test helper: writes a small video with FFmpeg's MPEG-4 encoder, each frame
// one solid colour, so a test can tell the frames apart when they come back.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

struct TestVideoColor {
  int r, g, b;
};

// The colour of frame i: red, green and blue in turn.
inline TestVideoColor TestVideoFrameColor(int i) {
  static const TestVideoColor kColors[] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 220}};
  return kColors[i % 3];
}

// `frames` frames of width x height at `fps` frames per second; the file's
// extension picks the container.
inline bool WriteTestVideo(const std::string& path, int width, int height, int frames, int fps) {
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
  }
  if (c != nullptr && avcodec_is_open(c)) {
    avcodec_send_frame(c, nullptr);
    drain();
  }
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out != nullptr && out->pb != nullptr) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_free_context(out);
  return ok;
}
