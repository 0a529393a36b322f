// The window's controls as the first pad (the window itself never opens in tests).
#include <gtest/gtest.h>

#include "platform/display/window_input.h"

using display::MapWindowControls;
using display::WindowControls;
using namespace padhost;

// Checks how a WindowControls value becomes a pad's ControllerState, by filling in plain structs
// and calling MapWindowControls. The cases cover the resting pad, each listed digital control by
// itself, and the analog ranges. At rest the sticks sit at 128, not zero, while the pressures are
// zero.
TEST(WindowInput, NothingHeldIsADualShock2AtRest) {
  ControllerState s = MapWindowControls(WindowControls{});
  EXPECT_EQ(s.model, ControllerModel::DualShock2);
  EXPECT_EQ(s.keys, 0u);
  for (u8 stick : s.sticks) EXPECT_EQ(stick, 128u);
  for (u8 p : s.pressure) EXPECT_EQ(p, 0u);
}

TEST(WindowInput, KeysMapToTheirBitsAndFullPressure) {
  struct Case {
    bool WindowControls::*field;
    u16 key;
    int pressure;  // -1: no pressure byte
  } cases[] = {{&WindowControls::up, kKeyUp, kPressUp},
               {&WindowControls::down, kKeyDown, kPressDown},
               {&WindowControls::left, kKeyLeft, kPressLeft},
               {&WindowControls::right, kKeyRight, kPressRight},
               {&WindowControls::cross, kKeyCross, kPressCross},
               {&WindowControls::circle, kKeyCircle, kPressCircle},
               {&WindowControls::square, kKeySquare, kPressSquare},
               {&WindowControls::triangle, kKeyTriangle, kPressTriangle},
               {&WindowControls::l1, kKeyL1, kPressL1},
               {&WindowControls::r1, kKeyR1, kPressR1},
               {&WindowControls::l2, kKeyL2, kPressL2},
               {&WindowControls::r2, kKeyR2, kPressR2},
               {&WindowControls::start, kKeyStart, -1},
               {&WindowControls::select, kKeySelect, -1},
               {&WindowControls::l3, kKeyL3, -1}};
  // Each case starts from fresh controls, so a key that also set another bit or pressure would
  // show up. A pressure of -1 matches no index, so start, select and l3 must leave them all at
  // zero.
  for (const Case& c : cases) {
    WindowControls w;
    w.*c.field = true;
    ControllerState s = MapWindowControls(w);
    EXPECT_EQ(s.keys, c.key);
    for (int i = 0; i < kPressureCount; ++i) EXPECT_EQ(s.pressure[i], i == c.pressure ? 255 : 0) << c.key;
  }
}

TEST(WindowInput, SticksAndTriggersAreAnalog) {
  WindowControls w;
  // Signed 16-bit positions shrink to a byte centred on 128: -32768 gives 0, 0 gives 128, and -256
  // is one step below centre, 127.
  w.leftX = -32768;
  w.leftY = 32767;
  w.rightX = 0;
  w.rightY = -256;
  // Only the analog value is set, yet the R2 key bit must appear as well.
  w.r2Analog = 16384;
  ControllerState s = MapWindowControls(w);
  EXPECT_EQ(s.sticks[2], 0u);    // left X
  EXPECT_EQ(s.sticks[3], 255u);  // left Y
  EXPECT_EQ(s.sticks[0], 128u);  // right X
  EXPECT_EQ(s.sticks[1], 127u);  // right Y
  EXPECT_EQ(s.keys, kKeyR2);
  EXPECT_EQ(s.pressure[kPressR2], 127u);
}
