// The AI driver: the action and motion machines that turn the car's racing line into a target
// point, direction and speed cap, then the path controller that drives the car there.
//
// One per car (index = car), owned by the world. Every tick the driver runs the session hook of
// the AI phase, then its behaviour (its situation: grid, racing, pit entry, parked, retired ...,
// ai_behaviours.cpp), which chooses the action (what it does now: follow the line, follow a car,
// overtake, queue into the pit box ...), then the motion that turns the action's targets into a
// target point and speed cap for the path controller. Its mistakes are a cAI_Mistakes of its own
// (ai_mistakes.h); line choice and pace are in ai_mistakes.cpp.
#pragma once

#include <cstdint>

#include "ai/ai_driver_view.h"
#include "ai/ai_mistakes.h"
#include "core/vector4.h"

class cAI_Car;
class cAI_Raceline;
class cAI_World;
struct cAI_Team;

// Fixed tuning of the driver code.
struct AITuning {
  float mPathSamples = 4.0f;
  float mLookAheadAngle = 0.2f;
  float mMaxLookAhead = 50.0f;
  float mYawStep = 0.283f;
  float mBrakeDrag = 20.0f;
  float mAirDrag = 0.75f;
  float mMaxSteering = 0.8f;
};
extern const AITuning kAITuning;

// Behaviours (the driver's situation).
enum AIBehaviour : int32_t {
  kAIBehaviourGrid = 0,
  kAIBehaviourRacing = 1,
  kAIBehaviourFreeRun = 2,
  kAIBehaviourPitEntry = 6,
  kAIBehaviourPitExit = 7,
  kAIBehaviourParked = 8,
  kAIBehaviourPitStop = 9,
  kAIBehaviourRecover = 10,  // never entered; the save rules name it
  kAIBehaviourRejoin = 11,
  kAIBehaviourRetired = 12,
};

// Actions (what the driver does right now).
enum AIAction : int32_t {
  kAIActionHold = 0,
  kAIActionChooseLane = 2,
  kAIActionFreeRun = 3,
  kAIActionQueue = 4,
  kAIActionEnterGarage = 5,
  kAIActionEnterPitBox = 6,
  kAIActionFollowLine = 7,
  kAIActionCreepToLine = 8,
  kAIActionFollowCar = 9,
  kAIActionOvertake = 10,
  kAIActionPosition = 11,
  kAIActionCreep = 17,
  kAIActionRejoin = 18,
  kAIActionDriveToPoint = 19,
  kAIActionSlowOnLine = 20,
};

// Tyre types of the car record.
constexpr int32_t kAITyresWet = 0;
constexpr int32_t kAITyresDry = 1;

class cAI_Driver {
 public:
  void Init(cAI_World* world, int driverIndex);
  void Reset();
  // The per-tick step (nothing for an inactive driver). Returns false when an illegal behaviour,
  // action or motion ended the tick early.
  bool Update();
  // The second half of the tick: the current action, the motion and the path controller.
  bool Act();

  // The speed of the racing line `ahead` metres on, limited by the car's flag speed.
  float GetLineSpeed(float ahead) const;
  float GetLineLateral(int line, float ahead) const;
  void GetCorridor(float& lower, float& upper) const;
  float GetFollowMargin() const;
  // The other car's distance minus this car's along the line (wrapped on the track line).
  float GetGap(const cAI_Car& other, int line) const;
  float GetClosingSpeed(const cAI_Car& other) const;
  // The other car's lateral extent about its lateral offset (eLo < 0 < eHi).
  void GetCarExtent(const cAI_Car& other, float& lo, float& hi) const;
  bool HasFlagLimit() const;
  bool InPitLane() const { return mLineIndex == 1; }
  bool IsPlayer() const;
  int CarIndex() const;
  const cAI_Raceline* CurrentLine() const;

  // Line choice and pace (ai_mistakes.cpp; the mistakes themselves are mMistakes).
  void ChooseRaceline();
  void SetPace(float targetLapSeconds);
  float GetSpeedFactor() const;
  void ApplyCornerDifficulty();
  int32_t GetMistakeState() const { return mMistakes.State(); }
  int GetSectionKind() const;
  void Overtake();
  void TakePosition();
  void ChooseLane();

  // Behaviours, pits and traffic (ai_behaviours.cpp).
  void PreviewHook();
  void PracticeHook();
  void QualifyingHook();
  void RaceHook();
  void ChallengeHook();
  bool PitStep();
  void EnterPits(int32_t argument, bool place);
  void StartPitStop();
  void ParkInGarage();
  void GoRacing(int32_t line);
  void GoFreeRun();
  void Rejoin();
  void Retire();
  void KillOff();
  void PlaceOnTrack();
  bool ChooseTyres(bool forced, int32_t tyreType);
  void ReturnToLine();
  int GetPitBox() const;
  bool IsPitExitClear() const;
  int32_t GetRunLapsLeft() const;
  void ReadChallengeHold();
  int FindSlowCarAhead() const;
  int FindCarAlongside() const;  // -2 for none (two cars), own index for no car
  int ChooseOvertakeTarget() const;
  bool IsBoxedIn() const;
  bool ShouldLetBy() const;
  int ShouldFollow() const;
  float GetSlowThreshold(const cAI_Car& other) const;
  bool BehaviourStep();
  void GridStep();
  void RacingStep();
  void PitEntryStep();
  void PitExitStep();
  void ParkedStep();
  void PitStopStep();
  void RejoinStep();
  void RetiredStep();
  // Sends CAR_TELEPORT for this car with the rows built from `forward`.
  void SendTeleport(const Vec4& position, const Vec4& forward, const Vec4& velocity, int32_t reason) const;
  void Queue();
  void EnterGarage();
  void EnterPitBox();
  bool BlendIntoBox(const Vec4& position, const Vec4& direction, float speedCap);
  // The action step of the current action; false for an illegal action.
  bool RunAction();

  cAI_Car* mpCar = nullptr;
  cAI_Team* mpTeam = nullptr;
  cAI_DriverView mWorld;
  int32_t mActive = 0;
  int32_t mGarageBox = 0;
  int32_t mPitOrder = 0;
  const cAI_Raceline* mpLine = nullptr;
  const cAI_Raceline* mpPitLine = nullptr;
  int32_t mLineIndex = 0;
  int32_t mFlyingLapCountdown = 0;
  int32_t mBehaviour = 0;
  int32_t mSavedBehaviour = 0;
  int32_t mBehaviourArgument = 1;
  int32_t mRunStartLap = -999;
  int32_t mRunEndLap = 0;
  int32_t mAction = 3;
  int32_t mSavedAction = 0;
  // Action scratch (saved with the behaviour by Rejoin and restored after it).
  struct Scratch {
    float mTargetDistance = 0.0f;
    int32_t mTargetCar = -1;
    float mTargetLateralStore = 0.0f;
    float mGapValues[4] = {};
    int32_t mSide = 0;  // -1 lower side, +1 upper side, 0 none chosen
    int32_t mPassFlag = 0;
    int32_t mLapMarker = 0;
    float mPreference = 0.0f;  // lane choice's side preference
    int32_t mApproach = 0;     // pit approach stage
    float mPitTiming[2] = {};
    int32_t mRememberedLine = 0;
  };
  Scratch mAct;
  Scratch mSavedAct;
  int32_t mStopTicks = 0;     // the stop word at a pit stop
  float mStartDelay = 0.0f;   // the stop word on the grid, seconds
  float mServiceTime = 0.0f;  // seconds
  int32_t mPositionCounter = 0;
  int32_t mHold = 0;
  int32_t mPitStopIndex = 0;
  int32_t mMotion = 0;
  int32_t mFreeRunning = 1;
  float mFollowSpeedCap = 0.0f;
  float mAimDistance = -10.0f;
  int32_t mTargetLine = 0;
  float mLookAhead = 0.0f;
  float mTargetLateral = 0.0f;
  float mHeadingOffset = 0.0f;
  float mTargetSpeed = 0.0f;
  Vec4 mTargetPoint;
  Vec4 mTargetDirection;
  float mSpeedCap = 0.0f;
  float mBoxBlend = 0.0f;
  float mPathTangentScale = 1.0f;
  int32_t mNoLift = 0;
  float mBrakeValue = 0.0f;
  int32_t mForcedBrake = 0;
  int32_t mDirectYaw = 0;
  Vec4 mPath[4];
  float mPaceFactor = 1.0f;
  float mMotionSpeedFactor = 1.0f;
  int32_t mDriverIndex = 0;
  int32_t mTyresChosen = 0;
  uint8_t mScratch[176] = {};
  cAI_Mistakes mMistakes;
  float mOvertakingRoom = 2.0f;
  int32_t mChallengeHoldRead = 0;

 private:
  void LineFollowingMotion();
  void LinePointMotion();
  void BuildPath();
  void PathController();
  float CarLineDistance() const;
};
