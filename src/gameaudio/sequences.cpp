/*
 * Turns scripted race messages into timed sounds: held loops, one-shots, fades and changes to the
 * level of bus 3. A message handler either acts at once or leaves a value that its owner picks up
 * with Take() in the next Update. Update then reads the effect volume and first camera again and
 * brings the running sounds into line, so message-driven levels depend on Update being called
 * regularly. Bus 3 is shared by the game breaker, hero shot and breakaway sequences, and the last
 * writer wins.
 */
#include "gameaudio/sequences.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "audio/ddlayer/audio_body.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "core/settings.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"

namespace GameAudio {

namespace {

f32 EffectVolume() { return static_cast<f32>(SettingU8("EffectVolume", 100)); }
f32 Now() { return Kernel::GetTime(kKernelTaskNone); }
// Turns a fraction into the 0-127 volume scale, rounding towards zero. A level of 0.5 on a base of
// 0.6 gives 38.1, so 38. Nothing is clamped here, so callers may pass a level above 1 to cancel a
// small base.
s32 Volume127(f32 level, f32 base) { return static_cast<s32>(level * base * 127.0f); }

constexpr f32 kBreakawayScale = 0.8f;
constexpr f32 kIntroRampSeconds = 1.5f;
// The position in this table is the index into mSlots. Samples 178 and 323 have to stay listed,
// because Update and Stage index mSlots with their lookup result without testing for -1.
constexpr s32 kHeldSamples[CGPIntroAudio::kSlotCount] = {311, 102, 313, 319, 323, 187, 234, 178, 185};
// Runs parallel to mRestart: entry i is the sample whose last handle is kept in mRestart[i].
constexpr u32 kRestartSamples[3] = {318, 122, 321};

s32 HeldSlotOf(u32 sample) {
  for (s32 i = 0; i < CGPIntroAudio::kSlotCount; ++i) {
    if (kHeldSamples[i] == static_cast<s32>(sample)) return i;
  }
  return -1;
}

// The introduction stages' cues, in the order they are played on the grand-prix intro slot: a
// held sample set to its level, or a one-shot sample restarted at its level.
enum class IntroCueKind : u8 { kHold, kRestart };
struct IntroCue {
  IntroCueKind mKind;
  u32 mSample;
  f32 mLevel;
};
constexpr IntroCueKind kHold = IntroCueKind::kHold, kRestart = IntroCueKind::kRestart;
// Used for the first stage 4 after a stage 1. Later ones take the shorter kStage4 list, which
// leaves out 319 and 321 and plays 318 more softly.
constexpr IntroCue kStage4First[] = {
    {kHold, 319, 0.3f}, {kRestart, 318, 0.8f}, {kRestart, 321, 0.8f}, {kHold, 234, 0.2f}, {kHold, 311, 0.2f}};
constexpr IntroCue kStage4[] = {{kRestart, 318, 0.5f}, {kHold, 234, 0.2f}, {kHold, 311, 0.2f}};
constexpr IntroCue kStage5[] = {{kHold, 319, 0.3f}, {kHold, 234, 0.2f}, {kHold, 311, 0.2f}};
constexpr IntroCue kStage7[] = {{kHold, 319, 0.4f}, {kHold, 234, 0.3f}, {kHold, 311, 0.3f}};
constexpr IntroCue kStage8[] = {{kHold, 234, 0.2f}, {kHold, 311, 0.2f}};
constexpr IntroCue kStage9[] = {{kRestart, 321, 1.0f}, {kRestart, 317, 1.0f}, {kHold, 234, 0.3f}, {kHold, 311, 0.3f}};
constexpr IntroCue kStage10[] = {
    {kHold, 313, 1.0f}, {kHold, 234, 0.25f}, {kHold, 311, 0.25f}, {kHold, 102, 0.7f}, {kRestart, 122, 0.25f}};
constexpr IntroCue kStage11[] = {{kHold, 323, 1.0f}, {kHold, 313, 0.3f},     {kHold, 234, 0.25f},  {kHold, 311, 0.25f},
                                 {kHold, 102, 0.5f}, {kRestart, 122, 0.25f}, {kRestart, 321, 1.0f}};
constexpr IntroCue kStage12[] = {{kHold, 313, 1.0f}, {kHold, 234, 0.25f},   {kHold, 311, 0.5f},
                                 {kHold, 102, 0.3f}, {kRestart, 122, 0.4f}, {kRestart, 321, 1.0f}};

}  // namespace

// --- Grand-prix introduction ---------------------------------------------------------------------

void CGPIntroAudio::Chain() {
  GameAudio::Chain(GP_INTRO_PLAY_SEQUENCE, this);
  GameAudio::Chain(START_LIGHT_UPDATE, &mLights);
  GameAudio::Chain(REPLAY_STATE_CHANGE, &mReplay);
}

void CGPIntroAudio::Unchain() {
  // Has to mirror Chain link for link, since the two embedded handlers are chained separately from
  // this object.
  GameAudio::Unchain(GP_INTRO_PLAY_SEQUENCE, this);
  GameAudio::Unchain(START_LIGHT_UPDATE, &mLights);
  GameAudio::Unchain(REPLAY_STATE_CHANGE, &mReplay);
}

void CGPIntroAudio::RefreshBase() {
  // mBase is a fraction: effect volume 100 with a language factor of 0.6 gives 0.6.
  mBase = EffectVolume() / 100.0f * mLanguageFactor;
  FirstCameraPosition(mListener);
}

void CGPIntroAudio::ReInit() {
  // Handles are forgotten here, not stopped. StopAll is the call that ends held sounds.
  for (u32& h : mRestart) h = 0;
  mStage1 = 0;
  mRampCountdown = 0;
  mStage8 = 0;
  for (HeldSlot& s : mSlots) s = HeldSlot{};
  const s32 language = SettingU8("Language", 0);
  // Languages 0 to 4 and 11 play the introduction more quietly. At effect volume 100 a cue of
  // level 0.5 comes out as 38 for them and 50 for the others.
  mLanguageFactor = (language >= 0 && language <= 4) || language == 11 ? 0.6f : 0.8f;
  RefreshBase();
}

// Starts the sample on the first call and just changes its level on later ones, so Update can call
// this every tick during a ramp. If the category is not available the slot stays marked as not
// playing, and the next call tries again.
void CGPIntroAudio::Hold(s32 slot, u32 sample, f32 level) {
  const s32 i = HeldSlotOf(sample);
  if (i < 0) {
    DebugPrintf("INVALID SAMPLE ID...%d\n", static_cast<s32>(sample));
    return;
  }
  HeldSlot& s = mSlots[i];
  if (!s.mPlaying) {
    const u32 category = Category(slot);
    if (!category) {
      DebugPrintf("CATEGORY NOT FOUND...%d\n", slot);
    } else {
      s.mHandle = PlayAt(0, category, sample, mListener);
      s.mPlaying = 1;
    }
  }
  SetHandleVolume(s.mHandle, Volume127(level, mBase));
  // Stored without mBase so that Update can apply a changed effect volume or a pause later. Level
  // 0.3 is kept as 38.1 and heard as 22 on a base of 0.6.
  s.mLevel127 = level * 127.0f;
}

// Plays a one-shot from its beginning. Its volume is fixed by mBase at this moment, as these
// sounds are not in mSlots and Update does not adjust them.
void CGPIntroAudio::Restart(s32 slot, u32 sample, f32 level) {
  const f32 origin[3] = {};
  u32 handle = 0;
  s32 kept = -1;
  for (s32 i = 0; i < 3; ++i) {
    if (kRestartSamples[i] == sample) kept = i;
  }
  if (kept >= 0) {
    // The previous run is ended first, so a repeated cue does not overlap itself. Samples outside
    // kRestartSamples have no kept handle and can overlap.
    StopSound(mRestart[kept]);
    mRestart[kept] = PlayAt(0, Category(slot), sample, origin);
    handle = mRestart[kept];
  } else {
    handle = PlayAt(0, Category(slot), sample, origin);
  }
  SetHandleVolume(handle, Volume127(level, mBase));
}

void CGPIntroAudio::StopAll() {
  for (s32 i = 0; i < kSlotCount; ++i) {
    if (!mSlots[i].mPlaying) continue;
    DebugPrintf("Stopping sample %d\n", i);
    StopSound(mSlots[i].mHandle);
    mSlots[i].mPlaying = 0;
  }
  // Without clearing both ramp flags the next Update would call Hold again and bring back the
  // sounds just stopped.
  mStage1 = 0;
  mStage8 = 0;
}

void CGPIntroAudio::Handle(void* record) {
  if (!record) return;
  // Most senders send the stage alone (one word); only stage 1 carries a second word, its length
  // in whole seconds (the script's "gpaudio" sends both values as integers), so the second word is
  // read for stage 1 only.
  const s32 stage = ReadRecord<GpIntroStageRecord>(record).mStage;
  const s32 seconds = stage == 1 ? ReadRecord<GpIntroLengthRecord>(record).mSeconds : 0;
  Stage(stage, static_cast<f32>(seconds));
}

// Applies a stage's cue list on top of what is already playing. A held sample that the new list
// does not name carries on at its last level: 319 from stage 7 still sounds at 0.4 through stage
// 8. Stages without a case change nothing.
void CGPIntroAudio::Stage(s32 stage, f32 value) {
  const auto play = [this](std::span<const IntroCue> cues) {
    for (const IntroCue& c : cues) {
      if (c.mKind == IntroCueKind::kRestart)
        Restart(kSlotGrandPrixIntro, c.mSample, c.mLevel);
      else
        Hold(kSlotGrandPrixIntro, c.mSample, c.mLevel);
    }
  };
  switch (stage) {
    case -1:
      StopAll();
      break;
    case 1:
      // Must come before the assignments below, because StopAll clears mStage1. No sound starts
      // here; Update begins the ramp from the start time and duration.
      StopAll();
      mFirstStage4 = 1;
      mStage1 = 1;
      mStage1Start = Now();
      mStage1Duration = value;
      break;
    case 4:
      play(mFirstStage4 ? std::span<const IntroCue>(kStage4First) : std::span<const IntroCue>(kStage4));
      mFirstStage4 = 0;
      break;
    case 5:
    case 6:
      play(kStage5);
      break;
    case 7:
      play(kStage7);
      break;
    case 8:
      // Stays set until StopAll, so Update goes on producing bursts after the short fade-in is
      // over.
      mStage8 = 1;
      mStage8Start = Now();
      play(kStage8);
      break;
    case 9:
      play(kStage9);
      break;
    case 10:
      play(kStage10);
      break;
    case 11:
      play(kStage11);
      break;
    case 12:
      // Ends the sample held since stage 11, which kStage12 does not name. Clearing mPlaying lets
      // a later Hold start it again.
      if (mSlots[HeldSlotOf(323)].mPlaying) {
        StopSound(mSlots[HeldSlotOf(323)].mHandle);
        mSlots[HeldSlotOf(323)].mPlaying = 0;
      }
      play(kStage12);
      break;
    default:
      break;
  }
}

void CGPIntroAudio::Update(s32 paused) {
  RefreshBase();
  // Silences by level and leaves the sounds running. The stored levels are untouched, so the next
  // tick with a non-zero base brings them back.
  if (paused || mReplay.mValue == 2) mBase = 0.0f;
  const f32 zero[3] = {};
  for (HeldSlot& s : mSlots) {
    if (!s.mPlaying) continue;
    SetHandleVolume(s.mHandle, static_cast<s32>(s.mLevel127 * mBase));
    s.mHandle = MoveSound(s.mHandle, mListener, zero);
  }
  if (mRampHandle) {
    SetHandleVolume(mRampHandle, static_cast<s32>(mRampLevel * mBase));
    mRampHandle = MoveSound(mRampHandle, mListener, zero);
  }
  if (mStage1) {
    // Fraction of the stage that has passed. A duration of zero or less counts as finished, which
    // also avoids the division.
    const f32 t = mStage1Duration > 0.0f ? (Now() - mStage1Start) / mStage1Duration : 1.0f;
    // A triangle that peaks halfway: 0.7 at t = 0.2, 1.0 at t = 0.5 and 0.6 at t = 0.9.
    const f32 level = t <= 0.5f ? t + 0.5f : 1.5f - t;
    if (t >= 0.98f) {
      const s32 birds = HeldSlotOf(178);
      StopSound(mSlots[birds].mHandle);
      mSlots[birds].mPlaying = 0;
      mStage1 = 0;
    }
    Hold(kSlotEnvironment, 178, level);
    // Dividing by mBase cancels the multiplication in Hold, so this sample ignores the effect
    // volume. With level 0.9 and base 0.6 it passes 1.5 and ends at 114. A zero base must not be
    // divided by and gives silence.
    Hold(kSlotGrandPrixIntro, 311, mBase > 0.0f ? level / mBase : 0.0f);
    DebugPrintf(" ftBirdsVolume = %f\n", t <= 0.5f ? 1.0 : 1.0 - (t - 0.5) * (t - 0.5));
  }
  if (mStage8) {
    const f32 t = std::min((Now() - mStage8Start) / kIntroRampSeconds, 1.0f);
    if (Category(kSlotGrandPrixIntro)) {
      // The countdown falls by two per update, so a draw of 20 fires on the 11th update after it
      // and the largest draw, 79, on the 40th.
      if (mRampCountdown - 1 > 0) {
        mRampCountdown -= 2;
      } else {
        mRampHandle = PlayAt(0, Category(kSlotGrandPrixIntro), 122, mListener);
        mRampCountdown = 20 + std::rand() % 60;
        if (mRampHandle) {
          // Between 40 and 54.85 on the 127 scale, reduced while t is still rising. It is kept
          // without mBase so the block above can rescale it each tick.
          mRampLevel = (40.0f + 0.15f * static_cast<f32>(std::rand() % 100)) * t;
          SetHandleVolume(mRampHandle, static_cast<s32>(mRampLevel * mBase));
        }
      }
      Hold(kSlotGrandPrixIntro, 187, 0.65f * t);
      Hold(kSlotGrid, 185, mBase > 0.0f ? t / mBase : 0.0f);
    }
  }
  if (mLights.Take()) {
    const s32 value = mLights.mValue;
    // The change has to be directly from 31 to 0; going from 15 to 0 does nothing. The previous
    // value is therefore updated on each value taken.
    if (mPreviousLights == 31 && value == 0) {
      DebugPrintf("StartLights Gone Out....\n");
      StopAll();
      // Cancels mBase as in the ramps above, so both samples start at 0.7 of full scale whatever
      // the effect volume is.
      const f32 level = mBase > 0.0f ? 0.7f / mBase : 0.0f;
      Restart(kSlotGrid, 221, level);
      Restart(kSlotGrid, 222, level);
    }
    mPreviousLights = value;
  }
}

// --- Game breaker ------------------------------------------------------------------------------

void CGameBreakerCrashAudio::Chain() { GameAudio::Chain(GAMEBREAKER_STAGE_UPDATE, this); }
void CGameBreakerCrashAudio::Unchain() { GameAudio::Unchain(GAMEBREAKER_STAGE_UPDATE, this); }

// Uses the mBase and mListener left by the last Update, so Update must have run before the first
// message or the sounds start at volume 0. Other pairs of stage and kind are ignored.
void CGameBreakerCrashAudio::Handle(void* record) {
  if (!record) return;
  const GameBreakerStageRecord r = ReadRecord<GameBreakerStageRecord>(record);
  const s32 kind = r.mActive, stage = r.mStage;
  if (stage == 0 && kind == 1) {
    const u32 once = PlayAt(0, Category(kSlotGameBreaker), 321, mListener);
    SetHandleVolume(once, Volume127(0.8f, mBase));
    // A repeated start message would otherwise leave the old loop running with no handle to stop
    // it.
    StopSound(mLoop);
    mLoop = PlayAt(0, Category(kSlotGameBreaker), 249, mListener);
    SetHandleVolume(mLoop, Volume127(1.0f, mBase));
  } else if (stage >= 1 && stage <= 3 && kind != 1) {
    DebugPrintf("Stopping Looping Samples......................\n");
    StopSound(mLoop);
    SetBus(3, static_cast<u32>(kEffectsScale * EffectVolume()));
  }
}

void CGameBreakerCrashAudio::Update() {
  FirstCameraPosition(mListener);
  mBase = EffectVolume() / 100.0f * kBreakawayScale;
  // The loop follows the listener: the replay's cameras cut far from where it started.
  const f32 zero[3] = {};
  if (mLoop) mLoop = MoveSound(mLoop, mListener, zero);
}

// --- Hero shot ---------------------------------------------------------------------------------

void HeroShotAudio::Chain() { GameAudio::Chain(HEROSHOT_SOUND, &mHandler); }
void HeroShotAudio::Unchain() { GameAudio::Unchain(HEROSHOT_SOUND, &mHandler); }

void HeroShotAudio::ReInit() {
  StopSound(mHandle);
  // -1 means idle. The exact comparison in Update works because this value is assigned, never
  // reached by arithmetic: a running shot counts up from 0.
  mElapsed = -1.0f;
}

namespace {
void HeroLevel(u32 handle, f32 v) {
  // Full level is 80, not 127. A level of 0.5 at effect volume 60 gives 24.
  SetHandleVolume(handle, static_cast<s32>(std::clamp(v, 0.0f, 1.0f) * EffectVolume() / 100.0f * 80.0f));
}
}  // namespace

void HeroShotAudio::Update() {
  if (mHandler.Take()) {
    mElapsed = 0.0f;
    // Taken once per shot, so the bus is lowered and brought back from the same number even if the
    // setting changes meanwhile.
    mEffectVolume = static_cast<s32>(EffectVolume());
    const f32 origin[3] = {};
    mHandle = PlayAt(mHandle, Category(kSlotGrandPrixIntro), 102, origin);
    HeroLevel(mHandle, 0.0f);
  }
  if (mElapsed == -1.0f) return;
  f32 at[3];
  FirstCameraPosition(at);
  const f32 zero[3] = {};
  mHandle = MoveSound(mHandle, at, zero);
  if (mElapsed < 5.0f) {
    // Advances by one game-task period per call, so the five seconds are right when Update runs at
    // that task's rate.
    mElapsed += 1.0f / Kernel::GetRate(kKernelTaskGame);
    // A negative v means leave the levels alone, as happens from 0.5 to 4.5 seconds. At 0.25
    // seconds v is 0.5, so the bus is at half while the sound is at half; at 4.75 the same point
    // is passed on the way back.
    f32 v = -1.0f;
    if (mElapsed < 0.5f) v = 2.0f * mElapsed;
    if (mElapsed > 4.5f) v = 2.0f * (5.0f - mElapsed);
    if (v >= 0.0f) {
      SetBus(3, static_cast<u32>(std::max(0.0f, kEffectsScale * static_cast<f32>(mEffectVolume) * (1.0f - v))));
      HeroLevel(mHandle, v);
    }
  } else {
    mElapsed = -1.0f;
    SetBus(3, static_cast<u32>(kEffectsScale * static_cast<f32>(mEffectVolume)));
    StopSound(mHandle);
  }
}

// --- Top-six breakaway -----------------------------------------------------------------------------

void CNewVol::Handle(void*) {
  // The level the effects bus returns to: the effect volume on the 0-100 scale, taken through
  // the breakaway scale as the sequence plays its loops (a whole number).
  mLevel = static_cast<s32>(EffectVolume() * kBreakawayScale);
  // Tells CTopSixAudio's command -1 to bring the bus back to mLevel. Effect volume 75 gives a
  // level of 60.
  mFlag = 1;
  SetBus(3, 0);
  s32 word = 0;
  gpMessageChains->ExecuteChain(START_AUDIO_DEGUG5, &word);
}

void CTopSixAudio::Chain() {
  GameAudio::Chain(TOPSIX_POSITION_AUDIO, this);
  GameAudio::Chain(VOL_SET_DURING_BREAKAWAY_CAM, &mNewVol);
}

void CTopSixAudio::Unchain() {
  GameAudio::Unchain(TOPSIX_POSITION_AUDIO, this);
  GameAudio::Unchain(VOL_SET_DURING_BREAKAWAY_CAM, &mNewVol);
}

void CTopSixAudio::ReInit() {
  // The mRaw handles are kept, so command -1 can still stop sounds whose slot is no longer active.
  for (SoundSlot& s : mSlots) s.mActive = 0;
}

void CTopSixAudio::Refresh() {
  FirstCameraPosition(mPosition);
  mEffectFactor = EffectVolume() * 0.01f * kBreakawayScale;
}

// Sample 341 belongs to entry 0 and 342 to entry 1; other samples are ignored.
void CTopSixAudio::PlayInto(u32 sample, f32 level) {
  const s32 slot = sample == 341 ? 0 : sample == 342 ? 1 : -1;
  if (slot < 0) return;
  mRaw[slot] = PlayAt(mRaw[slot], Category(kSlotGameBreaker), sample, mPosition);
  SetHandleVolume(mRaw[slot], static_cast<s32>(level * mEffectFactor * 127.0f));
}

void CTopSixAudio::Handle(void* record) {
  if (!record || !AudioEnabled) return;
  const TopSixPositionAudioRecord r = ReadRecord<TopSixPositionAudioRecord>(record);
  // Messages can arrive between updates, so position and factor are renewed before a sound is
  // started.
  Refresh();
  switch (r.mKind) {
    case 1: {
      const f32 origin[3] = {};
      const u32 once = PlayAt(0, Category(kSlotGameBreaker), 343, origin);
      // The reciprocal cancels the breakaway scale in mEffectFactor, so the one-shot plays at the
      // plain effect volume: about 63 for a setting of 50.
      SetHandleVolume(once, static_cast<s32>(1.0f / kBreakawayScale * mEffectFactor * 127.0f));
      // Both loops start silent and must exist before the slots below copy their handles. Update
      // raises them by 0.00625 per call, reaching 0.3 after 48 updates.
      PlayInto(341, 0.0f);
      PlayInto(342, 0.0f);
      for (s32 i = 0; i < 2; ++i) {
        SoundSlot& s = mSlots[i];
        s.mSample = i == 0 ? 341 : 342;
        s.mTarget = 0.3f;
        s.mStep = 0.00625f;
        s.mLevel = 0.0f;
        s.mDirection = 1;
        s.mActive = 1;
        s.mHandle = mRaw[i];
      }
      SetBus(3, 0);
      break;
    }
    case 2:
      SetBus(3, static_cast<u32>(kEffectsScale * EffectVolume() * r.mValue));
      break;
    case -1:
      for (s32 i = 0; i < 2; ++i) {
        SoundSlot& s = mSlots[i];
        if (s.mActive) {
          s.mDirection = 0;
          s.mTarget = 0.0f;
          // Spreads the fade-out over 48 updates from whatever level was reached: 0.15 falls by
          // 0.003125 each time. Update does the stopping.
          s.mStep = s.mLevel / 48.0f;
        } else {
          StopSound(mRaw[i]);
        }
      }
      // Undoes CNewVol::Handle once, and sends its level along the same chain that carried 0 when
      // the bus was muted.
      if (mNewVol.mFlag) {
        mNewVol.mFlag = 0;
        SetBus(3, static_cast<u32>(mNewVol.mLevel));
        s32 word = mNewVol.mLevel;
        gpMessageChains->ExecuteChain(START_AUDIO_DEGUG5, &word);
      }
      break;
    default:
      break;
  }
}

void CTopSixAudio::Update() {
  if (!AudioEnabled) return;
  Refresh();
  const f32 zero[3] = {};
  for (SoundSlot& s : mSlots) {
    if (!s.mActive) continue;
    if (s.mDirection == 1) {
      s.mLevel += s.mStep;
      if (s.mLevel <= s.mTarget) SetHandleVolume(s.mHandle, static_cast<s32>(s.mLevel * mEffectFactor * 127.0f));
    } else {
      s.mLevel -= s.mStep;
      if (s.mLevel <= 0.0f) {
        StopSound(s.mHandle);
        // Resetting the slot clears mActive, and the continue keeps the stopped handle from being
        // moved.
        s = SoundSlot{};
        continue;
      }
    }
    s.mHandle = MoveSound(s.mHandle, mPosition, zero);
  }
}

}  // namespace GameAudio
