/*
 * Turns texture registers, palettes and pixels in GS memory into filtered RGBA32 colours.
 * SampleTexture chooses the level or levels and hands each to SampleLevel, which gathers one or
 * four texels through Fetch; Fetch wraps the coordinates, reads the raw pixel and expands it by
 * format. Indexed formats take their colours from the ClutBuffer, not from memory, so the palette
 * has to be loaded before such a texture is sampled.
 */
#include "platform/gs/gs_texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/gs/gs_registers.h"

namespace gs {

namespace {

bool IsEightBitIndex(u32 psm) { return psm == psm::kT8 || psm == psm::kT8H; }

// CSM1 keeps the 256 entries of an 8-bit palette with bits 3 and 4 of the index swapped.
u32 Csm1Position(u32 entry) { return (entry & ~0x18u) | ((entry & 0x08) << 1) | ((entry & 0x10) >> 1); }

inline u32 Channel(u32 c, u32 shift) { return (c >> shift) & 0xFF; }
inline u32 Pack(u32 r, u32 g, u32 b, u32 a) { return r | (g << 8) | (b << 16) | (a << 24); }

}  // namespace

// One counter serves all buffers, so separately filled buffers never get the same number; the
// atomic increment keeps that true across threads.
u64 ClutBuffer::NextVersion() {
  static std::atomic<u64> sVersions{0};
  return ++sVersions;
}

void ClutBuffer::Clear() {
  std::memset(mHalves, 0, sizeof(mHalves));
  mVersion = NextVersion();
}

void ClutBuffer::Load(const GsMemory& memory, u32 cbp, u32 cpsm, u32 texPsm, u32 csa) {
  // A load of the entries the buffer already holds keeps its version: the palettes expanded and
  // the textures copied through it stay good (many primitives load the same palette each).
  u16 before[512];
  std::memcpy(before, mHalves, sizeof mHalves);
  // CLUT rectangles are addressed as a buffer one page (64 pixels) wide.
  const bool wide = (cpsm == psm::kCt32 || cpsm == psm::kCt24);
  // Eight-bit textures fill from slot 0 whatever csa says. Entry 8 has position 16, so it is read
  // from x 0, y 1.
  if (IsEightBitIndex(texPsm)) {
    for (u32 e = 0; e < 256; ++e) {
      u32 p = Csm1Position(e);
      u32 v = memory.ReadPixel(cpsm, cbp, 1, p & 15, p >> 4);
      mHalves[e] = u16(v);
      if (wide) mHalves[e + 256] = u16(v >> 16);
    }
  } else {
    // A wide palette keeps its high halves 256 slots up, so only 16 bases fit: csa 15 fills slots
    // 240 to 255 and 496 to 511.
    u32 base = wide ? (csa & 15) * 16 : (csa & 31) * 16;
    for (u32 e = 0; e < 16; ++e) {
      u32 v = memory.ReadPixel(cpsm, cbp, 1, e & 7, e >> 3);
      mHalves[(base + e) & 511] = u16(v);
      if (wide) mHalves[(base + e + 256) & 511] = u16(v >> 16);
    }
  }
  if (std::memcmp(before, mHalves, sizeof mHalves) != 0) mVersion = NextVersion();
}

u32 Expand16(u32 c, u32 ta0, u32 ta1, bool aem) {
  // Five bits become eight by a plain shift, so 31 gives 248. The black test is reached only with
  // the top bit clear: 0x8000 takes ta1 even under aem.
  u32 r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
  u32 a = (c & 0x8000) ? ta1 : ((aem && (c & 0x7FFF) == 0) ? 0 : ta0);
  return Pack(r, g, b, a);
}

u32 Expand24(u32 c, u32 ta0, bool aem) {
  c &= 0xFFFFFF;
  return c | ((aem && c == 0) ? 0 : ta0) << 24;
}

u32 ClutBuffer::Entry(u32 index, u32 cpsm, u32 csa, bool eightBit, u32 ta0, u32 ta1, bool aem) const {
  if (cpsm == psm::kCt32 || cpsm == psm::kCt24) {
    // The slot is at most 255, so slot + 256 stays inside the buffer. Both halves return as
    // stored, without ta0, ta1 or aem.
    u32 slot = eightBit ? (index & 255) : ((csa & 15) * 16 + (index & 15));
    return u32(mHalves[slot]) | u32(mHalves[slot + 256]) << 16;
  }
  u32 slot = eightBit ? (index & 255) : (((csa & 31) * 16 + (index & 15)) & 511);
  return Expand16(mHalves[slot], ta0, ta1, aem);
}

TextureUnit TextureUnit::FromRegisters(u64 tex0, u64 tex1, u64 miptbp1, u64 miptbp2, u64 clamp, u64 texa) {
  TextureUnit t;
  t.tbp[0] = u32(Bits(tex0, 0, 14));
  t.tbw[0] = u32(Bits(tex0, 14, 6));
  t.psm = u32(Bits(tex0, 20, 6));
  t.tw = std::min<u32>(u32(Bits(tex0, 26, 4)), 10);
  t.th = std::min<u32>(u32(Bits(tex0, 30, 4)), 10);
  t.tcc = Bits(tex0, 34, 1);
  t.tfx = static_cast<TexFunction>(Bits(tex0, 35, 2));
  t.cpsm = u32(Bits(tex0, 51, 4));
  t.csa = u32(Bits(tex0, 56, 5));
  // Each level takes 20 bits, 14 of base and 6 of width: miptbp1 fills levels 1 to 3, miptbp2
  // levels 4 to 6.
  for (int i = 0; i < 3; ++i) {
    t.tbp[1 + i] = u32(Bits(miptbp1, 20 * i, 14));
    t.tbw[1 + i] = u32(Bits(miptbp1, 20 * i + 14, 6));
    t.tbp[4 + i] = u32(Bits(miptbp2, 20 * i, 14));
    t.tbw[4 + i] = u32(Bits(miptbp2, 20 * i + 14, 6));
  }
  t.wms = static_cast<Wrap>(Bits(clamp, 0, 2));
  t.wmt = static_cast<Wrap>(Bits(clamp, 2, 2));
  t.ta0 = u32(Bits(texa, 0, 8));
  t.aem = Bits(texa, 15, 1);
  t.ta1 = u32(Bits(texa, 32, 8));
  t.lcm = Bits(tex1, 0, 1);
  // Capped because tbp and tbw have seven entries; a field value of 7 would index past them.
  t.mxl = std::min<u32>(u32(Bits(tex1, 2, 3)), 6);
  t.mmag = Bits(tex1, 5, 1);
  u32 mmin = u32(Bits(tex1, 6, 3));
  t.mmin = static_cast<Filter>(mmin > 5 ? 1 : mmin);  // 6 and 7 are not defined; taken as linear
  t.l = u32(Bits(tex1, 19, 2));
  s32 k = s32(Bits(tex1, 32, 12));
  // Sign-extends the 12-bit field, which counts sixteenths: 0xFF0 becomes -16, so k is -1.0.
  if (k & 0x800) k -= 0x1000;
  t.k = float(k) / 16.0f;
  return t;
}

float TextureLod(const TextureUnit& unit, float q) {
  if (unit.lcm) return unit.k;
  float aq = std::fabs(q);
  // Keeps the reciprocal finite for q = 0. A NaN passes this test and comes out as a NaN level,
  // which SampleTexture handles.
  if (aq < 1e-30f) aq = 1e-30f;
  return std::log2(1.0f / aq) * float(1u << unit.l) + unit.k;
}

namespace {

inline __attribute__((always_inline)) s32 WrapCoord(s32 c, u32 log2Size, Wrap mode) {
  s32 size = s32(1) << log2Size;
  // The mask also wraps negative coordinates: with size 8, -1 becomes 7.
  if (mode == Wrap::kRepeat || mode == Wrap::kRegionRepeat) return c & (size - 1);
  return std::clamp(c, 0, size - 1);
}

}  // namespace

namespace {

inline __attribute__((always_inline)) u32 Fetch(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit,
                                                u32 level, s32 iu, s32 iv) {
  // Each side halves per level but stops at one texel: tw 3 at level 5 gives size 1.
  u32 lw = unit.tw > level ? unit.tw - level : 0;
  u32 lh = unit.th > level ? unit.th - level : 0;
  u32 x = u32(WrapCoord(iu, lw, unit.wms));
  u32 y = u32(WrapCoord(iv, lh, unit.wmt));
  u32 bp = unit.tbp[level], bw = unit.tbw[level];
  if (unit.psm == psm::kCt32) return LoadWord(memory.Data(), Address32(bp, bw, x, y));
  u32 raw = memory.ReadPixel(unit.psm, bp, bw, x, y);
  switch (unit.psm) {
    case psm::kCt32:
    case psm::kZ32:
      return raw;
    case psm::kCt24:
    case psm::kZ24:
      return Expand24(raw, unit.ta0, unit.aem);
    case psm::kCt16:
    case psm::kCt16S:
    case psm::kZ16:
    case psm::kZ16S:
      return Expand16(raw, unit.ta0, unit.ta1, unit.aem);
    case psm::kT8:
    case psm::kT8H:
      return clut.Entry(raw, unit.cpsm, unit.csa, true, unit.ta0, unit.ta1, unit.aem);
    case psm::kT4:
    case psm::kT4HL:
    case psm::kT4HH:
      return clut.Entry(raw, unit.cpsm, unit.csa, false, unit.ta0, unit.ta1, unit.aem);
    default:
      return 0;
  }
}

}  // namespace

u32 FetchTexel(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, u32 level, s32 iu, s32 iv) {
  return Fetch(memory, clut, unit, level, iu, iv);
}

u32 SampleLevel(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, u32 level, s32 u16, s32 v16,
                bool bilinear) {
  if (!bilinear) return Fetch(memory, clut, unit, level, u16 >> 4, v16 >> 4);
  // The low four bits after the half-texel shift weigh the next texel: u16 = 24 gives 16, texel 1
  // alone, while u16 = 16 gives 8, an even mix of texels 0 and 1. Fetch wraps each neighbour by
  // itself, so a repeating edge blends with the opposite side.
  s32 uu = TexelCentre(u16), vv = TexelCentre(v16);
  s32 iu = uu >> 4, iv = vv >> 4;
  u32 fu = u32(uu & 15), fv = u32(vv & 15);
  u32 c00 = Fetch(memory, clut, unit, level, iu, iv);
  u32 c10 = Fetch(memory, clut, unit, level, iu + 1, iv);
  u32 c01 = Fetch(memory, clut, unit, level, iu, iv + 1);
  u32 c11 = Fetch(memory, clut, unit, level, iu + 1, iv + 1);
  // The weights sum to 256, so the shift by 8 brings each channel back to 0..255 and nothing
  // spills into the next byte.
  u32 w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  u32 out = 0;
  for (u32 shift = 0; shift < 32; shift += 8) {
    u32 c = (Channel(c00, shift) * w00 + Channel(c10, shift) * w10 + Channel(c01, shift) * w01 +
             Channel(c11, shift) * w11) >>
            8;
    out |= c << shift;
  }
  return out;
}

u32 SampleTexture(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, s32 u16, s32 v16,
                  float lod) {
  // Level 0 alone serves these cases. With mxl 0 a mipmapped filter still decides between nearest
  // and linear inside the level.
  if (lod <= 0.0f || unit.mxl == 0 || unit.mmin == Filter::kNearest || unit.mmin == Filter::kLinear) {
    bool linear = lod <= 0.0f ? unit.mmag
                              : (unit.mmin == Filter::kLinear || unit.mmin == Filter::kLinearMipNearest ||
                                 unit.mmin == Filter::kLinearMipLinear);
    return SampleLevel(memory, clut, unit, 0, u16, v16, linear);
  }
  // Has to come before the conversions to u32 below, which are undefined for NaN and out-of-range
  // values.
  if (!(lod < 8.0f)) lod = 8.0f;  // beyond the last level (and NaN): the last level
  bool linear = unit.mmin == Filter::kLinearMipNearest || unit.mmin == Filter::kLinearMipLinear;
  bool mipLinear = unit.mmin == Filter::kNearestMipLinear || unit.mmin == Filter::kLinearMipLinear;
  if (!mipLinear) {
    // Rounds to the nearest level, 1.4 to 1 and 1.5 to 2; the shifts then scale level-0
    // coordinates to it.
    u32 level = std::min<u32>(u32(lod + 0.5f), unit.mxl);
    return SampleLevel(memory, clut, unit, level, u16 >> level, v16 >> level, linear);
  }
  u32 l0 = u32(lod);
  // Stopping at the last level keeps the l0 + 1 below within mxl.
  if (l0 >= unit.mxl) return SampleLevel(memory, clut, unit, unit.mxl, u16 >> unit.mxl, v16 >> unit.mxl, linear);
  u32 f = u32((lod - float(l0)) * 16.0f);  // 4-bit weight between the two levels
  u32 a = SampleLevel(memory, clut, unit, l0, u16 >> l0, v16 >> l0, linear);
  u32 b = SampleLevel(memory, clut, unit, l0 + 1, u16 >> (l0 + 1), v16 >> (l0 + 1), linear);
  u32 out = 0;
  // For lod 1.25, f is 4: level 1 counts 12 sixteenths and level 2 counts 4.
  for (u32 shift = 0; shift < 32; shift += 8)
    out |= ((Channel(a, shift) * (16 - f) + Channel(b, shift) * f) >> 4) << shift;
  return out;
}

}  // namespace gs
