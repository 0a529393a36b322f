/*
 * Fills the tables of functions through which the on-screen display, the pause menu and the
 * information panel read the game, and converts the game's records into the display's own structs.
 * InstallOSDWiring stores the functions; they look up the game's objects when they are called, so
 * the tables can be filled before a game exists, and many of them fall back to a neutral value
 * when a manager or record is missing. A few entries carry word back from the display, such as the
 * request for a fade reset. The display's render modules are registered last, directly with the
 * render world.
 */
#include "main/app/osd_wiring.h"

#include <algorithm>

#include "ai/ai_world.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "cameras/camera_manager.h"
#include "cameras/camera_words.h"
#include "core/data_log.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/breakaway.h"
#include "game/rules/game_breakers.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/pit_interaction.h"
#include "game/sessions/qualify.h"
#include "game/sessions/session_common.h"
#include "input/controller_assignment.h"
#include "input/pad_manager.h"
#include "render/engine/render_root.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_managers.h"
#include "render/osd/osd_modules.h"
#include "render/osd/osd_queries.h"
#include "render/osd/pause_menu.h"
#include "render/scene/fade_render.h"
#include "replay/replay_manager.h"

// The trace loop below writes kPitTraceCells cells into each row: a shorter row would be overrun,
// and a longer one would keep a tail that is never filled.
static_assert(sizeof(InfoPanelPitStop::mSamples[0]) / sizeof(float) == kPitTraceCells);

// The output is reset before anything else, so when no stop is active the caller gets false and a
// clean struct instead of the previous stop's figures.
bool CopyPitStopGuidance(const InteractivePitResults& in, InfoPanelPitStop* out) {
  *out = {};
  out->mActive = in.mActive;
  if (!in.mActive) return false;
  out->mSpeedA = in.mCurrentSpeed;
  out->mSpeedB = in.mPanelValue;
  // A zone's excess word is its fraction while the car is in it and a speed difference after it.
  auto fraction = [](float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; };
  // The clamp keeps the progress within 0 to 1 once the word has turned into a speed difference:
  // 0.4 stays 0.4, 12 becomes 1 and -3 becomes 0.
  out->mProgress[0] = fraction(in.mSpeedLimitExcess);
  out->mProgress[1] = fraction(in.mBoxApproachExcess);
  // Row 0 is the speed-limit zone and row 1 the box approach, the same indices as in mProgress.
  for (int i = 0; i < kPitTraceCells; ++i) {
    out->mSamples[0][i] = in.mSpeedLimitTrace[i];
    out->mSamples[1][i] = in.mBoxApproachTrace[i];
  }
  // Results and times are paired by index, so a phase moved in one array has to move in the other
  // as well.
  const int32_t results[5] = {in.mSpeedLimitWithin, in.mBoxApproachWithin, in.mTurnCorrect, in.mGearUpDone,
                              in.mStallArm};
  const float times[5] = {in.mSpeedLimitScore, in.mBoxApproachScore, in.mTurnReaction, in.mGearUpReaction,
                          in.mAccelerateDelay};
  // The total starts from the elapsed time and the loop adds the five charges: 4000 with 100.5,
  // 250, 0, 300.25 and 50 makes 4700.75.
  float total = static_cast<float>(in.mElapsed);
  for (int i = 0; i < 5; ++i) {
    out->mPhaseResult[i] = results[i];
    out->mPhaseTime[i] = times[i];
    total += times[i];
  }
  // The cast drops the fraction, so 4700.75 is stored as 4700.
  out->mTotal = static_cast<int32_t>(total);
  return true;
}

namespace {

// Flattens a lap into four words in a fixed order: start stamp, first split, second split, lap
// time. Running, previous and best laps, of a car or of the session, share this layout, so a
// change of order here reaches all of them.
void CopyLap(const LapTimes& lap, int32_t out[4]) {
  out[0] = lap.mStartStamp;
  out[1] = lap.mSplit1;
  out[2] = lap.mSplit2;
  out[3] = lap.mLapTime;
}

// The index is tested before the record table is read, and a car without a record is refused. On
// false the output is left as the caller had it.
bool CarTiming(int32_t car, OSDCarTiming* out) {
  if (car < 0 || car >= kCarCount || !gpCarTimingRecords[car]) return false;
  const CarTimingRecord& r = *gpCarTimingRecords[car];
  out->mRunningLapTime = r.mRunningLapTime;
  // The counter is the number of line crossings, taken over without any adjustment.
  out->mLapCounter = r.mLineCrossings;
  CopyLap(r.mCurrentLap, out->mSplits);
  CopyLap(r.mPreviousLap, out->mLastLap);
  for (int i = 0; i < 4; ++i) out->mBestSectors[i] = r.mBestSectors[i];
  CopyLap(r.mBestLap, out->mBestLap);
  out->mSection = r.mLapState;
  out->mFlags = r.mLapFlags;
  out->mSecondFlags = r.mPreviousLapFlags;
  return true;
}

// Without a session clock record nothing is written and no failure is returned, so the caller must
// set up the struct beforehand.
void SessionTiming(OSDSessionTiming* out) {
  const SessionClockRecord* s = gpSessionClockRecord;
  if (!s) return;
  CopyLap(s->mSessionBest, out->mFastest);
  CopyLap(s->mPreviousSessionBest, out->mPreviousFastest);
  out->mFastestCar = s->mFastestCar;
  out->mFastestLapNumber = s->mFastestCarLaps;
  out->mTimeRemaining = s->mTimeRemaining;
  out->mClock = s->mClockSinceReset;
}

// The line-up is the roster array DRIVER_LINEUP delivered, ended by a negative driver number.
const RosterRecord* LineupEntry(const void* lineup, int32_t car) {
  const auto* r = static_cast<const RosterRecord*>(lineup);
  // The match is on the driver number, not on the place in the array. A null line-up skips the
  // loop, and the car count bounds the search when no negative number ends it. With no match the
  // result is null.
  for (int i = 0; r && i < kCarCount && r[i].mDriverNumber >= 0; ++i)
    if (r[i].mDriverNumber == car) return &r[i];
  return nullptr;
}

// The party modes' tables. The tag-team legs are the team members' turns, each leg's time the
// member's lap time; the totals show their times once the race has finished.
bool PartyTables(OSDPartyTables* out) {
  *out = {};
  const GameplayModesRecorded& rec = GetGameplayModesRecorded();
  for (int j = 0; j < kPlayerCount; ++j) {
    const int32_t car = gGameplayModeState.mHumanCars[j];
    // This may not be a valid car index, which is why it is checked again before the lap table is
    // read below.
    out->mHumanCars[j] = car;
    out->mScores[j] = GetPlayerScore(j);
    for (int i = 0; i < kOSDAdvantageRounds; ++i) out->mAdvantageTimes[j][i] = gAdvantageState.mResults[j][i];
    const TagTeamEntry& team = gTagTeamState[j];
    // The leg count is held to what the display has room for, while the loop after it copies every
    // leg slot. The reader must go by the count to know which times belong to a member.
    out->mTagLegs[j] = std::clamp(team.mMemberCount, 0, kOSDTagTeamLegs);
    for (int i = 0; i < kOSDTagTeamLegs; ++i) out->mTagLegTimes[j][i] = team.mAverageLap[i];
    out->mTagTotals[j] = team.mTotalTime;
    out->mCarLaps[j] = car >= 0 && car < kCarCount ? rec.mCompletedLaps[car] : 0;
    out->mEliminationLap[j] = gEliminationState.mFinalLaps[j];
  }
  out->mAdvantageRound = gAdvantageState.mRoundIndex;
  out->mResultSwitch = gGameplayModeState.mRaceFinished;
  out->mRaceLaps = gGameplayModeState.mRaceLaps;
  out->mStartingPlayers = GetStartingPlayerCount();
  out->mLastStanding = IsLastPlayerStanding() ? 1 : 0;
  // The reverse of mHumanCars: for every car, the player index the game gives it, so the display
  // can go from a car to its player without a search.
  for (int car = 0; car < kCarCount; ++car) out->mPlayerIndexOfCar[car] = GetPlayerIndexOfCar(car);
  return true;
}

// The four words are grid position, previous grid position, best lap and previous best lap. The
// table is fetched from the data log on each call, and false leaves the output untouched when the
// log has no such entry or the car is out of range.
bool QualifyPosition(int32_t car, uint32_t out[4]) {
  const auto* e = static_cast<const QualifyPositionEntry*>(gpDataLog->Get("QUALIFY_POSITIONS"));
  if (!e || car < 0 || car >= kCarCount) return false;
  out[0] = static_cast<uint32_t>(e[car].mGridPosition);
  out[1] = static_cast<uint32_t>(e[car].mPreviousGridPosition);
  out[2] = e[car].mBestLap;
  out[3] = e[car].mPreviousBestLap;
  return true;
}

// The breakaway manager's letterbox level 0-1: its first excitement level, which rises while one of
// its moments runs (the final straight, the start grid, a game breaker's pre-roll), holds through a
// game breaker's later stages (their messages leave it alone) and falls back to 0 after the moment
// ends. 0 while any other replay plays (that replay switches the manager off).
float LetterboxLevel() {
  Game* g = PeekGame();
  if (!g || !g->mpBreakawayManager) return 0.0f;
  // A game breaker's own replay also counts as replaying, so it is told apart here; otherwise the
  // test below would drop the letterbox during it.
  const bool breakerReplay = g->mpGameBreakerManager && g->mpGameBreakerManager->mReplaying;
  if (g->Replaying() && !breakerReplay) return 0.0f;
  return std::clamp(g->mpBreakawayManager->mLevel1, 0.0f, 1.0f);
}

// The party modes' words of a view's human player.
int32_t TagTeamSize(int32_t view) { return view >= 0 && view < kPlayerCount ? gTagTeamState[view].mMemberCount : 0; }
// Takes a car, unlike TagTeamSize, which takes a view: the car is turned into its player and the
// player into the team. A car outside the field or without a player gives 0.
int32_t TagTeamCounter(int32_t car) {
  const int32_t p = car >= 0 && car < kCarCount ? GetPlayerIndexOfCar(car) : -1;
  return p >= 0 && p < kPlayerCount ? gTagTeamState[p].mDrivingMember : 0;
}

}  // namespace

// Fills the display, pause menu and information panel tables, plus one entry of the pit
// interaction table. The lambdas capture nothing, so they hold no pointer to a game object that
// could go stale between sessions.
void InstallOSDWiring() {
  OSDQueries& q = gOSDQueries;
  q.mCarTiming = CarTiming;
  q.mSessionTiming = SessionTiming;
  q.mGameplayMode = [] { return GetGameplayMode(); };
  q.mPartyTables = PartyTables;
  q.mHasFullField = [] { return HasFullField(); };
  // A view out of range gives 0, which is also a car index, so the result alone does not show that
  // the view was wrong.
  q.mHumanCar = [](int32_t view) { return view >= 0 && view < kPlayerCount ? gGameplayModeState.mHumanCars[view] : 0; };
  q.mGameBreakersEnabled = [] { return GameBreakersEnabled(); };
  // The fallback is -1 and not 0, so a missing manager cannot be taken for a notice that ends at
  // time 0.
  q.mPenaltyNoticeEnd = [] {
    Game* g = PeekGame();
    return g && g->mpPenaltyManager ? g->mpPenaltyManager->mNoticeDeadline : -1.0f;
  };
  q.mSlipstreamEnabled = [] {
    Game* g = PeekGame();
    return g && g->mpSlipstreamManager ? g->mpSlipstreamManager->mEnabled : 0;
  };
  q.mSlipstreamLevel = [](int32_t car) {
    Game* g = PeekGame();
    return g && g->mpSlipstreamManager ? g->mpSlipstreamManager->GetDisplayValue(car) : 0.0f;
  };
  q.mCameraViewMode = [](int32_t view) {
    Game* g = PeekGame();
    return g && g->mpCameraManager && view >= 0 && view < kPlayerCount ? g->mpCameraManager->mViewMode[view] : 0;
  };
  q.mDisplayOff = [] { return static_cast<int32_t>(PanelsHidden); };
  q.mDemoRace = [] { return DemoRaceFlag; };
  q.mPlayerCount = [] { return GetPlayerCount(); };
  q.mAdvantageHandicap = [](int32_t view) {
    return view >= 0 && view < kPlayerCount ? gAdvantageState.mHandicap[view] : 0;
  };
  // This entry is a notice, not a query: calling it marks the advantage state as active.
  q.mAdvantagePanelDrawn = [] { gAdvantageState.mActive = 1; };
  q.mLetterboxLevel = LetterboxLevel;
  q.mTagTeamSize = TagTeamSize;
  q.mTagTeamState = [](int32_t view) { return view >= 0 && view < kPlayerCount ? GetTagTeamState(view) : 0; };
  q.mTagTeamEvent = [](int32_t view) { return view >= 0 && view < kPlayerCount ? GetTagTeamEvent(view) : 0; };
  q.mTagTeamCounter = TagTeamCounter;
  q.mTimeChallengeTurn = [] { return GetTimeChallengeTurn(); };
  q.mCameraView0Held = [] { return static_cast<int32_t>(CameraView0Held); };

  PauseMenuLinks& pause = gPauseMenuLinks;
  pause.mRestoreDrivingAids = [] { RestoreDrivingAids(); };
  pause.mSetInteractivePitStop = [](int32_t on) { SetInteractivePitStop(on); };
  pause.mPendingAwards = [] { return IsCardAwardPending() ? 1 : 0; };
  // Only a car of type 1 counts as a player's; an index for which the AI world returns no car
  // gives false.
  pause.mIsPlayerCar = [](int32_t car) {
    const cAI_Car* c = gAIWorld.GetCar(car);
    return c && c->mType == 1;
  };
  // GetFade writes through the pointer, so the level starts at 0 and stays there when the bridge
  // or its fade does not exist.
  pause.mBridgeFade = [] {
    f32 level = 0.0f;
    if (gpBridgeMain && gpBridgeMain->mpFade) gpBridgeMain->mpFade->GetFade(&level);
    return level;
  };
  // The game breakers' flash is the fade module's direct level; the camera manager's override shot
  // keeps the pause menu closed.
  pause.mGameBreakerFade = [] { return -TheFadeRender().mOverrideLevel; };
  pause.mFadeResetRequest = [] { return TheFadeRender().mResetRequest; };
  pause.mCameraOverride = [] {
    Game* g = PeekGame();
    return g && g->mpCameraManager ? g->mpCameraManager->mOverideHandler.mActive : 0;
  };
  // This link runs the other way: the pit interaction rules ask whether the pause menu is on its
  // way out.
  gPitInteractionQueries.mPauseMenuLeaving = [] { return PauseMenuRetiring != 0; };

  InfoPanelLinks& info = gInfoPanelLinks;
  info.mDisqualified = [](int32_t car) { return car >= 0 && car < kCarCount ? DisqualifiedCars[car] : 0; };
  info.mPlayerCount = [] { return GetPlayerCount(); };
  // Without a session clock record this reads 0, the same as a session whose time has run out.
  info.mSessionRemaining = [] { return gpSessionClockRecord ? gpSessionClockRecord->mTimeRemaining : 0; };
  info.mPitsOnLeft = [] { return GetCircuitPitsOnLeft(); };
  // The live pit state is converted afresh on each call, so the panel holds no reference to it;
  // the result is false while no stop is active.
  info.mPitStop = [](InfoPanelPitStop* out) { return CopyPitStopGuidance(InteractivePitState, out); };
  info.mPromptBar = [] { return PitPanelFlag; };
  // InstallFrontendShowLinks sets this same link to the same reading, so it does not matter which
  // of the two installers runs last.
  info.mOldReplayControls = [] { return gReplayShared.mOldControls; };
  info.mBreakerReplayPlaying = [] {
    Game* g = PeekGame();
    return g && g->mpGameBreakerManager ? g->mpGameBreakerManager->mReplaying : 0;
  };
  info.mBreakerReplayEnded = [] {
    Game* g = PeekGame();
    return g && g->mpGameBreakerManager ? g->mpGameBreakerManager->mLastEnd : -1.0f;
  };
  info.mHasBreakaway = [] {
    Game* g = PeekGame();
    return g && g->mpBreakawayManager ? 1 : 0;
  };
  // Only raises the request word, the one mFadeResetRequest lets the pause menu read; the fade
  // level itself is not changed here.
  info.mRequestFadeReset = [] { TheFadeRender().mResetRequest = 1; };
  info.mWheelOnPlayer1 = [] {
    // Index 0 is the first player. No controller and a wheel that is switched off both count as
    // having no wheel.
    const s32 type = GetControllerAssignment()->GetControllerType(0, kSourceWheel);
    return type != kControllerNone && type != kControllerWheelOff ? 1 : 0;
  };
  q.mQualifyPosition = QualifyPosition;
  // A car's race time at its last line crossing: the session clock its lap in progress began at.
  q.mRaceTime = [](int32_t car) {
    return car >= 0 && car < kCarCount && gpCarTimingRecords[car] ? gpCarTimingRecords[car]->mCurrentLap.mStartStamp
                                                                  : 0;
  };
  q.mWheelConfig = [](int32_t player) { return GetControllerAssignment()->GetWheelConfig(player); };
  q.mConnectedMask = [] { return static_cast<int32_t>(GetControllerAssignment()->ConnectedMask()); };
  q.mControllerType = [](int32_t player, int32_t source) {
    return GetControllerAssignment()->GetControllerType(player, source);
  };
  q.mWheelSteering = [](int32_t player) {
    const uint8_t* in = GetControllerAssignment()->GetInput(player, kSourceWheel);
    // The word is stored low byte first: bytes 0x34 and 0x12 give 0x1234, or 4660. Without input
    // the result is 32767, the middle of the 0 to 65535 range, so a missing wheel does not read as
    // full lock.
    return in ? static_cast<int32_t>(in[6] | in[7] << 8) : 32767;  // the steering word
  };
  q.mMultitap = [](int32_t port) { return PadManager().IsMultitapConnected(port) ? 1 : 0; };
  // The name is passed on by pointer and not copied, so the caller should not keep it longer than
  // the line-up it came from. A null line-up or a car not in it gives null.
  q.mLineupDriverName = [](const void* lineup, int32_t car) {
    const RosterRecord* r = LineupEntry(lineup, car);
    return r ? static_cast<const char*>(r->mSurname) : nullptr;
  };
  q.mLineupTeamName = [](const void* lineup, int32_t car) {
    const RosterRecord* r = LineupEntry(lineup, car);
    return r ? static_cast<const char*>(r->mTeamName) : nullptr;
  };
  // Unlike the entries above, this acts at once, so the render world must exist and already hold
  // the scene's fade module, whose draw the display wraps.
  InstallOSDRenderModules(GetRenderWorld());
}
