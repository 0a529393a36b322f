// The record the input module publishes for each active player on every input tick, with
// LOCAL_INPUT_DATA_UPDATED. Values come from the player's pad or wheel through the player's
// control configuration (local_input_mapper.h says which raw value feeds which field).
//
// Words are counted from 1: word k is mValuek / mPressk. What the driving words mean is fixed
// once, by the accessors below the record; every reader goes through them.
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

// The driving actions of the record. In pad configuration 0 accelerate is CROSS, brake SQUARE,
// gear up R2, gear down L2 and the right stick's up and down the two pressures; on the fixed wheel
// layout the pedals are the pressures.
inline f32 AccelerateValue(const LocalInputRecord& r) { return r.mValue4; }         // word 4
inline f32 BrakeValue(const LocalInputRecord& r) { return r.mValue5; }              // word 5
inline f32 AcceleratePressure(const LocalInputRecord& r) { return r.mValue7; }      // word 7
inline f32 BrakePressure(const LocalInputRecord& r) { return r.mValue8; }           // word 8
inline bool GearUpPressed(const LocalInputRecord& r) { return r.mPress13 != 0; }    // word 13
inline bool GearDownPressed(const LocalInputRecord& r) { return r.mPress14 != 0; }  // word 14
// The reverse pedal, word 10: on the fixed wheel layout the gear-down key held (0 while AutoGears
// is set, when that key has no gear to change), on a pad configuration control 10 (CIRCLE in
// configuration 0).
inline f32 ReversePedal(const LocalInputRecord& r) { return r.mValue10; }
// The two further pedal values, words 6 and 9.
inline f32 ThirdPedal(const LocalInputRecord& r) { return r.mValue6 > r.mValue9 ? r.mValue6 : r.mValue9; }
// The larger of each action's value and pressure.
inline f32 Throttle(const LocalInputRecord& r) {
  return AccelerateValue(r) > AcceleratePressure(r) ? AccelerateValue(r) : AcceleratePressure(r);
}
inline f32 Brake(const LocalInputRecord& r) {
  return BrakeValue(r) > BrakePressure(r) ? BrakeValue(r) : BrakePressure(r);
}
