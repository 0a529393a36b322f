// Writer of animation modules (".iam", docs/formats/iam.md) on the reader's own records
// (anim/anim_module.h), and the sample modules the program loads.
//
// The writer lays out the header, the four tables, then each record followed by the data it
// points to (offsets are unsigned, so every record's data comes after it), then the three name
// lists. The sample modules share one procedural 24-bone figure whose clips swing its limbs; the
// scripts carry the event bits and clip events their owners react to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "anim/anim_module.h"
#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

struct AnimBoneContent {
  f32 offset[3] = {};
  s32 parent = -1;
  std::vector<u16> frames;  // ascending
  std::vector<AnimQuatKey> rotations;
};

struct AnimClipContent {
  std::string name;
  u32 identity = 0;  // first word of the clip: the bridge tells clips apart by it
  f32 duration = 1.0f;
  f32 eventFrameSeconds = 1.0f / 30.0f;
  f32 sampleRate = 30.0f;
  std::vector<u16> rootFrames;  // empty: no root track
  std::vector<AnimVectorKey> rootValues;
  std::vector<AnimBoneContent> bones;
  bool hasEvents = false;  // an event track (possibly empty)
  std::vector<u16> eventFrames;
  std::vector<u8> eventCodes;
};

struct AnimTrackContent {
  std::string name;
  s32 actor = 0;
  u32 attachPoint = 0;
  std::vector<AnimScriptKey> keys;
};

struct AnimScriptContent {
  std::string name;
  std::vector<AnimTrackContent> tracks;
};

struct AnimActorContent {
  std::string name;
  s32 kind = kAnimActorPlain;
  u16 displayWords[2] = {};
  u16 variantCount = 0;
  std::vector<std::vector<AnimVariant>> levels;  // each of variantCount entries
};

struct AnimModuleContent {
  std::vector<AnimClipContent> clips;
  std::vector<AnimScriptContent> scripts;
  std::vector<AnimActorContent> actors;
  std::vector<std::vector<u32>> textureSets;  // texture indices per sub-mesh
  std::vector<std::string> labels, skins, textures;
};

Bytes WriteAnimModule(const AnimModuleContent& content);

// A key of a script track (wait and signal bits by label index, -1 entries ignored).
AnimScriptKey MakeAnimKey(u32 clip, f32 x, f32 y, f32 z, f32 heading, f32 startTime, std::vector<s32> waitBits = {},
                          std::vector<s32> signalBits = {});
// A clip of the sample figure: bones swing about their own axes by amplitude (radians) over the
// duration in `keys` steps, the root bobs by `bob` metres; events at the given frames.
AnimClipContent MakeSampleFigureClip(const std::string& name, u32 identity, f32 duration, f32 amplitude, f32 bob,
                                     u32 keys = 5, std::vector<std::pair<u16, u8>> events = {});
constexpr u32 kSampleFigureBones = 24;

// The sample modules by their disc path ("gfx/anim/modules/....iam").
std::vector<std::pair<std::string, AnimModuleContent>> SampleAnimModules();
// The skin and texture names the sample modules use (every module's lists, without repeats).
std::vector<std::string> SampleAnimSkinNames();
std::vector<std::string> SampleAnimTextureNames();
void WriteSampleAnimModules(DiscTree& tree);

}  // namespace mkdisc
