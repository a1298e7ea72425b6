// The game writer's encodings, chapters, game data and container.
#include "tools/writer/Game_Writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "base/Scramble_Constants.h"
#include "base/Support_Number.h"
#include "platform/Platform_File.h"

namespace gamewriter {

// Builds a whole game file as a byte string, from single values up to the finished container.
// ByteWriter appends little-endian values to one growing buffer, and the chapter writers push
// their fields through it in a fixed order, because the stream carries no field names or offsets.
// GameBuilder lays header, settings, resource tables and closing lists end to end, then scrambles
// the tail with its seed; ContainerBuilder compresses that result into a block behind the runner's
// image. Resource records come in already encoded, so a record must be complete before it is added
// to its table.
void ByteWriter::Integer(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
  data_.append(bytes, 4);
}

// Takes the bit pattern through memcpy and emits it low byte first, whatever the host's own byte
// order: 1.0 is 0x3FF0000000000000 and comes out as six zero bytes, then F0 3F.
void ByteWriter::Real(double value) {
  uint64_t u;
  std::memcpy(&u, &value, sizeof u);
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void ByteWriter::String(std::string_view value) {
  Integer(static_cast<int32_t>(value.size()));
  data_.append(value);
}

// The count is that of the packed bytes, so it is known only after compressing; the raw size is
// not stored. Even an empty input yields a short zlib stream, so the count is not 0.
void ByteWriter::Block(std::string_view raw) {
  const std::string packed = Compress(raw);
  Integer(static_cast<int32_t>(packed.size()));
  data_.append(packed);
}

void ByteWriter::Bitmap(const std::optional<std::string>& bmp) {
  Boolean(bmp.has_value());
  if (bmp) Block(*bmp);
}

std::string Compress(std::string_view raw, int level) {
  // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 takes
  // size as the capacity and sets it to the length used, which the resize below cuts to.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                level) != Z_OK) {
    throw std::runtime_error("compression failed");
  }
  packed.resize(size);
  return packed;
}

void Scramble(std::string& bytes, int32_t seed, size_t start) {
  const auto table = scramble::ForwardTable(seed);
  for (size_t i = start; i < bytes.size(); ++i) {
    // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes where char
    // is signed. A byte's replacement does not depend on its position, so the length stays the
    // same.
    bytes[i] = static_cast<char>(table[static_cast<unsigned char>(bytes[i])]);
  }
}

namespace {

// An uncompressed bottom-up BMP file of 3 or 4 bytes a pixel (blue, green,
// red and, with 4, alpha), from pixels 0xAARRGGBB, top row first.
std::string BmpFile(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                    int32_t bytes_per_pixel) {
  // Rows are padded to a multiple of 4 bytes, as BMP requires: 3 pixels of 3 bytes are 9 bytes,
  // and (9 + 3) / 4 * 4 gives 12.
  const int32_t row = (width * bytes_per_pixel + 3) / 4 * 4;
  const int32_t image = row * height;
  ByteWriter out;
  out.Bytes("BM");
  // The pixels start after a 14-byte file header and a 40-byte information header, hence 54 here
  // and in the offset field below.
  out.Integer(54 + image);
  out.Integer(0);
  out.Integer(54);
  out.Integer(40);
  out.Integer(width);
  out.Integer(height);                           // bottom-up
  out.Integer(1 | (bytes_per_pixel * 8) << 16);  // one plane, then the bits a pixel
  out.Integer(0);
  out.Integer(image);
  out.Integer(2835);
  out.Integer(2835);
  out.Integer(0);
  out.Integer(0);
  std::string data(static_cast<size_t>(image), '\0');
  for (int32_t y = 0; y < height; ++y) {
    // The top row goes last in the file: with height 2 and 12-byte rows, y = 0 lands at offset 12
    // and y = 1 at 0. Padding bytes keep the zero they were filled with.
    char* line = data.data() + static_cast<size_t>(height - 1 - y) * row;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      // A list shorter than width x height leaves the remaining pixels 0; surplus entries are
      // ignored.
      const uint32_t c = i < pixels.size() ? pixels[i] : 0;
      for (int32_t b = 0; b < bytes_per_pixel; ++b)
        line[x * bytes_per_pixel + b] = static_cast<char>((c >> (8 * b)) & 0xFF);
    }
  }
  out.Bytes(data);
  return out.Take();
}

}  // namespace

std::string MakeBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  return BmpFile(width, height, pixels, 3);
}

std::string MakeBmp32(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  return BmpFile(width, height, pixels, 4);
}

std::string MakeToneWav(double frequency, int32_t milliseconds, double volume) {
  constexpr int32_t kRate = 22050;
  constexpr double kFadeSeconds = 0.005;
  // At most ten minutes, so every size fits the file's 32-bit fields.
  const int32_t length = std::clamp<int32_t>(milliseconds, 0, 600000);
  // The product needs 64 bits: ten minutes give 600000 * 22050 = 13230000000 before the division,
  // and 13230000 frames after it.
  const auto frames = static_cast<int32_t>(int64_t{length} * kRate / 1000);
  const double level = std::clamp(volume, 0.0, 1.0) * 32767;
  ByteWriter out;
  out.Bytes("RIFF");
  // The RIFF size leaves out its own 8-byte start: 4 bytes for WAVE, 24 for the format chunk and 8
  // for the data chunk's head make 36.
  out.Integer(36 + frames * 2);
  out.Bytes("WAVEfmt ");
  out.Integer(16);
  out.Bytes(std::string_view("\x01\x00\x01\x00", 4));  // PCM, one channel
  out.Integer(kRate);
  out.Integer(kRate * 2);
  out.Bytes(std::string_view("\x02\x00\x10\x00", 4));  // 2 bytes a frame, 16 bits
  out.Bytes("data");
  out.Integer(frames * 2);
  std::string samples(size_t(frames) * 2, '\0');
  for (int32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    // Time to the nearer end of the tone, so one formula fades both ends. It is 0 at the first and
    // last frame; at frame 55 it is about 0.0025 s, which gives a fade of about 0.5.
    const double edge = std::min(t, double(frames - 1 - i) / kRate);
    const double fade = std::min(1.0, edge / kFadeSeconds);
    const auto v = static_cast<int16_t>(
        number::RoundToInt32(level * fade * std::sin(2 * std::numbers::pi * frequency * t)));
    samples[size_t(i) * 2] = static_cast<char>(uint16_t(v) & 0xFF);
    samples[size_t(i) * 2 + 1] = static_cast<char>(uint16_t(v) >> 8);
  }
  out.Bytes(samples);
  return out.Take();
}

void WriteSettings(ByteWriter& out, const Settings& s) {
  out.Integer(s.version);
  out.Boolean(s.StartFullscreen);
  out.Boolean(s.Interpolate);
  out.Boolean(s.NoBorder);
  out.Boolean(s.ShowCursor);
  out.Integer(s.ScalePercent);
  out.Boolean(s.AllowResize);
  out.Boolean(s.StayOnTop);
  out.Integer(s.WindowColor);
  out.Boolean(s.SetResolution);
  out.Integer(s.ColorDepthCode);
  out.Integer(s.ResolutionCode);
  out.Integer(s.FrequencyCode);
  out.Boolean(s.NoButtons);
  out.Boolean(s.UseSync);
  out.Boolean(s.LetF4);
  out.Boolean(s.LetF1);
  out.Boolean(s.LetEsc);
  out.Boolean(s.LetF5F6);
  out.Integer(s.Priority);
  out.Boolean(s.FreezeWhenInactive);
  out.Boolean(s.ShowProgressBar);
  // Without the progress bar not even the two presence flags are written, unlike LoadingImage,
  // whose flag is written in both cases.
  if (s.ShowProgressBar) {
    out.Bitmap(s.ProgressBarBackImage);
    out.Bitmap(s.ProgressBarImage);
  }
  out.Bitmap(s.LoadingImage);
  out.Boolean(s.LoadingTransparent);
  out.Integer(s.LoadingAlpha);
  out.Boolean(s.ScaleProgressBar);
  out.Boolean(s.DisplayErrors);
  out.Boolean(s.WriteErrors);
  out.Boolean(s.AbortOnError);
  out.Boolean(s.TreatUninitializedAsZero);
  out.Integer(static_cast<int32_t>(s.constants.size()));
  for (const auto& [name, value] : s.constants) {
    out.String(name);
    out.String(value);
  }
}

void WriteGameInformation(ByteWriter& out, const GameInformation& g) {
  out.Integer(g.version);
  out.Integer(g.background_color);
  out.Boolean(g.show_in_game_window);
  out.String(g.caption);
  out.Integer(g.left);
  out.Integer(g.top);
  out.Integer(g.width);
  out.Integer(g.height);
  out.Boolean(g.border);
  out.Boolean(g.sizeable);
  out.Boolean(g.stay_on_top);
  out.Boolean(g.pause_game);
  out.Block(g.text);
}

// The id is the slot's index, so it follows the order of calls and empty slots use up ids too:
// Add, AddEmpty, Add return 0, 1, 2.
int32_t TableChapter::Add(std::string name, std::string record) {
  slots.push_back(ResourceSlot{std::move(name), std::move(record)});
  return static_cast<int32_t>(slots.size() - 1);
}

int32_t TableChapter::AddEmpty() {
  slots.emplace_back();
  return static_cast<int32_t>(slots.size() - 1);
}

void WriteTableChapter(ByteWriter& out, const TableChapter& chapter) {
  out.Integer(chapter.version);
  // An explicit count changes only this number; the loop still writes every slot there is.
  out.Integer(chapter.count.value_or(static_cast<int32_t>(chapter.slots.size())));
  for (const auto& slot : chapter.slots) {
    out.Boolean(slot.has_value());
    if (!slot) continue;
    out.String(slot->name);
    // No length precedes the record, so a reader finds the next slot only by decoding this one in
    // full.
    out.Bytes(slot->record);
  }
}

namespace {

// The header's fields up to the last one before the scrambled part.
void WriteHeaderStart(ByteWriter& out, const GameBuilder& g) {
  // With the default fillers this makes 11 integers, or 44 bytes. The seed is among them and stays
  // readable, as it is needed to undo the scrambling of what follows.
  out.Integer(g.magic);
  out.Integer(g.filler_a);
  out.Integer(g.filler_b);
  for (int32_t i = 0; i < g.filler_a; ++i) out.Integer(i * 7919 + 13);
  out.Integer(g.seed);
  out.Integer(0);
  for (int32_t i = 0; i < g.filler_b; ++i) out.Integer(i * 104729 + 5);
  out.Integer(0);
}

}  // namespace

std::string GameBuilder::PlainGameData() const {
  ByteWriter out;
  WriteHeaderStart(out, *this);
  out.Integer(0);
  out.Integer(0);
  out.Integer(second_magic);
  out.Integer(version);
  out.Boolean(debug);
  out.Integer(game_id);
  out.Bytes(std::string_view(reinterpret_cast<const char*>(identifier.data()), identifier.size()));
  WriteSettings(out, settings);
  for (const TableChapter* chapter :
       {&sounds, &sprites, &backgrounds, &paths, &scripts, &fonts, &time_lines, &objects, &rooms}) {
    WriteTableChapter(out, *chapter);
  }
  // These two ids are written as set, not worked out from the rooms' records, so whoever adds
  // instances or tiles has to keep them in step.
  out.Integer(last_instance_id);
  out.Integer(last_tile_id);
  WriteGameInformation(out, information);
  out.Integer(library_init_version);
  out.Integer(static_cast<int32_t>(library_init.size()));
  for (const std::string& code : library_init) out.String(code);
  out.Integer(room_order_version);
  out.Integer(static_cast<int32_t>(room_order.size()));
  for (int32_t room : room_order) out.Integer(room);
  return out.Take();
}

// Measures the opening by writing it to a throwaway buffer with the function PlainGameData also
// uses, so the offset follows any change of the filler counts: 45 with the defaults.
size_t GameBuilder::ScrambleStart() const {
  ByteWriter out;
  WriteHeaderStart(out, *this);
  // The runner leaves the byte right after the opening fields as it is.
  return out.Size() + 1;
}

std::string GameBuilder::GameData() const {
  std::string data = PlainGameData();
  Scramble(data, seed, ScrambleStart());
  return data;
}

std::string ContainerBuilder::Build() const {
  std::string out = image;
  out.resize(kContainerOffset, '\0');
  ByteWriter c;
  c.Integer(magic);
  c.Integer(version);
  c.Boolean(delete_at_end);
  c.Boolean(overwrite);
  c.Integer(target);
  c.String(library_name);
  c.Block(library_contents);
  // No count precedes the files. The end marker stands where the next file name would, so an
  // included file must not have the marker's text as its name.
  for (const IncludedFile& file : files) {
    c.String(file.name);
    c.Block(file.contents);
  }
  c.String(end_marker);
  c.Block(game_data);
  out += c.Data();
  return out;
}

bool ContainerBuilder::WriteFile(const std::string& path) const {
  return platform::WriteWholeFile(path, Build());
}

}  // namespace gamewriter
