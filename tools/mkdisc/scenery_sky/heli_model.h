// The helicopter's two models in "gfx/cars/", made of boxes in code: the body "GEN_pelo_heli"
// (cabin with its windows, tail boom, fin and tail rotor, skids) and the main rotor
// "GEN_pelo_rotor" (two crossed blades and the hub, centred on the hub, turned by the renderer),
// both on the one texture "heli_skin" (four colour squares: the livery, the windows, dark metal,
// the blades). Body space: metres, x across, y up, z forward, the skids' soles at y = 0.
#pragma once

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/cpm_writer.h"

namespace mkdisc {

constexpr u32 kHeliSkinSize = 32;
// The skin's four squares, 0x00BBGGRR.
constexpr u32 kHeliLivery = 0x1C50E0, kHeliWindow = 0xE0B060, kHeliMetal = 0x303030, kHeliBlade = 0x181818;
constexpr f32 kHeliRotorRadius = 5.0f;

CpmContent MakeHelicopterBody();
CpmContent MakeHelicopterRotor();
Bytes MakeHelicopterSkin();  // RGBA, kHeliSkinSize square

void WriteHelicopterModels(DiscTree& tree);

}  // namespace mkdisc
