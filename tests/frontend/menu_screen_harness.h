// A frontend run as the program runs it, for tests of real screens: the screens under test take
// their slots from the program's screen set, every other slot holds a plain stand-in (back goes
// back); pads are scripted, drawing goes to a recording renderer and the frontend sounds are
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frontend/fe_pad.h"
#include "frontend/fe_screen.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"

namespace fetest {

// The controller's own button bits, as the scripted pads take them.
enum PadBit : uint16_t {
  kPadL2 = 0x1,
  kPadR2 = 0x2,
  kPadL1 = 0x4,
  kPadR1 = 0x8,
  kPadTriangle = 0x10,
  kPadCross = 0x40,
  kPadUp = 0x1000,
  kPadRight = 0x2000,
  kPadDown = 0x4000,
  kPadLeft = 0x8000,
};
constexpr int kSwitchFrames = 30;  // a whole close and open, with room

class MenuScreenHarness : public ::testing::Test {
 protected:
  // The slots whose program screens are under test.
  explicit MenuScreenHarness(std::initializer_list<FEScreenSlot> real);
  void SetUp() override;
  void TearDown() override;

  void Frames(int n);
  // One press of controller buttons on a port, held for one frame, then one frame released.
  void Press(uint16_t buttons, int port = 0);
  // Goes to a screen (the stand-in landing screen first in the history) and waits for it.
  void Enter(FEScreenSlot slot);
  FEScreen* Current() const { return gFENav.mpCurrent; }
  FEScreen* Slot(FEScreenSlot s) const { return gFEScreenSlots[s]; }
  // The frontend sounds played since the last Clear.
  std::vector<int32_t> Sounds() const;
  void ClearSounds() { mSounds->Clear(); }
  // The texts drawn in one more frame.
  bool Shows(const std::string& text);
  std::vector<std::string> TextsOfNextFrame();

  FEScreenSet mSet;
  testsupport::HostFolder mHost;
  std::string mPrefix;
  RecordingRenderer mRenderer;
  std::unique_ptr<gametest::MessageRecorder> mSounds;
  int32_t mDemo = 0;
};

}  // namespace fetest
