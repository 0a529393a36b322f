/*
 * Paints the start-up picture by computing a colour for any point instead of drawing shapes into a
 * buffer. DrawStartupPicture averages a grid of such points per pixel and packs the result. Shade
 * lays its layers from back to front, each replacing or tinting the colour so far, so the order of
 * its steps decides what covers what. The lettering comes from distances to line segments, which
 * give strokes of even width with round ends.
 */
#include "tools/mkdisc/still_image/startup_picture.h"

#include <algorithm>
#include <cmath>

namespace mkdisc {
namespace {

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Point {
  double x, y;
};

// Projects p onto the line and clamps the position to the segment's ends. From (0, 0) to (10, 0),
// the point (13, 4) projects to 1.3, is clamped to 1 and gets distance 5. A segment of no length
// counts as the point a.
double SegmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// Letters as polylines on a 4 x 6 grid (y down).
struct Glyph {
  // `count` points make count - 1 strokes, so a closed letter repeats its first point at the end.
  int count;
  Point points[12];
};
const Glyph kQ = {9, {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}};
const Glyph kZ = {4, {{0, 0}, {4, 0}, {0, 6}, {4, 6}}};
const Glyph k2 = {7, {{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2}, {0, 6}, {4, 6}}};
const Glyph k0 = {9, {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}};

double GlyphDistance(const Glyph& g, Point p, Point origin, double scale) {
  double best = 1e9;
  for (int i = 0; i + 1 < g.count; ++i) {
    const Point a{origin.x + g.points[i].x * scale, origin.y + g.points[i].y * scale};
    const Point b{origin.x + g.points[i + 1].x * scale, origin.y + g.points[i + 1].y * scale};
    best = std::min(best, SegmentDistance(p, a, b));
  }
  // The letter is recognised by its address, so kQ must stay a separate object and be passed by
  // reference. Its outline is the same as k0's, and this extra stroke is the only difference.
  if (&g == &kQ) {  // the tail
    const Point a{origin.x + 2.5 * scale, origin.y + 4.5 * scale}, b{origin.x + 4.6 * scale, origin.y + 6.6 * scale};
    best = std::min(best, SegmentDistance(p, a, b));
  }
  return best;
}

// The circuit's curve: the centre line's height at x and its slope.
double TrackCentre(double x) { return 330.0 + 60.0 * std::sin(x / 512.0 * 2.6 + 0.4) - 0.12 * x; }

Colour Shade(Point p) {
  const Colour skyTop{8, 14, 48}, skyBottom{28, 86, 120}, grass{30, 92, 40}, asphalt{70, 72, 78}, white{235, 235, 230},
      red{200, 30, 30}, gold{250, 200, 60}, shadow{10, 10, 20};
  Colour c = Mix(skyTop, skyBottom, std::clamp(p.y / 300.0, 0.0, 1.0));
  // A low sun glow on the horizon.
  const double glow = std::exp(-((p.x - 380) * (p.x - 380) + (p.y - 270) * (p.y - 270)) / (2 * 90.0 * 90.0));
  c = Mix(c, Colour{250, 150, 70}, 0.6 * glow);
  // Replaces the sky outright below y = 270, which also cuts off the lower half of the glow.
  if (p.y > 270) c = Mix(grass, Colour{16, 50, 24}, std::clamp((p.y - 270) / 242.0, 0.0, 1.0));

  // The track with kerbs of alternating red and white along both edges.
  const double centre = TrackCentre(p.x);
  const double half = 34.0 + 0.05 * p.x;
  const double offset = std::fabs(p.y - centre);
  if (offset < half) {
    c = asphalt;
    if (offset > half - 7) {
      const double along = p.x + (p.y - centre) * 0.3;
      // floor keeps the stripes equally wide across zero, where a plain cast would merge two of
      // them. An odd negative index gives -1, which still counts as true: along = -5 gives index
      // -1 and a red stripe.
      c = static_cast<int>(std::floor(along / 14.0)) % 2 ? red : white;
    } else if (offset < 1.5 && static_cast<int>(std::floor(p.x / 24.0)) % 2 == 0) {
      c = white;  // the centre dashes
    }
  }

  // A chequered band near the bottom.
  if (p.y > 440 && p.y < 472) {
    const int cx = static_cast<int>(std::floor(p.x / 16.0)), cy = static_cast<int>(std::floor((p.y - 440) / 16.0));
    c = (cx + cy) % 2 ? white : Colour{20, 20, 24};
  }

  // "QZ2002" across the sky, with a dark outline.
  const double scale = 14.0;
  const Glyph* text[] = {&kQ, &kZ, &k2, &k0, &k0, &k2};
  double d = 1e9;
  for (int i = 0; i < 6; ++i) {
    // Letters are 4 * 14 = 56 wide and start 70 apart, with 24 more before the digits, so the
    // origins run 58, 128, 222 and so on to 432.
    const Point origin{58.0 + i * 70.0 + (i >= 2 ? 24.0 : 0.0), 70.0};
    d = std::min(d, GlyphDistance(*text[i], p, origin, scale));
  }
  // The dark stroke goes first and the narrower gold one over it, which leaves an outline 3 pixels
  // wide.
  if (d < 9.0) c = shadow;
  if (d < 6.0) c = Mix(gold, white, std::clamp((100.0 - p.y) / 60.0, 0.0, 1.0));
  return c;
}

}  // namespace

std::vector<u32> DrawStartupPicture() {
  constexpr int kSide = kStartupPictureSide;
  constexpr int kSamples = 4;  // per axis, for smooth edges
  std::vector<u32> out(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Colour sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = Shade({x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples});
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      const double n = kSamples * kSamples;
      // Divides the sum of the 16 samples by their number before rounding, so each channel is
      // rounded once.
      auto byte = [&](double v) { return static_cast<u32>(std::clamp(std::lround(v / n), 0L, 255L)); };
      out[static_cast<size_t>(y) * kSide + x] = byte(sum.r) | byte(sum.g) << 8 | byte(sum.b) << 16 | 0x80u << 24;
    }
  return out;
}

}  // namespace mkdisc
