// Fixtures of the animation tests: small modules made with the sample-disc writer, images of them
// in the arena, and AnimationHeap opened for the players.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_module.h"
#include "anim/anim_player.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/anim/anim_module_writer.h"

namespace animtest {

// A clip of `bones` bones, keys at frames 0 and 30 (one second at 30 frames a second).
inline mkdisc::AnimClipContent SmallClip(const std::string& name, f32 duration = 1.0f, u32 bones = 2) {
  mkdisc::AnimClipContent c = mkdisc::MakeSampleFigureClip(name, 0, duration, 0.5f, 0.1f, 2);
  c.bones.resize(bones);
  return c;
}

// Two clips, one script of two tracks, two actors, a texture set, labels, a skin and a texture.
inline mkdisc::AnimModuleContent SmallModule() {
  mkdisc::AnimModuleContent m;
  m.clips = {SmallClip("walk"), SmallClip("wave", 0.5f, 3)};
  m.clips[1].hasEvents = true;
  m.clips[1].eventFrames = {3, 6};
  m.clips[1].eventCodes = {7, 9};
  m.labels = {"GO", "DONE"};
  m.skins = {"man"};
  m.textures = {"man_t00", "man_t01"};
  m.textureSets = {{0}, {1}};
  mkdisc::AnimActorContent man;
  man.name = "Man";
  man.kind = kAnimActorTeamLivery;
  man.variantCount = 2;
  AnimVariant v0{1, {{0, 0}}}, v1{1, {{0, 1}}};
  man.levels = {{v0, v1}, {v0, v1}};
  man.displayWords[0] = 5;
  mkdisc::AnimActorContent ghost;
  ghost.name = "Ghost";
  ghost.kind = kAnimActorHidden;
  m.actors = {man, ghost};
  mkdisc::AnimScriptContent s;
  s.name = "greet";
  s.tracks.push_back({"man", 0, 1, {mkdisc::MakeAnimKey(0, 1.0f, 0.0f, 2.0f, 0.0f, 0.0f)}});
  s.tracks.push_back({"ghost",
                      1,
                      0,
                      {mkdisc::MakeAnimKey(1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {}, {1}),
                       mkdisc::MakeAnimKey(0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, {0})}});
  m.scripts = {s};
  return m;
}

// A writer's module copied into the arena (where the fix-up's addresses fit 32 bits).
class ModuleImage {
 public:
  explicit ModuleImage(const mkdisc::Bytes& bytes) : mBytes(bytes), mCopy(bytes, 16) {}
  explicit ModuleImage(const mkdisc::AnimModuleContent& c) : ModuleImage(mkdisc::WriteAnimModule(c)) {}
  u8* Data() const { return mCopy.Data(); }
  u32 Size() const { return mCopy.Size(); }
  AnimModuleHeader* Header() const { return reinterpret_cast<AnimModuleHeader*>(Data()); }
  bool Check() const { return AnimModule::CheckImage(Data(), Size()) == nullptr; }
  const char* Why() const { return AnimModule::CheckImage(Data(), Size()); }
  bool Unchanged() const { return std::memcmp(Data(), mBytes.data(), mBytes.size()) == 0; }

 private:
  mkdisc::Bytes mBytes;
  testsupport::ArenaCopy mCopy;
};

// AnimationHeap open for the test's players.
class AnimHeapTest : public ::testing::Test {
 protected:
  void SetUp() override { AnimationHeap.Open(kAnimationHeapSize, "AnimationHeap"); }
  void TearDown() override { AnimationHeap.Close(); }
};

inline void Identity(AnimMatrix m) {
  std::memset(m, 0, sizeof(AnimMatrix));
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
}

}  // namespace animtest
