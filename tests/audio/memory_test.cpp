// The engine heap and allocator: block rules, merging, formatting limits, names, tracking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/engine/mem_alloc.h"
#include "platform/ee/arena.h"
#include "tests/audio/audio_harness.h"
#include "tests/audio/engine_memory.h"

namespace {

using audiotest::EngineMemory;

struct HeapFixture : ::testing::Test {
  void* block = nullptr;
  CAudioHeap heap{4};
  void SetUp() override {
    block = ee::ArenaAlloc(4096, 64);
    ASSERT_TRUE(heap.InitWithMemory(block, 4096));
  }
  void TearDown() override {
    // The heap keeps its headers inside the block, so it has to be destroyed before the block is
    // given back.
    heap.Destroy();
    ee::ArenaFree(block);
  }
  // The free list runs between two sentinels, so this is the tail, not null, when nothing is free.
  AudioBlockHeader* FirstFree() { return heap.mpFreeHead->mpNext; }
};

TEST_F(HeapFixture, ARequestOfNothingTakesAOneHeaderBlockAtTheTopOfTheFreeBlock) {
  const u32 freeBefore = FirstFree()->mSize;
  const u8* top = reinterpret_cast<u8*>(FirstFree()) + freeBefore;
  void* p = heap.Alloc(48);  // what AudioAlloc asks for a request of 0 bytes
  ASSERT_NE(p, nullptr);
  auto* b = static_cast<AudioBlockHeader*>(p) - 1;
  EXPECT_EQ(b->mSize, 64u);
  // Memory is cut from the upper end of the free block, so the new block ends where the free block
  // ended and the free block keeps its address.
  EXPECT_EQ(reinterpret_cast<u8*>(b) + 64, top);
  EXPECT_EQ(b->mMarker, kAudioHeapMarker);
}

TEST_F(HeapFixture, AFreeBlockWithSixteenBytesToSpareIsHandedOutWholeAndOneWithSeventeenIsSplit) {
  const u32 size = FirstFree()->mSize;
  // need = round16(bytes + 16): ask for exactly the block less 16 and the block goes whole.
  void* whole = heap.Alloc(size - 32);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ((static_cast<AudioBlockHeader*>(whole) - 1)->mSize, size);
  // Nothing was left over, so the list holds just its sentinels.
  EXPECT_EQ(heap.mpFreeHead->mpNext.Get(), heap.mpFreeTail);
  heap.Free(whole);
  // The need is now size - 48 + 16 = size - 32. Sizes go in steps of 16, so 32 is the smallest
  // spare above 16; it stays behind as a free block below the one handed out.
  void* split = heap.Alloc(size - 48);
  ASSERT_NE(split, nullptr);
  EXPECT_EQ((static_cast<AudioBlockHeader*>(split) - 1)->mSize, size - 16 - 16);
  EXPECT_EQ(FirstFree()->mSize, 32u);
  EXPECT_LT(reinterpret_cast<u8*>(FirstFree()), static_cast<u8*>(split));
}

TEST_F(HeapFixture, NeighbouringFreesMergeAndNothingMergesWithASentinel) {
  const u32 initial = heap.mFreeBytes;
  // Blocks are cut from the top down, so a lies highest and c lowest. b is then between two blocks
  // in use when it is freed, while c touches both b and the remaining free block.
  void* a = heap.Alloc(100);
  void* b = heap.Alloc(100);
  void* c = heap.Alloc(100);
  heap.Free(b);
  heap.Free(c);  // merges with b below it and with the free block below that
  int blocks = 0;
  for (AudioBlockHeader* f = heap.mpFreeHead->mpNext; f != heap.mpFreeTail; f = f->mpNext) ++blocks;
  EXPECT_EQ(blocks, 1);
  heap.Free(a);
  EXPECT_EQ(heap.mFreeBytes, initial);
  EXPECT_EQ(heap.mpFreeHead->mSize, 0u);
  EXPECT_EQ(heap.mpFreeTail->mSize, 0u);
  // Both counters are running totals: freeing does not lower the number of allocations.
  EXPECT_EQ(heap.mAllocCount, 3u);
  EXPECT_EQ(heap.mFreeCount, 3u);
}

TEST(AudioHeap, FormattingNeedsThreeMasksAndNinetySixBytes) {
  void* block = ee::ArenaAlloc(256, 64);
  CAudioHeap heap(4);
  EXPECT_EQ(heap.InitWithMemory(block, 140), 0);
  // 3 * 15 + 96 = 141, with 15 as the mask for rounding to 16 bytes. One byte less is refused.
  EXPECT_EQ(heap.InitWithMemory(block, 141), 1);
  EXPECT_EQ(heap.InitWithMemory(block, 141), 0);  // already formatted
  heap.Destroy();
  ee::ArenaFree(block);
}

TEST(AudioAlloc, NamesAreCutTo31CharactersAndTheDataFollowsA64ByteHeader) {
  EngineMemory memory;
  ASSERT_TRUE(memory.Ready());
  const std::string name(40, 'n');
  u8* p = static_cast<u8*>(AudioAlloc(0, name.c_str()));
  ASSERT_NE(p, nullptr);
  auto* header = reinterpret_cast<AudioAllocHeader*>(p - kAllocHeaderSize);
  EXPECT_EQ(std::string(header->mName), std::string(31, 'n'));
  // The recorded size includes the 48 bytes of the allocation header, so a request of 0 is stored
  // as 48.
  EXPECT_EQ(header->mSize, kAllocHeaderSize);
  auto* block = reinterpret_cast<AudioBlockHeader*>(header) - 1;
  EXPECT_EQ(block->mSize, 64u);
  // 16 bytes of block header and 48 of allocation header lie in front of the data.
  EXPECT_EQ(reinterpret_cast<u8*>(block) + 64, p);
  AudioFree(p);
  EXPECT_EQ(MemAllocLiveCount(), 0u);
}

TEST(AudioAlloc, FreeingNullDoesNothingAndAnUnknownPointerIsRefused) {
  EngineMemory memory;
  const u32 frees = gAudioHeap.mFreeCount;
  AudioFree(nullptr);
  EXPECT_EQ(gAudioHeap.mFreeCount, frees);
  audiotest::ExpectAssertions(true);
  QvDebug::ResetFailCount();
  alignas(16) u8 stack[128] = {};
  // 64 bytes into the array, so the space where the two headers would lie is still inside it. The
  // pointer is refused with one assertion and the heap's free count does not move.
  AudioFree(stack + 64);
  EXPECT_EQ(QvDebug::FailCount(), 1u);
  EXPECT_EQ(gAudioHeap.mFreeCount, frees);
}

TEST(AudioAlloc, The1025thLiveAllocationIsMadeAfterTheAssertionAndCanBeFreed) {
  audiotest::ExpectAssertions(true);
  EngineMemory memory;
  // With halting on, the failed assertion would stop the test before AudioAlloc could return its
  // block. The setting is global and is put back at the end.
  QvDebug::SetHaltOnAssert(0);
  QvDebug::ResetFailCount();
  std::vector<void*> live;
  // Fills the tracking table exactly. Each request takes 8 + 48 + 16 = 72 bytes, rounded to 80, so
  // the default heap has ample room and the table is the only limit reached.
  for (u32 i = 0; i < kMaxTrackedAllocations; ++i) live.push_back(AudioAlloc(8, "small"));
  EXPECT_EQ(QvDebug::FailCount(), 0u);
  void* extra = AudioAlloc(8, "untracked");
  EXPECT_NE(extra, nullptr);
  EXPECT_EQ(QvDebug::FailCount(), 1u);
  const u32 frees = gAudioHeap.mFreeCount;
  AudioFree(extra);  // untracked, but a heap block: freed after the warning
  EXPECT_EQ(gAudioHeap.mFreeCount, frees + 1);
  for (void* p : live) AudioFree(p);
  QvDebug::SetHaltOnAssert(1);
}

TEST(AudioAlloc, WithoutTheLockItAssertsAndStillAllocates) {
  audiotest::ExpectAssertions(true);
  // EngineMemory is not used here because it would take the lock.
  void* block = ee::ArenaAlloc(65536, 64);
  ASSERT_TRUE(MemAllocInit(block, 65536));
  QvDebug::ResetFailCount();
  void* p = AudioAlloc(16, "outside");
  EXPECT_NE(p, nullptr);
  EXPECT_GE(QvDebug::FailCount(), 1u);
  AudioFreeGuarded(p);
  MemAllocReport();
  ee::ArenaFree(block);
}

TEST(AudioAlloc, DescribeAtNamesTheBlockAtAFractionAndRefusesOutsideZeroToOne) {
  EngineMemory memory(65536);
  void* p = AudioAlloc(1000, "described");
  char text[96] = {};
  EXPECT_EQ(MemAllocDescribeAt(text, 1.5f), 0);
  EXPECT_EQ(MemAllocDescribeAt(text, -0.1f), 0);
  bool found = false;
  // Steps of 1% of 65536 are about 655 bytes, less than the 1072 the block takes, so at least one
  // step lands in it. A much larger heap would need finer steps.
  for (int i = 0; i <= 100 && !found; ++i) {
    if (MemAllocDescribeAt(text, i / 100.0f)) found = std::string(text).find("described") != std::string::npos;
  }
  EXPECT_TRUE(found);
  AudioFree(p);
}

TEST(AudioAlloc, UsageFiguresFollowTheHeap) {
  EngineMemory memory(65536);
  EXPECT_EQ(MemAllocGetTotal(), 65536u);
  // The heap's own sentinels do not count as used, although the total above is the whole block.
  EXPECT_EQ(MemAllocGetUsed(), 0u);
  void* p = AudioAlloc(100, "x");
  EXPECT_EQ(MemAllocGetUsed(), 176u);  // 100 + 48 + 16, rounded to 16
  EXPECT_GE(MemAllocGetPeak(), 176u);
  AudioFree(p);
  EXPECT_EQ(MemAllocGetUsed(), 0u);
}

}  // namespace
