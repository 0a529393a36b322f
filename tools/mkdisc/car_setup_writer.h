// Writer of "physics/CarSetup.dat": the car's physical base setup, one 572-byte record.
//
// The record is the car code's CarBaseSetup (src/physics/car_base_setup.h); the file is its bytes
// and nothing else. The sample content is one car for every team: team 0 carries exactly the
// values the car code starts from (DefaultCarBaseSetup), the other teams small differences of
// mass, wings and brakes, so that a team's file can be told from another's. docs/physics.md
// describes the sample car.
#pragma once

#include "physics/car_base_setup.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

// The path of the file, inside a team pack or on the disc itself.
constexpr const char* kCarSetupFile = "physics/CarSetup.dat";

// The sample base setup of a team (0 .. kSampleTeamCount - 1; other values give team 0's).
CarBaseSetup SampleCarSetup(int team);

// The file's bytes: the record as it lies in memory (little-endian host).
Bytes WriteCarSetup(const CarBaseSetup& setup);

// Adds a team's file to that team's pack image.
void AddCarSetupToPack(PackImageBuilder& pack, int team);

// The sample-disc writer: every team pack ("teams/<name>.ccd", its "pack.txt" kept as the start-up
// packs write it) with its team's file, and team 0's file on the disc itself for a run that
// mounts no team pack.
void WriteSampleCarSetups(DiscTree& tree);

}  // namespace mkdisc
