// The sample disc's movies, drawn in code: the maker's start-up logo, the attract loop's intro
// (a road running towards the viewer under a sky) and the menus' background movies.
#include <cmath>

#include "tools/mkdisc/movie/movie_writer.h"

namespace mkdisc::movie {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr u32 kRate = 22050;
constexpr u32 kPicturesPerSecond = 25;

u32 Rgb(double r, double g, double b) {
  const auto c = [](double v) { return static_cast<u32>(std::lround(std::fmin(std::fmax(v, 0.0), 255.0))); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// The logo: a dark blue field, three bars that slide in one after another and a disc that grows
// over them, then a white flash.
u32 LogoPixel(u32 index, u32 x, u32 y) {
  const double t = static_cast<double>(index) / kSampleStartupPictures;  // 0..1
  const double fx = static_cast<double>(x) / kSampleMovieWidth, fy = static_cast<double>(y) / kSampleMovieHeight;
  double r = 10 + 30 * fy, g = 20 + 30 * fy, b = 60 + 90 * fy;
  const u32 barColours[3] = {0xE03030, 0xF0C020, 0x30A0E0};
  for (int k = 0; k < 3; ++k) {
    const double start = 0.1 + 0.15 * k;
    const double reach = std::fmin(1.0, std::fmax(0.0, (t - start) / 0.2));
    const double top = 0.3 + 0.14 * k;
    if (fy >= top && fy < top + 0.1 && fx < reach * 0.8 + 0.1 && fx >= 0.1) {
      r = (barColours[k] >> 16) & 0xFF;
      g = (barColours[k] >> 8) & 0xFF;
      b = barColours[k] & 0xFF;
    }
  }
  const double radius = std::fmax(0.0, (t - 0.55) * 0.5);
  const double dx = (fx - 0.5) * 4.0 / 3.0, dy = fy - 0.5;
  if (dx * dx + dy * dy < radius * radius) {
    r = 240;
    g = 240;
    b = 250;
  }
  const double flash = std::fmax(0.0, 1.0 - std::fabs(t - 0.9) / 0.08);
  return Rgb(r + (255 - r) * flash, g + (255 - g) * flash, b + (255 - b) * flash);
}

// The intro: a grey road with a dashed white centre line and kerbs, running towards the viewer,
// green grass, a blue sky with a sun that moves across.
u32 IntroPixel(u32 index, u32 x, u32 y) {
  const double horizon = 0.42;
  const double fx = static_cast<double>(x) / kSampleMovieWidth, fy = static_cast<double>(y) / kSampleMovieHeight;
  const double t = static_cast<double>(index) / kPicturesPerSecond;
  if (fy < horizon) {
    const double sx = 0.2 + 0.6 * static_cast<double>(index) / kSampleIntroPictures, sy = 0.18;
    const double d = std::hypot((fx - sx) * 4.0 / 3.0, fy - sy);
    if (d < 0.05) return Rgb(255, 240, 160);
    return Rgb(90 + 80 * fy, 140 + 120 * fy, 230);
  }
  const double depth = (fy - horizon) / (1.0 - horizon);  // 0 at the horizon, 1 at the bottom
  const double bend = 0.15 * std::sin(t * 0.8) * (1.0 - depth) * (1.0 - depth);
  const double centre = 0.5 + bend;
  const double half = 0.04 + 0.46 * depth;
  const double across = (fx - centre) / half;    // -1..1 on the road
  const double distance = 1.0 / (depth + 0.05);  // grows towards the horizon
  const double phase = distance * 1.5 + t * 12.0;
  if (std::fabs(across) < 1.0) {
    if (std::fabs(across) > 0.9) return std::fmod(phase, 2.0) < 1.0 ? Rgb(220, 30, 30) : Rgb(240, 240, 240);
    if (std::fabs(across) < 0.03 + 0.01 * depth && std::fmod(phase, 2.0) < 1.0) return Rgb(245, 245, 245);
    return Rgb(95, 95, 100);
  }
  const double stripe = std::fmod(phase * 0.5, 2.0) < 1.0 ? 0.0 : 12.0;
  return Rgb(40 + stripe, 130 + stripe, 45);
}

void Draw(u32 (*pixel)(u32, u32, u32), u32 index, Picture& p) {
  p.FromRgb([&](u32 x, u32 y) { return pixel(index, x, y); });
}

// A chord that swells, and a bright click when the logo flashes.
std::vector<s16> LogoSound() {
  const u32 frames = kSampleStartupPictures * kRate / kPicturesPerSecond;
  std::vector<s16> out(frames);
  for (u32 i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The sound has faded out before the movie's last pictures: the player stops the sound when the
    // pictures end, with the play buffer's last part unheard.
    const double tail = (static_cast<double>(frames) - i - 0.45 * kRate) / (0.2 * kRate);
    const double swell = std::fmin(1.0, t / 1.5) * std::fmin(1.0, std::fmax(0.0, tail));
    double v = 0.0;
    for (double f : {220.0, 277.2, 329.6}) v += std::sin(2 * kPi * f * t);
    v *= 0.12 * swell;
    const double flashTime = 0.9 * kSampleStartupPictures / kPicturesPerSecond;
    const double since = t - flashTime;
    if (since >= 0.0 && since < 0.08) v += 0.5 * std::sin(2 * kPi * 1760.0 * since) * (1.0 - since / 0.08);
    out[i] = static_cast<s16>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 30000.0));
  }
  return out;
}

// An engine that rises and falls, under a gentle wind.
std::vector<s16> IntroSound() {
  const u32 frames = kSampleIntroPictures * kRate / kPicturesPerSecond;
  std::vector<s16> out(frames);
  double phase = 0.0;
  u32 noise = 12345;
  for (u32 i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 90.0 + 40.0 * std::sin(t * 1.3);
    phase += 2 * kPi * f / kRate;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(phase * h) / h;
    noise = noise * 1103515245u + 12345u;
    const double wind = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * 0.05;
    v = v * 0.25 + wind;
    out[i] = static_cast<s16>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 30000.0));
  }
  return out;
}

Bytes Movie(u32 (*pixel)(u32, u32, u32), u32 pictures, std::vector<s16> sound) {
  const auto coded =
      EncodePictures(kSampleMovieWidth, kSampleMovieHeight, pictures, [&](u32 i, Picture& p) { Draw(pixel, i, p); });
  SoundTrack track;
  track.samples = std::move(sound);
  track.rate = kRate;
  return WriteMovie(coded, {track});
}

// The menus' background movies: 384 pixels square (the frontend's movie texture, which the player
// fills picture by picture), silent, and drawn so that their last picture leads into their first,
// since the menus loop them. Each is a dark field with its own motif moving across it.
u32 MenuPixel(u32 movie, u32 index, u32 x, u32 y) {
  const double t = static_cast<double>(index) / kSampleMenuMoviePictures;  // 0..1 over the loop
  const double fx = static_cast<double>(x) / kSampleMenuMovieSize, fy = static_cast<double>(y) / kSampleMenuMovieSize;
  const double a = 2 * kPi * t;
  double r = 12 + 20 * fy, g = 16 + 24 * fy, b = 40 + 50 * fy;
  switch (movie) {
    case 1: {  // the main menu: slow light bands sweeping over the field
      for (int k = 0; k < 3; ++k) {
        const double centre = std::fmod(t + k / 3.0, 1.0) * 1.4 - 0.2;
        const double d = std::fabs(fx + 0.4 * fy - centre - 0.2);
        const double glow = std::fmax(0.0, 1.0 - d / 0.08);
        r += 60 * glow, g += 80 * glow, b += 140 * glow;
      }
      break;
    }
    case 2: {  // the circuit selection: a bright dot running round an oval track
      const double dx = (fx - 0.5) / 0.38, dy = (fy - 0.5) / 0.25;
      const double ring = std::fabs(std::hypot(dx, dy) - 1.0);
      if (ring < 0.06) r = g = b = 110;
      const double cx = 0.5 + 0.38 * std::cos(a), cy = 0.5 + 0.25 * std::sin(a);
      if (std::hypot(fx - cx, fy - cy) < 0.03) r = 250, g = 220, b = 60;
      g += 40 * (1.0 - fy);
      break;
    }
    case 3: {  // the cars: team-coloured stripes streaming past
      const double phase = std::fmod(fx * 3.0 - t * 3.0 + 3.0, 1.0);
      const int lane = static_cast<int>(fy * 8.0);
      if (phase < 0.35 && lane % 2 == 0) {
        const u32 colours[4] = {0xC82020, 0x2040C0, 0xE0C020, 0x30A050};
        const u32 c = colours[(lane / 2) % 4];
        r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      }
      break;
    }
    default: {  // the cross-sell and the credits: rings spreading from the centre
      const double d = std::hypot(fx - 0.5, fy - 0.5);
      const double wave = 0.5 + 0.5 * std::cos(2 * kPi * (d * 6.0 - t * 2.0));
      r += 40 * wave, g += 30 * wave, b += (movie == 0 ? 60 : 110) * wave;
      break;
    }
  }
  return Rgb(r, g, b);
}

}  // namespace

Bytes SampleMenuMovie(u32 movie) {
  const auto coded = EncodePictures(
      kSampleMenuMovieSize, kSampleMenuMovieSize, kSampleMenuMoviePictures,
      [movie](u32 i, Picture& p) { p.FromRgb([&](u32 x, u32 y) { return MenuPixel(movie, i, x, y); }); });
  MovieLayout layout;
  layout.picturesPerSecond = kPicturesPerSecond;
  return WriteMovie(coded, {}, layout);
}

Bytes SampleStartupMovie() { return Movie(LogoPixel, kSampleStartupPictures, LogoSound()); }
Bytes SampleIntroMovie() { return Movie(IntroPixel, kSampleIntroPictures, IntroSound()); }

std::vector<std::pair<std::string, Bytes>> SampleMovieFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  const Bytes logo = SampleStartupMovie();
  // One logo under every language's name (identical files share one extent on the image).
  for (const char* language : {"eng", "fre", "spa", "ger", "ita", "dut"})
    files.emplace_back(std::string("movies/Vyr_") + language + ".mpc", logo);
  files.emplace_back("movies/INTRO.mpc", SampleIntroMovie());
  const char* menuMovies[kSampleMenuMovieCount] = {"Movies/XSell.mpc", "Movies/Main.mpc", "Movies/Track.mpc",
                                                   "Movies/Cars.mpc", "Movies/extra.mpc"};
  for (u32 m = 0; m < kSampleMenuMovieCount; ++m) files.emplace_back(menuMovies[m], SampleMenuMovie(m));
  return files;
}

}  // namespace mkdisc::movie
