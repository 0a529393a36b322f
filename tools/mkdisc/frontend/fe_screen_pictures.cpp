#include "tools/mkdisc/frontend/fe_screen_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "frontend/fe_picture_names.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/paint.h"

namespace mkdisc {

namespace {

namespace fp = fe_pictures;

constexpr Rgba kClear = {0, 0, 0, 0}, kWhite = {255, 255, 255, 255}, kDark = {24, 28, 40, 255},
               kLine = {200, 200, 210, 255};

Rgba Mix(Rgba a, Rgba b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto m = [t](u8 x, u8 y) { return static_cast<u8>(static_cast<float>(x) + (static_cast<float>(y) - x) * t); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Rgba Scale(Rgba c, float k) {
  auto m = [k](u8 v) { return static_cast<u8>(std::clamp(static_cast<float>(v) * k, 0.0f, 255.0f)); };
  return {m(c.r), m(c.g), m(c.b), c.a};
}

float Dist(float x, float y, float cx, float cy) { return std::hypot(x - cx, y - cy); }

// An RGBA picture being drawn: shapes by a function of the point, text by FreeType.
struct Canvas {
  u32 w, h;
  Bytes px;
  Canvas(u32 width, u32 height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}

  u8* At(u32 x, u32 y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  // Paints over every pixel with what `ink` gives for its centre in 0-1 coordinates; a colour with
  // alpha 0 leaves the pixel as it is.
  void Fill(const std::function<Rgba(float, float)>& ink) {
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) {
        const Rgba c = ink((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                           (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
        Blend(x, y, c, c.a);
      }
  }
  void Blend(u32 x, u32 y, Rgba c, u32 cover) {
    if (x >= w || y >= h || cover == 0) return;
    u8* d = At(x, y);
    auto mix = [cover](u8 from, u8 to) { return static_cast<u8>((from * (255 - cover) + to * cover) / 255); };
    d[0] = mix(d[0], c.r);
    d[1] = mix(d[1], c.g);
    d[2] = mix(d[2], c.b);
    d[3] = static_cast<u8>(std::max<u32>(d[3], cover));
  }
  // Text with its top-left corner at (x, y); centred on x when `centre`. The mask is drawn white on
  // black, so a channel of it is the glyph coverage.
  void Text(s32 x, s32 y, const std::string& text, u32 size, Rgba colour, bool centre = false,
            const char* font = kSansBoldFontPath) {
    Bytes mask(px.size(), 0);
    std::string error;
    const s32 pad = static_cast<s32>(w);  // room to the left for a centred text to be measured
    Bytes wide(static_cast<size_t>(w) * 3 * h * 4, 0);
    if (!DrawTextRgba(wide, w * 3, h, pad, y, text, font, size, 255, 255, 255, error)) {
      std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
      return;
    }
    s32 left = static_cast<s32>(w) * 3, right = -1;
    for (u32 yy = 0; yy < h; ++yy)
      for (u32 xx = 0; xx < w * 3; ++xx)
        if (wide[(static_cast<size_t>(yy) * w * 3 + xx) * 4]) {
          left = std::min(left, static_cast<s32>(xx));
          right = std::max(right, static_cast<s32>(xx));
        }
    if (right < 0) return;
    const s32 shift = centre ? x - (left + right) / 2 : x - pad;
    for (u32 yy = 0; yy < h; ++yy)
      for (u32 xx = 0; xx < w * 3; ++xx) {
        const u8 cover = wide[(static_cast<size_t>(yy) * w * 3 + xx) * 4];
        const s32 tx = static_cast<s32>(xx) + shift;
        if (cover && tx >= 0) Blend(static_cast<u32>(tx), yy, colour, cover * colour.a / 255);
      }
  }
  // The largest size at or below `size` at which `text` fits in `width` pixels.
  u32 FitSize(const std::string& text, u32 size, u32 width) const {
    for (; size > 6; --size) {
      Bytes probe(static_cast<size_t>(width) * 2 * (size * 2) * 4, 0);
      std::string error;
      DrawTextRgba(probe, width * 2, size * 2, 0, 0, text, kSansBoldFontPath, size, 255, 255, 255, error);
      bool over = false;
      for (u32 yy = 0; yy < size * 2 && !over; ++yy)
        for (u32 xx = width; xx < width * 2 && !over; ++xx)
          over = probe[(static_cast<size_t>(yy) * width * 2 + xx) * 4];
      if (!over) return size;
    }
    return size;
  }
  ShapeImage Image() const { return MakeImage32(w, h, px); }
  // The picture turned a quarter anticlockwise (its top becomes its left).
  Canvas Turned() const {
    Canvas out(h, w);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < w; ++x) std::copy_n(&px[(static_cast<size_t>(y) * w + x) * 4], 4, out.At(y, w - 1 - x));
    return out;
  }
};

// A colour from a name, stable from build to build.
Rgba TintOf(const std::string& name) {
  u32 hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  const float hue = static_cast<float>(hash % 360) / 60.0f;
  const float x = 1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f);
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    default:
      r = 1, b = x;
      break;
  }
  auto c = [](float v) { return static_cast<u8>(60 + v * 170); };
  return {c(r), c(g), c(b), 255};
}

// Readable names of the circuits, calendar order.
constexpr const char* kCircuitTitles[fp::kCircuits] = {
    "AUSTRALIA", "MALAYSIA", "BRAZIL",  "SAN MARINO", "SPAIN",   "AUSTRIA", "MONACO", "CANADA", "EUROPE",
    "BRITAIN",   "FRANCE",   "GERMANY", "HUNGARY",    "BELGIUM", "ITALY",   "USA",    "JAPAN"};
// Three bands of each country's colours, top to bottom (the European round in blue and gold).
constexpr u32 kCountryBands[fp::kCircuits][3] = {
    {0x00247D, 0xFFFFFF, 0xCF142B}, {0xCC0001, 0xFFFFFF, 0x010066}, {0x009C3B, 0xFFDF00, 0x002776},
    {0x5EB6E4, 0xFFFFFF, 0x5EB6E4}, {0xAA151B, 0xF1BF00, 0xAA151B}, {0xED2939, 0xFFFFFF, 0xED2939},
    {0xCE1126, 0xFFFFFF, 0xCE1126}, {0xFF0000, 0xFFFFFF, 0xFF0000}, {0x003399, 0xFFCC00, 0x003399},
    {0x012169, 0xC8102E, 0x012169}, {0x0055A4, 0xFFFFFF, 0xEF4135}, {0x000000, 0xDD0000, 0xFFCE00},
    {0xCE2939, 0xFFFFFF, 0x477050}, {0x000000, 0xFDDA24, 0xEF3340}, {0x009246, 0xFFFFFF, 0xCE2B37},
    {0xB22234, 0xFFFFFF, 0x3C3B6E}, {0xFFFFFF, 0xBC002D, 0xFFFFFF}};

Rgba FromHex(u32 v) { return {static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v), 255}; }

// The circuit map: the round's name on the left and the sample circuit's outline on the right,
// seen from above (mirrored for the rounds whose pits are on the left: none of the sample disc's
// rounds differs in shape otherwise).
ShapeImage TrackMap(int circuit) {
  Canvas c(512, 64);
  c.Fill([](float, float y) { return Rgba{10, 14, 30, static_cast<u8>(y < 0.06f || y > 0.94f ? 255 : 150)}; });
  c.Text(96, 14, kCircuitTitles[circuit], 30, kWhite);
  const CircuitGeometry& g = SampleCircuit(false);
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (const CircuitSample& s : g.mCentre) {
    minX = std::min(minX, s.mX), maxX = std::max(maxX, s.mX);
    minZ = std::min(minZ, s.mZ), maxZ = std::max(maxZ, s.mZ);
  }
  // Fit into a box 56 pixels high at the right; the picture is shown at its own size.
  const float boxW = 150.0f, boxH = 54.0f;
  const float k = std::min(boxW / (maxX - minX), boxH / (maxZ - minZ));
  const float left = 410.0f - (maxX - minX) * k, top = 5.0f;
  for (const CircuitSample& s : g.mCentre) {
    const float px = left + (s.mX - minX) * k, py = top + (maxZ - s.mZ) * k;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        c.Blend(static_cast<u32>(px) + dx, static_cast<u32>(py) + dy,
                s.mDistance < 30.0f ? Rgba{255, 60, 60, 255} : kWhite, 255);
  }
  return c.Image();
}

// A country's side banner: three bands of its colours down the length, its name along it.
ShapeImage CountryBanner(int circuit) {
  Canvas across(256, 32);
  across.Fill([circuit](float, float y) {
    const Rgba band = FromHex(kCountryBands[circuit][std::min(2, static_cast<int>(y * 3.0f))]);
    return Mix(band, kDark, 0.35f);
  });
  const std::string name = kCircuitTitles[circuit];
  across.Text(128, 5, name, across.FitSize(name, 20, 240), kWhite, true);
  return across.Turned().Image();
}

// The eight pictures that rise past on the left: a framed card with the circuit's name, a motif
// and its number.
ShapeImage CircuitInfo(int circuit, int index) {
  Canvas c(64, 64);
  const Rgba tint = FromHex(kCountryBands[circuit][index % 3 == 1 ? 0 : 2]);
  c.Fill([&](float x, float y) {
    if (x < 0.05f || x > 0.95f || y < 0.05f || y > 0.95f) return kLine;
    const float sky = y < 0.6f ? 1.0f : 0.0f;
    Rgba base = sky ? Mix(Rgba{90, 140, 220, 255}, Rgba{200, 220, 250, 255}, y / 0.6f) : Rgba{60, 130, 60, 255};
    // A motif per index: a stand, a tower, the road, a flag, trees...
    const float u = x - 0.5f, v = y - 0.6f;
    switch (index) {
      case 0:
        if (y > 0.35f && y < 0.6f && x > 0.15f && x < 0.85f) base = Mix(tint, kDark, (y - 0.35f) * 2.0f);
        break;
      case 1:
        if (std::fabs(u) < 0.08f && y > 0.15f && y < 0.6f) base = kLine;
        break;
      case 2:
        if (y > 0.6f && std::fabs(u) < 0.05f + (y - 0.6f)) base = Rgba{90, 90, 96, 255};
        break;
      case 3:
        if (x > 0.3f && x < 0.7f && y > 0.2f && y < 0.45f)
          base = (static_cast<int>(x * 16) + static_cast<int>(y * 16)) % 2 ? kWhite : kDark;
        break;
      case 4:
        if (Dist(x, y, 0.35f, 0.5f) < 0.15f || Dist(x, y, 0.65f, 0.5f) < 0.12f) base = Rgba{30, 90, 40, 255};
        break;
      case 5:
        if (Dist(x, y, 0.7f, 0.25f) < 0.1f) base = Rgba{255, 230, 140, 255};
        break;
      case 6:
        if (std::fabs(v) < 0.04f) base = tint;
        break;
      default:
        if (std::fabs(u) < 0.3f && std::fabs(v + 0.12f) < 0.06f) base = tint;
        break;
    }
    return base;
  });
  char number[16];
  std::snprintf(number, sizeof number, "%d", index + 1);
  c.Text(10, 44, number, 12, kWhite);
  return c.Image();
}

ShapeImage Lock() {
  Canvas c(64, 64);
  c.Fill([](float x, float y) {
    const float ring = Dist(x, y, 0.5f, 0.42f);
    if (y < 0.45f && ring > 0.16f && ring < 0.24f) return Rgba{190, 190, 200, 255};
    if (x > 0.22f && x < 0.78f && y > 0.42f && y < 0.85f) {
      if (Dist(x, y, 0.5f, 0.58f) < 0.05f || (std::fabs(x - 0.5f) < 0.02f && y > 0.58f && y < 0.72f)) return kDark;
      return Mix(Rgba{240, 200, 60, 255}, Rgba{160, 110, 20, 255}, (y - 0.42f) * 2.5f);
    }
    return kClear;
  });
  return c.Image();
}

// A card: team pictures are team-coloured fields with the team's name; type pictures are white
// marks that the screen tints; borders are frames with a clear middle; the back a pattern.
ShapeImage CardTeam(const std::string& team) {
  Canvas c(128, 128);
  const Rgba tint = TintOf(team);
  c.Fill([&](float x, float y) { return Mix(tint, kDark, 0.3f + 0.5f * (x + y) * 0.5f); });
  std::string upper = team;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
  c.Text(64, 18, upper, c.FitSize(upper, 22, 112), kWhite, true);
  return c.Image();
}

ShapeImage CardType(int type) {
  Canvas c(128, 128);
  c.Fill([type](float x, float y) {
    const float d = Dist(x, y, 0.5f, 0.62f);
    bool mark = false;
    switch (type) {
      case 0:
        mark = std::fabs(d - 0.22f) < 0.03f || (std::fabs(x - 0.5f) < 0.02f && y > 0.45f && y < 0.62f);
        break;
      case 1:
        mark =
            y > 0.45f && y < 0.8f && x > 0.3f && x < 0.7f && (static_cast<int>(x * 20) + static_cast<int>(y * 20)) % 2;
        break;
      case 2:
        mark = std::fabs(x - 0.5f) < 0.03f + (0.8f - y) * 0.3f && y > 0.45f && y < 0.8f;
        break;
      case 3:
        mark = Dist(x, y, 0.38f, 0.62f) < 0.12f || Dist(x, y, 0.62f, 0.62f) < 0.12f;
        break;
      case 4:
        mark = d < 0.1f;
        break;
      default:
        mark = d < 0.2f && d > 0.1f;
        break;
    }
    return mark ? kWhite : kClear;
  });
  return c.Image();
}

ShapeImage CardBorder(Rgba metal) {
  return Paint(128, 128, [metal](float x, float y) {
    const float edge = std::min(std::min(x, 1.0f - x), std::min(y, 1.0f - y));
    if (edge > 0.06f) return kClear;
    return Mix(metal, kWhite, edge < 0.02f ? 0.5f : 0.0f);
  });
}

ShapeImage CardBack() {
  Canvas c(128, 128);
  c.Fill([](float x, float y) {
    const bool check = (static_cast<int>(x * 8) + static_cast<int>(y * 8)) % 2;
    return Mix(Rgba{40, 40, 120, 255}, Rgba{20, 20, 60, 255}, check ? 1.0f : 0.0f);
  });
  c.Text(64, 52, "QZ", 24, kLine, true);
  return c.Image();
}

// A level bar's segment: the lit colour and its frame.
ShapeImage AudioSegment() {
  return Paint(32, 32, [](float x, float y) {
    if (x < 0.15f || x > 0.85f || y < 0.1f || y > 0.9f) return kClear;
    return Mix(Rgba{120, 255, 120, 255}, Rgba{20, 140, 40, 255}, y);
  });
}
ShapeImage AudioFrame() {
  return Paint(32, 32, [](float x, float y) {
    const bool inX = x >= 0.1f && x <= 0.9f, inY = y >= 0.05f && y <= 0.95f;
    const bool edge = inX && inY && (x < 0.18f || x > 0.82f || y < 0.12f || y > 0.88f);
    return edge ? kLine : kClear;
  });
}

// The pad seen from above: two grips, a body, the direction cross and four buttons.
ShapeImage Pad() {
  return Paint(64, 64, [](float x, float y) {
    const bool body = (y > 0.3f && y < 0.62f && x > 0.16f && x < 0.84f) || Dist(x, y, 0.25f, 0.62f) < 0.15f ||
                      Dist(x, y, 0.75f, 0.62f) < 0.15f;
    if (!body) return kClear;
    if ((std::fabs(x - 0.27f) < 0.03f && std::fabs(y - 0.46f) < 0.09f) ||
        (std::fabs(y - 0.46f) < 0.03f && std::fabs(x - 0.27f) < 0.09f))
      return kDark;
    for (const auto& [bx, by, col] :
         {std::tuple{0.73f, 0.38f, Rgba{90, 230, 160, 255}}, std::tuple{0.73f, 0.54f, Rgba{120, 160, 255, 255}},
          std::tuple{0.65f, 0.46f, Rgba{240, 140, 220, 255}}, std::tuple{0.81f, 0.46f, Rgba{255, 90, 90, 255}}})
      if (Dist(x, y, bx, by) < 0.04f) return col;
    return Rgba{150, 155, 170, 255};
  });
}

// A steering wheel: a rim, three spokes and a hub, with a red mark at the top.
ShapeImage Wheel(u32 size) {
  return Paint(size, size, [](float x, float y) {
    const float d = Dist(x, y, 0.5f, 0.5f);
    const float u = x - 0.5f, v = y - 0.5f;
    if (d > 0.4f && d < 0.48f) return std::fabs(u) < 0.04f && v < 0 ? Rgba{230, 40, 40, 255} : Rgba{60, 60, 70, 255};
    if (d < 0.1f) return kLine;
    if (d < 0.42f && ((std::fabs(v) < 0.04f) || (v > 0 && std::fabs(u) < 0.04f))) return Rgba{110, 110, 120, 255};
    return kClear;
  });
}

ShapeImage PedalBar() {
  return Paint(32, 128, [](float x, float y) {
    if (x < 0.2f || x > 0.8f) return kClear;
    if (x < 0.28f || x > 0.72f || y < 0.02f || y > 0.98f) return kLine;
    return Mix(Rgba{250, 60, 40, 255}, Rgba{40, 200, 60, 255}, y);
  });
}

// The calibration's pointers: an arrow up (centre), left and right.
ShapeImage Pointer(float dx, float dy) {
  return Paint(64, 64, [=](float x, float y) {
    const float u = (x - 0.5f) * dx + (y - 0.5f) * dy;
    const float v = -(x - 0.5f) * dy + (y - 0.5f) * dx;
    const bool head = u > 0.0f && u < 0.4f && std::fabs(v) < 0.4f - u;
    const bool shaft = u <= 0.0f && u > -0.35f && std::fabs(v) < 0.1f;
    return head || shaft ? Rgba{255, 210, 60, 255} : kClear;
  });
}

// A shoulder button: a rounded plate with its name.
ShapeImage Shoulder(const std::string& label) {
  Canvas c(32, 32);
  c.Fill([](float x, float y) {
    const float ex = std::max(0.0f, std::fabs(x - 0.5f) - 0.3f), ey = std::max(0.0f, std::fabs(y - 0.5f) - 0.15f);
    return std::hypot(ex, ey) < 0.12f ? Rgba{70, 80, 100, 255} : kClear;
  });
  c.Text(16, 8, label, 12, kWhite, true);
  return c.Image();
}

// A hint icon's frame: the symbol on a disc that brightens and dims over the ten frames.
ShapeImage HintFrame(int icon, int frame) {
  auto cross = [](float x, float y) { return std::fabs(x - y) < 0.09f || std::fabs(x + y - 1.0f) < 0.09f; };
  auto ring = [](float x, float y) { return std::fabs(Dist(x, y, 0.5f, 0.5f) - 0.25f) < 0.06f; };
  auto triangle = [](float x, float y) {
    const float h = 0.72f - y;
    return (y > 0.25f && y < 0.72f && std::fabs(std::fabs(x - 0.5f) - (y - 0.25f) * 0.6f) < 0.06f) ||
           (std::fabs(h) < 0.05f && std::fabs(x - 0.5f) < 0.3f);
  };
  auto square = [](float x, float y) {
    return std::fabs(std::fmax(std::fabs(x - 0.5f), std::fabs(y - 0.5f)) - 0.22f) < 0.05f;
  };
  auto upDown = [](float x, float y) { return std::fabs(x - 0.5f) < std::fabs(y - 0.5f) * 0.8f - 0.05f; };
  auto leftRight = [](float x, float y) { return std::fabs(y - 0.5f) < std::fabs(x - 0.5f) * 0.8f - 0.05f; };
  const std::function<bool(float, float)> symbols[6] = {cross, ring, triangle, square, upDown, leftRight};
  const Rgba colours[6] = {
      {120, 160, 255, 255}, {255, 90, 90, 255}, {90, 230, 160, 255}, {240, 140, 220, 255}, kWhite, kWhite};
  const float glow = 0.75f + 0.25f * std::cos(static_cast<float>(frame) * 2.0f * 3.14159265f / fp::kHintFrames);
  const auto& symbol = symbols[icon];
  const Rgba colour = Scale(colours[icon], glow);
  return Paint(32, 32, [&](float x, float y) {
    if (Dist(x, y, 0.5f, 0.5f) > 0.48f) return kClear;
    return symbol(x, y) ? colour : kDark;
  });
}

// The screen-position grid: a frame at the picture's edge, a grid and a centre cross.
ShapeImage DisplayPosition() {
  return Paint(128, 128, [](float x, float y) {
    const float edge = std::min(std::min(x, 1.0f - x), std::min(y, 1.0f - y));
    if (edge < 0.02f) return kWhite;
    if (std::fabs(x - 0.5f) < 0.006f || std::fabs(y - 0.5f) < 0.006f) return Rgba{255, 220, 80, 255};
    if (std::fmod(x * 8.0f, 1.0f) < 0.04f || std::fmod(y * 8.0f, 1.0f) < 0.04f) return Rgba{160, 170, 200, 200};
    return kClear;
  });
}

// The adjustment help behind it: corner marks that show where the screen's edges should be.
ShapeImage DisplayAdjust() {
  return Paint(128, 128, [](float x, float y) {
    const float cx = std::min(x, 1.0f - x), cy = std::min(y, 1.0f - y);
    if (cx < 0.15f && cy < 0.15f && (cx < 0.03f || cy < 0.03f)) return Rgba{255, 200, 40, 255};
    return Rgba{0, 0, 0, 90};
  });
}

}  // namespace

std::vector<SampleFETexture> SampleFEScreenPictures() {
  std::vector<SampleFETexture> out;
  auto add = [&](const std::string& name, ShapeImage image) { out.push_back({name + ".ssh", std::move(image)}); };
  for (int c = 0; c < fp::kCircuits; ++c) {
    add(fp::kTrackMaps[c], TrackMap(c));
    add(std::string(fp::kCountryBannerFolder) + fp::kCountryBanners[c], CountryBanner(c));
    for (int i = 0; i < fp::kCircuitInfoPictures; ++i)
      add(std::string(fp::kTrackInfoPrefixes[c]) + "_" + std::to_string(i), CircuitInfo(c, i));
  }
  add(fp::kTrackLock, Lock());
  const std::string cards = fp::kCardFolder;
  for (const char* team : fp::kCardTeamPictures) add(cards + team, CardTeam(team));
  for (int t = 0; t < fp::kCardTypes; ++t) add(cards + fp::kCardTypePictures[t], CardType(t));
  const Rgba metals[3] = {{180, 110, 50, 255}, {200, 200, 210, 255}, {240, 200, 60, 255}};
  for (int b = 0; b < 3; ++b) add(cards + fp::kCardBorderPictures[b], CardBorder(metals[b]));
  add(cards + fp::kCardBack, CardBack());
  add(fp::kCardGoldBar, Paint(32, 16, [](float, float y) { return Mix({250, 220, 90, 255}, {150, 110, 20, 255}, y); }));
  {
    Canvas art(64, 128);
    art.Fill([](float x, float y) { return Mix(Rgba{40, 40, 120, 255}, Rgba{200, 160, 40, 255}, (x + y) * 0.5f); });
    art.Text(32, 54, "QZ", 18, kWhite, true);
    add(fp::kCardArt, art.Image());
  }
  add(fp::kAudioSegment, AudioSegment());
  add(fp::kAudioSegmentFrame, AudioFrame());
  add(fp::kPad, Pad());
  add(fp::kSmallWheel, Wheel(32));
  add(fp::kWheel, Wheel(128));
  add(fp::kPedalBar, PedalBar());
  add(fp::kWheelCentre, Pointer(0.0f, -1.0f));
  add(fp::kWheelLeft, Pointer(-1.0f, 0.0f));
  add(fp::kWheelRight, Pointer(1.0f, 0.0f));
  const char* shoulderLabels[4] = {"L1", "R1", "L2", "R2"};
  for (int i = 0; i < 4; ++i) add(fp::kShoulderButtons[i], Shoulder(shoulderLabels[i]));
  for (int icon = 0; icon < 6; ++icon)
    for (int f = 1; f <= fp::kHintFrames; ++f) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%02d", fp::kHintIcons[icon], f);
      add(name, HintFrame(icon, f - 1));
    }
  add(fp::kDisplayAdjust, DisplayAdjust());
  add(fp::kDisplayPosition, DisplayPosition());
  return out;
}

}  // namespace mkdisc
