// Fixtures of the commentary tests: a director on its own settings keys, a fake world behind the
// query table, a game clock that the test steps, and recorders of what the director sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commentary/commentary_update.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/message_kernel.h"

namespace commtest {

using namespace GameUpdateCommentary;

// Records every message of one id with the first `words` words of its record.
class Recorder : public MESSAGE_HANDLER {
 public:
  Recorder(int id, int words);
  ~Recorder() override;
  void Handle(void* record) override;
  int Count() const { return static_cast<int>(mRecords.size()); }
  std::vector<std::vector<int32_t>> mRecords;
  int mId, mWords;
};

// The requests the director sent, in order.
class RequestRecorder : public MESSAGE_HANDLER {
 public:
  RequestRecorder();
  ~RequestRecorder() override;
  void Handle(void* record) override;
  std::vector<int32_t> Phrases() const;
  bool Has(int32_t phrase) const;
  const CommentaryRequest* Find(int32_t phrase) const;
  void Clear() { mRequests.clear(); }
  std::vector<CommentaryRequest> mRequests;
};

// A world the topics can read: per-car answers that the tests set.
struct FakeWorld {
  bool mInPitLane[kCarCount] = {};
  bool mMoving[kCarCount] = {};
  bool mDryTyres[kCarCount];
  int32_t mRacePosition[kCarCount];
  int32_t mPitStops[kCarCount] = {};
  float mDistance[kCarCount] = {};  // along the track, for the gaps
  float mTrackLength = 3000.0f;
  int32_t mGameplayMode = kModeFullGp;
  int32_t mReplayMode = 0;
  int32_t mClassification[kCarCount] = {};  // 1-based, 0 not classified
  bool mHasClassification = true;
  int32_t mTextLanguage = 0;
  int32_t mAudioLanguage = 0;
  bool mJapanese = false;
  int32_t mCustomRounds = 10;
  std::vector<CommSplitLine> mSplits;
  std::map<int, WeatherRecord> mForecast;  // by whole minutes; missing minutes give mDefault
  WeatherRecord mDefaultWeather{};
  WeatherRecord mPublished{};
  std::vector<float> mForecastMinutes;
  float mCertainty = 0.0f;
  FakeWorld();
};
extern FakeWorld* gpWorld;

// The settings the director and its topics read.
struct Settings {
  int32_t mGameState = 0;
  int32_t mSessionType = kSessionRace;
  int32_t mRoundNumber = 3;
  uint8_t mChampionshipRound = 3;
  uint8_t mRaceLength = 10;
  uint8_t mGameType = 0;
  uint8_t mPlayerCount = 1;
  int32_t mWeatherCondition = 0;
  uint8_t mFlags = 1;
  uint8_t mFuelDepletion = 0;
  uint8_t mLanguage = 0;
};

// The test roster's code of a seat: its team's letters "T00" .. "T10" and the seat digit.
std::string CarCode(int32_t seat);

// The line-up's records are core's LineupRecord.
using ::LineupRecord;

class DirectorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Settings changed after SetUp take effect at the next ReInit or tick, as in the game.
  void Init();
  // Init, the line-up of seat order, one tick, and the playback idle.
  void InitRacing();
  // One game tick: the clock advances, then the director updates.
  void Tick(int count = 1);
  // Game ticks pass without a director update (the director runs only in some ticks).
  void Age(int count) { gKernelClock.mCounts[kKernelTaskGame - 1] += count; }
  void Send(int id, void* record = nullptr) { gpMessageChains->ExecuteChain(id, record); }
  template <typename T>
  void SendRecord(int id, T record) {
    gpMessageChains->ExecuteChain(id, &record);
  }
  void SendWords(int id, std::initializer_list<int32_t> words);
  void Ready(int32_t value) { SendRecord(READY_FOR_COMMENTARY, CommentaryReadyRecord{value}); }
  // A panel of the type, sent now (its rows zero unless filled by `fill`).
  void Panel(int32_t type, void (*fill)(InfoPanelData&) = nullptr);
  void PanelWith(const InfoPanelData& panel) {
    gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, const_cast<InfoPanelData*>(&panel));
  }
  // The 22 cars in seat order ("T001" .. "T102"), so car n holds seat n.
  void SendLineup();
  // Makes `car` the player's car (GAME_STATE_CAR_TYPE {car, 1}).
  void SetPlayer(int32_t car);
  // A drivers' standings panel listing the cars in this order with these points.
  static InfoPanelData StandingsPanel(int32_t type, const std::vector<std::pair<int32_t, int32_t>>& rows);

  ScopedDebugCapture mDebug;
  FakeWorld mWorld;
  Settings mSettings;
  CCommentaryUpdate* mpDirector = nullptr;
  RequestRecorder* mpRequests = nullptr;
  Recorder* mpStops = nullptr;
  std::vector<LineupRecord> mLineup;
};

}  // namespace commtest
