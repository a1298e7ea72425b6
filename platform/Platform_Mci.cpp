// The MCI command interpreter: words, devices, time formats.
#include "platform/Platform_Mci.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/Platform_AudioDecode.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Services.h"

namespace platform {
namespace {

// Turns one MCI command string into an action on an open device and a text reply. Execute splits
// the text, takes the first word as the verb and the second as the alias, and hands the remaining
// words, lower-cased, to the device held under that alias. The CD device asks the current drive
// for its state and keeps just a time format of its own. The file device keeps its own place,
// because a pause ends its mixer voice and a resume starts a new one. An open must come before
// other verbs can reach a device.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Plain ASCII folding, free of the locale: bytes outside A to Z pass through, so a UTF-8 name
    // keeps its characters whole.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Words split at blanks; a double-quoted word keeps its blanks.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      // An opening quote without a partner takes the rest of the text, and two quotes in a row
      // give an empty word. The command open "my song.mid" alias m becomes four words: open, my
      // song.mid, alias and m.
      size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) end = text.size();
      words.emplace_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
      words.emplace_back(text.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// The whole text must be one non-negative number: an empty text, "12a", "-5" and a value too large
// for 64 bits all give nothing, so callers need no sign or overflow check of the raw value.
std::optional<int64_t> Number(std::string_view s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// Pads but does not cut: 5 becomes "05" and 123 stays "123", so a disc time of 100 minutes or more
// stays right.
std::string TwoDigits(int64_t v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

MciResult Ok(std::string reply = {}) { return MciResult{true, std::move(reply)}; }
MciResult Fail() { return MciResult{}; }

// Flags that change nothing here.
bool IsNoise(const std::string& word) { return word == "wait" || word == "notify"; }

// The words after the alias, lower-cased, noise dropped; `keep_case` keeps
// the text of the word after "to"/"from" (positions are digits anyway).
std::vector<std::string> Arguments(const std::vector<std::string>& words, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < words.size(); ++i) {
    std::string w = Lower(words[i]);
    if (!IsNoise(w)) out.push_back(std::move(w));
  }
  return out;
}

// The value that follows `key` in `args`.
std::optional<std::string> After(const std::vector<std::string>& args, std::string_view key) {
  // Stops one short of the end, so a key standing as the last word counts as absent; of repeated
  // keys the first wins.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == key) return args[i + 1];
  }
  return std::nullopt;
}

bool Has(const std::vector<std::string>& args, std::string_view key) {
  return std::find(args.begin(), args.end(), key) != args.end();
}

// How positions are written in commands and replies. Tmsf counts minutes, seconds and frames from
// the start of a given track, Msf from the start of the disc; the other two are single numbers.
enum class TimeFormat { Milliseconds, Tmsf, Msf, Frames };

std::optional<TimeFormat> ParseTimeFormat(std::string_view name) {
  if (name == "ms" || name == "milliseconds") return TimeFormat::Milliseconds;
  if (name == "tmsf") return TimeFormat::Tmsf;
  if (name == "msf") return TimeFormat::Msf;
  if (name == "frames") return TimeFormat::Frames;
  return std::nullopt;
}

const char* TimeFormatName(TimeFormat f) {
  switch (f) {
    case TimeFormat::Milliseconds:
      return "milliseconds";
    case TimeFormat::Tmsf:
      return "tmsf";
    case TimeFormat::Msf:
      return "msf";
    case TimeFormat::Frames:
      return "frames";
  }
  return "";
}

// Up to `count` colon-separated numbers; missing ones are 0.
std::optional<std::vector<int64_t>> Fields(std::string_view text, size_t count) {
  std::vector<int64_t> fields;
  size_t start = 0;
  while (true) {
    size_t colon = text.find(':', start);
    std::string_view part =
        text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    auto v = Number(part);
    // A part that is no number, such as the empty one after the colon in "1:", or one part too
    // many fails the whole text. With a count of 3, "1:2" gives 1, 2, 0.
    if (!v || fields.size() == count) return std::nullopt;
    fields.push_back(*v);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  fields.resize(count, 0);
  return fields;
}

}  // namespace

// What the interpreter holds for each alias. It is deleted through this base, hence the virtual
// destructor. A device sees the verbs that Execute lets through and answers Fail to those it does
// not know.
struct MciInterpreter::Device {
  virtual ~Device() = default;
  // `verb` and its arguments (lower-case, without the alias).
  virtual MciResult Run(const std::string& verb, const std::vector<std::string>& args) = 0;
};

namespace {

// ---- CD audio ---------------------------------------------------------

class CdDevice final : public MciInterpreter::Device {
 public:
  MciResult Run(const std::string& verb, const std::vector<std::string>& args) override {
    // Asked for anew on each command, so a device left open follows a change of the current drive.
    CdDrive& drive = CurrentCdDrive();
    // These two come before the disc check because they must work on an empty drive: a program
    // asks whether a disc is present, or opens the door to put one in.
    if (verb == "status") return Status(drive, args);
    if (verb == "set") return Set(drive, args);
    if (!drive.MediaPresent()) return Fail();
    std::vector<CdTrack> tracks = drive.Tracks();
    // A disc taken out since the question above leaves no tracks: as without a disc.
    if (tracks.empty()) return Fail();
    const int32_t end = DiscEnd(tracks);
    if (verb == "play") {
      auto from_text = After(args, "from");
      auto to_text = After(args, "to");
      // A bare play on a paused disc goes on from the pause instead of starting a new range. With
      // a from or a to, it is a new range even when paused.
      if (!from_text && !to_text && drive.Mode() == CdMode::Paused) {
        return drive.Resume() ? Ok() : Fail();
      }
      // Without a from the range begins at the current position, and without a to it runs to the
      // end of the disc.
      int32_t from = drive.Position();
      int32_t to = end;
      if (from_text) {
        auto f = Parse(*from_text, tracks, false);
        if (!f) return Fail();
        from = *f;
      }
      if (to_text) {
        // Read as the end of a range, so one track past the last is allowed. On a disc of 12
        // tracks in tmsf, "from 12 to 13" plays the last track whole.
        auto t = Parse(*to_text, tracks, true);
        if (!t) return Fail();
        to = *t;
      }
      return drive.Play(from, std::min(to, end)) ? Ok() : Fail();
    }
    if (verb == "stop") return drive.Stop() ? Ok() : Fail();
    if (verb == "pause") return drive.Pause() ? Ok() : Fail();
    if (verb == "resume") return drive.Resume() ? Ok() : Fail();
    if (verb == "seek") {
      auto to = After(args, "to");
      // The words start and end are taken with or without "to" before them, and must be tried
      // before Parse, which would reject them as numbers.
      if (Has(args, "start") || (to && *to == "start")) return drive.Seek(0) ? Ok() : Fail();
      if (Has(args, "end") || (to && *to == "end")) return drive.Seek(end) ? Ok() : Fail();
      if (!to) return Fail();
      auto frame = Parse(*to, tracks, false);
      return frame && drive.Seek(*frame) ? Ok() : Fail();
    }
    return Fail();
  }

 private:
  MciResult Set(CdDrive& drive, const std::vector<std::string>& args) {
    if (auto door = After(args, "door")) {
      if (*door == "open") return drive.SetDoor(true) ? Ok() : Fail();
      if (*door == "closed") return drive.SetDoor(false) ? Ok() : Fail();
      return Fail();
    }
    if (args.size() >= 3 && args[0] == "time" && args[1] == "format") {
      auto format = ParseTimeFormat(args[2]);
      if (!format) return Fail();
      // A format that is not recognised has already failed above, so the previous one stays in
      // force.
      format_ = *format;
      return Ok();
    }
    // Accepted without effect, so that a program switching audio channels on or off does not see a
    // failure.
    if (!args.empty() && args[0] == "audio") return Ok();
    return Fail();
  }

  MciResult Status(CdDrive& drive, const std::vector<std::string>& args) {
    // Matches the leading words and ignores what follows, so "length track 2" still matches
    // "length" and the track is picked out separately.
    auto is = [&](std::initializer_list<std::string_view> words) {
      return args.size() >= words.size() && std::equal(words.begin(), words.end(), args.begin());
    };
    if (is({"media", "present"})) return Ok(drive.MediaPresent() ? "true" : "false");
    if (is({"ready"})) return Ok(drive.MediaPresent() ? "true" : "false");
    if (is({"time", "format"})) return Ok(TimeFormatName(format_));
    if (is({"mode"})) {
      switch (drive.Mode()) {
        case CdMode::NotReady:
          return Ok("not ready");
        case CdMode::Open:
          return Ok("open");
        case CdMode::Stopped:
          return Ok("stopped");
        case CdMode::Playing:
          return Ok("playing");
        case CdMode::Paused:
          return Ok("paused");
      }
    }
    // The questions above can be answered without a disc; those below need its track list.
    if (!drive.MediaPresent()) return Fail();
    std::vector<CdTrack> tracks = drive.Tracks();
    if (tracks.empty()) return Fail();
    if (is({"number", "of", "tracks"})) return Ok(std::to_string(tracks.size()));
    if (is({"current", "track"})) return Ok(std::to_string(TrackAt(tracks, drive.Position())));
    std::optional<size_t> track;
    // Tracks are numbered from 1 in commands and from 0 in the list. Number 0 or one past the
    // count fails here, before it is used as an index.
    if (auto t = After(args, "track")) {
      auto n = Number(*t);
      if (!n || *n < 1 || *n > static_cast<int64_t>(tracks.size())) return Fail();
      track = static_cast<size_t>(*n - 1);
    }
    if (is({"length"})) {
      int32_t frames = track ? tracks[*track].length : DiscEnd(tracks);
      return Ok(FormatLength(frames));
    }
    if (is({"position"})) {
      // With a track named, the answer is where that track starts, not where the drive is.
      int32_t frame = track ? tracks[*track].start : drive.Position();
      return Ok(FormatPosition(frame, tracks));
    }
    return Fail();
  }

  // The last track that starts at or before the frame, which relies on the tracks being in disc
  // order. A frame before the first start counts as track 1, so the result is a valid track number
  // for a list that is not empty.
  static int TrackAt(const std::vector<CdTrack>& tracks, int32_t frame) {
    int track = 1;
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (frame >= tracks[i].start) track = static_cast<int>(i) + 1;
    }
    return track;
  }

  std::string FormatLength(int32_t frames) const {
    switch (format_) {
      case TimeFormat::Milliseconds:
        // Widened first: in 32 bits the product would overflow from 2147484 frames on.
        return std::to_string(static_cast<int64_t>(frames) * 1000 / kCdFramesPerSecond);
      case TimeFormat::Frames:
        return std::to_string(frames);
      case TimeFormat::Tmsf:
      case TimeFormat::Msf:
        break;
    }
    // A length belongs to no track, so tmsf is written the same way as msf.
    return Msf(frames);
  }

  std::string FormatPosition(int32_t frame, const std::vector<CdTrack>& tracks) const {
    switch (format_) {
      case TimeFormat::Milliseconds:
        return std::to_string(static_cast<int64_t>(frame) * 1000 / kCdFramesPerSecond);
      case TimeFormat::Frames:
        return std::to_string(frame);
      case TimeFormat::Msf:
        return Msf(frame);
      case TimeFormat::Tmsf:
        break;
    }
    int track = TrackAt(tracks, frame);
    // The time is counted from the start of the track. A position 150 frames into track 3, at 75
    // frames a second, reads "03:00:02:00".
    return TwoDigits(track) + ":" + Msf(frame - tracks[static_cast<size_t>(track - 1)].start);
  }

  // At 75 frames a second, 4580 frames are 61 seconds and 5 frames, written "01:01:05".
  static std::string Msf(int32_t frames) {
    int32_t seconds = frames / kCdFramesPerSecond;
    return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60) + ":" +
           TwoDigits(frames % kCdFramesPerSecond);
  }

  // The frame after the last track; `tracks` is not empty.
  static int32_t DiscEnd(const std::vector<CdTrack>& tracks) {
    return tracks.back().start + tracks.back().length;
  }

  // A position in the current time format, held to the end of the disc. In
  // tmsf a bare track past the last (as the end of a range) is the end of the
  // disc. Each field is first held to 2^40, which in any unit lies past the
  // end of any disc, so no sum or product of a command's numbers overflows.
  std::optional<int32_t> Parse(const std::string& text, const std::vector<CdTrack>& tracks,
                               bool is_end) const {
    const int32_t end = DiscEnd(tracks);
    auto held = [](int64_t v) { return std::min(v, int64_t{1} << 40); };
    std::optional<int64_t> frame;
    switch (format_) {
      case TimeFormat::Milliseconds: {
        // Multiplied before dividing to keep the fraction: 500 ms at 75 frames a second is frame
        // 37, where dividing first would give 0.
        if (auto ms = Number(text)) frame = held(*ms) * kCdFramesPerSecond / 1000;
        break;
      }
      case TimeFormat::Frames:
        // Needs no holding, as no arithmetic follows before the value is cut to the end of the
        // disc.
        frame = Number(text);
        break;
      case TimeFormat::Msf: {
        if (auto f = Fields(text, 3))
          frame = (held((*f)[0]) * 60 + held((*f)[1])) * kCdFramesPerSecond + held((*f)[2]);
        break;
      }
      case TimeFormat::Tmsf: {
        auto f = Fields(text, 4);
        // Track 0 does not exist and would index before the list. Missing later fields are 0, so a
        // bare "2" means the start of track 2.
        if (!f || (*f)[0] < 1) return std::nullopt;
        int64_t track = (*f)[0];
        if (track > static_cast<int64_t>(tracks.size())) {
          if (is_end && track == static_cast<int64_t>(tracks.size()) + 1) return end;
          return std::nullopt;
        }
        frame = tracks[static_cast<size_t>(track - 1)].start +
                (held((*f)[1]) * 60 + held((*f)[2])) * kCdFramesPerSecond + held((*f)[3]);
        break;
      }
    }
    if (!frame) return std::nullopt;
    // The end of the disc fits 32 bits, so taking the smaller value first makes the narrowing
    // lossless.
    return static_cast<int32_t>(std::min<int64_t>(*frame, end));
  }

  TimeFormat format_ = TimeFormat::Tmsf;
};

// ---- media files ------------------------------------------------------

// A file played up to a frame before its end: the inner voice is cut there,
// and a repeat rewinds it to where the play began (on the audio thread, so
// nothing is made or freed there).
class RangeVoice final : public audio::Voice {
 public:
  RangeVoice(const std::shared_ptr<audio::Segment>& segment, bool loop, int64_t start, int64_t end)
      : inner_(segment->MakeVoice(false, start)),
        loop_(loop),
        start_(start),
        end_(end),
        pos_(start) {}
  bool Render(float* out, int frames, const audio::RenderContext& context) override {
    // An empty range must stop here: under repeat it would rewind again and again without
    // producing a frame, and the loop below would not finish.
    if (end_ <= start_ || inner_ == nullptr) return false;
    int i = 0;
    while (i < frames) {
      if (ended_) {
        // The rewind waits until more frames are wanted. For a range of 100 to 400 and a request
        // of 512 frames, 300 are rendered, the voice goes back to 100, and 212 more leave it at
        // 312.
        if (!loop_ || !inner_->Rewind(start_)) return false;
        ended_ = false;
        pos_ = start_;
      }
      int n = static_cast<int>(std::min<int64_t>(frames - i, end_ - pos_));
      // The buffer holds two samples for each frame, hence the doubled offset.
      bool more = inner_->Render(out + 2 * i, n, context);
      pos_ += n;
      i += n;
      // The inner voice may run out before the range does; either way this pass is over.
      if (!more || pos_ >= end_) ended_ = true;
    }
    return loop_ || !ended_;
  }
  // At the end of a pass a repeating voice still counts as playing, since the next Render rewinds
  // it.
  bool Playing() const override { return inner_ != nullptr && !ended_ ? inner_->Playing() : loop_; }

 private:
  std::unique_ptr<audio::Voice> inner_;
  bool loop_;
  bool ended_ = false;
  int64_t start_, end_, pos_;
};

class RangeSegment final : public audio::Segment {
 public:
  RangeSegment(std::shared_ptr<audio::Segment> inner, int64_t end_frame)
      : inner_(std::move(inner)), end_(end_frame) {}
  std::unique_ptr<audio::Voice> MakeVoice(bool loop, int64_t start_frame) override {
    // Repeat is handled by the range voice and not by the inner one, which would otherwise run on
    // to the end of the file before looping.
    return std::make_unique<RangeVoice>(inner_, loop, start_frame, end_);
  }

 private:
  std::shared_ptr<audio::Segment> inner_;
  int64_t end_;
};

// A media file played through a mixer path of its own, with times in milliseconds. While voice_ is
// 0, start_ms_ is the resting place; while a voice exists, it is where that voice began. The mixer
// is held by reference and must outlive the device, whose destructor still uses it.
class FileDevice final : public MciInterpreter::Device {
 public:
  FileDevice(audio::Mixer& mixer, audio::MediaFile file)
      : mixer_(mixer),
        file_(std::move(file)),
        // The master tempo is the sounds' setting, not the media player's.
        path_(mixer.CreatePath(false, false)),
        end_ms_(file_.length_ms) {}
  ~FileDevice() override { mixer_.DestroyPath(path_); }

  MciResult Run(const std::string& verb, const std::vector<std::string>& args) override {
    if (verb == "play") {
      int64_t from = Position();
      if (auto f = After(args, "from")) {
        auto ms = Number(*f);
        // All numbers are checked before Halt, so a malformed play leaves the current sound
        // running.
        if (!ms) return Fail();
        from = std::min(*ms, file_.length_ms);
      }
      int64_t to = file_.length_ms;
      if (auto t = After(args, "to")) {
        auto ms = Number(*t);
        if (!ms) return Fail();
        to = std::min(*ms, file_.length_ms);
      }
      if (to < from) return Fail();
      // Must come before the two stores below, because Halt works out the position from the old
      // start and end and writes start_ms_ itself.
      Halt();
      start_ms_ = from;
      end_ms_ = to;
      std::shared_ptr<audio::Segment> segment = file_.segment;
      // Wrapped just for an early end; a play to the end of the file uses the segment directly.
      if (to < file_.length_ms) segment = std::make_shared<RangeSegment>(segment, Frame(to));
      voice_ = mixer_.Play(path_, segment, Has(args, "repeat"), false, Frame(from));
      paused_ = false;
      return voice_ != 0 ? Ok() : Fail();
    }
    if (verb == "stop" || verb == "pause") {
      // Asked before Halt, which sets voice_ to 0 and so loses the answer.
      bool was_playing = mixer_.VoicePlaying(voice_);
      Halt();
      paused_ = verb == "pause" && was_playing;
      return Ok();
    }
    if (verb == "resume") {
      if (!paused_) return Ok();
      // Halt left the place in start_ms_ and did not touch end_ms_, so this goes on to the same
      // end: a play to 10000 paused at 4000 runs from 4000 to 10000.
      return Run("play", {"to", std::to_string(end_ms_)});
    }
    if (verb == "seek") {
      auto to = After(args, "to");
      Halt();
      paused_ = false;
      if (Has(args, "start") || (to && *to == "start")) {
        start_ms_ = 0;
      } else if (Has(args, "end") || (to && *to == "end")) {
        start_ms_ = file_.length_ms;
      } else {
        auto ms = to ? Number(*to) : std::nullopt;
        if (!ms) return Fail();
        // Moves the resting place without starting a voice; the next play without a from begins
        // there. A number past the end is held to the length.
        start_ms_ = std::min(*ms, file_.length_ms);
      }
      return Ok();
    }
    if (verb == "status") {
      if (args.empty()) return Fail();
      if (args[0] == "mode") {
        if (mixer_.VoicePlaying(voice_)) return Ok("playing");
        return Ok(paused_ ? "paused" : "stopped");
      }
      if (args[0] == "length") return Ok(std::to_string(file_.length_ms));
      if (args[0] == "position") return Ok(std::to_string(Position()));
      if (args[0] == "ready") return Ok("true");
      if (args.size() >= 2 && args[0] == "time" && args[1] == "format") return Ok("milliseconds");
      return Fail();
    }
    if (verb == "set") {
      if (args.size() >= 3 && args[0] == "time" && args[1] == "format") {
        auto format = ParseTimeFormat(args[2]);
        // An unknown name gives an empty optional, which compares unequal and fails along with the
        // other formats.
        return format == TimeFormat::Milliseconds ? Ok() : Fail();
      }
      if (!args.empty() && args[0] == "audio") return Ok();
      return Fail();
    }
    if (verb == "setaudio") {
      auto level = After(args, "to");
      auto v = level ? Number(*level) : std::nullopt;
      if (!Has(args, "volume") || !v) return Fail();
      // Level 0 to 1000 becomes hundredths of a decibel: 1000 gives 0 and 500 gives -602. Zero is
      // handled apart because its logarithm is not finite. The volume is set on the path, which
      // lasts as long as the device, so it also holds for later plays.
      double fraction = std::min<int64_t>(*v, 1000) / 1000.0;
      int32_t mb =
          fraction <= 0
              ? -9600
              : std::max(-9600, static_cast<int32_t>(std::lround(2000.0 * std::log10(fraction))));
      mixer_.SetPathVolume(path_, mb, 0);
      return Ok();
    }
    return Fail();
  }

 private:
  int64_t Position() const {
    if (voice_ == 0) return start_ms_;
    // A voice that ran out by itself has reached its end, so a Halt after it rests there.
    if (!mixer_.VoicePlaying(voice_)) return end_ms_;
    // Frames played become milliseconds at the mixer's rate: 22050 frames at 44100 a second are
    // 500 ms.
    int64_t played = mixer_.VoiceFrames(voice_) * 1000 / mixer_.Rate();
    return std::min(end_ms_, start_ms_ + played);
  }
  int64_t Frame(int64_t ms) const { return ms * mixer_.Rate() / 1000; }
  // Stops the voice and keeps where it was.
  void Halt() {
    if (voice_ == 0) return;
    start_ms_ = Position();
    mixer_.StopVoice(voice_);
    voice_ = 0;
  }

  audio::Mixer& mixer_;
  audio::MediaFile file_;
  audio::PathId path_;
  audio::VoiceId voice_ = 0;
  int64_t start_ms_ = 0;
  int64_t end_ms_;  // where the last play stops
  bool paused_ = false;
};

}  // namespace

MciInterpreter::MciInterpreter() = default;
// Defined here and not in the header, because destroying the map needs the full Device type.
MciInterpreter::~MciInterpreter() = default;

void MciInterpreter::SetMixer(audio::Mixer* mixer) {
  // File devices refer to the old mixer and give their path back to it when destroyed, so they
  // must go while it still exists. CD devices are closed too.
  CloseAll();
  mixer_ = mixer;
}

void MciInterpreter::CloseAll() { devices_.clear(); }

MciResult MciInterpreter::Open(const std::vector<std::string>& words) {
  if (words.size() < 2) return Fail();
  // Kept as written for the file lookup; lower-cased copies serve the comparisons and the default
  // alias.
  const std::string& name = words[1];
  std::vector<std::string> args = Arguments(words, 2);
  std::string alias = Lower(name);
  for (size_t i = 2; i + 1 < words.size(); ++i) {
    // Without an alias the device answers to its own name. If the word comes twice, the last one
    // counts.
    if (Lower(words[i]) == "alias") alias = Lower(words[i + 1]);
  }
  if (devices_.count(alias) != 0) return Fail();  // already open
  std::string type = After(args, "type").value_or("");
  // Tried before the mixer check, since the CD drive needs no mixer.
  if (Lower(name) == "cdaudio" || type == "cdaudio") {
    devices_[alias] = std::make_unique<CdDevice>();
    return Ok();
  }
  if (Lower(name) == "new" || mixer_ == nullptr) return Fail();
  auto file = audio::OpenMediaFile(ResolvePath(name), mixer_->Rate());
  if (!file) return Fail();
  devices_[alias] = std::make_unique<FileDevice>(*mixer_, std::move(*file));
  return Ok();
}

MciResult MciInterpreter::Execute(std::string_view command) {
  std::vector<std::string> words = Words(command);
  if (words.empty()) return Fail();
  std::string verb = Lower(words[0]);
  if (verb == "open") return Open(words);
  if (words.size() < 2) return Fail();
  std::string alias = Lower(words[1]);
  if (verb == "close") {
    if (alias == "all") {
      CloseAll();
      return Ok();
    }
    // Closing a CD device drops its entry and time format but sends the drive no stop.
    return devices_.erase(alias) != 0 ? Ok() : Fail();
  }
  static constexpr std::string_view kVerbs[] = {"play", "stop",   "pause", "resume",
                                                "seek", "status", "set",   "setaudio"};
  if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs)) return Fail();
  auto it = devices_.find(alias);
  if (it == devices_.end()) return Fail();
  return it->second->Run(verb, Arguments(words, 2));
}

MciInterpreter& Mci() {
  static MciInterpreter interpreter;
  return interpreter;
}

std::string SendMci(std::string_view command) {
  const auto& commands = Services().mci_commands;
  // Just the reply text comes back, so a command that succeeds without a reply looks the same as
  // one that failed; Execute tells them apart.
  return commands ? commands(command) : Mci().Send(command);
}

}  // namespace platform
