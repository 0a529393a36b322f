// The sample disc's effect textures: the particle sprites (2 x 2 sprite atlases), the debris
// colour columns, the rain, splash and lens-drop shapes, the wet raceline, the heat-haze mask and
// the car shadow and light sprites, all drawn in code.
#pragma once

#include <string>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

// A soft round puff: full alpha `alpha` at the centre, falling to 0 at the edge; `size` square.
Bytes SoftPuff(u32 size, u32 colour, u8 alpha, u32 seed);
// A 2 x 2 atlas of four variants of `draw` (each variant gets its own seed).
Bytes SpriteAtlas(u32 size, Bytes (*draw)(u32 size, u32 colour, u8 alpha, u32 seed), u32 colour, u8 alpha);

void WriteEffectTextures(DiscTree& tree);

}  // namespace mkdisc
