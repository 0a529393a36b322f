// What the physics's two game modules (the physics manager and the player control) share: the one
// object each builds in static storage.
#pragma once

#include <new>

// Builds the one T in static storage (it is large, and the console keeps it inside the game
// singleton, not in a heap) and points `instance` at it; a no-op when it exists.
template <class T>
void ConstructInStaticStorage(T*& instance) {
  alignas(T) static unsigned char storage[sizeof(T)];
  if (!instance) instance = new (storage) T();
}
