// Unpacking a 16 MB pack image beside zlib's inflate of the same image, in output bytes per
// second. The image mixes what packs hold: tables of small records, text, repeated blocks and
// incompressible stretches. Both decoders read from memory; a third case reads the pack through
// the paged scratchpad window from a host file, as a file-system slot does.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pack.h"
#include "core/paged_window.h"
#include "platform/hostfs/hostfs.h"
#include "tools/mkdisc/pack_writer.h"

namespace {

constexpr size_t kImageSize = 16u * 1024u * 1024u;

std::vector<u8> MakeImage() {
  std::vector<u8> image;
  image.reserve(kImageSize);
  u32 x = 12345;
  auto next = [&] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  const std::string words[] = {"track", "car", "wheel", "camera", "light", "vertex", "normal", "texture"};
  while (image.size() < kImageSize) {
    switch (next() % 4) {
      case 0:  // records: floats with small variations
        for (int i = 0; i < 256; ++i) {
          const float f[4] = {static_cast<float>(i), 1.0f, static_cast<float>(next() % 8), 0.5f};
          const u8* p = reinterpret_cast<const u8*>(f);
          image.insert(image.end(), p, p + sizeof f);
        }
        break;
      case 1:  // text
        for (int i = 0; i < 200; ++i) {
          const std::string& w = words[next() % 8];
          image.insert(image.end(), w.begin(), w.end());
          image.push_back(' ');
        }
        break;
      case 2: {  // a block repeated from a while back
        if (image.size() > 70000) {
          const size_t from = image.size() - 1 - next() % 60000;
          const size_t n = 200 + next() % 2000;
          for (size_t i = 0; i < n; ++i) image.push_back(image[from + i]);
        }
        break;
      }
      default:  // noise
        for (int i = 0; i < 600; ++i) image.push_back(static_cast<u8>(next()));
        break;
    }
  }
  image.resize(kImageSize);
  return image;
}

struct Fixture {
  std::vector<u8> image = MakeImage();
  std::vector<u8> pack = mkdisc::PackImage(image);
  std::vector<u8> zlib;
  std::string folder;

  Fixture() {
    uLongf n = compressBound(static_cast<uLong>(image.size()));
    zlib.resize(n);
    compress2(zlib.data(), &n, image.data(), static_cast<uLong>(image.size()), Z_DEFAULT_COMPRESSION);
    zlib.resize(n);
    char pattern[] = "/tmp/qz-bench-pack-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(folder + "/bench.ccd", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    hostfs::SetHostRoot(folder);
    std::printf("image %zu bytes: pack %zu bytes, zlib %zu bytes\n", image.size(), pack.size(), zlib.size());
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_UnpackCCD(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<u8> out(f.image.size());
  for (auto _ : state) {
    const PackStreamResult r =
        CCDDecompressMemory(f.pack.data(), static_cast<u32>(f.pack.size()), out.data(), static_cast<u32>(out.size()));
    benchmark::DoNotOptimize(r);
    if (r.error != PackStreamError::kNone) state.SkipWithError("unpack failed");
  }
  if (out != f.image) state.SkipWithError("unpacked image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<u8> out(f.image.size());
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    const int r = uncompress(out.data(), &n, f.zlib.data(), static_cast<uLong>(f.zlib.size()));
    benchmark::DoNotOptimize(r);
    if (r != Z_OK) state.SkipWithError("inflate failed");
  }
  if (out != f.image) state.SkipWithError("inflated image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
}

void BM_UnpackCCDThroughPagedWindow(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<u8> out(f.image.size());
  for (auto _ : state) {
    CPagedPtrMem reader;
    if (!reader.Open("host0:bench.ccd", CPagedPtrMem::kRead)) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(CCDDecompress({0, &reader}, out.data()));
    reader.Close();
  }
  if (out != f.image) state.SkipWithError("unpacked image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.image.size()));
}

}  // namespace

BENCHMARK(BM_UnpackCCD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackCCDThroughPagedWindow)->Unit(benchmark::kMillisecond);

// main: tests/support/bench_main.cpp (fixed address layout first).
