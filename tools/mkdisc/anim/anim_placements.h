// Writers of the animated set pieces' placement files, through the animation code's own records:
// "cheqflag.plc" (the chequered-flag waver, one record per round), "gfx/track/marshalls.plc" (the
// marshal posts) and "pitboards.pmt" (one pit-board placement per team). docs/formats/
// anim_placements.md describes the formats and the sample content.
#pragma once

#include <vector>

#include "anim/anim_placement_file.h"
#include "anim/animation_manager.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

// A placement file: header (magic "SRAM", version 0, count, records at offset 16), then the records.
Bytes WritePlacementFile(const std::vector<AnimPlacementRecord>& records);
Bytes WritePitBoards(const PitBoardPlacements& boards);

// The waver of every round on the pit wall beside the start line, facing the track (18 records,
// one per round, all alike on the one sample circuit).
std::vector<AnimPlacementRecord> SampleCheqFlagPlacements(bool pitsOnLeft);
// Marshal posts every 250 m around the lap, beyond the kerb on alternate sides, facing the track.
std::vector<AnimPlacementRecord> SampleMarshalPlacements(bool pitsOnLeft);
// The boards on the pit wall opposite each team's garage, facing the track.
PitBoardPlacements SamplePitBoards(bool pitsOnLeft);

// Adds the three files to a circuit pack image.
void AddAnimPlacementsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc
