// The car-tag renderer's table (least form): one entry per car, of which the gameplay modes
// write the player flag and the colour index.
#pragma once

#include <cstdint>

#include "core/game_limits.h"

struct GlowTag {
  int32_t mPlayer = 0;   // 1 when a human player drives the car
  int32_t mColour = -1;  // player index 0-3, 4 the team-mate tag, -1 none
};

class GLOWTAGRENDER {
 public:
  // Clears the car tag slots.
  void Reinit();
  GlowTag mTags[kCarCount];
};

extern GLOWTAGRENDER gGlowTagRender;
