// The frontend's allocator: zero-filled blocks of FileSystemHeap.
//
// Every frontend object (elements, texture records, frame tables, fonts, the variable table)
// comes from here and goes back with FEFree. A block the heap cannot serve is null.
#pragma once

#include <cstddef>

void* FEAlloc(size_t size);
void FEFree(void* block);

// Constructs a T in a zero-filled block; null when the heap is full. T must be trivially
// destructible or destroyed by its owner before FEFree.
template <typename T>
T* FENew() {
  void* p = FEAlloc(sizeof(T));
  return p ? new (p) T() : nullptr;
}
