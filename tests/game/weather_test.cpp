// Weather manager: curve evaluation into the record, the time base and its scaling, forecasts,
// the lightning pattern, the file choice (table, quick-race rows) and the no-file behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/file_device.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/progress_block.h"
#include "game/rules/weather.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/weather_writer.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;
using mkdisc::WeatherCurvesContent;

// Every curve flat at the given values (curve 0 through its second array).
WeatherCurvesContent Flat(float values[7]) {
  WeatherCurvesContent w;
  for (int c = 0; c < 7; ++c) {
    w.mCurves[c].mKeyArrayFlag = c == 0 ? 0 : 1;
    // Two equal keys at both ends of the period make interpolation return the same value at every
    // time, so a test can predict the record without knowing the moment of evaluation.
    w.mCurves[c].mKeys = {{0.0f, values[c]}, {1.0f, values[c]}};
    // The 0.5 is the second component of curve 0 and comes back as mCurve0B, while values[0] comes
    // back as mCurve0A.
    if (c == 0) w.mCurves[c].mSecond = {{values[0], 0.5f}, {values[0], 0.5f}};
  }
  return w;
}

// Gives each test a temporary host folder for weather files and a known set of game keys. The
// keys, the gameplay mode and the device prefix are global, so they are saved first and restored
// afterwards.
class WeatherTest : public ::testing::Test {
 public:
  void SetUp() override {
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    mHost = std::make_unique<testsupport::HostFolder>();
    // Values are saved by position, so TearDown must walk the same names in the same order.
    // Changing one list without the other would restore values into the wrong keys.
    for (const char* k : {"SessionType", "RoundNumber", "WeatherState", "WeatherCondition"})
      mSaved32.push_back(Key<int32_t>(k));
    for (const char* k : {"GameType", "PlayerCount", "RaceLength", "Weather"}) mSaved8.push_back(Key<uint8_t>(k));
    mSavedMode = GetGameplayMode();
    Key<int32_t>("SessionType") = 2;
    Key<int32_t>("WeatherState") = 0;
    Key<uint8_t>("GameType") = 0;
    Key<uint8_t>("PlayerCount") = 2;
    Key<uint8_t>("RaceLength") = 5;
  }
  void TearDown() override {
    // Tests that finish with their manager themselves leave the pointer null, hence the check. The
    // manager goes before the host folder it loaded from.
    if (mManager) mManager->Clean();
    mManager.reset();
    mHost.reset();
    int i = 0;
    for (const char* k : {"SessionType", "RoundNumber", "WeatherState", "WeatherCondition"})
      Key<int32_t>(k) = mSaved32[i++];
    i = 0;
    for (const char* k : {"GameType", "PlayerCount", "RaceLength", "Weather"}) Key<uint8_t>(k) = mSaved8[i++];
    SetGameplayMode(mSavedMode);
    // Clears bytes 72 to 79 of the save record, which include the progress word the quick-race
    // test writes at 76, so that progress does not carry over into later tests.
    std::memset(ZethSaveGameRecord() + 72, 0, 8);
    SetFileDevicePrefix(mPrefix.c_str());
  }
  // Writes the curves under every table name, so whichever variant is drawn loads them.
  void WriteAll(const WeatherCurvesContent& w) {
    for (const std::string& p : mkdisc::SampleWeatherFilePaths()) mHost->Write(p, mkdisc::WriteWeatherCurves(w));
  }
  // Init chooses and loads the file, so the keys, the gameplay mode and the files on the host must
  // be in place before this is called.
  void Start() {
    mManager = std::make_unique<CWEATHER_MANAGER>();
    mManager->Init();
  }
  void RaceTime(float t) {
    float record[3] = {t, 0.0f, 0.0f};  // the race time record: time, rate, step
    gpMessageChains->ExecuteChain(RACE_TIME_UPDATED, record);
  }
  static WeatherRecord AsRecord(const MessageRecorder::Sent& s) {
    WeatherRecord r;
    // Copies the whole record out of the recorded words. The recorder must have been told to keep
    // enough of them; the callers ask for 20 words, which is 80 bytes.
    std::memcpy(&r, s.mWords.data(), sizeof r);
    return r;
  }

  std::unique_ptr<testsupport::HostFolder> mHost;
  std::unique_ptr<CWEATHER_MANAGER> mManager;
  std::string mPrefix;
  std::vector<int32_t> mSaved32;
  std::vector<uint8_t> mSaved8;
  int32_t mSavedMode = 0;
};

TEST_F(WeatherTest, CurveValuesToRecordFields) {
  // Rain and cloud are stored inverted: a curve value of 0.06 gives rain 0.94, and 0.2 gives cover
  // 0.8. Rain 0.04 would give 0.96 but is expected as a full 1.0. Covers of 0.8, 0.6 and 0.5 fall
  // into grades 2, 1 and 0.
  struct Case {
    float rain, cloud;
    float rainAmount, cover;
    int32_t grade;
  } cases[] = {
      {0.04f, 0.2f, 1.0f, 0.8f, 2},
      {0.06f, 0.4f, 0.94f, 0.6f, 1},
      {0.5f, 0.5f, 0.5f, 0.5f, 0},
  };
  for (const Case& c : cases) {
    // The position in the array is the curve number: 1 is rain, 2 light, 3 cloud and 5 wetness.
    // Wetness is inverted too, so 0.9 reads back as 0.1.
    float v[7] = {0.7f, c.rain, 0.3f, c.cloud, 0.25f, 0.9f, 0.125f};
    WriteAll(Flat(v));
    Start();
    MessageRecorder rec({{DYNAMIC_WEATHER_UPDATED, 20}});
    mManager->Update();
    ASSERT_EQ(rec.Count(DYNAMIC_WEATHER_UPDATED), 1);
    const WeatherRecord r = AsRecord(rec.Of(DYNAMIC_WEATHER_UPDATED)[0]);
    EXPECT_EQ(r.mWeatherState, 0);
    EXPECT_FLOAT_EQ(r.mCurve0A, 0.7f);
    EXPECT_FLOAT_EQ(r.mCurve0B, 0.5f);
    EXPECT_NEAR(r.mRain, c.rainAmount, 1e-6f);
    EXPECT_NEAR(r.mCloudCover, c.cover, 1e-6f);
    EXPECT_EQ(r.mCloudGrade, c.grade);
    EXPECT_FLOAT_EQ(r.mLightLevel, 0.3f);
    EXPECT_FLOAT_EQ(r.mCurve4, 0.25f);
    EXPECT_NEAR(r.mWetness, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(r.mCurve6, 0.125f);
    EXPECT_EQ(r.mCurve1EndTime, 3600);  // end key at 1.0 of a 3600 s period
    EXPECT_EQ(r.mCurve3EndTime, 3600);
    EXPECT_EQ(r.mEvalTime, 1);  // weather time 0 - 1 s, never before 1 s
    mManager->Clean();
    mManager.reset();
  }
}

TEST_F(WeatherTest, InterpolatesAndLeavesDefaultsOutsideTheKeys) {
  WeatherCurvesContent w = mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kDry, 0);
  w.mCurves[2].mKeys = {{0.0f, 0.0f}, {0.5f, 1.0f}};  // light rises over the first half, then nothing
  w.mCurves[1].mHeaderA = 3.0f;
  w.mCurves[1].mHeaderB = 4.0f;
  WriteAll(w);
  Start();
  mManager->mWeatherTime = 901.0f;
  // 900 of 3600 s is 0.25, halfway between the keys at 0 and 0.5, so a light rising from 0 to 1
  // stands at 0.5.
  const WeatherRecord* r = mManager->Forecast(0.0f);  // evaluates at 900 s: u = 0.25
  EXPECT_FLOAT_EQ(r->mLightLevel, 0.5f);
  EXPECT_EQ(r->mEvalTime, 900);
  EXPECT_FLOAT_EQ(r->mCurve1A, 3.0f);
  EXPECT_FLOAT_EQ(r->mCurve1B, 4.0f);
  // The record persists between evaluations and a curve past its last key leaves its field alone.
  // Without this reset the 0.5 from the forecast above would still be there.
  mManager->mRecord = WeatherRecordDefaults(0);
  mManager->mWeatherTime = 2701.0f;  // u = 0.75, after the last key
  r = mManager->Forecast(0.0f);
  EXPECT_FLOAT_EQ(r->mLightLevel, 1.0f);
}

TEST_F(WeatherTest, ForecastIsClampedAndBlurred) {
  WriteAll(mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kVariable, 0));
  Start();
  mManager->mWeatherTime = 100.0f;
  EXPECT_EQ(mManager->Forecast(0.0f)->mEvalTime, 99);
  // The argument is in minutes: 100 + 30 * 60 - 1 = 1899. Asking for 120 minutes would give 7299
  // and is held to the end time of 3600, and a time that would fall below 1 is raised to 1.
  EXPECT_EQ(mManager->Forecast(30.0f)->mEvalTime, 1899);
  EXPECT_EQ(mManager->Forecast(120.0f)->mEvalTime, 3600);  // at most the end time
  mManager->mWeatherTime = 0.5f;
  EXPECT_EQ(mManager->Forecast(0.0f)->mEvalTime, 1);
  // Certainty 0.5 for 30 minutes: span 900 s, t in [100 + 1800 - 1801, 100 + 1800 - 1801 + 1800].
  mManager->mWeatherTime = 100.0f;
  mManager->mCertainty = 0.5f;
  // The spread is drawn at random, so the bounds are checked over many draws instead of one exact
  // time.
  for (int i = 0; i < 50; ++i) {
    const int32_t t = mManager->Forecast(30.0f)->mEvalTime;
    EXPECT_GE(t, 99);
    EXPECT_LE(t, 1899 + 900);
  }
  // A lowered certainty lasts only until the next tick, which sets it back to 1.
  mManager->Update();
  EXPECT_EQ(mManager->mCertainty, 1.0f);
}

TEST_F(WeatherTest, TimeBaseRealTimeInPracticeScaledInARace) {
  WriteAll(mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kDry, 0));
  struct Case {
    int32_t session;
    // In a race the weather runs faster by the full lap count over the chosen length. A 60-lap
    // circuit at length 5 would give a scale of 12, so 10 s of racing would move the weather by
    // 120 s. The end time is also doubled to 7200 s.
    float scale, end;
  } cases[] = {{2, 1.0f, 3600.0f}, {5, static_cast<float>(GetCircuitRaceLaps()) / 5.0f, 7200.0f}};
  for (const Case& c : cases) {
    Key<int32_t>("SessionType") = c.session;
    Start();
    EXPECT_FLOAT_EQ(mManager->mTimeScale, c.scale);
    EXPECT_EQ(mManager->mEndTime, c.end);
    RaceTime(40.0f);
    mManager->Update();
    EXPECT_EQ(mManager->mWeatherTime, 0.0f);  // not started
    // The session start does not set the origin itself; the next update takes the current race
    // time, 40, as zero. Race time 50 therefore counts as 10 s, and the huge time that follows
    // stops at the end time.
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    mManager->Update();  // takes the start time 40
    EXPECT_EQ(mManager->mWeatherTime, 0.0f);
    RaceTime(50.0f);
    mManager->Update();
    EXPECT_FLOAT_EQ(mManager->mWeatherTime, std::fmin(10.0f * c.scale, c.end));
    RaceTime(1.0e6f);
    mManager->Update();
    EXPECT_EQ(mManager->mWeatherTime, c.end);
    mManager->Clean();
    mManager.reset();
  }
}

// The flash rule computed independently from its definition.
float ExpectedFlash(float s) {
  const int n = static_cast<int>(s);
  if (n % 7 != 0) return 0.0f;
  // The hash works on the bit pattern of the float, not its value, so the copy is needed. Of the
  // 256 possible bytes, the 63 from 193 upwards give a flash.
  const float x = static_cast<float>(n) * 3.1415927f;
  uint32_t bits, sbits;
  std::memcpy(&bits, &x, 4);
  std::memcpy(&sbits, &s, 4);
  const uint32_t b = ((bits * 69069u + 41u) >> 8) & 0xFF;
  if (b < 193) return 0.0f;
  // The XOR touches only the low five bits, so a byte of at least 193 can fall no lower than 192,
  // the one value the second check rejects. At a quarter second past a whole one, as used below,
  // those bits of s are zero and the byte is unchanged.
  const uint32_t b2 = b ^ (sbits & 31);
  if (b2 < 193) return 0.0f;
  // The flash is brightest as the second begins and fades until it ends. With b2 = 200 and a
  // quarter second gone, h is 0.75 and the result is 201 * 0.75 / 255, about 0.59.
  const float h = 1.0f - (s - n);
  return (b2 * h + h) / 255.0f;
}

TEST_F(WeatherTest, LightningOnlyInStormsOnMultiplesOfSeven) {
  float storm[7] = {1.0f, 0.1f, 0.5f, 0.1f, 1.0f, 0.5f, 1.0f};  // rain 0.9, cloud 0.9
  WriteAll(Flat(storm));
  Start();
  int flashes = 0;
  for (int sec = 1; sec < 3000; ++sec) {
    mManager->mWeatherTime = static_cast<float>(sec) + 1.25f;  // evaluates at sec + 0.25
    const WeatherRecord* r = mManager->Forecast(0.0f);
    const float s = static_cast<float>(sec) + 0.25f;
    EXPECT_FLOAT_EQ(r->mFlash, ExpectedFlash(s)) << sec;
    EXPECT_EQ(r->mFlash, r->mFlashLight);
    if (sec % 7 != 0) EXPECT_EQ(r->mFlash, 0.0f) << sec;
    if (r->mFlash > 0.0f) ++flashes;
  }
  // Guards against a pattern that never fires, which would agree with the formula on zeros alone.
  EXPECT_GT(flashes, 0);  // the pattern does fire somewhere
  mManager->Clean();
  mManager.reset();
  // Only the rain curve differs from the storm, so rain alone decides the result. Just the
  // multiples of seven are visited, since other seconds have no flash even in a storm.
  float dry[7] = {1.0f, 0.5f, 0.5f, 0.1f, 1.0f, 0.5f, 1.0f};  // rain 0.5: never
  WriteAll(Flat(dry));
  Start();
  for (int sec = 7; sec < 3000; sec += 7) {
    mManager->mWeatherTime = static_cast<float>(sec) + 1.25f;
    EXPECT_EQ(mManager->Forecast(0.0f)->mFlash, 0.0f);
  }
}

TEST_F(WeatherTest, NoFileSendsDefaultsEveryTick) {
  struct Case {
    int32_t state;
    // State 255 must load nothing even though files are present, and its defaults are those for
    // state -1.
    bool writeFiles;
    int32_t recordState;
  } cases[] = {{0, false, 0}, {255, true, -1}};  // the missing file first: the second case writes them
  for (const Case& c : cases) {
    if (c.writeFiles) WriteAll(mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kWet, 0));
    Key<int32_t>("WeatherState") = c.state;
    Start();
    EXPECT_EQ(mManager->mpImage, nullptr);
    MessageRecorder rec({{DYNAMIC_WEATHER_UPDATED, 20}});
    for (int i = 0; i < 3; ++i) mManager->Update();
    ASSERT_EQ(rec.Count(DYNAMIC_WEATHER_UPDATED), 3);
    const WeatherRecord r = AsRecord(rec.Of(DYNAMIC_WEATHER_UPDATED)[2]);
    const WeatherRecord d = WeatherRecordDefaults(c.recordState);
    // The comparison covers each byte of the third message, so a default that drifted from tick to
    // tick would show.
    EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);
    mManager->Clean();
    mManager.reset();
  }
}

TEST_F(WeatherTest, CutShortFileKeepsTheCurvesThatFit) {
  float v[7] = {1.0f, 0.5f, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f};
  std::vector<uint8_t> bytes = mkdisc::WriteWeatherCurves(Flat(v));
  // Curves 0 and 1 are 64 and 48 + 16 bytes; cut into curve 2's keys.
  bytes.resize(16 + 44 + 4 + 32 + 44 + 4 + 16 + 44 + 8);
  mManager = std::make_unique<CWEATHER_MANAGER>();
  // The bytes go straight to the parser, without Init or a file. A curve whose data runs past the
  // given size gets -1 for its keys, and evaluation then skips it while the earlier curves still
  // work.
  mManager->Parse(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_GE(mManager->mCurves[1].mKeys, 0);
  EXPECT_EQ(mManager->mCurves[2].mKeys, -1);
  mManager->mWeatherTime = 100.0f;
  const WeatherRecord* r = mManager->Forecast(0.0f);
  EXPECT_FLOAT_EQ(r->mRain, 0.5f);
  EXPECT_FLOAT_EQ(r->mLightLevel, 1.0f);  // curve 2 did not fit: its default stays
}

TEST_F(WeatherTest, QuickRaceRowAndProgress) {
  // Every quick-race file carries its row's index as curve 1's header value A.
  for (int row = 0; row < 18; ++row) {
    WeatherCurvesContent w = mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kDry, 0);
    w.mCurves[1].mHeaderA = static_cast<float>(row);
    mHost->Write(std::string("weather/QR/") + QuickRaceWeatherTable[row].mFileName + ".qzw",
                 mkdisc::WriteWeatherCurves(w));
  }
  SetGameplayMode(GAMEPLAYMODE_QUICKRACE);
  Key<uint8_t>("PlayerCount") = 1;
  Key<int32_t>("RoundNumber") = 10;
  Key<int32_t>("WeatherState") = 1;
  Start();
  ASSERT_NE(mManager->mpImage, nullptr);
  EXPECT_EQ(mManager->mHeaderA, 10.0f);  // "silv"
  EXPECT_EQ(Key<uint8_t>("Weather"), 2);
  // Only the low byte is compared. The choice is written back to the game keys, while the
  // manager's own copy keeps the 1 it started with.
  EXPECT_EQ(Key<int32_t>("WeatherState") & 0xFF, 2);
  EXPECT_EQ(Key<int32_t>("WeatherCondition") & 0xFF, 2);
  EXPECT_EQ(mManager->mWeatherState, 1);  // the manager keeps what it read
  mManager->Clean();
  mManager.reset();
  // With progress in the save the row is drawn: over several races, other rows appear.
  const uint32_t progress = 1;
  std::memcpy(ZethSaveGameRecord() + 76, &progress, 4);
  std::set<float> rows;
  for (int i = 0; i < 40; ++i) {
    // Each start rewrites this key, as checked above, so it is set again to give all 40 races the
    // same starting state.
    Key<int32_t>("WeatherState") = 1;
    Start();
    rows.insert(mManager->mHeaderA);
    mManager->Clean();
    mManager.reset();
  }
  EXPECT_GT(rows.size(), 1u);
}

TEST_F(WeatherTest, TableFileForTwoPlayers) {
  // Two players in a normal game: "weather//<table name>.qzw"; a dry choice only loads Dry files.
  WeatherCurvesContent w = mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kDry, 0);
  w.mCurves[1].mHeaderA = 7.0f;
  // All five variants carry the same marker, 7, so the drawn variant does not matter. Only the Dry
  // folder is filled, so choosing another kind would leave mpImage null.
  for (int v = 1; v <= 5; ++v) {
    char p[64];
    std::snprintf(p, sizeof p, "weather/Dry/Dry_%02d.qzw", v);
    mHost->Write(p, mkdisc::WriteWeatherCurves(w));
  }
  Key<int32_t>("WeatherState") = 0;
  Start();
  ASSERT_NE(mManager->mpImage, nullptr);
  EXPECT_EQ(mManager->mHeaderA, 7.0f);
}

}  // namespace
