// The sample disc's frontend text table ("locale/<FOLDER>/FE.str"): the project's own short wording
// of every text id the frontend core shows (screen titles, button hints, controller messages),
// with "{N}" marking parameter slot N.
#pragma once

#include <vector>

#include "tools/mkdisc/osd/sample_strings.h"

namespace mkdisc {

extern const SampleWording kSampleFEWording[];
extern const int kSampleFEWordingCount;
// The block of the race set-up screens (circuit choice, championships, standings, multiplayer
// set-ups, team dual).
const std::vector<SampleWording>& SampleFERaceSetupWording();

// The options, controller, challenge, trading-card and credits screens' block.
const std::vector<SampleWording>& SampleFEOptionsWording();

// The parsed "FE" table of a folder.
std::vector<StringTableEntry> SampleFETable(const char* folder);

}  // namespace mkdisc
