// The sky's cloud textures "cloud_layer_1" to "cloud_layer_3" (".ssh", 32-bit): tileable noise
// clouds, white on top and greyer underneath, with alpha where there is cloud. The first layer,
// which shows with the first clouds, is scattered puffs; the third, which shows only under an
// overcast sky, nearly closed.
#pragma once

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

constexpr u32 kCloudTextureSize = 128;

// The RGBA bytes of cloud layer 1, 2 or 3.
Bytes MakeCloudLayer(int layer);
// Tileable value noise in [0, 1) of a point in texels, `octaves` octaves from a lattice of
// `period` cells across the texture (the picture repeats every `size` texels).
float TileableNoise(float x, float y, u32 size, u32 period, int octaves, u32 seed);

void WriteSkyTextures(DiscTree& tree);

}  // namespace mkdisc
