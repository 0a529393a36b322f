// Settings-store reads of the on-screen display, each with the default its caller names.
#pragma once

#include <cstdint>

#include "core/settings.h"

inline int32_t OSDSettingU8(const char* name, int32_t fallback) {
  return SettingU8(name, static_cast<uint8_t>(fallback));
}
inline int32_t OSDSettingS32(const char* name, int32_t fallback) { return SettingS32(name, fallback); }
inline bool OSDSettingExists(const char* name) { return SettingExists(name); }
