// The frontend's life cycle run on the program's own race set-up screens, with stand-ins for the
// menus, the driver selection and the event options, a scripted pad per port and a recording
// renderer: tests enter a screen with the history the menus would have left and press buttons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "frontend/fe_screen.h"
#include "frontend/screens/fe_driver_select_screen.h"
#include "tests/frontend/fe_test_support.h"

namespace fetest {

class RaceSetupHarness : public FrontendTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pads plugged into ports 0 .. count - 1 (the others empty).
  void Pads(int count);
  // The controllers as they stand now become the players' (what the mode menus do).
  void Snapshot();
  // The game type, then the screen entered with the history the menus would have left.
  void Enter(int32_t gameType, std::initializer_list<FEScreenSlot> history, FEScreenSlot target);
  // The frames a whole screen switch takes.
  void Settle() { Frames(kSwitchFrames); }

  template <typename T>
  T* As(FEScreenSlot s) const {
    return static_cast<T*>(gFEScreenSlots[s]);
  }
};

}  // namespace fetest
