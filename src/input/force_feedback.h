// Force feedback: the record the game's force-feedback manager publishes for each local player
// with FORCE_FEEDBACK_UPDATED, which the bridge keeps and interpolates to the displayed frame.
// Only the record is here yet; the manager and the output stage come with the race's force
// feedback.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct ForceFeedbackRecord {
  s32 mPlayer;    // 0-3
  s32 mKick;      // 1 when a surface pulse starts or, with automatic gears, the gear changed
  u8 mRumble;     // 0-255
  u8 mZero[3];    // always 0
  f32 mSteering;  // 0.0 when its magnitude is below 2
};
static_assert(sizeof(ForceFeedbackRecord) == 16);
static_assert(offsetof(ForceFeedbackRecord, mRumble) == 8);
static_assert(offsetof(ForceFeedbackRecord, mSteering) == 12);
