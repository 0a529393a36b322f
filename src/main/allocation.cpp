// The program's global allocation operators: every allocation comes from GameSystemHeap.
//
// Only the two executables link this file; tests and tools keep the standard allocator. The
// throwing forms never return null: a request the heap cannot express stops the program (the
// language lets the compiler assume the result is valid, so a null would be used unchecked).
#include <cstddef>
#include <new>

#include "core/game_heaps.h"
#include "platform/ee/fatal.h"

namespace {

void* Allocate(std::size_t size, std::size_t alignment, void* caller) {
  void* p = GameSystemAllocate(size ? size : 1, alignment, caller);
  if (!p) ee::FatalStop("operator new: allocation failed");
  return p;
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment, void* caller) {
  return GameSystemAllocate(size ? size : 1, alignment, caller);
}

constexpr std::size_t kDefault = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kDefault, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return Allocate(size, kDefault, __builtin_return_address(0)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, kDefault, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, kDefault, __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), __builtin_return_address(0));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a), __builtin_return_address(0));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size, static_cast<std::size_t>(a), __builtin_return_address(0));
}

void operator delete(void* p) noexcept { GameSystemFree(p, kDefault); }
void operator delete[](void* p) noexcept { GameSystemFree(p, kDefault); }
void operator delete(void* p, std::size_t) noexcept { GameSystemFree(p, kDefault); }
void operator delete[](void* p, std::size_t) noexcept { GameSystemFree(p, kDefault); }
void operator delete(void* p, const std::nothrow_t&) noexcept { GameSystemFree(p, kDefault); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GameSystemFree(p, kDefault); }
void operator delete(void* p, std::align_val_t a) noexcept { GameSystemFree(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { GameSystemFree(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  GameSystemFree(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  GameSystemFree(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  GameSystemFree(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  GameSystemFree(p, static_cast<std::size_t>(a));
}
