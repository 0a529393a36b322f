// The sample disc's pictures for the menu screens that load them by table: the circuit
// selection's maps, country banners, information pictures and lock, the trading cards, the audio
// level bars, the controller and wheel pictures, the button-hint animations and the screen-position
// pictures. Drawn in code with FreeType text; the names are the frontend's own.
#pragma once

#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/frontend/fe_textures.h"

namespace mkdisc {

std::vector<SampleFETexture> SampleFEScreenPictures();

}  // namespace mkdisc
