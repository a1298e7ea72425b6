// Constants: resource names, the built-in constants and the user constants.
#include "script/Code_Constant.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/Platform_Message.h"
#include "script/Code_Error.h"
#include "script/Code_Names.h"

namespace {

// ---- Resource names ----

struct RNamed {
  int32_t kind;
  int32_t index;
  // Kind decides first and index breaks ties, so {1, 9} comes before {2, 0}. The sorted lists in
  // by_name depend on this order.
  bool operator<(const RNamed& o) const { return kind != o.kind ? kind < o.kind : index < o.index; }
  bool operator==(const RNamed& o) const { return kind == o.kind && index == o.index; }
};

struct ResourceSlot {
  std::string name;
  // Tells a slot that was given a name from one that only exists because a higher index was named.
  bool named = false;
};

// Two views of the same names: slots goes from kind and index to the name, by_name from the
// interned name back to the resources. Each named slot has exactly one entry in by_name, and the
// functions that set, erase or clear names must update both.
struct ResourceNames {
  std::array<std::vector<ResourceSlot>, kResourceKindCount> slots;
  // By interned name, every resource carrying it, sorted by kind order then
  // index, so the front entry is the one a scan in search order would find
  // first.
  std::vector<std::vector<RNamed>> by_name;

  // Gives null for a negative id or one beyond the vector, so callers can pass on a failed name
  // lookup unchecked. The pointer is good until by_name grows.
  std::vector<RNamed>* Named(int32_t name) {
    return name >= 0 && static_cast<size_t>(name) < by_name.size()
               ? &by_name[static_cast<size_t>(name)]
               : nullptr;
  }
  const std::vector<RNamed>* Named(int32_t name) const {
    // Casting const away is sound because the other overload changes nothing; it only picks the
    // list.
    return const_cast<ResourceNames*>(this)->Named(name);
  }
};

ResourceNames& Names() {
  static ResourceNames names;
  return names;
}

const std::string kUndefined = "<undefined>";

// Must run while the caller still has the old name, since the name selects the list. The emptied
// list stays in by_name, so a list that exists may have no entries.
void Unlink(ResourceNames& names, const std::string& name, RNamed entry) {
  std::vector<RNamed>* list = names.Named(FindInternedName(name));
  if (list == nullptr) return;
  list->erase(std::remove(list->begin(), list->end(), entry), list->end());
}

// ---- The constants table ----

struct ConstantTable {
  // Only appended to or cleared as a whole, because index refers to pairs by position.
  std::vector<std::pair<std::string, RValue>> pairs;
  CNameIndex index;  // name -> first pair
};

ConstantTable& Constants() {
  static ConstantTable table;
  return table;
}

struct RBuiltinConstant {
  const char* name;
  double value;
};

// Several names share a value, such as c_ltgray and c_silver or bm_add and bm_zero, so a value
// cannot be turned back into one name. Colours keep red in the lowest byte: c_red is 255, c_lime
// is 255 * 256 = 65280 and c_blue is 255 * 65536 = 16711680, and c_aqua is the sum of the last
// two, 16776960.
constexpr RBuiltinConstant kBuiltinConstants[] = {
    {"self", -1.0},
    {"other", -2.0},
    {"all", -3.0},
    {"noone", -4.0},
    {"global", -5.0},
    {"local", -7.0},
    {"true", 1.0},
    {"false", 0.0},
    {"pi", 3.141592653589793},
    {"pr_pointlist", 1.0},
    {"pr_linelist", 2.0},
    {"pr_linestrip", 3.0},
    {"pr_trianglelist", 4.0},
    {"pr_trianglestrip", 5.0},
    {"pr_trianglefan", 6.0},
    {"c_aqua", 16776960.0},
    {"c_black", 0.0},
    {"c_blue", 16711680.0},
    {"c_dkgray", 4210752.0},
    {"c_fuchsia", 16711935.0},
    {"c_gray", 8421504.0},
    {"c_green", 32768.0},
    {"c_lime", 65280.0},
    {"c_ltgray", 12632256.0},
    {"c_maroon", 128.0},
    {"c_navy", 8388608.0},
    {"c_olive", 32896.0},
    {"c_purple", 8388736.0},
    {"c_red", 255.0},
    {"c_silver", 12632256.0},
    {"c_teal", 8421376.0},
    {"c_white", 16777215.0},
    {"c_yellow", 65535.0},
    {"bm_normal", 0.0},
    {"bm_add", 1.0},
    {"bm_max", 2.0},
    {"bm_subtract", 3.0},
    {"bm_zero", 1.0},
    {"bm_one", 2.0},
    {"bm_src_color", 3.0},
    {"bm_inv_src_color", 4.0},
    {"bm_src_alpha", 5.0},
    {"bm_inv_src_alpha", 6.0},
    {"bm_dest_alpha", 7.0},
    {"bm_inv_dest_alpha", 8.0},
    {"bm_dest_color", 9.0},
    {"bm_inv_dest_color", 10.0},
    {"bm_src_alpha_sat", 11.0},
    {"se_none", 0.0},
    {"se_chorus", 1.0},
    {"se_echo", 2.0},
    {"se_flanger", 4.0},
    {"se_gargle", 8.0},
    {"se_reverb", 16.0},
    {"se_compressor", 32.0},
    {"se_equalizer", 64.0},
    {"fa_left", 0.0},
    {"fa_center", 1.0},
    {"fa_right", 2.0},
    {"fa_top", 0.0},
    {"fa_middle", 1.0},
    {"fa_bottom", 2.0},
    {"mb_any", -1.0},
    {"mb_none", 0.0},
    {"mb_left", 1.0},
    {"mb_right", 2.0},
    {"mb_middle", 3.0},
    {"vk_nokey", 0.0},
    {"vk_anykey", 1.0},
    {"vk_enter", 13.0},
    {"vk_return", 13.0},
    {"vk_shift", 16.0},
    {"vk_control", 17.0},
    {"vk_alt", 18.0},
    {"vk_escape", 27.0},
    {"vk_space", 32.0},
    {"vk_backspace", 8.0},
    {"vk_tab", 9.0},
    {"vk_pause", 19.0},
    {"vk_printscreen", 44.0},
    {"vk_left", 37.0},
    {"vk_right", 39.0},
    {"vk_up", 38.0},
    {"vk_down", 40.0},
    {"vk_home", 36.0},
    {"vk_end", 35.0},
    {"vk_delete", 46.0},
    {"vk_insert", 45.0},
    {"vk_pageup", 33.0},
    {"vk_pagedown", 34.0},
    {"vk_f1", 112.0},
    {"vk_f2", 113.0},
    {"vk_f3", 114.0},
    {"vk_f4", 115.0},
    {"vk_f5", 116.0},
    {"vk_f6", 117.0},
    {"vk_f7", 118.0},
    {"vk_f8", 119.0},
    {"vk_f9", 120.0},
    {"vk_f10", 121.0},
    {"vk_f11", 122.0},
    {"vk_f12", 123.0},
    {"vk_numpad0", 96.0},
    {"vk_numpad1", 97.0},
    {"vk_numpad2", 98.0},
    {"vk_numpad3", 99.0},
    {"vk_numpad4", 100.0},
    {"vk_numpad5", 101.0},
    {"vk_numpad6", 102.0},
    {"vk_numpad7", 103.0},
    {"vk_numpad8", 104.0},
    {"vk_numpad9", 105.0},
    {"vk_divide", 111.0},
    {"vk_multiply", 106.0},
    {"vk_subtract", 109.0},
    {"vk_add", 107.0},
    {"vk_decimal", 110.0},
    {"vk_lshift", 160.0},
    {"vk_lcontrol", 162.0},
    {"vk_lalt", 164.0},
    {"vk_rshift", 161.0},
    {"vk_rcontrol", 163.0},
    {"vk_ralt", 165.0},
    {"ev_create", 0.0},
    {"ev_destroy", 1.0},
    {"ev_step", 3.0},
    {"ev_alarm", 2.0},
    {"ev_keyboard", 5.0},
    {"ev_mouse", 6.0},
    {"ev_collision", 4.0},
    {"ev_other", 7.0},
    {"ev_draw", 8.0},
    {"ev_keypress", 9.0},
    {"ev_keyrelease", 10.0},
    {"ev_left_button", 0.0},
    {"ev_right_button", 1.0},
    {"ev_middle_button", 2.0},
    {"ev_no_button", 3.0},
    {"ev_left_press", 4.0},
    {"ev_right_press", 5.0},
    {"ev_middle_press", 6.0},
    {"ev_left_release", 7.0},
    {"ev_right_release", 8.0},
    {"ev_middle_release", 9.0},
    {"ev_mouse_enter", 10.0},
    {"ev_mouse_leave", 11.0},
    {"ev_global_press", 12.0},
    {"ev_global_release", 13.0},
    {"ev_joystick1_left", 16.0},
    {"ev_joystick1_right", 17.0},
    {"ev_joystick1_up", 18.0},
    {"ev_joystick1_down", 19.0},
    {"ev_joystick1_button1", 21.0},
    {"ev_joystick1_button2", 22.0},
    {"ev_joystick1_button3", 23.0},
    {"ev_joystick1_button4", 24.0},
    {"ev_joystick1_button5", 25.0},
    {"ev_joystick1_button6", 26.0},
    {"ev_joystick1_button7", 27.0},
    {"ev_joystick1_button8", 28.0},
    {"ev_joystick2_left", 31.0},
    {"ev_joystick2_right", 32.0},
    {"ev_joystick2_up", 33.0},
    {"ev_joystick2_down", 34.0},
    {"ev_joystick2_button1", 36.0},
    {"ev_joystick2_button2", 37.0},
    {"ev_joystick2_button3", 38.0},
    {"ev_joystick2_button4", 39.0},
    {"ev_joystick2_button5", 40.0},
    {"ev_joystick2_button6", 41.0},
    {"ev_joystick2_button7", 42.0},
    {"ev_joystick2_button8", 43.0},
    {"ev_global_left_button", 50.0},
    {"ev_global_right_button", 51.0},
    {"ev_global_middle_button", 52.0},
    {"ev_global_left_press", 53.0},
    {"ev_global_right_press", 54.0},
    {"ev_global_middle_press", 55.0},
    {"ev_global_left_release", 56.0},
    {"ev_global_right_release", 57.0},
    {"ev_global_middle_release", 58.0},
    {"ev_mouse_wheel_up", 60.0},
    {"ev_mouse_wheel_down", 61.0},
    {"ev_outside", 0.0},
    {"ev_boundary", 1.0},
    {"ev_game_start", 2.0},
    {"ev_game_end", 3.0},
    {"ev_room_start", 4.0},
    {"ev_room_end", 5.0},
    {"ev_no_more_lives", 6.0},
    {"ev_animation_end", 7.0},
    {"ev_end_of_path", 8.0},
    {"ev_no_more_health", 9.0},
    {"ev_user0", 10.0},
    {"ev_user1", 11.0},
    {"ev_user2", 12.0},
    {"ev_user3", 13.0},
    {"ev_user4", 14.0},
    {"ev_user5", 15.0},
    {"ev_user6", 16.0},
    {"ev_user7", 17.0},
    {"ev_user8", 18.0},
    {"ev_user9", 19.0},
    {"ev_user10", 20.0},
    {"ev_user11", 21.0},
    {"ev_user12", 22.0},
    {"ev_user13", 23.0},
    {"ev_user14", 24.0},
    {"ev_user15", 25.0},
    {"ev_step_normal", 0.0},
    {"ev_step_begin", 1.0},
    {"ev_step_end", 2.0},
    {"ty_real", 0.0},
    {"ty_string", 1.0},
    {"dll_cdecl", 0.0},
    {"dll_stdcall", 1.0},
    {"fa_readonly", 1.0},
    {"fa_hidden", 2.0},
    {"fa_sysfile", 4.0},
    {"fa_volumeid", 8.0},
    {"fa_directory", 16.0},
    {"fa_archive", 32.0},
    {"cr_default", 0.0},
    {"cr_none", -1.0},
    {"cr_arrow", -2.0},
    {"cr_arrrow", -2.0},
    {"cr_cross", -3.0},
    {"cr_beam", -4.0},
    {"cr_size_nesw", -6.0},
    {"cr_size_ns", -7.0},
    {"cr_size_nwse", -8.0},
    {"cr_size_we", -9.0},
    {"cr_uparrow", -10.0},
    {"cr_hourglass", -11.0},
    {"cr_drag", -12.0},
    {"cr_nodrop", -13.0},
    {"cr_hsplit", -14.0},
    {"cr_vsplit", -15.0},
    {"cr_multidrag", -16.0},
    {"cr_sqlwait", -17.0},
    {"cr_no", -18.0},
    {"cr_appstart", -19.0},
    {"cr_help", -20.0},
    {"cr_handpoint", -21.0},
    {"cr_size_all", -22.0},
    {"pt_shape_pixel", 0.0},
    {"pt_shape_disk", 1.0},
    {"pt_shape_square", 2.0},
    {"pt_shape_line", 3.0},
    {"pt_shape_star", 4.0},
    {"pt_shape_circle", 5.0},
    {"pt_shape_ring", 6.0},
    {"pt_shape_sphere", 7.0},
    {"pt_shape_flare", 8.0},
    {"pt_shape_spark", 9.0},
    {"pt_shape_explosion", 10.0},
    {"pt_shape_cloud", 11.0},
    {"pt_shape_smoke", 12.0},
    {"pt_shape_snow", 13.0},
    {"ps_distr_linear", 0.0},
    {"ps_distr_gaussian", 1.0},
    {"ps_shape_rectangle", 0.0},
    {"ps_shape_ellipse", 1.0},
    {"ps_shape_diamond", 2.0},
    {"ps_shape_line", 3.0},
    {"ps_force_constant", 0.0},
    {"ps_force_linear", 1.0},
    {"ps_force_quadratic", 2.0},
    {"ps_deflect_vertical", 0.0},
    {"ps_deflect_horizontal", 1.0},
    {"ps_change_all", 0.0},
    {"ps_change_shape", 1.0},
    {"ps_change_motion", 2.0},
    {"ef_explosion", 0.0},
    {"ef_ring", 1.0},
    {"ef_ellipse", 2.0},
    {"ef_firework", 3.0},
    {"ef_smoke", 4.0},
    {"ef_smokeup", 5.0},
    {"ef_star", 6.0},
    {"ef_spark", 7.0},
    {"ef_flare", 8.0},
    {"ef_cloud", 9.0},
    {"ef_rain", 10.0},
    {"ef_snow", 11.0},
};
// Stops the build when a row is added or lost by accident; an intended change to the table must
// change this count too.
static_assert(sizeof(kBuiltinConstants) / sizeof(kBuiltinConstants[0]) == 285);

// While this is null, DefineConstants accepts only values that compile to a constant expression.
ConstantEvaluator constant_evaluator = nullptr;

// Takes an unsigned byte so that bytes from 128 up do not turn negative and count as blank.
bool IsBlankOrControl(unsigned char c) { return c <= 32; }

// Narrows the view without copying, so the result lives only as long as the text behind it. Text
// made only of blanks becomes empty, which IsIdentifier then refuses.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "_x2" passes, "2x" and "a
// b" do not. The ranges are spelled out, so the locale has no influence.
bool IsIdentifier(std::string_view s) {
  auto letter = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  // The empty test comes first because s[0] needs at least one character.
  if (s.empty() || !letter(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (!letter(b) && !digit(b)) return false;
  }
  return true;
}

}  // namespace

// Names a resource or renames it, leaving one entry in by_name either way. Different resources may
// share a name; all of them are kept. A negative index is ignored, and kind must be a valid
// position in the slots array.
void SetResourceName(ResourceKind kind, int32_t index, std::string_view name) {
  if (index < 0) return;
  ResourceNames& names = Names();
  auto& slots = names.slots[static_cast<size_t>(kind)];
  // Naming index 5 in an empty kind makes six slots, of which 0 to 4 stay unnamed.
  if (static_cast<size_t>(index) >= slots.size()) slots.resize(static_cast<size_t>(index) + 1);
  ResourceSlot& slot = slots[static_cast<size_t>(index)];
  RNamed entry{static_cast<int32_t>(kind), index};
  // The old entry has to go before slot.name is overwritten, or it could no longer be found and
  // the old name would still lead to this resource.
  if (slot.named) Unlink(names, slot.name, entry);
  slot.name = std::string(name);
  slot.named = true;
  const auto interned = static_cast<size_t>(InternName(slot.name));
  // Interned ids are shared with other users of the name table, so an id can lie well past the
  // end; the lists in between start empty.
  if (interned >= names.by_name.size()) names.by_name.resize(interned + 1);
  auto& list = names.by_name[interned];
  // Inserting at the upper bound keeps the list sorted without a full sort: {2, 6} lands between
  // {2, 4} and {2, 9}.
  list.insert(std::upper_bound(list.begin(), list.end(), entry), entry);
}

void EraseResourceName(ResourceKind kind, int32_t index) {
  ResourceNames& names = Names();
  auto& slots = names.slots[static_cast<size_t>(kind)];
  if (index < 0 || static_cast<size_t>(index) >= slots.size()) return;
  ResourceSlot& slot = slots[static_cast<size_t>(index)];
  if (!slot.named) return;
  // Unlink needs the name that the next line wipes, so these two steps cannot be swapped. The slot
  // itself remains and later indices do not move.
  Unlink(names, slot.name, RNamed{static_cast<int32_t>(kind), index});
  slot = ResourceSlot();
}

void ClearResourceNames(ResourceKind kind) {
  ResourceNames& names = Names();
  auto& slots = names.slots[static_cast<size_t>(kind)];
  for (size_t i = 0; i < slots.size(); ++i) {
    // Entries are removed one by one because the lists in by_name are shared by all kinds, and
    // those of the other kinds must survive.
    if (slots[i].named)
      Unlink(names, slots[i].name, RNamed{static_cast<int32_t>(kind), static_cast<int32_t>(i)});
  }
  slots.clear();
}

int32_t FindResourceName(ResourceKind kind, std::string_view name) {
  return FindResourceNameById(kind, FindInternedName(name));
}

// The list is sorted by index within a kind, so the first match has the lowest index. With {1, 7},
// {3, 2} and {3, 5}, kind 3 gives 2; a kind that does not appear gives -1.
int32_t FindResourceNameById(ResourceKind kind, int32_t name) {
  const std::vector<RNamed>* list = Names().Named(name);
  if (list == nullptr) return -1;
  for (const RNamed& entry : *list) {
    if (entry.kind == static_cast<int32_t>(kind)) return entry.index;
  }
  return -1;
}

// The reference points into the slot, so copy the text before renaming, erasing or adding names of
// this kind.
const std::string& ResourceName(ResourceKind kind, int32_t index) {
  const auto& slots = Names().slots[static_cast<size_t>(kind)];
  if (index < 0 || static_cast<size_t>(index) >= slots.size() ||
      !slots[static_cast<size_t>(index)].named)
    return kUndefined;
  return slots[static_cast<size_t>(index)].name;
}

bool ResourceNameExists(ResourceKind kind, int32_t index) {
  const auto& slots = Names().slots[static_cast<size_t>(kind)];
  return index >= 0 && static_cast<size_t>(index) < slots.size() &&
         slots[static_cast<size_t>(index)].named;
}

void AddConstant(std::string_view name, const RValue& value) {
  ConstantTable& table = Constants();
  // Read before the append, so it is the position of the pair about to be added. A repeated name
  // still appends a pair and raises ConstantCount.
  int32_t number = static_cast<int32_t>(table.pairs.size());
  table.pairs.emplace_back(std::string(name), value);
  table.index.InsertFirst(name, number);
}

bool FindConstant(std::string_view name, RValue& value) {
  return FindConstantById(FindInternedName(name), value);
}

// Resource names win over constants: a resource that carries a constant's name hides it for as
// long as it keeps that name. When nothing matches, value is left unchanged.
bool FindConstantById(int32_t name, RValue& value) {
  const std::vector<RNamed>* list = Names().Named(name);
  // The list can exist and be empty after its last resource was renamed or erased; the search then
  // goes on to the constants.
  if (list != nullptr && !list->empty()) {
    // If several resources share the name, the front entry has the lowest kind, then the lowest
    // index: {1, 7} and {3, 2} give 7.
    value = RValue::Real(list->front().index);
    return true;
  }
  const ConstantTable& table = Constants();
  int32_t number = table.index.FindById(name);
  if (number < 0) return false;
  value = table.pairs[static_cast<size_t>(number)].second;
  return true;
}

int32_t ConstantCount() { return static_cast<int32_t>(Constants().pairs.size()); }

// Appends without clearing, so a second call would store every pair twice; ResetConstants empties
// the table first.
void RegisterBuiltinConstants() {
  for (const RBuiltinConstant& c : kBuiltinConstants) AddConstant(c.name, RValue::Real(c.value));
}

// Drops the user constants as well, so DefineConstants has to run again afterwards. Resource names
// are kept elsewhere and are not affected. Pairs and index are cleared together, since old
// positions would point at the wrong pairs.
void ResetConstants() {
  Constants().pairs.clear();
  Constants().index.Clear();
  RegisterBuiltinConstants();
}

void SetConstantEvaluator(ConstantEvaluator evaluator) { constant_evaluator = evaluator; }

// Works through the list in order and stops at the first bad name or value with a message.
// Constants added before that point stay in the table, so a caller that wants none of them after a
// failure must call ResetConstants.
bool DefineConstants(const std::vector<std::pair<std::string, std::string>>& constants) {
  for (const auto& [raw_name, value_text] : constants) {
    // The trimmed name is the one that is checked, shown in messages and stored, so " speed " is
    // defined as "speed".
    std::string name(Trim(raw_name));
    if (!IsIdentifier(name)) {
      platform::ShowMessage("Constant name " + name + "  is not valid.",
                            platform::MessageKind::Error);
      return false;
    }
    CCode code(value_text, true);
    RValue value;
    bool ok = code.Compile();
    if (ok) {
      // A value already known after compiling is taken directly; anything else has to be run by
      // the installed evaluator, and without one the constant is refused.
      if (code.kind == CCode::kConstantExpression) {
        value = code.constant;
      } else {
        ok = constant_evaluator != nullptr && constant_evaluator(code, value);
      }
    }
    if (!ok) {
      // The failure is reported by the message below, so the recorded code error is cleared and
      // does not linger for later code.
      ClearCodeError();
      platform::ShowMessage("Value for constant " + name + "  is not valid.",
                            platform::MessageKind::Error);
      return false;
    }
    AddConstant(name, value);
  }
  return true;
}
