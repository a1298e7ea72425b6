// The phases of a game step that turn time, input and geometry into events:
// step events, time lines, alarms, keyboard, joysticks, mouse, the
// outside-room and boundary events, and collisions with solid handling.
#pragma once

#include <cstdint>

void StepPhase(int32_t number);
void TimeLinePhase();
void AlarmPhase();
void KeyboardPhase();
void JoystickPhase();
void MousePhase();
void BoundaryPhase();
void CollisionPhase();
// The collision phase asks an index of boxes which instances may meet; off,
// it tests every instance, the plain scan that tests compare it with.
void UseCollisionIndex(bool on);

// The mouse in room coordinates now: the game window's, unless the services
// record holds another source.
void ReadRoomMouse(int32_t& x, int32_t& y);
// The mouse position in room coordinates of this step and the previous one.
int32_t StepMouseX();
int32_t StepMouseY();
// Forgets the previous mouse position (game start, the runner's reset).
void ResetMousePhase();
