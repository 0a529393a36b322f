/*
 * Fills the disc tree with the sky, tag and decal, crowd and helicopter files by calling each
 * group's own writer in turn.
 */
#include "tools/mkdisc/scenery_sky/scenery_sky.h"

#include "tools/mkdisc/scenery_sky/crowd_textures.h"
#include "tools/mkdisc/scenery_sky/heli_model.h"
#include "tools/mkdisc/scenery_sky/sky_textures.h"
#include "tools/mkdisc/scenery_sky/tag_textures.h"

namespace mkdisc {

void WriteSampleScenerySky(DiscTree& tree) {
  WriteSkyTextures(tree);
  WriteTagAndDecalTextures(tree);
  WriteCrowdTextures(tree);
  WriteHelicopterModels(tree);
}

}  // namespace mkdisc
