/*
 * Paints the menu, shoulder-button, logo and replay images from formulas and adds them to the disc
 * tree. Each picture is a function that returns the colour at a position, written in coordinates
 * from 0 to 1, and Paint gets that function with the size in pixels. Small helpers build the
 * families of similar pictures, the table in SampleMenuTextures pairs each result with its path,
 * and WriteSampleMenuTextures makes one shape file of each entry. Where a function tests several
 * regions, the first match decides the colour.
 */
#include "tools/mkdisc/osd/menu_textures.h"

#include <cmath>
#include <functional>

#include "tools/mkdisc/render/paint.h"

namespace mkdisc {

namespace {

constexpr Rgba kClear = {0, 0, 0, 0}, kWhite = {255, 255, 255, 255}, kGrey = {150, 150, 160, 255},
               kDark = {40, 40, 48, 255};

float Dist(float x, float y, float cx, float cy) { return std::hypot(x - cx, y - cy); }
// Distance from a point to the segment a-b.
float SegmentDist(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  // Projects the point on the line, as a fraction of the way from a to b. The division is by the
  // squared length, so a and b must differ.
  float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  // The clamp makes points beyond an end measure to that end, which gives strokes drawn with this
  // distance round ends.
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return Dist(x, y, ax + t * dx, ay + t * dy);
}

// A pad face button: a dark disc with its symbol.
ShapeImage PadButton(const std::function<bool(float, float)>& symbol, Rgba colour) {
  // The disc test comes first, so a symbol that reaches past radius 0.48 is cut at the rim. A
  // symbol that is false everywhere leaves a plain dark disc, as button_little.ssh uses it.
  return Paint(32, 32, [=](float x, float y) {
    const float d = Dist(x, y, 0.5f, 0.5f);
    if (d > 0.48f) return kClear;
    return symbol(x, y) ? colour : kDark;
  });
}

ShapeImage Shoulder(int bars) {
  return Paint(64, 32, [=](float x, float y) {
    if (x < 0.04f || x > 0.96f || y < 0.15f || y > 0.85f) return kClear;
    // The bars stand at x = 0.42 and 0.58, each 0.08 wide, so one or two of them tell the buttons
    // of a side apart. They stay clear of the white block at 0.16 to 0.3.
    for (int i = 0; i < bars; ++i)
      if (std::fabs(x - (0.42f + 0.16f * static_cast<float>(i))) < 0.04f && y > 0.3f && y < 0.7f) return kWhite;
    return x < 0.3f && y > 0.3f && y < 0.7f && x > 0.16f ? kWhite : kGrey;
  });
}

ShapeImage Arrows(bool vertical) {
  return Paint(32, 32, [=](float x, float y) {
    // Swapping the axes lets one pair of heads serve both directions: a runs along the arrow and b
    // across it.
    const float a = vertical ? y : x, b = vertical ? x : y;
    const float spread = std::fabs(b - 0.5f);
    const bool head = (a < 0.35f && spread < 0.35f - a + 0.05f && a > 0.05f) ||
                      (a > 0.65f && spread < a - 0.65f + 0.05f && a < 0.95f);
    return head ? kWhite : kClear;
  });
}

// The product logo: a striped roundel in a white ring on a clear ground. The panels draw it over
// a 128 x 112 pixel box whose right tenth holds the start of the title lines, so the roundel is
// round on screen and stays left of them.
ShapeImage Logo() {
  // The two radii differ to undo the stretch of the box: 0.39 of 128 pixels and 0.446 of 112
  // pixels are both about 50. A change to the box's shape needs new radii.
  constexpr float kCentreU = 0.45f, kRadiusU = 0.39f, kRadiusV = 0.446f, kRing = 0.86f;
  return Paint(128, 64, [=](float x, float y) {
    // The radius is scaled so that 1 is the outer edge on both axes; the white ring takes what
    // lies beyond 0.86.
    const float r = std::hypot((x - kCentreU) / kRadiusU, (y - 0.5f) / kRadiusV);
    if (r > 1.0f) return kClear;
    if (r > kRing) return kWhite;
    const float stripe = x + 0.4f * y;
    if (std::fmod(stripe, 0.25f) < 0.12f) return Rgba{200, 30, 30, 255};
    return Rgba{30, 40, 120, 255};
  });
}

ShapeImage TyreLogo(Rgba colour) {
  return Paint(32, 32, [=](float x, float y) {
    const float d = Dist(x, y, 0.5f, 0.5f);
    if (d > 0.46f) return kClear;
    return d > 0.3f ? Rgba{20, 20, 20, 255} : colour;
  });
}

// Eight columns: rewind, back, pause, play, forward, fast forward, exit, and play while selected.
ShapeImage ReplayStrip() {
  return Paint(256, 32, [](float x, float y) {
    // At x = 0.3 the product is 2.4, so this is column 2 with cx = 0.4. Each column is 32 of the
    // 256 pixels wide and the strip is 32 high, so a mark keeps its proportions within its cell.
    const int column = static_cast<int>(x * 8.0f);
    const float cx = x * 8.0f - static_cast<float>(column), cy = y;
    if (cx < 0.08f || cx > 0.92f || cy < 0.1f || cy > 0.9f) return kClear;
    // Columns 0 and 1 share the triangle pointing left; columns 3, 4, 5 and 7 share the one
    // pointing right, with its tip at cx = 0.75.
    const bool mark =
        column == 2 ? (std::fabs(cx - 0.38f) < 0.08f || std::fabs(cx - 0.62f) < 0.08f) && cy > 0.3f && cy < 0.7f
        : column == 6
            ? SegmentDist(cx, cy, 0.3f, 0.3f, 0.7f, 0.7f) < 0.07f || SegmentDist(cx, cy, 0.3f, 0.7f, 0.7f, 0.3f) < 0.07f
        : column < 2 ? std::fabs(cy - 0.5f) < (cx - 0.25f) * 0.8f && cx < 0.7f
                     : std::fabs(cy - 0.5f) < (0.75f - cx) * 0.8f && cx > 0.3f;
    if (mark) return column == 7 ? Rgba{255, 220, 40, 255} : kWhite;
    return Rgba{40, 40, 60, 200};
  });
}

}  // namespace

std::vector<SampleOsdTexture> SampleMenuTextures() {
  const std::string menu = "gfx/menu/", fonts = "gfx/fonts/";
  // Flat white, used for both the menu's back.ssh and the replay strip's hilite.ssh.
  const ShapeImage solid = Paint(16, 16, [](float, float) { return kWhite; });
  return {
      {menu + "back.ssh", solid},
      {menu + "highlite.ssh", Paint(64, 16,
                                    [](float x, float) {
                                      // Alpha climbs from 0 to 255 over the first tenth and falls
                                      // over the last: x = 0.05 gives 127. The factor 2550 makes
                                      // the ramps meet the solid middle without a step or an
                                      // overflow of the byte.
                                      return Rgba{255, 255, 255,
                                                  static_cast<u8>(x < 0.1f   ? x * 2550.0f
                                                                  : x > 0.9f ? (1.0f - x) * 2550.0f
                                                                             : 255)};
                                    })},
      {menu + "circle.ssh",
       PadButton([](float x, float y) { return std::fabs(Dist(x, y, 0.5f, 0.5f) - 0.26f) < 0.06f; },
                 Rgba{230, 60, 60, 255})},
      {menu + "triangle.ssh", PadButton(
                                  [](float x, float y) {
                                    // The outline is three strokes, each 0.05 to either side of
                                    // its edge; the shared end points close the corners.
                                    return SegmentDist(x, y, 0.5f, 0.22f, 0.26f, 0.68f) < 0.05f ||
                                           SegmentDist(x, y, 0.26f, 0.68f, 0.74f, 0.68f) < 0.05f ||
                                           SegmentDist(x, y, 0.74f, 0.68f, 0.5f, 0.22f) < 0.05f;
                                  },
                                  Rgba{60, 210, 140, 255})},
      {menu + "x.ssh", PadButton(
                           [](float x, float y) {
                             return SegmentDist(x, y, 0.28f, 0.28f, 0.72f, 0.72f) < 0.06f ||
                                    SegmentDist(x, y, 0.28f, 0.72f, 0.72f, 0.28f) < 0.06f;
                           },
                           Rgba{110, 150, 240, 255})},
      {menu + "square.ssh", PadButton(
                                [](float x, float y) {
                                  // The larger of the two axis distances is constant along a
                                  // square, so this band is a square outline from 0.15 to 0.25 out
                                  // from the centre.
                                  const float d = std::fmax(std::fabs(x - 0.5f), std::fabs(y - 0.5f));
                                  return std::fabs(d - 0.2f) < 0.05f;
                                },
                                Rgba{240, 120, 200, 255})},
      {menu + "lright.ssh", Arrows(false)},
      {menu + "udown.ssh", Arrows(true)},
      {menu + "button_little.ssh", PadButton([](float, float) { return false; }, kWhite)},
      {menu + "2002Panel1.ssh", Paint(32, 32,
                                      [](float, float y) {
                                        // The grey runs from 255 at y = 0 down to 235 at y = 1, so
                                        // it stays within a byte.
                                        const u8 v = static_cast<u8>(235.0f + 20.0f * (1.0f - y));
                                        return Rgba{v, v, v, 255};
                                      })},
      {menu + "lolite.ssh", Paint(16, 16,
                                  [](float, float) {
                                    return Rgba{255, 255, 255, 128};
                                  })},
      {fonts + "r1_button.ssh", Shoulder(1)},
      {fonts + "r2_button.ssh", Shoulder(2)},
      {fonts + "l1_button.ssh", Shoulder(1)},
      {fonts + "l2_button.ssh", Shoulder(2)},
      {fonts + "ZavarIz2002.ssh", Logo()},
      {fonts + "bridgestone.ssh", TyreLogo(Rgba{220, 30, 30, 255})},
      {fonts + "michelin.ssh", TyreLogo(Rgba{40, 80, 200, 255})},
      {"gfx/ReplayControls/replay.ssh", ReplayStrip()},
      {"gfx/ReplayControls/hilite.ssh", solid},
  };
}

void WriteSampleMenuTextures(DiscTree& tree) {
  for (const SampleOsdTexture& t : SampleMenuTextures()) tree.AddFile(t.path, WriteShape({t.image}));
}

}  // namespace mkdisc
