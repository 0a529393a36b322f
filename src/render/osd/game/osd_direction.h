// OSDDirection: follows each player view's car along the track and sends the physics a grip
// factor (PLAYER_GRIP_FUDGE word 8): with the driving assists on, a car faster than the base
// racing line gets a factor above 1 in proportion to the smoothed excess. It also copies every
// car's lateral offset out of CAR_TRACK_DISTANCES into CarLateralOffsets. Nothing is drawn.
//
// A member of the game object: Init chains and resets, Update once per game tick (not while paused
// or replaying), Clean unchains. The smoothed excess per view is module-wide and survives races.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/message_kernel.h"

class OSDDirection;

#define OSD_DIRECTION_HANDLER(Name)                \
  class Name : public MESSAGE_HANDLER {            \
   public:                                         \
    explicit Name(OSDDirection* d) : mpOwner(d) {} \
    void Handle(void* record) override;            \
    OSDDirection* mpOwner;                         \
  }
OSD_DIRECTION_HANDLER(OSDDirectionAICoHandler);
OSD_DIRECTION_HANDLER(OSDDirectionCarFocusHandler);
OSD_DIRECTION_HANDLER(OSDDirecitonCarHandler);
OSD_DIRECTION_HANDLER(OSDReplayStateHandler);
#undef OSD_DIRECTION_HANDLER

// PLAYER_GRIP_FUDGE: word 0 the car, words 1-9 factors; the direction module fills word 8.
struct PlayerGripFudgeRecord {
  int32_t mCar;
  float mFactors[9];
};
static_assert(sizeof(PlayerGripFudgeRecord) == 40);

extern float OSDDirectionSpeedExcess[kPlayerCount];

class OSDDirection {
 public:
  OSDDirection() = default;
  void Init();
  void Reset();
  void Update();
  void Clean();

  OSDDirectionAICoHandler mAICoHandler{this};
  float mDistance[kCarCount] = {};
  OSDDirectionCarFocusHandler mFocusHandler{this};
  int32_t mFocus[kPlayerCount] = {};
  OSDDirecitonCarHandler mCarHandler{this};
  float mPosition[kCarCount][4] = {};
  float mPrevious[kCarCount][4] = {};
  float mVelocity[kCarCount][4] = {};
  OSDReplayStateHandler mReplayHandler{this};
  int32_t mReplaying = 0;
  int32_t mPlayerCount = 0;
};
