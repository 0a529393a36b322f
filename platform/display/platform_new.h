// Construction of the display's own objects in malloc'd memory: the platform keeps out of the
// game's heaps, which the global operator new draws from in the program. Destroy with
// PlatformDelete.
#pragma once

#include <cstdlib>
#include <new>

namespace display {

template <typename T, typename... Args>
T* PlatformNew(Args&&... args) {
  void* p = std::malloc(sizeof(T));
  return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}

template <typename T>
void PlatformDelete(T* object) {
  if (!object) return;
  object->~T();
  std::free(object);
}

}  // namespace display
