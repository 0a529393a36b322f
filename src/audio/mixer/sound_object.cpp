/*
 * Builds blocks of sound by running two levels of callback chains. Mix walks the global chain,
 * whose built-in stages clear the block (order 0), mix the voices (1000) and give the result to
 * the driver (10000). The voices stage cuts the block into pieces at timer deadlines and, for a
 * piece, runs the chain of a playing software voice: resample, optional boost, optional filter,
 * then add into the stereo 32-bit accumulation. Voices share the owner's conversion area and its
 * mpAccumulation pointer, so they have to run one after another. Init must come before voices can
 * be opened or stages and timers created; an opened voice is silent until Play.
 */
#include "audio/mixer/sound_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/mixer/output.h"
#include "platform/ee/clock.h"

// Timer periods in milliseconds and the voices' pitch steps are worked out from this rate when
// they are set, so a later change does not reach steps and periods already stored.
u32 gEngineOutputRate = 44100;
u32 gEngineTick = 0;

// A request for 0 bytes becomes 1, because malloc(0) may return null and the callers here read
// null as a failure.
void* SysAlloc(u32 bytes, const char*) { return std::malloc(bytes ? bytes : 1); }
void SysFree(void* p) { std::free(p); }

SoundAllocFunction gSoundAlloc = SysAlloc;
SoundFreeFunction gSoundFree = SysFree;

// The pair changes together or not at all. Blocks are released through whatever gSoundFree is at
// that time, so set the allocator before anything has been allocated. The release function must
// accept null: Close, for one, passes a null mpTable when nothing was open.
void SetSoundAllocator(SoundAllocFunction allocate, SoundFreeFunction release) {
  if (!allocate || !release) return;
  gSoundAlloc = allocate;
  gSoundFree = release;
}

CSoundI* gpSoundI = nullptr;
// One entry per voice index below kFilterVoices. An entry holds filter history as well as
// coefficients, so two voices cannot share one.
FilterEntry gFilterTable[kFilterVoices];

COutput::COutput() { gEngineOutputRate = 44100; }

namespace {

template <typename T, typename... Args>
T* SoundNew(const char* name, Args&&... args) {
  void* p = gSoundAlloc(static_cast<u32>(sizeof(T)), name);
  return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// Counterpart of SoundNew: the memory came from gSoundAlloc through placement new, so the
// destructor is run by hand and plain delete must not be used.
template <typename T>
void SoundDelete(T* object) {
  if (!object) return;
  object->~T();
  gSoundFree(object);
}

s16 Clamp16(s32 v) { return static_cast<s16>(std::clamp(v, -32768, 32767)); }

// The 4-pole low-pass entries, designed once at start-up.
const bool kFiltersReady = [] {
  // Runs during static initialisation and relies on gFilterTable being defined earlier in this
  // same source file, which fixes the order.
  for (auto& entry : gFilterTable) entry.Design();
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stages and timers

void CDSP::Unlink() {
  // A null mpNext means the node was never put in a ring. Afterwards the node points to itself, so
  // a second Unlink changes nothing.
  if (!mpNext) return;
  mpPrev->mpNext = mpNext;
  mpNext->mpPrev = mpPrev;
  mpNext = mpPrev = this;
}

// Stops at the first stage whose order is not lower, so a new stage goes in front of existing ones
// of equal order. Inserting 1050 into 1000, 2000 stops at 2000 and lands between them.
void CDSP::InsertByOrder(CDSP* head) {
  if (IsLinked()) Unlink();
  CDSP* at = head->mpNext;
  while (at != head && at->mOrder < mOrder) at = at->mpNext;
  mpNext = at;
  mpPrev = at->mpPrev;
  // Must come before the next line, which overwrites at->mpPrev.
  at->mpPrev->mpNext = this;
  at->mpPrev = this;
}

void CTimerI::SetPeriodFrames(s32 frames) {
  // Rounds down to a multiple of 16: 100 frames become 96, while 15 become 0 and leave the old
  // period in place.
  const s32 period = (frames / 16) * 16;
  // A period below 16 frames would stop the voices stage moving on; it is refused.
  if (period > 0) mPeriod = period;
}

// At 44100 Hz, 10 ms is about 441 frames and ends up as 432.
void CTimerI::SetPeriodMs(f32 ms) {
  SetPeriodFrames(static_cast<s32>(ms / 1000.0f * static_cast<f32>(gEngineOutputRate)));
}

// ---------------------------------------------------------------------------------------------
// Samples

CSampleI::~CSampleI() { gSoundFree(mpData); }

// Treats the data as a ring and returns up to two spans. With 1000 bytes in total, offset 900 and
// a request for 300 give 100 bytes at 900 and 200 at the start.
s32 CSampleI::Lock(u32 offset, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) {
  const u32 total = mLength * FrameBytes();
  if (!p1 || !p2 || !l1 || !l2 || offset >= total) return 0;
  // Limiting the request to the whole ring means it can wrap at most once, so two spans are
  // enough.
  bytes = std::min(bytes, total);
  *p1 = mpData + offset;
  if (offset + bytes > total) {
    *l1 = total - offset;
    *p2 = mpData;
    *l2 = bytes - *l1;
  } else {
    *l1 = bytes;
    *p2 = nullptr;
    *l2 = 0;
  }
  return 1;
}

// Copies the loop's first frame over the one at mLoopEnd. The interpolating resampler reads one
// frame ahead, and this lets the last loop frame blend into the loop start. CreateSample allocates
// one frame more than mLength, so mLoopEnd == mLength stays inside the buffer.
s32 CSampleI::Unlock(void*, void*, u32, u32) {
  if (mFlags & VoiceFlag::kHardware) return 0;  // no conversion into the chip's form here
  if (!(mFlags & VoiceFlag::kSixteenBit)) return 1;
  const u32 channels = (mFlags & VoiceFlag::kStereo) ? 2 : 1;
  auto* frames = reinterpret_cast<s16*>(mpData);
  for (u32 c = 0; c < channels; ++c) {
    mSavedFirst[c] = frames[mLoopStart * channels + c];
    frames[mLoopEnd * channels + c] = mSavedFirst[c];
  }
  return 1;
}

// The loop is half open: end is the first frame not played, so end == mLength is allowed. This
// stores the points only; the copied frame at the loop end is written by Unlock.
s32 CSampleI::SetLoop(u32 start, u32 end) {
  if (start > mLength || end > mLength || start >= end) return 0;
  mLoopStart = start;
  mLoopEnd = end;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The common voice

PanGains PanLaw(f32 volume, f32 pan, bool centred, s32 speakerMode) {
  // Mode 2 ignores the pan, and mode 1 narrows it around the centre: 0..1 becomes 0.15..0.85.
  if (speakerMode == 2) pan = 0.5f;
  if (speakerMode == 1) pan = (pan - 0.5f) * 0.7f + 0.5f;
  if (centred) return {volume, volume};
  // Equal-power law: the squares of both gains add up to volume squared. Pan 0.5 gives about 0.707
  // on both sides, whereas the centred case above gives the full volume on both.
  return {volume * std::sqrt(1.0f - pan), volume * std::sqrt(pan)};
}

CChannel::CChannel() {
  mChainHead.MakeHead();
  mResampleStage.MakeHead();
  mMixStage.MakeHead();
  mFilterStage.MakeHead();
  mBoostStage.MakeHead();
}

// The next link is read first, since Unlink points the stage at itself and SoundDelete frees it.
// Stages without mOwnedByChain, such as the embedded members, are unlinked but must not be freed.
CChannel::~CChannel() {
  for (CDSP* s = mChainHead.mpNext; s != &mChainHead;) {
    CDSP* next = s->mpNext;
    s->Unlink();
    if (s->mOwnedByChain) SoundDelete(s);
    s = next;
  }
}

s32 CChannel::SpeakerMode() const { return mpOwner ? mpOwner->GetSpeakerMode() : 0; }

s32 CChannel::SetPaused(s32 flag) {
  mPaused = flag;
  return 1;
}

// Volume may go up to 2.0. A 3D voice is also scaled by the attenuation from the last Update3D, so
// a volume change does not undo the distance.
s32 CChannel::SetVolume(f32 volume) {
  mVolume = std::clamp(volume, 0.0f, 2.0f);
  ApplyVolumePan(m2D ? mVolume : mVolume * mAttenuation3D, mPan);
  return 1;
}

// Refused for 3D voices, whose pan is written by Update3D, and for stereo voices, which play with
// equal gains on both sides.
s32 CChannel::SetPan(f32 pan) {
  if (!m2D || mStereo) return 0;
  mPan = std::clamp(pan, 0.0f, 1.0f);
  ApplyVolumePan(mVolume, mPan);
  return 1;
}

s32 CChannel::SetFrequency(s32 hz) {
  mFrequency = std::clamp(hz, kMinFrequency, kMaxFrequency);
  ApplyPitch(PitchedFrequency());
  return 1;
}

// In a software voice an order between 1000 and 2000 puts the stage after the resampler and before
// the mix, where the buffer holds 16-bit samples; below 1000 the callback gets a null buffer.
// Opening the voice with an index empties the chain, so create the stage after that. StopNow
// unlinks it without freeing it, and the holder of the pointer must then call DestroyDSP.
CDSP* CChannel::CreateDSP(DspCallback callback, s32 order, std::uintptr_t context) {
  CDSP* stage = SoundNew<CDSP>("CDSP");
  if (!stage) return nullptr;
  stage->MakeHead();
  stage->mCallback = callback;
  stage->mOrder = order;
  stage->mContext = context;
  stage->mOwnedByChain = 1;
  stage->InsertByOrder(&mChainHead);
  return stage;
}

// Embedded stages are left linked and untouched, yet the result is still 1; 0 means a null
// pointer.
s32 CChannel::DestroyDSP(CDSP* stage) {
  if (!stage) return 0;
  if (stage->mOwnedByChain) {
    stage->Unlink();
    SoundDelete(stage);
  }
  return 1;
}

// These numbers are not the processing order: in the chain, boost (3) and filter (2) run before
// mix (1).
CDSP* CChannel::GetStage(s32 which) {
  switch (which) {
    case 0:
      return &mResampleStage;
    case 1:
      return &mMixStage;
    case 2:
      return &mFilterStage;
    case 3:
      return &mBoostStage;
    default:
      return nullptr;
  }
}

// The minimum must not exceed the maximum, because Update3D passes them to std::clamp as its
// bounds. A minimum of 0 gives an attenuation of 0, which is silence.
s32 CChannel::SetMinMaxDistance(f32 minimum, f32 maximum) {
  mMinDistance = minimum;
  mMaxDistance = maximum;
  return 1;
}

s32 CChannel::GetMinMaxDistance(f32* minimum, f32* maximum) {
  if (!minimum || !maximum) return 0;
  *minimum = mMinDistance;
  *maximum = mMaxDistance;
  return 1;
}

// Either pointer may be null to keep that value. The velocity is the movement since the previous
// update, not per second: Update3D subtracts it whole from the position to find where the source
// was.
s32 CChannel::SetPositionVelocity(const QvVector* position, const QvVector* velocity) {
  if (position) mPosition = *position;
  if (velocity) mVelocity = *velocity;
  return 1;
}

s32 CChannel::GetPositionVelocity(QvVector* position, QvVector* velocity) {
  if (position) *position = mPosition;
  if (velocity) *velocity = mVelocity;
  return 1;
}

s32 CChannel::SetRollOff(f32 factor) {
  mRollOff = factor;
  return 1;
}

s32 CChannel::GetRollOff(f32* factor) {
  if (!factor) return 0;
  *factor = mRollOff;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Filter design

void FilterEntry::Design() {
  // Two second-order sections in cascade; the damping terms 0.765367 and 1.847759 are those of a
  // fourth-order Butterworth low-pass.
  static constexpr f32 kPrototype[2][6] = {{1, 0, 0, 1, 0.765367f, 1}, {1, 0, 0, 1, 1.847759f, 1}};
  const f32 fs = mRate;
  // Pre-warps the cut-off so that the bilinear transform below puts it at mCutOff. With the
  // cut-off at a quarter of the rate the tangent is 1 and wp is 2 * fs.
  const f32 wp = 2.0f * fs * std::tan(3.14159265f * mCutOff / fs);
  mK = 1.0f;
  for (int s = 0; s < 2; ++s) {
    f32 a0 = kPrototype[s][0], a1 = kPrototype[s][1], a2 = kPrototype[s][2];
    // Dividing the damping by the resonance sharpens the peak at the cut-off for values above 1;
    // mResonance must not be 0.
    f32 b0 = kPrototype[s][3], b1 = kPrototype[s][4] / mResonance, b2 = kPrototype[s][5];
    a2 /= wp * wp;
    b2 /= wp * wp;
    a1 /= wp;
    b1 /= wp;
    for (int i = 0; i < 6; ++i) mPrototype[s][i] = kPrototype[s][i];
    // The numerator is 1, 0, 0, so ad is 1 here. With the cut-off at a quarter of the rate and
    // resonance 1, the first section gets bd = 1 + 0.765 + 1 = 2.765.
    const f32 ad = 4.0f * a2 * fs * fs + 2.0f * a1 * fs + a0;
    const f32 bd = 4.0f * b2 * fs * fs + 2.0f * b1 * fs + b0;
    mK *= ad / bd;
    // Feedback coefficients come first, then feedforward. In the same example mC[0] is 0 and mC[1]
    // is 1.235 / 2.765, about 0.447; the feedforward pair is 2 and 1 for this prototype.
    mC[s][0] = (2.0f * b0 - 8.0f * b2 * fs * fs) / bd;
    mC[s][1] = (4.0f * b2 * fs * fs - 2.0f * b1 * fs + b0) / bd;
    mC[s][2] = (2.0f * a0 - 8.0f * a2 * fs * fs) / ad;
    mC[s][3] = (4.0f * a2 * fs * fs - 2.0f * a1 * fs + a0) / ad;
  }
  // A new design starts from silence, as history from the old coefficients would not fit the new
  // ones.
  std::memset(mState, 0, sizeof mState);
}

// ---------------------------------------------------------------------------------------------
// Voice stages

namespace {

// Source of the chain: it ignores its input and may report fewer frames than asked, or 0 for a
// paused or ended voice. Later stages work on that count.
s32 ResampleStage(void*, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  auto* voice = reinterpret_cast<CChannel_Software*>(context);
  *outputFrames = voice->Resample(frames);
  *output = voice->mpConversion;
  return 0;
}

s32 BoostStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  // Gain about 1 + g/8192 with hard clipping at +-L; values in groups of 8, a shorter rest as it is.
  const s32 gain = static_cast<s32>((context >> 16) & 0xFFFF);
  const s32 limit = static_cast<s32>(context & 0xFFFF);
  auto* data = static_cast<s16*>(input);
  const u32 values = input ? frames : 0;
  for (u32 i = 0; i + 8 <= values; i += 8) {
    for (u32 j = i; j < i + 8; ++j) {
      const s32 x = data[j];
      data[j] = static_cast<s16>(std::clamp(x + ((x * (gain >> 1)) >> 12), -limit, limit));
    }
  }
  *output = input;
  *outputFrames = frames;
  return 0;
}

s32 FilterStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  auto* entry = reinterpret_cast<FilterEntry*>(context);
  auto* data = static_cast<s16*>(input);
  for (u32 i = 0; data && i < frames; ++i) {
    f32 x = static_cast<f32>(data[i]);
    for (int s = 0; s < 2; ++s) {
      f32* w = entry->mState[0][s];
      const f32* c = entry->mC[s];
      // Direct form II: w keeps the last two values of v from one call to the next. The gain mK is
      // the product over both sections, so it is applied once, in the first.
      const f32 v = (s == 0 ? x * entry->mK : x) - c[0] * w[0] - c[1] * w[1];
      const f32 y = v + c[2] * w[0] + c[3] * w[1];
      w[1] = w[0];
      w[0] = v;
      x = y;
    }
    // 2147483520 is the largest float below 2^31, so this clamp keeps the conversion to s32
    // defined before Clamp16 cuts to 16 bits.
    data[i] = Clamp16(static_cast<s32>(std::clamp(x, -2147483520.0f, 2147483520.0f)));
  }
  *output = input;
  *outputFrames = frames;
  return 0;
}

s32 MixStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  auto* voice = reinterpret_cast<CChannel_Software*>(context);
  voice->MixInto(static_cast<const s16*>(input), frames);
  // Set after mixing, so the last samples of an ending voice are still heard. The stages stay
  // linked here, unlike after StopNow.
  voice->mPlaying = voice->mEndOfData ? 0 : 1;
  *output = input;
  *outputFrames = frames;
  return 0;
}

s32 ClearStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  // Two channels of 4 bytes per frame. Voices add to the accumulation, so without this the
  // previous block would sound again.
  if (input) std::memset(input, 0, static_cast<size_t>(frames) * 2 * 4);
  *output = input;
  *outputFrames = frames;
  return 0;
}

s32 OutputStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  reinterpret_cast<COutput*>(context)->OutputBlock(static_cast<s32*>(input), frames);
  *output = input;
  *outputFrames = frames;
  return 0;
}

s32 VoicesStage(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context) {
  reinterpret_cast<CSoundI*>(context)->MixVoices(static_cast<s32*>(input), frames);
  *output = input;
  *outputFrames = frames;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The software voice

CChannel_Software::CChannel_Software() {
  mResampleStage.mCallback = ResampleStage;
  mResampleStage.mOrder = 1000;
  mResampleStage.mContext = reinterpret_cast<std::uintptr_t>(this);
  mBoostStage.mCallback = BoostStage;
  mBoostStage.mOrder = 1050;
  mFilterStage.mCallback = FilterStage;
  mFilterStage.mOrder = 1100;
  mMixStage.mCallback = MixStage;
  mMixStage.mOrder = 2000;
  mMixStage.mContext = reinterpret_cast<std::uintptr_t>(this);
}

CChannel_Software::~CChannel_Software() {
  // External data belongs to the sample or the caller and is left alone.
  if (!mExternal) gSoundFree(mpSource);
  mpSource = nullptr;
  for (CDSP* stage : {&mResampleStage, &mBoostStage, &mFilterStage, &mMixStage}) stage->Unlink();
}

s32 CChannel_Software::Lock(u32 offset, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) {
  // The ring covers mCapacity frames and leaves out the extra frame behind it, which Unlock fills.
  const u32 ring = mCapacity * 2 * (mStereo ? 2 : 1);
  if (!mpSource || !p1 || !p2 || !l1 || !l2 || offset >= ring) return 0;
  bytes = std::min(bytes, ring);
  auto* base = reinterpret_cast<u8*>(mpSource);
  *p1 = base + offset;
  if (offset + bytes > ring) {
    *l1 = ring - offset;
    *p2 = base;
    *l2 = bytes - *l1;
  } else {
    *l1 = bytes;
    *p2 = nullptr;
    *l2 = 0;
  }
  return 1;
}

// Repeats the first frame behind the ring so that interpolation at the last frame reads a valid
// neighbour. It is also kept in mSavedFrame, which a streaming Refill puts back at frame 0.
s32 CChannel_Software::Unlock(void*, void*, u32, u32) {
  if (!mpSource) return 0;
  const u32 channels = mStereo ? 2 : 1;
  for (u32 c = 0; c < channels; ++c) {
    mpSource[mCapacity * channels + c] = mpSource[c];
    mSavedFrame[c] = mpSource[c];
  }
  return 1;
}

f32 CChannel_Software::GetLevel() {
  if (!mpSource) return 0.0f;
  const u32 channels = mStereo ? 2 : 1;
  // The position is limited to the extra frame behind the data. A sample of 16384 there reads as
  // about 0.5 times the volume; for stereo the left channel is used.
  const u32 i = std::min(GetPosition(), mCapacity);
  return static_cast<f32>(std::abs(static_cast<s32>(mpSource[i * channels]))) / 32767.0f * mVolume;
}

s32 CChannel_Software::Open(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) {
  // Has to be recorded before StopNow clears mPlaying.
  mWasPlaying = mPlaying;
  // Index -1 reconfigures the voice in place: it keeps its index, play position state and chain
  // instead of being stopped and relinked.
  if (index != -1) StopNow();
  const s32 stereo = (flags & VoiceFlag::kStereo) ? 1 : 0;
  const u32 channels = stereo ? 2 : 1;
  if (data) {
    if (!mExternal) gSoundFree(mpSource);
    // The data stays owned by the caller and must outlive its use by the voice. It needs one frame
    // beyond `frames`, because the resampler reads one ahead and Unlock writes there.
    mpSource = static_cast<s16*>(data);
    mExternal = 1;
    mStreaming = 0;
  } else {
    // A buffer of the same size and channel count is reused as it is, old samples included, until
    // the next fill.
    if (mExternal || !mpSource || mCapacity != frames || mStereo != stereo) {
      if (!mExternal) gSoundFree(mpSource);
      // Spare frames are needed because a streaming fill starts at frame 1 and so ends on frame
      // mCapacity, one past the nominal size.
      const u32 bytes = (frames + 2) * 2 * channels;
      // When this fails Open still returns 1: Refill then marks the end of data, and the first
      // pass after Play stops the voice.
      mpSource = static_cast<s16*>(gSoundAlloc(bytes, "CChannel_Software::mSrcBuffer"));
      if (mpSource) std::memset(mpSource, 0, bytes);
    }
    mExternal = 0;
    // A voice fed by its fill callback streams: each block continues the one before.
    mStreaming = index != -1 ? 1 : 0;
  }
  mLength = mCapacity = frames;
  mLoopStart = 0;
  mStereo = stereo;
  if (index != -1) mIndex = index;
  mFill = fill;
  mpFillArgument = argument;
  mBlockFrames = mpOwner && mpOwner->GetOutput() ? static_cast<u32>(mpOwner->GetOutput()->mBufferLength) : 512;
  mPanIn2D = (flags & VoiceFlag::kPanIn2D) ? 1 : 0;
  m2D = (flags & VoiceFlag::k2D) ? 1 : 0;
  mLoop = (flags & VoiceFlag::kLooping) ? 1 : 0;
  mPositionFixed = 0;
  mPaused = 0;
  mSavedFrame[0] = mSavedFrame[1] = 0;
  // The conversion area is shared with the owner's other voices, so its contents hold only while
  // this voice's chain runs.
  mpConversion = mpOwner ? reinterpret_cast<s16*>(mpOwner->ConversionArea()) : nullptr;
  // Clears what an earlier 3D use of this slot left behind; Update3D skips 2D voices and would not
  // reset it.
  if (m2D) {
    mAttenuation3D = 1.0f;
    mPitchFactor = 1.0f;
  }
  if (index != -1) {
    mChainHead.MakeHead();
    for (CDSP* stage : {&mResampleStage, &mBoostStage, &mFilterStage, &mMixStage}) stage->MakeHead();
    mResampleStage.InsertByOrder(&mChainHead);
    if (flags & VoiceFlag::kBoost) mBoostStage.InsertByOrder(&mChainHead);
    // Filter entries exist for indices below kFilterVoices; a higher voice plays unfiltered even
    // when the flag is set.
    if ((flags & VoiceFlag::kFilter) && index < static_cast<s32>(kFilterVoices)) {
      mFilterStage.mContext = reinterpret_cast<std::uintptr_t>(&gFilterTable[index]);
      mFilterStage.InsertByOrder(&mChainHead);
    }
    mMixStage.InsertByOrder(&mChainHead);
  } else {
    // Reopening in place can take the boost and filter stages out but does not link ones that were
    // absent.
    if (!(flags & VoiceFlag::kBoost)) mBoostStage.Unlink();
    if (!(flags & VoiceFlag::kFilter)) mFilterStage.Unlink();
  }
  return 1;
}

s32 CChannel_Software::Play() {
  mEndOfData = 0;
  // Cancels a Stop still counting down, which would otherwise end the restarted voice.
  mStopCountdown = -1;
  Refill(false);
  mPlaying = 1;
  // The targets come back from the voice's volume: a Stop just before has set them to silence.
  ApplyVolumePan(m2D ? mVolume : mVolume * mAttenuation3D, mPan);
  // Fade in over 64 frames from silence.
  for (int c = 0; c < 2; ++c) {
    mRampCurrent[c] = 0;
    // Gains ramp with 8 fraction bits, so target * 256 / 64 is target * 4: for 255 the step is
    // 1020, and 64 steps reach 65280 = 255 << 8.
    mRampStep[c] = mRampTarget[c] * 4;
  }
  mRampFrames = (mRampTarget[0] || mRampTarget[1]) ? kRampFrames : 0;
  return 1;
}

// Fades to silence and lets AfterPass finish: the count goes 2, 1, 0 and StopNow comes at the end
// of the third pass. A pass is one piece between timer deadlines, not a whole block. SetVolume
// meanwhile can raise the gain again but does not cancel the stop; Play does.
s32 CChannel_Software::Stop() {
  ApplyVolumePan(0.0f, mPan);
  mStopCountdown = 2;
  return 1;
}

// Empties the chain as well as stopping, so the voice must be opened again with an index before
// Play can produce sound.
s32 CChannel_Software::StopNow() {
  for (CDSP* s = mChainHead.mpNext; s && s != &mChainHead;) {
    CDSP* next = s->mpNext;
    s->Unlink();
    s = next;
  }
  mPlaying = 0;
  mPositionFixed = 0;
  return 1;
}

s32 CChannel_Software::ApplyVolumePan(f32 volume, f32 pan) {
  const bool centred = mStereo || (m2D && !mPanIn2D);
  const PanGains g = PanLaw(volume, pan, centred, SpeakerMode());
  const s32 target[2] = {static_cast<s32>(g.left * 255.0f), static_cast<s32>(g.right * 255.0f)};
  for (int c = 0; c < 2; ++c) {
    mRampTarget[c] = target[c];
    // The division drops a remainder below 64. MixInto uses the exact target once the ramp is
    // over, and the remainder gives step 0 next time, so repeating the same gains, as Update3D
    // does, starts no new ramp.
    mRampStep[c] = ((target[c] << 8) - mRampCurrent[c]) / static_cast<s32>(kRampFrames);
  }
  mRampFrames = (mRampStep[0] || mRampStep[1]) ? kRampFrames : 0;
  return 1;
}

s32 CChannel_Software::ApplyPitch(s32 hz) {
  hz = std::clamp(hz, kMinFrequency, kMaxFrequency);
  mPitchHz = hz;
  // 32.32 fixed point, source frames per output frame: 22050 Hz at 44100 gives 0x80000000, half a
  // frame. The cast comes first so that the shift does not lose the value.
  mStep = gEngineOutputRate ? (static_cast<u64>(hz) << 32) / gEngineOutputRate : 0;
  return 1;
}

void CChannel_Software::Refill(bool reachedEnd) {
  if (!mpSource) {
    mEndOfData = 1;
    return;
  }
  const u32 channels = mStereo ? 2 : 1;
  if (mStreaming) {
    // Blocks overlap by one frame. With a capacity of 4 the fill writes frames 1 to 4, frames 0 to
    // 3 are played with 4 as look-ahead, and 4 is saved to become the next frame 0. Without this
    // the join between blocks could not be interpolated.
    for (u32 c = 0; c < channels; ++c) mpSource[c] = mSavedFrame[c];
    const s32 more = mFill ? mFill(mpSource + channels, mCapacity * 2 * channels, mpFillArgument) : 0;
    // A fill that returns 0 ends the stream. When Resample asked for it at the end of a block, the
    // data from that call is not played.
    mEndOfData = more == 0 ? 1 : 0;
    for (u32 c = 0; c < channels; ++c) mSavedFrame[c] = mpSource[mCapacity * channels + c];
  } else if (mFill) {
    if (mFill(mpSource, mCapacity * 2 * channels, mpFillArgument) == 0) mEndOfData = 1;
  }
  // The sample's own kLooping flag decides here, not mLoop. The refill from Play passes false, so
  // starting a one-shot sample does not end it.
  if (mpSample && !(mpSample->mFlags & VoiceFlag::kLooping) && reachedEnd) mEndOfData = 1;
}

namespace {

// The resampler's loops for one channel count, the position held in a register; each returns the
// position after `count` frames.
template <u32 kChannels>
u64 CopyFrames(const s16* s, s16* out, u64 position, u32 count) {
  for (u32 j = 0; j < count; ++j, position += u64{1} << 32) {
    const u64 i = position >> 32;
    for (u32 c = 0; c < kChannels; ++c) out[j * kChannels + c] = s[i * kChannels + c];
  }
  return position;
}

template <u32 kChannels>
u64 InterpolateFrames(const s16* s, s16* out, u64 position, u64 step, u32 count) {
  for (u32 j = 0; j < count; ++j, position += step) {
    const u64 i = position >> 32;
    // The top 15 bits of the fraction, 0 to 32767.
    const s32 f = static_cast<s32>((position & 0xFFFFFFFFu) >> 17);
    for (u32 c = 0; c < kChannels; ++c) {
      const s32 a = s[i * kChannels + c];
      const s32 b = s[(i + 1) * kChannels + c];
      s32 value;
      if constexpr (kChannels == 1) {
        // Both samples are halved first so that the product fits 32 bits, and d is then added
        // twice. For a = 0, b = 1000 and f = 16384, d is 250 and the value 500.
        const s32 d = ((b >> 1) - (a >> 1)) * f >> 15;
        value = a + d + d;
      } else {
        // A 32-bit product, as the console's: it wraps for steps near full scale.
        const s32 product = static_cast<s32>(static_cast<u32>(static_cast<s64>(b - a) * f));
        value = a + (product >> 15);
      }
      out[j * kChannels + c] = static_cast<s16>(value);
    }
  }
  return position;
}

}  // namespace

// Fills the conversion area in runs that stop at mLength, refilling or looping between runs.
// Returns the frames made, which is fewer than asked when the voice ends.
u32 CChannel_Software::Resample(u32 frames) {
  if (!mpConversion || !mPlaying || mPaused || !mpSource) return 0;
  const u32 channels = mStereo ? 2 : 1;
  s16* out = mpConversion;
  u32 made = 0;
  int stalls = 0;
  while (made < frames) {
    u32 todo = frames - made;
    const u64 end = static_cast<u64>(mLength) << 32;
    bool atEnd = false;
    // Keeps a zero step out of the division below.
    if (mStep > 0x100) {
      // Output frames until the position reaches the end, rounded up. From 99.0 with step 0.5 and
      // length 100 that is 2: positions 99.0 and 99.5.
      const u64 available = mPositionFixed >= end ? 0 : (end - mPositionFixed + mStep - 1) / mStep;
      // Equality counts as the end too, so the refill or wrap happens now and the next pass starts
      // from a valid position.
      if (available <= todo) {
        todo = static_cast<u32>(available);
        atEnd = true;
      }
    }
    s16* to = out + static_cast<size_t>(made) * channels;
    if (mStep == (u64{1} << 32))
      mPositionFixed = channels == 1 ? CopyFrames<1>(mpSource, to, mPositionFixed, todo)
                                     : CopyFrames<2>(mpSource, to, mPositionFixed, todo);
    else
      mPositionFixed = channels == 1 ? InterpolateFrames<1>(mpSource, to, mPositionFixed, mStep, todo)
                                     : InterpolateFrames<2>(mpSource, to, mPositionFixed, mStep, todo);
    made += todo;
    if (!atEnd) break;
    Refill(true);
    if (mEndOfData) break;
    if ((mPositionFixed >> 32) >= mLength) {
      if (mLength <= mLoopStart) break;
      // Subtracts the loop length instead of jumping to mLoopStart, which keeps the fraction and
      // the overshoot: with length 100 and loop start 20, position 100.25 becomes 20.25.
      mPositionFixed -= static_cast<u64>(mLength - mLoopStart) << 32;
    }
    // Gives up after three runs without output, so a position far beyond a short loop cannot hold
    // the mixer here.
    if (todo == 0 && ++stalls > 2) break;
  }
  return made;
}

void CChannel_Software::MixInto(const s16* data, u32 frames) {
  if (!data || !mpOwner) return;
  s32* acc = mpOwner->mpAccumulation;
  const u32 channels = mStereo ? 2 : 1;
  u32 f = 0;
  for (; f < frames && mRampFrames > 0; ++f, --mRampFrames) {
    const s32 l = data[f * channels];
    // For mono, channels - 1 is 0 and both sides take the same sample.
    const s32 r = data[f * channels + channels - 1];
    // The shift removes the ramp's 8 fraction bits, leaving sample times gain on the same scale as
    // the steady loop below: 65280 * l >> 8 equals 255 * l.
    acc[2 * f] += (mRampCurrent[0] * l) >> 8;
    acc[2 * f + 1] += (mRampCurrent[1] * r) >> 8;
    mRampCurrent[0] += mRampStep[0];
    mRampCurrent[1] += mRampStep[1];
  }
  const s32 gl = mRampTarget[0];
  const s32 gr = mRampTarget[1];
  for (; f < frames; ++f) {
    const s32 l = data[f * channels];
    const s32 r = data[f * channels + channels - 1];
    acc[2 * f] += l * gl;
    acc[2 * f + 1] += r * gr;
  }
}

void CChannel_Software::RunChain(u32 frames) {
  void* buffer = nullptr;
  u32 count = frames;
  bool first = true;
  for (CDSP* s = mChainHead.mpNext; s != &mChainHead; s = s->mpNext) {
    if (!s->mEnabled || !s->mCallback) {
      // The buffer is still null when the first stage is skipped, so the count goes to 0 and later
      // stages have nothing to read.
      if (first) count = 0;
      first = false;
      continue;
    }
    void* out = buffer;
    u32 outCount = count;
    s->mCallback(buffer, count, &out, &outCount, s->mContext);
    buffer = out;
    count = outCount;
    first = false;
  }
}

void CChannel_Software::AfterPass() {
  // Runs after the chain, so unlinking the stages here cannot disturb the walk in RunChain. The
  // value -1 means no stop is pending.
  if (mStopCountdown == 0) StopNow();
  if (mStopCountdown >= 0) --mStopCountdown;
}

// ---------------------------------------------------------------------------------------------
// The sound object

CSoundI* CreateZethSoundObject() {
  if (gpSoundI) return gpSoundI;
  gpSoundI = SoundNew<CSoundI>("CSoundI");
  return gpSoundI;
}

void DestroyZethSoundObject(CSoundI* object) { SoundDelete(object); }

CSoundI::~CSoundI() {
  Close();
  if (gpSoundI == this) gpSoundI = nullptr;
}

s32 CSoundI::Init(COutput* driver, s32 voiceCount, u32, u32 option) {
  if (voiceCount <= 0) return 0;
  Close();
  mpDriver = driver;
  mOption = option;
  // One slot more than asked for, so indices 0 to voiceCount are valid.
  mTableSize = voiceCount + 1;
  mBlockFramesForWork = driver ? static_cast<u32>(driver->mBlockLength) : 512;
  mpMixBuffer = mpAccumulation = Accumulation();
  const u32 count = static_cast<u32>(mTableSize);
  mpTable = static_cast<CChannel**>(gSoundAlloc(count * static_cast<u32>(sizeof(CChannel*)), "CSoundI::mChannel"));
  void* voices = gSoundAlloc(count * static_cast<u32>(sizeof(CChannel_Software)), "CSoundI::mChannelSoftware");
  if (!mpTable || !voices) {
    gSoundFree(mpTable);
    gSoundFree(voices);
    mpTable = nullptr;
    return 0;
  }
  std::memset(mpTable, 0, count * sizeof(CChannel*));
  mpSoftware = static_cast<CChannel_Software*>(voices);
  for (u32 i = 0; i < count; ++i) new (mpSoftware + i) CChannel_Software();
  for (s32 i = 0; i < mTableSize; ++i) {
    CChannel* voices2[2] = {&mpSoftware[i], driver ? driver->GetChannel(i) : nullptr};
    for (CChannel* v : voices2) {
      if (!v) continue;
      v->mIndex = i;
      // Must come before the setters below, which ask the owner for the speaker mode.
      v->mpOwner = this;
      v->SetFrequency(44100);
      v->SetPan(0.5f);
      v->SetVolume(1.0f);
    }
  }
  mpTimerHead = SoundNew<CTimerI>("CSoundI::mTimerHead");
  mpDSPHead = SoundNew<CDSP>("CSoundI::mDSPHead");
  if (!mpTimerHead || !mpDSPHead) {
    Close();
    return 0;
  }
  mpTimerHead->mpNext = mpTimerHead->mpPrev = mpTimerHead;
  mpDSPHead->MakeHead();
  mpClearStage = CreateDSP(ClearStage, 0, 0);
  mpVoicesStage = CreateDSP(VoicesStage, 1000, reinterpret_cast<std::uintptr_t>(this));
  mpOutputStage = nullptr;
  if (driver) mpOutputStage = CreateDSP(OutputStage, 10000, reinterpret_cast<std::uintptr_t>(driver));
  mInitialised = 1;
  return 1;
}

void CSoundI::Close() {
  // Cleared first: Mix and CreateTimerFrames refuse to work from here on.
  mInitialised = 0;
  if (mpDSPHead) {
    // Frees stages added by callers along with the built-in ones, so pointers from CreateDSP end
    // here, as timer pointers do below. Samples are not tracked and still need DestroySample.
    for (CDSP* s = mpDSPHead->mpNext; s != mpDSPHead;) {
      CDSP* next = s->mpNext;
      SoundDelete(s);
      s = next;
    }
    SoundDelete(mpDSPHead);
    mpDSPHead = nullptr;
  }
  mpClearStage = mpVoicesStage = mpOutputStage = nullptr;
  if (mpTimerHead) {
    for (CTimerI* t = mpTimerHead->mpNext; t != mpTimerHead;) {
      CTimerI* next = t->mpNext;
      SoundDelete(t);
      t = next;
    }
    SoundDelete(mpTimerHead);
    mpTimerHead = nullptr;
  }
  if (mpSoftware) {
    // The voices were built by placement new in one block, so they are destroyed one by one before
    // the single release.
    for (s32 i = 0; i < mTableSize; ++i) mpSoftware[i].~CChannel_Software();
    gSoundFree(mpSoftware);
    mpSoftware = nullptr;
  }
  gSoundFree(mpTable);
  mpTable = nullptr;
  mTableSize = 0;
}

// Index -2 asks for a free slot. When none is found the index is -1 and the range check below
// returns null.
CChannel* CSoundI::OpenChannel(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) {
  if (!mpTable) return nullptr;
  if (index == -2) index = FindFreeChannel();
  if (index < 0 || index >= mTableSize) return nullptr;
  CChannel* voice = nullptr;
  if (flags & VoiceFlag::kHardware) {
    voice = mpDriver ? mpDriver->GetChannel(index) : nullptr;
  } else {
    voice = &mpSoftware[index];
  }
  if (!voice) return nullptr;
  mpTable[index] = voice;
  voice->mpOwner = this;
  voice->mpSample = nullptr;
  voice->Open(index, fill, data, frames, flags, argument);
  return voice;
}

CChannel* CSoundI::OpenSampleChannel(s32 index, CSampleI* sample, u32 flags) {
  if (!mpTable || !sample) return nullptr;
  if (index == -2) index = FindFreeChannel();
  if (index < 0 || index >= mTableSize) return nullptr;
  u32 own = sample->mFlags & 0x3FFu;
  if (own & VoiceFlag::kSampleLoop) own = (own & ~VoiceFlag::kSampleLoop) | VoiceFlag::kPanIn2D;
  // Pairs of flags that exclude each other. The caller's choice wins: flag 0x20 from the caller
  // removes the sample's own 0x10 before the two sets are merged.
  static constexpr u32 kPartners[4][2] = {{0x10, 0x20}, {0x20, 0x10}, {0x40, 0x80}, {0x80, 0x40}};
  for (const auto& pair : kPartners)
    if (flags & pair[0]) own &= ~pair[1];
  own |= flags;
  CChannel* voice = nullptr;
  if (sample->mFlags & VoiceFlag::kHardware) {
    voice = mpDriver ? mpDriver->GetChannel(index) : nullptr;
  } else {
    voice = &mpSoftware[index];
  }
  if (!voice) return nullptr;
  mpTable[index] = voice;
  voice->mpOwner = this;
  voice->mpSample = sample;
  voice->Open(index, nullptr, sample->mpData, sample->mLength, own, sample);
  // Must follow Open, which resets the loop start to 0 and the length to the whole sample. Setting
  // mLength to the loop end is what makes Resample wrap there.
  if (auto* software = dynamic_cast<CChannel_Software*>(voice)) {
    software->mLoopStart = sample->mLoopStart;
    software->mLength = sample->mLoopEnd;
  }
  return voice;
}

CChannel* CSoundI::GetChannel(s32 index) {
  if (!mpTable || index < 0 || index >= mTableSize) return nullptr;
  return mpTable[index];
}

// Takes the lowest slot that was never opened or whose voice does not report playing.
s32 CSoundI::FindFreeChannel() {
  if (!mpTable) return -1;
  for (s32 i = 0; i < mTableSize; ++i)
    if (!mpTable[i] || !mpTable[i]->IsPlaying()) return i;
  return -1;
}

// An order between 1000 and 10000 sees the finished mix before the driver does; one below 1000
// runs before the voices are added. Close frees the stage if DestroyDSP has not.
CDSP* CSoundI::CreateDSP(DspCallback callback, s32 order, std::uintptr_t context) {
  if (!mpDSPHead) return nullptr;
  CDSP* stage = SoundNew<CDSP>("CDSP");
  if (!stage) return nullptr;
  stage->MakeHead();
  stage->mCallback = callback;
  stage->mOrder = order;
  stage->mContext = context;
  stage->InsertByOrder(mpDSPHead);
  return stage;
}

s32 CSoundI::DestroyDSP(CDSP* stage) {
  if (!stage) return 0;
  // Drops the remembered pointer so that GetGlobalDSP returns null instead of a freed stage.
  if (stage == mpClearStage) mpClearStage = nullptr;
  if (stage == mpVoicesStage) mpVoicesStage = nullptr;
  if (stage == mpOutputStage) mpOutputStage = nullptr;
  stage->Unlink();
  SoundDelete(stage);
  return 1;
}

CDSP* CSoundI::GetGlobalDSP(s32 which) {
  switch (which) {
    case 0:
      return mpClearStage;
    case 1:
      return mpVoicesStage;
    case 2:
      return mpOutputStage;
    default:
      return nullptr;
  }
}

CTimerI* CSoundI::CreateTimerFrames(TimerCallback callback, s32 frames, void* argument) {
  if (!mInitialised || !mpTimerHead || frames <= 0 || !callback || (frames / 16) * 16 <= 0) return nullptr;
  CTimerI* timer = SoundNew<CTimerI>("CTimerI");
  if (!timer) return nullptr;
  timer->mCallback = callback;
  timer->mpArgument = argument;
  timer->SetPeriodFrames(frames);
  // Appended at the tail, so timers due at the same time fire in the order they were created.
  timer->mpNext = mpTimerHead;
  timer->mpPrev = mpTimerHead->mpPrev;
  mpTimerHead->mpPrev->mpNext = timer;
  mpTimerHead->mpPrev = timer;
  return timer;
}

CTimerI* CSoundI::CreateTimerMs(TimerCallback callback, f32 ms, void* argument) {
  if (ms <= 0) return nullptr;
  return CreateTimerFrames(callback, static_cast<s32>(ms / 1000.0f * static_cast<f32>(gEngineOutputRate)), argument);
}

s32 CSoundI::DestroyTimer(CTimerI* timer) {
  if (!timer) return 0;
  timer->mpPrev->mpNext = timer->mpNext;
  timer->mpNext->mpPrev = timer->mpPrev;
  SoundDelete(timer);
  return 1;
}

CSampleI* CSoundI::CreateSample(u32 frames, u32 flags) {
  if (frames < 2) return nullptr;
  CSampleI* sample = SoundNew<CSampleI>("CSampleI");
  if (!sample) return nullptr;
  sample->mFlags = flags;
  sample->mLength = frames;
  sample->mLoopEnd = frames;
  // The extra frame is the one Unlock fills for interpolation at the loop end.
  const u32 bytes = (frames + 1) * sample->FrameBytes();
  sample->mpData = static_cast<u8*>(gSoundAlloc(bytes, "CSampleI::mData"));
  if (!sample->mpData) {
    SoundDelete(sample);
    return nullptr;
  }
  std::memset(sample->mpData, 0, bytes);
  return sample;
}

// Voices opened on the sample use its data directly, so stop them before calling this.
s32 CSoundI::DestroySample(CSampleI* sample) {
  if (!sample) return 0;
  SoundDelete(sample);
  return 1;
}

namespace {
f32 Length(const QvVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
QvVector Minus(const QvVector& a, const QvVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(const QvVector& a, const QvVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

s32 CSoundI::Update3D(const CListener3D* listeners, u32 count) {
  if (!mpTable) return 0;
  // The first call sets the driver's master volume to 1.0 once, even when no listeners are given.
  if (!mMasterVolumeSet && mpDriver) {
    mMasterVolumeSet = 1;
    mpDriver->SetMasterVolume(1.0f);
  }
  if (!listeners || count == 0) return 1;
  for (s32 i = 0; i < mTableSize; ++i) {
    CChannel* v = mpTable[i];
    if (!v || !v->IsPlaying() || v->m2D || !v->mpOwner) continue;
    f32 attenuation = 0.0f;
    f32 panSum = 0.0f;
    for (u32 l = 0; l < count; ++l) {
      const CListener3D& L = listeners[l];
      const QvVector d = Minus(v->mPosition, L.mPosition);
      // Distance one update ago, found by taking the velocities back off both positions.
      const QvVector dPrevious = Minus(Minus(v->mPosition, v->mVelocity), Minus(L.mPosition, L.mVelocity));
      f32 r = Length(d);
      const f32 rPrevious = Length(dPrevious);
      // A change of 150 or more in one update counts as a jump, and the pitch factor keeps its
      // last value.
      if (std::fabs(rPrevious - r) < 150.0f) {
        const f32 c = 340.0f * v->mDopplerScale;
        // With both Doppler scales at 1, coming 3.4 closer gives (340 + 3.4) / 340 = 1.01. With
        // several listeners there is no single distance to use, so the pitch stays unshifted.
        v->mPitchFactor = count == 1 ? (c - (r - rPrevious) * L.mDoppler) / c : 1.0f;
      }
      // The maximum is applied before the roll-off, so beyond it the voice gets no quieter.
      r = std::clamp(r, v->mMinDistance, v->mMaxDistance);
      // Roll-off stretches the part beyond the minimum: with minimum 10, factor 2 and distance 20,
      // r becomes 30 and the attenuation 10 / 30, about 0.33.
      if (r > v->mMinDistance) r = (r - v->mMinDistance) * v->mRollOff + v->mMinDistance;
      r = std::max(r, 0.00001f);
      // The listener that hears the source loudest sets the attenuation, while the pan is the
      // average over the listeners.
      attenuation = std::max(attenuation, std::clamp(v->mMinDistance / r, 0.0f, 1.0f));
      const f32 length = Length(d);
      // A source exactly at the listener gets a fixed direction, which avoids dividing by zero.
      const QvVector n = length == 0.0f ? QvVector{0, 0, 1} : QvVector{d.x / length, d.y / length, d.z / length};
      // Maps -1..1 to 0..1, so a source along mRight pans to 1; this expects mRight to have unit
      // length.
      panSum += std::clamp(Dot(n, L.mRight) * 0.5f + 0.5f, 0.0f, 1.0f);
    }
    v->mAttenuation3D = attenuation;
    v->mPan = panSum / static_cast<f32>(count);
    v->ApplyPitch(v->PitchedFrequency());
    v->ApplyVolumePan(v->mVolume * v->mAttenuation3D, v->mPan);
  }
  return 1;
}

s32 CSoundI::SetReverb(s32 type, f32 volume, f32 minimum, f32 rollOff) {
  // Kept for SetReverbPosition, which scales this base volume by distance.
  mReverbVolume = volume;
  mReverbMinDistance = minimum;
  mReverbRollOff = rollOff;
  if (mpDriver) {
    mpDriver->SetReverbType(type);
    mpDriver->SetReverbVolume(volume, 0.5f);
  }
  return 1;
}

// Uses the distance and pan rules of Update3D for one point, but without a maximum distance, so
// the reverb keeps fading as it moves away.
s32 CSoundI::SetReverbPosition(const CListener3D* listener, const QvVector* position) {
  if (!listener || !position) return 0;
  const QvVector d = Minus(*position, listener->mPosition);
  f32 r = Length(d);
  r = std::max(r, mReverbMinDistance);
  if (r > mReverbMinDistance) r = (r - mReverbMinDistance) * mReverbRollOff + mReverbMinDistance;
  r = std::max(r, 0.00001f);
  const f32 gain = std::clamp(mReverbMinDistance / r, 0.0f, 1.0f);
  const f32 length = Length(d);
  const QvVector n = length == 0.0f ? QvVector{0, 0, 1} : QvVector{d.x / length, d.y / length, d.z / length};
  const f32 pan = std::clamp(Dot(n, listener->mRight) * 0.5f + 0.5f, 0.0f, 1.0f);
  if (mpDriver) mpDriver->SetReverbVolume(mReverbVolume * gain, pan);
  return 1;
}

void CSoundI::Mix() {
  if (!mInitialised || !mpDSPHead) return;
  mMixing = 1;
  void* buffer = mpMixBuffer;
  u32 frames = mpDriver ? static_cast<u32>(mpDriver->mBlockLength) : mBlockFramesForWork;
  // The next link is read after the callback returns, so a stage must not destroy itself from its
  // own callback.
  for (CDSP* s = mpDSPHead->mpNext; s != mpDSPHead; s = s->mpNext) {
    if (!s->mEnabled || !s->mCallback) continue;
    void* out = buffer;
    u32 outFrames = frames;
    s->mCallback(buffer, frames, &out, &outFrames, s->mContext);
    buffer = out;
    frames = outFrames;
  }
  ++gEngineTick;
  mMixing = 0;
}

// Splits the block so that timers fire on their exact frame. With 884 frames and one timer of 96
// that is due at the start, there are nine pieces of 96 and one of 20, and 76 frames are carried
// into the next block.
void CSoundI::MixVoices(s32* accumulation, u32 frames) {
  if (!accumulation || !mpTable) return;
  u32 done = 0;
  while (done < frames) {
    bool anyTimer = false;
    for (CTimerI* t = mpTimerHead ? mpTimerHead->mpNext : nullptr; t && t != mpTimerHead; t = t->mpNext) {
      if (!t->mEnabled || !t->mCallback) continue;
      if (t->mFramesLeft == 0) {
        t->mCallback(t, t->mpArgument);
        // Reloaded after the callback, so a new period set inside it counts at once. The timer
        // itself must still exist then, so it must not be destroyed in its callback.
        t->mFramesLeft = t->mPeriod;
      }
    }
    u32 n = frames - done;
    for (CTimerI* t = mpTimerHead ? mpTimerHead->mpNext : nullptr; t && t != mpTimerHead; t = t->mpNext) {
      // Timers with nothing left are skipped; otherwise n could be 0 and the loop would not
      // advance.
      if (!t->mEnabled || !t->mCallback || t->mFramesLeft <= 0) continue;
      n = std::min(n, static_cast<u32>(t->mFramesLeft));
      anyTimer = true;
    }
    // Two values per frame. MixInto writes through this pointer from its own frame 0, so it has to
    // be moved on for each piece.
    mpAccumulation = accumulation + done * 2;
    for (s32 i = 0; i < mTableSize; ++i) {
      CChannel* v = mpTable[i];
      // Hardware voices are not mixed here, and ruling them out is also what makes the static_cast
      // below valid.
      if (!v || !v->IsPlaying() || v->IsHardware()) continue;
      auto* software = static_cast<CChannel_Software*>(v);
      software->RunChain(n);
      software->AfterPass();
    }
    // n was limited to the smallest of these counts, so the subtraction stops at 0 at the lowest.
    for (CTimerI* t = mpTimerHead ? mpTimerHead->mpNext : nullptr; t && t != mpTimerHead; t = t->mpNext)
      if (t->mEnabled && t->mCallback && t->mFramesLeft > 0) t->mFramesLeft -= static_cast<s32>(n);
    done += n;
    (void)anyTimer;
  }
  // Put back to the start of the block, since the loop left it at the last piece.
  mpAccumulation = accumulation;
}
