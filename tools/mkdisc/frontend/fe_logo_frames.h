// The sample disc's logo animation beside the title bar: 82 frames "logoanim\A00001" ..
// "logoanim\A00082" (the frontend numbers the frames of an animated picture from 01). The emblem
// turns once about its upright in the first half and a shine sweeps over it in the second; the
// first and the last frames are the emblem at rest, so a paused logo stands still.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/frontend/fe_textures.h"

namespace mkdisc {

constexpr int kSampleLogoFrames = 82;
// The disc path of frame n (0-81), with ".ssh".
std::string SampleLogoFramePath(int n);
std::vector<SampleFETexture> SampleLogoFrames();

}  // namespace mkdisc
