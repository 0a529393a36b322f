// The pad reader: button mapping, auto-repeat, controller kinds and the snapshot.
#include <gtest/gtest.h>

#include "frontend/fe_element.h"
#include "frontend/fe_pad.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/support/file_test_support.h"

namespace {

using fetest::ScriptedPads;

// A set bit means the button is held, so 0 is a pad at rest.
constexpr uint16_t kCross = 0x40, kTriangle = 0x10, kCircle = 0x20, kUp = 0x1000, kL1 = 0x4, kStart = 0x800;

// Only the first group with a held button comes through: up with cross gives up alone, and cross
// with triangle gives confirm alone. L1 and start belong to one group and pass together. The
// Japanese flag swaps which button confirms, and triangle then maps to the circle button.
TEST(FEPadMapping, OneGroupPerFrameDirectionsFirst) {
  struct Case {
    uint16_t mIn;
    bool mJapanese;
    uint16_t mOut;
  } cases[] = {
      {kUp | kCross, false, kFEButtonUp},
      {kCross, false, kFEButtonConfirm},
      {kCross, true, kFEButtonBack},
      {kTriangle, false, kFEButtonBack},
      {kTriangle, true, kFEButtonCircle},
      {kCircle, true, kFEButtonConfirm},
      {kCircle, false, kFEButtonCircle},
      {kCross | kTriangle, false, kFEButtonConfirm},
      {kL1 | kStart, false, kFEButtonL1 | kFEButtonStart},
      {0, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MapFEButtons(c.mIn, c.mJapanese), c.mOut) << c.mIn << " " << c.mJapanese;
}

// The first number is the pad's type and the second the wheel's, with -1 for none. An unsupported
// pad hides a wheel on its port, while a wheel without a pad still counts.
TEST(FEPadMapping, KindsOfPadsAndWheels) {
  EXPECT_EQ(FEPadKindOf(5, -1), kFEKindPressurePad);
  // A USB wheel beside the pad on the same port: both are in the mask.
  EXPECT_EQ(FEPadKindOf(4, 7), kFEKindAnalogPad | kFEKindWheelA);
  EXPECT_EQ(FEPadKindOf(5, 8), kFEKindPressurePad | kFEKindWheelB);
  EXPECT_EQ(FEPadKindOf(4, 11), kFEKindAnalogPad | kFEKindWheelOff);
  EXPECT_EQ(FEPadKindOf(4, -1), kFEKindAnalogPad);
  EXPECT_EQ(FEPadKindOf(2, 7), kFEKindUnsupported);  // no wheel is looked at
  EXPECT_EQ(FEPadKindOf(-1, 10), kFEKindWheelB);
  EXPECT_EQ(FEPadKindOf(-1, 9), kFEKindWheelA);
  EXPECT_EQ(FEPadKindOf(-1, 11), kFEKindWheelOff);
  EXPECT_EQ(FEPadKindOf(-1, -1), 0);
}

class FEPadReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ScriptedPads::Reset();
    ScriptedPads::sPadType[0] = 5;
    mReader.Open(kFEPadPorts, ScriptedPads::Source());
  }
  void TearDown() override {
    mReader.Close();
    // The region flag is global; left set, it would turn cross into back for the tests that
    // follow.
    gFEJapaneseRegion = false;
  }
  FEPadReader mReader;
};

TEST_F(FEPadReaderTest, HoldingConfirmRepeatsAfter25FramesThenEvery9) {
  ScriptedPads::sButtons[0] = kCross;
  std::vector<int> presses;
  for (int frame = 1; frame <= 50; ++frame) {
    mReader.Poll();
    if (mReader.Record(0)->mPressed & kFEButtonConfirm) presses.push_back(frame);
  }
  // The first press comes at frame 1, the first repeat 25 frames later at 26, and the next ones at
  // 35 and 44. The one after would fall on 53, past the 50 frames run.
  EXPECT_EQ(presses, (std::vector<int>{1, 26, 35, 44}));
  ScriptedPads::sButtons[0] = 0;
  mReader.Poll();
  EXPECT_EQ(mReader.Record(0)->mReleased, kFEButtonConfirm);
  EXPECT_EQ(mReader.ReadyPorts(), 1);
  EXPECT_EQ(mReader.Record(1)->mState, kFEPadStateAbsent);
}

TEST_F(FEPadReaderTest, AControllerThatComesInDoesNotRepeatWhatWasHeld) {
  mReader.Poll();
  ScriptedPads::sButtons[0] = kCross;
  mReader.Poll();
  ASSERT_TRUE(mReader.Record(0)->mPressed & kFEButtonConfirm);
  ScriptedPads::sPadType[0] = -1;  // pulled out
  mReader.Poll();
  ScriptedPads::sPadType[0] = 5;  // and back, the button still down
  int presses = 0;
  // Forty frames are more than the 25 a repeat waits for, so a button wrongly taken as newly
  // pressed would show up either at once or as a repeat.
  for (int frame = 0; frame < 40; ++frame) {
    mReader.Poll();
    if (mReader.Record(0)->mPressed & kFEButtonConfirm) ++presses;
  }
  EXPECT_EQ(presses, 0);
}

// Port 2 holds no button itself and gets back from port 0, while port 1, with no pad, gets
// nothing. Snapshot entries are indexed by port, and an empty port is marked with -1.
TEST_F(FEPadReaderTest, BackOnTheFirstControllerReachesEveryReadyPort) {
  ScriptedPads::sPadType[2] = 4;
  ScriptedPads::sButtons[0] = kTriangle;
  mReader.Poll();
  EXPECT_TRUE(mReader.Record(2)->mPressed & kFEButtonBack);
  EXPECT_FALSE(mReader.Record(1)->mPressed & kFEButtonBack);
  FEControllerSnapshot snap;
  SnapshotControllers(mReader, &snap);
  EXPECT_EQ(snap.mEntries[0].mPort, 0);
  EXPECT_EQ(snap.mEntries[1].mPort, -1);
  EXPECT_EQ(snap.mEntries[2].mKind, kFEKindAnalogPad);
}

TEST_F(FEPadReaderTest, OnAJapaneseConsoleCrossIsBack) {
  gFEJapaneseRegion = true;
  ScriptedPads::sButtons[0] = kCross;
  mReader.Poll();
  EXPECT_EQ(mReader.Record(0)->mPressed, kFEButtonBack);
}

}  // namespace
