// The record the input module publishes for each active player on every input tick, with
// LOCAL_INPUT_DATA_UPDATED. Values come from the player's pad or wheel through the player's
// control configuration (local_input_mapper.h says which raw value feeds which field).
//
// LOCAL_INPUT_NO_CONTROLLER and LOCAL_INPUT_UNSUPPORTED_CONTROLLER carry the address of an s32
// player index instead.
#pragma once

#include <cstddef>

#include "core/game_limits.h"
#include "platform/ee/types.h"

constexpr int kLocalInputRawCount = 32;
constexpr int kLocalInputControlCount = 34;

struct LocalInputRecord {
  s32 mPlayer;  // 0-3
  f32 mAxis1;   // v(1) - v(0): left stick X, right positive
  f32 mAxis2;   // v(3) - v(2): 0 on pads; fixed wheel layout: steering left minus right
  f32 mValue4;
  f32 mValue5;
  f32 mValue6;
  f32 mValue7;
  f32 mValue8;
  f32 mValue9;
  f32 mValue10;
  s32 mPress11;
  s32 mPress12;
  s32 mPress13;
  s32 mPress14;
  s32 mHold22;
  s32 mPress23;
  s32 mPress15;      // START in every configuration
  s32 mReserved[4];  // never written
  f32 mAxis3;        // v(21) - v(20): right stick X
  s32 mLatch;        // fixed wheel layout: set by a pause, cleared once the wheel's raw 7 is released
  s32 mMenuPress24;  // pad UP
  s32 mMenuPress25;  // DOWN
  s32 mMenuPress26;  // LEFT
  s32 mMenuPress27;  // RIGHT
  s32 mMenuHold24;
  s32 mMenuHold25;
  s32 mMenuHold26;
  s32 mMenuHold27;
  s32 mMenuPress28;  // CROSS
  s32 mMenuHold28;
  s32 mMenuPress29;  // TRIANGLE
  s32 mMenuPress30;  // START
  s32 mMenuPress31;  // SELECT
  s32 mMenuHold32;   // SQUARE
  s32 mMenuHold33;   // CIRCLE
  f32 mRaw[kLocalInputRawCount];
  s32 mHeld[kLocalInputRawCount];
};
static_assert(sizeof(LocalInputRecord) == 408);
static_assert(offsetof(LocalInputRecord, mPress11) == 40);
static_assert(offsetof(LocalInputRecord, mPress15) == 64);
static_assert(offsetof(LocalInputRecord, mAxis3) == 84);
static_assert(offsetof(LocalInputRecord, mMenuPress24) == 92);
static_assert(offsetof(LocalInputRecord, mMenuHold33) == 148);
static_assert(offsetof(LocalInputRecord, mRaw) == 152);
static_assert(offsetof(LocalInputRecord, mHeld) == 280);
