#include "tests/frontend/race_setup_harness.h"

#include "core/file_device.h"
#include "core/file_system.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace fetest {

int32_t RaceSetupHarness::sPickedDrivers = 1;

namespace {

FEFont* LoadMemoryFont(const char*, int32_t) {
  static MemoryFont font;
  FEFont* f = FENew<FEFont>();
  if (f) *f = font.mFont;
  return f;
}

// A screen of another part of the frontend: it only goes back.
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
  testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
  ResetFileSystemSlots();
  mPrefix = GetFileDevicePrefix();
  SetFileDevicePrefix("host0:");
  mHost.Write("locale/ENGLISH/FE.str", mkdisc::WriteStringTable(mkdisc::SampleFETable("ENGLISH")));
  SetFEScreenSet(&HarnessSet());
  SetFEFontLoader(LoadMemoryFont);
  ScriptedPads::Reset();
  ScriptedPads::sPadType[0] = 5;
  SetFEPadSource(ScriptedPads::Source());
  gFEDataServices = FEDataServices{};
  sPickedDrivers = 1;
  gFEDataServices.PickedDriverCount = [] { return sPickedDrivers; };
  mDemo = gDemoBuild;
  gDemoBuild = 0;
  gFEFirstStart = 1;
  gFEFirstDemoRun = 1;
  ResetFENavigation();
  ASSERT_NE(FEGameInit(), 0);
  SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  FERenderInit();
  Settle();
  Snapshot();
}

void RaceSetupHarness::TearDown() {
  FERenderClean();
  FEGameClean();
  ResetFENavigation();
  gFEDataServices = FEDataServices{};
  SetFEScreenSet(nullptr);
  SetFEFontLoader(nullptr);
  SetFEPadSource(DefaultFEPadSource());
  SetFEHorizontalScale(0.75f);
  gDemoBuild = mDemo;
  SetFileDevicePrefix(mPrefix.c_str());
}

void RaceSetupHarness::Frames(int n) {
  for (int i = 0; i < n; ++i) FERenderUpdate();
}

void RaceSetupHarness::Press(uint16_t buttons, int port) {
  ScriptedPads::sButtons[port] = buttons;
  Frames(1);
  ScriptedPads::sButtons[port] = 0;
  Frames(1);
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

bool RaceSetupHarness::Shows(const std::string& text) {
  mRenderer.Clear();
  Frames(1);
  return mRenderer.Drew(text);
}

}  // namespace fetest
