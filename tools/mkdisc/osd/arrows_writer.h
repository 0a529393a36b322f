// Writer of "game\arrows.txt", the braking-arrow points of a circuit (read by the race's
// ArrowManager): tab-separated records {number, x, y, z, code}, one a line, in lap order.
//
// The sample points come from the sample circuit's centre line: for each corner (a stretch whose
// curvature exceeds a threshold) a point 120 m before it with the corner's side ("l" or "r") and
// kind (a second letter: "u" hairpin, "n" tight, "c" a chicane, none for a mild bend), and an "o"
// point where the corner ends.
#pragma once

#include <string>

#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

constexpr const char* kArrowsFile = "game/arrows.txt";

std::string SampleArrowsText(bool pitsOnLeft);
void AddArrowsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc
