/*
 * Serves aligned blocks from GameSystemHeap under one recursive lock, opening the heap on the
 * first request. GameSystemHeapOpen stays 1 after a close, so a later allocation does not open the
 * heap again. The FileSystemHeap calls do not take the lock.
 */
#include "core/game_heaps.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/debug_output.h"
#include "core/heap.h"

s32 GameSystemHeapOpen = 0;
AllocationHooks gAllocationHooks;

namespace {

// Recursive: the failure path prints, and a print may allocate. Built on first use, so an
// allocation during static construction finds it.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// An over-aligned block keeps the heap block's address in the word just below it.
constexpr std::size_t kNaturalAlignment = 16;

}  // namespace

void OpenGameSystemHeap() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (GameSystemHeapOpen) return;
  GameSystemHeap.SetName("GameSystemHeap");
  GameSystemHeap.Open(kGameSystemHeapSize, "GameSystemHeap");
  GameSystemHeapOpen = 1;
}

void CloseGameSystemHeap() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  GameSystemHeap.Close();  // leaves the registry too
}

void OpenFileSystemHeap(u32 size) {
  if (FileSystemHeap.IsOpen()) return;
  FileSystemHeap.SetName("FileSystemHeap");
  FileSystemHeap.Open(size, "FileSystemHeap");
}

void CloseFileSystemHeap() {
  if (!FileSystemHeap.IsOpen()) return;
  FileSystemHeap.Close();
}

void* GameSystemAllocate(std::size_t size, std::size_t alignment, void* returnAddress) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // OpenGameSystemHeap takes the lock again on this thread, which only a recursive mutex allows.
  if (!GameSystemHeapOpen) OpenGameSystemHeap();
  const bool over = alignment > kNaturalAlignment;
  const std::size_t extra = over ? alignment : 0;
  void* block = nullptr;
  // The heap takes a 32-bit size, so the bound stops a larger request from being cut to a small
  // one by the cast.
  if (size <= 0xFFFFFFFFu - extra - 64u) block = GameSystemHeap.Alloc(static_cast<u32>(size + extra));
  if (!block) {
    GameSystemHeap.PrintFreeSummary();
    DebugPrintf("RETURN ADDRESS\t%x\tBYTES REQUESTED\t%u\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(returnAddress)), static_cast<unsigned>(size));
    return nullptr;
  }
  void* result = block;
  if (over) {
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(block);
    // Always moves up by at least one byte, even from an aligned address, to leave room for the
    // saved pointer: with alignment 64, both 0x1000 and 0x1010 give 0x1040.
    const std::uintptr_t aligned = (raw + alignment) & ~(static_cast<std::uintptr_t>(alignment) - 1u);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &block, sizeof(void*));
    result = reinterpret_cast<void*>(aligned);
  }
  gAllocationHooks.OnAllocate(returnAddress, result, size);
  return result;
}

void GameSystemFree(void* block, std::size_t alignment) {
  if (!block) return;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // The hook runs before the address is replaced, so it sees the same pointer OnAllocate was
  // given.
  gAllocationHooks.OnFree(block);
  if (alignment > kNaturalAlignment) {
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<u8*>(block) - sizeof(void*), sizeof(void*));
    block = raw;
  }
  GameSystemHeap.Free(block);
}
