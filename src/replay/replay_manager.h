// The replay recorder and player, and the replay controls, members of the Game singleton.
//
// Construction builds the per-car channel records of two buffers and the sixteen message
// handlers; destruction at exit runs the second set, then the first, each from the last car to
// the first (C++ member and array destruction order gives exactly that). The keyframers are
// empty: nothing is recorded.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/message_kernel.h"

class CarPosKeyframer {};
class CarDirKeyframer {};
class CarWheelAngleKeyframer {};
class LinearFloatKeyframer {};
class DiscreteS8Keyframer {};

// One car's channels, in construction order.
struct ReplayCarChannels {
  CarPosKeyframer mPos;
  CarDirKeyframer mDir;
  CarWheelAngleKeyframer mWheelAngle;
  LinearFloatKeyframer mFloats[7];
  DiscreteS8Keyframer mBytes[4];
};

class ReplayFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  int32_t mFlag = 0;
};

class ReplayManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
  // Loads a recorded replay from memory (least form: keeps the address).
  void LoadFromMemory(const void* snapshot) { mpSnapshot = snapshot; }
  // Plays the whole-session buffer: REPLAY_STATE_CHANGE 2.
  void StartPlayback();
  // Resets the buffers and records: REPLAY_STATE_CHANGE 1.
  void RestartRecording();

  ReplayCarChannels mChannels[kCarCount];
  ReplayCarChannels mSessionChannels[kCarCount];
  ReplayFlagHandler mHandlers[16];
  const void* mpSnapshot = nullptr;
};

class CReplayVideoControlManager {
 public:
  void Init() {}
  void Reset();
  void Update() {}
  void Clean() {}
};

// While non-zero the replay controls do not run their menu; their Reset clears it.
extern int32_t ReplayControlHold;
// The car-trail recorder does not record while this is set.
extern int32_t TrailStop;
