// Readable event names.
#include <gtest/gtest.h>

#include "script/Code_Constant.h"
#include "script/Event_Name.h"

namespace {

// Checks the readable text that EventName gives for an event type and number. The table passes
// both to EventName and compares the whole string, including the placeholders for values it does
// not know. Collision events have a test of their own, since their number is an object index and
// the text depends on the registered resource names.
struct EventCase {
  int32_t type;
  int32_t number;
  const char* name;
};

class EventNames : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventNames, Text) {
  EXPECT_EQ(EventName(GetParam().type, GetParam().number), GetParam().name);
}

// The type decides how the number is read: for types 5, 9 and 10 it is a key, for 6 a mouse or
// joystick input. User events start at 10, so 25 is number 15 and 26 is already unknown. An
// unknown number keeps the event's own wording around the placeholder, while an unknown type
// replaces the whole text. The plain step event starts with a blank because nothing stands before
// " Step Event", and error reports show that blank as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventNames,
    ::testing::Values(EventCase{0, 0, "Create Event"}, EventCase{1, 0, "Destroy Event"},
                      EventCase{2, 11, "Alarm Event for alarm 11"}, EventCase{3, 0, " Step Event"},
                      EventCase{3, 1, "Begin Step Event"}, EventCase{3, 2, "End Step Event"},
                      EventCase{3, 3, "<unknown> Step Event"},
                      EventCase{5, 37, "Keyboard Event for <Left> Key"},
                      EventCase{5, 65, "Keyboard Event for A-key Key"},
                      EventCase{5, 48, "Keyboard Event for 0-key Key"},
                      EventCase{5, 200, "Keyboard Event for <unknown> Key"},
                      EventCase{9, 96, "Key Press Event for Keypad 0 Key"},
                      EventCase{9, 0, "Key Press Event for <no key> Key"},
                      EventCase{10, 123, "Key Release Event for F12 Key"},
                      EventCase{10, 112, "Key Release Event for F1 Key"},
                      EventCase{10, 108, "Key Release Event for <unknown> Key"},
                      EventCase{5, 106, "Keyboard Event for Keypad * Key"},
                      EventCase{5, 34, "Keyboard Event for <Page Down> Key"},
                      EventCase{6, 0, "Mouse Event for Left Button"},
                      EventCase{6, 21, "Mouse Event for Joystick 1 Button 1"},
                      EventCase{6, 43, "Mouse Event for Joystick 2 Button 8"},
                      EventCase{6, 58, "Mouse Event for Glob Middle Released"},
                      EventCase{6, 61, "Mouse Event for Mouse Wheel Down"},
                      EventCase{6, 20, "Mouse Event for <unknown>"},
                      EventCase{7, 0, "Other Event: Outside Room"},
                      EventCase{7, 9, "Other Event: No More Health"},
                      EventCase{7, 10, "Other Event: User Defined 0"},
                      EventCase{7, 25, "Other Event: User Defined 15"},
                      EventCase{7, 26, "Other Event: <unknown>"}, EventCase{8, 0, "Draw Event"},
                      EventCase{11, 0, "<Unknown Event>"}, EventCase{-1, 0, "<Unknown Event>"}));

TEST(EventNames, CollisionNamesTheOtherObject) {
  SetResourceName(ResourceKind::kObject, 2, "obj_wall");
  EXPECT_EQ(EventName(4, 2), "Collision Event with object obj_wall");
  // Object 9 has no registered name, so the placeholder stands in its place and the rest of the
  // text is unchanged.
  EXPECT_EQ(EventName(4, 9), "Collision Event with object <undefined>");
  // The names are shared by the whole process; left in place, obj_wall would still be object 2 in
  // later tests.
  ClearResourceNames(ResourceKind::kObject);
}

}  // namespace
