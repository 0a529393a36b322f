// The frontend's card operations on a card in a host folder: the outcome each posts for a card
// absent, unformatted, full, with or without a save, a damaged save, an incomplete save set, a
// card swapped in, and the save set they write; a save ended at each step or failing on the host
// (the library's own tests fail the host's writes for real).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "frontend/save/save_record.h"
#include "frontend/screens/autosave_dialog.h"
#include "tests/frontend/card_test_support.h"

namespace {

using fetest::TestCard;

class CardOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    mSavedTable = gpFEVariables;
    gpFEVariables = &mTable;
    ASSERT_EQ(CreateFEVariableTable(&mTable, kFEVariableCount), 1);
    mCard.LoadIcons();
  }
  void TearDown() override {
    FreeFEVariableTable(&mTable);
    gpFEVariables = mSavedTable;
  }
  // Runs an operation; the outcome it posted, or -1 for none.
  static int32_t Outcome(void (*op)(int32_t)) {
    gFECardOutcomePosted = 0;
    gFECardPendingResult = -1;
    op(kCardPhaseRun);
    return gFECardOutcomePosted ? gFECardPendingResult : -1;
  }
  void SaveNew() { ASSERT_EQ(Outcome(CardOpSaveNew), 2); }

  TestCard mCard;
  fetest::TestZethSaveGame mZeth;
  FEVariableTable mTable;
  FEVariableTable* mSavedTable = nullptr;
};

TEST_F(CardOperations, OnlyTheRunPhaseActs) {
  gFECardOutcomePosted = 0;
  CardOpAcknowledge(1);
  CardOpStartupCheck(0);
  EXPECT_EQ(gFECardOutcomePosted, 0);
}

TEST_F(CardOperations, NoCardAndAnUnformattedCard) {
  EXPECT_EQ(Outcome(CardOpStartupCheck), 0);
  EXPECT_EQ(Outcome(CardOpCheckBeforeSave), 0);
  EXPECT_EQ(Outcome(CardOpAutosave), 0);
  mCard.Insert("QZMC 4 8000 2 0");
  EXPECT_EQ(Outcome(CardOpStartupCheck), 1);
  EXPECT_EQ(Outcome(CardOpCheckBeforeSave), 1);
  EXPECT_EQ(Outcome(CardOpAutosave), 2);
  // A card of another kind counts as none once its type has been read.
  mCard.Insert("QZMC 5 8000 3 1");
  Outcome(CardOpStartupCheck);
  EXPECT_EQ(Outcome(CardOpStartupCheck), 0);
}

TEST_F(CardOperations, ANewSaveWritesTheWholeSetAndLoadsBack) {
  mCard.Insert();
  EXPECT_EQ(Outcome(CardOpStartupCheck), 4);  // no save, room for one
  EXPECT_EQ(Outcome(CardOpCheckBeforeSave), 2);
  SetFEVariable(700, 1234);
  mZeth.mBytes[10] = 0x77;
  SaveNew();
  for (const char* f : {"icon.sys", "SLIME1.ICO", "SLIME2.ICO", "SLIME3.ICO"})
    EXPECT_TRUE(mCard.Has(std::string(TestCard::kDirectory) + "/" + f)) << f;
  const std::vector<uint8_t> data = mCard.Bytes(TestCard::DataFile());
  ASSERT_EQ(data.size(), 22528u);
  EXPECT_EQ(CheckSaveRecord(data.data(), data.size()), SaveRecordCheck::kAccepted);
  const std::vector<uint8_t> icon = mCard.Bytes(std::string(TestCard::kDirectory) + "/SLIME2.ICO");
  EXPECT_EQ(icon, mkdisc::SampleSaveIcon("SLIME2.ICO"));
  EXPECT_EQ(mCard.Bytes(std::string(TestCard::kDirectory) + "/icon.sys").size(), kSaveIconSysSize);

  EXPECT_EQ(Outcome(CardOpCheckBeforeSave), 3);
  EXPECT_EQ(Outcome(CardOpStartupCheck), 6);  // a save, and no start-up or options screen current
  SetFEVariable(700, 0);
  mZeth.mBytes[10] = 0;
  EXPECT_EQ(Outcome(CardOpLoad), 2);
  EXPECT_EQ(GetFEVariable(700), 1234);
  EXPECT_EQ(mZeth.mBytes[10], 0x77);
}

TEST_F(CardOperations, TheAutosaveOverwritesOnlyTheDataFile) {
  mCard.Insert();
  EXPECT_EQ(Outcome(CardOpAutosave), 1);  // a card not seen before counts as another card
  SaveNew();
  mCard.Put(std::string(TestCard::kDirectory) + "/SLIME1.ICO", {1, 2, 3});
  SetFEVariable(900, 42);
  EXPECT_EQ(Outcome(CardOpAutosave), 3);
  const std::vector<uint8_t> data = mCard.Bytes(TestCard::DataFile());
  SaveRecord record;
  std::memcpy(&record, data.data(), sizeof record);
  EXPECT_EQ(record.mVariables[900], 42);
  EXPECT_EQ(mCard.Bytes(std::string(TestCard::kDirectory) + "/SLIME1.ICO"), (std::vector<uint8_t>{1, 2, 3}));
  // Another card in the slot: back to the start-up check.
  mCard.Insert("QZMC 99 8000 2 1");
  EXPECT_EQ(Outcome(CardOpAutosave), 1);
}

TEST_F(CardOperations, ADamagedSaveIsRefusedAndAnUnreadableOneReportsSo) {
  mCard.Insert();
  SaveNew();
  std::vector<uint8_t> data = mCard.Bytes(TestCard::DataFile());
  data[600] ^= 0x10;
  mCard.Put(TestCard::DataFile(), data);
  SetFEVariable(5, 9);
  EXPECT_EQ(Outcome(CardOpLoad), 1);
  EXPECT_EQ(GetFEVariable(5), 9);
  mCard.Put(TestCard::DataFile(), {1, 2, 3});
  EXPECT_EQ(Outcome(CardOpLoad), 1);  // too short for a record
  mCard.Remove();
  EXPECT_EQ(Outcome(CardOpLoad), 0);
}

TEST_F(CardOperations, AnIncompleteSetIsRemovedWhenACheckFindsIt) {
  mCard.Insert();
  SaveNew();
  std::filesystem::remove(mCard.Path(std::string(TestCard::kDirectory) + "/SLIME3.ICO"));
  ScopedDebugCapture capture;
  EXPECT_EQ(Outcome(CardOpStartupCheck), 4);
  const std::string out = capture.Text();
  EXPECT_NE(out.find("Unable to read MemCardFile = BESLES-93117/SLIME3.ICO\n"), std::string::npos) << out;
  EXPECT_FALSE(mCard.Has(TestCard::kDirectory));
}

TEST_F(CardOperations, TheRoomThresholdIs299Clusters) {
  struct Case {
    int32_t mRegion, mFree, mStartup, mBeforeSave;
  };
  // Outcomes: start-up 5 too little room, 4 room; before a save 4 too little room, 2 room.
  for (const Case& c : {Case{0, 298, 5, 4}, Case{0, 299, 4, 2}, Case{3, 305, 5, 4}, Case{3, 306, 4, 2}}) {
    SCOPED_TRACE(c.mFree);
    SetMemoryCardRegion(c.mRegion);
    mCard.Remove();
    mCard.Insert("QZMC " + std::to_string(c.mFree) + " " + std::to_string(c.mFree) + " 2 1");
    EXPECT_EQ(Outcome(CardOpStartupCheck), c.mStartup);
    EXPECT_EQ(Outcome(CardOpCheckBeforeSave), c.mBeforeSave);
  }
}

TEST_F(CardOperations, AFullCardStopsANewSave) {
  mCard.Insert("QZMC 3 1 2 1");  // one cluster: no room for the directory
  EXPECT_EQ(Outcome(CardOpSaveNew), 0);
  mCard.Insert("QZMC 3 12 2 1");  // room for the directory and the icons, not the data
  EXPECT_EQ(Outcome(CardOpSaveNew), 1);
}

TEST_F(CardOperations, DeleteReportsWhetherAnythingWasThere) {
  mCard.Insert();
  EXPECT_EQ(Outcome(CardOpDeleteSave), 0);
  SaveNew();
  EXPECT_EQ(Outcome(CardOpDeleteSave), 1);
  EXPECT_FALSE(mCard.Has(TestCard::kDirectory));
}

TEST_F(CardOperations, FormatFormatsTheSameCardOnly) {
  mCard.Insert("QZMC 6 8000 2 0");
  EXPECT_EQ(Outcome(CardOpStartupCheck), 1);
  // A different, formatted card swapped in while the player confirms: no format.
  mCard.Insert("QZMC 7 8000 2 1");
  std::ofstream(mCard.Path("KEEP")) << "x";
  EXPECT_EQ(Outcome(CardOpFormat), 1);
  EXPECT_TRUE(mCard.Has("KEEP"));
  mCard.Insert("QZMC 8 8000 2 0");
  EXPECT_EQ(Outcome(CardOpStartupCheck), 1);
  EXPECT_EQ(Outcome(CardOpFormat), 0);
  EXPECT_FALSE(mCard.Has("KEEP"));
  EXPECT_EQ(Outcome(CardOpStartupCheck), 4);
}

TEST_F(CardOperations, WaitingForACardPollsEvery51Calls) {
  int posted = 0, calls = 0;
  for (; calls < 200 && !posted; ++calls) {
    if (calls == 10) mCard.Insert();
    posted = Outcome(CardOpWaitForCard) == 7;
  }
  EXPECT_TRUE(posted);
  EXPECT_EQ(calls, 52);  // polled at calls 1 and 52; the card came at call 11
  EXPECT_EQ(Outcome(CardOpWatchRemoval), -1);
  mCard.Remove();
  EXPECT_EQ(Outcome(CardOpWatchRemoval), 7);
}

// The step at which the card's writes are failed, or at which the card's folder is copied as a
// process ended there would leave it, counted over the whole operation.
int gStopAt = -1, gStepsSeen = 0;
std::string gSnapshotFrom, gSnapshotTo;
bool FailAtStep(mc::CommitStep) { return gStepsSeen++ != gStopAt; }
bool SnapshotAtStep(mc::CommitStep) {
  if (gStepsSeen++ == gStopAt)
    std::filesystem::copy(gSnapshotFrom, gSnapshotTo, std::filesystem::copy_options::recursive);
  return true;
}

class CardSaveSafety : public CardOperations {
 protected:
  void SetUp() override {
    CardOperations::SetUp();
    mCard.Insert();
    EXPECT_EQ(Outcome(CardOpCheckBeforeSave), 2);
    SetFEVariable(700, 1);
    SaveNew();
  }
  void TearDown() override {
    mc::SetCommitHookForTest(nullptr);
    CardOperations::TearDown();
  }
  // The value of variable 700 the save on the card holds, or -1 when no save loads.
  int32_t Saved() {
    SetFEVariable(700, -1);
    return Outcome(CardOpLoad) == 2 ? GetFEVariable(700) : -1;
  }
  static void HookAt(int step, mc::CommitHook hook) {
    gStopAt = step;
    gStepsSeen = 0;
    mc::SetCommitHookForTest(hook);
  }
};

TEST_F(CardSaveSafety, AProcessEndedAtAnyStepOfASaveLeavesALoadableSave) {
  // The card's folder as it stands when each step of the save begins is what a process ended
  // there leaves behind; put back, it must hold the earlier save or the new one.
  const std::string snapshot = mCard.Folder() + "-ended";
  gSnapshotFrom = mCard.Folder();
  gSnapshotTo = snapshot;
  for (void (*op)(int32_t) : {CardOpSaveNew, CardOpAutosave}) {
    int step = 0;
    for (; step < 200; ++step) {
      SCOPED_TRACE(step);
      std::filesystem::remove_all(snapshot);
      SetFEVariable(700, 2);
      HookAt(step, SnapshotAtStep);
      Outcome(op);
      mc::SetCommitHookForTest(nullptr);
      if (gStepsSeen <= step) break;  // the save has fewer steps
      std::filesystem::remove_all(mCard.Folder());
      std::filesystem::copy(snapshot, mCard.Folder(), std::filesystem::copy_options::recursive);
      const int32_t saved = Saved();
      EXPECT_TRUE(saved == 1 || saved == 2) << saved;
      SetFEVariable(700, 1);
      SaveNew();
    }
    EXPECT_GT(step, 4);
    EXPECT_LT(step, 200);
  }
  std::filesystem::remove_all(snapshot);
}

TEST_F(CardSaveSafety, AFailedWriteIsNeverReportedAsSaved) {
  struct Case {
    void (*mOp)(int32_t);
    int32_t mFailed;
  };
  for (const Case& c : {Case{CardOpSaveNew, 1}, Case{CardOpAutosave, 5}}) {
    for (int step = 0;; ++step) {
      SCOPED_TRACE(step);
      SetFEVariable(700, 2);
      HookAt(step, FailAtStep);
      const int32_t outcome = Outcome(c.mOp);
      const bool stepped = gStepsSeen > step;
      mc::SetCommitHookForTest(nullptr);
      if (!stepped) {  // every step passed: the save was made
        EXPECT_EQ(outcome, c.mFailed == 1 ? 2 : 3);
        EXPECT_EQ(Saved(), 2);
        SetFEVariable(700, 1);
        SaveNew();
        break;
      }
      // The last step, the folder's sync, comes after the rename: the new record is there.
      const bool renamed = (gStepsSeen - 1) % 5 == static_cast<int>(mc::CommitStep::kFolderSync);
      EXPECT_EQ(outcome, c.mFailed);
      const int32_t saved = Saved();
      EXPECT_EQ(saved, renamed ? saved : 1);
      EXPECT_NE(saved, -1);
      SetFEVariable(700, 1);
      SaveNew();
    }
  }
}

TEST_F(CardSaveSafety, AnUnwritableFolderReportsFailure) {
  // A folder where the temporary file goes: no file of the set can be written, even as root.
  std::filesystem::create_directories(mCard.Path(std::string(TestCard::kDirectory) + "/.qzmc-write/x"));
  SetFEVariable(700, 2);
  EXPECT_EQ(Outcome(CardOpSaveNew), 1);
  EXPECT_EQ(Outcome(CardOpAutosave), 5);
  EXPECT_EQ(Saved(), 1);
}

TEST_F(CardOperations, AutosaveSwitches) {
  ScopedDebugCapture capture;
  EXPECT_EQ(Outcome(CardOpEnableAutosave), 0);
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 1);
  EXPECT_EQ(Outcome(CardOpDisableAutosave), 0);
  EXPECT_EQ(GetFEVariable(kFEVarAutosave), 0);
  EXPECT_EQ(capture.Text(), "AUTOSAVE : ENABLED\nAUTOSAVE : DISABLED\n");
}

}  // namespace

namespace {

TEST(CardWiring, TheProgramsScreenSetHasTheCardDialog) {
  EXPECT_NE(ProgramFEScreenSet().mFactories[kFEScreenAutosaveAPleasewait], nullptr);
}

}  // namespace
