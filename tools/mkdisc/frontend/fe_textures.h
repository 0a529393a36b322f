// The sample disc's frontend pictures, drawn here: the title-bar furniture ("New/TOP" and the rest),
// the team side banners, the button-hint icons and list arrows, the dialog panel, the driver
// selection's bars, portraits and medals, and the model scene's environment map. Each is a small
// 32-bit RGBA image that the frontend stretches to the size its element asks for.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

struct SampleFETexture {
  std::string path;  // on the disc, with ".ssh"
  ShapeImage image;
};
std::vector<SampleFETexture> SampleFETextures();
void WriteSampleFETextures(DiscTree& tree);

}  // namespace mkdisc
