/*
 * Draws a test texture and a set of captioned pictures, rasterises fonts, and adds the results to
 * the disc tree. WriteSampleGraphics drives it all from two tables: a picture name picks its
 * caption, which MakeSamplePicture draws over a generated background before the pixels are wrapped
 * as a shape, and a font row goes through RasteriseFont and WriteFont. The table strings also
 * decide the output paths, so editing one moves a file on the disc.
 */
#include "tools/mkdisc/render/sample_graphics.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

// Rows may share a source font and differ only in size or path; every row is rasterised separately
// and path is used unchanged as the file's place in the tree.
const SampleFont kSampleFonts[] = {
    {"Debug/Cour10.sfn", kMonoFontPath, 10},
    {"locale/font/western/FUTURA28B.sfn", kSansBoldFontPath, 28},
    {"locale/font/western/FUTURA18B.sfn", kSansBoldFontPath, 18},
    {"locale/font/western/FUTURA14B.sfn", kSansBoldFontPath, 14},
    {"locale/font/western/IMPACT16.sfn", kSansBoldFontPath, 16},
    {"locale/font/western/IMPACT30.sfn", kSansBoldFontPath, 30},
    {"locale/font/western/IMPACT15.sfn", kSansBoldFontPath, 15},
    {"locale/font/western/COURIER10.sfn", kMonoFontPath, 10},
    {"locale/font/eastern/HGGOTHICM22.sfn", kSansFontPath, 22},
    {"locale/font/eastern/HGGOTHICM16.sfn", kSansFontPath, 16},
    {"locale/font/eastern/HGGOTHICM12.sfn", kSansFontPath, 12},
    {"locale/font/eastern/IMPACT15.sfn", kSansBoldFontPath, 15},
    {"locale/font/eastern/COURIER10.sfn", kMonoFontPath, 10},
    {"Fonts/English/Impact12.sfn", kSansCondensedBoldFontPath, 12},
    {"Fonts/English/Impact16.sfn", kSansCondensedBoldFontPath, 16},
    {"Fonts/English/Impact18.sfn", kSansCondensedBoldFontPath, 18},
    {"Fonts/English/Impact22.sfn", kSansCondensedBoldFontPath, 22},
    {"Fonts/Japanese/HGGothicM12.sfn", kSansFontPath, 12},
    {"Fonts/Japanese/HGGothicM14.sfn", kSansFontPath, 14},
    {"Fonts/Japanese/HGGothicM16.sfn", kSansFontPath, 16},
    {"Fonts/Japanese/HGGothicM18.sfn", kSansFontPath, 18},
    {"Fonts/Japanese/HGGothicM22.sfn", kSansFontPath, 22},
};
// The header declares the array without a size, so other files can't apply sizeof to it and need
// this count.
const int kSampleFontCount = static_cast<int>(sizeof kSampleFonts / sizeof kSampleFonts[0]);

// Each name becomes screens/<name>.ssh, and its letters also choose the caption, so a new name has
// to fit the tests in Caption.
const char* const kSamplePictureNames[] = {
    "dlegeng",  "dlegfre",  "dlegger",  "dlegdut",  "legalENG", "legalUS",  "legalFRE", "legalSPA",
    "legalGER", "legalITA", "legalDUT", "feateng",  "featfre",  "featger",  "featdut",  "wfeateng",
    "wfeatfre", "wfeatger", "wfeatdut", "loading1", "loading2", "loading3", "loading4", "loading5",
    "loading6", "woading1", "woading2", "woading3", "woading4", "woading5", "woading6",
};
const int kSamplePictureCount = static_cast<int>(sizeof kSamplePictureNames / sizeof kSamplePictureNames[0]);

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colour bars with a mip chain: the render system's test picture.
ShapeImage MakePalTest() {
  constexpr u32 kSize = 64;
  static const u8 kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                 {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {16, 16, 16}};
  Bytes rgba(kSize * kSize * 4);
  for (u32 y = 0; y < kSize; ++y)
    for (u32 x = 0; x < kSize; ++x) {
      // Eight bars of 8 pixels each: x = 20 gives 20 * 8 / 64 = 2, the third bar.
      const u8* c = kBars[x * 8 / kSize];
      // The top 48 rows hold the bars and the last 16 a grey ramp from 0 to 252, so x * 4 stays
      // within a byte.
      for (int i = 0; i < 3; ++i) rgba[(y * kSize + x) * 4 + i] = y < kSize * 3 / 4 ? c[i] : static_cast<u8>(x * 4);
      rgba[(y * kSize + x) * 4 + 3] = 255;
    }
  // Four levels in all: 64, 32, 16 and 8 pixels square.
  return MakeImage32(kSize, kSize, rgba, 4);
}

// The caption of a picture's kind.
const char* Caption(const std::string& name) {
  if (name.rfind("dleg", 0) == 0) return "QZ2002 DEMO";
  if (name.rfind("legal", 0) == 0) return "LEGAL NOTICE";
  if (name.find("feat") != std::string::npos) return "FEATURES";
  return "LOADING";
}

}  // namespace

Bytes MakeSamplePicture(const char* caption) {
  constexpr u32 n = kSamplePictureSize;
  Bytes rgba(n * n * 4);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      u8* p = &rgba[(y * n + x) * 4];
      // The integer gradient brightens downwards, from (10, 20, 60) in the top row to (39, 79,
      // 179) in the bottom one.
      p[0] = static_cast<u8>(10 + y * 30 / n);
      p[1] = static_cast<u8>(20 + y * 60 / n);
      p[2] = static_cast<u8>(60 + y * 120 / n);
      p[3] = 255;
    }
  // The circuit: a rounded loop of kerb-striped track.
  for (int i = 0; i < 4000; ++i) {
    const double t = 2.0 * kPi * i / 4000.0;
    const double cx = 256 + 170 * std::cos(t) + 30 * std::cos(3 * t), cy = 250 + 110 * std::sin(t);
    for (int dy = -5; dy <= 5; ++dy)
      for (int dx = -5; dx <= 5; ++dx) {
        const int px = static_cast<int>(cx) + dx, py = static_cast<int>(cy) + dy;
        // The curve spans about 56 to 456 across and 140 to 360 down, so the stamp fits in 512
        // pixels; the test matters once the curve or the size changes.
        if (px < 0 || py < 0 || px >= static_cast<int>(n) || py >= static_cast<int>(n)) continue;
        u8* p = &rgba[(static_cast<u32>(py) * n + static_cast<u32>(px)) * 4];
        // Red goes only on stamp pixels more than 4 from its centre, and only in every second run
        // of 40 steps: steps 0 to 39 are all grey, 40 to 79 have red.
        const bool kerb = (dx * dx + dy * dy > 16) && ((i / 40) & 1);
        p[0] = kerb ? 220 : 90;
        p[1] = kerb ? 30 : 90;
        p[2] = kerb ? 30 : 96;
      }
  }
  std::string error;
  DrawTextRgba(rgba, n, n, 40, 40, caption, kSansBoldFontPath, 40, 240, 240, 240, error);
  return rgba;
}

void WriteSampleGraphics(DiscTree& tree) {
  tree.AddFile("gfx/paltest.ssh", WriteShape({MakePalTest()}));
  for (int i = 0; i < kSamplePictureCount; ++i) {
    const std::string name = kSamplePictureNames[i];
    tree.AddFile("screens/" + name + ".ssh",
                 WriteShape({MakeImage32(kSamplePictureSize, kSamplePictureSize, MakeSamplePicture(Caption(name)))}));
  }
  for (int i = 0; i < kSampleFontCount; ++i) {
    FontContent font;
    std::string error;
    if (!RasteriseFont(kSampleFonts[i].ttf, kSampleFonts[i].pixelSize, font, error)) {
      // A font that can't be rasterised is reported and left off the disc, while the remaining
      // rows are still written.
      std::fprintf(stderr, "mkdisc: %s: %s\n", kSampleFonts[i].path, error.c_str());
      continue;
    }
    tree.AddFile(kSampleFonts[i].path, WriteFont(font));
  }
}

}  // namespace mkdisc
