// Writers of the circuit's scenery files, on the readers' own record structs
// (render/scene/track_index.h, render/scene/placement_file.h): the track index ("gfx/track.idx",
// IDX1), the placed objects and trees ("objects.loc", "trees.loc", ROO3), the barriers
// ("barriers.blc", BAR1), the start lights ("startlights.stl", STL1) and the track shadows
// ("shadow.slc", SHD1); and the calls the sample disc makes: the per-circuit files into each
// circuit pack, the models and textures onto the disc.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render/scene/placement_file.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/pack_writer.h"
#include "tools/mkdisc/scenery/scenery_layout.h"

namespace mkdisc {

// The file names, as the program opens them.
constexpr const char* kTrackIndexPath = "gfx/track.idx";
constexpr const char* kTrackModelPath = "gfx/track/track.cpm";
constexpr const char* kObjectsPath = "gfx/objects/objects.loc";
constexpr const char* kTreesPath = "gfx/objects/trees.loc";
constexpr const char* kBarriersPath = "gfx/objects/barriers.blc";
constexpr const char* kStartLightsPath = "gfx/objects/startlights.stl";
constexpr const char* kShadowsPath = "gfx/objects/shadow.slc";

// The index of the grid: a tree that halves the cells along the longer side until one cell is
// left, its inner nodes root first (a parent before its children), its leaves in cell order.
// With visibleSets (one per cell) the table follows the leaves; without it the leaves end the
// file.
Bytes WriteTrackIndex(const SceneryCellGrid& grid, const std::vector<u64>* visibleSets);

// A ROO3 or SHD1 container: the names, the records (each record's bytes) and a placement tree of
// one node whose second array lists the records' indices (u32), or no tree.
Bytes WritePlacementContainer(const char magic[4], const std::vector<std::string>& names,
                              const std::vector<Bytes>& records, bool withTree);
// A BAR1 file.
Bytes WriteBarrierContainer(const std::vector<std::string>& models, const std::vector<BarrierRecord>& barriers,
                            const std::vector<std::string>& textures);

// The placement record of a layout placement (model index into the file's table).
PlacementRecord MakePlacementRecord(const SceneryPlacement& p, u32 modelIndex);
// The model word of a placement of objects.loc: its index and class bits.
u32 PlacementModelWord(const SceneryPlacement& p, u32 modelIndex);

// The sample files of one layout.
Bytes WriteSampleObjects(const SceneryLayout& layout);
Bytes WriteSampleTrees(const SceneryLayout& layout);
Bytes WriteSampleBarriers(const SceneryLayout& layout);
Bytes WriteSampleStartLights(const SceneryLayout& layout);
Bytes WriteSampleShadows(const SceneryLayout& layout);
// The model-name tables the sample files use (the order of their model indices).
std::vector<SceneryModelId> SampleObjectModels(const SceneryLayout& layout);
std::vector<SceneryModelId> SampleTreeModels(const SceneryLayout& layout);

// The per-circuit scenery files of a variant (path as the program opens it, bytes), made once.
const std::vector<std::pair<const char*, Bytes>>& SampleSceneryFiles(bool pitsOnLeft);
// Every per-circuit scenery file into a circuit pack (the call the sample disc makes per round).
void AddSceneryToPack(PackImageBuilder& pack, bool pitsOnLeft);
// The scenery models and every scenery texture onto the disc.
void WriteSampleScenery(DiscTree& tree);

}  // namespace mkdisc
