// The window's keyboard and gamepad as the console's first pad (port 0, slot 0, a DualShock 2).
//
// Keyboard: arrows the direction keys, Z cross, X circle, A square, S triangle, Q L1, W R1, 1 L2,
// 2 R2, Enter START, Backspace SELECT. A gamepad adds its buttons in the same places and its sticks
// and triggers as analog values. Installed as the pad's input backend when the window opens and no
// --input script was given.
#pragma once

#include "platform/ee/types.h"
#include "platform/pad/host_input.h"

namespace display {

// What the host's keyboard and gamepad hold at one moment.
struct WindowControls {
  bool up = false, down = false, left = false, right = false;
  bool cross = false, circle = false, square = false, triangle = false;
  bool l1 = false, r1 = false, l2 = false, r2 = false, l3 = false, r3 = false;
  bool start = false, select = false;
  s16 leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // gamepad sticks, -32768..32767
  u16 l2Analog = 0, r2Analog = 0;                    // gamepad triggers, 0..32767
};

// The pad state those controls give: keys, pressure (255 for a held key, the trigger's travel for
// L2/R2) and sticks (128 at rest).
padhost::ControllerState MapWindowControls(const WindowControls& c);

// Makes the window's controls the pad input backend (a no-op with an --input script).
void InstallWindowInput();

}  // namespace display
