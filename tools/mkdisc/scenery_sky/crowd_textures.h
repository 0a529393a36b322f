// The crowds' pictures in "gfx/objects/": the crowd page "crowd_page" (256 x 128, 8-bit, 16 cells
// of 32 x 64 filled with the frames the page shows at the start of a dry race), the frame
// textures "crowd_norm" (spectators) and "crowd_umb" (umbrellas), each 32 frames of 32 x 64 in
// 8 x 4 (256 x 256, 8-bit), all on one palette; and the 25 country flags (32 x 16) and 13 team
// banners (64 x 16) of the crowd's name table, 32-bit.
#pragma once

#include <vector>

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

constexpr u32 kCrowdPageWidth = 256, kCrowdPageHeight = 128;
constexpr u32 kCrowdFrameTextureSize = 256;

// The crowd pictures' palette: index 0 transparent, colours at alpha 0x80 (GS full).
std::vector<u32> CrowdPalette();
// Frame picture p (0-31) of frame texture 0 (spectators) or 1 (umbrellas), 32 x 64 indices.
Bytes MakeCrowdFrame(int texture, int picture);
// A frame texture's 256 x 256 indices, and the page's 256 x 128.
Bytes MakeCrowdFrameTexture(int texture);
Bytes MakeCrowdPage();
// A flag or banner of the name table (0-37), RGBA; its width (32 or 64) and height 16.
Bytes MakeCrowdFlag(int name, u32* width);

void WriteCrowdTextures(DiscTree& tree);

}  // namespace mkdisc
