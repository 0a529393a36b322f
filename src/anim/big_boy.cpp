/*
 * Draws the skinned characters that the animation bridge holds into a view. The handler only notes
 * module announcements; Update turns them into tables of skins, textures and materials for each
 * slot, and UpdateSkinLoads marks a skin ready once its file has arrived and passed its check.
 * DrawAll takes poses from the bridge, DrawActor picks detail level and variant, and DrawSkin
 * submits the sub-meshes with a bone palette and then lays the shadows over them. The module
 * tables point into one shared array of skin slots, so modules that name the same path share one
 * load.
 */
#include "anim/big_boy.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_module.h"
#include "anim/anim_player.h"
#include "anim/skin_file.h"
#include "bridge/bridge_world.h"
#include "core/debug_output.h"
#include "core/heap.h"
#include "core/messages.h"
#include "render/engine/light_set.h"
#include "render/engine/material.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/skinned_mesh.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/lights.h"
#include "render/scene/scene_maths.h"
#include "render/scene/shadow_render.h"

namespace {

constexpr char kTextureFolder[] = "gfx/anim/textures/";
constexpr char kDriverUpdateTexture[] = "PR_Grelm_driver_update";
constexpr char kGridGirl[] = "Gen_gridgirl", kTeamGridGirl[] = "Team_gridgirl";
// The characters' layer: drawn with the cars.
constexpr s32 kBigBoyLayer = 28;
// The box an actor's root placement must reach into to be drawn: a standing person.
constexpr f32 kActorBoxMin[4] = {-1.0f, 0.0f, -1.0f, 1.0f}, kActorBoxMax[4] = {1.0f, 2.2f, 1.0f, 1.0f};
constexpr u32 kBlockQwords = 11;

// The 11-quadword block of a lit skinned draw: world-to-screen, the first light, the ambient.
const void* WriteLitBlock(const ScreenPass* pass) {
  u64* p = Scene::Reserve(kBlockQwords * 16);
  // With no room left in the scene the caller gets null, and DrawSkin then leaves the whole skin
  // out.
  if (!p) return nullptr;
  f32* f = reinterpret_cast<f32*>(p);
  std::memset(f, 0, kBlockQwords * 16);
  std::memcpy(f, pass->mWorldToScreen, 64);
  LightSet lights;
  // The identity asks for light directions in world space, which is where the bone palette takes
  // the vertices.
  SceneLightingModelLights(pass->mLights, kSceneIdentity, &lights);
  if (lights.mCount > 0) {
    // Directions are stored by column: the three components of the first light go to floats 16, 20
    // and 24. The other columns and colours stay zero from the memset, and with no light at all
    // only the ambient remains.
    for (int k = 0; k < 3; ++k) f[16 + 4 * k] = lights.mDirections[0][k];
    std::memcpy(f + 28, lights.mColours[0], 16);
  }
  std::memcpy(f + 40, lights.mAmbient, 16);
  return p;
}

}  // namespace

// Level 0 is the one for far away and the highest level the one for close by. With 4 levels, scale
// 1 and ratio 0.5, n is 2 and the level is 1. Ratio 0 gives n = 4, cut to 3, and so level 0; ratio
// 1 gives n = 0 and level 3. The minimum can only raise the result, and the last clamp keeps a
// large minimum inside the actor's levels.
s32 BigBoyDetailLevel(s32 levels, f32 ratio, f32 scale, s32 minimum) {
  if (levels <= 0) return 0;
  s32 n = static_cast<s32>(static_cast<f32>(levels) * (1.0f - ratio * scale));
  if (n < 0) n = 0;
  if (n > levels - 1) n = levels - 1;
  s32 level = levels - 1 - n;
  if (level < minimum) level = minimum;
  if (level > levels - 1) level = levels - 1;
  return level;
}

// The ratio falls with the square of the distance: with mLodSquare 100, a point 20 away has d2 =
// 400 and ratio 1, and a point 40 away has ratio 0.25.
f32 BigBoyDistanceRatio(const RenderView& view, const f32 point[3]) {
  f32 d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (point[k] - view.mPosition[k]) * (point[k] - view.mPosition[k]);
  if (!(d2 > 0.0f)) return 1.0e30f;  // at the eye: as near as can be
  return view.mLodSquare / (d2 * 0.25f);
}

// The work waits for Update, and of two announcements for one slot before that, the later one
// wins. Only the pointer is kept, so the module has to stay in memory for as long as its slot is
// in use.
void cBigBoyModuleHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const AnimModuleLoadedRecord*>(record);
  if (r->mSlot < 0 || r->mSlot >= kBigBoyModuleSlots) return;
  mpAnnounced[r->mSlot] = static_cast<const AnimModuleHeader*>(r->mpModule);
  mNew[r->mSlot] = 1;
}

void cBigBoyModuleHandler::Reset() {
  for (s32 i = 0; i < kBigBoyModuleSlots; ++i) {
    mpAnnounced[i] = nullptr;
    mNew[i] = 0;
  }
}

// The module slots are overwritten, not freed, so a second Init needs a Clean before it. The
// handler is emptied before it joins the chain, so nothing left from earlier is loaded.
void BigBoy::Init() {
  EngineTextureManager::SetFolder(kTextureFolder);
  EngineTexture* update = EngineTextureManager::Load(kDriverUpdateTexture, kBigBoyTextureFlags);
  mDriverUpdateMaterial = EngineMaterialManager::Create(update, kBigBoyLayer, 0);
  if (mDriverUpdateMaterial >= 0) EngineMaterialManager::SetTextured(mDriverUpdateMaterial, 0);
  mDefaultMaterial = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kBigBoyLayer, 0);
  if (mDefaultMaterial >= 0) EngineMaterialManager::SetTextured(mDefaultMaterial, 0);
  for (BigBoyModuleSlot& s : mSlots) s = BigBoyModuleSlot{};
  mHandler.Reset();
  if (gpMessageChains) gpMessageChains->ChainHandler(ANIMATION_MODULE_LOADED, &mHandler);
}

// Drops announcements that Update has not taken yet, while tables already built stay in use.
void BigBoy::Reinit() { mHandler.Reset(); }

// Only the three tables are freed. The skins they point to belong to mSkins, where another module
// may be using them too.
void BigBoy::FreeModuleSlot(BigBoyModuleSlot& slot) {
  CHeap* heap = EngineTextureManager::Heap();
  if (heap) {
    if (slot.mpSkins) heap->Free(slot.mpSkins);
    if (slot.mpTextures) heap->Free(slot.mpTextures);
    if (slot.mpMaterials) heap->Free(slot.mpMaterials);
  }
  slot = BigBoyModuleSlot{};
}

// The skin files stay open here; FreeSkinSlots is the call that closes them.
void BigBoy::Clean() {
  for (BigBoyModuleSlot& s : mSlots)
    if (s.mpModule) FreeModuleSlot(s);
  if (gpMessageChains) gpMessageChains->UnchainHandler(ANIMATION_MODULE_LOADED, &mHandler);
}

// Overwrites the slots whatever they hold, which is why FreeSkinSlots closes the loaded files
// before it comes here.
void BigBoy::InitSkinSlots() {
  for (SkinSlot& s : mSkins) {
    s.mPath[0] = 0;
    s.mpData = nullptr;
    s.mInUse = s.mLoaded = s.mReady = 0;
    s.mResource = cRESOURCE{};
  }
}

// Module tables may still point at these slots. They then find mReady at 0, and the characters are
// not drawn.
void BigBoy::FreeSkinSlots() {
  for (SkinSlot& s : mSkins)
    if (s.mInUse && s.mLoaded && s.mpData) {
      s.mResource.Close();
      s.mpData = nullptr;
    }
  InitSkinSlots();
}

void BigBoy::Update() {
  for (s32 i = 0; i < kBigBoyModuleSlots; ++i) {
    if (!mHandler.mNew[i]) continue;
    mHandler.mNew[i] = 0;
    // A null module is passed on as well: it frees the slot's old tables and leaves the slot
    // empty.
    LoadModuleSkins(i, mHandler.mpAnnounced[i]);
  }
}

// All slots are searched for the path before a free one is taken, so a file is opened once however
// many modules name it. A refused file keeps its slot and is not tried again until the slots are
// freed. Null means that every slot is taken.
SkinSlot* BigBoy::FindOrOpenSkin(const char* path) {
  for (SkinSlot& s : mSkins)
    if (s.mInUse && std::strcmp(s.mPath, path) == 0) return &s;
  for (SkinSlot& s : mSkins) {
    if (s.mInUse) continue;
    s.mInUse = 1;
    s.mLoaded = 0;
    s.mpData = nullptr;
    s.mReady = 0;
    std::snprintf(s.mPath, sizeof s.mPath, "%s", path);
    s.mResource.Open(path, "BigBoy", "skin");
    return &s;
  }
  return nullptr;
}

void BigBoy::UpdateSkinLoads() {
  for (SkinSlot& s : mSkins) {
    if (!s.mInUse || s.mLoaded || !s.mResource.IsLoaded()) continue;
    // Set whatever the check below decides, so each file is judged once and the fix-up cannot run
    // twice over the same data.
    s.mLoaded = 1;
    s.mpData = static_cast<u8*>(s.mResource.mpData);
    const s32 size = s.mResource.GetSize();
    // A missing or refused file never becomes ready: characters using it are not drawn.
    if (s.mpData && size > 0 && SkinFileCheck(s.mpData, static_cast<u32>(size), s.mPath)) {
      SkinFileFixUp(s.mpData);
      s.mReady = 1;
    }
  }
}

void BigBoy::LoadModuleSkins(s32 slot, const AnimModuleHeader* module) {
  BigBoyModuleSlot& m = mSlots[slot];
  // A second announcement builds new tables for the new module.
  if (m.mpModule) FreeModuleSlot(m);
  m.mpModule = module;
  if (!module) return;
  CHeap* heap = EngineTextureManager::Heap();
  const u32 skins = module->mSkinCount, textures = module->mTextureCount;
  if (heap) {
    if (skins) m.mpSkins = static_cast<SkinSlot**>(heap->Alloc(skins * static_cast<u32>(sizeof(SkinSlot*))));
    if (textures) {
      m.mpTextures = static_cast<EngineTexture**>(heap->Alloc(textures * static_cast<u32>(sizeof(EngineTexture*))));
      m.mpMaterials = static_cast<s16*>(heap->Alloc(textures * static_cast<u32>(sizeof(s16))));
    }
  }
  // A failed allocation leaves its count at 0, so the loops below and the index tests at draw time
  // never touch the missing table. Textures and materials are read by the same index, so one
  // without the other counts as none, though it is still freed with the slot.
  m.mSkinCount = m.mpSkins ? skins : 0;
  m.mTextureCount = m.mpTextures && m.mpMaterials ? textures : 0;
  for (u32 i = 0; i < m.mSkinCount; ++i) {
    char path[kBigBoySkinPathBytes * 2];
    const char* name = AnimModule::GetSkinName(module, static_cast<s32>(i));
    std::snprintf(path, sizeof path, kAnimSkinPathFormat, name ? name : "");
    // A path the slot cannot hold whole is never drawn rather than opened cut short.
    m.mpSkins[i] = name && std::strlen(path) < kBigBoySkinPathBytes ? FindOrOpenSkin(path) : nullptr;
  }
  // The folder is set again here because other code may have changed it since Init.
  EngineTextureManager::SetFolder(kTextureFolder);
  for (u32 i = 0; i < m.mTextureCount; ++i) {
    const char* name = AnimModule::GetTextureName(module, static_cast<s32>(i));
    if (!name) name = "";
    if (std::strcmp(name, kGridGirl) == 0) name = kTeamGridGirl;
    m.mpTextures[i] = EngineTextureManager::Load(name, kBigBoyTextureFlags);
    m.mpMaterials[i] = EngineMaterialManager::Create(m.mpTextures[i], kBigBoyLayer, 0);
    if (m.mpMaterials[i] >= 0) EngineMaterialManager::SetAlphaTest(m.mpMaterials[i], 1);
  }
}

// The tests run from cheap to costly: the root alone settles the box and the distance, and the
// full skeleton is fetched only for actors that pass both.
void BigBoy::DrawAll(ScreenPass* pass) {
  if (!pass || !mpBridge) return;
  for (s32 id = 0; id < kBigBoyAnimationIds; ++id) {
    f32 root[4][4];
    if (!mpBridge->GetRoot(id, root)) continue;
    if (!SceneBoxVisible(kActorBoxMin, kActorBoxMax, root, pass->mWorldToClip)) continue;
    if (!(BigBoyDistanceRatio(pass->mView, root[3]) > kBigBoyMinimumRatio)) continue;
    BigBoyPose pose;
    if (!BridgePose(*mpBridge, id, &pose)) continue;
    DrawActor(pose, pass);
  }
}

void BigBoy::DrawActor(const BigBoyPose& pose, ScreenPass* pass) {
  if (pose.mSlot < 0 || pose.mSlot >= kBigBoyModuleSlots || !pose.mpRoot) return;
  const f32 ratio = BigBoyDistanceRatio(pass->mView, pose.mpRoot[3]);
  if (!(ratio > kBigBoyMinimumRatio)) return;
  const BigBoyModuleSlot& m = mSlots[pose.mSlot];
  if (!m.mpModule) return;
  const AnimActor* actor = AnimModule::GetActor(m.mpModule, pose.mActor);
  if (!actor || actor->mKind == kAnimActorHidden || pose.mLivery < 0 || pose.mLivery >= actor->mVariantCount) return;
  const s32 level = BigBoyDetailLevel(actor->mLevelCount, ratio, mDetailScale, pose.mMinimumLevel);
  const AnimVariant* variants = AnimModule::GetVariants(actor, level);
  if (!variants) return;
  const AnimVariant& variant = variants[pose.mLivery];
  BigBoyShadows shadows;
  // Looked up once per actor and shared by all its parts, since the search depends only on the
  // root.
  if (mShadowsOn && BigBoyShadowedSlot(pose.mSlot)) FindShadows(pass, pose.mpRoot, &shadows);
  bool drawn = false;
  for (u32 p = 0; p < variant.mPartCount && p < kAnimVariantMaxParts; ++p) {
    const u32 skin = variant.mParts[p].mSkin, set = variant.mParts[p].mTextureSet;
    const AnimTextureSet* textures = AnimModule::GetTextureSet(m.mpModule, static_cast<s32>(set));
    if (skin >= m.mSkinCount || !textures) continue;
    const SkinSlot* slot = m.mpSkins[skin];
    // A part whose skin is not ready is left out while the others are drawn, so a character can
    // appear piece by piece as its files arrive.
    if (!slot || !slot->mReady) continue;
    DrawSkin(pose, *slot, textures->mpTextureIndices.Get(), textures->mIndexCount, m, pass, shadows);
    drawn = true;
  }
  if (drawn) ++mActorsDrawn;
}

// The car shadow is handed out as a pointer to the car renderer's own record and not as a copy, so
// the result is meant for use within the same pass.
void BigBoy::FindShadows(const ScreenPass* pass, const f32 root[4][4], BigBoyShadows* out) {
  out->mTrackShadowCount = 0;
  out->mpCarShadow = nullptr;
  if (!pass || !root) return;
  // The standing person's box in the world, so that each shadow's projection takes world points.
  f32 mn[4], mx[4];
  // The box moves with the root's translation and ignores its rotation: a root at (10, 0, 5) gives
  // a box from (9, 0, 4) to (11, 2.2, 6).
  for (int k = 0; k < 3; ++k) {
    mn[k] = root[3][k] + kActorBoxMin[k];
    mx[k] = root[3][k] + kActorBoxMax[k];
  }
  mn[3] = mx[3] = 1.0f;
  ShadowQuery q;
  for (bool more = TheShadowRender().BeginQuery(&q, mn, mx, kSceneIdentity, 0);
       more && out->mTrackShadowCount < kBigBoyMaxTrackShadows; more = TheShadowRender().NextQuery(&q, 0)) {
    // A shadow without a material takes no place in the list and does not count towards the limit.
    if (q.mMaterial < 0) continue;
    ModelProjection& s = out->mTrackShadows[out->mTrackShadowCount++];
    s.mMaterial = q.mMaterial;
    std::memcpy(s.mProjection, q.mCombined, sizeof q.mCombined);
  }
  // The own car's shadow texture exists for the main view only, once the car renderer drew it.
  const CarShadowRecord& car = TheCarRender().mShadowRecord;
  if (pass->mKind == kPassFullScreen && car.mRendered && car.mTextureMaterial >= 0 && car.mCar >= 0)
    out->mpCarShadow = &car;
}

// Draws one skin with one texture set and leaves detail level, livery, visibility and distance to
// the caller. The slot argument chooses the module; pose.mSlot is not read.
void BigBoy::DrawCharacter(const BigBoyPose& pose, s32 slot, u32 skin, u32 textureSet, ScreenPass* pass,
                           const BigBoyShadows& shadows) {
  if (slot < 0 || slot >= kBigBoyModuleSlots || !pass) return;
  const BigBoyModuleSlot& m = mSlots[slot];
  if (!m.mpModule || skin >= m.mSkinCount) return;
  const AnimTextureSet* textures = AnimModule::GetTextureSet(m.mpModule, static_cast<s32>(textureSet));
  const SkinSlot* s = m.mpSkins[skin];
  if (!textures || !s || !s->mReady) return;
  DrawSkin(pose, *s, textures->mpTextureIndices.Get(), textures->mIndexCount, m, pass, shadows);
}

void BigBoy::DrawSkin(const BigBoyPose& pose, const SkinSlot& skin, const u32* textureIndices, u32 textureIndexCount,
                      const BigBoyModuleSlot& slot, ScreenPass* pass, const BigBoyShadows& shadows) {
  if (!skin.mpData || !pose.mpBones || pose.mBoneCount == 0) return;
  const auto* header = reinterpret_cast<const SkinFileHeader*>(skin.mpData);
  SkinSubmitState state;
  state.mpBlock = WriteLitBlock(pass);
  if (!state.mpBlock) return;
  // The palette: D x bone i x root, so a vertex goes from its bone's raw units into the world.
  const u32 bones = pose.mBoneCount < kSkinPaletteMax ? pose.mBoneCount : kSkinPaletteMax;
  u64* room = Scene::Reserve(bones * 64);
  if (!room) return;
  auto* palette = reinterpret_cast<f32(*)[4][4]>(room);
  f32 d[4][4];
  SkinVertexMatrix(*header, d);
  for (u32 i = 0; i < bones; ++i) {
    f32 boneWorld[4][4];
    // Bone and root are combined first and D then goes on the left, because a row vector meets the
    // leftmost matrix first.
    SceneMultiply(pose.mpBones[i], pose.mpRoot, boneWorld);
    SceneMultiply(d, boneWorld, palette[i]);
  }
  for (u32 i = 0; i < header->mSubMeshCount; ++i) {
    const SkinSubMeshBlock* block = header->mSubMeshTable.Get()[i].Get();
    // Sub-mesh i is drawn with the texture entry i of the actor's texture set names, or in the
    // single override material while that is on.
    s16 material = mSingleMaterial;
    // An override of 0 or more serves every sub-mesh and needs no texture set. Otherwise the
    // lookup takes two steps: sub-mesh 2 reads textureIndices[2], and if that holds 7 the material
    // is mpMaterials[7]. An index outside either table skips just that sub-mesh.
    if (material < 0) {
      if (!textureIndices || i >= textureIndexCount) continue;
      const u32 texture = textureIndices[i];
      if (texture >= slot.mTextureCount) continue;
      material = slot.mpMaterials[texture];
    }
    if (SubmitSkinnedSubMesh(material, block, palette, bones, state)) ++mSkinsDrawn;
  }
  // The shadows laid over the character: every sub-mesh again in each shadow's material, its
  // texture coordinates from the world through the shadow's projection.
  auto overlay = [&](s16 material, const f32 projection[4][4], s32& count) {
    SkinSubmitState shadowState;
    // This block takes the place of the lit one, while the palette is used again, so the overlay
    // falls on the same vertices as the lit draw.
    shadowState.mpProjected = WriteSkinProjectedBlock(pass->mWorldToScreen, projection);
    if (!shadowState.mpProjected) return;
    bool any = false;
    for (u32 i = 0; i < header->mSubMeshCount; ++i)
      any |= SubmitSkinnedSubMesh(material, header->mSubMeshTable.Get()[i].Get(), palette, bones, shadowState);
    // Counts one per shadow laid over this skin, however many sub-meshes took it. The |= above
    // always evaluates its right side, so every sub-mesh is submitted; a short-circuit || would
    // stop at the first success.
    if (any) ++count;
  };
  for (u32 k = 0; k < shadows.mTrackShadowCount && k < kBigBoyMaxTrackShadows; ++k)
    overlay(shadows.mTrackShadows[k].mMaterial, shadows.mTrackShadows[k].mProjection, mTrackShadowed);
  if (shadows.mpCarShadow)
    overlay(shadows.mpCarShadow->mTextureMaterial, shadows.mpCarShadow->mWorldToTexture, mCarShadowed);
}

// The pose receives pointers into the bridge's buffer and not copies, so it has to be drawn before
// that buffer is used for something else.
bool BigBoy::BridgePose(BRIDGE_Anim& bridge, s32 id, BigBoyPose* pose) {
  BridgePoseBuffer* buffer = nullptr;
  if (!bridge.GetSkeleton(id, &buffer) || !buffer) return false;
  const auto* skeleton = reinterpret_cast<const AnimPose*>(buffer->mBones);
  pose->mpRoot = skeleton->mRoot;
  pose->mpBones = skeleton->mBones;
  pose->mBoneCount = skeleton->mBoneCount;
  // The u16 casts keep the values from turning negative: 0xFFFF reads as 65535, which the upper
  // bound in DrawActor rejects.
  pose->mSlot = static_cast<u16>(buffer->mPassShorts[kAnimRequestModuleSlot]);
  pose->mActor = static_cast<u16>(buffer->mPassShorts[kAnimRequestActor]);
  pose->mLivery = static_cast<u16>(buffer->mPassShorts[kAnimRequestLivery]);
  pose->mMinimumLevel = buffer->mPassWord;
  return true;
}

// The object is built on the first call, and all callers share it from then on.
BigBoy& TheBigBoy() {
  static BigBoy bigBoy;
  return bigBoy;
}
