/*
 * Puts the string tables, the OSD textures and the menu textures into the disc tree, in turn.
 */
#include "tools/mkdisc/osd/sample_osd.h"

#include "tools/mkdisc/osd/menu_textures.h"
#include "tools/mkdisc/osd/osd_textures.h"
#include "tools/mkdisc/osd/sample_strings.h"

namespace mkdisc {

void WriteSampleOsd(DiscTree& tree) {
  WriteSampleStringTables(tree);
  WriteSampleOsdTextures(tree);
  WriteSampleMenuTextures(tree);
}

}  // namespace mkdisc
