// Bounds checks of the scene's relocatable files: a file loaded whole, whose offsets count from
// its first byte and are turned into addresses in place.
//
// Every check below asks for whole records: an offset is good only when the record (or array)
// it names lies wholly inside the file, so a reader never touches a byte past the block.
#pragma once

#include <cstring>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

struct SceneFileImage {
  u8* mBase = nullptr;
  u32 mSize = 0;

  // `bytes` bytes from `offset` lie inside the file, and the offset is a multiple of `align`.
  bool Holds(u32 offset, u64 bytes, u32 align = 4) const {
    return offset > 0 && offset % align == 0 && offset <= mSize && bytes <= mSize - offset;
  }
  // A zero-terminated name starting at `offset`.
  bool HoldsName(u32 offset) const {
    return offset > 0 && offset < mSize && std::memchr(mBase + offset, 0, mSize - offset) != nullptr;
  }
  template <typename T>
  T* At(u32 offset) const {
    return reinterpret_cast<T*>(mBase + offset);
  }
  // The offset of an address inside the file (the address must lie in it).
  u32 OffsetOf(const void* p) const { return static_cast<u32>(static_cast<const u8*>(p) - mBase); }
  template <typename T>
  void Relocate(Addr32<T>& field) const {
    if (field.mValue) field = At<T>(field.mValue);
  }
};

// The size word at byte 4 of every scene file: at least the header and at most the loaded block.
inline bool SceneFileSizeFits(const void* data, u32 loaded, u32 headerBytes) {
  if (!data || loaded < headerBytes) return false;
  u32 size;
  std::memcpy(&size, static_cast<const u8*>(data) + 4, 4);
  return size >= headerBytes && size <= loaded;
}
