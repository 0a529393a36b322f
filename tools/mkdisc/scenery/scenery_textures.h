// The circuit's textures, drawn in code: the track's surfaces ("gfx/track/": asphalt, kerbs,
// grass, gravel, the lines and the far ground), the road specular map ("gfx/"), the shadow
// textures ("gfx/track/") and the scenery models' textures ("gfx/objects/": walls, seats, glass,
// hoardings, advertising, tyres, marker boards, bark and leaves, the lamp).
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

struct SceneryTexture {
  std::string path;  // on the disc, with ".ssh"
  u32 size = 32;     // square
  Bytes rgba;        // size x size pixels, R, G, B, A (0-255)
};

// Every scenery texture, with its path.
std::vector<SceneryTexture> SceneryTextures();

// Writes them all (each with its mip levels).
void WriteSceneryTextures(DiscTree& tree);

// The advertising textures of the barrier file, by name (without folder).
extern const char* const kBarrierAdvertNames[];
constexpr u32 kBarrierAdvertCount = 4;
// The shadow textures of the shadow file: a soft rectangle and a soft round blob.
extern const char* const kShadowTextureNames[];
constexpr u32 kShadowTextureCount = 2;

}  // namespace mkdisc
