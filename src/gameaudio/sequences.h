// Scripted sound sequences of the audio module: the grand-prix introduction and start grid
// (CGPIntroAudio), the game breaker's crash replay (CGameBreakerCrashAudio), the hero shot that
// ducks the effects (HeroShotAudio) and the top-six breakaway tension bed (CTopSixAudio with its
// companion CNewVol). The module chains them with its own messages, re-initialises them in its
// ReInit and updates them once per audio tick.
#pragma once

#include "gameaudio/audio_handlers.h"

namespace GameAudio {

class CGPIntroAudio : public MESSAGE_HANDLER {
 public:
  static constexpr s32 kSlotCount = 9;
  struct HeldSlot {
    f32 mLevel127 = 0.0f;
    u32 mHandle = 0;
    s32 mPlaying = 0;
  };

  void Handle(void* record) override;  // GP_INTRO_PLAY_SEQUENCE {i32 stage, i32 seconds (stage 1 only)}
  void Chain();
  void Unchain();
  void ReInit();
  void Update(s32 paused);

  void Hold(s32 slot, u32 sample, f32 level);
  void Restart(s32 slot, u32 sample, f32 level);
  void StopAll();
  void Stage(s32 stage, f32 value);

  f32 mListener[4] = {};
  f32 mBase = 0.0f;
  HeldSlot mSlots[kSlotCount];
  u32 mRestart[3] = {};  // samples 318, 122, 321
  s32 mStage1 = 0;
  f32 mStage1Start = 0.0f, mStage1Duration = 0.0f;
  s32 mStage8 = 0;
  f32 mRampLevel = 0.0f;
  u32 mRampHandle = 0;
  s32 mRampCountdown = 0;
  CHandler_StartLights mLights;
  CHandler_ReplayState mReplay;
  s32 mPreviousLights = 0;
  f32 mLanguageFactor = 0.6f;
  s32 mFirstStage4 = 0;
  f32 mStage8Start = 0.0f;

 private:
  void RefreshBase();
};

class CGameBreakerCrashAudio : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;  // GAMEBREAKER_STAGE_UPDATE {kind, stage}
  void Chain();
  void Unchain();
  void Update();
  u32 mLoop = 0;
  f32 mListener[4] = {};
  f32 mBase = 0.0f;
};

class HeroShotAudio {
 public:
  void Chain();
  void Unchain();
  void ReInit();
  void Update();
  CHandler_HEROSHOT_SOUND mHandler;
  u32 mHandle = 0;
  f32 mElapsed = -1.0f;
  s32 mEffectVolume = 0;
};

class CNewVol : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;  // VOL_SET_DURING_BREAKAWAY_CAM
  s32 mFlag = 0;
  s32 mLevel = 0;
};

class CTopSixAudio : public MESSAGE_HANDLER {
 public:
  struct SoundSlot {
    f32 mStep = 0.0f, mTarget = 0.0f, mLevel = 0.0f;
    u32 mHandle = 0;
    s32 mDirection = 0;
    s32 mActive = 0;
    u32 mSample = 0;
  };
  void Handle(void* record) override;  // TOPSIX_POSITION_AUDIO {command, level}
  void Chain();
  void Unchain();
  void ReInit();
  void Update();

  f32 mPosition[4] = {};
  f32 mEffectFactor = 0.0f;
  u32 mRaw[2] = {};
  SoundSlot mSlots[2];
  CNewVol mNewVol;

 private:
  void Refresh();
  void PlayInto(u32 sample, f32 level);
};

}  // namespace GameAudio
