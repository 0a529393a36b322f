/*
 * Turns the forecast into at most one weather remark, plus a possible follow-up, when a session
 * starts. Reset stores cloud grade and rain as the baseline; a start-of-session message later
 * makes Update run the forecast scan, which collects candidate phrases by comparing coming records
 * with that baseline and draws one. The arrival flags and dry streaks last until Reset, so a
 * further scan without it starts with some of them already used up.
 */
#include "commentary/weather_remarks.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

int32_t CWeather::sLastSessionType = -1;

namespace {

enum WeatherPhrase : int32_t {
  kDryingFollowUp = 356,
  kRainFollowUp = 358,
  kHeavyWeatherComing = 359,  // also: the track drying out
  kCloudsGathering = 360,
  kLongDrySpell = 361,
  kSteadyWeather2 = 362,
  kRainSoon = 366,
  kRainLater = 367,
  kRainWithinTheHour = 368,
  kSteadyWeather1 = 370,
  kSteadyWeather3 = 371,
  kLongClearSpell = 372,
};

// Rain between the two limits, such as 0.25, counts as neither wet nor dry, so a slight drop below
// 0.3 is not announced as drying.
constexpr float kWetTrack = 0.3f;
constexpr float kDryTrack = 0.2f;
constexpr int32_t kHeavyLevel = 2;
constexpr int32_t kStreakMinutes = 60;
constexpr int32_t kForecastStep = 5;

}  // namespace

HandlerSet<5> CWeather::Bindings() {
  return {{{START_OF_SESSION, &mSessionStart},
           {CAR_STOPPED_IN_PIT, &mStoppedInPit},
           {CAR_UPDATED, &mCarUpdated},
           {DYNAMIC_WEATHER_UPDATED, &mWeatherUpdated},
           {LAP_COMPLETED, &mLapCompleted}}};
}

void CWeather::Init(CCommentaryUpdate* director) {
  Bindings().Chain();
  mpDirector = director;
  Reset();
}

void CWeather::Reset() {
  mSessionStart.mReceived = 0;
  mStoppedInPit.mReceived = 0;
  mCarUpdated.ClearAll();
  mWeatherUpdated.mReceived = 0;
  mLapCompleted.mReceived = 0;
  liveWeather = World::Forecast(1.0f);
  // Grade and rain are copied by value because later Forecast calls write into the same record,
  // while the scan still needs the starting values.
  startLevel = liveWeather ? liveWeather->mCloudGrade : 0;
  startWetness = liveWeather ? liveWeather->mRain : 0.0f;
  levelRise = wetArrival = dryArrival = steadyWeather = longDryA = longDryB = 1;
  dryStreakA = dryStreakB = 0;
  candidateCount = 0;
  for (int32_t& c : candidates) c = kNoPhrase;
}

void CWeather::Clean() { Bindings().Unchain(); }

void CWeather::Update() {
  const int32_t s = mpDirector->mSessionType;
  if (s < kSessionFreePractice) return;
  if (s <= kSessionWarmUp) {
    raceSession = 0;
  } else {
    if (s == kSessionRace) raceSession = 1;
    return;
  }
  // The first tick of a new session type only records it. A pending start message stays set and is
  // handled on the next tick.
  if (sLastSessionType != s) {
    sLastSessionType = s;
    return;
  }
  if (mSessionStart.mReceived) {
    PitLaneForecast();
    mSessionStart.mReceived = 0;
  }
}

void CWeather::AddCandidate(int32_t phrase) {
  if (candidateCount < kMaxCandidates) candidates[candidateCount++] = phrase;
}

void CWeather::PitLaneForecast() {
  candidateCount = 0;
  // Update clears the start message even after this return, so a car that starts outside the pit
  // lane gets no outlook later.
  if (!World::CarInPitLane(mpDirector->mPlayerCar)) return;
  if (liveWeather && liveWeather->mRain > kWetTrack) {
    for (int32_t m = kForecastStep; m <= kStreakMinutes; m += kForecastStep) {
      const WeatherRecord* f = World::Forecast(static_cast<float>(m));
      if (!f) break;
      liveWeather = f;
      if (levelRise && startLevel < kHeavyLevel && f->mCloudGrade == kHeavyLevel) {
        AddCandidate(f->mRain > kWetTrack ? kHeavyWeatherComing : kCloudsGathering);
        levelRise = 0;
      }
      if (wetArrival && startWetness == 0.0f && f->mRain > kWetTrack) {
        // The first wet look fixes the phrase: minute 20 gives kRainSoon, 25 gives
        // kRainWithinTheHour and 45 gives kRainLater.
        AddCandidate(m <= 20 ? kRainSoon : m <= 40 ? kRainWithinTheHour : kRainLater);
        wetArrival = 0;
      }
      if (dryArrival && startWetness > kWetTrack && f->mRain < kDryTrack) {
        AddCandidate(kHeavyWeatherComing);
        dryArrival = 0;
      }
      if (steadyWeather && f->mCurve1EndTime == 0 && f->mCurve1B == 100.0f) {
        constexpr int32_t kSteady[3] = {kSteadyWeather1, kSteadyWeather2, kSteadyWeather3};
        AddCandidate(kSteady[World::Random() % 3]);
        steadyWeather = 0;
      }
      if (longDryA && startLevel == kHeavyLevel && f->mCloudCover >= 2.0f && f->mRain == 0.0f) {
        dryStreakA += kForecastStep;
        // Starting from zero, all twelve looks of 5 minutes must match to reach 60; one miss
        // leaves the streak at 55.
        if (dryStreakA == kStreakMinutes) AddCandidate(kLongDrySpell);
      }
      if (longDryB && startLevel == 0 && f->mCloudCover == 0.0f && f->mRain == 0.0f) {
        dryStreakB += kForecastStep;
        if (dryStreakB == kStreakMinutes) AddCandidate(kLongClearSpell);
      }
    }
    if (candidateCount > 0) {
      const int32_t chosen = candidates[World::Random() % candidateCount];
      CommentaryRequest r = MakeRequest(chosen);
      mpDirector->RequestPhrase(&r, 1);
      int32_t follow = kNoPhrase;
      if (chosen == kHeavyWeatherComing || chosen == kRainSoon || chosen == kRainWithinTheHour) follow = kRainFollowUp;
      if (chosen == kSteadyWeather2 || chosen == kRainLater || chosen == kSteadyWeather3) follow = kDryingFollowUp;
      // kCloudsGathering, kSteadyWeather1 and the two long spells have no follow-up.
      if (follow != kNoPhrase) {
        r = MakeRequest(follow);
        mpDirector->RequestPhrase(&r, 1);
      }
    }
  }
  DebugPrintf("***** STOPPED IN PITS *****\n");
  // Raised for a car in the pit lane whether or not a remark was found.
  PlayerStoppedInPits = 1;
}

}  // namespace GameUpdateCommentary
