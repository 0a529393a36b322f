// Small typed reads and writes of settings-store keys with the reader's own default.
//
// Readers of the store look a key up at the point of use and fall back to a default of their own
// when it is missing. Byte keys are read through their first byte, word keys whole.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/data_log.h"
#include "core/game_states.h"

inline bool SettingExists(const char* name) { return gpDataLog->Get(name) != nullptr; }

inline uint8_t SettingU8(const char* name, uint8_t fallback) {
  const auto* p = static_cast<const uint8_t*>(gpDataLog->Get(name));
  return p ? *p : fallback;
}
inline int8_t SettingS8(const char* name, int8_t fallback) {
  const auto* p = static_cast<const int8_t*>(gpDataLog->Get(name));
  return p ? *p : fallback;
}
inline int32_t SettingS32(const char* name, int32_t fallback) {
  const void* p = gpDataLog->Get(name);
  if (!p) return fallback;
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// The SessionType key, or fallback when it is missing.
inline SessionType CurrentSessionType(SessionType fallback = SessionType::CIRCUIT_PREVIEW) {
  return FromStateWord<SessionType>(SettingS32("SessionType", StateWord(fallback)));
}
// Writes only when the key exists; returns whether it did.
inline bool SetSettingU8(const char* name, uint8_t value) {
  auto* p = static_cast<uint8_t*>(gpDataLog->Get(name));
  if (p) *p = value;
  return p != nullptr;
}
inline bool SetSettingS32(const char* name, int32_t value) {
  void* p = gpDataLog->Get(name);
  if (p) std::memcpy(p, &value, sizeof value);
  return p != nullptr;
}
// Entry i of the PlayerDriverNums array, or fallback when the key is missing.
inline int32_t PlayerDriverNum(int i, int32_t fallback) {
  const auto* p = static_cast<const int32_t*>(gpDataLog->Get("PlayerDriverNums"));
  return p ? p[i] : fallback;
}
