// The standard action library's table.
#include "tools/writer/Action_Library.h"

#include <cstring>
#include <stdexcept>

namespace gamewriter {
namespace action_library {
namespace {

// Columns: function, argument kinds, question, relative, applies to.
constexpr bool Q = true, R = true, A = true;
// Stands for a no in the three flag columns, so that each yes stands out as its letter. The nested
// namespace keeps these one-character names out of gamewriter itself.
constexpr bool _ = false;

// The rows are both the catalogue that lookups search and the numbering of the actions.
// LibraryActionRecord stores a row's index as the action id, so action_path_old is 0 and
// action_move, the eighth row, is 7. Inserting, removing or moving a row renumbers the ones after
// it and changes the records written for them, while a row added at the end leaves the existing
// ids alone. The length of the kinds string is the argument count: "eee" means exactly three
// arguments and "" means none.
constexpr LibraryAction kActions[] = {
    // Obsolete actions, kept so that old games still load.
    {"action_path_old", "eee", _, _, A},
    {"action_set_sprite", "ee", _, _, A},
    {"action_draw_font", "e", _, _, _},
    {"action_draw_font_old", "teeeee", _, _, _},
    {"action_fill_color", "e", _, _, _},
    {"action_line_color", "e", _, _, _},
    {"action_highscore", "", _, _, _},
    // Motion.
    {"action_move", "te", _, R, A},
    {"action_set_motion", "ee", _, R, A},
    {"action_set_hspeed", "e", _, R, A},
    {"action_set_vspeed", "e", _, R, A},
    {"action_set_gravity", "ee", _, R, A},
    {"action_set_friction", "e", _, R, A},
    {"action_move_point", "eee", _, R, A},
    {"action_move_to", "ee", _, R, A},
    {"action_move_start", "", _, _, A},
    {"action_move_random", "ee", _, _, A},
    {"action_snap", "ee", _, _, A},
    {"action_wrap", "e", _, _, A},
    {"action_reverse_xdir", "", _, _, A},
    {"action_reverse_ydir", "", _, _, A},
    {"action_move_contact", "eee", _, _, A},
    {"action_bounce", "ee", _, _, A},
    {"action_path", "eeee", _, _, A},
    {"action_path_end", "", _, _, A},
    {"action_path_position", "e", _, R, A},
    {"action_path_speed", "e", _, R, A},
    {"action_linear_step", "eeee", _, R, A},
    {"action_potential_step", "eeee", _, R, A},
    // Instances and sprites.
    {"action_kill_object", "", _, _, A},
    {"action_create_object", "eee", _, R, A},
    {"action_create_object_motion", "eeeee", _, R, A},
    {"action_create_object_random", "eeeeee", _, R, A},
    {"action_change_object", "ee", _, _, A},
    {"action_kill_position", "ee", _, R, A},
    {"action_sprite_set", "eee", _, _, A},
    {"action_sprite_transform", "eeee", _, _, A},
    {"action_sprite_color", "ee", _, _, A},
    // Sounds and rooms.
    {"action_sound", "ee", _, _, _},
    {"action_end_sound", "e", _, _, _},
    {"action_if_sound", "e", Q, _, _},
    {"action_another_room", "ee", _, _, _},
    {"action_current_room", "e", _, _, _},
    {"action_previous_room", "e", _, _, _},
    {"action_next_room", "e", _, _, _},
    {"action_if_previous_room", "", Q, _, _},
    {"action_if_next_room", "", Q, _, _},
    // Timing, messages and the game.
    {"action_set_alarm", "ee", _, R, A},
    {"action_sleep", "ee", _, _, _},
    {"action_set_timeline", "ee", _, _, A},
    {"action_set_timeline_position", "e", _, R, A},
    {"action_message", "t", _, _, _},
    {"action_show_info", "", _, _, _},
    {"action_show_video", "tee", _, _, _},
    {"action_end_game", "", _, _, _},
    {"action_restart_game", "", _, _, _},
    {"action_save_game", "t", _, _, _},
    {"action_load_game", "t", _, _, _},
    {"action_replace_sprite", "ete", _, _, _},
    {"action_replace_sound", "et", _, _, _},
    {"action_replace_background", "et", _, _, _},
    // Questions, code and variables.
    {"action_if_empty", "eee", Q, R, A},
    {"action_if_collision", "eee", Q, R, A},
    {"action_if", "e", Q, _, A},
    {"action_if_number", "eee", Q, _, _},
    {"action_if_object", "eee", Q, R, A},
    {"action_if_question", "t", Q, _, _},
    {"action_if_dice", "e", Q, _, _},
    {"action_if_mouse", "e", Q, _, _},
    {"action_if_aligned", "ee", Q, _, A},
    {"action_execute_script", "eeeeee", _, _, A},
    {"action_inherited", "", _, _, _},
    {"action_if_variable", "eee", Q, _, A},
    {"action_draw_variable", "eee", _, R, A},
    // Score, lives and health.
    {"action_set_score", "e", _, R, _},
    {"action_if_score", "ee", Q, _, _},
    {"action_draw_score", "eet", _, R, A},
    {"action_highscore_show", "eeeef", _, _, _},
    {"action_highscore_clear", "", _, _, _},
    {"action_set_life", "e", _, R, _},
    {"action_if_life", "ee", Q, _, _},
    {"action_draw_life", "eet", _, R, A},
    {"action_draw_life_images", "eee", _, R, A},
    {"action_set_health", "e", _, R, _},
    {"action_if_health", "ee", Q, _, _},
    {"action_draw_health", "eeeeee", _, R, A},
    {"action_set_caption", "etetet", _, _, _},
    // Particles.
    {"action_partsyst_create", "e", _, _, _},
    {"action_partsyst_destroy", "", _, _, _},
    {"action_partsyst_clear", "", _, _, _},
    {"action_parttype_create_old", "eeeeee", _, _, _},
    {"action_parttype_create", "eeeeee", _, _, _},
    {"action_parttype_color", "eeeeee", _, _, _},
    {"action_parttype_life", "eee", _, _, _},
    {"action_parttype_speed", "eeeeee", _, _, _},
    {"action_parttype_gravity", "eee", _, _, _},
    {"action_parttype_secondary", "eeeee", _, _, _},
    {"action_partemit_create", "eeeeee", _, _, _},
    {"action_partemit_destroy", "e", _, _, _},
    {"action_partemit_burst", "eee", _, _, _},
    {"action_partemit_stream", "eee", _, _, _},
    // CD, cursor and web.
    {"action_cd_play", "ee", _, _, _},
    {"action_cd_stop", "", _, _, _},
    {"action_cd_pause", "", _, _, _},
    {"action_cd_resume", "", _, _, _},
    {"action_cd_present", "", Q, _, _},
    {"action_cd_playing", "", Q, _, _},
    {"action_set_cursor", "ee", _, _, _},
    {"action_webpage", "t", _, _, _},
    // Drawing.
    {"action_draw_sprite", "eeee", _, R, A},
    {"action_draw_background", "eeee", _, R, A},
    {"action_draw_text", "bee", _, R, A},
    {"action_draw_text_transformed", "beeeee", _, R, A},
    {"action_draw_rectangle", "eeeee", _, R, A},
    {"action_draw_gradient_hor", "eeeeee", _, R, A},
    {"action_draw_gradient_vert", "eeeeee", _, R, A},
    {"action_draw_ellipse", "eeeee", _, R, A},
    {"action_draw_ellipse_gradient", "eeeeee", _, R, A},
    {"action_draw_line", "eeee", _, R, A},
    {"action_draw_arrow", "eeeee", _, R, A},
    {"action_color", "e", _, _, _},
    {"action_font", "ee", _, _, _},
    // Window and effects.
    {"action_fullscreen", "e", _, _, _},
    {"action_snapshot", "t", _, _, _},
    {"action_effect", "eeeeee", _, R, A},
};

// Translates one letter of a kinds string into the constant stored in the record.
int32_t KindOf(char letter) {
  switch (letter) {
    case 't':
      return CAction::kArgumentText;
    case 'b':
      return CAction::kArgumentTextOrExpression;
    case 'f':
      return CAction::kArgumentPlainText;
    // The letter 'e' has no case of its own and lands here, as would any letter not listed above.
    // A new kind therefore needs its own case, or its arguments are recorded as expressions.
    default:
      return CAction::kArgumentExpression;
  }
}

}  // namespace
}  // namespace action_library

// The span views the static table itself, so it stays valid for the whole run, and an element's
// position in it is its action id.
std::span<const LibraryAction> LibraryActions() { return action_library::kActions; }

// Searches from the top and compares whole names, case included, so "action_move" does not match
// "action_move_to". If two rows shared a name, only the first would be found. The pointer leads
// into the static table, so the caller never frees it, and its distance from the table's start
// gives the action id.
const LibraryAction* FindLibraryAction(std::string_view function) {
  for (const LibraryAction& action : action_library::kActions)
    if (function == action.function) return &action;
  return nullptr;
}

// Looks up the row, checks the arguments against it, then fills a function record with what the
// row says. Both checks come before the record is built, so a mistake yields an exception and
// never a half-filled record. For action_move with "000010000" and "4", the kinds "te" ask for two
// arguments; the record gets action id 7, no question, both options allowed, and the kinds text
// and expression.
ActionRecord LibraryActionRecord(std::string_view function, std::vector<std::string> arguments) {
  const LibraryAction* known = FindLibraryAction(function);
  if (known == nullptr)
    throw std::invalid_argument(std::string(function) + " is no action of the library");
  // An empty kinds string gives 0, so such an action accepts only an empty argument list.
  const size_t count = std::strlen(known->kinds);
  if (arguments.size() != count) {
    throw std::invalid_argument(std::string(function) + " takes " + std::to_string(count) +
                                " arguments");
  }
  // The arguments are moved into the record here, so from this point on only count may be used for
  // their number. Function runs first because the assignments below then replace its values with
  // the library's.
  ActionRecord action = ActionRecord::Function(std::string(function), std::move(arguments));
  action.library_id = kStandardLibraryId;
  // Subtracting the table's start gives the row index. This works only because the lookup returns
  // a pointer into that same array, not to a copy of the row.
  action.action_id = static_cast<int32_t>(known - action_library::kActions);
  action.question = known->question;
  action.relative_allowed = known->relative;
  action.applies_to_allowed = known->applies_to;
  // Letter i describes argument i. Only the first count entries are set, and those beyond keep
  // what Function gave them; the longest kinds strings in the table have six letters.
  for (size_t i = 0; i < count; ++i)
    action.argument_kinds[i] = action_library::KindOf(known->kinds[i]);
  return action;
}

}  // namespace gamewriter
