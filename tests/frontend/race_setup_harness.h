// The frontend's life cycle run on the program's own race set-up screens, with stand-ins for the
// menus, the driver selection and the event options, a scripted pad per port and a recording
// renderer: tests enter a screen with the history the menus would have left and press buttons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "frontend/fe_screen.h"
#include "tests/frontend/fe_test_support.h"

namespace fetest {

// Controller button bits as the pads report them.
enum PadBit : uint16_t {
  kPadL2 = 0x1,
  kPadR2 = 0x2,
  kPadL1 = 0x4,
  kPadR1 = 0x8,
  kPadTriangle = 0x10,
  kPadCross = 0x40,
  kPadSquare = 0x80,
  kPadUp = 0x1000,
  kPadRight = 0x2000,
  kPadDown = 0x4000,
  kPadLeft = 0x8000,
};

class RaceSetupHarness : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Frames(int n);
  // One press on a port, held for one frame.
  void Press(uint16_t buttons, int port = 0);
  // Pads plugged into ports 0 .. count - 1 (the others empty).
  void Pads(int count);
  // The controllers as they stand now become the players' (what the mode menus do).
  void Snapshot();
  // The game type, then the screen entered with the history the menus would have left.
  void Enter(int32_t gameType, std::initializer_list<FEScreenSlot> history, FEScreenSlot target);
  // The frames a whole screen switch takes.
  void Settle() { Frames(30); }

  FEScreen* Current() const { return gFENav.mpCurrent; }
  FEScreen* Slot(FEScreenSlot s) const { return gFEScreenSlots[s]; }
  template <typename T>
  T* As(FEScreenSlot s) const {
    return static_cast<T*>(gFEScreenSlots[s]);
  }
  // Whether a text was drawn on the next frame.
  bool Shows(const std::string& text);

  FrontendSurroundings mSurroundings;
  RecordingRenderer mRenderer;
  static int32_t sPickedDrivers;
};

}  // namespace fetest
