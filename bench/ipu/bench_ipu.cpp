// The IPU's intra-picture decode in pixels per second beside libmpeg2 decoding the same picture.
//
// One 512 x 448 picture (the NTSC loading-picture size), coded once by the project's encoder in
// two wrappings of the same macroblocks: column order for IDEC, as still images are, and a whole
// intra-only MPEG-1 sequence for libmpeg2 (eight identical I-pictures, so stream set-up does not
// dominate). The cases:
//   BM_IpuIdec           the IPU engine alone: bit stream in, RGBA macroblocks out
//   BM_IpuStillToVram    IpuDecodeImage: the same through DMA, stall control, GIF and GS into VRAM
//   BM_Libmpeg2          libmpeg2 to YCbCr planes
//   BM_Libmpeg2Rgb       libmpeg2 with its own conversion to 32-bit RGB, the IPU's output
// And the sample disc's movies (each file once, whatever names it goes under), every picture of
// each:
//   BM_MovieIpu          the movie decoder through the IPU (BDEC, motion compensation), into its
//                        frame stores as YCbCr planes
//   BM_MovieLibmpeg2     libmpeg2 decoding the same pictures to YCbCr planes
//   BM_MovieIpuRgb       the movie decoder with each display frame converted to 32-bit RGBA
//                        macroblocks by the IPU's CSC, as the player shows them
//   BM_MovieLibmpeg2Rgb  libmpeg2 with its own conversion of each display frame to 32-bit RGB
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <mpeg2.h>
#include <mpeg2convert.h>
}

#include "movie/movie_format.h"
#include "movie/movie_stream.h"
#include "movie/mpeg2_picture.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/ipu/ipu.h"
#include "render/engine/still_image.h"
#include "tests/support/graphics_platform.h"
#include "tools/mkdisc/movie/movie_writer.h"
#include "tools/mkdisc/still_image/still_image_encoder.h"

namespace {

constexpr int kWidth = 512, kHeight = 448;
constexpr int kStreamFrames = 8;

std::vector<u32> Picture() {
  std::vector<u32> p(static_cast<size_t>(kWidth) * kHeight);
  u32 seed = 7;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const double fx = double(x) / kWidth, fy = double(y) / kHeight;
      const double ring = 0.5 + 0.5 * std::sin(std::hypot(fx - 0.5, fy - 0.5) * 40.0);
      const int grain = static_cast<int>((seed >> 16) % 9) - 4;
      auto c = [&](double v) { return static_cast<u32>(std::clamp<long>(std::lround(v) + grain, 0, 255)); };
      p[static_cast<size_t>(y) * kWidth + x] = c(40 + 180 * fx) | c(60 + 150 * ring) << 8 | c(200 - 150 * fy) << 16;
    }
  return p;
}

struct Inputs {
  mkdisc::Bytes still;     // the still image (header + column-ordered bit stream)
  mkdisc::Bytes columns;   // its bit stream alone
  mkdisc::Bytes sequence;  // the MPEG-1 sequence for libmpeg2
  Inputs() {
    const std::vector<u32> pixels = Picture();
    still = mkdisc::EncodeStillImage(pixels.data(), kWidth, kHeight, 0);
    const mkdisc::YcbcrPicture picture = mkdisc::RgbaToYcbcr(pixels.data(), kWidth, kHeight);
    mkdisc::IntraCoding coding;
    columns = mkdisc::EncodeIntraColumns(picture, coding, coding.quantiserCode);
    sequence = mkdisc::EncodeIntraStream(picture, coding, kStreamFrames);
  }
};

const Inputs& Data() {
  static const Inputs inputs;
  return inputs;
}

void BM_IpuIdec(benchmark::State& state) {
  const mkdisc::Bytes& stream = Data().columns;
  std::vector<u64> in((stream.size() + 15) / 16 * 2, 0);
  std::memcpy(in.data(), stream.data(), stream.size());
  std::vector<u64> out(static_cast<size_t>(kWidth) * kHeight / 4 * 2);
  static ipu::IpuCore core;
  for (auto _ : state) {
    core.Reset();
    core.WriteControl(ipu::ctrl::kMp1 | static_cast<u32>(ipu::PictureType::kI) << ipu::ctrl::kPctShift);
    core.Command(ipu::MakeCommand(ipu::Command::kBclr, 0));
    core.Command(ipu::MakeCommand(ipu::Command::kIdec, 2u << 16));
    size_t fed = 0, got = 0;
    // As the DMA channels move them: the input as the FIFO takes it, the output as it is ready.
    for (;;) {
      const size_t f = core.Feed(in.data() + fed * 2, in.size() / 2 - fed);
      const size_t g = core.Drain(out.data() + got * 2, out.size() / 2 - got);
      fed += f;
      got += g;
      if (!f && !g) break;
    }
    if (got != out.size() / 2) state.SkipWithError("the picture did not decode whole");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetLabel("pixels");
}
BENCHMARK(BM_IpuIdec)->Unit(benchmark::kMillisecond);

void BM_IpuStillToVram(benchmark::State& state) {
  ResetGraphicsPlatformForTest();
  IpuInit(true);
  const mkdisc::Bytes& image = Data().still;
  void* data = ee::ArenaAlloc(static_cast<u32>(image.size()), 16);
  std::memcpy(data, image.data(), image.size());
  void* work = ee::ArenaAlloc(1u << 20, 16);
  for (auto _ : state) {
    if (!IpuDecodeImage(data, work, 0x2000, kWidth, kHeight, kWidth, kStillImageFormat32, 0, 0, kStillImageWaitDone))
      state.SkipWithError("IpuDecodeImage refused the picture");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetLabel("pixels");
  ee::ArenaFree(work);
  ee::ArenaFree(data);
}
BENCHMARK(BM_IpuStillToVram)->Unit(benchmark::kMillisecond);

void Libmpeg2(benchmark::State& state, bool rgb) {
  const mkdisc::Bytes& stream = Data().sequence;
  for (auto _ : state) {
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    mpeg2_buffer(decoder, const_cast<u8*>(stream.data()), const_cast<u8*>(stream.data() + stream.size()));
    int frames = 0;
    for (;;) {
      const mpeg2_state_t s = mpeg2_parse(decoder);
      if (s == STATE_BUFFER) break;
      if (s == STATE_SEQUENCE && rgb) mpeg2_convert(decoder, mpeg2convert_rgb32, nullptr);
      if ((s == STATE_SLICE || s == STATE_END) && info->display_fbuf) {
        benchmark::DoNotOptimize(info->display_fbuf->buf[0]);
        ++frames;
      }
    }
    mpeg2_close(decoder);
    if (frames != kStreamFrames) state.SkipWithError("libmpeg2 did not give every picture");
  }
  state.SetItemsProcessed(state.iterations() * kStreamFrames * kWidth * kHeight);
  state.SetLabel("pixels");
}
void BM_Libmpeg2(benchmark::State& state) { Libmpeg2(state, false); }
void BM_Libmpeg2Rgb(benchmark::State& state) { Libmpeg2(state, true); }
BENCHMARK(BM_Libmpeg2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libmpeg2Rgb)->Unit(benchmark::kMillisecond);

// The sample disc's movies: each distinct file's coded pictures, in decode order.
struct Movie {
  std::string name;
  std::vector<mkdisc::Bytes> pictures;
  mkdisc::Bytes stream;  // the pictures one after the other, for libmpeg2
  u32 width = 0, height = 0;
};

const std::vector<Movie>& Movies() {
  static const std::vector<Movie> movies = [] {
    std::vector<Movie> out;
    const auto files = mkdisc::movie::SampleMovieFiles();
    std::vector<const mkdisc::Bytes*> seen;
    for (const auto& [path, file] : files) {
      if (std::any_of(seen.begin(), seen.end(), [&file](const mkdisc::Bytes* b) { return *b == file; })) continue;
      seen.push_back(&file);
      Movie m;
      m.name = path;
      for (size_t at = 0; at + 8 <= file.size();) {
        u32 tag = 0, size = 0;
        std::memcpy(&tag, file.data() + at, 4);
        std::memcpy(&size, file.data() + at + 4, 4);
        if (size < 8 || at + size > file.size()) break;
        if (tag == movietag::kPicture) {
          m.pictures.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + size));
          m.stream.insert(m.stream.end(), m.pictures.back().begin(), m.pictures.back().end());
        }
        at += size;
      }
      out.push_back(std::move(m));
    }
    return out;
  }();
  return movies;
}

const Movie* ChosenMovie(benchmark::State& state) {
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= Movies().size() || Movies()[index].pictures.empty()) {
    state.SkipWithError("no such movie on the sample disc");
    return nullptr;
  }
  const Movie& m = Movies()[index];
  state.SetLabel(m.name);
  return &m;
}

void* MovieAlloc(u32 size) { return ee::ArenaAlloc(size, 64); }
void MovieFree(void* block) { ee::ArenaFree(block); }

// `singleCommands`: the macroblock fields read one FDEC or VDEC command at a time instead of in
// batches from the held bits (the same pictures and unit state, for comparison). `convert`: each
// display frame converted to 32-bit RGBA as well.
void DecodeMovieThroughIpu(benchmark::State& state, bool singleCommands, bool convert = false) {
  const Movie* m = ChosenMovie(state);
  if (!m) return;
  ResetGraphicsPlatformForTest();
  // Each picture in the arena, padded with start codes as the video ring holds it.
  std::vector<std::pair<u8*, u32>> queued;
  for (const mkdisc::Bytes& p : m->pictures) {
    const u32 region = static_cast<u32>((p.size() + 127) / 128 * 128 + 128);
    u8* data = static_cast<u8*>(ee::ArenaAlloc(region, 128));
    std::memcpy(data, p.data(), p.size());
    MoviePadWithStartCodes(data + p.size(), region - static_cast<u32>(p.size()));
    queued.emplace_back(data, region);
  }
  u8* work = static_cast<u8*>(ee::ArenaAlloc(mpeg2::kMovieWorkBytes, 64));
  constexpr u32 kMaxSide = 1024;  // the output buffer's room: macroblocks of a picture this size
  u8* rgb = convert ? static_cast<u8*>(ee::ArenaAlloc(kMaxSide * kMaxSide * 4, 64)) : nullptr;
  u64 pixels = 0;
  for (auto _ : state) {
    mpeg2::PictureDecoder decoder;
    if (!decoder.SetWork(work)) {
      state.SkipWithError("no work area");
      break;
    }
    decoder.Reader().SetBatching(!singleCommands);
    for (const auto& [data, region] : queued) {
      if (!decoder.DecodePicture(data, region, MovieAlloc)) state.SkipWithError("a picture did not decode");
      pixels += static_cast<u64>(decoder.CodedWidth()) * decoder.CodedHeight();
      if (convert && decoder.DisplayFrame()) {
        if (decoder.StoreWidth() > kMaxSide || decoder.StoreHeight() > kMaxSide ||
            !decoder.ConvertPicture(rgb, decoder.StoreHeight(), decoder.StoreWidth(), false, false))
          state.SkipWithError("a picture did not convert");
        benchmark::DoNotOptimize(rgb);
      }
    }
    if (decoder.Stats().mErrors || decoder.Stats().mRefused) state.SkipWithError("errors in the movie");
    decoder.FreeStores(MovieFree);
  }
  for (const auto& q : queued) ee::ArenaFree(q.first);
  if (rgb) ee::ArenaFree(rgb);
  ee::ArenaFree(work);
  state.SetItemsProcessed(static_cast<s64>(pixels));
  state.counters["pictures"] = static_cast<double>(m->pictures.size());
}

void BM_MovieIpu(benchmark::State& state) { DecodeMovieThroughIpu(state, false); }
void BM_MovieIpuSingleCommands(benchmark::State& state) { DecodeMovieThroughIpu(state, true); }
void BM_MovieIpuRgb(benchmark::State& state) { DecodeMovieThroughIpu(state, false, true); }

void MovieLibmpeg2(benchmark::State& state, bool rgb) {
  const Movie* m = ChosenMovie(state);
  if (!m) return;
  u64 pixels = 0;
  for (auto _ : state) {
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    // The stream's end is a sequence end code, so that the last picture comes out too.
    mkdisc::Bytes stream = m->stream;
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB7});
    mpeg2_buffer(decoder, stream.data(), stream.data() + stream.size());
    u32 decoded = 0;
    for (;;) {
      const mpeg2_state_t s = mpeg2_parse(decoder);
      if (s == STATE_BUFFER) break;
      if (s == STATE_SEQUENCE && rgb) mpeg2_convert(decoder, mpeg2convert_rgb32, nullptr);
      if (s == STATE_SLICE || s == STATE_END) {
        ++decoded;
        pixels += static_cast<u64>(info->sequence->width) * info->sequence->height;
        if (info->display_fbuf) benchmark::DoNotOptimize(info->display_fbuf->buf[0]);
      }
    }
    mpeg2_close(decoder);
    if (decoded < m->pictures.size()) state.SkipWithError("libmpeg2 did not decode every picture");
  }
  state.SetItemsProcessed(static_cast<s64>(pixels));
  state.counters["pictures"] = static_cast<double>(m->pictures.size());
}

void MovieIndices(benchmark::internal::Benchmark* b) {
  b->ArgName("movie");
  for (size_t i = 0; i < Movies().size(); ++i) b->Arg(static_cast<s64>(i));
}
void BM_MovieLibmpeg2(benchmark::State& state) { MovieLibmpeg2(state, false); }
void BM_MovieLibmpeg2Rgb(benchmark::State& state) { MovieLibmpeg2(state, true); }

BENCHMARK(BM_MovieIpu)->Apply(MovieIndices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieIpuSingleCommands)->Apply(MovieIndices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieLibmpeg2)->Apply(MovieIndices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieIpuRgb)->Apply(MovieIndices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieLibmpeg2Rgb)->Apply(MovieIndices)->Unit(benchmark::kMillisecond);

}  // namespace
