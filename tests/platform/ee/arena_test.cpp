/*
 * Checks the memory, pointer, time and random number services that stand in for the console's own.
 * The arena tests follow one block through its host pointer, its uncached alias and its physical
 * address, and the 32-bit pointer field depends on the arena lying below 4 GB. Arena, clock and
 * generator state is shared by the whole process, so the tests free their blocks, reset the clock
 * and seed before they compare.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"

namespace {

TEST(Arena, AliasSharesPagesWithMainMemory) {
  auto* p = static_cast<u8*>(ee::ArenaAlloc(256));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(ee::InArena(p));
  auto* alias = static_cast<u8*>(ee::UncachedAlias(p));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(alias) - reinterpret_cast<std::uintptr_t>(p), 0x10000000u);
  alias[7] = 0x5A;
  EXPECT_EQ(p[7], 0x5A);
  EXPECT_EQ(ee::CachedAddress(alias), p);
  ee::ArenaFree(p);
}

TEST(Arena, PhysicalAddressesRoundTrip) {
  auto* p = static_cast<u8*>(ee::ArenaAlloc(64));
  ASSERT_NE(p, nullptr);
  const u32 phys = ee::ToPhysical(p);
  EXPECT_LT(phys, ee::kArenaSize);
  EXPECT_EQ(ee::ToPhysical(ee::UncachedAlias(p)), phys);
  EXPECT_EQ(ee::PhysicalToHost(phys, 64), p);
  // Both ends of the range are checked, not just its start: 8 of these 16 bytes lie inside the
  // arena.
  EXPECT_EQ(ee::PhysicalToHost(ee::kArenaSize - 8, 16), nullptr);  // runs off the end
  const u32 spr = ee::ToPhysical(ee::Scratchpad() + 0x100);
  EXPECT_EQ(spr, ee::kScratchpadFlag | 0x100u);
  EXPECT_EQ(ee::PhysicalToHost(spr, 16), ee::Scratchpad() + 0x100);
  // 0x3FF8 + 16 = 0x4008, which is 8 bytes past the end of the 16 KB scratchpad.
  EXPECT_EQ(ee::PhysicalToHost(ee::kScratchpadFlag | 0x3FF8u, 16), nullptr);
  static const u32 kStaticTable[4] = {1, 2, 3, 4};  // program image: a DMA source too
  EXPECT_EQ(ee::PhysicalToHost(ee::ToPhysical(kStaticTable), 16), kStaticTable);
  ee::ArenaFree(p);
}

TEST(Arena, AllocationsAreAlignedDisjointAndReused) {
  const u32 before = ee::ArenaFreeBytes();
  void* a = ee::ArenaAlloc(1000, 64);
  void* b = ee::ArenaAlloc(1, 4096);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 4096, 0u);
  // Either block may lie first, so both orders pass as long as they do not overlap.
  EXPECT_TRUE(static_cast<u8*>(b) >= static_cast<u8*>(a) + 1000 || static_cast<u8*>(a) >= static_cast<u8*>(b) + 16);
  EXPECT_EQ(ee::ArenaAlloc(ee::kArenaSize), nullptr);
  ee::ArenaFree(a);
  ee::ArenaFree(b);
  // Measured against the count at the start, so padding spent on the 4096 alignment has to come
  // back too.
  EXPECT_EQ(ee::ArenaFreeBytes(), before);
  void* c = ee::ArenaAlloc(1000, 64);
  EXPECT_EQ(c, a);
  ee::ArenaFree(c);
}

TEST(Addr32, HoldsArenaPointersAndStopsOnTruncation) {
  auto* p = static_cast<u32*>(ee::ArenaAlloc(16));
  Addr32<u32> field = p;
  EXPECT_EQ(field.mValue, static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)));
  EXPECT_EQ(field.Get(), p);
  EXPECT_FALSE(Addr32<u32>());
  int onStack = 0;  // the host stack lies far above 4 GB
  // The death test runs its statement in a child process, so this one goes on and can free the
  // block.
  EXPECT_DEATH(
      {
        Addr32<int> bad = &onStack;
        (void)bad;
      },
      "does not fit a 32-bit field");
  ee::ArenaFree(p);
}

TEST(Clock, VirtualTimeAdvancesByFieldsAndReads) {
  ee::ClockResetForTest();
  ee::ClockSetVirtual(true);
  const u64 a = ee::ClockCycles();
  const u64 b = ee::ClockCycles();
  EXPECT_EQ(b - a, ee::kVirtualCyclesPerRead);
  int calls = 0;
  const int id = ee::ClockAddFieldListener([](void* c, u64) { ++*static_cast<int*>(c); }, &calls);
  EXPECT_EQ(ee::ClockWaitVBlank(), 1u);
  EXPECT_EQ(ee::ClockWaitVBlank(), 2u);
  EXPECT_EQ(calls, 2);
  // Two fields at 50 Hz make 0.04 s: a wait runs to the next field boundary, so the two clock
  // reads before it do not add to the sum.
  EXPECT_NEAR(ee::ClockSeconds(), 2.0 / 50.0, 1e-6);
  ee::ClockSetFieldRate(ee::kNtscFieldHz);
  const u64 f = ee::ClockWaitVBlank();
  // Dividing the field number by the new rate means that boundaries are counted from time zero,
  // not from the change of rate.
  EXPECT_NEAR(ee::ClockSeconds(), static_cast<double>(f) / ee::kNtscFieldHz, 1e-6);
  // The listener holds a pointer to the local `calls`, so it must go before the test returns.
  ee::ClockRemoveFieldListener(id);
  ee::ClockResetForTest();
}

TEST(Rand, OwnGeneratorIsRepeatable) {
  srand(42);
  const int a = rand();
  const int b = rand();
  srand(42);
  EXPECT_EQ(rand(), a);
  EXPECT_EQ(rand(), b);
  EXPECT_GE(a, 0);
  // The console library's sequence from seed 1.
  srand(1);
  // 1 * 1103515245 + 12345 = 1103527590, already below 2^31, so the mask changes nothing. The next
  // step overflows, and its unsigned arithmetic wraps at 32 bits before the mask.
  EXPECT_EQ(rand(), 1103527590);
  EXPECT_EQ(rand(), static_cast<int>((1103527590u * 1103515245u + 12345u) & 0x7FFFFFFFu));
}

}  // namespace
