// The model objects' draw entries: culling and level choice on VU0, mip ranges from the strips'
// materials, and the strips' packets linked into their materials' buckets.
#include <cstddef>
#include <cstring>

#include "platform/vu/vu.h"
#include "render/engine/material.h"
#include "render/engine/model.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"

namespace {

// One bit per mip level, seven in all to match kMaxMipLevels. ModelMipMask yields subsets of it
// and falls back to the whole when a material has no record.
constexpr u32 kAllMips = 0x7F;
// Quadwords 0..3 hold the combined matrix, 4..6 the light direction, 7 its colour, 8 and 9 the
// pair in between and 10 the ambient colour. WriteBlock's float offsets are these times four.
constexpr u32 kPerDrawQwords = 11;
// With a texture transform the block carries its matrix at 11..14 (the model strip program's
// option 0x40, with 0x80 taking the vertex position in place of the texture coordinates).
constexpr u32 kPerDrawUvQwords = 15;
// The 11 common quadwords, four of matrix room and the colour at index 15. The room stays even
// without a texture transform, so the colour's place is fixed.
constexpr u32 kPerDrawColourQwords = 16;
constexpr u32 kItopUvMatrix = 0x40, kItopUvFromPosition = 0x80;
constexpr s32 kMaxMipLevels = 7;

// kFirst takes level 0 and kByDistance asks ChooseLevel for each part. kFixed and kBody both use
// Draw::level, clamped to what each part has.
enum class LevelRule { kFirst, kByDistance, kFixed, kBody };
constexpr u32 kNoPart = 0xFFFFFFFFu;

// Everything one draw call needs: the entry fills in the options, Run adds the model's tables and
// the combined matrix, and SubmitStrip caches the blocks it builds. Use a fresh one for each call,
// since the cached blocks have that call's matrix and lights baked in. The pointers are borrowed
// and must stay valid until Run returns.
struct Draw {
  const f32 (*toScreen)[4] = nullptr;
  const f32 (*toClip)[4] = nullptr;
  const f32 (*world)[4] = nullptr;
  const RenderView* view = nullptr;
  const LightSet* lights = nullptr;
  u32 state = 0;
  LevelRule rule = LevelRule::kFirst;
  s32 level = 0;  // kFixed: the level; kBody: chosen once
  bool usePartMask = false;
  // Bit p selects part p, read only with usePartMask; parts from 32 up then have no bit and are
  // not drawn.
  u32 partMask = 0xFFFFFFFFu;
  // One word for each part of the model; a part is drawn when its word shares a bit with mask.
  // Null turns the test off.
  const u64* partMasks = nullptr;
  u64 mask = ~0ull;
  s16 materials[2] = {-1, -1};
  s32 materialCount = 0;  // 0: the strips' own
  bool allStrips = false;
  s32 skipClass = -1;
  bool doubleSided = false;
  bool allMips = false;
  u32 colour = 0x80808080u;
  // The colour word modulates every vertex (the track entries): it goes into the block's colour
  // quadword, after the texture matrix's room.
  bool colourWord = false;
  // One part only (kNoPart: every part).
  u32 onlyPart = kNoPart;
  // The first strip of each drawn level in this material (-1: its own).
  s16 firstStrip = -1;
  // The texture transform (null none): of the first strip only when firstStrip is given, else of
  // every strip; from the vertex positions when uvFromPosition.
  const f32 (*uv)[4] = nullptr;
  bool uvFromPosition = false;
  // The reflection pass (material -1: none): strips whose entry sits on the object's own layer
  // with no wrap are submitted again in this material, texture coordinates from the vertex
  // positions through reflectionUv, unlit, all mip levels.
  s16 reflection = -1;
  const f32 (*reflectionUv)[4] = nullptr;
  const f32 (*base)[4] = nullptr;  // the model's base matrix
  // kModelStateSecondMaterials: the model's second-material table and its material entries.
  const s16* second = nullptr;
  const CpmMaterialEntry* entries = nullptr;
  u32 entryCount = 0;
  // Built once per draw, at its first visible strip (the reflection's at its first reflection).
  u64* block = nullptr;
  u64* reflectionBlock = nullptr;
  // The shadowed entries: the track shadows that fall on the object.
  const ModelProjection* shadows = nullptr;
  u32 shadowCount = 0;
  u64* shadowBlocks[kModelMaxShadows] = {};
  f32 combined[4][4] = {};
  u32 submitted = 0;
};

// The result goes through a local, so out may be the same matrix as a or b. In the products built
// here a is the transform applied first.
void Multiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  f32 r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof(r));
}

// The box test of VU0 against the matrix loaded for the draw.
u32 BoxTest(const f32 min[4], const f32 max[4], f32* a, f32* b) {
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  std::memcpy(vu0.Data(vu::vu0::kBoxMin).f, min, 16);
  std::memcpy(vu0.Data(vu::vu0::kBoxMax).f, max, 16);
  vu0.Start(vu::vu0::kBoxTest, 0, 0);
  const vu::Qword& r = vu0.Data(vu::vu0::kBoxResult);
  *a = r.f[1];
  *b = r.f[2];
  return r.u[0];
}

}  // namespace

// Turns a strip's a..b range into a mask of the mip levels it may sample; a must not be above b.
// With five levels, no bias and a filter below 5, a = 1.2 and b = 2.6 give lo = 1 (1.63) and hi =
// 3 (3.17), so the mask is 7 << 1, binary 1110.
u32 ModelMipMask(s16 material, f32 a, f32 b) {
  const EngineMaterial* m = EngineMaterialManager::GetRecord(material);
  if (!m) return kAllMips;
  const bool trilinear = m->Filter() >= 5;
  // Trilinear filtering blends two neighbouring levels, so a single value of 2.2 needs levels 2
  // and 3. Otherwise the nearest level is enough, with a small margin around the halfway point:
  // 2.2 gives level 2 alone, while 2.5 gives 2 and 3.
  const f32 c0 = trilinear ? 0.0f : 0.43f, c1 = trilinear ? 1.0f : 0.57f;
  // Both terms count in sixteenths of a level, so a sum of 8 moves the range by half a level.
  const f32 bias = (m->mMipConstant + TheModelGlobals().mMipBias) / 16.0f;
  const s32 levels = m->mLevelCount < 1 ? 1 : (m->mLevelCount > kMaxMipLevels ? kMaxMipLevels : m->mLevelCount);
  auto level = [&](f32 v) {
    const s32 l = static_cast<s32>(v);
    // Clamping both ends to the material's levels keeps lo and hi within 0..6, so the mask stays
    // inside the seven bits of kAllMips.
    return l < 0 ? 0 : (l > levels - 1 ? levels - 1 : l);
  };
  const s32 lo = level(a + c0 + bias), hi = level(b + c1 + bias);
  return ((1u << (hi - lo + 1)) - 1u) << lo;
}

namespace {

// The per-draw block in the display list: the combined matrix, the first light's direction (its
// x, y and z each in the first word of a quadword), its colour, two quadwords left as they are and
// the ambient colour.
u32 BlockQwords(const Draw& d) {
  // WriteBlock reserves by this count and SubmitStrip passes the same count on, so both must see
  // the same colourWord and uv. The colour layout is tested first because it already has room for
  // the matrix.
  return d.colourWord ? kPerDrawColourQwords : (d.uv ? kPerDrawUvQwords : kPerDrawQwords);
}

// Writes the block from the draw's current settings and returns null when the display list has no
// room. Run must have set d.combined before.
u64* WriteBlock(Draw& d) {
  u64* p = Scene::Reserve(BlockQwords(d) * 16);
  if (!p) return nullptr;
  f32* f = reinterpret_cast<f32*>(p);
  if (d.colourWord) {
    // Clears quadwords 11..15, so the matrix room is zero when no transform is given. This has to
    // come before the copy of d.uv below, which would otherwise be wiped.
    std::memset(f + kPerDrawQwords * 4, 0, (kPerDrawColourQwords - kPerDrawQwords) * 16);
    u32 channels[4];
    // One byte to each word, lowest byte first: 0x80808080 becomes four words of 128.
    for (int k = 0; k < 4; ++k) channels[k] = (d.colour >> (8 * k)) & 0xFFu;
    std::memcpy(f + (kPerDrawColourQwords - 1) * 4, channels, 16);
  }
  if (d.uv) std::memcpy(f + kPerDrawQwords * 4, d.uv, 64);
  std::memcpy(f, d.combined, 64);
  std::memset(f + 16, 0, 3 * 16);
  if (d.lights && d.lights->mCount > 0) {
    // Floats 16, 20 and 24 take x, y and z; the memset above has zeroed the other three words of
    // each quadword.
    for (int k = 0; k < 3; ++k) f[16 + 4 * k] = d.lights->mDirections[0][k];
    std::memcpy(f + 28, d.lights->mColours[0], 16);
    std::memcpy(f + 40, d.lights->mAmbient, 16);
  } else if (d.lights) {
    // A light set with no lights in it still gives its ambient colour; only the directional part
    // goes to zero.
    std::memset(f + 28, 0, 16);
    std::memcpy(f + 40, d.lights->mAmbient, 16);
  } else {
    std::memset(f + 28, 0, 16);
    // Without lights the packed colour goes whole into the first word of quadword 8, and the
    // ambient colour is plain white.
    u32 colour[4] = {d.colour, 0, 0, 0};
    std::memcpy(f + 32, colour, 16);
    const f32 white[4] = {1, 1, 1, 1};
    std::memcpy(f + 40, white, 16);
  }
  return p;
}

// Submits one strip once for each material of the draw, then again for the reflection and for each
// shadow. The packet itself is shared by all these passes; only the material, the block and the
// option word differ.
void SubmitStrip(Draw& d, const CpmStrip& strip, u32 clipCode, f32 a, f32 b, bool first) {
  // Built here so that a draw with nothing visible takes no display list space. If the reservation
  // fails the strip is dropped, and the next one tries again.
  if (!d.block) {
    d.block = WriteBlock(d);
    if (!d.block) return;
  }
  // The caller's low ten bits pass through, except clipping, lighting and double-sidedness, which
  // are decided below from the box test, the light set and the strip.
  u32 itop = (d.state & ~(kModelItopClip | kModelItopLit | kModelItopDoubleSided)) & 0x3FF;
  // Clipping is asked for only when the box crosses the boundary. DrawLevel leaves the code at
  // kCrossing when strip tests are off, so those strips clip too unless kModelStateAllStrips is
  // set.
  if (clipCode == vu::vu0::kCrossing && !(d.state & kModelStateAllStrips)) itop |= kModelItopClip;
  if (d.lights) itop |= kModelItopLit;
  if (d.colourWord) itop |= kModelItopColour;
  if (d.doubleSided || (strip.mFlags & kCpmStripDoubleSided)) itop |= kModelItopDoubleSided;
  const bool replaced = first && d.firstStrip >= 0;
  // With firstStrip given, the transform belongs to that strip alone. The others share the same
  // block, matrix included, but leave the option bit off.
  if (d.uv && (replaced || d.firstStrip < 0)) itop |= kItopUvMatrix | (d.uvFromPosition ? kItopUvFromPosition : 0);
  const u32 packet = Scene::Physical(strip.mPacket.Get());
  const s32 count = d.materialCount ? d.materialCount : 1;
  const CpmMaterialEntry* entry = strip.mMaterial.Get();
  for (s32 k = 0; k < count; ++k) {
    s16 material = replaced ? d.firstStrip : (d.materialCount ? d.materials[k] : strip.mMaterialIndex);
    if (d.second) {
      // The strip's entry pointer gives its index in the model's material table: an entry at
      // entries + 3 takes second[3]. This overrides both the draw's materials and firstStrip. A
      // null entry or an index outside the table gives -1, and the pass is skipped.
      const std::ptrdiff_t index = entry ? entry - d.entries : -1;
      material = index >= 0 && index < static_cast<std::ptrdiff_t>(d.entryCount) ? d.second[index] : -1;
    }
    if (material < 0) continue;
    const u32 mips = d.allMips ? kAllMips : ModelMipMask(material, a, b);
    Scene::SubmitWithBlock(material, packet, d.block, BlockQwords(d), itop | mips << kModelItopMipShift);
    ++d.submitted;
  }
  // The projected passes keep the strip's clip and double-sided choices but are unlit, take their
  // coordinates from the positions and allow all mip levels.
  const u32 projected = (itop & ~kModelItopLit) | kItopUvMatrix | kItopUvFromPosition | kAllMips << kModelItopMipShift;
  // A block of the draw's 11 quadwords and a texture projection (taken after the base matrix,
  // since the packets hold positions before it), made at its first use.
  auto block = [&](u64*& slot, const f32 projection[4][4]) {
    if (!slot && (slot = Scene::Reserve(kPerDrawUvQwords * 16))) {
      // The matrix and light quadwords are copied from the main block, which the check at the top
      // has already built. The slot lives in the Draw, so later strips reuse it; it stays null
      // after a failed reservation, and the pass is then skipped.
      std::memcpy(slot, d.block, kPerDrawQwords * 16);
      f32 uv[4][4];
      Multiply(d.base, projection, uv);
      std::memcpy(reinterpret_cast<f32*>(slot) + kPerDrawQwords * 4, uv, 64);
    }
    return slot;
  };
  // The block call stands last so that space is reserved only once a strip really qualifies.
  if (d.reflection >= 0 && d.reflectionUv && TheModelGlobals().mReflectionScale > 0.0f && entry &&
      entry->mLayerOffset == 0 && entry->mWrap == 0 && block(d.reflectionBlock, d.reflectionUv)) {
    Scene::SubmitWithBlock(d.reflection, packet, d.reflectionBlock, kPerDrawUvQwords, projected);
    ++d.submitted;
  }
  // The track shadows falling on the object: the strip again in each shadow's material.
  for (u32 k = 0; k < d.shadowCount; ++k) {
    const ModelProjection& shadow = d.shadows[k];
    if (shadow.mMaterial < 0 || !block(d.shadowBlocks[k], shadow.mProjection)) continue;
    Scene::SubmitWithBlock(shadow.mMaterial, packet, d.shadowBlocks[k], kPerDrawUvQwords, projected);
    ++d.submitted;
  }
}

// Draws the level's main strips, or all of them with allStrips, testing each box on its own. The
// second bound in the loop keeps mMainStrips from running past the strip array.
void DrawLevel(Draw& d, const CpmLevel& level) {
  f32 a = 0, b = 0;
  const u32 strips = d.allStrips ? level.mStripCount : level.mMainStrips;
  for (u32 s = 0; s < strips && s < level.mStripCount; ++s) {
    const CpmStrip& strip = level.mStrips.Get()[s];
    if (d.skipClass >= 0 && static_cast<s32>(strip.mClass & kCpmClassMask) == d.skipClass) continue;
    u32 code = vu::vu0::kCrossing;
    if (d.state & (kModelStateAllStrips | kModelStateNoStripTest)) {
      // The code is ignored here, but the test still has to run: a and b set the strip's mip
      // range.
      BoxTest(strip.mMin, strip.mMax, &a, &b);
    } else {
      code = BoxTest(strip.mMin, strip.mMax, &a, &b);
      if (code == vu::vu0::kOutside) continue;
    }
    // First means index 0, not the first visible strip. If strip 0 is culled or skipped by class,
    // no other strip takes over its replacement material.
    SubmitStrip(d, strip, code, a, b, s == 0);
  }
}

// The common path of the draw entries: load VU0, pick parts and levels, cull, and submit. Returns
// 0 when the model is invalid or lacks the second materials asked for, and otherwise 1, even if
// everything was culled.
s32 Run(EngineModel* model, Draw& d) {
  if (!EngineModel::IsValid(model)) return 0;
  CpmModelHeader* h = model->Header();
  d.base = h->mBase;
  if (d.state & kModelStateSecondMaterials) {
    if (!model->mpSecondMaterials) return 0;
    d.second = model->mpSecondMaterials;
    d.entries = h->mMaterials.Get();
    d.entryCount = h->mMaterialCount;
  }
  // The base matrix goes before the caller's.
  Multiply(h->mBase, d.toScreen, d.combined);
  f32 cull[4][4];
  // Culling uses the clip matrix, while the block carries the screen matrix; both start from the
  // model's base matrix.
  Multiply(h->mBase, d.toClip, cull);
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  // One row to a quadword. This must come before the part loop, since each box test in it uses
  // this matrix.
  for (int r = 0; r < 4; ++r) std::memcpy(vu0.Data(vu::vu0::kMatrix + r).f, cull[r], 16);
  vu0.Data(vu::vu0::kLodOffset).f[0] = Scene::State().mCurrentLodOffset / 16.0f;

  for (u32 p = 0; p < h->mPartCount; ++p) {
    const CpmPart& part = h->mParts.Get()[p];
    // A part without levels must be left out here, because mLevelCount - 1 below would wrap
    // around.
    if (!part.mLevelCount) continue;
    if (d.onlyPart != kNoPart && p != d.onlyPart) continue;
    // The p < 32 check comes first because shifting a 32-bit mask by 32 or more is undefined.
    if (d.usePartMask && !(p < 32 && ((d.partMask >> p) & 1))) continue;
    if (d.partMasks && !(d.partMasks[p] & d.mask)) continue;
    u32 level = 0;
    switch (d.rule) {
      case LevelRule::kFirst:
        break;
      case LevelRule::kByDistance:
        level = EngineModel::ChooseLevel(model, part, d.view, d.world);
        break;
      case LevelRule::kFixed:
      case LevelRule::kBody:
        level = d.level < 0 ? 0u : static_cast<u32>(d.level);
        // Parts may have fewer levels than asked for: level 5 on a part with three becomes 2, its
        // last. Negative levels have already become 0.
        if (level > part.mLevelCount - 1) level = part.mLevelCount - 1;
        break;
    }
    const CpmLevel& l = part.mLevels.Get()[level];
    f32 a, b;
    // Drops a whole part before its strips are tested. The range is not used here, since each
    // strip's own test supplies it. With kModelStateAllStrips nothing is culled at either step.
    if (!(d.state & kModelStateAllStrips) && BoxTest(l.mMin, l.mMax, &a, &b) == vu::vu0::kOutside) continue;
    DrawLevel(d, l);
  }
  return 1;
}

void Common(Draw& d, const f32 toScreen[4][4], const f32 toClip[4][4], const f32 world[4][4], const RenderView* view,
            const LightSet* lights, u32 state) {
  d.toScreen = toScreen;
  d.toClip = toClip;
  d.world = world;
  d.view = view;
  d.lights = lights;
  d.state = state;
}

// The world matrix for entries that take none. Their level rules, kFirst and kFixed, do not read
// the world matrix or the view.
const f32 kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Draws level 0 of the selected parts unlit, double-sided and with all mips, once for each
// material. Count must not exceed the two slots of Draw::materials. A negative material drops only
// its own pass.
s32 Track(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], const u64* partMasks, u64 mask,
          const s16* materials, s32 count, u32 colour) {
  Draw d;
  Common(d, toScreen, toClip, kIdentity, nullptr, nullptr, 0);
  d.rule = LevelRule::kFirst;
  d.partMasks = partMasks;
  d.mask = mask;
  for (s32 k = 0; k < count; ++k) d.materials[k] = materials[k];
  d.materialCount = count;
  d.doubleSided = true;
  d.allMips = true;
  d.colour = colour;
  d.colourWord = true;
  return Run(model, d);
}

}  // namespace

s32 EngineModel::DrawWithMaterial(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], u64 mask,
                                  const u64* partMasks, s16 material, u32 colour) {
  return Track(model, toScreen, toClip, partMasks, mask, &material, 1, colour);
}

s32 EngineModel::DrawWithTwoMaterials(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], u64 mask,
                                      const u64* partMasks, s16 first, s16 second, u32 colour) {
  const s16 materials[2] = {first, second};
  return Track(model, toScreen, toClip, partMasks, mask, materials, 2, colour);
}

s32 EngineModel::DrawWithMaterialUnmasked(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                                          s16 material, u32 colour) {
  // Null part masks turn the visibility test off, so the all-ones mask has no effect.
  return Track(model, toScreen, toClip, nullptr, ~0ull, &material, 1, colour);
}

s32 EngineModel::DrawLod(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], const f32 world[4][4],
                         const RenderView* view, const LightSet* lights, u32 state) {
  Draw d;
  Common(d, toScreen, toClip, world, view, lights, state);
  d.rule = LevelRule::kByDistance;
  // The same state bit does two things: here it extends the range from the main strips to all of
  // them, and in Run and DrawLevel it turns culling off.
  d.allStrips = (state & kModelStateAllStrips) != 0;
  return Run(model, d);
}

s32 EngineModel::DrawLodInMaterial(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                                   const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                                   s16 material) {
  Draw d;
  Common(d, toScreen, toClip, world, view, lights, state);
  d.rule = LevelRule::kByDistance;
  d.materials[0] = material;
  // A negative material leaves the count at 0, which means the strips' own materials.
  d.materialCount = material >= 0 ? 1 : 0;
  return Run(model, d);
}

s32 EngineModel::DrawFixedLevel(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                                const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                                s32 level, u32 partMask, s16 material) {
  Draw d;
  Common(d, toScreen, toClip, world, view, lights, state);
  d.rule = LevelRule::kFixed;
  d.level = level;
  d.usePartMask = true;
  d.partMask = partMask;
  // No material given: the strips' own.
  d.materials[0] = material;
  d.materialCount = material >= 0 ? 1 : 0;
  d.doubleSided = true;
  d.allMips = true;
  return Run(model, d);
}

namespace {

// Draws all the body's parts at one shared level, so that they change detail together. The model
// must have seven parts unless kModelStateDrawSixParts is set.
s32 CarBody(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], const f32 world[4][4],
            const RenderView* view, const LightSet* lights, u32 state, u32 partMask, bool finer, s32 skipClass,
            s16 reflection, const f32 reflectionUv[4][4], const ModelProjection* shadows, u32 shadowCount) {
  // Run checks this too, but the header is read here before Run is reached.
  if (!EngineModel::IsValid(model)) return 0;
  const CpmModelHeader* h = model->Header();
  if (h->mPartCount != 7 && !(state & kModelStateDrawSixParts)) return 0;
  Draw d;
  Common(d, toScreen, toClip, world, view, lights, state);
  d.rule = LevelRule::kBody;
  // The part whose distance decides for the whole body: the seventh when there are seven, else the
  // first.
  const CpmPart& reference = h->mParts.Get()[h->mPartCount == 7 ? 6 : 0];
  s32 level = static_cast<s32>(EngineModel::ChooseLevel(model, reference, view, world));
  // One index lower, so 3 becomes 2; level 0 stays.
  if (finer && level > 0) --level;
  d.level = level;
  d.usePartMask = true;
  d.partMask = partMask;
  d.skipClass = skipClass;
  d.reflection = reflection;
  d.reflectionUv = reflectionUv;
  d.shadows = shadows;
  d.shadowCount = shadowCount;
  return Run(model, d);
}

}  // namespace

s32 EngineModel::DrawCarBody(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                             const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                             u32 partMask, bool finer, s32 skipClass, s16 reflection, const f32 reflectionUv[4][4]) {
  return CarBody(model, toScreen, toClip, world, view, lights, state, partMask, finer, skipClass, reflection,
                 reflectionUv, nullptr, 0);
}

s32 EngineModel::DrawCarBodyShadowed(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                                     const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                                     u32 partMask, bool finer, s32 skipClass, s16 reflection,
                                     const f32 reflectionUv[4][4], const ModelProjection* shadows, u32 shadowCount) {
  // Draw::shadowBlocks has kModelMaxShadows slots, so shadows beyond that number are left out.
  return CarBody(model, toScreen, toClip, world, view, lights, state, partMask, finer, skipClass, reflection,
                 reflectionUv, shadows, shadowCount < kModelMaxShadows ? shadowCount : kModelMaxShadows);
}

s32 EngineModel::DrawDepthOnly(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                               const f32 world[4][4], const RenderView* view, u32 state, s32 skipClass) {
  Draw d;
  Common(d, toScreen, toClip, world, view, nullptr, state);
  d.rule = LevelRule::kByDistance;
  // One material replaces all the strips' own, and with no light set the lit option stays off.
  d.materials[0] = TheModelGlobals().mDepthOnly;
  d.materialCount = 1;
  d.skipClass = skipClass;
  return Run(model, d);
}

s32 EngineModel::DrawTrackLit(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], u64 mask,
                              const u64* partMasks, const LightSet* lights) {
  Draw d;
  Common(d, toScreen, toClip, kIdentity, nullptr, lights, 0);
  d.rule = LevelRule::kFirst;
  d.partMasks = partMasks;
  d.mask = mask;
  return Run(model, d);
}

s32 EngineModel::DrawWithMaterialProjected(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                                           u64 mask, const u64* partMasks, s16 material, const f32 projection[4][4],
                                           s32 skipClass) {
  Draw d;
  d.skipClass = skipClass;
  Common(d, toScreen, toClip, kIdentity, nullptr, nullptr, 0);
  d.rule = LevelRule::kFirst;
  d.partMasks = partMasks;
  d.mask = mask;
  d.materials[0] = material;
  d.materialCount = 1;
  d.doubleSided = true;
  d.allMips = true;
  d.uv = projection;
  // Without a projection both texture options stay off and the block keeps its 11 quadwords.
  d.uvFromPosition = projection != nullptr;
  return Run(model, d);
}

s32 EngineModel::DrawPartLevel(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4],
                               const LightSet* lights, u32 part, s32 level, s16 firstStrip,
                               const f32 firstStripUv[4][4]) {
  // The part is checked before the draw is set up. This also turns away kNoPart, which Run would
  // take as every part.
  if (!IsValid(model) || part >= model->Header()->mPartCount) return 0;
  Draw d;
  Common(d, toScreen, toClip, kIdentity, nullptr, lights, 0);
  d.rule = LevelRule::kFixed;
  d.level = level;
  d.onlyPart = part;
  d.firstStrip = firstStrip;
  // The transform is dropped when no first strip is given, because SubmitStrip would otherwise
  // apply it to every strip.
  d.uv = firstStrip >= 0 ? firstStripUv : nullptr;
  return Run(model, d);
}

s32 EngineModel::DrawPartProjected(EngineModel* model, const f32 toScreen[4][4], const f32 toClip[4][4], u32 part,
                                   s32 level, s16 material, const f32 projection[4][4]) {
  if (!IsValid(model) || part >= model->Header()->mPartCount) return 0;
  Draw d;
  Common(d, toScreen, toClip, kIdentity, nullptr, nullptr, 0);
  d.rule = LevelRule::kFixed;
  d.level = level;
  d.onlyPart = part;
  d.materials[0] = material;
  d.materialCount = 1;
  d.allMips = true;
  d.uv = projection;
  d.uvFromPosition = true;
  return Run(model, d);
}
