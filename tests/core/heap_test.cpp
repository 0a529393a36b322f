/*
 * Checks the heap from core/heap.h through its return values, its lists and its raw header bytes:
 * layout, cutting and merging of blocks, counters, the heap registry, the printed table, the CSV
 * dump and the fatal stops. The fixture holds one heap with 16-byte alignment that a test opens
 * when it needs it. The expected offsets rest on a 16-byte header in front of each user pointer
 * and on four such headers, 64 bytes, that a heap spends on list sentinels. Printed reports are
 * caught by ScopedDebugCapture, either to be compared or to be dropped. Registry and arena outlive
 * a single test, so a heap made inside one must leave the registry before that test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/ee/arena.h"
#include "platform/ee/fatal.h"
#include "platform/host/host.h"
#include "platform/hostfs/hostfs.h"

namespace {

// 65536 is a multiple of both 16 and 128, so Open keeps it unrounded for either alignment used
// here and the expected offsets can be written straight from it.
constexpr u32 kSize = 64 * 1024;

u32 Addr(const void* p) { return ee::PointerToAddr32(p); }
// Steps back over the 16-byte header. The result only means something for a pointer the heap
// handed out; the block it describes starts here, not at the user pointer.
const CHeapBlock* HeaderOf(const void* user) {
  return reinterpret_cast<const CHeapBlock*>(static_cast<const u8*>(user) - 16);
}

// The attribute sits on a separate declaration so that the compiler checks the arguments against
// the format string at each call.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds expected text with the same printf rules as the reports. Output beyond 511 characters
// would be cut by vsnprintf, so longer expectations are joined from several calls.
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Every test starts with an empty registry and closes what it opened (the arena is shared).
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeapRegistry(); }
  void TearDown() override {
    // A test may already have closed the heap, or never opened it; Close is only wanted while the
    // heap still holds arena memory.
    if (mHeap.mOwnsMemory) {
      ScopedDebugCapture quiet;
      mHeap.Close();
    }
    ResetHeapRegistry();
  }
  // Opens the fixture's heap and drops the heap-top report that Open prints, so a capture made
  // later in the test holds only what the test itself causes.
  void Open(u32 size = kSize) {
    ScopedDebugCapture quiet;
    ASSERT_EQ(mHeap.Open(size, "TestHeap"), 1);
  }
  cDebugHeap mHeap{16};
};

TEST_F(HeapTest, FreshHeapHasOneFreeBlockOfSizeMinus64) {
  Open();
  EXPECT_EQ(mHeap.mSize, kSize);
  EXPECT_EQ(mHeap.FreeBlockCount(), 1);
  EXPECT_EQ(mHeap.UsedBlockCount(), 0);
  EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
  EXPECT_EQ(Addr(mHeap.mpBase) % 16, 0u);
  ScopedDebugCapture capture;
  mHeap.PrintFreeSummary();
  EXPECT_EQ(capture.Stream(kDebugPrintStream),
            Format("LARGEST FREE BLOCK\t%u\nTOTAL FREE MEMORY\t%u\n", kSize - 64, kSize - 64));
}

// The first three sentinels fill bytes 0 to 47, the free block starts at 48 and the free tail
// takes the last 16 bytes. With 65536 bytes the free block has 65472, and 48 + 65472 = 65520 is
// exactly where the tail begins.
TEST_F(HeapTest, ResetLayoutPlacesTheSentinelsAndTheFreeBlock) {
  Open();
  const u8* b = mHeap.mpBase;
  struct Case {
    u32 offset;
    u32 size;
  };
  const Case cases[] = {{0, 0}, {16, 0}, {32, 0}, {48, kSize - 64}, {kSize - 16, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    const auto* h = reinterpret_cast<const CHeapBlock*>(b + c.offset);
    // Sentinels carry the same four magic bytes as real blocks but have size 0, which tells them
    // apart.
    EXPECT_EQ(std::memcmp(h, "BMEM", 4), 0);
    EXPECT_EQ(h->mSize, c.size);
  }
  EXPECT_EQ(reinterpret_cast<const u8*>(mHeap.mpUsedHead), b);
  EXPECT_EQ(reinterpret_cast<const u8*>(mHeap.mpUsedTail), b + 16);
  EXPECT_EQ(reinterpret_cast<const u8*>(mHeap.mpFreeHead), b + 32);
  EXPECT_EQ(reinterpret_cast<const u8*>(mHeap.mpFreeTail), b + kSize - 16);
  EXPECT_EQ(mHeap.mpFreeTail->mpNext.Get(), nullptr);
  EXPECT_EQ(mHeap.mpUsedHead->mpPrev.Get(), nullptr);
  EXPECT_EQ(mHeap.mpFreeHead->mpPrev.Get(), nullptr);
  EXPECT_TRUE(mHeap.Validate());
}

// A block is the request plus 16 rounded up to the alignment: 17 + 16 = 33 becomes 48, 100 + 16 =
// 116 becomes 128. A request of 0 still costs a 16-byte header and yields a usable, aligned
// pointer.
TEST_F(HeapTest, BlockSizesIncludeTheHeaderRoundedToTheAlignment) {
  Open();
  struct Case {
    u32 request;
    u32 block;
  };
  const Case cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}, {1000, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The heap keeps filling through the loop, so each case is measured as a difference, not as a
    // total.
    const u32 before = mHeap.mUsedBytes;
    void* p = mHeap.Alloc(c.request);
    EXPECT_EQ(mHeap.mUsedBytes - before, c.block);
    EXPECT_EQ(HeaderOf(p)->mSize, c.block);
    EXPECT_EQ(Addr(p) % 16, 0u);
    EXPECT_EQ(mHeap.BlockSizeFor(c.request), c.block);
  }
  EXPECT_TRUE(mHeap.Validate());
}

// New blocks are cut from the upper end of the free block, so addresses fall as allocations follow
// each other, while the used list gets each new block right behind its head. Two requests of 100
// take 128 bytes each, which leaves 65472 - 256 in the free block.
TEST_F(HeapTest, AllocationIsFirstFitFromTheTopAndNewestFirstOnTheUsedList) {
  Open();
  void* first = mHeap.Alloc(100);
  void* second = mHeap.Alloc(100);
  // The first block sits right below the free tail sentinel, the second right below it.
  EXPECT_EQ(static_cast<u8*>(first), mHeap.mpBase + kSize - 16 - 128 + 16);
  EXPECT_EQ(static_cast<u8*>(second), static_cast<u8*>(first) - 128);
  EXPECT_EQ(HeaderOf(second), mHeap.mpUsedHead->mpNext.Get());
  EXPECT_EQ(HeaderOf(first), HeaderOf(second)->mpNext.Get());
  EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64 - 256);
}

// The two blocks are neighbours, with b directly below a. Freeing a first leaves a hole that b
// must join on both sides; freeing b first lets it join the big block, and a then follows. Both
// ways have to end in the 65472 bytes of a fresh heap.
TEST_F(HeapTest, FreeingTwoBlocksInEitherOrderLeavesOneFreeBlock) {
  for (bool firstFirst : {true, false}) {
    SCOPED_TRACE(firstFirst);
    Open();
    void* a = mHeap.Alloc(40);
    void* b = mHeap.Alloc(3000);
    EXPECT_EQ(mHeap.Free(firstFirst ? a : b), 1);
    EXPECT_TRUE(mHeap.Validate());
    EXPECT_EQ(mHeap.Free(firstFirst ? b : a), 1);
    EXPECT_TRUE(mHeap.Validate());
    EXPECT_EQ(mHeap.FreeBlockCount(), 1);
    EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
    EXPECT_EQ(mHeap.mUsedBytes, 0u);
    ScopedDebugCapture quiet;
    // The next pass opens the same heap again, and opening one that is already open is a fatal
    // stop.
    mHeap.Close();
  }
}

TEST_F(HeapTest, EveryFreeOrderOfThreeNeighboursMergesBackToOneBlock) {
  // next_permutation walks through all six orders only when it starts from the sorted one.
  int order[] = {0, 1, 2};
  do {
    SCOPED_TRACE(Format("%d %d %d", order[0], order[1], order[2]));
    Open();
    void* blocks[3] = {mHeap.Alloc(10), mHeap.Alloc(500), mHeap.Alloc(64)};
    for (int i : order) {
      EXPECT_EQ(mHeap.Free(blocks[i]), 1);
      EXPECT_TRUE(mHeap.Validate());
    }
    EXPECT_EQ(mHeap.FreeBlockCount(), 1);
    EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
    ScopedDebugCapture quiet;
    mHeap.Close();
  } while (std::next_permutation(std::begin(order), std::end(order)));
}

// Each request of 32 takes a 48-byte block, a on top, b below it and c below that. Freeing a and b
// gives one 96-byte hole, still cut off from the big block by c; freeing c closes the gap and
// joins all three pieces.
TEST_F(HeapTest, FreeBetweenUsedBlocksDoesNotMerge) {
  Open();
  void* a = mHeap.Alloc(32);
  void* b = mHeap.Alloc(32);
  void* c = mHeap.Alloc(32);
  ASSERT_EQ(mHeap.Free(b), 1);
  EXPECT_EQ(mHeap.FreeBlockCount(), 2);  // b's hole and the big block below c
  EXPECT_EQ(mHeap.Free(a), 1);           // a merges down into b's hole
  EXPECT_EQ(mHeap.FreeBlockCount(), 2);
  EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64 - 3 * 48);
  EXPECT_EQ(mHeap.Free(c), 1);
  EXPECT_EQ(mHeap.FreeBlockCount(), 1);
  EXPECT_TRUE(mHeap.Validate());
}

// A rest of 16 bytes could hold a header and nothing else, so it is not split off but goes out
// with the block, and the used bytes then count it too. From 32 bytes on, the rest stays behind as
// a free block.
TEST_F(HeapTest, ASmallRemainderHandsOutTheWholeBlock) {
  struct Case {
    u32 leftOver;  // free bytes the request would leave in the only free block
    bool whole;
  };
  const Case cases[] = {{0, true}, {16, true}, {32, false}, {48, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leftOver);
    Open();
    const u32 block = kSize - 64 - c.leftOver;
    // Taking off the 16 header bytes makes the block come out at exactly the wanted size: with 32
    // left over, block is 65440 and the request is 65424.
    void* p = mHeap.Alloc(block - 16);
    if (c.whole) {
      EXPECT_EQ(mHeap.mUsedBytes, kSize - 64);
      EXPECT_EQ(mHeap.FreeBlockCount(), 0);
      // When the whole block goes out, its header stays where the free block began, at offset 48,
      // instead of being cut from the top.
      EXPECT_EQ(reinterpret_cast<const u8*>(HeaderOf(p)), mHeap.mpBase + 48);
    } else {
      EXPECT_EQ(mHeap.mUsedBytes, block);
      EXPECT_EQ(mHeap.LargestFreeBlock(), c.leftOver);
    }
    EXPECT_TRUE(mHeap.Validate());
    EXPECT_EQ(mHeap.Free(p), 1);
    EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
    ScopedDebugCapture quiet;
    mHeap.Close();
  }
}

TEST_F(HeapTest, DoubleFreeAndForeignPointersReturn0AndChangeNothing) {
  Open();
  void* a = mHeap.Alloc(64);
  void* b = mHeap.Alloc(64);
  ASSERT_EQ(mHeap.Free(a), 1);
  const u32 used = mHeap.mUsedBytes;
  const u32 frees = mHeap.mFreeCount;
  const int freeBlocks = mHeap.FreeBlockCount();
  int onStack = 0;
  // In order: a block already freed, an address inside a live block, memory outside the heap,
  // null, the heap's base, whose header would lie in front of the heap, and an address past its
  // end. Free must refuse them all without touching lists or counters.
  void* foreign[] = {a, static_cast<u8*>(b) + 16, &onStack, nullptr, mHeap.mpBase, mHeap.mpBase + kSize + 64};
  for (void* p : foreign) {
    EXPECT_EQ(mHeap.Free(p), 0) << p;
    EXPECT_EQ(mHeap.mUsedBytes, used);
    EXPECT_EQ(mHeap.mFreeCount, frees);
    EXPECT_EQ(mHeap.FreeBlockCount(), freeBlocks);
  }
  EXPECT_TRUE(mHeap.Validate());
  EXPECT_EQ(mHeap.Free(b), 1);
}

// Used bytes go 128, 176, 48, 80. The total only grows, 128 + 48 + 32 = 208, and the peak stays at
// 176 because the last allocation does not reach it again. All three count whole blocks, headers
// included, not requested bytes.
TEST_F(HeapTest, CountersFollowAllocationsAndFrees) {
  Open();
  void* a = mHeap.Alloc(100);  // 128
  void* b = mHeap.Alloc(20);   // 48
  EXPECT_EQ(mHeap.mUsedBytes, 176u);
  EXPECT_EQ(mHeap.Free(a), 1);
  void* c = mHeap.Alloc(1);  // 32
  EXPECT_EQ(mHeap.mUsedBytes, 80u);
  EXPECT_EQ(mHeap.mTotalAllocated, 208u);
  EXPECT_EQ(mHeap.mAllocCount, 3u);
  EXPECT_EQ(mHeap.mFreeCount, 1u);
  EXPECT_EQ(mHeap.mPeakUsed, 176u);
  mHeap.Free(b);
  mHeap.Free(c);
  // Both lists are already back to the empty state here, so what Reset still has to clear are the
  // running totals and the peak.
  mHeap.Reset();
  EXPECT_EQ(mHeap.mUsedBytes, 0u);
  EXPECT_EQ(mHeap.mTotalAllocated, 0u);
  EXPECT_EQ(mHeap.mAllocCount, 0u);
  EXPECT_EQ(mHeap.mFreeCount, 0u);
  EXPECT_EQ(mHeap.mPeakUsed, 0u);
}

// Reset rebuilds the layout without freeing block by block, so pointers handed out before it are
// no longer valid.
TEST_F(HeapTest, ResetDropsEveryBlockAtOnce) {
  Open();
  for (int i = 0; i < 20; ++i) mHeap.Alloc(100 + i);
  mHeap.Reset();
  EXPECT_EQ(mHeap.UsedBlockCount(), 0);
  EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
  EXPECT_TRUE(mHeap.Validate());
}

// Fills each block with a tag byte and checks it just before the free, so a block that overlaps
// another or is written by the heap shows up. At most 60 blocks of up to 928 bytes live at once,
// far less than the 256 KB heap holds even when it is fragmented, so Alloc does not reach its
// fatal stop.
TEST_F(HeapTest, RandomAllocationsNeverOverlapAndKeepTheInvariants) {
  Open(256 * 1024);
  struct Live {
    u8* p;
    u32 size;
    u8 tag;
  };
  std::vector<Live> live;
  u32 seed = 12345;
  // A fixed seed makes each run repeat the same steps. The low bits of such a generator repeat
  // after short periods, so callers shift by 16 and use the upper half.
  auto next = [&] { return seed = seed * 69069u + 41u; };
  for (int step = 0; step < 4000; ++step) {
    if (live.size() < 60 && (next() >> 16) % 3 != 0) {
      const u32 size = (next() >> 16) % 900;
      auto* p = static_cast<u8*>(mHeap.Alloc(size));
      const u8 tag = static_cast<u8>(step);
      std::memset(p, tag, size);
      live.push_back({p, size, tag});
    } else if (!live.empty()) {
      const size_t i = (next() >> 16) % live.size();
      // ASSERT ends the test at the first damaged byte; going on would only free and reuse blocks
      // of a heap already known to be broken.
      for (u32 k = 0; k < live[i].size; ++k) ASSERT_EQ(live[i].p[k], live[i].tag) << "block overwritten";
      ASSERT_EQ(mHeap.Free(live[i].p), 1);
      live.erase(live.begin() + static_cast<long>(i));
    }
    if (step % 50 == 0) {
      ASSERT_TRUE(mHeap.Validate()) << step;
    }
  }
  // After the last free, whatever order came before, the heap must again be one block of its full
  // size.
  for (auto& l : live) ASSERT_EQ(mHeap.Free(l.p), 1);
  EXPECT_EQ(mHeap.FreeBlockCount(), 1);
  EXPECT_EQ(mHeap.LargestFreeBlock(), 256u * 1024 - 64);
}

// The movie player's threads allocate and free beside the main thread: four threads at once on
// one heap, each checking its own blocks and the heap's lists, leave it whole with every count.
TEST_F(HeapTest, ThreadsAllocatingAtOnceKeepTheListsAndCounts) {
  Open(512 * 1024);
  constexpr int kThreads = 4, kSteps = 20000;
  // Threads count failures here instead of asserting, and the main thread judges the sum once they
  // have been joined.
  std::atomic<int> faults{0};
  // Holds the threads back until all of them exist, so that their calls really compete and the
  // first does not finish before the last has started.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      std::vector<std::pair<u8*, u32>> live;
      u32 seed = 777u + static_cast<u32>(t);
      const auto next = [&] { return seed = seed * 69069u + 41u; };
      // Each thread has a tag of its own, so a block handed to two threads at once shows foreign
      // bytes at the check before its free.
      const u8 tag = static_cast<u8>(0xA0 + t);
      for (int step = 0; step < kSteps; ++step) {
        // At most 20 live blocks per thread, each 640 bytes or less, come to 51200 bytes for four
        // threads. The 512 KB heap never runs short, so a stop here would point at the lists and
        // not at the load.
        if (live.size() < 20 && (next() >> 16) % 2 == 0) {
          const u32 size = 16 + (next() >> 16) % 600;
          auto* p = static_cast<u8*>(mHeap.Alloc(size));
          std::memset(p, tag, size);
          live.emplace_back(p, size);
        } else if (!live.empty()) {
          const auto [p, size] = live.back();
          live.pop_back();
          if (std::count(p, p + size, tag) != static_cast<long>(size)) ++faults;
          if (mHeap.Free(p) != 1) ++faults;
        }
        // Validate runs while the other threads allocate and free, so it must see the lists
        // between two changes, never in the middle of one.
        if (step % 100 == 0 && !mHeap.Validate()) ++faults;
      }
      // Returns what is still live, so that the checks after the join can ask for zero used bytes
      // and equal counts.
      for (const auto& [p, size] : live)
        if (mHeap.Free(p) != 1) ++faults;
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_TRUE(mHeap.Validate());
  EXPECT_EQ(mHeap.mUsedBytes, 0u);
  EXPECT_EQ(mHeap.mAllocCount, mHeap.mFreeCount);
  EXPECT_EQ(mHeap.FreeBlockCount(), 1);
}

// TryAlloc serves exactly the requests Alloc would serve; one it cannot serve answers null and
// leaves the heap as it was.
TEST_F(HeapTest, TryAllocAnswersNullWhereAllocWouldStopAndChangesNothing) {
  Open();
  const u32 room = mHeap.LargestFreeBlock();
  struct Case {
    u32 request;
    bool served;
  };
  // The free block has 65472 bytes. A request of 65456 fills it exactly; one byte more rounds up
  // to a block of 65488 and is refused. The last request plus its header is 0x80000000, which
  // would turn negative in a signed comparison and seem to fit.
  const Case cases[] = {{room - 16, true}, {room - 15, false}, {room, false}, {0x7FFFFFF0u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    void* p = mHeap.TryAlloc(c.request);
    EXPECT_EQ(p != nullptr, c.served);
    if (p) {
      EXPECT_EQ(mHeap.mUsedBytes, room);
      EXPECT_EQ(mHeap.TryAlloc(1), nullptr);
      EXPECT_EQ(mHeap.Free(p), 1);
    }
    EXPECT_EQ(mHeap.LargestFreeBlock(), room);
    EXPECT_EQ(mHeap.mUsedBytes, 0u);
    EXPECT_TRUE(mHeap.Validate());
  }
  // One request in the table was served. The refused ones, and the one-byte attempt on the full
  // heap, must not show in the counters.
  EXPECT_EQ(mHeap.mAllocCount, 1u);
  EXPECT_EQ(mHeap.mFreeCount, 1u);
}

// Threads taking the last blocks of a nearly full heap at once: each request gets a block or
// null, never the stop a look at the largest free block followed by Alloc could reach when
// another thread took the block between.
TEST_F(HeapTest, ThreadsTakingTheLastBlocksGetEachBlockOnceAndNullAfter) {
  Open();
  constexpr u32 kRequest = 100;  // a 128-byte block
  constexpr u32 kLeft = 64;      // blocks left free for the threads
  // Takes everything but 64 * 128 = 8192 bytes. The request is 65472 - 16 - 8192 = 57264, which
  // with its header is a block of 57280 and a multiple of 16, so no rounding eats into the rest.
  void* ballast = mHeap.Alloc(mHeap.LargestFreeBlock() - 16 - kLeft * 128);
  ASSERT_EQ(mHeap.LargestFreeBlock(), kLeft * 128);
  constexpr int kThreads = 4, kRounds = 200;
  std::atomic<int> faults{0};
  for (int round = 0; round < kRounds; ++round) {
    // Flag, result lists and threads are made anew in each round; the threads refer to them and
    // are joined before the round ends.
    std::atomic<bool> go{false};
    std::vector<std::vector<u8*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        for (;;) {
          auto* p = static_cast<u8*>(mHeap.TryAlloc(kRequest));
          if (!p) break;
          std::memset(p, 0xB0 + t, kRequest);
          // Each thread appends only to its own list, and the outer vector does not change size
          // meanwhile, so no lock is needed.
          taken[t].push_back(p);
        }
      });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
      total += taken[t].size();
      for (u8* p : taken[t]) {
        if (std::count(p, p + kRequest, static_cast<u8>(0xB0 + t)) != kRequest) ++faults;
        if (mHeap.Free(p) != 1) ++faults;
      }
    }
    // Exactly 64 blocks must come out in total. Fewer means a null while room was left; more means
    // a block given out twice. The frees above merge the space again, so each round starts with
    // the same 8192 bytes.
    EXPECT_EQ(total, kLeft) << "round " << round;
    if (total != kLeft) break;
  }
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(mHeap.Free(ballast), 1);
  EXPECT_TRUE(mHeap.Validate());
  EXPECT_EQ(mHeap.FreeBlockCount(), 1);
}

// The base and all block sizes are multiples of 128, and the free space ends 16 bytes below the
// heap's end. A header cut from there lies 112 bytes past a multiple of 128, which puts the user
// pointer right on one.
TEST_F(HeapTest, Alignment128KeepsEveryPointerAligned) {
  cDebugHeap heap(128);
  {
    ScopedDebugCapture quiet;
    ASSERT_EQ(heap.Open(kSize, "FileSystemHeap"), 1);
  }
  EXPECT_EQ(heap.mAlignMask, 127u);
  EXPECT_EQ(Addr(heap.mpBase) % 128, 0u);
  EXPECT_EQ(heap.BlockSizeFor(1), 128u);
  // 112 bytes plus the header fill 128 exactly; 113 is the first request that needs 256.
  EXPECT_EQ(heap.BlockSizeFor(113), 256u);
  std::vector<void*> cut;
  for (u32 size : {1u, 200u, 5000u, 127u, 112u}) {
    void* p = heap.Alloc(size);
    EXPECT_EQ(Addr(p) % 128, 0u) << size;
    cut.push_back(p);
  }
  // The lowest block, 48 bytes above the base, is 64 bytes longer than a multiple of 128: every
  // request leaves more than 16 bytes of it, so it is always cut from its upper end and never
  // handed out whole, and every pointer stays a multiple of 128.
  const u32 rest = heap.LargestFreeBlock();
  EXPECT_EQ(rest % 128, 64u);
  // With its header this request is rest - 64, a multiple of 128, so it takes all that can be cut
  // and leaves the 64 bytes at offset 48.
  void* last = heap.Alloc(rest - 64 - 16);
  EXPECT_EQ(Addr(last) % 128, 0u);
  EXPECT_EQ(heap.FreeBlockCount(), 1);
  EXPECT_EQ(heap.LargestFreeBlock(), 64u);
  EXPECT_EQ(reinterpret_cast<u8*>(heap.mpFreeHead->mpNext.Get()), heap.mpBase + 48);
  EXPECT_TRUE(heap.Validate());
  ScopedDebugCapture quiet;
  // TearDown closes only mHeap, so this heap gives its memory back here.
  heap.Close();
}

// A heap on memory the caller supplies never frees it: Close returns 0 and leaves the heap open,
// and it can be laid out again on another range. The caller releases the arena block once the heap
// is no longer used.
TEST_F(HeapTest, OpenOnCallerMemory) {
  void* memory = ee::ArenaAlloc(4096 + 64, 16);
  ASSERT_NE(memory, nullptr);
  CHeap heap;
  // A size that is not a multiple of the alignment is cut down to one.
  ASSERT_EQ(heap.OpenOnMemory(memory, 4100), 1);
  EXPECT_EQ(heap.mSize, 4096u);
  EXPECT_EQ(heap.mOwnsMemory, 0u);
  EXPECT_EQ(heap.mpBase, memory);
  EXPECT_EQ(heap.LargestFreeBlock(), 4096u - 64);
  EXPECT_TRUE(heap.Validate());
  void* p = heap.Alloc(100);
  EXPECT_EQ(heap.Free(p), 1);
  EXPECT_EQ(heap.Close(), 0);  // it owns nothing
  EXPECT_TRUE(heap.IsOpen());
  // An unaligned start moves up to the alignment and the size shrinks with it.
  ASSERT_EQ(heap.OpenOnMemory(static_cast<u8*>(memory) + 4, 4096), 1);
  EXPECT_EQ(heap.mpBase, static_cast<u8*>(memory) + 16);
  // The start moves up by 12 bytes, which leaves 4096 - 12 = 4084, and that is cut down to 4080.
  EXPECT_EQ(heap.mSize, 4080u);
  EXPECT_TRUE(heap.Validate());
  {
    ScopedDebugCapture capture;
    // 64 bytes are just the four sentinels, with nothing left for a free block.
    EXPECT_EQ(heap.OpenOnMemory(memory, 64), 0);  // too small for the sentinels and a block
    EXPECT_NE(capture.Text().find("too small"), std::string::npos);
  }
  ee::ArenaFree(memory);
}

TEST_F(HeapTest, CloseGivesTheMemoryBackOnce) {
  Open();
  void* p = mHeap.Alloc(10);
  (void)p;
  const u32 allocs = mHeap.mAllocCount;
  EXPECT_EQ(mHeap.Close(), 1);
  EXPECT_EQ(mHeap.mOwnsMemory, 0u);
  EXPECT_EQ(mHeap.mAllocCount, allocs);  // counters stay
  EXPECT_FALSE(mHeap.IsOpen());
  EXPECT_EQ(mHeap.Close(), 0);
  EXPECT_EQ(mHeap.Free(p), 0);  // the memory is gone; nothing is written there
  // It can be opened again.
  Open();
  EXPECT_EQ(mHeap.LargestFreeBlock(), kSize - 64);
}

// Open rounds a size up, 1000 to 1008, where OpenOnMemory cuts down: here the heap reserves its
// own memory and may take more, there it must stay inside what it was given.
TEST_F(HeapTest, OpenRoundsTheSizeAndReportsTheHeapTop) {
  ScopedDebugCapture capture;
  ASSERT_EQ(mHeap.Open(1000, "Odd"), 1);
  EXPECT_EQ(mHeap.mSize, 1008u);
  // The reported top is the physical address just past the heap, and the memory left is counted
  // from 33554432 bytes, which is 32 MB.
  const u32 end = ee::ToPhysical(mHeap.mpBase) + 1008;
  EXPECT_EQ(gHighestHeapEnd, end);
  EXPECT_EQ(capture.Stream(3),
            Format("Current heap top : %08X \nDebug Station Memory Left: %fK\n", end, (33554432.0 - end) / 1024.0));
  EXPECT_EQ(capture.Stream(kDebugPrintStream), "");
  EXPECT_EQ(mHeap.mOpened, 1);
  EXPECT_STREQ(mHeap.HeapName(), "Odd");
}

TEST_F(HeapTest, AHeapTopAboveTheDebugStationLimitWarns) {
  // Set far above any place the new heap can end. Open keeps the larger of the two, so this value
  // and not the heap's own end appears in the report.
  gHighestHeapEnd = 0x1FFFF001u;
  ScopedDebugCapture capture;
  ASSERT_EQ(mHeap.Open(4096, "Late"), 1);
  // The difference is taken in floating point and comes out negative, about -491516 K; in unsigned
  // arithmetic it would wrap to a large positive number.
  EXPECT_EQ(capture.Stream(3), Format("WARNING: This BUILD will not run on a Debug Station!\n"
                                      "Current heap top : %08X \nDebug Station Memory Left: %fK\n",
                                      0x1FFFF001u, (33554432.0 - 0x1FFFF001u) / 1024.0));
}

// Closing marks the slot as free but leaves the pointer in it, so mInUse has to be checked before
// mpHeap is used. The next heap opened takes over the first free slot.
TEST_F(HeapTest, DebugHeapJoinsAndLeavesTheRegistry) {
  Open();
  EXPECT_EQ(HeapRegistry[0].mpHeap, &mHeap);
  EXPECT_EQ(HeapRegistry[0].mInUse, 1);
  {
    ScopedDebugCapture quiet;
    mHeap.Close();
  }
  EXPECT_EQ(HeapRegistry[0].mInUse, 0);
  EXPECT_EQ(HeapRegistry[0].mpHeap, &mHeap);  // the pointer stays
  {
    auto temporary = std::make_unique<cDebugHeap>(16);
    ScopedDebugCapture quiet;
    temporary->Open(4096, "Temporary");
    EXPECT_EQ(HeapRegistry[0].mpHeap, temporary.get());
  }
  // A destroyed heap does not stay in the table.
  EXPECT_EQ(HeapRegistry[0].mInUse, 0);
}

// A heap on borrowed memory stays open and keeps its slot. It is taken out of the registry before
// its memory goes back to the arena, so no slot in use refers to released memory.
TEST_F(HeapTest, CloseAllHeapsClosesOnlyHeapsThatOwnMemory) {
  Open();
  void* memory = ee::ArenaAlloc(4096, 16);
  cDebugHeap carved(16);
  carved.OpenOnMemory(memory, 4096);
  carved.SetName("Carved");
  RegisterHeap(&carved);
  CloseAllHeaps();
  EXPECT_EQ(mHeap.mOwnsMemory, 0u);
  EXPECT_FALSE(mHeap.IsOpen());
  EXPECT_TRUE(carved.IsOpen());
  EXPECT_EQ(HeapRegistry[1].mInUse, 1);
  UnregisterHeap(&carved);
  ee::ArenaFree(memory);
}

// Used shows whole blocks: 1000 becomes 1024 and 2000 becomes 2016, 3040 together. The totals row
// spans from the lowest start to the highest end, and min and max keep the test independent of the
// order in which the arena placed the two heaps.
TEST_F(HeapTest, TheHeapTableListsRegisteredHeaps) {
  cDebugHeap second(16);
  {
    ScopedDebugCapture quiet;
    mHeap.Open(kSize, "GameSystemHeap");
    second.Open(4096, "RenderHeap");
  }
  mHeap.Alloc(1000);
  mHeap.Alloc(2000);
  const u32 a = Addr(mHeap.mpBase);
  const u32 b = Addr(second.mpBase);
  ScopedDebugCapture capture;
  ReportHeaps();
  const std::string rule = "+------------------------+----------+----------+-----------------+\n";
  std::string expected = "\n" + rule + "| Heap                   | Size     | Used     | Address         |\n" + rule;
  expected += Format("|          GameSystemHeap|%10d|%10d|%08X-%08X|\n", kSize, 1024 + 2016, a, a + kSize);
  expected += Format("|              RenderHeap|%10d|%10d|%08X-%08X|\n", 4096, 0, b, b + 4096);
  expected += rule;
  expected += Format("|                 TOTALS |%10d|%10d|%08X-%08X|\n", kSize + 4096, 3040, std::min(a, b),
                     std::max(a + kSize, b + 4096));
  expected += rule;
  EXPECT_EQ(capture.Stream(3), expected);
  EXPECT_EQ(capture.Text(), expected);
  ScopedDebugCapture quiet;
  second.Close();
}

// With no heap to narrow it, the address range keeps its widest-apart limits, the low end above
// the high end.
TEST_F(HeapTest, EmptyHeapTableShowsZeroTotals) {
  ScopedDebugCapture capture;
  ReportHeaps();
  EXPECT_NE(capture.Stream(3).find("|                 TOTALS |         0|         0|FFFFFFFF-00000000|\n"),
            std::string::npos);
}

// Points the host root at a scratch folder for each test and puts the old root back afterwards, so
// dump files do not reach the real host folder. The process id in the folder name keeps test
// processes running side by side apart.
class HeapDumpTest : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    mDir = std::filesystem::temp_directory_path() / Format("qz_heapdump_%d", static_cast<int>(getpid()));
    std::filesystem::create_directories(mDir);
    mOldHostRoot = hostfs::HostRoot();
    hostfs::SetHostRoot(mDir.string());
  }
  void TearDown() override {
    hostfs::SetHostRoot(mOldHostRoot);
    std::filesystem::remove_all(mDir);
    HeapTest::TearDown();
  }
  // Binary mode keeps line ends as they were written. A file that cannot be opened reads as an
  // empty string, which then fails the comparison.
  std::string Read(const std::string& name) {
    std::ifstream in(mDir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path mDir;
  std::string mOldHostRoot;
};

// Blocks of 128, 64 and 1040 bytes leave 4096 - 64 - 1232 = 2800 free. The file name is the given
// prefix followed by the number 7, and the title becomes the first line.
TEST_F(HeapDumpTest, DumpListsFreeThenUsedBlocksOfEveryHeap) {
  Open(4096);
  void* a = mHeap.Alloc(100);  // 128 at the top
  void* b = mHeap.Alloc(40);   // 64 below it
  // A carved heap is left out of the dump.
  void* memory = mHeap.Alloc(1024);
  cDebugHeap carved(16);
  carved.OpenOnMemory(memory, 1024);
  carved.SetName("Carved");
  carved.mpCarvedFrom = memory;
  RegisterHeap(&carved);

  DumpHeapsCSV("mem_out", 0, 7, "Silverstone");
  const std::string csv = Read("mem_out7.csv");
  const CHeapBlock* lowest = mHeap.mpFreeHead->mpNext;
  const u32 freeSize = 4096 - 64 - 128 - 64 - 1040;
  const CHeapBlock* c = HeaderOf(memory);
  std::string expected = "Silverstone,\n";
  expected += Format("SPACE:TestHeap,0x%x,%d,%d,0,0,,4096\n", Addr(lowest), freeSize, freeSize);
  // Used blocks newest first; the span runs to the next header of the list, the last one shows
  // its size.
  expected += Format("TestHeap,0x%x,%d,%d,0,0,,4096\n", Addr(c), 1040, static_cast<int>(Addr(HeaderOf(b)) - Addr(c)));
  expected += Format("TestHeap,0x%x,%d,%d,0,0,,4096\n", Addr(HeaderOf(b)), 64,
                     static_cast<int>(Addr(HeaderOf(a)) - Addr(HeaderOf(b))));
  expected += Format("TestHeap,0x%x,%d,%d,0,0,,4096\n", Addr(HeaderOf(a)), 128, 128);
  expected += Format("TOTAL FREE MEMORY:,%d,($%x)\n", freeSize, freeSize);
  EXPECT_EQ(csv, expected);
  UnregisterHeap(&carved);
}

// The root names a folder that does not exist; the dump must give up without creating it.
TEST_F(HeapDumpTest, AnUnwritableFolderWritesNothing) {
  hostfs::SetHostRoot((mDir / "missing" / "deeper").string());
  Open(4096);
  DumpHeapsCSV("mem_out", 0, 1, "title");
  EXPECT_FALSE(std::filesystem::exists(mDir / "missing"));
}

TEST_F(HeapDumpTest, WithoutAHostFolderNothingLandsInTheWorkingDirectory) {
  hostfs::SetHostRoot("");
  Open(4096);
  DumpHeapsCSV("qz_no_host_dump", 0, 1, "title");
  // A relative path is looked up in the working directory, which is where a dump without a root in
  // front of its name would land.
  EXPECT_FALSE(std::filesystem::exists("qz_no_host_dump1.csv"));
}

// The registry has 128 slots. A heap opened when they are all taken works as usual, but whatever
// walks the registry passes it by: the table, the dump and CloseAllHeaps.
TEST_F(HeapDumpTest, The129thHeapIsLeftOutOfTheTableAndTheDump) {
  // The registry keeps plain pointers, so each heap is allocated on its own and does not move when
  // the vector grows.
  std::vector<std::unique_ptr<cDebugHeap>> heaps;
  for (int i = 0; i < 129; ++i) {
    heaps.push_back(std::make_unique<cDebugHeap>(16));
    ScopedDebugCapture quiet;
    // 128 bytes leave 64 free after the sentinels, enough for the 32-byte block requested from the
    // last heap below.
    heaps.back()->Open(128, Format("Heap%03d", i).c_str());
  }
  for (int i = 0; i < 128; ++i) EXPECT_EQ(HeapRegistry[i].mpHeap, heaps[i].get());
  ScopedDebugCapture capture;
  ReportHeaps();
  const std::string table = capture.Stream(3);
  EXPECT_NE(table.find("Heap127|"), std::string::npos);
  EXPECT_EQ(table.find("Heap128"), std::string::npos);
  DumpHeapsCSV("mem_out", 0, 129, "Full");
  const std::string csv = Read("mem_out129.csv");
  EXPECT_NE(csv.find("SPACE:Heap127,"), std::string::npos);
  EXPECT_EQ(csv.find("Heap128"), std::string::npos);
  // The 129th heap still works.
  void* p = heaps[128]->Alloc(10);
  EXPECT_EQ(heaps[128]->Free(p), 1);
  // CloseAllHeaps does not know it.
  CloseAllHeaps();
  EXPECT_TRUE(heaps[128]->IsOpen());
  EXPECT_FALSE(heaps[127]->IsOpen());
  ScopedDebugCapture quiet;
  heaps[128]->Close();
}

// The fatal stops end the process with the platform's fatal code and their message.
using HeapDeathTest = HeapTest;

// Three blocks of 1024 fit into the 4032 free bytes; the fourth finds 960 and stops. The message
// gives the block size, 1024, not the 1000 requested. EXPECT_EXIT runs its statement in a child
// process, so the heap of the test itself stays empty.
TEST_F(HeapDeathTest, ExhaustionStopsWithItsMessage) {
  Open(4096);
  EXPECT_EXIT(
      {
        for (;;) mHeap.Alloc(1000);
      },
      ::testing::ExitedWithCode(ee::kFatalExitCode), "ALLOCATION FAILED 1024\nLARGEST FREE BLOCK\t");
}

// Adding 16 to 0xFFFFFFF8 wraps to 8 in 32 bits, which would round to a tiny block and be served.
// The overflow has to be caught before the size is used.
TEST_F(HeapDeathTest, ARequestTooLargeForA32BitBlockStops) {
  Open(4096);
  EXPECT_EXIT(mHeap.Alloc(0xFFFFFFF8u), ::testing::ExitedWithCode(ee::kFatalExitCode), "ALLOCATION FAILED");
}

TEST_F(HeapDeathTest, AllocatingFromAClosedHeapStops) {
  CHeap never;
  EXPECT_EXIT(never.Alloc(16), ::testing::ExitedWithCode(ee::kFatalExitCode), "ALLOCATION FAILED");
}

TEST_F(HeapDeathTest, OpeningTwiceStops) {
  Open(4096);
  EXPECT_EXIT(mHeap.Open(4096, "TestHeap"), ::testing::ExitedWithCode(ee::kFatalExitCode),
              "CHeap::Open : TestHeap already open");
}

// 4096 bytes more than the whole arena cannot be reserved. The pattern asks for the failure line
// first, then the heap table with a row for this heap, then the result of the size probe. It is a
// regular expression, hence the escaped brackets and plus signs.
TEST_F(HeapDeathTest, ARefusedReservationReportsAndStops) {
  const std::string kilobytes = std::to_string((ee::kArenaSize + 4096) / 1024);
  EXPECT_EXIT(mHeap.Open(ee::kArenaSize + 4096, "Huge"), ::testing::ExitedWithCode(ee::kFatalExitCode),
              "HEAP Allocation FAILED for Huge \\(size=" + kilobytes +
                  "K\\)!! \n\n\\+---.*Huge.*\\.\\.\\..*malloc Size test suceeded at");
}

// With the build's invariant checks on (QZ_VALIDATE), every Alloc and Free validates the whole
// heap first, so a block size that the list walks do not read stops the next request; without
// them the request is served and only Validate sees the fault.
TEST_F(HeapDeathTest, AnOverwrittenBlockSizeIsFoundByTheInvariantChecks) {
  Open(4096);
  void* a = mHeap.Alloc(32);
  u32 size;
  // The header starts 16 bytes below the user pointer with the four magic bytes, and the size
  // follows at -12. memcpy reads and writes the word without treating user memory as a u32 object.
  std::memcpy(&size, static_cast<u8*>(a) - 12, 4);  // the size word of a's header
  const u32 beyondTheHeap = 0x100000;
  std::memcpy(static_cast<u8*>(a) - 12, &beyondTheHeap, 4);
#if defined(QZ_VALIDATE)
  EXPECT_EXIT(mHeap.Alloc(16), ::testing::ExitedWithCode(ee::kFatalExitCode), "HEAP TestHeap CORRUPTED");
#else
  EXPECT_NE(mHeap.Alloc(16), nullptr);
  EXPECT_FALSE(mHeap.Validate());
#endif
  // Puts the true size back, so the heap is whole again for the last check and for the Close in
  // TearDown.
  std::memcpy(static_cast<u8*>(a) - 12, &size, 4);
  EXPECT_TRUE(mHeap.Validate());
}

// Unlike a foreign pointer, which Free answers with 0, a block that is on the used list but has
// lost its magic means the heap itself is damaged, and Free stops. The bytes are overwritten
// before EXPECT_EXIT, so the child process starts with the damage in place.
TEST_F(HeapDeathTest, AnOverwrittenHeaderStops) {
  Open(4096);
  void* a = mHeap.Alloc(32);
  mHeap.Alloc(32);
  std::memset(static_cast<u8*>(a) - 16, 0x55, 4);  // the magic of a's header
  EXPECT_EXIT(mHeap.Free(a), ::testing::ExitedWithCode(ee::kFatalExitCode), "HEAP TestHeap CORRUPTED");
}

}  // namespace
