// The weather outlook at the start of a practice, qualifying or warm-up session.
//
// When such a session starts with the player's car in the pit lane, CWeather looks up to an hour
// ahead in the forecast and makes one remark about rain coming or the track drying, sometimes
// followed by a second phrase, and raises PlayerStoppedInPits. Races get no weather remark.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "commentary/commentary_handlers.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CWeather {
 public:
  static constexpr int kMaxCandidates = 11;

  virtual ~CWeather() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();

  CCommentaryUpdate* mpDirector = nullptr;
  CHandler_CAR_UPDATED mCarUpdated;
  CHandler_DYNAMIC_WEATHER_UPDATED mWeatherUpdated;
  CHandler_CAR_STOPPED_IN_PIT mStoppedInPit;
  CHandler_START_OF_SESSION mSessionStart;
  CHandler_LAP_COMPLETED mLapCompleted;
  int32_t raceSession = 0;
  // The weather service's published record (the forecast writes into it too); null without one.
  const WeatherRecord* liveWeather = nullptr;
  int32_t startLevel = 0;
  float startWetness = 0.0f;
  int32_t dryStreakA = 0, dryStreakB = 0;
  int32_t levelRise = 1, wetArrival = 1, dryArrival = 1, steadyWeather = 1, longDryA = 1, longDryB = 1;
  int32_t candidates[kMaxCandidates] = {};
  int32_t candidateCount = 0;

  // The last SessionType seen by any instance; -1 at start.
  static int32_t sLastSessionType;

 private:
  HandlerSet<5> Bindings();
  void PitLaneForecast();
  void AddCandidate(int32_t phrase);
};

}  // namespace GameUpdateCommentary
