#include "render/scene/glow_tag_render.h"

GLOWTAGRENDER gGlowTagRender;

void GLOWTAGRENDER::Reinit() {
  for (auto& t : mTags) t = GlowTag{};
}
