#include "tools/mkdisc/frontend/fe_logo_frames.h"

#include <cmath>
#include <cstdio>

#include "tools/mkdisc/render/paint.h"

namespace mkdisc {

namespace {

constexpr u32 kLogoW = 64, kLogoH = 48;
constexpr int kTurnFrames = kSampleLogoFrames / 2;
constexpr float kPi = 3.14159265f;
constexpr Rgba kClear = {0, 0, 0, 0}, kRed = {210, 30, 30, 255}, kWhite = {240, 240, 240, 255},
               kRing = {30, 30, 40, 255};

// The emblem at (u, v) in -1..1: a red roundel in a dark ring with a white chevron; `back`
// shows its plain reverse while it is turned away.
Rgba Emblem(float u, float v, bool back) {
  const float r = std::hypot(u, v);
  if (r > 1.0f) return kClear;
  if (r > 0.85f) return kRing;
  if (back) return Rgba{150, 20, 20, 255};
  const bool chevron = std::fabs(std::fabs(u) * 0.9f - (v + 0.25f)) < 0.16f && v < 0.45f;
  return chevron ? kWhite : kRed;
}

ShapeImage Frame(int n) {
  // First half: a turn about the upright (the picture squeezed by the cosine of the angle);
  // second half: a bright band running from left to right.
  const float turn = n < kTurnFrames ? 2.0f * kPi * static_cast<float>(n) / kTurnFrames : 0.0f;
  const float squeeze = std::cos(turn);
  const float shine = n < kTurnFrames ? -10.0f : -1.5f + 3.5f * static_cast<float>(n - kTurnFrames) / kTurnFrames;
  return Paint(kLogoW, kLogoH, [=](float x, float y) {
    // The picture is drawn 4:3 on screen: the emblem is round in a 64 x 48 frame over 0.75 of x.
    const float v = (y - 0.5f) * 2.0f;
    const float wide = (x - 0.5f) * 2.0f / 0.75f;
    if (std::fabs(squeeze) < 0.02f) return kClear;
    const float u = wide / std::fabs(squeeze);
    Rgba c = Emblem(u, v, squeeze < 0.0f);
    if (c.a != 0 && std::fabs(wide + v * 0.4f - shine) < 0.25f) {
      c.r = static_cast<u8>(c.r + (255 - c.r) / 2);
      c.g = static_cast<u8>(c.g + (255 - c.g) / 2);
      c.b = static_cast<u8>(c.b + (255 - c.b) / 2);
    }
    return c;
  });
}

}  // namespace

std::string SampleLogoFramePath(int n) {
  char name[40];
  std::snprintf(name, sizeof name, "logoanim/A000%02d.ssh", n + 1);
  return name;
}

std::vector<SampleFETexture> SampleLogoFrames() {
  std::vector<SampleFETexture> out;
  for (int n = 0; n < kSampleLogoFrames; ++n) out.push_back({SampleLogoFramePath(n), Frame(n)});
  return out;
}

}  // namespace mkdisc
