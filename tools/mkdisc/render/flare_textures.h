// The lens-flare textures of "gfx/flare/" ("sun", "GSflare2", "flare2", "flare4"): 32-bit ".ssh"
// pictures drawn here, grey: the flare's vertex colours tint them. Their alpha and their colour
// both carry the shape, since the flare adds them to the frame by their own alpha or by the
// frame's.
#pragma once

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

constexpr u32 kFlareTextureSize = 64;

// Element 0-3 of the flare: the sun's soft disc with its halo, the broad glow, a thin ring and a
// hexagonal iris ghost. Row-major RGBA, kFlareTextureSize square.
Bytes MakeFlareTexture(int element);

void WriteFlareTextures(DiscTree& tree);

}  // namespace mkdisc
