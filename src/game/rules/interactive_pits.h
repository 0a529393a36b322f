// The interactive pit stop: CINTERACTIVEPITS_MANAGER turns the first local player's pit stop in a
// race or a challenge into a timed exercise. From the pit-lane entry it follows the car along the
// pit lane (PIT_PLAYER_POSITIONS) and scores braking to the speed limit by the speed-limit line,
// braking to a quarter of it before the box, steering into the box, the gear-up on the prompt and
// the accelerate on the release. The scores pick the pit crew's script (PIT_SCRIPT_UPDATE), can
// stall the car (PIT_STALL), are shown on the information panel (type 29) every tick, feed the
// pit-lane speeding penalty and, in races, add up to a total whose best the race session keeps.
//
// A member of the game singleton: Init at race start, Reset at every session start, Update once
// per game tick in the main list (after the pit manager and the penalty referee). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/race_event_messages.h"
#include "game/rules/rule_support.h"

constexpr int kPitTraceCells = 100;
constexpr float kPitTurnInLength = 11.0f;     // m before the box
constexpr float kPitZoneTolerance = 2.0f;     // speed units above the target that still count
constexpr float kPitSpeedLimitCharge = 677;   // ms per unit of speed-limit excess
constexpr float kPitBoxApproachCharge = 473;  // ms per unit of box-approach excess
constexpr int32_t kPitGearUpTime = 2000;      // ms
constexpr int32_t kPitWaitBeforeGearUp = 5000;

// The results of the stop being followed, read directly by the penalty referee, the display and
// the sessions (892 bytes).
struct InteractivePitResults {
  int32_t mActive;
  float mLineSpeed;
  float mCurrentSpeed;
  float mPanelValue;
  int32_t mElapsed;
  int32_t mStallArm;
  int32_t mZero6;
  float mAccelerateDelay;
  int32_t mZero8;
  int32_t mGearUpDone;
  int32_t mZero10;
  float mGearUpReaction;
  int32_t mTurnCorrect;
  float mTurnFraction;
  float mTurnReaction;
  int32_t mBoxApproachWithin;
  float mBoxApproachExcess;
  float mBoxApproachScore;
  float mBoxApproachTrace[kPitTraceCells];
  int32_t mSpeedLimitWithin;
  float mSpeedLimitExcess;
  float mSpeedLimitScore;
  float mSpeedLimitTrace[kPitTraceCells];
  int32_t mStopCount;
  int32_t mBestTotal;
};
static_assert(sizeof(InteractivePitResults) == 892);
static_assert(offsetof(InteractivePitResults, mBoxApproachTrace) == 72);
static_assert(offsetof(InteractivePitResults, mSpeedLimitWithin) == 472);
static_assert(offsetof(InteractivePitResults, mStopCount) == 884);

// The one results record (the interactive pit stop's state record of the other modules).
extern InteractivePitResults InteractivePitState;

// The crew's script kinds chosen at the turn into the box (PIT_SCRIPT_UPDATE word 2).
enum PitScriptKind : int32_t {
  kPitScriptClean = 0,
  kPitScriptSlow = 1,
  kPitScriptNoseOff = 2,
  kPitScriptNoseAndWingOff = 3,
  kPitScriptFair = 4,
  kPitScriptOverrun = 5,
};

// Steps of the exercise.
enum InteractivePitStep : int32_t {
  kIpsIdle = 0,
  kIpsEnterPits = 1,
  kIpsBrakeToSpeedLimit = 2,
  kIpsCrossSpeedLimit = 3,
  kIpsBrakeToPit = 4,
  kIpsCrossPitLimit = 5,
  kIpsTurnToPit = 6,
  kIpsWaitInPit = 7,
  kIpsBeforeGearUp = 8,
  kIpsGearUp = 9,
  kIpsWaitToAccelerate = 10,
  kIpsAccelerate = 11,
  kIpsPrintResults = 12,
  kIpsPausedPanel = 13,  // only a panel code
};

// 1 when the next stop is interactive; SetInteractivePitStop also writes the IPS setting.
extern int32_t InteractivePitStopSwitch;
void SetInteractivePitStop(int32_t on);

class CINTERACTIVEPITS_MANAGER;
QZ_RULE_HANDLER(CINTERACTIVEPITS_TIMEHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_CARSTOPPEDHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_DRIVERTOLEAVEHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_PLAYERENTEREDHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_PLAYERLEFTHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_INPUTHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_PITPOSHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_PAUSEHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_UNPAUSEHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_STOPGOTODOHANDLER, CINTERACTIVEPITS_MANAGER);
QZ_RULE_HANDLER(CINTERACTIVEPITS_STOPGODONEHANDLER, CINTERACTIVEPITS_MANAGER);

// What the exercise reads of its neighbours (installed by the program's wiring; empty entries
// read as: no body part lost, no challenge pit control).
struct InteractivePitsQueries {
  // The state of body-part slot n (0 attached) of the car's presentable record.
  int32_t (*mBodyPartState)(int32_t car, int slot) = nullptr;
  // The challenge session has taken control of the pit stop.
  bool (*mChallengePitControl)() = nullptr;
  QZ_LINK_ENTRIES(mBodyPartState, mChallengePitControl)
};
extern InteractivePitsQueries gInteractivePitsQueries;

class CINTERACTIVEPITS_MANAGER {
 public:
  void Init();
  void Reset();
  void Update();
  void Clean();

  int32_t mState = kIpsIdle;
  int32_t mPlayerCar = -1;
  int32_t mTimeMark = 0;
  int32_t mStallPossible = 0;
  const void* mpIPS = nullptr;
  int32_t mPaused = 0;

  // Latched data.
  int32_t mClock = 0;
  int32_t mStoppedCar = -1, mStopped = 0;
  int32_t mRelease = 0;
  int32_t mEnteredCar = -1, mEntered = 0;
  int32_t mLeftCar = -1, mLeft = 0;
  int32_t mSteer = 0, mGearUp = 0, mAccelerate = 0;
  int32_t mPauseLatch = 0, mUnpauseLatch = 0;
  PitPlayerPositions mP = {};
  int32_t mStopGoCar = -1, mStopGoDoneCar = -1;

  CINTERACTIVEPITS_TIMEHANDLER mTimeHandler{*this};
  CINTERACTIVEPITS_CARSTOPPEDHANDLER mCarStoppedHandler{*this};
  CINTERACTIVEPITS_DRIVERTOLEAVEHANDLER mDriverToLeaveHandler{*this};
  CINTERACTIVEPITS_PLAYERENTEREDHANDLER mPlayerEnteredHandler{*this};
  CINTERACTIVEPITS_PLAYERLEFTHANDLER mPlayerLeftHandler{*this};
  CINTERACTIVEPITS_INPUTHANDLER mInputHandler{*this};
  CINTERACTIVEPITS_PITPOSHANDLER mPitPosHandler{*this};
  CINTERACTIVEPITS_PAUSEHANDLER mPauseHandler{*this};
  CINTERACTIVEPITS_UNPAUSEHANDLER mUnpauseHandler{*this};
  CINTERACTIVEPITS_STOPGOTODOHANDLER mStopGoToDoHandler{*this};
  CINTERACTIVEPITS_STOPGODONEHANDLER mStopGoDoneHandler{*this};
  int32_t mChained = 0;

 private:
  // Runs the step of the current state; false when the step asks for no panel.
  bool Step();
  // Past the zone's start line: the speed there, the panel's target, the next state.
  void LineStep(float line, float panelValue, int32_t next);
  void ZoneStep(float start, float end, float target, int32_t* within, float* excess, float* score, float* trace,
                int32_t next);
  void TurnStep();
  void GearUpStep();
  void StallRule();
  void AccelerateStep();
  void ResultsStep();
  void SendPanel(int32_t state);
  void Chains(bool chain);
};
