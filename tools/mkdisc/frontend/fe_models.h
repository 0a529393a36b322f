// The sample disc's frontend models ("3D/"): the 48 models of the frontend's model scene. The
// cars are the race's single-seater body in each team's colour, grown to the scene's units (its
// wheel positions sit 15 units apart, so a car is about 3.3 scene units to the metre); the wheels
// are the race's wheel shape at that size, their tread, side wall and rim in the scene's wheel
// textures (written here too, in "3D/"); the brake discs and suspension parts are small boxes;
// every circuit is the sample circuit's centre line as a flat ribbon seen from above, some 60
// units across.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/cpm_writer.h"

namespace mkdisc {

constexpr float kFEModelCarScale = 3.3f;

struct SampleFEModel {
  std::string path;  // "3D/<name>.cpm"
  CpmContent content;
};
std::vector<SampleFEModel> SampleFEModels();
void WriteSampleFEModels(DiscTree& tree);

}  // namespace mkdisc
