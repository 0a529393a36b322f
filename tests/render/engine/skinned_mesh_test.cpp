// Skinned sub-meshes: the block checks, and a quad drawn through the bone palette onto the GS.
#include <cstring>
#include <vector>

#include "render/engine/skinned_mesh.h"
#include "scene_fixture.h"

namespace {

// A block of one quad (a run of four vertices) at raw (0, 0) .. (w, h), every vertex on `bone`.
struct QuadBlock {
  alignas(16) u8 bytes[32 + 4 * 8 + 4 * 4 + 4 * 4];
};

// Writes 96 bytes at `at`: the header, positions from 32 (4 x 8 bytes), normals from 64 (4 x 4)
// and texture coordinates from 80 (4 x 4). The texture coordinates are not written, so the caller
// clears the memory first.
void MakeQuadBlock(u8* at, u32 bone, s16 w, s16 h) {
  SkinSubMeshBlock b{};
  b.mBoneMask = u64{1} << bone;
  b.mVertexCount = 4;
  b.mPositions = 32;
  b.mNormals = 32 + 32;
  b.mUvs = 32 + 32 + 16;
  std::memcpy(at, &b, sizeof b);
  // Strip order a, b, d, c of the corners (0,0) (w,0) (w,h) (0,h).
  const s16 xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    SkinVertexPosition p{xs[i], ys[i], 0, static_cast<u16>(bone)};
    // The first two vertices of a strip complete no triangle. The flags share a word with the bone
    // number, hence the OR.
    if (i < 2) p.mWord |= kSkinVertexNoDraw;
    // The fourth vertex closes the second triangle, whose winding is the reverse of the first in a
    // strip.
    if (i == 3) p.mWord |= kSkinVertexOddWinding;
    std::memcpy(at + b.mPositions + i * 8, &p, 8);
    SkinVertexNormal n{0, 0, -127, 0};
    std::memcpy(at + b.mNormals + i * 4, &n, 4);
  }
}

TEST(SkinSubMeshChecks, BadBlocksAreRefusedWithAReason) {
  struct Case {
    const char* name;
    u32 offset;
    void (*spoil)(SkinSubMeshBlock&, u8* positions);
  } cases[] = {
      {"sound", 0, [](SkinSubMeshBlock&, u8*) {}},
      {"off a 16-byte boundary", 4, [](SkinSubMeshBlock&, u8*) {}},
      {"count not a multiple of four", 0, [](SkinSubMeshBlock& b, u8*) { b.mVertexCount = 3; }},
      {"array past the file", 0, [](SkinSubMeshBlock& b, u8*) { b.mUvs = 4096; }},
      {"array off a quadword", 0, [](SkinSubMeshBlock& b, u8*) { b.mNormals += 4; }},
      {"huge count", 0, [](SkinSubMeshBlock& b, u8*) { b.mVertexCount = 0xFFFFFFFCu; }},
      {"bone past the palette", 0,
       [](SkinSubMeshBlock& b, u8* p) {
         // With every bone allowed by the mask, only the palette limit can refuse this block. Byte
         // 6 is the low byte of the first vertex's bone word.
         b.mBoneMask = ~u64{0};
         p[6] = 45;
       }},
      {"bone not in the mask", 0, [](SkinSubMeshBlock& b, u8*) { b.mBoneMask = 2; }},
  };
  for (const Case& c : cases) {
    // The block lies at 16 rather than 0, so array offsets have to be taken from the block and not
    // from the file. The huge count is a multiple of four, so it passes that check and has to be
    // caught by its size.
    std::vector<u8> file(256 + 16, 0);
    MakeQuadBlock(file.data() + 16, 0, 10, 10);
    SkinSubMeshBlock b;
    std::memcpy(&b, file.data() + 16, sizeof b);
    c.spoil(b, file.data() + 16 + 32);
    std::memcpy(file.data() + 16, &b, sizeof b);
    const char* why = nullptr;
    const bool sound = SkinSubMeshCheck(file.data(), static_cast<u32>(file.size()), 16 + c.offset, &why);
    if (std::strcmp(c.name, "sound") == 0) {
      EXPECT_TRUE(sound);
    } else {
      EXPECT_FALSE(sound) << c.name;
      EXPECT_NE(why, nullptr) << c.name;
    }
  }
}

using SkinnedDraws = SceneFixture;

// The palette moves a quad of raw 200 x 100 units to (100, 120) on the screen; lit with an ambient
// of (1, 0.5, 0.25) and no light it is 0x80, 0x40, 0x20.
TEST_F(SkinnedDraws, AQuadOnItsBoneIsDrawnWhereThePaletteTakesIt) {
  auto* block = static_cast<u8*>(ee::ArenaAlloc(256, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 256);
  MakeQuadBlock(block, 1, 200, 100);
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  auto* palette = reinterpret_cast<f32(*)[4][4]>(Scene::Reserve(2 * 64));
  ASSERT_NE(palette, nullptr);
  std::memset(palette, 0, 2 * 64);
  for (int m = 0; m < 2; ++m)
    for (int i = 0; i < 4; ++i) palette[m][i][i] = 1.0f;
  // Matrices keep their translation in row 3. Bone 0 stays at identity, so a quad drawn with the
  // wrong matrix would land at the origin.
  palette[1][3][0] = 100.0f;
  palette[1][3][1] = 120.0f;
  auto* f = reinterpret_cast<f32*>(Scene::Reserve(11 * 16));
  ASSERT_NE(f, nullptr);
  std::memset(f, 0, 11 * 16);
  // The state block opens with the context's 4 x 4 matrix; float 40 is quadword 10, the last of
  // the 11, and holds the ambient colour.
  std::memcpy(f, Scene::State().mContexts[c].mStateBlock, 64);
  const f32 ambient[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  std::memcpy(f + 40, ambient, 16);
  SkinSubmitState state;
  state.mpBlock = f;
  // The count is 1, so bone 0 is the only one allowed, and the quad on bone 1 is refused.
  EXPECT_FALSE(SubmitSkinnedSubMesh(1, reinterpret_cast<SkinSubMeshBlock*>(block), palette, 1, state))
      << "a bone past the pose's count";
  EXPECT_TRUE(SubmitSkinnedSubMesh(1, reinterpret_cast<SkinSubMeshBlock*>(block), palette, 2, state));
  Scene::EndFrame(1);
  // Drawing has to finish before the pixels are read back.
  Scene::WaitIdle();
  alignas(16) static u32 row[512];
  struct Probe {
    s32 x, y;
    u32 rgb;
  } probes[] = {{103, 123, 0x204080}, {297, 217, 0x204080}, {200, 170, 0x204080}, {96, 170, 0},
                {304, 170, 0},        {200, 116, 0},        {200, 224, 0}};
  // The quad covers (100, 120) to (300, 220). Probes lie 3 pixels inside its corners and 4 outside
  // its edges, which leaves room for edge rounding. Red is the low byte, so 0x80, 0x40, 0x20 reads
  // as 0x204080.
  for (const Probe& pr : probes) {
    GsReadback(row, 0, 512, 0, 0, pr.y, 512, 1);
    EXPECT_EQ(row[pr.x] & 0xFFFFFF, pr.rgb) << pr.x << "," << pr.y;
  }
  EXPECT_EQ(vu::Vu1Instance().UnknownStarts(), 0u);
  ee::ArenaFree(block);
}

}  // namespace
