// OSDManager: the game-side module that gathers, every game tick, what each player view's race
// panel shows (lap, position, times and the reference to beat, revolutions, gear, speed, fuel and
// pit-request notices, the flag zone, one-shot notices, the upside-down notice, challenge values,
// the 25-second-penalty notice) and sends one OSDPanelData per view with OSD_PANEL_UPDATE. Its car
// handler also starts the driver's cockpit gestures (DRIVER_ANIMATION_BEGIN).
//
// A member of the game object: Init chains and resets at race Init, Reset alone at a session
// restart, Update once per game tick (not while paused or replaying), Clean unchains. Main thread.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"

// OSDPanelData word indexes.
enum OSDPanelField : int32_t {
  kOSDView = 0,
  kOSDLevel = 1,
  kOSDChallenge = 3,
  kOSDCar = 4,
  kOSDLap = 9,
  kOSDRaceLaps = 10,
  kOSDRevs = 11,
  kOSDGear = 12,
  kOSDSpeed = 13,
  kOSDEventNotice = 14,
  kOSDMarkedCar = 15,
  kOSDUpsideDown = 16,  // 22 words, by car index
  kOSDTime = 38,
  kOSDDelta = 39,
  kOSDTimeMode = 40,
  kOSDPosition = 41,
  kOSDNotice1 = 42,  // fuel low, or the pit-request timer
  kOSDNotice2 = 43,  // fuel low or empty, or the first item timer
  kOSDNotice3 = 44,  // the second item timer
  kOSDFlagZone = 46,
  kOSDReference = 47,
  kOSDTargets = 51,  // 3 words
  kOSDChallengeValue = 54,
  kOSDPenaltyNotice = 55,
};
enum OSDTimeMode : int32_t { kTimeModeNoLap = 1, kTimeModeRunning = 2, kTimeModeDelta = 3, kTimeModeSplit = 4 };

// truncate(|v| x this) is km/h: one float step above 3.6 (bits 0x40666667), so 10 m/s shows 36.
float OSDSpeedFactor();
int32_t OSDSpeedKmh(const float velocity[4]);

// DRIVER_ANIMATION_BEGIN {car, kind, 0, 1.0}.
struct DriverAnimationRequest {
  int32_t mCar;
  int32_t mKind;
  int32_t mZero;
  float mOne;
};
enum DriverAnimationKind : int32_t {
  kGestureIdleA = 1,
  kGestureIdleB = 2,
  kGearDown = 5,
  kGearUp = 6,
  kStatusStart = 7
};

class OSDManager;

#define OSD_MANAGER_HANDLER(Name)                  \
  class Name : public MESSAGE_HANDLER {            \
   public:                                         \
    explicit Name(OSDManager* m) : mpManager(m) {} \
    void Handle(void* record) override;            \
    OSDManager* mpManager;                         \
  }
OSD_MANAGER_HANDLER(OSDFocusHandler);
OSD_MANAGER_HANDLER(OSDCameraHandler);
OSD_MANAGER_HANDLER(OSDCarHandler);
OSD_MANAGER_HANDLER(OSDPitCrewHandler);
OSD_MANAGER_HANDLER(OSDEventHandler);
OSD_MANAGER_HANDLER(OSDInPitsHandler);
OSD_MANAGER_HANDLER(OSDAIHandler);
OSD_MANAGER_HANDLER(OSDFlagDetailHandler);
#undef OSD_MANAGER_HANDLER

class OSDManager {
 public:
  struct CarState {
    int32_t mSpeed, mGear, mPreviousGear, mStatus, mRevs;
    float mFuel;
    int32_t mUpsideDown;
    float mNextCheck, mLastAnimation;
    int32_t mIdleCounter;
  };
  struct PitRequest {
    int32_t mPending, mBits, mTimers[3];
  };

  OSDManager();
  void Init();
  void Reset();
  void Update();
  void Clean();

  // The record of one view as Update builds it (exposed for tests): `record` carries the earlier
  // views' fields of the same update.
  void BuildView(int32_t view, OSDPanelData* record);

  OSDFocusHandler mFocusHandler{this};
  OSDCameraHandler mCameraHandler{this};
  OSDCarHandler mCarHandler{this};
  OSDPitCrewHandler mPitCrewHandler{this};
  OSDEventHandler mEventHandler{this};
  OSDInPitsHandler mInPitsHandler{this};
  OSDAIHandler mAIHandler{this};
  OSDFlagDetailHandler mFlagDetailHandler{this};

  int32_t mFocus[kPlayerCount] = {};
  int32_t mCameraMode = 0;
  CarState mCars[kCarCount] = {};
  PitRequest mPit[kCarCount] = {};
  int32_t mEventFlag[kCarCount] = {};
  int32_t mMarkedCar = -1;
  uint32_t mInPitsMask = 0;
  const void* mpFlagTable = nullptr;
  float mDistance[kCarCount] = {};
  int32_t mShortIdle = 0;     // GameType exists and is 0
  uint32_t mPitAdvanced = 0;  // cars whose pit timers this update has advanced
  int32_t mPitShown[kCarCount][3] = {};
};
