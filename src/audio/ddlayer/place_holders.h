// Place holders: one sound event of the data layer from its start to its end.
//
// A place holder picks what to play from the sound's entry in the sound map (an element of the
// sound, a sample entry of the element, a volume and pitch), keeps the sound's position and
// parameters, decides whether the sound may take a voice (volume groups, distance, importance),
// starts its sample in the core, follows it to its end and, for lists, plays element after
// element on the same channel. Kinds: single sounds, fire-and-forget (throwaway) sounds, random,
// sequential, shuffled and parameter-selected lists, and sentences. Every kind fits the same
// storage slot of the place-holder list, which owns them; the slot's handle and links belong to
// the list, so constructors never touch them.
//
// Place holders run on the game thread; the channel's callbacks (OnSampleEnd, OnCompleted) run
// under the engine lock on whichever thread reads or stops the channel.
#pragma once

#include "audio/ddlayer/audio_event.h"
#include "audio/ddlayer/map_format.h"
#include "audio/engine/system_config.h"

class CCategoryContainer;
struct PlaceHolderSlot;

namespace PHState {
constexpr u32 kPlaying = 0x1;
constexpr u32 kPersistent = 0x2;
constexpr u32 kLooping = 0x4;
constexpr u32 kNonPositional = 0x8;
constexpr u32 kFinished = 0x10;
constexpr u32 kSilenced = 0x40;
constexpr u32 kRestart = 0x100;
constexpr u32 kSequence = 0x400;
constexpr u32 kOutOfRange = 0x800;
constexpr u32 kPaused = 0x2000;
constexpr u32 kMuted = 0x4000;
constexpr u32 kEmphasis3D = 0x40000;
constexpr u32 kBoost = 0x2000000;
constexpr u32 kFilter = 0x4000000;
}  // namespace PHState

// Place-holder kind codes (GetType).
enum class PlaceHolderType : s32 {
  kBase = 0,
  kParameter = 1,
  kSequence = 2,
  kSingle = 3,
  kRandom = 5,
  kThrowaway = 8,
  kShuffle = 10,
};

struct CListShuffle {
  qvmap::SoundRecord* mpSound = nullptr;
  u32 mPosition = 0;
  u8 mSteps[2] = {1, 2};
  u8 mToggle = 0;
};

struct CListData {
  u32 mCount = 0;
  u32 mPosition = 0;
  QvAudioEventPair* mpPairs = nullptr;
};

struct PlaceHolderExtra {
  u8 mIds[4];
  u8 mValues[4];
  void* mpKindData;
};

// The engine random number: 0-65535 (the seed starts at 0, the mixer's time at start-up).
u32 EngineRandom();
void SeedEngineRandom(u32 seed);

class CAudioPlaceHolder : public CSampleEndCallback, public CCompletedCallback {
 public:
  CAudioPlaceHolder() = default;
  CAudioPlaceHolder(const CAudioPlaceHolder&) = delete;
  CAudioPlaceHolder& operator=(const CAudioPlaceHolder&) = delete;

  void OnSampleEnd(u32 sampleHandle, u32 userData, u32 position) override {}
  void OnCompleted(u32 sampleHandle, u32 userData, u32 reason) override;
  virtual ~CAudioPlaceHolder();
  void Destroy() { this->~CAudioPlaceHolder(); }
  virtual s32 Init(CCategoryContainer* category, qvmap::SoundRecord* sound, const QvAudioEvent& event);
  virtual s32 StartVoice(u32 t) { return 0; }
  virtual s32 StopAndFinish();
  virtual s32 StopVoice();
  virtual s32 Pause();
  virtual s32 Resume();
  virtual f32 UpdateImportance();
  virtual s32 UpdatePosition(const QvVector& position, const QvVector& velocity);
  virtual s32 SetParameter(u32 id, u32 value);
  virtual s32 RefreshVolumePitch();
  virtual s32 NextElement(s32 avoidRepeat);
  virtual qvmap::SampleRecord* PickSample(s32 avoidRepeat);
  virtual s32 GetParameterPercent(u32 which, u32& out);
  virtual s32 PrepareStart(u32 t, SampleInfo& info);
  virtual s32 FillSampleSource(SampleInfo& info);
  virtual PlaceHolderType GetType() { return PlaceHolderType::kBase; }

  void SetVolume127(s32 v);
  void SetVolumePercent(f32 f);
  void SetVolumeScale(f32 f);
  void SetPitch(s32 n) { mPitchSteps = static_cast<s16>(n); }
  void SetPitchRatio(f32 r);
  s32 ApplyVolumePitch();
  s32 SetBoostFilter(f32 boost1, f32 boost2, f32 cutOff, f32 resonance);
  s32 EnableBoost() {
    mState |= PHState::kBoost;
    return 1;
  }
  s32 EnableFilter() {
    mState |= PHState::kFilter;
    return 1;
  }
  f32 GetMaxDistance();
  s32 IsAudible(u32 t);
  s32 CanPlay();
  s32 IsFinished(u32 t);
  void SetImportance(u32 importance);
  u32 PickVolume();
  s32 PickPitch();
  // The slot's handle (0 for a throwaway, which has no slot).
  u32 Handle() const;
  void DropCategory();

  qvmap::SoundRecord* mpSound = nullptr;
  qvmap::ElementRecord* mpElement = nullptr;
  qvmap::SampleRecord* mpSampleEntry = nullptr;
  CCategoryContainer* mpCategory = nullptr;
  QvVector mPosition;
  QvVector mVelocity;
  u32 mEndTime = 0;
  u32 mImportance = 0;
  u32 mSampleHandle = 0;
  CCategoryContainer* mpCategoryRef = nullptr;
  PlaceHolderSlot* mpSlot = nullptr;  // set by the list after construction
  u32 mState = 0;
  u32 mPauseTime = 0;
  s8 mLastElement = -1;
  s8 mLastSample = -1;
  u8 mGroupMask = 0;
  u8 mSpare = 0;
  PlaceHolderExtra* mpExtra = nullptr;
  u8 mVolume = 100;
  u8 mVolumeScale = 100;
  s16 mPitchSteps = 0;
  u32 mBoost[2] = {};
  f32 mFilter[2] = {};

 protected:
  // Sends a SampleInfo to the playing sample; clears the sample handle when the core no longer
  // knows it. The command's result.
  s32 Send(SampleInfo& info);
  PlaceHolderExtra* Extra();
  void UpdateElementIds();
  s32 StartVoiceCommon(u32 t, bool list);
};

class CAudioSingle : public CAudioPlaceHolder {
 public:
  s32 StartVoice(u32 t) override { return StartVoiceCommon(t, false); }
  PlaceHolderType GetType() override { return PlaceHolderType::kSingle; }
};

class CAudioThrowaway : public CAudioSingle {
 public:
  s32 PrepareStart(u32 t, SampleInfo& info) override;
  PlaceHolderType GetType() override { return PlaceHolderType::kThrowaway; }
};

class CLstRandom : public CAudioPlaceHolder {
 public:
  void OnSampleEnd(u32 sampleHandle, u32 userData, u32 position) override;
  s32 StartVoice(u32 t) override { return StartVoiceCommon(t, true); }
  s32 FillSampleSource(SampleInfo& info) override;
  PlaceHolderType GetType() override { return PlaceHolderType::kRandom; }
};

class CLstSntnc : public CLstRandom {
 public:
  explicit CLstSntnc(const QvAudioEvent& event);
  ~CLstSntnc() override;
  s32 NextElement(s32 avoidRepeat) override;
};

class CLstShuffle : public CLstRandom {
 public:
  CLstShuffle();
  ~CLstShuffle() override;
  s32 NextElement(s32 avoidRepeat) override;
  PlaceHolderType GetType() override { return PlaceHolderType::kShuffle; }
  void Shuffle(CListShuffle& list);
};

class CLstSequence : public CLstRandom {
 public:
  s32 NextElement(s32 avoidRepeat) override;
  PlaceHolderType GetType() override { return PlaceHolderType::kSequence; }
  virtual s32 IsAtEnd();
};

class CLstParam : public CLstRandom {
 public:
  s32 SetParameter(u32 id, u32 value) override;
  s32 NextElement(s32 avoidRepeat) override;
  PlaceHolderType GetType() override { return PlaceHolderType::kParameter; }
};

// Bytes of a storage slot: room for any kind.
template <typename... Kinds>
constexpr size_t LargestOf() {
  size_t n = 0;
  ((n = sizeof(Kinds) > n ? sizeof(Kinds) : n), ...);
  return n;
}
constexpr size_t kPlaceHolderBytes =
    LargestOf<CAudioSingle, CAudioThrowaway, CLstRandom, CLstSntnc, CLstShuffle, CLstSequence, CLstParam>();
