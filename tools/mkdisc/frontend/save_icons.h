// The three save icon files the frontend copies onto the memory card with a save. The program
// never reads inside them, so the sample's are small files of the project's own.
#pragma once

#include <string>

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

// The bytes of one sample icon file (its name inside).
Bytes SampleSaveIcon(const std::string& name);
// "SLIME1.ICO", "SLIME2.ICO", "SLIME3.ICO" at the disc folder's root.
void WriteSampleSaveIcons(DiscTree& tree);

}  // namespace mkdisc
