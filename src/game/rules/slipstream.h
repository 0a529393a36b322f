// The slipstream manager: gives the players' cars a tow behind other cars.
//
// Race control reports each player's car in or out of another car's tow with
// CHANGE_SLIPSTREAM_STATE. While a car is towing a strength builds (and the car gets a tow push or
// a tow drag); when it pulls out the strength is spent as a boost. Braking, a gear-down press or a
// collision cancels it. Computer cars never run through the states: strength 0, boost factor 1.0.
//
// Per car states: 0 towing, 1 free, 2 boosting.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"

namespace GameUpdateCommentary {
class CCommentaryUpdate;
}

enum SlipstreamState : int32_t { kSlipTowing = 0, kSlipFree = 1, kSlipBoosting = 2 };

// The difficulty tuning; race control's tow test reads mGapLimit, mMinTowSpeed and the heading
// limit 10.0.
struct SlipstreamDifficultyTuning {
  float mGapLimit;       // G, m
  float mMinTowSpeed;    // tow minimum speed
  float mBuildTime;      // s
  float mSpeedHeadroom;  // E
};
// Difficulty 0, 1, and 2 or more (3 behaves as 2).
SlipstreamDifficultyTuning SlipstreamTuningFor(int difficulty);
constexpr float kSlipstreamHeadingLimit = 10.0f;

// What the manager needs of one car's bridge record.
struct SlipstreamCarInfo {
  int32_t mPlayerControlled = 0;
  int32_t mPlayerNumber = 0;  // 1-4 for a player's car
  float mSpeed = 0.0f;        // length of mVelocity
};

// The world the manager reads, installed by the lead (defaults: time 0, no cars, no car ahead).
struct SlipstreamQueries {
  float (*mNow)() = nullptr;                                // game time, s
  bool (*mCar)(int car, SlipstreamCarInfo* out) = nullptr;  // false: the bridge has no record
  int (*mAheadCar)(int player) = nullptr;                   // race control's car ahead, -1 none
  float (*mGap)(int car, int ahead) = nullptr;              // distance along the track, m
  bool (*mVibration)(int player) = nullptr;                 // the controller allows vibration
  // Commentary: the director's count for the car is below its limit, and the boost request.
  bool (*mCommentaryWanted)(int car) = nullptr;
  void (*mCommentaryRequest)(int topic, int argument, int car) = nullptr;
  int (*mGameplayMode)() = nullptr;
  // The breakaway manager is enabled with its final-straight state 5 or 6.
  bool (*mBreakawayFinal)() = nullptr;
  QZ_LINK_ENTRIES(mNow, mCar, mAheadCar, mGap, mVibration, mCommentaryWanted, mCommentaryRequest, mGameplayMode,
                  mBreakawayFinal)
};
extern SlipstreamQueries gSlipstreamQueries;

// The sounds the manager drives. The bank is opened by the audio engine; while mBankOpen is 0 no
// sound work is done. The volumes are kept here, the audio engine plays them.
struct SlipstreamSounds {
  int32_t mBankOpen = 0;
  int32_t mBoostPlaying = 0, mTowPlaying = 0, mNearPlaying = 0;
  int32_t mWhooshPlaying[4] = {};
  float mBoostVolume = 0.0f, mNearVolume = 0.0f, mTowVolume = 0.0f;
  float mWhooshVolume[4] = {};
  int32_t mMasterVolume = -1;  // effects master volume; -1 not yet set
  void StopAll();
};

class CSLIPSTREAM_MANAGER : public MESSAGE_HANDLER {
 public:
  CSLIPSTREAM_MANAGER();
  virtual ~CSLIPSTREAM_MANAGER();

  void Init(GameUpdateCommentary::CCommentaryUpdate* commentary);
  void Reset();
  void Update();
  void Clean();

  // CHANGE_SLIPSTREAM_STATE {int32 car, int32 kind}.
  void Handle(void* record) override;
  void ChangeState(int car, int kind);
  // Braking or a gear-down press of a player cancels that player's car.
  void InputCancel(int player, float brakeValue, float brakePressure, int gearDownPress);
  void Cancel(int car);

  int GetPlayerFromCar(int car) const;
  float GetBoostFactor(int car) const;
  float GetDisplayValue(int car);  // moves the display value toward the strength, returns x 100

  // The per-car values the car physics reads.
  struct Car {
    int32_t mState = kSlipFree, mPrevState = kSlipFree;
    float mBoostEnd = 0, mTowStart = 0, mStateStart = 0, mBoostLength = 0;
    float mStrength = 0, mBoostGain = 0, mDecay = 0, mDisplay = 0, mTowStartStrength = 0;
    uint8_t mBlurTarget = 128;
    float mBoostFactor = 1.0f, mTowDrag = 0.0f, mTowPush = 0.0f;
    uint8_t mBlur = 128;
  };
  const Car& GetCar(int car) const { return mCars[car < 0 || car >= kCarCount ? 0 : car]; }
  Car& MutableCar(int car) { return mCars[car < 0 || car >= kCarCount ? 0 : car]; }

  // Tow strength of a towing player car (also sets its tow push or tow drag).
  float TowStrength(int car, int player, float speed, float now);

  // Fixed constants.
  static constexpr float kBoostGainShare = 0.5f, kFreeDecay = 0.014f, kBoostDuration = 2.0f;
  static constexpr float kMinSpeed = 60.0f, kBoostLengthShare = 0.7f, kMaxTowTime = 4.0f;
  static constexpr float kTowRumble = 0.2f, kShake = 0.01f, kKickScale = 20.0f, kVolumeScale = 1.0f;
  static constexpr float kBoostSpeedSpan = 85.0f, kWhooshInterval = 0.6f, kTowDragScale = 400.0f;
  static constexpr float kClosingSpan = 4.5f, kSoundFull = 0.9f, kSoundNear = 0.68f;
  static constexpr float kSoundNearSpan = 0.22f, kSoundWhoosh = 0.33f, kSoundWhooshSpan = 0.35f;
  static constexpr float kGapSlope = 6.0f, kMinGap = 4.0f, kDragDelay = 0.5f, kPushSlope = 0.03f;
  static constexpr float kMasterShare = 0.5f;
  static constexpr int kBlurStep = 5;

  GameUpdateCommentary::CCommentaryUpdate* mpCommentary = nullptr;
  int32_t mEnabled = 1;
  SlipstreamDifficultyTuning mTuning = SlipstreamTuningFor(0);
  float mEffectVolume = 0.0f;
  int32_t mPlayerCars[kPlayerCount] = {-1, -1, -1, -1};
  SlipstreamSounds mSounds;
  float mWhooshTimer = 0.0f;
  int32_t mNextVoice = 0, mSoundsRestart = 1;
  Car mCars[kCarCount];
  float mKick[kPlayerCount] = {};   // K: view moves forward K x 0.01, fov grows K degrees
  float mShake[kPlayerCount] = {};  // S
  int32_t mShakeToggle = 0;
  uint8_t mScreenBlur = 128;

 private:
  void RunCar(int car, int player, float speed, float now);
  void TowSounds(float strength, float base, float now);
  void UpdateBlur(Car& c, float now);
  float Now() const;

  class InputHandler : public MESSAGE_HANDLER {
   public:
    explicit InputHandler(CSLIPSTREAM_MANAGER& m) : mManager(m) {}
    void Handle(void* record) override;
    CSLIPSTREAM_MANAGER& mManager;
  };
  class CollisionHandler : public MESSAGE_HANDLER {
   public:
    explicit CollisionHandler(CSLIPSTREAM_MANAGER& m) : mManager(m) {}
    void Handle(void* record) override;
    CSLIPSTREAM_MANAGER& mManager;
  };
  InputHandler mInput;
  CollisionHandler mCollision;
  int32_t mChained = 0;
};

// The brake value, brake pressure and gear-down press of a LOCAL_INPUT_DATA_UPDATED record
// (installed by the lead from the input mapping; null: input never cancels).
extern void (*gSlipstreamInputControls)(const void* record, int* player, float* brakeValue, float* brakePressure,
                                        int* gearDownPress);

// Set when the slipstream update sent a force-feedback record of its own this tick.
extern int32_t SlipstreamFeedbackSent;

// What the car physics reads of a car, in its own terms: state 0 none, 1 towing, 2 boosting; the
// factor is the boost factor, the power factor the tow push (0 none), the brake value the tow
// drag (0 none), the display byte the blur byte.
struct CarSlipstreamInputs;
CarSlipstreamInputs SlipstreamPhysicsInputs(const CSLIPSTREAM_MANAGER& manager, int car);
int32_t SlipstreamPhysicsState(const CSLIPSTREAM_MANAGER& manager, int car);

// Race control's tow test values for a difficulty: G, the tow minimum speed and the heading limit.
struct SlipstreamTuning;
SlipstreamTuning SlipstreamRaceControlTuning(int difficulty);
// The same values as the manager holds them since its Init, whose difficulty follows the game-play
// mode (0 in the quick races, 3 in a challenge) where race control's follows the setting alone.
SlipstreamTuning SlipstreamRaceControlTuning(const CSLIPSTREAM_MANAGER& manager);
