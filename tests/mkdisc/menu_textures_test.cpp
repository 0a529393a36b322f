// The sample disc's product logo: the panels draw it where their title lines begin (the right tenth
// of its box), so its ground must be clear there and round it, with the emblem opaque.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/mkdisc/osd/menu_textures.h"

namespace {

const mkdisc::ShapeImage* ProductLogo(const std::vector<mkdisc::SampleOsdTexture>& textures) {
  for (const mkdisc::SampleOsdTexture& t : textures)
    if (t.path == "gfx/fonts/ZavarIz2002.ssh") return &t.image;
  return nullptr;
}

TEST(SampleProductLogo, TheEmblemStandsOnAClearGroundLeftOfTheTitleLines) {
  const std::vector<mkdisc::SampleOsdTexture> textures = mkdisc::SampleMenuTextures();
  const mkdisc::ShapeImage* logo = ProductLogo(textures);
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->type, shape_type::k32Bit);
  ASSERT_FALSE(logo->levels.empty());
  const u32 w = logo->width, h = logo->height;
  ASSERT_EQ(logo->levels[0].size(), static_cast<size_t>(w) * h * 4);
  const auto alpha = [&](u32 x, u32 y) { return logo->levels[0][(static_cast<size_t>(y) * w + x) * 4 + 3]; };

  // The corners and the right tenth (where the titles start) are clear.
  for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{w - 1, 0u}, std::pair{0u, h - 1}, std::pair{w - 1, h - 1}})
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  size_t opaque = 0, clear = 0;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u8 a = alpha(x, y);
      if (x >= w * 9 / 10) {
        EXPECT_EQ(a, 0) << x << "," << y;
      }
      // Only fully clear or fully opaque: no half-covered title.
      EXPECT_TRUE(a == 0 || a == 255) << x << "," << y;
      (a == 0 ? clear : opaque) += 1;
    }
  // The emblem itself is opaque at its centre, and takes a fair share of the box.
  EXPECT_EQ(alpha(w * 45 / 100, h / 2), 255);
  EXPECT_GT(opaque, static_cast<size_t>(w) * h / 4);
  EXPECT_GT(clear, static_cast<size_t>(w) * h / 4);
}

}  // namespace
