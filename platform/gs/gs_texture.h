// Texture sampling and the CLUT buffer.
//
// The CLUT buffer is the GS's internal 1 KB palette store: 512 halfwords. A 16-bit entry i sits at
// halfword i; a 32-bit entry i keeps its low half at i and its high half at i + 256, so 32- and
// 16-bit palettes share it the way the hardware splits them. Only the CSM1 storage mode is
// modelled (the game uses no other): an 8-bit texture's 256 entries come from a 16x16 rectangle
// whose entry order swaps bits 3 and 4 of the index; a 4-bit texture's 16 entries come from an 8x2
// rectangle and are placed at CSA x 16.
//
// A TextureUnit is the decoded texture state of one primitive: TEX0, TEX1, MIPTBP1/2, CLAMP and
// TEXA of the primitive's context, taken once when the primitive is drawn.
#pragma once

#include "platform/ee/types.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_registers.h"

namespace gs {

class ClutBuffer {
 public:
  ClutBuffer() : mVersion(NextVersion()) {}
  // Loads from memory as TEX0's CLD asks (CSM1): `texPsm` decides 256 or 16 entries.
  void Load(const GsMemory& memory, u32 cbp, u32 cpsm, u32 texPsm, u32 csa);
  // Palette entry as a 32-bit RGBA value; 16-bit palettes are expanded with TEXA.
  u32 Entry(u32 index, u32 cpsm, u32 csa, bool eightBit, u32 ta0, u32 ta1, bool aem) const;
  u16 Half(u32 i) const { return mHalves[i & 511]; }
  void Clear();
  // Changes with every Clear and every Load that changes an entry, and no two buffers share one
  // but by copying: equal versions mean equal contents (the rasterizer keeps expanded palettes and
  // copies of textures by it).
  u64 Version() const { return mVersion; }

 private:
  static u64 NextVersion();
  u16 mHalves[512] = {};
  u64 mVersion;
};

// 16-bit colour (A1B5G5R5) to RGBA32 by TEXA: A = TA1 when the top bit is set, else TA0, and 0
// when AEM is set and the colour is black.
u32 Expand16(u32 c16, u32 ta0, u32 ta1, bool aem);
// 24-bit colour to RGBA32 by TEXA: A = TA0, or 0 for black under AEM.
u32 Expand24(u32 c24, u32 ta0, bool aem);

struct TextureUnit {
  u32 psm = 0;
  u32 tbp[7] = {};
  u32 tbw[7] = {};
  u32 tw = 0, th = 0;  // log2 size of level 0
  bool tcc = false;
  TexFunction tfx = TexFunction::kModulate;
  u32 cpsm = 0, csa = 0;
  u32 ta0 = 0, ta1 = 0x80;
  bool aem = false;
  Wrap wms = Wrap::kRepeat, wmt = Wrap::kRepeat;
  bool lcm = false;
  u32 mxl = 0;
  bool mmag = false;
  Filter mmin = Filter::kNearest;
  u32 l = 0;
  float k = 0.0f;  // in levels

  // Decodes the registers of one context.
  static TextureUnit FromRegisters(u64 tex0, u64 tex1, u64 miptbp1, u64 miptbp2, u64 clamp, u64 texa);
};

// A coordinate in 1/16 texel moved by half a texel for bilinear filtering (texel centres at +0.5),
// wrapping as two's complement: the coordinate of a NaN S/T/Q is INT32_MIN, and a signed overflow
// there would be undefined.
inline s32 TexelCentre(s32 c16) { return s32(u32(c16) - 8u); }

// Level of detail by the GS formula: LCM 0: (log2(1/|q|) << L) + K, LCM 1: K.
float TextureLod(const TextureUnit& unit, float q);

// One texel of a level at integer texel coordinates (wrapped or clamped first), as RGBA32.
u32 FetchTexel(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, u32 level, s32 iu, s32 iv);

// Samples a level at texel coordinates in 1/16 texel (10.4 of level 0, already scaled to the
// level): nearest takes the texel holding the point; bilinear blends the four texels around it,
// sampling at texel centres, with 4-bit weights and truncation.
u32 SampleLevel(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, u32 level, s32 u16, s32 v16,
                bool bilinear);

// The whole texture stage: chooses magnification or minification by `lod`, the level or levels
// by the filter, and blends between levels for the *_MIP_LINEAR filters. u16/v16 are level-0
// coordinates in 1/16 texel.
u32 SampleTexture(const GsMemory& memory, const ClutBuffer& clut, const TextureUnit& unit, s32 u16, s32 v16, float lod);

}  // namespace gs
