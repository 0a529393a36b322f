// The VU1 clipper against a plain one (each plane in turn, every edge tested once per corner), and
// the test that finds triangles it removes whole without clipping them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/vu/vu.h"
#include "platform/vu/vu1_output.h"

namespace {

using vu::vu1::ClipVertex;
using vu::vu1::Corner;
using vu::vu1::kMaxPolygon;
using vu::vu1::kPlaneCount;

template <typename Vertex>
u32 PlainClip(const vu::VectorUnit::ScreenParams& s, Vertex* poly, u32 count) {
  Vertex tmp[kMaxPolygon];
  for (int plane = 0; plane < kPlaneCount && count > 0; ++plane) {
    u32 out = 0;
    for (u32 i = 0; i < count; ++i) {
      const Vertex& a = poly[i];
      const Vertex& b = poly[(i + 1) % count];
      const f32 da = vu::vu1::PlaneDistance(s, plane, a.p), db = vu::vu1::PlaneDistance(s, plane, b.p);
      if (da >= 0 && out < kMaxPolygon) tmp[out++] = a;
      if ((da >= 0) != (db >= 0) && out < kMaxPolygon) tmp[out++] = vu::vu1::Lerp(a, b, da / (da - db));
    }
    std::memcpy(poly, tmp, sizeof(Vertex) * out);
    count = out;
  }
  return count < 3 ? 0 : count;
}

// Clip-space coordinates around the planes of the default screen (guard band at x, y of about
// +-7.9 w, the near plane at z = w), with the values that sit on them and those no plane likes.
std::vector<f32> Coordinates() {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  return {0.0f, -0.0f, 0.5f, -0.75f, 1.0f, 1.5f, -9.0f, 9.0f, 7.875f, -7.875f, 1e-7f, -1e-7f, 40.0f, nan, inf, -inf};
}

TEST(Vu1Clip, TheClipperMatchesThePlainOneAndTheQuickRejectNeverDropsWhatItKeeps) {
  const vu::VectorUnit::ScreenParams s;
  const std::vector<f32> c = Coordinates();
  const size_t k = c.size();
  u32 rejected = 0, kept = 0;
  // Triangles from a deterministic walk over corner coordinates (x, y, z, w each from the list).
  for (u32 t = 0; t < 60000; ++t) {
    ClipVertex tri[kMaxPolygon], plain[kMaxPolygon];
    Corner corners[kMaxPolygon];
    u8 outside[3];
    for (u32 v = 0; v < 3; ++v) {
      u32 h = t * 2654435761u + v * 40503u;
      for (int i = 0; i < 4; ++i) {
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        tri[v].p[i] = c[(h >> 7) % k];
      }
      if (!(tri[v].p[3] > 0) && (t % 3 != 0)) tri[v].p[3] = 1.0f;  // mostly in front of the eye
      for (int i = 0; i < 4; ++i) tri[v].c[i] = f32(v * 40 + i);
      tri[v].t[0] = f32(v);
      tri[v].t[1] = 1.0f - f32(v);
      plain[v] = tri[v];
      std::memcpy(corners[v].p, tri[v].p, sizeof corners[v].p);
      vu::vu1::ClassifyPlanes(s, tri[v].p, outside[v]);
    }
    const u32 want = PlainClip(s, plain, 3);
    const u32 got = vu::vu1::ClipPolygon(s, tri, 3);
    ASSERT_EQ(got, want) << "triangle " << t;
    for (u32 v = 0; v < got; ++v) {
      const f32* a = &tri[v].p[0];
      const f32* b = &plain[v].p[0];
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(std::memcmp(&a[i], &b[i], 4) == 0 || (std::isnan(a[i]) && std::isnan(b[i])))
            << "triangle " << t << " corner " << v << " word " << i << ": " << a[i] << " " << b[i];
    }
    ASSERT_EQ(vu::vu1::ClipPolygon(s, corners, 3), want) << "triangle " << t;
    // The positions alone come out the same (a NaN may carry another payload: only its being NaN
    // counts, in the corner count and the facing test).
    for (u32 v = 0; v < got; ++v)
      for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(std::memcmp(&corners[v].p[i], &tri[v].p[i], 4) == 0 ||
                    (std::isnan(corners[v].p[i]) && std::isnan(tri[v].p[i])))
            << "triangle " << t << " corner " << v;
    if (vu::vu1::ClipsAway(outside[0], outside[1], outside[2])) {
      ASSERT_EQ(want, 0u) << "triangle " << t;
      ++rejected;
    }
    kept += want != 0;
  }
  // The walk reaches both outcomes.
  EXPECT_GT(rejected, 1000u);
  EXPECT_GT(kept, 1000u);
}

TEST(Vu1Clip, APlaneClassificationAgreesWithTheVertexTest) {
  const vu::VectorUnit::ScreenParams s;
  const std::vector<f32> c = Coordinates();
  for (f32 x : c)
    for (f32 z : c)
      for (f32 w : c) {
        ClipVertex v{};
        v.p[0] = x;
        v.p[1] = -x;
        v.p[2] = z;
        v.p[3] = w;
        u8 outside = 0;
        const bool inside = vu::vu1::ClassifyPlanes(s, v.p, outside);
        EXPECT_EQ(inside, vu::vu1::Inside(s, v));
        for (int plane = 0; plane < kPlaneCount; ++plane)
          EXPECT_EQ((outside >> plane) & 1, !(vu::vu1::PlaneDistance(s, plane, v.p) >= 0) ? 1 : 0)
              << x << " " << z << " " << w << " plane " << plane;
      }
}

}  // namespace

namespace {

// The batch vertex step (the SSE form where there is one) against its scalar form.
TEST(Vu1Clip, TheVertexStepGivesTheScalarTransformAndPlaneBits) {
  vu::VectorUnit::ScreenParams screens[2];
  screens[1].scaleX = 300.0f;
  screens[1].scaleY = -250.0f;
  screens[1].biasX = 524288.0f + 1700.25f;
  const f32 matrices[3][4][4] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      {{0.7f, -0.2f, 0.1f, 0.1f}, {0.3f, 0.9f, -0.4f, -0.4f}, {-0.5f, 0.25f, 1.1f, 1.1f}, {2.5f, -1.0f, 3.0f, 4.0f}},
      {{1.0f / 3, 0, 0, 0}, {0, -1.0f / 7, 0, 0}, {0, 0, 0.999f, 1}, {-0.1f, 0.2f, -1e-3f, 0}}};
  const std::vector<f32> c = Coordinates();
  for (const vu::VectorUnit::ScreenParams& s : screens)
    for (const auto& m : matrices) {
      const vu::vu1::VertexStep step(s, m);
      for (f32 x : c)
        for (f32 y : c)
          for (f32 z : c) {
            const f32 in[4] = {x * 3.0f, y, z * 0.5f, 0.0f};
            f32 fast[4], plain[4];
            u8 fastOutside = 0, plainOutside = 0;
            const bool fastInside = step.Run(in, fast, fastOutside);
            const bool plainInside = step.RunScalar(in, plain, plainOutside);
            ASSERT_EQ(fastInside, plainInside) << x << " " << y << " " << z;
            ASSERT_EQ(fastOutside, plainOutside) << x << " " << y << " " << z;
            for (int k = 0; k < 4; ++k)
              ASSERT_TRUE(std::memcmp(&fast[k], &plain[k], 4) == 0 || (std::isnan(fast[k]) && std::isnan(plain[k])))
                  << x << " " << y << " " << z << " word " << k;
          }
    }
}

}  // namespace

namespace {

// The two screens and three matrices the box tests run over: the default screen and a scaled,
// flipped one off its centre; a plain, a skewed and a nearly singular projection.
struct BoxScreens {
  vu::VectorUnit::ScreenParams mScreens[2];
  BoxScreens() {
    mScreens[1].scaleX = 300.0f;
    mScreens[1].scaleY = -250.0f;
    mScreens[1].biasX = 524288.0f + 1700.25f;
  }
};
constexpr f32 kBoxMatrices[3][4][4] = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0.25f, 1}},
    {{0.7f, -0.2f, 0.1f, 0.1f}, {0.3f, 0.9f, -0.4f, -0.4f}, {-0.5f, 0.25f, 1.1f, 1.1f}, {2.5f, -1.0f, 3.0f, 40.0f}},
    {{1.0f / 3, 0, 0, 0}, {0, -1.0f / 7, 0, 0}, {0, 0, 0.999f, 1}, {-0.1f, 0.2f, -1e-3f, 0}}};

struct XorShift {
  u32 mH;
  u32 operator()() {
    mH ^= mH << 13;
    mH ^= mH >> 17;
    mH ^= mH << 5;
    return mH;
  }
};

// A box of one of `scales` sizes (powers of two from 1/16) at a random centre; returns its scale.
f32 RandomBox(XorShift& next, u32 scales, f32 lo[3], f32 hi[3]) {
  const f32 scale = std::ldexp(1.0f, int(next() % scales) - 4);
  for (int a = 0; a < 3; ++a) {
    const f32 centre = (f32(next() % 2001) - 1000.0f) / 100.0f * scale;
    const f32 half = f32(next() % 1000) / 1000.0f * scale;
    lo[a] = centre - half;
    hi[a] = centre + half;
  }
  return scale;
}

// Point k of a box: 0-7 its corners, 8-15 the floats just inside them, then random points inside.
void BoxPoint(XorShift& next, u32 k, const f32 lo[3], const f32 hi[3], f32 in[4]) {
  in[3] = 0.0f;
  for (int a = 0; a < 3; ++a) {
    if (k < 8) {
      in[a] = (k >> a) & 1 ? hi[a] : lo[a];
    } else if (k < 16) {
      in[a] = (k >> a) & 1 ? std::nextafter(hi[a], lo[a]) : std::nextafter(lo[a], hi[a]);
    } else {
      const f32 f = f32(next() % 1025) / 1024.0f;
      in[a] = lo[a] + (hi[a] - lo[a]) * f;
      if (in[a] > hi[a]) in[a] = hi[a];
    }
  }
}

// A box the test passes holds no position the vertex step finds outside a plane: its corners, the
// floats next to them and points inside, for boxes walked from clearly inside to across each
// plane. Boxes with a coordinate that is not a number, or reversed, never pass.
TEST(Vu1Clip, ABoxThatPassesHoldsOnlyPositionsTheVertexStepFindsInside) {
  const BoxScreens screens;
  u32 passed = 0, failed = 0;
  for (const vu::VectorUnit::ScreenParams& s : screens.mScreens)
    for (const auto& m : kBoxMatrices) {
      const vu::vu1::VertexStep step(s, m);
      const vu::vu1::BoxTest test(s, m);
      XorShift next{12345u};
      for (u32 t = 0; t < 20000; ++t) {
        // Centres and sizes over several scales, so that boxes fall on every side of every plane.
        f32 lo[3], hi[3];
        const f32 scale = RandomBox(next, 12, lo, hi);
        if (!test.Inside(lo, hi)) {
          ++failed;
          continue;
        }
        ++passed;
        if (t % 8 == 0) {
          // Pushes one face out as far as the test lets it: the box then touches a plane, within
          // the margin.
          const int a = int(next() % 3);
          f32* face = next() % 2 ? &hi[a] : &lo[a];
          const f32 inner = *face, step = (face == &hi[a] ? 1.0f : -1.0f) * 64.0f * scale;
          f32 good = inner, bad = inner + step;
          *face = bad;
          if (!test.Inside(lo, hi)) {
            for (int k = 0; k < 40; ++k) {
              *face = good + (bad - good) / 2;
              (test.Inside(lo, hi) ? good : bad) = *face;
            }
            *face = good;
          }
        }
        for (u32 k = 0; k < 24; ++k) {
          f32 in[4];
          BoxPoint(next, k, lo, hi, in);
          f32 out[4];
          u8 outside = 0xFF;
          ASSERT_TRUE(step.Run(in, out, outside)) << in[0] << " " << in[1] << " " << in[2];
          ASSERT_EQ(outside, 0) << in[0] << " " << in[1] << " " << in[2];
        }
      }
      const f32 nan = std::numeric_limits<f32>::quiet_NaN();
      const f32 centre[3] = {0.01f, 0.01f, 0.5f};
      f32 lo[3] = {centre[0], centre[1], centre[2]}, hi[3] = {centre[0], centre[1], centre[2]};
      lo[1] = nan;
      EXPECT_FALSE(test.Inside(lo, hi));
      lo[1] = 0.02f;  // above hi
      EXPECT_FALSE(test.Inside(lo, hi));
    }
  // Both answers are common.
  EXPECT_GT(passed, 5000u);
  EXPECT_GT(failed, 5000u);
}

// A box that the test finds outside a plane holds only positions the vertex step puts outside
// that plane, and any triangle of them, wherever its corners fail first, clips to nothing.
TEST(Vu1Clip, ABoxFoundOutsideAPlaneHoldsOnlyTrianglesThatClipToNothing) {
  const BoxScreens screens;
  u32 outside = 0, undecided = 0, byPlane[vu::vu1::kPlaneCount] = {};
  for (const vu::VectorUnit::ScreenParams& s : screens.mScreens)
    for (const auto& m : kBoxMatrices) {
      const vu::vu1::VertexStep step(s, m);
      const vu::vu1::BoxTest test(s, m);
      XorShift next{777u};
      for (u32 t = 0; t < 20000; ++t) {
        f32 lo[3], hi[3];
        RandomBox(next, 14, lo, hi);
        const int plane = test.OutsidePlane(lo, hi);
        if (plane < 0) {
          ++undecided;
          continue;
        }
        ++outside;
        ++byPlane[plane];
        EXPECT_FALSE(test.Inside(lo, hi));
        // Corners, points next to them and points inside, then triangles of them.
        vu::vu1::Corner corners[24];
        for (u32 k = 0; k < 24; ++k) {
          f32 in[4];
          BoxPoint(next, k, lo, hi, in);
          u8 bits = 0;
          step.Run(in, corners[k].p, bits);
          ASSERT_NE(bits & (1u << plane), 0u) << "plane " << plane << ": " << in[0] << " " << in[1] << " " << in[2];
        }
        for (u32 k = 0; k < 16; ++k) {
          vu::vu1::Corner poly[vu::vu1::kMaxPolygon] = {corners[next() % 24], corners[next() % 24],
                                                        corners[next() % 24]};
          ASSERT_EQ(vu::vu1::ClipPolygon(s, poly, 3), 0u) << "plane " << plane;
        }
      }
      const f32 nan = std::numeric_limits<f32>::quiet_NaN();
      f32 lo[3] = {0.0f, 0.0f, -50.0f}, hi[3] = {0.0f, 0.0f, -40.0f};
      lo[0] = nan;
      EXPECT_LT(test.OutsidePlane(lo, hi), 0);
      lo[0] = 1.0f;  // above hi
      EXPECT_LT(test.OutsidePlane(lo, hi), 0);
    }
  // Both answers are common, and boxes are found outside more than one plane.
  EXPECT_GT(outside, 5000u);
  EXPECT_GT(undecided, 5000u);
  u32 planesSeen = 0;
  for (u32 n : byPlane)
    if (n > 0) ++planesSeen;
  EXPECT_GE(planesSeen, 3u) << byPlane[0] << " " << byPlane[1] << " " << byPlane[2] << " " << byPlane[3] << " "
                            << byPlane[4] << " " << byPlane[5];
}

}  // namespace
