// Golden frames: a displayed picture checked against a kept thumbnail of it (tests/golden/NAME.png).
//
// The picture is reduced to a quarter of its width and height (4 x 4 box average) before it is
// compared, and the comparison allows small differences: a frame is the same picture when the
// thumbnails' mean difference is at most kMeanLimit levels a channel and at most kFarShare of
// their pixels differ by more than kFarLevels in a channel. A missing scene layer, a wrong camera
// or a panel that moved fails it; a rounding change in a rasteriser edge does not.
// With QZ_UPDATE_GOLDEN=1 in the environment the thumbnail is written as the new golden instead.
// Either way the picture and its thumbnail are written beside the build (golden_NAME*.png) for a
// look.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"

namespace testsupport {

constexpr unsigned kGoldenScale = 4;
constexpr double kMeanLimit = 4.0;
constexpr int kFarLevels = 64;
constexpr double kFarShare = 0.02;

inline void GoldenThumbnail(const display::Picture& in, display::Picture& out) {
  const u32 w = in.Width() / kGoldenScale, h = in.Height() / kGoldenScale;
  out.Resize(w, h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u32 sum[3] = {};
      for (u32 dy = 0; dy < kGoldenScale; ++dy)
        for (u32 dx = 0; dx < kGoldenScale; ++dx) {
          const u32 c = in.Pixel(x * kGoldenScale + dx, y * kGoldenScale + dy);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xFFu;
        }
      constexpr u32 n = kGoldenScale * kGoldenScale;
      out.SetPixel(x, y, ((sum[0] + n / 2) / n) | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n) << 16);
    }
}

// Empty when the picture matches its golden thumbnail (or the golden was rewritten); otherwise
// what differs.
inline std::string CheckGoldenFrame(const std::string& name, const display::Picture& picture) {
  if (picture.Width() < kGoldenScale || picture.Height() < kGoldenScale) return name + ": no picture";
  display::Picture thumb;
  GoldenThumbnail(picture, thumb);
  const std::string build = std::string(QZ_BINARY_DIR) + "/golden_" + name;
  display::WritePng((build + ".png").c_str(), picture);
  display::WritePng((build + "_thumb.png").c_str(), thumb);
  const std::string golden = std::string(QZ_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  const char* update = std::getenv("QZ_UPDATE_GOLDEN");
  if (update && update[0] == '1') {
    std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
    return display::WritePng(golden.c_str(), thumb) ? "" : name + ": cannot write " + golden;
  }
  display::Picture kept;
  if (!display::ReadPng(golden.c_str(), kept))
    return name + ": no golden frame " + golden + " (QZ_UPDATE_GOLDEN=1 writes it)";
  if (kept.Width() != thumb.Width() || kept.Height() != thumb.Height())
    return name + ": the golden frame's size differs";
  double total = 0;
  size_t far = 0;
  for (u32 y = 0; y < thumb.Height(); ++y)
    for (u32 x = 0; x < thumb.Width(); ++x) {
      const u32 a = thumb.Pixel(x, y), b = kept.Pixel(x, y);
      int worst = 0;
      for (int k = 0; k < 3; ++k) {
        const int d = std::abs(static_cast<int>((a >> (8 * k)) & 0xFFu) - static_cast<int>((b >> (8 * k)) & 0xFFu));
        total += d;
        if (d > worst) worst = d;
      }
      if (worst > kFarLevels) ++far;
    }
  const double pixels = static_cast<double>(thumb.Width()) * thumb.Height();
  const double mean = total / (pixels * 3.0);
  const double farShare = static_cast<double>(far) / pixels;
  if (mean <= kMeanLimit && farShare <= kFarShare) return "";
  return name + ": mean difference " + std::to_string(mean) + " levels, " + std::to_string(farShare * 100.0) +
         "% of pixels far off (see " + build + ".png)";
}

}  // namespace testsupport
