// The gameplay modes: which of the eighteen modes the frontend started, and the switches, human
// players, race length, chequered-flag fractions, driving-aid sets and challenge selection that
// go with it, and the multiplayer party modes (advantage, last man standing, tag team, the
// time-challenge turn).
//
// Free functions over static records. Nine static handlers only record what they see; the
// decisions are taken in the per-tick steps the race session and the mode manager call.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/resource.h"
#include "game/challenge_records.h"

enum GameplayModeId : int32_t {
  GAMEPLAYMODE_NONE = 0,
  GAMEPLAYMODE_SPLITSCREEN = 1,
  GAMEPLAYMODE_SPLITSCREEN_FULLGRID = 2,
  GAMEPLAYMODE_ADVANTAGE = 3,
  GAMEPLAYMODE_LASTMANSTANDING = 4,
  GAMEPLAYMODE_TAGTEAM = 5,
  GAMEPLAYMODE_TIMECHALLENGE = 6,
  GAMEPLAYMODE_MULTIPLAYERSEASON = 7,
  GAMEPLAYMODE_QUICKRACE = 8,
  GAMEPLAYMODE_OVERTAKINGONSLAUGHT = 9,
  GAMEPLAYMODE_QUICKRACESEASON = 10,
  GAMEPLAYMODE_CHALLENGE = 11,
  GAMEPLAYMODE_SINGLEGP = 12,
  GAMEPLAYMODE_FULLGP = 13,
  GAMEPLAYMODE_CUSTOMGP = 14,
  GAMEPLAYMODE_TEAMMATECHALLENGE = 15,
  GAMEPLAYMODE_TEAMDUAL = 16,
  GAMEPLAYMODE_DOMINATION = 17,
};

struct GameplayModeState {
  int32_t mMode;
  int32_t mHumanPlayers;
  int32_t mRaceFinished;
  int32_t mModeOver;
  int32_t mFullField;
  int32_t mFlagRules;
  int32_t mChequeredFinish;
  int32_t mPlayersAtBack;
  int32_t mMapDisplaySaved;
  int32_t mRaceLaps;
  int32_t mRound;
  int32_t mHumanCars[kPlayerCount];
};
static_assert(sizeof(GameplayModeState) == 60);

struct ChallengeSetup {
  int32_t mDiscipline = -1;
  int32_t mLevel = -1;
  int32_t mSessionWord = 0;  // the challenge session's task-running word
  ChallengeSetupRecord mSetup{};
  ChallengeFlagsRecord mFlags{};
  int32_t mCurrentTimes[4] = {};
  int32_t mTimes[4] = {};
  int32_t mSimTimes[4] = {};
  int32_t mBaseRound = 0, mBaseDriver = 0;
  int32_t mAICount = 0, mAIDifficulty = 0, mAIThird = 0;  // the third word: the challenge car
  uint8_t* mpAICars = nullptr;                            // count x 28 bytes (ChallengeAICarRecord), owned here
  int32_t mDataComplete = 0;
  cRESOURCE mReplay;
  int32_t mReplaySize = 0;
};

// The words the nine handlers record (read by the per-tick steps; tests read them too).
struct GameplayModesRecorded {
  int32_t mClock = 0, mClockChange = 0;  // CLOCK_SINCE_REINIT and its change since the last one
  int32_t mRemaining = 0;                // SESSION_TIME_REMAINING
  // LAP_COMPLETED per car: lap number, time elapsed at this and at the previous reported crossing.
  int32_t mLapNumber[kCarCount] = {}, mElapsed[kCarCount] = {}, mPreviousElapsed[kCarCount] = {};
  int32_t mLastLapCar = -1;
  int32_t mLight = 0, mLightsPending = 1;  // START_LIGHT_UPDATE; pending set by reset
  // CAR_TRACK_DISTANCES per car, distance and track length truncated to integers.
  int32_t mDistance[kCarCount] = {}, mCompletedLaps[kCarCount] = {};
  int32_t mTrackLength = 0;
  int32_t mSessionStarted = 0;       // START_OF_SESSION
  int32_t mSelect[4] = {};           // per player: a CROSS press of LOCAL_INPUT_DATA_UPDATED
  int32_t mCarType[kCarCount] = {};  // GAME_STATE_CAR_TYPE: type > 0
};
const GameplayModesRecorded& GetGameplayModesRecorded();

extern GameplayModeState gGameplayModeState;
extern ChallengeSetup gChallengeSetup;
// 1 except in the advantage mode.
extern int32_t CarContactSwitch;
// The standard-restart flag (IsStandardRestart at gameplay-mode Init and at every restart).
extern int32_t DrivingModelSettled;
// The demo-race flag: set by the demo race set-up, cleared by the frontend hand-over.
extern int32_t DemoRaceFlag;
// Non-zero while the frontend runs its attract demo (the frontend sets it).
extern int32_t AttractDemoActive;
// Accumulated single-player time (ms).
extern int32_t SinglePlayerTime;

class GLOWTAGRENDER;
void SetGlowTagRenderer(GLOWTAGRENDER* renderer);
void GameplayModesRenderInit();

void SetGameplayMode(int32_t mode);
int32_t GetGameplayMode();
int32_t GetPlayerCount();
void SetPlayerCount(int32_t count);
bool IsSinglePlayerMode();
int32_t HasFullField();
void SetFullField(int32_t value);
int32_t UsesFlagRules();
int32_t UsesChequeredFinish();
int32_t PlayersStartAtBack();
bool IsStandardRestart();
int32_t GameplayModeRaceLaps();
float GetChequeredFlagFraction(int32_t round);
int32_t GetPlayerIndexOfCar(int32_t car);

void GameplayModesInit();
void GameplayModesStart();
void GameplayModesEnd();
void GameplayModesReset();
int32_t GameplayModesUpdate(int32_t raceFinished);
void GameplayModesRaceOver();
void AccumulateSinglePlayerTime();
// Whether the AI world's record of the first human car exists with type 1 (player-controlled);
// null until the AI world installs it, and then no single-player time accumulates.
extern bool (*gpFirstHumanCarPlayerControlled)();
void RestoreDrivingAids();
void StoreDrivingAids();
int32_t GetTimeChallengeTurn();
// The time-challenge not-started flag (read by the display).
int32_t TimeChallengeNotStarted();

// Party modes. Advantage: each player starts a flying lap from a point behind the line set by a
// time handicap, and the first to complete it wins the round, over several rounds.
struct AdvantageState {
  int32_t mActive;  // the display sets it each time it draws the advantage panel
  int32_t mRoundsPlayed;
  int32_t mRoundIndex;
  int32_t mWinner;  // player, -1 none
  int32_t mHoldStamp[kPlayerCount];
  int32_t mState[kPlayerCount];     // AdvantagePlayerState; player 0's word marks a saved copy
  int32_t mHandicap[kPlayerCount];  // seconds
  int32_t mResults[kPlayerCount][10];
  int32_t mWins[kPlayerCount];
  int32_t mRoundsToPlay;
  int32_t mRoundEndCountdown;  // ms, -1 idle
};
enum AdvantagePlayerState : int32_t {
  kAdvantageWaiting = 0,
  kAdvantageReady = 1,
  kAdvantageHold = 2,
  kAdvantageReleased = 3,
  kAdvantageLapDone = 4,
  kAdvantageRoundOver = 5,
};
// The saved copy's valid mark: a round to carry over, or none.
constexpr int32_t kAdvantageCopyValid = 6, kAdvantageCopyNone = 2;
// Tag team: each human car is driven by a team of players taking turns at the line.
struct TagTeamEntry {
  int32_t mState;  // 7 before the start, 0 racing, 1 to 6 approaching the hand-over
  int32_t mDisplayEvent;
  int32_t mDrivingMember;
  int32_t mMemberCount;
  int32_t mAverageLap[4];
  int32_t mTotalTime;
};
constexpr int32_t kTagTeamBeforeStart = 7, kTagTeamHandOver = 6;
// Last man standing: the last runner is retired each time the runner ahead of it completes a lap.
struct EliminationState {
  int32_t mRemaining;
  int32_t mStarting;
  int32_t mEliminated;
  int32_t mFinalLaps[kPlayerCount];
};
extern AdvantageState gAdvantageState;
extern AdvantageState gAdvantageSaved;
extern TagTeamEntry gTagTeamState[kPlayerCount];
extern EliminationState gEliminationState;

void SetRoundsToPlay(int32_t rounds);
int32_t GetRoundsToPlay();
void SetAdvantageHandicap(int32_t player, int32_t seconds);
// Where the player's flying lap starts: handicap + 5 seconds of the base line before the line.
float GetAdvantageStartDistance(int32_t player);
int32_t GetPlayerScore(int32_t player);
int32_t GetMaxRounds();
void SetTagTeamPlayerCount(int32_t team, int32_t members);
int32_t GetTagTeamState(int32_t team);
int32_t GetTagTeamEvent(int32_t team);
int32_t GetStartingPlayerCount();
bool IsLastPlayerStanding();
// The per-tick steps of the party modes (run by GameplayModesUpdate).
int32_t AdvantageStep();
int32_t LastManStandingStep();
int32_t TagTeamStep();

// Challenge selection and files.
void SetChallengeSelection(int32_t discipline, int32_t level);
int32_t GetChallengeRound();
void LoadChallengeFiles();
// The challenge files as loaded, in the order LoadChallengeFiles reads them: a file's bytes, or
// null data for one that could not be opened.
enum ChallengeFileIndex : int {
  kChallengeFlagsIndex,
  kChallengeSetupIndex,
  kChallengeBaseIndex,
  kChallengeAISetupIndex,
  kChallengeAICarsIndex,
  kChallengeTimesIndex,
  kChallengeSimTimesIndex,
  kChallengeFileCount
};
struct ChallengeFileView {
  const void* mpData;
  uint32_t mSize;
};
// Takes the files into the challenge set-up as LoadChallengeFiles does (every copy within the
// loaded size, a computer car count outside 0..22 refused).
void TakeChallengeFiles(const ChallengeFileView files[kChallengeFileCount]);
void SetChallengeRoundAndDriver();
void ForceChallengeSettings();
// t1 and t3 of a reference-time quad recomputed from t0 and t2.
void RecomputeChallengeTimes(int32_t times[4]);

// Writes the default driving-aid sets into the save record and clears the map-display-saved
// flag (the mode manager's construction).
void WriteDefaultDrivingAids();

// Byte offsets in the ZethSaveGame record.
constexpr uint32_t kSaveSinglePlayerTime = 4816;
constexpr uint32_t kSaveParkedMapDisplay = 4836;
constexpr uint32_t kSaveAidSetA = 4840;  // Assists, Traction, ABS, Arrows, then one word
constexpr uint32_t kSaveAidSetB = 4860;
