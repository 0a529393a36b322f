/*
 * Turns per-car messages into a grip factor for each followed car. The handlers store what
 * arrives: distances along the track, the car each view follows, positions with a velocity derived
 * from them, and the replay state. Update then compares the followed car's speed with the racing
 * line speed at its distance and smooths the difference per view. Init has to come first, because
 * nothing reaches the handlers until they are chained.
 */
#include "render/osd/game/osd_direction.h"

#include <cmath>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"

float OSDDirectionSpeedExcess[kPlayerCount] = {};

namespace {
constexpr int32_t kGameplayChallenge = 11;
constexpr int32_t kReplayPlaying = 2;
constexpr float kFastCar = 100.0f;
}  // namespace

void OSDDirectionAICoHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarTrackDistancesRecord*>(record);
  for (int n = 0; n < kCarCount; ++n) {
    mpOwner->mDistance[n] = r->mTrackDistance[n];
    CarLateralOffsets[n] = r->mLateral[n];
  }
}

void OSDDirectionCarFocusHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);  // {car, view}
  if (r.mValue >= 0 && r.mValue < kPlayerCount) mpOwner->mFocus[r.mValue] = r.mCar;
}

void OSDDirecitonCarHandler::Handle(void* record) {
  const auto* d = static_cast<const CarUpdateData*>(record);
  if (!d || mpOwner->mReplaying || d->mCarIndex < 0 || d->mCarIndex >= kCarCount) return;
  const int n = d->mCarIndex;
  const float rate = Kernel::GetRate(kKernelTaskGame);
  for (int k = 0; k < 4; ++k) {
    mpOwner->mPrevious[n][k] = mpOwner->mPosition[n][k];
    mpOwner->mPosition[n][k] = d->mPosition[k];
    // The step since the previous update times the game task's rate gives the velocity, so this
    // counts on one CAR_UPDATED per car in each game tick.
    mpOwner->mVelocity[n][k] = (mpOwner->mPosition[n][k] - mpOwner->mPrevious[n][k]) * rate;
  }
}

void OSDReplayStateHandler::Handle(void* record) {
  if (record) mpOwner->mReplaying = ReadRecord<ReplayStateRecord>(record).mState == kReplayPlaying ? 1 : 0;
}

void OSDDirection::Init() {
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mAICoHandler);
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCarHandler);
  gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, &mReplayHandler);
  Reset();
  // Cleared here and not in Reset, so a restart keeps the last distances until the next
  // CAR_TRACK_DISTANCES.
  for (float& d : mDistance) d = 0.0f;
}

void OSDDirection::Reset() {
  mReplaying = 0;
  mPlayerCount = OSDSettingS32("SessionType", 0) == 6 ? 1 : OSDSettingU8("PlayerCount", 0);
}

void OSDDirection::Clean() {
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mAICoHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCarHandler);
  gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, &mReplayHandler);
}

void OSDDirection::Update() {
  const int32_t session = OSDSettingS32("SessionType", 0);
  if (session == 0 || session == 7) return;
  if (gOSDQueries.mCameraView0Held && gOSDQueries.mCameraView0Held()) return;
  const int32_t views = mPlayerCount < kPlayerCount ? mPlayerCount : kPlayerCount;
  for (int32_t v = 0; v < views; ++v) {
    const int32_t k = mFocus[v] >= 0 && mFocus[v] < kCarCount ? mFocus[v] : 0;
    const float* vel = mVelocity[k];
    const float speed = std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
    const float diff = AIGetRacelineSpeed(mDistance[k]) - speed;
    float& excess = OSDDirectionSpeedExcess[v];
    // The difference is negative when the car is the faster one. From 0, a steady -5 gives -1.0 on
    // the first tick and -1.8 on the second.
    excess = 0.8f * excess + 0.2f * diff;
    // Above kFastCar the history is dropped too, so smoothing starts again from 0.
    if (speed > kFastCar) excess = 0.0f;
    if (mReplaying) continue;
    const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
    float g = 1.0f;
    // An excess of -0.05 gives a factor of 1.2; zero or a positive excess leaves 1.
    if (OSDSettingU8("Assists", 0) != 0 && mode != kGameplayChallenge && OSDSettingS32("DrivingModel", 0) != 1 &&
        excess < 0.0f)
      g = 1.0f - 4.0f * excess;
    PlayerGripFudgeRecord r{};
    r.mCar = k;
    r.mFactors[7] = g;
    // Sent even at 1.0, so a raised factor is followed by a neutral one once the excess is gone.
    gpMessageChains->ExecuteChain(PLAYER_GRIP_FUDGE, &r);
  }
}
