/*
 * Draws the frontend's sample pictures from small colour formulas and puts them on the disc. Each
 * picture is a function from a position to a colour, which Paint turns into an image; the
 * functions treat x and y as fractions of the width and height, with y growing downwards.
 * SampleFETextures gathers these images under their disc paths and appends the logo frames and
 * screen pictures made elsewhere. WriteSampleFETextures then encodes every entry and adds it to
 * the disc tree.
 */
#include "tools/mkdisc/frontend/fe_textures.h"

#include <cmath>
#include <functional>
#include <utility>

#include "tools/mkdisc/frontend/fe_logo_frames.h"
#include "tools/mkdisc/frontend/fe_screen_pictures.h"
#include "tools/mkdisc/render/paint.h"

namespace mkdisc {

namespace {

// kClear has zero alpha as well as zero colour, so mixing towards it both darkens and fades out.
constexpr Rgba kClear = {0, 0, 0, 0}, kWhite = {255, 255, 255, 255}, kDark = {24, 28, 40, 255},
               kSteel = {70, 80, 100, 255}, kLine = {200, 200, 210, 255};

// Blends each channel, alpha included, in a straight line from a at t = 0 to b at t = 1, dropping
// the fraction. Halfway from kSteel to kDark, red goes from 70 to 24 and gives 47. Keep t within 0
// to 1: beyond it a channel can leave the range of u8, and that conversion is undefined.
Rgba Mix(Rgba a, Rgba b, float t) {
  auto m = [t](u8 x, u8 y) { return static_cast<u8>(static_cast<float>(x) + (static_cast<float>(y) - x) * t); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

float Dist(float x, float y, float cx, float cy) { return std::hypot(x - cx, y - cy); }

// A bar that darkens downwards with a light edge at the given side.
ShapeImage Bar(u32 w, u32 h, bool lightTop) {
  // lightTop flips the shading together with the edge line: when true, steel at the top turns dark
  // at the bottom; when false, the line is at the bottom and the steel fades upwards.
  return Paint(w, h, [=](float, float y) {
    const float edge = lightTop ? y : 1.0f - y;
    if (edge < 0.08f) return kLine;
    return Mix(kSteel, kDark, lightTop ? y : 1.0f - y);
  });
}

// An arrow head pointing along (dx, dy).
ShapeImage Arrow(float dx, float dy) {
  // Turns the position into u along the direction and v across it, measured from the centre. The
  // tip lies at u = 0.4 and the sides open at 45 degrees: at u = 0 the head reaches 0.4 to each
  // side, and from u = -0.1 backwards it fills the whole width. The direction must have length 1,
  // or the head changes size.
  return Paint(16, 16, [=](float x, float y) {
    const float u = (x - 0.5f) * dx + (y - 0.5f) * dy;   // along
    const float v = -(x - 0.5f) * dy + (y - 0.5f) * dx;  // across
    return u < 0.4f && std::fabs(v) < 0.4f - u ? kWhite : kClear;
  });
}

// mBanner is part of the file names of both the side banner and the driver bars, so changing its
// spelling or case changes those paths.
struct Team {
  const char* mBanner;
  Rgba mColour;
};
// In team order (0 Ferrari ... 10 Toyota).
constexpr Team kTeams[11] = {
    {"Ferrari", {200, 20, 20, 255}}, {"Mclaren", {180, 180, 190, 255}}, {"Williams", {20, 60, 170, 255}},
    {"Sauber", {30, 60, 110, 255}},  {"Jordan", {230, 200, 20, 255}},   {"Bar", {200, 200, 200, 255}},
    {"Jaguar", {20, 110, 50, 255}},  {"Benetton", {60, 120, 220, 255}}, {"Arrows", {240, 120, 20, 255}},
    {"Minardi", {40, 40, 40, 255}},  {"Toyota", {220, 220, 230, 255}},
};

}  // namespace

std::vector<SampleFETexture> SampleFETextures() {
  std::vector<SampleFETexture> out;
  // Names are given without the extension, which is added here for every picture drawn in this
  // function. The image is taken by value and moved into the list, so top can be passed twice.
  auto add = [&](const std::string& name, ShapeImage image) { out.push_back({name + ".ssh", std::move(image)}); };
  // The top bars fill their upper half; the rest of their 128 lines is see-through.
  const ShapeImage top = Paint(64, 32, [](float, float y) {
    // The bar proper ends at y = 0.5, with the light line from 0.44 down to there. Doubling y lets
    // the shading run almost the full way from dark to steel before the line starts.
    if (y >= 0.5f) return kClear;
    return y > 0.44f ? kLine : Mix(kDark, kSteel, y * 2.0f);
  });
  add("New/TOP", top);
  add("New/WSTOP", top);
  add("New/Bottom", Bar(64, 8, true));
  add("New/Filler", Paint(8, 8, [](float, float) { return kDark; }));
  add("New/Horizont", Paint(16, 16, [](float, float y) { return std::fabs(y - 0.5f) < 0.15f ? kLine : kClear; }));
  add("New/Vertical", Paint(16, 16, [](float x, float) { return std::fabs(x - 0.5f) < 0.15f ? kLine : kClear; }));
  add("New/Dialogs/Small", Paint(32, 32, [](float x, float y) {
        // The border takes 0.06 of each side, about two pixels of 32. The inside has alpha 230, so
        // a little of what lies behind the panel shows through.
        const bool edge = x < 0.06f || x > 0.94f || y < 0.06f || y > 0.94f;
        return edge ? kLine : Rgba{30, 36, 60, 230};
      }));
  add("New/BlueBar", Paint(64, 8, [](float, float y) { return Mix({40, 70, 160, 255}, {10, 20, 70, 255}, y); }));
  for (const Team& t : kTeams) {
    const Rgba c = t.mColour;
    add(std::string("New/Team_Side_Banners/") + t.mBanner + "_Sidebanner",
        Paint(16, 64, [c](float x, float) { return x > 0.85f ? kLine : Mix(c, kDark, x * 0.6f); }));
    for (int seat = 1; seat <= 2; ++seat)
      add(std::string("New/Drivers/") + t.mBanner + std::to_string(seat), Paint(64, 16, [c, seat](float x, float y) {
            // The picture is four times as wide as high, so x is scaled by 4 to measure both
            // directions in heights and keep the disc round. Its centre falls at x = 0.125, pixel
            // 8 of 64. Seat 1 is white and seat 2 grey, over a bar that fades out to the right.
            if (Dist(x * 4.0f, y, 0.5f, 0.5f) < 0.35f) return seat == 1 ? kWhite : Rgba{180, 180, 180, 255};
            return Mix(c, kClear, x);
          }));
  }
  const Rgba medals[3] = {{170, 110, 50, 255}, {200, 200, 210, 255}, {230, 190, 40, 255}};
  const char* medalNames[3] = {"New/awd_bronze", "New/awd_silver", "New/awd_gold"};
  // Colours and names are paired by index. Doubling x makes up for the 2:1 shape, which centres a
  // round disc in the picture.
  for (int i = 0; i < 3; ++i) {
    const Rgba c = medals[i];
    add(medalNames[i],
        Paint(32, 16, [c](float x, float y) { return Dist(x * 2.0f, y, 1.0f, 0.5f) < 0.45f ? c : kClear; }));
  }
  // With y growing downwards, up is (0, -1).
  add("New/Buttons/Direction_Button_Up", Arrow(0.0f, -1.0f));
  add("New/Buttons/Direction_Button_Down", Arrow(0.0f, 1.0f));
  add("New/Buttons/Direction_Button_Left", Arrow(-1.0f, 0.0f));
  add("New/Buttons/Direction_Button_Right", Arrow(1.0f, 0.0f));
  // The stills shown behind the menus while a movie is not showing: a dusk sky over a grey
  // horizon, one tint per movie.
  const std::pair<const char*, Rgba> stills[] = {{"gfx/SPLASH/MAIN", {40, 60, 130, 255}},
                                                 {"gfx/SPLASH/TRAKSEL2", {30, 100, 60, 255}},
                                                 {"gfx/SPLASH/CARS", {120, 40, 40, 255}},
                                                 {"gfx/SPLASH/EXTRA", {90, 60, 120, 255}}};
  for (const auto& [name, tint] : stills) {
    // A plain copy for the lambda, as C++17 does not allow a structured binding to be captured.
    const Rgba c = tint;
    add(name, Paint(64, 64, [c](float x, float y) {
          // Below 0.7 lies the ground; the division stretches the remaining 0.3 to the full 0 to 1
          // that Mix expects.
          if (y > 0.7f) return Mix(Rgba{60, 60, 66, 255}, kDark, (y - 0.7f) / 0.3f);
          // The tint is strongest at (0.7, 0.7), on the horizon, and weakens with distance: the
          // top left corner is about 0.99 away and is almost plain kDark. The clamp below keeps a
          // negative glow from reaching Mix.
          const float glow = 1.0f - Dist(x, y, 0.7f, 0.7f);
          return Mix(kDark, c, glow < 0.0f ? 0.0f : glow);
        }));
  }
  // The model scene's reflection: a sky over a dark ground.
  add("TrophyEnvMap", Paint(32, 32, [](float, float y) {
        // The sky covers only the upper half, so y is doubled to run through its whole gradient.
        return y < 0.5f ? Mix({200, 220, 255, 255}, {90, 120, 200, 255}, y * 2.0f) : Rgba{40, 40, 48, 255};
      }));
  // The logo animation beside the title bar.
  for (SampleFETexture& frame : SampleLogoFrames()) out.push_back(std::move(frame));
  // These entries bring their own complete paths, bypassing add. Their images are moved out, so
  // the list looped over must not be one that is kept for reuse.
  for (SampleFETexture& picture : SampleFEScreenPictures()) out.push_back(std::move(picture));
  return out;
}

// Draws the whole set afresh on each call. WriteShape takes a list of images, and every file here
// holds just one.
void WriteSampleFETextures(DiscTree& tree) {
  for (const SampleFETexture& t : SampleFETextures()) tree.AddFile(t.path, WriteShape({t.image}));
}

}  // namespace mkdisc
