// Settings-store reads of the on-screen display, each with the default its caller names.
#pragma once

#include <cstdint>

#include "core/data_log.h"

inline int32_t OSDSettingU8(const char* name, int32_t fallback) {
  const auto* p = static_cast<const uint8_t*>(gpDataLog->Get(name));
  return p ? *p : fallback;
}
inline int32_t OSDSettingS32(const char* name, int32_t fallback) {
  const auto* p = static_cast<const int32_t*>(gpDataLog->Get(name));
  return p ? *p : fallback;
}
inline bool OSDSettingExists(const char* name) { return gpDataLog->Get(name) != nullptr; }
