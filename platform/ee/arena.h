// The console's address space on the PC.
//
// Main memory is one arena mapped at the fixed address kArenaBase, and the same pages again at
// kUncachedBase (the uncached-accelerated alias display lists are written through). The 16 KB
// scratchpad sits at kScratchpadBase. The arena is mapped on first use, so tests need no set-up.
//
// Physical addresses (what DMA tags carry) are `pointer & 0x0FFFFFFF`:
//   [0, kArenaSize)                 main memory (the arena)
//   [kImageBase, kImageBase + 128M) the program image, linked there so static tables can be DMA sources
//   bit 31 set                      scratchpad (as the console's SPR flag)
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ee/types.h"

namespace ee {

constexpr u32 kArenaBase = 0x20000000u;
constexpr u32 kUncachedBase = 0x30000000u;
// The console's 32 MB and one more: RenderHeap is a megabyte larger than the console's for the
// sample disc's 32-bit textures, and a race of two or more players adds its display lists on top,
// which the console's size alone could not hold beside the other heaps.
constexpr u32 kArenaSize = 33u * 1024u * 1024u;
constexpr u32 kScratchpadBase = 0x70000000u;
constexpr u32 kScratchpadSize = 16u * 1024u;
constexpr u32 kImageBase = 0x08000000u;  // matches the link option in src/main and the tests
constexpr u32 kPhysicalMask = 0x0FFFFFFFu;
constexpr u32 kScratchpadFlag = 0x80000000u;

// Maps the arena, its alias and the scratchpad; idempotent. Stops the process if the fixed
// addresses are taken.
void ArenaInit();

u8* ArenaBase();
u8* Scratchpad();

// Raw blocks of the arena for the heaps (CHeap::Open) and for test fixtures. Alignment is a power
// of two, at least 16. Returns nullptr when no gap is large enough. Bookkeeping uses fixed tables,
// never operator new, because the game's operator new itself allocates from a heap in the arena.
void* ArenaAlloc(u32 size, u32 alignment = 16);
void ArenaFree(void* block);
// Bytes still free in the arena (sum of gaps) and the largest gap.
u32 ArenaFreeBytes();
u32 ArenaLargestGap();

bool InArena(const void* p);
bool InScratchpad(const void* p);

// The uncached alias of an arena pointer, and back.
void* UncachedAlias(void* cached);
void* CachedAddress(void* maybeUncached);

// Physical address of a pointer into the arena, its alias, the program image or the scratchpad.
u32 ToPhysical(const void* p);
// Host pointer for a physical address, or nullptr when it names nothing we map.
// `length` bytes from there must lie inside the same region. Inline: the DMA controller asks for
// every tag and every transfer step.
namespace detail {
// Set once the arena is mapped; the first access maps it.
extern std::atomic<bool> gArenaMapped;
}  // namespace detail
inline void* PhysicalToHost(u32 physical, u32 length = 1) {
  if (!detail::gArenaMapped.load(std::memory_order_acquire)) ArenaInit();
  if (length == 0) length = 1;
  const u64 end = static_cast<u64>(physical & ~kScratchpadFlag) + length;
  if (physical & kScratchpadFlag) {
    if (end > kScratchpadSize) return nullptr;
    return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(kScratchpadBase)) + (physical & ~kScratchpadFlag);
  }
  if (end <= kArenaSize) return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(kArenaBase)) + physical;
  if (physical >= kImageBase && end <= static_cast<u64>(kImageBase) + 0x08000000u)
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(physical));
  return nullptr;
}

}  // namespace ee
