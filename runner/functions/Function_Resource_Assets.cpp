// The sound, font, script, path and time-line resource built-ins.
#include "functions/Function_Resource_Assets.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "functions/Function_Resource_Support.h"
#include "media/Font_Class.h"
#include "media/Font_Main.h"
#include "media/Sound_Main.h"
#include "runtime/Action_Class.h"
#include "runtime/Event_Class.h"
#include "runtime/Path_Class.h"
#include "runtime/Sprite_Class.h"
#include "runtime/TimeLine_Class.h"
#include "script/Code_Error.h"
#include "runtime/Script_Main.h"

namespace function_resource_assets {
namespace {

using resource_args::AtLeastHalf;
using resource_args::Flag;
using resource_args::Int;
using resource_args::Real;
using resource_args::SetText;
using resource_args::Text;

// --- Sounds -------------------------------------------------------------------------

CSound* SoundArg(const RValue* args) {
  // Unlike SpriteArg, this reads argument 0 only; the sound built-ins never need a second sound.
  const int32_t index = Int(args[0]);
  // Existence is tested before GetSound is called, so callers have just one thing to check: null
  // means there is no such sound.
  return SoundExists(index) ? GetSound(index) : nullptr;
}

// Gives false for a missing sound, where the questions below give -1.
void F_SoundExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, SoundExists(Int(args[0])));
}

// One function for two rows, sound_name and sound_get_name.
void F_SoundName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, SoundName(Int(args[0])));
}

void F_SoundGetKind(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CSound* sound = SoundArg(args);
  // The kind is passed on as the sound holds it, without translation.
  result.SetReal(sound != nullptr ? sound->kind : -1);
}

void F_SoundGetPreload(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CSound* sound = SoundArg(args);
  // Three outcomes: 1 or 0 for the flag of a sound that exists, and -1 when there is none.
  result.SetReal(sound != nullptr ? (sound->preload ? 1 : 0) : -1);
}

void F_SoundDiscard(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // A missing sound is skipped silently. The sound keeps its entry in the table, so sound_restore
  // can prepare it again under the same index.
  if (CSound* sound = SoundArg(args)) sound->Discard();
}

void F_SoundRestore(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The counterpart of sound_discard. Nothing is returned to the script, so it does not learn here
  // how the preparation went.
  if (CSound* sound = SoundArg(args)) sound->Prepare();
}

void F_SoundAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The result is the value AddSound returns, passed on without a test.
  result.SetReal(AddSound(Text(args[0]), Int(args[1]), AtLeastHalf(args[2])));
}

void F_SoundReplace(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // Separates the two ways to fail: a missing sound is reported and leaves result alone, while a
  // refused replacement gives false without a message here.
  if (!SoundExists(index)) {
    ReportRuntimeError("Trying to replace non-existing sound.", false);
    return;
  }
  Flag(result, ReplaceSound(index, Text(args[1]), Int(args[2]), AtLeastHalf(args[3])));
}

void F_SoundDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The deletion itself tells whether the sound existed, so no separate test is made.
  if (!DeleteSound(Int(args[0]))) {
    ReportRuntimeError("Trying to delete non-existing sound.", false);
    return;
  }
  Flag(result, true);
}

// --- Fonts --------------------------------------------------------------------------

void F_FontExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, FontExists(Int(args[0])));
}

// Gives the name of the resource, under font_name and font_get_name alike. The name stored in the
// font itself comes from font_get_fontname.
void F_FontName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, FontName(Int(args[0])));
}

void F_FontGetFontname(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CFont* font = GetFont(Int(args[0]));
  // Reads the name field of the font object. A missing font gives an empty text.
  SetText(result, font != nullptr ? font->name : std::string());
}

// Same pattern as the sprite questions: the reader is fixed at compile time, so each row gets its
// own plain function, and the null check is made in one place.
template <int32_t (*Answer)(const CFont&)>
void F_FontQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CFont* font = GetFont(Int(args[0]));
  result.SetReal(font != nullptr ? Answer(*font) : -1);
}

// These five readers are used only as template arguments of F_FontQuestion. Flags become 1 or 0,
// so -1 keeps its meaning of a missing font.
int32_t Size(const CFont& f) { return f.size; }
int32_t Bold(const CFont& f) { return f.bold ? 1 : 0; }
int32_t Italic(const CFont& f) { return f.italic ? 1 : 0; }
int32_t First(const CFont& f) { return f.first; }
int32_t Last(const CFont& f) { return f.last; }

void F_FontAdd(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // Six values in all. font_replace takes the same six after its leading index, so a change to one
  // list belongs in the other too.
  result.SetReal(AddFont(Text(args[0]), Int(args[1]), AtLeastHalf(args[2]), AtLeastHalf(args[3]),
                         Int(args[4]), Int(args[5])));
}

void F_FontAddSprite(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t sprite = Int(args[0]);
  // Tested before a font is made, so a wrong sprite uses up no font index. result stays as the
  // caller set it.
  if (!SpriteExists(sprite)) {
    ReportRuntimeError("Trying to create font from non-existing sprite.", false);
    return;
  }
  result.SetReal(AddSpriteFont(sprite, Int(args[1]), AtLeastHalf(args[2]), Int(args[3])));
}

// Shared by font_replace and font_replace_sprite, which report a missing font in the same words.
constexpr const char* kReplaceMissingFont = "Trying to replace non-existing font.";

void F_FontReplace(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  if (!FontExists(index)) {
    ReportRuntimeError(kReplaceMissingFont, false);
    return;
  }
  Flag(result, ReplaceFont(index, Text(args[1]), Int(args[2]), AtLeastHalf(args[3]),
                           AtLeastHalf(args[4]), Int(args[5]), Int(args[6])));
}

void F_FontReplaceSprite(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // The font is tested before the sprite, so when both are missing the message is about the font.
  if (!FontExists(index)) {
    ReportRuntimeError(kReplaceMissingFont, false);
    return;
  }
  const int32_t sprite = Int(args[1]);
  if (!SpriteExists(sprite)) {
    ReportRuntimeError("Trying to replace font from non-existing sprite.", false);
    return;
  }
  // The values after the sprite are those of font_add_sprite, one place further on because the
  // font index comes first.
  Flag(result, ReplaceSpriteFont(index, sprite, Int(args[2]), AtLeastHalf(args[3]), Int(args[4])));
}

void F_FontDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // As with sounds, a false answer from the deletion is the existence test.
  if (!DeleteFont(Int(args[0]))) {
    ReportRuntimeError("Trying to delete non-existing font.", false);
    return;
  }
  Flag(result, true);
}

// --- Scripts ------------------------------------------------------------------------

void F_ScriptExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, ScriptExists(Int(args[0])));
}

void F_ScriptName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, ScriptName(Int(args[0])));
}

void F_ScriptGetText(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const CScript* script = GetScript(Int(args[0]));
  // A missing script gives an empty text, which a script without code could give as well;
  // script_exists tells them apart.
  SetText(result, script != nullptr ? script->text : std::string());
}

void F_ScriptExecute(CInstance* self, CInstance* other, int argc, const RValue* args,
                     RValue& result) {
  // The row accepts any number of arguments, so args[0] may not be there at all. Without arguments
  // the index becomes -1 and args is not read.
  const int32_t index = argc > 0 ? Int(args[0]) : -1;
  // The arguments after the index, at most 15.
  const int32_t count = std::clamp(argc - 1, 0, kMaxCallArguments - 1);
  // With three arguments the count is 2, and args[1] and args[2] become the script's first two.
  // With none, -1 is clamped to 0; with 20, the count stops at 15. self and other go through
  // unchanged, so the script acts on the same instances as its caller.
  ExecuteScriptOrReport(index, self, other, count, args + 1, result);
}

// --- Paths --------------------------------------------------------------------------

CPath* PathArg(const RValue* args, int i = 0) { return GetPathResource(Int(args[i])); }

// Gives false for a missing path, where the path questions below give -1.
void F_PathExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, PathResourceExists(Int(args[0])));
}

void F_PathName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, PathResourceName(Int(args[0])));
}

// A question about a path: the answer, or -1 for a missing path.
template <double (*Answer)(const CPath&, const RValue*)>
void F_PathQuestion(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  // The readers get the whole argument list, path index included, so their own values start at
  // args[1].
  const CPath* path = PathArg(args);
  // Coordinates can be -1 too, so a script that needs certainty has to call path_exists first.
  result.SetReal(path != nullptr ? Answer(*path, args) : -1);
}

// The unnamed parameter is unused but required: F_PathQuestion accepts just this signature, and
// some readers do need the arguments.
double Length(const CPath& p, const RValue*) { return p.Length(); }
double Kind(const CPath& p, const RValue*) { return p.Kind(); }
double Closed(const CPath& p, const RValue*) { return p.Closed() ? 1 : 0; }
double Precision(const CPath& p, const RValue*) { return p.Precision(); }
double Number(const CPath& p, const RValue*) { return p.PointCount(); }
// A point is chosen by a whole number, which goes to GetPoint as read; no range check is made
// here.
double PointX(const CPath& p, const RValue* args) { return p.GetPoint(Int(args[1])).x; }
double PointY(const CPath& p, const RValue* args) { return p.GetPoint(Int(args[1])).y; }
double PointSpeed(const CPath& p, const RValue* args) { return p.GetPoint(Int(args[1])).speed; }
// The position along the path is read as a real number, so fractions count. That is the difference
// from the point readers above, which take an integer.
double XAt(const CPath& p, const RValue* args) { return p.XAt(Real(args[1])); }
double YAt(const CPath& p, const RValue* args) { return p.YAt(Real(args[1])); }
double SpeedAt(const CPath& p, const RValue* args) { return p.SpeedAt(Real(args[1])); }

// A change of a path; nothing for a missing path.
template <void (*Change)(CPath&, const RValue*)>
void F_PathChange(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The changes report nothing: a missing path is silently skipped, and result is not set for an
  // existing one either.
  if (CPath* path = PathArg(args)) Change(*path, args);
}

void SetKind(CPath& p, const RValue* args) { p.SetKind(Int(args[1])); }
void SetClosed(CPath& p, const RValue* args) { p.SetClosed(AtLeastHalf(args[1])); }
void SetPrecision(CPath& p, const RValue* args) { p.SetPrecision(Int(args[1])); }
// Three real values follow the path index, which makes the four arguments of the row.
void AddPoint(CPath& p, const RValue* args) {
  p.AddPoint(Real(args[1]), Real(args[2]), Real(args[3]));
}
// The point number comes before the three values, so they move to 2 to 4. It is an integer, while
// the values keep their fractions.
void InsertPoint(CPath& p, const RValue* args) {
  p.InsertPoint(Int(args[1]), Real(args[2]), Real(args[3]), Real(args[4]));
}
// The argument layout is that of InsertPoint, but the call overwrites a point instead of adding
// one.
void ChangePoint(CPath& p, const RValue* args) {
  p.ChangePoint(Int(args[1]), Real(args[2]), Real(args[3]), Real(args[4]));
}
void DeletePoint(CPath& p, const RValue* args) { p.DeletePoint(Int(args[1])); }
// This change and the next three need nothing but the path, so their rows have one argument.
void ClearPoints(CPath& p, const RValue*) { p.Clear(); }
void Reverse(CPath& p, const RValue*) { p.Reverse(); }
void Mirror(CPath& p, const RValue*) { p.Mirror(); }
void Flip(CPath& p, const RValue*) { p.Flip(); }
void Rotate(CPath& p, const RValue* args) { p.Rotate(Real(args[1])); }
void Scale(CPath& p, const RValue* args) { p.Scale(Real(args[1]), Real(args[2])); }
void Shift(CPath& p, const RValue* args) { p.Shift(Real(args[1]), Real(args[2])); }

// Takes no arguments, hence the unnamed parameter and the 0 in its row. The new path is filled
// afterwards with path_add_point.
void F_PathAdd(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  result.SetReal(NewPathResource());
}

void F_PathDuplicate(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  const int32_t index = Int(args[0]);
  // Without this test the script would get no message for a missing source; the copy itself
  // reports nothing here.
  if (!PathResourceExists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing path.", false);
    return;
  }
  result.SetReal(DuplicatePathResource(index));
}

void F_PathAssign(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The first path receives, the second is the source. Whatever the reason for a refusal, the
  // message is the same.
  if (!AssignPathResource(Int(args[0]), Int(args[1])))
    ReportRuntimeError("Error assigning a path.", false);
}

void F_PathAppend(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CPath* path = PathArg(args);
  if (path == nullptr) {
    ReportRuntimeError("Appending to non-existing path.", false);
    return;
  }
  // Looked up after the target has been tested, so when both are missing the message names the
  // target.
  const CPath* other = PathArg(args, 1);
  if (other == nullptr) {
    ReportRuntimeError("Appending a non-existing path.", false);
    return;
  }
  // The two arguments may be the same path, in which case Append is given the path it is
  // extending.
  path->Append(*other);
}

void F_PathDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (!DeletePathResource(Int(args[0]))) {
    ReportRuntimeError("Trying to delete non-existing path.", false);
    return;
  }
  Flag(result, true);
}

// --- Time lines ---------------------------------------------------------------------

void F_TimelineExists(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  Flag(result, TimeLineExists(Int(args[0])));
}

void F_TimelineName(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  SetText(result, TimeLineName(Int(args[0])));
}

void F_TimelineAdd(CInstance*, CInstance*, int, const RValue*, RValue& result) {
  // Gives the index of the new time line; timeline_moment_add then puts code into it.
  result.SetReal(NewTimeLine());
}

// A moment that runs keeps running on its own actions: the time line and its
// moments release what they free only once the run is over.
void F_TimelineDelete(CInstance*, CInstance*, int, const RValue* args, RValue& result) {
  if (!DeleteTimeLine(Int(args[0]))) {
    ReportRuntimeError("Trying to delete non-existing timeline.", false);
    return;
  }
  Flag(result, true);
}

void F_TimelineMomentClear(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  // The second argument is a step, not a place in the list. A missing time line is ignored without
  // a message.
  if (CTimeLine* line = GetTimeLine(Int(args[0]))) line->DeleteMoment(Int(args[1]));
}

void F_TimelineMomentAdd(CInstance*, CInstance*, int, const RValue* args, RValue&) {
  CTimeLine* line = GetTimeLine(Int(args[0]));
  if (line == nullptr) return;
  const int32_t step = Int(args[1]);
  // The moment must be added before it is looked for, or a step that had none would give
  // FindMoment nothing to find.
  line->AddMoment(step);
  // FindMoment turns the step into the number GetMomentEvent takes; the two need not be equal, so
  // the step cannot be passed directly.
  CEvent* moment = line->GetMomentEvent(line->FindMoment(step));
  // The answer is ignored: when the code does not compile, the moment added above stays, without
  // the new action.
  if (moment != nullptr) AppendCodeAction(*moment, Text(args[2]));
}

// As in the other units, position fixes the id, so inserting a row moves the ids of those after
// it. The name questions have two rows each, such as path_name and path_get_name, and both must
// stay for the order to hold. Only script_execute accepts any number of arguments, which is why it
// alone looks at argc.
constexpr RFunctionRow kRows[] = {
    {"sound_name", F_SoundName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"font_name", F_FontName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontName, 1},
    {"font_get_fontname", F_FontGetFontname, 1},
    {"font_get_size", F_FontQuestion<Size>, 1},
    {"font_get_bold", F_FontQuestion<Bold>, 1},
    {"font_get_italic", F_FontQuestion<Italic>, 1},
    {"font_get_first", F_FontQuestion<First>, 1},
    {"font_get_last", F_FontQuestion<Last>, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_delete", F_FontDelete, 1},
    {"script_name", F_ScriptName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, kAnyArgumentCount},
    {"path_name", F_PathName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathName, 1},
    {"path_get_length", F_PathQuestion<Length>, 1},
    {"path_get_kind", F_PathQuestion<Kind>, 1},
    {"path_get_closed", F_PathQuestion<Closed>, 1},
    {"path_get_precision", F_PathQuestion<Precision>, 1},
    {"path_get_number", F_PathQuestion<Number>, 1},
    {"path_get_point_x", F_PathQuestion<PointX>, 2},
    {"path_get_point_y", F_PathQuestion<PointY>, 2},
    {"path_get_point_speed", F_PathQuestion<PointSpeed>, 2},
    {"path_get_x", F_PathQuestion<XAt>, 2},
    {"path_get_y", F_PathQuestion<YAt>, 2},
    {"path_get_speed", F_PathQuestion<SpeedAt>, 2},
    {"path_set_kind", F_PathChange<SetKind>, 2},
    {"path_set_closed", F_PathChange<SetClosed>, 2},
    {"path_set_precision", F_PathChange<SetPrecision>, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathChange<AddPoint>, 4},
    {"path_insert_point", F_PathChange<InsertPoint>, 5},
    {"path_change_point", F_PathChange<ChangePoint>, 5},
    {"path_delete_point", F_PathChange<DeletePoint>, 2},
    {"path_clear_points", F_PathChange<ClearPoints>, 1},
    {"path_reverse", F_PathChange<Reverse>, 1},
    {"path_mirror", F_PathChange<Mirror>, 1},
    {"path_flip", F_PathChange<Flip>, 1},
    {"path_rotate", F_PathChange<Rotate>, 2},
    {"path_scale", F_PathChange<Scale>, 3},
    {"path_shift", F_PathChange<Shift>, 3},
    {"timeline_name", F_TimelineName, 1},
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
};
// Catches a row added or dropped without a matching change of the constant, but not two rows that
// were swapped.
static_assert(std::size(kRows) == kAssetFunctionCount);

}  // namespace
}  // namespace function_resource_assets

// The array is static, so the span can be kept and nothing has to be freed.
std::span<const RFunctionRow> AssetFunctionRows() { return function_resource_assets::kRows; }

bool ExecuteScriptReporting(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                            const RValue* args, RValue& result) {
  // False means one thing only: there is no such script. Nothing has been run or reported, and the
  // caller decides what to say.
  if (!ScriptExists(index)) return false;
  const bool ok = CallScript(index, self, other, argc, args, result);
  // Both conditions are needed: a failed call that left no error flag has no text to report.
  if (!ok && CodeErrorFlag()) {
    // The report may run code of its own; it reads a copy of the text.
    const std::string text = CodeErrorText();
    // Cleared before reporting, so that code run by the report does not start with this error
    // still set.
    ClearCodeError();
    ReportRuntimeError(text, false);
    // Cleared once more, because code run by the report may have set an error of its own. The
    // caller must not take that for a failure of its own.
    ClearCodeError();
  }
  // True even when the script failed, as the error has been dealt with above. Callers cannot learn
  // from this value whether the script ran to its end.
  return true;
}

void ExecuteScriptOrReport(int32_t index, CInstance* self, CInstance* other, int32_t argc,
                           const RValue* args, RValue& result) {
  // Adds the one message the function above leaves out. Errors inside the script are already
  // reported there, so none is reported twice.
  if (!ExecuteScriptReporting(index, self, other, argc, args, result))
    ReportRuntimeError("Trying to execute non-existing script.", false);
}

bool AppendCodeAction(CEvent& event, std::string_view code) {
  // Until it is added to the event, the action belongs to this local pointer, so the early return
  // below frees it.
  auto action = CAction::CreateCode(code);
  // Prepared before it is added, so code that does not compile never reaches the event and its
  // existing actions stay as they were.
  if (!action->Prepare()) {
    // The fatal report is made; the compiler's message is not left behind
    // for the code that called the built-in.
    ClearCodeError();
    return false;
  }
  // The move hands ownership to the event; action must not be used after this line.
  event.AddAction(std::move(action));
  return true;
}
