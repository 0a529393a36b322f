/*
 * Draws the cars in each screen pass, with what hangs on them: detached parts, reflections,
 * damage, shadows, lights, backfire, driver, wheels and trails. Init loads models and creates
 * materials, Update keeps the models and trail state moving, StartFrame zeroes the car weights,
 * and Draw then runs once per pass and adds to them. Draw places each car from its bridge record,
 * and the helpers work from that world matrix. Collisions go through CarDamageHitOf and
 * ApplyDamage into a 4-bit image per car, which the overlay materials show. Matrices take row
 * vectors, with the translation in the fourth row.
 */
#include "render/scene/car_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/ee/clock.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"
#include "render/scene/lights.h"
#include "render/scene/particle_manager.h"
#include "render/scene/scene_draw.h"
#include "render/scene/scenery_links.h"
#include "render/scene/screen_effects.h"
#include "render/scene/shadow_render.h"
#include "render/scene/wheel_render.h"
#include "replay/trails/trails.h"

namespace {

// Draw weighs a car by this depth over its own: up to 50, or behind the view, the weight is 1, and
// at 100 it is 0.5.
constexpr f32 kDepthWeightFloor = 50.0f;
// Haze strength is 35 over the distance once past 35, and a source is dropped at 0.05 or less, so
// from a distance of 700.
constexpr f32 kHazeNear = 35.0f, kHazeMinimum = 0.05f;
constexpr f32 kShadowWiden = 0.4f, kShadowLower = 0.05f;
constexpr f32 kShadowLift = 0.01f, kShadowWheelLift = 0.03f;
constexpr u32 kSpriteFormat = kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat;
constexpr u32 kSpriteOptions = 0x1FC20;
constexpr u32 kTextureFlags = 0x1C0000, kDamageTextureFlags = 0x40000;
// 2^31, the size of Random31's range, so dividing by it gives fractions from 0 to 1.
constexpr f32 kTwo31 = 2147483648.0f;
constexpr f32 kSteeringKeep = 0.6f;
constexpr f32 kLightSize = 0.12f, kGlowSize = 0.35f, kBackfireSmall = 0.025f, kBackfireLarge = 0.06f;

// The damage projection: car space onto the image (x across, z along the car), then the fixed
// texture-space terms of the hit rule.
constexpr f32 kDamageProjection[4][4] = {
    {0.2f, 0, 0, 0}, {0, 0, 0, 0}, {0, -0.0571429f, 0, 0}, {-0.1644444f, -0.1714286f, 1, 1}};

void Transform(const f32 m[4][4], const f32 p[3], f32 out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
}

// A car-space point through the damage projection into texture space (0..1).
void DamageProject(const f32 p[3], f32* u, f32* v) {
  // Multiplied out, u is 0.45 x + 0.5 and v is -0.2 z + 0.5, so the car's origin hits the middle
  // of the image, and x from about -1.11 to 1.11 and z from -2.5 to 2.5 fill it. Height has no
  // effect, because the matrix's second row is zero.
  f32 q[4];
  for (int k = 0; k < 4; ++k)
    q[k] = p[0] * kDamageProjection[0][k] + p[1] * kDamageProjection[1][k] + p[2] * kDamageProjection[2][k] +
           kDamageProjection[3][k];
  // With this matrix q[2] is 1 for any finite point; the test guards the divisions should the
  // table change.
  const f32 z = q[2] != 0.0f ? q[2] : 1.0f;
  *u = (q[0] / z) * 2.25f + 0.87f;
  *v = (q[1] / z) * 3.5f + 1.1f;
}

// A camera-facing square of half-size `half` at `at`.
void AddSprite(PrimitivePacket* p, const RenderView& view, const f32 at[3], f32 half, u32 colour) {
  PrimVertex v[4];
  const f32 signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int c = 0; c < 4; ++c) {
    f32 corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = at[k] + (signs[c][0] * view.mRight[k] + signs[c][1] * view.mUp[k]) * half;
    v[c] = SceneWorldVertex(corner, signs[c][0] > 0 ? 1.0f : 0.0f, signs[c][1] > 0 ? 0.0f : 1.0f, colour);
  }
  PrimitivePacket::AddQuad(p, &v[0], &v[1], &v[2], &v[3]);
}

// A null name gives an untextured material. Blend, depth test method and wrap are set here for
// each caller, so a caller that wants another value must set it after this call.
s16 Material(const char* texture, s32 layer, s32 value, u32 blend) {
  EngineTexture* t = texture ? EngineTextureManager::Load(texture, kTextureFlags) : nullptr;
  const s16 m = EngineMaterialManager::Create(t, layer, value);
  if (!texture) EngineMaterialManager::SetTextured(m, 0);
  EngineMaterialManager::SetBlendMode(m, blend);
  EngineMaterialManager::SetZTestMethod(m, 2);
  EngineMaterialManager::SetWrap(m, 0);
  return m;
}

// The live reflection's parameter rows: horizontal scale, vertical scale, the mirror line and a
// shift (both in car heights), for the view direction's z in car space above 0.5, 0..0.5, -0.5..0
// and below -0.5.
constexpr f32 kLiveReflectionRows[4][4] = {{0.5f, -0.6f, -0.5f, -1.0f},
                                           {1.0f, -1.0f, -0.5f, 0.05f},
                                           {0.5f, -0.75f, -0.5f, -0.025f},
                                           {-0.6f, 0.5f, -0.5f, -0.07f}};

}  // namespace

void CarCloudReflectionMatrix(f32 out[4][4]) {
  // One map covers 256 units: a point 128 along z gives u = 128/256 + 0.5 = 1, and one 128 up
  // gives v = 0.
  constexpr f32 k = 1.0f / 256.0f;
  // A quarter turn about y (x to -z, z to x), then the scale and the offset into the map.
  const f32 m[4][4] = {{0, 0, -k, 0}, {0, -k, 0, 0}, {k, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}};
  std::memcpy(out, m, sizeof m);
}

bool CarLiveReflectionMatrix(const f32 toClip[4][4], const f32 boundsMin[4], const f32 boundsMax[4], f32 viewZ,
                             f32 out[4][4]) {
  auto clip = [&](const f32 p[3], f32 c[4]) {
    for (int k = 0; k < 4; ++k) c[k] = p[0] * toClip[0][k] + p[1] * toClip[1][k] + p[2] * toClip[2][k] + toClip[3][k];
  };
  f32 centre[3], top[3], bottom[3];
  for (int k = 0; k < 3; ++k) centre[k] = top[k] = bottom[k] = (boundsMin[k] + boundsMax[k]) * 0.5f;
  top[1] = boundsMax[1];
  bottom[1] = boundsMin[1];
  f32 c[4], t[4], b[4];
  clip(centre, c);
  clip(top, t);
  clip(bottom, b);
  // Written as a negated greater-than so that NaN fails too; a centre at or behind the camera
  // would make the scales below explode or change sign.
  if (!(c[3] > 0.01f)) return false;
  // The picture's u and v of a point at the car's depth: affine in car space.
  const f32 su = 0.5f / c[3], sv = -0.5f / c[3];
  // Dividing by the centre's w for the whole car, instead of each point's own, is what keeps the
  // mapping linear. At w = 10, su is 0.05, so a clip x of 2 lands at u = 0.6.
  const f32 uc = 0.5f + su * c[0], vc = 0.5f + sv * c[1];
  const f32 height = std::fabs(sv * (t[1] - b[1]));
  // The comparisons are strict, so exactly 0.5 takes row 1, 0 takes row 2 and -0.5 takes row 3.
  const s32 row = viewZ > 0.5f ? 0 : (viewZ > 0.0f ? 1 : (viewZ > -0.5f ? 2 : 3));
  const f32* r = kLiveReflectionRows[row];
  // Row 1 gives a = 2 and bv = -2: u is stretched twofold about the centre, v twofold and turned
  // upside down about the line.
  const f32 a = 2.0f * r[0], bv = 2.0f * r[1];
  // v grows downwards, and the factor is -0.5 in each row, so the line lies half a car height
  // above the centre.
  const f32 line = vc + r[2] * height;
  for (int k = 0; k < 3; ++k) {
    out[k][0] = a * su * toClip[k][0];
    out[k][1] = bv * sv * toClip[k][1];
    out[k][2] = out[k][3] = 0.0f;
  }
  // u' = uc + a (u - uc); v' = line + bv (v - line) + shift x height.
  out[3][0] = a * (0.5f + su * toClip[3][0]) + uc * (1.0f - a);
  out[3][1] = bv * (0.5f + sv * toClip[3][1]) + line * (1.0f - bv) + r[3] * height;
  out[3][2] = 0.0f;
  out[3][3] = 1.0f;
  return true;
}

// Table order: the eleven racing teams, two rows each, with the roster's car numbers.
#define CAR_ROW(car, team, second, lz, ex, ey, ez, colours) \
  { car, team, second, 1.0f, {0.0f, -0.1f, 0.15f, 0.0f}, {-0.025f, -0.025f, lz, 1.0f}, {ex, ey, ez, 1.0f}, colours }
// Order here is by team, not by car number, so look rows up with CarTeamRowOf: the first row is
// car 2. The last column indexes kCarColourTextureNames, which is how car 15 gets entry 11,
// Brakton_colours2, while car 14 of the same team uses entry 7.
const CarTeamRow kCarTeamRows[kCarCount] = {
    CAR_ROW(2, 0, 0, 0.325f, -0.05f, -0.38f, -1.98f, 0),  CAR_ROW(3, 0, 1, 0.325f, -0.05f, -0.38f, -1.98f, 0),
    CAR_ROW(0, 1, 0, 0.34f, -0.28f, -0.08f, -1.33f, 1),   CAR_ROW(1, 1, 1, 0.34f, -0.28f, -0.08f, -1.33f, 1),
    CAR_ROW(10, 2, 0, 0.305f, -0.35f, 0.1f, -1.23f, 2),   CAR_ROW(11, 2, 1, 0.305f, -0.35f, 0.1f, -1.23f, 2),
    CAR_ROW(16, 3, 0, 0.32f, -0.37f, 0.1f, -1.16f, 3),    CAR_ROW(17, 3, 1, 0.32f, -0.37f, 0.1f, -1.16f, 3),
    CAR_ROW(4, 4, 0, 0.32f, -0.22f, -0.25f, -1.81f, 4),   CAR_ROW(5, 4, 1, 0.32f, -0.22f, -0.25f, -1.81f, 4),
    CAR_ROW(6, 5, 0, 0.32f, -0.28f, -0.08f, -1.28f, 5),   CAR_ROW(7, 5, 1, 0.32f, -0.28f, -0.08f, -1.28f, 5),
    CAR_ROW(20, 6, 0, 0.32f, -0.2f, -0.28f, -1.73f, 5),   CAR_ROW(21, 6, 1, 0.32f, -0.2f, -0.28f, -1.73f, 5),
    CAR_ROW(14, 7, 0, 0.325f, -0.32f, -0.06f, -1.28f, 7), CAR_ROW(15, 7, 1, 0.325f, -0.32f, -0.06f, -1.28f, 11),
    CAR_ROW(12, 8, 0, 0.335f, -0.2f, -0.28f, -1.73f, 8),  CAR_ROW(13, 8, 1, 0.335f, -0.2f, -0.28f, -1.73f, 8),
    CAR_ROW(18, 9, 0, 0.33f, -0.2f, -0.28f, -1.73f, 9),   CAR_ROW(19, 9, 1, 0.33f, -0.2f, -0.28f, -1.73f, 9),
    CAR_ROW(9, 10, 0, 0.32f, -0.2f, -0.28f, -1.73f, 5),   CAR_ROW(8, 10, 1, 0.32f, -0.2f, -0.28f, -1.73f, 5),
};
#undef CAR_ROW

const char* const kCarTeamModelNames[kCarRenderTeams] = {"Rivale_car",  "Makara_car", "Wildon_car",  "Benetti_car",
                                                         "Jadeon_car",  "Saurib_car", "Arrowin_car", "Brakton_car",
                                                         "Prostel_car", "Minar_car",  "Jagara_car"};
const char* const kCarColourTextureNames[kCarColourTextures] = {
    "Rivale_colours",  "Makara_colours",  "Wildon_colours",  "Benetti_colours", "Jadeon_colours", "Saurib_colours",
    "Arrowin_colours", "Brakton_colours", "Prostel_colours", "Minar_colours",   "Jagara_colours", "Brakton_colours2"};

void CarModelName(const CarTeamRow& row, char* out, u32 size) {
  // Car 15 is team 7 and second 1, which gives Brakton_car2. snprintf cuts a name that does not
  // fit and still ends it with a zero.
  std::snprintf(out, size, "%s%d", kCarTeamModelNames[row.mTeam], row.mSecond + 1);
}

const CarTeamRow* CarTeamRowOf(s32 car) {
  for (const CarTeamRow& row : kCarTeamRows)
    if (row.mCar == car) return &row;
  return nullptr;
}

// One dark colour with rising alpha: entry 0 is clear, entry 7 has 59 and entry 15 has 128, so a
// texel's value is how strongly damage covers the paint.
u32 CarDamagePaletteEntry(u32 i) { return 0x20u | 0x22u << 8 | 0x20u << 16 | (i * 128u / 15u) << 24; }

u32 CarDamageTexel(const u8* image, u32 x, u32 y) {
  // Two texels share a byte, the even x in the low half: x = 5 is the high half of byte 2 in its
  // row.
  const u8 b = image[y * (kDamageWidth / 2) + x / 2];
  return (x & 1) ? b >> 4 : b & 0xF;
}

void CarDamagePaint(u8* image, f32 fx, f32 fy, f32 intensity) {
  const s32 x = static_cast<s32>(fx), y = static_cast<s32>(fy);
  // Points off the image are dropped, which ApplyDamage relies on, since its scatter and overrun
  // can leave the edges.
  if (x < 0 || x >= static_cast<s32>(kDamageWidth) || y < 0 || y >= static_cast<s32>(kDamageHeight)) return;
  // The mask wraps instead of clamping, so 16 would become 0; a strength of at most 1 times 15
  // stays inside.
  const u32 value = static_cast<u32>(static_cast<s32>(intensity)) & 0xF;
  // Painting can raise a texel but not lower it, so overlapping marks keep the strongest value
  // whatever order they come in.
  if (value <= CarDamageTexel(image, static_cast<u32>(x), static_cast<u32>(y))) return;
  u8& b = image[y * (kDamageWidth / 2) + x / 2];
  b = (x & 1) ? static_cast<u8>((b & 0x0F) | value << 4) : static_cast<u8>((b & 0xF0) | value);
}

void CarShadowMaskPalette(u32 partMask, u32 wheelMask, u32 out[16]) {
  // Entries stand for parts: 0 part 6, 1 part 3, 2 part 5, 3-6 the wheels, 7 part 4.
  const s32 parts[8] = {6, 3, 5, -1, -1, -1, -1, 4};
  for (u32 i = 0; i < 16; ++i) out[i] = 0;
  for (u32 i = 0; i < 8; ++i) {
    const bool present = parts[i] >= 0 ? ((partMask >> parts[i]) & 1) != 0 : ((wheelMask >> (i - 3)) & 1) != 0;
    out[i] = present ? kShadowMaskPresent : kShadowMaskAbsent;
  }
}

void CARRENDER::WorldMatrix(const f32 position[4], const f32 q[4], const f32 offset[4], f32 out[4][4]) {
  // The physics' convention: each row is a body axis in world coordinates.
  const f32 x = q[0], y = q[1], z = q[2], w = q[3];
  // q must have unit length, or the axes come out scaled and skewed. The quaternion (0, 0, 0, 1)
  // gives the identity.
  const f32 rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = rows[r][c];
    out[r][3] = 0.0f;
  }
  // The offset is in body axes and turns with the car. Draw uses this for a loose part by passing
  // minus its centre, so the part's middle lands on the given position.
  for (int c = 0; c < 3; ++c)
    out[3][c] = position[c] + offset[0] * rows[0][c] + offset[1] * rows[1][c] + offset[2] * rows[2][c];
  out[3][3] = 1.0f;
}

u32 CARRENDER::Random31() {
  // A linear congruential step; the shift drops the lowest bit, which in such a generator just
  // alternates, and leaves 0 to 2^31 - 1.
  mSeed = mSeed * 1103515245u + 12345u;
  return (mSeed >> 1) & 0x7FFFFFFFu;
}

void CARRENDER::Init(const char*) {
  mpHeap = EngineTextureManager::Heap();
  // Allocated once and kept, so a second Init without a Clean refills the palette and does not
  // take another block.
  if (!mpDamagePalette && mpHeap) mpDamagePalette = static_cast<u32*>(mpHeap->Alloc(16 * sizeof(u32)));
  if (mpDamagePalette)
    for (u32 i = 0; i < 16; ++i) mpDamagePalette[i] = CarDamagePaletteEntry(i);
  EngineTextureManager::SetFolder("gfx/cars/");
  mAdvantage = SceneryAdvantageMode();
  for (s32 car = 0; car < kCarCount; ++car) {
    const CarTeamRow* row = CarTeamRowOf(car);
    if (!row) continue;
    CarModelName(*row, mModelNames[car], sizeof mModelNames[car]);
    EngineModel::Load(&mModels[car], mModelNames[car], "gfx/cars/", kCarBodyLayer, 0, 0, mAdvantage, row->mScale);
    EngineModel::SetLodScale(&mModels[car], kCarRenderLodScale);
    const char* parts[2] = {"helmet", "arms"};
    // Index 0 is the helmet and 1 the arms, loaded under names such as Brakton_car2_helmet;
    // gCarDriverDraw gets a pointer to the first.
    for (int k = 0; k < 2; ++k) {
      char name[48];
      std::snprintf(name, sizeof name, "%s_%s", mModelNames[car], parts[k]);
      EngineModel::Load(&mDriverModels[car][k], name, "gfx/cars/", kCarBodyLayer, 0, 0, false, 1.0f);
    }
    CarDamageRecord& d = mDamage[car];
    // The image must exist before the texture is made from it. Without the image this block
    // creates no overlay materials, and ApplyDamage then only adds to the total.
    if (!d.mpImage && mpHeap) d.mpImage = static_cast<u8*>(mpHeap->Alloc(kDamageBytes));
    if (d.mpImage) {
      std::memset(d.mpImage, 0, kDamageBytes);
      mpDamageTextures[car] = EngineTextureManager::CreateFromPixels("Dam", kDamageWidth, kDamageHeight, d.mpImage,
                                                                     mpDamagePalette, tex_psm::k4, kDamageTextureFlags);
      // Near (2) and middle (1) overlays, the same on the plain and the reflective layers here.
      d.mNear = d.mNearReflective = EngineMaterialManager::Create(mpDamageTextures[car], kCarDamageLayer, 2);
      d.mMiddle = d.mMiddleReflective = EngineMaterialManager::Create(mpDamageTextures[car], kCarDamageLayer, 1);
      EngineMaterialManager::SetBlendMode(d.mNear, 2);
      EngineMaterialManager::SetBlendMode(d.mMiddle, 2);
      for (s16 m : {d.mNear, d.mMiddle}) {
        EngineMaterialManager::SetDestAlphaTest(m, 0);
        EngineMaterialManager::SetZTestMethod(m, 2);
        EngineMaterialManager::SetWrap(m, 3);
        EngineMaterialManager::SetDepthBias(m, 512);
        EngineMaterialManager::SetZWrite(m, 0);
      }
    }
    EngineTexture* colours = EngineTextureManager::Load(kCarColourTextureNames[row->mColours], kTextureFlags);
    mColourMaterials[car] = EngineMaterialManager::Create(colours, kCarBodyLayer, 0);
  }
  for (Trails& t : gTrails) Trails::Init(&t);
  mShadowMaterials[0] = Material("CarShadow", kCarShadowLayer, 1, 3);
  mShadowMaterials[1] = Material("CarShadow", kCarShadowLayer, 2, 3);
  // The soft blob darkens the ground directly (blend 3) instead of going through a mask.
  mSoftShadow = Material("CarShadowSOFT", kCarSoftShadowLayer, 0, 3);
  for (s16 m : {mShadowMaterials[0], mShadowMaterials[1], mSoftShadow}) {
    EngineMaterialManager::SetZWrite(m, 0);
    EngineMaterialManager::SetDepthBias(m, 1024);
  }
  // The own car's silhouette in the shadow texture: its alpha only, depth test off.
  mSilhouette = Material(nullptr, kCarShadowLayer, 0x5C1, 4);
  EngineMaterialManager::SetZTest(mSilhouette, 0);
  EngineMaterialManager::SetZWrite(mSilhouette, 0);
  const char* lights[3] = {"GEN_dorv_light_on", "GEN_dorv_light_glow", "GEN_Tamsk_light_reflection"};
  for (int i = 0; i < 3; ++i) {
    mLightMaterials[i] = Material(lights[i], kCarLightLayer, 0, 2);
    EngineMaterialManager::SetZWrite(mLightMaterials[i], 0);
  }
  mBackfire = Material("SFX_backfire", kCarLightLayer, 0, 2);
  EngineMaterialManager::SetZWrite(mBackfire, 0);
  mTrailMaterial = Material("trail", kCarLightLayer, 0x0F1A3E, 3);
  EngineMaterialManager::SetWrap(mTrailMaterial, 3);
  EngineMaterialManager::SetZWrite(mTrailMaterial, 0);
  // The cockpit's side mirrors: render textures that show the two mirror passes' pictures.
  for (int k = 0; k < kCarMirrors; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "mirror%d", k);
    mpMirrorTextures[k] = EngineTextureManager::CreateRenderTexture(name, 1);
    mMirrorMaterials[k] = EngineMaterialManager::Create(mpMirrorTextures[k], kCarBodyLayer, 0);
    EngineMaterialManager::SetBlendMode(mMirrorMaterials[k], 1);
    EngineMaterialManager::SetWrap(mMirrorMaterials[k], 3);
    EngineMaterialManager::SetZTestMethod(mMirrorMaterials[k], 2);
  }
  // Reflections blend by the alpha the body wrote: how much of the paint is mirror.
  mCloudReflectionMaterial = Material("cloud_envmap", kCarReflectionLayer, 0, 6);
  EngineMaterialManager::SetWrap(mCloudReflectionMaterial, 1);
  mpLiveReflection = EngineTextureManager::CreateRenderTexture("cenv", kCarLiveReflectionLevels);
  mLiveReflectionMaterial = EngineMaterialManager::Create(mpLiveReflection, kCarReflectionLayer, 0);
  EngineMaterialManager::SetBlendMode(mLiveReflectionMaterial, 6);
  EngineMaterialManager::SetWrap(mLiveReflectionMaterial, 3);
  EngineMaterialManager::SetZTestMethod(mLiveReflectionMaterial, 2);
  for (s16 m : {mCloudReflectionMaterial, mLiveReflectionMaterial}) {
    EngineMaterialManager::SetAlphaTest(m, 0);
    EngineMaterialManager::SetAlphaTestMethod(m, 3);
    EngineMaterialManager::SetZWrite(m, 0);
  }
  CarCloudReflectionMatrix(mCloudReflectionUv);
  // The flag keeps a repeated Init from chaining the same handler twice; Clean unchains it and
  // clears the flag.
  if (gpMessageChains && !mLineUpChained) {
    gpMessageChains->ChainHandler(DRIVER_LINEUP, &mLineUp);
    mLineUpChained = true;
  }
  // Mixes in the cycle count so that damage scatter and backfire sizes differ from run to run.
  mSeed ^= ee::GetCpuCycleCount();
  TheSteeringWheel().Init();
  Reinit();
}

void CARRENDER::UseLiveMirrors(s32 car, bool live) {
  EngineModel& model = mModels[car];
  if (!live) {
    for (const char* glass : kCarMirrorGlass) EngineModel::RestoreMaterial(&model, glass);
    if (mLiveMirrorCar == car) mLiveMirrorCar = -1;
    return;
  }
  s32 replaced = 0;
  // Counts glasses, not replaced slots, so mLiveMirrors is 1 only if every mirror's glass was
  // found in the model.
  for (int k = 0; k < kCarMirrors; ++k)
    replaced += EngineModel::ReplaceMaterial(&model, kCarMirrorGlass[k], mMirrorMaterials[k]) > 0 ? 1 : 0;
  mLiveMirrors = replaced == kCarMirrors ? 1 : 0;
  mLiveMirrorCar = car;
}

void CARRENDER::Reinit() {
  for (f32& w : mWeights) w = 0.0f;
  for (s32 car = 0; car < kCarCount; ++car) {
    // The total has to go with the image: Draw tests mAccumulated before it lays the overlay on.
    mDamage[car].mAccumulated = 0.0f;
    if (mDamage[car].mpImage) std::memset(mDamage[car].mpImage, 0, kDamageBytes);
    mSteering[car] = 0.0f;
    CarShadowMaskPalette(kCarBodyAllParts, 0xF, mShadowPalettes[car]);
  }
  TheSteeringWheel().Reinit();
}

void CARRENDER::Clean() {
  for (EngineModel& m : mModels) EngineModel::Clean(&m);
  for (auto& pair : mDriverModels)
    for (EngineModel& m : pair) EngineModel::Clean(&m);
  for (Trails& t : gTrails) Trails::Clean(&t);
  for (CarDamageRecord& d : mDamage) {
    if (d.mpImage && mpHeap) mpHeap->Free(d.mpImage);
    d.mpImage = nullptr;
  }
  if (mpDamagePalette && mpHeap) mpHeap->Free(mpDamagePalette);
  mpDamagePalette = nullptr;
  mLiveMirrors = 0;
  mLiveMirrorCar = -1;
  if (gpMessageChains && mLineUpChained) gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mLineUp);
  mLineUpChained = false;
  mLineUp.mpLineUp = nullptr;
  mDetails = CarRenderDetails{};
  TheSteeringWheel().Clean();
}

void CARRENDER::Update() {
  for (EngineModel& m : mModels) EngineModel::Update(&m);
  for (auto& pair : mDriverModels)
    for (EngineModel& m : pair) EngineModel::Update(&m);
  // Without a Paused hook the scroll always advances; with one it stops while the hook reports a
  // pause.
  if (!gCarTrailLinks.Paused || !gCarTrailLinks.Paused()) mTrailScroll = NextTrailScroll(mTrailScroll);
  // Emptied first because the hook may be missing or fill fewer entries; -1 matches no car in
  // InTrailList, which refuses negative numbers.
  for (s32& entry : mTrailCars) entry = -1;
  if (gCarTrailLinks.TrailCars) gCarTrailLinks.TrailCars(mTrailCars);
  // The box comes from car 0's model alone, once it is valid. A width of 2 from -1 to 1 becomes a
  // minimum of -1.35 and a size of 3; an empty extent gives size 0.
  if (EngineModel::IsValid(&mModels[0])) {
    f32 mn[4], mx[4];
    EngineModel::GetBounds(&mModels[0], mn, mx);
    const f32 offset[3] = {-0.35f, -0.05f, -0.35f}, scale[3] = {1.5f, 1.0f, 1.15f};
    for (int k = 0; k < 3; ++k) {
      mShadowBoxMin[k] = mn[k] + offset[k];
      mShadowBoxSize[k] = mx[k] > mn[k] ? (mx[k] - mn[k]) * scale[k] : 0.0f;
    }
  }
  TheSteeringWheel().Update();
  CarShadow::TakeRendered(&mShadowRecord);
}

void CARRENDER::StartFrame() {
  // Draw adds to the weights in each player pass, so they must be zeroed once before the frame's
  // first one.
  for (f32& w : mWeights) w = 0.0f;
}

void CARRENDER::ApplyDamage(CarDamageRecord& record, const f32 position[4], const f32 direction[4], f32 strength) {
  record.mAccumulated += strength;
  if (!record.mpImage) return;
  f32 u0, v0;
  DamageProject(position, &u0, &v0);
  // The contact point itself gets full intensity, 15 at strength 1; the random splats below add
  // the streak.
  CarDamagePaint(record.mpImage, u0 * kDamageWidth, v0 * kDamageHeight, strength * 15.0f);
  // A direction of 40 becomes 0.5. In x and y it is then squared with its sign kept, giving 0.25,
  // so weaker hits streak much less that way, while z stays at 0.5.
  f32 d[3] = {direction[0] / 80.0f, direction[1] / 80.0f, direction[2] / 80.0f};
  d[0] *= std::fabs(d[0]);
  d[1] *= std::fabs(d[1]);
  if (position[0] > -1.0f && position[0] < 1.0f && position[2] > 1.0f)
    for (f32& v : d) v *= 0.5f;
  const f32 end[3] = {position[0] + d[0], position[1] + d[1], position[2] + d[2]};
  f32 u1, v1;
  DamageProject(end, &u1, &v1);
  const f32 du = u1 - u0, dv = v1 - v0;
  const f32 length = std::sqrt(du * du + dv * dv);
  // Counts follow the streak's length in texture space. A full hit with a step of 1 along x gives
  // a length of 0.45, so 57 splats and a streak of 7; a hit straight down has length 0 and still
  // gets one of each.
  s32 splats = static_cast<s32>(strength * length * 128.0f), streak = static_cast<s32>(strength * length * 16.0f);
  if (splats < 1) splats = 1;
  if (streak < 1) streak = 1;
  // The inner loop can run up to splats plus streak times per splat, so the caps bound the work.
  if (splats > kDamageMaxSplats) {
    DebugPrintf("ApplyDamage: WARNING! splats=%d, caught in time...\n", splats);
    splats = kDamageMaxSplats;
  }
  if (streak > kDamageMaxSplats) {
    DebugPrintf("ApplyDamage: WARNING! streak=%d, caught in time...\n", streak);
    streak = kDamageMaxSplats;
  }
  const f32 su = du / static_cast<f32>(splats), sv = dv / static_cast<f32>(splats);
  // Scatter is plus or minus half of spread: length 0.45 gives 0.275, so up to about 0.14 of the
  // image each way.
  const f32 spread = length * 0.5f + 0.05f;
  for (s32 i = 0; i < splats; ++i) {
    f32 cu = u0 + su * static_cast<f32>(i), cv = v0 + sv * static_cast<f32>(i);
    cu += spread * (static_cast<f32>(Random31()) / kTwo31 - 0.5f);
    cv += spread * (static_cast<f32>(Random31()) / kTwo31 - 0.5f);
    // The upper limit falls as i rises, so marks thin out along the streak: with 57 and 7, the
    // first splat draws up to 64 and the last up to 8. Zero is possible, and then the division by
    // n is not reached.
    const s32 n = static_cast<s32>(static_cast<f32>(streak + splats - i) * static_cast<f32>(Random31()) / kTwo31);
    for (s32 j = 0; j < n; ++j) {
      const f32 r = static_cast<f32>(Random31()) / (kTwo31 - 1.0f);
      // The mark loses at most 70 percent towards its tail, so at strength 1 the intensity runs
      // from 15 down to no less than 4.5.
      const f32 intensity = strength * (1.0f - 0.7f * (static_cast<f32>(j) / static_cast<f32>(n)) * r) * 15.0f;
      CarDamagePaint(record.mpImage, (cu + su * static_cast<f32>(j)) * kDamageWidth,
                     (cv + sv * static_cast<f32>(j)) * kDamageHeight, intensity);
    }
  }
}

bool CarDamageHitOf(const CarCollisionSample& hit, const f32 world[4][4], CarDamageHit* out) {
  // The physics publishes the contact point in the car's frame, the normal into the car in world
  // axes and, for a barrier, the impulse (a car-to-car contact carries 1.0, a touch).
  f32 strength = hit.mMagnitude / kCarDamageFullImpulse;
  // Capped at 1 so that strength times 15 stays within a 4-bit texel.
  strength = strength > 1.0f ? 1.0f : strength;
  // Refuses zero, negative and NaN magnitudes alike, and out is left untouched.
  if (!(strength > 0.0f)) return false;
  // Dot products with the matrix rows turn the normal from world into car axes, which works
  // because the rows are unit axes at right angles.
  f32 normal[3];
  for (int r = 0; r < 3; ++r)
    normal[r] = hit.mVector1[0] * world[r][0] + hit.mVector1[1] * world[r][1] + hit.mVector1[2] * world[r][2];
  const f32 length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  for (int k = 0; k < 4; ++k) {
    // A zero normal leaves the direction zero, which ApplyDamage turns into marks around the
    // contact point without a streak.
    out->mPosition[k] = k < 3 ? hit.mVector2[k] : 1.0f;
    // The streak runs along the normal into the body, strength x 80 long: after ApplyDamage's
    // scale of 1/80 a full hit streaks at most a metre, so it stays on the bodywork.
    out->mDirection[k] = k < 3 && length > 0.0f ? normal[k] / length * strength * kCarDamageStreakScale : 0.0f;
  }
  out->mStrength = strength;
  return true;
}

void CARRENDER::DrawOwnShadow(const ScreenPass* pass, s32 car, const f32 world[4][4]) {
  EngineModel& model = mModels[car];
  f32 mn[4], mx[4];
  EngineModel::GetBounds(&model, mn, mx);
  // Widened sideways and lengthways; the same box later gives the ground quad's corners, so the
  // quad and the projection cover the same area.
  for (int k : {0, 2}) {
    mn[k] -= kShadowWiden;
    mx[k] += kShadowWiden;
  }
  mn[1] -= kShadowLower;
  const f32* sun = TheLights().GetSunDirection();
  // On failure the flag stays clear and Draw falls back to the plain DrawShadow.
  if (!TheCarShadow().Render(&mShadowRecord, sun, mn, mx, world)) return;
  mShadowRecord.mCar = car;
  mShadowTextureUsed = 1;
  // The silhouette: car space through the projection onto the shadow context's window.
  const f32 toWindow[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 0}, {-0.5f, 0.5f, 0, 1}};
  f32 toShadow[4][4];
  // Texture coordinates 0 to 1 become -0.5 to 0.5, with v turned over and depth flattened to zero.
  SceneMultiply(mShadowRecord.mProjection, toWindow, toShadow);
  if (CarShadow::BeginPass(&mShadowRecord)) {
    EngineModel::DrawFixedLevel(&model, toShadow, toShadow, world, &pass->mView, nullptr, 0, 0, kCarBodyAllParts,
                                mSilhouette);
    CarShadow::EndPass(&mShadowRecord);
  }
  // The ground lay: a quad under the car reading the silhouette's alpha through the projection.
  f32 ground = world[3][1] - 0.3f;
  CarUpdateData* record = nullptr;
  // The mean height of the wheels' mVectorB, or 0.3 below the car's origin when there is no
  // record.
  if (gpBridgeMain && gpBridgeMain->mpCar && gpBridgeMain->mpCar->GetCarRecord(car, &record) && record) {
    f32 sum = 0.0f;
    for (const CarWheelState& w : record->mWheelsA) sum += w.mVectorB[1];
    ground = sum / kWheelsPerCar;
  }
  const void* state = ScenePassState(pass);
  if (!state) return;
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kSpriteFormat, 0);
  const f32 corners[4][2] = {{mn[0], mx[2]}, {mx[0], mx[2]}, {mx[0], mn[2]}, {mn[0], mn[2]}};
  PrimVertex v[4];
  for (int c = 0; c < 4; ++c) {
    const f32 local[3] = {corners[c][0], 0.0f, corners[c][1]};
    f32 at[3];
    Transform(world, local, at);
    at[1] = ground + kShadowLift;
    f32 uv[4];
    // Coordinates come from the car-space corner at height 0, not from the world point set on the
    // ground, so row 1 of the projection drops out.
    for (int k = 0; k < 4; ++k)
      uv[k] = local[0] * mShadowRecord.mProjection[0][k] + local[2] * mShadowRecord.mProjection[2][k] +
              mShadowRecord.mProjection[3][k];
    v[c] = SceneWorldVertex(at, uv[0], uv[1], 0x50000000u);
  }
  PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
  Scene::SubmitWithState(mShadowRecord.mTextureMaterial, PrimitivePacket::End(&p), state, kSpriteOptions);
  ++mShadowsDrawn;
}

void CARRENDER::DrawShadow(const ScreenPass* pass, s32 car, const CarUpdateData& record, const f32 world[4][4]) {
  const void* state = ScenePassState(pass);
  if (!state) return;
  u32 wheelMask = 0;
  f32 heights[kWheelsPerCar];
  f32 ground = 0.0f;
  s32 down = 0;
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& wheel = record.mWheelsA[w];
    heights[w] = wheel.mVectorB[1];
    // A wheel counts as down only when both words are set; ground is the mean over those wheels,
    // so a lifted wheel does not pull the shadow up.
    if (wheel.mWord1 && wheel.mWord2) {
      wheelMask |= 1u << w;
      ground += wheel.mVectorB[1];
      ++down;
    }
  }
  ground = down ? ground / static_cast<f32>(down) : world[3][1] - 0.3f;
  u32 partMask = kCarBodyAllParts;
  // Bits above 5 are left as they are, so the entry read for alpha, which stands for part 6, does
  // not change when parts come off.
  for (s32 k = 0; k < 6; ++k)
    if (record.mElements[k].mState != kCarElementAttached) partMask &= ~(1u << k);
  CarShadowMaskPalette(partMask, wheelMask, mShadowPalettes[car]);
  const u32 alpha = mShadowPalettes[car][0] >> 24;
  // The darkened quad: a corner over a wheel that is off the ground lies higher.
  const f32 corners[4][2] = {{-0.9f, 2.3f}, {0.9f, 2.3f}, {0.9f, -2.2f}, {-0.9f, -2.2f}};
  // Corners run round the quad, so wheel 3 comes before wheel 2.
  const s32 cornerWheel[4] = {0, 1, 3, 2};
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kSpriteFormat, 0);
  PrimVertex v[4];
  for (int c = 0; c < 4; ++c) {
    const f32 local[3] = {corners[c][0], 0.0f, corners[c][1]};
    f32 at[3];
    Transform(world, local, at);
    const s32 w = cornerWheel[c];
    // A lifted wheel at height 0.2 puts its corner at 0.24; a wheel that is down gives ground +
    // 0.01.
    at[1] = ((wheelMask >> w) & 1 ? ground : heights[w] + kShadowWheelLift) + kShadowLift;
    v[c] = SceneWorldVertex(at, c == 1 || c == 2 ? 1.0f : 0.0f, c >= 2 ? 1.0f : 0.0f, (alpha / 2) << 24);
  }
  PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
  Scene::SubmitWithState(mShadowMaterials[0], PrimitivePacket::End(&p), state, kSpriteOptions);
  // The soft shadow: a wider blob round the car.
  PrimitivePacket s;
  PrimitivePacket::Begin(&s, kSpriteFormat, 0);
  for (int c = 0; c < 4; ++c) {
    const f32 local[3] = {corners[c][0] * 1.5f, 0.0f, corners[c][1] * 1.2f};
    f32 at[3];
    Transform(world, local, at);
    // Half the lift keeps the blob just below the darker quad, so the two do not lie at one depth.
    at[1] = ground + kShadowLift * 0.5f;
    v[c] = SceneWorldVertex(at, c == 1 || c == 2 ? 1.0f : 0.0f, c >= 2 ? 1.0f : 0.0f, 0x60000000u);
  }
  PrimitivePacket::AddQuad(&s, &v[0], &v[1], &v[2], &v[3]);
  Scene::SubmitWithState(mSoftShadow, PrimitivePacket::End(&s), state, kSpriteOptions);
  ++mShadowsDrawn;
}

void CARRENDER::DrawSprites(const ScreenPass* pass, s32 car, const CarUpdateData&, const f32 world[4][4],
                            const void* state, bool lights, bool backfire) {
  const CarTeamRow* row = CarTeamRowOf(car);
  if (!row || !state) return;
  if (lights) {
    f32 at[3];
    Transform(world, row->mLight, at);
    const f32 sizes[3] = {kLightSize, kGlowSize, kGlowSize};
    for (int i = 0; i < 3; ++i) {
      PrimitivePacket p;
      PrimitivePacket::Begin(&p, kSpriteFormat, 0);
      f32 where[3] = {at[0], at[1], at[2]};
      if (i == 2) where[1] = world[3][1] - 0.25f;  // the reflection on the road
      AddSprite(&p, pass->mView, where, sizes[i], 0x80808080u);
      Scene::SubmitWithState(mLightMaterials[i], PrimitivePacket::End(&p), state, kSpriteOptions);
    }
    ++mLightsDrawn;
  }
  if (backfire) {
    f32 at[3];
    Transform(world, row->mExhaust, at);
    PrimitivePacket p;
    PrimitivePacket::Begin(&p, kSpriteFormat, 0);
    for (int i = 0; i < 2; ++i) {
      // Two squares of random size at one spot make the flame flicker: the first has a half-size
      // from 0.025 to 0.06, the second up to 0.046.
      const f32 r = static_cast<f32>(Random31() & 0xFF) / 255.0f;
      AddSprite(&p, pass->mView, at, kBackfireSmall + (kBackfireLarge - kBackfireSmall) * r * (i ? 0.6f : 1.0f),
                0x80808080u);
    }
    Scene::SubmitWithState(mBackfire, PrimitivePacket::End(&p), state, kSpriteOptions);
    ++mBackfiresDrawn;
  }
}

void CARRENDER::Draw(ScreenPass* pass) {
  if (!pass || pass->mKind == kPassPicture) return;
  BRIDGE_Car* cars = gpBridgeMain ? gpBridgeMain->GetCar() : nullptr;
  if (!cars) return;
  const bool player = pass->mKind & (kPassFullScreen | kPassHalfScreen | kPassQuarterScreen);
  const bool mirror = pass->mKind & (kPassSingleMirror | kPassTwinMirror);
  const bool wet = pass->mKind == kPassWet;
  const bool main = pass->mKind == kPassFullScreen;
  if (player) {
    mShadowTextureUsed = 0;
    mDetails.mValid = 0;
    mSolidCars = mGhostCars = 0;
    const f32 scale = pass->mKind == kPassQuarterScreen ? kCarRenderQuarterLodScale : kCarRenderLodScale;
    for (EngineModel& m : mModels) EngineModel::SetLodScale(&m, scale);
  }
  // -1 means the own car was not met, 0 that it was met but not drawn, 1 that it was drawn; the
  // message at the end goes out only for 0 and 1.
  if (main) mFocusInView = -1;
  if (main)
    mCarsDrawn = mCarsConsidered = mLightsDrawn = mBackfiresDrawn = mShadowsDrawn = mTrailStripsDrawn =
        mTrailVerticesDrawn = mPuffsDrawn = mCloudReflections = mLiveReflections = mCarsInShadow = 0;
  if (!mCarsOn) return;
  WeatherRecord* weather = nullptr;
  // A cloud cover of 0.5 gives a reference of 64; clamping keeps it within 0 to 128.
  if (gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather)
    EngineMaterialManager::SetAlphaRef(mCloudReflectionMaterial,
                                       static_cast<u32>(std::clamp(weather->mCloudCover, 0.0f, 1.0f) * 128.0f));
  // The main pass's picture so far is what the live reflection shows.
  if (main && mpLiveReflection)
    EngineTexture::SetRenderTargetChain(mpLiveReflection, &Scene::State().mContexts[pass->mContext],
                                        kCarLiveReflectionWidth, kCarLiveReflectionHeight, 0);
  const bool attachedCamera = pass->mView.Class() == ViewClass::kGameCamera && !(pass->mView.mFlags & kViewFlagBit0);
  // A mirror pass's picture is what its mirror texture shows.
  if (pass->mKind == kPassTwinMirror && pass->mMirror >= 0 && pass->mMirror < kCarMirrors &&
      mpMirrorTextures[pass->mMirror])
    EngineTexture::SetFromContext(mpMirrorTextures[pass->mMirror], pass->mContext, false);
  // The own car's glass shows the mirror passes while this frame draws them (the cockpit views);
  // a mirror pass itself sees the car's own glass.
  const bool liveMirrors = player && (TheScreenPassList().mKinds & kPassTwinMirror) != 0;
  const void* state = ScenePassState(pass);
  HEATHAZERENDER& haze = TheHeatHaze();
  for (s32 car = 0; car < kCarCount; ++car) {
    // The car carrying the mirror is left out of the mirror's own picture.
    if (mirror && car == pass->mCar) continue;
    if (!((mVisibleCars >> car) & 1)) continue;
    const CarTeamRow* row = CarTeamRowOf(car);
    CarUpdateData* record = nullptr;
    if (!row || !cars->GetCarRecord(car, &record) || !record) continue;
    EngineModel& model = mModels[car];
    if (!EngineModel::IsValid(&model)) continue;
    if (main) ++mCarsConsidered;
    // The vertical offset is the member shared by all cars; the row's own y is not read here.
    const f32 offset[4] = {row->mOffset[0], mVerticalOffset, row->mOffset[2], 0.0f};
    f32 world[4][4], toScreen[4][4], toClip[4][4];
    WorldMatrix(record->mPosition, record->mOrientation, offset, world);
    std::memcpy(mWorld[car], world, sizeof(world));
    ScenePassMatrices(world, pass, toScreen, toClip);
    f32 distance = 0.0f;
    for (int k = 0; k < 3; ++k)
      distance += (world[3][k] - pass->mView.mPosition[k]) * (world[3][k] - pass->mView.mPosition[k]);
    distance = std::sqrt(distance);
    if (main && haze.mActive) {
      const f32 strength = distance >= kHazeNear ? kHazeNear / distance : 1.0f;
      if (strength > kHazeMinimum) {
        HeatHazeSource s{};
        f32 centre[4];
        EngineModel::GetCentre(&model, centre);
        Transform(world, centre, s.mCentre);
        s.mCentre[3] = 1.0f;
        s.mCentre[1] += 0.2f;
        s.mSize[0] = 0.8f;
        s.mSize[1] = 0.6f;
        s.mIntensity = strength;
        haze.AddSource(s);
      }
    }
    // Only the full-screen pass feeds damage, so the frame's other passes do not apply the same
    // contact again.
    if (main && mDamageOn) {
      CarCollisionSample* hit = nullptr;
      CarDamageHit damage;
      if (cars->GetCollision(car, &hit) && hit && CarDamageHitOf(*hit, world, &damage))
        ApplyDamage(mDamage[car], damage.mPosition, damage.mDirection, damage.mStrength);
    }
    const f32 detail = EngineModel::GetDetail(&model, &pass->mView, world);
    LightSet lights;
    SceneLightingModelLights(pass->mLights, world, &lights);
    const bool own = car == pass->mCar;
    // Another player's car in the advantage mode: the body in its second materials, nothing
    // laid over it.
    const bool ghost = mAdvantage && !own;
    if (main && own) mFocusInView = 0;
    s16 reflection = -1;
    f32 liveUv[4][4];
    const f32(*reflectionUv)[4] = nullptr;
    // The reflection stays -1 for mirrors, wet passes, ghosts and cars not above the detail limit.
    // The cloud map is the default, and the live picture replaces it only for the own car when
    // CarLiveReflectionMatrix succeeds.
    if (!mirror && !wet && !ghost && detail > mReflectionDetail) {
      reflection = mCloudReflectionMaterial;
      reflectionUv = mCloudReflectionUv;
      if (main && own && mReflectiveOwnCar && attachedCamera) {
        f32 mn[4], mx[4], toCar[3];
        EngineModel::GetBounds(&model, mn, mx);
        // The view direction in car axes (the world matrix's rows are the car's axes).
        for (int k = 0; k < 3; ++k)
          toCar[k] = pass->mView.mForward[0] * world[k][0] + pass->mView.mForward[1] * world[k][1] +
                     pass->mView.mForward[2] * world[k][2];
        if (CarLiveReflectionMatrix(toClip, mn, mx, toCar[2], liveUv)) {
          reflection = mLiveReflectionMaterial;
          reflectionUv = liveUv;
        }
      }
    }
    if (main && own && mOwnShadowTexture && mShadowsOn) DrawOwnShadow(pass, car, world);
    if (own && player)
      UseLiveMirrors(car, liveMirrors);
    else if (car == mLiveMirrorCar)
      UseLiveMirrors(car, false);
    // Parts: a part that came off leaves the body; one flying on its own pose is drawn there.
    u32 mask = kCarBodyAllParts;
    // An element in a state other than attached loses its bit in the body mask; only the detached
    // state gets its own draw, so others are not shown.
    for (s32 k = 0; k < 6; ++k) {
      const CarElementState& e = record->mElements[k];
      if (e.mState == kCarElementAttached) continue;
      mask &= ~(1u << k);
      if (e.mState != kCarElementDetached || wet) continue;
      f32 pmn[4], pmx[4], pivot[4], partWorld[4][4], partScreen[4][4], partClip[4][4];
      EngineModel::GetPartBounds(&model, static_cast<u32>(k), pmn, pmx);
      // Minus the part's centre: bounds in z of 1.5 to 2.5 give -2, so the part turns about its
      // middle at its own position.
      for (int a = 0; a < 3; ++a) pivot[a] = -(pmn[a] + pmx[a]) * 0.5f;
      pivot[3] = 0.0f;
      WorldMatrix(e.mPosition, e.mOrientation, pivot, partWorld);
      ScenePassMatrices(partWorld, pass, partScreen, partClip);
      EngineModel::DrawCarBody(&model, partScreen, partClip, partWorld, &pass->mView, &lights,
                               ghost ? kModelStateSecondMaterials : 0, 1u << k, false, -1);
    }
    if (record->mGroupFlagA == 1 && record->mGroupFlagB == 1) mask &= ~0x18u;
    // The track shadows that fall on the car darken it where they lie.
    ModelProjection shadows[kModelMaxShadows];
    u32 shadowCount = 0;
    if (mTrackShadowsOn && !ghost) {
      f32 mn[4], mx[4];
      EngineModel::GetBounds(&model, mn, mx);
      ShadowQuery q;
      // The query runs until the list ends or the array is full. An entry without a material is
      // skipped and takes no slot.
      for (bool more = TheShadowRender().BeginQuery(&q, mn, mx, world, 0); more && shadowCount < kModelMaxShadows;
           more = TheShadowRender().NextQuery(&q, 0)) {
        if (q.mMaterial < 0) continue;
        shadows[shadowCount].mMaterial = q.mMaterial;
        std::memcpy(shadows[shadowCount].mProjection, q.mCombined, sizeof q.mCombined);
        ++shadowCount;
      }
    }
    // Ghosts come first in the choice, so they get neither reflection nor track shadows; the other
    // two calls both pass the reflection on.
    const s32 drawn = ghost         ? EngineModel::DrawCarBody(&model, toScreen, toClip, world, &pass->mView, &lights,
                                                               kModelStateSecondMaterials, mask, false, -1)
                      : shadowCount ? EngineModel::DrawCarBodyShadowed(&model, toScreen, toClip, world, &pass->mView,
                                                                       &lights, 0, mask, false, -1, reflection,
                                                                       reflectionUv, shadows, shadowCount)
                                    : EngineModel::DrawCarBody(&model, toScreen, toClip, world, &pass->mView, &lights,
                                                               0, mask, false, -1, reflection, reflectionUv);
    // A body that drew nothing ends the car here, so its damage overlay, lights, driver, wheels,
    // trails, plain shadow and weight are left out too.
    if (!drawn) continue;
    if (player) ++(ghost ? mGhostCars : mSolidCars);
    if (main && shadowCount) ++mCarsInShadow;
    if (main) ++mCarsDrawn;
    if (main && reflection >= 0) ++(reflection == mLiveReflectionMaterial ? mLiveReflections : mCloudReflections);
    if (player && own) {
      mDetails.mValid = 1;
      mDetails.mCar = car;
      std::memcpy(mDetails.mWorld, world, sizeof world);
      std::memcpy(mDetails.mToScreen, toScreen, sizeof toScreen);
      std::memcpy(mDetails.mToClip, toClip, sizeof toClip);
      EngineModel::GetBounds(&model, mDetails.mBoundsMin, mDetails.mBoundsMax);
      if (main) mFocusInView = 1;
    }
    // Same matrices and part mask as the body, so the overlay covers just the parts still there.
    // The near and middle limits pick the material; at or below the middle limit there is none.
    if (main && mDamageOn && !ghost && mDamage[car].mAccumulated > 0.0f) {
      const s16 overlay = detail > mNearDamageDetail     ? mDamage[car].mNear
                          : detail > mMiddleDamageDetail ? mDamage[car].mMiddle
                                                         : -1;
      if (overlay >= 0)
        EngineModel::DrawFixedLevel(&model, toScreen, toClip, world, &pass->mView, &lights, 0, 0, mask, overlay);
    }
    // In a mirror the lights ignore both the switch and the detail limit, but the record's word
    // must still be set.
    const bool lightsOn = record->mEffectWord && ((mLightsOn && detail > mLightDetail) || mirror);
    DrawSprites(pass, car, *record, world, state, lightsOn, gParticleBackfire[car] != 0);
    const f32 speed =
        std::sqrt(record->mVelocity[0] * record->mVelocity[0] + record->mVelocity[1] * record->mVelocity[1] +
                  record->mVelocity[2] * record->mVelocity[2]);
    if (!mirror && !wet) {
      // Keeps 0.6 of the old value: a step from 0 to 1 reads 0.4, then 0.64, then 0.784.
      mSteering[car] = kSteeringKeep * mSteering[car] + (1.0f - kSteeringKeep) * record->mScalar0;
      // A ghost's driver and steering wheel would float solid inside its see-through body.
      if (gCarDriverDraw && !ghost)
        gCarDriverDraw(pass, car, world, mSteering[car] + record->mScalar1, speed, &mDriverModels[car][0],
                       reflection == mLiveReflectionMaterial && reflection >= 0);
      if (!ghost) TheSteeringWheel().Draw(pass, car, world, mSteering[car] + record->mScalar1, *record);
      TheSuspensionRender().Draw(car, pass, *record, world);
    }
    if (main) {
      mGravelMarks.UpdateCar(pass, *record, car);
      mSkidMarks.UpdateCar(pass, *record, car);
    }
    if (CarTrailsShown()) DrawTrails(pass, car, *record, state, main);
    for (s32 w = 0; w < kWheelsPerCar; ++w)
      if (record->mWheelsA[w].mActive) TheWheelRender().DrawWheel(pass, w, record->mWheelsA[w], car, world, speed);
    // The own car skips this in the main pass when its texture shadow has been used, or the ground
    // would be darkened twice.
    if (mShadowsOn && !(main && own && mShadowTextureUsed) && !wet) DrawShadow(pass, car, *record, world);
    if (player) {
      f32 depth = 0.0f;
      for (int k = 0; k < 3; ++k) depth += (world[3][k] - pass->mView.mPosition[k]) * pass->mView.mForward[k];
      mWeights[car] += kDepthWeightFloor / (depth > kDepthWeightFloor ? depth : kDepthWeightFloor);
    }
    if (main && own) {
      TheBlurRender().mSubject = distance;
      TheBlurRender().mDefaultFocus = distance;
    }
  }
  // Set after the loop so that the pass's own car has exactly 1, even if it was hidden or several
  // views had added up.
  if (pass->mCar >= 0 && pass->mCar < kCarCount) mWeights[pass->mCar] = 1.0f;
  // Whether the main view's own car was drawn; no module listens to it in this build.
  if (main && mFocusInView >= 0 && gpMessageChains) gpMessageChains->ExecuteChain(FOCUS_CAR_IN_VIEW, &mFocusInView);
}

bool CARRENDER::InTrailList(s32 car) const {
  if (car < 0) return false;
  for (s32 entry : mTrailCars)
    if (entry == car) return true;
  return false;
}

void CARRENDER::DrawTrails(const ScreenPass* pass, s32 car, const CarUpdateData& record, const void* state, bool main) {
  // InTrailList also refuses a negative car, so the index into gTrails below stays in range.
  if (mTrailMaterial < 0 || !state || car >= kCarCount || !InTrailList(car)) return;
  Trails& trails = gTrails[car];
  const f32 fade =
      TrailFade(std::sqrt(record.mVelocity[0] * record.mVelocity[0] + record.mVelocity[1] * record.mVelocity[1] +
                          record.mVelocity[2] * record.mVelocity[2]));
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kTrailVertexFormat, 0);
  s32 strips = 0, vertices = 0, puffs = 0;
  for (s32 trail = 0; trail < kTrailsPerCar; ++trail) {
    PrimVertex v[kTrailMaxVertices];
    const s32 n = TrailStripVertices(trails, trail, fade, mTrailScroll, v);
    // A trail with no vertices adds no strip; the strips and puffs of a car share one packet and
    // one material.
    if (n == 0) continue;
    PrimitivePacket::AddStrip(&p, static_cast<u32>(n), v);
    ++strips;
    vertices += n;
  }
  for (TrailPuff& puff : trails.mPuffs) {
    if (puff.mFree) continue;
    PrimVertex v[4];
    TrailPuffVertices(puff, fade, v);
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
    ++puffs;
    // The puffs age once a frame, in the main pass.
    if (main) AgeTrailPuff(puff);
  }
  const u32 address = PrimitivePacket::End(&p);
  if (!address) return;
  Scene::SubmitWithState(mTrailMaterial, address, state, kSpriteOptions);
  if (main) {
    mTrailStripsDrawn += strips;
    mTrailVerticesDrawn += vertices;
    mPuffsDrawn += puffs;
  }
}

// Optional hook: Draw skips the driver while it is null. The rigid argument is the first of the
// car's two models, helmet then arms, and reflection is true when the live reflection is in use.
void (*gCarDriverDraw)(ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale,
                       EngineModel* rigid, bool reflection) = nullptr;

CARRENDER& TheCarRender() {
  static CARRENDER render;
  return render;
}
