#include "tests/frontend/race_setup_harness.h"

#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"

namespace fetest {

namespace {

// A screen of another part of the frontend: it stands still.
class StandIn : public FEScreen {
 public:
  int32_t Init() override {
    mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 480, 0, -1);
    return mpRoot != nullptr;
  }
  void Shutdown() override {}
  void Update(FEPadRecord*) override {}
};

FEScreen* MakeStandIn() { return new StandIn(); }

// The program's screens, and stand-ins in the slots it leaves empty.
const FEScreenSet& HarnessSet() {
  static const FEScreenSet set = [] {
    FEScreenSet s = ProgramFEScreenSet();
    for (FEScreenFactory& f : s.mFactories)
      if (!f) f = MakeStandIn;
    return s;
  }();
  return set;
}

}  // namespace

void RaceSetupHarness::SetUp() {
  mSurroundings.Prepare(&HarnessSet());
  FEDriverSelectScreen::sPickerCount = 1;  // the count a driver selection starts from
  ASSERT_NE(FEGameInit(), 0);
  SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  FERenderInit();
  Settle();
  Snapshot();
}

void RaceSetupHarness::TearDown() {
  FERenderClean();
  FEGameClean();
  mSurroundings.Restore();
}

void RaceSetupHarness::Pads(int count) {
  for (int p = 0; p < 4; ++p) ScriptedPads::sPadType[p] = p < count ? 5 : -1;
  Frames(1);
}

void RaceSetupHarness::Snapshot() {
  Frames(1);
  SnapshotControllers(&gFEMessageDialog);
}

void RaceSetupHarness::Enter(int32_t gameType, std::initializer_list<FEScreenSlot> history, FEScreenSlot target) {
  SetFEVariable(kFEVarGameMode, gameType);
  while (PopScreenHistory()) {
  }
  for (FEScreenSlot s : history) PushScreenHistory(Slot(s));
  // The switch pushes the screen shown now; the history is then exactly the one given.
  const int32_t before = gFENav.mHistoryCount;
  GotoScreen(Slot(target), false);
  if (gFENav.mHistoryCount > before) PopScreenHistory();
  Settle();
}

}  // namespace fetest
