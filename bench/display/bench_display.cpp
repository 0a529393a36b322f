// The cost of one --frames-out frame, each step beside its plain form in one run:
//   - composing a 512x448 PSMCT32 display a row at a time (DisplayCompose) and a pixel at a time
//     (DisplayComposeReference);
//   - writing that picture as PNG with the program's settings (WritePng) and with libpng's
//     defaults at the same compression level (every row filter tried on every row);
//   - the whole frame both ways.
// The picture is what a race frame holds: a flat clear, a smooth gradient and textured noise, shown
// through the game's two merged circuits.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/display/display.h"
#include "platform/gs/gs.h"

namespace {

constexpr u32 kWidth = 512, kHeight = 448;

gs::Gs& Screen() {
  static gs::Gs screen;
  static const bool filled = [] {
    u32 seed = 7;
    for (u32 y = 0; y < kHeight; ++y)
      for (u32 x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        u32 v = 0x80402010u;
        if (y >= 150 && y < 300) v = 0x80000000u | (y - 150) << 16 | x / 2 << 8 | 0x40;
        if (y >= 300 && (x / 32 + y / 32) % 2) v = 0x80000000u | (((seed >> 8) & 0x1F1F1F) + 0x404040);
        screen.Memory().WritePixel(gs::psm::kCt32, 0, kWidth / 64, x, y, v);
      }
    // The game's flicker filter: both circuits on one buffer, circuit 2 a line lower, merged at ALP
    // 0x80. 2560 video clocks at magnification 5 is 512 pixels.
    screen.WritePrivileged(gs::priv::kPmode, 0x8023);
    for (const u32 reg : {gs::priv::kDispfb1, gs::priv::kDispfb2}) screen.WritePrivileged(reg, u64(kWidth / 64) << 9);
    const u64 display = 636 | 4ull << 23 | 2559ull << 32 | u64(kHeight - 1) << 44;
    screen.WritePrivileged(gs::priv::kDisplay1, display | 50u << 12);
    screen.WritePrivileged(gs::priv::kDisplay2, display | 51u << 12);
    return true;
  }();
  (void)filled;
  return screen;
}

std::string PngPath() { return "/tmp/bench_display_" + std::to_string(::getpid()) + ".png"; }

// libpng's defaults: every filter tried on every row, compression level 1.
bool WritePngAdaptive(const char* path, const display::Picture& picture) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.Width(), picture.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (u32 y = 0; y < picture.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(picture.Rgb() + size_t(y) * picture.Width() * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

void SetPixels(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kWidth * kHeight); }

void BM_ComposeRows(benchmark::State& state) {
  display::Picture picture;
  for (auto _ : state) {
    display::DisplayCompose(Screen(), picture);
    benchmark::DoNotOptimize(picture.Rgb());
  }
  SetPixels(state);
}
BENCHMARK(BM_ComposeRows)->Unit(benchmark::kMillisecond);

void BM_ComposePixels(benchmark::State& state) {
  display::Picture picture;
  for (auto _ : state) {
    display::DisplayComposeReference(Screen(), picture);
    benchmark::DoNotOptimize(picture.Rgb());
  }
  SetPixels(state);
}
BENCHMARK(BM_ComposePixels)->Unit(benchmark::kMillisecond);

template <bool kProgram>
void BM_WritePng(benchmark::State& state) {
  display::Picture picture;
  display::DisplayCompose(Screen(), picture);
  const std::string path = PngPath();
  for (auto _ : state)
    if (!(kProgram ? display::WritePng(path.c_str(), picture) : WritePngAdaptive(path.c_str(), picture)))
      state.SkipWithError("cannot write the PNG");
  std::remove(path.c_str());
  SetPixels(state);
}
BENCHMARK(BM_WritePng<true>)->Name("BM_WritePng/program")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePng<false>)->Name("BM_WritePng/adaptive")->Unit(benchmark::kMillisecond);

// A whole --frames-out frame: compose, then write.
template <bool kProgram>
void BM_Frame(benchmark::State& state) {
  display::Picture picture;
  const std::string path = PngPath();
  for (auto _ : state) {
    if (kProgram) {
      display::DisplayCompose(Screen(), picture);
      display::WritePng(path.c_str(), picture);
    } else {
      display::DisplayComposeReference(Screen(), picture);
      WritePngAdaptive(path.c_str(), picture);
    }
  }
  std::remove(path.c_str());
  SetPixels(state);
}
BENCHMARK(BM_Frame<true>)->Name("BM_Frame/program")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<false>)->Name("BM_Frame/plain")->Unit(benchmark::kMillisecond);

}  // namespace
