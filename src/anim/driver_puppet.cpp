/*
 * Poses and draws the driver of a car from two sources: a steering clip sampled at a time worked
 * out from the steering input, and a timed gesture laid over chosen bones. Gestures arrive as
 * messages, and the handler keeps the last record for each driver until another replaces it. Init
 * only opens the animation module; the first Draw that finds its data checks it, announces it to
 * the renderer, looks up the clips and measures the reference bone that later seat placements
 * subtract. The helmet and arms are rigid models on a separate path that needs no module.
 */
#include "anim/driver_puppet.h"

#include <cmath>
#include <cstring>

#include "anim/anim_module.h"
#include "anim/anim_player.h"
#include "anim/big_boy.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_world.h"
#include "core/messages.h"
#include "render/engine/light_set.h"
#include "render/engine/material.h"
#include "render/engine/model.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/scene_maths.h"

namespace {

constexpr char kDriverModulePath[] = "gfx/anim/modules/Driver.iam";
constexpr char kCarFolder[] = "gfx/cars/";
constexpr char kHelmetReflection[] = "helmet_reflection";
constexpr char kDriverActor[] = "Driver";
constexpr char kSteeringWheelClip[] = "F0dswhlaaa";
constexpr u32 kHelmetBlendMode = 12, kHelmetZTestMethod = 2;
constexpr s32 kHelmetLayer = 28;
constexpr f32 kSeatOffset[3] = {-0.322f, -0.13f, -0.30f};
constexpr f32 kDriverScale = 1.25f;
constexpr f32 kMinimumSize = 0.01f;
// The steering clip's range: a quarter turn either way about its middle.
constexpr f32 kSteerSpan = 0.26415095f, kSteerMiddle = 0.5283019f, kSteerLeft = 0.26415095f, kSteerRight = 0.7924528f;
constexpr f32 kSteerLead = 0.1f;
// Bones the gestures take over: A the right arm, B the left (bones 5-12 and 16-23).
constexpr u64 kMaskA = 0x1FE0ull, kMaskB = 0xFF0000ull;
// Bit n stands for bone n: 0x1FE0 sets bits 5 to 12 and 0xFF0000 sets bits 16 to 23. Animations 5
// and 6 take over a single bone each, 9 and 20. Entry 0 and entries 8 to 11 select no bone.
constexpr u64 kDriverMasks[kDriverAnimationCount] = {
    0, kMaskA, kMaskA, kMaskA | kMaskB, kMaskA | kMaskB, 1u << 9, 1u << 20, kMaskB, 0, 0, 0, 0};

// The driver animation table as the game stores it: (index, name) pairs behind a count.
struct DriverClipName {
  u32 mIndex;
  const char* mpName;
};
constexpr DriverClipName kDriverClipTable[kDriverAnimationCount] = {
    {0, "F0dsteraaa"}, {1, "F0dvisraaa"}, {2, "F0dvisrbaa"}, {3, "F0cdtfpaax"}, {4, "F0cdtfpbax"},  {5, "Qzdgchlaaa"},
    {6, "Qzdgchraaa"}, {7, "F0dpitlaaa"}, {8, "F0dvisraaa"}, {9, "F0dvisraaa"}, {10, "F0dvisraaa"}, {11, "F0dvisraaa"}};

// Matches on the stored index, not on the position in the table. kDriverAnimationClips below goes
// by position, so the two agree only while the rows stay in index order.
const char* ClipNameOf(u32 index) {
  for (const DriverClipName& e : kDriverClipTable)
    if (e.mIndex == index) return e.mpName;
  return nullptr;
}

// Returns false and leaves the output untouched while the bridge, its clock or the clock's record
// is missing.
bool RaceTimeNow(f32* now) {
  BRIDGE_RaceTime* clock = gpBridgeMain ? gpBridgeMain->GetRaceTime() : nullptr;
  BridgeRaceTimeRecord* record = nullptr;
  if (!clock || !clock->GetRaceTime(&record) || !record) return false;
  *now = record->mTime;
  return true;
}

void Identity(f32 m[4][4]) {
  std::memset(m, 0, 64);
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
}

}  // namespace

const char* const kDriverAnimationClips[kDriverAnimationCount] = {
    kDriverClipTable[0].mpName, kDriverClipTable[1].mpName, kDriverClipTable[2].mpName,  kDriverClipTable[3].mpName,
    kDriverClipTable[4].mpName, kDriverClipTable[5].mpName, kDriverClipTable[6].mpName,  kDriverClipTable[7].mpName,
    kDriverClipTable[8].mpName, kDriverClipTable[9].mpName, kDriverClipTable[10].mpName, kDriverClipTable[11].mpName};

u64 DriverAnimationMask(u32 animation) { return animation < kDriverAnimationCount ? kDriverMasks[animation] : 0; }

// The gain is a tenth of the scale, held between 1 and 4, and the fraction is held to the clip's
// steering range. With steering 0.25, scale 20 and a 2 s clip, the gain is 2, the fraction 0.25 x
// 0.26415 x 2 + 0.52830 = 0.66038, and the time 1.3208 - 0.1 = 1.2208 s. At gain 1 full steering
// just reaches the limit; at gain 4 a quarter of it does.
f32 DriverSteeringTime(f32 steering, f32 scale, f32 duration) {
  f32 gain = 0.1f * scale;
  gain = gain < 1.0f ? 1.0f : (gain > 4.0f ? 4.0f : gain);
  f32 f = steering * kSteerSpan * gain + kSteerMiddle;
  f = f < kSteerLeft ? kSteerLeft : (f > kSteerRight ? kSteerRight : f);
  return f * duration - kSteerLead;
}

// A repeat of zero marks an idle record. The repeat may be fractional: start 10, duration 2 and
// repeat 1.5 show the gesture between 10 and 13, and at 12.5 the clip time is 0.5. The duration
// test also keeps a zero divisor from the remainder, and the output is written only on success.
bool DriverGestureTime(const DriverAnimation& record, f32 duration, f32 now, f32* clipTime) {
  if (record.mRepeat == 0.0f || record.mAnimation >= kDriverAnimationCount || !(duration > 0.0f)) return false;
  if (!(record.mStart < now && now < record.mStart + duration * record.mRepeat)) return false;
  *clipTime = std::fmod(now - record.mStart, duration);
  return true;
}

void cDriverPuppetMsgHandler::Handle(void* record) {
  if (!record) return;
  auto* r = static_cast<DriverAnimation*>(record);
  // The records hold the 22 drivers only.
  if (r->mDriver >= static_cast<u32>(kCarCount)) return;
  // A start of zero means "not stamped yet". If the race time can't be read the start stays zero,
  // and the next message for this driver tries again. Once stamped, repeated sends of the same
  // record leave the start alone, so the gesture runs on instead of restarting.
  f32 now = 0.0f;
  // The payload is the sender's record: the sender keeps the stamped start.
  if (r->mStart == 0.0f && RaceTimeNow(&now)) r->mStart = now;
  mRecords[r->mDriver] = *r;
}

void cDriverPuppet::Init() {
  EngineTextureManager::SetFolder(kCarFolder);
  // The folder is set on the texture manager rather than passed with the load, so it has to come
  // first.
  EngineTexture* helmet = EngineTextureManager::Load(kHelmetReflection, kBigBoyTextureFlags);
  mHelmetMaterial = EngineMaterialManager::Create(helmet, kHelmetLayer, 0);
  if (mHelmetMaterial >= 0) {
    EngineMaterialManager::SetBlendMode(mHelmetMaterial, kHelmetBlendMode);
    EngineMaterialManager::SetZTestMethod(mHelmetMaterial, kHelmetZTestMethod);
  }
  for (u32 i = 0; i < kDriverAnimationCount; ++i) {
    mMasks[i] = DriverAnimationMask(i);
    mClips[i] = -1;
  }
  mSteeringWheelClip = -1;
  // No data is needed at this point: SetUpModule tests the resource's pointer and size at each
  // draw until a module passes.
  mResource.Open(kDriverModulePath, "cDriverPuppet", "module");
  mpModule = nullptr;
  Reinit();
  if (gpMessageChains) gpMessageChains->ChainHandler(DRIVER_ANIMATION_UPDATE, &mHandler);
}

void cDriverPuppet::Reinit() {
  // A zero repeat makes every driver idle. The module, its clips and the message chain are left as
  // they are, so this can run again between Init and Clean.
  for (u32 i = 0; i < static_cast<u32>(kCarCount); ++i) mHandler.mRecords[i] = DriverAnimation{i, 0, 0.0f, 0.0f};
  mHelmetCar = -1;
}

void cDriverPuppet::Clean() {
  if (gpMessageChains) gpMessageChains->UnchainHandler(DRIVER_ANIMATION_UPDATE, &mHandler);
  if (mResource.mpData) mResource.Close();
  // The module pointer points into the resource's data, so it must not outlive the close.
  mpModule = nullptr;
}

const void* cDriverPuppet::GetSteeringWheelClip() const {
  return mpModule ? AnimModule::GetAnimation(mpModule, mSteeringWheelClip) : nullptr;
}

bool cDriverPuppet::SetUpModule() {
  if (mpModule) return true;
  if (!mResource.mpData || mResource.GetSize() <= 0) return false;
  // A refused module stays unchecked; the check runs again at the next draw.
  if (!AnimModule::Check(mResource.mpData, static_cast<u32>(mResource.GetSize()))) return false;
  mpModule = static_cast<AnimModuleHeader*>(mResource.mpData);
  // This record is a local, so its address is good only during the ExecuteChain call. The early
  // return above keeps a module that is already set up from being announced again.
  AnimModuleLoadedRecord announce{mpModule, kBigBoyDriverSlot};
  if (gpMessageChains) gpMessageChains->ExecuteChain(ANIMATION_MODULE_LOADED, &announce);
  for (u32 i = 0; i < kDriverAnimationCount; ++i) mClips[i] = AnimModule::FindAnimation(mpModule, ClipNameOf(i));
  mSteeringWheelClip = AnimModule::FindAnimation(mpModule, kSteeringWheelClip);
  const AnimClip* steer = AnimModule::GetAnimation(mpModule, mClips[0]);
  // Cleared first, so that a module without the steering clip leaves a zero offset.
  std::memset(mReferenceBone, 0, sizeof mReferenceBone);
  if (steer) {
    f32 scale[4][4];
    Identity(scale);
    for (int i = 0; i < 3; ++i) scale[i][i] = kDriverScale;
    // Both sides of the blend name the same clip at time 0, which gives the clip's starting pose
    // under the driver scale. Row 3 of bone 0, its translation, becomes the reference.
    const AnimBlendInput in{steer, steer, 0.0f, 0.0f, scale, scale, 0.0f, 0.0f};
    static AnimPose reference;
    AnimBlendSkeletonPose(in, &reference);
    if (reference.mBoneCount > 0)
      for (int k = 0; k < 3; ++k) mReferenceBone[k] = reference.mBones[0][3][k];
  }
  return true;
}

bool DriverBodyVisible(const RenderView& view, const f32 placement[4][4]) {
  // The view's projected size of a unit length at the car (the size routine with radius 1), and
  // the cosine between the car's up axis (the placement's second row) and the way to the eye: the
  // body sits low in the cockpit and shows only to a view that looks down into it.
  const f32 size = RenderView::GetSizeRatio(&view, placement[3], 1.0f);
  f32 toEye[3], d2 = 0.0f, up2 = 0.0f, dot = 0.0f;
  for (int k = 0; k < 3; ++k) {
    toEye[k] = view.mPosition[k] - placement[3][k];
    d2 += toEye[k] * toEye[k];
    up2 += placement[1][k] * placement[1][k];
    dot += placement[1][k] * toEye[k];
  }
  // Dividing by both lengths takes the placement's scale out of the cosine. An eye below the car
  // gives a negative value and hides the body. If the eye is at the car or the up axis is zero,
  // the cosine counts as 1 and size alone decides. A size of 0.05 at cosine 0.1 gives 0.005, which
  // is too small to show.
  const f32 cosine = up2 > 0.0f && d2 > 0.0f ? dot / std::sqrt(up2 * d2) : 1.0f;
  return size * cosine > kMinimumSize;
}

void cDriverPuppet::Draw(ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale) {
  if (!pass || car < 0 || car >= kCarCount || !placement) return;
  // Set-up comes before the visibility test, so even a driver too small to be seen gets the module
  // announced.
  if (!SetUpModule()) return;
  const AnimClip* steer = AnimModule::GetAnimation(mpModule, mClips[0]);
  if (!steer) return;  // without the steering clip no driver can be posed
  if (!DriverBodyVisible(pass->mView, placement)) return;

  // The driver's placement: seat offset less the reference bone, the driver scale, then the car.
  f32 seat[4][4], scaled[4][4], local[4][4], at[4][4];
  Identity(seat);
  // Taking away the reference bone puts the first bone's starting position on the seat offset. The
  // offset is scaled with the body: -0.322 becomes -0.4025 before the car's placement applies.
  for (int k = 0; k < 3; ++k) seat[3][k] = kSeatOffset[k] - mReferenceBone[k];
  Identity(scaled);
  for (int i = 0; i < 3; ++i) scaled[i][i] = kDriverScale;
  SceneMultiply(seat, scaled, local);
  SceneMultiply(local, placement, at);

  const f32 t = DriverSteeringTime(steering, scale, steer->mDuration);
  // Both sides start as the steering clip at the same time with an empty mask, so without a
  // gesture the result is plain steering. A running gesture replaces only side B and names its
  // bones in the mask.
  AnimBlendInput in{steer, steer, t, t, at, at, 0.0f, 0.0f};
  u64 mask = 0;
  const DriverAnimation& r = mHandler.mRecords[car];
  f32 now = 0.0f, gestureTime = 0.0f;
  const AnimClip* gesture =
      r.mAnimation < kDriverAnimationCount ? AnimModule::GetAnimation(mpModule, mClips[r.mAnimation]) : nullptr;
  if (gesture && RaceTimeNow(&now) && DriverGestureTime(r, gesture->mDuration, now, &gestureTime)) {
    in.mpClipB = gesture;
    in.mTimeB = gestureTime;
    mask = mMasks[r.mAnimation];
  }
  // Shared by every call: the pointers put into the BigBoyPose below are good only until the next
  // driver is posed.
  static AnimPose pose;
  if (!AnimBlendMaskedPose(in, mask, &pose)) return;

  const s32 actorIndex = AnimModule::FindActor(mpModule, kDriverActor);
  const AnimActor* actor = AnimModule::GetActor(mpModule, actorIndex);
  const AnimVariant* variants = actor ? AnimModule::GetVariants(actor, 0) : nullptr;
  if (!variants || actor->mVariantCount == 0 || car >= actor->mVariantCount) return;
  // Part 0 of two variants is read below: variant 0 supplies the skin all drivers share, the car's
  // own variant the texture set.
  if (variants[0].mPartCount == 0 || variants[car].mPartCount == 0) return;
  BigBoyPose p;
  p.mpRoot = pose.mRoot;
  p.mpBones = pose.mBones;
  p.mBoneCount = pose.mBoneCount;
  p.mSlot = kBigBoyDriverSlot;
  p.mActor = actorIndex;
  p.mLivery = car;
  // Each driver's own livery: the texture set of the variant numbered by the car.
  TheBigBoy().DrawCharacter(p, kBigBoyDriverSlot, variants[0].mParts[0].mSkin, variants[car].mParts[0].mTextureSet,
                            pass, BigBoyShadows{});
  ++mDrawn;
}

void cDriverPuppet::DrawRigid(ScreenPass* pass, EngineModel* rigid, const f32 placement[4][4], bool reflection) {
  if (!pass || !placement || !EngineModel::IsValid(rigid)) return;
  const RenderView& view = pass->mView;
  f32 d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (view.mPosition[k] - placement[3][k]) * (view.mPosition[k] - placement[3][k]);
  // The test comes down to d2 < 200 x mLodSquare; with mLodSquare 1 the models vanish beyond about
  // 14.1 units. The floor of 1e-6 avoids a division by zero when the eye is at the car.
  if (!((view.mLodSquare * 0.5f) / ((d2 > 1e-6f ? d2 : 1e-6f) * 0.25f) > kMinimumSize)) return;
  f32 toScreen[4][4], toClip[4][4];
  SceneMultiply(placement, pass->mWorldToScreen, toScreen);
  SceneMultiply(placement, pass->mWorldToClip, toClip);
  LightSet lights;
  SceneLightingModelLights(pass->mLights, placement, &lights);
  EngineModel* arms = &rigid[kDriverArmsModel];
  if (EngineModel::IsValid(arms) && EngineModel::DrawLod(arms, toScreen, toClip, placement, &view, &lights, 0))
    ++mArmsDrawn;
  // The arms above are drawn whether or not the helmet is. The reflection is a second pass over
  // the helmet, so it is skipped when the helmet itself wasn't drawn.
  if (!EngineModel::DrawLod(rigid, toScreen, toClip, placement, &view, &lights, 0)) return;
  ++mRigidDrawn;
  if (reflection && mHelmetMaterial >= 0 &&
      EngineModel::DrawLodInMaterial(rigid, toScreen, toClip, placement, &view, &lights, 0, mHelmetMaterial))
    ++mHelmetReflections;
}

void cDriverPuppet::SetHelmetPlacement(s32 car, const f32 placement[4][4]) {
  // A null placement or a car out of range ends the override; the unsigned comparison catches
  // negative numbers too. The matrix is copied, so the caller need not keep it.
  mHelmetCar = placement && static_cast<u32>(car) < static_cast<u32>(kCarCount) ? car : -1;
  if (mHelmetCar >= 0) std::memcpy(mHelmetPlacement, placement, sizeof mHelmetPlacement);
}

const f32 (*cDriverPuppet::DriverPlacement(s32 car, const f32 carPlacement[4][4]) const)[4] {
  return car == mHelmetCar ? mHelmetPlacement : carPlacement;
}

cDriverPuppet& TheDriverPuppet() {
  static cDriverPuppet puppet;
  return puppet;
}
