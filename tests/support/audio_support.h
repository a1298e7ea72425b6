// Small sound files made in the test (WAV in several encodings, Standard
// MIDI Files) and measurements of rendered signals. It does without the test
// framework, so benchmarks use it too.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace audio_fixtures {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(tag[i]));
}

// A WAV file: `format` 1 (PCM) or 3 (float), `bits` 8, 16 or 32, samples
// given as -1..1 and interleaved.
inline Bytes Wav(int channels, int rate, int bits, int format, const std::vector<double>& samples) {
  Bytes data;
  for (double s : samples) {
    if (format == 3) {
      float f = static_cast<float>(s);
      uint32_t u;
      static_assert(sizeof u == sizeof f);
      __builtin_memcpy(&u, &f, 4);
      Put32(data, u);
    } else if (bits == 8) {
      data.push_back(static_cast<unsigned char>(std::lround(128 + s * 127)));
    } else {
      Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
    }
  }
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(36 + data.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, static_cast<uint32_t>(format));
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(b, static_cast<uint32_t>(channels * bits / 8));
  Put16(b, static_cast<uint32_t>(bits));
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A mono 16-bit sine of `seconds` at 44100 Hz.
inline Bytes SineWav(double hz, double seconds, double amplitude = 0.5) {
  std::vector<double> s(static_cast<size_t>(seconds * 44100));
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100);
  }
  return Wav(1, 44100, 16, 1, s);
}

inline void PutVarLen(Bytes& b, uint32_t v) {
  unsigned char bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<unsigned char>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  for (int i = n - 1; i >= 0; --i)
    b.push_back(static_cast<unsigned char>(bytes[i] | (i ? 0x80 : 0)));
}

// A Standard MIDI File of the given division (ticks a quarter, or SMPTE
// frames and ticks with the top bit set) holding `tracks` as they are.
inline Bytes Smf(uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes b;
  PutTag(b, "MThd");
  b.insert(b.end(),
           {0, 0, 0, 6, 0, static_cast<unsigned char>(tracks.size() > 1 ? 1 : 0), 0,
            static_cast<unsigned char>(tracks.size()), static_cast<unsigned char>(division >> 8),
            static_cast<unsigned char>(division)});
  for (const Bytes& track : tracks) {
    PutTag(b, "MTrk");
    b.push_back(static_cast<unsigned char>(track.size() >> 24));
    b.push_back(static_cast<unsigned char>(track.size() >> 16));
    b.push_back(static_cast<unsigned char>(track.size() >> 8));
    b.push_back(static_cast<unsigned char>(track.size()));
    b.insert(b.end(), track.begin(), track.end());
  }
  return b;
}

// A format-0 Standard MIDI File at 480 ticks a quarter: a tempo of
// `micros_per_quarter`, then `notes` quarter notes of middle C on piano, the
// first `silent` of them at velocity 0 (heard as rests).
inline Bytes Midi(int notes, uint32_t micros_per_quarter = 500000, int silent = 0) {
  Bytes track;
  PutVarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x51, 0x03});
  track.push_back(static_cast<unsigned char>(micros_per_quarter >> 16));
  track.push_back(static_cast<unsigned char>(micros_per_quarter >> 8));
  track.push_back(static_cast<unsigned char>(micros_per_quarter));
  PutVarLen(track, 0);
  track.insert(track.end(), {0xC0, 0x00});
  for (int i = 0; i < notes; ++i) {
    PutVarLen(track, 0);
    track.insert(track.end(), {0x90, 60, static_cast<unsigned char>(i < silent ? 0 : 100)});
    PutVarLen(track, 480);
    track.insert(track.end(), {0x80, 60, 0});
  }
  PutVarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  return Smf(480, {track});
}

// ---- measurements of interleaved stereo ----------------------------------

inline double Rms(const std::vector<float>& stereo, int channel, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i, ++n) {
    double v = stereo[2 * i + static_cast<size_t>(channel)];
    sum += v * v;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

inline double Peak(const std::vector<float>& stereo) {
  double p = 0;
  for (float v : stereo) p = std::max(p, static_cast<double>(std::fabs(v)));
  return p;
}

// Amplitude of the `hz` component of one channel over frames [from, to).
inline double ToneAmplitude(const std::vector<float>& stereo, int channel, double hz, int rate,
                            size_t from, size_t to) {
  double re = 0, im = 0;
  size_t n = 0;
  for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i, ++n) {
    double v = stereo[2 * i + static_cast<size_t>(channel)];
    double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += v * std::cos(a);
    im += v * std::sin(a);
  }
  return n ? 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n) : 0.0;
}

// The first frame whose sample on `channel` exceeds `level` in size, or -1.
inline long FirstAbove(const std::vector<float>& stereo, int channel, double level,
                       size_t from = 0) {
  for (size_t i = from; 2 * i + 1 < stereo.size(); ++i) {
    if (std::fabs(stereo[2 * i + static_cast<size_t>(channel)]) > level)
      return static_cast<long>(i);
  }
  return -1;
}

}  // namespace audio_fixtures
