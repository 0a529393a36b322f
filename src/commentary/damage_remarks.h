// What happens to the cars: broken wings and wheels, failures, fuel, tyre wear, cars off the
// track, retirements, race events and collisions.
//
// CDamage also keeps the sector of every car (the kind of the last split line it crossed
// forwards), which the flag remarks read.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CDamage {
 public:
  enum Component : int32_t { kFrontWing, kRearWing, kFrontLeft, kFrontRight, kRearLeft, kRearRight, kComponents };
  // componentState
  static constexpr int32_t kIntact = 0, kNewlyBroken = 1, kBrokenAgain = 2;
  // remarkBits
  static constexpr int32_t kFirstWearSaid = 1, kSecondWearSaid = 2, kSuspensionSaid = 4;
  // offTrackState
  static constexpr int32_t kOnTrack = 0, kOffTrack = 3;
  static constexpr float kFullFuel = 1000.0f, kFuelHandled = -100.0f;

  struct CarState {
    int32_t sector = 0;
    int32_t componentState[kComponents] = {};
    int32_t newDamage = 0;
    int32_t wheelsFlagged = 4;
    int32_t failureKind = -1;
    int32_t remarkBits = 0;
    int32_t wearStage = 0;
    int32_t offTrackState = kOnTrack;
    float offTrackTime = 0.0f;
    float fuel = kFullFuel;
    int32_t carType = 0;
  };

  virtual ~CDamage() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();
  // The sector (0..2) of a car; 0 for an unknown car.
  int32_t SectorOf(int32_t car) const { return IsCarIndex(car) ? cars[car].sector : 0; }

  CHandler_START_OF_SESSION mSessionStart;
  CHandler_CAR_TYPE_TRANSITION mTypeTransition;
  CHandler_TELEPORT_TO_GARAGE mTeleport;
  CHandler_START_FLYING_LAP mFlyingLap;
  CHandler_CAR_DAMAGE_UPDATED mDamageUpdated;
  CHandler_CAR_FAILURE mFailure;
  CHandler_CAR_UPDATED mCarUpdated;
  CHandler_SPLIT_CROSSED mSplitCrossed;
  CHandler_CAR_RETIRED mRetired;
  CHandler_CAR_OUT_OF_RACE mOutOfRace;
  CHandler_EVENT_OCCURED mEvent;
  CHandler_COLLISION_CAR_CAR mCarCarCollision;
  CHandler_COLLISION_CAR_AICAR mCarAiCollision;
  CHandler_COLLISION_AICAR_AICAR mAiAiCollision;
  CHandler_PLAYER_CAMERA_UPDATED mCamera;
  CCommentaryUpdate* mpDirector = nullptr;
  CarState cars[kCarCount];
  int32_t lastDamageRemarkTick = -1000;
  int32_t flyingLapQuiet = 0;
  int32_t fuelArmed = 0;
  int32_t fuelDepletion = 0;
  int32_t backOnTrackCount = 0;
  int32_t carAiCollisions = 0;
  int32_t lastCollisionTick = 0;
  int32_t lastCollisionCar = -1;
  int32_t burstActive = 0;
  float burstTime = 0.0f;
  int32_t burstCount = 0;
  int32_t burstArmed = 0;
  float remark30Cooldown = 0.0f;

 private:
  HandlerSet<15> Bindings();
  static bool IsCarIndex(int32_t car) { return car >= 0 && car < kCarCount; }
  bool Relevant(int32_t car) const;
  bool MateInModes(int32_t car, int32_t firstMode, int32_t lastMode) const;
  void ResetCar(int32_t car);
  void Collisions();
  void DamageRule();
  void FailureRule();
  void CarUpdateRule();
  void CarUpdate(int32_t car);
  void OffTrackRemark(int32_t car);
  void RetirementRule();
  void OutOfRaceRule();
  void EventRule();
  void Named(int32_t phrase, int32_t car, bool ifReady, bool numberSector);
};

}  // namespace GameUpdateCommentary
