// The on-screen display's files on the sample disc: the string tables of every language folder
// and the OSD textures (drawn here). The braking arrows go into each circuit pack
// (arrows_writer.h).
#pragma once

#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

void WriteSampleOsd(DiscTree& tree);

}  // namespace mkdisc
