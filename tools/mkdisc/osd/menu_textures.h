// The menu and info-panel art of the sample disc, drawn here: the in-race menu's panel, bars and
// pad icons ("gfx/menu/"), the shoulder buttons, the small product logo and the tyre-supplier
// logos ("gfx/fonts/"), and the replay strip ("gfx/ReplayControls/"). Each is a 32-bit RGBA
// image (alpha 0-255).
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/osd/osd_textures.h"

namespace mkdisc {

std::vector<SampleOsdTexture> SampleMenuTextures();
void WriteSampleMenuTextures(DiscTree& tree);

}  // namespace mkdisc
