// The frontend's allocator on a FileSystemHeap that other threads use at the same time (the movie
// player's start and decode threads do): a full heap answers null, never the heap's fatal stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/heap.h"
#include "frontend/fe_alloc.h"
#include "tests/support/file_test_support.h"

namespace {

class FEAllocTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureFileSystemHeap(); }
};

// Blocks are zero-filled even where the heap's memory held something before; requests the
// allocator refuses outright (none, or beyond the heap's 32-bit sizes) are null.
TEST_F(FEAllocTest, BlocksComeZeroFilledAndImpossibleSizesAreNull) {
  auto* first = static_cast<unsigned char*>(FEAlloc(300));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xEE, 300);
  FEFree(first);
  auto* again = static_cast<unsigned char*>(FEAlloc(300));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::count(again, again + 300, 0), 300);
  FEFree(again);
  EXPECT_EQ(FEAlloc(0), nullptr);
  EXPECT_EQ(FEAlloc(size_t{0x80000000u}), nullptr);
  EXPECT_EQ(FEAlloc(FileSystemHeap.LargestFreeBlock()), nullptr);
}

// Threads filling the last room of the heap at once: together they get exactly the blocks one
// thread alone gets, each once, and then null.
TEST_F(FEAllocTest, ThreadsFillingTheHeapAtOnceGetNullWhenItIsFull) {
  constexpr size_t kRequest = 1000;
  constexpr u32 kRoom = 256 * 1024;
  void* ballast = FileSystemHeap.Alloc(FileSystemHeap.LargestFreeBlock() - kRoom);
  ASSERT_NE(ballast, nullptr);
  std::vector<void*> alone;
  while (void* p = FEAlloc(kRequest)) alone.push_back(p);
  ASSERT_GT(alone.size(), 100u);
  for (void* p : alone) FEFree(p);

  constexpr int kThreads = 4, kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> go{false};
    std::vector<std::vector<void*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        while (void* p = FEAlloc(kRequest)) taken[t].push_back(p);
      });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    std::vector<void*> all;
    for (const auto& list : taken) all.insert(all.end(), list.begin(), list.end());
    EXPECT_EQ(all.size(), alone.size()) << "round " << round;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a block handed out twice";
    for (void* p : all) FEFree(p);
    if (::testing::Test::HasFailure()) break;
  }
  FEFree(ballast);
  EXPECT_TRUE(FileSystemHeap.Validate());
}

}  // namespace
