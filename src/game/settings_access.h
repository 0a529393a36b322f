// The game's own settings reads beside the typed accessors: the session type and the players' cars.
#pragma once

#include <cstdint>

#include "core/game_states.h"
#include "core/settings.h"

// The SessionType key, or fallback when it is missing.
inline SessionType CurrentSessionType(SessionType fallback = SessionType::CIRCUIT_PREVIEW) {
  return FromStateWord<SessionType>(SettingS32("SessionType", StateWord(fallback)));
}
// Entry i of the PlayerDriverNums array, or fallback when the key is missing.
inline int32_t PlayerDriverNum(int i, int32_t fallback) {
  const auto* p = SettingPointer<const int32_t>("PlayerDriverNums");
  return p ? p[i] : fallback;
}
