/*
 * Plays the rolling and skidding sounds of one car's tyres, for up to two surfaces at the same
 * time. Update acts only when the car message has set its flag; it picks the wet or dry bank,
 * finds the surfaces under the wheels and gives each to one of two pairs. UpdateSurface averages
 * the wheels on that surface into one position and drives the pair's two channels. A channel
 * remembers its surface and handle between calls, and surface 9 means silence.
 */
#include <algorithm>
#include <cmath>

#include "audio/ddlayer/audio_body.h"
#include "core/messages.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/car_emitters.h"

namespace GameAudio {

namespace {
constexpr s32 kNoSurface = 9;
constexpr s32 kSurfaceCount = 10;
constexpr u32 kParamTyre = 27;
constexpr f32 kWetLevel = 0.15f;
// Per surface 0-8 (surface 9 plays nothing).
const u32 kRollingSamples[kNoSurface] = {82, 87, 84, 86, 86, 86, 86, 86, 86};
const u32 kSkidSamples[kNoSurface] = {88, 88, 91, 90, 90, 90, 90, 90, 90};

f32 Length(const f32* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
}  // namespace

void CFocusCarTyre2::TyreChannel::Stop() { StopSound(mHandle); }

// A new surface stops the old sound and starts the next in the same call; value is sent only from
// the following call on. position may be null only for kNoSurface, which returns before using it.
void CFocusCarTyre2::TyreChannel::Play(s32 surface, const f32* position, s32 value) {
  if (!mCategory) return;
  if (surface == kNoSurface || surface != mSurface) Stop();
  mSurface = surface;
  if (surface == kNoSurface) return;
  if (surface < 0 || surface >= kSurfaceCount) {
    AudioAssert("gameaudio/FocusTyre2", 261, "CFocusCarTyre2Emitter::Update() : invalid surface type!");
    Stop();
    return;
  }
  if (!mHandle) {
    mHandle = PlayAt(0, mCategory, mpTable[surface], position);
    SetHandleVolumeScale(mHandle, mScale);
    return;
  }
  mHandle = SetParameter(mHandle, kParamTyre, static_cast<u32>(value));
  const f32 zero[3] = {};
  mHandle = MoveSound(mHandle, position, zero);
}

s32 CFocusCarTyre2::Activate() {
  if (SystemActive()) Chain(CAR_UPDATED, &mCarUpdated);
  mWet = 0;
  Chain(DYNAMIC_WEATHER_UPDATED, &mWeather);
  SelectBank(false);
  mWetApplied = 0;
  return 0;
}

void CFocusCarTyre2::Deactivate() {
  if (!SystemActive()) return;
  for (Pair& p : mPairs) {
    p.mRolling.Stop();
    p.mSkid.Stop();
  }
  Unchain(CAR_UPDATED, &mCarUpdated);
  Unchain(DYNAMIC_WEATHER_UPDATED, &mWeather);
}

void CFocusCarTyre2::Configure(const FocusCarViewConfig& view) {
  for (Pair& p : mPairs) {
    p.mVolumes[0] = view.mTyreSurface0 * kAudioVolumeFactor * 0.5f;
    p.mVolumes[1] = view.mTyreSurface1;
    p.mVolumes[2] = view.mTyreSurface2;
    p.mVolumes[3] = view.mTyreSurface3Up;
  }
}

void CFocusCarTyre2::SelectBank(bool wet) {
  const u32 category = Category(wet ? kSlotTyresWet : kSlotTyresDry);
  for (Pair& p : mPairs) {
    p.mRolling.mCategory = category;
    p.mRolling.mpTable = kRollingSamples;
    p.mSkid.mCategory = category;
    p.mSkid.mpTable = kSkidSamples;
    // Stopping clears the handles, so the next Play starts from the new bank even on an unchanged
    // surface.
    p.mRolling.Stop();
    p.mSkid.Stop();
  }
}

void CFocusCarTyre2::UpdateSurface(s32 surface, Pair& pair, const f32* velocity) {
  if (surface == kNoSurface) {
    pair.mRolling.Play(kNoSurface, nullptr, 0);
    pair.mSkid.Play(kNoSurface, nullptr, 0);
    return;
  }
  f32 rolling[3] = {}, skid[3] = {};
  s32 onSurface = 0, counted = 0;
  f32 longest = 0.0f;
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const WheelCopy& c = mCarUpdated.mWheels[w];
    if (c.mSurface != surface) continue;
    ++onSurface;
    for (int i = 0; i < 3; ++i) rolling[i] += c.mContact[i];
    const f32 threshold = w < 2 ? 2.0f : 1.8f;
    const f32 slip = Length(c.mSlip);
    if (slip > threshold) {
      ++counted;
      longest = std::max(longest, slip);
      for (int i = 0; i < 3; ++i) skid[i] += c.mContact[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (onSurface) rolling[i] /= static_cast<f32>(onSurface);
    if (counted) skid[i] /= static_cast<f32>(counted);
  }
  // A slip of 3 gives 36, and 5 or more gives the full 100; without a slipping wheel the level is
  // 0.
  const f32 level = std::min(4.0f * longest * longest, 100.0f);
  const f32 speed = Length(velocity);
  if (level > 0.0f) {
    pair.mSkid.Play(surface, skid, static_cast<s32>(level));
    pair.mSkidHold = 10;
  }
  // The count already drops in the call that sets it, so the skid stops on the ninth call in a row
  // without slip, which bridges short gaps.
  if (pair.mSkidHold) {
    --pair.mSkidHold;
    if (pair.mSkidHold == 0) pair.mSkid.Stop();
  }
  if (speed < 2.0f) pair.mSkid.Stop();
  // At speed 50 surface 0 gives 60, while surface 1 reaches the full 100 at speed 25.
  const f32 factor = surface == 0 ? 1.2f : surface == 1 ? 4.0f : surface == 2 ? 2.0f : 3.0f;
  const s32 value = std::clamp(static_cast<s32>(speed * factor), 0, 100);
  const s32 before = pair.mRolling.mSurface;
  pair.mRolling.Play(surface, rolling, value);
  // Play has just stored the new surface, so the volume is looked up once per change; surfaces
  // above 3 share entry 3.
  if (pair.mRolling.mSurface != before) {
    const f32 scale = std::clamp(pair.mVolumes[std::min(surface, 3)], 0.0f, 1.0f);
    if (scale != pair.mRolling.mScale) {
      pair.mRolling.mScale = scale;
      SetHandleVolumeScale(pair.mRolling.mHandle, scale);
    }
  }
}

void CFocusCarTyre2::Update() {
  if (!SystemActive() || !mCarUpdated.mFlag) return;
  mCarUpdated.mFlag = 0;
  const s32 wet = mWeather.mRecord.mWetness > kWetLevel ? 1 : 0;
  if (wet != mWetApplied) {
    mWetApplied = wet;
    mWet = wet;
    SelectBank(wet != 0);
  }
  s32 first = kNoSurface, second = kNoSurface;
  for (const WheelCopy& c : mCarUpdated.mWheels) {
    if (first == kNoSurface) {
      if (c.mSurface != kNoSurface) first = c.mSurface;
    } else if (c.mSurface != first) {
      second = c.mSurface;
      break;
    }
  }
  // Keeps a surface on the pair that already plays it, so its sound is not restarted. With pair 0
  // on surface 0 and pair 1 on surface 1, finding 1 first and 0 second swaps them back.
  if ((second != kNoSurface || first != kNoSurface) &&
      (mPairs[0].mRolling.mSurface == second || mPairs[1].mRolling.mSurface == first))
    std::swap(first, second);
  CarState car;
  Links::GetCarState(mCar, &car);
  UpdateSurface(first, mPairs[0], car.mVelocity);
  UpdateSurface(second, mPairs[1], car.mVelocity);
}

}  // namespace GameAudio
