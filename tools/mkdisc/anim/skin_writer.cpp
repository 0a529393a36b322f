/*
 * Builds skin meshes out of quads and boxes and turns them into the bytes of a skin file. AddBox
 * makes six faces and hands each to AddQuad, which appends four strip vertices, so a mesh is one
 * flat vertex list that carries its own draw flags. WriteSkin lays out the header, an offset table
 * and one block per mesh, and fills in each table slot once that block's position is known.
 * Coordinates stay in floats until WriteSkin rounds them to integers.
 */
#include "tools/mkdisc/anim/skin_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mkdisc {
namespace {

s16 Clamp16(f32 v) {
  const f32 r = std::round(v);
  return static_cast<s16>(std::clamp(r, -32768.0f, 32767.0f));
}

s8 NormalByte(f32 v) { return static_cast<s8>(std::clamp(std::round(v * 127.0f), -127.0f, 127.0f)); }

void Pad16(Bytes& out) {
  while (out.size() % 16) out.push_back(0);
}

}  // namespace

void SkinMeshContent::AddQuad(const SkinVertex& a, const SkinVertex& b, const SkinVertex& c, const SkinVertex& d) {
  // The strip a, b, d, c gives the triangles a-b-d and b-d-c. The first two vertices only load the
  // strip, so no triangle joins this quad to the one before it; the second triangle runs against
  // the first and is marked odd.
  SkinVertex v[4] = {a, b, d, c};
  v[0].drawn = v[1].drawn = false;
  v[2].drawn = v[3].drawn = true;
  v[0].odd = v[1].odd = v[2].odd = false;
  v[3].odd = true;
  vertices.insert(vertices.end(), v, v + 4);
}

void SkinMeshContent::AddBox(u32 bone, const f32 min[3], const f32 max[3], const f32 uv0[2], const f32 uv1[2]) {
  // Each face: its axis, its side, and the two axes that run along it.
  struct Face {
    int axis, side, u, v;
  };
  const Face faces[6] = {{0, 1, 2, 1}, {0, 0, 2, 1}, {1, 1, 0, 2}, {1, 0, 0, 2}, {2, 1, 0, 1}, {2, 0, 0, 1}};
  for (const Face& f : faces) {
    SkinVertex corner[4];
    const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      SkinVertex& x = corner[k];
      x.bone = bone;
      x.position[f.axis] = f.side ? max[f.axis] : min[f.axis];
      x.position[f.u] = order[k][0] ? max[f.u] : min[f.u];
      x.position[f.v] = order[k][1] ? max[f.v] : min[f.v];
      // A vertex starts with the normal (0, 1, 0), so without this the x and z faces would keep a
      // stray y component.
      for (int n = 0; n < 3; ++n) x.normal[n] = 0.0f;
      x.normal[f.axis] = f.side ? 1.0f : -1.0f;
      x.uv[0] = order[k][0] ? uv1[0] : uv0[0];
      x.uv[1] = order[k][1] ? uv0[1] : uv1[1];
    }
    AddQuad(corner[0], corner[1], corner[2], corner[3]);
  }
}

Bytes WriteSkin(const SkinContent& content) {
  Bytes out;
  SkinFileHeader h{};
  h.mSubMeshCount = static_cast<u32>(content.meshes.size());
  h.mSubMeshTable = Addr32<Addr32<SkinSubMeshBlock>>::FromRaw(content.meshes.empty() ? 0 : sizeof(SkinFileHeader));
  std::memcpy(h.mMagic, content.magic, 4);
  h.mVersion = content.version;
  std::memcpy(h.mOffset, content.offset, sizeof h.mOffset);
  PutRecord(out, h);
  const size_t tableAt = out.size();
  out.resize(out.size() + content.meshes.size() * 4);
  Pad16(out);
  const bool scaled = std::memcmp(content.magic, kSkinMagic, 4) == 0 && content.version == kSkinVersion;
  for (size_t m = 0; m < content.meshes.size(); ++m) {
    std::vector<SkinVertex> v = content.meshes[m].vertices;
    while (v.size() % kSkinVertexGroup) {
      // A copy of the last vertex keeps its bone, so padding adds no bit to the bone mask built
      // below.
      SkinVertex pad = v.empty() ? SkinVertex{} : v.back();
      pad.drawn = false;
      v.push_back(pad);
    }
    const u32 n = static_cast<u32>(v.size());
    const u32 blockAt = static_cast<u32>(out.size());
    std::memcpy(out.data() + tableAt + m * 4, &blockAt, 4);
    SkinSubMeshBlock b{};
    b.mVertexCount = n;
    // These three offsets count from the start of the block, while the table slot above counts
    // from the start of the file.
    b.mPositions = sizeof(SkinSubMeshBlock);
    b.mNormals = b.mPositions + n * static_cast<u32>(sizeof(SkinVertexPosition));
    b.mUvs = b.mNormals + n * static_cast<u32>(sizeof(SkinVertexNormal));
    for (const SkinVertex& x : v) b.mBoneMask |= u64{1} << (x.bone & kSkinVertexBoneMask);
    PutRecord(out, b);
    for (const SkinVertex& x : v) {
      SkinVertexPosition p{};
      // At 128 units a metre, 0.16 m with no offset becomes 20.48 and is stored as 20.
      const f32 s = scaled ? kSkinUnitsPerMetre : 1.0f;
      p.mX = Clamp16((x.position[0] - (scaled ? content.offset[0] : 0.0f)) * s);
      p.mY = Clamp16((x.position[1] - (scaled ? content.offset[1] : 0.0f)) * s);
      p.mZ = Clamp16((x.position[2] - (scaled ? content.offset[2] : 0.0f)) * s);
      p.mWord = static_cast<u16>((x.bone & kSkinVertexBoneMask) | (x.odd ? kSkinVertexOddWinding : 0) |
                                 (x.drawn ? 0 : kSkinVertexNoDraw));
      PutRecord(out, p);
    }
    for (const SkinVertex& x : v)
      PutRecord(out, SkinVertexNormal{NormalByte(x.normal[0]), NormalByte(x.normal[1]), NormalByte(x.normal[2]), 0});
    for (const SkinVertex& x : v) PutRecord(out, SkinVertexUv{Clamp16(x.uv[0] * 4096.0f), Clamp16(x.uv[1] * 4096.0f)});
    Pad16(out);
  }
  return out;
}

}  // namespace mkdisc
