// The controller dialog: blocked input, the players' controller checks, dismissal and the
// reassignment of wheels.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/support/file_test_support.h"

namespace {

// The swaps asked for by the dialog, as pairs of ports. The list is global because the callback
// captures nothing, and so SetUp has to empty it for each test.
std::vector<std::pair<int, int>> gSwaps;

class MessageDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    RegisterFEElementClassHandlers();
    fetest::AttachFETable("ENGLISH", 0);
    ASSERT_TRUE(CreateMessageDialog(&mDialog, &mFont.mFont));
    mDialog.mSwapWheels = [](int a, int b) { gSwaps.emplace_back(a, b); };
    gSwaps.clear();
    for (int p = 0; p < kFEPadPorts; ++p) {
      mRecords[p] = FEPadRecord{};
      mRecords[p].mPort = static_cast<uint8_t>(p);
      mRecords[p].mState = kFEPadStateReady;
    }
  }
  void TearDown() override {
    DestroyMessageDialog(&mDialog);
    fetest::DetachFETable();
  }
  // Feeds the dialog one frame, with the n-th kind going to port n. A kind of 0 and a port not
  // listed both become a null record, meaning nothing is plugged in. The list must not be longer
  // than kFEPadPorts, and a button set in mRecords stays set from frame to frame.
  void Frame(std::initializer_list<int32_t> kinds) {
    FEPadRecord* pads[kFEPadPorts] = {};
    int p = 0;
    for (int32_t k : kinds) {
      mRecords[p].mKind = k;
      pads[p] = k ? &mRecords[p] : nullptr;
      ++p;
    }
    InspectMessageDialog(&mDialog, pads);
  }
  fetest::RecordingRenderer mRenderer;
  fetest::MemoryFont mFont;
  FEMessageDialog mDialog;
  FEPadRecord mRecords[kFEPadPorts];
};

TEST_F(MessageDialogTest, AnUnsupportedPadFreezesInputAndNamesItsPort) {
  Frame({kFEKindPressurePad, 0, kFEKindUnsupported, 0});
  EXPECT_EQ(Port0Event(&mDialog), nullptr);
  EXPECT_EQ(mDialog.mAlpha, 16);
  EXPECT_EQ(SendElementMessage(mDialog.mpText1, FEMSG_GETTEXTID), kFETextUnsupportedPad);
  // The alpha moves 16 a frame, so it would reach 176 after these ten; it stops at 128. One frame
  // without the bad pad then takes it down to 112.
  for (int i = 0; i < 10; ++i) Frame({kFEKindPressurePad, 0, kFEKindUnsupported, 0});
  EXPECT_EQ(mDialog.mAlpha, 128);
  EXPECT_TRUE(mRenderer.Drew("UNSUPPORTED CONTROLLER IN PORT 3"));
  Frame({kFEKindPressurePad, 0, 0, 0});
  EXPECT_EQ(Port0Event(&mDialog), &mRecords[0]);
  EXPECT_EQ(mDialog.mAlpha, 112);
}

TEST_F(MessageDialogTest, UnpluggingPlayerTwoStopsEveryLaterPlayerUntilBackIsPressed) {
  Frame({kFEKindPressurePad, kFEKindAnalogPad, kFEKindWheelA, 0});
  SnapshotControllers(&mDialog);
  EXPECT_EQ(SnapshotKindsMask(&mDialog), 0x1 | 0x2 | 0x40);
  EXPECT_EQ(PlayersUpToEvent(&mDialog, 2), &mRecords[2]);
  Frame({kFEKindPressurePad, 0, kFEKindWheelA, 0});  // player 2 (port 1) pulled out
  ASSERT_NE(Port0Event(&mDialog), nullptr);
  EXPECT_EQ(PlayerEvent(&mDialog, 0), &mRecords[0]);
  // Player 2 still has the wheel that was there at the snapshot, yet gets no event either: the gap
  // at player 1 holds back everyone after it, while player 0 keeps playing.
  EXPECT_EQ(PlayerEvent(&mDialog, 1), nullptr);
  EXPECT_EQ(PlayerEvent(&mDialog, 2), nullptr);
  EXPECT_EQ(PlayersUpToEvent(&mDialog, 3), nullptr);
  EXPECT_EQ(mDialog.mPortToShow, 1);
  EXPECT_EQ(mDialog.mLostWheel, 0);
  for (int i = 0; i < 8; ++i) Frame({kFEKindPressurePad, 0, kFEKindWheelA, 0});
  EXPECT_TRUE(mRenderer.Drew("CONTROLLER 2 DISCONNECTED"));
  EXPECT_TRUE(mRenderer.Drew("PRESS BACK TO CONTINUE"));
  EXPECT_EQ(DismissMessageDialog(&mDialog), 0);
  // The record is changed after the last Frame and still counts, because the dialog holds pointers
  // to the records and not copies.
  mRecords[2].mPressed = kFEButtonBack;  // back on any controller
  EXPECT_EQ(DismissMessageDialog(&mDialog), 1);
  EXPECT_EQ(mDialog.mProblem, 0);
  // The empty port 1 takes the wheel of port 2.
  EXPECT_EQ(gSwaps, (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(MessageDialogTest, ALostWheelSaysSo) {
  Frame({kFEKindPressurePad, kFEKindWheelB, 0, 0});
  SnapshotControllers(&mDialog);
  Frame({kFEKindPressurePad, 0, 0, 0});
  Port0Event(&mDialog);
  EXPECT_EQ(PlayerEvent(&mDialog, 1), nullptr);
  EXPECT_EQ(mDialog.mLostWheel, 1);
  // The check only notes the lost wheel; the text changes when the next frame is inspected, so one
  // more has to run before it is read.
  Frame({kFEKindPressurePad, 0, 0, 0});
  EXPECT_EQ(SendElementMessage(mDialog.mpText1, FEMSG_GETTEXTID), kFETextLostWheel);
  // A pad where the wheel was fails too.
  Frame({kFEKindPressurePad, kFEKindAnalogPad, 0, 0});
  EXPECT_EQ(PlayerEvent(&mDialog, 1), nullptr);
}

TEST_F(MessageDialogTest, APadWithItsWheelOnOnePortKeepsItsPlayer) {
  // The kinds are bit flags, so one port can report a pad and a wheel together. Dropping the wheel
  // bit alone is enough to fail the comparison with the snapshot, although the port is not empty.
  const int32_t both = kFEKindPressurePad | kFEKindWheelA;
  Frame({both, 0, 0, 0});
  SnapshotControllers(&mDialog);
  Frame({both, 0, 0, 0});
  EXPECT_EQ(PlayerEvent(&mDialog, 0), &mRecords[0]);
  EXPECT_EQ(mDialog.mProblem, 0);
  // The wheel taken away leaves the pad where a wheel was: that player lost the wheel.
  Frame({kFEKindPressurePad, 0, 0, 0});
  EXPECT_EQ(PlayerEvent(&mDialog, 0), nullptr);
  EXPECT_EQ(mDialog.mLostWheel, 1);
}

}  // namespace
