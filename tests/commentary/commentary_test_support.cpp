/*
 * Runs a commentary director against a world that the test controls. SetUp clears the shared
 * globals, registers the settings, sets the game clock and points the query table at a FakeWorld,
 * then creates the director and its recorders. The queries read the world at the moment of the
 * call, so a test changes an answer just by writing to mWorld. Input reaches the director as
 * messages and clock ticks, and its output is caught from the message chains. Init is a separate
 * step, so settings can be changed before it.
 */
#include "tests/commentary/commentary_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data_log.h"
#include "core/kernel.h"

namespace commtest {

// Points at the running test's mWorld between SetUp and TearDown and is null otherwise. The
// queries use it unchecked, so they may run only in that span.
FakeWorld* gpWorld = nullptr;

// Chained for as long as the object lives; the destructor needs the same id to unchain it.
Recorder::Recorder(int id, int words) : mId(id), mWords(words) { gpMessageChains->ChainHandler(id, this); }
Recorder::~Recorder() { gpMessageChains->UnchainHandler(mId, this); }
void Recorder::Handle(void* record) {
  // Starts as zeros, so a message without a record is still counted and stored as zeros. A record
  // that is given must hold at least mWords words.
  std::vector<int32_t> words(mWords);
  if (record && mWords > 0) std::memcpy(words.data(), record, sizeof(int32_t) * mWords);
  mRecords.push_back(words);
}

RequestRecorder::RequestRecorder() { gpMessageChains->ChainHandler(COMMENTARY_SOUND, this); }
RequestRecorder::~RequestRecorder() { gpMessageChains->UnchainHandler(COMMENTARY_SOUND, this); }
// Copies the request, since the sender's record may not outlive the call; the record must not be
// null.
void RequestRecorder::Handle(void* record) { mRequests.push_back(*static_cast<const CommentaryRequest*>(record)); }
std::vector<int32_t> RequestRecorder::Phrases() const {
  std::vector<int32_t> out;
  for (const auto& r : mRequests) out.push_back(r.mPhraseId);
  return out;
}
bool RequestRecorder::Has(int32_t phrase) const { return Find(phrase) != nullptr; }
// Returns the first match. The pointer leads into mRequests and is no longer good after another
// request arrives or after Clear.
const CommentaryRequest* RequestRecorder::Find(int32_t phrase) const {
  for (const auto& r : mRequests)
    if (r.mPhraseId == phrase) return &r;
  return nullptr;
}

FakeWorld::FakeWorld() {
  for (int i = 0; i < kCarCount; ++i) {
    mDryTyres[i] = true;
    // Places count from 1, because the queries answer 0 for something that is not a car.
    mRacePosition[i] = i + 1;
    mClassification[i] = i + 1;
  }
}

namespace {

// The test roster's team letters: team t is "Ttt".
constexpr const char* kTeamLetters[kTeamCount] = {"T00", "T01", "T02", "T03", "T04", "T05",
                                                  "T06", "T07", "T08", "T09", "T10"};

void InstallFakeWorld() {
  CommentaryQueries& q = gCommentaryQueries;
  // Emptied first, so no query set by an earlier test survives.
  q = CommentaryQueries{};
  q.mCarInPitLane = [](int32_t car) { return IsCar(car) && gpWorld->mInPitLane[car]; };
  q.mGapBetweenCars = [](int32_t a, int32_t b) {
    if (!IsCar(a) || !IsCar(b)) return 0.0f;
    const float l = gpWorld->mTrackLength;
    // How far b is ahead of a, taken the shorter way round the lap. With 3000 m, a at 2900 and b
    // at 100, the difference -2800 becomes +200.
    float gap = gpWorld->mDistance[b] - gpWorld->mDistance[a];
    if (gap > l / 2) gap -= l;
    if (gap < -l / 2) gap += l;
    return gap;
  };
  q.mTrackLength = [] { return gpWorld->mTrackLength; };
  q.mCarRacePosition = [](int32_t car) { return IsCar(car) ? gpWorld->mRacePosition[car] : 0; };
  q.mCarMoving = [](int32_t car) { return IsCar(car) && gpWorld->mMoving[car]; };
  // Unlike the other car queries, an invalid car gets a true answer here.
  q.mCarOnDryTyres = [](int32_t car) { return !IsCar(car) || gpWorld->mDryTyres[car]; };
  q.mPlannedPitStops = [](int32_t car) { return IsCar(car) ? gpWorld->mPitStops[car] : 0; };
  // The fake track runs along x.
  q.mProjectToTrack = [](float x, float, float* distance) {
    *distance = x;
    return true;
  };
  q.mSetForecastCertainty = [](float c) { gpWorld->mCertainty = c; };
  q.mForecast = [](float minutes) -> const WeatherRecord* {
    gpWorld->mForecastMinutes.push_back(minutes);
    // Looked up by whole minutes with the fraction dropped, so 7.9 finds the entry for 7.
    const auto it = gpWorld->mForecast.find(static_cast<int>(minutes));
    gpWorld->mPublished = it != gpWorld->mForecast.end() ? it->second : gpWorld->mDefaultWeather;
    // The same buffer is handed out every time, so the next forecast overwrites the one a caller
    // still holds.
    return &gpWorld->mPublished;
  };
  q.mSplitLineCount = [] { return static_cast<int32_t>(gpWorld->mSplits.size()); };
  q.mSplitLine = [](int32_t i, CommSplitLine* out) {
    // On a bad index the output is left untouched.
    if (i < 0 || i >= static_cast<int32_t>(gpWorld->mSplits.size())) return false;
    *out = gpWorld->mSplits[i];
    return true;
  };
  q.mGameplayMode = [] { return gpWorld->mGameplayMode; };
  q.mHasClassification = [] { return gpWorld->mHasClassification; };
  q.mClassificationPosition = [](int32_t car) { return IsCar(car) ? gpWorld->mClassification[car] : 0; };
  q.mCustomChampionshipRounds = [] { return gpWorld->mCustomRounds; };
  q.mReplayMode = [] { return gpWorld->mReplayMode; };
  q.mJapaneseRegion = [] { return gpWorld->mJapanese; };
  q.mTextLanguage = [] { return gpWorld->mTextLanguage; };
  q.mAudioLanguage = [] { return gpWorld->mAudioLanguage; };
  q.mTeamCode = [](int32_t team) -> const char* {
    return team >= 0 && team < kTeamCount ? kTeamLetters[team] : nullptr;
  };
}

}  // namespace

void DirectorTest::SetUp() {
  // Chains and log are emptied before anything is registered or chained, so the test starts
  // without leftovers.
  gpMessageChains->Clear();
  gpDataLog->Reset();
  Settings& s = mSettings;
  gpDataLog->Register("GameState", &s.mGameState, DataLogType::State);
  gpDataLog->Register("SessionType", &s.mSessionType, DataLogType::State);
  gpDataLog->Register("RoundNumber", &s.mRoundNumber, DataLogType::Int32);
  gpDataLog->Register("ChampionshipRound", &s.mChampionshipRound, DataLogType::UInt8);
  gpDataLog->Register("RaceLength", &s.mRaceLength, DataLogType::UInt8);
  gpDataLog->Register("GameType", &s.mGameType, DataLogType::UInt8);
  gpDataLog->Register("PlayerCount", &s.mPlayerCount, DataLogType::UInt8);
  gpDataLog->Register("WeatherCondition", &s.mWeatherCondition, DataLogType::Int32);
  gpDataLog->Register("Flags", &s.mFlags, DataLogType::UInt8);
  gpDataLog->Register("FuelDepletion", &s.mFuelDepletion, DataLogType::UInt8);
  gpDataLog->Register("Language", &s.mLanguage, DataLogType::UInt8);
  // The clock starts at 100 s with 24 ticks a second.
  gKernelClock.mCounts[kKernelTaskGame - 1] = 0;
  gKernelClock.mTimes[kKernelTaskGame - 1] = 100.0f;
  gKernelClock.mSteps[kKernelTaskGame - 1] = 1.0f / 24.0f;
  gpWorld = &mWorld;
  InstallFakeWorld();
  // The values from here to playerOffenceSaid are globals outside the director, so a new director
  // alone would not reset them.
  CWeather::sLastSessionType = -1;
  DriverTableFresh = TeamTableFresh = 1;
  EndRaceWaitTicks = 0;
  PlayerStoppedInPits = 0;
  RaceStartFlag = 0;
  gCommReInitHandler.mFlag = 0;
  tickPriority = 0;
  playerOffenceSaid = 0;
  mpDirector = new CCommentaryUpdate;
  mpRequests = new RequestRecorder;
  mpStops = new Recorder(STOP_COMMENTARY, 0);
  // One row more than there are cars: the last one, with driver -1 and the code "END", closes the
  // list.
  for (int i = 0; i <= kCarCount; ++i) {
    LineupRecord r{};
    r.mDriverNumber = i < kCarCount ? i : -1;
    const std::string code = i < kCarCount ? CarCode(i) : "END";
    // Copied without its terminator; the zeroed record supplies it.
    std::memcpy(r.mCarCode, code.c_str(), code.size());
    mLineup.push_back(r);
  }
}

// Two seats to a team: seat 17 is team 8, second car, "T082". The seat must lie in 0 to 21, as it
// indexes the letters unchecked.
std::string CarCode(int32_t seat) { return std::string(kTeamLetters[seat / 2]) + static_cast<char>('1' + seat % 2); }

void DirectorTest::TearDown() {
  // Cleaning needs an initialised director, so a test that cleans inside a loop calls Init once
  // more at its end. The recorders go next, while the chains they leave still exist.
  mpDirector->Clean();
  delete mpStops;
  delete mpRequests;
  delete mpDirector;
  gpMessageChains->Clear();
  gCommentaryQueries = CommentaryQueries{};
  gpWorld = nullptr;
}

void DirectorTest::Init() { mpDirector->Init(); }

void DirectorTest::InitRacing() {
  Init();
  SendLineup();
  Tick();
  Ready(1);
}

void DirectorTest::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    // The clock moves before the update, so the director sees the new tick's time.
    gKernelClock.mCounts[kKernelTaskGame - 1] += 1;
    gKernelClock.mTimes[kKernelTaskGame - 1] += gKernelClock.mSteps[kKernelTaskGame - 1];
    mpDirector->Update();
  }
}

void DirectorTest::SendWords(int id, std::initializer_list<int32_t> words) {
  std::vector<int32_t> record(words);
  // Padded with zeros to at least 32 words, so a handler that reads a longer record than the test
  // spelled out stays inside the buffer.
  record.resize(std::max<size_t>(record.size(), 32), 0);
  gpMessageChains->ExecuteChain(id, record.data());
}

void DirectorTest::Panel(int32_t type, void (*fill)(InfoPanelData&)) {
  InfoPanelData panel{};
  panel.mType = type;
  if (fill) fill(panel);
  PanelWith(panel);
}

void DirectorTest::SendLineup() { gpMessageChains->ExecuteChain(DRIVER_LINEUP, mLineup.data()); }

void DirectorTest::SetPlayer(int32_t car) { SendWords(GAME_STATE_CAR_TYPE, {car, 1}); }

InfoPanelData DirectorTest::StandingsPanel(int32_t type, const std::vector<std::pair<int32_t, int32_t>>& rows) {
  InfoPanelData panel{};
  panel.mType = type;
  PanelStandingsRecord standings{};
  // Rows not listed name no driver.
  for (PanelStandingsEntry& e : standings.mEntries) e = {-1, 0};
  // The caller may list no more rows than the panel has entries.
  for (size_t i = 0; i < rows.size(); ++i) standings.mEntries[i] = {rows[i].first, rows[i].second};
  WritePanelBody(panel, standings);
  return panel;
}

}  // namespace commtest
