/*
 * Chooses a weather curve file for the session, reads it into byte offsets and turns the race
 * clock into a weather record sent on every update. Init hooks the message handlers and then runs
 * Reset, which settles the time scale and the length of the weather period before it loads and
 * parses. The start and race-time handlers write straight into the manager through pointers, and
 * the next Update picks the values up. The curve entries point into the image held by mFile, so
 * they mean nothing once that resource is closed.
 */
#include "game/rules/weather.h"

#include <cstdlib>
#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/progress_block.h"
#include "game/settings_access.h"
#include "platform/ee/clock.h"
#include "platform/ee/rand.h"

// The third column is not purely variable weather: over the 15 rows it names a Var file nine
// times, a Dry file three times and a Wet file three times. State 2 with variant 5, for example,
// loads "Dry/Dry_01".
const char* const WeatherFileTable[15][3] = {
    {"Dry/Dry_01", "Wet/Wet_01", "Var/Var_01"}, {"Dry/Dry_02", "Wet/Wet_02", "Var/Var_02"},
    {"Dry/Dry_03", "Wet/Wet_03", "Var/Var_03"}, {"Dry/Dry_04", "Wet/Wet_04", "Var/Var_04"},
    {"Dry/Dry_05", "Wet/Wet_05", "Var/Var_05"}, {"Dry/Dry_01", "Wet/Wet_01", "Dry/Dry_01"},
    {"Dry/Dry_02", "Wet/Wet_02", "Wet/Wet_02"}, {"Dry/Dry_03", "Wet/Wet_03", "Var/Var_03"},
    {"Dry/Dry_04", "Wet/Wet_04", "Wet/Wet_04"}, {"Dry/Dry_05", "Wet/Wet_05", "Var/Var_05"},
    {"Dry/Dry_01", "Wet/Wet_01", "Var/Var_01"}, {"Dry/Dry_02", "Wet/Wet_02", "Dry/Dry_02"},
    {"Dry/Dry_03", "Wet/Wet_03", "Wet/Wet_03"}, {"Dry/Dry_04", "Wet/Wet_04", "Dry/Dry_04"},
    {"Dry/Dry_05", "Wet/Wet_05", "Var/Var_05"},
};

// A chosen row supplies both the file and the state written to the settings, so the two must agree
// within each row.
const QuickRaceWeatherRow QuickRaceWeatherTable[18] = {
    {0, 0, 1, "track04"}, {1, 0, 0, "track04"},  {2, 0, 1, "track07"},  {3, 2, 1, "track05"},  {4, 1, 1, "track06"},
    {5, 0, 0, "track17"}, {6, 2, 1, "track12"},  {7, 2, 0, "track11"},  {8, 2, 1, "track10"},  {9, 0, 1, "track08"},
    {10, 2, 2, "silv"},   {11, 0, 1, "track09"}, {12, 2, 2, "hock"},    {13, 0, 1, "track13"}, {14, 0, 1, "track15"},
    {15, 2, 2, "monz"},   {16, 2, 0, "track14"}, {17, 2, 1, "track16"},
};

// An n of zero or less gives 0 instead of a modulo by zero. The reseeding also restarts the
// sequence that Forecast draws from, because both use the same rand().
int32_t WeatherRandom(int32_t n) {
  srand(ee::GetCpuCycleCount() * 0x87654321u);
  return n > 0 ? rand() % n : 0;
}

// EvaluateCurve writes a field only when it finds a matching pair of keys, so these values are
// also what an empty or truncated curve shows. Without curve 2, for instance, the light level
// stays 1.
WeatherRecord WeatherRecordDefaults(int32_t weatherState) {
  WeatherRecord r{};
  r.mWeatherState = weatherState;
  r.mCurve0A = 1.0f;
  r.mCurve0B = 1.0f;
  r.mCurve1B = 1.0f;
  r.mLightLevel = 1.0f;
  r.mCurve4 = 1.0f;
  r.mCurve6 = 1.0f;
  return r;
}

void CWEATHER_SESSIONHANDLER::Handle(void* record) {
  if (record) mRemaining = ReadRecord<SessionTimeRemainingRecord>(record).mRemaining;
}
// The record is ignored because this message can be sent with a null one, as the challenge session
// does.
void CWEATHER_SESSIONSTARTHANDLER::Handle(void*) {
  if (mpStarted) *mpStarted = 1;
}
void CWEATHER_RACETIMEHANDLER::Handle(void* record) {
  if (record && mpRaceTime) *mpRaceTime = ReadRecord<RaceTimeRecord>(record).mTime;
}

namespace {
// Record i of an array at a byte offset of the image (the parse has checked that it fits).
template <typename T>
T RecordAt(const uint8_t* image, int64_t offset, int32_t i = 0) {
  // Copying the bytes works at any alignment, which a cast of the image pointer to T would not.
  T v;
  std::memcpy(&v, image + offset + static_cast<int64_t>(sizeof(T)) * i, sizeof v);
  return v;
}
}  // namespace

// The handlers keep pointers to members of this very object, which is why the class cannot be
// copied.
CWEATHER_MANAGER::CWEATHER_MANAGER() : mRecord(WeatherRecordDefaults(-1)) {
  mSessionStartHandler.mpStarted = &mSessionStarted;
  mRaceTimeHandler.mpRaceTime = &mRaceTime;
}

void CWEATHER_MANAGER::Init() {
  gpMessageChains->ChainHandler(SESSION_TIME_REMAINING, &mSessionHandler);
  gpMessageChains->ChainHandler(START_OF_SESSION, &mSessionStartHandler);
  gpMessageChains->ChainHandler(RACE_TIME_UPDATED, &mRaceTimeHandler);
  Reset();
}

void CWEATHER_MANAGER::Reset() {
  mWeatherState = SettingExists("WeatherState") ? SettingS8("WeatherState", -1) : -1;
  mSessionStarted = 0;
  mSessionKind = CurrentSessionType();
  mTimeScale = 1.0f;
  // With 60 circuit laps and a RaceLength of 6 the scale is 10, so 720 s of race clock cover the
  // whole 7200 s period.
  if (mSessionKind == SessionType::RACE || AttractDemoActive != 0) {
    int32_t length = SettingU8("RaceLength", 1);
    if (length == 0) length = 1;  // a zero length would scale by infinity
    mTimeScale = static_cast<float>(GetCircuitRaceLaps()) / static_cast<float>(length);
  }
  mEndTime = mSessionKind == SessionType::RACE ? kRaceEndTime : kSessionEndTime;
  mStartTime = -1.0f;
  mPrevRaceTime = mCurRaceTime = mRaceTimeDiff = mWeatherTime = 0.0f;
  mRaceTime = 0.0f;
  mRecord = WeatherRecordDefaults(mWeatherState);
  mCertainty = 1.0f;
  // The old image pointer is dropped before ChooseAndLoad closes its file, so a load that fails
  // leaves no image rather than a dangling one.
  mpImage = nullptr;
  mImageSize = 0;
  for (CurveEntry& c : mCurves) c = CurveEntry{};
  mHeaderA = 0.0f;
  mHeaderB = 1.0f;
  ChooseAndLoad();
  if (mpImage) Parse(mpImage, mImageSize);
}

void CWEATHER_MANAGER::ChooseAndLoad() {
  if (mFile.mpData) {  // nothing to close when no file was loaded
    mFile.Close();
    mFile.mpData = nullptr;
  }
  // This comes before the quick-race choice, so those modes also need a valid WeatherState to get
  // any file, although their row then replaces it in the settings.
  if (mWeatherState < 0) return;
  // Only states 0-2 name a column; anything else loads nothing rather than reading past the table.
  if (mWeatherState > 2) return;
  const int32_t mode = GetGameplayMode();
  // A challenge takes variant 0 every time, so repeated attempts meet the same curves.
  const int32_t variant = mode == GAMEPLAYMODE_CHALLENGE ? 0 : WeatherRandom(15);
  const int32_t round = SettingU8("RoundNumber", 0);
  // The rows are ordered by round; a round without a row takes row 0 rather than reading past the table.
  const QuickRaceWeatherRow* row = &QuickRaceWeatherTable[round < 18 ? round : 0];
  const uint8_t gameType = SettingU8("GameType", 0);
  const uint8_t players = SettingU8("PlayerCount", 1);
  const char* name = WeatherFileTable[variant][mWeatherState];
  char path[96];
  bool quickRace = false;
  if (gameType == 4 || (gameType == 0 && players >= 2)) {
    FormatString(path, "%s//%s%s", "weather", name, ".qzw");
  } else if (gameType == 0 && players == 1 &&
             (mode == GAMEPLAYMODE_QUICKRACE || mode == GAMEPLAYMODE_OVERTAKINGONSLAUGHT ||
              mode == GAMEPLAYMODE_QUICKRACESEASON)) {
    bool draw = row->mRandomise == 1;
    if (row->mRandomise == 2) {
      const uint8_t* save = ZethSaveGameRecord();
      uint32_t a, b;
      std::memcpy(&a, save + 72, sizeof a);
      std::memcpy(&b, save + 76, sizeof b);
      draw = a + b != 0;
    }
    if (draw) row = &QuickRaceWeatherTable[WeatherRandom(18)];
    quickRace = true;
  } else if (gameType == 6) {
    row = &QuickRaceWeatherTable[WeatherRandom(18)];
    quickRace = true;
  } else {
    FormatString(path, "%s/%s%s", "weather", name, ".qzw");
  }
  if (quickRace) {
    FormatString(path, "%s/QR/%s%s", "weather", row->mFileName, ".qzw");
    // The settings take the row's state before the file is opened, so they change even when the
    // open fails.
    const auto state = static_cast<uint8_t>(row->mWeatherState);
    SetSettingU8("Weather", state);
    SetSettingU8("WeatherState", state);
    SetSettingU8("WeatherCondition", state);
  }
  if (mFile.Open(path) > 0 && mFile.mpData) {
    mpImage = static_cast<const uint8_t*>(mFile.mpData);
    mImageSize = mFile.GetSize();
  }
}

// Walks the blocks and tracks in file order, checking each size before reading. The image is not
// copied and has to outlive the manager's use of it.
void CWEATHER_MANAGER::Parse(const uint8_t* image, int32_t size) {
  mpImage = image;
  mImageSize = size;
  for (CurveEntry& c : mCurves) c = CurveEntry{};
  // The position is 64 bits wide because a key count near the int32 limit times 8 bytes would
  // overflow 32 bits and slip past the size checks.
  int64_t at = kFileHeaderBytes;
  for (int curve = 0; curve < kCurves; ++curve) {
    if (at + kCurveBlockBytes > size) return;
    const auto block = static_cast<int32_t>(at);
    const auto header = RecordAt<WeatherCurveBlock>(image, block);
    const int32_t flag = header.mKeyArrayFlag;
    const int32_t tracks = header.mTrackCount;
    if (curve == 1) {
      mHeaderA = header.mHeaderA;
      mHeaderB = header.mHeaderB;
    }
    at += kCurveBlockBytes;
    CurveEntry entry;
    entry.mBlock = block;
    // One entry per curve: with several tracks the last one parsed is the one evaluated.
    for (int32_t t = 0; t < tracks; ++t) {
      constexpr int64_t kCountBytes = sizeof(WeatherTrackKeyCount);
      if (at + kCountBytes > size) return;
      const WeatherTrackKeyCount n = RecordAt<WeatherTrackKeyCount>(image, at);
      if (n < 0) return;
      const int64_t keysBytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(WeatherCurveKey));
      // With flag 0 a track of 3 keys needs 4 + 24 * 2 = 52 bytes; with another flag it needs 28.
      const int64_t need = kCountBytes + keysBytes * (flag == 0 ? 2 : 1);
      if (at + need > size) return;
      entry.mTrackIndex = t;
      entry.mKeyCount = n;
      entry.mKeys = static_cast<int32_t>(at + kCountBytes);
      entry.mSecond = flag == 0 ? static_cast<int32_t>(at + kCountBytes + keysBytes) : -1;
      at += need;
    }
    // The entry is stored only after all its tracks fit, so a curve with a truncated last track is
    // dropped as a whole.
    if (tracks >= 1) mCurves[curve] = entry;
  }
}

void CWEATHER_MANAGER::Update() {
  if (mpImage) {
    mPrevRaceTime = mCurRaceTime;
    mCurRaceTime = mRaceTime;
    mRaceTimeDiff = mCurRaceTime - mPrevRaceTime;
  }
  if (mSessionStarted) {
    // -1 marks a start not yet taken. The first update after the session start stores the current
    // race time, so the weather time begins at 0.
    if (mStartTime == -1.0f) mStartTime = mCurRaceTime;
    mWeatherTime = (mCurRaceTime - mStartTime) * mTimeScale;
    if (mWeatherTime < 0.0f) mWeatherTime = 0.0f;
    if (mWeatherTime > mEndTime) mWeatherTime = mEndTime;
  } else {
    mWeatherTime = 0.0f;
    mStartTime = -1.0f;
  }
  mRecord = WeatherRecordDefaults(mWeatherState);
  mCertainty = 1.0f;
  Forecast(0.0f);
  gpMessageChains->ExecuteChain(DYNAMIC_WEATHER_UPDATED, &mRecord);
}

// With 5 minutes and a certainty of 0.5, span is 150 and width 301, so the evaluated time lies
// between 1 s before and 299 s after the current weather time. Update sets the certainty back to
// 1, so a caller has to set its own before each call.
WeatherRecord* CWEATHER_MANAGER::Forecast(float minutes) {
  if (!mpImage) return &mRecord;
  const float span = 60.0f * minutes * (1.0f - mCertainty);
  const float width = 2.0f * span + 1.0f;
  int32_t spread = static_cast<int32_t>(width);
  if (spread < 1) spread = 1;  // a negative horizon or certainty above 1 must not divide by zero
  float t = mWeatherTime + 60.0f * minutes - width + static_cast<float>(rand() % spread);
  // A time of 0 would match no segment when the first key is at 0, since EvaluateCurve needs a key
  // strictly before it.
  if (t < 1.0f) t = 1.0f;
  if (t > mEndTime) t = mEndTime;
  for (int curve = 0; curve < kCurves; ++curve) EvaluateCurve(curve, t);
  Lightning(t);
  mRecord.mWeatherState = mWeatherState;
  mRecord.mCurve1A = mHeaderA;
  mRecord.mCurve1B = mHeaderB;
  mRecord.mEvalTime = static_cast<int32_t>(t);
  return &mRecord;
}

// Interpolates linearly in the first segment that holds t. With keys (0.25, 0.4) and (0.75, 0.8)
// and t at half the period, f is 0.5 and v is 0.6. Outside all segments the record is left as it
// was.
void CWEATHER_MANAGER::EvaluateCurve(int curve, float t) {
  CurveEntry& c = mCurves[curve];
  if (c.mKeys < 0) return;
  const float u = t / mEndTime;
  for (int32_t j = 0; j + 1 < c.mKeyCount; ++j) {
    const auto k0 = RecordAt<WeatherCurveKey>(mpImage, c.mKeys, j);
    const auto k1 = RecordAt<WeatherCurveKey>(mpImage, c.mKeys, j + 1);
    const float t0 = k0.mTime, t1 = k1.mTime;
    // This also skips two keys at the same time, so t1 - t0 below is greater than zero.
    if (!(t0 < u && u <= t1)) continue;
    if (curve == 0) {
      if (c.mSecond < 0) return;
      const float d = t1 - t0;
      const float f = (u - t0) / (d > 0.001f || d < -0.001f ? d : 0.001f);
      const auto p0 = RecordAt<WeatherCurveFactors>(mpImage, c.mSecond, j);
      const auto p1 = RecordAt<WeatherCurveFactors>(mpImage, c.mSecond, j + 1);
      mRecord.mCurve0A = p0.mA + (p1.mA - p0.mA) * f;
      mRecord.mCurve0B = p0.mB + (p1.mB - p0.mB) * f;
      return;
    }
    const float f = (u - t0) / (t1 - t0);
    const float v0 = k0.mValue, v1 = k1.mValue;
    const float v = v0 + (v1 - v0) * f;
    const auto endKeySeconds = static_cast<int32_t>(t1 * mEndTime);
    switch (curve) {
      case 1:
        // The curve stores the inverse of rain: 0.2 gives 0.8, and 0.05 or less counts as full
        // rain.
        mRecord.mRain = v > 0.05f ? 1.0f - v : 1.0f;
        mRecord.mCurve1EndTime = endKeySeconds;
        break;
      case 2:
        mRecord.mLightLevel = v;
        break;
      case 3:
        mRecord.mCloudCover = 1.0f - v;
        mRecord.mCloudGrade = mRecord.mCloudCover > 0.75f ? 2 : mRecord.mCloudCover > 0.5f ? 1 : 0;
        mRecord.mCurve3EndTime = endKeySeconds;
        break;
      case 4:
        mRecord.mCurve4 = v;
        break;
      case 5:
        mRecord.mWetness = 1.0f - v;
        break;
      default:
        mRecord.mCurve6 = v;
        break;
    }
    return;
  }
}

// Derives the flash from the time alone, without rand(), so the same t gives the same flash. It
// runs after the curves because it reads the rain and cloud cover they write.
void CWEATHER_MANAGER::Lightning(float t) {
  mRecord.mFlash = 0.0f;
  mRecord.mFlashLight = 0.0f;
  // Dividing the scale out again ties the flashes to race seconds, however short the race is.
  const float s = t / mTimeScale;
  const auto n = static_cast<int32_t>(s);
  if (n % 7 != 0 || !(mRecord.mRain > 0.75f) || !(mRecord.mCloudCover > 0.75f)) return;
  const float x = static_cast<float>(n) * 3.1415927f;
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint32_t b = ((bits * 69069u + 41u) >> 8) & 0xFFu;
  if (b < 193) return;
  uint32_t sBits;
  std::memcpy(&sBits, &s, sizeof sBits);
  // b is fixed for the whole second, while the low bits of s vary within it and make the flash
  // flicker. The XOR touches only the low five bits, so b2 stays at 192 or above and only 192
  // itself is rejected.
  const uint32_t b2 = b ^ (sBits & 0x1Fu);
  if (b2 < 193) return;
  // h falls from 1 towards 0 within the second: b2 = 255 at h = 0.5 gives 128 / 255, about 0.5.
  const float h = 1.0f - (s - static_cast<float>(n));
  mRecord.mFlash = mRecord.mFlashLight = (static_cast<float>(b2) * h + h) / 255.0f;
}

// Undoes Init, then drops the image pointer and the curve offsets, which refer to the closed file.
void CWEATHER_MANAGER::Clean() {
  gpMessageChains->UnchainHandler(SESSION_TIME_REMAINING, &mSessionHandler);
  gpMessageChains->UnchainHandler(START_OF_SESSION, &mSessionStartHandler);
  gpMessageChains->UnchainHandler(RACE_TIME_UPDATED, &mRaceTimeHandler);
  if (mFile.mpData) {  // nothing to close when no file was loaded
    mFile.Close();
    mFile.mpData = nullptr;
  }
  mpImage = nullptr;
  mImageSize = 0;
  for (CurveEntry& c : mCurves) c = CurveEntry{};
  mRecord = WeatherRecordDefaults(mWeatherState);
}
