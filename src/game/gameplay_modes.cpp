/*
 * Referees the special race modes: it turns the race's messages into per-car records and drives
 * the advantage, elimination, tag team, turn-taking and challenge rules from them. Handlers
 * chained by GameplayModesInit write what arrives into gRec. GameplayModesUpdate then runs the
 * step of the current mode, which reads gRec, advances that mode's state and answers with messages
 * or a return code. The mode has to be selected before GameplayModesInit and GameplayModesStart,
 * since both branch on it. GameplayModesRaceOver either restarts for another advantage round or
 * ends the session, and GameplayModesEnd stores the played time, returns to mode 0 and unchains
 * the handlers.
 */
#include "game/gameplay_modes.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "core/session_messages.h"
#include "game/circuit_info.h"
#include "game/rules/flags.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "render/scene/glow_tag_render.h"

GameplayModeState gGameplayModeState = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, {0, 0, 0, 0}};
ChallengeSetup gChallengeSetup;
int32_t CarContactSwitch = 1;
int32_t DrivingModelSettled = 0;
int32_t DemoRaceFlag = 0;
int32_t AttractDemoActive = 0;
int32_t SinglePlayerTime = 0;
AdvantageState gAdvantageState = {};
// The advantage match carried over a restart between rounds. GameplayModesRaceOver fills it and
// the next GameplayModesReset in that mode takes it back. Element 0 of its mState is not a
// player's state here but the mark that says whether the copy is valid.
AdvantageState gAdvantageSaved = {};
TagTeamEntry gTagTeamState[kPlayerCount] = {};
EliminationState gEliminationState = {};

namespace {

// Null until SetGlowTagRenderer is called, and each use tests for that. The object belongs to the
// caller; nothing here deletes it.
GLOWTAGRENDER* gpGlowTagRenderer = nullptr;
// Index of the player whose turn it is in mode 6. It starts at -1 because GameplayModesStart
// increments it before the first session, which makes the first turn 0.
int32_t gTimeChallengeTurn = -1;
int32_t gTimeChallengeNotStarted = 1;
// The latest values from the messages, shared by the handlers that write them and the step
// functions that read them. GameplayModesReset clears most of it at each start.
GameplayModesRecorded gRec;

// Truncation toward zero that stays defined for a value outside the int32 range (or NaN).
int32_t TruncateToInt(float v) {
  // The test is written negated so that NaN, which fails every comparison, also lands here and
  // becomes 0. Anything at or below -2^31 becomes INT32_MIN.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  // INT32_MAX has no exact float form, so the limit is 2^31 itself, the first float that no longer
  // fits.
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

class CGAMEPLAYMODES_TIMEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (!r) return;
    const int32_t now = ReadRecord<ClockSinceResetRecord>(r).mClock;
    // The change must be taken before mClock is overwritten. With 5000 stored and 5042 arriving it
    // is 42. GameplayModesStart zeroes mClock, so the first change after a start is the whole
    // clock reading.
    gRec.mClockChange = now - gRec.mClock;
    gRec.mClock = now;
  }
} gTimeHandler;
class CGAMEPLAYMODES_SESSIONHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (r) gRec.mRemaining = ReadRecord<SessionTimeRemainingRecord>(r).mRemaining;
  }
} gSessionHandler;
class CGAMEPLAYMODES_RACELAPHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (!r) return;
    const CarLapRecord lap = ReadRecord<CarLapRecord>(r);
    // The car number indexes the per-car arrays, so a record for a car outside the field is
    // dropped whole.
    if (lap.mCar < 0 || lap.mCar >= kCarCount) return;
    gRec.mLapNumber[lap.mCar] = lap.mLapNumber;
    // The old total moves aside before the new one is stored, so the steps get a lap time by
    // subtraction: totals of 90000 and then 178500 give a lap of 88500. For the first lap the
    // previous total is the 0 from the reset.
    gRec.mPreviousElapsed[lap.mCar] = gRec.mElapsed[lap.mCar];
    gRec.mElapsed[lap.mCar] = lap.mElapsed;
    // A pending lap for the mode steps, which handle it on the next update and set it back to -1.
    // It holds one car, the latest to complete a lap.
    gRec.mLastLapCar = lap.mCar;
  }
} gRaceLapHandler;
class CGAMEPLAYMODES_STARTLIGHTSHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (r) gRec.mLight = ReadRecord<StartLightRecord>(r).mLight;
  }
} gStartLightsHandler;
class CGAMEPLAYMODES_TRACKPOSHANDLER : public MESSAGE_HANDLER {
 public:
  // The AI world's record: the track distances, completed laps and the track length.
  void Handle(void* r) override {
    if (!r) return;
    const CarTrackDistancesRecord d = ReadRecord<CarTrackDistancesRecord>(r);
    for (int c = 0; c < kCarCount; ++c) {
      // Distances are kept as whole numbers, so the lap shares worked out from them later have
      // that resolution too.
      gRec.mDistance[c] = TruncateToInt(d.mTrackDistance[c]);
      gRec.mCompletedLaps[c] = d.mLaps[c];
    }
    gRec.mTrackLength = TruncateToInt(d.mTrackLength);
  }
} gTrackPosHandler;
class CGAMEPLAYMODES_SESSIONSTARTHANDLER : public MESSAGE_HANDLER {
 public:
  // Latches until the next reset or start. The glow tags, the advantage round-end countdown and
  // the mode 6 not-started flag wait for it.
  void Handle(void*) override { gRec.mSessionStarted = 1; }
} gSessionStartHandler;
class CGAMEPLAYMODES_CARUPDATEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {}
} gCarUpdateHandler;
class CGAMEPLAYMODES_INPUTHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (!r) return;
    const auto& input = *static_cast<const LocalInputRecord*>(r);
    // A player index outside the four slots would write past the table: such a record is dropped.
    if (input.mPlayer >= 0 && input.mPlayer < 4 && input.mMenuPress28) gRec.mSelect[input.mPlayer] = 1;
  }
} gInputHandler;
class CGAMEPLAYMODES_CARTYPEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* r) override {
    if (!r) return;
    const CarValueRecord type = ReadRecord<CarValueRecord>(r);
    if (type.mCar >= 0 && type.mCar < kCarCount) gRec.mCarType[type.mCar] = type.mValue > 0 ? 1 : 0;
  }
} gCarTypeHandler;

struct ChainEntry {
  int mId;
  MESSAGE_HANDLER* mpHandler;
};
// The handlers and their messages in the order they are chained. kUnchainOrder must name the same
// nine pairs, although two of them stand in swapped places; a pair added to one table but not the
// other would leave a handler chained or unchain one that never was.
const ChainEntry kChainOrder[9] = {
    {CAR_TRACK_DISTANCES, &gTrackPosHandler},   {START_LIGHT_UPDATE, &gStartLightsHandler},
    {SESSION_TIME_REMAINING, &gSessionHandler}, {CLOCK_SINCE_REINIT, &gTimeHandler},
    {LAP_COMPLETED, &gRaceLapHandler},          {START_OF_SESSION, &gSessionStartHandler},
    {CAR_UPDATED, &gCarUpdateHandler},          {LOCAL_INPUT_DATA_UPDATED, &gInputHandler},
    {GAME_STATE_CAR_TYPE, &gCarTypeHandler},
};
const ChainEntry kUnchainOrder[9] = {
    {CAR_TRACK_DISTANCES, &gTrackPosHandler}, {START_LIGHT_UPDATE, &gStartLightsHandler},
    {CLOCK_SINCE_REINIT, &gTimeHandler},      {SESSION_TIME_REMAINING, &gSessionHandler},
    {LAP_COMPLETED, &gRaceLapHandler},        {START_OF_SESSION, &gSessionStartHandler},
    {CAR_UPDATED, &gCarUpdateHandler},        {LOCAL_INPUT_DATA_UPDATED, &gInputHandler},
    {GAME_STATE_CAR_TYPE, &gCarTypeHandler},
};
// Makes chaining happen once even if GameplayModesInit runs again without an end between, so no
// message reaches a handler twice.
bool gChained = false;

// Mode table: full field, flag rules, chequered finish, players at back; -1 keeps.
struct ModeSwitches {
  int8_t mFullField, mFlagRules, mChequered, mAtBack;
};
// Indexed by mode number. Modes 8 to 10 and 12 to 17 set the full field and leave the other three
// switches alone, so their result depends on the mode before: mode 9 chosen straight after mode 0
// runs with flag rules 1, chequered finish 1 and players at back 0.
constexpr ModeSwitches kModeSwitches[18] = {
    {0, 1, 1, 0},     {0, 0, 1, 0},    {1, 0, 1, 1},    {0, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 1, 0},
    {-1, -1, -1, -1}, {1, 0, 1, 1},    {1, -1, -1, -1}, {1, -1, -1, -1}, {1, -1, -1, -1}, {-1, -1, -1, -1},
    {1, -1, -1, -1},  {1, -1, -1, -1}, {1, -1, -1, -1}, {1, -1, -1, -1}, {1, -1, -1, -1}, {1, -1, -1, -1},
};

struct FlagFraction {
  float mRound, mFraction;
};
constexpr FlagFraction kFlagFractions[18] = {
    {0, 0.01f}, {1, 0.93f},  {2, 0.95f},  {3, 0.93f},  {4, 0.95f},  {5, 0.93f},  {6, 0.93f},  {7, 0.90f},  {8, 0.91f},
    {9, 0.95f}, {10, 0.93f}, {11, 0.95f}, {12, 0.96f}, {13, 0.93f}, {14, 0.96f}, {15, 0.92f}, {16, 0.93f}, {17, 0.93f},
};
// The round last found in kFlagFractions and its index, so that repeated calls for one round skip
// the search. Round -1 stands for nothing cached.
int32_t gFlagCacheRound = -1;
int32_t gFlagCacheIndex = 0;

constexpr int32_t kDisciplineRound[13] = {8, 4, 15, 3, 11, 14, 7, 16, 14, 16, 15, 7, 5};
constexpr int32_t kFallbackDrivers[5] = {11, 4, 9, 2, 12};

// The save record is fetched afresh from the data log on each access and may be absent. Reads then
// give 0 and writes are dropped, so callers that would act on such a 0 test for the record first.
uint8_t* SaveRecord() { return static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame")); }
int32_t SaveWord(uint32_t offset) {
  int32_t v = 0;
  // The offset counts bytes, and memcpy reads the word without needing it to be aligned.
  if (uint8_t* s = SaveRecord()) std::memcpy(&v, s + offset, 4);
  return v;
}
void SetSaveWord(uint32_t offset, int32_t v) {
  if (uint8_t* s = SaveRecord()) std::memcpy(s + offset, &v, 4);
}

void CopyPlayers() {
  const int32_t count = SettingU8("PlayerCount", 1);
  // Four is the size of mHumanCars, so the copy below cannot run past it. With no driver list the
  // earlier car numbers stay.
  gGameplayModeState.mHumanPlayers = count > 4 ? 4 : count;
  if (const auto* nums = static_cast<const int32_t*>(gpDataLog->Get("PlayerDriverNums")))
    for (int i = 0; i < gGameplayModeState.mHumanPlayers; ++i) gGameplayModeState.mHumanCars[i] = nums[i];
}

void GlowTagStep() {
  if (!gpGlowTagRenderer || !gRec.mSessionStarted) return;
  const int32_t mode = gGameplayModeState.mMode;
  // In these modes each car is marked with its player index as colour, or -1 when no human drives
  // it.
  if (mode == 1 || mode == 2 || mode == 4 || mode == 7) {
    for (int32_t car = 0; car < kCarCount; ++car) {
      const int32_t p = GetPlayerIndexOfCar(car);
      gpGlowTagRenderer->mTags[car].mPlayer = p != -1 ? 1 : 0;
      gpGlowTagRenderer->mTags[car].mColour = p;
    }
  } else if (mode == 15 || mode == 16) {
    const int32_t mate = GetTeamMateCarNumber();
    // Colour 4 lies just past the player indices 0 to 3, so the team mate cannot be confused with
    // a player's car. The other tags are left as they are.
    if (mate >= 0 && mate < kCarCount) gpGlowTagRenderer->mTags[mate] = {0, 4};
  }
}

}  // namespace

const GameplayModesRecorded& GetGameplayModesRecorded() { return gRec; }

void SetGlowTagRenderer(GLOWTAGRENDER* renderer) { gpGlowTagRenderer = renderer; }
void GameplayModesRenderInit() {}

int32_t GetGameplayMode() { return gGameplayModeState.mMode; }
int32_t GetPlayerCount() { return gGameplayModeState.mHumanPlayers; }
void SetPlayerCount(int32_t count) { gGameplayModeState.mHumanPlayers = count; }
// The unsigned cast folds the range 8 to 17 into one comparison: mode 7 gives -1, which becomes a
// huge value and fails.
bool IsSinglePlayerMode() { return static_cast<uint32_t>(gGameplayModeState.mMode - 8) < 10u; }
int32_t HasFullField() { return gGameplayModeState.mFullField; }
void SetFullField(int32_t value) { gGameplayModeState.mFullField = value; }
int32_t UsesFlagRules() { return gGameplayModeState.mFlagRules; }
int32_t UsesChequeredFinish() { return gGameplayModeState.mChequeredFinish; }
int32_t PlayersStartAtBack() { return gGameplayModeState.mPlayersAtBack; }

bool IsStandardRestart() {
  const auto* type = static_cast<const uint8_t*>(gpDataLog->Get("GameType"));
  // Holds for game types 0 and 6 outside mode 11, with fewer than two human players.
  // GameplayModesInit copies the answer into DrivingModelSettled.
  return type && (*type == 0 || *type == 6) && gGameplayModeState.mMode != 11 && gGameplayModeState.mHumanPlayers < 2;
}

void SetGameplayMode(int32_t m) {
  CopyPlayers();
  CarContactSwitch = 1;
  // A mode outside the table falls back to 0. The later tests on m still see the number asked for,
  // but they match valid modes alone.
  const int32_t stored = (m >= 0 && m <= 17) ? m : 0;
  const ModeSwitches& s = kModeSwitches[stored];
  if (s.mFullField >= 0) gGameplayModeState.mFullField = s.mFullField;
  if (s.mFlagRules >= 0) gGameplayModeState.mFlagRules = s.mFlagRules;
  if (s.mChequered >= 0) gGameplayModeState.mChequeredFinish = s.mChequered;
  if (s.mAtBack >= 0) gGameplayModeState.mPlayersAtBack = s.mAtBack;
  if (m == 3) {
    CarContactSwitch = 0;
    // Drops a saved match so that choosing the mode anew starts from no wins, rather than resuming
    // an earlier match in the reset below.
    gAdvantageSaved.mState[0] = kAdvantageCopyNone;
  }
  // Has to come before GameplayModesReset, which refills mRemaining from mStarting.
  if (m == 3 || m == 4) gEliminationState.mRemaining = gEliminationState.mStarting = gGameplayModeState.mHumanPlayers;
  // The mode must be stored before the reset, because the reset chooses by mMode whether to set up
  // the advantage players.
  gGameplayModeState.mMode = stored;
  GameplayModesReset();
}

int32_t GameplayModeRaceLaps() {
  int32_t laps;
  switch (gGameplayModeState.mMode) {
    case 0:
      laps = 1;
      break;
    case 3:
      laps = 2;
      break;
    case 4:
      // High enough to act as no lap limit; this mode thins the field by elimination instead.
      laps = 999999;
      break;
    default:
      laps = SettingU8("RaceLength", 4);
      break;
  }
  // The result is stored as well as returned. GameplayModesStart writes the plain RaceLength
  // setting over it, so the counts for modes 0, 3 and 4 hold from the next call here.
  gGameplayModeState.mRaceLaps = laps;
  return laps;
}

float GetChequeredFlagFraction(int32_t round) {
  if (round == gFlagCacheRound) return kFlagFractions[gFlagCacheIndex].mFraction;
  const float r = static_cast<float>(round);
  for (int i = 0; i < 18; ++i) {
    // Exact float comparison works since the table's rounds are small whole numbers. A round
    // outside 0 to 17 gets 0.01 and leaves the cache untouched.
    if (kFlagFractions[i].mRound == r) {
      gFlagCacheRound = round;
      gFlagCacheIndex = i;
      return kFlagFractions[i].mFraction;
    }
  }
  return 0.01f;
}

int32_t GetPlayerIndexOfCar(int32_t car) {
  // Gives the first match, so if two players share a car number the lower index wins. Computer
  // cars give -1.
  for (int i = 0; i < gGameplayModeState.mHumanPlayers && i < 4; ++i)
    if (gGameplayModeState.mHumanCars[i] == car) return i;
  return -1;
}

// Puts the per-race state of all modes back to the start while keeping what was chosen for the
// match: rounds to play, handicaps, team member counts and the starting player count.
void GameplayModesReset() {
  for (int p = 0; p < kPlayerCount; ++p) {
    TagTeamEntry& team = gTagTeamState[p];
    team.mState = kTagTeamBeforeStart;
    team.mDisplayEvent = 0;
    team.mDrivingMember = 0;
    for (int32_t& a : team.mAverageLap) a = 0;
    team.mTotalTime = 0;
    gAdvantageState.mHoldStamp[p] = 0;
    gAdvantageState.mWins[p] = 0;
    for (int32_t& r : gAdvantageState.mResults[p]) r = 0;
    gEliminationState.mFinalLaps[p] = 0;
    gRec.mSelect[p] = 0;
  }
  gAdvantageState.mActive = 0;
  gAdvantageState.mRoundsPlayed = 0;
  gAdvantageState.mRoundIndex = 0;
  gAdvantageState.mWinner = -1;
  if (gGameplayModeState.mMode == GAMEPLAYMODE_ADVANTAGE) {
    if (gAdvantageSaved.mState[0] == kAdvantageCopyValid) {
      // Overwrites the values just cleared with the match so far, which brings back mActive, the
      // wins, the results and the advanced round index.
      gAdvantageState = gAdvantageSaved;
      // The copy is used up here, so a later reset does not bring the same round back.
      gAdvantageSaved.mState[0] = kAdvantageCopyNone;
      for (int32_t& h : gAdvantageSaved.mHoldStamp) h = 0;
    }
    for (int p = 0; p < gGameplayModeState.mHumanPlayers && p < kPlayerCount; ++p) {
      CarTypeTransitionRecord rec{gGameplayModeState.mHumanCars[p], -1, 1, 2};
      SendRecord(CAR_TYPE_TRANSITION, rec);
      // Must follow the restore, since the copied mState holds the validity mark in element 0 and
      // finished states in the others. Each human player has to press select again for the new
      // round.
      gAdvantageState.mState[p] = kAdvantageWaiting;
      gAdvantageState.mHoldStamp[p] = 0;
    }
  }
  // -1 means the countdown is not running. It is set after the restore because the copied state
  // may hold the countdown of the finished round.
  gAdvantageState.mRoundEndCountdown = -1;
  gEliminationState.mRemaining = gEliminationState.mStarting;
  gEliminationState.mEliminated = 0;
  for (int c = 0; c < kCarCount; ++c) {
    gRec.mLapNumber[c] = gRec.mElapsed[c] = gRec.mPreviousElapsed[c] = 0;
    gRec.mDistance[c] = gRec.mCompletedLaps[c] = 0;
    gRec.mCarType[c] = 0;
  }
  gRec.mLastLapCar = -1;
  // TagTeamStep does nothing until the start lights have released it.
  gRec.mLightsPending = 1;
  gRec.mLight = 0;
  gRec.mTrackLength = 0;
  gRec.mSessionStarted = 0;
}

void GameplayModesInit() {
  // Read from the mode, game type and player count as they stand on entry, so these must be set
  // before this call.
  DrivingModelSettled = IsStandardRestart() ? 1 : 0;
  if (!gChained) {
    for (const auto& e : kChainOrder) gpMessageChains->ChainHandler(e.mId, e.mpHandler);
    gChained = true;
  }
  RestoreDrivingAids();
  gTimeChallengeNotStarted = 1;
  gTimeChallengeTurn = -1;
  SinglePlayerTime = 0;
}

void GameplayModesStart() {
  CopyPlayers();
  gGameplayModeState.mRaceLaps = SettingU8("RaceLength", 4);
  gGameplayModeState.mRound = SettingU8("RoundNumber", 0);
  gGameplayModeState.mModeOver = 0;
  gRec.mClock = 0;
  gGameplayModeState.mRaceFinished = 0;
  // Clears mSessionStarted and the other race records after the player list has been read, since
  // the advantage set-up in the reset sends one message for each human car.
  GameplayModesReset();
  StoreDrivingAids();
  if (gGameplayModeState.mMode == 6) {
    gTimeChallengeNotStarted = gRec.mSessionStarted == 0 ? 1 : 0;
    // The turn passes on with each started session. With three players it runs 0, 1, 2, and the 3
    // that follows is wrapped to 0 when the turn is next read or updated.
    ++gTimeChallengeTurn;
  }
  gRec.mSessionStarted = 0;
  if (gGameplayModeState.mMode > 0) gpMessageChains->ExecuteChain(GAMEPLAYMODE_MSG_START, &gGameplayModeState);
  if (gpGlowTagRenderer) gpGlowTagRenderer->Reinit();
}

void GameplayModesEnd() {
  // Depends on mMode, so it must run before SetGameplayMode(0) below.
  if (gGameplayModeState.mMode == 11 && gChallengeSetup.mAICount != 0 && gChallengeSetup.mpAICars) {
    std::free(gChallengeSetup.mpAICars);
    gChallengeSetup.mpAICars = nullptr;
  }
  if (gChallengeSetup.mReplay.mpData) {
    gChallengeSetup.mReplay.Close();
    gChallengeSetup.mReplay.mpData = nullptr;  // Close leaves the pointer: never close twice
  }
  gChallengeSetup.mReplaySize = 0;
  // The result message carries the mode and its outcome, so it goes out before they are cleared.
  if (gGameplayModeState.mMode > 0) gpMessageChains->ExecuteChain(GAMEPLAYMODE_MSG_RESULT, &gGameplayModeState);
  // Adds this session's time to the saved total. GameplayModesInit zeroes SinglePlayerTime, so
  // each session counts from nothing.
  if (SaveRecord()) SetSaveWord(kSaveSinglePlayerTime, SaveWord(kSaveSinglePlayerTime) + SinglePlayerTime);
  // Needs the player count still in place, because that decides whether the parked map display is
  // written back.
  StoreDrivingAids();
  SetFullField(0);
  SetRoundsToPlay(0);
  SetGameplayMode(0);
  // Must come after SetGameplayMode, which reads the count from the settings again and would undo
  // this zero.
  SetPlayerCount(0);
  GameplayModesReset();
  CarContactSwitch = 1;
  gChallengeSetup.mDiscipline = gChallengeSetup.mLevel = -1;
  gTimeChallengeTurn = 0;
  if (gChained) {
    for (const auto& e : kUnchainOrder) gpMessageChains->UnchainHandler(e.mId, e.mpHandler);
    gChained = false;
  }
}

// The return value depends on the mode: 1 or 2 when an advantage round or match is over, the
// number of the car put out in last man standing, the player on turn in mode 6, and -1 when there
// is nothing to report.
int32_t GameplayModesUpdate(int32_t raceFinished) {
  gGameplayModeState.mRaceFinished = raceFinished;
  if (gGameplayModeState.mMode == 0) return -1;
  int32_t r = -1;
  if (gGameplayModeState.mMode == GAMEPLAYMODE_ADVANTAGE) r = AdvantageStep();
  if (gGameplayModeState.mMode == GAMEPLAYMODE_LASTMANSTANDING) r = LastManStandingStep();
  if (gGameplayModeState.mMode == GAMEPLAYMODE_TAGTEAM) r = TagTeamStep();
  if (gGameplayModeState.mMode == 6) {
    gTimeChallengeNotStarted = gRec.mSessionStarted == 0 ? 1 : 0;
    if (gTimeChallengeTurn < 0 || gTimeChallengeTurn >= gGameplayModeState.mHumanPlayers) gTimeChallengeTurn = 0;
    r = gTimeChallengeTurn;
  }
  GlowTagStep();
  // Sent after the mode's step, so listeners see the state this update produced.
  gpMessageChains->ExecuteChain(GAMEPLAYMODE_MSG_UPDATE, &gGameplayModeState);
  return r;
}

bool (*gpFirstHumanCarPlayerControlled)() = nullptr;

void AccumulateSinglePlayerTime() {
  // Only while the AI world's record of the first human car exists and says the player drives it.
  if (gGameplayModeState.mMode >= 8 && gpFirstHumanCarPlayerControlled && gpFirstHumanCarPlayerControlled())
    SinglePlayerTime += gRec.mClockChange;
}

void RestoreDrivingAids() {
  const int32_t model = SettingS32("DrivingModel", 0);
  // Each driving model has its own set of aids in the save, so switching models does not mix them.
  // A set is consecutive 4-byte words: Assists at 0, Traction at 4, ABS at 8 and Arrows at 12.
  const uint32_t set = model == 1 ? kSaveAidSetB : kSaveAidSetA;
  if (SaveRecord()) {
    SetSettingU8("Assists", static_cast<uint8_t>(SaveWord(set)));
    SetSettingS32("Traction", SaveWord(set + 4));
    SetSettingS32("ABS", SaveWord(set + 8));
    SetSettingU8("Arrows", static_cast<uint8_t>(SaveWord(set + 12)));
  }
  // The flag makes the swap happen once. A second pass would park the replacement value and lose
  // the player's own choice.
  if (gGameplayModeState.mMapDisplaySaved == 0) {
    auto* map = static_cast<uint8_t*>(gpDataLog->Get("MapDisplay"));
    const int32_t players = gGameplayModeState.mHumanPlayers;
    if (AttractDemoActive) {
      if (map) {
        SetSaveWord(kSaveParkedMapDisplay, *map);
        *map = 0;
      }
    } else if (players >= 2) {
      if (map) {
        SetSaveWord(kSaveParkedMapDisplay, *map);
        // The display for several players: two get 4, three get 3 and four get 0. Mode 6 keeps the
        // player's setting.
        if (gGameplayModeState.mMode != 6) *map = players == 2 ? 4 : players == 3 ? 3 : 0;
      }
    }
    gGameplayModeState.mMapDisplaySaved = 1;
  }
}

// The reverse of RestoreDrivingAids: it writes the current aids into the set of the driving model
// and puts the parked map display back. The model must not change between the two calls, or the
// aids land in the other set.
void StoreDrivingAids() {
  const int32_t model = SettingS32("DrivingModel", 0);
  const uint32_t set = model == 1 ? kSaveAidSetB : kSaveAidSetA;
  if (SaveRecord()) {
    SetSaveWord(set, SettingU8("Assists", 0));
    SetSaveWord(set + 4, SettingS32("Traction", 0));
    SetSaveWord(set + 8, SettingS32("ABS", 0));
    SetSaveWord(set + 12, SettingU8("Arrows", 0));
  }
  if (gGameplayModeState.mMapDisplaySaved == 1) {
    // The same condition as when the value was parked. A single player outside the demo had
    // nothing parked, so the setting is left alone.
    if (gGameplayModeState.mHumanPlayers >= 2 || AttractDemoActive)
      SetSettingU8("MapDisplay", static_cast<uint8_t>(SaveWord(kSaveParkedMapDisplay)));
    gGameplayModeState.mMapDisplaySaved = 0;
  }
}

void WriteDefaultDrivingAids() {
  if (SaveRecord()) {
    // Words in the order the restore reads them: set A begins with Assists 1, Traction 0, ABS 0
    // and Arrows 1, set B with Assists 0, Traction 1, ABS 0 and Arrows 0.
    const int32_t a[5] = {1, 0, 0, 1, 1};
    const int32_t b[5] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
      SetSaveWord(kSaveAidSetA + 4 * i, a[i]);
      SetSaveWord(kSaveAidSetB + 4 * i, b[i]);
    }
  }
  gGameplayModeState.mMapDisplaySaved = 0;
}

int32_t GetTimeChallengeTurn() {
  // Wraps a turn that has run past the last player, and the -1 from before the first start, to
  // player 0. The corrected value is stored, so later increments go on from it.
  if (gTimeChallengeTurn < 0 || gTimeChallengeTurn >= gGameplayModeState.mHumanPlayers) gTimeChallengeTurn = 0;
  return gTimeChallengeTurn;
}
int32_t TimeChallengeNotStarted() { return gTimeChallengeNotStarted; }

void SetChallengeSelection(int32_t discipline, int32_t level) {
  gChallengeSetup.mDiscipline = discipline;
  gChallengeSetup.mLevel = level;
}

int32_t GetChallengeRound() {
  // Loaded challenge data takes precedence over the table, provided that all of it arrived
  // complete.
  if (gChallengeSetup.mDataComplete) return gChallengeSetup.mBaseRound;
  const int32_t d = gChallengeSetup.mDiscipline;
  // No selection (or one outside the 13 disciplines) races the first discipline's round.
  return d >= 0 && d < 13 ? kDisciplineRound[d] : kDisciplineRound[0];
}

// Derives two times from the first and third, replacing whatever the file held there: a quarter of
// the gap above t[0] goes to t[1] and two and a half gaps to t[3]. With t[0] 60000 and t[2] 64000
// the gap is 4000, giving 61000 and 70000.
void RecomputeChallengeTimes(int32_t t[4]) {
  const float d = static_cast<float>(t[2] - t[0]);
  t[1] = t[0] + static_cast<int32_t>((d * 0.025f) * 10.0f);
  t[3] = t[0] + static_cast<int32_t>((d * 0.025f) * 100.0f);
}

namespace {

struct ChallengeFileName {
  const char* mName;
  const char* mMessage;
};
constexpr ChallengeFileName kChallengeFileNames[kChallengeFileCount] = {
    {kChallengeFlagsFile, "GamePlayFileMissing:ChallengeModeFlags:%s\n"},
    {kChallengeSetupFile, "GamePlayFileMissing:ChallengeModeSetup:%s\n"},
    {kChallengeBaseFile, "GamePlayFileMissing:ChallengeModeBaseData:%s\n"},
    {kChallengeAISetupFile, "GamePlayFileMissing:ChallengeModeAISetup:%s\n"},
    {kChallengeAICarsFile, "GamePlayFileMissing:ChallengeModeAICarSetup:%s\n"},
    {kChallengeTimesFile, "GamePlayFileMissing:ChallengeModeNormalTimes:%s\n"},
    {kChallengeSimTimesFile, "GamePlayFileMissing:ChallengeModeSimTimes:%s\n"},
};

// Copies a file's fixed size into dst; false (with the file's message when it is missing) when
// it is missing or short. A short file keeps the bytes it has; the rest of the image keeps its
// previous contents.
bool TakeChallengeFile(int index, const ChallengeFileView& file, void* dst, uint32_t size) {
  if (!file.mpData) {
    DebugPrintf(kChallengeFileNames[index].mMessage, kChallengeFileNames[index].mName);
    return false;
  }
  // Copies the smaller of the two sizes, so neither the loaded data nor dst is overrun. A longer
  // file counts as complete and its extra bytes are ignored.
  std::memcpy(dst, file.mpData, file.mSize < size ? file.mSize : size);
  return file.mSize >= size;
}

}  // namespace

void TakeChallengeFiles(const ChallengeFileView files[kChallengeFileCount]) {
  ChallengeSetup& c = gChallengeSetup;
  // Starts as complete and is cleared by any file that fails. The remaining files are still taken
  // after a failure, so the set-up holds as much as could be read.
  c.mDataComplete = 1;
  if (!TakeChallengeFile(kChallengeFlagsIndex, files[kChallengeFlagsIndex], &c.mFlags, sizeof c.mFlags))
    c.mDataComplete = 0;
  if (!TakeChallengeFile(kChallengeSetupIndex, files[kChallengeSetupIndex], &c.mSetup, sizeof c.mSetup))
    c.mDataComplete = 0;
  // Seeded with the present values, so a missing or short file leaves the fields it does not cover
  // unchanged. The computer cars' record below works the same way.
  ChallengeBaseRecord base{c.mBaseRound, c.mBaseDriver};
  if (!TakeChallengeFile(kChallengeBaseIndex, files[kChallengeBaseIndex], &base, sizeof base)) c.mDataComplete = 0;
  c.mBaseRound = base.mRound;
  c.mBaseDriver = base.mDriver;
  ChallengeAISetupRecord ai{c.mAICount, c.mAIDifficulty, c.mAIThird};
  if (!TakeChallengeFile(kChallengeAISetupIndex, files[kChallengeAISetupIndex], &ai, sizeof ai)) c.mDataComplete = 0;
  c.mAICount = ai.mCount;
  c.mAIDifficulty = ai.mDifficulty;
  c.mAIThird = ai.mChallengeCar;
  // Releases the array of an earlier load before the count decides on a new one; free accepts null
  // on the first load.
  std::free(c.mpAICars);
  c.mpAICars = nullptr;
  if (c.mAICount < 0 || c.mAICount > kCarCount) {
    // More computer cars than the field holds is a corrupt image: no array, and the data does
    // not count as complete.
    DebugPrintf("Challenge computer car count %d refused\n", c.mAICount);
    c.mDataComplete = 0;
  } else if (c.mAICount > 0) {
    const ChallengeFileView& file = files[kChallengeAICarsIndex];
    if (!file.mpData) {
      DebugPrintf(kChallengeFileNames[kChallengeAICarsIndex].mMessage, kChallengeAICarsFile);
      c.mDataComplete = 0;
    } else {
      // Entries the file does not hold stay zero: never copy beyond the loaded size.
      const uint32_t want = static_cast<uint32_t>(c.mAICount) * sizeof(ChallengeAICarRecord);
      c.mpAICars = static_cast<uint8_t*>(std::calloc(want, 1));
      std::memcpy(c.mpAICars, file.mpData, file.mSize < want ? file.mSize : want);
    }
  }
  if (!TakeChallengeFile(kChallengeTimesIndex, files[kChallengeTimesIndex], c.mTimes, sizeof c.mTimes))
    c.mDataComplete = 0;
  RecomputeChallengeTimes(c.mTimes);
  if (!TakeChallengeFile(kChallengeSimTimesIndex, files[kChallengeSimTimesIndex], c.mSimTimes, sizeof c.mSimTimes))
    c.mDataComplete = 0;
  RecomputeChallengeTimes(c.mSimTimes);
}

void LoadChallengeFiles() {
  ChallengeSetup& c = gChallengeSetup;
  cRESOURCE resources[kChallengeFileCount];
  ChallengeFileView views[kChallengeFileCount] = {};
  for (int i = 0; i < kChallengeFileCount; ++i) {
    if (i == kChallengeAICarsIndex) {
      // The computer cars' file is read only when the set-up names some (a missing set-up keeps
      // the count it had).
      int32_t count = c.mAICount;
      // Relies on the set-up file coming earlier in this loop, so that its view is already filled.
      const ChallengeFileView& setup = views[kChallengeAISetupIndex];
      // The count is the first word of the set-up record, so that word alone is enough to decide.
      if (setup.mpData && setup.mSize >= sizeof count) std::memcpy(&count, setup.mpData, sizeof count);
      if (count <= 0 || count > kCarCount) continue;
    }
    if (resources[i].Open(kChallengeFileNames[i].mName) > 0 && resources[i].mpData)
      views[i] = {resources[i].mpData, static_cast<uint32_t>(resources[i].GetSize())};
  }
  // The views point into the open resources, so everything has to be copied out here before the
  // loop below closes them.
  TakeChallengeFiles(views);
  for (cRESOURCE& r : resources)
    if (r.mpData) r.Close();
  // A second load without an end between them closes the replay of the first.
  if (c.mReplay.mpData) {
    c.mReplay.Close();
    c.mReplay.mpData = nullptr;
  }
  c.mReplaySize = 0;
  // Unlike the other files the replay stays open after loading; GameplayModesEnd closes it.
  // Without it mReplaySize stays 0.
  if (c.mReplay.Open(kChallengeReplayFile) <= 0 || !c.mReplay.mpData)
    DebugPrintf("GamePlayFileMissing:ChallengeModeBaseData:%s\n", kChallengeReplayFile);
  else
    c.mReplaySize = c.mReplay.GetSize();
}

void SetChallengeRoundAndDriver() {
  SetSettingU8("RoundNumber", static_cast<uint8_t>(GetChallengeRound()));
  // Three sources in rising precedence: 8 when nothing is selected, then the table by level, then
  // the driver from complete challenge data. Level 7 gives index 7 % 5 = 2, which is driver 9.
  int32_t driver = 8;
  if (gChallengeSetup.mDiscipline >= 0 && gChallengeSetup.mLevel >= 0)
    driver = kFallbackDrivers[gChallengeSetup.mLevel % 5];
  if (gChallengeSetup.mDataComplete) driver = gChallengeSetup.mBaseDriver;
  if (auto* nums = static_cast<int32_t*>(gpDataLog->Get("PlayerDriverNums"))) nums[0] = driver;
}

void ForceChallengeSettings() {
  const ChallengeFlagsRecord& f = gChallengeSetup.mFlags;
  SetSettingU8("WeatherState", f.mWeather != 0 ? 1 : 0);
  // A yes or no flag becomes 0 or 2, not 1.
  SetSettingU8("Damage", f.mDamage != 0 ? 2 : 0);
  SetSettingU8("TyreWear", static_cast<uint8_t>(f.mTyreWear & 0xFF));
  SetSettingU8("FuelDepletion", static_cast<uint8_t>(f.mFuelDepletion & 0xFF));
  SetSettingU8("Flags", static_cast<uint8_t>(f.mFlags & 0xFF));
  // The setting is turned on when the challenge asks for it but is otherwise left as the player
  // had it.
  if (f.mInteractivePits != 0) SetSettingS32("IPS", 1);
  SetSettingU8("Difficulty", static_cast<uint8_t>(gChallengeSetup.mAIDifficulty & 0xFF));
}

// ---------------------------------------------------------------------------------------------
// Party modes

namespace {

constexpr int32_t kAdvantageHoldMs = 2000;
constexpr int32_t kAdvantageRoundEndMs = 2000;
constexpr int32_t kAdvantageLapAllowanceMs = 5000;
constexpr int32_t kAdvantageLeadSeconds = 5;
constexpr int32_t kEliminationEvent = 0x2000;

bool ValidCarIndex(int32_t car) { return car >= 0 && car < kCarCount; }

// The share of the lap the player's car has covered, from the integers the handler keeps.
float LapShare(int32_t player) {
  const int32_t car = gGameplayModeState.mHumanCars[player];
  // Without a valid car or a known track length the share is 0, which also avoids a division by
  // zero before the first distance record. A distance of 3500 on a track of 5000 gives 0.7.
  if (!ValidCarIndex(car) || gRec.mTrackLength <= 0) return 0.0f;
  return static_cast<float>(gRec.mDistance[car]) / static_cast<float>(gRec.mTrackLength);
}

void Transition(int32_t car, int32_t a, int32_t b) {
  CarTypeTransitionRecord rec{car, a, b, 2};
  SendRecord(CAR_TYPE_TRANSITION, rec);
}

int32_t PlayerCountClamped() {
  const int32_t n = gGameplayModeState.mHumanPlayers;
  // SetPlayerCount stores any number it is given, so the step loops take their bound from here to
  // stay inside the four-player arrays.
  return n < 0 ? 0 : n > kPlayerCount ? kPlayerCount : n;
}

}  // namespace

void SetRoundsToPlay(int32_t rounds) { gAdvantageState.mRoundsToPlay = rounds; }
int32_t GetRoundsToPlay() { return gAdvantageState.mRoundsToPlay; }
void SetAdvantageHandicap(int32_t player, int32_t seconds) {
  if (player >= 0 && player < kPlayerCount) gAdvantageState.mHandicap[player] = seconds;
}
float GetAdvantageStartDistance(int32_t player) {
  const int32_t handicap = player >= 0 && player < kPlayerCount ? gAdvantageState.mHandicap[player] : 0;
  // The lead is the handicap plus five seconds, passed as a negative time from distance 0: a
  // handicap of 3 asks for the distance at -8 seconds.
  return AIGetDistanceFromTime(0.0f, -static_cast<float>(handicap + kAdvantageLeadSeconds));
}
int32_t GetPlayerScore(int32_t player) {
  return player >= 0 && player < kPlayerCount ? gAdvantageState.mWins[player] : 0;
}
int32_t GetMaxRounds() { return 5; }
void SetTagTeamPlayerCount(int32_t team, int32_t members) {
  if (team >= 0 && team < kPlayerCount) gTagTeamState[team].mMemberCount = members;
}
int32_t GetTagTeamState(int32_t team) { return team >= 0 && team < kPlayerCount ? gTagTeamState[team].mState : 0; }
int32_t GetTagTeamEvent(int32_t team) {
  return team >= 0 && team < kPlayerCount ? gTagTeamState[team].mDisplayEvent : 0;
}
int32_t GetStartingPlayerCount() { return gEliminationState.mStarting; }
bool IsLastPlayerStanding() { return gEliminationState.mRemaining < 2; }

// Moves each player through waiting, ready, hold, released and lap done, and closes the round when
// a player's timed lap arrives. mHoldStamp changes meaning on the way: a clock deadline during
// hold, -1 on release, and from then on a count of lead seconds covered.
int32_t AdvantageStep() {
  AdvantageState& a = gAdvantageState;
  const int32_t n = PlayerCountClamped();
  if (a.mActive == 0) {
    // Throws away presses made before the mode is active, so they cannot make a player ready at
    // once.
    for (int32_t& s : gRec.mSelect) s = 0;
    return -1;
  }
  if (a.mRoundEndCountdown != -1 && gRec.mSessionStarted) {
    a.mRoundEndCountdown -= gRec.mClockChange;
    // Stops at 0, because -1 means not running and would let the countdown start again. With 10
    // left and a change of 42 the result is -32, stored as 0.
    if (a.mRoundEndCountdown <= -1) a.mRoundEndCountdown = 0;
  }
  int32_t ready = 0;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t car = gGameplayModeState.mHumanCars[p];
    switch (a.mState[p]) {
      case kAdvantageWaiting:
        if (gRec.mSelect[p]) a.mState[p] = kAdvantageReady;
        break;
      case kAdvantageReady:
        // Counts the ready players afresh on each update. The count can reach n at the last player
        // alone, so all of them enter hold together and no player is visited again in this pass.
        if (++ready == n) {
          for (int32_t q = 0; q < n; ++q) a.mState[q] = kAdvantageHold;
          for (int32_t q = 0; q < n; ++q) Transition(car, 1, -1);
        }
        break;
      case kAdvantageHold:
        // A stamp of 0 means no deadline yet. At clock 10000 it becomes 12000, and the player is
        // released on the first update with the clock past that.
        if (a.mHoldStamp[p] == 0) a.mHoldStamp[p] = gRec.mClock + kAdvantageHoldMs;
        if (a.mHoldStamp[p] < gRec.mClock) {
          a.mState[p] = kAdvantageReleased;
          a.mHoldStamp[p] = -1;
          Transition(car, 1, -1);
        }
        break;
      case kAdvantageReleased: {
        const float lead = static_cast<float>(a.mHandicap[p] + kAdvantageLeadSeconds);
        const float start = GetAdvantageStartDistance(p);
        const float s = gRec.mTrackLength > 0 ? start / static_cast<float>(gRec.mTrackLength) : 0.0f;
        // Splits the stretch from the start point to the end of the lap into one part per lead
        // second. With s at 0.8 and a lead of 5 each part is 0.04, so stamp -1 waits for 0.76,
        // stamp 1 for 0.84 and stamp 2 for 0.88.
        const float threshold = s + (1.0f - s) / lead * static_cast<float>(a.mHoldStamp[p]);
        if (LapShare(p) >= threshold) ++a.mHoldStamp[p];
        // Reached once, when the stamp steps up from -1. The flying lap starts here, and setting
        // the stamp to 1 keeps the next update from starting it again.
        if (a.mHoldStamp[p] == 0) {
          Transition(car, 1, -1);
          gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
          FlyingLapRecord flying{car, start, 0.0f};
          SendRecord(START_FLYING_LAP, flying);
          a.mHoldStamp[p] = 1;
        }
        if (ValidCarIndex(car) && gRec.mCompletedLaps[car] != 0) {
          a.mState[p] = kAdvantageLapDone;
          // The first player to finish starts the countdown; later finishers do not extend it.
          if (a.mRoundEndCountdown == -1) a.mRoundEndCountdown = kAdvantageRoundEndMs;
          Transition(car, -1, 1);
        }
        break;
      }
      default:
        break;
    }
  }
  int32_t r = -1;
  if (gRec.mLastLapCar != -1 && gRec.mSessionStarted) {
    const int32_t car = gRec.mLastLapCar;
    const int32_t p = GetPlayerIndexOfCar(car);
    if (p >= 0) {
      int32_t& result = a.mResults[p][a.mRoundIndex >= 0 && a.mRoundIndex < 10 ? a.mRoundIndex : 0];
      // Zero marks a result not yet taken, so the first lap of the round is the one that counts. A
      // lap of 95000 is stored as 90000 after the allowance.
      if (result == 0) result = (gRec.mElapsed[car] - gRec.mPreviousElapsed[car]) - kAdvantageLapAllowanceMs;
      if (a.mState[p] == kAdvantageLapDone) {
        for (int32_t q = 0; q < n; ++q) a.mState[q] = kAdvantageRoundOver;
        // One win per round. The saved copy carries -1 into the next round, so a new winner can be
        // found there.
        if (a.mWinner == -1) {
          a.mWinner = p;
          ++a.mWins[p];
        }
        ++a.mRoundsPlayed;
        // 2 says the player has reached the rounds to play and the match is over, 1 that another
        // round follows. GameplayModesRaceOver acts on the same outcome through mModeOver.
        r = a.mWins[p] == a.mRoundsToPlay ? 2 : 1;
        gGameplayModeState.mModeOver = r == 2 ? 1 : 0;
      }
    }
    gRec.mLastLapCar = -1;
  }
  return r;
}

int32_t LastManStandingStep() {
  EliminationState& e = gEliminationState;
  const int32_t k = e.mRemaining;
  // Positions count from 0, so with four left the last car is at 3 and the one ahead of it at 2.
  // Both are read before mRemaining is lowered.
  const int32_t last = AIGetCarAtRacePosition(k - 1);
  const int32_t next = AIGetCarAtRacePosition(k - 2);
  EventOccuredRecord event{kEliminationEvent, last};
  SendRecord(EVENT_OCCURED, event);
  // The last car goes out when the car just ahead of it completes a lap, which shows that it has
  // failed to pass in time.
  if (gRec.mLastLapCar != -1 && gRec.mLastLapCar == next) {
    CarValueRecord inactive{last, 0};
    SendRecord(GAME_STATE_CAR_ACTIVE, inactive);
    CarNumberRecord out{last};
    SendRecord(CAR_OUT_OF_RACE, out);
    gRec.mLastLapCar = -1;
    --e.mRemaining;
    const int32_t p = GetPlayerIndexOfCar(last);
    if (p >= 0) {
      ++e.mEliminated;
      const int32_t laps = ValidCarIndex(last) ? gRec.mCompletedLaps[last] : 0;
      // A player put out before completing a lap is still credited with one.
      e.mFinalLaps[p] = laps < 1 ? 1 : laps;
    }
    return last;
  }
  // The last car finishing its own lap puts nobody out, so that lap is used up here.
  if (gRec.mLastLapCar != -1 && gRec.mLastLapCar == last) gRec.mLastLapCar = -1;
  return -1;
}

int32_t TagTeamStep() {
  if (gRec.mLightsPending) {
    if (gRec.mLight >= 16) {
      for (TagTeamEntry& t : gTagTeamState) t.mState = 0;
      gRec.mLightsPending = 0;
    }
    return -1;
  }
  const int32_t round = gGameplayModeState.mRound;
  // Round 4 uses 0.96 here in place of the table's 0.95.
  const float f = round == 4 ? 0.96f : GetChequeredFlagFraction(round);
  const int32_t n = PlayerCountClamped();
  for (int32_t p = 0; p < n; ++p) {
    const int32_t car = gGameplayModeState.mHumanCars[p];
    if (!ValidCarIndex(car)) continue;
    TagTeamEntry& t = gTagTeamState[p];
    const float share = LapShare(p);
    // The handover stretch is the part of the lap beyond share f, on laps before the final one.
    // The comparison of lap number and completed laps requires the distance record to be ahead of
    // the last lap message.
    if (!(gRec.mLapNumber[car] < gRec.mCompletedLaps[car] && share > f &&
          gRec.mCompletedLaps[car] < gGameplayModeState.mRaceLaps))
      continue;
    if (t.mState == 0) {
      t.mState = 1;
      if (t.mMemberCount > 0) Transition(car, 1, -1);
      t.mDisplayEvent = 1;
    } else if (t.mState >= 1 && t.mState <= 5 && share >= f + (1.0f - f) * static_cast<float>(t.mState) / 6.0f) {
      ++t.mState;
      t.mDisplayEvent = t.mState;
    }
  }
  if (gRec.mLastLapCar != -1) {
    const int32_t car = gRec.mLastLapCar;
    const int32_t p = GetPlayerIndexOfCar(car);
    if (p >= 0) {
      TagTeamEntry& t = gTagTeamState[p];
      if (t.mState == kTagTeamHandOver) {
        Transition(car, -1, 1);
        t.mState = 0;
      }
      // Laps beyond the race length add nothing to the team's total or averages.
      if (gRec.mLapNumber[car] <= gGameplayModeState.mRaceLaps) {
        const int32_t lap = gRec.mElapsed[car] - gRec.mPreviousElapsed[car];
        t.mTotalTime += lap;
        int32_t& average = t.mAverageLap[t.mDrivingMember >= 0 && t.mDrivingMember < 4 ? t.mDrivingMember : 0];
        // The first lap is taken as it is, and each later one is averaged with the figure so far,
        // so recent laps weigh more: 90000 and 92000 give 91000, and a further 89000 gives 90000.
        // It is credited before the driving member changes, so the lap goes to the one who drove
        // it.
        average = average == 0 ? lap : (average + lap) / 2;
        // A team without members keeps its one driver.
        t.mDrivingMember = t.mMemberCount > 0 ? (t.mDrivingMember + 1) % t.mMemberCount : 0;
      }
    }
    gRec.mLastLapCar = -1;
  }
  return -1;
}

void GameplayModesRaceOver() {
  const int32_t mode = gGameplayModeState.mMode;
  if (mode == GAMEPLAYMODE_ADVANTAGE && gGameplayModeState.mModeOver == 0) {
    // Raised before the copy is made, so the restored match writes its next results into a new
    // column.
    ++gAdvantageState.mRoundIndex;
    gAdvantageSaved = gAdvantageState;
    gAdvantageSaved.mState[0] = kAdvantageCopyValid;
    gAdvantageSaved.mWinner = -1;
    // The restart must come after the copy is complete, since the reset that follows takes the
    // match from it. Returning here keeps the session from ending between rounds.
    gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);
    return;
  }
  if (mode == GAMEPLAYMODE_LASTMANSTANDING) {
    // The winner's laps: the car at the head of the race order.
    const int32_t winner = AIGetCarAtRacePosition(0);
    const int32_t p = GetPlayerIndexOfCar(winner);
    if (p >= 0 && ValidCarIndex(winner)) gEliminationState.mFinalLaps[p] = gRec.mCompletedLaps[winner];
  }
  gpMessageChains->ExecuteChain(END_OF_SESSION, nullptr);
}
