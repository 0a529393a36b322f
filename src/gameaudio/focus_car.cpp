/*
 * Turns car state into engine sound, with a detailed model for the focus car and a simpler one for
 * a near car. CFocusCar owns the engine and tyre parts, configures them when the camera view
 * changes and adds backfires. On its update the engine replaces the revs in the pit lane, smooths
 * pitch and volume, and sends them with a gain and a filter. Configure must come before the engine
 * can sound, because that is where its sample starts.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "commentary/commentary_world.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/car_emitters.h"

namespace GameAudio {

const FocusCarViewConfig kFocusCarViews[4] = {
    {1, 0, 0.5f, 0.7f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1, 0, 0.6f, 0.8f, 0.9f, 1.0f, 0.9f, 1.0f},
    {0, 0, 0.6f, 0.9f, 0.7f, 1.0f, 0.8f, 1.0f},
    {0, 0, 0.7f, 1.0f, 0.5f, 0.9f, 0.6f, 0.9f},
};

namespace {

// Engine sound parameters of the product layer.
constexpr u32 kParamEngineSpeed = 17;
constexpr u32 kParamEngineVolume = 21;
constexpr u32 kParamEnginePitch = 26;

constexpr f32 kIdleRevs = 4000.0f;
// Maps 4000 revs to 0 and 16200 revs to the top of the range: 12200 x 0.08188525 = 999.
constexpr f32 kPitchPerRev = 0.08188525f;
constexpr s32 kPitchMax = 999;
constexpr s32 kPitchStepMax = 60;
constexpr s32 kRevLimitPitch = 921;
constexpr f32 kPitLaneBaseRevs = 8000.0f;
constexpr s32 kPitLaneRevRange = 500;
constexpr s32 kPitLaneHoldRange = 3;
constexpr f32 kLaunchTime = 1.0f;
constexpr f32 kLaunchRevs = 15000.0f;
constexpr f32 kBackfireRevs = 11000.0f;

// The pit-lane engine state that every focus car shares.
struct PitLaneEngine {
  f32 mLastInBox = 0.0f;
  s32 mHoldPitLane = 0;
  s32 mHoldLeaving = 0;
  s32 mRevOffset = 0;
} gPitLane;

const f32 kToneTable[6] = {0.0f, 0.1f, 0.4f, 0.3f, 0.4f, 0.2f};
const f32 kLoadTable[2] = {0.2f, 1.0f};
const f32 kLiftTable[2] = {0.3f, 0.9f};

// Returns 8000 revs plus a random offset that is held for a few calls. A drawn hold of 2 keeps the
// offset for three calls, the draw itself and two countdowns. Each caller brings its own hold, but
// the offset is common to them.
f32 Blip(s32& hold) {
  if (hold == 0) {
    hold = RandomBelow(kPitLaneHoldRange);
    gPitLane.mRevOffset = RandomBelow(kPitLaneRevRange);
  } else {
    --hold;
  }
  return kPitLaneBaseRevs + static_cast<f32>(gPitLane.mRevOffset);
}

void EngineCommands(u32 handle, bool flagA, f32 gain, u32 flagB) {
  QvAudioBody* body = Body();
  if (!body || !handle) return;
  QvSysCommand::SetEngineCurves curves(flagA ? 1u : 0u, handle);
  body->ExecuteCommand(curves);
  QvSysCommand::SetEngineVolume volume(gain, handle);
  body->ExecuteCommand(volume);
  QvSysCommand::SetEngineFilterFlagB filter(flagB, handle);
  body->ExecuteCommand(filter);
}

void SendGain(u32 handle, f32 gain) {
  QvAudioBody* body = Body();
  if (!body || !handle) return;
  QvSysCommand::SetEngineVolume volume(gain, handle);
  body->ExecuteCommand(volume);
}

void SendFilter(u32 handle, f32 a, f32 b, f32 c, f32 d) {
  QvAudioBody* body = Body();
  if (!body) return;
  // The command takes the address of this block, and static storage keeps it valid after the
  // function returns.
  static QvSysCommand::TFilterInfo info;
  info.mTarget3 = a;
  info.mTarget2 = b;
  info.mTarget0 = c;
  info.mTarget1 = d;
  QvSysCommand::SetEngineFilter filter(&info, handle);
  body->ExecuteCommand(filter);
}

}  // namespace

// Negative x counts as 0. With kToneTable and a step of 200, x = 300 lies halfway between entries
// 1 and 2: 0.1 + 0.5 x (0.4 - 0.1) = 0.25. From x = 1000 the last entry is returned, so table[i +
// 1] stays inside the table.
f32 InterpolateTable(s32 x, const f32* table, s32 step, s32 entries) {
  if (x < 0) x = 0;
  const s32 i = x / step;
  if (i >= entries - 1) return table[entries - 1];
  return table[i] + static_cast<f32>(x - i * step) / static_cast<f32>(step) * (table[i + 1] - table[i]);
}

// --- Engine ------------------------------------------------------------------------------------

s32 CFocusCarEngine::Activate() {
  if (mActive) return mActive;
  Chain(LIMITER_SOUND, &mLimiter);
  if (SystemActive()) {
    mBankExterior = Category(kSlotEngineExterior);
    mBankInterior = Category(kSlotEngineInterior);
    mHandle = 0;
    mBank = 0;
    mActive = 1;
    return 1;
  }
  return 0;
}

void CFocusCarEngine::Deactivate() {
  if (!mActive) return;
  Unchain(LIMITER_SOUND, &mLimiter);
  if (SystemActive()) StopSound(mHandle);
  mActive = 0;
}

void CFocusCarEngine::Configure(const FocusCarViewConfig& view) {
  if (!mActive) return;
  const u32 bank = view.mEngineBank ? mBankInterior : mBankExterior;
  if (bank != mBank) {
    mBank = bank;
    StopSound(mHandle);
  }
  if (!mHandle) {
    CarState car;
    Links::GetCarState(mCar, &car);
    mHandle = PlayAt(0, mBank, 0, car.mPosition);
  }
  mVolumeFactor = view.mEngineVolume * kAudioVolumeFactor;
  // EngineCommands sends this gain just below, so SendParameters need not send it again until it
  // changes.
  mGainSent = mVolumeFactor;
  EngineCommands(mHandle, false, mVolumeFactor, static_cast<u32>(view.mFlagB));
}

// Replaces the car's values in the pits; the first matching case wins, and with no match they pass
// through unchanged. Leaving gives 15000 revs until one second after the last tick in the box,
// then the wavering revs from Blip. Only PlayerStoppedInPits also forces gear and load.
void CFocusCarEngine::PitLaneRevs(f32& revs, s32& gear, f32& load) {
  const f32 now = Kernel::GetTime(kKernelTaskNone);
  if (PlayerStoppedInPits) {
    gear = 1;
    revs = kIdleRevs;
    load = 0.0f;
  } else if (Links::PitFlagOf(mCar, PitFlag::kLeavingPits) == 1) {
    revs = now - gPitLane.mLastInBox > kLaunchTime ? Blip(gPitLane.mHoldLeaving) : kLaunchRevs;
  } else if (Links::PitFlagOf(mCar, PitFlag::kStoppedInPitBox) == 1) {
    revs = kIdleRevs;
    gPitLane.mLastInBox = now;
    gPitLane.mHoldPitLane = 0;
    gPitLane.mHoldLeaving = 0;
  } else if (Links::PitFlagOf(mCar, PitFlag::kEnteredPitLane) == 1) {
    revs = Blip(gPitLane.mHoldPitLane);
  }
}

// Low-pass filter: the state settles at x / (1 - k), so scaling by 1 - k gives x back. With k =
// 0.45 and the state at 0, x = 400 yields 220, then 319, but the pitch moves at most 60 per call,
// so from 0 it goes to 60 and then 120.
void CFocusCarEngine::SmoothPitch(f32 revs, s32 gear, bool stoppedInPits) {
  if (stoppedInPits) {
    mPitch = 0;
    return;
  }
  const f32 x = std::clamp((revs - kIdleRevs) * kPitchPerRev, 0.0f, static_cast<f32>(kPitchMax));
  const f32 k = gear == 0 ? 0.225f : 0.45f;
  // A downshift loads the settled state, so the filter jumps straight to x and only the step limit
  // delays the pitch.
  if (gear < mPrevGear) mPitchState = x / (1.0f - k);
  mPitchState = mPitchState * k + x;
  // The smoothed value approaches x from below: truncated it would stop one short of every
  // steady value and never reach the top of the range, so it is rounded.
  const s32 v = static_cast<s32>(mPitchState * (1.0f - k) + 0.5f);
  const s32 p = static_cast<s32>(mPitch);
  const s32 next = std::clamp(v, p - kPitchStepMax, p + kPitchStepMax);
  mPitch = static_cast<u16>(std::clamp(next, 0, kPitchMax));
  // Counts consecutive calls at the limit; SendParameters turns them into a filter rise that is
  // complete after 75.
  mRevLimitCounter = mPitch >= kRevLimitPitch ? mRevLimitCounter + 1 : 0;
}

// Centres the load on 500 and filters it with a factor of 0.1. A gear change loads the settled
// state x / 0.9, so the old gear's load leaves no trace: load 200 gives x = 700, a state of about
// 778 and a volume of about 700.
void CFocusCarEngine::SmoothVolume(f32 load, s32 gear, bool stoppedInPits) {
  if (stoppedInPits) {
    mVolume = 499;
    return;
  }
  const f32 x = std::clamp(load + 500.0f, 0.0f, 1000.0f);
  if (gear != mPrevGear) mVolumeState = x * 1.1111112f;
  mVolumeState = mVolumeState * 0.1f + x;
  mVolume = static_cast<u16>(mVolumeState * 0.9f);
}

// Here revs is the car's own value, not the one PitLaneRevs may have put in its place, and it
// serves only the stall test.
void CFocusCarEngine::SendParameters(const f32* position, const f32* velocity, f32 revs, f32 failure) {
  QvAudioBody* body = Body();
  if (!body) return;
  if (mHandle) {
    const QvVector p{position[0], position[1], position[2]};
    const QvVector v{velocity[0], velocity[1], velocity[2]};
    mHandle = body->UpdateHandle(mHandle, &p, &v);
    if (mHandle) {
      f32 up = 1.0f, shift = 1.0f, down = 1.0f;
      const s32 pitch = static_cast<s32>(mPitch);
      if (!Links::CarPlayerControlled(mCar)) {
        if (mUpshiftCounter > 0) {
          // The counter starts at 3, so the gain dips to 0.88, 0.92 and 0.96 on three sends and
          // then returns to 1.
          shift = 1.0f - static_cast<f32>(mUpshiftCounter) * 0.04f;
          --mUpshiftCounter;
        }
      } else {
        if (mUpshiftCounter) --mUpshiftCounter;
        if (mUpshiftCounter == 0) {
          // A rise of 4 gives 1.5, and from 6 on the cap of 1.7 holds; a fall of 2 gives 0.75, and
          // from 4 on the floor of 0.6 holds. The first two sends after an upshift skip this.
          if (pitch > mPrevPitch) up = 1.0f + std::min(static_cast<f32>(pitch - mPrevPitch) * 0.125f, 0.7f);
          if (pitch < mPrevPitch) down = std::max(1.0f + static_cast<f32>(pitch - mPrevPitch) * 0.125f, 0.6f);
        }
      }
      mPrevPitch = pitch;
      f32 g = mVolumeFactor * up * shift * down;
      if (failure > 0.9f && revs <= 1.0f && mPitch == 0) {
        const s32 before = mStallCounter;
        if (mStallCounter < 13) ++mStallCounter;
        // The third stalled tick gives 0.9, the fourth 0.8, and from the thirteenth the gain is
        // zero.
        if (mStallCounter > 2) g *= 1.0f - static_cast<f32>(before - 1) * 0.1f;
        if (mStallCounter >= 13) g = 0.0f;
      } else {
        mStallCounter = 0;
      }
      // The gain goes back to the volume factor once the blip or dip is over: sending only the
      // changed gains would leave the last one standing.
      if (g != mGainSent) {
        mGainSent = g;
        SendGain(mHandle, g);
      }
    }
  }
  mHandle = body->UpdateParameter(mHandle, kParamEngineSpeed, mPitch);
  mHandle = body->UpdateParameter(mHandle, kParamEnginePitch, mPitch);
  mHandle = body->UpdateParameter(mHandle, kParamEngineVolume, mVolume);
  // Volume 500 is the middle: above it the load raises the tone, below it the lift takes over.
  // Pitch 300 with volume 750 gives a tone of 0.25 x 0.6 = 0.15; volume 250 gives a lift of 0.6.
  const s32 load = std::max(static_cast<s32>(mVolume) - 500, 0);
  const f32 tone = InterpolateTable(mPitch, kToneTable, 200, 6) * InterpolateTable(load, kLoadTable, 500, 2) +
                   0.25f * std::min(static_cast<f32>(mRevLimitCounter) * 0.013333334f, 1.0f);
  const f32 lift = mVolume < 500 ? InterpolateTable(500 - mVolume, kLiftTable, 500, 2) : 0.0f;
  SendFilter(mHandle, 1.0f, tone, lift, 0.0f);
}

void CFocusCarEngine::Update() {
  if (!SystemActive() || !mActive || !mHandle) return;
  CarState car;
  Links::GetCarState(mCar, &car);
  f32 revs = car.mRevs, load = car.mLoad;
  s32 gear = car.mGear;
  PitLaneRevs(revs, gear, load);
  const bool stopped = PlayerStoppedInPits != 0;
  // Both smoothers compare gear with mPrevGear, so they must run before it is updated below.
  SmoothPitch(revs, gear, stopped);
  SmoothVolume(load, gear, stopped);
  if (stopped) {
    mPrevGear = 1;
  } else {
    if (gear != mPrevGear && gear > mPrevGear) mUpshiftCounter = 3;
    mPrevGear = static_cast<s16>(gear);
  }
  if (Paused()) return;
  SendParameters(car.mPosition, car.mVelocity, car.mRevs, car.mFailure);
}

// --- Focus car ---------------------------------------------------------------------------------

CFocusCar::CFocusCar(s32 car) : mEngine(car), mTyres(car), mCar(static_cast<s16>(car)) {
  mCarUpdated.mCar = car;
  mInput.mPlayer = car;
}

s32 CFocusCar::Activate() {
  if (!SystemActive()) return 0;
  mBackfireCategory = static_cast<u16>(Category(kSlotBackfire));
  if (mEngineOn) mEngine.Activate();
  if (mTyresOn) mTyres.Activate();
  Chain(CAR_UPDATED, &mCarUpdated);
  Chain(PLAYER_INPUT_PROCESSED, &mInput);
  Chain(SOUND_TOGGLE, &mToggle);
  mPrevInputA = 0.0f;
  mPrevGear = -1;
  // Forces a Configure, and with it the engine's start, on the first Update that reads a different
  // view index.
  mViewIndex = -1;
  return 1;
}

void CFocusCar::Deactivate() {
  Unchain(SOUND_TOGGLE, &mToggle);
  Unchain(PLAYER_INPUT_PROCESSED, &mInput);
  Unchain(CAR_UPDATED, &mCarUpdated);
  if (mEngineOn) mEngine.Deactivate();
  if (mTyresOn) mTyres.Deactivate();
}

void CFocusCar::Update() {
  if (!SystemActive() || TheAudioMain().GetStartSequenceFlag() != 0) return;
  if (mToggle.mBits & 0x1) {
    mToggle.mBits &= ~0x1u;
    if (mEngine.mActive) {
      mEngine.Deactivate();
      mEngineOn = 0;
    } else {
      mEngine.Activate();
      mEngineOn = 1;
    }
  }
  if (mToggle.mBits & 0x4) {
    mToggle.mBits &= ~0x4u;
    if (mTyresOn) {
      mTyres.Deactivate();
      mTyresOn = 0;
    } else {
      mTyres.Activate();
      mTyresOn = 1;
    }
  }
  for (s32 p = 0; p < kListenerCount; ++p) {
    if (Links::PlayerCar(p) == mCar && Links::PlayerEliminated(p) != 0 && !Links::LastPlayerStanding()) return;
  }
  if (FocusCarStartDelay > 0) {
    --FocusCarStartDelay;
  } else {
    const s32 view = Links::CarViewIndex(mCar);
    if (view != mViewIndex) {
      mViewIndex = view;
      const FocusCarViewConfig& config = kFocusCarViews[std::clamp(view, 0, 3)];
      if (mEngineOn) mEngine.Configure(config);
      if (mTyresOn) mTyres.Configure(config);
    }
    if (mEngineOn) mEngine.Update();
    if (mTyresOn) mTyres.Update();
  }
  CarState car;
  Links::GetCarState(mCar, &car);
  BackfireStep(car.mPosition);
  // The engine and the backfire have both read the flag by now; it must be set again before the
  // next Update to stay in force.
  PlayerStoppedInPits = 0;
}

void CFocusCar::BackfireStep(const f32* position) {
  if (PlayerStoppedInPits || Links::PlayerWonRace()) {
    StopSound(mBackfire);
    return;
  }
  if (mBackfireCategory == 0 || Paused()) return;
  const s8 gear = static_cast<s8>(mEngine.mPrevGear);
  const f32 a = mInput.mInputA, b = mInput.mInputB;
  // While b stays above 0.3 the 30 in 100 chance is rolled on every call; a downshift alone gets
  // one roll, because mPrevGear is updated below.
  if ((gear < mPrevGear || b > 0.3f) && mCarUpdated.mRevs > kBackfireRevs && !mBackfire) {
    if (std::rand() % 100 < 30) {
      u32 sample = 0;
      // Chosen by the gear that was left, which mPrevGear still holds; gears outside 2 to 7 use
      // sample 0.
      switch (mPrevGear) {
        case 7:
          sample = 229;
          break;
        case 6:
          sample = 224;
          break;
        case 5:
          sample = 225;
          break;
        case 4:
          sample = 226;
          break;
        case 3:
          sample = 227;
          break;
        case 2:
          sample = 228;
          break;
        default:
          break;
      }
      mBackfire = PlayAt(0, mBackfireCategory, sample, position);
    }
  }
  if (mPrevInputA < a || a == 1.0f) StopSound(mBackfire);
  mPrevGear = gear;
  mPrevInputA = a;
  if (mBackfire) {
    const f32 zero[3] = {};
    mBackfire = MoveSound(mBackfire, position, zero);
  }
}

// --- Near car ----------------------------------------------------------------------------------

s32 CNearCar::Activate() {
  mCategory = Category(kSlotEngineOther);
  if (mCategory == 0) return 0;
  mHandle = 0;
  mSent = 0;
  mGearPending = 0;
  return 1;
}

void CNearCar::Update() {
  if (!SystemActive()) return;
  CarState car;
  Links::GetCarState(mCar, &car);
  if (!car.mValid || car.mRevs < 1.0f) {
    StopSound(mHandle);
    return;
  }
  const f32 x = std::clamp((car.mRevs - kIdleRevs) * 0.08196721f, 0.0f, 1000.0f);
  // A gear change is taken up one tick after it is seen. Loading x / 0.3 then makes the output
  // equal x at once: x = 300 gives 1000, then 1000 x 0.7 + 300 = 1000, and 1000 x 0.3 = 300.
  if (mGearPending) {
    mGearPending = 0;
    mGear = car.mGear;
    mSmoothed = x * 3.3333333f;
  }
  if (car.mGear != mGear) mGearPending = 1;
  mSmoothed = mSmoothed * 0.7f + x;
  mParameter = static_cast<s16>(mSmoothed * 0.3f);
  if (Paused()) return;
  QvAudioBody* body = Body();
  if (!mHandle) {
    if (x == 0.0f) return;
    mHandle = PlayAt(0, mCategory, 0, car.mPosition);
    if (body && mHandle) {
      QvSysCommand::SetEngineCurves curves(0, mHandle);
      body->ExecuteCommand(curves);
      QvSysCommand::SetEngineFilterFlagB filter(0, mHandle);
      body->ExecuteCommand(filter);
      QvSysCommand::SetEngineVolume volume(0.2f, mHandle);
      body->ExecuteCommand(volume);
    }
    return;
  }
  f32 camera[4] = {};
  if (const PlayerCameraData* r = Links::CameraRecord(0)) std::copy(r->Position, r->Position + 3, camera);
  f32 at[3];
  // Places the sound 2.2 times as far from the camera in the same direction, so a car 10 units
  // away is heard from 22. Without a camera record the origin stands in for the camera.
  for (int i = 0; i < 3; ++i) at[i] = camera[i] + 2.2f * (car.mPosition[i] - camera[i]);
  mHandle = MoveSound(mHandle, at, car.mVelocity);
  if (!mHandle) return;
  if (mParameter != mSent) {
    mSent = mParameter;
    if (body) mHandle = body->UpdateParameter(mHandle, kParamEngineSpeed, static_cast<u32>(mParameter));
    SendFilter(mHandle, 1.0f, 0.2f + 0.3f * static_cast<f32>(mParameter) / 1000.0f, 0.0f, 0.0f);
  }
}

}  // namespace GameAudio
