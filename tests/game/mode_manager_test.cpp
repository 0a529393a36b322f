// The mode manager: the grid file (directions recomputed, short tables padded), the advance
// table, restart, quit, the end-of-session sequence with its 3000 ms wait, and the start of a
// session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/heap.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/grid_and_pits.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// Cuts the full sample down from the end, so the entries that stay equal the head of the full
// sample and padded results can be compared with it index by index.
mkdisc::GridAndPitsContent Truncated(size_t grid, size_t garages, size_t boxes) {
  mkdisc::GridAndPitsContent c = mkdisc::SampleGridAndPits(false);
  c.mGrid.resize(grid);
  c.mGarages.resize(garages);
  c.mPitBoxes.resize(boxes);
  return c;
}

// Checks all eight floats, because normalising the difference of two equal positions would divide
// 0 by 0 and leave a NaN that a plain comparison of one component could miss.
bool Finite(const GridPlacement& p) {
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(p.mPosition[k]) || !std::isfinite(p.mDirection[k])) return false;
  return true;
}

TEST(GridAndPits, TheSampleFileRoundTrips) {
  for (bool left : {false, true}) {
    const mkdisc::Bytes bytes = mkdisc::WriteGridAndPits(mkdisc::SampleGridAndPits(left));
    // A header of four words, then 22 grid slots, 11 garages and 22 pit boxes (55 entries) of 32
    // bytes each, two vectors of four floats: 16 + 1760 = 1776 bytes.
    ASSERT_EQ(bytes.size(), 16u + 32u * 55u);
    // Full tables point straight into this image, so it has to outlive every read through t.
    testsupport::ArenaCopy image(bytes);
    GridAndPitsTables t;
    ASSERT_TRUE(PrepareGridAndPits(image.Data(), static_cast<int32_t>(image.Size()), &t));
    EXPECT_EQ(t.mpHeader->mGridCount, 22u);
    EXPECT_EQ(t.mpHeader->mGarageCount, 11u);
    EXPECT_EQ(t.mpHeader->mPitBoxCount, 22u);
    EXPECT_EQ(t.mpOwnedGrid, nullptr);  // full tables are used in place
    const mkdisc::GridAndPitsContent want = mkdisc::SampleGridAndPits(left);
    for (int i = 0; i < kCarCount; ++i) {
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(t.mpGrid[i].mPosition[k], want.mGrid[i].mPosition[k]);
      EXPECT_FLOAT_EQ(t.mpGrid[i].mDirection[2], 1.0f);
      EXPECT_FLOAT_EQ(t.mpPitBoxes[i].mPosition[0], want.mPitBoxes[i].mPosition[0]);
    }
    // One comparison covers both rounds: x of slot 0 must be negative when left is false and must
    // not be when left is true. The garages on the next line are tested the other way round.
    EXPECT_EQ(t.mpGrid[0].mPosition[0] < 0.0f, !left) << "mirrored rounds swap the sides";
    EXPECT_EQ(t.mpGarages[0].mPosition[0] > 0.0f, !left);
    FreeGridAndPits(&t);
  }
}

// A column is every second slot, so slot i takes its direction from the step to slot i - 2. Slot 0
// has nobody ahead and takes the step from slot 2 to itself.
TEST(GridAndPits, DirectionsAreRecomputedAlongEachColumn) {
  mkdisc::GridAndPitsContent c = mkdisc::SampleGridAndPits(false);
  // A column bent to the side and directions that say nothing.
  for (auto& s : c.mGrid) {
    s.mDirection[0] = 5.0f, s.mDirection[1] = -2.0f, s.mDirection[2] = 0.0f, s.mDirection[3] = 7.0f;
  }
  c.mGrid[4].mPosition[0] += 16.0f;  // slot 4 now lies 16 m right and 16 m behind slot 2
  testsupport::ArenaCopy image(mkdisc::WriteGridAndPits(c));
  GridAndPitsTables t;
  ASSERT_TRUE(PrepareGridAndPits(image.Data(), static_cast<int32_t>(image.Size()), &t));
  // The step from slot 4 to slot 2 is -16 in x and +16 in z, with length 16 * sqrt(2), so each
  // component becomes 16 / 22.63 = 0.7071 in size.
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(t.mpGrid[4].mDirection[0], -h, 1e-6f);  // from slot 4 towards slot 2
  EXPECT_NEAR(t.mpGrid[4].mDirection[2], h, 1e-6f);
  EXPECT_FLOAT_EQ(t.mpGrid[4].mDirection[3], 1.0f);     // w of the position
  EXPECT_NEAR(t.mpGrid[0].mDirection[2], 1.0f, 1e-6f);  // from slot 2 towards slot 0
  // Slot 2 looks ahead to slot 0, so moving slot 4 behind it must not turn it.
  EXPECT_NEAR(t.mpGrid[2].mDirection[2], 1.0f, 1e-6f);
  FreeGridAndPits(&t);
}

TEST(GridAndPits, ShortTablesArePaddedWithoutReadingBeforeThem) {
  // The counts sit on both sides of the points where the padding changes its rule: no entry at
  // all, fewer than four grid slots, one garage or box missing, and tables that are already full.
  const struct {
    size_t mGrid, mGarages, mBoxes;
  } kCases[] = {{0, 0, 0}, {1, 1, 1}, {2, 5, 10}, {3, 10, 21}, {4, 11, 22}, {10, 9, 11}, {21, 11, 22}};
  const mkdisc::GridAndPitsContent full = mkdisc::SampleGridAndPits(false);
  for (const auto& c : kCases) {
    testsupport::ArenaCopy image(mkdisc::WriteGridAndPits(Truncated(c.mGrid, c.mGarages, c.mBoxes)));
    GridAndPitsTables t;
    ASSERT_TRUE(PrepareGridAndPits(image.Data(), static_cast<int32_t>(image.Size()), &t));
    EXPECT_EQ(t.mpHeader->mGridCount, 22u);
    EXPECT_EQ(t.mpHeader->mGarageCount, 11u);
    EXPECT_EQ(t.mpHeader->mPitBoxCount, 22u);
    for (int i = 0; i < kCarCount; ++i) EXPECT_TRUE(Finite(t.mpGrid[i])) << c.mGrid << " slot " << i;
    // From four slots on, the slots i - 2 and i - 4 both exist and a padded slot can carry on its
    // column. Below that the step is a fixed 8 m: with 3 slots given, slot 3 gets the z of slot 1
    // minus 8, and with 1 given, slot 1 gets the z of slot 0 minus 8. For an empty table only
    // finite values are required.
    if (c.mGrid >= 4) {
      // Columns continue: the padded slots are where the full sample has them.
      for (int i = 0; i < kCarCount; ++i) {
        EXPECT_NEAR(t.mpGrid[i].mPosition[0], full.mGrid[i].mPosition[0], 1e-4f) << i;
        EXPECT_NEAR(t.mpGrid[i].mPosition[2], full.mGrid[i].mPosition[2], 1e-3f) << i;
        EXPECT_NEAR(t.mpGrid[i].mDirection[2], 1.0f, 1e-6f) << i;
      }
    } else if (c.mGrid >= 1) {
      // Too short to read slot i - 4: each padded slot steps back 8 m along the slot ahead.
      EXPECT_NEAR(t.mpGrid[c.mGrid].mPosition[2], t.mpGrid[c.mGrid >= 2 ? c.mGrid - 2 : 0].mPosition[2] - 8.0f, 1e-4f);
    }
    if (c.mGarages >= 11) {
      EXPECT_EQ(t.mpOwnedGarages, nullptr);
    } else if (c.mGarages > 0) {
      // The last garage repeats the last one given: with 5 in the file entry 10 equals entry 4,
      // with 10 it equals entry 9.
      EXPECT_FLOAT_EQ(t.mpGarages[10].mPosition[2], full.mGarages[c.mGarages < 10 ? c.mGarages - 1 : 9].mPosition[2]);
    }
    if (c.mBoxes == 11 || c.mBoxes == 21) {
      // Entries 9 and 10 exist: odd boxes copy 9, even boxes copy 10.
      EXPECT_FLOAT_EQ(t.mpPitBoxes[21].mPosition[2], t.mpPitBoxes[9].mPosition[2]);
      // With 21 boxes, box 12 comes from the file itself, so only the 11-box case can show the
      // rule for even boxes.
      if (c.mBoxes == 11) {
        EXPECT_FLOAT_EQ(t.mpPitBoxes[12].mPosition[2], t.mpPitBoxes[10].mPosition[2]);
      }
    }
    FreeGridAndPits(&t);
  }
}

TEST(GridAndPits, AFileTooShortForItsCountsIsRefused) {
  mkdisc::Bytes bytes = mkdisc::WriteGridAndPits(mkdisc::SampleGridAndPits(false));
  // The header still promises all 55 entries, but the last one now lacks its final word.
  bytes.resize(bytes.size() - 4);
  testsupport::ArenaCopy image(bytes);
  GridAndPitsTables t;
  EXPECT_FALSE(PrepareGridAndPits(image.Data(), static_cast<int32_t>(image.Size()), &t));
  // Twelve bytes do not even hold the 16-byte header, so the counts must not be read.
  EXPECT_FALSE(PrepareGridAndPits(image.Data(), 12, &t));
  // Counts so large that 32-bit arithmetic would wrap are refused too.
  uint32_t huge[4] = {0x08000000u, 0x08000000u, 0x08000000u, 0};
  // 0x08000000 entries of 32 bytes make exactly 2^32 bytes, which is 0 in 32 bits. With wrapped
  // sums the three tables would seem to need nothing beyond the header, and this 16-byte image
  // would pass.
  testsupport::ArenaCopy bad(
      std::vector<uint8_t>(reinterpret_cast<uint8_t*>(huge), reinterpret_cast<uint8_t*>(huge) + 16));
  EXPECT_FALSE(PrepareGridAndPits(bad.Data(), 16, &t));
  // An image that does not start on a word boundary is refused, not read misaligned.
  mkdisc::Bytes shifted(1, 0);
  const mkdisc::Bytes whole = mkdisc::WriteGridAndPits(mkdisc::SampleGridAndPits(false));
  shifted.insert(shifted.end(), whole.begin(), whole.end());
  testsupport::ArenaCopy misaligned(shifted);
  // The size and contents are those of a whole file, so only the odd start address can be the
  // reason for the refusal.
  EXPECT_FALSE(PrepareGridAndPits(misaligned.Data() + 1, static_cast<int32_t>(whole.size()), &t));
}

// The Game's mode manager, initialised on the sample grid file.
class ModeManagerTest : public ::testing::Test {
 protected:
  // The grid file has to be in place before Init, which reads it. The session clock pointer is
  // turned to the fixture's own record, so that a test sets the remaining time by hand.
  void SetUp() override {
    mGridFile = std::make_unique<gametest::GridFileOnHost>();
    mm = GetGame()->mpModeManager;
    mSavedClock = gpSessionClockRecord;
    gpSessionClockRecord = &mClock;
    mClock.mTimeRemaining = 100000;
    Key<int32_t>("SessionType") = 3;
    mm->Init();
    // A fatal failure here keeps the test body from running on a manager without its tables;
    // TearDown still runs.
    ASSERT_EQ(mm->mInitialised, 1);
  }
  // The manager is cleaned while the clock pointer still leads to mClock. The pointer must then be
  // put back, because mClock dies with the fixture and the manager belongs to the Game, which
  // lives on.
  void TearDown() override {
    mm->Clean();
    gpSessionClockRecord = mSavedClock;
    Key<int32_t>("SessionType") = 2;
    Key<uint8_t>("2001Grid") = 0;
    Key<uint8_t>("PlayerCount") = 1;
    SetGameplayMode(0);
  }
  // Goes through the message chain instead of writing mType.mTypes, so the manager's own handler
  // keeps the table.
  void SetType(int32_t car, int32_t type) {
    CarValueRecord r{car, type};
    SendRecord(GAME_STATE_CAR_TYPE, r);
  }
  // Only the car and the kind of line vary. The tests cross with kinds 0 and 4, and either retires
  // a running car once the session has ended.
  void Cross(int32_t car, int32_t kind) {
    SplitCrossedRecord r{car, 0, 0.0f, 0.0f, kind, 0};
    SendRecord(SPLIT_CROSSED, r);
  }

  // Held by pointer so that a test can take the file away and bring it back.
  std::unique_ptr<gametest::GridFileOnHost> mGridFile;
  ModeManager* mm = nullptr;
  SessionClockRecord mClock{};
  SessionClockRecord* mSavedClock = nullptr;
};

TEST_F(ModeManagerTest, InitPublishesTheGridAndAnnouncesTheGrip) {
  // SetUp has already run Init, so it is undone and repeated with the recorder listening. The
  // weather has to be set before that, and it is put back in the test because TearDown leaves it
  // alone.
  mm->Clean();
  Key<int32_t>("WeatherState") = 1;
  MessageRecorder r({{TRACK_GRIP_UPDATED, 7}});
  mm->Init();
  Key<int32_t>("WeatherState") = 0;
  ASSERT_NE(gpGridHeader, nullptr);
  EXPECT_EQ(gpGridHeader->mGridCount, 22u);
  EXPECT_NE(gpGridSlots, nullptr);
  EXPECT_NE(gpGarages, nullptr);
  EXPECT_NE(gpPitBoxes, nullptr);
  ASSERT_EQ(r.Count(TRACK_GRIP_UPDATED), 1);
  const auto& w = r.All()[0].mWords;
  // The recorder keeps raw 32-bit words. The first six are floats and are copied bit by bit; the
  // seventh is an integer and is compared as it stands.
  float f[6];
  std::memcpy(f, w.data(), sizeof f);
  EXPECT_FLOAT_EQ(f[0], 5.0f);
  EXPECT_FLOAT_EQ(f[1], 0.02f);
  EXPECT_FLOAT_EQ(f[2], 0.85f);
  EXPECT_FLOAT_EQ(f[3], 3.0f);
  EXPECT_FLOAT_EQ(f[4], 1.0f);
  EXPECT_FLOAT_EQ(f[5], 1.0f);
  EXPECT_EQ(w[6], 0);
  EXPECT_EQ(static_cast<int32_t*>(gpDataLog->Get("DEFAULT_CAR_SETUP"))[1], 3);
}

TEST_F(ModeManagerTest, AMissingGridFileStopsInitBeforeChainingAnything) {
  mm->Clean();
  mGridFile.reset();
  testsupport::HostFolder empty;
  SetFileDevicePrefix("host0:");
  ScopedDebugCapture capture;
  mm->Init();
  EXPECT_NE(capture.Text().find("GamePlayFileMissing:Grid:game/GridAndPits.grd\n"), std::string::npos);
  EXPECT_EQ(mm->mInitialised, 0);
  // Any mode other than 0 would do: it makes the return to 0 after Clean visible.
  SetGameplayMode(8);
  // Drops the text of the failed Init, so that the search below sees only what Clean prints.
  capture.Clear();
  mm->Clean();  // nothing to unchain: no misuse message
  EXPECT_EQ(capture.Text().find("# "), std::string::npos);
  EXPECT_EQ(GetGameplayMode(), 0);  // the event still ends: the gameplay mode returns to 0
  mGridFile = std::make_unique<gametest::GridFileOnHost>();
  mm->Init();
}

struct AdvanceCase {
  int32_t mCurrent;
  int32_t mRequested;  // 0: the normal next session
  uint8_t m2001Grid;
  int32_t mNext;  // SessionType afterwards
  bool mToFrontend;
};

TEST_F(ModeManagerTest, TheAdvanceTable) {
  // Followed by hand, the plain rows run 1, 0, 2, 3, 4, 5 and then to the frontend. With the
  // 2001Grid flag, 2 skips 3 and goes to 4. Types 6, 7 and 9 repeat themselves, 8 goes to the
  // frontend, and the last two rows name their target outright.
  const AdvanceCase kCases[] = {
      {0, 0, 0, 2, false}, {1, 0, 0, 0, false}, {2, 0, 0, 3, false}, {2, 0, 1, 4, false}, {3, 0, 0, 4, false},
      {4, 0, 0, 5, false}, {5, 0, 0, 0, true},  {6, 0, 0, 6, false}, {7, 0, 0, 7, false}, {8, 0, 0, 0, true},
      {9, 0, 0, 9, false}, {2, 5, 0, 5, false}, {5, 3, 0, 3, false},
  };
  for (const AdvanceCase& c : kCases) {
    Key<int32_t>("SessionType") = c.mCurrent;
    Key<uint8_t>("2001Grid") = c.m2001Grid;
    // An advance in progress blocks further requests, so each row needs a reset first. The
    // recorder comes after it and counts only what the advance sends.
    mm->Reset();
    MessageRecorder r({{STATUS_REINIT, 0}, {REINIT_GAMESTATE, 1}});
    int32_t requested = c.mRequested;
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, &requested);
    int32_t other = 4;
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, &other);  // ignored: one is pending
    mm->Update();
    mm->Update();  // in progress: nothing more
    EXPECT_EQ(Key<int32_t>("SessionType"), c.mNext) << "from " << c.mCurrent;
    EXPECT_EQ(r.Count(STATUS_REINIT), c.mToFrontend ? 0 : 1) << "from " << c.mCurrent;
    ASSERT_EQ(r.Count(REINIT_GAMESTATE), c.mToFrontend ? 1 : 0) << "from " << c.mCurrent;
    if (c.mToFrontend) {
      // The word is the game state asked for: 1 is the frontend, where 0 would be the race.
      EXPECT_EQ(r.Of(REINIT_GAMESTATE)[0].mWords[0], 1);
    }
  }
}

TEST_F(ModeManagerTest, TheEndOfAWeekendClearsItsSavedProgress) {
  SetGameplayMode(13);
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  // The byte and the 136-byte block are filled with non-zero values first, so that the zeros found
  // afterwards can only come from the advance.
  save[0x7A4 + 0x146] = 3;
  std::memset(save + 0x7A4 + 0x14C, 9, 136);
  Key<int32_t>("SessionType") = 5;
  mm->Reset();
  // A null record counts as the normal next session, which from type 5 is the end of the event.
  gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, nullptr);
  mm->Update();
  EXPECT_EQ(save[0x7A4 + 0x146], 0);
  for (int i = 0; i < 136; ++i) ASSERT_EQ(save[0x7A4 + 0x14C + i], 0) << i;
  EXPECT_EQ(Key<int32_t>("SessionType"), 0);
}

TEST_F(ModeManagerTest, RestartAndQuit) {
  mm->Reset();
  {
    MessageRecorder r({{STATUS_REINIT, 0}});
    gpMessageChains->ExecuteChain(RESTART_CURRENT_SESSION, nullptr);
    gpMessageChains->ExecuteChain(RESTART_CURRENT_SESSION, nullptr);
    mm->Update();
    mm->Update();
    EXPECT_EQ(r.Count(STATUS_REINIT), 1);
    EXPECT_EQ(Key<int32_t>("SessionType"), 3);
  }
  // Ends the restart that is still in progress, so that the quit starts from a fresh state.
  mm->Reset();
  {
    MessageRecorder r({{REINIT_GAMESTATE, 1}, {STATUS_REINIT, 0}});
    gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
    mm->Update();
    EXPECT_EQ(Key<int32_t>("SessionType"), 0);
    ASSERT_EQ(r.Count(REINIT_GAMESTATE), 1);
    EXPECT_EQ(r.Of(REINIT_GAMESTATE)[0].mWords[0], 1);
    // The request is used up by the update that acts on it.
    EXPECT_EQ(mm->mQuit.mQuit, 0);
  }
}

TEST_F(ModeManagerTest, TheEndOfSessionRetiresCarsThenWaits3000Ms) {
  mm->Reset();
  mm->Update();  // starts the session
  // The start of a session sends a type for every car, so the types of the test can only be set
  // after that first update.
  for (int c = 0; c < kCarCount; ++c) SetType(c, 0);
  SetType(0, 1);
  SetType(1, 2);
  SetType(2, 1);
  MessageRecorder r({{CAR_TYPE_TRANSITION, 4}, {END_OF_SESSION_FOR_PLAYER, 0}, {READY_TO_ADVANCE_TO_NEXT_SESSION, 0}});
  Cross(1, 0);  // before the end: forgotten
  mm->Update();
  gpMessageChains->ExecuteChain(END_OF_SESSION, nullptr);
  mm->Update();
  // Cars 0, 1 and 2 are still running; type 2 counts as well as type 1.
  EXPECT_EQ(mm->mEndCount, 3);
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 0);
  Cross(1, 0);
  mm->Update();
  ASSERT_EQ(r.Count(CAR_TYPE_TRANSITION), 1);
  // The words are the car, the type 1, the target type -1 and the reason.
  EXPECT_EQ(r.Of(CAR_TYPE_TRANSITION)[0].mWords, (std::vector<int32_t>{1, 1, -1, 4}));
  int32_t car = 2;
  gpMessageChains->ExecuteChain(CAR_IN_THE_PIT_LANE, &car);
  mm->Update();
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 1);  // retired without a message
  EXPECT_EQ(mm->mType.mTypes[2], -1);
  Cross(0, 4);
  mm->Update();
  ASSERT_EQ(r.Count(CAR_TYPE_TRANSITION), 2);
  EXPECT_EQ(r.Of(CAR_TYPE_TRANSITION)[1].mWords, (std::vector<int32_t>{0, 1, -1, 1}));
  // All three cars are retired, but 100000 ms remain, so the wait has not begun.
  EXPECT_EQ(mm->mEndStampSet, 0);
  mClock.mTimeRemaining = -500;
  mm->Update();
  EXPECT_EQ(mm->mEndStampSet, 1);
  EXPECT_EQ(mm->mEndStamp, -500);
  // The remaining time counts down, so the wait is the stamp minus the present value: -500 + 1000
  // = 500 ms, then -500 + 3500 = 3000 ms.
  for (int32_t remaining : {-1000, -3500}) {
    mClock.mTimeRemaining = remaining;
    mm->Update();
  }
  EXPECT_EQ(r.Count(READY_TO_ADVANCE_TO_NEXT_SESSION), 0);  // 3000 ms is not more than 3000 ms
  mClock.mTimeRemaining = -3501;
  mm->Update();
  EXPECT_EQ(r.Count(READY_TO_ADVANCE_TO_NEXT_SESSION), 1);
  mm->Update();
  // The message is repeated on the next update as well, so a receiver must bear hearing it more
  // than once.
  EXPECT_EQ(r.Count(READY_TO_ADVANCE_TO_NEXT_SESSION), 2);
  // As many as the updates after the one that set the stamp: at -1000, at -3500 and twice at
  // -3501.
  EXPECT_EQ(r.Count(END_OF_SESSION_FOR_PLAYER), 4);
}

TEST_F(ModeManagerTest, InMultiplayerTheLastCarStandingEndsTheWaitButNotInATimeTrial) {
  for (int32_t sessionType : {3, 6}) {
    Key<int32_t>("SessionType") = sessionType;
    Key<uint8_t>("PlayerCount") = 2;
    mm->Reset();
    mm->Update();
    for (int c = 0; c < kCarCount; ++c) SetType(c, 0);
    SetType(4, 1);
    SetType(5, 1);
    gpMessageChains->ExecuteChain(END_OF_SESSION, nullptr);
    Cross(4, 0);
    mm->Update();  // car 4 retired this pass: two were running
    mm->Update();  // one car left
    // The clock still shows 100000 ms, so the stamp can only come from the count of cars falling
    // from two to one. Session type 6 ignores that and leaves the last car running.
    EXPECT_EQ(mm->mEndStampSet, sessionType == 3 ? 1 : 0) << sessionType;
  }
}

TEST_F(ModeManagerTest, ReadyParksTheRunningCars) {
  mm->Reset();
  mm->Update();
  for (int c = 0; c < kCarCount; ++c) SetType(c, 0);
  SetType(7, 1);
  SetType(8, 3);
  CarTypeTransitionRecord transition{8, 1, -1, kTransitionLeftPitLane};
  SendRecord(CAR_TYPE_TRANSITION, transition);  // car 8's target is -1: left alone
  // Made after the transition above, so that the test's own message is not counted.
  MessageRecorder r({{CAR_TYPE_TRANSITION, 4}});
  gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  mm->Update();
  ASSERT_EQ(r.Count(CAR_TYPE_TRANSITION), 1);
  EXPECT_EQ(r.All()[0].mWords, (std::vector<int32_t>{7, 1, -1, 2}));
  EXPECT_EQ(mm->mType.mTypes[7], -1);
}

// The record of GRID_POSITION_DETAILS is made of pointers, which can be wider than the 32-bit
// words that MessageRecorder keeps, so they are copied whole. Handle reads four pointers and must
// not be chained to a message with a shorter record.
class PointerRecorder : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    std::memcpy(mPointers, record, sizeof mPointers);
    ++mCount;
  }
  void* mPointers[4] = {};
  int mCount = 0;
};

TEST_F(ModeManagerTest, TheFirstUpdateStartsTheSession) {
  Key<int32_t>("SessionType") = 5;
  mm->Reset();
  EXPECT_EQ(mm->mStart.mStarted, 0);  // the race waits for its start message
  PointerRecorder details;
  gpMessageChains->ChainHandler(GRID_POSITION_DETAILS, &details);
  MessageRecorder r(
      {{QUALIFY_GRID, 34}, {GAME_STATE_CAR_TYPE, 2}, {GAME_STATE_CAR_POSITION, 20}, {START_OF_SESSION, 0}});
  mm->Update();
  // A second update shows that the announcements are made once and not on every pass.
  mm->Update();
  // The chain refers to this local object, so it has to be unchained before the test returns.
  gpMessageChains->UnchainHandler(GRID_POSITION_DETAILS, &details);
  EXPECT_EQ(details.mCount, 1);
  EXPECT_EQ(details.mPointers[0], gpGridHeader);
  EXPECT_EQ(details.mPointers[1], gpGridSlots);
  EXPECT_EQ(details.mPointers[3], gpPitBoxes);
  EXPECT_EQ(r.Count(QUALIFY_GRID), 1);  // no grid received: the race completes it
  EXPECT_EQ(r.Count(GAME_STATE_CAR_TYPE), kCarCount);
  EXPECT_EQ(r.Count(GAME_STATE_CAR_POSITION), kCarCount);
  // The race starts at lights-out, not at its first update.
  EXPECT_EQ(r.Count(START_OF_SESSION), 0);
  EXPECT_EQ(mm->mStart.mStarted, 0);
  // Pole position goes to the fastest reference time, on grid slot 0.
  const auto grid = r.Of(QUALIFY_GRID)[0].mWords;
  // The grid is packed in bytes, and the lowest byte of the first word is the car in first place.
  const int32_t pole = grid[0] & 0xFF;
  const auto positions = r.Of(GAME_STATE_CAR_POSITION);
  const MessageRecorder::Sent* poleRecord = nullptr;
  for (const auto& p : positions)
    if (p.mWords[0] == pole) poleRecord = &p;
  ASSERT_NE(poleRecord, nullptr);
  float z;
  // The 20 words are four leading words and a 4x4 matrix of floats. Element 14 of the matrix, word
  // 18 of the record, is the z of its translation.
  std::memcpy(&z, &poleRecord->mWords[4 + 14], sizeof z);
  EXPECT_FLOAT_EQ(z, gpGridSlots[0].mPosition[2]);
}

}  // namespace
