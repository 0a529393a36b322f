// The platform's own memory, kept out of the game's heaps.
//
// In the two programs the global operator new allocates from GameSystemHeap, which has the
// console's budget. Platform code (threads, the disc reader, scripts, windows, logs) takes its
// memory here instead: malloc behind an allocator for standard containers, a base class with its
// own operator new, and construction helpers.
//
// Libraries the platform calls (SDL, the GL driver, the C++ runtime for threads) allocate through
// the global operator new as well. The program's operators therefore serve GameSystemHeap only to
// the game's threads (the process's first thread and the console threads of ee::CreateThread)
// and only outside a PlatformMemoryScope; every other request goes to malloc. Deletes are routed
// by address, so a block may be freed wherever it was made.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace ee {

// malloc that never returns null: a host out of memory ends the process with a message.
void* HostAlloc(std::size_t bytes);
void HostFree(void* block);

// Standard-container allocator over HostAlloc.
template <typename T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() = default;
  template <typename U>
  HostAllocator(const HostAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(HostAlloc(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { HostFree(p); }
  template <typename U>
  bool operator==(const HostAllocator<U>&) const noexcept {
    return true;
  }
};

using HostString = std::basic_string<char, std::char_traits<char>, HostAllocator<char>>;
template <typename T>
using HostVector = std::vector<T, HostAllocator<T>>;

// Base of platform classes made with new: their memory comes from HostAlloc.
struct HostAllocated {
  static void* operator new(std::size_t bytes) { return HostAlloc(bytes); }
  static void operator delete(void* block) noexcept { HostFree(block); }
};

// Construction of any type in host memory; destroy with HostDelete.
template <typename T, typename... Args>
T* HostNew(Args&&... args) {
  return ::new (HostAlloc(sizeof(T))) T(static_cast<Args&&>(args)...);
}
template <typename T>
void HostDelete(T* object) {
  if (!object) return;
  object->~T();
  HostFree(object);
}

// True when the global operator new of the programs may serve this request from the game's heap:
// the calling thread is a game thread and no PlatformMemoryScope is open on it.
bool GameHeapServesThisThread();
// Marks the calling thread as a game thread (console threads do this when they start).
void MarkGameThread();

// While one is alive on a thread, that thread's global operator new uses malloc (calls into host
// libraries, the creation of host threads).
class PlatformMemoryScope {
 public:
  PlatformMemoryScope();
  ~PlatformMemoryScope();
  PlatformMemoryScope(const PlatformMemoryScope&) = delete;
  PlatformMemoryScope& operator=(const PlatformMemoryScope&) = delete;
};

}  // namespace ee
