#include "core/heap.h"

#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/arena.h"
#include "platform/ee/fatal.h"

namespace {

constexpr int kHeapChannel = 3;
// The console's main memory: the "debug station" figures count what is left of it.
constexpr u32 kMainMemoryBytes = 33554432u;
constexpr u32 kDebugStationLimit = 0x1FFFF000u;
// Smallest heap that holds the four sentinels and one free block with its header.
constexpr u32 kMinimumHeapSize = kHeapOverhead + kHeapHeaderSize;

// The screen flashes between the pair's two colours; only the low 24 bits reach the register.
[[noreturn]] void HeapStop(const char* message, const u32 (&colours)[2]) {
  ee::FatalStop(message, colours[0] & 0x00FFFFFFu, colours[1] & 0x00FFFFFFu);
}

u8* Bytes(CHeapBlock* b) { return reinterpret_cast<u8*>(b); }
const u8* Bytes(const CHeapBlock* b) { return reinterpret_cast<const u8*>(b); }
u32 Address(const void* p) { return ee::PointerToAddr32(p); }

void InitHeader(CHeapBlock* b, u32 size) {
  b->mMagic = kHeapBlockMagic;
  b->mSize = size;
  b->mpNext = nullptr;
  b->mpPrev = nullptr;
}

// Each thread's token for the heap locks: the address of its own variable.
thread_local const char tThreadToken = 0;

using HeapGuard = std::lock_guard<CHeapLock>;

}  // namespace

void CHeapLock::lock() {
  const void* me = &tThreadToken;
  if (mOwner.load(std::memory_order_relaxed) == me) {
    ++mDepth;
    return;
  }
  mMutex.lock();
  mOwner.store(me, std::memory_order_relaxed);
  mDepth = 1;
}

void CHeapLock::unlock() {
  if (--mDepth != 0) return;
  mOwner.store(nullptr, std::memory_order_relaxed);
  mMutex.unlock();
}

constinit cDebugHeap GameSystemHeap(16);
constinit cDebugHeap FileSystemHeap(128);
constinit HeapRegistrySlot HeapRegistry[kHeapRegistrySize] = {};
constinit u32 gHighestHeapEnd = 0;

// ---------------------------------------------------------------------------------------------
// CHeap

CHeap::~CHeap() {
  if (mOwnsMemory) ee::ArenaFree(mpRawMemory);
  mOwnsMemory = 0;
  mpRawMemory = nullptr;
  mpBase = nullptr;
  mpFreeHead = mpFreeTail = mpUsedHead = mpUsedTail = nullptr;
}

u32 CHeap::BlockSizeFor(u32 size) const {
  const u64 a = (static_cast<u64>(size) + kHeapHeaderSize + mAlignMask) & ~static_cast<u64>(mAlignMask);
  // A request too large for a 32-bit block size can never fit; 0 stands for "no block".
  return a > 0xFFFFFFFFu ? 0u : static_cast<u32>(a);
}

int CHeap::Open(u32 size, const char* name) {
  const HeapGuard guard(mLock);
  if (!name) name = "";
  if (mOwnsMemory) {
    DebugChannelPrintf(kHeapChannel, "CHeap::Open : %s already open", name);
    HeapStop("CHeap::Open: heap already open", kHeapOpenStopColours);
  }
  // A heap too small for its sentinels would write its layout past its end.
  if (size < kMinimumHeapSize) size = kMinimumHeapSize;
  const u64 rounded = (static_cast<u64>(size) + mAlignMask) & ~static_cast<u64>(mAlignMask);
  const u64 request = rounded + mAlignMask;
  void* raw = request <= 0xFFFFFFFFu ? ee::ArenaAlloc(static_cast<u32>(request), 16) : nullptr;
  if (!raw) {
    DebugChannelPrintf(kHeapChannel, "HEAP Allocation FAILED for %s (size=%dK)!! \n", name,
                       static_cast<int>((rounded + 1023) / 1024));
    ReportHeaps();
    // Find the largest block the arena would still give, for the report.
    u64 probe = request;
    for (;;) {
      void* test = probe <= 0xFFFFFFFFu ? ee::ArenaAlloc(static_cast<u32>(probe), 16) : nullptr;
      if (test) {
        ee::ArenaFree(test);
        DebugChannelPrintf(kHeapChannel, "\nmalloc Size test suceeded at %d\n", static_cast<int>(probe));
        break;
      }
      DebugChannelPrintf(kHeapChannel, ".");
      if (probe <= 1024) break;  // nothing at all is left; the console would count below zero
      probe -= 1024;
    }
    HeapStop("HEAP Allocation FAILED", kHeapOpenStopColours);
  }
  const u32 mask = mAlignMask;
  u8* base = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(raw) + mask) & ~static_cast<std::uintptr_t>(mask));

  // Counted in physical addresses, as on the console, where main memory starts at 0.
  const u32 end = ee::ToPhysical(base) + static_cast<u32>(rounded);
  if (end > gHighestHeapEnd) gHighestHeapEnd = end;
  if (gHighestHeapEnd > kDebugStationLimit)
    DebugChannelPrintf(kHeapChannel, "WARNING: This BUILD will not run on a Debug Station!\n");
  DebugChannelPrintf(kHeapChannel, "Current heap top : %08X \nDebug Station Memory Left: %fK\n", gHighestHeapEnd,
                     (static_cast<double>(kMainMemoryBytes) - static_cast<double>(gHighestHeapEnd)) / 1024.0);

  mpRawMemory = raw;
  mpBase = base;
  mSize = static_cast<u32>(rounded);
  mOwnsMemory = 1;
  Reset();
  return 1;
}

int CHeap::OpenOnMemory(void* memory, u32 size) {
  const HeapGuard guard(mLock);
  // The headers must sit on the alignment: an unaligned start moves up to it, and the size is cut
  // down to a whole number of alignment units (taking one unit off an unaligned size, as the
  // console does, would leave the tail sentinel off the alignment when the excess is not 0).
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (start + mAlignMask) & ~static_cast<std::uintptr_t>(mAlignMask);
  const u64 skipped = aligned - start;
  size = skipped >= size ? 0u : static_cast<u32>((size - skipped) & ~static_cast<u64>(mAlignMask));
  if (!memory || size < kMinimumHeapSize) {
    // Too small for the sentinels: refused rather than writing past the caller's block.
    DebugChannelPrintf(kHeapChannel, "CHeap::OpenOnMemory : %u bytes is too small for a heap\n", size);
    return 0;
  }
  Address(reinterpret_cast<void*>(aligned + size - 1));  // stops loudly above 4 GB: headers could not link it
  mpRawMemory = nullptr;
  mpBase = reinterpret_cast<u8*>(aligned);
  mSize = size;
  mOwnsMemory = 0;
  Reset();
  return 1;
}

int CHeap::Close() {
  const HeapGuard guard(mLock);
  if (!mOwnsMemory) return 0;
  mOwnsMemory = 0;
  ee::ArenaFree(mpRawMemory);
  mpRawMemory = nullptr;
  // The memory is gone; forget where it was, so a later Alloc fails loudly and a Free returns 0
  // instead of writing into memory that another heap may own by now. Counters stay.
  mpBase = nullptr;
  mpFreeHead = mpFreeTail = mpUsedHead = mpUsedTail = nullptr;
  return 1;
}

void CHeap::Reset() {
  const HeapGuard guard(mLock);
  if (!mpBase) return;
  u8* b = mpBase;
  mpUsedHead = reinterpret_cast<CHeapBlock*>(b);
  mpUsedTail = reinterpret_cast<CHeapBlock*>(b + 16);
  mpFreeHead = reinterpret_cast<CHeapBlock*>(b + 32);
  CHeapBlock* block = reinterpret_cast<CHeapBlock*>(b + 48);
  mpFreeTail = reinterpret_cast<CHeapBlock*>(b + mSize - 16);

  InitHeader(mpUsedHead, 0);
  InitHeader(mpUsedTail, 0);
  InitHeader(mpFreeHead, 0);
  InitHeader(block, mSize - kHeapOverhead);
  InitHeader(mpFreeTail, 0);
  mpUsedHead->mpNext = mpUsedTail;
  mpUsedTail->mpPrev = mpUsedHead;
  mpFreeHead->mpNext = block;
  block->mpPrev = mpFreeHead;
  block->mpNext = mpFreeTail;
  mpFreeTail->mpPrev = block;

  mUsedBytes = 0;
  mTotalAllocated = 0;
  mAllocCount = 0;
  mFreeCount = 0;
  mPeakUsed = 0;
}

namespace {

// A header that is not "BMEM", or a walk longer than the heap has blocks, means the heap's
// memory has been overwritten; the console would wander off through the bad links.
[[noreturn]] void HeapCorrupted(const CHeap& heap, const CHeapBlock* at) {
  DebugChannelPrintf(kHeapChannel, "# HEAP %s CORRUPTED AT %08X\n", heap.HeapName(), Address(at));
  HeapStop("HEAP CORRUPTED", kHeapAllocStopColours);
}

void CheckBlock(const CHeap& heap, const CHeapBlock* b) {
  const u8* p = Bytes(b);
  if (!b || p < heap.mpBase || p + kHeapHeaderSize > heap.mpBase + heap.mSize ||
      (reinterpret_cast<std::uintptr_t>(p) & 15u) != 0 || b->mMagic != kHeapBlockMagic)
    HeapCorrupted(heap, b);
}

u32 WalkLimit(const CHeap& heap) { return heap.mSize / kHeapHeaderSize + 4; }

}  // namespace

void* CHeap::Alloc(u32 size, u32, u32) {
  const HeapGuard guard(mLock);
  void* p = TakeBlock(size);
  if (!p) {
    DebugPrintf("ALLOCATION FAILED %d\n", static_cast<int>(BlockSizeFor(size)));
    PrintFreeSummary();
    HeapStop("ALLOCATION FAILED", kHeapAllocStopColours);
  }
  return p;
}

void* CHeap::TryAlloc(u32 size) {
  const HeapGuard guard(mLock);
  return TakeBlock(size);
}

void* CHeap::TakeBlock(u32 size) {
#if defined(QZ_VALIDATE)
  if (IsOpen() && !Validate()) HeapCorrupted(*this, mpUsedHead);
#endif
  const u32 a = BlockSizeFor(size);
  CHeapBlock* chosen = nullptr;
  if (IsOpen() && a != 0) {
    u32 steps = 0;
    for (CHeapBlock* f = mpFreeTail->mpPrev; f != mpFreeHead; f = f->mpPrev) {
      CheckBlock(*this, f);
      if (++steps > WalkLimit(*this)) HeapCorrupted(*this, f);
      if (f->mSize >= a) {
        chosen = f;
        break;
      }
    }
  }
  if (!chosen) return nullptr;

  CHeapBlock* block;
  const u32 d = chosen->mSize;
  if (d - a > 16) {
    // Cut from the upper end; the lower part keeps its place in the free list.
    chosen->mSize = d - a;
    block = reinterpret_cast<CHeapBlock*>(Bytes(chosen) + (d - a));
    InitHeader(block, a);
  } else {
    // The rest would be too small to be a block of its own: hand the whole block out.
    block = chosen;
    CHeapBlock* prev = block->mpPrev;
    CHeapBlock* next = block->mpNext;
    prev->mpNext = next;
    next->mpPrev = prev;
    block->mpNext = nullptr;
    block->mpPrev = nullptr;
  }

  CHeapBlock* first = mpUsedHead->mpNext;
  block->mpNext = first;
  block->mpPrev = mpUsedHead;
  first->mpPrev = block;
  mpUsedHead->mpNext = block;

  mUsedBytes += block->mSize;
  mTotalAllocated += block->mSize;
  mAllocCount += 1;
  if (mUsedBytes > mPeakUsed) mPeakUsed = mUsedBytes;
  return Bytes(block) + kHeapHeaderSize;
}

int CHeap::Free(void* p) {
  const HeapGuard guard(mLock);
  if (!p || !IsOpen()) return 0;
#if defined(QZ_VALIDATE)
  if (!Validate()) HeapCorrupted(*this, mpUsedHead);
#endif
  // Compare addresses only: p may point anywhere, and nothing is read at p - 16 until that
  // header is known to be on the used list.
  const std::uintptr_t target = reinterpret_cast<std::uintptr_t>(p) - kHeapHeaderSize;
  CHeapBlock* h = nullptr;
  u32 steps = 0;
  for (CHeapBlock* u = mpUsedHead->mpNext; u != mpUsedTail; u = u->mpNext) {
    CheckBlock(*this, u);
    if (++steps > WalkLimit(*this)) HeapCorrupted(*this, u);
    if (reinterpret_cast<std::uintptr_t>(u) == target) {
      h = u;
      break;
    }
  }
  if (!h) return 0;

  // The free block below h: f < h < f.next, walking up from the head sentinel.
  CHeapBlock* f = mpFreeHead;
  steps = 0;
  while (!(Address(f) < Address(h) && Address(h) < Address(f->mpNext))) {
    f = f->mpNext;
    if (f == mpFreeTail) return 0;  // cannot happen: the tail sentinel lies above every block
    CheckBlock(*this, f);
    if (++steps > WalkLimit(*this)) HeapCorrupted(*this, f);
  }

  CHeapBlock* prev = h->mpPrev;
  CHeapBlock* next = h->mpNext;
  prev->mpNext = next;
  next->mpPrev = prev;
  h->mpNext = nullptr;
  h->mpPrev = nullptr;

  mUsedBytes -= h->mSize;
  mFreeCount += 1;

  CHeapBlock* merged;
  if (f != mpFreeHead && Bytes(f) + f->mSize == Bytes(h)) {
    f->mSize += h->mSize;
    merged = f;
  } else {
    CHeapBlock* after = f->mpNext;
    h->mpNext = after;
    h->mpPrev = f;
    after->mpPrev = h;
    f->mpNext = h;
    merged = h;
  }
  CHeapBlock* upper = merged->mpNext;
  if (upper != mpFreeTail && Bytes(merged) + merged->mSize == Bytes(upper)) {
    merged->mSize += upper->mSize;
    CHeapBlock* beyond = upper->mpNext;
    merged->mpNext = beyond;
    beyond->mpPrev = merged;
  }
  return 1;
}

u32 CHeap::LargestFreeBlock() const {
  const HeapGuard guard(mLock);
  u32 largest = 0;
  if (!IsOpen()) return 0;
  for (const CHeapBlock* f = mpFreeHead->mpNext; f != mpFreeTail; f = f->mpNext)
    if (f->mSize > largest) largest = f->mSize;
  return largest;
}

u32 CHeap::TotalFreeBytes() const {
  const HeapGuard guard(mLock);
  u32 total = 0;
  if (!IsOpen()) return 0;
  for (const CHeapBlock* f = mpFreeHead->mpNext; f != mpFreeTail; f = f->mpNext) total += f->mSize;
  return total;
}

int CHeap::FreeBlockCount() const {
  const HeapGuard guard(mLock);
  int count = 0;
  if (!IsOpen()) return 0;
  for (const CHeapBlock* f = mpFreeHead->mpNext; f != mpFreeTail; f = f->mpNext) ++count;
  return count;
}

int CHeap::UsedBlockCount() const {
  const HeapGuard guard(mLock);
  int count = 0;
  if (!IsOpen()) return 0;
  for (const CHeapBlock* u = mpUsedHead->mpNext; u != mpUsedTail; u = u->mpNext) ++count;
  return count;
}

void CHeap::PrintFreeSummary() const {
  DebugPrintf("LARGEST FREE BLOCK\t%u\n", LargestFreeBlock());
  DebugPrintf("TOTAL FREE MEMORY\t%u\n", TotalFreeBytes());
}

bool CHeap::Validate() const {
  const HeapGuard guard(mLock);
  if (!IsOpen()) return true;
  const u8* lo = mpBase;
  const u8* hi = mpBase + mSize;
  const u32 limit = WalkLimit(*this);
  auto good = [&](const CHeapBlock* b) {
    const u8* p = Bytes(b);
    return b && p >= lo && p + kHeapHeaderSize <= hi && b->mMagic == kHeapBlockMagic;
  };
  if (!good(mpFreeHead) || !good(mpFreeTail) || !good(mpUsedHead) || !good(mpUsedTail)) return false;

  u64 freeBytes = 0;
  u32 steps = 0;
  const CHeapBlock* prev = mpFreeHead;
  for (const CHeapBlock* f = mpFreeHead->mpNext;; f = f->mpNext) {
    if (!good(f) || f->mpPrev.Get() != prev || ++steps > limit) return false;
    if (f == mpFreeTail) break;
    if (f <= prev || f->mSize < kHeapHeaderSize || Bytes(f) + f->mSize > Bytes(mpFreeTail)) return false;
    // Two touching free blocks must have been merged.
    if (prev != mpFreeHead && Bytes(prev) + prev->mSize == Bytes(f)) return false;
    freeBytes += f->mSize;
    prev = f;
  }
  u64 usedBytes = 0;
  steps = 0;
  prev = mpUsedHead;
  for (const CHeapBlock* u = mpUsedHead->mpNext;; u = u->mpNext) {
    if (!good(u) || u->mpPrev.Get() != prev || ++steps > limit) return false;
    if (u == mpUsedTail) break;
    if (u->mSize < kHeapHeaderSize || Bytes(u) + u->mSize > Bytes(mpFreeTail)) return false;
    usedBytes += u->mSize;
    prev = u;
  }
  // Every byte belongs to one block: the blocks and the four sentinels make up the heap.
  return usedBytes == mUsedBytes && freeBytes + usedBytes + kHeapOverhead == mSize;
}

// ---------------------------------------------------------------------------------------------
// cDebugHeap

cDebugHeap::~cDebugHeap() {
  // A heap destroyed while registered would leave the table a dangling pointer.
  for (auto& slot : HeapRegistry)
    if (slot.mInUse && slot.mpHeap == this) slot.mInUse = 0;
}

void cDebugHeap::SetName(const char* name) {
  std::memset(mName, 0, sizeof mName);
  if (name) std::strncpy(mName, name, kNameSize - 1);
}

int cDebugHeap::Open(u32 size, const char* name) {
  mOpened = 1;
  SetName(name);
  RegisterHeap(this);
  return CHeap::Open(size, name);
}

int cDebugHeap::Close() {
  UnregisterHeap(this);
  return CHeap::Close();
}

// ---------------------------------------------------------------------------------------------
// The registry

void RegisterHeap(CHeap* heap) {
  for (auto& slot : HeapRegistry) {
    if (slot.mInUse) continue;
    slot.mpHeap = heap;
    slot.mInUse = 1;
    return;
  }
}

void UnregisterHeap(CHeap* heap) {
  for (auto& slot : HeapRegistry) {
    if (!slot.mInUse || slot.mpHeap != heap) continue;
    slot.mInUse = 0;  // the pointer stays in the slot
    return;
  }
}

void CloseAllHeaps() {
  for (auto& slot : HeapRegistry)
    if (slot.mInUse && slot.mpHeap && slot.mpHeap->mOwnsMemory) slot.mpHeap->Close();
}

void CheckHeap(CHeap*) {}

void ResetHeapRegistry() {
  for (auto& slot : HeapRegistry) slot = {};
  gHighestHeapEnd = 0;
}

void ReportHeaps() {
  static const char kRule[] = "+------------------------+----------+----------+-----------------+\n";
  DebugChannelPrintf(kHeapChannel, "\n");
  DebugChannelPrintf(kHeapChannel, "%s", kRule);
  DebugChannelPrintf(kHeapChannel, "| Heap                   | Size     | Used     | Address         |\n");
  DebugChannelPrintf(kHeapChannel, "%s", kRule);
  u32 totalSize = 0;
  u32 totalPeak = 0;
  u32 lowest = 0xFFFFFFFFu;
  u32 highest = 0;
  for (const auto& slot : HeapRegistry) {
    if (!slot.mInUse || !slot.mpHeap) continue;
    const CHeap& heap = *slot.mpHeap;
    const u32 base = heap.mpBase ? Address(heap.mpBase) : 0;
    const u32 end = base + heap.mSize;
    DebugChannelPrintf(kHeapChannel, "|%24s|%10d|%10d|%08X-%08X|\n", heap.HeapName(), static_cast<int>(heap.mSize),
                       static_cast<int>(heap.mPeakUsed), base, end);
    totalSize += heap.mSize;
    totalPeak += heap.mPeakUsed;
    if (base < lowest) lowest = base;
    if (end > highest) highest = end;
  }
  DebugChannelPrintf(kHeapChannel, "%s", kRule);
  DebugChannelPrintf(kHeapChannel, "|                 TOTALS |%10d|%10d|%08X-%08X|\n", static_cast<int>(totalSize),
                     static_cast<int>(totalPeak), lowest, highest);
  DebugChannelPrintf(kHeapChannel, "%s", kRule);
}
