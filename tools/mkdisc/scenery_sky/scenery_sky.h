// What the sample disc holds for the modules around the circuit: the sky's cloud textures, the
// crowds' textures and flags, the glow tags, the challenge decals and the helicopter models
// (WriteSampleScenerySky, shared by every round), and each circuit's crowd file
// (AddCrowdsToPack, in the circuit's pack).
#pragma once

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/scenery_sky/crowd_writer.h"

namespace mkdisc {

void WriteSampleScenerySky(DiscTree& tree);

}  // namespace mkdisc
