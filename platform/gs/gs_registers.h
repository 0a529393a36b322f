// GS register addresses and their bit fields.
//
// Drawing registers are 64-bit values written through the GIF by address (0x00..0x62).
// Privileged registers are memory-mapped at 0x12000000 on the console; here they are reached by
// their console addresses through gs::GsWritePrivileged / GsReadPrivileged (gs.h).
// Field helpers take a raw register value and return one field, so the rest of the unit never
// hand-codes a shift; fields that hold a code have an enum below, and the value builders take it.
#pragma once

#include "platform/ee/types.h"

namespace gs {

namespace reg {
constexpr u8 kPrim = 0x00, kRgbaq = 0x01, kSt = 0x02, kUv = 0x03, kXyzf2 = 0x04, kXyz2 = 0x05, kTex0_1 = 0x06,
             kTex0_2 = 0x07, kClamp1 = 0x08, kClamp2 = 0x09, kFog = 0x0A, kXyzf3 = 0x0C, kXyz3 = 0x0D, kTex1_1 = 0x14,
             kTex1_2 = 0x15, kTex2_1 = 0x16, kTex2_2 = 0x17, kXyoffset1 = 0x18, kXyoffset2 = 0x19, kPrmodecont = 0x1A,
             kPrmode = 0x1B, kTexclut = 0x1C, kScanmsk = 0x22, kMiptbp1_1 = 0x34, kMiptbp1_2 = 0x35, kMiptbp2_1 = 0x36,
             kMiptbp2_2 = 0x37, kTexa = 0x3B, kFogcol = 0x3D, kTexflush = 0x3F, kScissor1 = 0x40, kScissor2 = 0x41,
             kAlpha1 = 0x42, kAlpha2 = 0x43, kDimx = 0x44, kDthe = 0x45, kColclamp = 0x46, kTest1 = 0x47, kTest2 = 0x48,
             kPabe = 0x49, kFba1 = 0x4A, kFba2 = 0x4B, kFrame1 = 0x4C, kFrame2 = 0x4D, kZbuf1 = 0x4E, kZbuf2 = 0x4F,
             kBitbltbuf = 0x50, kTrxpos = 0x51, kTrxreg = 0x52, kTrxdir = 0x53, kHwreg = 0x54, kSignal = 0x60,
             kFinish = 0x61, kLabel = 0x62;
constexpr u32 kCount = 0x63;
}  // namespace reg

// Privileged registers, by console address.
namespace priv {
constexpr u32 kPmode = 0x12000000, kSmode1 = 0x12000010, kSmode2 = 0x12000020, kSrfsh = 0x12000030,
              kSynch1 = 0x12000040, kSynch2 = 0x12000050, kSyncv = 0x12000060, kDispfb1 = 0x12000070,
              kDisplay1 = 0x12000080, kDispfb2 = 0x12000090, kDisplay2 = 0x120000A0, kExtbuf = 0x120000B0,
              kExtdata = 0x120000C0, kExtwrite = 0x120000D0, kBgcolor = 0x120000E0, kCsr = 0x12001000,
              kImr = 0x12001010, kBusdir = 0x12001040, kSiglblid = 0x12001080;
}  // namespace priv

// CSR bits. Events 0-4 are set by the GS and cleared by writing 1 to them.
namespace csr {
constexpr u64 kSignal = 1u << 0, kFinish = 1u << 1, kHsint = 1u << 2, kVsint = 1u << 3, kEdwint = 1u << 4,
              kFlush = 1u << 8, kReset = 1u << 9, kNfield = 1u << 12, kField = 1u << 13, kEvents = 0x1F;
}  // namespace csr

// Primitive types of PRIM bits 0-2.
enum class PrimType : u8 { kPoint = 0, kLine, kLineStrip, kTriangle, kTriangleStrip, kTriangleFan, kSprite, kInvalid };

// PRIM (and PRMODE) attribute bits, for packets that put a primitive word together.
namespace prim {
constexpr u64 kIip = 1u << 3, kTme = 1u << 4, kFge = 1u << 5, kAbe = 1u << 6, kAa1 = 1u << 7, kFst = 1u << 8,
              kCtxt = 1u << 9, kFix = 1u << 10;
}  // namespace prim

// Coded fields. A decoded field always holds one of its enum's values.
// TEST.ATST: the alpha test.
enum class AlphaTest : u8 { kNever = 0, kAlways, kLess, kLequal, kEqual, kGequal, kGreater, kNotequal };
// TEST.AFAIL: what a pixel that fails the alpha test still writes.
enum class AlphaFail : u8 { kKeep = 0, kFrameOnly, kZOnly, kRgbOnly };
// TEST.ZTST: the depth test.
enum class DepthTest : u8 { kNever = 0, kAlways, kGequal, kGreater };
// TEX0.TFX: the texture function.
enum class TexFunction : u8 { kModulate = 0, kDecal, kHighlight, kHighlight2 };
// TEX0.CLD: when a write of TEX0 loads the CLUT buffer (6 and 7 never do).
enum class ClutLoad : u8 {
  kNone = 0,
  kLoad,           // always
  kLoadSaveCbp0,   // always, keeping CBP in CBP0
  kLoadSaveCbp1,   // always, keeping CBP in CBP1
  kLoadIfNotCbp0,  // when CBP differs from CBP0, then CBP0 = CBP
  kLoadIfNotCbp1,  // when CBP differs from CBP1, then CBP1 = CBP
  kUndefined6,
  kUndefined7,
};
// CLAMP.WMS and WMT (the two region modes are not modelled and act as clamp and repeat).
enum class Wrap : u8 { kRepeat = 0, kClamp = 1, kRegionClamp = 2, kRegionRepeat = 3 };
// TEX1.MMIN (MMAG takes the first two; 6 and 7 are undefined and read as linear).
enum class Filter : u8 {
  kNearest = 0,
  kLinear = 1,
  kNearestMipNearest = 2,
  kNearestMipLinear = 3,
  kLinearMipNearest = 4,
  kLinearMipLinear = 5
};
// ALPHA.A, B and D: a colour input of (A - B) x C / 128 + D. Reserved 3 reads as 0.
enum class BlendColour : u8 { kSource = 0, kDest, kZero, kReserved };
// ALPHA.C: the alpha of the blend. Reserved 3 reads as 0.
enum class BlendAlpha : u8 { kSource = 0, kDest, kFix, kReserved };
// TRXDIR: the direction of a transfer; writing it starts one (kNone: none runs).
enum class TransferDir : u8 { kHostToLocal = 0, kLocalToHost, kLocalToLocal, kNone };
// TRXPOS.DIR: the corner a local-to-local copy starts from, so an overlapping move reads first.
enum class TransmitOrder : u8 { kFromUpperLeft = 0, kFromLowerLeft, kFromUpperRight, kFromLowerRight };

constexpr u64 Bits(u64 value, u32 first, u32 count) { return (value >> first) & ((u64{1} << count) - 1); }

// PRIM / PRMODE attribute bits (PRMODE keeps them at the same positions).
struct PrimAttr {
  PrimType type = PrimType::kPoint;
  bool iip = false, tme = false, fge = false, abe = false, aa1 = false, fst = false, ctxt = false, fix = false;
};
inline PrimAttr DecodePrimAttr(u64 v) {
  PrimAttr a;
  a.type = static_cast<PrimType>(Bits(v, 0, 3));
  a.iip = Bits(v, 3, 1);
  a.tme = Bits(v, 4, 1);
  a.fge = Bits(v, 5, 1);
  a.abe = Bits(v, 6, 1);
  a.aa1 = Bits(v, 7, 1);
  a.fst = Bits(v, 8, 1);
  a.ctxt = Bits(v, 9, 1);
  a.fix = Bits(v, 10, 1);
  return a;
}

// Value builders for packet writers and tests (every field in register units).
constexpr u64 MakePrim(PrimType type, bool iip, bool tme, bool fge, bool abe, bool aa1, bool fst, bool ctxt,
                       bool fix = false) {
  return u64(type) | u64(iip) << 3 | u64(tme) << 4 | u64(fge) << 5 | u64(abe) << 6 | u64(aa1) << 7 | u64(fst) << 8 |
         u64(ctxt) << 9 | u64(fix) << 10;
}
u64 MakeRgbaq(u32 r, u32 g, u32 b, u32 a, float q = 1.0f);
u64 MakeSt(float s, float t);
constexpr u64 MakeUv(u32 u, u32 v) { return u64(u & 0x3FFF) | u64(v & 0x3FFF) << 16; }
constexpr u64 MakeXyz(u32 x, u32 y, u32 z) { return u64(x & 0xFFFF) | u64(y & 0xFFFF) << 16 | u64(z) << 32; }
constexpr u64 MakeXyzf(u32 x, u32 y, u32 z, u32 f) {
  return u64(x & 0xFFFF) | u64(y & 0xFFFF) << 16 | u64(z & 0xFFFFFF) << 32 | u64(f & 0xFF) << 56;
}
constexpr u64 MakeTex0(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, bool tcc, TexFunction tfx, u32 cbp = 0, u32 cpsm = 0,
                       u32 csm = 0, u32 csa = 0, ClutLoad cld = ClutLoad::kNone) {
  return u64(tbp & 0x3FFF) | u64(tbw & 0x3F) << 14 | u64(psm & 0x3F) << 20 | u64(tw & 0xF) << 26 | u64(th & 0xF) << 30 |
         u64(tcc) << 34 | u64(u32(tfx) & 3) << 35 | u64(cbp & 0x3FFF) << 37 | u64(cpsm & 0xF) << 51 |
         u64(csm & 1) << 55 | u64(csa & 0x1F) << 56 | u64(u32(cld) & 7) << 61;
}
// K in 1/16 of a level (signed, 12 bits).
// mmag: true for a linear magnification filter.
constexpr u64 MakeTex1(bool lcm, u32 mxl, bool mmag, Filter mmin, bool mtba, u32 l, s32 k) {
  return u64(lcm) | u64(mxl & 7) << 2 | u64(mmag) << 5 | u64(u32(mmin) & 7) << 6 | u64(mtba) << 9 | u64(l & 3) << 19 |
         u64(u32(k) & 0xFFF) << 32;
}
constexpr u64 MakeClamp(Wrap wms, Wrap wmt, u32 minu = 0, u32 maxu = 0, u32 minv = 0, u32 maxv = 0) {
  return u64(u32(wms) & 3) | u64(u32(wmt) & 3) << 2 | u64(minu & 0x3FF) << 4 | u64(maxu & 0x3FF) << 14 |
         u64(minv & 0x3FF) << 24 | u64(maxv & 0x3FF) << 34;
}
constexpr u64 MakeXyoffset(u32 ofx, u32 ofy) { return u64(ofx & 0xFFFF) | u64(ofy & 0xFFFF) << 32; }
constexpr u64 MakeScissor(u32 x0, u32 x1, u32 y0, u32 y1) {
  return u64(x0 & 0x7FF) | u64(x1 & 0x7FF) << 16 | u64(y0 & 0x7FF) << 32 | u64(y1 & 0x7FF) << 48;
}
// (a - b) x c / 128 + d.
constexpr u64 MakeAlpha(BlendColour a, BlendColour b, BlendAlpha c, BlendColour d, u32 fix) {
  return u64(u32(a) & 3) | u64(u32(b) & 3) << 2 | u64(u32(c) & 3) << 4 | u64(u32(d) & 3) << 6 | u64(fix & 0xFF) << 32;
}
constexpr u64 MakeTest(bool ate, AlphaTest atst, u32 aref, AlphaFail afail, bool date, bool datm, bool zte,
                       DepthTest ztst) {
  return u64(ate) | u64(u32(atst) & 7) << 1 | u64(aref & 0xFF) << 4 | u64(u32(afail) & 3) << 12 | u64(date) << 14 |
         u64(datm) << 15 | u64(zte) << 16 | u64(u32(ztst) & 3) << 17;
}
constexpr u64 MakeFrame(u32 fbp, u32 fbw, u32 psm, u32 fbmsk) {
  return u64(fbp & 0x1FF) | u64(fbw & 0x3F) << 16 | u64(psm & 0x3F) << 24 | u64(fbmsk) << 32;
}
// psm: a Z format (psm::kZ32 ...); the register keeps its low four bits.
constexpr u64 MakeZbuf(u32 zbp, u32 psm, bool zmsk) {
  return u64(zbp & 0x1FF) | u64(psm & 0xF) << 24 | u64(zmsk) << 32;
}
constexpr u64 MakeTexa(u32 ta0, bool aem, u32 ta1) { return u64(ta0 & 0xFF) | u64(aem) << 15 | u64(ta1 & 0xFF) << 32; }
constexpr u64 MakeMiptbp(u32 bp1, u32 bw1, u32 bp2, u32 bw2, u32 bp3, u32 bw3) {
  return u64(bp1 & 0x3FFF) | u64(bw1 & 0x3F) << 14 | u64(bp2 & 0x3FFF) << 20 | u64(bw2 & 0x3F) << 34 |
         u64(bp3 & 0x3FFF) << 40 | u64(bw3 & 0x3F) << 54;
}
constexpr u64 MakeBitbltbuf(u32 sbp, u32 sbw, u32 spsm, u32 dbp, u32 dbw, u32 dpsm) {
  return u64(sbp & 0x3FFF) | u64(sbw & 0x3F) << 16 | u64(spsm & 0x3F) << 24 | u64(dbp & 0x3FFF) << 32 |
         u64(dbw & 0x3F) << 48 | u64(dpsm & 0x3F) << 56;
}
constexpr u64 MakeTrxpos(u32 ssax, u32 ssay, u32 dsax, u32 dsay, TransmitOrder dir = TransmitOrder::kFromUpperLeft) {
  return u64(ssax & 0x7FF) | u64(ssay & 0x7FF) << 16 | u64(dsax & 0x7FF) << 32 | u64(dsay & 0x7FF) << 48 |
         u64(u32(dir) & 3) << 59;
}
constexpr u64 MakeTrxreg(u32 rrw, u32 rrh) { return u64(rrw & 0xFFF) | u64(rrh & 0xFFF) << 32; }
constexpr u64 MakeTrxdir(TransferDir dir) { return u64(dir) & 3; }

// Privileged register values.
// SMODE1's colour-system field (CMOD): the television standard the encoder sends.
constexpr u32 kCmodNtsc = 2, kCmodPal = 3;
constexpr u64 MakeSmode1Standard(u32 cmod) { return u64(cmod & 3) << 13; }
constexpr u64 MakeSmode2(bool interlace, bool frameMode) { return u64(interlace) | u64(frameMode) << 1; }
constexpr u64 MakePmode(bool en1, bool en2, u32 crtmd, bool mmod, bool amod, bool slbg, u32 alp) {
  return u64(en1) | u64(en2) << 1 | u64(crtmd & 7) << 2 | u64(mmod) << 5 | u64(amod) << 6 | u64(slbg) << 7 |
         u64(alp & 0xFF) << 8;
}
constexpr u64 MakeDispfb(u32 fbp, u32 fbw, u32 psm, u32 dbx, u32 dby) {
  return u64(fbp & 0x1FF) | u64(fbw & 0x3F) << 9 | u64(psm & 0x1F) << 15 | u64(dbx & 0x7FF) << 32 |
         u64(dby & 0x7FF) << 43;
}
constexpr u64 MakeDisplay(u32 dx, u32 dy, u32 magh, u32 magv, u32 dw, u32 dh) {
  return u64(dx & 0xFFF) | u64(dy & 0x7FF) << 12 | u64(magh & 0xF) << 23 | u64(magv & 3) << 27 | u64(dw & 0xFFF) << 32 |
         u64(dh & 0x7FF) << 44;
}

}  // namespace gs
