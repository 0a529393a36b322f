// The car glow tags "glowtagP1" to "glowtagP4" (each player's colour) and "glowtagTM" (the
// team-mate) in "gfx/glowtag/", and the challenge decals "StartLine", "FinishLine" and "PitLine"
// in "gfx/decals/": 32-bit ".ssh" pictures drawn here.
#pragma once

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

constexpr u32 kGlowTagSize = 32;
constexpr u32 kDecalWidth = 64, kDecalHeight = 16;

// Tag 0-4: a ring in the tag's colour with its label, transparent outside the ring.
Bytes MakeGlowTag(int tag);
// The tag's colour (0x00BBGGRR).
u32 GlowTagColour(int tag);
// Decal 0 start, 1 finish, 2 pit line: the line's pattern across the picture.
Bytes MakeDecal(int decal);

void WriteTagAndDecalTextures(DiscTree& tree);

}  // namespace mkdisc
