#include "platform/gs/gs_rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gs/gs.h"
#include "platform/gs/gs_span.h"

namespace gs {

namespace {

// Copies of indexed textures (Rasterizer::KeepTextureCopies), and how many were made.
std::atomic<bool> gKeepTextureCopies{true};
std::atomic<u64> gTextureCopies{0};

// floor(a / 16) and ceil(a / 16) for signed 12.4 values.
inline s64 FloorDiv16(s64 a) { return a >> 4; }
inline s64 CeilDiv16(s64 a) { return -((-a) >> 4); }

inline s32 Clamp255(s32 v) { return std::clamp(v, 0, 255); }

// Conversions that stay defined for wild values (a near-zero Q, a sliver triangle's gradients).
inline double Limit(double v) { return v < -1073741824.0 ? -1073741824.0 : (v > 1073741824.0 ? 1073741824.0 : v); }
// floor() without the library call (the baseline x86-64 target has no rounding instruction).
inline s32 FloorToInt(double v) {
  v = Limit(v);
  s32 t = s32(v);
  return t > v ? t - 1 : t;
}
inline s32 TruncToInt(double v) { return s32(Limit(v)); }

u32 FrameMask16(u32 m) { return ((m >> 3) & 0x1F) | ((m >> 6) & 0x3E0) | ((m >> 9) & 0x7C00) | ((m >> 16) & 0x8000); }

// A depth test that can reject a pixel (an always-passing one is skipped).
inline bool DepthTestRejects(const DrawState& s) { return s.zte && s.ztst != DepthTest::kAlways; }
// (Cs - Cd) x As or FIX / 128 + Cd: the blends the game draws with, which the fast paths run.
inline bool IsMixBlend(const DrawState& s) {
  return s.blendA == BlendColour::kSource && s.blendB == BlendColour::kDest && s.blendD == BlendColour::kDest &&
         (s.blendC == BlendAlpha::kSource || s.blendC == BlendAlpha::kFix);
}
// A blend whose A and B pick the same colour (the same selector, or both 0) and whose D is Cs:
// (A - B) x C / 128 + D is Cs for any C. Cs is within 0..255 there, so COLCLAMP changes nothing,
// and the pixel is written as with no blend.
inline bool BlendKeepsSource(const DrawState& s) {
  const bool zeroA = s.blendA != BlendColour::kSource && s.blendA != BlendColour::kDest;
  const bool zeroB = s.blendB != BlendColour::kSource && s.blendB != BlendColour::kDest;
  return (s.blendA == s.blendB || (zeroA && zeroB)) && s.blendD == BlendColour::kSource;
}
// The texture functions the vector paths compute.
inline bool ModulateOrDecal(TexFunction f) { return f == TexFunction::kModulate || f == TexFunction::kDecal; }

}  // namespace

DrawState DrawState::FromRegisters(const u64* regs, const PrimAttr& attr) {
  DrawState s;
  s.attr = attr;
  const int c = attr.ctxt ? 1 : 0;
  u64 frame = regs[reg::kFrame1 + c];
  s.fbp = u32(Bits(frame, 0, 9)) * 32;
  s.fbw = u32(Bits(frame, 16, 6));
  s.fpsm = u32(Bits(frame, 24, 6));
  s.fbmsk = u32(Bits(frame, 32, 32));
  u64 zbuf = regs[reg::kZbuf1 + c];
  s.zbp = u32(Bits(zbuf, 0, 9)) * 32;
  s.zpsm = psm::kZ32 | u32(Bits(zbuf, 24, 4));
  s.zmsk = Bits(zbuf, 32, 1);
  u64 off = regs[reg::kXyoffset1 + c];
  s.ofx = u32(Bits(off, 0, 16));
  s.ofy = u32(Bits(off, 32, 16));
  u64 sc = regs[reg::kScissor1 + c];
  s.scax0 = s32(Bits(sc, 0, 11));
  s.scax1 = s32(Bits(sc, 16, 11));
  s.scay0 = s32(Bits(sc, 32, 11));
  s.scay1 = s32(Bits(sc, 48, 11));
  u64 test = regs[reg::kTest1 + c];
  s.ate = Bits(test, 0, 1);
  s.atst = static_cast<AlphaTest>(Bits(test, 1, 3));
  s.aref = u32(Bits(test, 4, 8));
  s.afail = static_cast<AlphaFail>(Bits(test, 12, 2));
  s.date = Bits(test, 14, 1);
  s.datm = Bits(test, 15, 1);
  s.zte = Bits(test, 16, 1);
  s.ztst = static_cast<DepthTest>(Bits(test, 17, 2));
  u64 alpha = regs[reg::kAlpha1 + c];
  s.blendA = static_cast<BlendColour>(Bits(alpha, 0, 2));
  s.blendB = static_cast<BlendColour>(Bits(alpha, 2, 2));
  s.blendC = static_cast<BlendAlpha>(Bits(alpha, 4, 2));
  s.blendD = static_cast<BlendColour>(Bits(alpha, 6, 2));
  s.fix = u32(Bits(alpha, 32, 8));
  s.colclamp = Bits(regs[reg::kColclamp], 0, 1);
  if (attr.tme)
    s.tex = TextureUnit::FromRegisters(regs[reg::kTex0_1 + c], regs[reg::kTex1_1 + c], regs[reg::kMiptbp1_1 + c],
                                       regs[reg::kMiptbp2_1 + c], regs[reg::kClamp1 + c], regs[reg::kTexa]);
  return s;
}

Rasterizer::Rasterizer(GsMemory& memory, const ClutBuffer& clut, const DrawState& state, RasterPath path)
    : mMem(memory), mClut(clut), mState(state), mReference(path == RasterPath::kReference) {
  switch (state.zpsm) {
    case psm::kZ24:
      mZMax = 0xFFFFFF;
      break;
    case psm::kZ16:
    case psm::kZ16S:
      mZMax = 0xFFFF;
      break;
    default:
      mZMax = 0xFFFFFFFFu;
      break;
  }
  mBlend = state.attr.abe && !BlendKeepsSource(state);
  mFrame32 = state.fpsm == psm::kCt32;
  mZ32 = state.zpsm == psm::kZ32;
  if (state.attr.tme) {
    const Filter m = state.tex.mmin;
    const bool minLinear = m == Filter::kLinear || m == Filter::kLinearMipNearest || m == Filter::kLinearMipLinear;
    // With one level and the same filter both ways, the LOD decides nothing: skip its log2.
    mNeedLod = state.tex.mxl > 0 || minLinear != state.tex.mmag;
    mTexScaleU = double(1u << state.tex.tw) * 16.0;
    mTexScaleV = double(1u << state.tex.th) * 16.0;
    const TextureUnit& t = state.tex;
    mFastTex = !mNeedLod && t.psm == psm::kCt32;
    mFastBilinear = t.mmag;  // with no LOD, magnification's filter is the only one
    mClampU = t.wms == Wrap::kClamp || t.wms == Wrap::kRegionClamp;
    mClampV = t.wmt == Wrap::kClamp || t.wmt == Wrap::kRegionClamp;
    mTexBp = t.tbp[0];
    mTexBw = t.tbw[0];
    mTexUMax = (s32(1) << t.tw) - 1;
    mTexVMax = (s32(1) << t.th) - 1;
    // An indexed texture at level 0: its palette as RGBA32, copied out of the per-thread cache so
    // that another primitive's palette cannot change it under this one.
    if (!mNeedLod && (t.psm == psm::kT8 || t.psm == psm::kT4)) {
      mIndexed = t.psm == psm::kT8 ? 8 : 4;
      std::memcpy(mPalette, ExpandedPalette(clut, t), (mIndexed == 8 ? 256 : 16) * sizeof(u32));
      if (state.texStamp != 0 && !mReference && gKeepTextureCopies.load(std::memory_order_relaxed))
        UseExpandedTexture();
    }
  }
  ChooseSpans();
}

u32 Rasterizer::VertexCount(PrimType type) {
  switch (type) {
    case PrimType::kPoint:
      return 1;
    case PrimType::kLine:
    case PrimType::kLineStrip:
    case PrimType::kSprite:
      return 2;
    case PrimType::kTriangle:
    case PrimType::kTriangleStrip:
    case PrimType::kTriangleFan:
      return 3;
    default:
      return 0;
  }
}

void Rasterizer::Draw(const Vertex* v, SharedTriangle* shared) {
  switch (mState.attr.type) {
    case PrimType::kPoint:
      DrawPoint(v[0]);
      break;
    case PrimType::kLine:
    case PrimType::kLineStrip:
      DrawLine(v[0], v[1]);
      break;
    case PrimType::kTriangle:
    case PrimType::kTriangleStrip:
    case PrimType::kTriangleFan:
      DrawTriangle(v[0], v[1], v[2], shared);
      break;
    case PrimType::kSprite:
      DrawSprite(v[0], v[1]);
      break;
    default:
      break;
  }
}

u64 Rasterizer::RowsMine(s64 y0, s64 y1) const {
  if (mBandCount == 1) return u64(y1 - y0 + 1);
  u64 rows = 0;
  for (s64 y = FirstRowMine(y0); y <= y1; y = NextRowMine(y)) ++rows;
  return rows;
}

inline u32 Rasterizer::FastTexel(const u8* data, s32 iu, s32 iv) const {
  const u32 x = u32(mClampU ? std::clamp(iu, 0, mTexUMax) : (iu & mTexUMax));
  const u32 y = u32(mClampV ? std::clamp(iv, 0, mTexVMax) : (iv & mTexVMax));
  return LoadWord(data, Address32(mTexBp, mTexBw, x, y));
}

// The same result as SampleLevel for level 0 of a PSMCT32 texture, two channels per multiply.
inline u32 Rasterizer::FastSample(const u8* data, s32 u16, s32 v16) const {
  if (!mFastBilinear) return FastTexel(data, u16 >> 4, v16 >> 4);
  const s32 uu = TexelCentre(u16), vv = TexelCentre(v16);
  const s32 iu = uu >> 4, iv = vv >> 4;
  const u32 fu = u32(uu & 15), fv = u32(vv & 15);
  const u32 c00 = FastTexel(data, iu, iv), c10 = FastTexel(data, iu + 1, iv);
  const u32 c01 = FastTexel(data, iu, iv + 1), c11 = FastTexel(data, iu + 1, iv + 1);
  const u32 w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  constexpr u32 kMask = 0x00FF00FF;
  const u32 rb = (((c00 & kMask) * w00 + (c10 & kMask) * w10 + (c01 & kMask) * w01 + (c11 & kMask) * w11) >> 8) & kMask;
  const u32 ga = ((((c00 >> 8) & kMask) * w00 + ((c10 >> 8) & kMask) * w10 + ((c01 >> 8) & kMask) * w01 +
                   ((c11 >> 8) & kMask) * w11) >>
                  8) &
                 kMask;
  return rb | (ga << 8);
}

inline u32 Rasterizer::Sample(s32 u16, s32 v16, double q) const {
  const float lod = mNeedLod ? TextureLod(mState.tex, float(q)) : 0.0f;
  return mFastTex ? FastSample(mMem.Unmarked(), u16, v16) : SampleTexture(mMem, mClut, mState.tex, u16, v16, lod);
}

namespace {

// The texture function (TFX, TCC) on a fragment's colour.
__attribute__((always_inline)) inline void ApplyTexture(const TextureUnit& tex, u32 t, s32& r, s32& g, s32& b, s32& a) {
  s32 tr = s32(t & 0xFF), tg = s32((t >> 8) & 0xFF), tb = s32((t >> 16) & 0xFF), ta = s32(t >> 24);
  switch (tex.tfx) {
    case TexFunction::kModulate:
      r = std::min((r * tr) >> 7, 255);
      g = std::min((g * tg) >> 7, 255);
      b = std::min((b * tb) >> 7, 255);
      if (tex.tcc) a = std::min((a * ta) >> 7, 255);
      break;
    case TexFunction::kDecal:
      r = tr;
      g = tg;
      b = tb;
      if (tex.tcc) a = ta;
      break;
    case TexFunction::kHighlight:
    case TexFunction::kHighlight2:
      r = std::min(((r * tr) >> 7) + a, 255);
      g = std::min(((g * tg) >> 7) + a, 255);
      b = std::min(((b * tb) >> 7) + a, 255);
      if (tex.tcc) a = tex.tfx == TexFunction::kHighlight ? std::min(ta + a, 255) : ta;
      break;
  }
}

__attribute__((always_inline)) inline bool AlphaPass(AlphaTest atst, s32 a, s32 ref) {
  switch (atst) {
    case AlphaTest::kNever:
      return false;
    case AlphaTest::kAlways:
      return true;
    case AlphaTest::kLess:
      return a < ref;
    case AlphaTest::kLequal:
      return a <= ref;
    case AlphaTest::kEqual:
      return a == ref;
    case AlphaTest::kGequal:
      return a >= ref;
    case AlphaTest::kGreater:
      return a > ref;
    case AlphaTest::kNotequal:
      break;
  }
  return a != ref;
}

}  // namespace

__attribute__((always_inline)) inline void Rasterizer::Shade(const Fragment& f) {
  const DrawState& s = mState;
  if (f.x < s.scax0 || f.x > s.scax1 || f.y < s.scay0 || f.y > s.scay1 || !RowMine(f.y)) return;
  s32 r = f.r, g = f.g, b = f.b, a = f.a;
  if (s.attr.tme) {
    s32 u16, v16;
    if (s.attr.fst) {
      u16 = FloorToInt(f.u);
      v16 = FloorToInt(f.v);
    } else {
      const double inv = 1.0 / (f.q != 0.0 ? f.q : 1e-30);
      u16 = FloorToInt(f.u * inv * mTexScaleU);
      v16 = FloorToInt(f.v * inv * mTexScaleV);
    }
    ApplyTexture(s.tex, Sample(u16, v16, f.q), r, g, b, a);
  }
  ShadeRest(u32(f.x), u32(f.y), f.z, r, g, b, a);
}

__attribute__((always_inline)) inline void Rasterizer::ShadeRest(u32 x, u32 y, u32 zIn, s32 r, s32 g, s32 b, s32 a) {
  const DrawState& s = mState;
  // Alpha test: decides which buffers a failing pixel may still update.
  bool writeFrame = true, writeZ = !s.zmsk, writeAlpha = true;
  if (s.ate) {
    bool pass;
    s32 ref = s32(s.aref);
    switch (s.atst) {
      case AlphaTest::kNever:
        pass = false;
        break;
      case AlphaTest::kAlways:
        pass = true;
        break;
      case AlphaTest::kLess:
        pass = a < ref;
        break;
      case AlphaTest::kLequal:
        pass = a <= ref;
        break;
      case AlphaTest::kEqual:
        pass = a == ref;
        break;
      case AlphaTest::kGequal:
        pass = a >= ref;
        break;
      case AlphaTest::kGreater:
        pass = a > ref;
        break;
      case AlphaTest::kNotequal:
      default:
        pass = a != ref;
        break;
    }
    if (!pass) {
      switch (s.afail) {
        case AlphaFail::kKeep:
          return;
        case AlphaFail::kFrameOnly:
          writeZ = false;
          break;
        case AlphaFail::kZOnly:
          writeFrame = false;
          break;
        case AlphaFail::kRgbOnly:
          writeZ = false;
          writeAlpha = false;
          break;
      }
    }
  }

  const bool fb16 = !mFrame32 && PsmIs16Bit(s.fpsm);
  const bool fb24 = !mFrame32 && (s.fpsm == psm::kCt24 || s.fpsm == psm::kZ24);
  u8* __restrict const data = mMem.Unmarked();
  const u32 frameAddr = mFrame32 ? Address32(s.fbp, s.fbw, x, y) : 0;
  u32 dst = 0;
  bool dstRead = false;
  auto readDst = [&]() {
    if (!dstRead) {
      dst = mFrame32 ? LoadWord(data, frameAddr) : mMem.ReadPixel(s.fpsm, s.fbp, s.fbw, x, y);
      dstRead = true;
    }
    return dst;
  };

  if (s.date) {
    u32 d = readDst();
    bool bit = fb16 ? (d & 0x8000) != 0 : (d & 0x80000000u) != 0;
    if (bit != s.datm) return;
  }

  u32 z = zIn > mZMax ? mZMax : zIn;
  const u32 zAddr = mZ32 ? AddressZ32(s.zbp, s.fbw, x, y) : 0;
  if (DepthTestRejects(s)) {
    if (s.ztst == DepthTest::kNever) return;
    const u32 stored = mZ32 ? LoadWord(data, zAddr) : mMem.ReadPixel(s.zpsm, s.zbp, s.fbw, x, y);
    if (s.ztst == DepthTest::kGequal ? z < stored : z <= stored) return;
  }

  if (writeFrame) {
    if (s.attr.abe) {
      u32 d = readDst();
      s32 dr, dg, db, da;
      if (fb16) {
        dr = s32((d & 0x1F) << 3);
        dg = s32(((d >> 5) & 0x1F) << 3);
        db = s32(((d >> 10) & 0x1F) << 3);
        da = (d & 0x8000) ? 0x80 : 0;
      } else {
        dr = s32(d & 0xFF);
        dg = s32((d >> 8) & 0xFF);
        db = s32((d >> 16) & 0xFF);
        da = fb24 ? 0x80 : s32(d >> 24);
      }
      const s32 factors[4] = {a, da, s32(s.fix), 0};
      const s32 c = factors[u32(s.blendC)];
      auto blend = [&](s32 cs, s32 cd) {
        const s32 in[4] = {cs, cd, 0, 0};
        s32 v = (((in[u32(s.blendA)] - in[u32(s.blendB)]) * c) >> 7) + in[u32(s.blendD)];
        return s.colclamp ? Clamp255(v) : (v & 0xFF);
      };
      r = blend(r, dr);
      g = blend(g, dg);
      b = blend(b, db);
    } else if (!s.colclamp) {
      r &= 0xFF;
      g &= 0xFF;
      b &= 0xFF;
    }
    u32 mask = s.fbmsk | (writeAlpha ? 0u : 0xFF000000u);
    if (fb16) {
      u32 v = u32(r >> 3) | u32(g >> 3) << 5 | u32(b >> 3) << 10 | u32((a >> 7) & 1) << 15;
      u32 m16 = FrameMask16(mask);
      if (m16) v = (v & ~m16) | (readDst() & m16);
      mMem.WritePixel(s.fpsm, s.fbp, s.fbw, x, y, v);
    } else {
      u32 v = u32(r) | u32(g) << 8 | u32(b) << 16 | u32(a & 0xFF) << 24;
      if (mask) v = (v & ~mask) | (readDst() & mask);
      if (mFrame32)
        StoreWord(data, frameAddr, v);
      else
        mMem.WritePixel(s.fpsm, s.fbp, s.fbw, x, y, v);
    }
    ++mPixels;
  }
  if (writeZ) {
    if (mZ32)
      StoreWord(data, zAddr, z);
    else
      mMem.WritePixel(s.zpsm, s.zbp, s.fbw, x, y, z);
  }
}

void Rasterizer::DrawPoint(const Vertex& v) {
  Fragment f;
  f.x = s32(FloorDiv16(s64(v.x) - s64(mState.ofx) + 8));
  f.y = s32(FloorDiv16(s64(v.y) - s64(mState.ofy) + 8));
  f.z = v.z;
  f.r = v.r;
  f.g = v.g;
  f.b = v.b;
  f.a = v.a;
  f.u = mState.attr.fst ? double(v.u) : double(v.s);
  f.v = mState.attr.fst ? double(v.v) : double(v.t);
  f.q = v.q;
  Shade(f);
}

void Rasterizer::DrawLine(const Vertex& va, const Vertex& vb) {
  const s64 x0 = s64(va.x) - s64(mState.ofx), y0 = s64(va.y) - s64(mState.ofy);
  const s64 x1 = s64(vb.x) - s64(mState.ofx), y1 = s64(vb.y) - s64(mState.ofy);
  const s64 major = std::max(std::llabs(x1 - x0), std::llabs(y1 - y0));
  const s64 n = (major + 8) >> 4;
  const bool fst = mState.attr.fst;
  for (s64 i = 0; i < n; ++i) {
    double t = double(i) / double(n);
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    Fragment f;
    f.x = s32(FloorDiv16(s64(std::floor(lerp(double(x0), double(x1)))) + 8));
    f.y = s32(FloorDiv16(s64(std::floor(lerp(double(y0), double(y1)))) + 8));
    f.z = u32(std::min(lerp(double(va.z), double(vb.z)), 4294967295.0));
    if (mState.attr.iip) {
      f.r = TruncToInt(lerp(va.r, vb.r));
      f.g = TruncToInt(lerp(va.g, vb.g));
      f.b = TruncToInt(lerp(va.b, vb.b));
      f.a = TruncToInt(lerp(va.a, vb.a));
    } else {
      f.r = vb.r;
      f.g = vb.g;
      f.b = vb.b;
      f.a = vb.a;
    }
    f.u = fst ? lerp(va.u, vb.u) : lerp(va.s, vb.s);
    f.v = fst ? lerp(va.v, vb.v) : lerp(va.t, vb.t);
    f.q = fst ? vb.q : lerp(va.q, vb.q);
    Shade(f);
  }
}

// ---- Fast path: a span of pixels at a time ----

struct Rasterizer::Span {
  s32 x0 = 0, y = 0;
  int n = 0;
  s32 r0 = 0, g0 = 0, b0 = 0, a0 = 0;  // flat colour
  alignas(16) u32 z[span::kSpanMax];
  alignas(16) s32 r[span::kSpanMax], g[span::kSpanMax], b[span::kSpanMax], a[span::kSpanMax];
  u32 rgba0 = 0;                         // flat colour packed
  alignas(16) u32 rgba[span::kSpanMax];  // Gouraud colours packed (the vector pipeline's input)
  alignas(16) s32 u16[span::kSpanMax], v16[span::kSpanMax];
  alignas(16) double q[span::kSpanMax];  // for the LOD
  // Scratch of the attribute kernels.
  alignas(16) double t0[span::kSpanMax], t1[span::kSpanMax];
};

struct Rasterizer::Scratch {
  Span span;
  TriangleSetup setup;
};

Rasterizer::Scratch& Rasterizer::ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

namespace {

enum TexKind : int {
  kTexNone = 0,
  kTexNearest32 = 1,
  kTexBilinear32 = 2,
  kTexGeneric = 3,
  // Level 0 of an 8- or 4-bit texture through the primitive's palette (vector pipeline only).
  kTexNearestT8 = 4,
  kTexBilinearT8 = 5,
  kTexNearestT4 = 6,
  kTexBilinearT4 = 7,
  // The same through the thread's copy of the texture as RGBA32 (Rasterizer::mExpanded).
  kTexNearestX = 8,
  kTexBilinearX = 9
};
constexpr bool TexBilinear(int k) {
  return k == kTexBilinear32 || k == kTexBilinearT8 || k == kTexBilinearT4 || k == kTexBilinearX;
}
constexpr bool TexExpanded(int k) { return k == kTexNearestX || k == kTexBilinearX; }
// Pixel pipelines of a span: the shared per-pixel one, or the 32-bit frame and depth one with any
// blend or with one of the two blends fixed at compile time.
// kPipeBlend (the vector pipeline only): the 32-bit one with any other blend, chosen per pixel.
enum PipeKind : int { kPipeShared = 0, kPipe32 = 1, kPipeMixAlpha = 2, kPipeMixFix = 3, kPipeBlend = 4 };
constexpr int kTexAhead = 6;  // pixels between a texel prefetch and its use

inline s32 Select(BlendColour sel, s32 cs, s32 cd) {
  return sel == BlendColour::kSource ? cs : (sel == BlendColour::kDest ? cd : 0);
}

// Four texels blended with 4-bit weights: sum(texel * weight) >> 8 per channel. The weights sum
// to 256, so every partial sum of a channel fits 16 bits and 16-bit lanes give the exact result.
#if defined(__SSE2__)
// The bilinear weights of every (fu, fv) as 16-bit lanes: the top pair (w00 four times, w10 four
// times) and the bottom pair (w01, w11).
struct BilinearWeights {
  alignas(16) u16 top[256][8];
  alignas(16) u16 bottom[256][8];
};
constexpr BilinearWeights MakeBilinearWeights() {
  BilinearWeights w{};
  for (u32 fv = 0; fv < 16; ++fv)
    for (u32 fu = 0; fu < 16; ++fu)
      for (u32 k = 0; k < 4; ++k) {
        const u32 i = fv * 16 + fu;
        w.top[i][k] = u16((16 - fu) * (16 - fv));
        w.top[i][k + 4] = u16(fu * (16 - fv));
        w.bottom[i][k] = u16((16 - fu) * fv);
        w.bottom[i][k + 4] = u16(fu * fv);
      }
  return w;
}
constexpr BilinearWeights kBilinearWeights = MakeBilinearWeights();

// The channels in the four low 16-bit lanes.
__attribute__((always_inline)) inline __m128i Bilinear16(u32 c00, u32 c10, u32 c01, u32 c11, u32 fu, u32 fv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top =
      _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c00)), _mm_cvtsi32_si128(int(c10))), zero);
  const __m128i bottom =
      _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c01)), _mm_cvtsi32_si128(int(c11))), zero);
  // Each weight repeated over the four channels of its texel.
  const __m128i wt = _mm_load_si128(reinterpret_cast<const __m128i*>(kBilinearWeights.top[fv * 16 + fu]));
  const __m128i wb = _mm_load_si128(reinterpret_cast<const __m128i*>(kBilinearWeights.bottom[fv * 16 + fu]));
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wt), _mm_mullo_epi16(bottom, wb));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  return _mm_srli_epi16(sum, 8);
}
#endif

__attribute__((always_inline)) inline u32 Bilinear(u32 c00, u32 c10, u32 c01, u32 c11, u32 fu, u32 fv) {
#if defined(__SSE2__)
  const __m128i v = Bilinear16(c00, c10, c01, c11, fu, fv);
  return u32(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
  const u32 w00 = (16 - fu) * (16 - fv), w10 = fu * (16 - fv), w01 = (16 - fu) * fv, w11 = fu * fv;
  constexpr u32 kMask = 0x00FF00FF;
  const u32 rb = (((c00 & kMask) * w00 + (c10 & kMask) * w10 + (c01 & kMask) * w01 + (c11 & kMask) * w11) >> 8) & kMask;
  const u32 ga = ((((c00 >> 8) & kMask) * w00 + ((c10 >> 8) & kMask) * w10 + ((c01 >> 8) & kMask) * w01 +
                   ((c11 >> 8) & kMask) * w11) >>
                  8) &
                 kMask;
  return rb | (ga << 8);
#endif
}

// The palette of the last indexed texture drawn on this thread, expanded to RGBA32: many
// primitives in a row draw with the same one.
struct PaletteCache {
  u64 version = 0;
  u32 psm = 0, cpsm = 0, csa = 0, ta0 = 0, ta1 = 0;
  bool aem = false;
  u32 entry[256];
};
thread_local PaletteCache tPalette;

}  // namespace

const u32* Rasterizer::ExpandedPalette(const ClutBuffer& clut, const TextureUnit& t) {
  PaletteCache& c = tPalette;
  if (c.version != clut.Version() || c.psm != t.psm || c.cpsm != t.cpsm || c.csa != t.csa || c.ta0 != t.ta0 ||
      c.ta1 != t.ta1 || c.aem != t.aem) {
    const bool eightBit = t.psm == psm::kT8;
    for (u32 i = 0; i < (eightBit ? 256u : 16u); ++i)
      c.entry[i] = clut.Entry(i, t.cpsm, t.csa, eightBit, t.ta0, t.ta1, t.aem);
    c.version = clut.Version();
    c.psm = t.psm;
    c.cpsm = t.cpsm;
    c.csa = t.csa;
    c.ta0 = t.ta0;
    c.ta1 = t.ta1;
    c.aem = t.aem;
  }
  return c.entry;
}

namespace {

// An indexed texture's level 0 through its palette, kept for the last such texture drawn on this
// thread once it has drawn as many pixels from it as the texture has texels (so that a texture
// drawn small is never copied whole): the span loops then read one word a texel instead of an
// index and then a palette entry. The stamp of the texture's pages names what they held.
struct ExpandedTextureCache {
  u64 memory = 0, stamp = 0, clut = 0;
  u32 psm = 0, tbp = 0, tbw = 0, tw = 0, th = 0, cpsm = 0, csa = 0, ta0 = 0, ta1 = 0;
  bool aem = false;
  u64 generation = 0;  // changes with the texture named
  u64 generations = 0;
  u64 pixels = 0;  // drawn from the texture named since
  bool built = false;
  u32* texels = nullptr;
  u32 capacity = 0;  // words
  ~ExpandedTextureCache() { std::free(texels); }
};
thread_local ExpandedTextureCache tExpanded;

// Writes every texel of level 0 as RGBA32: the texel the span loops would read at (x, y).
void ExpandIndexed(const u8* data, const TextureUnit& t, const u32* palette, u32* out) {
  const u32 w = 1u << t.tw, h = 1u << t.th;
  const u32 bp = t.tbp[0], bw = t.tbw[0];
  for (u32 y = 0; y < h; ++y) {
    u32* const row = out + (size_t(y) << t.tw);
    if (t.psm == psm::kT8) {
      const u32 base = AddressT8Row(bp, bw, y);
      const u16* bytes = detail::kByteT8[y & 15];
      for (u32 x = 0; x < w; ++x) row[x] = palette[data[(base + AddressT8Column(x) + bytes[x & 15]) & kAddressMask]];
    } else {
      const u32 base = AddressT4Row(bp, bw, y);
      const u16* nibbles = detail::kNibbleT4[y & 15];
      for (u32 x = 0; x < w; ++x) {
        const u32 n = nibbles[x & 31];
        const u8 b = data[(base + AddressT4Column(x) + (n >> 1)) & kAddressMask];
        row[x] = palette[(b >> ((n & 1) * 4)) & 15];
      }
    }
  }
}

}  // namespace

bool Rasterizer::WrittenPages(const DrawState& s, bool depth, u64& begin, u64& end) {
  if (depth && s.zmsk) return false;
  begin = u64(depth ? s.zbp : s.fbp) * kBlockBytes;
  end = begin;
  if (s.scax1 < 0 || s.scay1 < 0) return true;
  // A pixel (x, y) lies in page (y / 32) * width + x / 64 or below, whatever the format.
  end = begin + (u64(s.scay1) / 32 * s.fbw + u64(s.scax1) / 64 + 1) * kPageBytes;
  return true;
}

bool Rasterizer::ExpandableTexture(const DrawState& s, u64& begin, u64& end) {
  const TextureUnit& t = s.tex;
  if (!s.attr.tme || (t.psm != psm::kT8 && t.psm != psm::kT4)) return false;
  const Filter m = t.mmin;
  const bool minLinear = m == Filter::kLinear || m == Filter::kLinearMipNearest || m == Filter::kLinearMipLinear;
  if (t.mxl > 0 || minLinear != t.mmag) return false;  // the LOD may choose another level
  if (t.tw > 10 || t.th > 10 || t.tw + t.th > 16) return false;
  const u64 bw = t.tbw[0] ? t.tbw[0] : 1;
  begin = u64(t.tbp[0]) * kBlockBytes;
  end = begin + ((((u64{1} << t.th) - 1) / 32) * bw + ((u64{1} << t.tw) - 1) / 64 + 1) * kPageBytes;
  if (end > kMemoryBytes) return false;
  for (bool depth : {false, true}) {
    u64 b = 0, e = 0;
    if (WrittenPages(s, depth, b, e) && b < e && (e > kMemoryBytes || !(e <= begin || end <= b))) return false;
  }
  return true;
}

void Rasterizer::UseExpandedTexture() {
  const TextureUnit& t = mState.tex;
  ExpandedTextureCache& c = tExpanded;
  const bool same = c.generation != 0 && c.memory == mMem.Id() && c.stamp == mState.texStamp &&
                    c.clut == mClut.Version() && c.psm == t.psm && c.tbp == t.tbp[0] && c.tbw == t.tbw[0] &&
                    c.tw == t.tw && c.th == t.th && c.cpsm == t.cpsm && c.csa == t.csa && c.ta0 == t.ta0 &&
                    c.ta1 == t.ta1 && c.aem == t.aem;
  if (!same) {
    c.memory = mMem.Id();
    c.stamp = mState.texStamp;
    c.clut = mClut.Version();
    c.psm = t.psm;
    c.tbp = t.tbp[0];
    c.tbw = t.tbw[0];
    c.tw = t.tw;
    c.th = t.th;
    c.cpsm = t.cpsm;
    c.csa = t.csa;
    c.ta0 = t.ta0;
    c.ta1 = t.ta1;
    c.aem = t.aem;
    c.generation = ++c.generations;
    c.pixels = 0;
    c.built = false;
  }
  const u32 texels = 1u << (t.tw + t.th);
  if (!c.built && c.pixels >= texels) {
    if (c.capacity < texels) {
      u32* grown = static_cast<u32*>(std::malloc(size_t(texels) * sizeof(u32)));
      if (grown) {
        std::free(c.texels);
        c.texels = grown;
        c.capacity = texels;
      }
    }
    if (c.capacity >= texels) {
      ExpandIndexed(mMem.Unmarked(), t, mPalette, c.texels);
      c.built = true;
      gTextureCopies.fetch_add(1, std::memory_order_relaxed);
    }
  }
  if (c.built) {
    mExpanded = c.texels;
  } else {
    mExpandGeneration = c.generation;
  }
}

bool Rasterizer::KeepTextureCopies(bool on) { return gKeepTextureCopies.exchange(on); }
u64 Rasterizer::TextureCopiesMade() { return gTextureCopies.load(std::memory_order_relaxed); }

Rasterizer::~Rasterizer() {
  if (mExpandGeneration != 0 && tExpanded.generation == mExpandGeneration) tExpanded.pixels += mPixels;
}

namespace {

// Row parts of a 32-bit texture's rows (Address32Row), kept for the last texture drawn on this
// thread: a texture is usually drawn by many primitives in a row.
struct TextureRowCache {
  u32 psm = ~0u, bp = ~0u, bw = ~0u, rows = 0;
  u32 row[1024];
};
thread_local TextureRowCache tTextureRows;

// `psm` is PSMCT32, PSMT8 or PSMT4 (their row parts: Address32Row, AddressT8Row, AddressT4Row).
const u32* TextureRows(u32 psm, u32 bp, u32 bw, u32 rows) {
  TextureRowCache& c = tTextureRows;
  if (c.psm != psm || c.bp != bp || c.bw != bw || c.rows < rows) {
    for (u32 y = 0; y < rows; ++y)
      c.row[y] = psm == psm::kT8 ? AddressT8Row(bp, bw, y)
                                 : (psm == psm::kT4 ? AddressT4Row(bp, bw, y) : Address32Row(bp, bw, y));
    c.psm = psm;
    c.bp = bp;
    c.bw = bw;
    c.rows = rows;
  }
  return c.row;
}

}  // namespace

// One row of pixels through the texture stage and the pipeline. kPipe32: PSMCT32 frame and PSMZ32
// depth, addressed by row and column parts; otherwise the shared per-pixel pipeline.
template <int kTex, bool kGouraud, int kPipe>
void Rasterizer::ShadeSpanT(const Span& sp) {
  constexpr bool kPipe32 = kPipe != kPipeShared;
  const DrawState& s = mState;
  u8* __restrict const data = mMem.Unmarked();
  const u32 y = u32(sp.y);
  const u32 frameRow = Address32Row(s.fbp, s.fbw, y), zRow = AddressZ32Row(s.zbp, s.fbw, y);
  const u32 texRowBp = mTexBp, texBw = mTexBw;
  // Every state the loop reads, in locals: the pixel stores may alias anything in memory, so the
  // compiler would reload members after each one.
  const bool zTest = DepthTestRejects(s);
  const s32 ref = s32(s.aref);
  const bool ate = s.ate, date = s.date, datm = s.datm, zmsk = s.zmsk, abe = s.attr.abe, colclamp = s.colclamp;
  const AlphaTest atst = s.atst;
  const AlphaFail afail = s.afail;
  const DepthTest ztst = s.ztst;
  const u32 fbmsk = s.fbmsk;
  const BlendColour blendA = s.blendA, blendB = s.blendB, blendD = s.blendD;
  const BlendAlpha blendC = s.blendC;
  const s32 fix = s32(s.fix);
  const bool clampU = mClampU, clampV = mClampV;
  const s32 uMax = mTexUMax, vMax = mTexVMax;
  TextureUnit texFn;
  texFn.tfx = s.tex.tfx;
  texFn.tcc = s.tex.tcc;
  u64 pixels = 0;
  const int n = sp.n;
  for (int i = 0; i < n; ++i) {
    const u32 x = u32(sp.x0 + i);
    s32 r, g, b, a;
    if constexpr (kGouraud) {
      r = sp.r[i];
      g = sp.g[i];
      b = sp.b[i];
      a = sp.a[i];
    } else {
      r = sp.r0;
      g = sp.g0;
      b = sp.b0;
      a = sp.a0;
    }
    if constexpr (kTex != kTexNone) {
      u32 t;
      if constexpr (kTex == kTexGeneric) {
        t = Sample(sp.u16[i], sp.v16[i], mNeedLod ? sp.q[i] : 0.0);
      } else if constexpr (kTex == kTexNearest32) {
        const s32 iu = sp.u16[i] >> 4, iv = sp.v16[i] >> 4;
        const u32 tx = u32(clampU ? std::clamp(iu, 0, uMax) : (iu & uMax));
        const u32 ty = u32(clampV ? std::clamp(iv, 0, vMax) : (iv & vMax));
        t = LoadWord(data, (Address32Row(texRowBp, texBw, ty) + Address32Column(tx)) & kAddressMask);
      } else {
        // As FastSample: four texels around the point, 4-bit weights, two channels per multiply.
        if (i + kTexAhead < n) {
          // Minified textures jump between lines: ask for a later pixel's texels now.
          const s32 au = TexelCentre(sp.u16[i + kTexAhead]) >> 4, av = TexelCentre(sp.v16[i + kTexAhead]) >> 4;
          const u32 px = u32(clampU ? std::clamp(au, 0, uMax) : (au & uMax));
          const u32 py = u32(clampV ? std::clamp(av, 0, vMax) : (av & vMax));
          __builtin_prefetch(data + ((Address32Row(texRowBp, texBw, py) + Address32Column(px)) & kAddressMask));
        }
        const s32 uu = TexelCentre(sp.u16[i]), vv = TexelCentre(sp.v16[i]);
        const s32 iu = uu >> 4, iv = vv >> 4;
        const u32 fu = u32(uu & 15), fv = u32(vv & 15);
        u32 tx0, tx1, ty0, ty1;
        if (clampU) {
          tx0 = u32(std::clamp(iu, 0, uMax));
          tx1 = u32(std::clamp(iu + 1, 0, uMax));
        } else {
          tx0 = u32(iu & uMax);
          tx1 = u32((iu + 1) & uMax);
        }
        if (clampV) {
          ty0 = u32(std::clamp(iv, 0, vMax));
          ty1 = u32(std::clamp(iv + 1, 0, vMax));
        } else {
          ty0 = u32(iv & vMax);
          ty1 = u32((iv + 1) & vMax);
        }
        const u32 row0 = Address32Row(texRowBp, texBw, ty0), row1 = Address32Row(texRowBp, texBw, ty1);
        const u32 col0 = Address32Column(tx0), col1 = Address32Column(tx1);
        const u32 c00 = LoadWord(data, (row0 + col0) & kAddressMask),
                  c10 = LoadWord(data, (row0 + col1) & kAddressMask);
        const u32 c01 = LoadWord(data, (row1 + col0) & kAddressMask),
                  c11 = LoadWord(data, (row1 + col1) & kAddressMask);
        t = Bilinear(c00, c10, c01, c11, fu, fv);
      }
      ApplyTexture(texFn, t, r, g, b, a);
    }
    if constexpr (!kPipe32) {
      ShadeRest(x, y, sp.z[i], r, g, b, a);
    } else {
      // ShadeRest with a 32-bit frame and depth (no clamp of Z, no 16- or 24-bit cases).
      bool writeFrame = true, writeZ = !zmsk, writeAlpha = true;
      if (ate && !AlphaPass(atst, a, ref)) {
        if (afail == AlphaFail::kKeep) continue;
        if (afail == AlphaFail::kFrameOnly) {
          writeZ = false;
        } else if (afail == AlphaFail::kZOnly) {
          writeFrame = false;
        } else {
          writeZ = false;
          writeAlpha = false;
        }
      }
      const u32 frameAddr = (frameRow + Address32Column(x)) & kAddressMask;
      if (date && ((LoadWord(data, frameAddr) & 0x80000000u) != 0) != datm) continue;
      const u32 z = sp.z[i];
      const u32 zAddr = (zRow + AddressZ32Column(x)) & kAddressMask;
      if (zTest) {
        if (ztst == DepthTest::kNever) continue;
        const u32 stored = LoadWord(data, zAddr);
        if (ztst == DepthTest::kGequal ? z < stored : z <= stored) continue;
      }
      if (writeFrame) {
        if constexpr (kPipe == kPipeMixAlpha || kPipe == kPipeMixFix) {
          // (Cs - Cd) * As or FIX >> 7 + Cd, the blends the game draws with.
          const u32 d = LoadWord(data, frameAddr);
          const s32 c = kPipe == kPipeMixAlpha ? a : fix;
          const s32 dr = s32(d & 0xFF), dg = s32((d >> 8) & 0xFF), db = s32((d >> 16) & 0xFF);
          r = (((r - dr) * c) >> 7) + dr;
          g = (((g - dg) * c) >> 7) + dg;
          b = (((b - db) * c) >> 7) + db;
          if (colclamp) {
            r = Clamp255(r);
            g = Clamp255(g);
            b = Clamp255(b);
          } else {
            r &= 0xFF;
            g &= 0xFF;
            b &= 0xFF;
          }
        } else if (abe) {
          const u32 d = LoadWord(data, frameAddr);
          const s32 dr = s32(d & 0xFF), dg = s32((d >> 8) & 0xFF), db = s32((d >> 16) & 0xFF), da = s32(d >> 24);
          const s32 c = blendC == BlendAlpha::kSource ? a
                        : blendC == BlendAlpha::kDest ? da
                        : blendC == BlendAlpha::kFix  ? fix
                                                      : 0;
          auto blend = [&](s32 cs, s32 cd) {
            const s32 v = (((Select(blendA, cs, cd) - Select(blendB, cs, cd)) * c) >> 7) + Select(blendD, cs, cd);
            return colclamp ? Clamp255(v) : (v & 0xFF);
          };
          r = blend(r, dr);
          g = blend(g, dg);
          b = blend(b, db);
        } else if (!colclamp) {
          r &= 0xFF;
          g &= 0xFF;
          b &= 0xFF;
        }
        const u32 mask = fbmsk | (writeAlpha ? 0u : 0xFF000000u);
        u32 v = u32(r) | u32(g) << 8 | u32(b) << 16 | u32(a & 0xFF) << 24;
        if (mask) v = (v & ~mask) | (LoadWord(data, frameAddr) & mask);
        StoreWord(data, frameAddr, v);
        ++pixels;
      }
      if (writeZ) StoreWord(data, zAddr, z);
    }
  }
  mPixels += pixels;
}

#if defined(__SSE2__)
// The 32-bit pipeline with the colour arithmetic in 16-bit lanes, one pixel's four channels at a
// time: texture function MODULATE or DECAL, no blend or (Cs - Cd) * (As or FIX) >> 7 + Cd. Every
// lane value stays within 16 bits (products of two channels at most 255 * 255, blend products
// widened to 32), so the results equal the scalar pipeline's.
template <int kTex, bool kGouraud, int kPipe, bool kRepeat>
void Rasterizer::ShadeSpanVec(const Span& sp) {
  const DrawState& s = mState;
  u8* __restrict const data = mMem.Unmarked();
  const u32 y = u32(sp.y);
  const u32 frameRow = Address32Row(s.fbp, s.fbw, y), zRow = AddressZ32Row(s.zbp, s.fbw, y);
  constexpr u32 kTexPsm = kTex == kTexNearestT8 || kTex == kTexBilinearT8
                              ? psm::kT8
                              : (kTex == kTexNearestT4 || kTex == kTexBilinearT4 ? psm::kT4 : psm::kCt32);
  const u32* const texRows =
      kTex != kTexNone && !TexExpanded(kTex) ? TextureRows(kTexPsm, mTexBp, mTexBw, u32(mTexVMax) + 1) : nullptr;
  const bool zTest = DepthTestRejects(s);
  const s32 ref = s32(s.aref);
  const bool ate = s.ate, date = s.date, datm = s.datm, zmsk = s.zmsk, colclamp = s.colclamp;
  const AlphaTest atst = s.atst;
  const AlphaFail afail = s.afail;
  const DepthTest ztst = s.ztst;
  const u32 fbmsk = s.fbmsk;
  const s32 fix = s32(s.fix);
  const bool clampU = mClampU, clampV = mClampV;
  const s32 uMax = mTexUMax, vMax = mTexVMax;
  auto wrapU = [&](s32 u) -> u32 {
    if constexpr (kRepeat) return u32(u & uMax);
    return u32(clampU ? std::clamp(u, 0, uMax) : (u & uMax));
  };
  auto wrapV = [&](s32 v) -> u32 {
    if constexpr (kRepeat) return u32(v & vMax);
    return u32(clampV ? std::clamp(v, 0, vMax) : (v & vMax));
  };
  const u32* const palette = mPalette;
  const u32* const expanded = mExpanded;
  const u32 texShift = s.tex.tw;
  auto texel = [&](u32 tx, u32 ty) -> u32 {
    if constexpr (TexExpanded(kTex)) {
      return expanded[(ty << texShift) | tx];
    } else if constexpr (kTex == kTexNearest32 || kTex == kTexBilinear32) {
      return LoadWord(data, (texRows[ty] + Address32Column(tx)) & kAddressMask);
    } else if constexpr (kTex == kTexNearestT8 || kTex == kTexBilinearT8) {
      return palette[data[(texRows[ty] + AddressT8Column(tx) + detail::kByteT8[ty & 15][tx & 15]) & kAddressMask]];
    } else {
      const u32 nib = detail::kNibbleT4[ty & 15][tx & 31];
      const u8 b = data[(texRows[ty] + AddressT4Column(tx) + (nib >> 1)) & kAddressMask];
      return palette[(b >> ((nib & 1) * 4)) & 15];
    }
  };
  const TexFunction tfx = s.tex.tfx;
  const bool tcc = s.tex.tcc;
  const __m128i zero = _mm_setzero_si128();
  // The general blend's operands as lane masks: A, B and D each Cs, Cd or 0.
  auto pick = [&](BlendColour sel, BlendColour want) { return sel == want ? _mm_set1_epi16(-1) : zero; };
  const __m128i aS = pick(s.blendA, BlendColour::kSource), aD = pick(s.blendA, BlendColour::kDest);
  const __m128i bS = pick(s.blendB, BlendColour::kSource), bD = pick(s.blendB, BlendColour::kDest);
  const __m128i dS = pick(s.blendD, BlendColour::kSource), dD = pick(s.blendD, BlendColour::kDest);
  const BlendAlpha blendC = s.blendC;
  const __m128i alphaLane = _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
  // Where the texture does not replace alpha, the fragment keeps its own.
  const __m128i keepAlpha = tcc ? zero : alphaLane;
  const __m128i flat = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(sp.rgba0)), zero);
  const __m128i k255 = _mm_set1_epi16(255), kLow8 = _mm_set1_epi16(0xFF);
  u64 pixels = 0;
  const int n = sp.n;
  int wideBegin = 0, wideEnd = 0;
#if defined(__x86_64__)
  // Four pixels at a time where the processor and the state allow, from an even x; the rest one at
  // a time.
  wideBegin = sp.x0 & 1;
  if (mWideSpan && n - wideBegin >= 4) wideEnd = ShadeSpanWide<kTex, kGouraud, kPipe, kRepeat>(sp, wideBegin);
#endif
  for (int i = 0; i < n; ++i) {
    if (i == wideBegin) {
      i = std::max(i, wideEnd);
      if (i >= n) break;
    }
    const u32 x = u32(sp.x0 + i);
    __m128i c = kGouraud ? _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(sp.rgba[i])), zero) : flat;
    if constexpr (kTex != kTexNone) {
      __m128i t;
      if constexpr (!TexBilinear(kTex)) {
        t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(texel(wrapU(sp.u16[i] >> 4), wrapV(sp.v16[i] >> 4)))), zero);
      } else {
        if (kTex == kTexBilinear32 && i + kTexAhead < n) {
          // Minified textures jump between lines: ask for a later pixel's texels now (a hint
          // only, so the wrap is approximate).
          const u32 au = u32(TexelCentre(sp.u16[i + kTexAhead]) >> 4) & u32(uMax);
          const u32 av = u32(TexelCentre(sp.v16[i + kTexAhead]) >> 4) & u32(vMax);
          __builtin_prefetch(data + ((texRows[av] + Address32Column(au)) & kAddressMask));
        }
        const s32 uu = TexelCentre(sp.u16[i]), vv = TexelCentre(sp.v16[i]);
        const s32 iu = uu >> 4, iv = vv >> 4;
        const u32 tx0 = wrapU(iu), tx1 = wrapU(iu + 1), ty0 = wrapV(iv), ty1 = wrapV(iv + 1);
        t = Bilinear16(texel(tx0, ty0), texel(tx1, ty0), texel(tx0, ty1), texel(tx1, ty1), u32(uu & 15), u32(vv & 15));
      }
      // MODULATE: min(c * t >> 7, 255); DECAL: t; HIGHLIGHT and HIGHLIGHT2: min(c * t >> 7 + Af, 255)
      // on RGB (Af the fragment's alpha), and alpha min(At + Af, 255) or At.
      __m128i m;
      if (tfx == TexFunction::kDecal) {
        m = t;
      } else if (tfx == TexFunction::kModulate) {
        m = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, t), 7), k255);
      } else {
        const __m128i fa = _mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i lit = _mm_min_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, t), 7), fa), k255);
        const __m128i at = tfx == TexFunction::kHighlight ? _mm_min_epi16(_mm_add_epi16(t, fa), k255) : t;
        m = _mm_or_si128(_mm_andnot_si128(alphaLane, lit), _mm_and_si128(alphaLane, at));
      }
      c = _mm_or_si128(_mm_andnot_si128(keepAlpha, m), _mm_and_si128(keepAlpha, c));
    }
    const s32 a = _mm_extract_epi16(c, 3);
    bool writeFrame = true, writeZ = !zmsk, writeAlpha = true;
    if (ate && !AlphaPass(atst, a, ref)) {
      if (afail == AlphaFail::kKeep) continue;
      if (afail == AlphaFail::kFrameOnly) {
        writeZ = false;
      } else if (afail == AlphaFail::kZOnly) {
        writeFrame = false;
      } else {
        writeZ = false;
        writeAlpha = false;
      }
    }
    const u32 frameAddr = (frameRow + Address32Column(x)) & kAddressMask;
    if (date && ((LoadWord(data, frameAddr) & 0x80000000u) != 0) != datm) continue;
    const u32 z = sp.z[i];
    const u32 zAddr = (zRow + AddressZ32Column(x)) & kAddressMask;
    if (zTest) {
      if (ztst == DepthTest::kNever) continue;
      const u32 stored = LoadWord(data, zAddr);
      if (ztst == DepthTest::kGequal ? z < stored : z <= stored) continue;
    }
    if (writeFrame) {
      __m128i out = c;
      if constexpr (kPipe == kPipeMixAlpha || kPipe == kPipeMixFix) {
        const u32 dst = LoadWord(data, frameAddr);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(dst)), zero);
        const __m128i f = _mm_set1_epi16(s16(kPipe == kPipeMixAlpha ? a : fix));
        const __m128i diff = _mm_sub_epi16(c, d);
        const __m128i prod = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(diff, f), _mm_mulhi_epi16(diff, f)), 7);
        out = _mm_add_epi16(_mm_packs_epi32(prod, prod), d);
        if (!colclamp) out = _mm_and_si128(out, kLow8);  // wrap; the pack below clamps otherwise
        out = _mm_or_si128(_mm_andnot_si128(alphaLane, out), _mm_and_si128(alphaLane, c));
      } else if constexpr (kPipe == kPipeBlend) {
        // (A - B) * C >> 7 + D: |A - B| * C below 2^16, widened to 32 bits for the shift.
        const u32 dst = LoadWord(data, frameAddr);
        const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(dst)), zero);
        const s32 weight = blendC == BlendAlpha::kSource ? a
                           : blendC == BlendAlpha::kDest ? s32(dst >> 24)
                           : blendC == BlendAlpha::kFix  ? fix
                                                         : 0;
        const __m128i f = _mm_set1_epi16(s16(weight));
        auto operand = [&](__m128i srcMask, __m128i dstMask) {
          return _mm_or_si128(_mm_and_si128(c, srcMask), _mm_and_si128(d, dstMask));
        };
        const __m128i diff = _mm_sub_epi16(operand(aS, aD), operand(bS, bD));
        const __m128i prod = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(diff, f), _mm_mulhi_epi16(diff, f)), 7);
        out = _mm_add_epi16(_mm_packs_epi32(prod, prod), operand(dS, dD));
        if (!colclamp) out = _mm_and_si128(out, kLow8);
        out = _mm_or_si128(_mm_andnot_si128(alphaLane, out), _mm_and_si128(alphaLane, c));
      }
      u32 v = u32(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
      const u32 mask = fbmsk | (writeAlpha ? 0u : 0xFF000000u);
      if (mask) v = (v & ~mask) | (LoadWord(data, frameAddr) & mask);
      StoreWord(data, frameAddr, v);
      ++pixels;
    }
    if (writeZ) StoreWord(data, zAddr, z);
  }
  mPixels += pixels;
}
#endif

#if defined(__x86_64__)
namespace {

#define QZ_WIDE __attribute__((target("avx2"), always_inline)) inline

// Each pixel's alpha lane over its four lanes (four pixels in 16 lanes of 16 bits).
QZ_WIDE __m256i AlphaOver4(__m256i c) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Four words: the aligned pairs at byte addresses a and b.
QZ_WIDE __m128i LoadPairs(const u8* data, u32 a, u32 b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + b)));
}
QZ_WIDE void StorePairs(u8* data, u32 a, u32 b, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(data + a), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(data + b), _mm_unpackhi_epi64(v, v));
}
// A group is eight pixels, or four (kHalf) carried in both halves of the vectors: then only the low
// half is fetched, and stored.
template <bool kHalf>
QZ_WIDE __m256i Load8(const void* p) {
  if constexpr (kHalf) return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
// The group's words at the aligned pairs of byte addresses `a` (two or four pairs).
template <bool kHalf>
QZ_WIDE __m256i LoadPairs8(const u8* data, const u32* a) {
  if constexpr (kHalf) return _mm256_broadcastsi128_si256(LoadPairs(data, a[0], a[1]));
  return _mm256_setr_m128i(LoadPairs(data, a[0], a[1]), LoadPairs(data, a[2], a[3]));
}
template <bool kHalf>
QZ_WIDE void StorePairs8(u8* data, const u32* a, __m256i v) {
  StorePairs(data, a[0], a[1], _mm256_castsi256_si128(v));
  if constexpr (!kHalf) StorePairs(data, a[2], a[3], _mm256_extracti128_si256(v, 1));
}
// table[index] of 32-bit entries at byte offsets `scale` * index, in lanes. The gather instruction:
// faster than separate loads and inserts for eight lanes on the machine this was measured on.
template <bool kHalf, int kScale>
QZ_WIDE __m256i Gather8(const void* table, __m256i index) {
  const int* const base = static_cast<const int*>(table);
  if constexpr (kHalf)
    return _mm256_broadcastsi128_si256(_mm_i32gather_epi32(base, _mm256_castsi256_si128(index), kScale));
  return _mm256_i32gather_epi32(base, index, kScale);
}
// (v * f) >> 7 per 16-bit lane (arithmetic shift), v in -255..255 and f in 0..255: the high half
// of (v * 64) * (f * 8), both factors within 16 bits, is the product over 128 rounded down.
QZ_WIDE __m256i MulShift7(__m256i v, __m256i f) {
  return _mm256_mulhi_epi16(_mm256_slli_epi16(v, 6), _mm256_slli_epi16(f, 3));
}

QZ_WIDE __m256i LaneMask(bool on) { return on ? _mm256_set1_epi16(-1) : _mm256_setzero_si256(); }
// A blend operand: Cs where `srcMask`, Cd where `dstMask`, else 0.
QZ_WIDE __m256i Operand(__m256i c, __m256i d, __m256i srcMask, __m256i dstMask) {
  return _mm256_or_si256(_mm256_and_si256(c, srcMask), _mm256_and_si256(d, dstMask));
}
// Texel coordinates clamped to 0..max or repeated (max is a power of two less one).
QZ_WIDE __m256i Wrap8(__m256i c, __m256i max, bool clamp) {
  return clamp ? _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), max) : _mm256_and_si256(c, max);
}
// Bit `from` of each lane moved to bit `to`.
template <int kFrom, int kTo>
QZ_WIDE __m256i MoveBit(__m256i v) {
  const __m256i bit = _mm256_and_si256(v, _mm256_set1_epi32(1 << kFrom));
  return kTo > kFrom ? _mm256_slli_epi32(bit, kTo - kFrom) : _mm256_srli_epi32(bit, kFrom - kTo);
}
// The column part of the texture layout of kBits bits a texel (Address32Column, AddressT8Column,
// AddressT4Column) of x below 2048, in lanes: the tables' bits spread by shifts and masks.
template <int kBits>
QZ_WIDE __m256i TexColumns8(__m256i x) {
  if constexpr (kBits == 32) {
    // Word bits {1, 4, 8} from x bits 0..2, block bits {1, 4, 16} from x bits 3..5, then pages.
    const __m256i word =
        _mm256_or_si256(MoveBit<0, 2>(x), _mm256_slli_epi32(_mm256_and_si256(x, _mm256_set1_epi32(6)), 3));
    const __m256i block = _mm256_or_si256(MoveBit<3, 8>(x), MoveBit<4, 10>(x));
    return _mm256_or_si256(_mm256_or_si256(word, block), _mm256_slli_epi32(_mm256_srli_epi32(x, 5), 12));
  } else if constexpr (kBits == 8) {
    // Block bits {1, 4, 16} from x bits 4..6, pages of 128.
    const __m256i block = _mm256_or_si256(_mm256_or_si256(MoveBit<4, 8>(x), MoveBit<5, 10>(x)), MoveBit<6, 12>(x));
    return _mm256_or_si256(block, _mm256_slli_epi32(_mm256_srli_epi32(x, 7), 13));
  } else {
    // Block bits {2, 8} from x bits 5..6, pages of 128.
    const __m256i block = _mm256_or_si256(MoveBit<5, 9>(x), MoveBit<6, 11>(x));
    return _mm256_or_si256(block, _mm256_slli_epi32(_mm256_srli_epi32(x, 7), 13));
  }
}
// The row part (Address32Row, AddressT8Row, AddressT4Row) of y below 2048: `base` is the texture's
// byte address, `pageRow` the bytes of one row of pages.
template <int kBits>
QZ_WIDE __m256i TexRows8(__m256i y, __m256i base, __m256i pageRow) {
  __m256i bits, pages;
  if constexpr (kBits == 32) {
    // Word bits {2, 16, 32} from y bits 0..2, block bits {2, 8} from y bits 3..4, pages of 32.
    bits = _mm256_or_si256(
        _mm256_or_si256(MoveBit<0, 3>(y), _mm256_slli_epi32(_mm256_and_si256(y, _mm256_set1_epi32(6)), 5)),
        _mm256_or_si256(MoveBit<3, 9>(y), MoveBit<4, 11>(y)));
    pages = _mm256_srli_epi32(y, 5);
  } else if constexpr (kBits == 8) {
    // Block bits {2, 8} from y bits 4..5, pages of 64.
    bits = _mm256_or_si256(MoveBit<4, 9>(y), MoveBit<5, 11>(y));
    pages = _mm256_srli_epi32(y, 6);
  } else {
    // Block bits {1, 4, 16} from y bits 4..6, pages of 128.
    bits = _mm256_or_si256(_mm256_or_si256(MoveBit<4, 8>(y), MoveBit<5, 10>(y)), MoveBit<6, 12>(y));
    pages = _mm256_srli_epi32(y, 7);
  }
  return _mm256_add_epi32(_mm256_add_epi32(base, _mm256_mullo_epi32(pages, pageRow)), bits);
}
// kByteT8[y][x] (kBits 8) or kNibbleT4[y][x] (kBits 4) of x and y below 16 (32 for the nibbles'
// x), in lanes: both tables are a part from x exclusive-or a part from y, and each part is a
// 16-entry table of bytes (one byte shuffle), plus one bit of x and of y for the nibbles.
template <int kBits>
QZ_WIDE __m256i InBlock8(__m256i tx, __m256i ty) {
  const __m256i x = _mm256_and_si256(tx, _mm256_set1_epi32(15)), y = _mm256_and_si256(ty, _mm256_set1_epi32(15));
  // Entry 0 of both parts is 0, so the index bytes above the lowest (0) add nothing.
  if constexpr (kBits == 8) {
    const __m256i partX = _mm256_setr_epi8(0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54, 0, 4, 16, 20, 32,
                                           36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54);
    const __m256i partY =
        _mm256_setr_epi8(0, 8, 33, 41, 96, 104, 65, 73, char(128), char(136), char(161), char(169), char(224),
                         char(232), char(193), char(201), 0, 8, 33, 41, 96, 104, 65, 73, char(128), char(136),
                         char(161), char(169), char(224), char(232), char(193), char(201));
    return _mm256_xor_si256(_mm256_shuffle_epi8(partX, x), _mm256_shuffle_epi8(partY, y));
  } else {
    const __m256i partX = _mm256_setr_epi8(0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106, 0, 8, 32, 40,
                                           64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106);
    const __m256i partY =
        _mm256_setr_epi8(0, 16, 65, 81, char(192), char(208), char(129), char(145), 0, 16, 65, 81, char(192), char(208),
                         char(129), char(145), 0, 16, 65, 81, char(192), char(208), char(129), char(145), 0, 16, 65, 81,
                         char(192), char(208), char(129), char(145));
    const __m256i highX = _mm256_srli_epi32(_mm256_and_si256(tx, _mm256_set1_epi32(16)), 2);  // x bit 4: nibble 4
    const __m256i highY = _mm256_slli_epi32(_mm256_and_si256(ty, _mm256_set1_epi32(8)), 5);   // y bit 3: nibble 256
    return _mm256_xor_si256(_mm256_or_si256(_mm256_shuffle_epi8(partX, x), highX),
                            _mm256_or_si256(_mm256_shuffle_epi8(partY, y), highY));
  }
}
// The texels of a group as RGBA32, from the row and column parts of their places and their wrapped
// coordinates. For PSMT8 (kBits 8) and PSMT4 (kBits 4), the byte (nibble) inside the block, then
// the palette; kBits 0 reads the thread's copy of an indexed texture.
template <int kBits, bool kHalf>
QZ_WIDE __m256i TexelsAt8(const u8* data, const u32* palette, __m256i row, __m256i col, __m256i tx, __m256i ty) {
  if constexpr (kBits == 0) {
    // The thread's copy (in `palette`'s place): row (y << tw) and column x, inside it.
    return Gather8<kHalf, 4>(palette, _mm256_or_si256(row, col));
  } else {
    const __m256i place = _mm256_and_si256(_mm256_add_epi32(row, col), _mm256_set1_epi32(int(kAddressMask)));
    if constexpr (kBits == 32) {
      return Gather8<kHalf, 1>(data, place);
    } else {
      const __m256i inBlock = InBlock8<kBits>(tx, ty);
      // The index is the low byte of the word read at the texel's own byte address (inside the
      // texture's pages, and the memory's tail keeps even a read at its last byte inside it); a
      // nibble is shifted down by four where it is the high one.
      __m256i index;
      if constexpr (kBits == 8) {
        const __m256i byte = _mm256_and_si256(_mm256_add_epi32(place, inBlock), _mm256_set1_epi32(int(kAddressMask)));
        index = _mm256_and_si256(Gather8<kHalf, 1>(data, byte), _mm256_set1_epi32(0xFF));
      } else {
        const __m256i byte = _mm256_and_si256(_mm256_add_epi32(place, _mm256_srli_epi32(inBlock, 1)),
                                              _mm256_set1_epi32(int(kAddressMask)));
        const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(inBlock, _mm256_set1_epi32(1)), 2);
        index = _mm256_and_si256(_mm256_srlv_epi32(Gather8<kHalf, 1>(data, byte), shift), _mm256_set1_epi32(0xF));
      }
      return Gather8<kHalf, 4>(palette, index);
    }
  }
}
// A pixel's low 16 bits over its four channel lanes, in the order the byte unpacks leave a group:
// pixels 0, 1 | 4, 5 (low) and 2, 3 | 6, 7 (high).
QZ_WIDE void Spread8(__m256i w, __m256i& lo, __m256i& hi) {
  lo = _mm256_shuffle_epi8(w, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1,
                                               4, 5, 4, 5, 4, 5, 4, 5));
  hi = _mm256_shuffle_epi8(w, _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9,
                                               8, 9, 12, 13, 12, 13, 12, 13, 12, 13));
}
// Each pixel's alpha lane from `alpha`, its colour lanes from `colour`.
QZ_WIDE __m256i WithAlpha(__m256i colour, __m256i alpha) { return _mm256_blend_epi16(colour, alpha, 0x88); }

// The state of a span the groups read, in locals (pixel stores may alias anything).

// Built for every span by a constructor that sets every member: an aggregate local would first be
// filled whole by the compiler's fill of unset locals.
struct WideState {
  // `y` is the row, `rgba0` the flat colour; the texture's rows are `texPages` pages of
  // `texBp`'s width apart (Address32Row, AddressT8Row and AddressT4Row in u32 arithmetic).
  QZ_WIDE WideState(const DrawState& s, u8* data, const u32* palette, const u32* expanded, u32 y, u32 rgba0,
                    bool clampU, bool clampV, s32 uMax, s32 vMax, u32 texBp, u32 texPages)
      : data(data),
        palette(palette),
        expanded(expanded),
        texShift(_mm_cvtsi32_si128(int(s.tex.tw))),
        frameRow(Address32Row(s.fbp, s.fbw, y)),
        zRow(AddressZ32Row(s.zbp, s.fbw, y)),
        zTest(DepthTestRejects(s)),
        greater(s.ztst == DepthTest::kGreater),
        zmsk(s.zmsk),
        colclamp(s.colclamp),
        clampU(clampU),
        clampV(clampV),
        fbmskOn(s.fbmsk != 0),
        keepAlpha(!s.tex.tcc),
        tfx(s.tex.tfx),
        blendC(s.blendC),
        flat(_mm256_broadcastq_epi64(_mm_cvtepu8_epi16(_mm_cvtsi32_si128(int(rgba0))))),
        fixLanes(_mm256_set1_epi16(s16(s.fix))),
        aS(LaneMask(s.blendA == BlendColour::kSource)),
        aD(LaneMask(s.blendA == BlendColour::kDest)),
        bS(LaneMask(s.blendB == BlendColour::kSource)),
        bD(LaneMask(s.blendB == BlendColour::kDest)),
        dS(LaneMask(s.blendD == BlendColour::kSource)),
        dD(LaneMask(s.blendD == BlendColour::kDest)),
        fbmsk(_mm256_set1_epi32(int(s.fbmsk))),
        uMax(_mm256_set1_epi32(uMax)),
        vMax(_mm256_set1_epi32(vMax)),
        texBase(_mm256_set1_epi32(int(texBp * 256u))),
        texPageRow(_mm256_set1_epi32(int(texPages * kPageBytes))) {}
  u8* data;
  const u32* palette;
  const u32* expanded;
  __m128i texShift;  // tw, for the copy's rows
  u32 frameRow, zRow;
  bool zTest, greater, zmsk, colclamp, clampU, clampV, fbmskOn;
  bool keepAlpha;  // the texture leaves the fragment's alpha (TCC 0)
  TexFunction tfx;
  BlendAlpha blendC;
  __m256i flat, fixLanes, aS, aD, bS, bD, dS, dD, fbmsk, uMax, vMax, texBase, texPageRow;
};

// The row and column parts of texel places in the layout of kBits bits a texel (0: the copy).
template <int kBits>
QZ_WIDE __m256i TexRowsOf(const WideState& w, __m256i y) {
  if constexpr (kBits == 0)
    return _mm256_sll_epi32(y, w.texShift);
  else
    return TexRows8<kBits>(y, w.texBase, w.texPageRow);
}
template <int kBits>
QZ_WIDE __m256i TexColumnsOf(__m256i x) {
  if constexpr (kBits == 0)
    return x;
  else
    return TexColumns8<kBits>(x);
}

// The texture function on four pixels' lanes (DECAL, MODULATE, HIGHLIGHT, HIGHLIGHT2).
QZ_WIDE __m256i TextureFunction4(const WideState& w, __m256i c, __m256i t) {
  const __m256i k255 = _mm256_set1_epi16(255);
  __m256i m;
  if (w.tfx == TexFunction::kDecal) {
    m = t;
  } else if (w.tfx == TexFunction::kModulate) {
    m = _mm256_min_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(c, t), 7), k255);
  } else {
    const __m256i fa = AlphaOver4(c);
    const __m256i lit = _mm256_min_epi16(_mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(c, t), 7), fa), k255);
    const __m256i at = w.tfx == TexFunction::kHighlight ? _mm256_min_epi16(_mm256_add_epi16(t, fa), k255) : t;
    m = WithAlpha(lit, at);
  }
  return w.keepAlpha ? WithAlpha(m, c) : m;
}

// The blend of kPipe on four pixels' lanes, source c over destination d.
template <int kPipe>
QZ_WIDE __m256i Blend4(const WideState& w, __m256i c, __m256i d) {
  __m256i f, diff, base;
  if constexpr (kPipe == kPipeMixAlpha || kPipe == kPipeMixFix) {
    f = kPipe == kPipeMixAlpha ? AlphaOver4(c) : w.fixLanes;
    diff = _mm256_sub_epi16(c, d);
    base = d;
  } else {
    f = w.blendC == BlendAlpha::kSource ? AlphaOver4(c)
        : w.blendC == BlendAlpha::kDest ? AlphaOver4(d)
        : w.blendC == BlendAlpha::kFix  ? w.fixLanes
                                        : _mm256_setzero_si256();
    diff = _mm256_sub_epi16(Operand(c, d, w.aS, w.aD), Operand(c, d, w.bS, w.bD));
    base = Operand(c, d, w.dS, w.dD);
  }
  __m256i out = _mm256_add_epi16(MulShift7(diff, f), base);
  if (!w.colclamp) out = _mm256_and_si256(out, _mm256_set1_epi16(0xFF));
  return WithAlpha(out, c);
}

// One group of pixels from x (even): span inputs at z, rgba, u16 and v16. Returns the pixels written.
// The colour arithmetic runs on two vectors of four pixels each (16-bit lanes, in the order the byte
// unpacks give), two independent chains; the pack at the end restores the pixel order.
template <int kTex, bool kGouraud, int kPipe, bool kRepeat, bool kHalf>
QZ_WIDE u32 WideGroup(const WideState& w, u32 x, const u32* zIn, const u32* rgbaIn, const s32* uIn, const s32* vIn) {
  u8* const data = w.data;
  constexpr int kPairs = kHalf ? 2 : 4;
  constexpr int kTexBits = kTex == kTexNearestT8 || kTex == kTexBilinearT8   ? 8
                           : kTex == kTexNearestT4 || kTex == kTexBilinearT4 ? 4
                           : TexExpanded(kTex)                               ? 0
                                                                             : 32;
  const u32* const table = kTexBits == 0 ? w.expanded : w.palette;
  // x is even: in the 32-bit layouts pixels x and x + 1 are one aligned pair of words, and so on.
  u32 fa[4], za[4];
  for (int k = 0; k < kPairs; ++k) {
    fa[k] = (w.frameRow + detail::kColumns32.column[x + 2 * k]) & kAddressMask;
    za[k] = (w.zRow + detail::kColumns32.columnZ[x + 2 * k]) & kAddressMask;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i z = Load8<kHalf>(zIn);
  __m256i pass = _mm256_set1_epi32(-1);
  if (w.zTest) {
    const __m256i stored = LoadPairs8<kHalf>(data, za);
    // Unsigned: z >= stored, or z > stored.
    pass = _mm256_cmpeq_epi32(_mm256_max_epu32(z, stored), z);
    if (w.greater) pass = _mm256_andnot_si256(_mm256_cmpeq_epi32(z, stored), pass);
    if (_mm256_testz_si256(pass, pass)) return 0;
  }
  __m256i cLo = w.flat, cHi = w.flat;
  if constexpr (kGouraud) {
    const __m256i c = Load8<kHalf>(rgbaIn);
    cLo = _mm256_unpacklo_epi8(c, zero);
    cHi = _mm256_unpackhi_epi8(c, zero);
  }
  if constexpr (kTex != kTexNone) {
    const __m256i u16 = Load8<kHalf>(uIn), v16 = Load8<kHalf>(vIn);
    __m256i tLo, tHi;
    if constexpr (!TexBilinear(kTex)) {
      const __m256i tx = Wrap8(_mm256_srai_epi32(u16, 4), w.uMax, w.clampU),
                    ty = Wrap8(_mm256_srai_epi32(v16, 4), w.vMax, w.clampV);
      const __m256i t =
          TexelsAt8<kTexBits, kHalf>(data, table, TexRowsOf<kTexBits>(w, ty), TexColumnsOf<kTexBits>(tx), tx, ty);
      tLo = _mm256_unpacklo_epi8(t, zero);
      tHi = _mm256_unpackhi_epi8(t, zero);
    } else {
      const __m256i eight = _mm256_set1_epi32(8), fifteen = _mm256_set1_epi32(15), one = _mm256_set1_epi32(1);
      const __m256i sixteen = _mm256_set1_epi32(16);
      const __m256i uu = _mm256_sub_epi32(u16, eight), vv = _mm256_sub_epi32(v16, eight);
      const __m256i iu = _mm256_srai_epi32(uu, 4), iv = _mm256_srai_epi32(vv, 4);
      const __m256i fu = _mm256_and_si256(uu, fifteen), fv = _mm256_and_si256(vv, fifteen);
      const __m256i tx0 = Wrap8(iu, w.uMax, w.clampU), tx1 = Wrap8(_mm256_add_epi32(iu, one), w.uMax, w.clampU);
      const __m256i ty0 = Wrap8(iv, w.vMax, w.clampV), ty1 = Wrap8(_mm256_add_epi32(iv, one), w.vMax, w.clampV);
      const __m256i col0 = TexColumnsOf<kTexBits>(tx0), col1 = TexColumnsOf<kTexBits>(tx1);
      const __m256i row0 = TexRowsOf<kTexBits>(w, ty0), row1 = TexRowsOf<kTexBits>(w, ty1);
      const __m256i t00 = TexelsAt8<kTexBits, kHalf>(data, table, row0, col0, tx0, ty0);
      const __m256i t10 = TexelsAt8<kTexBits, kHalf>(data, table, row0, col1, tx1, ty0);
      const __m256i t01 = TexelsAt8<kTexBits, kHalf>(data, table, row1, col0, tx0, ty1);
      const __m256i t11 = TexelsAt8<kTexBits, kHalf>(data, table, row1, col1, tx1, ty1);
      // sum(texel * (16 - fu or fu) * (16 - fv or fv)) >> 8 taken as each row's pair first:
      // texel * weight summed in bytes pairs (at most 255 * 16), then the rows weighted by 16 - fv
      // and fv (at most 65280). The same integer, so the same result as the four products.
      __m256i hLo, hHi, gvLo, gvHi, fvLo, fvHi;
      Spread8(_mm256_or_si256(_mm256_sub_epi32(sixteen, fu), _mm256_slli_epi32(fu, 8)), hLo, hHi);
      Spread8(_mm256_sub_epi32(sixteen, fv), gvLo, gvHi);
      Spread8(fv, fvLo, fvHi);
      const __m256i topLo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t00, t10), hLo);
      const __m256i topHi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t00, t10), hHi);
      const __m256i botLo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t01, t11), hLo);
      const __m256i botHi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t01, t11), hHi);
      tLo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(topLo, gvLo), _mm256_mullo_epi16(botLo, fvLo)), 8);
      tHi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(topHi, gvHi), _mm256_mullo_epi16(botHi, fvHi)), 8);
    }
    cLo = TextureFunction4(w, cLo, tLo);
    cHi = TextureFunction4(w, cHi, tHi);
  }
  __m256i dst = zero;
  if (kPipe != kPipe32 || w.fbmskOn) dst = LoadPairs8<kHalf>(data, fa);
  if constexpr (kPipe != kPipe32) {
    cLo = Blend4<kPipe>(w, cLo, _mm256_unpacklo_epi8(dst, zero));
    cHi = Blend4<kPipe>(w, cHi, _mm256_unpackhi_epi8(dst, zero));
  }
  __m256i v = _mm256_packus_epi16(cLo, cHi);
  if (w.fbmskOn) v = _mm256_or_si256(_mm256_andnot_si256(w.fbmsk, v), _mm256_and_si256(w.fbmsk, dst));
  constexpr int kAll = kHalf ? 0xF : 0xFF;
  const int live = _mm256_movemask_ps(_mm256_castsi256_ps(pass)) & kAll;
  if (live == kAll) {
    StorePairs8<kHalf>(data, fa, v);
    if (!w.zmsk) StorePairs8<kHalf>(data, za, z);
    return kHalf ? 4 : 8;
  }
  alignas(32) u32 colour[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(colour), v);
  u32 pixels = 0;
  for (int k = 0; k < 2 * kPairs; ++k) {
    if (!(live >> k & 1)) continue;
    StoreWord(data, fa[k >> 1] + (k & 1) * 4, colour[k]);
    if (!w.zmsk) StoreWord(data, za[k >> 1] + (k & 1) * 4, zIn[k]);
    ++pixels;
  }
  return pixels;
}

#undef QZ_WIDE

}  // namespace

// The loop of ShadeSpanVec eight pixels at a time, for the states ChooseSpans marks (mWideSpan):
// no alpha or destination alpha test, and frame, depth and texture apart, so that reading a group's
// buffers before writing any gives what one pixel after another gives (and the order of the pixels
// of a span does not matter). Draws from pixel `begin`, whose x is even, in groups of eight and then
// one of four where four or more remain; returns the end of the pixels done. The caller does the rest.
template <int kTex, bool kGouraud, int kPipe, bool kRepeat>
__attribute__((target("avx2"))) int Rasterizer::ShadeSpanWide(const Span& sp, int begin) {
  const DrawState& s = mState;
  const u32 y = u32(sp.y);
  constexpr bool kIndexed =
      kTex == kTexNearestT8 || kTex == kTexBilinearT8 || kTex == kTexNearestT4 || kTex == kTexBilinearT4;
  const WideState w(s, mMem.Unmarked(), mPalette, mExpanded, y, sp.rgba0, !kRepeat && mClampU, !kRepeat && mClampV,
                    mTexUMax, mTexVMax, mTexBp, kIndexed ? (mTexBw + 1) >> 1 : mTexBw);
  u64 pixels = 0;
  int i = begin;
  for (; i + 8 <= sp.n; i += 8) {
    pixels += WideGroup<kTex, kGouraud, kPipe, kRepeat, false>(w, u32(sp.x0 + i), sp.z + i, sp.rgba + i, sp.u16 + i,
                                                               sp.v16 + i);
  }
  if (i + 4 <= sp.n) {
    pixels += WideGroup<kTex, kGouraud, kPipe, kRepeat, true>(w, u32(sp.x0 + i), sp.z + i, sp.rgba + i, sp.u16 + i,
                                                              sp.v16 + i);
    i += 4;
  }
  mPixels += pixels;
  mWidePixels += pixels;
  return i;
}
#endif

void Rasterizer::Prefetch(u32 y, s64 x0, s64 x1) const {
  const DrawState& s = mState;
  const u8* const data = mMem.Unmarked();
  x0 = std::max<s64>(x0, 0) & ~s64(7);
  x1 = std::min<s64>(x1, 2047);
  const u32 frameRow = Address32Row(s.fbp, s.fbw, y), zRow = AddressZ32Row(s.zbp, s.fbw, y);
  const bool frame = mFrame32, z = mZ32 && (s.zte || !s.zmsk);
  for (s64 x = x0; x <= x1; x += 8) {
    if (frame) __builtin_prefetch(data + ((frameRow + Address32Column(u32(x))) & kAddressMask), 1);
    if (z) __builtin_prefetch(data + ((zRow + AddressZ32Column(u32(x))) & kAddressMask), 1);
  }
}

void Rasterizer::ShadeSpan(const Span& sp) { (this->*mSpanFn)(sp); }

bool Rasterizer::WideSpanAllowed(int tex) const {
  const DrawState& s = mState;
  if (!span::WideVectorsOn() || mReference || s.ate || s.date) return false;
  if (tex == kTexGeneric) return false;
  if (s.zte && s.ztst == DepthTest::kNever) return false;
  // The pages each buffer can touch inside the scissor (rows of pages whole); none may wrap.
  if (s.fbw == 0 || s.scax0 < 0 || s.scay0 < 0 || s.scax1 < 0 || s.scay1 < 0 || u64(s.scax1) >= u64(s.fbw) * 64 ||
      s.scax1 >= 2048)
    return false;
  const u64 rows = (u64(s.scay1) / 32 + 1) * s.fbw * kPageBytes;
  const u64 f0 = u64(s.fbp) * kBlockBytes, f1 = f0 + rows, z0 = u64(s.zbp) * kBlockBytes, z1 = z0 + rows;
  const bool depth = !s.zmsk || DepthTestRejects(s);
  if (f1 > kMemoryBytes || (depth && (z1 > kMemoryBytes || !(f1 <= z0 || z1 <= f0)))) return false;
  if (tex == kTexNone) return true;
  // The span of a 32-bit texture's pages; the 8- and 4-bit layouts have pages at least as wide and
  // as tall, so it bounds theirs too.
  const u64 bw = mTexBw ? mTexBw : 1;
  const u64 t0 = u64(mTexBp) * kBlockBytes;
  const u64 t1 = t0 + ((u64(mTexVMax) + 32) / 32 * bw + (u64(mTexUMax) + 64) / 64 + 1) * kPageBytes;
  return t1 <= kMemoryBytes && (f1 <= t0 || t1 <= f0) && (!depth || z1 <= t0 || t1 <= z0);
}

void Rasterizer::ChooseSpans() {
  const DrawState& s = mState;
  const int gouraud = s.attr.iip && s.attr.type != PrimType::kSprite ? 1 : 0;
  int tex = kTexNone;
  if (s.attr.tme) tex = mFastTex ? (mFastBilinear ? kTexBilinear32 : kTexNearest32) : kTexGeneric;
  int pipe = kPipeShared;
  if (mFrame32 && mZ32) {
    pipe = kPipe32;
    if (mBlend) pipe = !IsMixBlend(s) ? kPipeBlend : (s.blendC == BlendAlpha::kSource ? kPipeMixAlpha : kPipeMixFix);
  }
#if defined(__SSE2__)
  if (tex == kTexGeneric && mIndexed != 0) {
    if (mExpanded)
      tex = mFastBilinear ? kTexBilinearX : kTexNearestX;
    else
      tex = mIndexed == 8 ? (mFastBilinear ? kTexBilinearT8 : kTexNearestT8)
                          : (mFastBilinear ? kTexBilinearT4 : kTexNearestT4);
  }
  const bool vecTex = tex != kTexGeneric;
  if (pipe != kPipeShared && vecTex) {
#define QZ_VEC_PIPES(T, R, G)                                                                           \
  {                                                                                                     \
    &Rasterizer::ShadeSpanVec<T, G, kPipe32, R>, &Rasterizer::ShadeSpanVec<T, G, kPipeMixAlpha, R>,     \
        &Rasterizer::ShadeSpanVec<T, G, kPipeMixFix, R>, &Rasterizer::ShadeSpanVec<T, G, kPipeBlend, R> \
  }
#define QZ_VEC_WRAP(T, R) \
  { QZ_VEC_PIPES(T, R, false), QZ_VEC_PIPES(T, R, true) }
#define QZ_VEC_TEX(T) \
  { QZ_VEC_WRAP(T, false), QZ_VEC_WRAP(T, true) }
    // [texture kind][both axes repeat][Gouraud][pipeline]
    static constexpr SpanFn kVec[10][2][2][4] = {
        QZ_VEC_TEX(kTexNone),      QZ_VEC_TEX(kTexNearest32),  QZ_VEC_TEX(kTexBilinear32), QZ_VEC_TEX(kTexNone),
        QZ_VEC_TEX(kTexNearestT8), QZ_VEC_TEX(kTexBilinearT8), QZ_VEC_TEX(kTexNearestT4),  QZ_VEC_TEX(kTexBilinearT4),
        QZ_VEC_TEX(kTexNearestX),  QZ_VEC_TEX(kTexBilinearX)};
#undef QZ_VEC_TEX
#undef QZ_VEC_WRAP
#undef QZ_VEC_PIPES
    mSpanVec = true;
    mWideSpan = WideSpanAllowed(tex);
    const bool repeat = tex != kTexNone && !mClampU && !mClampV;
    mSpanFn = kVec[tex][repeat ? 1 : 0][gouraud][pipe - kPipe32];
    mSpanFnOneColour = kVec[tex][repeat ? 1 : 0][0][pipe - kPipe32];
    return;
  }
#endif
  if (tex >= kTexNearestT8) tex = kTexGeneric;
  if (pipe == kPipeBlend) pipe = kPipe32;  // the scalar 32-bit pipeline blends any way
#define QZ_SPAN_PIPES(T, G)                                                                      \
  {                                                                                              \
    &Rasterizer::ShadeSpanT<T, G, kPipeShared>, &Rasterizer::ShadeSpanT<T, G, kPipe32>,          \
        &Rasterizer::ShadeSpanT<T, G, kPipeMixAlpha>, &Rasterizer::ShadeSpanT<T, G, kPipeMixFix> \
  }
#define QZ_SPAN_TEX(T) \
  { QZ_SPAN_PIPES(T, false), QZ_SPAN_PIPES(T, true) }
  static constexpr SpanFn kTable[4][2][4] = {QZ_SPAN_TEX(kTexNone), QZ_SPAN_TEX(kTexNearest32),
                                             QZ_SPAN_TEX(kTexBilinear32), QZ_SPAN_TEX(kTexGeneric)};
#undef QZ_SPAN_TEX
#undef QZ_SPAN_PIPES
  mSpanFn = kTable[tex][gouraud][pipe];
  mSpanFnOneColour = kTable[tex][0][pipe];
}

// ---- Whole-row sprites ----

namespace {

// A row of up to 2048 pixels plus room for the kernels' reads past the end.
constexpr int kRowMax = 2048;
constexpr int kRowPad = 8;

// The 32-bit layouts keep pixels x and x + 1 (x even) of a row in adjacent words of one column,
// 8-byte aligned: a row moves in pairs, one column-table load per pair. `columns` is the column
// part of the layout (kColumns32.column or .columnZ); x0 + n <= 2048.
void LoadRow32(const u8* data, u32 row, const u32* columns, u32 x0, int n, u32* out) {
  int i = 0;
  u32 x = x0;
  if ((x & 1) && n > 0) {
    out[i++] = LoadWord(data, (row + columns[x++]) & kAddressMask);
  }
  for (; i + 1 < n; i += 2, x += 2) std::memcpy(out + i, data + ((row + columns[x]) & kAddressMask), 8);
  if (i < n) out[i] = LoadWord(data, (row + columns[x]) & kAddressMask);
}

void StoreRow32(u8* data, u32 row, const u32* columns, u32 x0, int n, const u32* in) {
  int i = 0;
  u32 x = x0;
  if ((x & 1) && n > 0) {
    StoreWord(data, (row + columns[x++]) & kAddressMask, in[i++]);
  }
  for (; i + 1 < n; i += 2, x += 2) std::memcpy(data + ((row + columns[x]) & kAddressMask), in + i, 8);
  if (i < n) StoreWord(data, (row + columns[x]) & kAddressMask, in[i]);
}

// Rows y and y + 1 (y even) at once: from a multiple of 8, their 16 pixels are one 64-byte run.
void FillRowPair32(u8* data, u32 row, const u32* columns, u32 x0, int n, u32 v);

void FillRow32(u8* data, u32 row, const u32* columns, u32 x0, int n, u32 v) {
  const u64 pair = u64(v) | u64(v) << 32;
  int i = 0;
  u32 x = x0;
  if ((x & 1) && n > 0) {
    StoreWord(data, (row + columns[x++]) & kAddressMask, v);
    ++i;
  }
  // Eight pixels from a multiple of 8 lie in one column at 0, 16, 32 and 48 bytes.
  for (; i + 1 < n && (x & 7) != 0; i += 2, x += 2) std::memcpy(data + ((row + columns[x]) & kAddressMask), &pair, 8);
  for (; i + 7 < n; i += 8, x += 8) {
    u8* const p = data + ((row + columns[x]) & kAddressMask);
    std::memcpy(p, &pair, 8);
    std::memcpy(p + 16, &pair, 8);
    std::memcpy(p + 32, &pair, 8);
    std::memcpy(p + 48, &pair, 8);
  }
  for (; i + 1 < n; i += 2, x += 2) std::memcpy(data + ((row + columns[x]) & kAddressMask), &pair, 8);
  if (i < n) StoreWord(data, (row + columns[x]) & kAddressMask, v);
}

void FillRowPair32(u8* data, u32 row, const u32* columns, u32 x0, int n, u32 v) {
  // Rows y and y + 1 differ by 8 bytes within a column.
  const u32 head = std::min<u32>(u32(n), (8 - (x0 & 7)) & 7);
  const u32 body = (u32(n) - head) & ~7u;
  if (head) {
    FillRow32(data, row, columns, x0, int(head), v);
    FillRow32(data, row + 8, columns, x0, int(head), v);
  }
  u32 x = x0 + head;
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi32(int(v));
#endif
  for (const u32 end = x + body; x < end; x += 8) {
    u8* const p = data + ((row + columns[x]) & kAddressMask);
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), q);
#else
    for (int k = 0; k < 16; ++k) StoreWord(p, u32(k) * 4, v);
#endif
  }
  const int tail = n - int(head + body);
  if (tail) {
    FillRow32(data, row, columns, x, tail, v);
    FillRow32(data, row + 8, columns, x, tail, v);
  }
}

// Texels tx0 .. tx0 + n - 1 of texture row `row` (its Address32Row), clamped or repeated.
void GatherTexRow(const u8* data, u32 row, s32 tx0, int n, bool clamp, s32 uMax, u32* out) {
  const u32* const columns = detail::kColumns32.column;
  if (clamp) {
    int i = 0;
    if (tx0 < 0) {
      const int left = int(std::min<s64>(n, -s64(tx0)));
      const u32 edge = LoadWord(data, (row + columns[0]) & kAddressMask);
      for (; i < left; ++i) out[i] = edge;
    }
    const s64 first = s64(tx0) + i;
    const int middle = int(std::clamp<s64>(s64(uMax) - first + 1, 0, n - i));
    if (middle > 0) LoadRow32(data, row, columns, u32(first), middle, out + i);
    i += middle;
    if (i < n) {
      const u32 edge = LoadWord(data, (row + columns[uMax]) & kAddressMask);
      for (; i < n; ++i) out[i] = edge;
    }
    return;
  }
  for (int i = 0; i < n;) {
    const u32 t = u32(tx0 + i) & u32(uMax);
    const int run = std::min(n - i, int(u32(uMax) + 1 - t));
    LoadRow32(data, row, columns, t, run, out + i);
    i += run;
  }
}

// Bytes [begin, end) holding the pages of a 32-bit buffer between two corners (page granular).
// False when they run past the end of memory, where addresses wrap.
bool BufferBytes(u32 bp, u32 bw, s64 x0, s64 x1, s64 y0, s64 y1, u64& begin, u64& end) {
  begin = u64(bp) * 256 + (u64(y0 >> 5) * bw + u64(x0 >> 6)) * kPageBytes;
  end = u64(bp) * 256 + (u64(y1 >> 5) * bw + u64(x1 >> 6) + 1) * kPageBytes;
  return end <= kMemoryBytes;
}
bool Apart(u64 a0, u64 a1, u64 b0, u64 b1) { return a1 <= b0 || b1 <= a0; }

#if defined(__SSE2__)
// out[i] = the four texels (a[i], a[i + 1], b[i], b[i + 1]) blended with the weights of (fu, fv),
// as Bilinear16 does: products of at most 255 x 256 summing to at most 255 x 256, so 16-bit lanes
// are exact.
void BilinearRow(const u32* a, const u32* b, int n, u32 fu, u32 fv, u32* out) {
  const __m128i zero = _mm_setzero_si128();
  if (fu == 8 && fv == 8) {
    // Every weight 64 (a copy between buffers of one size lands here): (sum * 64) >> 8 is sum >> 2.
    for (int i = 0; i < n; i += 4) {
      const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 1));
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
      const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(a1, zero)),
                                       _mm_add_epi16(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero)));
      const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(a1, zero)),
                                       _mm_add_epi16(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2)));
    }
    return;
  }
  const __m128i w00 = _mm_set1_epi16(s16((16 - fu) * (16 - fv))), w10 = _mm_set1_epi16(s16(fu * (16 - fv)));
  const __m128i w01 = _mm_set1_epi16(s16((16 - fu) * fv)), w11 = _mm_set1_epi16(s16(fu * fv));
  for (int i = 0; i < n; i += 4) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 1));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
    // The unpack is chosen by a type, not by taking an intrinsic's address: intrinsics are not
    // functions an unoptimised build can link against.
    auto half = [&](auto high) {
      auto unpack = [&](__m128i x) {
        return decltype(high)::value ? _mm_unpackhi_epi8(x, zero) : _mm_unpacklo_epi8(x, zero);
      };
      __m128i s = _mm_mullo_epi16(unpack(a0), w00);
      s = _mm_add_epi16(s, _mm_mullo_epi16(unpack(a1), w10));
      s = _mm_add_epi16(s, _mm_mullo_epi16(unpack(b0), w01));
      s = _mm_add_epi16(s, _mm_mullo_epi16(unpack(b1), w11));
      return _mm_srli_epi16(s, 8);
    };
    const __m128i lo = half(std::false_type{}), hi = half(std::true_type{});
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
}

// MODULATE by the flat colour: min(c * t >> 7, 255) per channel, alpha kept as the colour's
// unless `tcc`.
void ModulateRow(u32* col, int n, u32 rgba, bool tcc) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(int(rgba)), zero);
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i alphaKeep = tcc ? zero : _mm_set1_epi32(int(0xFF000000u));
  const __m128i alphaFlat = _mm_and_si128(_mm_set1_epi32(int(rgba)), alphaKeep);
  for (int i = 0; i < n; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i));
    const __m128i lo = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), c), 7), k255);
    const __m128i hi = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), c), 7), k255);
    const __m128i m = _mm_or_si128(_mm_andnot_si128(alphaKeep, _mm_packus_epi16(lo, hi)), alphaFlat);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(col + i), m);
  }
}

// (Cs - Cd) * F >> 7 + Cd on R, G and B, alpha from Cs; F the constant `fix`, or each pixel's own
// alpha when `perPixel`. COLCLAMP clamps (the pack) or wraps (the mask).
void BlendRow(u32* col, const u32* dst, int n, bool perPixel, s32 fix, bool colclamp) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kLow8 = _mm_set1_epi16(0xFF);
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i fixed = _mm_set1_epi16(s16(fix));
  for (int i = 0; i < n; i += 2) {
    const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + i)), zero);
    const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
    const __m128i f =
        perPixel ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3))
                 : fixed;
    const __m128i diff = _mm_sub_epi16(c, d);
    const __m128i pl = _mm_mullo_epi16(diff, f), ph = _mm_mulhi_epi16(diff, f);
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(pl, ph), 7);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(pl, ph), 7);
    __m128i out = _mm_add_epi16(_mm_packs_epi32(lo, hi), d);
    if (!colclamp) out = _mm_and_si128(out, kLow8);
    out = _mm_or_si128(_mm_andnot_si128(alphaLane, out), _mm_and_si128(alphaLane, c));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(col + i), _mm_packus_epi16(out, out));
  }
}
#endif

}  // namespace

// Row by row gives the per-pixel order wherever two writes meet, frame over depth included:
// across rows both go in row order, and within a row a colour pixel and a depth pixel never share
// an address. (Both buffers start on a page; a page's block number is the OR of a y part, bits 1
// and 3, and an x part, bits 0, 2 and 4; depth flips bits 3 and 4, so in one row the y parts
// differ in bit 3 whatever the x.)
bool Rasterizer::FillSprite(const Vertex& vb, s64 px0, s64 px1, s64 py0, s64 py1) {
  const DrawState& s = mState;
  if (s.attr.tme || mBlend || s.ate || s.date || DepthTestRejects(s) || s.fbmsk != 0 || !mFrame32 || !(s.zmsk || mZ32))
    return false;
  u8* const data = mMem.Unmarked();
  const u32 colour = u32(vb.r) | u32(vb.g) << 8 | u32(vb.b) << 16 | u32(vb.a) << 24;
  const u32 z = vb.z > mZMax ? mZMax : vb.z;
  const u32 x = u32(px0);
  const int n = int(px1 - px0 + 1);
  for (s64 py = FirstRowMine(py0); py <= py1; py = NextRowMine(py)) {
    const u32 frameRow = Address32Row(s.fbp, s.fbw, u32(py)), zRow = AddressZ32Row(s.zbp, s.fbw, u32(py));
    if ((py & 1) == 0 && py < py1) {
      // Two rows at once keep the rows' order where the frame and the depth buffer meet: the
      // first row of one never lands on the second row of the other (bit 3 of the block again).
      FillRowPair32(data, frameRow, detail::kColumns32.column, x, n, colour);
      if (!s.zmsk) FillRowPair32(data, zRow, detail::kColumns32.columnZ, x, n, z);
      ++py;
      continue;
    }
    FillRow32(data, frameRow, detail::kColumns32.column, x, n, colour);
    if (!s.zmsk) FillRow32(data, zRow, detail::kColumns32.columnZ, x, n, z);
  }
  const u64 pixels = u64(n) * RowsMine(py0, py1);
  mPixels += pixels;
  mRowPixels += pixels;
  return true;
}

bool Rasterizer::DrawSpriteRows(const Vertex& vb, s64 px0, s64 px1, s64 py0, s64 py1, double ua, double dudx,
                                double originX, double wa, double dvdy, double originY) {
#if defined(__SSE2__)
  const DrawState& s = mState;
  if (!mFrame32 || s.date || (s.ate && s.atst != AlphaTest::kAlways) || DepthTestRejects(s) || !(s.zmsk || mZ32))
    return false;
  const bool blend = mBlend;
  if (blend && !IsMixBlend(s)) return false;
  const bool tex = s.attr.tme;
  if (tex && !(mFastTex && s.attr.fst && dudx == 16.0 && ModulateOrDecal(s.tex.tfx))) return false;
  // The texture is read ahead of the pixels (a row at a time, a row kept for the next): it must
  // lie apart from both buffers written. The frame and the depth buffer may overlap (see
  // FillSprite).
  if (tex) {
    u64 f0, f1, t0, t1, z0 = 0, z1 = 0;
    if (!BufferBytes(s.fbp, s.fbw, px0, px1, py0, py1, f0, f1) ||
        (!s.zmsk && !BufferBytes(s.zbp, s.fbw, px0, px1, py0, py1, z0, z1)) ||
        !BufferBytes(mTexBp, mTexBw, 0, mTexUMax, 0, mTexVMax, t0, t1) || !Apart(f0, f1, t0, t1) ||
        !Apart(z0, z1, t0, t1))
      return false;
  }

  u8* __restrict const data = mMem.Unmarked();
  const u32 rgba0 = u32(vb.r) | u32(vb.g) << 8 | u32(vb.b) << 16 | u32(vb.a) << 24;
  const bool decal = s.tex.tfx == TexFunction::kDecal, tcc = s.tex.tcc;
  // The fragment's alpha: the texel's where the texture replaces it, else the flat one.
  const bool texAlpha = tex && tcc;
  // MODULATE by 0x80 gives the texel back.
  const bool modulate = tex && !decal && !(vb.r == 0x80 && vb.g == 0x80 && vb.b == 0x80 && (!tcc || vb.a == 0x80));
  const bool setAlpha = tex && !tcc && !modulate;  // the texel's RGB with the flat alpha
  // (Cs - Cd) * 0x80 >> 7 + Cd is Cs (RGB already within 0..255): no blend to do.
  const bool perPixelF = blend && s.blendC == BlendAlpha::kSource && texAlpha;
  const s32 fixF = blend ? (s.blendC == BlendAlpha::kFix ? s32(s.fix) : s32(vb.a)) : 0x80;
  const bool doBlend = blend && (perPixelF || fixF != 0x80);
  const bool readDst = doBlend || s.fbmsk != 0;
  const u32 z = vb.z > mZMax ? mZMax : vb.z;

  const u32 x = u32(px0);
  const int n = int(px1 - px0 + 1);
  const bool bilinear = tex && mFastBilinear;
  // Texture columns of the row: one texel per pixel from the first pixel's.
  s32 u16First = 0;
  if (tex) u16First = FloorToInt(ua + dudx * (double(px0) - originX));  // as the per-pixel path
  const s32 uFirst = bilinear ? TexelCentre(u16First) : u16First;
  const s32 txFirst = uFirst >> 4;
  const u32 fu = u32(uFirst & 15);
  alignas(16) u32 rowA[kRowMax + kRowPad], rowB[kRowMax + kRowPad], col[kRowMax + kRowPad], dst[kRowMax + kRowPad];
  // The two texture rows of the bilinear filter, and which rows they hold (~0: none): a row
  // shared by consecutive pixel rows is read once.
  u32* top = rowA;
  u32* bottom = rowB;
  u32 haveTop = ~0u, haveBottom = ~0u;
  const int texN = bilinear ? n + 1 : n;
  auto gather = [&](u32 ty, u32* out) {
    GatherTexRow(data, Address32Row(mTexBp, mTexBw, ty), txFirst, texN, mClampU, mTexUMax, out);
  };
  auto wrapV = [&](s32 v) -> u32 { return u32(mClampV ? std::clamp(v, 0, mTexVMax) : (v & mTexVMax)); };
  for (s64 py = FirstRowMine(py0); py <= py1; py = NextRowMine(py)) {
    const u32 frameRow = Address32Row(s.fbp, s.fbw, u32(py));
    if (!tex) {
      for (int i = 0; i < n; ++i) col[i] = rgba0;
    } else {
      const s32 v16 = FloorToInt(wa + dvdy * (double(py) - originY));  // as the per-pixel path
      if (bilinear) {
        const s32 vv = TexelCentre(v16);
        const u32 ty0 = wrapV(vv >> 4), ty1 = wrapV((vv >> 4) + 1);
        if (haveTop != ty0) {
          if (haveBottom == ty0) {
            std::swap(top, bottom);
            std::swap(haveTop, haveBottom);
          } else {
            gather(ty0, top);
            haveTop = ty0;
          }
        }
        if (ty1 != ty0 && haveBottom != ty1) {
          gather(ty1, bottom);
          haveBottom = ty1;
        }
        BilinearRow(top, ty1 == ty0 ? top : bottom, n, fu, u32(vv & 15), col);
      } else {
        gather(wrapV(v16 >> 4), col);
      }
      if (modulate) {
        ModulateRow(col, n, rgba0, tcc);
      } else if (setAlpha) {
        for (int i = 0; i < n; ++i) col[i] = (col[i] & 0x00FFFFFFu) | (rgba0 & 0xFF000000u);
      }
    }
    if (readDst) LoadRow32(data, frameRow, detail::kColumns32.column, x, n, dst);
    if (doBlend) BlendRow(col, dst, n, perPixelF, fixF, s.colclamp);
    if (s.fbmsk != 0)
      for (int i = 0; i < n; ++i) col[i] = (col[i] & ~s.fbmsk) | (dst[i] & s.fbmsk);
    StoreRow32(data, frameRow, detail::kColumns32.column, x, n, col);
    if (!s.zmsk) FillRow32(data, AddressZ32Row(s.zbp, s.fbw, u32(py)), detail::kColumns32.columnZ, x, n, z);
  }
  const u64 pixels = u64(n) * RowsMine(py0, py1);
  mPixels += pixels;
  mRowPixels += pixels;
  return true;
#else
  (void)vb, (void)px0, (void)px1, (void)py0, (void)py1, (void)ua, (void)dudx, (void)originX, (void)wa, (void)dvdy,
      (void)originY;
  return false;
#endif
}

void Rasterizer::DrawSprite(const Vertex& va, const Vertex& vb) {
  const DrawState& s = mState;
  const s64 x0 = s64(va.x) - s64(s.ofx), y0 = s64(va.y) - s64(s.ofy);
  const s64 x1 = s64(vb.x) - s64(s.ofx), y1 = s64(vb.y) - s64(s.ofy);
  if (x0 == x1 || y0 == y1) return;
  s64 px0 = CeilDiv16(std::min(x0, x1)), px1 = CeilDiv16(std::max(x0, x1)) - 1;
  s64 py0 = CeilDiv16(std::min(y0, y1)), py1 = CeilDiv16(std::max(y0, y1)) - 1;
  px0 = std::max<s64>(px0, s.scax0);
  px1 = std::min<s64>(px1, s.scax1);
  py0 = std::max<s64>(py0, s.scay0);
  py1 = std::min<s64>(py1, s.scay1);
  if (px0 > px1 || py0 > py1 || FirstRowMine(py0) > py1) return;  // nothing in this band
  const bool fst = s.attr.fst;
  const double ua = fst ? double(va.u) : double(va.s), ub = fst ? double(vb.u) : double(vb.s);
  const double wa = fst ? double(va.v) : double(va.t), wb = fst ? double(vb.v) : double(vb.t);
  const double qa = fst ? double(vb.q) : double(va.q), qb = double(vb.q);
  const double dudx = (ub - ua) / double(x1 - x0) * 16.0;
  const double dqdx = (qb - qa) / double(x1 - x0) * 16.0;
  const double dvdy = (wb - wa) / double(y1 - y0) * 16.0;
  if (!mReference && FillSprite(vb, px0, px1, py0, py1)) return;
  if (!mReference && DrawSpriteRows(vb, px0, px1, py0, py1, ua, dudx, double(x0) / 16.0, wa, dvdy, double(y0) / 16.0))
    return;
  if (mReference) {
    Fragment f;
    f.z = vb.z;
    f.r = vb.r;
    f.g = vb.g;
    f.b = vb.b;
    f.a = vb.a;
    for (s64 py = FirstRowMine(py0); py <= py1; py = NextRowMine(py)) {
      f.y = s32(py);
      f.v = wa + dvdy * (double(py) - double(y0) / 16.0);
      for (s64 px = px0; px <= px1; ++px) {
        f.x = s32(px);
        double dx = double(px) - double(x0) / 16.0;
        f.u = ua + dudx * dx;
        f.q = qa + dqdx * dx;
        Shade(f);
      }
    }
    return;
  }
  Span& sp = ThreadScratch().span;
  sp.r0 = vb.r;
  sp.g0 = vb.g;
  sp.b0 = vb.b;
  sp.a0 = vb.a;
  sp.rgba0 = u32(vb.r) | u32(vb.g) << 8 | u32(vb.b) << 16 | u32(vb.a) << 24;
  std::fill(std::begin(sp.z), std::end(sp.z), vb.z);
  const double originX = double(x0) / 16.0;
  for (s64 py = FirstRowMine(py0); py <= py1; py = NextRowMine(py)) {
    if ((py & 1) == 0 && py + 2 <= py1 && RowMine(py + 2)) Prefetch(u32(py + 2), px0 - 8, px1 + 8);
    sp.y = s32(py);
    const double v = wa + dvdy * (double(py) - double(y0) / 16.0);
    s32 rowV16 = 0;
    if (s.attr.tme && fst) {
      span::ToFloorScalar(&v, 1, &rowV16);
      std::fill(std::begin(sp.v16), std::end(sp.v16), rowV16);
    }
    for (s64 cx = px0; cx <= px1; cx += span::kSpanMax) {
      sp.x0 = s32(cx);
      sp.n = int(std::min<s64>(span::kSpanMax, px1 - cx + 1));
      if (s.attr.tme) {
        span::EvalRamp(ua, dudx, originX, sp.x0, sp.n, sp.t0);
        span::EvalRamp(qa, dqdx, originX, sp.x0, sp.n, sp.q);
        if (fst)
          span::ToFloor(sp.t0, sp.n, sp.u16);
        else
          span::ToStqRow(sp.t0, v, sp.q, mTexScaleU, mTexScaleV, sp.n, sp.u16, sp.v16);
      }
      ShadeSpan(sp);
    }
  }
}

bool Rasterizer::SetupTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc, TriangleSetup& t,
                               bool band) const {
  const DrawState& s = mState;
  const Vertex* v[3];
  s64 X[3], Y[3];
  v[0] = &va;
  v[1] = &vb;
  v[2] = &vc;
  for (int i = 0; i < 3; ++i) {
    X[i] = s64(v[i]->x) - s64(s.ofx);
    Y[i] = s64(v[i]->y) - s64(s.ofy);
  }
  s64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  t.px0 = std::max<s64>(CeilDiv16(std::min({X[0], X[1], X[2]})), s.scax0);
  t.px1 = std::min<s64>(FloorDiv16(std::max({X[0], X[1], X[2]})), s.scax1);
  t.py0 = std::max<s64>(CeilDiv16(std::min({Y[0], Y[1], Y[2]})), s.scay0);
  t.py1 = std::min<s64>(FloorDiv16(std::max({Y[0], Y[1], Y[2]})), s.scay1);
  // A triangle with no row in this band is done before its edges and planes are worked out: every
  // band's rasterizer sees every triangle.
  if (t.px0 > t.px1 || t.py0 > t.py1 || (band && FirstRowMine(t.py0) > t.py1)) return false;

  // Edge i runs from vertex (i+1) to (i+2); inside is E > 0, or E == 0 on a top or left edge.
  for (int i = 0; i < 3; ++i) {
    int a = (i + 1) % 3, b = (i + 2) % 3;
    s64 dx = X[b] - X[a], dy = Y[b] - Y[a];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    t.ea[i] = -dy * 16;  // step per pixel in x
    t.eb[i] = dx * 16;   // step per pixel in y
    // E at pixel (0, 0), minus one for edges that exclude their own points.
    t.ec[i] = -dy * (0 - X[a]) + dx * (0 - Y[a]) - (topLeft ? 0 : 1);
  }

  // Attribute planes, per pixel.
  const bool fst = s.attr.fst;
  const double inv = 16.0 / double(area);
  const double dx1 = double(X[1] - X[0]), dy1 = double(Y[1] - Y[0]);
  const double dx2 = double(X[2] - X[0]), dy2 = double(Y[2] - Y[0]);
  auto plane = [&](double a0, double a1, double a2) {
    span::Plane p;
    p.ddx = ((a1 - a0) * dy2 - (a2 - a0) * dy1) * inv;
    p.ddy = ((a2 - a0) * dx1 - (a1 - a0) * dx2) * inv;
    // Value at pixel (0, 0).
    p.base = a0 - p.ddx * (double(X[0]) / 16.0) - p.ddy * (double(Y[0]) / 16.0);
    return p;
  };
  t.pz = plane(v[0]->z, v[1]->z, v[2]->z);
  if (s.attr.iip) {
    t.pr = plane(v[0]->r, v[1]->r, v[2]->r);
    t.pg = plane(v[0]->g, v[1]->g, v[2]->g);
    t.pb = plane(v[0]->b, v[1]->b, v[2]->b);
    t.pa = plane(v[0]->a, v[1]->a, v[2]->a);
  }
  if (s.attr.tme) {
    if (fst) {
      t.pu = plane(v[0]->u, v[1]->u, v[2]->u);
      t.pv = plane(v[0]->v, v[1]->v, v[2]->v);
      t.pq = span::Plane{double(vc.q), 0.0, 0.0};
    } else {
      t.pu = plane(v[0]->s, v[1]->s, v[2]->s);
      t.pv = plane(v[0]->t, v[1]->t, v[2]->t);
      t.pq = plane(v[0]->q, v[1]->q, v[2]->q);
    }
  }
  return true;
}

void Rasterizer::DrawTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc, SharedTriangle* shared) {
  const DrawState& s = mState;
  Scratch& scratch = ThreadScratch();
  TriangleSetup& own = scratch.setup;
  const TriangleSetup* made = &own;
  u32 state = shared ? shared->state.load(std::memory_order_acquire) : 1;
  if (state == 0 && shared->state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
    state = SetupTriangle(va, vb, vc, shared->setup, false) ? 2 : 3;
    shared->state.store(state, std::memory_order_release);
  }
  if (state == 3) return;
  if (state == 2) {
    made = &shared->setup;
    if (FirstRowMine(made->py0) > made->py1) return;
  } else if (!SetupTriangle(va, vb, vc, own)) {
    return;
  }
  const TriangleSetup& t = *made;
  // Depth is read by the test and the write only.
  const bool depth = DepthTestRejects(s) || !s.zmsk;
  // Three vertices of one colour make planes with no slope, whose value at every pixel is that
  // colour: the flat loop draws the same pixels without evaluating them.
  const bool oneColour = s.attr.iip && !mReference && va.r == vb.r && va.r == vc.r && va.g == vb.g && va.g == vc.g &&
                         va.b == vb.b && va.b == vc.b && va.a == vb.a && va.a == vc.a;
  const bool gouraud = s.attr.iip && !oneColour;
  const SpanFn spanFn = oneColour ? mSpanFnOneColour : mSpanFn;
  const bool fst = s.attr.fst;
  Span& sp = scratch.span;
  Fragment f;
  // Flat shading takes the colour of the vertex that completed the primitive.
  f.r = sp.r0 = vc.r;
  f.g = sp.g0 = vc.g;
  f.b = sp.b0 = vc.b;
  f.a = sp.a0 = vc.a;
  sp.rgba0 = u32(vc.r) | u32(vc.g) << 8 | u32(vc.b) << 16 | u32(vc.a) << 24;
  f.u = f.v = 0.0;
  f.q = vc.q;
  const double zMax = 4294967295.0;
  for (s64 py = FirstRowMine(t.py0); py <= t.py1; py = NextRowMine(py)) {
    // The covered span of this row, solved exactly from each edge: E(px) = c + a * px >= 0.
    s64 xa = t.px0, xb = t.px1;
    for (int i = 0; i < 3; ++i) {
      const s64 c = t.ec[i] + t.eb[i] * py, a = t.ea[i];
      if (a > 0) {
        xa = std::max(xa, c >= 0 ? -(c / a) : (-c + a - 1) / a);  // ceil(-c / a)
      } else if (a < 0) {
        xb = std::min(xb, c >= 0 ? c / -a : -((-c - a - 1) / -a));  // floor(c / -a)
      } else if (c < 0) {
        xb = xa - 1;
      }
    }
    if (!mReference) {
      // A cache line holds 8 x 2 pixels of the 32-bit layouts: at each new pair of rows, fetch the
      // next pair's lines ahead (the swizzle defeats the hardware prefetcher).
      if ((py & 1) == 0 && py + 2 <= t.py1 && xa <= xb && RowMine(py + 2)) Prefetch(u32(py + 2), xa - 8, xb + 8);
      sp.y = s32(py);
      for (s64 cx = xa; cx <= xb; cx += span::kSpanMax) {
        sp.x0 = s32(cx);
        sp.n = int(std::min<s64>(span::kSpanMax, xb - cx + 1));
        if (depth) span::PlaneDepth(t.pz, sp.x0, sp.y, sp.n, sp.z);
        if (gouraud && mSpanVec) {
          span::PlaneRgba(t.pr, t.pg, t.pb, t.pa, sp.x0, sp.y, sp.n, sp.rgba);
        } else if (gouraud) {
          span::PlaneColour(t.pr, sp.x0, sp.y, sp.n, sp.r);
          span::PlaneColour(t.pg, sp.x0, sp.y, sp.n, sp.g);
          span::PlaneColour(t.pb, sp.x0, sp.y, sp.n, sp.b);
          span::PlaneColour(t.pa, sp.x0, sp.y, sp.n, sp.a);
        }
        if (s.attr.tme) {
          if (fst) {
            span::PlaneFloor(t.pu, sp.x0, sp.y, sp.n, sp.u16);
            span::PlaneFloor(t.pv, sp.x0, sp.y, sp.n, sp.v16);
            if (mNeedLod) span::EvalPlane(t.pq, sp.x0, sp.y, sp.n, sp.q);
          } else {
            span::PlaneStq(t.pu, t.pv, t.pq, mTexScaleU, mTexScaleV, sp.x0, sp.y, sp.n, sp.u16, sp.v16, sp.q);
          }
        }
        (this->*spanFn)(sp);
      }
      continue;
    }
    f.y = s32(py);
    const double fy = double(py);
    for (s64 px = xa; px <= xb; ++px) {
      const double fx = double(px);
      f.x = s32(px);
      double z = t.pz.base + t.pz.ddx * fx + t.pz.ddy * fy;
      f.z = z <= 0.0 ? 0u : (z >= zMax ? 0xFFFFFFFFu : u32(z));
      if (gouraud) {
        // Sample points on an edge may extrapolate a little past the vertex colours.
        f.r = Clamp255(TruncToInt(t.pr.base + t.pr.ddx * fx + t.pr.ddy * fy));
        f.g = Clamp255(TruncToInt(t.pg.base + t.pg.ddx * fx + t.pg.ddy * fy));
        f.b = Clamp255(TruncToInt(t.pb.base + t.pb.ddx * fx + t.pb.ddy * fy));
        f.a = Clamp255(TruncToInt(t.pa.base + t.pa.ddx * fx + t.pa.ddy * fy));
      }
      if (s.attr.tme) {
        f.u = t.pu.base + t.pu.ddx * fx + t.pu.ddy * fy;
        f.v = t.pv.base + t.pv.ddx * fx + t.pv.ddy * fy;
        f.q = t.pq.base + t.pq.ddx * fx + t.pq.ddy * fy;
      }
      Shade(f);
    }
  }
}

}  // namespace gs
