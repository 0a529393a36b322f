// The built-in start-up picture, drawn in code: a night-blue sky over a circuit's curve with its
// kerbs, a chequered band and the game's name in stroked letters. 512 x 512 RGBA (0xAABBGGRR,
// opaque 0x80).
#pragma once

#include <vector>

#include "platform/ee/types.h"

namespace mkdisc {

constexpr int kStartupPictureSide = 512;

std::vector<u32> DrawStartupPicture();

}  // namespace mkdisc
