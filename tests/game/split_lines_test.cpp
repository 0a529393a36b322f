// Split lines: loading and pit-line conversion, and the crossing test with its direction,
// fraction, segment ends, the pit-line skips and the long-move guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bridge/car_update_data.h"
#include "core/debug_output.h"
#include "core/file_device.h"
#include "game/rules/race_rules.h"
#include "game/rules/split_lines.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/splits_writer.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// A line across x = -5..5 at z = 0, normal +z.
SplitRecord LineZ0(int32_t kind) { return {-5.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f, kind, 0}; }

// Runs a real SplitManager on a split file written to a temporary host folder. Load writes the
// file and has Init read it, Move sends a car position over the message chain, and Update tests
// the latest move against the lines. A MessageRecorder made by the test catches the resulting
// SPLIT_CROSSED messages. The file device prefix and three data log entries are shared with other
// tests, so SetUp saves them and TearDown puts them back.
class SplitTest : public ::testing::Test {
 public:
  void SetUp() override {
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    mHost = std::make_unique<testsupport::HostFolder>();
    mSavedRound = Key<int32_t>("RoundNumber");
    mSavedPlayers = Key<uint8_t>("PlayerCount");
    mSavedSession = Key<int32_t>("SessionType");
    // One player in session 5 is the setup in which pit lines are reported, and any round but 17
    // gets the general conversion of surplus pit lines.
    Key<uint8_t>("PlayerCount") = 1;
    Key<int32_t>("SessionType") = 5;
    Key<int32_t>("RoundNumber") = 3;
  }
  void TearDown() override {
    // The pointer is null when a test has already cleaned up its manager or never made one. Clean
    // must run before the object goes.
    if (mManager) mManager->Clean();
    mManager.reset();
    mHost.reset();
    Key<int32_t>("RoundNumber") = mSavedRound;
    Key<uint8_t>("PlayerCount") = mSavedPlayers;
    Key<int32_t>("SessionType") = mSavedSession;
    SetFileDevicePrefix(mPrefix.c_str());
  }
  void Load(const std::vector<SplitRecord>& lines) { LoadBytes(mkdisc::WriteSplits(lines)); }
  // Init reads the file, so the bytes are written first. A test that loads again must call Clean
  // and reset the pointer beforehand, because the assignment would destroy the old manager without
  // Clean.
  void LoadBytes(const std::vector<uint8_t>& bytes) {
    mHost->Write(mkdisc::kSplitsFile, bytes);
    mManager = std::make_unique<SplitManager>();
    mManager->Init();
  }
  // Only hands over a sample; nothing is tested until Update. Two calls before an Update therefore
  // make one move, from the first position to the second.
  void Move(int car, float x, float z) {
    CarUpdateData d{};
    d.mCarIndex = car;
    d.mPosition[0] = x;
    d.mPosition[1] = 100.0f;  // height is ignored
    d.mPosition[2] = z;
    d.mPosition[3] = 1.0f;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &d);
  }
  // Rebuilds the record from the raw words that were sent. The recorders here ask for six words of
  // each message, one for each of the record's fields that the tests read, so a new field needs a
  // larger count.
  static SplitCrossedRecord AsRecord(const MessageRecorder::Sent& s) {
    SplitCrossedRecord r;
    std::memcpy(&r, s.mWords.data(), sizeof r);
    return r;
  }

  std::unique_ptr<testsupport::HostFolder> mHost;
  std::unique_ptr<SplitManager> mManager;
  std::string mPrefix;
  int32_t mSavedRound = 0;
  uint8_t mSavedPlayers = 1;
  int32_t mSavedSession = 0;
};

TEST_F(SplitTest, OneMoveAcrossSendsOneRecord) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(2, 1.0f, -1.0f);
  Move(2, 1.0f, 3.0f);
  mManager->Update();
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1);
  const SplitCrossedRecord r = AsRecord(rec.Of(SPLIT_CROSSED)[0]);
  EXPECT_EQ(r.mCar, 2);
  // The car moved from z = -1 to 3, along the line's normal of +z, which is direction 1.
  EXPECT_EQ(r.mDirection, 1);
  EXPECT_FLOAT_EQ(r.mFraction, 0.25f);  // the line lies a quarter of the way from -1 to 3
  EXPECT_FLOAT_EQ(r.mDistance, 4.0f);
  EXPECT_EQ(r.mKind, 0);
  EXPECT_EQ(r.mAdditionalPitExit, 0);
  // The same position next tick is no move, so no second crossing.
  rec.Clear();
  Move(2, 1.0f, 3.0f);
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
}

// The fraction is the share of the move made before the line: d_prev / (d_prev - d_cur).
TEST_F(SplitTest, TheFractionIsWhereOnTheMoveTheLineLies) {
  // The share does not depend on direction. From -3 to 1 it is -3 / (-3 - 1) = 0.75, and from 1 to
  // -3 it is 1 / (1 + 3) = 0.25. The last two rows put an end of the move on the line itself,
  // which gives exactly 1 and 0.
  struct Case {
    float mFrom, mTo, mFraction;
  } cases[] = {{-1.0f, 1.0f, 0.5f},  {-3.0f, 1.0f, 0.75f}, {-0.5f, 4.5f, 0.1f}, {2.0f, -2.0f, 0.5f},
               {1.0f, -3.0f, 0.25f}, {-2.0f, 0.0f, 1.0f},  {0.0f, 2.0f, 0.0f}};
  Load({LineZ0(0)});
  for (const Case& c : cases) {
    // Drops the samples of the row before, so each row rests on its own two positions.
    mManager->Reset();
    MessageRecorder rec({{SPLIT_CROSSED, 6}});
    Move(2, 1.0f, c.mFrom);
    Move(2, 1.0f, c.mTo);
    mManager->Update();
    ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1) << c.mFrom << " to " << c.mTo;
    EXPECT_FLOAT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mFraction, c.mFraction) << c.mFrom << " to " << c.mTo;
  }
}

// A car standing on the line is reported each tick, at the start of the tick.
TEST_F(SplitTest, ACarStandingOnTheLineCrossesAtTheStartOfTheTick) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(1, 0.0f, 0.0f);
  Move(1, 0.0f, 0.0f);
  mManager->Update();
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mDirection, 1);
  // Both distances are 0, so the usual division would be 0 / 0. The fraction has to be a plain 0
  // here, not NaN.
  EXPECT_FLOAT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mFraction, 0.0f);
  EXPECT_FLOAT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mDistance, 0.0f);
}

TEST_F(SplitTest, BackwardsCrossingHasDirectionZero) {
  Load({LineZ0(1)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(0, 0.0f, 2.0f);
  Move(0, 0.0f, -2.0f);
  mManager->Update();
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1);
  // From z = 2 to -2 the car moves against the normal. The record is still sent, so a receiver
  // that wants one direction has to look at mDirection.
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mDirection, 0);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mKind, 1);
}

TEST_F(SplitTest, EndingOnTheLineCountsTwice) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(1, 0.0f, -2.0f);
  Move(1, 0.0f, 0.0f);
  mManager->Update();
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mDirection, 1);
  // The move from -2 to 0 is used up when it meets the line: -2 / (-2 - 0) = 1.
  EXPECT_FLOAT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mFraction, 1.0f);
  Move(1, 0.0f, 2.0f);  // signs 0 and positive: again a crossing
  mManager->Update();
  // The recorder was not cleared, so this is one record from each of two ticks. A receiver must
  // expect two crossings in the same direction from a car that ends a tick exactly on the line.
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 2);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[1]).mDirection, 1);
}

TEST_F(SplitTest, SegmentEndsBoundTheLine) {
  // The position at the end of the move is held against the line's ends at x = -5 and 5. Both
  // slanted moves meet z = 0 at x = 5.5, yet only the one that finishes at x = 4 counts. The move
  // from x = 6 to 14 is 8 units long, the longest still tested, so its zero does not come from the
  // long-move guard.
  struct Case {
    float x0, z0, x1, z1;
    int crossings;
  } cases[] = {
      {6.0f, -1.0f, 6.0f, 1.0f, 0},    // beyond end B
      {-6.0f, -1.0f, -6.0f, 1.0f, 0},  // beyond end A
      {5.0f, -1.0f, 5.0f, 1.0f, 1},    // on end B: included
      {4.0f, -1.0f, 7.0f, 1.0f, 0},    // crosses z = 0 inside, but ends beyond B: judged at its end
      {7.0f, -1.0f, 4.0f, 1.0f, 1},    // crosses z = 0 beyond B, but ends inside
      {6.0f, 3.0f, 14.0f, 3.0f, 0},    // parallel, beyond the ends
      {-4.0f, 3.0f, 3.0f, 3.0f, 0},    // parallel, in front of the line
  };
  for (const Case& c : cases) {
    Load({LineZ0(0)});
    MessageRecorder rec({{SPLIT_CROSSED, 6}});
    Move(4, c.x0, c.z0);
    Move(4, c.x1, c.z1);
    mManager->Update();
    EXPECT_EQ(rec.Count(SPLIT_CROSSED), c.crossings) << c.x0 << "," << c.z0 << " -> " << c.x1 << "," << c.z1;
    // The next row loads again, so this manager has to be cleaned and released first.
    mManager->Clean();
    mManager.reset();
  }
}

TEST_F(SplitTest, NoTestBeforeTwoSamplesAndAfterReset) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  // A move from that zero to z = 1 would start on the line and count as a crossing, which is why
  // the number of samples has to be checked and not just the positions.
  Move(5, 0.0f, 1.0f);  // one sample only (the previous position is the table's zero)
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
  Move(5, 0.0f, -1.0f);
  // Without this the car would go from -1 to 1 and cross. After Reset the next position is a first
  // sample again.
  mManager->Reset();
  Move(5, 0.0f, 1.0f);
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
}

TEST_F(SplitTest, LongMoveIsIgnoredWithAWarning) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  // Opened before the moves, so that it catches the warning Update prints.
  ScopedDebugCapture capture;
  Move(7, 0.0f, -5.0f);
  Move(7, 0.0f, 4.0f);  // 9 units
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
  EXPECT_NE(capture.Text().find("WARNING, Long distance change for car 7, Split test ignored\n"), std::string::npos);
  // Exactly 8 units is still tested.
  Move(7, 0.0f, -4.0f);
  // The previous sample is z = 4, kept although the move that led there was ignored. This move is
  // therefore 4 to -4, and the guard takes only moves longer than 8.
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 1);
}

TEST_F(SplitTest, SeveralLinesInOneMoveInFileOrder) {
  // The lines lie at z = 2, 0 and 1, so the car meets them in the order of kinds 1, 7, 2, but the
  // records come as 2, 1, 7. A receiver that needs the order in time has to compare the fractions,
  // here 0.75, 0.25 and 0.5.
  Load({{-5, 2, 5, 2, 0, 1, 2, 0}, LineZ0(1), {-5, 1, 5, 1, 0, 1, 7, 0}});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(0, 0.0f, -1.0f);
  Move(0, 0.0f, 3.0f);
  mManager->Update();
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 3);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mKind, 2);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[1]).mKind, 1);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[2]).mKind, 7);
}

TEST_F(SplitTest, PitLinesOnlyForOnePlayerOutsideTimeTrial) {
  struct Case {
    uint8_t players;
    int32_t session;
    bool pits;
  } cases[] = {{1, 5, true}, {2, 5, false}, {1, 6, false}};
  for (const Case& c : cases) {
    // Both entries are set before Load, so they hold from reading the file through to the crossing
    // test.
    Key<uint8_t>("PlayerCount") = c.players;
    Key<int32_t>("SessionType") = c.session;
    Load({LineZ0(4), LineZ0(5), LineZ0(5), LineZ0(1)});  // the second exit becomes kind 10
    MessageRecorder rec({{SPLIT_CROSSED, 6}});
    Move(0, 0.0f, -1.0f);
    Move(0, 0.0f, 1.0f);
    mManager->Update();
    std::vector<int32_t> kinds;
    for (const auto& s : rec.Of(SPLIT_CROSSED)) kinds.push_back(AsRecord(s).mKind);
    // Only kinds 4 and 5 are left out for two players or session 6. The converted exit, kind 10,
    // is still reported like an ordinary line.
    const std::vector<int32_t> expected = c.pits ? std::vector<int32_t>{4, 5, 10, 1} : std::vector<int32_t>{10, 1};
    EXPECT_EQ(kinds, expected) << int(c.players) << " " << c.session;
    mManager->Clean();
    mManager.reset();
  }
}

TEST_F(SplitTest, ReplayPlaybackIgnoresCarRecords) {
  Load({LineZ0(0)});
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  // State 2 is playback. The zero sample count below shows that positions are dropped as they
  // arrive, and not merely left untested.
  int32_t state = 2;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &state);
  Move(0, 0.0f, -1.0f);
  Move(0, 0.0f, 1.0f);
  mManager->Update();
  EXPECT_EQ(mManager->mCars[0].mSamples, 0u);
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
  state = 1;  // recording: samples are kept
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &state);
  Move(0, 0.0f, -1.0f);
  Move(0, 0.0f, 1.0f);
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 1);
}

// One split file and what loading it must produce. The kinds go into the file in this order, and
// converted holds the kinds expected at the same places afterwards. The name becomes the last part
// of the test's name, so it must be unique and a valid identifier.
struct ConversionCase {
  const char* name;
  int32_t round;
  std::vector<int32_t> kinds;
  std::vector<int32_t> converted;
  // The expected value of the global SplitAdditionalPitExit after loading.
  int32_t flag;
  // How many times conversionText must appear in the debug output, once for each converted line.
  int conversions;
  const char* conversionText;
  bool error;
  // Searched for in rows without an error too, where it must be absent.
  const char* errorText;
};

class SplitConversionTest : public SplitTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(SplitConversionTest, SurplusPitLines) {
  const ConversionCase& c = GetParam();
  Key<int32_t>("RoundNumber") = c.round;
  std::vector<SplitRecord> lines;
  for (int32_t k : c.kinds) lines.push_back(LineZ0(k));
  // Has to be open before Load, because the conversion messages are printed while the file is
  // read.
  ScopedDebugCapture capture;
  Load(lines);
  // Conversion changes a line's kind in place and drops none, so count and order match the file.
  ASSERT_EQ(mManager->mSplitCount, static_cast<int32_t>(c.kinds.size()));
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < mManager->mSplitCount; ++i) kinds.push_back(mManager->mpSplits[i].mKind);
  EXPECT_EQ(kinds, c.converted);
  EXPECT_EQ(SplitAdditionalPitExit, c.flag);
  const std::string text = capture.Text();
  int n = 0;
  // Each search starts one character after the last match, so repeated messages are counted one by
  // one.
  for (size_t at = text.find(c.conversionText); at != std::string::npos; at = text.find(c.conversionText, at + 1)) ++n;
  EXPECT_EQ(n, c.conversions);
  EXPECT_EQ(text.find(c.errorText) != std::string::npos, c.error);
  // With the flag set, the records of all crossed lines carry it, including those of kinds 0 and 4
  // in the first row, not just the pit exits.
  if (c.flag) {
    MessageRecorder rec({{SPLIT_CROSSED, 6}});
    Move(0, 0.0f, -1.0f);
    Move(0, 0.0f, 1.0f);
    mManager->Update();
    ASSERT_GT(rec.Count(SPLIT_CROSSED), 0);
    for (const auto& s : rec.Of(SPLIT_CROSSED)) EXPECT_EQ(AsRecord(s).mAdditionalPitExit, 1);
  }
}

// Compared character for character with the debug output, line breaks included.
const char* const kExitText = "Converting extraneous pit exit split into additional pit exit split\n";
const char* const kExitError = "\nERROR - Too many pit exit splits found\n\n";
const char* const kEntryError = "\nERROR - Too many pit entry splits found\n\n";

// The first entry (4) and the first exit (5) keep their kind. Later exits become 10 and set the
// flag, but in round 17 they become 9 and leave it clear. Later entries become 8 in round 17 and
// stay as they are elsewhere. Where a kind is converted, three lines of it are accepted; a fourth
// is converted as well but also prints the error, as {5, 5, 5, 5} giving {5, 10, 10, 10} shows.
INSTANTIATE_TEST_SUITE_P(
    Loading, SplitConversionTest,
    ::testing::Values(
        ConversionCase{"ThreeExits", 3, {0, 5, 4, 5, 5}, {0, 5, 4, 10, 10}, 1, 2, kExitText, false, kExitError},
        ConversionCase{"FourExits", 3, {5, 5, 5, 5}, {5, 10, 10, 10}, 1, 3, kExitText, true, kExitError},
        ConversionCase{
            "EntriesKeptElsewhere", 3, {4, 4, 4, 4, 5}, {4, 4, 4, 4, 5}, 0, 0, kExitText, false, kEntryError},
        ConversionCase{"Round17Entries",
                       17,
                       {4, 4, 4},
                       {4, 8, 8},
                       0,
                       2,
                       "Converting extraneous pit entry split into 'Under bridge split'\n",
                       false,
                       kEntryError},
        ConversionCase{"Round17FourEntries",
                       17,
                       {4, 4, 4, 4},
                       {4, 8, 8, 8},
                       0,
                       3,
                       "Converting extraneous pit entry split into 'Under bridge split'\n",
                       true,
                       kEntryError},
        ConversionCase{"Round17Exits",
                       17,
                       {5, 5, 4},
                       {5, 9, 4},
                       0,
                       1,
                       "Converting extraneous pit exit split into 'Over bridge split'\n",
                       false,
                       kExitError},
        ConversionCase{"Round17FourExits",
                       17,
                       {5, 5, 5, 5},
                       {5, 9, 9, 9},
                       0,
                       3,
                       "Converting extraneous pit exit split into 'Over bridge split'\n",
                       true,
                       kExitError}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST_F(SplitTest, MissingFileRunsWithNoLines) {
  ScopedDebugCapture capture;
  // Built by hand instead of through Load, which would write the file. Init must report the
  // missing file and leave a manager that can still take positions and updates.
  mManager = std::make_unique<SplitManager>();
  mManager->Init();
  EXPECT_NE(capture.Text().find("GamePlayFileMissing:Splits:game/Splits.slt\n"), std::string::npos);
  EXPECT_EQ(mManager->mSplitCount, 0);
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  Move(0, 0.0f, -1.0f);
  Move(0, 0.0f, 1.0f);
  mManager->Update();
  EXPECT_EQ(rec.Count(SPLIT_CROSSED), 0);
}

TEST_F(SplitTest, CountLargerThanTheFileKeepsOnlyWholeRecords) {
  std::vector<uint8_t> bytes = mkdisc::WriteSplits({LineZ0(0), LineZ0(1)});
  // The first four bytes of the file are the line count. A count of 1000 must not make the loader
  // read past the data.
  const int32_t lie = 1000;
  std::memcpy(bytes.data(), &lie, 4);
  bytes.resize(bytes.size() - 8);  // the second record cut short
  LoadBytes(bytes);
  EXPECT_EQ(mManager->mSplitCount, 1);
}

TEST_F(SplitTest, TheGameSplitManagersLinesAreListed) {
  SplitManager* saved = gpSplitLineOwner;
  gpSplitLineOwner = nullptr;
  // Starts at -1 so that the check for 0 proves the count is written even when there is no
  // manager.
  int32_t count = -1;
  EXPECT_EQ(SplitLineList(&count), nullptr);
  EXPECT_EQ(count, 0);
  Load(mkdisc::SampleSplits(false));
  gpSplitLineOwner = mManager.get();
  const SplitRecord* lines = SplitLineList(&count);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(lines[3].mKind, kSplitKindPitEntry);
  EXPECT_EQ(lines[4].mKind, kSplitKindPitExit);
  // Put back before TearDown destroys the manager, so the global does not keep pointing at it.
  gpSplitLineOwner = saved;
}

TEST_F(SplitTest, SampleFileLapsInOrder) {
  // Drive the sample circuit's centre line once round: start, split 1, split 2, start again, each
  // forwards (direction 0: the normals point against the lap).
  Load(mkdisc::SampleSplits(false));
  ASSERT_EQ(mManager->mSplitCount, 5);
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  // Starts 3 units before the start line, so the first step, from -3 to 1, crosses it. Steps of 4
  // stay well inside the 8-unit limit on a move.
  for (float d = -3.0f; d <= c.mLength + 3.0f; d += 4.0f) {
    // A negative distance is wrapped to the end of the lap: -3 becomes the length minus 3.
    const mkdisc::CircuitSample s = c.At(d < 0 ? d + c.mLength : d);
    Move(0, s.mX, s.mZ);
    mManager->Update();
  }
  std::vector<int32_t> kinds;
  for (const auto& sent : rec.Of(SPLIT_CROSSED)) {
    kinds.push_back(AsRecord(sent).mKind);
    EXPECT_EQ(AsRecord(sent).mDirection, 0);  // forwards
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2, 0}));
  // Along the pit lane: the entry of the speed-limit zone, the start/finish line (a lap through
  // the pits is a lap) and the exit of the zone, forwards; backwards the exit line says 1.
  mManager->Reset();
  rec.Clear();
  for (float d = 0.0f; d <= c.mPitLane.back().mDistance; d += 4.0f) {
    const mkdisc::CircuitSample s = c.PitLaneAt(d);
    Move(1, s.mX, s.mZ);
    mManager->Update();
  }
  kinds.clear();
  for (const auto& sent : rec.Of(SPLIT_CROSSED)) {
    kinds.push_back(AsRecord(sent).mKind);
    EXPECT_EQ(AsRecord(sent).mDirection, 0);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{4, 0, 5}));
  mManager->Reset();
  rec.Clear();
  // Backs over the exit line alone, from 5 units behind it in the lane's direction of travel to 5
  // units before it. The Reset above keeps the jump back from the lane's end from being a move.
  for (float d = c.mPitLimitEnd + 5.0f; d >= c.mPitLimitEnd - 5.0f; d -= 2.0f) {
    const mkdisc::CircuitSample s = c.PitLaneAt(d);
    Move(1, s.mX, s.mZ);
    mManager->Update();
  }
  ASSERT_EQ(rec.Count(SPLIT_CROSSED), 1);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mKind, 5);
  EXPECT_EQ(AsRecord(rec.Of(SPLIT_CROSSED)[0]).mDirection, 1);
}

// The pit lines reach across the whole of the lane between the pit wall and the outer barrier: a
// car that runs beside the lane's centre, along the wall or across the garage apron, still comes
// in over the entry line and leaves over the exit line.
TEST_F(SplitTest, ACarAnywhereInThePitLaneCrossesItsEntryAndExitLines) {
  Load(mkdisc::SampleSplits(false));
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  // Metres to the lane's right (away from the track): by the wall, the centre, the apron's back.
  for (float lateral :
       {-mkdisc::kPitLaneHalfWidth + 0.3f, 0.0f, mkdisc::kPitLaneHalfWidth + 3.0f, mkdisc::kPitOuterBarrier - 0.3f}) {
    // Adds the sideways offset to a failure message, as the checks are the same for all four
    // offsets.
    SCOPED_TRACE(lateral);
    // Each run starts without samples, so the return from the exit to the entry is not taken for a
    // move.
    mManager->Reset();
    rec.Clear();
    // Begins 10 units before the limited zone and ends 10 units after it, so that both pit lines
    // lie inside the drive.
    for (float d = c.mPitLimitStart - 10.0f; d <= c.mPitLimitEnd + 10.0f; d += 4.0f) {
      const mkdisc::CircuitSample s = c.PitLaneAt(d);
      // Shifts the point on the lane's centre along its right-hand vector; a negative offset moves
      // it towards the track.
      Move(1, s.mX + s.RightX() * lateral, s.mZ + s.RightZ() * lateral);
      mManager->Update();
    }
    std::vector<int32_t> kinds;
    for (const auto& sent : rec.Of(SPLIT_CROSSED)) kinds.push_back(AsRecord(sent).mKind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{4, 0, 5}));
  }
}

TEST_F(SplitTest, SampleFileDrivenBackwardsCrossesBackwards) {
  Load(mkdisc::SampleSplits(false));
  MessageRecorder rec({{SPLIT_CROSSED, 6}});
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  for (float d = c.mLength + 3.0f; d >= -3.0f; d -= 4.0f) {
    // Wraps at both ends, since this drive begins past the finish: the length plus 3 becomes 3,
    // and -1 becomes the length minus 1.
    const mkdisc::CircuitSample s = c.At(d < 0 ? d + c.mLength : d >= c.mLength ? d - c.mLength : d);
    Move(0, s.mX, s.mZ);
    mManager->Update();
  }
  std::vector<int32_t> kinds;
  for (const auto& sent : rec.Of(SPLIT_CROSSED)) {
    kinds.push_back(AsRecord(sent).mKind);
    // The normals point against the lap, so a car going the wrong way moves along them and reports
    // 1.
    EXPECT_EQ(AsRecord(sent).mDirection, 1);
  }
  // The start line comes first and last, with the two splits between them in reverse order.
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 2, 1, 0}));
}

}  // namespace
