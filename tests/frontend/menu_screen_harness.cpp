#include "tests/frontend/menu_screen_harness.h"

#include "frontend/fe_lifecycle.h"
#include "gameaudio/emitter.h"
#include "tests/frontend/fe_test_support.h"

namespace fetest {

namespace {
constexpr int32_t kStandInTitle = 5;  // "BACK"
FEScreen* MakeStandIn() { return new StandInScreen(kStandInTitle); }
}  // namespace

MenuScreenHarness::MenuScreenHarness(std::initializer_list<FEScreenSlot> real) {
  for (FEScreenFactory& f : mSet.mFactories) f = MakeStandIn;
  for (FEScreenSlot s : real) mSet.mFactories[s] = ProgramFEScreenSet().mFactories[s];
}

void MenuScreenHarness::SetUp() {
  mSurroundings.Prepare(&mSet);
  ASSERT_NE(FEGameInit(), 0);
  FERenderInit();
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  mSounds =
      std::make_unique<gametest::MessageRecorder>(std::initializer_list<std::pair<int, int>>{{FRONTEND_SOUND, 1}});
}

void MenuScreenHarness::TearDown() {
  // Undone in the reverse of SetUp's order, the recorder first and the surroundings last.
  mSounds.reset();
  FERenderClean();
  FEGameClean();
  mSurroundings.Restore();
}

void MenuScreenHarness::Enter(FEScreenSlot slot) {
  GotoScreen(Slot(slot), false);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(slot));
  mSounds->Clear();
}

std::vector<int32_t> MenuScreenHarness::Sounds() const {
  std::vector<int32_t> out;
  for (const auto& s : mSounds->Of(FRONTEND_SOUND)) out.push_back(s.mWords[0]);
  return out;
}

}  // namespace fetest
