/*
 * Carries one sound from choice to end. Init picks an element and a sample, PrepareStart turns
 * them into a SampleInfo, StartVoiceCommon passes it to the sound manager, and OnCompleted or a
 * failed Send forgets the voice. mSampleHandle (0 without a voice) and the bits of mState hold the
 * progress between calls, so a voice can stop and start again while the sound lives on. The list
 * classes replace NextElement to change which element comes next. IsAudible has to run before a
 * start, because it computes the importance that PrepareStart passes on.
 */
#include "audio/ddlayer/place_holders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/mem_alloc.h"

namespace {

constexpr char kQvSource[] = "shared/DDLayer/Dev/AudioPlaceHolder";
constexpr u32 kLoopForever = 9999;
constexpr u32 kShortTailMs = 1000;
// Written over the sound's parameter value when no link covers it; while it stands there,
// CLstParam::SetParameter does not search again.
constexpr u8 kNoMatchValue = 127;

u32 gEngineSeed = 0;

QvSoundManager* Manager() { return gpSoundManager; }

// n must be 1 to 31, since a shift by 32 is undefined.
u32 RotateRight(u32 v, u32 n) { return (v >> n) | (v << (32 - n)); }

}  // namespace

// Advances a linear congruential generator modulo 2^32 and returns 16 bits of it, 0 to 65535, the
// scale on which the weights and thresholds are compared. From seed 0 the state becomes 0x3C6EF35F
// and the result 39673.
u32 EngineRandom() {
  gEngineSeed = gEngineSeed * 1664525u + 1013904223u;
  return RotateRight(gEngineSeed, 13) >> 16;
}

// Makes the choice of elements and samples repeatable. Volume, pitch and shuffling draw from
// std::rand and are not affected.
void SeedEngineRandom(u32 seed) { gEngineSeed = seed; }

// ---------------------------------------------------------------------------------------------

CAudioPlaceHolder::~CAudioPlaceHolder() {
  // Clearing the serial makes every handle given out for this sound stale, while the slot number
  // stays for the next user.
  if (mpSlot) mpSlot->mHandle &= 0xFFFFu;
  AudioFree(mpExtra);
  mpExtra = nullptr;
  DropCategory();
}

// A place holder without a slot, such as a throwaway, reports 0.
u32 CAudioPlaceHolder::Handle() const { return mpSlot ? mpSlot->mHandle : 0; }

// May be called more than once, since the reference is nulled: a throwaway drops it right after
// its start and the destructor calls this again.
void CAudioPlaceHolder::DropCategory() {
  if (mpCategoryRef) mpCategoryRef->Release();
  mpCategoryRef = nullptr;
}

// Allocated on first use, so plain sounds do without it. Zeroed, so parameter values start at 0.
// Callers must handle null.
PlaceHolderExtra* CAudioPlaceHolder::Extra() {
  if (!mpExtra) {
    mpExtra = static_cast<PlaceHolderExtra*>(AudioAlloc(sizeof(PlaceHolderExtra), "CAudioPlaceHolder::mpExtraData"));
    if (mpExtra) std::memset(mpExtra, 0, sizeof *mpExtra);
  }
  return mpExtra;
}

// Entry 0 belongs to the sound's own parameter and is left alone; entries 1 and 2 follow the
// current element. An element without parameters clears the old ids, so they no longer match in
// SetParameter, but causes no allocation.
void CAudioPlaceHolder::UpdateElementIds() {
  if (mpElement && (mpElement->mParameter1 || mpElement->mParameter2)) {
    if (PlaceHolderExtra* e = Extra()) {
      e->mIds[1] = static_cast<u8>(mpElement->mParameter1);
      e->mIds[2] = static_cast<u8>(mpElement->mParameter2);
      e->mIds[3] = 0;
    }
  } else if (mpExtra) {
    mpExtra->mIds[1] = mpExtra->mIds[2] = mpExtra->mIds[3] = 0;
  }
}

// Any result but 1 is taken to mean that the voice is gone, and the handle is forgotten.
// IsFinished relies on this to find out whether a voice still exists.
s32 CAudioPlaceHolder::Send(SampleInfo& info) {
  QvSoundManager* m = Manager();
  if (!m) return 0;
  CoreCommand::SetSampleInfo command(mSampleHandle, &info);
  const s32 result = m->ExecuteCommand(command);
  if (result != 1) {
    mSampleHandle = 0;
    mState &= ~PHState::kPlaying;
  }
  return result;
}

// Binds the place holder to its sound and chooses what to play first. Returns 0, with the category
// reference released, when there is no element or no sample.
s32 CAudioPlaceHolder::Init(CCategoryContainer* category, qvmap::SoundRecord* sound, const QvAudioEvent& event) {
  mpCategory = category;
  if (category) {
    category->AddRef();
    mpCategoryRef = category;
  }
  mpSound = sound;
  // Set before NextElement, because a sentence uses the position in its sound lookup.
  mPosition = *event.GetPosition();
  mGroupMask = category ? static_cast<u8>(category->GroupWord() & 0xFF) : 0;
  if (sound && sound->mParameter) {
    if (PlaceHolderExtra* e = Extra()) e->mIds[0] = static_cast<u8>(sound->mParameter);
  }
  const u16 flags = sound ? sound->mFlags : 0;
  if (flags & qvmap::kSoundLooping) mState |= PHState::kPersistent | PHState::kLooping;
  // A sound of several elements must outlive any one sample, so it is made persistent and
  // IsFinished does not end it by time.
  if (flags & qvmap::kSoundMulti) {
    mState |= PHState::kPersistent;
    if (flags & qvmap::kSoundSequential) mState |= PHState::kSequence;
  }
  if ((flags & qvmap::kSoundNonPositional) || (event.mFlags & 1)) mState |= PHState::kNonPositional;
  if (flags & qvmap::kSound3DEmphasis) mState |= PHState::kEmphasis3D;
  // Both tests are needed: a parameter list without a matching link returns 0 yet keeps its first
  // element, and such a sound is to live on silently until its parameter changes.
  if (!NextElement(0) && !mpElement) {
    DropCategory();
    return 0;
  }
  mVolume = static_cast<u8>(PickVolume());
  UpdateElementIds();
  if (!mpSampleEntry) {
    mpSampleEntry = PickSample(0);
    if (!mpSampleEntry) {
      DropCategory();
      return 0;
    }
  }
  // Started at 5000 ms with a sample of 1200 ms, the sound may expire from 6200 ms on.
  mEndTime = CAudioPlaceHolderList::Now() + mpSampleEntry->mDuration;
  return 1;
}

// Picks an element by weight: the first whose running sum reaches the random number. With weights
// 20000, 25000 and 20535 and a draw of 30000, the sums 20000 and 45000 select the second. If the
// sum never gets there, the first element is used.
s32 CAudioPlaceHolder::NextElement(s32 avoidRepeat) {
  if (!mpSound || !mpCategory) {
    QV_ASSERT(false, "");
    return 0;
  }
  const u32 count = mpSound->mElementCount;
  if (count == 0) return 0;
  u32 pick = 0;
  if (count > 1) {
    const u32 r = EngineRandom();
    u32 sum = 0;
    for (u32 i = 0; i < count; ++i) {
      const qvmap::ElementRecord* e = mpCategory->Element(mpSound, i);
      sum += e ? e->mWeight : 0;
      if (sum >= r) {
        pick = i;
        break;
      }
    }
    // A repeat moves on to the next element, wrapping from the last to the first. With only two
    // elements repeats are allowed, as they would otherwise just alternate.
    if (avoidRepeat && count >= 3 && static_cast<s32>(pick) == mLastElement) pick = (pick + 1) % count;
  }
  mpElement = mpCategory->Element(mpSound, pick);
  mLastElement = static_cast<s8>(pick);
  UpdateElementIds();
  return mpElement ? 1 : 0;
}

// Unlike element weights, the thresholds are compared directly, without summing, so they must
// ascend. With 30000 and 65535, a draw of 30000 gives the first sample and 30001 the second. If
// none is high enough the result is null.
qvmap::SampleRecord* CAudioPlaceHolder::PickSample(s32 avoidRepeat) {
  if (!mpElement || !mpCategory) return nullptr;
  const u32 count = mpElement->mSampleCount;
  if (count == 0) return nullptr;
  if (count == 1) return mpCategory->Sample(mpElement, 0);
  const u32 r = EngineRandom();
  s32 pick = -1;
  for (u32 i = 0; i < count; ++i) {
    const qvmap::SampleRecord* s = mpCategory->Sample(mpElement, i);
    if (s && s->mThreshold >= r) {
      pick = static_cast<s32>(i);
      break;
    }
  }
  if (pick < 0) return nullptr;
  if (avoidRepeat && count >= 3 && pick == mLastSample) pick = static_cast<s32>((static_cast<u32>(pick) + 1) % count);
  mLastSample = static_cast<s8>(pick);
  return mpCategory->Sample(mpElement, static_cast<u32>(pick));
}

// The callers pass 1 for volume and 2 for pitch. The element's masks say which of its two
// parameters drives that property; the first one wins if both do.
s32 CAudioPlaceHolder::GetParameterPercent(u32 which, u32& out) {
  if (!mpElement || !mpExtra) return 0;
  if (which & mpElement->mMask1) {
    out = mpExtra->mValues[1];
    return 1;
  }
  if (which & mpElement->mMask2) {
    out = mpExtra->mValues[2];
    return 1;
  }
  return 0;
}

// Returns a percentage from the element's range, placed by a parameter if one drives the volume,
// otherwise random. For 40 to 80, a parameter of 50 gives 60, while the random draw gives 40 to
// 79.
u32 CAudioPlaceHolder::PickVolume() {
  if (!mpElement) return 100;
  u8 low = mpElement->mVolumeMin;
  u8 high = mpElement->mVolumeMax;
  if (low > high) std::swap(low, high);
  low = std::min<u8>(low, 100);
  high = std::min<u8>(high, 100);
  // The ordered and limited range is written back into the map's record, which other sounds of the
  // category share.
  mpElement->mVolumeMin = low;
  mpElement->mVolumeMax = high;
  u32 p = 0;
  if (mpExtra && GetParameterPercent(1, p)) return low + (high - low) * p / 100;
  // Also keeps the modulo below from dividing by zero.
  if (low == high) return low;
  return low + static_cast<u32>(std::rand()) % static_cast<u32>(high - low);
}

// Works like PickVolume, but on signed steps and without a limit: for -12 to 12, a parameter of 25
// gives -6.
s32 CAudioPlaceHolder::PickPitch() {
  if (!mpElement) return 0;
  s8 low = mpElement->mPitchMin;
  s8 high = mpElement->mPitchMax;
  if (low > high) std::swap(low, high);
  mpElement->mPitchMin = low;
  mpElement->mPitchMax = high;
  u32 p = 0;
  if (mpExtra && GetParameterPercent(2, p)) return low + (high - low) * static_cast<s32>(p) / 100;
  if (low == high) return low;
  return low + static_cast<s32>(static_cast<u32>(std::rand()) % static_cast<u32>(high - low));
}

// Stores the value under every entry with this id. A change to the sound's own parameter, entry 0,
// is only kept for CLstParam, while one of the element's parameters is heard at once.
s32 CAudioPlaceHolder::SetParameter(u32 id, u32 value) {
  if (!mpExtra) return 0;
  bool elementParameter = false;
  for (int i = 0; i < 4; ++i) {
    if (mpExtra->mIds[i] != id) continue;
    mpExtra->mValues[i] = static_cast<u8>(value);
    if (i > 0) elementParameter = true;
  }
  if (elementParameter && !(mState & PHState::kMuted)) RefreshVolumePitch();
  return 1;
}

// Picks both values anew, so a parameter that drives only the volume also causes a fresh random
// pitch.
s32 CAudioPlaceHolder::RefreshVolumePitch() {
  mVolume = static_cast<u8>(PickVolume());
  mPitchSteps = static_cast<s16>(PickPitch());
  return ApplyVolumePitch();
}

// The three setters only store whole percentages, and a running voice changes with the next
// ApplyVolumePitch. Here 64 of 127 becomes 50.
void CAudioPlaceHolder::SetVolume127(s32 v) { mVolume = static_cast<u8>(std::clamp(v, 0, 127) * 100 / 127); }
void CAudioPlaceHolder::SetVolumePercent(f32 f) { mVolume = static_cast<u8>(std::clamp(f, 0.0f, 1.0f) * 100.0f); }
void CAudioPlaceHolder::SetVolumeScale(f32 f) { mVolumeScale = static_cast<u8>(std::clamp(f, 0.0f, 2.0f) * 100.0f); }

// An octave is 96 steps before the offset and truncation: a ratio of 2 gives 95.5, cut to 95, and
// 0.5 gives -95. Zero and negative ratios count as unchanged pitch. PrepareStart replaces the
// value with a picked one.
void CAudioPlaceHolder::SetPitchRatio(f32 r) {
  if (r == 1.0f || r <= 0.0f) {
    mPitchSteps = 0;
  } else if (r > 1.0f) {
    mPitchSteps = static_cast<s16>(std::trunc(std::log2(r) * 96.0f - 1.0f + 0.5f));
  } else {
    mPitchSteps = static_cast<s16>(-std::trunc(std::log2(1.0f / r) * 96.0f - 1.0f + 0.5f));
  }
}

s32 CAudioPlaceHolder::ApplyVolumePitch() {
  if (!Manager()) return 0;
  // Without a voice there is nothing to send; the stored volume is used at the next start.
  if (!mSampleHandle) return 1;
  SampleInfo info;
  info.Clear();
  // Both factors are percentages, hence the 10000: volume 80 at scale 150 gives 1.2.
  info.SetVolume(static_cast<f32>(mVolume) * static_cast<f32>(mVolumeScale) / 10000.0f);
  info.SetPitchSteps(mPitchSteps);
  return Send(info);
}

// Changes a running voice directly. A voice started later gets the stored values only if kBoost
// and kFilter are set in mState.
s32 CAudioPlaceHolder::SetBoostFilter(f32 boost1, f32 boost2, f32 cutOff, f32 resonance) {
  mBoost[0] = static_cast<u32>(boost1 * 65535.0f);
  mBoost[1] = static_cast<u32>(boost2 * 65535.0f);
  mFilter[0] = cutOff;
  mFilter[1] = resonance * 0.5f;
  if (!mSampleHandle) return 1;
  SampleInfo info;
  info.Clear();
  info.SetBoost(mBoost[0], mBoost[1]);
  info.SetFilter(mFilter[0], mFilter[1]);
  return Send(info);
}

f32 CAudioPlaceHolder::GetMaxDistance() {
  if (!mpElement) return 0.0f;
  return mpElement->mMaxDistance * (Manager() ? Manager()->mDistanceScale : 1.0f);
}

// Packs the sound's priority above 16 bits of closeness, so distance only decides between equal
// priorities. Priority 5 at distance 10.7 gives 0x0005FFF5, since the inverted 10 is 65525. A
// non-positional sound gets the full 0xFFFF. Returns the distance to the nearest listener.
f32 CAudioPlaceHolder::UpdateImportance() {
  const u32 priority = mpSound ? mpSound->mPriority : 0;
  mImportance = (priority << 16) | (mImportance & 0xFFFF);
  if (mState & PHState::kNonPositional) {
    mImportance |= 0xFFFF;
    return 0.0f;
  }
  QvSoundManager* m = Manager();
  // A squared distance, so without listener positions the sound counts as about 3.16 million units
  // away.
  f32 best = 1e13f;
  if (m && m->mpListenerPositions) {
    const u32 listeners = m->mListenerCount < 2 ? 1 : std::min<u32>(m->mListenerCount, 4);
    for (u32 i = 0; i < listeners; ++i)
      best = std::min(best, QvVec::HorizontalDistance2(mPosition, m->mpListenerPositions[i]));
  }
  const f32 d = std::sqrt(best);
  const u32 closeness = static_cast<u32>(~static_cast<s32>(d)) & 0xFFFFu;
  mImportance = (mImportance & 0xFFFF0000u) | closeness;
  return d;
}

void CAudioPlaceHolder::SetImportance(u32 importance) {
  mImportance = importance;
  if (!mSampleHandle) return;
  SampleInfo info;
  info.Clear();
  info.SetPriority(importance);
  // The voice has ended without a completion reaching this object, so the sound is finished as
  // well and the next Update retires it.
  if (Send(info) != 1) {
    mSampleHandle = 0;
    mState = (mState & ~PHState::kPlaying) | PHState::kFinished;
  }
}

// Decides by distance and has side effects: leaving the range stops the voice once, and the sound
// stays in the list.
s32 CAudioPlaceHolder::IsAudible(u32 t) {
  const f32 m = GetMaxDistance();
  const f32 d = UpdateImportance();
  if (d > m && !(mState & PHState::kNonPositional)) {
    if (!(mState & PHState::kOutOfRange)) {
      mState |= PHState::kOutOfRange;
      StopVoice();
    }
    return 0;
  }
  if (mState & PHState::kOutOfRange) {
    mState &= ~PHState::kOutOfRange;
    // On return the sample begins again, so its end time is reckoned afresh from now.
    if (mpSampleEntry) mEndTime = t + mpSampleEntry->mDuration;
  }
  SetImportance(mImportance);
  return 1;
}

// Every one of the lowest four bits set in the mask needs its group enabled: mask 5 needs groups 0
// and 2. An empty mask passes.
s32 CAudioPlaceHolder::CanPlay() {
  QvSoundManager* m = Manager();
  bool all = true;
  for (u32 g = 0; g < 4; ++g)
    if ((mGroupMask & (1u << g)) && (!m || !m->mGroupEnables[g])) all = false;
  if (all) {
    mState &= ~PHState::kMuted;
    return 1;
  }
  if (mState & PHState::kMuted) return 0;
  // Multi and looping sounds remember that they were muted and wait for the group to come back.
  // Others just lose their voice and run out of time.
  if (mpSound && (mpSound->mFlags & (qvmap::kSoundMulti | qvmap::kSoundLooping))) mState |= PHState::kMuted;
  StopVoice();
  return 0;
}

// The end time is only a lower bound, as a voice may run longer. Once it has passed, an empty
// SampleInfo is sent as a probe, and Send clears the handle if the voice is gone.
s32 CAudioPlaceHolder::IsFinished(u32 t) {
  if (mState & PHState::kPersistent) return 0;
  // mPauseTime is 0 unless the sound is paused; during a pause it pushes the end far back, so the
  // sound does not expire.
  if (t < mEndTime + mPauseTime) return 0;
  if (!mSampleHandle) return 1;
  SampleInfo probe;
  probe.Clear();
  Send(probe);
  return mSampleHandle == 0 ? 1 : 0;
}

// Ends the voice but not the sound: without kFinished, a later Update can start it again.
s32 CAudioPlaceHolder::StopVoice() {
  if (mSampleHandle && Manager()) {
    CoreCommand::StopSample command(mSampleHandle);
    Manager()->ExecuteCommand(command);
  }
  mSampleHandle = 0;
  mState &= ~PHState::kPlaying;
  return 1;
}

s32 CAudioPlaceHolder::StopAndFinish() {
  StopVoice();
  mState |= PHState::kFinished;
  return 1;
}

s32 CAudioPlaceHolder::Pause() {
  const u32 t = CAudioPlaceHolderList::Now();
  if (mSampleHandle && Manager()) {
    CoreCommand::PauseSample command(mSampleHandle);
    Manager()->ExecuteCommand(command);
  }
  // A second Pause keeps the first moment, so Resume counts the whole break.
  if (mPauseTime == 0) {
    mState |= PHState::kPaused;
    mPauseTime = t;
  }
  return 1;
}

s32 CAudioPlaceHolder::Resume() {
  const u32 t = CAudioPlaceHolderList::Now();
  if (mSampleHandle && Manager()) {
    CoreCommand::ResumeSample command(mSampleHandle);
    Manager()->ExecuteCommand(command);
  }
  if (mState & PHState::kPaused) {
    // Moves the end by the length of the break: paused at 4000 and resumed at 4500, an end of 5000
    // becomes 5500.
    mEndTime += t - mPauseTime;
    mPauseTime = 0;
    mState &= ~PHState::kPaused;
  }
  return 1;
}

// Sends only what has changed, so the comparison has to come before the stored values are
// replaced. Without a voice they are still stored, for the distance check and the next start.
s32 CAudioPlaceHolder::UpdatePosition(const QvVector& position, const QvVector& velocity) {
  if (mSampleHandle) {
    SampleInfo info;
    info.Clear();
    QvVector p = position;
    QvVector v = velocity;
    if (mState & PHState::kNonPositional) {
      p = v = QvVector{};
      info.mControlFlags |= ControlBit::kNonPositional;
    } else {
      info.mControlFlags |= ControlBit::kPositional;
    }
    if (QvVec::IsDifferent(p, mPosition)) {
      info.mPosition = p;
      info.mSetMask |= InfoBit::kPosition;
    }
    if (QvVec::IsDifferent(v, mVelocity)) {
      info.mVelocity = v;
      info.mSetMask |= InfoBit::kVelocity;
    }
    Send(info);
  }
  mPosition = position;
  mVelocity = velocity;
  return 1;
}

s32 CAudioPlaceHolder::FillSampleSource(SampleInfo& info) {
  if (!mpSampleEntry || !Manager()) return 0;
  // Fetched at each start instead of being kept. Without the bank the start is refused.
  Bank::CBank* bank = Manager()->GetBank(mpSampleEntry->mBank);
  if (!bank) return 0;
  info.SetSample(mpSampleEntry->mSample);
  info.SetBank(bank);
  info.mControlFlags |= ((mState & PHState::kEmphasis3D) && !(mState & PHState::kNonPositional))
                            ? ControlBit::kEmphasis3D
                            : ControlBit::kDefault3D;
  return 1;
}

// Fills in everything a new voice needs. A result of 0 refuses the start, and StartVoiceCommon
// then finishes the sound for good.
s32 CAudioPlaceHolder::PrepareStart(u32 t, SampleInfo& info) {
  QvSoundManager* m = Manager();
  if (!mpSampleEntry || !mpElement || !m || !FillSampleSource(info)) return 0;
  info.SetVolume(static_cast<f32>(mVolume) * static_cast<f32>(mVolumeScale) / 10000.0f);
  info.SetVolumeGroups(&m->mGroupTable, mGroupMask);
  // Picked at every start, while the volume stays as Init or a later setter left it.
  mPitchSteps = static_cast<s16>(PickPitch());
  info.SetPitchSteps(mPitchSteps);
  QV_ASSERT(mImportance != 0, "");
  info.SetPriority(mImportance);
  info.mpCompletion = this;
  info.mSetMask |= InfoBit::kCompletion;
  // The handle comes back in OnCompleted, which uses it to recognise its own voice.
  info.SetUserData(Handle());
  if (mState & PHState::kBoost) info.SetBoost(mBoost[0], mBoost[1]);
  if (mState & PHState::kFilter) info.SetFilter(mFilter[0], mFilter[1]);
  if (mpSampleEntry->mDuration == 0) {
    QV_ASSERT(false, "");
    if (mpElement) {
      mpSampleEntry = mpCategory ? mpCategory->Sample(mpElement, 0) : nullptr;
    } else {
      QV_ASSERT(false, "");
    }
    if (!mpSampleEntry) return 0;
  }
  if (IsFinished(t)) return 0;
  if (mState & PHState::kNonPositional) {
    info.mPosition = info.mVelocity = QvVector{};
    info.mControlFlags |= ControlBit::kNonPositional;
  } else {
    const u32 duration = mpSampleEntry->mDuration;
    // The start is the end time less the duration, in signed 64 bits because it can lie after t.
    // With a duration of 5000 and an end of 15000, time 14500 gives an offset of 4500; 500 ms are
    // left, so a one-shot is refused. The offset serves this test only and is not passed on in
    // info.
    const s64 elapsed = static_cast<s64>(t) - (static_cast<s64>(mEndTime) - duration);
    const u32 offset = duration ? static_cast<u32>(std::max<s64>(elapsed, 0)) % duration : 0;
    // Less than a second of a one-shot sample would be left: it does not start.
    if (offset > kShortTailMs && !(mState & PHState::kPersistent) && duration > kShortTailMs &&
        duration - offset < kShortTailMs)
      return 0;
    const f32 maximum = GetMaxDistance();
    // The near distance is a tenth of the far one: 5 for a range of 50.
    info.mMinDistance = 0.1f * maximum;
    info.mMaxDistance = maximum;
    info.mRollOff = m->GetRolloffFactor(0.1f * maximum, maximum);
    info.mControlFlags |=
        (m->mOptions & 8) ? (ControlBit::kPositional | ControlBit::kManagerFlag3) : ControlBit::kPositional;
    info.mSetMask |= InfoBit::kDistances;
  }
  if (!(mState & PHState::kNonPositional)) info.mPosition = mPosition;
  // Marked as set for non-positional sounds too, so that the zero vector is sent for them.
  info.mSetMask |= InfoBit::kPosition;
  if (!(mState & PHState::kNonPositional)) info.mVelocity = mVelocity;
  info.mSetMask |= InfoBit::kVelocity;
  if (mState & PHState::kLooping) info.SetLoopCount(kLoopForever);
  return 1;
}

// Can be called every tick, since a playing or finished sound returns at once.
s32 CAudioPlaceHolder::StartVoiceCommon(u32 t, bool list) {
  QvSoundManager* m = Manager();
  if (!m || !mpElement) return 0;
  if (mState & (PHState::kPlaying | PHState::kFinished)) return 1;
  mState |= PHState::kPlaying;
  SampleInfo info;
  info.Clear();
  if (!PrepareStart(t, info)) {
    mState |= PHState::kFinished;
    return 0;
  }
  // Replaces the endless count from PrepareStart; otherwise a looping list would never get past
  // its first sample.
  if (list && (mState & PHState::kLooping)) info.SetLoopCount(1);
  mSampleHandle = 0;
  if (!m->StartSample(info, mSampleHandle)) {
    mSampleHandle = 0;
    // A voice that could not be had does not finish the sound, so a later Update may try again.
    mState &= ~PHState::kPlaying;
  }
  return 1;
}

void CAudioPlaceHolder::OnCompleted(u32, u32 userData, u32 reason) {
  // A late completion for an earlier sound in the same slot carries another serial and is ignored.
  if (userData != Handle()) return;
  mSampleHandle = 0;
  mState &= ~PHState::kPlaying;
  // While muted, out of range or silenced, the sound has only lost its voice and must stay to be
  // started again.
  if (reason == kReasonEnded && !(mState & (PHState::kMuted | PHState::kOutOfRange | PHState::kSilenced)))
    mState |= PHState::kFinished;
}

// ---------------------------------------------------------------------------------------------

s32 CAudioThrowaway::PrepareStart(u32 t, SampleInfo& info) {
  if (!CAudioPlaceHolder::PrepareStart(t, info)) return 0;
  // The object may already serve another sound when this voice ends, so the voice must not call
  // back into it.
  info.mpCompletion = nullptr;
  info.mSetMask &= ~InfoBit::kCompletion;
  return 1;
}

s32 CLstRandom::FillSampleSource(SampleInfo& info) {
  if (!CAudioPlaceHolder::FillSampleSource(info)) return 0;
  // OnSampleEnd fills its next sample through this method too, so the callback is set again and
  // the chain goes on.
  info.SetSampleEndCallback(this);
  return 1;
}

// Chooses the next element and sample and builds it onto the voice that is already running. If any
// step fails, nothing is added.
void CLstRandom::OnSampleEnd(u32 sampleHandle, u32, u32) {
  QvSoundManager* m = Manager();
  if (!NextElement(1) || !m || !mpElement) return;
  mpSampleEntry = PickSample(1);
  if (!mpSampleEntry) return;
  SampleInfo info;
  info.Clear();
  if (!FillSampleSource(info)) return;
  u32 out = 0;
  m->BuildSample(sampleHandle, out, info);
}

CLstSntnc::CLstSntnc(const QvAudioEvent& event) {
  PlaceHolderExtra* extra = Extra();
  if (!extra) return;
  auto* data = static_cast<CListData*>(AudioAlloc(sizeof(CListData), "CLstSntnc::mpExtraData->mpData"));
  if (!data) return;
  *data = CListData{};
  extra->mpKindData = data;
  if (event.IsList()) {
    const auto& list = static_cast<const QvAudioEventList&>(event);
    if (list.mCount) {
      data->mpPairs = static_cast<QvAudioEventPair*>(
          AudioAlloc(list.mCount * static_cast<u32>(sizeof(QvAudioEventPair)), "CListData::mPairArray"));
      if (data->mpPairs) {
        // The sentence keeps its own copy, as it reads the pairs long after the event was passed
        // in. The count is set only once the copy exists, so a failed allocation leaves an empty
        // sentence.
        std::memcpy(data->mpPairs, list.mpPairs, list.mCount * sizeof(QvAudioEventPair));
        data->mCount = list.mCount;
      }
    }
  }
}

// Runs before the base destructor, which frees mpExtra, so the data hanging from it is still
// reachable here.
CLstSntnc::~CLstSntnc() {
  if (mpExtra && mpExtra->mpKindData) {
    auto* data = static_cast<CListData*>(mpExtra->mpKindData);
    AudioFree(data->mpPairs);
    AudioFree(data);
    mpExtra->mpKindData = nullptr;
  }
}

// Takes the next category and sound pair and lets the base class choose an element of that sound.
// Returns 0 at the end of the sentence or when the pair cannot be found.
s32 CLstSntnc::NextElement(s32) {
  mState |= PHState::kPersistent;
  auto* data = mpExtra ? static_cast<CListData*>(mpExtra->mpKindData) : nullptr;
  if (!data || data->mPosition >= data->mCount) return 0;
  // The position moves on before the lookup, so a pair that fails is not tried again.
  const QvAudioEventPair pair = data->mpPairs[data->mPosition++];
  CCategoryContainer* category = QvMapStreamer::Instance().Category(pair.mCategory);
  if (!category || !category->HasSounds()) return 0;
  QvAudioEvent lookup(pair.mCategory, pair.mSound, mPosition);
  qvmap::SoundRecord* sound = category->FindSound(lookup);
  if (!sound) return 0;
  mpSound = sound;
  mpCategory = category;
  return CAudioPlaceHolder::NextElement(0);
}

CLstShuffle::CLstShuffle() {
  if (PlaceHolderExtra* extra = Extra()) extra->mpKindData = nullptr;
}

CLstShuffle::~CLstShuffle() {
  if (mpExtra && mpExtra->mpKindData) {
    AudioFree(mpExtra->mpKindData);
    mpExtra->mpKindData = nullptr;
  }
}

// Mixes the element records in place, in the map that other sounds of this category also read.
// From a random p, q walks down from p - 1 and p walks up by alternating steps, swapping as they
// go: with five elements and p = 2, records 1 and 2 are swapped first. A start at 0 leaves the
// order as it is.
void CLstShuffle::Shuffle(CListShuffle& list) {
  list.mPosition = 0;
  const u32 n = mpSound ? mpSound->mElementCount : 0;
  if (n == 0 || !mpCategory) return;
  s32 p = static_cast<s32>(static_cast<u32>(std::rand()) % n);
  s32 q = p - 1;
  while (q >= 0 && p < static_cast<s32>(n) - 1) {
    qvmap::ElementRecord* a = mpCategory->Element(mpSound, static_cast<u32>(q));
    qvmap::ElementRecord* b = mpCategory->Element(mpSound, static_cast<u32>(p));
    if (a && b) std::swap(*a, *b);
    list.mToggle ^= 1;
    q -= 1;
    p += list.mSteps[list.mToggle];
  }
}

// Plays the shuffled records in order, so every element comes once per round: with three elements
// the fourth call shuffles again. A change of sound also starts a new round.
s32 CLstShuffle::NextElement(s32) {
  PlaceHolderExtra* extra = Extra();
  if (!extra || !mpSound || !mpCategory) return 0;
  auto* list = static_cast<CListShuffle*>(extra->mpKindData);
  if (!list) {
    list = static_cast<CListShuffle*>(AudioAlloc(sizeof(CListShuffle), "CListShuffle"));
    if (!list) return 0;
    *list = CListShuffle{};
    list->mpSound = mpSound;
    extra->mpKindData = list;
    Shuffle(*list);
  } else if (list->mpSound != mpSound) {
    list->mpSound = mpSound;
    Shuffle(*list);
  }
  if (list->mPosition >= mpSound->mElementCount) Shuffle(*list);
  mpElement = mpCategory->Element(mpSound, list->mPosition);
  mLastElement = static_cast<s8>(list->mPosition);
  ++list->mPosition;
  UpdateElementIds();
  return mpElement ? 1 : 0;
}

s32 CLstSequence::NextElement(s32) {
  if (!mpSound || !mpCategory) return 1;
  if (!mpElement) {
    mpElement = mpCategory->Element(mpSound, 0);
  } else {
    const s32 index = mpCategory->ElementIndex(mpSound, mpElement);
    // An element that is not found has index -1, which becomes 0 here and leads back to the first
    // element.
    const u32 next = static_cast<u32>(index + 1);
    if (next >= mpSound->mElementCount) {
      // At the end without looping, the last element stays current and 0 tells the caller to stop.
      if (!(mState & PHState::kLooping)) return 0;
      mpElement = mpCategory->Element(mpSound, 0);
    } else {
      mpElement = mpCategory->Element(mpSound, next);
    }
  }
  mLastElement = static_cast<s8>(std::max(mpCategory->ElementIndex(mpSound, mpElement), 0));
  UpdateElementIds();
  return mpElement ? 1 : 0;
}

s32 CLstSequence::IsAtEnd() {
  if (!mpSound || !mpCategory) return 1;
  // A found element has an index below the count, so this yields 1 only for -1, which becomes the
  // largest unsigned value.
  return static_cast<u32>(mpCategory->ElementIndex(mpSound, mpElement)) >= mpSound->mElementCount ? 1 : 0;
}

// A silenced sound gets another chance when a new value has replaced the marker. Only when both an
// element and a sample are found is the bit cleared, and Update considers the sound again.
s32 CLstParam::SetParameter(u32 id, u32 value) {
  const s32 result = CAudioPlaceHolder::SetParameter(id, value);
  if ((mState & PHState::kSilenced) && mpExtra && mpExtra->mValues[0] != kNoMatchValue) {
    if (NextElement(1) && (mpSampleEntry = PickSample(1)) != nullptr) mState &= ~PHState::kSilenced;
  }
  return result;
}

// Follows a link of the current element whose range holds the sound's parameter, drawing by target
// weight if several do. With links 0-50 of weight 10 and 40-100 of weight 30, a value of 45 gives
// a sum of 40: draws 0 to 10 take the first and 11 to 39 the second.
s32 CLstParam::NextElement(s32) {
  const u32 v = mpExtra ? mpExtra->mValues[0] : 0;
  if (!mpElement) {
    if (!mpSound || !mpCategory) return 0;
    mpElement = mpCategory->Element(mpSound, 0);
  }
  if (!mpElement || mpElement->mLinkCount == 0) {
    // Without links there is nowhere to go; with the element cleared, the next call begins at the
    // sound's first element.
    mpElement = nullptr;
    return 0;
  }
  u32 sum = 0;
  for (u32 k = 0; k < mpElement->mLinkCount; ++k) {
    qvmap::LinkRecord* link = mpCategory->Link(mpElement, k);
    if (!link || v < link->mLow || v > link->mHigh) continue;
    const qvmap::ElementRecord* target = mpCategory->LinkElement(link);
    sum += target ? target->mWeight : 0;
  }
  // Checked apart from the sum, because matching links whose targets weigh 0 must not silence the
  // sound.
  bool any = false;
  for (u32 k = 0; k < mpElement->mLinkCount && !any; ++k) {
    qvmap::LinkRecord* link = mpCategory->Link(mpElement, k);
    any = link && v >= link->mLow && v <= link->mHigh;
  }
  if (!any) {
    if (PlaceHolderExtra* e = Extra()) e->mValues[0] = kNoMatchValue;
    mState |= PHState::kSilenced;
    return 0;
  }
  const u32 r = sum ? EngineRandom() % sum : 0;
  u32 running = 0;
  qvmap::ElementRecord* chosen = nullptr;
  for (u32 k = 0; k < mpElement->mLinkCount; ++k) {
    qvmap::LinkRecord* link = mpCategory->Link(mpElement, k);
    if (!link || v < link->mLow || v > link->mHigh) continue;
    qvmap::ElementRecord* target = mpCategory->LinkElement(link);
    running += target ? target->mWeight : 0;
    // Remembers the first target as a fallback in case the running sum does not reach the draw.
    if (!chosen) chosen = target;
    if (running >= r && target) {
      chosen = target;
      break;
    }
  }
  mpElement = chosen;
  UpdateElementIds();
  return mpElement ? 1 : 0;
}
