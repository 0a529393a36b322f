/*
 * Paints the crowd's pictures in code and adds them to the disc tree as shapes. Spectators and
 * umbrellas are drawn as palette indices through MakeCrowdFrame, and both the frame sheets and the
 * crowd page copy its cells, so a change to a figure shows in both. Flags and banners are painted
 * directly in RGBA. Within a figure, later shapes overwrite earlier ones, so the order of the
 * drawing calls decides what is in front.
 */
#include "tools/mkdisc/scenery_sky/crowd_textures.h"

#include <cmath>
#include <string>

#include "render/scene/crowd_render.h"
#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

constexpr float kPi = 3.14159265358979f;

// Palette indices.
enum : u8 {
  kClear = 0,
  kOutline = 1,
  kSkin = 2,
  kSkinDark = 3,
  kHair = 4,
  kShirt = 5,
  kScarf = 6,
  kScarfStripe = 7,
  kHandle = 8,
  kCanopy = 9,  // eight canopy colours from here
};
constexpr u32 kCanopyColours[8] = {0x2020D0, 0xF0F0F0, 0x20A0F0, 0xD04010, 0x30B030, 0x20D0F0, 0xA03090, 0x202020};

u32 Rgb(u32 c) { return (c & 0x00FFFFFFu) | 0x80000000u; }

// Fills up to but not including x1 and y1. The height comes from the buffer's size, and the clip
// on x keeps a shape from spilling into the next row.
void Fill(Bytes& px, u32 width, int x0, int y0, int x1, int y1, u8 index) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (x >= 0 && y >= 0 && x < static_cast<int>(width) && y < static_cast<int>(px.size() / width))
        px[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = index;
}

// Tests pixel centres, so radius 2.5 about whole coordinates covers 4 x 4 pixels: an offset of
// 1.5, 1.5 gives 4.5, within 6.25, but 2.5, 0.5 gives 6.5. The scanned box has a spare pixel on
// each side because the casts cut off fractions.
void Disc(Bytes& px, u32 width, float cx, float cy, float r, u8 index) {
  for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
    for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) Fill(px, width, x, y, x + 1, y + 1, index);
    }
}

// A spectator: head, hair, shirt and scarf; the arms swing up and down with the frame, and the
// whole person sways a pixel or two.
Bytes Spectator(int picture) {
  Bytes px(kCrowdCellWidth * kCrowdCellHeight, kClear);
  const float phase = 2.0f * kPi * static_cast<float>(picture) / 32.0f;
  const float sway = 1.5f * std::sin(phase);
  const float cx = 16.0f + sway;
  // Arms: raised through the cheer, from the shoulders.
  const float raise = std::sin(phase * 2.0f) > 0.3f ? 1.0f : 0.0f;
  // The doubled phase is above the threshold in pictures 1 to 7 and 17 to 23, so the arms go up
  // twice in each sway, with no halfway position.
  for (int side = -1; side <= 1; side += 2) {
    const int x = static_cast<int>(cx) + side * 9;
    if (raise > 0.0f)
      Fill(px, kCrowdCellWidth, x - 2, 6, x + 2, 26, kShirt);
    else
      Fill(px, kCrowdCellWidth, x - 2, 26, x + 2, 46, kShirt);
    Disc(px, kCrowdCellWidth, static_cast<float>(x), raise > 0.0f ? 6.0f : 46.0f, 2.5f, kSkin);
  }
  Fill(px, kCrowdCellWidth, static_cast<int>(cx) - 8, 24, static_cast<int>(cx) + 8, 64, kShirt);
  Fill(px, kCrowdCellWidth, static_cast<int>(cx) - 8, 24, static_cast<int>(cx) + 8, 28, kScarf);
  for (int x = static_cast<int>(cx) - 8; x < static_cast<int>(cx) + 8; x += 4)
    Fill(px, kCrowdCellWidth, x, 24, x + 2, 28, kScarfStripe);
  Disc(px, kCrowdCellWidth, cx, 17.0f, 7.0f, kSkin);
  // The hair covers the top of the head, then the smaller, lower skin disc clears the face again
  // and leaves a cap of hair above it. Swapping the two would bury the face.
  Disc(px, kCrowdCellWidth, cx, 14.0f, 6.5f, kHair);
  Disc(px, kCrowdCellWidth, cx, 18.0f, 6.0f, kSkin);
  Fill(px, kCrowdCellWidth, static_cast<int>(cx) - 3, 18, static_cast<int>(cx) - 1, 20, kOutline);
  Fill(px, kCrowdCellWidth, static_cast<int>(cx) + 1, 18, static_cast<int>(cx) + 3, 20, kOutline);
  return px;
}

// An umbrella of eight coloured panels turning with the frame, over a person's shoulders.
Bytes Umbrella(int picture) {
  Bytes px(kCrowdCellWidth * kCrowdCellHeight, kClear);
  Fill(px, kCrowdCellWidth, 8, 40, 24, 64, kShirt);
  Fill(px, kCrowdCellWidth, 15, 20, 17, 46, kHandle);
  // A quarter turn over the 32 pictures moves the canopy by two of its eight panels. Colours go by
  // odd and even panel, so the pattern meets itself when the loop restarts.
  const float turn = 2.0f * kPi * static_cast<float>(picture) / 32.0f / 4.0f;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 32; ++x) {
      // The factor 1.6 flattens the dome to 15.5 / 1.6, about 9.7 rows above row 24. Pixels below
      // that rim are skipped, which leaves the handle visible there.
      const float dx = static_cast<float>(x) + 0.5f - 16.0f, dy = (static_cast<float>(y) + 0.5f - 24.0f) * 1.6f;
      if (dy > 0.0f || dx * dx + dy * dy > 15.5f * 15.5f) continue;
      float a = std::atan2(dy, dx) + turn;
      while (a < 0.0f) a += 2.0f * kPi;
      // An angle of -60 degrees has become 300 by now, and 300 / 360 * 8 gives panel 6. The
      // remainder by 8 catches an angle that rounds up to a full turn.
      const int panel = static_cast<int>(a / (2.0f * kPi) * 8.0f) % 8;
      Fill(px, kCrowdCellWidth, x, y, x + 1, y + 1, static_cast<u8>(kCanopy + (panel % 2 ? 1 : picture % 8)));
    }
  return px;
}

// Flag designs: 0 vertical tricolour, 1 horizontal tricolour, 2 Nordic cross, 3 disc on a field,
// 4 two horizontal bands, 5 stripes with a canton, 6 a centred cross with a border.
struct FlagDesign {
  int kind;
  // Red is in the low byte. Tricolours use a, b, c in band order; kinds 2 and 3 put b on a field
  // of a; kind 5 has canton a and stripes b and c; kind 6 has field a, border b and cross c. Kinds
  // 2 to 4 do not read c.
  u32 a, b, c;
};
constexpr u32 kRed = 0x2020D0, kWhite = 0xF0F0F0, kBlue = 0xA03010, kGreen = 0x309020, kYellow = 0x10D0F0,
              kBlack = 0x181818, kOrange = 0x2080F0, kSky = 0xE0B060;
const FlagDesign kFlags[kCrowdCountryFlags] = {
    {3, kBlue, kWhite, 0},        {1, kRed, kWhite, kRed},   {0, kBlack, kYellow, kRed}, {3, kGreen, kYellow, 0},
    {0, kRed, kWhite, kRed},      {1, kYellow, kBlue, kRed}, {2, kRed, kWhite, 0},       {3, kBlue, kYellow, 0},
    {2, kWhite, kBlue, 0},        {0, kBlue, kWhite, kRed},  {1, kBlack, kRed, kYellow}, {1, kRed, kWhite, kGreen},
    {0, kGreen, kWhite, kOrange}, {0, kGreen, kWhite, kRed}, {3, kWhite, kRed, 0},       {1, kRed, kWhite, kSky},
    {5, kBlue, kRed, kWhite},     {4, kRed, kWhite, 0},      {1, kRed, kWhite, kBlue},   {0, kGreen, kRed, kRed},
    {4, kWhite, kSky, 0},         {1, kRed, kYellow, kRed},  {2, kBlue, kYellow, 0},     {6, kBlue, kWhite, kRed},
    {5, kBlue, kRed, kWhite},
};
const char* const kBannerText[kCrowdTeamBanners] = {"RIVALE", "MAKARA",  "WILDON",  "BENETTI", "JADEON",
                                                    "SAURIB", "ARROWIN", "BRAKTON", "PROSTEL", "MINAR",
                                                    "JAGARA", "GP",      "TYRES"};

u32 FlagPixel(const FlagDesign& d, u32 x, u32 y) {
  constexpr u32 w = 32, h = 16;
  switch (d.kind) {
    case 0:
      return x < w / 3 ? d.a : (x < 2 * w / 3 ? d.b : d.c);
    case 1:
      // 16 rows do not divide by three; the extra 1 gives bands of 5, 6 and 5 rows, so the outer
      // ones match.
      return y < h / 3 ? d.a : (y < 2 * h / 3 + 1 ? d.b : d.c);
    case 2:
      return (x >= 9 && x < 13) || (y >= 6 && y < 10) ? d.b : d.a;
    case 3: {
      const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 7.5f;
      return dx * dx + dy * dy < 25.0f ? d.b : d.a;
    }
    case 4:
      return y < h / 2 ? d.a : d.b;
    case 5:
      if (x < 14 && y < 8) return d.a;
      return (y / 2) % 2 ? d.c : d.b;
    default:
      // The cross is tested before its border, which reaches 2 pixels further on each side and
      // would otherwise cover it.
      if ((x >= 14 && x < 18) || (y >= 6 && y < 10)) return d.c;
      if ((x >= 12 && x < 20) || (y >= 4 && y < 12)) return d.b;
      return d.a;
  }
}

// i counts pixels, not bytes. The colour 0x2020D0 is stored as D0 20 20 FF.
void PutRgba(Bytes& rgba, u32 i, u32 colour) {
  rgba[i * 4] = static_cast<u8>(colour);
  rgba[i * 4 + 1] = static_cast<u8>(colour >> 8);
  rgba[i * 4 + 2] = static_cast<u8>(colour >> 16);
  rgba[i * 4 + 3] = 255;
}

ShapeImage Indexed(u32 width, u32 height, Bytes pixels) {
  ShapeImage image;
  image.type = 2;  // 8-bit indexed
  image.width = width;
  image.height = height;
  image.levels.push_back(std::move(pixels));
  image.palette = CrowdPalette();
  image.paletteAcross = 16;
  image.paletteRows = 16;
  return image;
}

}  // namespace

std::vector<u32> CrowdPalette() {
  std::vector<u32> p(256, 0);
  p[kOutline] = Rgb(0x181820);
  p[kSkin] = Rgb(0x88B4E0);
  p[kSkinDark] = Rgb(0x405A80);
  p[kHair] = Rgb(0x183048);
  p[kShirt] = Rgb(0xA05030);
  p[kScarf] = Rgb(0x2020D0);
  p[kScarfStripe] = Rgb(0xF0F0F0);
  p[kHandle] = Rgb(0x606060);
  for (int i = 0; i < 8; ++i) p[kCanopy + i] = Rgb(kCanopyColours[i]);
  return p;
}

Bytes MakeCrowdFrame(int texture, int picture) { return texture == 0 ? Spectator(picture) : Umbrella(picture); }

Bytes MakeCrowdFrameTexture(int texture) {
  Bytes px(kCrowdFrameTextureSize * kCrowdFrameTextureSize, kClear);
  for (int p = 0; p < kCrowdFramePictures; ++p) {
    const Bytes frame = MakeCrowdFrame(texture, p);
    // Eight cells to a row: picture 13 goes to column 5, row 1, at pixel 160, 64.
    const u32 ox = kCrowdCellWidth * static_cast<u32>(p % 8), oy = kCrowdCellHeight * static_cast<u32>(p / 8);
    for (u32 y = 0; y < kCrowdCellHeight; ++y)
      for (u32 x = 0; x < kCrowdCellWidth; ++x)
        px[(oy + y) * kCrowdFrameTextureSize + ox + x] = frame[y * kCrowdCellWidth + x];
  }
  return px;
}

Bytes MakeCrowdPage() {
  // Cell c starts with the frame a dry race's page shows at race time 0: normal frame 19 c mod 32.
  Bytes px(kCrowdPageWidth * kCrowdPageHeight, kClear);
  for (u32 c = 0; c < kCrowdPageCells; ++c) {
    // 19 shares no factor with 32, so the 16 cells start on 16 different entries of the table: 0,
    // 19, 6, 25 and so on.
    const CrowdFrame f = kCrowdNormalFrames[(19u * c) % 32u];
    const Bytes frame = MakeCrowdFrame(f.mTexture, f.mPicture);
    const u32 ox = kCrowdCellWidth * (c % 8), oy = kCrowdCellHeight * (c / 8);
    for (u32 y = 0; y < kCrowdCellHeight; ++y)
      for (u32 x = 0; x < kCrowdCellWidth; ++x)
        px[(oy + y) * kCrowdPageWidth + ox + x] = frame[y * kCrowdCellWidth + x];
  }
  return px;
}

// Names below 25 are flags and the rest banners, so name 36 is banner 11. The name indexes the
// tables directly and has to stay below 38.
Bytes MakeCrowdFlag(int name, u32* width) {
  constexpr u32 h = 16;
  if (name < kCrowdCountryFlags) {
    *width = 32;
    Bytes rgba(32 * h * 4);
    for (u32 y = 0; y < h; ++y)
      for (u32 x = 0; x < 32; ++x) PutRgba(rgba, y * 32 + x, FlagPixel(kFlags[name], x, y));
    return rgba;
  }
  *width = 64;
  const int banner = name - kCrowdCountryFlags;
  const u32 colour = banner < 11 ? SampleTeamColour(banner) : (banner == 11 ? 0x202020u : 0x10C0F0u);
  Bytes rgba(64 * h * 4);
  // i / 64 is the row, so rows 0, 1, 14 and 15 form the light edge. The text is drawn afterwards,
  // over the fill.
  for (u32 i = 0; i < 64 * h; ++i) PutRgba(rgba, i, (i / 64 < 2 || i / 64 >= h - 2) ? 0xF0F0F0u : colour);
  std::string error;
  DrawTextRgba(rgba, 64, h, 4, 2, kBannerText[banner], kSansBoldFontPath, 11, 240, 240, 240, error);
  return rgba;
}

void WriteCrowdTextures(DiscTree& tree) {
  tree.AddFile(std::string("gfx/objects/") + kCrowdPageTexture + ".ssh",
               WriteShape({Indexed(kCrowdPageWidth, kCrowdPageHeight, MakeCrowdPage())}));
  for (int t = 0; t < 2; ++t)
    tree.AddFile(std::string("gfx/objects/") + kCrowdFrameTextures[t] + ".ssh",
                 WriteShape({Indexed(kCrowdFrameTextureSize, kCrowdFrameTextureSize, MakeCrowdFrameTexture(t))}));
  // n picks both the picture and the file name, so the name table must hold the flags first and
  // the banners after them, in the order of kFlags and kBannerText.
  for (int n = 0; n < kCrowdNameCount; ++n) {
    u32 width = 0;
    const Bytes rgba = MakeCrowdFlag(n, &width);
    tree.AddFile(std::string("gfx/objects/") + kCrowdTextureNames[n] + ".ssh",
                 WriteShape({MakeImage32(width, 16, rgba)}));
  }
}

}  // namespace mkdisc
