// The software sound object (CSoundI): the engine's low-level mixer.
//
// It offers numbered voices that play 16-bit PCM at a frequency, volume and pan, optionally
// placed in 3D against up to four listeners; a chain of global processing stages (clear, voices,
// output) run once per mix pass; sample-accurate timers; and sample buffers. A voice is a
// software voice (CChannel_Software), resampled and mixed here, or one of the SPU2 driver's 48
// hardware voices (CChannel_SPU2), which the sound chip plays itself.
//
// The output format is stereo at the engine output rate (48000 Hz), mixed in blocks of the
// driver's block length (512 frames). The mix works in a 16 KB work area of its own (the console
// uses its scratchpad; on the PC the mixer thread runs beside the game thread, so the area is
// not shared): the 32-bit accumulation buffer at its start, the voices' conversion area after it.
//
// Lifetime: one object, made by CreateZethSoundObject, initialised by the output module; every
// call is made with the engine lock held (the mixer thread holds it for each pass).
#pragma once

#include <cstdint>

#include "audio/engine/qv_debug.h"
#include "audio/engine/system_config.h"
#include "platform/ee/types.h"

class COutput;
class COutput_SPU2;
class CSoundI;
class CChannel;

// The rate the voices convert frequencies with; 44100 until the output module sets 48000.
extern u32 gEngineOutputRate;
// Mix passes run so far; end timers count one pass as 10 ms.
extern u32 gEngineTick;
inline u32 EngineTimeMs() { return gEngineTick * 10; }

// The sound object's allocation hooks (SysAlloc and SysFree until SetSoundAllocator).
using SoundAllocFunction = void* (*)(u32 bytes, const char* name);
using SoundFreeFunction = void (*)(void* p);
void* SysAlloc(u32 bytes, const char* name);
void SysFree(void* p);
void SetSoundAllocator(SoundAllocFunction allocate, SoundFreeFunction release);
extern SoundAllocFunction gSoundAlloc;
extern SoundFreeFunction gSoundFree;

// Stage callback: (input, frame count, out buffer, out frame count, context) -> 0.
using DspCallback = s32 (*)(void* input, u32 frames, void** output, u32* outputFrames, std::uintptr_t context);
// Fill callback of a voice: fills `bytes` at the destination; nonzero while more data follows.
using FillCallback = s32 (*)(void* destination, u32 bytes, void* argument);

class CDSP {
 public:
  CDSP() = default;
  virtual ~CDSP() = default;
  virtual void SetEnabled(s32 flag) { mEnabled = flag; }
  virtual s32 IsEnabled() { return mEnabled; }
  virtual void SetContext(std::uintptr_t word) { mContext = word; }
  virtual std::uintptr_t GetContext() { return mContext; }

  // Circular list with a head node; a free node links to itself.
  void MakeHead() { mpNext = mpPrev = this; }
  void Unlink();
  // Inserts before the first stage of `head`'s list whose order is >= this one's.
  void InsertByOrder(CDSP* head);
  bool IsLinked() const { return mpNext && mpNext != this; }

  CDSP* mpNext = nullptr;
  CDSP* mpPrev = nullptr;
  DspCallback mCallback = nullptr;
  s32 mOrder = 0;
  std::uintptr_t mContext = 0;
  s32 mOwnedByChain = 0;
  s32 mEnabled = 1;
};

class CTimerI;
using TimerCallback = void (*)(CTimerI* timer, void* argument);

class CTimerI {
 public:
  virtual ~CTimerI() = default;
  virtual void SetEnabled(s32 flag) { mEnabled = flag; }
  virtual s32 IsEnabled() { return mEnabled; }
  // Rounded down to a multiple of 16 frames; a period that would round to 0 is refused (kept).
  virtual void SetPeriodFrames(s32 frames);
  virtual void SetPeriodMs(f32 ms);

  CTimerI* mpNext = nullptr;
  CTimerI* mpPrev = nullptr;
  TimerCallback mCallback = nullptr;
  void* mpArgument = nullptr;
  s32 mFramesLeft = 0;
  s32 mPeriod = 0;
  s32 mEnabled = 1;
};

// Sample flags (CSampleI and OpenChannel).
namespace VoiceFlag {
constexpr u32 kMono = 0x01;
constexpr u32 kStereo = 0x02;
constexpr u32 kSixteenBit = 0x08;
constexpr u32 k2D = 0x40;
constexpr u32 k3D = 0x80;
constexpr u32 kHardware = 0x100;
constexpr u32 kLooping = 0x200;
constexpr u32 kFilter = 0x400;
constexpr u32 kBoost = 0x800;
constexpr u32 kSampleLoop = 0x400;  // a sample's own loop flag, passed on as kPanIn2D
constexpr u32 kExtra = 0x1000;
constexpr u32 kPanIn2D = 0x2000;
}  // namespace VoiceFlag

class CSampleI {
 public:
  virtual ~CSampleI();
  virtual s32 Lock(u32 offset, u32 bytes, void** p1, void** p2, u32* l1, u32* l2);
  virtual s32 Unlock(void* p1, void* p2, u32 l1, u32 l2);
  virtual s32 SetLoop(u32 start, u32 end);

  u32 FrameBytes() const {
    return ((mFlags & VoiceFlag::kSixteenBit) ? 2u : 1u) * ((mFlags & VoiceFlag::kStereo) ? 2u : 1u);
  }

  u32 mFlags = 0;
  u8* mpData = nullptr;
  u32 mLength = 0;
  u32 mLoopStart = 0;
  u32 mLoopEnd = 0;
  s16 mSavedFirst[2] = {};
};

// One listener of the 3D placement (the output module keeps four).
struct CListener3D {
  QvVector mPosition{0, 0, 0};
  QvVector mVelocity{0, 0, 0};
  QvVector mUp{0, 1, 0};
  QvVector mFront{0, 0, 1};
  QvVector mRight{1, 0, 0};
  f32 mDoppler = 1.0f;
};

// The common voice (the defaults its subclasses build on).
class CChannel {
 public:
  CChannel();
  virtual ~CChannel();
  virtual s32 Unused() { return 0; }
  virtual s32 Play() { return 0; }
  virtual s32 Stop() { return 0; }
  virtual s32 SetPaused(s32 flag);
  virtual s32 IsPaused() { return mPaused; }
  virtual s32 SetVolume(f32 volume);
  virtual f32 GetVolume() { return mVolume; }
  virtual s32 SetPan(f32 pan);
  virtual f32 GetPan() { return mPan; }
  virtual s32 SetFrequency(s32 hz);
  virtual s32 GetFrequency() { return mFrequency; }
  virtual CDSP* CreateDSP(DspCallback callback, s32 order, std::uintptr_t context);
  virtual s32 DestroyDSP(CDSP* stage);
  virtual CDSP* GetStage(s32 which);
  virtual s32 SetMinMaxDistance(f32 minimum, f32 maximum);
  virtual s32 GetMinMaxDistance(f32* minimum, f32* maximum);
  virtual s32 SetPositionVelocity(const QvVector* position, const QvVector* velocity);
  virtual s32 GetPositionVelocity(QvVector* position, QvVector* velocity);
  virtual s32 SetRollOff(f32 factor);
  virtual s32 GetRollOff(f32* factor);
  virtual s32 Lock(u32 offset, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) { return 0; }
  virtual s32 Unlock(void* p1, void* p2, u32 l1, u32 l2) { return 0; }
  virtual u32 GetPosition() { return 0; }
  virtual s32 IsPlaying() { return 0; }
  virtual s32 IsHardware() { return 0; }
  virtual f32 GetLevel() { return 0.0f; }
  virtual s32 IsStereo() { return mStereo; }
  virtual s32 Open(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) { return 0; }
  virtual s32 StopNow() { return 0; }
  virtual void Nothing() {}
  virtual s32 ApplyVolumePan(f32 volume, f32 pan) { return 0; }
  virtual s32 ApplyPitch(s32 hz) { return 0; }

  // The playing frequency with the doppler factor (what ApplyPitch receives).
  s32 PitchedFrequency() const { return static_cast<s32>(static_cast<f32>(mFrequency) * mPitchFactor); }
  s32 SpeakerMode() const;

  QvVector mPosition{0, 0, 0};
  QvVector mVelocity{0, 0, 0};
  f32 mMinDistance = 1.0f;
  f32 mMaxDistance = 1000000.0f;
  f32 mRollOff = 1.0f;
  f32 mDopplerScale = 1.0f;
  f32 mAttenuation3D = 1.0f;
  f32 mPitchFactor = 1.0f;
  CDSP mChainHead;
  CDSP mResampleStage;
  CDSP mMixStage;
  CDSP mFilterStage;
  CDSP mBoostStage;
  CSoundI* mpOwner = nullptr;
  CSampleI* mpSample = nullptr;
  FillCallback mFill = nullptr;
  void* mpFillArgument = nullptr;
  s32 mIndex = -1;
  f32 mVolume = 1.0f;
  f32 mPan = 0.5f;
  s32 mFrequency = 44100;
  s32 mStereo = 0;
  s32 m2D = 1;
  s32 mPanIn2D = 0;
  s32 mPlaying = 0;
  s32 mPaused = 0;
  s32 mLoop = 0;
};

constexpr s32 kMinFrequency = 100;
constexpr s32 kMaxFrequency = 705600;
constexpr u32 kRampFrames = 64;
constexpr u32 kFilterVoices = 48;

// The prepared low-pass of one voice index (two cascaded second-order sections).
struct FilterEntry {
  f32 mPrototype[2][6];  // a0, a1, a2, b0, b1, b2 per section
  f32 mK = 1.0f;
  f32 mC[2][4];         // c1, c2, c3, c4 per section
  f32 mState[2][2][2];  // channel, section, (w1, w2)
  f32 mRate = 48000.0f;
  f32 mCutOff = 2000.0f;
  f32 mResonance = 1.0f;
  void Design();
};
extern FilterEntry gFilterTable[kFilterVoices];

class CChannel_Software : public CChannel {
 public:
  CChannel_Software();
  ~CChannel_Software() override;
  s32 Play() override;
  s32 Stop() override;
  s32 Lock(u32 offset, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) override;
  s32 Unlock(void* p1, void* p2, u32 l1, u32 l2) override;
  u32 GetPosition() override { return static_cast<u32>(mPositionFixed >> 32); }
  s32 IsPlaying() override { return mPlaying; }
  f32 GetLevel() override;
  s32 Open(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) override;
  s32 StopNow() override;
  s32 ApplyVolumePan(f32 volume, f32 pan) override;
  s32 ApplyPitch(s32 hz) override;

  // Runs the voice's own stage chain for `frames` frames (the voices stage calls it).
  void RunChain(u32 frames);
  // Serves the stop countdown after the pass.
  void AfterPass();
  // The stages' work.
  u32 Resample(u32 frames);
  void MixInto(const s16* data, u32 frames);
  void Refill(bool reachedEnd);

  u32 mLoopStart = 0;
  u32 mLength = 0;
  s32 mStopCountdown = -1;
  s32 mEndOfData = 0;
  s32 mStreaming = 0;
  s16 mSavedFrame[2] = {};
  s32 mExternal = 0;
  s16* mpConversion = nullptr;
  s16* mpSource = nullptr;
  u32 mBlockFrames = 512;
  u32 mCapacity = 0;
  u32 mRampFrames = 0;
  s32 mRampCurrent[5] = {};
  s32 mRampStep[5] = {};
  s32 mRampTarget[5] = {};
  u64 mPositionFixed = 0;  // 32.32 source frames
  u64 mStep = 0;           // 32.32 source frames per output frame
  s32 mWasPlaying = 0;
  s32 mPitchHz = 44100;  // what ApplyPitch last received
};

class CSoundI {
 public:
  static constexpr u32 kWorkBytes = 16 * 1024;

  CSoundI() = default;
  virtual ~CSoundI();
  // 1, or 0 when voiceCount <= 0 or an allocation fails.
  virtual s32 Init(COutput* driver, s32 voiceCount, u32 ignored, u32 option);
  virtual void Close();
  virtual CChannel* OpenChannel(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument);
  virtual CChannel* OpenSampleChannel(s32 index, CSampleI* sample, u32 flags);
  virtual CChannel* GetChannel(s32 index);
  virtual s32 FindFreeChannel();
  virtual CDSP* CreateDSP(DspCallback callback, s32 order, std::uintptr_t context);
  virtual s32 DestroyDSP(CDSP* stage);
  virtual CDSP* GetGlobalDSP(s32 which);
  virtual CTimerI* CreateTimerMs(TimerCallback callback, f32 ms, void* argument);
  virtual CTimerI* CreateTimerFrames(TimerCallback callback, s32 frames, void* argument);
  virtual s32 DestroyTimer(CTimerI* timer);
  virtual CSampleI* CreateSample(u32 frames, u32 flags);
  virtual s32 DestroySample(CSampleI* sample);
  virtual s32 Update3D(const CListener3D* listeners, u32 count);
  virtual s32 SetSpeakerMode(s32 code) {
    mSpeakerMode = code;
    return 1;
  }
  virtual s32 GetSpeakerMode() { return mSpeakerMode; }
  virtual s32 SetReverb(s32 type, f32 volume, f32 minimum, f32 rollOff);
  virtual s32 SetReverbPosition(const CListener3D* listener, const QvVector* position);
  virtual s32 GetChannelCount() { return mTableSize; }
  virtual void* GetEmpty() { return mpEmpty; }
  virtual COutput* GetOutput() { return mpDriver; }
  virtual void SetPrintFunction(QvPrintFunction function) { mPrint = function; }
  virtual void SetDebugLevel(s32 level) { mDebugLevel = level; }

  // One mix pass (the mixer thread, lock held).
  void Mix();
  // The voices stage's work for one block.
  void MixVoices(s32* accumulation, u32 frames);
  s32* Accumulation() { return reinterpret_cast<s32*>(mWork); }
  u8* ConversionArea() { return mWork + mBlockFramesForWork * 8; }

  CChannel** mpTable = nullptr;
  CChannel_Software* mpSoftware = nullptr;
  COutput* mpDriver = nullptr;
  void* mpEmpty = nullptr;
  CDSP* mpClearStage = nullptr;
  CDSP* mpVoicesStage = nullptr;
  CDSP* mpOutputStage = nullptr;
  s32* mpMixBuffer = nullptr;
  s32* mpAccumulation = nullptr;
  s32 mInitialised = 0;
  s32 mMixing = 0;
  s32 mTableSize = 0;
  s32 mOutputChannels = 2;
  u32 mOption = 0;
  s32 mSpeakerMode = 0;
  QvPrintFunction mPrint = nullptr;
  s32 mDebugLevel = 1;
  f32 mMixerLoad = 0.0f;
  f32 mReverbVolume = 0.0f;
  f32 mReverbMinDistance = 1.0f;
  f32 mReverbRollOff = 1.0f;
  CDSP* mpDSPHead = nullptr;
  CTimerI* mpTimerHead = nullptr;
  s32 mMasterVolumeSet = 0;
  u32 mBlockFramesForWork = 512;
  alignas(16) u8 mWork[kWorkBytes] = {};
};

// The one sound object (null before CreateZethSoundObject and after its destruction).
extern CSoundI* gpSoundI;
CSoundI* CreateZethSoundObject();
void DestroyZethSoundObject(CSoundI* object);

// The equal-power pan law with the speaker mode (shared by both voice kinds).
struct PanGains {
  f32 left;
  f32 right;
};
PanGains PanLaw(f32 volume, f32 pan, bool centred, s32 speakerMode);
