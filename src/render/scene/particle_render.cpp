/*
 * Turns the live particle records into textured geometry, computed afresh for each pass from birth
 * data and the race clock, so no particle state is carried between frames. Init builds the
 * materials and lookup tables, and it must run first because Draw gives up without the rotation
 * table. Draw fetches the bridge's tables and one clock reading, then hands each non-empty table
 * to DrawType. DrawType walks the table's occupancy mask, frees expired records, shapes the rest
 * by type and submits a single packet with the pass's matrix.
 */
#include "render/scene/particle_render.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/heap.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/lights.h"
#include "render/scene/scene_draw.h"

namespace {

constexpr f32 kTwoPi = 6.28318530717958647692f;
constexpr u32 kFullAlpha = 128;
constexpr u32 kWhite = 0x808080u;
constexpr u32 kSprayColour = 0x444040u;
// Seconds of travel added to the streak on each side of its centre: at a speed of 20 units per
// second it reaches 1 unit further each way.
constexpr f32 kSprayStretch = 0.05f;
constexpr f32 kDebrisScale = 0.1f;
constexpr u32 kFormat = kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat;

struct TypeTexture {
  s32 type;
  const char* texture;
  u32 blend;  // 0: alpha test, no blending
  bool zWrite;
};
// A type with no row here keeps material -1, so its records are never drawn but still expire.
const TypeTexture kTypeTextures[] = {
    {kParticleTurf, "SFX_dorv_turf", 0, true},   {kParticleGrass, "grass_1", 2, false},
    {kParticleGravel, "gravel", 0, true},        {kParticleDust, "smoke_3", 2, false},
    {kParticleSpray, "smoke_3", 2, false},       {kParticleDebris, "dam", 1, true},
    {kParticleTyreSmoke, "smoke_5", 2, false},   {kParticlePistonSmoke, "smoke_4", 2, false},
    {kParticleFollowSmoke, "smoke_4", 2, false}, {kParticleEngineSmoke, "smoke_4", 2, false},
};

// Colour columns of the debris texture by car (entry 22: the spare column).
const s32 kDebrisColumn[kParticleDebrisColumns] = {1, 1, 0, 0, 4, 4, 5, 5, 10, 10, 2, 2,
                                                   8, 8, 7, 7, 3, 3, 9, 9, 10, 10, 11};

// Eight small chunks (triangles of points within +-0.9); shapes 6 and 7 repeat shape 1.
struct DebrisShape {
  s32 triangles;
  f32 points[4][3][3];
};
const DebrisShape kShapes[6] = {
    {2, {{{-0.9f, 0, 0}, {0.9f, 0.1f, 0}, {0, 0.8f, 0.2f}}, {{-0.9f, 0, 0}, {0, -0.7f, -0.2f}, {0.9f, 0.1f, 0}}}},
    {2,
     {{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}, {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}}},
    {1, {{{-0.8f, -0.6f, 0}, {0.8f, -0.4f, 0.1f}, {0, 0.9f, -0.1f}}}},
    {3,
     {{{0, 0.8f, 0}, {-0.7f, -0.4f, 0.3f}, {0.7f, -0.4f, 0.3f}},
      {{0, 0.8f, 0}, {0.7f, -0.4f, 0.3f}, {0, -0.4f, -0.7f}},
      {{0, 0.8f, 0}, {0, -0.4f, -0.7f}, {-0.7f, -0.4f, 0.3f}}}},
    {2,
     {{{-0.9f, -0.2f, 0}, {0.9f, -0.2f, 0}, {0.9f, 0.2f, 0}}, {{-0.9f, -0.2f, 0}, {0.9f, 0.2f, 0}, {-0.9f, 0.2f, 0}}}},
    {4,
     {{{0, 0, 0.6f}, {0.6f, 0, 0}, {0, 0.6f, 0}},
      {{0, 0, 0.6f}, {0, 0.6f, 0}, {-0.6f, 0, 0}},
      {{0, 0, 0.6f}, {-0.6f, 0, 0}, {0, -0.6f, 0}},
      {{0, 0, 0.6f}, {0, -0.6f, 0}, {0.6f, 0, 0}}}},
};
const DebrisShape& Shape(s32 i) { return kShapes[(i == 6 || i == 7) ? 1 : i % 6]; }

// The top byte of rgb is dropped first, so a colour carrying stray high bits cannot disturb the
// alpha.
u32 Pack(u32 rgb, u32 alpha) { return (rgb & 0x00FFFFFFu) | (alpha << 24); }

// Fire ramp keys: index and colour (0x00BBGGRR, 0x7F full).
struct RampKey {
  s32 index;
  u32 colour;
};
// The indices must rise strictly and run from 0 to 255: Init divides by the gap between neighbours
// and fills the ramp only between the first and last key.
const RampKey kRampKeys[5] = {{0, 0x7F7F7F}, {64, 0x3C5E7F}, {80, 0x00027F}, {120, 0x282828}, {255, 0x000000}};

}  // namespace

// The C++ remainder keeps the sign of its left operand, hence the correction: -0.25 turns gives
// -128, which becomes entry 384, while 1.25 turns gives 640 and wraps to 128.
s32 ParticleRotationIndex(f32 turns) {
  const s32 i = static_cast<s32>(turns * static_cast<f32>(kParticleRotationEntries)) % kParticleRotationEntries;
  return i < 0 ? i + kParticleRotationEntries : i;
}

// The acceleration term has no factor of one half, so the vertical speed at age t is mVy + 2 *
// mAccel * t; the spray case relies on that same derivative.
void ParticlePosition(const ParticleXRecord& p, f32 t, f32 out[3]) {
  out[0] = p.mX + p.mVx * t;
  out[1] = p.mY + p.mVy * t + p.mAccel * t * t;
  out[2] = p.mZ + p.mVz * t;
}

// In the first group mSizeA is growth per second and mSizeB the ceiling: 2 and 3 give 2 after one
// second and 3 from 1.5 seconds on. In the second group mSizeA is the starting size and mSizeB
// scales the root of the age: 0.5 and 1 give 2.5 after four seconds.
f32 ParticleHalfSize(const ParticleXRecord& p, f32 t) {
  switch (p.mType) {
    case kParticleGrass:
    case kParticleDust:
    case kParticlePistonSmoke:
    case kParticleFollowSmoke:
    case kParticleEngineSmoke: {
      const f32 s = p.mSprite.mSizeA * t;
      return s < p.mSprite.mSizeB ? s : p.mSprite.mSizeB;
    }
    case kParticleSpray:
    case kParticleTyreSmoke:
      return p.mSprite.mSizeA + p.mSprite.mSizeB * std::sqrt(t > 0.0f ? t : 0.0f);
    default:
      return 0.0f;
  }
}

// Before the fade the result is 128 whatever the maximum, so a caller that wants a dimmer start
// must pick it itself, as the spray does. The second test also keeps the divisor above zero. With
// maximum 128, fade 10 and death 12, time 11 gives 64.
u32 ParticleFadeAlpha(const ParticleXRecord& p, f32 now, u32 maximum) {
  const f32 fade = p.mSprite.mFade;
  if (now < fade || p.mDeath <= fade) return kFullAlpha;
  const s32 a = static_cast<s32>(maximum) - static_cast<s32>((now - fade) / (p.mDeath - fade) * maximum);
  return a < 0 ? 0u : static_cast<u32>(a);
}

void PARTICLERENDER::Init() {
  EngineTextureManager::SetFolder("gfx/cars/");
  for (s16& m : mMaterials) m = -1;
  for (const TypeTexture& t : kTypeTextures) {
    EngineTexture* texture = EngineTextureManager::Load(t.texture, 0);
    const s16 m = EngineMaterialManager::Create(texture, kParticleLayer, 0x5A0 + t.type);
    mMaterials[t.type] = m;
    // A failed material stays negative in mMaterials, which DrawType reads as "do not draw this
    // type".
    if (m < 0) continue;
    if (t.blend == 0) {
      EngineMaterialManager::SetAlphaTest(m, 1);
      EngineMaterialManager::SetAlphaRef(m, 0x40);
      EngineMaterialManager::SetAlphaFail(m, 0);
    } else {
      EngineMaterialManager::SetBlendMode(m, t.blend);
    }
    // The rows with blend mode 2 do not write depth, so overlapping puffs cannot cut each other
    // out through the depth test.
    EngineMaterialManager::SetZWrite(m, t.zWrite ? 1 : 0);
    EngineMaterialManager::SetZTestMethod(m, 2);
    EngineMaterialManager::SetWrap(m, 0);
  }
  // The heap is remembered so that Clean returns the table to the one it came from. A repeated
  // Init reuses the existing table.
  mpHeap = EngineTextureManager::Heap();
  if (!mpRotation && mpHeap)
    mpRotation = static_cast<f32(*)[2]>(mpHeap->Alloc(kParticleRotationEntries * 2 * sizeof(f32)));
  if (mpRotation)
    for (s32 i = 0; i < kParticleRotationEntries; ++i) {
      // Entry i holds i/512 of a turn, so entry 128 is a quarter turn: cosine 0, sine 1.
      const f32 a = static_cast<f32>(i) * kTwoPi / static_cast<f32>(kParticleRotationEntries);
      mpRotation[i][0] = std::cos(a);
      mpRotation[i][1] = std::sin(a);
    }
  std::memset(mCorners, 0, sizeof mCorners);
  // Each row is type, half width and half height. The type passes through a float, which is exact
  // for numbers this small.
  const f32 halves[4][3] = {{kParticleTurf, 0.06f, 0.06f},
                            {kParticleGravel, 0.02f, 0.02f},
                            {kParticleDebris, 0.02f, 0.02f},
                            {kParticlePieces, 0.01f, 0.04f}};
  for (const auto& h : halves) {
    const s32 type = static_cast<s32>(h[0]);
    const f32 signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int c = 0; c < 4; ++c) {
      // Corner 3 has both signs positive, so DrawType can read the half sizes straight from it.
      mCorners[type][c][0] = signs[c][0] * h[1];
      mCorners[type][c][1] = signs[c][1] * h[2];
      mCorners[type][c][3] = 1.0f;
    }
  }
  for (s32 k = 0; k + 1 < 5; ++k)
    for (s32 i = kRampKeys[k].index; i <= kRampKeys[k + 1].index; ++i) {
      // Each segment includes both of its ends, so a shared key is written twice with the same
      // colour. Index 72 lies halfway between keys 64 and 80 and gives 0x1E307F.
      const f32 f =
          static_cast<f32>(i - kRampKeys[k].index) / static_cast<f32>(kRampKeys[k + 1].index - kRampKeys[k].index);
      u32 c = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const f32 a = static_cast<f32>((kRampKeys[k].colour >> (8 * ch)) & 0xFF);
        const f32 b = static_cast<f32>((kRampKeys[k + 1].colour >> (8 * ch)) & 0xFF);
        c |= static_cast<u32>(a + (b - a) * f) << (8 * ch);
      }
      mFireRamp[i] = c;
    }
  for (s32 i = 0; i < kParticleDebrisColumns; ++i) {
    // The u coordinate is the middle of one of 16 equal columns: column 4 gives 9/32. Staying off
    // the column edges keeps neighbouring colours out.
    mDebrisColumns[i][0] = static_cast<f32>(2 * kDebrisColumn[i] + 1) / 32.0f;
    mDebrisColumns[i][1] = 1.0f / 32.0f;
  }
  mFreed = 0;
}

void PARTICLERENDER::Clean() {
  if (mpRotation && mpHeap) mpHeap->Free(mpRotation);
  // With the pointer null, Draw returns early and a later Init allocates the table again.
  mpRotation = nullptr;
  mpHeap = nullptr;
}

void PARTICLERENDER::Draw(ScreenPass* pass) {
  mDrawn = 0;
  // Mirror passes leave before any table is touched, so they neither draw nor free records.
  if (!pass || (pass->mKind & (kPassSingleMirror | kPassTwinMirror)) || !mpRotation) return;
  if (!gpBridgeMain || !gpBridgeMain->mpParticleX || !gpBridgeMain->mpRaceTime) return;
  BridgeParticleTable* tables = nullptr;
  gpBridgeMain->mpParticleX->GetTables(&tables);
  BridgeRaceTimeRecord* clock = nullptr;
  // The clock is read once per pass, so all types are aged and expired against the same time.
  if (!tables || !gpBridgeMain->mpRaceTime->GetRaceTime(&clock) || !clock) return;
  for (s32 type = 0; type < kParticleTypeCount; ++type)
    if (tables[type].mCount > 0 && tables[type].mpData && tables[type].mpMask)
      DrawType(pass, type, tables[type], clock->mTime);
}

void PARTICLERENDER::DrawType(ScreenPass* pass, s32 type, BridgeParticleTable& table, f32 now) {
  const f32* right = pass->mView.mRight;
  const f32* up = pass->mView.mUp;
  const f32* forward = pass->mView.mForward;
  const s16 material = mMaterials[type];
  // Without a material the walk still runs, because expired records must be freed here to give
  // their slots back.
  const bool drawn = material >= 0;
  PrimitivePacket packet;
  bool open = false;
  // The last car looked up is cached, including a failed lookup, so a run of smoke from one car
  // costs one query.
  CarUpdateData* followed = nullptr;
  s32 followedCar = -1;
  for (s32 w = 0; w < table.mMaskWords; ++w) {
    // The walk uses a copy of the mask word, so clearing bits in the table below does not disturb
    // it. Bit 3 of word 1 is slot 67.
    u64 mask = table.mpMask[w];
    while (mask) {
      const s32 bit = __builtin_ctzll(mask);
      mask &= mask - 1;
      const s32 slot = w * 64 + bit;
      ParticleXRecord p;
      // Tables may store records shorter than ParticleXRecord; the fields beyond the stored part
      // then read as zero. mRecordSize must not exceed the size of the struct.
      std::memset(&p, 0, sizeof p);
      std::memcpy(&p, table.mpData + static_cast<size_t>(slot) * table.mRecordSize,
                  static_cast<size_t>(table.mRecordSize));
      if (p.mDeath < now) {
        // The bit and the count must change together, since Draw skips a table whose count is zero
        // without looking at its mask.
        table.mpMask[w] &= ~(1ull << bit);
        --table.mCount;
        ++mFreed;
        continue;
      }
      // A record born later than the render clock is left in its table and appears once the clock
      // reaches its birth.
      if (p.mBirth > now || p.mType >= kParticleTypeCount || !drawn) continue;
      const f32 t = now - p.mBirth;
      // The packet is begun at the first drawable particle, so a table with none submits nothing.
      if (!open) {
        PrimitivePacket::Begin(&packet, kFormat, 0);
        open = true;
      }
      f32 centre[3];
      ParticlePosition(p, t, centre);
      // The low two bits of the variant pick a quarter of the texture: 3 gives the one starting at
      // (0.5, 0.5). For follow smoke the variant is also the car number.
      const f32 u0 = (p.mVariant & 1) ? 0.5f : 0.0f, v0 = (p.mVariant & 2) ? 0.5f : 0.0f;
      const f32* rot = mpRotation[ParticleRotationIndex(p.mSpin * t)];
      f32 halfX = 0.0f, halfY = 0.0f;
      u32 colour = Pack(kWhite, kFullAlpha);
      switch (type) {
        case kParticleTurf:
        case kParticleGravel:
          halfX = mCorners[type][3][0];
          halfY = mCorners[type][3][1];
          if (type == kParticleGravel) colour = Pack(p.mColour, kFullAlpha);
          break;
        case kParticleGrass:
        case kParticleDust:
        case kParticlePistonSmoke:
        case kParticleEngineSmoke:
          halfX = halfY = ParticleHalfSize(p, t);
          // Piston and engine smoke are half as high as they are wide, measured before the sprite
          // is rotated.
          if (type != kParticleDust && type != kParticleGrass) halfY *= 0.5f;
          colour = TheLights().ShadeColour(Pack(p.mColour, 0)) | (type == kParticleEngineSmoke && now >= p.mSprite.mFade
                                                                      ? ParticleFadeAlpha(p, now, 32) << 24
                                                                      : ParticleFadeAlpha(p, now, kFullAlpha) << 24);
          break;
        case kParticleFollowSmoke: {
          halfX = halfY = ParticleHalfSize(p, t);
          const s32 car = p.mVariant;
          if (car != followedCar) {
            followedCar = car;
            followed = nullptr;
            if (gpBridgeMain->mpCar && car < kCarCount) gpBridgeMain->mpCar->GetCarRecord(car, &followed);
          }
          // Without its car's record the smoke stays where it was born, in world space.
          const f32 local[3] = {p.mX + p.mVx * (t - 0.5f * t * t),
                                p.mY + p.mVy * t + p.mAccel * t * t + p.mSprite.mSizeB * 0.5f,
                                p.mZ + p.mVz * (t - 0.5f * t * t)};
          // The offset is in the car's own frame, so the smoke travels and turns with the car. Its
          // sideways and lengthwise drift follows t - t²/2: it slows, stops at one second and then
          // reverses.
          if (followed) {
            f32 turned[3];
            ParticleQuatRotate(followed->mOrientation, local, turned);
            for (int k = 0; k < 3; ++k) centre[k] = turned[k] + followed->mPosition[k];
          } else {
            std::memcpy(centre, local, sizeof centre);
          }
          const f32 life = p.mDeath - p.mBirth;
          // The share of life already spent picks the fire colour: age 1 of a 2 second life gives
          // index 127. A zero lifetime takes entry 0, and the clamp keeps the index inside the
          // table.
          s32 index = life > 0.0f ? static_cast<s32>(t / life * 255.0f) : 0;
          index = index < 0 ? 0 : (index > 255 ? 255 : index);
          colour = TheLights().ShadeColour(mFireRamp[index]) | (ParticleFadeAlpha(p, now, kFullAlpha) << 24);
          break;
        }
        case kParticleSpray: {
          const f32 s = ParticleHalfSize(p, t);
          f32 v[3] = {p.mVx, p.mVy + 2.0f * p.mAccel * t, p.mVz};
          // The quad's long axis follows the current velocity; its short one faces the camera.
          f32 side[3] = {v[1] * forward[2] - v[2] * forward[1], v[2] * forward[0] - v[0] * forward[2],
                         v[0] * forward[1] - v[1] * forward[0]};
          f32 l = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
          // The product vanishes when the particle is still or moves straight along the view; the
          // camera's right axis then stands in and avoids a division by zero.
          if (l < 1e-6f) {
            std::memcpy(side, right, sizeof side);
            l = 1.0f;
          }
          // The unfaded value is chosen here because ParticleFadeAlpha would return 128 before the
          // fade.
          const u32 alpha = now < p.mSprite.mFade ? 64u : ParticleFadeAlpha(p, now, 64);
          const u32 c = TheLights().ShadeColour(kSprayColour) | (alpha << 24);
          PrimVertex q[4];
          const f32 signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
          for (int k = 0; k < 4; ++k) {
            f32 corner[3];
            for (int a = 0; a < 3; ++a)
              corner[a] = centre[a] + signs[k][0] * side[a] / l * s + signs[k][1] * (v[a] * kSprayStretch + up[a] * s);
            // No corner drops below the birth height, so a falling streak flattens there instead
            // of sinking further.
            if (corner[1] < p.mY) corner[1] = p.mY;
            q[k] =
                SceneWorldVertex(corner, u0 + (signs[k][0] > 0 ? 0.5f : 0.0f), v0 + (signs[k][1] > 0 ? 0.5f : 0.0f), c);
          }
          // The corners are built row by row but passed in order around the outline, hence 3
          // before 2.
          PrimitivePacket::AddQuad(&packet, &q[0], &q[1], &q[3], &q[2]);
          ++mDrawn;
          continue;
        }
        case kParticleDebris: {
          // The shape comes from the slot, so a chunk keeps its form for as long as its record
          // lives.
          const DebrisShape& shape = Shape(slot % kParticleDebrisShapes);
          const s32 car = p.mDebris.mCar >= 0 && p.mDebris.mCar < kParticleDebrisColumns - 1 ? p.mDebris.mCar : 22;
          // This rate is in radians per second, unlike mSpin, which counts turns. The axis must be
          // of unit length or the chunk would be distorted.
          const f32 angle = p.mDebris.mRate * t;
          const f32 ca = std::cos(angle), sa = std::sin(angle);
          const f32* axis = p.mDebris.mAxis;
          const u32 c = TheLights().ShadeColour(kWhite) | (64u << 24);
          for (s32 tri = 0; tri < shape.triangles; ++tri) {
            PrimVertex v[3];
            for (int k = 0; k < 3; ++k) {
              const f32* s = shape.points[tri][k];
              // Rodrigues' rotation of the chunk's point about its tumble axis.
              const f32 d = axis[0] * s[0] + axis[1] * s[1] + axis[2] * s[2];
              const f32 cr[3] = {axis[1] * s[2] - axis[2] * s[1], axis[2] * s[0] - axis[0] * s[2],
                                 axis[0] * s[1] - axis[1] * s[0]};
              f32 point[3];
              for (int a = 0; a < 3; ++a)
                point[a] = centre[a] + kDebrisScale * (s[a] * ca + cr[a] * sa + axis[a] * d * (1.0f - ca));
              // All vertices share one texture coordinate, so the chunk takes a single flat colour
              // from its car's column.
              v[k] = SceneWorldVertex(point, mDebrisColumns[car][0], mDebrisColumns[car][1], c);
            }
            PrimitivePacket::AddTriangle(&packet, &v[0], &v[1], &v[2]);
          }
          ++mDrawn;
          continue;
        }
        case kParticleTyreSmoke: {
          const f32 s = ParticleHalfSize(p, t);
          // The spin starts at mSpin turns per second and dies away: half of mSpin is covered
          // after one second, three quarters after three, and the full amount is never reached.
          const f32 turns = p.mSpin * (1.0f - 1.0f / (t + 1.0f));
          const f32* r = mpRotation[ParticleRotationIndex(turns)];
          const u32 inner = ParticleFadeAlpha(p, now, kFullAlpha);
          // Once the fade begins the rim has a sixteenth of the centre's alpha, for instance 4
          // against 64, which gives the puff a soft edge.
          const u32 outer = now < p.mSprite.mFade ? kFullAlpha : inner / 16;
          // Unlike the sign tables of the other cases, this one runs around the outline, so
          // entries k and k + 1 are neighbours and the modulo closes the fan.
          const f32 ring[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
          const PrimVertex middle = SceneWorldVertex(centre, u0 + 0.25f, v0 + 0.25f, Pack(p.mColour, inner));
          for (int k = 0; k < 4; ++k) {
            PrimVertex strip[3];
            strip[0] = middle;
            for (int e = 0; e < 2; ++e) {
              const f32* c = ring[(k + e) % 4];
              const f32 dx = (c[0] * r[0] - c[1] * r[1]) * s, dy = (c[0] * r[1] + c[1] * r[0]) * s;
              f32 corner[3];
              for (int a = 0; a < 3; ++a) corner[a] = centre[a] + right[a] * dx + up[a] * dy;
              strip[1 + e] = SceneWorldVertex(corner, u0 + (c[0] > 0 ? 0.5f : 0.0f), v0 + (c[1] > 0 ? 0.5f : 0.0f),
                                              Pack(p.mColour, outer));
            }
            PrimitivePacket::AddStrip(&packet, 3, strip);
          }
          ++mDrawn;
          continue;
        }
        default:
          continue;
      }
      const f32 signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      PrimVertex q[4];
      for (int k = 0; k < 4; ++k) {
        const f32 cx = signs[k][0] * halfX, cy = signs[k][1] * halfY;
        // The corner is rotated in the sprite's plane first and then laid along the camera's right
        // and up axes, which keeps it facing the viewer.
        const f32 dx = cx * rot[0] - cy * rot[1], dy = cx * rot[1] + cy * rot[0];
        f32 corner[3];
        for (int a = 0; a < 3; ++a) corner[a] = centre[a] + right[a] * dx + up[a] * dy;
        q[k] = SceneWorldVertex(corner, u0 + (signs[k][0] > 0 ? 0.5f : 0.0f), v0 + (signs[k][1] > 0 ? 0.5f : 0.0f),
                                colour);
      }
      PrimitivePacket::AddQuad(&packet, &q[0], &q[1], &q[3], &q[2]);
      ++mDrawn;
    }
  }
  if (!open) return;
  const u32 address = PrimitivePacket::End(&packet);
  if (!address) return;
  u64* state = Scene::Reserve(64);
  if (!state) return;
  // The vertices are in world space, so this matrix is all the transform they need. It is copied
  // into the display list to outlive this call.
  std::memcpy(state, pass->mWorldToScreen, 64);
  Scene::SubmitWithState(material, address, state, kParticleVuOptions);
}

PARTICLERENDER& TheParticleRender() {
  static PARTICLERENDER render;
  return render;
}
