// A game breaker in the program's own main loop and module wiring on the sample disc (virtual
// time, a scripted pad): a one-lap single grand prix with game breakers on, in which the test, 30 s
// after the lights, puts the player's car on the main straight through the physics' own teleport
// and then, once the car stands on the road and the manager has seen it settle there, throws it
// up as a crest would: four wheels in the air for about a second and a half. The manager records
// the jump, replays it in its four stages and returns to the race.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/car_messages.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"
#include "physics/physics_game.h"
#include "platform/ee/clock.h"
#include "platform/pad/host_input.h"
#include "tests/main/sound_run.h"
#include "tools/mkdisc/input_script_writer.h"

namespace breakerrun {

constexpr int32_t kPlayerCar = 0;

// The game time of the first message of an id.
class TimeOf : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mSeconds < 0.0) mSeconds = ee::ClockSeconds();
  }
  double mSeconds = -1.0;
};

// Puts the player's car `before` metres before the start line of the sample circuit (the line
// crosses the origin, the lap runs along +z on the main straight), `height` above the road,
// heading along the lap, through the physics' own teleport: word 0 the car, quadwords 1 to 4 the
// placement (three axis rows and the position), quadword 5 the velocity (0, up, speed), which the
// physics does not take: the car is reset there at rest.
inline void Place(float before, float height, float up, float speed) {
  CarTeleportRecord teleport{};
  teleport.mCar = kPlayerCar;
  teleport.mRows[0][0] = teleport.mRows[1][1] = teleport.mRows[2][2] = 1.0f;  // the axes; z along the lap
  teleport.mRows[3][1] = height;
  teleport.mRows[3][2] = -before;
  teleport.mRows[3][3] = 1.0f;
  teleport.mVelocity[1] = up;
  teleport.mVelocity[2] = speed;
  SendRecord(CAR_TELEPORT, teleport);
}

// Adds `up` to the upward speed of every body of the player's car (chassis, wheels, the driver's
// head) and `forward` to their speed along the car's heading, the wheels rolling with it, as a
// crest or a push would; false when the car is not in the world.
inline bool Kick(float up, float forward) {
  if (!gpPhysicsGame) return false;
  for (PlayerCarSlot& s : gpPhysicsGame->mPlayers) {
    if (s.mCarIndex != kPlayerCar || !s.mCar.mInWorld) continue;
    PhysicsCar& car = s.mCar;
    const Vec4 heading = car.mChassis.mMatrix.r[2], side = car.mChassis.mMatrix.r[0];
    const Vec4 dv = V4(heading.x * forward, heading.y * forward + up, heading.z * forward);
    car.mChassis.mVelocity = car.mChassis.mVelocity + dv;
    for (PhysicsWheel& w : car.mWheels) {
      w.mVelocity = w.mVelocity + dv;
      if (w.mRadius > 0.0f) w.mAngularVelocity = w.mAngularVelocity + side * (forward / w.mRadius);
    }
    car.mHead.mVelocity = car.mHead.mVelocity + dv;
    return true;
  }
  return false;
}

// Each stage message with its game time.
struct Stage {
  int32_t mActive, mStage;
  double mSeconds;
};
class StageWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (!record) return;
    int32_t w[2];
    std::memcpy(w, record, sizeof w);
    mStages.push_back({w[0], w[1], ee::ClockSeconds()});
  }
  // The time of the first message {active, stage}, or -1.
  double At(int32_t active, int32_t stage) const {
    for (const Stage& s : mStages)
      if (s.mActive == active && s.mStage == stage) return s.mSeconds;
    return -1.0;
  }
  std::vector<Stage> mStages;
};

// Inside the game tick where the AI world sends its placements (before the physics runs), as the
// race's own teleports come: 30 s after the lights the car is put on the road 300 m before the line;
// a second later, standing on its wheels, it is thrown up at 7 m/s where it is, without a teleport.
class PlayerCarStandIn : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mLightsOut.mSeconds < 0.0 || mThrownAt >= 0.0) return;
    const double now = ee::ClockSeconds();
    if (now - mLightsOut.mSeconds < 30.0) return;
    if (mPlacedAt < 0.0) {
      Place(300.0f, 0.4f, 0.0f, 0.0f);
      mPlacedAt = now;
      if (mOnPlaced) mOnPlaced();
      return;
    }
    if (++mTicks < 24) return;
    if (!Kick(7.0f, 0.0f)) return;
    mThrownAt = now;
  }
  TimeOf mLightsOut;
  double mPlacedAt = -1.0, mThrownAt = -1.0;
  int mTicks = 0;
  void (*mOnPlaced)() = nullptr;
};

struct Watches {
  testsupport::WeekendSettings mSettings{testsupport::WeekendChoice{.mGameBreakers = true}};
  StageWatch mStages;
  PlayerCarStandIn mPlayer;
};

// Chains the watches, runs `run` and unchains them.
template <typename Run>
void WithWatches(Watches& w, Run run) {
  const std::pair<int, MESSAGE_HANDLER*> handlers[] = {{REINIT_GAMESTATE, &w.mSettings},
                                                       {START_OF_SESSION, &w.mPlayer.mLightsOut},
                                                       {CAR_TRACK_DISTANCES, &w.mPlayer},
                                                       {GAMEBREAKER_STAGE_UPDATE, &w.mStages}};
  for (auto [id, h] : handlers) gpMessageChains->ChainHandler(id, h);
  run();
  for (auto [id, h] : handlers) gpMessageChains->UnchainHandler(id, h);
}

}  // namespace breakerrun
