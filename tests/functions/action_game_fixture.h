// Games built with the game writer whose actor object runs library actions
// through the action-list interpreter, played headless. The room holds the
// actor, a partner (the other instance of the actor's event), a target and
// the target's child (the object an action may apply to) and a solid wall;
// sprites, a sound, a background, a path, scripts and a time line are there
// for the actions to name. Each object counts its create and destroy events
// in global variables, and the actor counts the no-more-lives and
// no-more-health events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../media/font_source_support.h"
#include "../runtime/game_loop_fixture.h"
#include "base/Function_Random.h"
#include "media/Sound_DirectX.h"
#include "platform/Platform_Audio.h"
#include "platform/Platform_CdDrive.h"
#include "platform/Platform_Dialog.h"
#include "runtime/Background_Class.h"
#include "tests/support/scratch_folder_support.h"
#include "tools/writer/Action_Library.h"

namespace action_test {

using gamewriter::ActionList;
using gamewriter::ActionRecord;
using gamewriter::LibraryActionRecord;
using gamewriter::ObjectRecord;

// Whom an action applies to.
enum class Target { kSelf, kOther, kObject };

inline const char* TargetName(Target target) {
  switch (target) {
    case Target::kSelf:
      return "self";
    case Target::kOther:
      return "other";
    default:
      return "object";
  }
}

// A library action as a game writes it.
inline ActionRecord Library(const std::string& function, std::vector<std::string> args,
                            bool relative = false, Target target = Target::kSelf) {
  ActionRecord action = LibraryActionRecord(function, std::move(args));
  action.relative = relative;
  if (target == Target::kOther) action.applies_to = -2;
  if (target == Target::kObject) action.applies_to = 2;  // obj_target
  return action;
}

inline ActionRecord Kind(int32_t kind) {
  ActionRecord action;
  action.kind = kind;
  action.applies_to_allowed = false;
  return action;
}

inline ActionRecord CodeAction(std::string code) { return ActionRecord::Code(std::move(code)); }

// A question followed by what the executor's answer leads to: global.answer
// becomes 1 or 0.
inline ActionList Asking(ActionRecord question) {
  ActionList list;
  list.actions = {std::move(question), CodeAction("global.answer = 1;"), Kind(3),
                  CodeAction("global.answer = 0;")};
  return list;
}

class ActionGame : public game_loop_test::GameLoopTest {
 protected:
  static constexpr int32_t kActor = 0, kPartner = 1, kTarget = 2, kChild = 3, kWall = 4;
  // The actor's event that holds the actions under test: user event 0.
  static constexpr int32_t kUserEvent = 7, kUserNumber = 10;

  void SetUp() override {
    GameLoopTest::SetUp();
    ASSERT_TRUE(InitSoundSystem(nullptr));
    game.settings.DisplayErrors = true;
    game.settings.WriteErrors = false;
    game.settings.AbortOnError = false;
  }

  // Builds the world, the actor's user events 0, 1, ... holding the lists
  // (and each object of the cast the extra events given for it), and starts
  // the game in its first room.
  bool Play(const std::vector<ActionList>& lists,
            std::vector<std::vector<ObjectRecord::Event>> extra = {}) {
    extra.resize(5);
    AddBoxSprite("spr_box", 16, 16);
    AddBoxSprite("spr_small", 8, 8);
    AddBoxSprite("spr_wide", 700, 16);  // wider than the room
    AddBoxSprite("spr_anim", 4, 4, 3);
    gamewriter::SoundRecord beep;
    beep.data = gamewriter::MakeToneWav(440, 300, 0.5);
    game.sounds.Add("snd_beep", gamewriter::SoundRecordBytes(beep));
    gamewriter::BackgroundRecord tile;
    tile.width = 8;
    tile.height = 4;
    gamewriter::Image32 image;
    image.width = 8;
    image.height = 4;
    image.pixels.assign(32, 0xFF336699u);
    tile.image = image;
    game.backgrounds.Add("bg_tile", gamewriter::BackgroundRecordBytes(tile));
    gamewriter::PathRecord line;
    line.points = {{0, 0, 100}, {100, 0, 100}};
    line.closed = false;
    game.paths.Add("pth_line", gamewriter::PathRecordBytes(line));
    game.scripts.Add("scr_sum",
                     gamewriter::ScriptRecord("global.sum = argument0 + argument1 + argument2 + "
                                              "argument3 + argument4 + argument5; x = argument0;"
                                              " return global.sum;"));
    game.scripts.Add("scr_broken", gamewriter::ScriptRecord("return no_such_variable;"));
    gamewriter::TimeLineRecord moments;
    moments.moments.push_back({0, ActionList{}});
    game.time_lines.Add("tl_one", gamewriter::TimeLineRecordBytes(moments));

    game.library_init = {
        "global.created = 0; global.destroyed = 0; global.no_lives = 0; global.no_health = 0;"};
    const std::string counted_create =
        "global.created += 1; global.created_id = id; global.created_object = object_index;"
        "global.created_x = x; global.created_y = y; global.created_speed = speed;"
        "global.created_direction = direction;";
    const std::string counted_destroy = "global.destroyed += 1;";
    auto object = [&](int32_t sprite, int32_t parent, bool solid) {
      ObjectRecord record;
      record.sprite = sprite;
      record.parent = parent;
      record.solid = solid;
      if (!solid) {
        record.events.push_back(game_loop_test::CodeEvent(0, 0, counted_create));
        record.events.push_back(game_loop_test::CodeEvent(1, 0, counted_destroy));
      }
      return record;
    };
    ObjectRecord actor = object(0, -1, false);
    for (size_t i = 0; i < lists.size(); ++i) {
      ObjectRecord::Event event;
      event.type = kUserEvent;
      event.number = kUserNumber + int32_t(i);
      event.list = lists[i];
      actor.events.push_back(event);
    }
    actor.events.push_back(game_loop_test::CodeEvent(7, 6, "global.no_lives += 1;"));
    actor.events.push_back(game_loop_test::CodeEvent(7, 9, "global.no_health += 1;"));
    ObjectRecord child = object(1, kTarget, false);
    child.events.clear();  // inherits the target's
    ObjectRecord cast[] = {actor, object(0, -1, false), object(0, -1, false), child,
                           object(0, -1, true)};
    const char* names[] = {"obj_actor", "obj_partner", "obj_target", "obj_target_child",
                           "obj_wall"};
    for (size_t i = 0; i < std::size(cast); ++i) {
      for (ObjectRecord::Event& event : extra[i]) cast[i].events.push_back(std::move(event));
      AddObject(names[i], cast[i]);
    }

    gamewriter::RoomRecord first;
    first.instances = {Instance(kActor, 100, 100), Instance(kPartner, 200, 100),
                       Instance(kTarget, 300, 100), Instance(kChild, 340, 140),
                       Instance(kWall, 150, 100)};
    AddRoom("rm_first", first);
    AddRoom("rm_second", gamewriter::RoomRecord{});
    AddRoom("rm_third", gamewriter::RoomRecord{});
    game.room_order = {0, 1, 2};
    if (!Start()) return false;
    // As the start-up does once the device stands.
    PrepareBackgroundTextures();
    PrepareSpriteTextures();
    actor_ = FirstOf(kActor);
    partner_ = FirstOf(kPartner);
    target_ = FirstOf(kTarget);
    child_ = FirstOf(kChild);
    return actor_ != nullptr && partner_ != nullptr && target_ != nullptr && child_ != nullptr;
  }
  bool Play(const ActionList& list) { return Play(std::vector<ActionList>{list}); }
  bool Play(ActionRecord action) {
    ActionList list;
    list.actions.push_back(std::move(action));
    return Play(list);
  }

  // Runs code as an event of the instance would.
  void Run(CInstance* instance, const std::string& code) {
    if (code.empty()) return;
    std::unique_ptr<CCode, CCodeRelease> compiled(CCode::Create(code, false));
    ASSERT_TRUE(compiled->Compile()) << code << ": " << CodeErrorText();
    RValue result;
    ExecuteCodeReporting(instance, instance, compiled.get(), result);
  }
  // Whether the expression holds for the instance.
  bool Holds(CInstance* instance, const std::string& expression) {
    std::unique_ptr<CCode, CCodeRelease> compiled(CCode::Create(expression, true));
    EXPECT_TRUE(compiled->Compile()) << expression << ": " << CodeErrorText();
    RValue result;
    ExecuteCodeReporting(instance, instance, compiled.get(), result);
    return result.IsReal() && result.real >= 0.5;
  }

  // The four instances the actions may act on, in room order.
  std::vector<CInstance*> Cast() const { return {actor_, partner_, target_, child_}; }
  std::vector<CInstance*> Chosen(Target target) const {
    if (target == Target::kSelf) return {actor_};
    if (target == Target::kOther) return {partner_};
    return {target_, child_};
  }
  std::vector<CInstance*> NotChosen(Target target) const {
    std::vector<CInstance*> rest;
    const std::vector<CInstance*> chosen = Chosen(target);
    for (CInstance* instance : Cast())
      if (std::find(chosen.begin(), chosen.end(), instance) == chosen.end())
        rest.push_back(instance);
    return rest;
  }

  // The actor's user event, with the partner as the other instance.
  void Perform(int32_t list = 0) {
    ExecuteInstanceEvent(actor_, partner_, kUserEvent, kUserNumber + list);
  }

  ScratchFolder folder;
  CInstance* actor_ = nullptr;
  CInstance* partner_ = nullptr;
  CInstance* target_ = nullptr;
  CInstance* child_ = nullptr;
  platform::ManualAudioDevice audio;
  platform::ScriptedDialogDriver dialogs;
  platform::FakeCdDrive cd;
  FakeFontSource fonts;
  platform::ScopedServices more_services{
      {.audio = &audio, .cd_drive = &cd, .dialogs = &dialogs, .fonts = &fonts}};
};

}  // namespace action_test
