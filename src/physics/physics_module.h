// What the physics's two game modules (the physics manager and the player control) share: the
// settings they read from the data log, and the one object each builds in static storage.
#pragma once

#include <cstring>
#include <new>

#include "core/data_log.h"

// A byte or word setting; 0 while the data log does not hold it.
inline u8 PhysicsSettingByte(const char* name) {
  const auto* p = static_cast<const u8*>(gpDataLog->Get(name));
  return p ? *p : 0;
}
inline s32 PhysicsSettingWord(const char* name) {
  const void* p = gpDataLog->Get(name);
  s32 v = 0;
  if (p) std::memcpy(&v, p, sizeof v);
  return v;
}

// Builds the one T in static storage (it is large, and the console keeps it inside the game
// singleton, not in a heap) and points `instance` at it; a no-op when it exists.
template <class T>
void ConstructInStaticStorage(T*& instance) {
  alignas(T) static unsigned char storage[sizeof(T)];
  if (!instance) instance = new (storage) T();
}
