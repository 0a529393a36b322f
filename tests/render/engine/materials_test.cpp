/*
 * Checks material records and the GS register values derived from them, then the linked list a
 * frame makes of the materials it drew. The record tests create a material on a texture, change it
 * through the manager's setters and look at the record or at what Pack returns. The Walk tests
 * open a frame, submit sprites, note the packet heads, and end the frame. They wait until the
 * scene is idle before examining the list or the upload packet.
 */
#include "frame_walk_support.h"
#include "platform/gs/gs_registers.h"
#include "texture_fixture.h"

namespace {

using Materials = TextureFixture;

EngineTexture* Solid(const char* name, u32 w, u32 h, u32 colour) {
  auto* p = static_cast<u32*>(ee::ArenaAlloc(w * h * 4, 16));
  for (u32 i = 0; i < w * h; ++i) p[i] = colour;
  return EngineTextureManager::CreateFromPixels(name, w, h, p, nullptr, tex_psm::k32, 0);
}

// The texture, the layer and the third value together form the key: repeating (t, 5, 7) returns
// the existing index and leaves the count one higher, while changing 7 to 8 makes a new material.
TEST_F(Materials, SameTextureLayerAndValueGiveOneMaterial) {
  EngineTexture* t = Solid("m", 16, 16, 0xFFFFFFFF);
  const s32 before = EngineMaterialManager::Count();
  const s16 a = EngineMaterialManager::Create(t, 5, 7);
  EXPECT_EQ(EngineMaterialManager::Create(t, 5, 7), a);
  EXPECT_EQ(EngineMaterialManager::Count(), before + 1);
  EXPECT_NE(EngineMaterialManager::Create(t, 5, 8), a);
  EXPECT_EQ(EngineMaterialManager::FindByName(EngineMaterialManager::GetRecord(a)->mpName),
            EngineMaterialManager::GetRecord(a));
  // Valid indices run from 0 to Count() - 1, so -1 and Count() are the nearest misses on either
  // side and both give null.
  EXPECT_EQ(EngineMaterialManager::GetRecord(-1), nullptr);
  EXPECT_EQ(EngineMaterialManager::GetRecord(EngineMaterialManager::Count()), nullptr);
}

TEST_F(Materials, EachLayerHasItsOwnHeadInTheTexturesList) {
  EngineTexture* t = Solid("layers", 16, 16, 0xFFFFFFFF);
  const s16 three = EngineMaterialManager::Create(t, 3, 0);
  const s16 four = EngineMaterialManager::Create(t, 4, 0);
  EXPECT_EQ(t->mpLayerHeads[3], three);
  EXPECT_EQ(t->mpLayerHeads[4], four);
  EXPECT_EQ(EngineMaterialManager::LayerHead(4), four);
  // -1 ends a list. The layer 3 material of the same texture is not chained behind this one,
  // because each layer has a separate list.
  EXPECT_EQ(EngineMaterialManager::GetRecord(four)->mNextOfTexture, -1);
}

TEST_F(Materials, DefaultsAndSetters) {
  EngineTexture* t = Solid("set", 256, 64, 0xFFFFFFFF);
  const s16 m = EngineMaterialManager::Create(t, 0, 0);
  EngineMaterial* r = EngineMaterialManager::GetRecord(m);
  EXPECT_EQ(r->mPrimitive, 0x58u);
  EXPECT_EQ(r->mTexture, 0x24Fu);
  // The 256 texel width is 2 to the power 8, so the constant is 8 * 16 - 144 = -16, the same value
  // a mip bias of 0 gives below.
  EXPECT_FLOAT_EQ(r->mMipConstant, 8 * 16 - 144.0f);
  EngineMaterialManager::SetWrap(m, 1);  // repeat U, clamp V
  // The low two bits are clamp flags, bit 0 for U and bit 1 for V. The default 0x24F has both set;
  // repeating U clears bit 0 and leaves 2.
  EXPECT_EQ(r->mTexture & 3u, 2u);
  EngineMaterialManager::SetMipBias(m, 0.0f);
  EXPECT_FLOAT_EQ(r->mMipConstant, -16.0f);
  EngineMaterialManager::SetBlendMode(m, 4);
  // Set bits in a GS frame mask protect the destination, so mode 4 keeps the colour and writes
  // only alpha.
  EXPECT_EQ(r->mWriteMask, 0x00FFFFFFu);
  EngineMaterialManager::SetZTestMethod(m, 1);
  EngineMaterialManager::SetAlphaRef(m, 0x33);
  const MaterialRegisters regs =
      EngineMaterialManager::Pack(*r, gs::MakeTex0(0, 1, 0, 8, 6, true, gs::TexFunction::kModulate), 0, 0, 1);
  EXPECT_EQ(regs.clamp, gs::MakeClamp(gs::Wrap::kRepeat, gs::Wrap::kClamp));
  // In the GS TEST register the depth method occupies bits 17 and 18, and the alpha reference the
  // eight bits from bit 4.
  EXPECT_EQ((regs.test >> 17) & 3, 1u);
  EXPECT_EQ((regs.test >> 4) & 0xFF, 0x33u);
  EXPECT_TRUE(regs.prmode & mat_prim::kContext);
}

// What the frame system asks of a material, and the managers emptied at render clean: their
// records live in the heap that closes then, so afterwards every slot answers as one never made
// (no texture, the default inline attributes, no UV matrix) and the load counter is 0.
TEST_F(Materials, FrameQueriesFollowTheRecordsUntilCleanEmptiesTheManagers) {
  // GS texture sizes are powers of two and 24 is not, so this material needs a UV scale matrix;
  // the check below relies on that width.
  EngineTexture* wide = Solid("query", 24, 16, 0xFFFFFFFF);
  const s16 m = EngineMaterialManager::Create(wide, 0, 0);
  EngineMaterialManager::SetGouraud(m, 0);
  EXPECT_EQ(EngineMaterialManager::TextureIdOf(m), wide->mId);
  EXPECT_EQ(EngineMaterialManager::PrimAttributes(m), mat_prim::kTextured | mat_prim::kBlended);
  EXPECT_NE(EngineMaterialManager::UvScaleMatrix(m), nullptr);
  EXPECT_GT(EngineTextureManager::LoadCount(), 0u);
  // Kept so that the check after Clean can tell that the lists changed, even though no material is
  // left to compare.
  const u32 generation = EngineMaterialManager::ListGeneration();

  EngineTextureManager::Clean();
  EngineMaterialManager::Clean();
  EXPECT_EQ(EngineMaterialManager::Count(), 0);
  EXPECT_EQ(EngineMaterialManager::GetRecord(m), nullptr);
  EXPECT_NE(EngineMaterialManager::ListGeneration(), generation);
  EXPECT_EQ(EngineMaterialManager::TextureIdOf(m), -1);
  EXPECT_EQ(EngineMaterialManager::PrimAttributes(m), mat_prim::kTextured | mat_prim::kBlended | mat_prim::kUvCoords);
  EXPECT_EQ(EngineMaterialManager::UvScaleMatrix(m), nullptr);
  EXPECT_EQ(EngineTextureManager::LoadCount(), 0u);
  EXPECT_EQ(EngineTextureManager::Find("query"), nullptr);
  EXPECT_EQ(EngineTextureManager::NoTexture(), nullptr);
}

// The GS blends as (A - B) * C / 128 + D. For A, B and D, 0 is source, 1 destination and 2 zero;
// for C, 0 is source alpha, 1 destination alpha and 2 the fixed value. Mode 2 is thus ordinary
// alpha blending, and mode 11, with 0x40 / 128, an even mix of source and destination. A mask of
// 0xFF000000 leaves destination alpha untouched.
TEST(BlendModes, AlphaRegisterAndWriteMaskOfEveryMode) {
  struct Row {
    u32 mode, a, b, c, d, fix, mask;
  };
  const Row rows[] = {{0, 0, 0, 0, 0, 0, 0},           {1, 2, 2, 2, 0, 0, 0},           {2, 0, 1, 0, 1, 0, 0},
                      {3, 0, 1, 0, 1, 0, 0xFF000000},  {4, 2, 2, 2, 0, 0, 0x00FFFFFF},  {5, 0, 1, 1, 1, 0, 0},
                      {6, 0, 1, 1, 1, 0, 0xFF000000},  {7, 0, 2, 0, 1, 0, 0},           {8, 0, 2, 1, 1, 0, 0},
                      {9, 2, 0, 0, 1, 0, 0xFF000000},  {10, 2, 0, 1, 1, 0, 0xFF000000}, {11, 0, 1, 2, 1, 0x40, 0},
                      {12, 0, 2, 0, 1, 0, 0xFF000000}, {13, 0, 2, 1, 1, 0, 0xFF000000}, {14, 0, 0, 0, 0, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(
        EngineMaterialManager::BlendAlpha(r.mode),
        gs::MakeAlpha(gs::BlendColour(r.a), gs::BlendColour(r.b), gs::BlendAlpha(r.c), gs::BlendColour(r.d), r.fix))
        << r.mode;
    EXPECT_EQ(EngineMaterialManager::BlendWriteMask(r.mode), r.mask) << r.mode;
  }
  // Mode 15 carries its own equation in the bits above the mode: A from bit 5, B from 7, C from 9,
  // D from 11 and the fixed value from 13. Here that is (destination - 0) * 0x20 / 128 + source,
  // which adds a quarter of the destination.
  const u32 word = 15 | 1u << 5 | 2u << 7 | 2u << 9 | 0u << 11 | 0x20u << 13;
  EXPECT_EQ(EngineMaterialManager::BlendAlpha(word),
            gs::MakeAlpha(gs::BlendColour::kDest, gs::BlendColour::kZero, gs::BlendAlpha::kFix,
                          gs::BlendColour::kSource, 0x20));
}

TEST_F(Materials, AlphaOnlyPaletteForcesTheDestinationAlphaTest) {
  auto* pixels = static_cast<u8*>(ee::ArenaAlloc(64, 16));
  auto* palette = static_cast<u32*>(ee::ArenaAlloc(64, 16));
  std::memset(pixels, 0, 64);
  for (int i = 0; i < 16; ++i) palette[i] = static_cast<u32>(i * 8);
  EngineTexture* t =
      EngineTextureManager::CreateFromPixels("ao", 8, 8, pixels, palette, tex_psm::k4, tex_flag::kAlphaOnlyPalette);
  EXPECT_TRUE(t->mState & tex_state::kAlphaOnlyPalette);
  u32 entry;
  std::memcpy(&entry, t->mpSubRecords[0].mpPixels + 4 * 3, 4);
  // The low byte of a palette entry becomes its alpha and the colour is cleared: entry 3 was 3 * 8
  // = 24, so it is stored as 24 << 24.
  EXPECT_EQ(entry, 24u << 24);
  const s16 m = EngineMaterialManager::Create(t, 0, 0);
  const MaterialRegisters regs = EngineMaterialManager::Pack(*EngineMaterialManager::GetRecord(m), 0, 0, 0, 0);
  EXPECT_TRUE(regs.test & mat_test::kDestAlphaTest);
  EXPECT_TRUE(regs.test & mat_test::kDestAlphaMode);
}

// The frame builder's walk over the materials.
class Walk : public TextureFixture {
 public:
  // The context must be made current before any Draw, since SubmitSprite is not told which one to
  // use. The returned index is what selects its heads afterwards.
  s32 Open(s32 w = 512, s32 h = 512) {
    Scene::BeginFrame();
    const s32 c = Scene::AddContext(0, 0, w, h, 0x16, 0, 0, 0x30, 0, 0);
    Scene::SetCurrentContext(c);
    return c;
  }
  void Draw(s16 m, f32 x = 0) { Scene::SubmitSprite(m, x, 0, x + 8, 8, 0, 0, 8, 8, 0, 0x80808080u); }
  // Returns the packet heads in the order the materials are given, so a caller lists them in the
  // order it expects the walk to link them. The tests call this after drawing and before EndFrame.
  std::vector<u32> Heads(std::initializer_list<s16> materials, s32 context = 0) {
    std::vector<u32> out;
    for (s16 m : materials) out.push_back(Scene::State().mContexts[context].mHeads[m]);
    return out;
  }
};

TEST_F(Walk, DepthBiasChangesReuploadTheDepthBase) {
  EngineTexture* t = Solid("bias", 8, 8, 0xFFFFFFFF);
  // Going up the layers, the bias changes twice, 0 to 5 and 5 to 0. The leading zeros need no
  // block, which gives the two blocks expected below.
  const s32 biases[5] = {0, 0, 5, 5, 0};
  s16 m[5];
  for (int i = 0; i < 5; ++i) {
    m[i] = EngineMaterialManager::Create(t, 10 + i, 0);
    EngineMaterialManager::SetDepthBias(m[i], biases[i]);
  }
  Open();
  for (s16 x : m) Draw(x);
  const std::vector<u32> heads = Heads({m[0], m[1], m[2], m[3], m[4]});
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const LinkedList list = WalkLastList(heads);
  EXPECT_EQ(list.depthBiasBlocks, 2u);
  EXPECT_EQ(list.chainHeads, heads);  // layers in ascending order
}

TEST_F(Walk, IdenticalStatesAreLinkedWithoutAStateBlock) {
  EngineTexture* t = Solid("same", 8, 8, 0xFFFFFFFF);
  // The differing third values keep these two apart as materials, while texture, layer and
  // settings stay equal, so one state block serves both chains.
  const s16 a = EngineMaterialManager::Create(t, 20, 1);
  const s16 b = EngineMaterialManager::Create(t, 20, 2);
  Open();
  Draw(a);
  Draw(b, 20);
  const std::vector<u32> heads = Heads({a, b});
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const LinkedList list = WalkLastList(heads);
  EXPECT_EQ(list.stateBlocks.size(), 1u);
  EXPECT_EQ(list.chainHeads.size(), 2u);
  ASSERT_FALSE(list.stateBlocks.empty());
  EXPECT_TRUE(list.stateBlocks[0].checkpoint);  // the frame's first group
}

TEST_F(Walk, ATextureOnTwoLayersIsUploadedForEach) {
  EngineTexture* t = Solid("twice", 32, 32, 0xFF00FF00);
  const s16 a = EngineMaterialManager::Create(t, 20, 0);
  const s16 b = EngineMaterialManager::Create(t, 30, 0);
  Open();
  Draw(a);
  Draw(b);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  // Layers 20 and 30 are reached separately in the walk, and the texture's packet is called once
  // for each.
  EXPECT_EQ(CountUploadCalls(t->mpUploadPacket), 2u);
}

TEST_F(Walk, UnusedAndHighLayerMaterialsAreNotLinked) {
  EngineTexture* t = Solid("high", 8, 8, 0xFFFFFFFF);
  // This one is drawn like the other, yet layer 64 is beyond what the walk links, so only heads[1]
  // may appear in the list.
  const s16 high = EngineMaterialManager::Create(t, 64, 0);
  const s16 used = EngineMaterialManager::Create(t, 1, 0);
  EngineMaterialManager::Create(t, 2, 0);  // made, never drawn
  Open();
  Draw(high);
  Draw(used);
  const std::vector<u32> heads = Heads({high, used});
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const LinkedList list = WalkLastList(heads);
  ASSERT_EQ(list.chainHeads.size(), 1u);
  EXPECT_EQ(list.chainHeads[0], heads[1]);
}

// The walk keeps its own copy of the layers' lists; a material made between two frames must be in
// the second frame's walk, at the head of its layer as the manager links it.
TEST_F(Walk, AMaterialMadeAfterAFrameIsWalkedInTheNext) {
  EngineTexture* first = Solid("first", 8, 8, 0xFFFFFFFF);
  EngineTexture* second = Solid("second", 8, 8, 0xFF0000FF);
  const s16 a = EngineMaterialManager::Create(first, 7, 0);
  Open();
  Draw(a);
  std::vector<u32> heads = Heads({a});
  Scene::EndFrame(1);
  Scene::WaitIdle();
  EXPECT_EQ(WalkLastList(heads).chainHeads, heads);

  const u32 generation = EngineMaterialManager::ListGeneration();
  const s16 b = EngineMaterialManager::Create(second, 7, 0);
  EXPECT_NE(EngineMaterialManager::ListGeneration(), generation);
  Open();
  Draw(a);
  Draw(b, 20);
  // The newer material b comes first although a was drawn first: order within a layer follows the
  // manager's list, not the order of submission. A stale copy of the lists would miss b.
  heads = Heads({b, a});
  Scene::EndFrame(1);
  Scene::WaitIdle();
  EXPECT_EQ(WalkLastList(heads).chainHeads, heads);
}

TEST_F(Walk, AMaterialOfTwoPassesSendsOnlyWhatDiffers) {
  EngineTexture* t = Solid("two", 8, 8, 0xFFFFFFFF);
  const s16 m = EngineMaterialManager::Create(t, 5, 0);
  Scene::BeginFrame();
  const s32 c0 = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  const s32 c1 = Scene::AddContext(0, 0, 128, 64, 0x06, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c0);
  Draw(m);
  Scene::SetCurrentContext(c1);
  Draw(m);
  // One material has a separate head in each context, and the list must hold both, the first
  // context's before the second's.
  const std::vector<u32> heads = {Scene::State().mContexts[c0].mHeads[m], Scene::State().mContexts[c1].mHeads[m]};
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const LinkedList list = WalkLastList(heads);
  ASSERT_EQ(list.chainHeads, heads);
  ASSERT_EQ(list.stateBlocks.size(), 2u);
  // Texture, blend and test state come from the material, which is the same in both passes, so the
  // second block must not repeat them.
  for (u32 reg : list.stateBlocks[1].registers) {
    EXPECT_NE(reg, gs::reg::kTex0_1);
    EXPECT_NE(reg, gs::reg::kAlpha1);
    EXPECT_NE(reg, gs::reg::kTest1);
  }
  // Without this an empty block would pass the loop above; the second context differs in size, so
  // something still has to be sent.
  EXPECT_FALSE(list.stateBlocks[1].registers.empty());
}

}  // namespace
