// The engine's memory: one block handed over at start-up, formatted as a first-fit heap of marked
// blocks (CAudioHeap), and the engine allocator on top of it.
//
// AudioAlloc gives out memory after a 48-byte header holding the size and a name (the class or
// member it is for), lists every live allocation for the leak report, logs each allocation and
// free on debug channel 2, and must be called with the engine lock held (AudioAllocGuarded takes
// it). Engine objects are constructed in place in such memory and destroyed by running their
// destructor and then AudioFree (AudioDelete), never through delete.
//
// The heap keeps its block links in 32-bit fields, as the console's: its memory must lie below
// 4 GB (the game's block comes from GameSystemHeap in the arena; tests use the arena too).
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "audio/engine/audio_lock.h"
#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

constexpr u32 kAudioHeapMarker = 0x4D454D42;  // "BMEM"
constexpr u32 kAllocHeaderSize = 48;
constexpr u32 kAllocNameSize = 32;
constexpr u32 kMaxTrackedAllocations = 1024;

struct AudioBlockHeader {
  u32 mMarker;
  u32 mSize;  // header included; 0 for the list sentinels
  Addr32<AudioBlockHeader> mpNext;
  Addr32<AudioBlockHeader> mpPrev;
};
static_assert(sizeof(AudioBlockHeader) == 16);

struct AudioAllocHeader {
  u32 mSize;  // bytes requested + 48
  u8 mUnused[12];
  char mName[kAllocNameSize];
};
static_assert(sizeof(AudioAllocHeader) == kAllocHeaderSize);

class CAudioHeap {
 public:
  explicit CAudioHeap(u32 alignmentBits = 4) : mAlignMask((1u << alignmentBits) - 1u) {}
  // Formats caller memory; 0 when already formatted or smaller than 3 x mask + 96 bytes.
  s32 InitWithMemory(void* memory, u32 size);
  // Formats memory of its own from the game's heap; 0 when already formatted or refused.
  s32 Create(u32 size);
  void* Alloc(u32 bytes);
  void Free(void* p);
  void Destroy();
  bool IsFormatted() const { return mpBase != nullptr; }

  // Used-list walk, newest first: Begin, then Next until null.
  AudioBlockHeader* Begin() const;
  AudioBlockHeader* Next(AudioBlockHeader* block) const;
  static u32 BlockSize(const AudioBlockHeader* block) { return block->mSize; }
  static void* BlockData(AudioBlockHeader* block) { return block + 1; }
  AudioBlockHeader* FreeHead() const { return mpFreeHead; }

  u32 mFreeBytes = 0;
  u32 mInitialFreeBytes = 0;
  u32 mTotalRequested = 0;
  u32 mAllocCount = 0;
  u32 mFreeCount = 0;
  u32 mPeakUsed = 0;
  u32 mAlignMask;
  u8* mpBase = nullptr;
  s32 mOwnsMemory = 0;
  AudioBlockHeader* mpFreeHead = nullptr;
  AudioBlockHeader* mpFreeTail = nullptr;
  AudioBlockHeader* mpUsedHead = nullptr;
  AudioBlockHeader* mpUsedTail = nullptr;

 private:
  s32 Format(u8* memory, u32 usable);
};

extern CAudioHeap gAudioHeap;

s32 MemAllocInit(void* block, u32 size);
using AudioAllocFunction = void* (*)(u32 bytes, const char* name);
using AudioFreeFunction = void (*)(void* p);
// The engine allocator, reached through these pointers by the whole engine.
extern AudioAllocFunction AudioAlloc;
extern AudioFreeFunction AudioFree;
void* AudioAllocGuarded(u32 bytes, const char* name);
void AudioFreeGuarded(void* p);
void MemAllocReport();
u32 MemAllocGetTotal();
u32 MemAllocGetUsed();
u32 MemAllocGetPeak();
s32 MemAllocDescribeAt(char* text, f32 fraction);
// Live allocations (for tests and the leak report).
u32 MemAllocLiveCount();

// Allocates with AudioAlloc and constructs in place; null when the allocation failed.
template <typename T, typename... Args>
T* AudioNew(const char* name, Args&&... args) {
  static_assert(alignof(T) <= 16, "the audio heap aligns its blocks to 16 bytes");
  void* p = AudioAlloc(static_cast<u32>(sizeof(T)), name);
  return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// The start of an object's allocation (the most derived object).
template <typename T>
void* AudioObjectStart(T* object) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<void*>(object);
  } else {
    return static_cast<void*>(object);
  }
}

// Runs the destructor without freeing, then frees the memory; inside a guarded entry.
template <typename T>
void AudioDelete(T* object) {
  if (!object) return;
  void* memory = AudioObjectStart(object);
  {
    CAudioGuard guard("shared/Engine/Inc/MemAlloc", __LINE__);
    object->~T();
  }
  AudioFreeGuarded(memory);
}

// Destroys and frees an object the caller holds the lock for.
template <typename T>
void AudioDestroy(T* object) {
  if (!object) return;
  void* memory = AudioObjectStart(object);
  object->~T();
  AudioFree(memory);
}

// Arrays with a 16-byte header holding the count.
template <typename T>
T* AudioNewArray(u32 count, const char* name, AudioAllocFunction allocate) {
  u8* p = static_cast<u8*>(allocate(16 + count * static_cast<u32>(sizeof(T)), name));
  if (!p) return nullptr;
  *reinterpret_cast<u32*>(p) = count;
  T* elements = reinterpret_cast<T*>(p + 16);
  for (u32 i = 0; i < count; ++i) new (elements + i) T();
  return elements;
}

template <typename T>
void AudioDeleteArray(T* elements, AudioFreeFunction release) {
  if (!elements) return;
  u8* p = reinterpret_cast<u8*>(elements) - 16;
  const u32 count = *reinterpret_cast<u32*>(p);
  for (u32 i = 0; i < count; ++i) elements[i].~T();
  release(p);
}
