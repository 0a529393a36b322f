// Model objects: ".cpm" files from the disc tool's writer loaded, checked and relocated, their
// queries, the level-of-detail choice, the mip ranges and what a draw files in the buckets.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dma/dmac.h"
#include "render/engine/model.h"
#include "render/engine/render_view.h"
#include "texture_fixture.h"
#include "tools/mkdisc/render/cpm_writer.h"
#include "tools/mkdisc/render/sample_models.h"

namespace {

using mkdisc::CpmContent;
using mkdisc::CpmLevelContent;
using mkdisc::CpmPartContent;
using mkdisc::CpmStripContent;

// A model of `parts` parts, each a 1 m cube at x = 3 i with `levels` levels; the strips of level l
// have class l and the second part's strips the double-sided flag.
CpmContent Cubes(u32 parts, u32 levels) {
  CpmContent c;
  // No texture of these names exists: distinct layers keep the two materials apart.
  c.materials.push_back({"red", 0});
  c.materials.push_back({"blue", 1});
  for (u32 p = 0; p < parts; ++p) {
    CpmPartContent part;
    for (u32 l = 0; l < levels; ++l) {
      CpmLevelContent level;
      CpmStripContent strip;
      strip.material = p % 2;
      strip.flags = static_cast<u16>(l | (p == 1 ? kCpmStripDoubleSided : 0));
      const f32 lo[3] = {3.0f * static_cast<f32>(p), 0, 0}, hi[3] = {3.0f * static_cast<f32>(p) + 1, 1, 1};
      mkdisc::AddSampleBox(strip, lo, hi, 0, 0, 1, 1);
      level.strips.push_back(strip);
      part.levels.push_back(level);
    }
    c.parts.push_back(part);
  }
  return c;
}

class ModelObjects : public TextureFixture {
 public:
  void SetUp() override {
    TextureFixture::SetUp();
    TheModelGlobals() = ModelGlobals{};
  }
  void TearDown() override {
    for (EngineModel* m : mModels) EngineModel::Clean(m);
    TheModelGlobals() = ModelGlobals{};
    TextureFixture::TearDown();
  }
  EngineModel& Load(const mkdisc::Bytes& file, const char* name = "cubes") {
    WriteFile(std::string("models/") + name + ".cpm", file);
    EngineModel* m = new EngineModel;
    mOwned.emplace_back(m);
    mModels.push_back(m);
    EngineModel::Load(m, name, "models/", 24, 1, 0, false, 1.0f);
    return *m;
  }
  EngineModel& Loaded(const mkdisc::Bytes& file) {
    EngineModel& m = Load(file);
    EngineModel::Update(&m);
    return m;
  }
  std::vector<EngineModel*> mModels;
  std::vector<std::unique_ptr<EngineModel>> mOwned;
};

TEST_F(ModelObjects, AWrittenModelLoadsWithItsBoundsMaterialsAndFoldedFlags) {
  const mkdisc::Bytes file = mkdisc::WriteCpm(Cubes(2, 3));
  EngineModel& m = Load(file);
  // Drawn before the file has been taken up: nothing, and an empty box.
  f32 lo[4], hi[4];
  EngineModel::GetBounds(&m, lo, hi);
  EXPECT_GT(lo[0], hi[0]);
  const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  EXPECT_EQ(EngineModel::DrawWithMaterialUnmasked(&m, identity, identity, 0, 0), 0);
  EXPECT_EQ(EngineModel::GetRadius(&m), 0.0f);
  EngineModel::Update(&m);
  ASSERT_TRUE(EngineModel::IsValid(&m)) << mLog;
  EngineModel::GetBounds(&m, lo, hi);
  EXPECT_EQ(lo[0], 0.0f);
  EXPECT_EQ(hi[0], 4.0f);
  EXPECT_EQ(hi[2], 1.0f);
  EXPECT_NEAR(EngineModel::GetRadius(&m), std::sqrt(16.0f + 1 + 1) / 2, 1e-5f);
  EXPECT_EQ(m.mSize, 2.0f);  // the two smaller extents
  f32 centre[4];
  EngineModel::GetCentre(&m, centre);
  EXPECT_EQ(centre[0], 2.0f);
  EngineModel::GetPartBounds(&m, 1, lo, hi);
  EXPECT_EQ(lo[0], 3.0f);
  EngineModel::GetPartBounds(&m, 2, lo, hi);
  EXPECT_GT(lo[0], hi[0]);
  const CpmModelHeader* h = m.Header();
  ASSERT_EQ(h->mMaterialCount, 2u);
  const CpmStrip& s = h->mParts.Get()[1].mLevels.Get()[2].mStrips.Get()[0];
  EXPECT_EQ(s.mClass, 2);
  EXPECT_EQ(s.mFlags, kCpmStripDoubleSided);
  EXPECT_EQ(s.mMaterialIndex, h->mMaterials.Get()[1].mMaterialIndex);
  EXPECT_GE(s.mMaterialIndex, 0);
  // Mixed classes among the main strips of the levels: bit 34.
  EXPECT_TRUE(m.mFlags & kModelMixedClasses);
  EXPECT_EQ(m.LayerBase(), 24);
  const EngineMaterial* red = EngineMaterialManager::GetRecord(h->mMaterials.Get()[0].mMaterialIndex);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->mLayer, 24);
}

TEST_F(ModelObjects, StripPacketsAreRelocatedByThePacketArea) {
  EngineModel& m = Loaded(mkdisc::WriteCpm(Cubes(1, 1)));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  const CpmStrip& s = m.Header()->mParts.Get()[0].mLevels.Get()[0].mStrips.Get()[0];
  const u64* chain = s.mPacket.Get();
  const u32 area = Scene::Physical(m.mpData->mPacketArea.Get());
  const u32 ref = dma::TagPhysical(chain[0]);
  EXPECT_EQ(dma::TagId(chain[0]), dma::tag::kRef);
  EXPECT_GE(ref, area);
  EXPECT_LT(ref, area + m.mLoadedSize);
  // The batch starts with its count word: 24 vertices (six faces of four), one GIF packet.
  const u32* words = static_cast<const u32*>(ee::PhysicalToHost(ref, 16));
  EXPECT_EQ(words[1], 24u | 0x8000u);
}

TEST_F(ModelObjects, FindMaterialCountsMatchesAndStoresOnlyTheNth) {
  CpmContent c = Cubes(1, 1);
  c.materials.push_back({"red", 2});
  EngineModel& m = Loaded(mkdisc::WriteCpm(c));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  s16 out = 1234;
  EXPECT_EQ(EngineModel::FindMaterial(&m, "red", &out, 5), 2);
  EXPECT_EQ(out, 1234);
  EXPECT_EQ(EngineModel::FindMaterial(&m, "red", &out, 1), 2);
  EXPECT_EQ(out, m.Header()->mMaterials.Get()[2].mMaterialIndex);
  EXPECT_EQ(EngineModel::FindMaterial(&m, "green", &out, 0), 0);
  EXPECT_EQ(EngineModel::ReplaceMaterial(&m, "red", 7), 1);
  EXPECT_EQ(m.Header()->mParts.Get()[0].mLevels.Get()[0].mStrips.Get()[0].mMaterialIndex, 7);
  EXPECT_EQ(EngineModel::RestoreMaterial(&m, nullptr), 1);
  EXPECT_NE(m.Header()->mParts.Get()[0].mLevels.Get()[0].mStrips.Get()[0].mMaterialIndex, 7);
}

// Damaged files: each is refused with a message and never drawn.
struct Damage {
  const char* name;
  std::function<void(mkdisc::Bytes&)> apply;
};

class DamagedModels : public ModelObjects, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedModels, AreNeverDrawn) {
  mkdisc::Bytes file = mkdisc::WriteCpm(Cubes(2, 2));
  GetParam().apply(file);
  EngineModel& m = Loaded(file);
  EXPECT_FALSE(EngineModel::IsValid(&m));
  EXPECT_NE(mLog.find("EngineModel:"), std::string::npos) << mLog;
  const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  EXPECT_EQ(EngineModel::DrawLod(&m, identity, identity, identity, nullptr, nullptr, 0), 0);
}

template <typename T>
T At(const mkdisc::Bytes& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <typename T>
void Put(mkdisc::Bytes& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
// The first strip record and its packet's first tag.
size_t FirstStrip(const mkdisc::Bytes& b) {
  const u32 header = At<u32>(b, 8);
  const u32 parts = At<u32>(b, header + 0x64);
  const u32 levels = At<u32>(b, parts + 0x24);
  return At<u32>(b, levels + 0x28);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedModels,
    ::testing::Values(
        Damage{"SizeFieldDiffers", [](mkdisc::Bytes& b) { Put<u32>(b, 4, static_cast<u32>(b.size() + 16)); }},
        Damage{"Truncated", [](mkdisc::Bytes& b) { b.resize(b.size() - 16); }},
        Damage{"WrongMagic", [](mkdisc::Bytes& b) { b[3] = '4'; }},
        Damage{"HeaderOutside", [](mkdisc::Bytes& b) { Put<u32>(b, 8, static_cast<u32>(b.size())); }},
        Damage{"PartArrayOutside", [](mkdisc::Bytes& b) { Put<u32>(b, At<u32>(b, 8) + 0x60, 0x10000000u); }},
        Damage{"TextureNameOutside",
               [](mkdisc::Bytes& b) {
                 const u32 table = At<u32>(b, At<u32>(b, 8) + 0x6C);
                 Put<u32>(b, table, static_cast<u32>(b.size() + 100));
               }},
        Damage{"PacketUnaligned",
               [](mkdisc::Bytes& b) { Put<u32>(b, FirstStrip(b) + 0x2C, At<u32>(b, FirstStrip(b) + 0x2C) + 4); }},
        Damage{"MaterialEntryNotAnEntry",
               [](mkdisc::Bytes& b) { Put<u32>(b, FirstStrip(b) + 0x20, At<u32>(b, FirstStrip(b) + 0x20) + 2); }},
        Damage{"ReferenceOutsideTheFile",
               [](mkdisc::Bytes& b) {
                 const u32 packet = At<u32>(b, FirstStrip(b) + 0x2C);
                 Put<u64>(b, packet, dma::MakeTag(4, dma::tag::kRef, 0x00FFFFF0u));
               }},
        Damage{"ChainWithoutReturn",
               [](mkdisc::Bytes& b) {
                 const u32 packet = At<u32>(b, FirstStrip(b) + 0x2C);
                 Put<u64>(b, packet + 16, dma::MakeTag(0, dma::tag::kNext, packet));
               }},
        Damage{"TwoStripsShareAPacket",
               [](mkdisc::Bytes& b) {
                 const size_t strip = FirstStrip(b);
                 Put<u32>(b, strip + 48 + 0x2C, At<u32>(b, strip + 0x2C));
               }}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(ModelObjects, ALevelIsChosenByDistance) {
  EngineModel& m = Loaded(mkdisc::WriteCpm(Cubes(1, 3)));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  const CpmPart& part = m.Header()->mParts.Get()[0];
  RenderView view;
  RenderView::Build(&view);
  f32 world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // ratio = V x size / (d^2 x scale^2), level = trunc(3 x (1 - ratio)).
  const f32 v = view.mLodSquare, size = m.mSize, scale2 = m.mLodScale2;
  for (f32 z : {0.5f, 1.5f, 2.0f, 3.0f, 5.0f, 50.0f, 5000.0f}) {
    world[3][2] = z;
    const f32 d2 = (z + 0.5f) * (z + 0.5f) + 0.25f + 0.25f;
    const f32 ratio = v * size / (d2 * scale2);
    const f32 raw = 3.0f * (1.0f - ratio);
    const u32 expected = raw <= 0 ? 0u : (raw >= 2 ? 2u : static_cast<u32>(raw));
    EXPECT_EQ(EngineModel::ChooseLevel(&m, part, &view, world), expected) << z;
  }
  world[3][2] = 5000.0f;
  EXPECT_EQ(EngineModel::ChooseLevel(&m, part, &view, world), 2u);
  world[3][2] = 0.0f;
  EXPECT_EQ(EngineModel::ChooseLevel(&m, part, &view, world), 0u);
  // The detail measure is the same ratio; a one-level part gives 0.
  world[3][2] = 3.0f;
  const f32 d2 = 3.5f * 3.5f + 0.5f;
  EXPECT_NEAR(EngineModel::GetDetail(&m, &view, world), v * size / (d2 * scale2), 1e-5f);
  EngineModel& one = Loaded(mkdisc::WriteCpm(Cubes(1, 1)));
  EXPECT_EQ(EngineModel::GetDetail(&one, &view, world), 0.0f);
}

TEST_F(ModelObjects, MipRangesFollowTheDepthTermsAndTheMaterial) {
  const s16 m = EngineMaterialManager::Create(nullptr, 3, 77);
  EngineMaterial* r = EngineMaterialManager::GetRecord(m);
  r->mLevelCount = 4;
  r->mMipConstant = 0.0f;
  EngineMaterialManager::SetFilter(m, 0);
  // lo = trunc(1.0 + 0.43) = 1, hi = trunc(1.6 + 0.57) = 2: levels 1 and 2, bits 11 and 12 of ITOP.
  EXPECT_EQ(ModelMipMask(m, 1.0f, 1.6f), 0b0110u);
  EXPECT_EQ(ModelMipMask(m, 1.0f, 1.6f) << kModelItopMipShift, (1u << 11) | (1u << 12));
  // Clamped to the material's four levels; trilinear filters round differently.
  EXPECT_EQ(ModelMipMask(m, -3.0f, 9.0f), 0b1111u);
  EngineMaterialManager::SetFilter(m, 5);
  EXPECT_EQ(ModelMipMask(m, 1.0f, 1.6f), 0b0110u);
  EXPECT_EQ(ModelMipMask(m, 1.0f, 2.1f), 0b1110u);
  // The material's mip constant and the global bias count in sixteenths of a level.
  r->mMipConstant = 16.0f;
  EXPECT_EQ(ModelMipMask(m, 0.0f, 0.0f), 0b0110u);
}

class ModelDraws : public ModelObjects {
 public:
  // A frame with one 512 x 512 context and a view 6 m behind the origin.
  void Open() {
    Scene::BeginFrame();
    mContext = Scene::AddContext(0, 0, 512, 512, 0x36, 0, kGsPsmct32, kGsZ32, 512, 512);
    Scene::SetCurrentContext(mContext);
    const f32 p[4] = {0.5f, 0.5f, -6.0f, 1}, d[4] = {0, 0, 1, 0}, up[4] = {0, 1, 0, 0};
    RenderView::SetPosition(&mView, p);
    RenderView::SetTargetAndUp(&mView, d, up);
    RenderView::Build(&mView);
    // A plain perspective for culling: x / w and y / w within 1 at 45 degrees either side.
    std::memset(mClip, 0, sizeof mClip);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) mClip[r][c] = mView.mWorldToCamera[r][c];
    const f32 persp[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.0006f, 1}, {0, 0, 0.50015f, 0}};
    f32 out[4][4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) out[i][j] += mClip[i][k] * persp[k][j];
    std::memcpy(mClip, out, sizeof out);
  }
  // The material of each bucket filed in this frame's context, with the ITOP of its first submit.
  u32 FirstItop(s16 material) const {
    const SceneContext& c = Scene::State().mContexts[mContext];
    if (!c.mTails[material]) return 0xFFFFFFFFu;
    const u64* p = At(c.mHeads[material]);
    return static_cast<u32>(p[3] >> 32) & 0xFFFFFF;
  }
  s32 mContext = -1;
  RenderView mView;
  f32 mClip[4][4];
  const f32 mIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

TEST_F(ModelDraws, VisibleStripsAreFiledWithTheLightBlockAndTheirFlags) {
  EngineModel& m = Loaded(mkdisc::WriteCpm(Cubes(2, 1)));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  Open();
  LightSet lights;
  lights.mCount = 1;
  const f32 dir[4] = {0, 1, 0, 0}, colour[4] = {0.5f, 0.6f, 0.7f, 0}, ambient[4] = {0.1f, 0.2f, 0.3f, 1};
  std::memcpy(lights.mDirections[0], dir, 16);
  std::memcpy(lights.mColours[0], colour, 16);
  std::memcpy(lights.mAmbient, ambient, 16);
  EXPECT_EQ(EngineModel::DrawLod(&m, mIdentity, mClip, mIdentity, &mView, &lights, 0), 1);
  const CpmModelHeader* h = m.Header();
  const s16 red = static_cast<s16>(h->mMaterials.Get()[0].mMaterialIndex);
  const s16 blue = static_cast<s16>(h->mMaterials.Get()[1].mMaterialIndex);
  const u32 itop = FirstItop(red);
  ASSERT_NE(itop, 0xFFFFFFFFu);
  EXPECT_TRUE(itop & kModelItopLit);
  EXPECT_FALSE(itop & kModelItopDoubleSided);
  EXPECT_TRUE(FirstItop(blue) & kModelItopDoubleSided);  // the second part's strips
  // The per-draw block the submit references: the combined matrix, then the light.
  const SceneContext& c = Scene::State().mContexts[mContext];
  const u64* p = At(c.mHeads[red]);
  const f32* block = static_cast<const f32*>(ee::PhysicalToHost(dma::TagPhysical(p[0]), 176));
  EXPECT_EQ(dma::TagQwc(p[0]), 11u);
  EXPECT_EQ(block[0], 1.0f);
  EXPECT_EQ(block[16], 0.0f);
  EXPECT_EQ(block[20], 1.0f);  // the light's y, in the first word of its quadword
  EXPECT_EQ(block[28], 0.5f);
  EXPECT_EQ(block[41], 0.2f);
  Scene::EndFrame(1);
}

TEST_F(ModelDraws, StripsOutsideTheViewAreSkipped) {
  EngineModel& m = Loaded(mkdisc::WriteCpm(Cubes(2, 1)));
  Open();
  // Moved 100 m to the side, both cubes lie outside.
  f32 world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 0, 0, 1}};
  f32 clip[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) clip[i][j] += world[i][k] * mClip[k][j];
  EXPECT_EQ(EngineModel::DrawLod(&m, world, clip, world, &mView, nullptr, 0), 1);
  const s16 red = static_cast<s16>(m.Header()->mMaterials.Get()[0].mMaterialIndex);
  EXPECT_EQ(FirstItop(red), 0xFFFFFFFFu);
  Scene::EndFrame(1);
}

TEST_F(ModelDraws, ACarBodyOfSixPartsIsDrawnOnlyWhenAsked) {
  EngineModel& six = Loaded(mkdisc::WriteCpm(Cubes(6, 1)));
  ASSERT_TRUE(EngineModel::IsValid(&six));
  Open();
  EXPECT_EQ(EngineModel::DrawCarBody(&six, mIdentity, mClip, mIdentity, &mView, nullptr, 0, 0x7F, false, -1), 0);
  EXPECT_EQ(EngineModel::DrawCarBody(&six, mIdentity, mClip, mIdentity, &mView, nullptr, kModelStateDrawSixParts, 0x7F,
                                     false, -1),
            1);
  Scene::EndFrame(1);
  EngineModel& car = Loaded(mkdisc::WriteCpm(mkdisc::MakeSampleCar("livery01")));
  ASSERT_TRUE(EngineModel::IsValid(&car));
  EXPECT_EQ(car.Header()->mPartCount, 7u);
  Open();
  EXPECT_EQ(EngineModel::DrawCarBody(&car, mIdentity, mClip, mIdentity, &mView, nullptr, 0, 0x7F, false, -1), 1);
  Scene::EndFrame(1);
}

// The reflection pass takes only the strips whose entry lies on the object's layer with no wrap:
// once more, unlit, through the caller's texture matrix (after the base matrix) in a block of its
// own; with the reflection scale at 0 there is none.
TEST_F(ModelDraws, TheCarBodyReflectsOnlyUnwrappedStripsOfItsOwnLayer) {
  CpmContent cubes = Cubes(7, 1);
  cubes.materials[0].wrap = 0;  // red: reflective; blue keeps its wrap and its layer offset
  cubes.base[3][1] = 2.0f;
  EngineModel& m = Loaded(mkdisc::WriteCpm(cubes));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  const s16 mirror = EngineMaterialManager::Create(nullptr, 27, 0);
  const f32 uv[4][4] = {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 0}, {0.1f, 0.2f, 0, 1}};
  LightSet lights;
  lights.mCount = 1;
  for (f32 scale : {1.5f, 0.0f}) {
    TheModelGlobals().mReflectionScale = scale;
    Open();
    ASSERT_EQ(
        EngineModel::DrawCarBody(&m, mIdentity, mClip, mIdentity, &mView, &lights, 0, 0x7F, false, -1, mirror, uv), 1);
    const SceneContext& c = Scene::State().mContexts[mContext];
    if (scale == 0.0f) {
      EXPECT_EQ(c.mTails[mirror], nullptr);
      Scene::EndFrame(1);
      continue;
    }
    const u32 itop = FirstItop(mirror);
    ASSERT_NE(itop, 0xFFFFFFFFu);
    EXPECT_FALSE(itop & kModelItopLit);
    EXPECT_EQ(itop & 0xC0u, 0xC0u) << "texture coordinates from the positions through the matrix";
    EXPECT_EQ((itop >> kModelItopMipShift) & 0x7F, 0x7Fu);
    const u64* p = At(c.mHeads[mirror]);
    ASSERT_EQ(dma::TagQwc(p[0]), 15u);
    const f32* block = static_cast<const f32*>(ee::PhysicalToHost(dma::TagPhysical(p[0]), 240));
    EXPECT_EQ(block[13], 2.0f) << "the combined matrix carries the base";
    EXPECT_EQ(block[44], 0.5f);
    EXPECT_EQ(block[57], 0.25f * 2.0f + 0.2f) << "the base's lift goes through the matrix";
    Scene::EndFrame(1);
  }
  // With every entry wrapped, nothing is reflected.
  TheModelGlobals().mReflectionScale = 1.5f;
  cubes.materials[0].wrap = 3;
  EngineModel& wrapped = Loaded(mkdisc::WriteCpm(cubes));
  Open();
  EngineModel::DrawCarBody(&wrapped, mIdentity, mClip, mIdentity, &mView, &lights, 0, 0x7F, false, -1, mirror, uv);
  EXPECT_EQ(Scene::State().mContexts[mContext].mTails[mirror], nullptr);
  Scene::EndFrame(1);
}

// The shadowed car body: every drawn strip again in each track shadow's material through that
// shadow's projection; a shadow without a material is passed over.
TEST_F(ModelDraws, TheShadowedCarBodyLaysEachShadowOverItsStrips) {
  EngineModel& m = Loaded(mkdisc::WriteCpm(Cubes(7, 1)));
  ASSERT_TRUE(EngineModel::IsValid(&m));
  ModelProjection shadows[3];
  shadows[0].mMaterial = EngineMaterialManager::Create(nullptr, 32, 0);
  shadows[1].mMaterial = -1;
  shadows[2].mMaterial = EngineMaterialManager::Create(nullptr, 33, 0);
  for (ModelProjection& s : shadows) s.mProjection[3][3] = 1.0f;
  shadows[2].mProjection[0][0] = 0.25f;
  Open();
  ASSERT_EQ(EngineModel::DrawCarBodyShadowed(&m, mIdentity, mClip, mIdentity, &mView, nullptr, 0, 0x7F, false, -1, -1,
                                             nullptr, shadows, 3),
            1);
  const SceneContext& c = Scene::State().mContexts[mContext];
  for (s32 k : {0, 2}) {
    const s16 material = shadows[k].mMaterial;
    ASSERT_NE(FirstItop(material), 0xFFFFFFFFu) << k;
    EXPECT_EQ(FirstItop(material) & 0xC0u, 0xC0u);
    const u64* p = At(c.mHeads[material]);
    ASSERT_EQ(dma::TagQwc(p[0]), 15u);
    const f32* block = static_cast<const f32*>(ee::PhysicalToHost(dma::TagPhysical(p[0]), 240));
    EXPECT_EQ(block[44], k == 2 ? 0.25f : 0.0f) << "each shadow's own projection";
  }
  Scene::EndFrame(1);
}

}  // namespace
