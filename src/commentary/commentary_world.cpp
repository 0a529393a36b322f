/*
 * Answers the director's questions about the rest of the game by forwarding World calls to
 * function pointers in one shared table. A null entry yields a fixed neutral value, so callers
 * need no null checks of their own. The clock and random functions bypass the table and use the
 * kernel's game task and the C library. Nothing is cached here, so refilling the table changes the
 * next answer.
 */
#include "commentary/commentary_world.h"

#include <cstdlib>
#include <cstring>

#include "core/game_limits.h"
#include "core/kernel.h"

int32_t PlayerStoppedInPits = 0;
int32_t RaceStartFlag = 0;

namespace GameUpdateCommentary {

CommentaryQueries gCommentaryQueries;

namespace {
const CommentaryQueries& Q() { return gCommentaryQueries; }
// Without a position query every car reports this value, so two cars then compare as equal in
// rank.
constexpr int32_t kLastPosition = kCarCount;
constexpr int32_t kGrandPrixRounds = 17;
}  // namespace

namespace World {

bool CarInPitLane(int32_t car) { return Q().mCarInPitLane && Q().mCarInPitLane(car); }
float GapBetweenCars(int32_t a, int32_t b) { return Q().mGapBetweenCars ? Q().mGapBetweenCars(a, b) : 0.0f; }
float TrackLength() { return Q().mTrackLength ? Q().mTrackLength() : 0.0f; }
int32_t CarRacePosition(int32_t car) { return Q().mCarRacePosition ? Q().mCarRacePosition(car) : kLastPosition; }
bool CarMoving(int32_t car) { return Q().mCarMoving && Q().mCarMoving(car); }
// Inverted against its neighbours because the neutral answer is true: a null entry short-circuits
// to dry tyres.
bool CarOnDryTyres(int32_t car) { return !Q().mCarOnDryTyres || Q().mCarOnDryTyres(car); }
int32_t PlannedPitStops(int32_t car) { return Q().mPlannedPitStops ? Q().mPlannedPitStops(car) : 0; }
bool ProjectToTrack(float x, float z, float* distance) {
  return Q().mProjectToTrack && Q().mProjectToTrack(x, z, distance);
}
const WeatherRecord* Forecast(float minutes) {
  if (!Q().mForecast) return nullptr;
  // Must precede the query, which has to run under full certainty. It has its own null check, so a
  // table with only a forecast entry still answers.
  if (Q().mSetForecastCertainty) Q().mSetForecastCertainty(1.0f);
  return Q().mForecast(minutes);
}
int32_t SplitLineCount() { return Q().mSplitLineCount ? Q().mSplitLineCount() : 0; }
bool SplitLine(int32_t index, CommSplitLine* out) { return Q().mSplitLine && Q().mSplitLine(index, out); }
int32_t GameplayMode() { return Q().mGameplayMode ? Q().mGameplayMode() : kModeNone; }
bool HasClassification() { return Q().mHasClassification && Q().mHasClassification(); }
int32_t ClassificationPosition(int32_t car) {
  return Q().mClassificationPosition ? Q().mClassificationPosition(car) : 0;
}
int32_t CustomChampionshipRounds() {
  return Q().mCustomChampionshipRounds ? Q().mCustomChampionshipRounds() : kGrandPrixRounds;
}
const char* TeamCode(int32_t team) { return Q().mTeamCode ? Q().mTeamCode(team) : nullptr; }
int32_t ReplayMode() { return Q().mReplayMode ? Q().mReplayMode() : 0; }
bool JapaneseRegion() { return Q().mJapaneseRegion && Q().mJapaneseRegion(); }
int32_t TextLanguage() { return Q().mTextLanguage ? Q().mTextLanguage() : kLanguageEnglish; }
// The fallback is a setting and not a constant, so without the entry audio and text language can
// still differ.
int32_t AudioLanguage() { return Q().mAudioLanguage ? Q().mAudioLanguage() : SettingU8("Language", kLanguageEnglish); }

int32_t Tick() { return Kernel::GetTickCount(kKernelTaskGame); }
float Now() { return Kernel::GetTime(kKernelTaskGame); }
float TimeStep() { return Kernel::GetTimeStep(kKernelTaskGame); }
int32_t Random() { return std::rand(); }

}  // namespace World

}  // namespace GameUpdateCommentary
