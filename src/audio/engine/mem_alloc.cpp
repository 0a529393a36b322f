/*
 * Carves one block of memory into a free list and a used list, and layers a tracked, named
 * allocator on top. MemAllocInit must format the heap before AudioAlloc can succeed. From then on
 * EngineAlloc takes blocks from gAudioHeap and records them in gTracker, and EngineFree looks a
 * pointer up in gTracker before handing its block back. The heap does no locking itself; the
 * engine functions require the audio lock, and the Guarded entries take it first. MemAllocReport
 * ends the cycle by listing what is still tracked and destroying the heap.
 */
#include "audio/engine/mem_alloc.h"

#include <cstdio>
#include <cstring>

#include "audio/engine/text.h"

namespace {

constexpr char kQvSource[] = "shared/Engine/Dev/MemAlloc/MemAlloc";

struct CMemAllocTracker {
  u32 mPeak = 0;
  AudioAllocHeader* mLive[kMaxTrackedAllocations] = {};
  u32 mTotal = 0;
};

CMemAllocTracker gTracker;
// Set while EngineAlloc or EngineFree runs, so that the asserts catch one being entered from
// inside the other. Each return path after it is set has to clear it.
s32 gInAllocator = 0;

AudioBlockHeader* At(u8* p) { return reinterpret_cast<AudioBlockHeader*>(p); }

void MakeBlock(AudioBlockHeader* b, u32 size) {
  b->mMarker = kAudioHeapMarker;
  b->mSize = size;
  b->mpNext = nullptr;
  b->mpPrev = nullptr;
}

void Link(AudioBlockHeader* a, AudioBlockHeader* b) {
  a->mpNext = b;
  b->mpPrev = a;
}

void Unlink(AudioBlockHeader* b) {
  Link(b->mpPrev, b->mpNext);
  b->mpNext = nullptr;
  b->mpPrev = nullptr;
}

bool BelowFourGigabytes(const void* p, u32 size) { return reinterpret_cast<std::uintptr_t>(p) + size <= 0xFFFFFFFFull; }

void* EngineAlloc(u32 bytes, const char* name);
void EngineFree(void* p);

}  // namespace

CAudioHeap gAudioHeap(4);
AudioAllocFunction AudioAlloc = EngineAlloc;
AudioFreeFunction AudioFree = EngineFree;

// Lays out, from the aligned start: used head, used tail, free head, one free block, and the free
// tail in the last 16 bytes. With 1008 usable bytes the free block gets 1008 - 64 = 944. The
// sentinels have size 0 and let Link and Unlink work without null checks at the list ends.
s32 CAudioHeap::Format(u8* memory, u32 usable) {
  u8* start =
      reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(memory) + mAlignMask) & ~std::uintptr_t{mAlignMask});
  mpUsedHead = At(start);
  mpUsedTail = At(start + 16);
  mpFreeHead = At(start + 32);
  AudioBlockHeader* block = At(start + 48);
  mpFreeTail = At(start + usable - 16);
  MakeBlock(mpUsedHead, 0);
  MakeBlock(mpUsedTail, 0);
  MakeBlock(mpFreeHead, 0);
  MakeBlock(mpFreeTail, 0);
  MakeBlock(block, usable - 64);
  Link(mpUsedHead, mpUsedTail);
  Link(mpFreeHead, block);
  Link(block, mpFreeTail);
  mFreeBytes = mInitialFreeBytes = block->mSize - 16;
  mTotalRequested = mAllocCount = mFreeCount = mPeakUsed = 0;
  return 1;
}

s32 CAudioHeap::InitWithMemory(void* memory, u32 size) {
  // With a mask of 15 the minimum is 141 bytes. Format may move the start up by as much as the
  // mask, so the usable size below gives those bytes up first: 1024 becomes 1008.
  if (mpBase || !memory || size < 3 * mAlignMask + 96) return 0;
  if (!BelowFourGigabytes(memory, size)) return 0;
  mpBase = static_cast<u8*>(memory);
  mOwnsMemory = 0;
  return Format(mpBase, (size - mAlignMask - 1) & ~mAlignMask);
}

s32 CAudioHeap::Create(u32 size) {
  if (mpBase) return 0;
  size = (size + mAlignMask) & ~mAlignMask;
  u8* memory = new (std::nothrow) u8[size + mAlignMask];
  if (!memory) return 0;
  if (!BelowFourGigabytes(memory, size + mAlignMask) || size < 3 * mAlignMask + 96) {
    delete[] memory;
    return 0;
  }
  // Keeps the address as new returned it, not the aligned start, because Destroy passes it to
  // delete[].
  mpBase = memory;
  mOwnsMemory = 1;
  return Format(memory, size);
}

// Searches the free list from its tail, so the fitting block at the highest address wins. The size
// needed includes the 16-byte block header and is rounded up: 100 bytes take 128. The sum is made
// in 64 bits so that a huge request fails instead of wrapping to a small one.
void* CAudioHeap::Alloc(u32 bytes) {
  if (!mpBase) return nullptr;
  const u64 need64 = (static_cast<u64>(bytes) + 16 + mAlignMask) & ~u64{mAlignMask};
  if (need64 > 0xFFFFFFFFull) return nullptr;
  const u32 need = static_cast<u32>(need64);
  AudioBlockHeader* block = mpFreeTail->mpPrev;
  while (block != mpFreeHead && block->mSize < need) block = block->mpPrev;
  if (block == mpFreeHead) return nullptr;
  // A remainder of 16 bytes or less could hold a header but no data, so the whole block is given
  // out. It keeps its full mSize, and Free later adds the same amount back.
  if (block->mSize - need <= 16) {
    Unlink(block);
  } else {
    // The top of the block is cut off, so the lower part stays in the free list with its links
    // untouched. Taking 128 from 944 leaves 816, and the new block starts 816 bytes above the old
    // header.
    block->mSize -= need;
    block = At(reinterpret_cast<u8*>(block) + block->mSize);
    MakeBlock(block, need);
  }
  AudioBlockHeader* first = mpUsedHead->mpNext;
  Link(mpUsedHead, block);
  Link(block, first);
  mFreeBytes -= block->mSize;
  mTotalRequested += bytes;
  ++mAllocCount;
  if (mInitialFreeBytes - mFreeBytes > mPeakUsed) mPeakUsed = mInitialFreeBytes - mFreeBytes;
  return block + 1;
}

// Puts the block back in address order, which is what lets neighbours be found and merged by
// comparing addresses. The loop stops at the free block just below it, or at the head sentinel if
// there is none.
void CAudioHeap::Free(void* p) {
  if (!mpBase || !p) return;
  QV_ASSERT(mpUsedHead->mMarker == kAudioHeapMarker, "");
  AudioBlockHeader* block = static_cast<AudioBlockHeader*>(p) - 1;
  Unlink(block);
  AudioBlockHeader* a = mpFreeHead;
  while (a->mpNext != mpFreeTail && !(a < block && block < a->mpNext.Get())) a = a->mpNext;
  mFreeBytes += block->mSize;
  ++mFreeCount;
  AudioBlockHeader* next = a->mpNext;
  if (a != mpFreeHead && reinterpret_cast<u8*>(a) + a->mSize == reinterpret_cast<u8*>(block)) {
    a->mSize += block->mSize;
    block = a;
  } else {
    Link(a, block);
    Link(block, next);
  }
  next = block->mpNext;
  // The tail has to be excluded: the topmost block ends exactly where the tail sentinel starts, so
  // the address test alone would absorb the sentinel and break the list.
  if (next != mpFreeTail && reinterpret_cast<u8*>(block) + block->mSize == reinterpret_cast<u8*>(next)) {
    block->mSize += next->mSize;
    Link(block, next->mpNext);
  }
}

void CAudioHeap::Destroy() {
  if (mOwnsMemory) delete[] mpBase;
  mpBase = nullptr;
  mOwnsMemory = 0;
  mpFreeHead = mpFreeTail = mpUsedHead = mpUsedTail = nullptr;
}

AudioBlockHeader* CAudioHeap::Begin() const {
  if (!mpBase) return nullptr;
  AudioBlockHeader* b = mpUsedHead->mpNext;
  return b == mpUsedTail ? nullptr : b;
}

AudioBlockHeader* CAudioHeap::Next(AudioBlockHeader* block) const {
  AudioBlockHeader* b = block->mpNext;
  return b == mpUsedTail ? nullptr : b;
}

namespace {

u32 LiveBlocks() { return gAudioHeap.mAllocCount - gAudioHeap.mFreeCount; }
u32 UsedBytes() { return gAudioHeap.mInitialFreeBytes - gAudioHeap.mFreeBytes; }

// Compares addresses without reading through the pointer, so EngineFree can test an unknown
// pointer before it touches the header.
bool Untrack(AudioAllocHeader* header) {
  for (auto& slot : gTracker.mLive) {
    if (slot == header) {
      slot = nullptr;
      return true;
    }
  }
  return false;
}

// A pointer that the heap handed out: its block lies on the used list.
bool IsHeapBlock(void* header) {
  for (AudioBlockHeader* b = gAudioHeap.Begin(); b; b = gAudioHeap.Next(b))
    if (CAudioHeap::BlockData(b) == header) return true;
  return false;
}

// The caller's data starts 64 bytes into the heap block: 16 for the block header and 48 for the
// allocation header. A request for 100 bytes stores 148 in mSize and takes 176 from the heap. A
// failure prints, asserts and returns null.
void* EngineAlloc(u32 bytes, const char* name) {
  RequireAudioLock();
  QV_ASSERT(!gInAllocator, "");
  gInAllocator = 1;
  const u64 size64 = static_cast<u64>(bytes) + kAllocHeaderSize;
  const u32 size = size64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(size64);
  auto* header = size64 > 0xFFFFFFF0ull ? nullptr : static_cast<AudioAllocHeader*>(gAudioHeap.Alloc(size));
  if (!header) {
    gQvPrint("AudioAlloc() : ERROR Couldnt allocate %d bytes for \"%s\"\n", static_cast<s32>(size), name ? name : "");
    QV_ASSERT(false, "AudioAlloc() : Allocation Failed!");
    gInAllocator = 0;
    return nullptr;
  }
  bool tracked = false;
  for (auto& slot : gTracker.mLive) {
    if (!slot) {
      slot = header;
      tracked = true;
      break;
    }
  }
  QV_ASSERT(tracked, "");
  if (UsedBytes() > gTracker.mPeak) gTracker.mPeak = UsedBytes();
  header->mSize = size;
  std::memset(header->mName, 0, sizeof header->mName);
  CopyText(header->mName, kAllocNameSize, name);
  u8* data = reinterpret_cast<u8*>(header) + kAllocHeaderSize;
  DebugPrinter(2)("AudioAlloc()\t:  %d bytes at %x,\t used %d[max %d],\t +%s(%d)\n", static_cast<s32>(size),
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(data)), UsedBytes(), gAudioHeap.mPeakUsed,
                  header->mName, LiveBlocks());
  QV_ASSERT(gInAllocator, "");
  gInAllocator = 0;
  return data;
}

void EngineFree(void* p) {
  if (!p) return;
  RequireAudioLock();
  QV_ASSERT(!gInAllocator, "");
  gInAllocator = 1;
  auto* header = reinterpret_cast<AudioAllocHeader*>(static_cast<u8*>(p) - kAllocHeaderSize);
  if (!Untrack(header)) {
    DebugPrinter(2)("AudioFree() : WARNING Tried to free unknown pointer! (%p)\n", static_cast<void*>(header));
    QV_ASSERT(false, "AudioFree() - failed");
    // A block made while the table was full is still a heap block and is freed; anything else
    // must not reach the heap.
    if (!IsHeapBlock(header)) {
      gInAllocator = 0;
      return;
    }
  }
  const s32 size = static_cast<s32>(header->mSize);
  gAudioHeap.Free(header);
  DebugPrinter(2)("AudioFree() \t: %d bytes at %x,\t used %d,\t -%s(%d)\n", -size,
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)), UsedBytes(), header->mName, LiveBlocks());
  QV_ASSERT(gInAllocator, "");
  gInAllocator = 0;
}

}  // namespace

// A null block makes the heap allocate its own memory. mTotal keeps the size asked for, which is
// slightly more or less than what the heap can hand out.
s32 MemAllocInit(void* block, u32 size) {
  gTracker.mTotal = size;
  for (auto& slot : gTracker.mLive) slot = nullptr;
  gTracker.mPeak = 0;
  const s32 ok = block ? gAudioHeap.InitWithMemory(block, size) : gAudioHeap.Create(size);
  QV_ASSERT(ok, "");
  return ok ? 1 : 0;
}

void* AudioAllocGuarded(u32 bytes, const char* name) {
  AUDIO_GUARD();
  return AudioAlloc(bytes, name);
}

void AudioFreeGuarded(void* p) {
  AUDIO_GUARD();
  AudioFree(p);
}

// Clears each slot as it is listed, then destroys the heap, so pointers from AudioAlloc are dead
// afterwards.
void MemAllocReport() {
  char line[160];
  std::snprintf(line, sizeof line, "Internal Audio allocs : %d frees : %d total : %d max : %d\n",
                gAudioHeap.mAllocCount, gAudioHeap.mFreeCount, gAudioHeap.mTotalRequested, gTracker.mPeak);
  gQvPrint("%s", line);
  for (u32 i = 0; i < kMaxTrackedAllocations; ++i) {
    if (!gTracker.mLive[i]) continue;
    DebugPrinter(2)("%d left allocated ", i);
    DebugPrinter(2)("%s", gTracker.mLive[i]->mName);
    DebugPrinter(2)("\n");
    gTracker.mLive[i] = nullptr;
  }
  gAudioHeap.Destroy();
}

u32 MemAllocGetTotal() { return gTracker.mTotal; }
// The heap's counters outlive Destroy, hence the check that it is still formatted.
u32 MemAllocGetUsed() { return gAudioHeap.IsFormatted() ? UsedBytes() : 0; }
u32 MemAllocGetPeak() { return gTracker.mPeak; }

u32 MemAllocLiveCount() {
  u32 n = 0;
  for (auto* slot : gTracker.mLive) n += slot != nullptr;
  return n;
}

// Finds the used block covering a fraction of the total, measured from the free head. With a total
// of 1024, a 128-byte block 832 bytes above that origin covers 0.8125 to 0.9375. The text needs
// room for up to 47 bytes and is left alone when 0 is returned.
s32 MemAllocDescribeAt(char* text, f32 fraction) {
  // Written as a negated range test so that a NaN fraction is refused too.
  if (!text || !(fraction >= 0.0f && fraction <= 1.0f) || gTracker.mTotal == 0) return 0;
  const f32 total = static_cast<f32>(gTracker.mTotal);
  const u8* origin = reinterpret_cast<const u8*>(gAudioHeap.FreeHead());
  for (AudioBlockHeader* b = gAudioHeap.Begin(); b; b = gAudioHeap.Next(b)) {
    const f32 low = static_cast<f32>(reinterpret_cast<const u8*>(b) - origin) / total;
    const f32 high = low + static_cast<f32>(b->mSize) / total;
    if (fraction < low || fraction > high) continue;
    auto* header = static_cast<AudioAllocHeader*>(CAudioHeap::BlockData(b));
    // One byte longer than the stored name, so the copy is terminated even when all 32 bytes are
    // in use.
    char name[kAllocNameSize + 1] = {};
    std::memcpy(name, header->mName, kAllocNameSize);
    std::sprintf(text, "%d : %s", static_cast<s32>(b->mSize), name);
    return 1;
  }
  return 0;
}
