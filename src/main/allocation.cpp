// The program's global allocation operators: the game's allocations come from GameSystemHeap.
//
// Only the two executables link this file; tests and tools keep the standard allocator. The heap
// serves the game's threads only: a request from a host library's thread, or from platform code
// inside a PlatformMemoryScope, goes to malloc (see platform/ee/host_memory.h), so the window,
// SDL and the host threads never spend the console's budget. Deletes are routed by address: a
// block inside the arena is GameSystemHeap's, any other came from malloc.
//
// The throwing forms never return null: a request the heap cannot express stops the program (the
// language lets the compiler assume the result is valid, so a null would be used unchecked).
#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/game_heaps.h"
#include "platform/ee/arena.h"
#include "platform/ee/fatal.h"
#include "platform/ee/host_memory.h"

namespace {

constexpr std::size_t kDefault = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* HostBlock(std::size_t size, std::size_t alignment) {
  if (alignment <= kDefault) return std::malloc(size ? size : 1);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}

void* AllocateNoThrow(std::size_t size, std::size_t alignment, void* caller) {
  if (!ee::GameHeapServesThisThread()) return HostBlock(size, alignment);
  return GameSystemAllocate(size ? size : 1, alignment, caller);
}

void* Allocate(std::size_t size, std::size_t alignment, void* caller) {
  void* p = AllocateNoThrow(size, alignment, caller);
  if (!p) ee::FatalStop("operator new: allocation failed");
  return p;
}

void Free(void* p, std::size_t alignment) {
  if (!p) return;
  if (ee::InArena(p))
    GameSystemFree(p, alignment);
  else
    std::free(p);
}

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

void operator delete(void* p) noexcept { Free(p, kDefault); }
void operator delete[](void* p) noexcept { Free(p, kDefault); }
void operator delete(void* p, std::size_t) noexcept { Free(p, kDefault); }
void operator delete[](void* p, std::size_t) noexcept { Free(p, kDefault); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p, kDefault); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p, kDefault); }
void operator delete(void* p, std::align_val_t a) noexcept { Free(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { Free(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { Free(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { Free(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  Free(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  Free(p, static_cast<std::size_t>(a));
}
