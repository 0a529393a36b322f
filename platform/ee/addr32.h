// The one 32-bit address field of the project.
//
// The console keeps addresses in 32-bit fields (DMA tags, relocated file images, heap headers).
// On the PC those fields hold host addresses below 4 GB: the arena, its alias, the scratchpad or
// the non-PIE program image. Converting a host pointer that does not fit stops loudly; a
// truncation is never silent.
#pragma once

#include "platform/ee/types.h"

namespace ee {

[[noreturn]] void Addr32Overflow(const void* p);

inline u32 PointerToAddr32(const void* p) {
  const auto value = reinterpret_cast<std::uintptr_t>(p);
  if (value > 0xFFFFFFFFu) Addr32Overflow(p);
  return static_cast<u32>(value);
}

}  // namespace ee

template <typename T>
struct Addr32 {
  u32 mValue = 0;

  Addr32() = default;
  Addr32(T* p) : mValue(ee::PointerToAddr32(p)) {}  // NOLINT: reads like the pointer it stands for

  static Addr32 FromRaw(u32 raw) {
    Addr32 a;
    a.mValue = raw;
    return a;
  }

  T* Get() const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(mValue)); }
  T* operator->() const { return Get(); }
  operator T*() const { return Get(); }  // NOLINT
  Addr32& operator=(T* p) {
    mValue = ee::PointerToAddr32(p);
    return *this;
  }
  explicit operator bool() const { return mValue != 0; }
};

static_assert(sizeof(Addr32<int>) == 4);
