#include "frontend/fe_alloc.h"

#include <cstring>
#include <new>

#include "core/heap.h"

void* FEAlloc(size_t size) {
  if (!FileSystemHeap.IsOpen() || size == 0 || size > 0x7FFFFFFFu) return nullptr;
  // Alloc stops the program when it cannot serve a block; the movie's threads take blocks of this
  // heap too, so the room is looked for and taken in one locked step.
  void* p = FileSystemHeap.TryAlloc(static_cast<u32>(size));
  if (p) std::memset(p, 0, size);
  return p;
}

void FEFree(void* block) {
  if (block && FileSystemHeap.IsOpen()) FileSystemHeap.Free(block);
}
