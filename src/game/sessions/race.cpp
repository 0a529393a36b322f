/*
 * Runs the race session as a state machine driven by messages. Handlers note what arrives between
 * updates (input, laps, retirements, the grid), and Update then works through the start lights,
 * the finish rules and the end fade, steps the current phase and sends that phase's panel. Init
 * chains the handlers and resets the state, Start puts the cars on the track, and Clean undoes the
 * chaining. mPhase decides which page or driving step is live, while mPhaseStart anchors the
 * countdown to lights out. Lap marks and button presses last for one update, so code that needs
 * them must run before the end of Update.
 */
#include "game/sessions/race.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "cameras/game_cameras.h"
#include "commentary/commentary_world.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/heap.h"
#include "core/launcher_args.h"
#include "core/platform_system.h"
#include "core/race_event_messages.h"
#include "core/system_clock.h"
#include "game/circuit_info.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/card_records.h"
#include "game/rules/flags.h"
#include "game/rules/race_rules.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "platform/ee/clock.h"
#include "render/osd/osd_managers.h"
#include "render/scene/screen_effects.h"
#include "replay/replay_manager.h"

int32_t RaceFinishedFlag = 0;
// LeavePhase raises this on entry. RaceLeaveReady decides how it goes on: zero advances at once,
// non-zero fades out over the results page first.
int32_t RaceLeaveRequest = 0;
int32_t RaceLeaveReady = 0;
// ResultsPhase sets the request when the second select button is pressed while a replay is
// offered, and clears both words once SessionReplayLeave is seen.
int32_t SessionReplayRequest = 0;
int32_t SessionReplayLeave = 0;
int32_t RacePreRaceFlag = 0;
int32_t RaceHeroShot = 0;
// Racing updates still to pass before GAME_PAUSE_ENABLE is sent; leaving the grid intro sets it to
// 2.
int32_t RacePauseEnableDelay = 0;
int32_t RaceDrivingModelChoiceTime = 0;

namespace {

constexpr int32_t kStandingsRows = kPanelStandingsEntries;
// The attract mode leaves the driving-model phase this long after the choice, and the grid intro
// this long after it began.
constexpr int32_t kAttractModelWait = 10000;
constexpr int32_t kAttractIntroWait = 1000;
constexpr int32_t kPartyRaceEndDelay = 10000;
constexpr int32_t kEndFadeLength = 3000;
constexpr float kDemoPlaySeconds = 120.0f;

float PlatformSeconds() { return gpPlatformSystem ? gpPlatformSystem->GetTime() : 0.0f; }

// The demo time-outs count the time the game has run: the clock in virtual time, the fields the
// game waited for in real time, so a window or real-time run that falls behind the wall clock
// shows the same race before its time is up.
float DemoSeconds() {
  if (ee::ClockIsVirtual()) return PlatformSeconds();
  return static_cast<float>(static_cast<double>(ee::ClockFieldsWaited()) / ee::ClockFieldRate());
}

void SendTransition(int32_t car, int32_t a, int32_t b, int32_t reason) {
  CarTypeTransitionRecord msg{car, a, b, reason};
  SendRecord(CAR_TYPE_TRANSITION, msg);
}

// A missing setting reads as 0, the value that selects the quick-race branches in this code.
int32_t GameTypeWord() { return SettingU8("GameType", 0); }

}  // namespace

bool RaceAttractMode() { return DemoRaceFlag != 0; }

// Turns the time left before lights out into a bit mask with one more low bit for each 1000 nearer
// the start. With 4500 left, 5 - 3 gives 2 lights and mask 3; from 1000 down to 1 the mask is 31.
// Outside the shown range the mask is 0. kLightsShownBefore must not exceed 6001, or the shift
// count would go negative.
int32_t StartLightsMask(int32_t r) {
  if (r < 1 || r >= kLightsShownBefore) return 0;
  const int32_t lit = 5 - (r - 1) / 1000;
  return (1 << lit) - 1;
}

// Presses from the players in the session merge into one set of flags, which stay set until they
// are cleared, so a press between two updates is not lost.
void Race::RaceInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  // Looks at raw held inputs rather than menu presses, so that driving also counts as activity for
  // the inactivity time-out in DemoTimeOuts.
  if (r.mPlayer == 0)
    for (int i = 0; i < kLocalInputRawCount; ++i)
      if (r.mHeld[i]) mActivity = 1;
  if (r.mPlayer < 0 || r.mPlayer >= SettingU8("PlayerCount", 1)) return;
  if (r.mMenuPress28) mFlags.mSelect = 1;
  if (r.mMenuPress24) mFlags.mUp = 1;
  if (r.mMenuPress25) mFlags.mDown = 1;
  if (r.mMenuPress26) mFlags.mLeft = 1;
  if (r.mMenuPress27) mFlags.mRight = 1;
  if (r.mMenuPress29) mFlags.mBack = 1;
  if (r.mMenuPress31) mFlags.mSecondSelect = 1;
  if (r.mMenuPress30) mFlags.mPause = 1;
}

// Keeps the lowest player number reported since Update last set it to -1. Update compares it with
// the player count, so reports for unused slots alone have no effect.
void Race::RacePlayerHandler::Handle(void* record) {
  if (!record) return;
  const int32_t player = ReadRecord<PlayerNumberRecord>(record).mPlayer;
  if (mLowest == -1 || player < mLowest) mLowest = player;
}

void Race::RaceFocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // the value is the player slot
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mFocus[r.mValue] = r.mCar;
}

// Records the car twice: in the handler's own flags and in the shared DisqualifiedCars. Reinit
// clears both, and the two must stay in step.
void Race::RaceDisqualifiedCarsHandler::Handle(void* record) {
  if (!record || CurrentSessionType(SessionType::RACE) != SessionType::RACE) return;
  const EventOccuredRecord e = ReadRecord<EventOccuredRecord>(record);
  if ((e.mCode != kEventDisqualified && e.mCode != kEventDisqualifiedToo) || !ValidCarNumber(e.mCar)) return;
  mFlags[e.mCar] = 1;
  DisqualifiedCars[e.mCar] = 1;
  DebugPrintf("Car %d has been disqualified in race\n", e.mCar);
}

// Copies the whole grid, so the record must be at least as large as mGrid. Start takes the slots
// from it, and the panels and the classification take cars and times; a null record keeps the
// previous grid.
void Race::RaceQualifyClassificationHandler::Handle(void* record) {
  if (record) std::memcpy(&mGrid, record, sizeof mGrid);
}

// Notes the lap count and sets the car's bit in mMask. FinishRules reads the bit as "crossed the
// line since the last update", and Update clears it at its end.
void Race::RaceLapHandler::Handle(void* record) {
  if (!record) return;
  const CarLapRecord lap = ReadRecord<CarLapRecord>(record);
  if (!ValidCarNumber(lap.mCar)) return;
  mLaps[lap.mCar] = lap.mLapNumber;
  DebugPrintf("Car %d lap %d: %d ms\n", lap.mCar, lap.mLapNumber, lap.mLapTime);
  // Without a RaceLength setting the limit is 65535, so in practice each lap updates the time.
  const int32_t raceLength = SettingExists("RaceLength") ? SettingU8("RaceLength", 0) : 65535;
  // Laps past the race length leave the time alone: with a length of 3, a car that completes lap 4
  // is still classified on its elapsed time at lap 3.
  if (lap.mLapNumber <= raceLength) mLastLapTime[lap.mCar] = lap.mElapsed;
  mMask |= 1u << lap.mCar;
}

void Race::RaceAIHandler::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  // A track length of zero would divide by zero, so the fraction is then 0.
  for (int32_t c = 0; c < kCarCount; ++c)
    mFraction[c] = r.mTrackLength != 0.0f ? r.mTrackDistance[c] / r.mTrackLength : 0.0f;
}

void Race::RaceTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (ValidCarNumber(r.mCar)) mTypes[r.mCar] = r.mValue;
}

void Race::RaceCarFlagHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (ValidCarNumber(car)) mFlags[car] = 1;
}

// Keeps the minimum for the one car chosen in Reinit. The time starts at 0x7FFFFFFF, so the first
// real lap replaces it.
void Race::CRACEFASTESTLAPHANDLER::Handle(void* record) {
  if (!record) return;
  const CarFastestLapRecord r = ReadRecord<CarFastestLapRecord>(record);
  if (r.mCar == mCar && r.mLapTime < mTime) mTime = r.mLapTime;
}

Race::Race() : mChampionship(GameChampionshipTable()) {
  gpDataLog->Register("TIME_RACE", &mLength, DataLogType::Int32);
}

bool Race::Multiplayer() const { return GetPlayerCount() >= 2; }

// The whole session can be played again once the player's car has finished a single-player race:
// the replay has then stopped its whole-session recording and waits, idle.
bool Race::SessionReplayOffered() const {
  const int32_t player = PlayerCar();
  return SinglePlayer() && ValidCarNumber(player) && !mRetired.mFlags[player] && !SessionReplayRequest &&
         CurrentReplayMode() == ReplayMode::kIdle;
}

// Tells whether a player still drives the car: Start gives player cars type 1 and up and computer
// cars -1. FinishRules sets a finished car to -1, which keeps its transition from being sent
// twice.
bool Race::Running(int32_t car) const {
  if (!ValidCarNumber(car)) return false;
  const int32_t type = mTypes.mTypes[car];
  return type != -1 && type != 0;
}

// The second select button counts as a select on the menu pages. Code that gives it a meaning of
// its own reads mSecondSelect directly.
SessionInput Race::MenuInput() const {
  const RaceInput& f = mInputHandler.mFlags;
  SessionInput in;
  in.mSelect = f.mSelect || f.mSecondSelect ? 1 : 0;
  in.mUp = f.mUp;
  in.mDown = f.mDown;
  in.mLeft = f.mLeft;
  in.mRight = f.mRight;
  in.mBack = f.mBack;
  return in;
}

// Init and Clean both use this list, so whatever is chained is also unchained. The array size must
// equal the number of rows: a larger size would leave empty entries at the end.
std::array<ChainedHandler, 19> Race::Handlers() {
  return {{{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {LOCAL_INPUT_NO_CONTROLLER, &mNoController},
           {LOCAL_INPUT_UNSUPPORTED_CONTROLLER, &mUnsupportedController},
           {GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus},
           {CLOCK_SINCE_REINIT, &mClock},
           {READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady},
           {EVENT_OCCURED, &mDisqualified},
           {QUALIFY_GRID, &mGrid},
           {LAP_COMPLETED, &mLap},
           {CAR_TRACK_DISTANCES, &mAI},
           {GAME_STATE_CAR_TYPE, &mTypes},
           {CAR_RETIRED, &mRetired},
           {DRIVER_LINEUP, &mLineup},
           {READY_FOR_COMMENTARY, &mCommentaryReady},
           {QUIT_GAME, &mQuit},
           {CAR_IN_THE_PIT_LANE, &mPitted},
           {SESSION_FASTEST_LAP, &mFastestLap},
           {QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuitToCards},
           {RESTART_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mRestartToCards}}};
}

void Race::Init() {
  mOnslaught.Init();
  ChainHandlers(Handlers());
  Reinit();
  mpQuickRaceData = gpDataLog->Get("QUICKRACE_DATA");
  const int32_t mode = GetGameplayMode();
  auto* gameType = static_cast<uint8_t*>(gpDataLog->Get("GameType"));
  const bool season = mode == GAMEPLAYMODE_QUICKRACESEASON || mode == GAMEPLAYMODE_MULTIPLAYERSEASON;
  // The season modes take game type 3 for the length of the championship set-up below, so that the
  // points table is selected and filled, and go back to 0 afterwards. Later tests of the game type
  // therefore see 0 in these modes.
  if (gameType && season) *gameType = 3;
  if (gameType && *gameType == 3) {
    mChampionship.SelectFromGame();
    // Round 0 starts with an empty table; a later round continues from the points in the save.
    if (SettingU8("ChampionshipRound", 0) != 0)
      mChampionship.LoadDriverPointsFromSave();
    else
      mChampionship.Reset();
  }
  if (gameType && season) *gameType = 0;
  mRaceLaps = GameplayModeRaceLaps();
  // Either tyre wear or fuel use is enough to turn on the pit strategy, which controls the plan in
  // Start, the strategy page after the intro and the lap updates while racing.
  mPitStrategyEnabled = SettingU8("TyreWear", 0) != 0 || SettingU8("FuelDepletion", 0) != 0 ? 1 : 0;
  mPitStrategy.Init();
}

void Race::Clean() {
  mOnslaught.Clean();
  mPitStrategy.Clean();
  UnchainHandlers(Handlers());
}

// Puts the session's own state back to its starting values and picks the first phase. It neither
// places cars nor clears the lap counts and lap times; Start does that, so a new race needs both.
void Race::Reinit() {
  mOnslaught.Reset();
  ClearInput();
  mInputHandler.mActivity = 0;
  mReady.mReady = 0;
  mQuit.mQuit = 0;
  mQuitToCards.mData = mRestartToCards.mData = 0;
  mNoController.mLowest = mUnsupportedController.mLowest = -1;
  for (int32_t c = 0; c < kCarCount; ++c) {
    mRetired.mFlags[c] = 0;
    mDisqualified.mFlags[c] = 0;
    mPositions[c] = 0;
    DisqualifiedCars[c] = 0;
    mResults[c] = {};
  }
  mFinishers = 0;
  mFinished = 0;
  RaceFinishedFlag = 0;
  mEndOfRace = 0;
  mGridPageFrames = 0;
  // In the time fields -1 means "not begun", since 0 is a valid clock value.
  mFlagTime = -1;
  mDeferredExit = 0;
  mClassified = 0;
  mQuitSent = 0;
  mAdvanceSent = 0;
  mChampionshipPoints = 0;
  mLeaveFadeStart = -1;
  mGridIntroStart = -1;
  mPitMenuRequest = 0;
  mTyreMenuState = 0;
  mFade = 0.0f;
  // A negative stamp keeps its limit in DemoTimeOuts switched off; lights out in demo mode starts
  // both.
  mPlayStamp = mIdleStamp = -1.0f;
  mLightsOnStamp = -1;
  mProfiling = 0;
  mQuitRequested = 0;
  RaceLeaveRequest = RaceLeaveReady = 0;
  SessionReplayRequest = SessionReplayLeave = 0;
  RaceHeroShot = 0;
  RacePauseEnableDelay = 0;
  RaceDrivingModelChoiceTime = 0;
  mEarlyLights = 0;
  // A lone player goes straight to the grid intro, with the earlier lights when the game type is
  // 0. Several players or the attract mode begin at the driving-model phase, which later leads
  // them directly to racing.
  if (GetPlayerCount() < 2 && !RaceAttractMode()) {
    mPhase = RACE_PHASE_GRID_INTRO;
    mEarlyLights = GameTypeWord() == 0 ? 1 : 0;
  } else {
    mPhase = RACE_PHASE_DRIVING_MODEL;
  }
  mReinitPhase = mPhase;
  // No phase is -1, so the first Update prints the starting phase.
  mPrintedPhase = -1;
  mGridIntroSound = 1;
  // The tyre page needs both a non-zero game type and a non-zero weather state. When it is off,
  // ChooseTyresOrStart sends a default tyre change instead.
  mTyreChoice = GameTypeWord() != 0 && SettingS32("WeatherState", 0) != 0 ? 1 : 0;
  // A best lap is kept for a lone player; with more players -1 stands for no car.
  mFastestLap.mCar = GetPlayerCount() == 1 ? PlayerCar() : -1;
  mFastestLap.mTime = 0x7FFFFFFF;
  mPitStrategy.Reset();
}

// Gives each car its type, place, activity and visibility, the players first and then the rest of
// the field. It needs the grid from QUALIFY_GRID beforehand, because a lone player's race takes
// its slots from there.
void Race::Start() {
  if (mPitStrategyEnabled) mPitStrategy.BuildPlan();
  const int32_t players = SettingU8("PlayerCount", 1);
  const bool single = players <= 1;
  // A lone player gets a full field whatever the setting; with more players the current choice
  // stands.
  SetFullField(single ? 1 : HasFullField());
  const bool attract = RaceAttractMode();
  auto gridIndexOf = [this](int32_t car) {
    for (int32_t i = 0; i < kCarCount; ++i)
      if (mGrid.mGrid.mCars[i] == car) return i;
    // A car missing from the grid falls back to the slot of its own number.
    return car;
  };
  for (int32_t i = 0; i < players && i < kPlayerCount; ++i) {
    const int32_t car = PlayerDriverNum(i, i);
    // In attract mode the player's car gets -1, the same type as the computer cars.
    SendCarPair(GAME_STATE_CAR_TYPE, car, attract ? -1 : i + 1);
    mPitStrategy.SetPlayerCar(car);
    SendDefaultCarSetup(i);
    // This mode ignores the grid and sets each player at a given distance along the centre line.
    // The fourth component is 1 for the point and 0 for the direction.
    if (GetGameplayMode() == GAMEPLAYMODE_ADVANTAGE) {
      const float distance = GetAdvantageStartDistance(i);
      Vec4 position, direction;
      AITrackToWorld(position, 0, distance, 0.0f);
      AIGetCentreLineDirection(direction, 0, distance);
      const GridPlacement place{{position.x, position.y, position.z, 1.0f},
                                {direction.x, direction.y, direction.z, 0.0f}};
      SendCarPosition(car, place);
    } else {
      // A lone player takes the qualified place. Otherwise the players fill the grid from the back
      // (player 0 on kLastGridSlot, player 1 one slot ahead) or from the front (slots 0, 1 and so
      // on).
      const int32_t slot = single ? gridIndexOf(car) : PlayersStartAtBack() ? kLastGridSlot - i : i;
      if (const GridPlacement* place = GridSlot(slot)) SendCarPosition(car, *place);
    }
    SendCarPair(GAME_STATE_CAR_ACTIVE, car, 1);
    SendCarPair(GAME_STATE_CAR_VISIBLE, car, 1);
    int32_t focus = car;
    if (attract) {
      // Picks a car from 0 to 7 other than the player's own. The loop ends because at least seven
      // of the eight values are acceptable.
      do focus = std::rand() % 8;
      while (focus == car);
    }
    SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, focus, i);
  }
  if (HasFullField()) {
    int32_t placed = 0;
    for (int32_t car = 0; car < kCarCount; ++car) {
      if (GetPlayerIndexOfCar(car) != -1) continue;
      SendCarPair(GAME_STATE_CAR_TYPE, car, -1);
      // Computer cars fill the slots the players left. With two players at the front, placed +
      // players puts the first computer car on slot 2; with the players at the back it takes slot
      // 0.
      const int32_t slot = single ? gridIndexOf(car) : PlayersStartAtBack() ? placed : placed + players;
      if (const GridPlacement* place = GridSlot(slot)) SendCarPosition(car, *place);
      SendCarPair(GAME_STATE_CAR_ACTIVE, car, 1);
      SendCarPair(GAME_STATE_CAR_VISIBLE, car, 1);
      ++placed;
    }
  }
  mFinished = 0;
  RaceFinishedFlag = 0;
  mPhaseStart = 0;
  mPitted.mMask = 0;
  ClearInput();
  mReady.mReady = 0;
  mFinishers = 0;
  for (int32_t c = 0; c < kCarCount; ++c) {
    mPositions[c] = 0;
    mLap.mLaps[c] = 0;
    mLap.mLastLapTime[c] = 0;
  }
}

// mProfiling runs from 0 (not begun) through 1 (running) to 2 (done). Ending at 2 rather than 0
// keeps RacingPhase from starting the profiler again in the same race.
void Race::StopProfiling() {
  if (mProfiling != 1) return;
  DebugPrintf("Stopped profiling\n");
  if (gpPlatformSystem && gpPlatformSystem->mProfile) StopSampleProfiler();
  mProfiling = 2;
}

// Compares the previous and current clock with the moment of lights out. The early shift is added
// to both, which brings the start forward by kEarlyLightsShift without moving mPhaseStart.
void Race::StartLights(int32_t previous, int32_t now) {
  const int32_t shift = mEarlyLights ? kEarlyLightsShift : 0;
  // The sums are made in 64 bits so that adding the shift or the delay cannot overflow.
  const int64_t t = static_cast<int64_t>(now) + shift, tp = static_cast<int64_t>(previous) + shift;
  const int64_t out = static_cast<int64_t>(mPhaseStart) + kLightsOutDelay;
  // Tests for crossing the moment, not hitting it. If it falls between a previous clock 10 short
  // of it and a current one 6 past it, the start fires; on the next update both are past and it
  // does not fire again.
  if (tp < out && t >= out && GetGameplayMode() != GAMEPLAYMODE_ADVANTAGE) {
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    DebugPrintf("Lights out\n");
    if (DemoMode) mPlayStamp = mIdleStamp = DemoSeconds();
  }
  // During the intro phases mPhaseStart moves with the clock, so it equals the previous time and
  // nothing is shown. The lights begin once the clock has left it behind.
  if (!(mPhaseStart < previous)) return;
  if (t < out && out - t < kLightsShownBefore) {
    const int32_t mask = StartLightsMask(static_cast<int32_t>(out - t));
    // Renewed on each update with a light on, so it ends as the time of the last lit update, from
    // which RacingPhase counts to the profiler's start.
    if (mask != 0) mLightsOnStamp = now;
    StartLightRecord lights{mask};
    // For 1000 after lights out an empty mask is sent on each update, so the lights go dark even
    // if one update skips the exact moment.
    SendRecord(START_LIGHT_UPDATE, lights);
  } else if (t >= out && t <= out + 1000) {
    const int32_t mode = GetGameplayMode();
    if (mode >= GAMEPLAYMODE_QUICKRACE && mode <= GAMEPLAYMODE_QUICKRACESEASON) SendWord(GP_INTRO_PLAY_SEQUENCE, -1);
    StartLightRecord lights{0};
    SendRecord(START_LIGHT_UPDATE, lights);
  }
}

// Works in three steps: show the flag, give places to the cars crossing the line, and decide when
// a multiplayer race is over. It must run before Update clears the lap mask.
void Race::FinishRules(int32_t now, int32_t modeCar) {
  const int32_t mode = GetGameplayMode();
  bool modeFired = false;
  // -1 means the game mode reported no car. In last man standing the reported car stops counting
  // as driven by a player, and the race ends only when one player is left; in the advantage mode a
  // report ends it at once.
  if (modeCar != -1) {
    if (mode == GAMEPLAYMODE_LASTMANSTANDING) {
      if (ValidCarNumber(modeCar)) mTypes.mTypes[modeCar] = -1;
      modeFired = IsLastPlayerStanding();
    } else if (mode == GAMEPLAYMODE_ADVANTAGE) {
      modeFired = true;
    }
  }
  const int32_t leader = AIGetCarAtRacePosition(0);
  const int32_t leaderLaps = ValidCarNumber(leader) ? mLap.mLaps[leader] : 0;
  // The mFinished test lets the flag fall once. It takes the leader's full distance or the game
  // mode's own ending.
  if (!mFinished && (leaderLaps >= mRaceLaps || modeFired)) {
    mFinished = 1;
    RaceFinishedFlag = 1;
    if (Running(leader) && leaderLaps >= 1) {
      DebugPrintf("\n*** Player won ****\n");
      if (SinglePlayer()) {
        RaceHeroShot = 1;
        SendWord(HEROSHOT_SOUND, 0);
      }
      SendTransition(leader, 1, -1, 4);
      // Set here at once so that Running is already false when the loop below places the leader;
      // otherwise the transition would be sent a second time.
      mTypes.mTypes[leader] = -1;
    }
    if (SinglePlayer()) {
      gpMessageChains->ExecuteChain(END_OF_SESSION, nullptr);
      DebugPrintf("The chequered flag is out, the race is over\n");
    }
  }
  // After the flag, a car finishes the next time it completes a lap, even if it is laps down. Cars
  // that already hold a place are passed over.
  if (mFinished && mPhase == RACE_PHASE_RACING) {
    for (int32_t c = 0; c < kCarCount; ++c) {
      if (!((mLap.mMask >> c) & 1u) || mPositions[c] != 0) continue;
      // The first place above its 0-based race position p that no car holds yet.
      int32_t position = AIGetCarRacePosition(c);
      // Place 0 means "not finished" throughout this code, so the places given out start at 1.
      if (position < 1) position = 1;
      bool held = true;
      // Places are stored by car and not sorted, so each step up needs a new search. Starting at 1
      // with places 1 and 2 held, the car ends up 3rd.
      while (held) {
        held = false;
        for (int32_t o = 0; o < kCarCount; ++o)
          if (mPositions[o] == position) {
            held = true;
            ++position;
            break;
          }
      }
      mPositions[c] = position;
      ++mFinishers;
      DebugPrintf("Car %d Finished Race in %d\n", c, position);
      SendCarPair(CAR_FINISHED_RACE, c, position);
      if (Running(c)) {
        SendTransition(c, 1, -1, 4);
        mTypes.mTypes[c] = -1;
      }
    }
  }
  if (mFinished && mEndOfRace == 0 && Multiplayer()) {
    // Remembers the first update after the flag; the timed modes below count their 10000 wait from
    // it.
    if (mFlagTime < 0) mFlagTime = now;
    bool end = false;
    if (mode == GAMEPLAYMODE_LASTMANSTANDING) {
      end = true;
    } else if (mode == GAMEPLAYMODE_ADVANTAGE || mode == GAMEPLAYMODE_TAGTEAM) {
      end = now - mFlagTime >= kPartyRaceEndDelay;
    } else {
      int32_t humans = 0, finished = 0;
      for (int32_t p = 0; p < GetPlayerCount() && p < kPlayerCount; ++p) {
        const int32_t car = gGameplayModeState.mHumanCars[p];
        ++humans;
        if (ValidCarNumber(car) && mPositions[car] != 0) ++finished;
      }
      // The multiplayer season may end with one player still out while no more than 20 cars are
      // home. With 4 players, 3 home and 12 finishers it ends; from 21 finishers on, all 4 are
      // needed.
      const int32_t mayMiss = mode == GAMEPLAYMODE_MULTIPLAYERSEASON && mFinishers <= 20 ? 1 : 0;
      end = finished >= humans - mayMiss;
    }
    if (end) {
      GameplayModesRaceOver();
      // mEndOfRace is both a state and a time: 0 means not over, 1 means the fade is done, and
      // anything higher is when the fade began. A clock of 0 or 1 is therefore stored as 2.
      mEndOfRace = now > 1 ? now : 2;
    }
  }
}

// Darkens the screen over 3000, so 1500 into it the fade is 0.5. It then sends the ready message
// that mReady is chained to, and the value 1 stops it from running again.
void Race::EndFade(int32_t now) {
  if (mEndOfRace <= 1) return;
  const int32_t elapsed = now - mEndOfRace;
  if (elapsed < kEndFadeLength) {
    SendFade(std::clamp(static_cast<float>(elapsed) / static_cast<float>(kEndFadeLength), 0.0f, 1.0f));
    return;
  }
  gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
  mEndOfRace = 1;
}

// Gathers laps, times, places, retirements, grid times and gaps for each car and hands them to
// Classify, which fills mResults. Retirement flags must be final before the call.
void Race::ClassifyRace() {
  RaceClassifyInput in;
  in.mRaceLaps = mRaceLaps;
  in.mCarCount = kCarCount;
  // The car with the highest place number so far is the reference for the gaps. If nobody has
  // finished, the gaps stay 0.
  int32_t lastFinisher = -1;
  for (int32_t c = 0; c < kCarCount; ++c)
    if (mPositions[c] != 0 && (lastFinisher < 0 || mPositions[c] > mPositions[lastFinisher])) lastFinisher = c;
  for (int32_t c = 0; c < kCarCount; ++c) {
    RaceClassifyCar& car = in.mCars[c];
    car.mLaps = mLap.mLaps[c];
    car.mTime = mLap.mLastLapTime[c];
    car.mPosition = mPositions[c];
    car.mRacePosition = AIGetCarRacePosition(c) - 1;
    car.mRetired = mRetired.mFlags[c];
    car.mFinished = mPositions[c] != 0 ? 1 : 0;
    // A car that is not on the grid keeps a grid time of 0.
    int32_t gridTime = 0;
    for (int32_t i = 0; i < kCarCount; ++i)
      if (mGrid.mGrid.mCars[i] == c) gridTime = static_cast<int32_t>(mGrid.mGrid.mTimes[i]);
    car.mGridTime = gridTime;
    car.mGap = lastFinisher >= 0 ? AIGetGapBetweenCars(c, lastFinisher, 0) : 0.0f;
  }
  in.mChequeredFlag = mFinished;
  in.mTrackLength = AIGetTrackLength();
  in.mPoleGridTime = static_cast<int32_t>(mGrid.mGrid.mTimes[0]);
  in.mSecondGridTime = static_cast<int32_t>(mGrid.mGrid.mTimes[1]);
  in.mPlayerCar = PlayerCar();
  in.mPlayerPenalties = TimePenaltyCount;
  Classify(in, mResults);
  mClassified = 1;
  DebugPrintf("Race classified\n");
  for (int32_t i = 0; i < kCarCount; ++i)
    DebugPrintf("Result %2d: car %2d, %d laps, %d ms%s\n", i + 1, mResults[i].mCar, mResults[i].mLaps,
                mResults[i].mTime, mResults[i].mClassified ? "" : ", not classified");
}

void Race::SendGridPanel(int32_t type, int32_t now) {
  // The same panel record serves several pages, so it is cleared first to leave nothing of the
  // page before.
  std::memset(&mPanel, 0, sizeof mPanel);
  mPanel.mType = type;
  mPanel.mTextA = 238;
  mPanel.mTextB = 236;
  for (int32_t k = 0; k < kCarCount; ++k) mPanel.mGrid[k] = {mGrid.mGrid.mCars[k], mGrid.mGrid.mTimes[k], 0};
  if (type == 9) {
    mPanel.mMode = 0;
    // The value falls along a squared curve as the clock runs: 0.16 at 0, 0.2 * 0.2 = 0.04 at
    // 5000, and 0 from 10000 on. The max keeps it from rising again after that.
    const float f = 0.4f * std::max(0.0f, 1.0f - static_cast<float>(now) * 0.0001f);
    mPanel.mClock = f * f;
    std::memcpy(&mPanel.mTail, &mPanel.mClock, sizeof mPanel.mTail);
  } else {
    const int32_t mode = GetGameplayMode();
    mPanel.mMode = mode >= GAMEPLAYMODE_MULTIPLAYERSEASON && mode <= GAMEPLAYMODE_QUICKRACESEASON ? 0 : 999;
    // Here the clock field carries a count of updates spent on these pages, not a time.
    mPanel.mClock = static_cast<float>(mGridPageFrames);
  }
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &mPanel);
}

void Race::SendResultsPage() {
  std::memset(&mPanel, 0, sizeof mPanel);
  const int32_t mode = GetGameplayMode();
  mPanel.mType = Multiplayer() ? 15 : GameTypeWord() == 0 ? 23 : 14;
  mPanel.mTextA = 239;
  mPanel.mTextB = 236;
  // In these modes the rows past the player count are blanked with car -1 and no row is marked as
  // the player's.
  const bool humansOnly =
      Multiplayer() && mode != GAMEPLAYMODE_SPLITSCREEN_FULLGRID && mode != GAMEPLAYMODE_MULTIPLAYERSEASON;
  const int32_t players = SettingU8("PlayerCount", 1);
  PanelResultsRecord body{};
  for (int32_t i = 0; i < kCarCount; ++i) {
    body.mClassification[i] = mResults[i];
    if (humansOnly && i >= players) body.mClassification[i].mCar = -1;
  }
  body.mPlayerRow = -1;
  if (!humansOnly)
    for (int32_t i = 0; i < kCarCount; ++i)
      if (mResults[i].mCar == PlayerCar()) body.mPlayerRow = i;
  if (mode == GAMEPLAYMODE_OVERTAKINGONSLAUGHT)
    body.mOnslaughtOutcome = mOnslaught.mResult != 0 ? mOnslaught.mResult : mFinished ? 0 : 3;
  WritePanelBody(mPanel, body);
  mPanel.mClock = mFade;
  // The step is scaled by the game rate to keep the speed steady: at a rate of 60 each call adds
  // 0.0075. Calling this twice in an update would double the speed.
  mFade += 0.45f / GameRate();
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &mPanel);
}

void Race::SendStandings(int32_t type) {
  std::memset(&mPanel, 0, sizeof mPanel);
  mPanel.mType = type;
  mPanel.mTextA = type == 16 ? 241 : 240;
  mPanel.mTextB = 236;
  PanelStandingsRecord body{};
  StandingsRow* rows = body.mEntries;
  // Car -1 with 0 points marks an empty row, so rows the table does not fill stay blank.
  for (int32_t i = 0; i < kStandingsRows; ++i) rows[i] = {-1, 0};
  if (type == 16) {
    mChampionship.BuildDriverStandings(rows);
  } else {
    int32_t teamOf[ChampionshipTable::kDrivers];
    for (int32_t d = 0; d < ChampionshipTable::kDrivers; ++d) {
      const RosterRecord* r = d < kCarCount ? LineupRecordOf(d) : nullptr;
      // A driver without a line-up record belongs to no team, shown as -1.
      teamOf[d] = r ? r->mTeam : -1;
    }
    mChampionship.BuildTeamStandings(teamOf, rows);
    // There are fewer teams than rows, so the remainder is blanked again after the build.
    for (int32_t i = ChampionshipTable::kTeams; i < kStandingsRows; ++i) rows[i] = {-1, 0};
  }
  WritePanelBody(mPanel, body);
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &mPanel);
}

// Runs when the player confirms the results. It stores the statistics that fit the game type and
// mode, sends the team-dual result, and then chooses the next phase.
void Race::ResultsSelect() {
  const int32_t type = GameTypeWord();
  const int32_t mode = GetGameplayMode();
  uint8_t* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  SeasonRaceFacts facts;
  facts.mpResults = mResults;
  facts.mCount = kCarCount;
  facts.mPlayerCar = PlayerCar();
  facts.mPoleCar = mGrid.mGrid.mCars[0];
  for (int32_t i = 0; i < kCarCount; ++i)
    if (mGrid.mGrid.mCars[i] == facts.mPlayerCar) {
      facts.mPlayerGridPlace = i + 1;
      break;
    }
  // The starting value 0x7FFFFFFF means no lap was set and is passed on as 0.
  facts.mPlayerFastestLap = mFastestLap.mTime != 0x7FFFFFFF ? mFastestLap.mTime : 0;
  // A championship round of 0 falls back to the current round number.
  facts.mRound = SettingU8("ChampionshipRound", 0) != 0 ? SettingU8("ChampionshipRound", 1) : GetRoundNumber();
  if (type == 2 && mode == GAMEPLAYMODE_SINGLEGP) RaceUpdateSeasonStatistics(save, mode, facts);
  if (type == 0 && !Multiplayer() && mode != GAMEPLAYMODE_OVERTAKINGONSLAUGHT) {
    RaceUpdateQuickRaceRecord(static_cast<uint8_t*>(mpQuickRaceData), facts);
    RaceUpdateSeasonStatistics(save, mode, facts);
  }
  if (mode == GAMEPLAYMODE_TEAMDUAL) {
    const int32_t player = PlayerCar(), mate = GetTeamMateCarNumber();
    // mResults is in finishing order, so the first of the two cars found is the winner. The
    // player's car stands if neither appears.
    int32_t winner = player;
    for (const RaceResultEntry& e : mResults)
      if (e.mCar == player || e.mCar == mate) {
        winner = e.mCar;
        break;
      }
    // The card is awarded at the tier of the session's difficulty, as the card module's own are.
    const RosterRecord* r = LineupRecordOf(winner);
    TeamDualWonRecord won{r ? r->mTeam : -1, std::clamp<int32_t>(SettingU8("Difficulty", 0), 0, kCardTiers - 1)};
    SendRecord(TEAM_DUAL_WON, won);
  }
  // The domination target is taken as a win of the player's car.
  const bool dominated = mResults[0].mCar == PlayerCar() && mResults[0].mClassified;
  if (type == 3) {
    RaceUpdateSeasonStatistics(save, mode, facts);
    // Game type 3 goes on to the standings, except in the team-mate challenge and in a domination
    // race the player did not win; those continue with the choice below.
    if (mode != GAMEPLAYMODE_TEAMMATECHALLENGE && (mode != GAMEPLAYMODE_DOMINATION || dominated)) {
      mPhase = RACE_PHASE_DRIVER_STANDINGS;
      return;
    }
  }
  // Waiting cards come before anything else. After them, game type 0 gets the results menu and the
  // rest leave, as does the multiplayer season.
  if (IsCardAwardPending())
    mPhase = RACE_PHASE_CARD_AWARDS;
  else if (type == 0 && mode != GAMEPLAYMODE_MULTIPLAYERSEASON)
    mPhase = RACE_PHASE_RESULTS_MENU;
  else
    mPhase = RACE_PHASE_LEAVE;
}

// Carries out the exit that Update put off to show the cards: 1 quits and 2 restarts. The word is
// cleared so that it acts once.
void Race::CardPagesExit() {
  if (mDeferredExit != 0) {
    gpMessageChains->ExecuteChain(mDeferredExit == 1 ? QUIT_GAME : RESTART_CURRENT_SESSION, nullptr);
    mDeferredExit = 0;
    mPhase = RACE_PHASE_LEAVE;
  } else if (GameTypeWord() == 0) {
    mPhase = RACE_PHASE_RESULTS_MENU;
  } else {
    mPhase = RACE_PHASE_LEAVE;
  }
}

// Called on each update in the advance phase, so the points and the message each have a flag that
// lets them through once. The points are added first, so the table is up to date when the message
// goes out.
void Race::Advance() {
  SendFade(1.0f);
  const int32_t mode = GetGameplayMode();
  const bool season =
      GameTypeWord() == 3 || mode == GAMEPLAYMODE_QUICKRACESEASON || mode == GAMEPLAYMODE_MULTIPLAYERSEASON;
  if (season && !mChampionshipPoints) {
    mChampionship.SelectFromGame();
    mChampionship.AddRacePoints(mResults, kCarCount);
    mChampionshipPoints = 1;
  }
  if (!mAdvanceSent) {
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, nullptr);
    mAdvanceSent = 1;
  }
}

void Race::DrivingModelPhase(int32_t now, bool attract) {
  BreakawayActive = 0;
  RacePreRaceFlag = 1;
  TheHeatHaze().mSwitch = 1;
  // Two steps share this phase. The menu runs until a model is chosen; after that, the second
  // select button or the attract wait moves on.
  if (!DrivingModelSettled) {
    mMenu.SetPage(DrivingModelPage());
    mMenu.Update(MenuInputOf(MenuInput()), static_cast<float>(now));
    SendPitLaneMenu(kPitLaneDrivingModel, mMenu.GetCurrentPage());
    // Without a page the selection is -1, so a press is ignored.
    const int32_t selection = mMenu.GetCurrentPage() ? mMenu.GetCurrentPage()->mSelection : -1;
    if (AnySelect() && (selection == 0 || selection == 1)) {
      SetSettingS32("DrivingModel", selection);
      DrivingModelSettled = 1;
      RaceDrivingModelChoiceTime = now;
      RestoreDrivingAids();
    }
  } else if (mInputHandler.mFlags.mSecondSelect || (attract && now - RaceDrivingModelChoiceTime > kAttractModelWait)) {
    // Several players and the attract mode skip the grid intro, and the pre-race flag is dropped
    // here because GridIntroPhase will not do it.
    mPhase = Multiplayer() || attract ? RACE_PHASE_RACING : RACE_PHASE_GRID_INTRO;
    if (mPhase == RACE_PHASE_RACING) RacePreRaceFlag = 0;
  }
}

void Race::GridIntroPhase(int32_t now, bool attract) {
  TheHeatHaze().mSwitch = 1;
  if (mGridIntroStart < 0) mGridIntroStart = now;
  bool leave = AnySelect();
  // In state 4 the script is told to skip, and the press does not also leave the intro. A finished
  // script or the attract wait can still end the phase below.
  if (gScriptPlayer.mState == 4) {
    gScriptPlayer.Skip();
    leave = false;
  }
  if ((gScriptPlayer.mEnable && gScriptPlayer.mFinished) || (attract && now - mGridIntroStart > kAttractIntroWait))
    leave = true;
  if (!leave) return;
  gScriptPlayer.ResetEffects(1);
  RacePreRaceFlag = 0;
  if (mPitStrategyEnabled && SinglePlayer())
    mPhase = RACE_PHASE_PIT_STRATEGY;
  else
    ChooseTyresOrStart(attract);
  SendFade(gScriptPlayer.mDirection ? -1.0f : 1.0f);
  // Holds back pausing for the first two racing updates.
  RacePauseEnableDelay = 2;
}

void Race::ChooseTyresOrStart(bool attract) {
  if (mTyreChoice) {
    // The attract mode has nobody to choose tyres, so it passes over the page.
    mPhase = attract ? RACE_PHASE_RACING : RACE_PHASE_TYRE_CHOICE;
  } else {
    SendDelayTyreChange(0, 0);
    mPhase = RACE_PHASE_RACING;
  }
}

void Race::PitStrategyPhase(bool attract) {
  BreakawayActive = 0;
  mPitStrategy.mMenuState = 1;
  mPitStrategy.MenuStep();
  if (AnySelect()) ChooseTyresOrStart(attract);
}

void Race::TyreChoicePhase(int32_t now) {
  BreakawayActive = 0;
  TyreChoiceStep(mMenu, MenuInput(), now);
  SendPitLaneMenu(kPitLaneTyres, mMenu.GetCurrentPage());
  if (AnySelect()) mPhase = RACE_PHASE_RACING;
}

void Race::RacingPhase(int32_t now, bool attract) {
  BreakawayActive = 1;
  // The start procedure has begun: the commentary's grid talk ends.
  RaceStartFlag = 1;
  // Waits until 15000 after the last lit update. The -1 check keeps it from starting when no
  // lights have been shown.
  if (mProfiling == 0 && mLightsOnStamp >= 0 && now >= mLightsOnStamp + 15000) {
    DebugPrintf("Started Profiling\n");
    if (gpPlatformSystem && gpPlatformSystem->mProfile) StartSampleProfiler();
    mProfiling = 1;
  }
  if (RacePauseEnableDelay > 0)
    --RacePauseEnableDelay;
  else if (!attract)
    gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
  const int32_t player = PlayerCar();
  // Laps are counted when completed, so the lap being driven is one more: with 0 completed the car
  // is on lap 1.
  if (SinglePlayer() && mPitStrategyEnabled && ValidCarNumber(player))
    mPitStrategy.Update(player, mLap.mLaps[player] + 1);
  if ((mTyreChoice || mPitStrategyEnabled) && ValidCarNumber(player)) PlayerPitStep(player);
  if (mReady.mReady) EndOfDriving(player);
}

void Race::PlayerPitStep(int32_t player) {
  PitStrategy& p = mPitStrategy;
  // A completed stop clears the stopped, entered and stop-go marks together, so the next visit to
  // the pits starts fresh.
  if (p.mStopped.mWords[player]) {
    p.mStopGo.mWords[player] = p.mStopped.mWords[player] = p.mEntered.mWords[player] = 0;
    SendDelayTyreChange(0, 1);
  } else if (p.mEntered.mWords[player] && !p.mStopGo.mWords[player] && !mPitStrategyEnabled) {
    // Without a pit strategy, entering the pits brings up a panel. Pausing there opens the tyre
    // page, which LateUpdate runs before it lifts the pause.
    SendInfoPanelHead(21, 0, 0, 0);
    PitPanelFlag = 1;
    if (mInputHandler.mFlags.mPause) {
      gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
      mPitMenuRequest = 1;
    }
  }
}

void Race::EndOfDriving(int32_t player) {
  mReady.mReady = 0;
  BreakawayActive = 0;
  // Makes LeavePhase fade over the results page. Without it, that phase advances in the same
  // update.
  if ((ValidCarNumber(player) && mRetired.mFlags[player]) || Multiplayer() ||
      GetGameplayMode() == GAMEPLAYMODE_OVERTAKINGONSLAUGHT)
    RaceLeaveReady = 1;
  gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
  StopProfiling();
  mPhase = RACE_PHASE_RESULTS;
  // Puts lights out at clock 0, already in the past, so StartLights does not start the race again
  // while the results are shown.
  mPhaseStart = -kLightsOutDelay;
  // Cars still driven by a player count as retired if the driving is ended with the second select
  // button. This must come before ClassifyRace, which reads the flags.
  if (mInputHandler.mFlags.mSecondSelect)
    for (int32_t c = 0; c < kCarCount; ++c)
      if (Running(c)) mRetired.mFlags[c] = 1;
  ClassifyRace();
}

void Race::ResultsPhase(bool attract) {
  gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
  if (attract) {
    // The phase keeps running until the session goes away, so the flag limits the quit message to
    // one.
    if (!mQuitSent) {
      mQuitSent = 1;
      gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
      if (DemoMode) DemoExitRequested = 1;
      if (gpPlatformSystem && gpPlatformSystem->mMetrics) {
        DumpHeapsCSV("mem_out", 0, 0, "Attract race end");
        StopProfiling();
      }
    }
  } else if (SessionReplayLeave) {
    SessionReplayRequest = SessionReplayLeave = 0;
  } else if (mInputHandler.mFlags.mSecondSelect && SessionReplayOffered()) {
    // Tested before the plain select so that the button asks for the replay while one is offered;
    // otherwise the press falls through to the next test.
    SessionReplayRequest = 1;
  } else if (AnySelect()) {
    ResultsSelect();
  }
}

void Race::ResultsMenuPhase(int32_t now) {
  mMenu.SetPage(RaceResultsMenuPage());
  mMenu.Update(MenuInputOf(MenuInput()), static_cast<float>(now));
  SendPitLaneMenu(kPitLaneEndMenu, mMenu.GetCurrentPage());
  if (mMenu.Action(kSessionActionChoose)) {
    // The action is cleared as it is taken, so it cannot act again when this menu is next shown.
    mMenu.ClearAction(kSessionActionChoose);
    mPhase = RACE_PHASE_LEAVE_AFTER_MENU;
  } else if (mMenu.Action(kSessionActionRestart)) {
    mMenu.ClearAction(kSessionActionRestart);
    mPhase = RACE_PHASE_RESTART;
  }
}

void Race::LeavePhase(int32_t now) {
  RaceLeaveRequest = 1;
  if (!RaceLeaveReady) {
    mPhase = RACE_PHASE_ADVANCE;
    Advance();
    return;
  }
  BreakawayActive = 0;
  if (mLeaveFadeStart < 0) mLeaveFadeStart = now;
  // A press jumps the fade ahead to 900 of its 1000, leaving a short tail. Pressed at 300, the
  // fade goes to 0.9 at once; later presses change nothing.
  if (AnySelect() && now - mLeaveFadeStart < 900) mLeaveFadeStart = now - 900;
  const int32_t elapsed = now - mLeaveFadeStart;
  SendFade(std::min(1.0f, static_cast<float>(elapsed) * 0.001f));
  SendResultsPage();
  if (elapsed > 1000) {
    RaceLeaveRequest = RaceLeaveReady = 0;
    mPhase = RACE_PHASE_ADVANCE;
  }
}

void Race::PhaseStep(int32_t now) {
  const bool attract = RaceAttractMode();
  // Read before the phase can change, so the update that leaves the intro still stamps
  // mPhaseStart. The countdown to lights out therefore starts from that update.
  const bool followClock = mPhase <= RACE_PHASE_GRID_INTRO;
  switch (mPhase) {
    case RACE_PHASE_DRIVING_MODEL:
      DrivingModelPhase(now, attract);
      break;
    case RACE_PHASE_GRID_INTRO:
      GridIntroPhase(now, attract);
      break;
    case RACE_PHASE_PIT_STRATEGY:
      PitStrategyPhase(attract);
      break;
    case RACE_PHASE_TYRE_CHOICE:
      TyreChoicePhase(now);
      break;
    case RACE_PHASE_RACING:
      RacingPhase(now, attract);
      break;
    case RACE_PHASE_RESULTS:
      ResultsPhase(attract);
      break;
    case RACE_PHASE_DRIVER_STANDINGS:
      if (AnySelect()) mPhase = RACE_PHASE_TEAM_STANDINGS;
      break;
    case RACE_PHASE_TEAM_STANDINGS:
      if (AnySelect()) mPhase = IsCardAwardPending() ? RACE_PHASE_CARD_AWARDS : RACE_PHASE_LEAVE;
      break;
    case RACE_PHASE_CARD_AWARDS:
      if (AnySelect()) {
        // The collection page is passed over when no card was awarded.
        if (AwardedCardCount() != 0)
          mPhase = RACE_PHASE_CARD_COLLECTION;
        else
          CardPagesExit();
      }
      break;
    case RACE_PHASE_CARD_COLLECTION:
      if (AnySelect()) CardPagesExit();
      break;
    case RACE_PHASE_RESULTS_MENU:
      ResultsMenuPhase(now);
      break;
    case RACE_PHASE_RESTART:
      // The replay controls grant leave-ready only while a replay plays, and the race's own update
      // never runs then: the restart goes ahead at once, as the leave phases do without it.
      RaceLeaveRequest = RaceLeaveReady = 0;
      gpMessageChains->ExecuteChain(RESTART_CURRENT_SESSION, nullptr);
      mPhaseStart = now;
      break;
    case RACE_PHASE_LEAVE:
    case RACE_PHASE_LEAVE_AFTER_MENU:
      LeavePhase(now);
      break;
    case RACE_PHASE_ADVANCE:
      Advance();
      break;
    default:
      break;
  }
  if (followClock) mPhaseStart = now;
}

// Runs after PhaseStep, so a new phase shows its panel in the same update. Phases without a case,
// such as racing, send none here.
void Race::SendPhasePanel(int32_t now) {
  switch (mPhase) {
    case RACE_PHASE_DRIVING_MODEL:
    case RACE_PHASE_GRID_INTRO:
      SendGridPanel(9, now);
      break;
    case RACE_PHASE_PIT_STRATEGY:
    case RACE_PHASE_TYRE_CHOICE:
      // The count runs on from the strategy page to the tyre page, as only Reinit sets it back to
      // 0.
      ++mGridPageFrames;
      SendGridPanel(2, now);
      break;
    case RACE_PHASE_RESULTS:
      SendResultsPage();
      break;
    case RACE_PHASE_RESULTS_MENU:
      SendInfoPanelHead(10, 238, 236, 0);
      break;
    case RACE_PHASE_DRIVER_STANDINGS:
      SendStandings(16);
      break;
    case RACE_PHASE_TEAM_STANDINGS:
      SendStandings(17);
      break;
    case RACE_PHASE_CARD_AWARDS:
      SendCardAwardPanel(&mPanel, &mFade);
      break;
    case RACE_PHASE_CARD_COLLECTION:
      SendCardCollectionPanel(&mPanel, &mFade);
      break;
    default:
      break;
  }
}

// Quits a demo that has played too long or been left alone. mQuitRequested makes this happen once
// per session.
void Race::DemoTimeOuts(float now) {
  if (mQuitRequested) return;
  bool quit = false;
  if (mPlayStamp >= 0.0f) {
    const float played = now - mPlayStamp;
    // The launcher's limit can shorten the demo but not lengthen it: 60 quits after 60 seconds,
    // while 300 still quits after 120.
    const uint16_t limit = LauncherArguments.LaunchGameplayTimeout;
    // A time-out word of 0 names no time-out of its own.
    if (played > kDemoPlaySeconds || (limit != 0 && played > static_cast<float>(limit))) quit = true;
  }
  if (LauncherArguments.LaunchPlayMode == 0) {
    // Activity restarts the idle count, but only once lights out has started it.
    if (mInputHandler.mActivity && mIdleStamp >= 0.0f) mIdleStamp = now;
    const uint16_t idle = LauncherArguments.LaunchInactivityTimeout;
    if (mIdleStamp >= 0.0f && idle != 0 && now - mIdleStamp > static_cast<float>(idle)) quit = true;
  }
  mInputHandler.mActivity = 0;
  if (!quit) return;
  mQuitRequested = 1;
  DebugPrintf("Demo time-out: quitting\n");
  // The pause is lifted before the quit is sent, so the game does not leave the session still
  // paused.
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
  SendFade(1.0f);
  DemoExitRequested = DemoMode ? 1 : 0;
}

// The order matters: the game mode reports first because FinishRules needs its car, the end fade
// can make the racing phase end in the same update, and the laps and input are cleared last.
void Race::Update() {
  PitPanelFlag = 0;
  const int32_t mode = GetGameplayMode();
  if (mode == GAMEPLAYMODE_OVERTAKINGONSLAUGHT) mOnslaught.Update();
  const int32_t players = SettingU8("PlayerCount", 1);
  const bool noController = mNoController.mLowest >= 0 && mNoController.mLowest < players;
  const bool unsupported = mUnsupportedController.mLowest >= 0 && mUnsupportedController.mLowest < players;
  // If a player in the session has no usable controller, the input of all players is dropped for
  // this update. The marks are then reset, so the condition must be reported again to last.
  if (noController || unsupported) ClearInput();
  mNoController.mLowest = mUnsupportedController.mLowest = -1;

  const int32_t now = mClock.mCurrent, previous = mClock.mPrevious;
  const int32_t modeCar = GameplayModesUpdate(mFinished);
  // Neither the lights nor the finish rules run until a driving model is settled.
  if (DrivingModelSettled) {
    if (mode != GAMEPLAYMODE_ADVANTAGE) {
      if (mGridIntroSound && mode >= GAMEPLAYMODE_QUICKRACE && mode <= GAMEPLAYMODE_QUICKRACESEASON) {
        SendWord(GP_INTRO_PLAY_SEQUENCE, 8);
        mGridIntroSound = 0;
      }
      StartLights(previous, now);
    }
    FinishRules(now, modeCar);
    EndFade(now);
  }
  if (mQuitToCards.mData || mRestartToCards.mData) {
    // Remembers which exit was asked for and moves to the card pages first. This comes before
    // PhaseStep so that the new phase takes effect at once.
    mDeferredExit = mQuitToCards.mData ? 1 : 2;
    mQuitToCards.mData = mRestartToCards.mData = 0;
    mPhase = IsCardAwardPending() ? RACE_PHASE_CARD_AWARDS : RACE_PHASE_LEAVE;
  }
  PhaseStep(now);
  if (mPhase != mPrintedPhase) {
    DebugPrintf("Race phase %d\n", mPhase);
    mPrintedPhase = mPhase;
  }
  RaceSessionRecord phase{mPhase};
  SendRecord(RACE_SESSION_UPDATE, phase);
  SendPhasePanel(now);
  if (DemoMode) DemoTimeOuts(DemoSeconds());
  mLap.mMask = 0;
  mPitted.mMask = 0;
  ClearInput();
}

// Runs the pit and tyre menus opened from the race, and lifts the pause when they are finished.
void Race::LateUpdate() {
  if (GetGameplayMode() == GAMEPLAYMODE_OVERTAKINGONSLAUGHT) mOnslaught.Update();
  const bool pitMenuOpen = mPitStrategy.mPitMenu != 0;
  if (pitMenuOpen) {
    mPitStrategy.MenuStepInPits();
    // The press that closed the pit menu is dropped, so it does not also confirm the tyre page
    // below.
    if (mPitStrategy.mPitMenu == 2) ClearInput();
  }
  const bool tyreMenu = mPitMenuRequest && mTyreChoice;
  if (tyreMenu && mTyreMenuState == 0) {
    TyreChoiceStep(mMenu, MenuInput(), mClock.mCurrent);
    SendPitLaneMenu(kPitLaneTyres, mMenu.GetCurrentPage());
    if (AnySelect()) mTyreMenuState = 1;
  }
  // A menu that was not opened counts as done. With both open, the pause lasts until the pit menu
  // reaches 2 and the tyre page is confirmed.
  const bool pitDone = !pitMenuOpen || mPitStrategy.mPitMenu == 2;
  const bool tyreDone = !tyreMenu || mTyreMenuState == 1;
  if ((pitMenuOpen || mPitMenuRequest) && pitDone && tyreDone) {
    gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
    mPitStrategy.mPitMenu = 0;
    mPitMenuRequest = 0;
    mTyreMenuState = 0;
  }
  ClearInput();
}

// During a replay the phases and finish rules stand still; only the onslaught mode is updated.
void Race::UpdateReplay() {
  if (GetGameplayMode() == GAMEPLAYMODE_OVERTAKINGONSLAUGHT) mOnslaught.Update();
}
