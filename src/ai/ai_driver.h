// The AI driver: the action and motion machines that turn the car's racing line into a target
// point, direction and speed cap, then the path controller that drives the car there.
//
// One per car (index = car), owned by the world. Every tick the driver runs the session hook of
// the AI phase, then its behaviour (its situation: grid, racing, pit entry, parked, retired ...),
// which chooses the action (what it does now: follow the line, follow a car, overtake, queue into
// the pit box ...), then the motion that turns the action's targets into a target point and speed
// cap for the path controller. Each behaviour is a class of its own that keeps its state
// (ai_behaviours.h), and so are its mistakes (ai_mistakes.h); line choice and pace are in
// ai_mistakes.cpp.
#pragma once

#include <cstdint>

#include "ai/ai_behaviours.h"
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

  // The session hooks and the transitions the world starts (ai_behaviours.cpp); the behaviours
  // themselves are the members below (ai_behaviours.h).
  void PreviewHook();
  void PracticeHook();
  void QualifyingHook();
  void RaceHook();
  void ChallengeHook();
  void EnterPits(int32_t argument, bool place) { mPits.EnterPits(*this, argument, place); }
  void ParkInGarage() { mPits.ParkInGarage(*this); }
  void GoRacing(int32_t line);
  void GoFreeRun();
  void Rejoin() { mRejoin.Start(*this); }
  void Retire() { mRetirement.Retire(*this); }
  void KillOff() { mRetirement.KillOff(*this); }
  void PlaceOnTrack();
  bool ChooseTyres(bool forced, int32_t tyreType);
  void ReturnToLine();
  int GetPitBox() const { return mPits.GetPitBox(*this); }
  bool IsPitExitClear() const { return mPits.IsPitExitClear(*this); }
  int32_t GetRunLapsLeft() const;
  bool BehaviourStep();
  // Sends CAR_TELEPORT for this car with the rows built from `forward`.
  void SendTeleport(const Vec4& position, const Vec4& forward, const Vec4& velocity, int32_t reason) const;
  // The action step of the current action; false for an illegal action.
  bool RunAction();

  cAI_Car* mpCar = nullptr;
  cAI_Team* mpTeam = nullptr;
  cAI_DriverView mWorld;
  int32_t mActive = 0;
  const cAI_Raceline* mpLine = nullptr;
  const cAI_Raceline* mpPitLine = nullptr;
  int32_t mLineIndex = 0;
  int32_t mFlyingLapCountdown = 0;
  int32_t mBehaviour = 0;
  int32_t mBehaviourArgument = 1;
  int32_t mAction = 3;
  AIActionScratch mAct;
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
  cAI_GridStart mGrid;
  cAI_QualifyingRun mQualifyingRun;
  cAI_PitProcedure mPits;
  cAI_Traffic mTraffic;
  cAI_Overtaking mOvertaking;
  cAI_Rejoin mRejoin;
  cAI_Retirement mRetirement;

 private:
  void LineFollowingMotion();
  void LinePointMotion();
  void BuildPath();
  void PathController();
  float CarLineDistance() const;
};
