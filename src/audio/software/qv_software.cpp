/*
 * Turns the core's channel requests into calls on mixer voices, looked up by index on each call
 * because a voice may not exist. SetChannelInfo is the main path: it opens a voice for a new
 * sample, or takes the one already playing, then applies the settings marked in the set mask and
 * clears their bits. Listener setters only store values, which reach the mixer at the next Update.
 * Init builds the output driver and sound object and Shutdown destroys them, while the speaker
 * object lives from constructor to destructor.
 */
#include "audio/software/qv_software.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/engine/mem_alloc.h"
#include "audio/engine/sound_core.h"
#include "audio/spu2/output_spu2.h"

namespace {

constexpr char kQvSource[] = "Shared/Modules/Software/Dev/WqSoftware";
constexpr u32 kDefaultStreamBytes = 512;
constexpr f32 kFilterTopHz = 8000.0f;
constexpr f32 kFilterLowestHz = 50.0f;

QvVector Cross(const QvVector& a, const QvVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

u32 BaseRate(u16 flags) { return SampleRateOf(flags); }

}  // namespace

// The returned number is the mixer's speaker mode, which SetSpeakerConfig passes on: 0 stereo, 1
// headphones, 2 mono.
s32 CSoundSpeaker::SetStereo() {
  gQvPrint("QvSoftware::SetSpeakerConfig() : SPEAKER_STEREO\n");
  return 0;
}
s32 CSoundSpeaker::SetHeadphones() {
  gQvPrint("QvSoftware::SetSpeakerConfig() : SPEAKER_HEADPHONES\n");
  return 1;
}
s32 CSoundSpeaker::SetMono() {
  gQvPrint("QvSoftware::SetSpeakerConfig() : SPEAKER_MONO\n");
  return 2;
}
s32 CSoundSpeaker::SetOther() {
  // An unsupported setting asserts, then falls back to the stereo mode number.
  QV_ASSERT(false, "");
  return 0;
}

// Step 95 gives 2^(96/96) = 2 and step -95 gives 0.5. Zero needs its own case, since either
// formula would give 2^(1/96) or its inverse instead of 1.
f32 PitchStepRatio(s32 n) {
  if (n == 0) return 1.0f;
  if (n > 0) return std::pow(2.0f, static_cast<f32>(n + 1) / 96.0f);
  return 1.0f / std::pow(2.0f, static_cast<f32>(1 - n) / 96.0f);
}

QvSoftware::QvSoftware() {
  mpSpeaker = AudioNew<CSoundSpeaker>("CSoundSpeaker");
  QvSpeaker::SetCurrentSpeaker(mpSpeaker);
}

QvSoftware::~QvSoftware() {
  // Unregisters only its own speaker, so one that another owner has since made current stays in
  // place.
  if (QvSpeaker::CurrentSpeaker() == mpSpeaker) QvSpeaker::SetCurrentSpeaker(nullptr);
  AudioDestroy(mpSpeaker);
  mpSpeaker = nullptr;
}

s32 QvSoftware::Init(const SystemConfig& config) {
  // The hooks must be in place before the sound object is created, so that it is allocated and
  // later freed through the same pair; Shutdown restores them only after destroying it.
  SetSoundAllocator(AudioAlloc, AudioFree);
  mpOutput = AudioNew<COutput_SPU2>("QvSoftware::mOutput");
  mpSound = CreateZethSoundObject();
  // A failure here or below leaves whatever was created in the members; Shutdown copes with either
  // being null.
  if (!mpOutput || !mpSound) return 0;
  QvOutputModule::Init(config);
  if (!mpOutput->Init(mpSound)) return 0;
  gEngineOutputRate = 48000;
  // Has to follow creation of the sound object, because SetSpeakerConfig skips the mixer while
  // mpSound is null.
  SetSpeakerConfig(QvSpeaker::Stereo());
  mpSound->SetPrintFunction(gQvPrint);
  mpSound->SetDebugLevel(3);
  mpSound->Init(mpOutput, static_cast<s32>(mChannelCount), config.mOption4, config.mOption5);
  return 1;
}

void QvSoftware::Shutdown() {
  // The sound object was initialised with a pointer to the output driver, so it goes first.
  // Clearing both pointers makes a second call skip them.
  if (mpSound) {
    DestroyZethSoundObject(mpSound);
    mpSound = nullptr;
  }
  if (mpOutput) {
    AudioDestroy(mpOutput);
    mpOutput = nullptr;
  }
  // The engine heap goes with the engine: the sound object's hooks go back to their start.
  SetSoundAllocator(SysAlloc, SysFree);
}

s32 QvSoftware::Start() {
  if (!mpOutput) return 0;
  mpOutput->Start();
  return 1;
}

void QvSoftware::Update() {
  if (mpSound) mpSound->Update3D(mListeners, mListenerCount);
}

// The check is the assertion alone; the result is always true, so callers ignore it and rely on
// their own null test of the voice.
bool QvSoftware::CheckIndex(u32 index) {
  QV_ASSERT(index < mChannelCount, "");
  return true;
}

s32 QvSoftware::PlayChannel(QvSoundChannel& channel) {
  if (!mpSound) return 0;
  // A channel without a voice still counts as success; only a missing sound object returns 0.
  if (CChannel* voice = Voice(channel.Index())) voice->Play();
  return 1;
}

s32 QvSoftware::StopChannel(u32 index) {
  CheckIndex(index);
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  voice->Stop();
  return 1;
}

s32 QvSoftware::StopAll() {
  for (u32 i = 0; i < mChannelCount; ++i)
    if (CChannel* voice = Voice(i)) voice->Stop();
  return 1;
}

s32 QvSoftware::PauseChannel(u32 index) {
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  voice->SetPaused(1);
  return 1;
}

s32 QvSoftware::ResumeChannel(u32 index) {
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  voice->SetPaused(0);
  return 1;
}

s32 QvSoftware::PauseAll() {
  if (!mpSound) return 0;
  // Walks the mixer's own channel count, not mChannelCount, so any voices it has beyond the
  // module's channels are paused too.
  for (s32 i = 0; i < mpSound->GetChannelCount(); ++i)
    if (CChannel* voice = mpSound->GetChannel(i)) voice->SetPaused(1);
  return 1;
}

s32 QvSoftware::ResumeAll() {
  if (!mpSound) return 0;
  for (s32 i = 0; i < mpSound->GetChannelCount(); ++i)
    if (CChannel* voice = mpSound->GetChannel(i)) voice->SetPaused(0);
  return 1;
}

s32 QvSoftware::IsChannelPlaying(u32 index) {
  CChannel* voice = Voice(index);
  return voice ? voice->IsPlaying() : 0;
}

s32 QvSoftware::SetChannelDistances(u32 index, f32 minimum, f32 maximum, f32 rollOff) {
  CheckIndex(index);
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  voice->SetMinMaxDistance(minimum, maximum);
  voice->SetRollOff(rollOff);
  return 1;
}

s32 QvSoftware::SetSpeakerConfig(const QvSpeaker::Config& config) {
  // Apply yields the mode number even when there is no sound object to receive it.
  const s32 mode = config.Apply();
  if (mpSound) mpSound->SetSpeakerMode(mode);
  return 1;
}

s32 QvSoftware::SetListenerVelocities(u32 count, const QvVector* velocities) {
  if (!mpSound || !velocities) return 0;
  // Clamped to the size of mListeners, so a count of 6 stores 4. The count is shared by all
  // listener setters, and the latest call decides how many listeners Update passes on.
  mListenerCount = std::min<u32>(count, 4);
  for (u32 i = 0; i < mListenerCount; ++i) mListeners[i].mVelocity = velocities[i];
  return 1;
}

s32 QvSoftware::SetListenerPositions(u32 count, const QvVector* positions) {
  if (!mpSound || !positions) return 0;
  mListenerCount = std::min<u32>(count, 4);
  for (u32 i = 0; i < mListenerCount; ++i) mListeners[i].mPosition = positions[i];
  return 1;
}

s32 QvSoftware::SetListenerOrientations(u32 count, const QvVector* front, const QvVector* up) {
  if (!mpSound || !front || !up) return 0;
  mListenerCount = std::min<u32>(count, 4);
  for (u32 i = 0; i < mListenerCount; ++i) {
    mListeners[i].mFront = front[i];
    mListeners[i].mUp = up[i];
    // Up cross front, in that order: up (0,1,0) and front (0,0,1) give right (1,0,0). Swapping the
    // operands would mirror left and right.
    mListeners[i].mRight = Cross(up[i], front[i]);
  }
  return 0;
}

s32 QvSoftware::SetListenerDopplerFactor(u32 listener, f32 factor) {
  // A listener index past 3 or a negative factor is ignored, and the call still returns 1.
  if (listener < 4 && mpSound && factor >= 0.0f) mListeners[listener].mDoppler = factor;
  return 1;
}

s32 QvSoftware::GetChannelPosition(u32 index, QvVector* out) {
  if (index >= mChannelCount) return 0;
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  voice->GetPositionVelocity(out, nullptr);
  return 1;
}

s32 QvSoftware::SetChannelVelocity(u32 index, const QvVector& velocity) {
  CChannel* voice = Voice(index);
  return voice ? voice->SetPositionVelocity(nullptr, &velocity) : 0;
}

s32 QvSoftware::SetListenerVelocity(const QvVector& velocity) {
  // The single-listener setters drop the count to 1, so listeners 1 to 3 keep their stored values
  // but are no longer passed to the mixer.
  mListenerCount = 1;
  mListeners[0].mVelocity = velocity;
  return 1;
}

s32 QvSoftware::SetListenerPosition(const QvVector& position) {
  if (!mpSound) return 0;
  mListenerCount = 1;
  mListeners[0].mPosition = position;
  return 1;
}

s32 QvSoftware::SetListenerOrientation(const QvVector& front, const QvVector& up) {
  if (!mpSound) return 0;
  mListenerCount = 1;
  mListeners[0].mFront = front;
  mListeners[0].mUp = up;
  mListeners[0].mRight = Cross(up, front);
  return 1;
}

s32 QvSoftware::SetChannelPitchSteps(u32 baseRate, u32 index, s32 steps) {
  CheckIndex(index);
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  // The product is truncated to whole Hz: a base rate of 24000 at step 95 gives 48000.
  return voice->SetFrequency(static_cast<s32>(static_cast<f32>(baseRate) * PitchStepRatio(steps)));
}

s32 QvSoftware::SetChannelPitchRatio(u32 index, u32 baseRate, f32 ratio) {
  CheckIndex(index);
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  return voice->SetFrequency(static_cast<s32>(static_cast<f32>(baseRate) * ratio));
}

s32 QvSoftware::SetChannelVolume(u32 index, const SampleInfo& info) {
  CChannel* voice = Voice(index);
  if (!voice) return 0;
  return voice->SetVolume(info.mVolume);
}

s32 QvSoftware::SetChannelInfo(u32 index, QvSoundChannel& channel, SampleInfo& info) {
  // An index out of range returns 1 with the set mask untouched.
  if (index >= mChannelCount) return 1;
  const u16 header = channel.mHeader.mFlags;
  CChannel* voice = nullptr;
  if (info.mControlFlags & ControlBit::kNewSample) {
    // The two base values differ in bits 0x40 and 0x80: non-positional voices start with the
    // first, positional ones with the second.
    u32 flags = (channel.mCreationFlags & ControlBit::kNonPositional) ? 0x58u : 0x98u;
    flags |= (header & SampleFlag::kStereo) ? VoiceFlag::kStereo : VoiceFlag::kMono;
    // The loop, boost and filter bits are only read here to choose voice flags. Boost and filter
    // values are applied and their bits cleared further down, while the loop bit stays set.
    if (info.mSetMask & InfoBit::kLoopCount) flags |= VoiceFlag::kLooping;
    // The non-positional base 0x58 already holds bit 0x40, so those voices always get the extra
    // flag; a positional voice can get it through the control flags.
    if ((info.mControlFlags | flags) & 0x40u) flags |= VoiceFlag::kExtra;
    if (info.mSetMask & InfoBit::kBoost) flags |= VoiceFlag::kBoost;
    if (info.mSetMask & InfoBit::kFilter) flags |= VoiceFlag::kFilter;
    // Halved once for two channels and once more for every sample: the default 512 becomes 256 for
    // mono and 128 for stereo.
    u32 frames = channel.mExtraValue ? channel.mExtraValue : kDefaultStreamBytes;
    if (header & SampleFlag::kStereo) frames /= 2;
    frames /= 2;
    if (header & SampleFlag::kSoundMemory) {
      // The location word carries memory-kind bits beside the address; they are masked off before
      // it is used as a pointer.
      const u32 address = channel.mHeader.mLocation & ~(kMemoryKindMain | kMemoryKindSound | kMemoryKindIop);
      voice = mpSound ? mpSound->OpenChannel(static_cast<s32>(index), QvSoundChannel::Fill,
                                             reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), frames,
                                             flags | VoiceFlag::kHardware, &channel)
                      : nullptr;
    } else {
      voice = mpSound ? mpSound->OpenChannel(static_cast<s32>(index), QvSoundChannel::Fill, nullptr, frames, flags,
                                             &channel)
                      : nullptr;
    }
    if (!voice) {
      gQvPrint("QvSoftware :: SetChannelInfo : Error initializing channel!!\n");
      return 0;
    }
    if (channel.mHeader.mLocation & kMemoryKindMain) channel.SetData(channel.mHeader.mLocation & kMemoryAddressMask);
    // Starting values only; pitch settings in the mask are applied later and override this
    // frequency.
    voice->SetFrequency(channel.GetFrequency());
    voice->SetPan(0.5f);
    if (info.mControlFlags & ControlBit::kStartPaused) voice->SetPaused(1);
  } else {
    voice = Voice(index);
    // Without a new sample there must be a playing voice. The early return leaves the mask bits
    // set, so the changes are not marked as applied.
    if (!voice || !voice->IsPlaying()) return 0;
  }
  const u32 base = BaseRate(header);
  if (info.mSetMask & InfoBit::kVolume) {
    SetChannelVolume(index, info);
    info.mSetMask &= ~InfoBit::kVolume;
  }
  if (info.mSetMask & InfoBit::kPitchRatio) {
    SetChannelPitchRatio(index, base, info.mPitchRatio);
    info.mSetMask &= ~InfoBit::kPitchRatio;
  }
  if (info.mSetMask & InfoBit::kPosition) {
    // Only a positional sound uses the position, but the bit is cleared either way.
    if (info.mControlFlags & ControlBit::kPositional) voice->SetPositionVelocity(&info.mPosition, nullptr);
    info.mSetMask &= ~InfoBit::kPosition;
  }
  if (info.mSetMask & InfoBit::kVelocity) {
    SetChannelVelocity(index, info.mVelocity);
    info.mSetMask &= ~InfoBit::kVelocity;
  }
  if (info.mSetMask & InfoBit::kDistances) {
    SetChannelDistances(index, info.mMinDistance, info.mMaxDistance, info.mRollOff);
    info.mSetMask &= ~InfoBit::kDistances;
  }
  // Runs after the pitch ratio, and both set the frequency from the same base rate, so the steps
  // win when both bits are set.
  if (info.mSetMask & InfoBit::kPitchSteps) {
    SetChannelPitchSteps(base, index, info.mPitchSteps);
    info.mSetMask &= ~InfoBit::kPitchSteps;
  }
  if (info.mSetMask & InfoBit::kBoost) {
    // Packs two values into one word: 3 and 10 become 0x30005. The halved second value must stay
    // below 0x10000 or it runs into the first.
    voice->mBoostStage.SetContext((static_cast<std::uintptr_t>(info.mBoost[0]) << 16) | (info.mBoost[1] >> 1));
    info.mSetMask &= ~InfoBit::kBoost;
  }
  if (info.mSetMask & InfoBit::kFilter) {
    // The filter table has kFilterVoices entries; for higher indexes the values are dropped and
    // the bit is still cleared.
    if (index < kFilterVoices) {
      FilterEntry& entry = gFilterTable[index];
      // The first value lowers the cut-off: 0 gives 8000 Hz, 0.5 gives 4000 Hz, and 1 would give 0
      // but is held at 50 Hz. The second maps 0 to 1 onto a resonance of 1 to 10. Design comes
      // last because it needs both.
      entry.mCutOff = std::max((1.0f - info.mFilter[0]) * kFilterTopHz, kFilterLowestHz);
      entry.mResonance = 1.0f + 9.0f * info.mFilter[1];
      entry.Design();
    }
    info.mSetMask &= ~InfoBit::kFilter;
  }
  return 1;
}

s32 QvSoftware::SetReverb(s32 type, f32 volume, f32 minimum, f32 rollOff) {
  return mpSound ? mpSound->SetReverb(type, volume, minimum, rollOff) : 0;
}

s32 QvSoftware::SetReverbPosition(const QvVector& position) {
  // The reverb position is given relative to the first listener only, however many are active.
  return mpSound ? mpSound->SetReverbPosition(&mListeners[0], &position) : 0;
}

CTimerI* QvSoftware::CreateTimer(OutputTimerCallback callback, f32 periodMs, void* argument) {
  return mpSound ? mpSound->CreateTimerMs(callback, periodMs, argument) : nullptr;
}

s32 QvSoftware::DestroyTimer(CTimerI* timer) { return timer && mpSound ? mpSound->DestroyTimer(timer) : 0; }

// ---------------------------------------------------------------------------------------------

s32 CreateSoftwareModule(QvSoundCore*, QvOutputModule** out, const SystemConfig& config) {
  *out = nullptr;
  // Stays null when the software flag is not set, which the failure path below accepts.
  QvSoftware* module = nullptr;
  if (config.mFlags & kSysUseSoftware) {
    module = AudioNew<QvSoftware>("QvSoftware");
    if (module && module->Init(config)) {
      *out = module;
      return 1;
    }
  }
  std::printf("ERROR - DIDNT CREATE SOFTWARE MODE!! Please specify config.mUseSoftware = true;\n");
  // Reached with a null module or a half-initialised one. The copy supplies the base-class pointer
  // that the destroy function takes and clears, and the caller's pointer stays null.
  QvOutputModule* failed = module;
  DestroySoftwareModule(&failed);
  return 0;
}

// Shutdown must come before the delete, because the destructor frees only the speaker, not the
// sound object or output driver. A null module is ignored.
void DestroySoftwareModule(QvOutputModule** module) {
  if (!module || !*module) return;
  (*module)->Shutdown();
  AudioDestroy(*module);
  *module = nullptr;
}
