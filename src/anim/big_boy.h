// BigBoy: the render-side character renderer. Every animated person of the race (pit and grid
// crews, the pit-board engineer, the flag waver, marshals, and the drivers for the puppets) is a
// skinned mesh: the game side announces each animation module with ANIMATION_MODULE_LOADED
// (module, module slot 0-5); BigBoy loads the skins ("gfx/anim/skins/%s.ckn") and textures
// ("gfx/anim/textures/") each module names, and every frame walks the bridge's 256 animation ids,
// picks a detail level by distance and draws each visible actor through the skinned-mesh
// submission of the graphics engine.
//
// Skin slots are a pool of 64 shared by all modules (a skin file several modules name is loaded
// once); they live from RenderInit to RenderClean. Module slots are built at the RenderUpdate after
// their announcement. One static object (TheBigBoy); render thread only.
#pragma once

#include "core/message_kernel.h"
#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"

struct AnimModuleHeader;
struct EngineTexture;
struct ScreenPass;
struct RenderView;
class BRIDGE_Anim;

constexpr s32 kBigBoyModuleSlots = 6;
constexpr s32 kBigBoySkinSlots = 64;
constexpr u32 kBigBoySkinPathBytes = 64;
constexpr s32 kBigBoyAnimationIds = 256;
// Module slots whose actors take the frame's shadows: the pit crews and the grid crews.
constexpr s32 kBigBoyPitCrewSlot = 0, kBigBoyDriverSlot = 1, kBigBoyGridSlot = 5;
// Texture loads of the characters, and the distance ratio below which nobody is drawn.
constexpr u32 kBigBoyTextureFlags = 0x1c0000;
constexpr f32 kBigBoyMinimumRatio = 0.001f;

// ANIMATION_MODULE_LOADED payload: the checked module and its module slot.
struct AnimModuleLoadedRecord {
  const void* mpModule;
  s32 mSlot;
};

struct SkinSlot {
  char mPath[kBigBoySkinPathBytes] = {};
  cRESOURCE mResource;
  u8* mpData = nullptr;
  s32 mInUse = 0, mLoaded = 0, mReady = 0;
};

struct BigBoyModuleSlot {
  const AnimModuleHeader* mpModule = nullptr;
  SkinSlot** mpSkins = nullptr;  // one per skin name (null: no skin slot could be had)
  EngineTexture** mpTextures = nullptr;
  s16* mpMaterials = nullptr;  // one per texture name
  u32 mSkinCount = 0, mTextureCount = 0;
};

class cBigBoyModuleHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  const AnimModuleHeader* mpAnnounced[kBigBoyModuleSlots] = {};
  s32 mNew[kBigBoyModuleSlots] = {};
};

// What a draw takes of a pose: the skeleton, and the request's words the bridge passed through.
struct BigBoyPose {
  const f32 (*mpRoot)[4] = nullptr;      // the root placement (rows x, y, z, translation)
  const f32 (*mpBones)[4][4] = nullptr;  // bone matrices in the root's frame
  u32 mBoneCount = 0;
  s32 mSlot = 0, mActor = 0, mLivery = 0;  // module slot, actor index, livery
  s32 mMinimumLevel = 0;
};

// The frame's shadow inputs of a draw: the track shadows whose volumes reach the character, each
// a material with its world-to-texture projection, and the car shadow when it was rendered this
// frame (null: none). The character's skins are drawn again in each, their texture coordinates
// projected from the world.
constexpr u32 kBigBoyMaxTrackShadows = 4;
struct BigBoyShadows {
  ModelProjection mTrackShadows[kBigBoyMaxTrackShadows];
  u32 mTrackShadowCount = 0;
  const CarShadowRecord* mpCarShadow = nullptr;
};
// Module slots whose actors take the shadows: the pit crews (0) and the grid crews (5).
constexpr bool BigBoyShadowedSlot(s32 slot) { return slot == 0 || slot == 5; }

// The detail level of an actor with `levels` levels at distance ratio `ratio`: near (large ratio)
// gives levels - 1, far gives 0; raised to `minimum`, and never past levels - 1.
s32 BigBoyDetailLevel(s32 levels, f32 ratio, f32 scale, s32 minimum);
// The distance ratio Q / (d2 x 0.25) of a point for a view.
f32 BigBoyDistanceRatio(const RenderView& view, const f32 point[3]);

class BigBoy : public RenderModule {
 public:
  const char* ModuleName() const override { return "BigBoy"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init();
  void Reinit() override;
  void Clean() override;
  void Update() override;
  void InitSkinSlots();
  void ReinitSkinSlots() {}
  void FreeSkinSlots();
  void UpdateSkinLoads();
  // The frame's draw of every animation id the bridge holds, for one pass.
  void DrawAll(ScreenPass* pass);
  // One skin of a module with a pose and texture set; nothing when the slot, skin or texture set
  // is out of range or the skin is not ready. Used by the driver puppets.
  void DrawCharacter(const BigBoyPose& pose, s32 slot, u32 skin, u32 textureSet, ScreenPass* pass,
                     const BigBoyShadows& shadows);
  void DrawActor(const BigBoyPose& pose, ScreenPass* pass);

  void LoadModuleSkins(s32 slot, const AnimModuleHeader* module);
  // The pose of an animation id at the bridge (its skeleton hand-over); false when the id is idle.
  static bool BridgePose(BRIDGE_Anim& bridge, s32 id, BigBoyPose* pose);
  SkinSlot* FindOrOpenSkin(const char* path);

  cBigBoyModuleHandler mHandler;
  BigBoyModuleSlot mSlots[kBigBoyModuleSlots];
  SkinSlot mSkins[kBigBoySkinSlots];
  s16 mDriverUpdateMaterial = -1, mDefaultMaterial = -1;
  // The character detail scale (the cut-scene player may set it).
  f32 mDetailScale = 1.0f;
  // The render system's single-material override: while it names a material (not -1), every
  // character sub-mesh is drawn in it instead of its texture's material.
  s16 mSingleMaterial = -1;
  // The bridge component the frame's walk reads (null: nothing is drawn).
  BRIDGE_Anim* mpBridge = nullptr;
  s32 mActorsDrawn = 0, mSkinsDrawn = 0;
  // Skins drawn again in a track shadow's and in the car shadow's material (counted up).
  s32 mTrackShadowed = 0, mCarShadowed = 0;
  // Tuning switch: the crews take their shadows.
  s32 mShadowsOn = 1;

  // The shadows an actor standing at `root` takes in this pass.
  static void FindShadows(const ScreenPass* pass, const f32 root[4][4], BigBoyShadows* out);

 private:
  void FreeModuleSlot(BigBoyModuleSlot& slot);
  void DrawSkin(const BigBoyPose& pose, const SkinSlot& skin, const u32* textureIndices, u32 textureIndexCount,
                const BigBoyModuleSlot& slot, ScreenPass* pass, const BigBoyShadows& shadows);
};

BigBoy& TheBigBoy();
