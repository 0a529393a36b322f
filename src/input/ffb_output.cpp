/*
 * Turns the bridge's data into wheel and pad feedback. Update fills local arrays in a fixed order:
 * high and low from the car records, then level and force from the player's sample, which can also
 * override high and low, then the force decay. Only after that does it publish the values and send
 * them to the connected wheels. The saved force and the phase carry over from call to call, so an
 * extra Update in a frame would speed up both the decay and the oscillation.
 */
#include "input/ffb_output.h"

#include <cmath>

#include "bridge/bridge_car.h"
#include "bridge/bridge_feedback.h"
#include "bridge/bridge_main.h"
#include "bridge/car_update_data.h"
#include "input/controller_assignment.h"
#include "input/usb_wheel.h"

f32 FFBOUTPUT::mSavedForce[kPlayerCount] = {};
f32 FFBOUTPUT::mPhase = 0.0f;
// Filled during static initialisation, so the defaults stand before Init. Clear leaves the
// pointers alone, so a test's replacements survive Reinit.
FfbOutputQueries FFBOUTPUT::mQueries = [] {
  FfbOutputQueries q;
  q.Reset();
  return q;
}();
f32 FFBOUTPUT::mLevel[kPlayerCount] = {};
f32 FFBOUTPUT::mForce[kPlayerCount] = {};
f32 FFBOUTPUT::mHigh[kPlayerCount] = {};
f32 FFBOUTPUT::mLow[kPlayerCount] = {};

namespace {

constexpr f32 kTwoPi = 6.2832f;
// Radians per Update; a full cycle takes about 31 calls (6.2832 / 0.2).
constexpr f32 kPhaseStep = 0.2f;

f32 Length3(const f32* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

s32 BridgeCarRecord(s32 car, CarUpdateData** record) {
  if (gpBridgeMain == nullptr || gpBridgeMain->GetCar() == nullptr) return 0;
  return gpBridgeMain->GetCar()->GetCarRecord(car, record);
}

s32 BridgeSample(s32 player, s32* kick, u8* rumble, f32* force) {
  if (gpBridgeMain == nullptr || gpBridgeMain->GetForceFeedback() == nullptr) return 0;
  return gpBridgeMain->GetForceFeedback()->GetForceFeedback(player, kick, rumble, force);
}

// With a front-wheel slip sum of 60 or more the divisor reaches 0 or turns negative. Dividing by a
// divisor that shrinks towards 0 sends every positive value to the wheel client's upper clamp, so
// from there on a positive value is sent as the largest one and 0 stays 0.
f32 Divided(f32 value, f32 d) {
  if (d > 0.0f) return value / d;
  return value > 0.0f ? 1.0f : 0.0f;
}

}  // namespace

void FfbOutputQueries::Reset() {
  mGetCarRecord = BridgeCarRecord;
  mGetForceFeedback = BridgeSample;
  mSetForceFeedback = UsbWheel::SetForceFeedback;
}

void FFBOUTPUT::Clear() {
  for (f32& s : mSavedForce) s = 0.0f;
  mPhase = 0.0f;
}

void FFBOUTPUT::Update(s32 enabled) {
  f32 level[kPlayerCount], force[kPlayerCount], high[kPlayerCount], low[kPlayerCount];
  // This path leaves mSavedForce untouched, so the decay resumes from the old value once enabled
  // again; the phase below still advances.
  if (enabled == 0) {
    for (int p = 0; p < kPlayerCount; ++p) {
      level[p] = 0.0f;
      force[p] = 0.0f;
      high[p] = 0.5f;
      low[p] = 0.0f;
    }
  } else {
    // A player whose car has no valid record this frame keeps the neutral pair rather than values
    // of an earlier frame or race.
    for (int p = 0; p < kPlayerCount; ++p) {
      high[p] = 0.5f;
      low[p] = 0.0f;
    }
    for (s32 car = 0; car < kCarCount; ++car) {
      CarUpdateData* record = nullptr;
      if (mQueries.mGetCarRecord == nullptr || mQueries.mGetCarRecord(car, &record) == 0 || record == nullptr) continue;
      const s32 number = record->mPlayerNumber;
      if (number < 1 || number > kPlayerCount) continue;
      const int p = number - 1;
      const f32 speed = Length3(record->mVelocity);
      const f32 sum = Length3(record->mWheelsA[0].mVectorA) + Length3(record->mWheelsA[1].mVectorA);
      // One front wheel with a nonzero mWord2 is enough to go on; with none, both values are 0 and
      // the speed and slip steps are skipped.
      if (record->mWheelsA[0].mWord2 == 0 && record->mWheelsA[1].mWord2 == 0) {
        high[p] = 0.0f;
        low[p] = 0.0f;
        continue;
      }
      // The branches meet at speed 30, where both give 0.5 and 0.5. Speed 12 gives high 0.2 and
      // low 0.8; above 30 low stays at 0.5 while high keeps growing, to 1.0 at speed 60.
      if (speed < 30.0f) {
        high[p] = speed / 60.0f;
        low[p] = 1.0f - speed / 60.0f;
      } else {
        high[p] = (speed - 30.0f) / 60.0f + 0.5f;
        low[p] = 0.5f;
      }
      if (sum > 30.0f) {
        // A slip sum of 45 gives d = 1 - 15 / 30 = 0.5, which doubles both values.
        const f32 d = 1.0f - (sum - 30.0f) / 30.0f;
        high[p] = Divided(high[p], d);
        low[p] = Divided(low[p], d);
      }
    }
    for (s32 p = 0; p < kPlayerCount; ++p) {
      s32 kick = 0;
      u8 rumble = 0;
      f32 value = 0.0f;
      const s32 has = mQueries.mGetForceFeedback != nullptr ? mQueries.mGetForceFeedback(p, &kick, &rumble, &value) : 0;
      if (has == 0) {
        rumble = 0;
        // Replaces what the car loop computed, so this loop has to run after it.
        high[p] = 0.5f;
        low[p] = 0.0f;
        force[p] = 0.0f;
      } else {
        force[p] = value;
      }
      level[p] = static_cast<f32>(rumble) / 255.0f;
    }
    for (int p = 0; p < kPlayerCount; ++p) {
      const f32 m = std::fabs(force[p]);
      // A stronger force takes over at once, otherwise the saved one fades by a fifth per call:
      // after -10, a sample of 0 sends 8, then 6.4. The sign comes from the current sample, with 0
      // counting as positive.
      f32 saved = mSavedForce[p] < m ? m : mSavedForce[p] * 0.8f;
      if (saved < 0.0f) saved = 0.0f;
      mSavedForce[p] = saved;
      force[p] = force[p] < 0.0f ? -saved : saved;
    }
    // Applied after mSavedForce is stored, so the oscillation does not feed into the decay. Only
    // player 0's force is modulated.
    force[0] = static_cast<f32>(static_cast<f64>(force[0]) * std::sin(static_cast<f64>(mPhase)));
  }

  const ControllerAssignment* assignment = GetControllerAssignment();
  for (int p = 0; p < kPlayerCount; ++p) {
    mLevel[p] = level[p];
    mForce[p] = force[p];
    mHigh[p] = high[p];
    mLow[p] = low[p];
    // The values above are stored before this test, so diagnostics also see players without a
    // wheel. An unknown mask (0xFF) passes here, which leaves the entry check to reject
    // switched-off wheels.
    if ((assignment->ConnectedMask() & (1u << (p + 4))) == 0) continue;
    const s32 entry = assignment->mWheelEntry[p];
    if (entry < 0 || entry > 3) continue;
    if (mQueries.mSetForceFeedback != nullptr) mQueries.mSetForceFeedback(entry, level[p], force[p], high[p], low[p]);
  }

  mPhase = mPhase + kPhaseStep;
  if (mPhase > kTwoPi) mPhase -= kTwoPi;
}

void FfbPadVibration(s32 enabled) {
  ControllerAssignment* assignment = GetControllerAssignment();
  for (s32 p = 0; p < kPlayerCount; ++p) {
    if (enabled != 0) {
      const s32 kind = assignment->GetControllerType(p, kSourcePad);
      if (kind != kControllerAnalogPad && kind != kControllerPressurePad) continue;
      s32 kick = 0;
      u8 rumble = 0;
      f32 value = 0.0f;
      // Shares the query with Update, so one replacement serves wheels and pads. The force value
      // is not used for pads.
      const auto get = FFBOUTPUT::mQueries.mGetForceFeedback;
      if (get == nullptr || get(p, &kick, &rumble, &value) == 0) {
        kick = 0;
        rumble = 0;
      }
      if ((assignment->ConnectedMask() & (1u << p)) != 0)
        assignment->SetVibration(p, kick, rumble);
      else
        assignment->SetVibration(p, 0, 0);
    } else {
      // The combined source also reports kind 5 for a player with only a wheel, so such a player
      // gets the zeros too.
      const s32 kind = assignment->GetControllerType(p, kSourceCombined);
      if (kind == kControllerAnalogPad || kind == kControllerPressurePad) assignment->SetVibration(p, 0, 0);
    }
  }
}
