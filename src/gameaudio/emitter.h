// Sound emitters: the base class, the description that names one, and the shared helpers.
//
// An emitter is one self-contained source of game sound (a car's engine, the pit crews, the
// crowd, the commentary, a swish point). Nobody creates one directly: a sender asks for it with
// CREATE_SOUND_EMITTER and an EmitterDesc and removes it with DESTROY_SOUND_EMITTER and the same
// description; the audio module's registry (audio_main.h) builds, activates, updates and
// destroys it. Emitter objects live in AudioHeap (their class allocation operators).
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct AmbienceRecord;

namespace GameAudio {

enum EmitterKind : s32 {
  EMITTER_FOCUS_CAR = 0,
  EMITTER_NEAR_CAR = 1,
  EMITTER_FRONTEND = 2,
  EMITTER_COMMENTARY = 3,
  EMITTER_CRASH = 4,
  EMITTER_PITS = 5,
  EMITTER_CROWD = 6,
  EMITTER_SWISH = 7,
  EMITTER_BIRDS = 8,
  EMITTER_TRAFFIC = 9,
  EMITTER_WAVES = 10,
  EMITTER_REVERB = 13,
};
constexpr s32 kEmitterKindCount = 14;

// The payload of CREATE_SOUND_EMITTER and DESTROY_SOUND_EMITTER: sixteen 32-bit words on the
// console. No file or hardware reads it, so the two ambience pointers are host pointers; the
// words before them keep their offsets.
struct EmitterDesc {
  s32 mReserved0[8] = {};
  s32 mEmitterKind = 0;
  s32 mCarIndex = 0;
  s32 mReserved1[2] = {};
  const AmbienceRecord* mpAmbienceBegin = nullptr;
  const AmbienceRecord* mpAmbienceEnd = nullptr;
  s32 mReserved2[2] = {};
};
static_assert(offsetof(EmitterDesc, mEmitterKind) == 32);
static_assert(offsetof(EmitterDesc, mCarIndex) == 36);
static_assert(offsetof(EmitterDesc, mpAmbienceBegin) == 48);

inline EmitterDesc MakeDesc(s32 kind, s32 car = 0) {
  EmitterDesc d;
  d.mEmitterKind = kind;
  d.mCarIndex = car;
  return d;
}

// The log text of a kind in the duplicate message ("(focus car)\n" ...); "" for kinds without.
const char* EmitterKindText(s32 kind);

class CEmitter {
 public:
  CEmitter() = default;
  virtual ~CEmitter() = default;
  CEmitter(const CEmitter&) = delete;
  CEmitter& operator=(const CEmitter&) = delete;

  // Starts the sounds and subscriptions; nonzero on success.
  virtual s32 Activate() = 0;
  // One audio tick; harmless while inactive.
  virtual void Update() = 0;
  virtual void Deactivate() = 0;
  virtual void DebugDraw() {}
  virtual s32 IsKind(const EmitterDesc& desc) = 0;

  // Emitter objects come from AudioHeap.
  static void* operator new(std::size_t size);
  static void operator delete(void* block);
};

// Emitters built by kind with their constructor's argument; null for kinds without a class.
CEmitter* ConstructEmitter(const EmitterDesc& desc, s32 language);

// Stops the handle's sound (while the audio system is active) and clears it.
void StopSound(u32& handle);
// Starts a sample at the origin when the handle is 0 and the audio system is active.
void PlaySample(u32& handle, u32 category, u32 sample);
// The audio engine body's play of one sample at a position, flags 0; `handle` is the sound the
// new one may replace. Without a body the handle comes back.
u32 PlayAt(u32 handle, u32 category, u32 sample, const f32* position);
// Moves a playing sound; 0 once it has ended.
u32 MoveSound(u32 handle, const f32* position, const f32* velocity);
// Per-handle commands.
void SetHandleVolume(u32 handle, s32 volume);
void SetHandleVolumeScale(u32 handle, f32 scale);
u32 SetParameter(u32 handle, u32 parameter, u32 value);

// Prints the assertion lines of game audio ("AUDIO ASSERT !!! ..." and "%s(%d) : %s").
void AudioAssert(const char* source, s32 line, const char* text);

// Piecewise-linear lookup: entry x / step, interpolated towards the next; the last entry at or
// past the table's end.
f32 InterpolateTable(s32 x, const f32* table, s32 step, s32 entries);

}  // namespace GameAudio
