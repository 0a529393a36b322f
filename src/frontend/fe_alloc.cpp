#include "frontend/fe_alloc.h"

#include <cstring>
#include <new>

#include "core/heap.h"

void* FEAlloc(size_t size) {
  if (!FileSystemHeap.IsOpen() || size == 0 || size > 0x7FFFFFFFu) return nullptr;
  // The heap stops the program when it cannot serve a block: ask first.
  if (FileSystemHeap.BlockSizeFor(static_cast<u32>(size)) > FileSystemHeap.LargestFreeBlock()) return nullptr;
  void* p = FileSystemHeap.Alloc(static_cast<u32>(size));
  if (p) std::memset(p, 0, size);
  return p;
}

void FEFree(void* block) {
  if (block && FileSystemHeap.IsOpen()) FileSystemHeap.Free(block);
}
