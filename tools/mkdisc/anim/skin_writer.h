// The skin file writer (".ckn", docs/formats/ckn.md), with the reader's own records, and the
// sample figures' meshes built from boxes, one box per bone.
#pragma once

#include <string>
#include <vector>

#include "anim/skin_file.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

struct SkinVertex {
  f32 position[3] = {};  // metres, in the bone's frame
  u32 bone = 0;
  f32 normal[3] = {0, 1, 0};
  f32 uv[2] = {};
  bool drawn = true;  // a triangle ends here
  bool odd = false;   // that triangle is wound the other way round
};

struct SkinMeshContent {
  std::vector<SkinVertex> vertices;
  // One quad as its own run (strip order a, b, d, c).
  void AddQuad(const SkinVertex& a, const SkinVertex& b, const SkinVertex& c, const SkinVertex& d);
  // A box on a bone: six faces with outward normals, the texture's (u0, v0) .. (u1, v1) on each.
  void AddBox(u32 bone, const f32 min[3], const f32 max[3], const f32 uv0[2], const f32 uv1[2]);
};

struct SkinContent {
  char magic[4] = {'S', 'K', 'I', 'N'};
  u32 version = kSkinVersion;
  f32 offset[3] = {};
  std::vector<SkinMeshContent> meshes;
};

// Positions are stored in raw units (x 128 after taking the offset away for a version-1 "SKIN";
// as they are for any other), rounded and clamped to 16 bits; meshes are padded to whole vertex
// groups with vertices that draw nothing.
Bytes WriteSkin(const SkinContent& content);

}  // namespace mkdisc
