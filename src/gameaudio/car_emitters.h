// The car emitters: the focus car (a car a player drives or watches: its engine, its tyres on the
// ground surfaces and its backfires) and the near car (the engine of a computer car close to a
// human player). The engine and tyre members follow the emitter slot order but are never
// registered; only their owner calls them.
#pragma once

#include "gameaudio/audio_handlers.h"
#include "gameaudio/emitter.h"

namespace GameAudio {

// Per camera view of the car: the engine bank and volumes, the tyre volumes per surface.
struct FocusCarViewConfig {
  s32 mEngineBank;  // nonzero: category slot 2, else slot 1
  s32 mFlagB;
  f32 mEngineVolume;
  f32 mUnused;
  f32 mTyreSurface0;
  f32 mTyreSurface1;
  f32 mTyreSurface3Up;
  f32 mTyreSurface2;
};
extern const FocusCarViewConfig kFocusCarViews[4];
// The audio volume factor of the focus car's sounds.
constexpr f32 kAudioVolumeFactor = 0.45f;

class CFocusCarEngine : public CEmitter {
 public:
  explicit CFocusCarEngine(s32 car) : mCar(static_cast<s16>(car)) {}
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc&) override { return 0; }
  void Configure(const FocusCarViewConfig& view);

  // The steps of Update, exposed for tests.
  void SmoothPitch(f32 revs, s32 gear, bool stoppedInPits);
  void SmoothVolume(f32 load, s32 gear, bool stoppedInPits);

  u32 mHandle = 0;
  f32 mPitchState = 0.0f;
  f32 mVolumeState = 0.0f;
  u32 mBank = 0;
  s16 mCar;
  u16 mPitch = 0;
  s32 mStallCounter = 0;
  u16 mVolume = 0;
  CHandler_LimiterSound mLimiter;
  s16 mPrevGear = 0;
  s32 mRevLimitCounter = 0;
  u32 mBankInterior = 0, mBankExterior = 0;
  f32 mVolumeFactor = 0.0f;
  s32 mUpshiftCounter = 0;
  s32 mPrevPitch = 0;
  s32 mActive = 0;
  f32 mGainSent = 0.0f;

 private:
  void PitLaneRevs(f32& revs, s32& gear, f32& load);
  void SendParameters(const f32* position, const f32* velocity, f32 revs, f32 failure);
};

class CFocusCarTyre2 : public CEmitter {
 public:
  struct TyreChannel {
    u32 mCategory = 0;
    const u32* mpTable = nullptr;
    s32 mSurface = 9;
    u32 mHandle = 0;
    f32 mScale = 0.4f;
    void Stop();
    void Play(s32 surface, const f32* position, s32 value);
  };
  struct Pair {
    TyreChannel mRolling, mSkid;
    s32 mSkidHold = 0;
    f32 mVolumes[4] = {};  // surface 0, 1, 2, 3 and above
  };
  explicit CFocusCarTyre2(s32 car) : mCar(static_cast<s16>(car)) { mCarUpdated.mCar = car; }
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc&) override { return 0; }
  void Configure(const FocusCarViewConfig& view);

  Pair mPairs[2];
  s32 mWet = 0;
  CHandler_DynamicWeather mWeather;
  CHandler_CarUpdated mCarUpdated;
  s16 mCar;
  s32 mWetApplied = -1;

 private:
  void SelectBank(bool wet);
  void UpdateSurface(s32 surface, Pair& pair, const f32* velocity);
};

class CFocusCar : public CEmitter {
 public:
  explicit CFocusCar(s32 car);
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_FOCUS_CAR && d.mCarIndex == mCar; }

  CHandler_CarUpdated mCarUpdated;
  CHandler_PlayerInputProcessed mInput;
  CHandler_SoundToggle mToggle;
  CFocusCarEngine mEngine;
  CFocusCarTyre2 mTyres;
  u32 mBackfire = 0;
  s8 mPrevGear = -1;
  f32 mPrevInputA = 0.0f;
  s16 mCar;
  u16 mBackfireCategory = 0;
  s32 mEngineOn = 1, mTyresOn = 1;
  s32 mViewIndex = -1;

 private:
  void BackfireStep(const f32* position);
};

class CNearCar : public CEmitter {
 public:
  explicit CNearCar(s32 car) : mCar(static_cast<s16>(car)) {}
  s32 Activate() override;
  void Update() override;
  void Deactivate() override { StopSound(mHandle); }
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_NEAR_CAR && d.mCarIndex == mCar; }

  u32 mHandle = 0;
  f32 mSmoothed = 0.0f;
  s16 mCar;
  s16 mParameter = 0;
  s16 mSent = 0;
  s16 mGear = 0;
  u32 mCategory = 0;
  s32 mGearPending = 0;
};

}  // namespace GameAudio
