// The bridge: the layer between the 24 Hz simulation and the per-frame presentation.
//
// The bridge keeps timestamped samples of cars, cameras and panels from the game ticks and
// interpolates them at the render time (Kernel::GetTime with no task during the render pass) for
// the render and sound steps. The kernel runs BRIDGE_Main as its fifth module: Init after
// RenderInit, ReInit last, Clean first (right after STATUS_READY_TO_CLEAN), Update once per
// displayed frame just before RenderUpdate.
//
// This least form keeps the entry points and the getters other modules call; every getter answers
// "nothing valid this frame" until the bridge's components exist.
//
// Lifetime: one BRIDGE_Main in static storage, reached through gpBridgeMain. Main thread only.
#pragma once

#include "platform/ee/types.h"

struct CarUpdateData;
struct PitLaneInteractionRecord;

constexpr s32 kBridgeCarCount = 22;
constexpr s32 kBridgePlayerCount = 4;

// Interpolated car records for the displayed frame.
class BRIDGE_Car {
 public:
  // Sets *record to the car's interpolated record and returns its valid word: 0 when there is no
  // valid record this frame (always for a car above 21). *record is null when 0 is returned.
  s32 GetCarRecord(s32 car, CarUpdateData** record);
};

// The players' force-feedback samples.
class BRIDGE_ForceFeedback {
 public:
  // Copies the player's kick flag, rumble byte and (when `force` is not null) steering force;
  // returns the player's active word (0 while paused, for a player outside 0-3, and in this form).
  s32 GetForceFeedback(s32 player, s32* kick, u8* rumble, f32* force);
};

// The last pit-lane interaction record, for the render side.
class BRIDGE_PitInteraction {
 public:
  // The last PIT_LANE_INTERACTION record, null when older than one game tick; *fade is cleared.
  const PitLaneInteractionRecord* GetState(s32* fade);
};

// The interpolated race time; its first word is the time in seconds.
struct BridgeRaceTimeRecord {
  f32 mTime = 0.0f;
  s32 mWords[3] = {};
};
class BRIDGE_RaceTime {
 public:
  void GetRaceTime(BridgeRaceTimeRecord* out);
};

class BRIDGE_Main {
 public:
  void Init();
  void ReInit();
  void Clean();
  void Update();

  BRIDGE_Car* GetCar() { return &mCar; }
  BRIDGE_ForceFeedback* GetForceFeedback() { return &mForceFeedback; }
  BRIDGE_PitInteraction* GetPitInteraction() { return &mPitInteraction; }
  BRIDGE_RaceTime* GetRaceTime() { return &mRaceTime; }

  BRIDGE_Car mCar;
  BRIDGE_ForceFeedback mForceFeedback;
  BRIDGE_PitInteraction mPitInteraction;
  BRIDGE_RaceTime mRaceTime;
  s32 mInitCount = 0;  // Init calls (diagnostics)
  s32 mUpdateCount = 0;
};

extern BRIDGE_Main* gpBridgeMain;

// Written by the physics for the bridge and the display.
extern s32 PlayerSpeedMph;  // forward speed x 2.23741484, truncated
extern u8 PlayerGear;
