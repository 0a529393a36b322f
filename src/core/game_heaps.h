// The program's two long-lived heaps and the allocation path behind its operator new.
//
// GameSystemHeap (1,363,968 bytes, 16-byte alignment) serves every allocation of the program
// through the global operators in src/main (only the two executables have them; tests and tools
// keep the standard allocator). It is opened by main, or earlier by the first allocation made
// during static construction, and never twice. FileSystemHeap (its size is the deliverable's
// kFileSystemHeapSize) holds files, packs and loading pictures.
//
// The allocation calls take one lock: other host threads (the disc reader, the mixer) allocate
// too on a PC. The allocation hooks are empty; they exist so that a log can be attached.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr u32 kGameSystemHeapSize = 1363968u;  // 0x14D000

// Defined by each deliverable (src/main/<deliverable>/build_config.cpp).
extern const u32 kFileSystemHeapSize;

// 1 once GameSystemHeap has been opened (it is opened at most once).
extern s32 GameSystemHeapOpen;

struct AllocationHooks {
  void OnAllocate(void* returnAddress, void* block, std::size_t size) {}
  void OnFree(void* block) {}
};
extern AllocationHooks gAllocationHooks;

// Names, registers and opens GameSystemHeap unless it was opened before.
void OpenGameSystemHeap();
// Unregisters and closes GameSystemHeap.
void CloseGameSystemHeap();
// Names, registers and opens FileSystemHeap with `size` unless it is open.
void OpenFileSystemHeap(u32 size);
inline void OpenFileSystemHeap() { OpenFileSystemHeap(kFileSystemHeapSize); }
// When open: unregisters and closes it.
void CloseFileSystemHeap();

// A block of `size` bytes from GameSystemHeap (opened first when needed), aligned to `alignment`
// (a power of two; 16 and below need no extra room). Running out of the heap is fatal in the heap
// itself; null comes back only when the request cannot be expressed as a heap block, after the
// free summary and "RETURN ADDRESS\t%x\tBYTES REQUESTED\t%u\n".
void* GameSystemAllocate(std::size_t size, std::size_t alignment, void* returnAddress);
// Returns a block to GameSystemHeap; a block the heap does not know is ignored. `alignment` must
// be the one it was allocated with.
void GameSystemFree(void* block, std::size_t alignment);
