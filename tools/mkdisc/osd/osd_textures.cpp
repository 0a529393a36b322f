/*
 * Draws the race display's art as 8-bit images that share one colour table. A Canvas holds a
 * palette index for each pixel and starts clear; the drawing functions lay shapes on it in order,
 * a later one covering an earlier one, and Image joins the pixels to the table. SampleOsdTextures
 * lists the display pieces with their paths and lets AddPanelArt append the timing-panel and
 * controller art, then WriteSampleOsdTextures writes each entry as a shape file. Nothing depends
 * on time or outside data, so the pictures come out the same on each run.
 */
#include "tools/mkdisc/osd/osd_textures.h"

#include <cmath>
#include <cstdint>

namespace mkdisc {

namespace {

// Colour table indexes (R in the low byte, alpha 0-255 in the top byte).
enum Ink : u8 {
  // Must stay 0: the palette's unset entries are 0 too, which makes this index fully transparent.
  kClear,
  kBoxFill,
  kBoxEdge,
  kRed,
  kYellow,
  kBlue,
  kGreen,
  kBlack,
  kWhite,
  kOrange,
  // The base is index 10, so the greys fill 10 to 25. A new ink belongs before this entry, or it
  // would share an index with a grey.
  kGreyBase,  // 16 greys follow for the noise
};
std::vector<u32> Palette() {
  std::vector<u32> p(256, 0);
  // Read from the top byte down this is alpha, blue, green, red: 0xD8, 0x40, 0x24, 0x18, a dark
  // blue that lets some of the picture behind show through.
  p[kBoxFill] = 0xD8402418u;
  p[kBoxEdge] = 0xFFD0D0D0u;
  p[kRed] = 0xFF2020E0u;
  p[kYellow] = 0xFF20E0F0u;
  p[kBlue] = 0xFFE05020u;
  p[kGreen] = 0xFF30C030u;
  p[kBlack] = 0xFF101010u;
  p[kWhite] = 0xFFFFFFFFu;
  p[kOrange] = 0xFF2090F0u;
  for (u32 i = 0; i < 16; ++i) {
    // The greys run from 40 to 235 in steps of 13.
    const u32 g = 40 + i * 13;
    p[kGreyBase + i] = 0xFF000000u | g << 16 | g << 8 | g;
  }
  return p;
}

// A drawing surface of palette indexes, stored row by row from the top. Its shapes are opaque: an
// ink replaces what was there, and drawing kClear cuts a hole.
struct Canvas {
  u32 w, h;
  Bytes px;
  Canvas(u32 width, u32 height) : w(width), h(height), px(static_cast<size_t>(width) * height, kClear) {}
  void Set(int x, int y, u8 ink) {
    // Pixels outside the canvas are dropped, so the shapes below may run over its edges without
    // checks of their own.
    if (x >= 0 && y >= 0 && x < static_cast<int>(w) && y < static_cast<int>(h))
      px[static_cast<size_t>(y) * w + x] = ink;
  }
  // The right and bottom limits are exclusive: x0 = 1 and x1 = 15 fill columns 1 to 14.
  void Rect(int x0, int y0, int x1, int y1, u8 ink) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, ink);
  }
  // A filled triangle (pixel centres inside).
  void Triangle(float ax, float ay, float bx, float by, float cx, float cy, u8 ink) {
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        const float px0 = static_cast<float>(x) + 0.5f, py0 = static_cast<float>(y) + 0.5f;
        // Each value tells by its sign on which side of one edge the pixel centre lies.
        const float d1 = (px0 - bx) * (ay - by) - (ax - bx) * (py0 - by);
        const float d2 = (px0 - cx) * (by - cy) - (bx - cx) * (py0 - cy);
        const float d3 = (px0 - ax) * (cy - ay) - (cx - ax) * (py0 - ay);
        const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
        // A point inside has no two edges that disagree in sign. This accepts corners given in
        // either turning direction, and a centre exactly on an edge counts as inside.
        if (!(neg && pos)) Set(static_cast<int>(x), static_cast<int>(y), ink);
      }
  }
  // Draws a line with round ends by stamping discs of radius r along it.
  void Thick(float ax, float ay, float bx, float by, float r, u8 ink) {
    // Steps are at most half a pixel, so the discs merge without gaps: a length of 14 gives n =
    // 29. The added 1 keeps n above zero for a line of no length.
    const int n = static_cast<int>(std::hypot(bx - ax, by - ay) * 2) + 1;
    for (int i = 0; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      const float cx = ax + (bx - ax) * t, cy = ay + (by - ay) * t;
      for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
        for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
          if ((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) <= r * r) Set(x, y, ink);
    }
  }
  // Copies the pixels, so the canvas can still be drawn on afterwards. The 256 colours are laid
  // out as 16 rows of 16.
  ShapeImage Image() const {
    ShapeImage i;
    i.type = shape_type::k8Bit;
    i.width = w;
    i.height = h;
    i.levels.push_back(px);
    i.palette = Palette();
    i.paletteAcross = 16;
    i.paletteRows = 16;
    return i;
  }
};

// A panel box: a rounded left cap over texels 0-30, the body column at 30-31, an edge line on the
// top (up) or the bottom (down).
Canvas Box(bool edgeTop, u8 fill) {
  Canvas c(64, 32);
  c.Rect(0, 2, 64, 30, fill);
  for (int y = 2; y < 30; ++y) {
    // The cut shrinks from 6 pixels at row 2 to 1 at row 7, is 0 for rows 8 to 23, and grows back
    // to 6 at row 29.
    const int cut = y < 8 ? 8 - y : y > 23 ? y - 23 : 0;
    for (int x = 0; x < cut; ++x) c.Set(x, y, kClear);
  }
  // The line starts at column 6, the widest cut, so it doesn't fill the rounded corner again.
  c.Rect(6, edgeTop ? 2 : 28, 64, edgeTop ? 4 : 30, kBoxEdge);
  return c;
}

Canvas Bar(u8 low, u8 mid, u8 high) {
  Canvas c(128, 8);
  // Columns 0 to 79 take the low colour, 80 to 107 the middle and 108 to 127 the high one. Rows 0
  // and 7 stay clear.
  for (int x = 0; x < 128; ++x) c.Rect(x, 1, x + 1, 7, x < 80 ? low : x < 108 ? mid : high);
  return c;
}

Canvas Flag(u8 ink) {
  Canvas c(16, 16);
  c.Rect(0, 0, 16, 16, kWhite);
  c.Rect(1, 1, 15, 15, ink);
  return c;
}

Canvas Ring() {
  Canvas c(48, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const float d = std::hypot(x + 0.5f - 24.0f, y + 0.5f - 24.0f);
      // The rim covers radii from 19 to 22 around the centre; inside it lies the translucent box
      // colour.
      if (d < 22.0f) c.Set(x, y, d > 19.0f ? kWhite : kBoxFill);
    }
  return c;
}

// Arrows point left (the right-hand arrow is the mirror image).
Canvas Arrow(int kind) {
  Canvas c(64, 32);
  // A kind other than 0, 1 or 2 draws the hairpin.
  switch (kind) {
    case 0:  // mild: a gentle bend
      c.Thick(56, 26, 30, 18, 3, kYellow);
      c.Triangle(4, 12, 32, 4, 30, 28, kYellow);
      break;
    case 1:  // tight
      c.Thick(52, 28, 52, 14, 3, kOrange);
      c.Thick(52, 14, 30, 14, 3, kOrange);
      c.Triangle(6, 14, 30, 2, 30, 26, kOrange);
      break;
    case 2:  // chicane: a zigzag
      c.Thick(58, 26, 44, 26, 3, kYellow);
      c.Thick(44, 26, 36, 10, 3, kYellow);
      c.Thick(36, 10, 26, 10, 3, kYellow);
      c.Triangle(6, 10, 26, 0, 26, 20, kYellow);
      break;
    default:  // hairpin: a U-turn
      c.Thick(50, 30, 50, 10, 3, kRed);
      c.Thick(50, 10, 30, 6, 3, kRed);
      c.Thick(30, 6, 20, 16, 3, kRed);
      c.Triangle(8, 14, 30, 14, 20, 30, kRed);
      break;
  }
  return c;
}

// The two halves of one meter, on canvases of equal size so that they line up: the bar's columns 6
// to 25 fit exactly between the frame's side lines, and both use rows 0 to 187.
Canvas Meter(bool filled) {
  Canvas c(32, 256);
  if (filled) {
    for (int y = 0; y < 188; ++y) c.Rect(6, y, 26, y + 1, y < 40 ? kRed : y < 100 ? kOrange : kGreen);
  } else {
    c.Rect(4, 0, 28, 2, kBoxEdge);
    c.Rect(4, 186, 28, 188, kBoxEdge);
    c.Rect(4, 0, 6, 188, kBoxEdge);
    c.Rect(26, 0, 28, 188, kBoxEdge);
    c.Rect(2, 190, 30, 220, kBoxFill);
  }
  return c;
}

Canvas Noise() {
  Canvas c(64, 64);
  uint32_t s = 12345u;
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      // The multiplication wraps at 32 bits, as this kind of generator needs. The top four bits
      // choose one of the 16 greys, since the low bits of such a sequence repeat after few steps.
      s = s * 1664525u + 1013904223u;
      c.Set(static_cast<int>(x), static_cast<int>(y), static_cast<u8>(kGreyBase + (s >> 28)));
    }
  return c;
}

Canvas Backdrop() {
  Canvas c(64, 64);
  c.Rect(0, 0, 64, 64, kBoxFill);
  c.Rect(0, 0, 64, 2, kBoxEdge);
  return c;
}

// The timing panel's art: a card's frame (tier borders), its category plate (a stripe per
// category, tinted by the team colour at draw time), the team card, the maker logo and the sponsor
// tag; shapes only.
Canvas CardFrame(u8 ink) {
  Canvas c(64, 64);
  c.Rect(0, 0, 64, 4, ink);
  c.Rect(0, 60, 64, 64, ink);
  c.Rect(0, 0, 4, 64, ink);
  c.Rect(60, 0, 64, 64, ink);
  return c;
}
Canvas CardPlate(int category) {
  Canvas c(64, 64);
  c.Rect(8, 8, 56, 56, kWhite);
  // Stripes are 4 pixels high and 7 apart: category 0 has rows 12 to 15 and category 5 rows 47 to
  // 50, still on the white plate, which ends at row 55.
  c.Rect(8, 12 + 7 * category, 56, 16 + 7 * category, kBlack);
  return c;
}
Canvas TeamCard(int team) {
  Canvas c(64, 64);
  c.Rect(20, 20, 44, 44, static_cast<u8>(kGreyBase + team));
  // The team number picks a grey directly, so it must stay below 16; the 11 teams use indexes 10
  // to 20.
  return c;
}
Canvas Logo() {
  Canvas c(64, 64);
  // The white triangle has to come first, or it would cover the red one.
  c.Triangle(4, 60, 32, 4, 60, 60, kWhite);
  c.Triangle(20, 56, 32, 30, 44, 56, kRed);
  return c;
}
Canvas Tag() {
  Canvas c(64, 32);
  c.Rect(0, 0, 64, 16, kBlue);
  c.Rect(0, 16, 64, 32, kWhite);
  return c;
}

// Appends to the caller's list and leaves the entries already there alone. The names in each array
// are matched by position with the number or ink that draws them.
void AddPanelArt(std::vector<SampleOsdTexture>& t) {
  const std::string cards = "gfx/Kavro/";
  const char* borders[3] = {"bor_b", "bor_s", "bor_g"};
  const u8 borderInk[3] = {kOrange, kWhite, kYellow};
  for (int i = 0; i < 3; ++i) t.push_back({cards + borders[i] + ".ssh", CardFrame(borderInk[i]).Image()});
  const char* categories[6] = {"dur", "race", "mile", "dual", "beg", "adv"};
  for (int i = 0; i < 6; ++i) t.push_back({cards + categories[i] + ".ssh", CardPlate(i).Image()});
  const char* teams[11] = {"sc_fer", "sc_mcl", "sc_bmw", "sc_ren", "sc_bar", "sc_jor",
                           "sc_arr", "sc_sau", "sc_jag", "sc_min", "sc_toy"};
  for (int i = 0; i < 11; ++i) t.push_back({cards + teams[i] + ".ssh", TeamCard(i).Image()});
  t.push_back({"gfx/fonts/vazirudi.ssh", Logo().Image()});
  t.push_back({"gfx/fonts/TagSiemens.ssh", Tag().Image()});
  // The controller-status icons: a pad, a wheel and the cross drawn over a controller not usable.
  Canvas pad(64, 64);
  pad.Rect(8, 20, 56, 44, kWhite);
  pad.Rect(8, 36, 20, 56, kWhite);
  pad.Rect(44, 36, 56, 56, kWhite);
  t.push_back({"gfx/fonts/pad.ssh", pad.Image()});
  Canvas wheel(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Pixel indexes run from 0 to 63, so 31.5 is the exact middle and the rim comes out
      // symmetrical.
      const float r = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f);
      // Three parts make the wheel: the rim, a bar across the middle and one spoke from there
      // down.
      if ((r > 24.0f && r < 31.0f) || (y > 28 && y < 36 && r < 31.0f) || (x > 28 && x < 36 && y > 31 && r < 31.0f))
        wheel.Set(x, y, kWhite);
    }
  t.push_back({"gfx/fonts/usbwheel.ssh", wheel.Image()});
  Canvas cross(64, 64);
  for (int i = 0; i < 64; ++i)
    for (int d = -3; d <= 3; ++d) {
      // Each diagonal is seven pixels wide in a row. At i = 0 the first starts at column -3, and
      // Set drops what falls outside.
      cross.Set(i + d, i, kRed);
      cross.Set(63 - i + d, i, kRed);
    }
  t.push_back({"gfx/fonts/cross.ssh", cross.Image()});
}

}  // namespace

std::vector<SampleOsdTexture> SampleOsdTextures() {
  const std::string hud = "gfx/fonts/2002osd/";
  std::vector<SampleOsdTexture> t = {
      {hud + "lhudboxup.ssh", Box(true, kBoxFill).Image()},
      {hud + "lhudboxdown.ssh", Box(false, kBoxFill).Image()},
      {hud + "pitinbox.ssh", Box(true, kBlack).Image()},
      {hud + "mphbar.ssh", Bar(kGreen, kYellow, kYellow).Image()},
      {hud + "revbar.ssh", Bar(kGreen, kYellow, kRed).Image()},
      {hud + "flag_ring.ssh", Ring().Image()},
      {hud + "blue_flag.ssh", Flag(kBlue).Image()},
      {hud + "green_flag.ssh", Flag(kGreen).Image()},
      {hud + "yellow_flag.ssh", Flag(kYellow).Image()},
      {hud + "black_flag.ssh", Flag(kBlack).Image()},
      {hud + "mild_arrow.ssh", Arrow(0).Image()},
      {hud + "tight_arrow.ssh", Arrow(1).Image()},
      {hud + "chicane_arrow.ssh", Arrow(2).Image()},
      {hud + "hairpin_arrow.ssh", Arrow(3).Image()},
      {hud + "boost_box.ssh", Meter(false).Image()},
      {hud + "boost_bar.ssh", Meter(true).Image()},
      {"gfx/fonts/noise.ssh", Noise().Image()},
      {"gfx/fonts/lollypops.ssh", Backdrop().Image()},
  };
  Canvas right(128, 64);
  // The fill stops at row 59, which leaves the last four rows of the image clear.
  right.Rect(0, 0, 128, 60, kBoxFill);
  right.Rect(0, 0, 128, 2, kBoxEdge);
  t.push_back({hud + "rhudbox.ssh", right.Image()});
  AddPanelArt(t);
  return t;
}

void WriteSampleOsdTextures(DiscTree& tree) {
  for (const SampleOsdTexture& t : SampleOsdTextures()) tree.AddFile(t.path, WriteShape({t.image}));
}

}  // namespace mkdisc
