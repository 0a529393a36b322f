// The memory-card wait dialog run by the frontend's frame step over a test screen set with a card
// in a host folder: its arrival and exit, the minimum display time, the start-up flows for a card
// absent, unformatted, full, with a good or damaged save, the options menu and the autosave after a
// race, and the second demo build's exit steps.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/save/memory_card.h"
#include "frontend/save/save_record.h"
#include "frontend/screens/autosave_dialog.h"
#include "main/game_alt/dialog_exit_steps.h"
#include "tests/frontend/card_test_support.h"
#include "tests/frontend/fe_test_support.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace {

using fetest::LoadMemoryFont;
using fetest::ScriptedPads;
using fetest::TestCard;

constexpr uint16_t kPadCross = 0x40, kPadDown = 0x4000;
constexpr float kFrameSeconds = 0.02f;

float gNow = 0.0f;
float Clock() { return gNow; }

// The screens behind the dialog stand still.
FEScreen* MakePlain() { return new fetest::StandInScreen(0, false); }

const FEScreenSet& DialogSet() {
  static const FEScreenSet set = [] {
    FEScreenSet s;
    for (FEScreenSlot slot : {kFEScreenLanguageSelect, kFEScreenMain, kFEScreenOptions, kFEScreenSinglePlayer})
      s.mFactories[slot] = MakePlain;
    s.mFactories[kFEScreenAutosaveAPleasewait] = CreateAutosaveDialog;
    return s;
  }();
  return set;
}

class CardDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
    ResetFileSystemSlots();
    mCard.Host().Write("locale/ENGLISH/FE.str", mkdisc::WriteStringTable(mkdisc::SampleFETable("ENGLISH")));
    SetFEScreenSet(&DialogSet());
    SetFEFontLoader(LoadMemoryFont);
    ScriptedPads::Reset();
    ScriptedPads::sPadType[0] = 5;
    SetFEPadSource(ScriptedPads::Source());
    mDemo = gDemoBuild;
    gDemoBuild = 0;
    gFEFirstStart = 1;
    ResetFEVariableImage();  // what the frontend's start restores: a first start's table
    gNow = 1.0f;
    SetCardDialogClock(Clock);
    ResetFENavigation();
    ASSERT_NE(FEGameInit(), 0);
    FERenderInit();
    Frames(30);
    GotoScreen(gFEScreenSlots[kFEScreenMain], false);
    Frames(30);
    ASSERT_EQ(gFENav.mpCurrent, gFEScreenSlots[kFEScreenMain]);
    mDialog = static_cast<FEAutosaveAPleasewait*>(gFEScreenSlots[kFEScreenAutosaveAPleasewait]);
    ASSERT_NE(mDialog, nullptr);
  }
  void TearDown() override {
    FERenderClean();
    FEGameClean();
    ResetFENavigation();
    SetCardDialogExitSteps({});
    SetCardDialogClock(nullptr);
    SetFEScreenSet(nullptr);
    SetFEFontLoader(nullptr);
    SetFEPadSource(DefaultFEPadSource());
    gDemoBuild = mDemo;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gNow += kFrameSeconds;
      FERenderUpdate();
    }
  }
  void Press(uint16_t button) {
    ScriptedPads::sButtons[0] = button;
    Frames(1);
    ScriptedPads::sButtons[0] = 0;
    Frames(1);
  }
  bool Attached() const { return mDialog->mpRoot && mDialog->mpRoot->mpParent; }
  // Frames until the dialog is in a state (false after 1000 frames).
  bool RunTo(int32_t state) {
    for (int i = 0; i < 1000; ++i) {
      if (mDialog->mState == state) return true;
      Frames(1);
    }
    return false;
  }
  bool RunUntilClosed() {
    for (int i = 0; i < 1000 && Attached(); ++i) Frames(1);
    return !Attached();
  }
  void StartUp() { BeginStartupCardCheck(mDialog, gFENav.mpCurrent->mpRoot, nullptr); }
  FETextElement* Text(FEElement* e) const { return static_cast<FETextElement*>(e); }

  TestCard mCard;
  fetest::TestZethSaveGame mZeth;
  fetest::RecordingRenderer mRenderer;
  FEAutosaveAPleasewait* mDialog = nullptr;
  int32_t mDemo = 0;
};

TEST_F(CardDialog, NoCardWaitsForOneAndItsButtonGoesOnWithoutSaving) {
  SetFEVariable(kFEVarAutosave, 1);
  StartUp();
  EXPECT_TRUE(Attached());
  EXPECT_EQ(gFENav.mpCurrent->mpRoot->mpFirstChild, mDialog->mpRoot);
  ASSERT_TRUE(RunTo(1));
  Frames(2);
  EXPECT_EQ(Text(mDialog->mpTitleText)->mStringId, 178);
  EXPECT_EQ(mDialog->mActiveRow, 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mVisible, 0);  // one button: no up/down hint
  mRenderer.Clear();
  Frames(1);
  EXPECT_TRUE(mRenderer.Drew("NO MEMORY CARD"));
  EXPECT_TRUE(mRenderer.Drew("CONTINUE WITHOUT SAVING"));
  Press(kPadCross);
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 0);
}

TEST_F(CardDialog, ACardInsertedWhileWaitingGoesBackToTheStartUpCheck) {
  StartUp();
  ASSERT_TRUE(RunTo(1));
  mCard.Insert();
  ASSERT_TRUE(RunTo(0));
  ASSERT_TRUE(RunTo(19));  // no save, room: offer a new one
  Frames(2);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mVisible, 1);  // two buttons
  Press(kPadCross);                                           // "SAVE"
  ASSERT_TRUE(RunTo(14));
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_TRUE(mCard.Has(TestCard::DataFile()));
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 1);
}

TEST_F(CardDialog, AButtonConfirmedWhileThePanelSlidesInTakesEffectAtOnceButNoCardWorkRuns) {
  mCard.Insert();
  BeginOptionsCardMenu(mDialog, gFENav.mpCurrent->mpRoot);
  Frames(3);
  ASSERT_EQ(mDialog->mArrived, 0);
  Press(kPadCross);  // "SAVE"
  EXPECT_EQ(mDialog->mState, 22);
  EXPECT_EQ(mDialog->mArrived, 0);
  EXPECT_EQ(gFECardOutcomePosted, 0);  // the check before a save waits for the panel to rest
  EXPECT_TRUE(RunTo(14));              // no save, room: a new save
}

TEST_F(CardDialog, TakingTheCardOutWhileTheDialogAsksGoesBackToTheStartUpCheck) {
  mCard.Insert();
  StartUp();
  ASSERT_TRUE(RunTo(19));
  Frames(2);
  mCard.Remove();
  ASSERT_TRUE(RunTo(0));
  EXPECT_TRUE(RunTo(1));
}

TEST_F(CardDialog, TheArrivalTheFirstFrameOfAStateAndTheMinimumTime) {
  mCard.Insert();
  StartUp();
  // The panel glides in from the right edge and rests at x 18 after about 22 frames.
  int frames = 0;
  while (!mDialog->mArrived && frames < 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_GE(frames, 20);
  EXPECT_LE(frames, 24);
  EXPECT_EQ(mDialog->mX, 18);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 0);
  // The wait message of the start-up check stays at least 2 seconds although the card answers at
  // once.
  const float start = gNow;
  ASSERT_TRUE(RunTo(19));
  EXPECT_GE(gNow - start, kCardDialogMinimumSeconds);
}

TEST_F(CardDialog, AGoodSaveLoadsOnTheStartUpScreenAndTheLanguageComesBackAtTheExit) {
  mCard.Insert();
  SetFEVariable(kFEVarLanguage, 0);
  SetFEVariable(1000, 77);
  SetFEVariable(kFEVarLanguage, 3);
  // A save with language 3 and variable 1000 = 77, then the live table changed.
  fetest::RunCardOpAlone(CardOpSaveNew);
  ASSERT_TRUE(mCard.Has(TestCard::DataFile()));
  SetFEVariable(1000, 0);
  SetFEVariable(kFEVarLanguage, 0);
  StartUp();
  ASSERT_TRUE(RunTo(8));
  ASSERT_TRUE(RunTo(20));
  EXPECT_EQ(GetFEVariable(1000), 77);
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 3);
  EXPECT_EQ(gFELanguageChanged, 1);
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 0);  // the language of the moment the dialog was shown
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 1);
}

TEST_F(CardDialog, ADamagedSaveCanBeDeletedAndSavedAnew) {
  mCard.Insert();
  fetest::RunCardOpAlone(CardOpSaveNew);
  std::vector<uint8_t> data = mCard.Bytes(TestCard::DataFile());
  data[100] ^= 1;
  mCard.Put(TestCard::DataFile(), data);
  StartUp();
  ASSERT_TRUE(RunTo(10));
  Frames(2);
  Press(kPadDown);
  Press(kPadCross);  // "DELETE AND SAVE"
  ASSERT_TRUE(RunTo(16));
  ASSERT_TRUE(RunTo(14));
  EXPECT_TRUE(RunUntilClosed());
  data = mCard.Bytes(TestCard::DataFile());
  EXPECT_EQ(CheckSaveRecord(data.data(), data.size()), SaveRecordCheck::kAccepted);
}

TEST_F(CardDialog, AnUnformattedCardIsFormattedOnlyAfterTheConfirmation) {
  mCard.Insert("QZMC 2 8000 2 0");
  StartUp();
  ASSERT_TRUE(RunTo(29));
  Frames(2);
  Press(kPadCross);  // save: asks to format
  ASSERT_TRUE(RunTo(4));
  Frames(2);
  Press(kPadDown);
  Press(kPadCross);  // the second button formats
  ASSERT_TRUE(RunTo(5));
  const float formatStart = gNow;
  // The format's wait has no minimum time; the new save's first frame shows its message only and
  // its card work runs on the next frame.
  ASSERT_TRUE(RunTo(14));
  EXPECT_LT(gNow - formatStart, 0.2f);
  EXPECT_FALSE(mCard.Has(TestCard::DataFile()));
  Frames(1);
  EXPECT_EQ(Text(mDialog->mpTitleText)->mStringId, 203);
  EXPECT_FALSE(mCard.Has(TestCard::DataFile()));
  Frames(1);
  EXPECT_TRUE(mCard.Has(TestCard::DataFile()));
  EXPECT_TRUE(RunUntilClosed());
}

TEST_F(CardDialog, AFullCardSaysSoAndAutosaveGoesOff) {
  mCard.Insert("QZMC 2 100 2 1");
  SetFEVariable(kFEVarAutosave, 1);
  StartUp();
  ASSERT_TRUE(RunTo(12));
  Frames(2);
  EXPECT_EQ(Text(mDialog->mpBody)->mStringId, 219);
  Press(kPadCross);
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 0);
}

TEST_F(CardDialog, TheOptionsMenuCanCloseWithoutAChange) {
  BeginOptionsCardMenu(mDialog, gFENav.mpCurrent->mpRoot);
  ASSERT_TRUE(RunTo(21));
  Frames(2);
  EXPECT_EQ(mDialog->mActiveRow, 2);
  Press(kPadDown);
  Press(kPadDown);
  Press(kPadDown);  // no wrap past the last button
  Press(kPadCross);
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_EQ(mDialog->mLastResult, 2);
}

TEST_F(CardDialog, TheAutosaveRewritesTheSaveOrDoesNothingWhenSwitchedOff) {
  mCard.Insert();
  fetest::RunCardOpAlone(CardOpStartupCheck);  // the card has been seen before the race
  fetest::RunCardOpAlone(CardOpSaveNew);
  SetFEVariable(kFEVarAutosave, 0);
  BeginAutosave(mDialog, gFENav.mpCurrent->mpRoot);
  EXPECT_FALSE(Attached());
  SetFEVariable(kFEVarAutosave, 1);
  SetFEVariable(1200, 5);
  BeginAutosave(mDialog, gFENav.mpCurrent->mpRoot);
  EXPECT_TRUE(Attached());
  ASSERT_TRUE(RunTo(30));
  EXPECT_TRUE(RunUntilClosed());
  const std::vector<uint8_t> data = mCard.Bytes(TestCard::DataFile());
  SaveRecord record;
  std::memcpy(&record, data.data(), sizeof record);
  EXPECT_EQ(record.mVariables[1200], 5);
}

TEST_F(CardDialog, TheFirstBuildRestoresTheHintsAsThePanelStartsToLeave) {
  StartUp();
  ASSERT_TRUE(RunTo(1));
  Frames(2);
  Press(kPadCross);
  ASSERT_TRUE(RunTo(kCardStateClosing));
  Frames(1);
  EXPECT_TRUE(Attached());
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 1);
}

TEST_F(CardDialog, TheSecondBuildRestoresHintsAndLanguageOnTheDetachFrame) {
  InstallSecondBuildDialogExitSteps();
  StartUp();
  ASSERT_TRUE(RunTo(1));
  Frames(2);
  SetFEVariable(kFEVarLanguage, 4);  // as a load would
  Press(kPadCross);
  ASSERT_TRUE(RunTo(kCardStateClosing));
  Frames(1);
  ASSERT_TRUE(Attached());
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 0);  // as the dialog left it
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 4);
  EXPECT_TRUE(RunUntilClosed());
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 1);
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 0);
}

}  // namespace
