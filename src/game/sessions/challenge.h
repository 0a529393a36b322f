// The challenge session (SessionType 8).
#pragma once

#include <cstdint>

#include "game/sessions/session_common.h"

class Challenge {
 public:
  // Registers "TIME_CHALLENGE" (60).
  Challenge();
  void Init() {}
  void Reset() {}
  void Start() {}
  void Update() {}
  void LateUpdate() {}
  void Clean() {}
  void TickHook() {}
  int32_t mLength = 60;
};
