/*
 * Connects the commentary director, the slipstream manager and the camera script player to the
 * running game by filling three global callback tables. The callbacks are lambdas without
 * captures, so those that need the game go through one shared pointer, which is stored before the
 * tables are filled. They read the game's state afresh when called, and several turn a bad index
 * or an absent table into 0, false or null. A compile-time check keeps the director's mode numbers
 * equal to the game's.
 */
#include "game/commentary_links.h"

#include <cmath>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "cameras/script_player.h"
#include "commentary/commentary_update.h"
#include "commentary/commentary_world.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/roster_names.h"
#include "game/rules/slipstream.h"
#include "game/sessions/qualify.h"
#include "game/settings_access.h"

namespace {

using namespace GameUpdateCommentary;

// The director names the gameplay modes it tests; they must stay the game's numbers.
constexpr bool SameModes() {
  constexpr int32_t kPairs[][2] = {
      {kModeSplitScreen, GAMEPLAYMODE_SPLITSCREEN},
      {kModeAdvantage, GAMEPLAYMODE_ADVANTAGE},
      {kModeLastManStanding, GAMEPLAYMODE_LASTMANSTANDING},
      {kModeTagTeam, GAMEPLAYMODE_TAGTEAM},
      {kModeTimeChallenge, GAMEPLAYMODE_TIMECHALLENGE},
      {kModeQuickRace, GAMEPLAYMODE_QUICKRACE},
      {kModeOvertakingOnslaught, GAMEPLAYMODE_OVERTAKINGONSLAUGHT},
      {kModeQuickRaceSeason, GAMEPLAYMODE_QUICKRACESEASON},
      {kModeChallenge, GAMEPLAYMODE_CHALLENGE},
      {kModeSingleGp, GAMEPLAYMODE_SINGLEGP},
      {kModeFullGp, GAMEPLAYMODE_FULLGP},
      {kModeCustomGp, GAMEPLAYMODE_CUSTOMGP},
      {kModeTeamMateChallenge, GAMEPLAYMODE_TEAMMATECHALLENGE},
      {kModeTeamDual, GAMEPLAYMODE_TEAMDUAL},
      {kModeDomination, GAMEPLAYMODE_DOMINATION},
  };
  for (const auto& p : kPairs)
    if (p[0] != p[1]) return false;
  return true;
}
// A pair that differs stops the build here. A further mode tested by the director is covered only
// once it has its own row in kPairs.
static_assert(SameModes());

constexpr float kMovingSpeed = 0.1f;  // m/s
constexpr int32_t kSlipstreamPhrase = 278;

Game* gpLinkedGame = nullptr;

}  // namespace

void InstallCommentaryQueries(Game* game) {
  gpLinkedGame = game;
  CommentaryQueries& q = gCommentaryQueries;
  q.mCarInPitLane = [](int32_t car) { return AIIsCarInPitLane(car); };
  q.mGapBetweenCars = [](int32_t a, int32_t b) { return AIGetGapBetweenCars(a, b, 0); };
  q.mTrackLength = [] { return AIGetTrackLength(); };
  q.mCarRacePosition = [](int32_t car) { return AIGetCarRacePosition(car); };
  q.mCarMoving = [](int32_t car) {
    const cAI_Car* c = gAIWorld.GetCar(car);
    // fabs makes a car rolling backwards count as moving: -0.5 passes, while exactly 0.1, or a
    // null car, gives false.
    return c && std::fabs(c->mSpeed) > kMovingSpeed;
  };
  q.mCarOnDryTyres = [](int32_t car) { return !AIIsCarOnWetTyres(car); };
  q.mProjectToTrack = [](float x, float z, float* distance) {
    cAI_TrackPosEntry entry;
    // On failure *distance keeps whatever the caller had in it, so it may be read only after true.
    if (!AIProjectToCentreLine(Vec4{x, 0.0f, z, 1.0f}, nullptr, entry, 1, 0, 0)) return false;
    *distance = entry.mDistance;
    return true;
  };
  q.mSetForecastCertainty = [](float certainty) { gpLinkedGame->mpWeatherManager->mCertainty = certainty; };
  q.mForecast = [](float minutes) -> const WeatherRecord* { return gpLinkedGame->mpWeatherManager->Forecast(minutes); };
  q.mSplitLineCount = [] {
    return gpLinkedGame->mpSplitManager->mpSplits ? gpLinkedGame->mpSplitManager->mSplitCount : 0;
  };
  q.mSplitLine = [](int32_t index, CommSplitLine* out) {
    const SplitManager& s = *gpLinkedGame->mpSplitManager;
    // Valid indices run from 0 to mSplitCount - 1; for others *out isn't written.
    if (!s.mpSplits || index < 0 || index >= s.mSplitCount) return false;
    const SplitRecord& r = s.mpSplits[index];
    *out = CommSplitLine{r.mKind, r.mAX, r.mAZ, r.mBX, r.mBZ};
    return true;
  };
  q.mGameplayMode = [] { return GetGameplayMode(); };
  q.mHasClassification = [] { return gpQualifyPositions != nullptr; };
  q.mClassificationPosition = [](int32_t car) {
    // 0 means no position: either there is no classification or the index isn't a car.
    return gpQualifyPositions && IsCar(car) ? gpQualifyPositions[car].mGridPosition : 0;
  };
  // The replay manager's mode word: 2 and above while a replay plays back.
  q.mReplayMode = [] { return gReplayShared.mMode; };
  q.mTeamCode = [](int32_t team) -> const char* {
    return team >= 0 && team < kTeamCount ? roster::kTeams[team].mCode : nullptr;
  };
  q.mJapaneseRegion = [] { return IsJapaneseRegion(); };
  // Taken from the game's text object, not the setting. A race in the Japanese region sets it to
  // 11 whatever Language holds, so it can differ from the audio language below.
  q.mTextLanguage = [] { return static_cast<int32_t>(gpLinkedGame->mLocaleText.mLanguage); };
  q.mAudioLanguage = [] { return static_cast<int32_t>(SettingU8("Language", 0)); };
  q.mPlannedPitStops = [](int32_t car) { return IsCar(car) ? AIGetPlannedPitStopCount(car) : 0; };
  // The slipstream boost remark: asked only while the playback is idle, said once a sector.
  gSlipstreamQueries.mCommentaryWanted = [](int car) {
    const CCommentaryUpdate& d = *gpLinkedGame->mpCommentary;
    return IsCar(car) && d.CommentaryReady() != 0 && d.mSaidFlags[kSlipstreamPhrase] == 0;
  };
  gSlipstreamQueries.mCommentaryRequest = [](int phrase, int kind, int car) {
    CCommentaryUpdate& d = *gpLinkedGame->mpCommentary;
    CommentaryRequest r = MakeRequest(phrase, kind);
    // The car has to be named before the request is handed over on the next line.
    d.NameCar(r, car);
    d.RequestPhraseIfReady(&r, 1);
  };
  // The camera script's grid walk waits for the director and has it name each grid slot's driver.
  gScriptPlayerQueries.mCommentaryReady = [] {
    // Without a director this reports ready, so the grid walk isn't held up waiting for one.
    return static_cast<s32>(!gpLinkedGame->mpCommentary || gpLinkedGame->mpCommentary->GridWalkReady());
  };
  gScriptPlayerQueries.mAnnounceDriver = [](s32 car) {
    if (gpLinkedGame->mpCommentary) gpLinkedGame->mpCommentary->AnnounceGridDriver(car);
  };
}
