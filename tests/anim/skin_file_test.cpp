// Skin files: the writer's output read back by the renderer's own check and fix-up, the vertex
// matrix of each kind of file, and files the check refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/skin_file.h"
#include "platform/ee/arena.h"
#include "tools/mkdisc/anim/skin_writer.h"

namespace {

using mkdisc::Bytes;
using mkdisc::SkinContent;
using mkdisc::SkinMeshContent;

// A loaded copy in the arena, as the resource layer gives it (addresses below 4 GB).
struct Loaded {
  // An empty file still gets one byte, so there is always a block to free, while size keeps the
  // true length for the check. The alignment of 16 is what the block alignment test further down
  // builds on.
  explicit Loaded(const Bytes& bytes) : size(static_cast<u32>(bytes.size())) {
    data = static_cast<u8*>(ee::ArenaAlloc(size ? size : 1, 16));
    std::memcpy(data, bytes.data(), bytes.size());
  }
  // The object owns its arena block and frees it once, so it is used as a local and not copied.
  ~Loaded() { ee::ArenaFree(data); }
  u8* data;
  u32 size;
};

SkinContent TwoMeshes() {
  SkinContent c;
  // The height offset of 1 m is taken off every vertex, which is why a corner at y = 0 is stored
  // as -128.
  c.offset[1] = 1.0f;
  SkinMeshContent body, head;
  const f32 min[3] = {-0.2f, 0.0f, -0.1f}, max[3] = {0.2f, 0.6f, 0.1f}, uv0[2] = {0, 0}, uv1[2] = {0.5f, 1};
  body.AddBox(0, min, max, uv0, uv1);
  const f32 hmin[3] = {-0.1f, 0.0f, -0.1f}, hmax[3] = {0.1f, 0.25f, 0.1f};
  head.AddBox(3, hmin, hmax, uv0, uv1);
  // A box has six quads of four vertices; this extra quad takes the head from 24 to 28, so the two
  // meshes can be told apart.
  head.AddQuad(head.vertices[0], head.vertices[1], head.vertices[2], head.vertices[3]);
  c.meshes = {body, head};
  return c;
}

TEST(SkinFiles, WrittenSkinReadsBackThroughTheRenderersCheck) {
  const SkinContent content = TwoMeshes();
  Loaded f(mkdisc::WriteSkin(content));
  ASSERT_TRUE(SkinFileCheck(f.data, f.size, "test"));
  // Check first, then fix up: the fix-up turns file offsets into addresses, and the Get calls
  // below work only after it.
  SkinFileFixUp(f.data);
  const auto* h = reinterpret_cast<const SkinFileHeader*>(f.data);
  ASSERT_EQ(h->mSubMeshCount, 2u);
  EXPECT_EQ(std::memcmp(h->mMagic, "SKIN", 4), 0);
  EXPECT_EQ(h->mVersion, 1u);
  const SkinSubMeshBlock* body = h->mSubMeshTable.Get()[0].Get();
  const SkinSubMeshBlock* head = h->mSubMeshTable.Get()[1].Get();
  EXPECT_EQ(body->mVertexCount, 24u);  // six quads
  EXPECT_EQ(head->mVertexCount, 28u);
  EXPECT_EQ(body->mBoneMask, 1u);
  // The mask has one bit per bone: bone 0 gives 1 and bone 3 gives 8.
  EXPECT_EQ(head->mBoneMask, 8u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(body) % 16, 0u);
  // The first body vertex: the +x face's corner (0.2, 0, -0.1), less the offset, in 1/128 m.
  SkinVertexPosition p;
  std::memcpy(&p, reinterpret_cast<const u8*>(body) + body->mPositions, sizeof p);
  EXPECT_EQ(p.mX, 26);  // 0.2 x 128 = 25.6
  EXPECT_EQ(p.mY, -128);
  // -0.1 x 128 = -12.8, rounded to the nearest whole number and not cut off.
  EXPECT_EQ(p.mZ, -13);
  EXPECT_EQ(p.mWord & kSkinVertexBoneMask, 0);
  // The first vertex of a strip cannot complete a triangle, so it carries the no-draw bit.
  EXPECT_TRUE(p.mWord & kSkinVertexNoDraw);
  SkinVertexNormal n;
  std::memcpy(&n, reinterpret_cast<const u8*>(body) + body->mNormals, sizeof n);
  EXPECT_EQ(n.mX, 127);
  EXPECT_EQ(n.mY, 0);
  SkinVertexUv uv;
  // One pair of coordinates takes 4 bytes, so adding 4 reaches the second vertex; 0.5 x 4096 is
  // 2048.
  std::memcpy(&uv, reinterpret_cast<const u8*>(body) + body->mUvs + 4, sizeof uv);
  EXPECT_EQ(uv.mU, 2048);  // the second corner: u1 = 0.5 in 4.12
}

// Both the magic and version 1 are needed for scaling and offset. Any other pairing gives the
// identity, even though the header's offsets are set.
TEST(SkinFiles, VertexMatrixScalesVersionOneSkinsAndLeavesOthersAlone) {
  struct Case {
    char magic[4];
    u32 version;
    bool scaled;
  } cases[] = {{{'S', 'K', 'I', 'N'}, 1, true}, {{'S', 'K', 'I', 'N'}, 2, false}, {{'N', 'I', 'K', 'S'}, 1, false}};
  for (const Case& c : cases) {
    SkinFileHeader h{};
    std::memcpy(h.mMagic, c.magic, 4);
    h.mVersion = c.version;
    h.mOffset[0] = 0.5f;
    h.mOffset[2] = -2.0f;
    f32 d[4][4];
    SkinVertexMatrix(h, d);
    EXPECT_FLOAT_EQ(d[0][0], c.scaled ? 1.0f / 128.0f : 1.0f);
    EXPECT_FLOAT_EQ(d[2][2], c.scaled ? 1.0f / 128.0f : 1.0f);
    EXPECT_FLOAT_EQ(d[3][0], c.scaled ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(d[3][2], c.scaled ? -2.0f : 0.0f);
    EXPECT_FLOAT_EQ(d[3][3], 1.0f);
  }
}

TEST(SkinFiles, FilesThatDoNotHoldTogetherAreRefused) {
  const Bytes good = mkdisc::WriteSkin(TwoMeshes());
  // The bytes spoiled follow the layout: the count at 0, the table's offset at 4, the mesh offset
  // from 16 and the first table entry at 32.
  struct Case {
    const char* name;
    void (*spoil)(Bytes&);
  } cases[] = {
      {"short", [](Bytes& b) { b.resize(20); }},
      {"table past the end", [](Bytes& b) { std::memset(b.data() + 4, 0x7F, 4); }},
      {"table inside the header", [](Bytes& b) { b[4] = 8; }},
      {"huge count", [](Bytes& b) { std::memset(b.data(), 0xFF, 4); }},
      {"block inside the header", [](Bytes& b) { std::memset(b.data() + 32, 0, 4); }},
      {"block cut off", [](Bytes& b) { b.resize(b.size() - 16); }},
      {"offset not a number", [](Bytes& b) { std::memset(b.data() + 16, 0xFF, 4); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.spoil(bad);
    Loaded f(bad);
    // Taken before the check, to show that a refusal comes before anything in the file is changed.
    const Bytes before(f.data, f.data + f.size);
    EXPECT_FALSE(SkinFileCheck(f.data, f.size, "bad")) << c.name;
    EXPECT_EQ(Bytes(f.data, f.data + f.size), before) << c.name << ": a refused file is left as it was";
  }
  // One block at 32 whose normals offset is the table's one entry: the fix-up would turn that
  // offset into an address.
  Bytes over(64 + 4 * sizeof(SkinVertexPosition), 0);
  // Word 1 puts the table at byte 48, which is word 12. Its value 32 points back to byte 32, so
  // the block that starts there runs over its own table entry.
  const u32 words[] = {1, 48, 0, 0, 0, 0, 0, 0, 1, 0, 4, 32, 32, 32};
  std::memcpy(over.data(), words, sizeof words);
  std::memcpy(over.data() + 8, kSkinMagic, 4);
  Loaded o(over);
  EXPECT_FALSE(SkinFileCheck(o.data, o.size, "over")) << "a block over its own table";
  // All zero means a count of 0 and no magic either, and the check still accepts it.
  Loaded empty(Bytes(32, 0));
  EXPECT_TRUE(SkinFileCheck(empty.data, empty.size, "empty")) << "a skin of no sub-meshes draws nothing";
}

}  // namespace
