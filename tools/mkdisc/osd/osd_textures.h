// The OSD textures of the sample disc, drawn here: the race panel's boxes, bars, flags, arrows and
// slipstream meter ("gfx/fonts/2002osd/"), the upside-down noise and the car map's backdrop
// ("gfx/fonts/"). Each is an 8-bit indexed image with one shared 256-entry colour table whose
// alpha is on the 0-255 scale (the race loads the panel art with the table's alpha halved).
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

struct SampleOsdTexture {
  std::string path;
  ShapeImage image;
};
std::vector<SampleOsdTexture> SampleOsdTextures();
void WriteSampleOsdTextures(DiscTree& tree);

}  // namespace mkdisc
