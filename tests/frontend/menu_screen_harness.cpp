#include "tests/frontend/menu_screen_harness.h"

#include "tests/frontend/fe_test_support.h"

#include "core/file_device.h"
#include "core/file_system.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "gameaudio/emitter.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace fetest {

namespace {

class StandInScreen : public FEScreen {
 public:
  int32_t Init() override {
    mTitle = 5;
    mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 480, 0, -1);
    return mpRoot != nullptr;
  }
  void Shutdown() override {
    DetachElement(mpRoot);
    DestroyElement(mpRoot);
    mpRoot = nullptr;
  }
  void Update(FEPadRecord* event) override {
    if (event && (event->mPressed & kFEButtonBack)) GoBackScreen(true);
  }
};

FEScreen* MakeStandIn() { return new StandInScreen(); }

}  // namespace

MenuScreenHarness::MenuScreenHarness(std::initializer_list<FEScreenSlot> real) {
  for (FEScreenFactory& f : mSet.mFactories) f = MakeStandIn;
  for (FEScreenSlot s : real) mSet.mFactories[s] = ProgramFEScreenSet().mFactories[s];
}

void MenuScreenHarness::SetUp() {
  testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
  ResetFileSystemSlots();
  mPrefix = GetFileDevicePrefix();
  SetFileDevicePrefix("host0:");
  mHost.Write("locale/ENGLISH/FE.str", mkdisc::WriteStringTable(mkdisc::SampleFETable("ENGLISH")));
  SetFEScreenSet(&mSet);
  SetFEFontLoader(LoadMemoryFont);
  ScriptedPads::Reset();
  ScriptedPads::sPadType[0] = 5;
  SetFEPadSource(ScriptedPads::Source());
  gFEDataServices = FEDataServices{};
  mDemo = gDemoBuild;
  gDemoBuild = 0;
  gFEFirstStart = 1;
  gFEFirstDemoRun = 1;
  // A test of the program's own links may have left its frontend running.
  if (GetFEVariableTable()) {
    FERenderClean();
    FEGameClean();
  }
  ResetFENavigation();
  ASSERT_NE(FEGameInit(), 0);
  FERenderInit();
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  mSounds =
      std::make_unique<gametest::MessageRecorder>(std::initializer_list<std::pair<int, int>>{{FRONTEND_SOUND, 1}});
}

void MenuScreenHarness::TearDown() {
  mSounds.reset();
  FERenderClean();
  FEGameClean();
  ResetFENavigation();
  gFEDataServices = FEDataServices{};
  SetFEScreenSet(nullptr);
  SetFEFontLoader(nullptr);
  SetFEPadSource(DefaultFEPadSource());
  SetFEHorizontalScale(0.75f);
  gFEJapaneseRegion = false;
  gDemoBuild = mDemo;
  SetFileDevicePrefix(mPrefix.c_str());
}

void MenuScreenHarness::Frames(int n) {
  for (int i = 0; i < n; ++i) FERenderUpdate();
}

void MenuScreenHarness::Press(uint16_t buttons, int port) {
  ScriptedPads::sButtons[port] = buttons;
  Frames(1);
  ScriptedPads::sButtons[port] = 0;
  Frames(1);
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

std::vector<std::string> MenuScreenHarness::TextsOfNextFrame() {
  mRenderer.Clear();
  Frames(1);
  return mRenderer.Texts();
}

bool MenuScreenHarness::Shows(const std::string& text) {
  for (const std::string& t : TextsOfNextFrame())
    if (t == text) return true;
  return false;
}

}  // namespace fetest
