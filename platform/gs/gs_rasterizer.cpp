#include "platform/gs/gs_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gs/gs.h"

namespace gs {

namespace {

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
  s.zpsm = 0x30 | u32(Bits(zbuf, 24, 4));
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
  s.atst = u32(Bits(test, 1, 3));
  s.aref = u32(Bits(test, 4, 8));
  s.afail = u32(Bits(test, 12, 2));
  s.date = Bits(test, 14, 1);
  s.datm = Bits(test, 15, 1);
  s.zte = Bits(test, 16, 1);
  s.ztst = u32(Bits(test, 17, 2));
  u64 alpha = regs[reg::kAlpha1 + c];
  s.blendA = u32(Bits(alpha, 0, 2));
  s.blendB = u32(Bits(alpha, 2, 2));
  s.blendC = u32(Bits(alpha, 4, 2));
  s.blendD = u32(Bits(alpha, 6, 2));
  s.fix = u32(Bits(alpha, 32, 8));
  s.colclamp = Bits(regs[reg::kColclamp], 0, 1);
  if (attr.tme)
    s.tex = TextureUnit::FromRegisters(regs[reg::kTex0_1 + c], regs[reg::kTex1_1 + c], regs[reg::kMiptbp1_1 + c],
                                       regs[reg::kMiptbp2_1 + c], regs[reg::kClamp1 + c], regs[reg::kTexa]);
  return s;
}

Rasterizer::Rasterizer(GsMemory& memory, const ClutBuffer& clut, const DrawState& state)
    : mMem(memory), mClut(clut), mState(state) {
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
  }
}

inline u32 Rasterizer::FastTexel(const u8* data, s32 iu, s32 iv) const {
  const u32 x = u32(mClampU ? std::clamp(iu, 0, mTexUMax) : (iu & mTexUMax));
  const u32 y = u32(mClampV ? std::clamp(iv, 0, mTexVMax) : (iv & mTexVMax));
  return LoadWord(data, Address32(mTexBp, mTexBw, x, y));
}

// The same result as SampleLevel for level 0 of a PSMCT32 texture, two channels per multiply.
inline u32 Rasterizer::FastSample(const u8* data, s32 u16, s32 v16) const {
  if (!mFastBilinear) return FastTexel(data, u16 >> 4, v16 >> 4);
  const s32 uu = u16 - 8, vv = v16 - 8;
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

__attribute__((always_inline)) inline void Rasterizer::Shade(const Fragment& f) {
  const DrawState& s = mState;
  if (f.x < s.scax0 || f.x > s.scax1 || f.y < s.scay0 || f.y > s.scay1) return;
  const u32 x = u32(f.x), y = u32(f.y);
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
    const float lod = mNeedLod ? TextureLod(s.tex, float(f.q)) : 0.0f;
    u32 t = mFastTex ? FastSample(mMem.Data(), u16, v16) : SampleTexture(mMem, mClut, s.tex, u16, v16, lod);
    s32 tr = s32(t & 0xFF), tg = s32((t >> 8) & 0xFF), tb = s32((t >> 16) & 0xFF), ta = s32(t >> 24);
    switch (s.tex.tfx) {
      case 0:  // modulate
        r = std::min((r * tr) >> 7, 255);
        g = std::min((g * tg) >> 7, 255);
        b = std::min((b * tb) >> 7, 255);
        if (s.tex.tcc) a = std::min((a * ta) >> 7, 255);
        break;
      case 1:  // decal
        r = tr;
        g = tg;
        b = tb;
        if (s.tex.tcc) a = ta;
        break;
      case 2:  // highlight
      case 3:  // highlight 2
        r = std::min(((r * tr) >> 7) + a, 255);
        g = std::min(((g * tg) >> 7) + a, 255);
        b = std::min(((b * tb) >> 7) + a, 255);
        if (s.tex.tcc) a = s.tex.tfx == 2 ? std::min(ta + a, 255) : ta;
        break;
    }
  }

  // Alpha test: decides which buffers a failing pixel may still update.
  bool writeFrame = true, writeZ = !s.zmsk, writeAlpha = true;
  if (s.ate) {
    bool pass;
    s32 ref = s32(s.aref);
    switch (s.atst) {
      case 0:
        pass = false;
        break;
      case 1:
        pass = true;
        break;
      case 2:
        pass = a < ref;
        break;
      case 3:
        pass = a <= ref;
        break;
      case 4:
        pass = a == ref;
        break;
      case 5:
        pass = a >= ref;
        break;
      case 6:
        pass = a > ref;
        break;
      default:
        pass = a != ref;
        break;
    }
    if (!pass) {
      switch (s.afail) {
        case 0:
          return;  // keep
        case 1:
          writeZ = false;
          break;  // frame only
        case 2:
          writeFrame = false;
          break;  // Z only
        default:  // RGB only
          writeZ = false;
          writeAlpha = false;
          break;
      }
    }
  }

  const bool fb16 = !mFrame32 && PsmIs16Bit(s.fpsm);
  const bool fb24 = !mFrame32 && (s.fpsm == psm::kCt24 || s.fpsm == psm::kZ24);
  u8* __restrict const data = mMem.Data();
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

  u32 z = f.z > mZMax ? mZMax : f.z;
  const u32 zAddr = mZ32 ? AddressZ32(s.zbp, s.fbw, x, y) : 0;
  if (s.zte && s.ztst != 1) {
    if (s.ztst == 0) return;
    const u32 stored = mZ32 ? LoadWord(data, zAddr) : mMem.ReadPixel(s.zpsm, s.zbp, s.fbw, x, y);
    if (s.ztst == 2 ? z < stored : z <= stored) return;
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
      const s32 c = factors[s.blendC];
      auto blend = [&](s32 cs, s32 cd) {
        const s32 in[4] = {cs, cd, 0, 0};
        s32 v = (((in[s.blendA] - in[s.blendB]) * c) >> 7) + in[s.blendD];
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
  if (px0 > px1 || py0 > py1) return;
  // Plain fills (clears, flat rectangles): nothing to read back, every pixel the same word.
  if (!s.attr.tme && !s.attr.abe && !s.ate && !s.date && (!s.zte || s.ztst == 1) && s.fbmsk == 0 && mFrame32 &&
      (s.zmsk || mZ32)) {
    u8* const data = mMem.Data();
    const u32 colour = u32(vb.r) | u32(vb.g) << 8 | u32(vb.b) << 16 | u32(vb.a) << 24;
    const u32 z = vb.z > mZMax ? mZMax : vb.z;
    for (s64 py = py0; py <= py1; ++py)
      for (s64 px = px0; px <= px1; ++px) {
        StoreWord(data, Address32(s.fbp, s.fbw, u32(px), u32(py)), colour);
        if (!s.zmsk) StoreWord(data, AddressZ32(s.zbp, s.fbw, u32(px), u32(py)), z);
      }
    mPixels += u64(px1 - px0 + 1) * u64(py1 - py0 + 1);
    return;
  }
  const bool fst = s.attr.fst;
  const double ua = fst ? double(va.u) : double(va.s), ub = fst ? double(vb.u) : double(vb.s);
  const double wa = fst ? double(va.v) : double(va.t), wb = fst ? double(vb.v) : double(vb.t);
  const double qa = fst ? double(vb.q) : double(va.q), qb = double(vb.q);
  const double dudx = (ub - ua) / double(x1 - x0) * 16.0;
  const double dqdx = (qb - qa) / double(x1 - x0) * 16.0;
  const double dvdy = (wb - wa) / double(y1 - y0) * 16.0;
  Fragment f;
  f.z = vb.z;
  f.r = vb.r;
  f.g = vb.g;
  f.b = vb.b;
  f.a = vb.a;
  for (s64 py = py0; py <= py1; ++py) {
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
}

void Rasterizer::DrawTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc) {
  const DrawState& s = mState;
  const Vertex* v[3] = {&va, &vb, &vc};
  s64 X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = s64(v[i]->x) - s64(s.ofx);
    Y[i] = s64(v[i]->y) - s64(s.ofy);
  }
  s64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  s64 px0 = CeilDiv16(std::min({X[0], X[1], X[2]})), px1 = FloorDiv16(std::max({X[0], X[1], X[2]}));
  s64 py0 = CeilDiv16(std::min({Y[0], Y[1], Y[2]})), py1 = FloorDiv16(std::max({Y[0], Y[1], Y[2]}));
  px0 = std::max<s64>(px0, s.scax0);
  px1 = std::min<s64>(px1, s.scax1);
  py0 = std::max<s64>(py0, s.scay0);
  py1 = std::min<s64>(py1, s.scay1);
  if (px0 > px1 || py0 > py1) return;

  // Edge i runs from vertex (i+1) to (i+2); inside is E > 0, or E == 0 on a top or left edge.
  s64 ea[3], eb[3], ec[3];
  for (int i = 0; i < 3; ++i) {
    int a = (i + 1) % 3, b = (i + 2) % 3;
    s64 dx = X[b] - X[a], dy = Y[b] - Y[a];
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    ea[i] = -dy * 16;  // step per pixel in x
    eb[i] = dx * 16;   // step per pixel in y
    // E at pixel (0, 0), minus one for edges that exclude their own points.
    ec[i] = -dy * (0 - X[a]) + dx * (0 - Y[a]) - (topLeft ? 0 : 1);
  }

  // Attribute planes, per pixel.
  const bool fst = s.attr.fst;
  const double inv = 16.0 / double(area);
  const double dx1 = double(X[1] - X[0]), dy1 = double(Y[1] - Y[0]);
  const double dx2 = double(X[2] - X[0]), dy2 = double(Y[2] - Y[0]);
  struct Plane {
    double base, ddx, ddy;
  };
  auto plane = [&](double a0, double a1, double a2) {
    Plane p;
    p.ddx = ((a1 - a0) * dy2 - (a2 - a0) * dy1) * inv;
    p.ddy = ((a2 - a0) * dx1 - (a1 - a0) * dx2) * inv;
    // Value at pixel (0, 0).
    p.base = a0 - p.ddx * (double(X[0]) / 16.0) - p.ddy * (double(Y[0]) / 16.0);
    return p;
  };
  const Plane pz = plane(v[0]->z, v[1]->z, v[2]->z);
  const bool gouraud = s.attr.iip;
  Plane pr{}, pg{}, pb{}, pa{};
  if (gouraud) {
    pr = plane(v[0]->r, v[1]->r, v[2]->r);
    pg = plane(v[0]->g, v[1]->g, v[2]->g);
    pb = plane(v[0]->b, v[1]->b, v[2]->b);
    pa = plane(v[0]->a, v[1]->a, v[2]->a);
  }
  Plane pu{}, pv{}, pq{};
  if (s.attr.tme) {
    if (fst) {
      pu = plane(v[0]->u, v[1]->u, v[2]->u);
      pv = plane(v[0]->v, v[1]->v, v[2]->v);
      pq = Plane{double(vc.q), 0.0, 0.0};
    } else {
      pu = plane(v[0]->s, v[1]->s, v[2]->s);
      pv = plane(v[0]->t, v[1]->t, v[2]->t);
      pq = plane(v[0]->q, v[1]->q, v[2]->q);
    }
  }
  // Flat shading takes the colour of the vertex that completed the primitive.
  Fragment f;
  f.r = vc.r;
  f.g = vc.g;
  f.b = vc.b;
  f.a = vc.a;
  f.u = f.v = 0.0;
  f.q = vc.q;
  const double zMax = 4294967295.0;
  for (s64 py = py0; py <= py1; ++py) {
    // The covered span of this row, solved exactly from each edge: E(px) = c + a * px >= 0.
    s64 xa = px0, xb = px1;
    for (int i = 0; i < 3; ++i) {
      const s64 c = ec[i] + eb[i] * py, a = ea[i];
      if (a > 0) {
        xa = std::max(xa, c >= 0 ? -(c / a) : (-c + a - 1) / a);  // ceil(-c / a)
      } else if (a < 0) {
        xb = std::min(xb, c >= 0 ? c / -a : -((-c - a - 1) / -a));  // floor(c / -a)
      } else if (c < 0) {
        xb = xa - 1;
      }
    }
    f.y = s32(py);
    const double fy = double(py);
    for (s64 px = xa; px <= xb; ++px) {
      const double fx = double(px);
      f.x = s32(px);
      double z = pz.base + pz.ddx * fx + pz.ddy * fy;
      f.z = z <= 0.0 ? 0u : (z >= zMax ? 0xFFFFFFFFu : u32(z));
      if (gouraud) {
        // Sample points on an edge may extrapolate a little past the vertex colours.
        f.r = Clamp255(TruncToInt(pr.base + pr.ddx * fx + pr.ddy * fy));
        f.g = Clamp255(TruncToInt(pg.base + pg.ddx * fx + pg.ddy * fy));
        f.b = Clamp255(TruncToInt(pb.base + pb.ddx * fx + pb.ddy * fy));
        f.a = Clamp255(TruncToInt(pa.base + pa.ddx * fx + pa.ddy * fy));
      }
      if (s.attr.tme) {
        f.u = pu.base + pu.ddx * fx + pu.ddy * fy;
        f.v = pv.base + pv.ddx * fx + pv.ddy * fy;
        f.q = pq.base + pq.ddx * fx + pq.ddy * fy;
      }
      Shade(f);
    }
  }
}

}  // namespace gs
