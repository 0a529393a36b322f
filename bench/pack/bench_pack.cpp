// Unpacking a 16 MB pack image beside zlib's and libdeflate's inflate of the same image, in
// output bytes per second. The image mixes what packs hold: tables of small records, text,
// repeated blocks and incompressible stretches. The decoders read from memory; a further case
// reads the pack through the paged scratchpad window from a host file, as a file-system slot does.
// The same three decoders run again on the largest pack of the sample disc (/sample: its image
// deflated at the default level by each library).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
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
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/pack_writer.h"
#include "tools/mkdisc/sample_disc.h"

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

// One image in the three encodings.
struct Encoded {
  std::string name;
  std::vector<u8> image, pack, zlib, deflate;

  void Deflate() {
    uLongf n = compressBound(static_cast<uLong>(image.size()));
    zlib.resize(n);
    compress2(zlib.data(), &n, image.data(), static_cast<uLong>(image.size()), Z_DEFAULT_COMPRESSION);
    zlib.resize(n);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    deflate.resize(libdeflate_zlib_compress_bound(c, image.size()));
    deflate.resize(libdeflate_zlib_compress(c, image.data(), image.size(), deflate.data(), deflate.size()));
    libdeflate_free_compressor(c);
    std::printf("%s: image %zu bytes, pack %zu bytes, zlib %zu bytes, libdeflate %zu bytes\n", name.c_str(),
                image.size(), pack.size(), zlib.size(), deflate.size());
  }
};

// The sample disc's largest pack in the form the unpacker reads from memory (a 15FB file is its
// stream as it stands).
Encoded SamplePack() {
  Encoded e;
  mkdisc::DiscTree tree;
  mkdisc::BuildSampleDisc(tree);
  for (const auto& [path, bytes] : tree.Files()) {
    if (bytes.size() < 2 || bytes[0] != 0x15 || bytes[1] != 0xFB || bytes.size() <= e.pack.size()) continue;
    const PackStreamResult h = CCDReadStreamHeader(bytes.data(), static_cast<u32>(bytes.size()));
    if (h.error != PackStreamError::kNone) continue;
    std::vector<u8> image(h.unpackedSize);
    const PackStreamResult r =
        CCDDecompressMemory(bytes.data(), static_cast<u32>(bytes.size()), image.data(), h.unpackedSize);
    if (r.error != PackStreamError::kNone) continue;
    e.name = "sample " + path;
    e.pack = bytes;
    e.image = std::move(image);
  }
  return e;
}

struct Fixture {
  Encoded synthetic, sample;
  std::string folder;

  Fixture() {
    synthetic.name = "synthetic";
    synthetic.image = MakeImage();
    synthetic.pack = mkdisc::PackImage(synthetic.image);
    synthetic.Deflate();
    sample = SamplePack();
    if (!sample.image.empty()) sample.Deflate();
    char pattern[] = "/tmp/qz-bench-pack-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(folder + "/bench.ccd", std::ios::binary)
        .write(reinterpret_cast<const char*>(synthetic.pack.data()),
               static_cast<std::streamsize>(synthetic.pack.size()));
    hostfs::SetHostRoot(folder);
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

// range(0): 0 the synthetic image, 1 the sample disc's pack.
const Encoded* Chosen(benchmark::State& state) {
  const Encoded& e = state.range(0) == 0 ? Data().synthetic : Data().sample;
  if (e.image.empty()) {
    state.SkipWithError("the sample disc has no pack to unpack");
    return nullptr;
  }
  state.SetLabel(e.name);
  return &e;
}

void BM_UnpackCCD(benchmark::State& state) {
  const Encoded* e = Chosen(state);
  if (!e) return;
  std::vector<u8> out(e->image.size());
  for (auto _ : state) {
    const PackStreamResult r =
        CCDDecompressMemory(e->pack.data(), static_cast<u32>(e->pack.size()), out.data(), static_cast<u32>(out.size()));
    benchmark::DoNotOptimize(r);
    if (r.error != PackStreamError::kNone) state.SkipWithError("unpack failed");
  }
  if (out != e->image) state.SkipWithError("unpacked image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e->image.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
  const Encoded* e = Chosen(state);
  if (!e) return;
  std::vector<u8> out(e->image.size());
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    const int r = uncompress(out.data(), &n, e->zlib.data(), static_cast<uLong>(e->zlib.size()));
    benchmark::DoNotOptimize(r);
    if (r != Z_OK) state.SkipWithError("inflate failed");
  }
  if (out != e->image) state.SkipWithError("inflated image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e->image.size()));
}

void BM_LibdeflateInflate(benchmark::State& state) {
  const Encoded* e = Chosen(state);
  if (!e) return;
  std::vector<u8> out(e->image.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t n = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(d, e->deflate.data(), e->deflate.size(), out.data(), out.size(), &n);
    benchmark::DoNotOptimize(r);
    if (r != LIBDEFLATE_SUCCESS || n != out.size()) state.SkipWithError("inflate failed");
  }
  libdeflate_free_decompressor(d);
  if (out != e->image) state.SkipWithError("inflated image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e->image.size()));
}

void BM_UnpackCCDThroughPagedWindow(benchmark::State& state) {
  Fixture& f = Data();
  std::vector<u8> out(f.synthetic.image.size());
  for (auto _ : state) {
    CPagedPtrMem reader;
    if (!reader.Open("host0:bench.ccd", CPagedPtrMem::kRead)) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(CCDDecompress({0, &reader}, out.data()));
    reader.Close();
  }
  if (out != f.synthetic.image) state.SkipWithError("unpacked image differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.synthetic.image.size()));
}

void Images(benchmark::internal::Benchmark* b) { b->ArgName("sample")->Arg(0)->Arg(1); }

}  // namespace

BENCHMARK(BM_UnpackCCD)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflate)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackCCDThroughPagedWindow)->Unit(benchmark::kMillisecond);

// main: tests/support/bench_main.cpp (fixed address layout first).
