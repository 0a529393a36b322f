// The character renderer with real skins and modules: shared skin slots, the texture name it
// replaces, the actors it never draws, and the bridge's ids going idle.
#include <array>
#include <cstring>
#include <vector>

#include "anim/anim_module.h"
#include "anim/anim_player.h"
#include "anim/big_boy.h"
#include "bridge/bridge_world.h"
#include "render/engine/material.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/scene_maths.h"
#include "tests/render/engine/texture_fixture.h"
#include "tools/mkdisc/anim/skin_writer.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace {

// A module of one clip (one bone), two actors (kinds `kind0`, `kind1`), one texture set, one skin
// and one texture, laid out by hand and checked (fixed up) by the animation's own check.
struct ModuleImage {
  u8* mpBytes = nullptr;
  u32 mSize = 0;
  ~ModuleImage() {
    if (mpBytes) ee::ArenaFree(mpBytes);
  }
  const AnimModuleHeader* Header() const { return reinterpret_cast<const AnimModuleHeader*>(mpBytes); }
};

template <typename T>
void Put(std::vector<u8>& b, u32 at, const T& v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

bool MakeModule(ModuleImage* out, const char* skin, const char* texture, s32 kind0, s32 kind1) {
  std::vector<u8> b(416, 0);
  AnimModuleHeader h{};
  std::memcpy(h.mMagic, kAnimModuleMagic, sizeof h.mMagic);
  h.mVersion = kAnimModuleVersion;
  h.mClipCount = 1;
  h.mActorCount = 2;
  h.mTextureSetCount = 1;
  h.mSkinCount = 1;
  h.mTextureCount = 1;
  h.mpClips = Addr32<Addr32<AnimClip>>::FromRaw(64);
  h.mpActors = Addr32<Addr32<AnimActor>>::FromRaw(188);
  h.mpTextureSets = Addr32<Addr32<AnimTextureSet>>::FromRaw(332);
  h.mpSkins = Addr32<AnimName>::FromRaw(348);
  h.mpTextures = Addr32<AnimName>::FromRaw(380);
  Put(b, 0, h);
  Put(b, 64, u32{80});
  AnimClip c{};
  c.mUnread[0] = 1;
  std::strcpy(c.mName, "stand");
  c.mDuration = 1.0f;
  c.mEventFrameSeconds = 1.0f / 30.0f;
  c.mSampleRate = 30.0f;
  c.mBoneCount = 1;
  c.mpBones = Addr32<Addr32<AnimBoneTrack>>::FromRaw(60);
  Put(b, 80, c);
  Put(b, 140, u32{64});  // from the clip: the bone track at 144
  AnimBoneTrack t{};
  t.mParent = -1;
  t.mKeyCount = 1;
  t.mpFrames = Addr32<u16>::FromRaw(32);
  t.mpRotations = Addr32<AnimQuatKey>::FromRaw(36);
  Put(b, 144, t);
  Put(b, 180, AnimQuatKey{0, 0, 0, 32767});
  Put(b, 188, u32{196});
  Put(b, 192, u32{244});
  const s32 kinds[2] = {kind0, kind1};
  const u32 actorAt[2] = {196, 244}, levelsAt[2] = {292, 312};
  for (int a = 0; a < 2; ++a) {
    AnimActor actor{};
    std::snprintf(actor.mName, sizeof actor.mName, "actor%d", a);
    actor.mKind = kinds[a];
    actor.mVariantCount = 1;
    actor.mLevelCount = 1;
    actor.mpLevels = Addr32<Addr32<AnimVariant>>::FromRaw(levelsAt[a] - actorAt[a]);
    Put(b, actorAt[a], actor);
    Put(b, levelsAt[a], u32{levelsAt[a] + 4 - actorAt[a]});
    AnimVariant v{};
    v.mPartCount = 1;
    Put(b, levelsAt[a] + 4, v);
  }
  Put(b, 332, u32{336});
  AnimTextureSet set{};
  set.mIndexCount = 1;
  set.mpTextureIndices = Addr32<u32>::FromRaw(8);
  Put(b, 336, set);
  Put(b, 344, u32{0});
  std::snprintf(reinterpret_cast<char*>(b.data() + 348), 32, "%s", skin);
  std::snprintf(reinterpret_cast<char*>(b.data() + 380), 32, "%s", texture);
  out->mSize = static_cast<u32>(b.size());
  out->mpBytes = static_cast<u8*>(ee::ArenaAlloc(out->mSize, 16));
  std::memcpy(out->mpBytes, b.data(), b.size());
  const char* why = AnimModule::CheckImage(out->mpBytes, out->mSize);
  EXPECT_EQ(why, nullptr) << why;
  return why == nullptr;
}

mkdisc::Bytes CrewSkin() {
  mkdisc::SkinContent c;
  mkdisc::SkinMeshContent m;
  const f32 min[3] = {-0.3f, 0.0f, -0.2f}, max[3] = {0.3f, 1.8f, 0.2f}, uv0[2] = {0, 0}, uv1[2] = {1, 1};
  m.AddBox(0, min, max, uv0, uv1);
  c.meshes = {m};
  return mkdisc::WriteSkin(c);
}

class BigBoyDraws : public TextureFixture {
 public:
  void SetUp() override {
    TextureFixture::SetUp();
    WriteFile("gfx/anim/skins/crew.ckn", CrewSkin());
    const mkdisc::Bytes white(16 * 16 * 4, 0x80);
    for (const char* name : {"Team_gridgirl", "crew_tex"})
      WriteFile(std::string("gfx/anim/textures/") + name + ".ssh",
                mkdisc::WriteShape({mkdisc::MakeImage32(16, 16, white)}));
    mBigBoy.InitSkinSlots();
    mBigBoy.Init();
    InstallAnimationBridgeHooks();
    RenderView& v = mPass.mView;
    const f32 eye[4] = {0, 1, -10, 1}, forward[4] = {0, 0, 1, 0}, up[4] = {0, 1, 0, 0};
    RenderView::SetPosition(&v, eye);
    RenderView::SetTargetAndUp(&v, forward, up);
    RenderView::SetVerticalFov(&v, 1.0f);
    RenderView::SetAspect(&v, 4.0f / 3.0f);
    RenderView::SetLodDistance(&v, 8.0f);
    RenderView::Build(&v);
    ScreenPassBuildMatrices(&mPass, 512, 512);
    Scene::BeginFrame();
    mPass.mContext = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
    Scene::SetCurrentContext(mPass.mContext);
  }
  void TearDown() override {
    Scene::EndFrame(1);
    mBigBoy.Clean();
    mBigBoy.FreeSkinSlots();
    TextureFixture::TearDown();
  }

  // An active (or idle) request for animation id `id` of the module's clip, at the origin.
  void Request(BRIDGE_Anim& bridge, const AnimModuleHeader* module, s32 id, s16 active, u16 slot, u16 actor) {
    AnimRequestFields f;
    f.mpClip = AnimModule::GetAnimation(module, 0);
    f.mModuleSlot = slot;
    f.mActor = actor;
    f.mAnimId = id;
    f.mActive = active;
    AnimationRequest r{};
    AnimBuildRequest(f, &r);
    bridge.OnAnimation(&r);
  }

  // A module of the crew skin and texture in the pit crews' slot, its skin loaded, and the pass's
  // ambient light.
  bool LoadCrew(ModuleImage* module, std::array<f32, 4> ambient) {
    if (!MakeModule(module, "crew", "crew_tex", kAnimActorPlain, kAnimActorPlain)) return false;
    mBigBoy.LoadModuleSkins(kBigBoyPitCrewSlot, module->Header());
    mBigBoy.UpdateSkinLoads();
    std::memcpy(mPass.mLights.mAmbient, ambient.data(), sizeof(f32) * 4);
    return true;
  }
  // Actor 0 of the module posed by its first clip at the origin (the pose lives until the next call).
  static BigBoyPose FirstClipPose(const AnimModuleHeader* module) {
    static AnimPose pose;
    const AnimBlendInput in{
        AnimModule::GetAnimation(module, 0), nullptr, 0.0f, 0.0f, kSceneIdentity, kSceneIdentity, 0.0f, 0.0f};
    AnimBlendSkeletonPose(in, &pose);
    BigBoyPose p;
    p.mpRoot = pose.mRoot;
    p.mpBones = pose.mBones;
    p.mBoneCount = pose.mBoneCount;
    return p;
  }
  // Draws actor 0 of the module, posed by its first clip at the origin, as a pit crew member.
  void DrawStanding(const AnimModuleHeader* module) {
    BigBoyPose p = FirstClipPose(module);
    p.mSlot = kBigBoyPitCrewSlot;
    mBigBoy.DrawActor(p, &mPass);
  }
  // Shows the frame and reads the middle row: pixel 256 is the screen's centre.
  const u32* MiddleRow() {
    Scene::EndFrame(1);
    Scene::WaitIdle();
    Scene::BeginFrame();  // the fixture's tear-down closes a frame
    alignas(16) static u32 row[512];
    GsReadback(row, 0, 512, 0, 0, 256, 512, 1);
    return row;
  }

  s32 SlotsInUse() const {
    s32 n = 0;
    for (const SkinSlot& s : mBigBoy.mSkins) n += s.mInUse;
    return n;
  }

  BigBoy mBigBoy;
  ScreenPass mPass;
};

TEST_F(BigBoyDraws, TwoModulesNamingOneSkinShareItsSlotAndItsLoad) {
  ModuleImage a, b;
  ASSERT_TRUE(MakeModule(&a, "crew", "crew_tex", kAnimActorPlain, kAnimActorHidden));
  ASSERT_TRUE(MakeModule(&b, "crew", "crew_tex", kAnimActorPlain, kAnimActorPlain));
  mBigBoy.LoadModuleSkins(kBigBoyPitCrewSlot, a.Header());
  mBigBoy.LoadModuleSkins(kBigBoyGridSlot, b.Header());
  EXPECT_EQ(SlotsInUse(), 1);
  ASSERT_NE(mBigBoy.mSlots[0].mpSkins[0], nullptr);
  EXPECT_EQ(mBigBoy.mSlots[0].mpSkins[0], mBigBoy.mSlots[5].mpSkins[0]);
  EXPECT_STREQ(mBigBoy.mSlots[0].mpSkins[0]->mPath, "gfx/anim/skins/crew.ckn");
  EXPECT_EQ(mBigBoy.mSlots[0].mpSkins[0]->mReady, 0) << "ready only once the loads are finished";
  mBigBoy.UpdateSkinLoads();
  EXPECT_EQ(mBigBoy.mSlots[0].mpSkins[0]->mReady, 1);
}

TEST_F(BigBoyDraws, AGridGirlTextureIsDrawnWithTheTeamsOne) {
  ModuleImage a;
  ASSERT_TRUE(MakeModule(&a, "crew", "Gen_gridgirl", kAnimActorPlain, kAnimActorPlain));
  mBigBoy.LoadModuleSkins(kBigBoyGridSlot, a.Header());
  ASSERT_EQ(mBigBoy.mSlots[5].mTextureCount, 1u);
  ASSERT_NE(EngineTextureManager::Find("Team_gridgirl"), nullptr);
  EXPECT_EQ(mBigBoy.mSlots[5].mpTextures[0], EngineTextureManager::Find("Team_gridgirl"));
  EXPECT_EQ(EngineTextureManager::Find("Gen_gridgirl"), nullptr);
}

TEST_F(BigBoyDraws, AHiddenActorIsNeverDrawnAndAMissingSkinDrawsNothing) {
  ModuleImage a, missing;
  ASSERT_TRUE(MakeModule(&a, "crew", "crew_tex", kAnimActorPlain, kAnimActorHidden));
  ASSERT_TRUE(MakeModule(&missing, "nobody", "crew_tex", kAnimActorPlain, kAnimActorPlain));
  mBigBoy.LoadModuleSkins(kBigBoyPitCrewSlot, a.Header());
  mBigBoy.LoadModuleSkins(2, missing.Header());
  mBigBoy.UpdateSkinLoads();
  BigBoyPose p = FirstClipPose(a.Header());
  struct Case {
    s32 slot, actor, livery;
    bool drawn;
  } cases[] = {{kBigBoyPitCrewSlot, 0, 0, true},
               {kBigBoyPitCrewSlot, 1, 0, false},
               {kBigBoyPitCrewSlot, 0, 1, false},
               {kBigBoyPitCrewSlot, 2, 0, false},
               {2, 0, 0, false},
               {3, 0, 0, false},
               {6, 0, 0, false}};
  for (const Case& c : cases) {
    p.mSlot = c.slot;
    p.mActor = c.actor;
    p.mLivery = c.livery;
    const s32 before = mBigBoy.mSkinsDrawn;
    mBigBoy.DrawActor(p, &mPass);
    EXPECT_EQ(mBigBoy.mSkinsDrawn - before, c.drawn ? 1 : 0)
        << "slot " << c.slot << ", actor " << c.actor << ", livery " << c.livery;
  }
}

TEST_F(BigBoyDraws, AnIdWhoseAnimationWentIdleIsNotDrawnFromTheNextFrameOn) {
  ModuleImage a;
  ASSERT_TRUE(MakeModule(&a, "crew", "crew_tex", kAnimActorPlain, kAnimActorPlain));
  mBigBoy.LoadModuleSkins(kBigBoyGridSlot, a.Header());
  mBigBoy.UpdateSkinLoads();
  static BRIDGE_Anim bridge;
  bridge.Reset();
  mBigBoy.mpBridge = &bridge;
  Request(bridge, a.Header(), 7, 1, kBigBoyGridSlot, 0);
  Request(bridge, a.Header(), 9, 1, kBigBoyGridSlot, 0);
  bridge.Update();
  mBigBoy.mActorsDrawn = 0;
  mBigBoy.DrawAll(&mPass);
  EXPECT_EQ(mBigBoy.mActorsDrawn, 2);
  Request(bridge, a.Header(), 7, 0, kBigBoyGridSlot, 0);
  bridge.Update();
  mBigBoy.mActorsDrawn = 0;
  mBigBoy.DrawAll(&mPass);
  EXPECT_EQ(mBigBoy.mActorsDrawn, 1);
}

}  // namespace

namespace {

// The whole path in pixels: a crew member of a module slot, lit by the pass's ambient, drawn
// through the skinned-mesh submission where its root stands, and nothing beside him.
TEST_F(BigBoyDraws, ACrewMemberIsDrawnLitWhereHeStands) {
  ModuleImage a;
  ASSERT_TRUE(LoadCrew(&a, {0.5f, 0.25f, 0.125f, 1.0f}));
  DrawStanding(a.Header());
  EXPECT_EQ(mBigBoy.mSkinsDrawn, 1);
  // The box of bone 0 (1 m up, 0.6 m wide, 1.8 m tall) seen from 10 m: around the screen's centre.
  const u32* row = MiddleRow();
  const u32 centre = row[256] & 0xFFFFFF, beside = row[100] & 0xFFFFFF;
  EXPECT_NE(centre, 0u);
  EXPECT_GT(centre & 0xFF, (centre >> 8) & 0xFF) << std::hex << centre << ": red over green, as the ambient";
  EXPECT_GT((centre >> 8) & 0xFF, (centre >> 16) & 0xFF) << std::hex << centre;
  EXPECT_EQ(beside, 0u);
  EXPECT_EQ(vu::Vu1Instance().UnknownStarts(), 0u);
}

// The shadows a character takes: the own car's shadow texture, rendered this frame, laid over a
// pit crew member from the world (here a texture dark on its left half, u = 0.5 + world x), in
// the main view only; a character of another slot takes none.
TEST_F(BigBoyDraws, APitCrewMemberTakesTheCarShadowThroughItsWorldProjection) {
  ModuleImage a;
  ASSERT_TRUE(LoadCrew(&a, {1.0f, 1.0f, 1.0f, 1.0f}));
  mkdisc::Bytes half(16 * 16 * 4, 0);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 8; ++x) half[(y * 16 + x) * 4 + 3] = 0x80;  // black, opaque on the left
  WriteFile("gfx/anim/textures/car_shadow_tex.ssh", mkdisc::WriteShape({mkdisc::MakeImage32(16, 16, half)}));
  EngineTextureManager::SetFolder("gfx/anim/textures/");
  EngineTexture* texture = EngineTextureManager::Load("car_shadow_tex", kBigBoyTextureFlags);
  ASSERT_NE(texture, nullptr);
  const s16 material = EngineMaterialManager::Create(texture, 29, 0);
  ASSERT_GE(material, 0);
  EngineMaterialManager::SetZTestMethod(material, 2);
  EngineMaterialManager::SetWrap(material, 0);

  DrawStanding(a.Header());
  const u32* row = MiddleRow();
  const u32 leftPlain = row[250] & 0xFFFFFF, rightPlain = row[262] & 0xFFFFFF;
  ASSERT_NE(leftPlain, 0u);
  ASSERT_NE(rightPlain, 0u);

  // The next frame has its context again.
  mPass.mContext = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(mPass.mContext);
  CarShadowRecord& car = TheCarRender().mShadowRecord;
  const CarShadowRecord kept = car;
  car.mRendered = 1;
  car.mCar = 0;
  car.mTextureMaterial = material;
  const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0, 1}};
  std::memcpy(car.mWorldToTexture, projection, sizeof projection);
  BigBoyShadows found;
  mPass.mKind = kPassHalfScreen;
  BigBoy::FindShadows(&mPass, kSceneIdentity, &found);
  EXPECT_EQ(found.mpCarShadow, nullptr) << "a split-screen view has no car shadow texture";
  mPass.mKind = kPassFullScreen;
  BigBoy::FindShadows(&mPass, kSceneIdentity, &found);
  EXPECT_EQ(found.mpCarShadow, &car);
  EXPECT_EQ(found.mTrackShadowCount, 0u) << "no track shadows on this ground";

  mBigBoy.mCarShadowed = 0;
  DrawStanding(a.Header());
  EXPECT_EQ(mBigBoy.mCarShadowed, 1);
  row = MiddleRow();
  const u32 left = row[250] & 0xFFFFFF, right = row[262] & 0xFFFFFF;
  const bool leftDark = (left & 0xFF) < (leftPlain & 0xFF), rightDark = (right & 0xFF) < (rightPlain & 0xFF);
  EXPECT_NE(leftDark, rightDark) << std::hex << leftPlain << " " << left << ", " << rightPlain << " " << right
                                 << ": one side of him in the shadow, the other not";
  EXPECT_TRUE(left == leftPlain || right == rightPlain);

  // A character outside the crews' slots takes no shadow.
  mBigBoy.mCarShadowed = 0;
  mBigBoy.LoadModuleSkins(kBigBoyDriverSlot, a.Header());
  mBigBoy.UpdateSkinLoads();
  BigBoyPose p = FirstClipPose(a.Header());
  p.mSlot = kBigBoyDriverSlot;
  mBigBoy.DrawActor(p, &mPass);
  EXPECT_EQ(mBigBoy.mCarShadowed, 0);
  car = kept;
}

TEST_F(BigBoyDraws, TheSingleMaterialOverrideDrawsEverySubMeshInItsMaterial) {
  ModuleImage a;
  ASSERT_TRUE(LoadCrew(&a, {1.0f, 1.0f, 1.0f, 1.0f}));
  // A green picture for the override; the crew's own texture is grey.
  mkdisc::Bytes green(16 * 16 * 4, 0);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 0x80;
  WriteFile("gfx/anim/textures/override_tex.ssh", mkdisc::WriteShape({mkdisc::MakeImage32(16, 16, green)}));
  EngineTextureManager::SetFolder("gfx/anim/textures/");
  EngineTexture* texture = EngineTextureManager::Load("override_tex", kBigBoyTextureFlags);
  ASSERT_NE(texture, nullptr);
  const s16 material = EngineMaterialManager::Create(texture, 28, 0);
  ASSERT_GE(material, 0);
  mBigBoy.mSingleMaterial = material;
  DrawStanding(a.Header());
  mBigBoy.mSingleMaterial = -1;
  EXPECT_EQ(mBigBoy.mSkinsDrawn, 1);
  const u32 centre = MiddleRow()[256] & 0xFFFFFF;
  EXPECT_GT((centre >> 8) & 0xFF, centre & 0xFF) << std::hex << centre << ": green, the override's picture";
  EXPECT_GT((centre >> 8) & 0xFF, (centre >> 16) & 0xFF) << std::hex << centre;
}

}  // namespace
