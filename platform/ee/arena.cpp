/*
 * Maps main memory, a second view of it and the scratchpad at fixed host addresses, then hands out
 * blocks of main memory by first fit. ArenaBase, Scratchpad and ArenaAlloc each bring the mapping
 * up if needed, so callers need no set-up order. One mutex guards the mapping and the table of
 * used ranges. The address tests and conversions are plain arithmetic on the fixed bases and take
 * no lock.
 */
#include "platform/ee/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ee/addr32.h"

namespace ee {

// Set once the mapping is in place; every memory access asks for the base, so a mapped arena is
// seen without the lock.
std::atomic<bool> detail::gArenaMapped{false};

namespace {

auto& gMapped = detail::gArenaMapped;

std::mutex gArenaLock;

// Allocated ranges of the arena, sorted by offset. Heaps are few and large, so a small fixed
// table is enough and keeps this allocator free of operator new.
struct Range {
  u32 offset;
  u32 size;
};
constexpr int kMaxRanges = 512;
Range gRanges[kMaxRanges];
int gRangeCount = 0;

[[noreturn]] void MapFailure(const char* what, u32 address) {
  std::fprintf(stderr, "arena: cannot map %s at 0x%08X: %s\n", what, address, std::strerror(errno));
  std::_Exit(70);
}

void* MapFixed(u32 address, u32 size, int fd) {
  // MAP_FIXED_NOREPLACE fails instead of overwriting an existing mapping. Kernels that don't know
  // the flag treat the address as a hint and may place the block elsewhere, hence the address
  // check after the call.
  int flags = MAP_FIXED_NOREPLACE | (fd >= 0 ? MAP_SHARED : (MAP_PRIVATE | MAP_ANONYMOUS));
  void* p =
      mmap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size, PROT_READ | PROT_WRITE, flags, fd, 0);
  if (p == MAP_FAILED || p != reinterpret_cast<void*>(static_cast<std::uintptr_t>(address))) return nullptr;
  return p;
}

// Needs gArenaLock held. Both views map the same memfd as shared, so a write through one is seen
// through the other; the mappings keep the pages alive after the descriptor is closed.
void MapLocked() {
  if (gMapped.load(std::memory_order_relaxed)) return;
  int fd = memfd_create("qz-main-memory", 0);
  if (fd < 0 || ftruncate(fd, kArenaSize) != 0) MapFailure("main memory", kArenaBase);
  if (!MapFixed(kArenaBase, kArenaSize, fd)) MapFailure("main memory", kArenaBase);
  if (!MapFixed(kUncachedBase, kArenaSize, fd)) MapFailure("uncached alias", kUncachedBase);
  close(fd);
  if (!MapFixed(kScratchpadBase, kScratchpadSize, -1)) MapFailure("scratchpad", kScratchpadBase);
  // Published last, with release order: a thread that reads true without the lock can already use
  // all three mappings.
  gMapped.store(true, std::memory_order_release);
}

}  // namespace

void ArenaInit() {
  if (gMapped.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(gArenaLock);
  MapLocked();
}

u8* ArenaBase() {
  ArenaInit();
  return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(kArenaBase));
}

u8* Scratchpad() {
  ArenaInit();
  return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(kScratchpadBase));
}

// Takes the lowest gap that fits. With 0x000-0x0FF and 0x400-0x4FF used, 0x90 bytes aligned to
// 0x200 start at offset 0x200 and become entry 1, which keeps the table sorted.
void* ArenaAlloc(u32 size, u32 alignment) {
  if (size == 0) size = 1;
  if (alignment < 16) alignment = 16;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  std::lock_guard<std::mutex> lock(gArenaLock);
  MapLocked();
  if (gRangeCount == kMaxRanges) return nullptr;
  // Done in 64 bits so a size near 4 GB rounds up to 0x100000000 and fails the limit test, where
  // 32 bits would wrap to 0.
  const u64 rounded = (static_cast<u64>(size) + 15u) & ~u64{15};
  u64 cursor = 0;
  for (int i = 0; i <= gRangeCount; ++i) {
    const u64 start = (cursor + alignment - 1) & ~static_cast<u64>(alignment - 1);
    const u64 limit = i < gRangeCount ? gRanges[i].offset : kArenaSize;
    if (start + rounded <= limit) {
      std::memmove(&gRanges[i + 1], &gRanges[i], sizeof(Range) * (gRangeCount - i));
      gRanges[i] = {static_cast<u32>(start), static_cast<u32>(rounded)};
      ++gRangeCount;
      return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(kArenaBase)) + start;
    }
    if (i < gRangeCount) cursor = static_cast<u64>(gRanges[i].offset) + gRanges[i].size;
  }
  return nullptr;
}

void ArenaFree(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(gArenaLock);
  // Only the exact start of a block in the cached view frees it; an alias address, an interior
  // pointer or a second free changes nothing.
  if (!InArena(block)) return;
  const u32 offset = static_cast<u32>(static_cast<u8*>(block) - reinterpret_cast<u8*>(kArenaBase + 0ull));
  for (int i = 0; i < gRangeCount; ++i) {
    if (gRanges[i].offset == offset) {
      std::memmove(&gRanges[i], &gRanges[i + 1], sizeof(Range) * (gRangeCount - i - 1));
      --gRangeCount;
      return;
    }
  }
}

u32 ArenaFreeBytes() {
  std::lock_guard<std::mutex> lock(gArenaLock);
  u32 used = 0;
  for (int i = 0; i < gRangeCount; ++i) used += gRanges[i].size;
  return kArenaSize - used;
}

// Block offsets and sizes are multiples of 16, so a gap is usable in full at the minimum
// alignment; a stricter alignment may lose part of it.
u32 ArenaLargestGap() {
  std::lock_guard<std::mutex> lock(gArenaLock);
  u32 best = 0;
  u32 cursor = 0;
  for (int i = 0; i <= gRangeCount; ++i) {
    const u32 limit = i < gRangeCount ? gRanges[i].offset : kArenaSize;
    if (limit - cursor > best) best = limit - cursor;
    if (i < gRangeCount) cursor = gRanges[i].offset + gRanges[i].size;
  }
  return best;
}

bool InArena(const void* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= kArenaBase && a < static_cast<std::uintptr_t>(kArenaBase) + kArenaSize;
}

bool InScratchpad(const void* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= kScratchpadBase && a < static_cast<std::uintptr_t>(kScratchpadBase) + kScratchpadSize;
}

// 0x20000040 becomes 0x30000040; a pointer outside the cached view, null included, comes back
// unchanged.
void* UncachedAlias(void* cached) {
  const auto a = reinterpret_cast<std::uintptr_t>(cached);
  if (a >= kArenaBase && a < static_cast<std::uintptr_t>(kArenaBase) + kArenaSize)
    return reinterpret_cast<void*>(a - kArenaBase + kUncachedBase);
  return cached;
}

void* CachedAddress(void* maybeUncached) {
  const auto a = reinterpret_cast<std::uintptr_t>(maybeUncached);
  if (a >= kUncachedBase && a < static_cast<std::uintptr_t>(kUncachedBase) + kArenaSize)
    return reinterpret_cast<void*>(a - kUncachedBase + kArenaBase);
  return maybeUncached;
}

u32 ToPhysical(const void* p) {
  // Tested before masking, because the mask alone would turn 0x70000010 into 0x10, a main memory
  // address. Cached 0x20001000 and uncached 0x30001000 both give 0x1000.
  if (InScratchpad(p)) return kScratchpadFlag | (PointerToAddr32(p) - kScratchpadBase);
  return PointerToAddr32(p) & kPhysicalMask;
}

[[noreturn]] void Addr32Overflow(const void* p) {
  std::fprintf(stderr, "address %p does not fit a 32-bit field\n", p);
  std::abort();
}

}  // namespace ee
