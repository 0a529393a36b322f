// Heaps: every module takes its memory from a named heap of its own.
//
// A CHeap is a block of memory reserved once (from the console's main memory, the arena) and
// carved by a first-fit allocator into blocks that each start with a 16-byte "BMEM" header. The
// header keeps 32-bit links, as on the console, so heap memory must lie below 4 GB (the arena).
// Blocks are taken first fit from the top of the heap and merged with their free neighbours on
// every free. Layout after a reset (base B, size S): used head and tail sentinels at B and B + 16,
// the free head sentinel at B + 32, one free block of S - 64 bytes at B + 48, the free tail
// sentinel at B + S - 16.
//
// A cDebugHeap adds a name and joins the heap registry (128 slots) on Open, leaves it on Close;
// the registry prints the heap table, dumps every block to a CSV file in the host folder and
// closes every heap at exit. Running out of memory, or opening a heap twice, is fatal (FatalStop):
// the console stops there in an endless loop flashing the screen's background colour.
//
// Every call that reads or changes a heap's lists holds the heap's own lock: the console's threads
// never ran at once, but here the movie player's start and decode threads allocate and free beside
// the main thread, and a walk that meets another thread's half-made links reads them as overwritten.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

// Header of every block, used or free, and of the four sentinels.
struct CHeapBlock {
  u32 mMagic;                 // kHeapBlockMagic
  u32 mSize;                  // bytes, header included; 0 in the sentinels
  Addr32<CHeapBlock> mpNext;  // next block of its list; null at a tail or when out of a list
  Addr32<CHeapBlock> mpPrev;  // previous block of its list; null at a head
};
static_assert(sizeof(CHeapBlock) == 16);
static_assert(offsetof(CHeapBlock, mSize) == 4);
static_assert(offsetof(CHeapBlock, mpNext) == 8);
static_assert(offsetof(CHeapBlock, mpPrev) == 12);

// The bytes "B", "M", "E", "M" read as a little-endian word.
constexpr u32 kHeapBlockMagic = 0x4D454D42u;
constexpr u32 kHeapHeaderSize = 16;
// Header bytes of an empty heap: four sentinels.
constexpr u32 kHeapOverhead = 64;

// Background colour pairs (as the console's BGCOLOR register takes them) of the two fatal stops.
constexpr u32 kHeapOpenStopColours[2] = {0xFE00FFFFu, 0xFF00FF00u};   // yellow and green
constexpr u32 kHeapAllocStopColours[2] = {0xFE00FFFFu, 0xFF000000u};  // yellow and black

// A lock the holding thread may take again (a fatal stop reports the heap from inside a call),
// built at compile time like the heaps that hold it.
class CHeapLock {
 public:
  constexpr CHeapLock() = default;
  CHeapLock(const CHeapLock&) = delete;
  CHeapLock& operator=(const CHeapLock&) = delete;
  void lock();
  void unlock();

 private:
  std::mutex mMutex;
  std::atomic<const void*> mOwner{nullptr};  // the holding thread's token
  u32 mDepth = 0;
};

class CHeap {
 public:
  // Alignment is 2^alignmentBits bytes (16 by default).
  constexpr explicit CHeap(u32 alignmentBits = 4) : mAlignMask((1u << alignmentBits) - 1u) {}
  virtual ~CHeap();
  CHeap(const CHeap&) = delete;
  CHeap& operator=(const CHeap&) = delete;

  // Reserves size bytes (rounded up to the alignment) from the arena and resets the heap; returns
  // 1. Opening a heap that already owns memory, or a refused reservation, is fatal. The name is
  // used by the messages only.
  virtual int Open(u32 size, const char* name);
  // Gives the reserved memory back; returns 1, or 0 when the heap did not own memory. Lists and
  // counters are left as they are.
  virtual int Close();
  // At least size bytes, aligned to the heap's alignment. The two further words are unused (the
  // callers always pass 0). Running out of memory is fatal.
  virtual void* Alloc(u32 size, u32 unused0 = 0, u32 unused1 = 0);
  // As Alloc, but null when no free block is large enough: the look for room and the taking of
  // it are one step under the heap's lock, so another thread cannot take the block between.
  void* TryAlloc(u32 size);
  // Returns the block to the heap: 1 when freed, 0 when p is not a used block of this heap.
  virtual int Free(void* p);
  // Name shown in the heap table and dump; a plain CHeap has none.
  virtual const char* HeapName() const { return ""; }

  // Opens the heap over caller-owned memory (size cut to a multiple of the alignment); returns 1.
  // The memory must lie below 4 GB (the arena or the program image).
  int OpenOnMemory(void* memory, u32 size);
  // Empties the heap (the layout above) and clears the five counters.
  void Reset();
  // Prints "LARGEST FREE BLOCK\t%u\n" and "TOTAL FREE MEMORY\t%u\n" (headers included).
  void PrintFreeSummary() const;

  bool IsOpen() const { return mpBase != nullptr; }
  u32 LargestFreeBlock() const;
  u32 TotalFreeBytes() const;
  int FreeBlockCount() const;
  int UsedBlockCount() const;
  // Walks both lists checking magics, links, order and sizes; false on any fault. Called on every
  // Alloc and Free when the build's validation switch (QZ_VALIDATE) is on.
  bool Validate() const;
  // The block size an Alloc(size) takes: size + header, rounded up to the alignment.
  u32 BlockSizeFor(u32 size) const;

  u32 mUsedBytes = 0;           // sizes (headers included) of the blocks in use
  u32 mTotalAllocated = 0;      // sizes of every block handed out since the last reset
  u32 mAllocCount = 0;          // successful Alloc calls since the last reset
  u32 mFreeCount = 0;           // successful Free calls since the last reset
  u32 mPeakUsed = 0;            // largest mUsedBytes since the last reset
  u32 mAlignMask;               // alignment - 1
  u8* mpBase = nullptr;         // aligned start of the heap's memory
  void* mpRawMemory = nullptr;  // what Close gives back to the arena; null on caller memory
  u32 mSize = 0;
  u32 mOwnsMemory = 0;  // 1 while open on memory the heap reserved itself
  CHeapBlock* mpFreeHead = nullptr;
  CHeapBlock* mpFreeTail = nullptr;
  CHeapBlock* mpUsedHead = nullptr;
  CHeapBlock* mpUsedTail = nullptr;

 protected:
  mutable CHeapLock mLock;

 private:
  // The first-fit search and the cut; null when nothing fits. The caller holds mLock.
  void* TakeBlock(u32 size);
};

class cDebugHeap : public CHeap {
 public:
  static constexpr int kNameSize = 64;

  // Alignment in bytes (a power of two): 16 for every heap but FileSystemHeap, which takes 128.
  constexpr explicit cDebugHeap(u32 alignment = 16) : CHeap(4) { mAlignMask = alignment - 1u; }
  ~cDebugHeap() override;

  // Marks the heap opened, keeps the name, joins the registry, then CHeap::Open.
  int Open(u32 size, const char* name) override;
  // Leaves the registry, then CHeap::Close.
  int Close() override;
  const char* HeapName() const override { return mName; }
  // Names a heap that is opened with OpenOnMemory (cut to 63 characters).
  void SetName(const char* name);

  s32 mOpened = 0;               // 1 once Open has run
  char mName[kNameSize] = {};    // zero-terminated
  void* mpCarvedFrom = nullptr;  // block of another heap this heap's memory lies in, or null
};

// The two long-lived heaps of the program. Constant-initialised, so an allocation made by any
// static constructor finds them built; main opens them with their sizes (src/main).
extern cDebugHeap GameSystemHeap;  // 16-byte alignment, behind the allocation operators
extern cDebugHeap FileSystemHeap;  // 128-byte alignment: files, packs, loading pictures

// The heap registry: the heaps that the table, the dump and CloseAllHeaps know.
struct HeapRegistrySlot {
  CHeap* mpHeap;
  s32 mInUse;  // 0: free (the pointer may stay)
};
constexpr int kHeapRegistrySize = 128;
extern HeapRegistrySlot HeapRegistry[kHeapRegistrySize];

// Largest end address (base + size, physical) of any heap that reserved its own memory.
extern u32 gHighestHeapEnd;

// Takes the first free slot; a full registry ignores the heap silently.
void RegisterHeap(CHeap* heap);
// Frees the first slot that holds this heap.
void UnregisterHeap(CHeap* heap);
// Closes every registered heap that owns its memory (run by main before it leaves).
void CloseAllHeaps();
// Prints the heap table on debug channel 3.
void ReportHeaps();
// Does nothing (the render system calls it after laying out its display lists).
void CheckHeap(CHeap* heap);
// Writes every registered heap's blocks to the host file "host0:<stem><number>.csv" (nothing when
// the host file device cannot create it). The second word is ignored.
void DumpHeapsCSV(const char* stem, int ignored, int number, const char* title);
// Empties the registry and the highest heap end (tests only; the program never does this).
void ResetHeapRegistry();
