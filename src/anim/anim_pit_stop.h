// AnimPitStop: the pit crews of all cars, played from "gfx/anim/modules/Pitstop.iam". An idle crew
// stands at each car's garage from the line-up on; when a car stops in its box the stop script for
// its situation plays the whole crew. Game and scripts meet through the module's named event bits:
// the game sets "CARSTOP" and "STALL", the scripts set "CARDOWN" (the car may leave), "NOSEON" /
// "NOSEOFF", one "...DONE" bit per wheel and one bit per pit camera shot; this module turns the
// bits into messages and sends every crew member (module slot 0) and every clip event (PIT_SOUND).
// Owned by the animation manager; handlers only record, Update acts on the next tick.
#pragma once

#include "anim/anim_player.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

constexpr s32 kPitGarageCount = kTeamCount;
constexpr s32 kPitScriptKinds = 8;
constexpr s32 kPitScriptNameSize = 40;
constexpr s32 kPitCameraBits = 15;
constexpr s32 kPitInstanceCount = 10;
constexpr s32 kPitTrackPlayerCount = 100;
constexpr const char* kPitStopModulePath = "gfx/anim/modules/Pitstop.iam";
// The event code of the PIT_SOUND sent for every track of an instance that stops.
constexpr s32 kPitSoundStopped = 99;

enum class PitCarState : s32 { kNone = 0, kWaiting = 1, kStopped = 2, kStalled = 3, kReleased = 4 };
enum class AnimPitScriptKind : s32 {
  kNormal = 0,
  kGunFail = 1,
  kNose = 2,
  kNoseWithoutNose = 3,
  kFuelFumble = 4,
  kWheelFumble = 5,
  kStopGo = 6,
  kNoStop = 7,
};
// Part kinds written into the actors' first display word on load.
enum class PitPartKind : s32 {
  kOther = 0,
  kNone = 1,
  kCar = 2,
  kWheelOff = 3,
  kWheelOn = 4,
  kNoseOff = 5,
  kNoseOn = 6
};

// PIT_SOUND's record.
struct AnimPitSoundRecord {
  f32 mPosition[4];  // the translation of the track's request placement
  s32 mEvent;
  s32 mCar;
  s32 mId;  // the actor's animation id: the sound's identity
  const char* mpClipName;
  const void* mpTrack;
  s32 mEventFrame;
};
static_assert(offsetof(AnimPitSoundRecord, mEvent) == 16);
static_assert(offsetof(AnimPitSoundRecord, mId) == 24);

// A handler that keeps a per-car flag (car index in the payload's first word, above 21 ignored)
// and an any-car flag.
class AnimCarFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  s32 mCars[kCarCount] = {};
  s32 mAnyCar = 0;
};
// PLAYER_CAR_ENTERED_PITLANE: the flag and the record's second word, the car's pit box.
class AnimCarInHandler : public AnimCarFlagHandler {
 public:
  void Handle(void* record) override;
  void Reset();
  s32 mPitBox[kCarCount] = {};
};
class AnimCarOutHandler : public AnimCarFlagHandler {};        // PLAYER_CAR_LEFT_PITLANE
class AnimStopGoHandler : public AnimCarFlagHandler {};        // ADMINISTER_STOP_GO_PENALTY
class AnimStopGoPassedHandler : public AnimCarFlagHandler {};  // ADMINISTERED_STOP_GO_PENALTY
class AnimPitStallHandler : public AnimCarFlagHandler {};      // PIT_STALL
// CAR_ABOUT_TO_REACH_PIT: keeps the seconds to arrival, and flags the car until Update has seen
// the announcement.
class AnimCarStoppingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  f32 mArrival[kCarCount] = {};
  s32 mAnnounced[kCarCount] = {};
};
// CAR_STOPPED_IN_PIT: flags the car only for a stop in its box, not for one in the garage.
class AnimCarStoppedHandler : public AnimCarFlagHandler {
 public:
  void Handle(void* record) override;
};
// DRIVER_LINEUP: the payload (the line-up's records) and a flag.
class AnimLineupHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  const void* mpLineup = nullptr;
  s32 mFlag = 0;
};
// PIT_SCRIPT_UPDATE {car, kind, use-car-damage, start}.
class AnimPitScriptHandler : public AnimCarFlagHandler {
 public:
  void Handle(void* record) override;
  s32 mKind[kCarCount] = {};
  s32 mUseDamage[kCarCount] = {};
  s32 mStart[kCarCount] = {};
};
// PLAYER_CHALLENGE_CONTROL_BEGIN (no payload).
class AnimChallengeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;
};

class AnimPitStop {
 public:
  struct Car {
    s32 mGarage = 0;
    PitCarState mState = PitCarState::kNone;
    s32 mKind = 0;
    s32 mVariant = 0;
    s32 mInstance = -1;
    f32 mStopTime = 0.0f;
    s32 mHasLineup = 0;
  };
  struct Garage {
    Mat4 mPlacement = Identity4();
    s32 mInstance = -1;
  };

  void Init();
  void Reset();
  void Update();
  void Clean();
  void StopCar(s32 instance);
  bool IsStopGoGiven(s32 car) const;
  bool IsStopGoServed(s32 car) const;
  // The script name of a kind and variant for the current pits side.
  const char* ScriptName(s32 kind, s32 variant) const { return mScriptNames[kind][variant]; }
  // Fills the script name table for the pits side.
  void FillScriptNames(bool pitsOnLeft);
  // The player car the crew serves (the first player's driver number).
  s32 mPlayerCar = 0;
  // The animation manager's mode switch (the crews' start and end change it).
  void (*mSetMode)(s32 mode) = nullptr;

  AnimModulePlayer mPlayer;
  s32 mLoaded = 0;
  s32 mAnnounce = 0;
  s32 mInteractive = 0;  // "IPS", kept
  enum Label : s32 {
    kCarStop,
    kCarUp,
    kCarDown,
    kStall,
    kCarDownStall,
    kNoseOn,
    kNoseOff,
    kFrontLeftDone,
    kFrontRightDone,
    kRearLeftDone,
    kRearRightDone,
    kLabelCount
  };
  s32 mLabels[kLabelCount];
  s32 mCameraLabels[kPitCameraBits];
  Car mCars[kCarCount];
  Garage mGarages[kPitGarageCount];
  char mScriptNames[kPitScriptKinds][2][kPitScriptNameSize] = {};

  AnimCarInHandler mCarIn;
  AnimCarOutHandler mCarOut;
  AnimCarStoppingHandler mCarStopping;
  AnimCarStoppedHandler mCarStopped;
  AnimLineupHandler mLineup;
  AnimStopGoHandler mStopGo;
  AnimStopGoPassedHandler mStopGoPassed;
  AnimPitScriptHandler mPitScript;
  AnimPitStallHandler mPitStall;
  AnimChallengeHandler mChallenge;

 private:
  void StopCarCrew(s32 car);
  void StartCrew(s32 car, const char* script, const Mat4& placement);
  void SendInstance(s32 instance, s32 car, s32 state, bool conditions);
  bool Bit(s32 instance, s32 label) const;
  void SetMode(s32 mode) {
    if (mSetMode) mSetMode(mode);
  }
  void ClassifyActors();
};
