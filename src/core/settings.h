// Typed reads and writes of the settings store's keys, each with the reader's own default.
//
// Readers look a key up at the point of use and fall back to their default when the key is
// missing or there is no store yet (before the game builds it, in a test without one). Byte keys
// are read through their first byte, word keys whole (copied, so a key needs no alignment).
// Main thread only, as the store.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/data_log.h"

// The value pointer of a key as T* (a record, an array), or null.
template <typename T>
T* SettingPointer(const char* name) {
  return gpDataLog ? gpDataLog->GetAs<T>(name) : nullptr;
}

inline bool SettingExists(const char* name) { return SettingPointer<void>(name) != nullptr; }

// The type a key was registered with; false (the type untouched) when it is missing.
inline bool SettingTypeOf(const char* name, DataLogType* type) {
  return gpDataLog && gpDataLog->Get(name, type) != nullptr;
}

inline uint8_t SettingU8(const char* name, uint8_t fallback = 0) {
  const auto* p = SettingPointer<const uint8_t>(name);
  return p ? *p : fallback;
}
inline int8_t SettingS8(const char* name, int8_t fallback = 0) {
  const auto* p = SettingPointer<const int8_t>(name);
  return p ? *p : fallback;
}
inline int32_t SettingS32(const char* name, int32_t fallback = 0) {
  const void* p = SettingPointer<const void>(name);
  if (!p) return fallback;
  int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A key of any registered type as a word: a byte key by its byte (signed for Int8), a float key
// truncated, a word, state or record key by its first word.
inline int32_t SettingAsWord(const char* name, int32_t fallback = 0) {
  DataLogType type = DataLogType::Record;
  const void* p = gpDataLog ? gpDataLog->Get(name, &type) : nullptr;
  if (!p) return fallback;
  switch (type) {
    case DataLogType::UInt8:
      return *static_cast<const uint8_t*>(p);
    case DataLogType::Int8:
      return *static_cast<const int8_t*>(p);
    case DataLogType::Float: {
      float f = 0.0f;
      std::memcpy(&f, p, sizeof f);
      return static_cast<int32_t>(f);
    }
    default: {
      int32_t v = 0;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

// Writes only when the key exists; each returns whether it did.
inline bool SetSettingU8(const char* name, uint8_t value) {
  auto* p = SettingPointer<uint8_t>(name);
  if (p) *p = value;
  return p != nullptr;
}
inline bool SetSettingS32(const char* name, int32_t value) {
  void* p = SettingPointer<void>(name);
  if (p) std::memcpy(p, &value, sizeof value);
  return p != nullptr;
}
// By the key's registered type: a word or state key takes the whole value, any other its low byte.
inline bool SetSettingAsWord(const char* name, int32_t value) {
  DataLogType type = DataLogType::Record;
  void* p = gpDataLog ? gpDataLog->Get(name, &type) : nullptr;
  if (!p) return false;
  if (type == DataLogType::Int32 || type == DataLogType::State)
    std::memcpy(p, &value, sizeof value);
  else
    *static_cast<uint8_t*>(p) = static_cast<uint8_t>(value);
  return true;
}
