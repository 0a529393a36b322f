// CARRENDER: the twenty-two cars of the roster in every scene pass: each car's body model in its
// team livery at the bridge's interpolated pose, parts that came off at their own poses, the crash
// damage painted into a per-car damage image and laid over the body, the lights and the exhaust
// backfire, the ground shadows (the own car's through the car shadow texture, the others' as a
// darkened quad and a soft blob), the cockpit steering wheel, the wheels and the suspension. It
// also sums a per-car on-screen weight that the particle manager shares its effort by, and hands
// heat-haze sources to the haze.
//
// It owns the two tyre-mark kinds and asks them, for every car of a player's main pass, to extend
// or end the car's marks. The driver puppets are drawn through gCarDriverDraw. The replay trails
// and their puffs are drawn for the cars of the trail car list while the trail links allow it.
//
// One static object; main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"
#include "render/scene/trail_render.h"
#include "render/scene/tyre_marks.h"

struct ScreenPass;
struct CarUpdateData;
struct EngineTexture;
class CHeap;

constexpr int kCarRenderTeams = kTeamCount;
constexpr f32 kCarRenderLodScale = 0.275f, kCarRenderQuarterLodScale = 0.2f;
constexpr u32 kCarRenderAllCars = (1u << kCarCount) - 1u;
constexpr u32 kCarBodyAllParts = 0x7F;
constexpr s32 kCarBodyLayer = 26;
// A driver's rigid models, side by side: the helmet (0) and the arms.
constexpr s32 kDriverRigidModels = 2, kDriverArmsModel = 1;
// The damage overlay is a second draw of the body: on the layer after it, so the body's depth is
// in place for its Z test and the overlay writes no depth of its own.
// The reflections come after the body (they blend by the alpha the body wrote) and before the
// damage, whose own alpha would otherwise set how much of the reflection shows.
constexpr s32 kCarReflectionLayer = kCarBodyLayer + 1;
constexpr s32 kCarShadowLayer = 18, kCarSoftShadowLayer = 32, kCarDamageLayer = kCarBodyLayer + 2, kCarLightLayer = 47;

// One row of the team model table.
struct CarTeamRow {
  s32 mCar;     // the roster's car number
  s32 mTeam;    // racing team 0-10, in table order
  s32 mSecond;  // 0: the team's first car (model suffix "1"), 1: its second ("2")
  f32 mScale;
  f32 mOffset[4];   // car space: x and z taken from here, y from the model vertical offset
  f32 mLight[4];    // the rain light
  f32 mExhaust[4];  // where the backfire flashes
  s32 mColours;     // the driver-colours texture: a racing team's, or 11 the twelfth
};
extern const CarTeamRow kCarTeamRows[kCarCount];
// The racing teams' model names; a car's model is the name followed by "1" or "2".
extern const char* const kCarTeamModelNames[kCarRenderTeams];
// The driver-colours textures: one per racing team and the twelfth.
constexpr s32 kCarColourTextures = kCarRenderTeams + 1;
extern const char* const kCarColourTextureNames[kCarColourTextures];
// The model file name of a row ("gfx/cars/" + this + ".cpm").
void CarModelName(const CarTeamRow& row, char* out, u32 size);
// The first row of the car, or null.
const CarTeamRow* CarTeamRowOf(s32 car);

// Damage: a 128 x 64 image of 4-bit intensities (two texels a byte, the even x in the low nibble).
constexpr u32 kDamageWidth = 128, kDamageHeight = 64, kDamageBytes = kDamageWidth * kDamageHeight / 2;
constexpr s32 kDamageMaxSplats = 100;
struct CarDamageRecord {
  u8* mpImage = nullptr;
  s16 mNear = -1, mNearReflective = -1, mMiddle = -1, mMiddleReflective = -1;
  f32 mAccumulated = 0.0f;
};
// The damage palette: entry i is grey 0x20/0x22/0x20 with alpha i x 128 / 15.
u32 CarDamagePaletteEntry(u32 i);
// The image's intensity at (x, y); writing keeps the larger one (modulo 16).
u32 CarDamageTexel(const u8* image, u32 x, u32 y);
void CarDamagePaint(u8* image, f32 x, f32 y, f32 intensity);

// A crash hit as the damage image takes it: the bridge's collision (contact point in the car's
// frame, normal into the car in world axes, impulse) under the car's world matrix. The strength
// is the impulse over kCarDamageFullImpulse (a car of about 600 kg stopped from 20 m/s), at most 1;
// the direction is the normal in car axes, strength x kCarDamageStreakScale long. False when the
// hit has no strength.
constexpr f32 kCarDamageFullImpulse = 12000.0f, kCarDamageStreakScale = 80.0f;
struct CarCollisionSample;
struct CarDamageHit {
  f32 mPosition[4];
  f32 mDirection[4];
  f32 mStrength;
};
bool CarDamageHitOf(const CarCollisionSample& hit, const f32 world[4][4], CarDamageHit* out);

// The shadow-mask palette of a car from its body part mask and its wheels on the ground.
void CarShadowMaskPalette(u32 partMask, u32 wheelMask, u32 out[16]);
constexpr u32 kShadowMaskPresent = 0x80808080u, kShadowMaskAbsent = 0x70808080u;

// The cockpit's side mirrors: the glass materials of the car models, by mirror index (the mirror
// cameras' order: 0 on the car's +x side, its left, 1 on its right).
constexpr int kCarMirrors = 2;
inline constexpr const char* kCarMirrorGlass[kCarMirrors] = {"GEN_Pelo_LOD3mirror_LH", "GEN_Pelo_LOD3mirror_RH"};

// Reflections on the bodywork: none, the cloud map (every car near enough), or the live picture of
// the frame so far ("cenv", the own car in the main pass of an attached game camera).
enum class CarReflection : s32 { kNone = 0, kCloud = 1, kLive = 2 };
constexpr u32 kCarLiveReflectionWidth = 128, kCarLiveReflectionHeight = 256, kCarLiveReflectionLevels = 2;
// The cloud map's lookup: car space scaled by (1/256, -1/256, 1/256) and moved to the map's
// middle, after a fixed quarter turn about the car's vertical axis.
void CarCloudReflectionMatrix(f32 out[4][4]);
// The live reflection's lookup: car space into the frame's picture (u right, v down, 0..1) as it
// lies at the car's depth, mirrored about a line near the top of the car so the bodywork shows
// what stands above and behind it. The row of parameters (horizontal scale, vertical scale, the
// mirror line and a shift, both in car heights on the screen) follows the view direction's z in
// car space. False when the car's centre is behind the camera.
bool CarLiveReflectionMatrix(const f32 toClip[4][4], const f32 boundsMin[4], const f32 boundsMax[4], f32 viewZ,
                             f32 out[4][4]);

// The car render details: the focus car as other render modules see it (the own car of the last
// player view, at its placement with its body bounds). Valid 0 until the own car is drawn.
struct CarRenderDetails {
  s32 mValid = 0;
  s32 mCar = -1;
  f32 mWorld[4][4] = {};
  f32 mToScreen[4][4] = {};
  f32 mToClip[4][4] = {};
  f32 mBoundsMin[4] = {}, mBoundsMax[4] = {};
  u8 mReserved[96] = {};
};
static_assert(sizeof(CarRenderDetails) == 328);

// DRIVER_LINEUP: keeps the latest line-up record.
class CarRenderDetailsHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mpLineUp = record; }
  void* mpLineUp = nullptr;
};

class CARRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "CARRENDER"; }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kFrameStart) StartFrame();
    if (call == RenderCall::kCars) Draw(pass);
  }
  void Init(const char* folder) override;
  void Reinit() override;
  void Clean() override;
  void Update() override;
  // Clears the per-car view weights (once per frame).
  void StartFrame();
  // The car draw for one scene pass.
  void Draw(ScreenPass* pass);
  void SetVisibleCars(u32 mask) { mVisibleCars = mask; }
  // The car is one of the trail car list's entries.
  bool InTrailList(s32 car) const;

  // One hit: car-space position, car-space direction with the strength in its length, strength.
  // The random numbers (these and the backfire sizes) come from one generator seeded from the
  // processor clock at Init, which --seed offsets.
  void ApplyDamage(CarDamageRecord& record, const f32 position[4], const f32 direction[4], f32 strength);

  // The focus car's details, or null until the own car has been drawn in a player view.
  const CarRenderDetails* GetCarRenderDetails() const { return mDetails.mValid ? &mDetails : nullptr; }
  // The own car's shadow texture record, or null while this view has not used it.
  const CarShadowRecord* GetCarShadow() const { return mShadowTextureUsed ? &mShadowRecord : nullptr; }

  // The car's world matrix from its bridge record (rows x, y, z and translation).
  static void WorldMatrix(const f32 position[4], const f32 orientation[4], const f32 offset[4], f32 out[4][4]);

  TYREMARK::cGRAVELMARKRENDER mGravelMarks;
  TYREMARK::cSKIDMARKRENDER mSkidMarks;
  EngineModel mModels[kCarCount];
  // The driver's rigid models, helmet and arms ("%s_helmet", "%s_arms" of the car's model name),
  // which the puppet draws.
  EngineModel mDriverModels[kCarCount][kDriverRigidModels];
  char mModelNames[kCarCount][32] = {};
  s16 mColourMaterials[kCarCount] = {};
  f32 mWeights[kCarCount] = {};
  f32 mWorld[kCarCount][4][4] = {};
  CarDamageRecord mDamage[kCarCount];
  EngineTexture* mpDamageTextures[kCarCount] = {};
  u32* mpDamagePalette = nullptr;  // 16 entries from RenderHeap
  CHeap* mpHeap = nullptr;
  f32 mSteering[kCarCount] = {};
  u32 mShadowPalettes[kCarCount][16] = {};
  CarShadowRecord mShadowRecord;
  s32 mShadowTextureUsed = 0;
  s16 mShadowMaterials[2] = {-1, -1}, mSoftShadow = -1, mSilhouette = -1;
  s16 mLightMaterials[3] = {-1, -1, -1}, mBackfire = -1;
  f32 mShadowBoxMin[4] = {}, mShadowBoxSize[4] = {};
  u32 mVisibleCars = kCarRenderAllCars;
  f32 mVerticalOffset = 0.0f;
  u32 mSeed = 0x5DEECE66u;
  s32 mCarsDrawn = 0, mCarsConsidered = 0, mLightsDrawn = 0, mBackfiresDrawn = 0, mShadowsDrawn = 0;
  // The trail car list: car indices, -1 an empty entry; Update asks the game for it each frame.
  s32 mTrailCars[kTrailCarSlots] = {-1, -1, -1, -1};
  s16 mTrailMaterial = -1;
  EngineTexture* mpMirrorTextures[kCarMirrors] = {};
  s16 mMirrorMaterials[kCarMirrors] = {-1, -1};
  EngineTexture* mpLiveReflection = nullptr;  // "cenv"
  s16 mLiveReflectionMaterial = -1, mCloudReflectionMaterial = -1;
  f32 mCloudReflectionUv[4][4] = {};
  // The last main pass: the cars drawn with the cloud map and whether the own car had the live one.
  s32 mCloudReflections = 0, mLiveReflections = 0;
  // The last main pass: the cars a track shadow fell on.
  s32 mCarsInShadow = 0;
  // The advantage mode: every body also has its second materials, and a view shows its own car
  // whole and every other car as a see-through ghost in them (no car contact in that mode). The
  // last player pass: the cars drawn whole and as ghosts.
  bool mAdvantage = false;
  s32 mSolidCars = 0, mGhostCars = 0;
  s32 mLiveMirrors = 0;     // both glass strips of mLiveMirrorCar wear the live mirror materials
  s32 mLiveMirrorCar = -1;  // the car whose glass was last put in them
  CarRenderDetails mDetails;
  CarRenderDetailsHandler mLineUp;
  bool mLineUpChained = false;
  // The own car of the last main pass was drawn (sent as FOCUS_CAR_IN_VIEW; -1 not considered).
  s32 mFocusInView = -1;
  u32 mTrailScroll = 0;
  // The last main pass: trail strips and their vertices, puff quads.
  s32 mTrailStripsDrawn = 0, mTrailVerticesDrawn = 0, mPuffsDrawn = 0;
  // Tuning switches.
  s32 mCarsOn = 1, mDamageOn = 1, mShadowsOn = 1, mLightsOn = 1, mOwnShadowTexture = 1;
  s32 mReflectiveOwnCar = 1, mTrackShadowsOn = 1;
  f32 mNearDamageDetail = 0.95f, mMiddleDamageDetail = 0.1f, mLightDetail = 0.01f, mReflectionDetail = 0.1f;

 private:
  u32 Random31();
  void DrawShadow(const ScreenPass* pass, s32 car, const CarUpdateData& record, const f32 world[4][4]);
  void DrawTrails(const ScreenPass* pass, s32 car, const CarUpdateData& record, const void* state, bool main);
  void DrawOwnShadow(const ScreenPass* pass, s32 car, const f32 world[4][4]);
  // The model's two glass strips in the live mirror materials, or back in their own.
  void UseLiveMirrors(s32 car, bool live);
  void DrawSprites(const ScreenPass* pass, s32 car, const CarUpdateData& record, const f32 world[4][4],
                   const void* state, bool lights, bool backfire);
};

CARRENDER& TheCarRender();

// The driver in the cockpit, drawn just before the steering wheel (the animation subsystem fills
// it where the program wires its modules; empty: no driver figure): the pass, the car, its
// placement, the smoothed steering, the steering scale (the car's speed), the driver's rigid model
// (the helmet) and whether the car wears the live reflection this pass.
extern void (*gCarDriverDraw)(ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale,
                              EngineModel* rigid, bool reflection);
