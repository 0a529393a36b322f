// The replay controls: the control page asked for every tick, the selections and highlights they
// send for the first player's input with the default and the old controls, and the selections the
// replay manager sends becoming the highlighted item.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/replay_messages.h"
#include "input/local_input_record.h"
#include "replay/replay_manager.h"
#include "replay/replay_video_controls.h"
#include "tests/support/message_capture.h"

namespace {

using testsupport::Capture;

enum Key { kLeft, kRight, kConfirm, kExit, kHoldConfirm };

class ReplayControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("PlayerCount", &mPlayers, DataLogType::UInt8);
    gReplayShared = ReplayShared{};
    gReplayLinks = ReplayLinks{};
    mControls.Init();
  }
  void TearDown() override {
    mControls.Clean();
    gReplayLinks = ReplayLinks{};
    gReplayShared = ReplayShared{};
    gpDataLog->Reset();
  }
  static void Press(std::vector<Key> keys, int32_t player = 0) {
    LocalInputRecord in{};
    in.mPlayer = player;
    for (Key k : keys) {
      if (k == kLeft) in.mMenuPress26 = 1;
      if (k == kRight) in.mMenuPress27 = 1;
      if (k == kConfirm) in.mMenuPress28 = 1;
      if (k == kExit) in.mMenuPress30 = 1;
      if (k == kHoldConfirm) in.mMenuHold28 = 1;
    }
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &in);
  }
  static void Send(int message, int32_t item) {
    ReplayControlRecord r{item};
    SendRecord(message, r);
  }

  uint8_t mPlayers = 1;
  CReplayVideoControlManager mControls;
  Capture<InfoPanelData> mPages{INFO_PANEL_GENERATED};
  Capture<int32_t> mSelects{REPLAY_CONTROL_SELECT_UPDATED};
  Capture<int32_t> mHighlights{REPLAY_CONTROL_HIGHLIGHT_UPDATED};
};

TEST_F(ReplayControlsTest, TheControlPageIsAskedForEveryTickOfASinglePlayerReplay) {
  for (int i = 0; i < 3; ++i) mControls.Update();
  ASSERT_EQ(mPages.mRecords.size(), 3u);
  EXPECT_EQ(mPages.mRecords[0].mType, kReplayControlPageType);
  EXPECT_EQ(mControls.mItem, 4);
  // Split screen: nothing, not even the page, and no input is acted on.
  mPlayers = 2;
  Press({kExit});
  mControls.Update();
  EXPECT_EQ(mPages.mRecords.size(), 3u);
  EXPECT_TRUE(mSelects.mRecords.empty());
  // Held by the challenge: nothing either, until the controls' Reset.
  mPlayers = 1;
  ReplayControlHold = 1;
  mControls.Update();
  EXPECT_EQ(mPages.mRecords.size(), 3u);
  mControls.Reset();
  EXPECT_EQ(ReplayControlsDisabled, 0);
  mControls.Update();
  EXPECT_EQ(mPages.mRecords.size(), 4u);
}

TEST_F(ReplayControlsTest, WithTheDefaultControlsOnlyTheExitLeavesTheReplay) {
  int32_t sessionRequest = 1, sessionLeave = 0;
  gReplayLinks.mpSessionReplayRequest = &sessionRequest;
  gReplayLinks.mpSessionReplayLeave = &sessionLeave;
  Press({kLeft});
  mControls.Update();
  Press({kRight, kConfirm});
  mControls.Update();
  EXPECT_TRUE(mSelects.mRecords.empty());
  EXPECT_TRUE(mHighlights.mRecords.empty());
  EXPECT_EQ(mControls.mItem, 4);
  Press({kExit}, 1);  // another player's input is not read
  mControls.Update();
  EXPECT_TRUE(mSelects.mRecords.empty());
  Press({kExit});
  mControls.Update();
  ASSERT_EQ(mSelects.mRecords.size(), 1u);
  EXPECT_EQ(mSelects.mRecords[0], 3);
  EXPECT_EQ(mControls.mItem, 3);
  EXPECT_EQ(gReplayShared.mExitRequested, 1);
  EXPECT_EQ(sessionLeave, 1);  // the session replay is left
  // Its own selection is not taken back as a highlight at the next tick.
  EXPECT_EQ(mControls.mSelect.mReceived, 0);
}

TEST_F(ReplayControlsTest, TheOldControlsMoveTheHighlightWithinTheBarAndSelectOnConfirm) {
  gReplayShared.mOldControls = 1;
  struct Step {
    std::vector<Key> mKeys;
    int32_t mItem;       // the item after the tick
    int32_t mHighlight;  // the highlight sent, -1 none
    int32_t mSelect;     // the selection sent, -1 none
  };
  const Step steps[] = {
      {{kLeft}, 3, 3, -1},  {{kLeft}, 2, 2, -1},    {{kLeft}, 1, 1, -1},    {{kLeft}, 0, 0, -1},
      {{kLeft}, 0, 0, -1},  {{kConfirm}, 0, -1, 0}, {{}, 0, -1, -1},        {{kRight}, 1, 1, -1},
      {{kRight}, 2, 2, -1}, {{kRight}, 3, 3, -1},   {{kRight}, 4, 4, -1},   {{kRight}, 5, 5, -1},
      {{kRight}, 6, 6, -1}, {{kRight}, 6, 6, -1},   {{kConfirm}, 6, -1, 6}, {{kLeft, kRight}, 5, 5, -1},
  };
  for (const Step& s : steps) {
    mHighlights.mRecords.clear();
    mSelects.mRecords.clear();
    Press(s.mKeys);
    mControls.Update();
    EXPECT_EQ(mControls.mItem, s.mItem);
    if (s.mHighlight < 0) {
      EXPECT_TRUE(mHighlights.mRecords.empty());
    } else {
      ASSERT_EQ(mHighlights.mRecords.size(), 1u);
      EXPECT_EQ(mHighlights.mRecords[0], s.mHighlight);
    }
    if (s.mSelect < 0) {
      EXPECT_TRUE(mSelects.mRecords.empty());
    } else {
      ASSERT_EQ(mSelects.mRecords.size(), 1u);
      EXPECT_EQ(mSelects.mRecords[0], s.mSelect);
    }
  }
}

TEST_F(ReplayControlsTest, HoldingConfirmOnAnEndItemPlaysQuarterTicks) {
  gReplayShared.mOldControls = 1;
  mControls.mItem = 6;
  for (int i = 0; i < kReplayControlHoldTicks - 1; ++i) {
    Press({kHoldConfirm});
    mControls.Update();
  }
  EXPECT_TRUE(mSelects.mRecords.empty());
  Press({kHoldConfirm});
  mControls.Update();
  ASSERT_EQ(mSelects.mRecords.size(), 1u);
  EXPECT_EQ(mSelects.mRecords[0], 9);
  mControls.mItem = 0;
  Press({kHoldConfirm});
  mControls.Update();
  EXPECT_EQ(mSelects.mRecords.back(), 8);
  // Letting go starts the count again; a held confirm on a middle item does nothing.
  Press({});
  mControls.Update();
  Press({kHoldConfirm});
  mControls.Update();
  EXPECT_EQ(mSelects.mRecords.size(), 2u);
  mControls.mItem = 3;
  for (int i = 0; i < 2 * kReplayControlHoldTicks; ++i) {
    Press({kHoldConfirm});
    mControls.Update();
  }
  EXPECT_EQ(mSelects.mRecords.size(), 2u);
}

TEST_F(ReplayControlsTest, ASelectionOrHighlightSentElsewhereBecomesTheItemAtTheNextTick) {
  Send(REPLAY_CONTROL_SELECT_UPDATED, 3);  // the manager at the start of the buffer
  EXPECT_EQ(mControls.mItem, 4);
  mControls.Update();
  EXPECT_EQ(mControls.mItem, 3);
  Send(REPLAY_CONTROL_SELECT_UPDATED, 4);
  Send(REPLAY_CONTROL_HIGHLIGHT_UPDATED, 5);
  mControls.Update();
  EXPECT_EQ(mControls.mItem, 5);  // the highlight after the selection
  // Input of the tick a message came in is dropped.
  gReplayShared.mOldControls = 1;
  Press({kConfirm});
  Send(REPLAY_CONTROL_HIGHLIGHT_UPDATED, 2);
  mSelects.mRecords.clear();
  mControls.Update();
  EXPECT_EQ(mControls.mItem, 2);
  EXPECT_TRUE(mSelects.mRecords.empty());
}

// The controls and the manager together: the exit in a playing replay ends it at once.
TEST_F(ReplayControlsTest, TheExitLeavesAPlayingReplayThroughTheManagersPause) {
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPlay);
  ReplayManager* m = new ReplayManager;
  m->Init();
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPlay);
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  Press({kExit});
  mControls.Update();
  m->Update();  // the selection turns the mode to the pause
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPause);
  m->Update();  // the pause step with the exit request leaves
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  ASSERT_FALSE(states.mRecords.empty());
  EXPECT_EQ(states.mRecords.back(), kReplayStateRecording);
  m->Clean();
  delete m;
}

}  // namespace
