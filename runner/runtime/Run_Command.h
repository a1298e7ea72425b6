// Operations on the instances of the room being played, shared by the
// built-in functions and the action library: selection by designator,
// collision and position queries, moving relative to others, creating,
// destroying and changing instances, and room and game requests (which only
// set the pending change code), and saving and loading the whole game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Room_Class.h"

// Designators: -3 every active instance; 100000 and up an instance id; any
// other value an object index with its descendants.
inline constexpr int32_t kDesignatorAll = -3;
inline constexpr int32_t kFirstInstanceId = 100000;

// Visits the live instances a designator selects in the current room, in list
// order, until visit returns true; that instance is the result (null when
// none is, or no room is played). Other negative designators select nothing.
template <typename Visit>
CInstance* FirstSelected(int32_t which, Visit&& visit) {
  CRoom* room = CurrentRoom;
  if (room == nullptr) return nullptr;
  if (which == kDesignatorAll || which >= kFirstInstanceId) {
    return FindLiveInstance(RoomInstances{*room}, [&](CInstance* candidate) {
      return (which == kDesignatorAll || candidate->id == which) && visit(candidate);
    });
  }
  if (which < 0) return nullptr;
  return FindLiveInstance(ObjectInstances{*room, which}, visit);
}

CInstance* FindCollisionPoint(CInstance* self, int32_t which, bool precise, bool notme, double x,
                              double y);
CInstance* FindCollisionRectangle(CInstance* self, int32_t which, bool precise, bool notme,
                                  double x1, double y1, double x2, double y2);
CInstance* FindCollisionEllipse(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                                double y1, double x2, double y2);
CInstance* FindCollisionLine(CInstance* self, int32_t which, bool precise, bool notme, double x1,
                             double y1, double x2, double y2);
int32_t CountInstances(int32_t which);
CInstance* FindInstanceAtPosition(int32_t which, double x, double y);
CInstance* FindNearestInstance(int32_t which, double x, double y);
CInstance* FindFurthestInstance(int32_t which, double x, double y);
CInstance* FindInstanceAtPlace(CInstance* self, int32_t which, double x, double y);
bool PlaceEmpty(CInstance* self, double x, double y);
bool PlaceFree(CInstance* self, double x, double y);
bool PlaceMeeting(CInstance* self, int32_t which, double x, double y);
bool PositionMeeting(int32_t which, double x, double y);
// The queries above ask an index of boxes which instances may meet their
// shape (a list shorter than a few instances is scanned); off, they test
// every selected instance, the plain scan that tests compare them with. The
// answers are the same either way.
void UseQueryIndex(bool on);
// Forgets the indexes and stops watching box changes; the index is on again.
void ResetCollisionQueries();

void MoveSnap(CInstance* instance, double hsnap, double vsnap);
void MoveWrap(CInstance* instance, bool horizontal, bool vertical);
void MoveTowardsPoint(CInstance* instance, double x, double y, double speed);
void MoveContact(CInstance* instance, bool all, double direction, double maxdist);
bool MoveOutside(CInstance* instance, bool all, double direction, double maxdist);
void MoveBounce(CInstance* instance, bool precise, bool all);
// Up to 100 tries at a random place in the room (whole bounding box inside
// it), snapped to the grid when a snap is given; the first free one is
// taken, else the instance stays.
void MoveRandom(CInstance* instance, double hsnap, double vsnap);

// Null (after a non-fatal report) when the object does not exist.
CInstance* CreateInstance(int32_t object, double x, double y);
// The same, with the new instance's speed and then its direction set before
// its create event runs.
CInstance* CreateMovingInstance(int32_t object, double x, double y, double speed, double direction);
void DestroyInstance(CInstance* instance);
void ChangeInstance(CInstance* instance, int32_t object, bool perform_events);
void DestroyAtPosition(double x, double y);
void ChangeAtPosition(int32_t object, bool perform_events, double x, double y);
void SetInstanceSprite(CInstance* instance, int32_t sprite);

void GotoRoom(int32_t room, int32_t transition);
void GotoPreviousRoom(int32_t transition);
void GotoNextRoom(int32_t transition);
void RestartRoom(int32_t transition);
void RequestGameEnd();
void RequestGameRestart();
// Pending change code -300 with the file to load after the step (unless a
// fatal error is pending).
void RequestGameLoad(std::string_view name);

// ---- Saved games ----

inline constexpr int32_t kSaveFileVersion = 540;

// The file the F5 and F6 keys save to and load from: "_save", the game id in
// decimal, ".sav", in the current folder.
std::string FunctionKeySaveName();
// Writes the game state and every played room to the file at once, through
// a temporary file renamed over it, so a failed save keeps the old file.
// Failures are reported; true when the file was written.
bool SaveGame(std::string_view name);
// Whether a name may not be saved to. Secure mode is kept by the file
// built-ins above this unit, which the runner's start installs here; until
// then no name is refused.
using SaveNameRule = bool (*)(std::string_view name);
void SetSaveNameRule(SaveNameRule refuses);
// Replaces the game state and the played rooms by those of the file. The
// whole file is read and checked first: a missing file does nothing, a bad
// one is reported and changes nothing. No event is performed. True when the
// game was loaded.
bool LoadGame(std::string_view name);
