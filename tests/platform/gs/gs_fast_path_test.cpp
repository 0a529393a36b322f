// The rasterizer's fast path against its per-pixel reference path, and drawing in bands on
// several threads against drawing on one: the same primitives on the same memory under
// randomised state must leave every byte of local memory the same. Also the
// span kernels against their scalar twins, and the separable 32-bit addressing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "platform/gs/gs.h"
#include "platform/gs/gs_batch.h"
#include "platform/gs/gs_rasterizer.h"
#include "platform/gs/gs_span.h"

using namespace gs;

namespace {

TEST(GsSeparableAddress, RowPlusColumnIsTheFullFormula) {
  const u32 bases[] = {0, 32, 4096, 16352, 16383};
  const u32 widths[] = {1, 4, 10, 63};
  for (u32 bp : bases)
    for (u32 bw : widths)
      for (u32 y = 0; y < 2048; y += (y < 80 ? 1 : 37))
        for (u32 x = 0; x < 2048; x += (x < 140 ? 1 : 29)) {
          ASSERT_EQ((Address32Row(bp, bw, y) + Address32Column(x)) & kAddressMask, Address32(bp, bw, x, y))
              << bp << " " << bw << " " << x << "," << y;
          ASSERT_EQ((AddressZ32Row(bp, bw, y) + AddressZ32Column(x)) & kAddressMask, AddressZ32(bp, bw, x, y))
              << bp << " " << bw << " " << x << "," << y;
        }
}

TEST(GsSeparableAddress, IndexedLayoutsSplitTheSameWay) {
  for (u32 bp : {0u, 96u, 16352u})
    for (u32 bw : {1u, 2u, 3u, 8u})
      for (u32 y = 0; y < 1024; y += (y < 300 ? 1 : 13))
        for (u32 x = 0; x < 1024; x += (x < 300 ? 1 : 11)) {
          const PixelPlace t8 = PixelAddress(psm::kT8, bp, bw, x, y);
          ASSERT_EQ(t8.nibble, 0u);
          ASSERT_EQ((AddressT8Row(bp, bw, y) + AddressT8Column(x) + detail::kByteT8[y & 15][x & 15]) & kAddressMask,
                    t8.byte)
              << bp << " " << bw << " " << x << "," << y;
          const PixelPlace t4 = PixelAddress(psm::kT4, bp, bw, x, y);
          const u32 n = detail::kNibbleT4[y & 15][x & 31];
          ASSERT_EQ((AddressT4Row(bp, bw, y) + AddressT4Column(x) + n / 2) & kAddressMask, t4.byte)
              << bp << " " << bw << " " << x << "," << y;
          ASSERT_EQ(n & 1, t4.nibble);
        }
}

// Values that probe every boundary of the conversions: both signs of zero, integers and values a
// hair either side, the 2^30 limit, the 2^31 and 2^32 depth edges, infinities and NaN.
std::vector<double> BoundaryValues() {
  std::vector<double> v = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           -0.5,
                           254.99999999,
                           255.0,
                           255.5,
                           256.0,
                           -1e-300,
                           1e-300,
                           1073741823.5,
                           1073741824.0,
                           1073741825.0,
                           -1073741824.0,
                           -1073741825.0,
                           2147483647.0,
                           2147483647.75,
                           2147483648.0,
                           2147483648.5,
                           4294967294.5,
                           4294967295.0,
                           4294967296.0,
                           1e18,
                           -1e18,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double d : {3.0, 1000.0, 65535.0, 2147483000.0})
    for (double e : {-1e-9, 1e-9, -1e-6, 1e-6}) v.push_back(d + e), v.push_back(-(d + e));
  return v;
}

// Run with the four-pixel kernels off and, where the processor has AVX2, on.
void CheckSpanKernels() {
  std::vector<double> values = BoundaryValues();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> wide(-5e9, 5e9), narrow(-300.0, 600.0);
  for (int i = 0; i < 4000; ++i) values.push_back(i % 2 ? wide(rng) : narrow(rng));
  constexpr int kN = span::kSpanMax;
  for (size_t start = 0; start < values.size(); start += kN - 1) {  // odd counts too
    const int n = int(std::min<size_t>(kN - 1, values.size() - start));
    alignas(16) double in[kN] = {}, q[kN] = {};
    for (int i = 0; i < n; ++i) {
      in[i] = values[start + i];
      q[i] = values[(start + i * 7) % values.size()];
    }
    alignas(16) u32 za[kN], zb[kN];
    alignas(16) s32 a[kN], b[kN], a2[kN], b2[kN];
    span::ToDepth(in, n, za);
    span::ToDepthScalar(in, n, zb);
    for (int i = 0; i < n; ++i) ASSERT_EQ(za[i], zb[i]) << "depth of " << in[i];
    span::ToColour(in, n, a);
    span::ToColourScalar(in, n, b);
    for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], b[i]) << "colour of " << in[i];
    span::ToFloor(in, n, a);
    span::ToFloorScalar(in, n, b);
    for (int i = 0; i < n; ++i) ASSERT_EQ(a[i], b[i]) << "floor of " << in[i];
    span::ToStq(in, q, q, 4096.0, 512.0, n, a, b);
    span::ToStqScalar(in, q, q, 4096.0, 512.0, n, a2, b2);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(a[i] == a2[i] && b[i] == b2[i]) << "stq of " << in[i] << " / " << q[i];
    span::ToStqRow(in, in[0], q, 16.0, 8192.0, n, a, b);
    span::ToStqRowScalar(in, in[0], q, 16.0, 8192.0, n, a2, b2);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(a[i] == a2[i] && b[i] == b2[i]) << "stq row of " << in[i];
  }
  // The evaluators, with planes as a sliver triangle or a wide one produces them.
  const span::Plane planes[] = {{1000.25, 0.5, -0.25},
                                {-3e9, 1e7, 3.5},
                                {0.1, 1e-9, 1e-12},
                                {4.3e9, -1e6, 2e6},
                                {0.0, 0.0, 0.0},
                                {-0.3, 0.01, 0.0},
                                {255.5, -1.0 / 3.0, 0.125},
                                {2147483647.5, 0.25, 0.0},
                                // Constant along a row, as a triangle facing the screen has its depth.
                                {1000.0, 0.0, 0.5},
                                {-0.0, -0.0, 0.0},
                                {4294967294.5, 0.0, 1.0}};
  for (const span::Plane& p : planes)
    for (s32 x0 : {-7, 0, 1, 2001})
      for (s32 y : {-3, 0, 777}) {
        alignas(16) double fa[kN], fb[kN];
        span::EvalPlane(p, x0, y, kN - 1, fa);
        span::EvalPlaneScalar(p, x0, y, kN - 1, fb);
        for (int i = 0; i < kN - 1; ++i) ASSERT_EQ(std::memcmp(&fa[i], &fb[i], 8), 0) << i;
        // The fused kernels against evaluation and conversion one after the other.
        alignas(16) u32 za[kN], zb[kN];
        alignas(16) s32 ia[kN], ib[kN], ja[kN], jb[kN];
        span::PlaneDepth(p, x0, y, kN - 1, za);
        span::ToDepthScalar(fb, kN - 1, zb);
        for (int i = 0; i < kN - 1; ++i) ASSERT_EQ(za[i], zb[i]) << i;
        span::PlaneColour(p, x0, y, kN - 1, ia);
        span::ToColourScalar(fb, kN - 1, ib);
        for (int i = 0; i < kN - 1; ++i) ASSERT_EQ(ia[i], ib[i]) << i;
        alignas(16) u32 packed[kN];
        span::PlaneRgba(p, planes[0], planes[2], planes[6], x0, y, kN - 1, packed);
        for (int i = 0; i < kN - 1; ++i) {
          alignas(16) double g[kN], bl[kN], al[kN];
          span::EvalPlaneScalar(planes[0], x0, y, kN - 1, g);
          span::EvalPlaneScalar(planes[2], x0, y, kN - 1, bl);
          span::EvalPlaneScalar(planes[6], x0, y, kN - 1, al);
          s32 c[4];
          span::ToColourScalar(&fb[i], 1, &c[0]);
          span::ToColourScalar(&g[i], 1, &c[1]);
          span::ToColourScalar(&bl[i], 1, &c[2]);
          span::ToColourScalar(&al[i], 1, &c[3]);
          ASSERT_EQ(packed[i], u32(c[0]) | u32(c[1]) << 8 | u32(c[2]) << 16 | u32(c[3]) << 24) << i;
        }
        span::PlaneFloor(p, x0, y, kN - 1, ia);
        span::ToFloorScalar(fb, kN - 1, ib);
        for (int i = 0; i < kN - 1; ++i) ASSERT_EQ(ia[i], ib[i]) << i;
        // q constant along a row (one reciprocal a span) as well as varying: affine coordinates
        // with q = 1, zeros of either sign, and values without a reciprocal.
        const span::Plane flatQ[] = {{1.0, 0.0, 0.0},
                                     {-0.0, -0.0, -0.0},
                                     {-0.0, 0.0, 0.0},
                                     {-2.5, -0.0, 0.125},
                                     {1e-310, 0.0, -1e-310},
                                     {std::numeric_limits<double>::infinity(), 0.0, 0.0},
                                     {std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0}};
        std::vector<span::Plane> qPlanes(std::begin(planes), std::end(planes));
        qPlanes.insert(qPlanes.end(), std::begin(flatQ), std::end(flatQ));
        for (const span::Plane& q : qPlanes) {
          alignas(16) double qa[kN], qb[kN];
          span::PlaneStq(p, planes[1], q, 4096.0, 1024.0, x0, y, kN - 1, ia, ja, qa);
          alignas(16) double t[kN];
          span::EvalPlaneScalar(planes[1], x0, y, kN - 1, t);
          span::EvalPlaneScalar(q, x0, y, kN - 1, qb);
          span::ToStqScalar(fb, t, qb, 4096.0, 1024.0, kN - 1, ib, jb);
          for (int i = 0; i < kN - 1; ++i) {
            ASSERT_EQ(ia[i], ib[i]) << i;
            ASSERT_EQ(ja[i], jb[i]) << i;
            ASSERT_EQ(std::memcmp(&qa[i], &qb[i], 8), 0) << i;
          }
        }
        span::EvalRamp(p.base, p.ddx, p.ddy, x0, kN - 1, fa);
        span::EvalRampScalar(p.base, p.ddx, p.ddy, x0, kN - 1, fb);
        for (int i = 0; i < kN - 1; ++i) ASSERT_EQ(std::memcmp(&fa[i], &fb[i], 8), 0) << i;
      }
}

TEST(GsSpanKernels, SimdMatchesScalarOnBoundariesAndRandomValues) {
  const bool wide = span::WideVectorsAvailable();
  for (bool on : {false, true}) {
    if (on && !wide) continue;
    SCOPED_TRACE(on ? "four-pixel kernels" : "two-pixel kernels");
    ASSERT_EQ(span::UseWideVectors(on), on);
    CheckSpanKernels();
    if (HasFatalFailure()) break;
  }
  span::UseWideVectors(wide);
}

// ---- Whole primitives, fast against reference ----

class Random {
 public:
  explicit Random(u32 seed) : mRng(seed) {}
  u32 Below(u32 n) { return u32(mRng() % n); }
  bool Chance(u32 percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  T Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(mRng); }

 private:
  std::mt19937 mRng;
};

// Which states a run draws with: what the game sets (32-bit frame, depth and texture, common
// blends and tests), the same with 8- and 4-bit textures, or anything, reaching every selector
// and format now and then; or sprites of the kind the whole-row paths draw (clears, full-screen
// copies), with now and then a state or a placement that sends them back to the span loops; or
// the game's formats with every blend selector and texture function equally often; or the 8- and
// 4-bit textures 128 to 1024 texels wide and tall (the block columns past the first page); or the
// game's formats with the blends that leave the source colour as it is beside the usual ones, and
// Gouraud triangles whose vertices share one colour.
enum class Mix { kCommon, kIndexed, kAny, kSpriteRows, kBlends, kIndexedLarge, kOneColour };

void RandomRegisters(Random& r, u64* regs, Mix mix) {
  const bool common = mix != Mix::kAny;
  std::memset(regs, 0, sizeof(u64) * reg::kCount);
  const u32 framePsms[] = {psm::kCt32, psm::kCt32, psm::kCt32, psm::kCt24, psm::kCt16, psm::kCt16S};
  const u32 zPsms[] = {psm::kZ32, psm::kZ32, psm::kZ32, psm::kZ24, psm::kZ16, psm::kZ16S};
  const u32 texPsms[] = {psm::kCt32, psm::kCt32, psm::kCt32, psm::kCt24, psm::kCt16,
                         psm::kT8,   psm::kT4,   psm::kT8H,  psm::kT4HL, psm::kT4HH};
  const u32 fbw = 1 + r.Below(3);
  const u32 fbmsks[] = {0u, 0u, 0u, 0xFF000000u, 0x00FF00F0u, r.Below(0xFFFFFFFFu)};
  regs[reg::kFrame1] = MakeFrame(r.Below(40), fbw, common ? psm::kCt32 : r.Pick(framePsms), r.Pick(fbmsks));
  regs[reg::kZbuf1] = MakeZbuf(40 + r.Below(40), common ? psm::kZ32 : r.Pick(zPsms), r.Chance(20));
  regs[reg::kXyoffset1] = MakeXyoffset(r.Below(64 * 16), r.Below(64 * 16));
  const u32 sx0 = r.Chance(70) ? 0 : r.Below(60), sy0 = r.Chance(70) ? 0 : r.Below(60);
  regs[reg::kScissor1] = MakeScissor(sx0, sx0 + r.Below(200), sy0, sy0 + r.Below(200));
  const bool ate = !common && r.Chance(40), date = !common && r.Chance(20);
  regs[reg::kTest1] = MakeTest(ate, AlphaTest(r.Below(8)), r.Below(256), AlphaFail(r.Below(4)), date, r.Chance(50),
                               r.Chance(80), DepthTest(r.Chance(60) ? 2 + r.Below(2) : r.Below(4)));
  const u32 alphas[][4] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 1, 2, 1}, {0, 2, 0, 1}, {1, 0, 0, 0}};
  // (A - B) x C + D with A and B the same or both 0, and D the source: the source colour.
  const u32 keepSource[][4] = {{2, 2, 2, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}, {2, 3, 0, 0}, {3, 2, 1, 0}, {1, 1, 2, 0}};
  const u32* al = mix == Mix::kOneColour && r.Chance(60) ? keepSource[r.Below(6)] : alphas[r.Below(6)];
  const u32 anyChance = mix == Mix::kBlends ? 100 : (mix == Mix::kOneColour ? 0 : 20);
  regs[reg::kAlpha1] = MakeAlpha(BlendColour(r.Chance(anyChance) ? r.Below(4) : al[0]),
                                 BlendColour(r.Chance(anyChance) ? r.Below(4) : al[1]),
                                 BlendAlpha(r.Chance(anyChance) ? r.Below(4) : al[2]),
                                 BlendColour(r.Chance(anyChance) ? r.Below(4) : al[3]), r.Below(256));
  regs[reg::kColclamp] = r.Chance(80) ? 1 : 0;
  const bool large = mix == Mix::kIndexedLarge;
  const u32 tw = large ? 7 + r.Below(4) : 1 + r.Below(7), th = large ? 7 + r.Below(4) : 1 + r.Below(7);
  const u32 indexedPsms[] = {psm::kT8, psm::kT4};
  const u32 texPsms32[] = {psm::kCt32, psm::kCt32, psm::kT8, psm::kT4};
  const u32 texPsm = mix == Mix::kCommon || mix == Mix::kOneColour ? psm::kCt32
                     : mix == Mix::kBlends                         ? r.Pick(texPsms32)
                     : (mix == Mix::kIndexed || large)             ? r.Pick(indexedPsms)
                                                                   : r.Pick(texPsms);
  regs[reg::kTex0_1] = MakeTex0(6000 + r.Below(3000), 1 + r.Below(4), texPsm, tw, th, r.Chance(70),
                                TexFunction(mix == Mix::kBlends ? r.Below(4) : (r.Chance(70) ? 0 : r.Below(4))), 0,
                                r.Chance(50) ? psm::kCt32 : psm::kCt16, 0, r.Below(32));
  const bool mip = !common && r.Chance(25);
  regs[reg::kTex1_1] = MakeTex1(r.Chance(30), mip ? r.Below(7) : 0, r.Chance(60), Filter(mip ? r.Below(8) : r.Below(2)),
                                false, r.Below(4), s32(r.Below(4096)) - 2048);
  regs[reg::kMiptbp1_1] = MakeMiptbp(9000 + r.Below(500), 1, 9600 + r.Below(200), 1, 9900, 1);
  regs[reg::kMiptbp2_1] = MakeMiptbp(10000, 1, 10100, 1, 10200, 1);
  regs[reg::kClamp1] = MakeClamp(Wrap(r.Below(4)), Wrap(r.Below(4)));
  regs[reg::kTexa] = MakeTexa(r.Below(256), r.Chance(30), r.Below(256));
}

Vertex RandomVertex(Random& r, const u64* regs, bool wildStq) {
  Vertex v;
  const u32 ofx = u32(Bits(regs[reg::kXyoffset1], 0, 16)), ofy = u32(Bits(regs[reg::kXyoffset1], 32, 16));
  // Now and then far outside the scissor: long edges, large edge-function values.
  const double lo = r.Chance(10) ? -2000.0 : -30.0, hi = r.Chance(10) ? 4000.0 : 230.0;
  v.x = (ofx + u32(s32(r.Uniform(lo, hi) * 16.0))) & 0xFFFF;
  v.y = (ofy + u32(s32(r.Uniform(lo, hi) * 16.0))) & 0xFFFF;
  const u32 zs[] = {0u, 1u, 1000u, 0xFFFFu, 0xFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, r.Below(0xFFFFFFFFu)};
  v.z = r.Chance(50) ? 1000 + r.Below(64) : r.Pick(zs);
  v.r = u8(r.Below(256));
  v.g = u8(r.Below(256));
  v.b = u8(r.Below(256));
  v.a = u8(r.Chance(70) ? r.Below(0x81) : r.Below(256));
  v.u = r.Below(0x4000);
  v.v = r.Below(0x4000);
  v.s = float(r.Uniform(-0.5, 1.5));
  v.t = float(r.Uniform(-0.5, 1.5));
  v.q = float(r.Uniform(0.25, 2.0));
  if (wildStq) {
    const float odd[] = {0.0f,
                         -0.0f,
                         -1.0f,
                         1e-20f,
                         1e20f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    if (r.Chance(30)) v.q = r.Pick(odd);
    if (r.Chance(10)) v.s = r.Pick(odd);
    if (r.Chance(10)) v.t = r.Pick(odd);
  }
  return v;
}

// Registers for Mix::kSpriteRows: frames up to 640 pixels wide, depth and texture in their own
// pages, except now and then where they overlap the frame or run past the end of memory.
void SpriteRowRegisters(Random& r, u64* regs) {
  const u32 fbp = r.Chance(5) ? 500 + r.Below(12) : r.Below(40), fbw = 1 + r.Below(10);
  const u32 fbmsks[] = {0u, 0u, 0u, 0u, 0xFF000000u, 0x00FF00F0u, r.Below(0xFFFFFFFFu)};
  const u32 otherPsms[] = {psm::kCt24, psm::kCt16, psm::kZ32};
  regs[reg::kFrame1] = MakeFrame(fbp, fbw, r.Chance(90) ? psm::kCt32 : r.Pick(otherPsms), r.Pick(fbmsks));
  const u32 zbp = r.Chance(15) ? fbp + r.Below(8) : 200 + r.Below(60);
  regs[reg::kZbuf1] = MakeZbuf(zbp, r.Chance(90) ? psm::kZ32 : psm::kZ24, r.Chance(50));
  const u32 sx0 = r.Chance(70) ? 0 : r.Below(60), sy0 = r.Chance(70) ? 0 : r.Below(60);
  regs[reg::kScissor1] = MakeScissor(sx0, sx0 + r.Below(700), sy0, sy0 + r.Below(200));
  regs[reg::kTest1] =
      MakeTest(r.Chance(20), AlphaTest(r.Chance(70) ? 1 : r.Below(8)), r.Below(256), AlphaFail(r.Below(4)),
               r.Chance(10), r.Chance(50), r.Chance(70), DepthTest(r.Chance(75) ? 1 : r.Below(4)));
  const u32 alphas[][4] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
  const u32* al = alphas[r.Below(6)];
  const u32 fixes[] = {0x80, 0x80, 0x40, 0, r.Below(256)};
  regs[reg::kAlpha1] =
      MakeAlpha(BlendColour(al[0]), BlendColour(al[1]), BlendAlpha(al[2]), BlendColour(al[3]), r.Pick(fixes));
  regs[reg::kColclamp] = r.Chance(70) ? 1 : 0;
  u32 tbp = 11600 + r.Below(1000);
  if (r.Chance(15)) tbp = fbp * 32 + r.Below(64);      // the frame itself
  if (r.Chance(10)) tbp = zbp * 32 + r.Below(64);      // the depth buffer
  if (r.Chance(5)) tbp = 16383 - r.Below(64);          // past the end of memory
  if (fbp >= 500 && r.Chance(50)) tbp = r.Below(256);  // where the frame wraps to
  const u32 texPsms[] = {psm::kCt32, psm::kCt32, psm::kCt32, psm::kCt32, psm::kCt32, psm::kCt32, psm::kT8};
  regs[reg::kTex0_1] = MakeTex0(tbp, 1 + r.Below(4), r.Pick(texPsms), 1 + r.Below(7), 1 + r.Below(7), r.Chance(50),
                                TexFunction(r.Chance(85) ? r.Below(2) : r.Below(4)), 0, psm::kCt32, 0, 0);
  const bool mmag = r.Chance(60);
  regs[reg::kTex1_1] = MakeTex1(r.Chance(30), 0, mmag, Filter(r.Chance(90) ? u32(mmag) : r.Below(2)), false, r.Below(4),
                                s32(r.Below(4096)) - 2048);
  regs[reg::kClamp1] = MakeClamp(Wrap(r.Below(4)), Wrap(r.Below(4)));
}

// Two corners from any sixteenth, either way round, up to 700 x 150 pixels, with U stepping one
// texel per pixel (now and then not quite).
void SpriteRowVertices(Random& r, const u64* regs, Vertex* v) {
  v[0] = RandomVertex(r, regs, false);
  v[1] = RandomVertex(r, regs, false);
  const s64 ofx = s64(Bits(regs[reg::kXyoffset1], 0, 16)), ofy = s64(Bits(regs[reg::kXyoffset1], 32, 16));
  s64 dx = 1 + r.Below(r.Chance(40) ? 16 * 64 : 16 * 700), dy = 1 + r.Below(16 * 150);
  if (r.Chance(20)) dx = -dx;
  if (r.Chance(20)) dy = -dy;
  const s64 x0 = std::max<s64>(0, ofx + s64(r.Below(16 * 100)) - 16 * 20 + (dx < 0 ? -dx : 0));
  const s64 y0 = std::max<s64>(0, ofy + s64(r.Below(16 * 60)) - 16 * 20 + (dy < 0 ? -dy : 0));
  v[0].x = u32(x0);
  v[0].y = u32(y0);
  v[1].x = u32(x0 + dx);
  v[1].y = u32(y0 + dy);
  v[0].u = dx < 0 ? 0x3000 + r.Below(0x800) : r.Below(r.Chance(30) ? 8 : 0x2000);
  v[1].u = u32(s64(v[0].u) + dx + (r.Chance(10) ? 1 : 0));
  v[1].v = r.Chance(50) ? u32(std::max<s64>(0, s64(v[0].v) + dy)) : r.Below(0x4000);
  const u8 alphas[] = {0x80, 0x80, 0x40, 0, 0xFF, u8(r.Below(256))};
  if (r.Chance(50)) v[1].r = v[1].g = v[1].b = 0x80;
  v[1].a = r.Pick(alphas);
}

struct Machine {
  GsMemory memory;
  ClutBuffer clut;
};

void Fill(Random& r, GsMemory& m) {
  for (u32 i = 0; i < kMemoryBytes; i += 4) m.WriteWord(i, u32(r.Below(0xFFFFFFFFu)) ^ (i * 2654435761u));
}

// Threads of the banded machine: more than this machine may have, and not a power of two.
constexpr u32 kBandThreads = 5;

// Draws `cases` random primitives both ways and compares the whole memory after each; a third
// machine draws them in batches on kBandThreads threads (submitted wherever the batch refuses one,
// flushed at random, as the GS does; what it refuses twice is mostly queued to be drawn alone by
// one thread, otherwise drawn here after a flush) and is compared with the fast path at every flush.
void CompareRandom(u32 seed, int cases, Mix mix) {
  const bool common = mix != Mix::kAny;
  const bool rows = mix == Mix::kSpriteRows;
  u64 pixels = 0, rowPixels = 0, widePixels = 0, bandPixels = 0;
  int batched = 0, queuedAlone = 0;
  Random r(seed);
  auto fast = std::make_unique<Machine>(), ref = std::make_unique<Machine>(), banded = std::make_unique<Machine>();
  Fill(r, fast->memory);
  std::memcpy(ref->memory.Data(), fast->memory.Data(), kMemoryBytes);
  std::memcpy(banded->memory.Data(), fast->memory.Data(), kMemoryBytes);
  DrawBatch batch(banded->memory, banded->clut);
  ASSERT_TRUE(batch.SetThreads(kBandThreads));
  auto compareBanded = [&](int c) -> testing::AssertionResult {
    bandPixels += batch.Flush();
    if (bandPixels != pixels)
      return testing::AssertionFailure() << "case " << c << ": " << bandPixels << " pixels in bands, " << pixels;
    if (std::memcmp(fast->memory.Data(), banded->memory.Data(), kMemoryBytes) != 0)
      return testing::AssertionFailure() << "case " << c << ": drawing in bands differs from one thread";
    return testing::AssertionSuccess();
  };
  u64 regs[reg::kCount];
  for (int c = 0; c < cases; ++c) {
    RandomRegisters(r, regs, rows ? Mix::kCommon : mix);
    if (rows) SpriteRowRegisters(r, regs);
    const u32 cbp = 11000 + r.Below(200);
    const u64 tex0 = regs[reg::kTex0_1];
    fast->clut.Load(fast->memory, cbp, u32(Bits(tex0, 51, 4)), u32(Bits(tex0, 20, 6)), u32(Bits(tex0, 56, 5)));
    ref->clut.Load(ref->memory, cbp, u32(Bits(tex0, 51, 4)), u32(Bits(tex0, 20, 6)), u32(Bits(tex0, 56, 5)));
    const bool sprite = rows || r.Chance(35);
    const PrimAttr attr = rows
                              ? DecodePrimAttr(MakePrim(PrimType::kSprite, false, r.Chance(75), false, r.Chance(50),
                                                        false, r.Chance(90), false))
                              : DecodePrimAttr(MakePrim(sprite ? PrimType::kSprite : PrimType::kTriangle, r.Chance(60),
                                                        r.Chance(70), false, r.Chance(60), false, r.Chance(40), false));
    const DrawState state = DrawState::FromRegisters(regs, attr);
    // A CLUT load reads memory and changes what the batch draws with: the GS flushes first. The
    // banded machine loads only for the primitives that read the palette.
    if (attr.tme && PsmIsIndexed(state.tex.psm)) {
      ASSERT_TRUE(compareBanded(c));
      banded->clut.Load(banded->memory, cbp, u32(Bits(tex0, 51, 4)), u32(Bits(tex0, 20, 6)), u32(Bits(tex0, 56, 5)));
    }
    Vertex v[3];
    if (rows) {
      SpriteRowVertices(r, regs, v);
    } else {
      for (Vertex& x : v) x = RandomVertex(r, regs, !common && r.Chance(20));
      if (r.Chance(20)) {  // a sliver: two vertices a sixteenth apart
        v[1] = v[0];
        v[1].x += 1 + r.Below(3);
      }
      if (mix == Mix::kOneColour && r.Chance(70)) {
        // Mostly all four channels alike, now and then one of them not.
        const bool same[4] = {r.Chance(90), r.Chance(90), r.Chance(90), r.Chance(90)};
        for (Vertex& x : v) {
          if (same[0]) x.r = v[2].r;
          if (same[1]) x.g = v[2].g;
          if (same[2]) x.b = v[2].b;
          if (same[3]) x.a = v[2].a;
        }
      }
    }
    Rasterizer a(fast->memory, fast->clut, state, RasterPath::kFast);
    Rasterizer b(ref->memory, ref->clut, state, RasterPath::kReference);
    if (sprite) {
      a.DrawSprite(v[0], v[1]);
      b.DrawSprite(v[0], v[1]);
    } else {
      a.DrawTriangle(v[0], v[1], v[2]);
      b.DrawTriangle(v[0], v[1], v[2]);
    }
    ASSERT_EQ(a.PixelsWritten(), b.PixelsWritten()) << "case " << c;
    EXPECT_EQ(b.RowPixelsWritten(), 0u) << "the reference path draws pixel by pixel";
    pixels += a.PixelsWritten();
    rowPixels += a.RowPixelsWritten();
    widePixels += a.WidePixelsWritten();
    EXPECT_EQ(b.WidePixelsWritten(), 0u) << "the reference path draws pixel by pixel";
    if (std::memcmp(fast->memory.Data(), ref->memory.Data(), kMemoryBytes) != 0) {
      u32 first = 0;
      while (fast->memory.Data()[first] == ref->memory.Data()[first]) ++first;
      FAIL() << "case " << c << (sprite ? " sprite" : " triangle") << ": memory differs first at byte " << first
             << " (frame psm " << state.fpsm << ", z psm " << state.zpsm << ", tex psm " << state.tex.psm << ", tme "
             << attr.tme << ", fst " << attr.fst << ", abe " << attr.abe << ")";
    }
    bool queued = batch.Add(state, v);
    if (!queued) {
      bandPixels += batch.Submit();
      queued = batch.Add(state, v);
    }
    if (queued) {
      ++batched;
    } else if (r.Chance(60)) {
      ASSERT_TRUE(batch.AddAlone(state, 0, v));
      ++queuedAlone;
    } else {
      bandPixels += batch.Flush();
      Rasterizer alone(banded->memory, banded->clut, state, RasterPath::kFast);
      alone.Draw(v);
      bandPixels += alone.PixelsWritten();
    }
    if (r.Chance(3)) {
      ASSERT_TRUE(compareBanded(c));
    }
  }
  ASSERT_TRUE(compareBanded(cases));
  // The sprite mix must reach the whole-row paths, and not only them.
  if (rows) {
    EXPECT_GT(rowPixels, pixels / 4) << rowPixels << " of " << pixels;
    EXPECT_LT(rowPixels, pixels) << rowPixels << " of " << pixels;
  }
  // With AVX2 many of the game's states go in groups of pixels (buffers apart), not every pixel;
  // the 8- and 4-bit textures too.
  if (span::WideVectorsOn() && (mix == Mix::kCommon || mix == Mix::kBlends || mix == Mix::kIndexed ||
                                mix == Mix::kIndexedLarge || mix == Mix::kOneColour)) {
    EXPECT_GT(widePixels, pixels / 20) << widePixels << " of " << pixels;
    EXPECT_LT(widePixels, pixels) << widePixels << " of " << pixels;
  }
  // Many primitives must go through the bands for the comparison to mean something (odd
  // placements and states are drawn alone).
  EXPECT_GT(batched, cases / 5) << batched << " of " << cases << " batched";
  // Any state: some are refused, and some of those go to the queues drawn by one thread.
  if (mix == Mix::kAny) EXPECT_GT(queuedAlone, 0);
}

struct RandomCase {
  const char* name;
  u32 seed;
  int cases;
  Mix mix;
  bool wide = true;  // the four-pixel kernels and wide span loop where the processor has them
};
void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class GsFastPath : public testing::TestWithParam<RandomCase> {};

TEST_P(GsFastPath, DrawsTheSameBytesAsTheReferencePath) {
  const RandomCase& c = GetParam();
  const bool available = span::WideVectorsAvailable();
  span::UseWideVectors(c.wide && available);
  CompareRandom(c.seed, c.cases, c.mix);
  span::UseWideVectors(available);
}

INSTANTIATE_TEST_SUITE_P(RandomState, GsFastPath,
                         testing::Values(RandomCase{"CommonState", 1, 400, Mix::kCommon},
                                         RandomCase{"CommonStateAgain", 2, 400, Mix::kCommon},
                                         RandomCase{"IndexedTextures", 5, 400, Mix::kIndexed},
                                         RandomCase{"LargeIndexedTextures", 10, 400, Mix::kIndexedLarge},
                                         RandomCase{"AnyState", 3, 600, Mix::kAny},
                                         RandomCase{"AnyStateAgain", 4, 600, Mix::kAny},
                                         RandomCase{"SpriteRows", 6, 1000, Mix::kSpriteRows},
                                         RandomCase{"SpriteRowsAgain", 7, 1000, Mix::kSpriteRows},
                                         RandomCase{"ManyPrimitives", 8, 2400, Mix::kCommon},
                                         RandomCase{"EveryBlendAndTextureFunction", 9, 800, Mix::kBlends},
                                         RandomCase{"SourceBlendsAndOneColourTriangles", 13, 800, Mix::kOneColour},
                                         RandomCase{"SourceBlendsTwoPixelKernels", 13, 800, Mix::kOneColour, false},
                                         RandomCase{"CommonStateTwoPixelKernels", 1, 400, Mix::kCommon, false},
                                         RandomCase{"EveryBlendTwoPixelKernels", 9, 800, Mix::kBlends, false}),
                         [](const testing::TestParamInfo<RandomCase>& i) { return std::string(i.param.name); });

// The frame system's two full-screen sprites of every frame: the clear (flat, depth written under
// Z test ALWAYS, in 64-pixel strips) and the present (the main pass copied into the display buffer
// in 32-pixel strips, bilinear at texel centres, modulated by 0x80 and blended with alpha 0x80).
// Both must go whole rows at a time, and leave what the reference path leaves.
TEST(GsSpriteRows, FrameClearAndPresentDrawWholeRows) {
  Random r(11);
  auto fast = std::make_unique<Machine>(), ref = std::make_unique<Machine>();
  Fill(r, fast->memory);
  std::memcpy(ref->memory.Data(), fast->memory.Data(), kMemoryBytes);
  constexpr u32 kOrigin = (2048 - 256) * 16;
  u64 regs[reg::kCount] = {};
  regs[reg::kXyoffset1] = MakeXyoffset(kOrigin, kOrigin);
  regs[reg::kScissor1] = MakeScissor(0, 511, 0, 511);
  regs[reg::kColclamp] = 1;
  u64 pixels = 0;
  auto draw = [&](u64 prim, u32 strip, bool textured) {
    const DrawState state = DrawState::FromRegisters(regs, DecodePrimAttr(prim));
    for (u32 x = 0; x < 512; x += strip) {
      Vertex a, b;
      a.x = kOrigin + x * 16;
      a.y = kOrigin;
      b.x = kOrigin + (x + strip) * 16;
      b.y = kOrigin + 512 * 16;
      b.r = b.g = b.b = b.a = textured ? 0x80 : 0x00;
      b.z = 0x1234;
      if (textured) {
        a.u = x * 16;
        b.u = (x + strip) * 16;
        b.v = 512 * 16;
      }
      Rasterizer f(fast->memory, fast->clut, state, RasterPath::kFast);
      Rasterizer g(ref->memory, ref->clut, state, RasterPath::kReference);
      f.DrawSprite(a, b);
      g.DrawSprite(a, b);
      ASSERT_EQ(f.PixelsWritten(), u64(strip) * 512);
      EXPECT_EQ(f.RowPixelsWritten(), f.PixelsWritten()) << "strip at " << x;
      pixels += f.PixelsWritten();
    }
  };
  // Clear: frame at block 4096, depth at block 8192.
  regs[reg::kFrame1] = MakeFrame(128, 8, psm::kCt32, 0);
  regs[reg::kZbuf1] = MakeZbuf(256, psm::kZ32, false);
  regs[reg::kTest1] = MakeTest(false, AlphaTest::kNever, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways);
  draw(u64(PrimType::kSprite), 64, false);
  // Present: a pass of random pixels (block 12288, the last quarter) into the display buffer.
  regs[reg::kFrame1] = MakeFrame(0, 8, psm::kCt32, 0);
  regs[reg::kZbuf1] = MakeZbuf(256, psm::kZ32, true);
  regs[reg::kTest1] = MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways);
  regs[reg::kAlpha1] = MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0);
  regs[reg::kTex0_1] = MakeTex0(12288, 8, psm::kCt32, 9, 9, false, TexFunction::kModulate);
  regs[reg::kTex1_1] = MakeTex1(true, 0, true, Filter::kLinear, false, 0, 0);
  regs[reg::kClamp1] = MakeClamp(Wrap::kClamp, Wrap::kClamp);
  draw(MakePrim(PrimType::kSprite, false, true, false, true, false, true, false), 32, true);
  // The clear again with blending on and a blend that gives the source back: a fill all the same.
  regs[reg::kFrame1] = MakeFrame(128, 8, psm::kCt32, 0);
  regs[reg::kZbuf1] = MakeZbuf(256, psm::kZ32, false);
  regs[reg::kAlpha1] = MakeAlpha(BlendColour::kZero, BlendColour::kZero, BlendAlpha::kFix, BlendColour::kSource, 0);
  draw(MakePrim(PrimType::kSprite, false, false, false, true, false, false, false), 64, false);
  EXPECT_EQ(pixels, 3u * 512 * 512);
  EXPECT_EQ(std::memcmp(fast->memory.Data(), ref->memory.Data(), kMemoryBytes), 0);
}

// The row loops walk a band's rows from FirstRowMine by NextRowMine: exactly the rows RowMine
// accepts, in order, for every band of every count, from rows below zero and inside blocks.
// Rasterizers of every band of a triangle sharing one set-up write what one rasterizer writes, in
// whatever order the bands reach it, also where the set-up is still being made (each band then
// works out its own) and where the triangle covers nothing.
TEST(GsBands, BandsSharingOneSetUpDrawWhatOneRasterizerDraws) {
  Random r(12);
  auto whole = std::make_unique<Machine>(), banded = std::make_unique<Machine>();
  Fill(r, whole->memory);
  std::memcpy(banded->memory.Data(), whole->memory.Data(), kMemoryBytes);
  u64 regs[reg::kCount];
  int shared = 0, empty = 0;
  for (int c = 0; c < 300; ++c) {
    RandomRegisters(r, regs, c % 2 ? Mix::kIndexed : Mix::kCommon);
    // Frame and depth apart and wider than the scissor: the bands of one primitive then touch no
    // byte another band touches.
    regs[reg::kFrame1] = MakeFrame(0, 5, psm::kCt32, 0);
    regs[reg::kZbuf1] = MakeZbuf(100, psm::kZ32, r.Chance(20));
    const DrawState state =
        DrawState::FromRegisters(regs, DecodePrimAttr(MakePrim(PrimType::kTriangle, r.Chance(60), r.Chance(70), false,
                                                               r.Chance(60), false, r.Chance(40), false)));
    Vertex v[3];
    for (Vertex& x : v) x = RandomVertex(r, regs, false);
    if (r.Chance(15)) v[2] = v[1];  // no area
    Rasterizer one(whole->memory, whole->clut, state, RasterPath::kFast);
    one.DrawTriangle(v[0], v[1], v[2]);
    const u32 bands = 2 + r.Below(9);
    const u32 rowsShift = 1 + u32(c) % 5;  // bands of 2 to 32 rows
    Rasterizer::SharedTriangle setup;
    const bool making = r.Chance(20);
    if (making) setup.state = 1;
    u64 pixels = 0;
    for (u32 k = 0; k < bands; ++k) {
      const u32 band = c % 3 == 0 ? bands - 1 - k : (k + u32(c)) % bands;
      Rasterizer part(banded->memory, banded->clut, state, RasterPath::kFast);
      part.SetBand(band, bands, rowsShift);
      part.Draw(v, &setup);
      pixels += part.PixelsWritten();
    }
    ASSERT_EQ(pixels, one.PixelsWritten()) << "case " << c;
    ASSERT_EQ(std::memcmp(whole->memory.Data(), banded->memory.Data(), kMemoryBytes), 0) << "case " << c;
    if (making) {
      EXPECT_EQ(setup.state.load(), 1u) << "a set-up being made is left to the thread making it";
    } else {
      EXPECT_TRUE(setup.state.load() == 2 || setup.state.load() == 3) << "case " << c;
      shared += setup.state.load() == 2;
      empty += setup.state.load() == 3;
    }
  }
  EXPECT_GT(shared, 50);
  EXPECT_GT(empty, 5);
}

// 8- and 4-bit textures as near the end of memory as the wide span loop takes them: it reads each
// texel's index as the word at the texel's own byte address, and gives what the reference path gives.
TEST(GsIndexedTextures, TexelsInTheLastPageOfMemory) {
  Random r(13);
  for (u32 texPsm : {psm::kT8, psm::kT4}) {
    auto fast = std::make_unique<Machine>(), ref = std::make_unique<Machine>();
    Fill(r, fast->memory);
    std::memcpy(ref->memory.Data(), fast->memory.Data(), kMemoryBytes);
    fast->clut.Load(fast->memory, 11000, psm::kCt32, 0, 0);
    ref->clut.Load(ref->memory, 11000, psm::kCt32, 0, 0);
    u64 regs[reg::kCount];
    RandomRegisters(r, regs, Mix::kCommon);
    regs[reg::kFrame1] = MakeFrame(0, 4, psm::kCt32, 0);
    regs[reg::kZbuf1] = MakeZbuf(80, psm::kZ32, true);
    regs[reg::kXyoffset1] = MakeXyoffset(0, 0);
    regs[reg::kScissor1] = MakeScissor(0, 255, 0, 127);
    regs[reg::kTest1] =
        MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, false, DepthTest::kAlways);
    // One page of the format, 128 x 64 (8-bit) or 128 x 128 (4-bit) texels; the wide loop takes a
    // texture whose pages, counted as 32-bit ones and one more, end inside memory: 7 and 11 pages.
    const u32 th = texPsm == psm::kT8 ? 6 : 7;
    regs[reg::kTex0_1] = MakeTex0(kBlockCount - (texPsm == psm::kT8 ? 7 : 11) * 32, 2, texPsm, 7, th, true,
                                  TexFunction::kDecal, 0, psm::kCt32);
    regs[reg::kClamp1] = MakeClamp(Wrap::kClamp, Wrap::kClamp);
    for (bool bilinear : {false, true}) {
      regs[reg::kTex1_1] = MakeTex1(false, 0, bilinear, bilinear ? Filter::kLinear : Filter::kNearest, false, 0, 0);
      const DrawState state = DrawState::FromRegisters(
          regs, DecodePrimAttr(MakePrim(PrimType::kSprite, false, true, false, false, false, true, false)));
      Vertex v[2];
      v[0].x = v[0].y = 0;
      v[0].u = v[0].v = 0;
      v[1].x = 128 * 16;
      v[1].y = u32(1u << th) * 16;
      v[1].u = 128 * 16;
      v[1].v = (1u << th) * 16;
      Rasterizer a(fast->memory, fast->clut, state, RasterPath::kFast);
      Rasterizer b(ref->memory, ref->clut, state, RasterPath::kReference);
      a.DrawSprite(v[0], v[1]);
      b.DrawSprite(v[0], v[1]);
      ASSERT_EQ(a.PixelsWritten(), b.PixelsWritten());
      ASSERT_EQ(std::memcmp(fast->memory.Data(), ref->memory.Data(), kMemoryBytes), 0)
          << "psm " << texPsm << (bilinear ? " bilinear" : " nearest");
      if (span::WideVectorsAvailable()) EXPECT_GT(a.WidePixelsWritten(), 0u) << "psm " << texPsm;
    }
  }
}

TEST(GsBands, TheRowWalkVisitsExactlyTheBandsRows) {
  auto machine = std::make_unique<Machine>();
  const DrawState state{};
  Rasterizer r(machine->memory, machine->clut, state, RasterPath::kFast);
  for (u32 rowsShift : {1u, 3u, 4u, 5u})
    for (u32 count = 1; count <= 16; ++count)
      for (u32 index = 0; index < count; ++index) {
        r.SetBand(index, count, rowsShift);
        for (s64 y0 : {s64{-70}, s64{-9}, s64{-1}, s64{0}, s64{3}, s64{7}, s64{8}, s64{61}, s64{400}}) {
          constexpr s64 kLast = 520;
          std::vector<s64> walked, expected;
          for (s64 y = r.FirstRowMine(y0); y <= kLast; y = r.NextRowMine(y)) walked.push_back(y);
          for (s64 y = y0; y <= kLast; ++y) {
            const bool mine = count == 1 || (u64(y) >> rowsShift) % count == index;
            ASSERT_EQ(r.RowMine(y), mine) << "row " << y << ", band " << index << " of " << count;
            if (mine) expected.push_back(y);
          }
          ASSERT_EQ(walked, expected) << "band " << index << " of " << count << " from row " << y0 << ", rows 2^"
                                      << rowsShift;
        }
      }
}

}  // namespace
