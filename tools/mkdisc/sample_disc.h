// The sample disc: every file the program opens, made from content generated here.
//
// BuildSampleDisc fills a tree with the packs the kernel mounts at start-up and in a race (the
// frontend pack, the shared packs, a pack per circuit folder and per team, the animation packs) and then runs
// every content writer in kSampleWriters. A writer that adds a file format adds one line there;
// adding a file is one DiscTree::AddFile (or AddPack) call.
#pragma once

#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

using SampleWriter = void (*)(DiscTree& tree);

// The start-up and race packs (small placeholders until their content writers exist).
void WriteStartupPacks(DiscTree& tree);

// Everything on the sample disc.
void BuildSampleDisc(DiscTree& tree);

// The track folders of the circuit table, each of which gets a circuit pack.
extern const char* const kSampleTrackFolders[];
extern const int kSampleTrackFolderCount;
// Per folder: true where the round's pit lane is on the left.
extern const bool kSampleTrackPitsOnLeft[];
// The roster's team names, each of which gets a team pack.
extern const char* const kSampleTeamNames[];
extern const int kSampleTeamCount;

}  // namespace mkdisc
