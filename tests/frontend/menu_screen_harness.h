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

class MenuScreenHarness : public FrontendTest {
 protected:
  // The slots whose program screens are under test.
  explicit MenuScreenHarness(std::initializer_list<FEScreenSlot> real);
  void SetUp() override;
  void TearDown() override;

  // Goes to a screen (the stand-in landing screen first in the history) and waits for it.
  void Enter(FEScreenSlot slot);
  // The frontend sounds played since the last Clear.
  std::vector<int32_t> Sounds() const;
  void ClearSounds() { mSounds->Clear(); }

  FEScreenSet mSet;
  std::unique_ptr<gametest::MessageRecorder> mSounds;
};

}  // namespace fetest
