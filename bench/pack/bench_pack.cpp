// Unpacking a 16 MB pack image beside zlib's and libdeflate's inflate and LZ4's decompression of
// the same image, in output bytes per second (LZ4 is the fair peer: a byte-aligned LZ77 like the
// packs, of similar size; its checked decoder, as the unpacker checks every command). The image mixes what packs hold:
// tables of small records, text, repeated blocks and incompressible stretches. The decoders read from memory; a further
// case reads the pack through the paged scratchpad window from a host file, as a file-system slot does. The same
// decoders run again on the largest pack of the sample disc (sample:1: its image compressed at the default level by
// each library) and on all the disc's packs one after the other (sample:2).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lz4.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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

// One image in the four encodings.
struct Encoded {
  std::string name;
  std::vector<u8> image, pack, zlib, deflate, lz4;

  void Deflate() {
    uLongf n = compressBound(static_cast<uLong>(image.size()));
    zlib.resize(n);
    compress2(zlib.data(), &n, image.data(), static_cast<uLong>(image.size()), Z_DEFAULT_COMPRESSION);
    zlib.resize(n);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    deflate.resize(libdeflate_zlib_compress_bound(c, image.size()));
    deflate.resize(libdeflate_zlib_compress(c, image.data(), image.size(), deflate.data(), deflate.size()));
    libdeflate_free_compressor(c);
    lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(image.size()))));
    lz4.resize(static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(image.data()),
                                                        reinterpret_cast<char*>(lz4.data()),
                                                        static_cast<int>(image.size()), static_cast<int>(lz4.size()))));
  }
  void Print() const {
    std::printf("%s: image %zu bytes, pack %zu bytes, zlib %zu bytes, libdeflate %zu bytes, lz4 %zu bytes\n",
                name.c_str(), image.size(), pack.size(), zlib.size(), deflate.size(), lz4.size());
  }
};

// The sample disc's packs in the form the unpacker reads from memory (a 15FB file is its stream as
// it stands), largest first.
std::vector<Encoded> SamplePacks() {
  std::vector<Encoded> packs;
  mkdisc::DiscTree tree;
  mkdisc::BuildSampleDisc(tree);
  for (const auto& [path, bytes] : tree.Files()) {
    if (bytes.size() < 2 || bytes[0] != 0x15 || bytes[1] != 0xFB) continue;
    const PackStreamResult h = CCDReadStreamHeader(bytes.data(), static_cast<u32>(bytes.size()));
    if (h.error != PackStreamError::kNone) continue;
    std::vector<u8> image(h.unpackedSize);
    const PackStreamResult r =
        CCDDecompressMemory(bytes.data(), static_cast<u32>(bytes.size()), image.data(), h.unpackedSize);
    if (r.error != PackStreamError::kNone) continue;
    Encoded e;
    e.name = "sample " + path;
    e.pack = bytes;
    e.image = std::move(image);
    e.Deflate();
    packs.push_back(std::move(e));
  }
  std::sort(packs.begin(), packs.end(),
            [](const Encoded& a, const Encoded& b) { return a.pack.size() > b.pack.size(); });
  return packs;
}

struct Fixture {
  Encoded synthetic;
  std::vector<Encoded> samples;
  std::string folder;

  Fixture() {
    synthetic.name = "synthetic";
    synthetic.image = MakeImage();
    synthetic.pack = mkdisc::PackImage(synthetic.image);
    synthetic.Deflate();
    synthetic.Print();
    samples = SamplePacks();
    size_t image = 0, pack = 0, lz4 = 0;
    for (const Encoded& e : samples) {
      image += e.image.size();
      pack += e.pack.size();
      lz4 += e.lz4.size();
    }
    if (!samples.empty()) samples.front().Print();
    std::printf("all %zu sample packs: image %zu bytes, pack %zu bytes, lz4 %zu bytes\n", samples.size(), image, pack,
                lz4);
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

// range(0): 0 the synthetic image, 1 the sample disc's largest pack, 2 all its packs.
std::vector<const Encoded*> Chosen(benchmark::State& state) {
  std::vector<const Encoded*> chosen;
  if (state.range(0) == 0) {
    chosen.push_back(&Data().synthetic);
  } else if (!Data().samples.empty()) {
    for (const Encoded& e : Data().samples) {
      chosen.push_back(&e);
      if (state.range(0) == 1) break;
    }
  }
  if (chosen.empty()) {
    state.SkipWithError("the sample disc has no pack to unpack");
    return chosen;
  }
  state.SetLabel(state.range(0) == 2 ? "all sample packs" : chosen.front()->name);
  return chosen;
}

// Decodes every chosen image with `decode(encoded, out)` (false: failed) and checks the output.
template <typename Decode>
void Run(benchmark::State& state, Decode decode) {
  const std::vector<const Encoded*> chosen = Chosen(state);
  if (chosen.empty()) return;
  size_t largest = 0, bytes = 0;
  for (const Encoded* e : chosen) {
    largest = std::max(largest, e->image.size());
    bytes += e->image.size();
  }
  std::vector<u8> out(largest);
  for (auto _ : state)
    for (const Encoded* e : chosen)
      if (!decode(*e, out.data())) state.SkipWithError("decoding failed");
  for (const Encoded* e : chosen) {
    if (!decode(*e, out.data()) || !std::equal(e->image.begin(), e->image.end(), out.begin()))
      state.SkipWithError("decoded image differs");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_UnpackCCD(benchmark::State& state) {
  Run(state, [](const Encoded& e, u8* out) {
    const PackStreamResult r =
        CCDDecompressMemory(e.pack.data(), static_cast<u32>(e.pack.size()), out, static_cast<u32>(e.image.size()));
    benchmark::DoNotOptimize(r);
    return r.error == PackStreamError::kNone;
  });
}

void BM_ZlibInflate(benchmark::State& state) {
  Run(state, [](const Encoded& e, u8* out) {
    uLongf n = static_cast<uLongf>(e.image.size());
    const int r = uncompress(out, &n, e.zlib.data(), static_cast<uLong>(e.zlib.size()));
    benchmark::DoNotOptimize(r);
    return r == Z_OK;
  });
}

void BM_LibdeflateInflate(benchmark::State& state) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  Run(state, [d](const Encoded& e, u8* out) {
    size_t n = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(d, e.deflate.data(), e.deflate.size(), out, e.image.size(), &n);
    benchmark::DoNotOptimize(r);
    return r == LIBDEFLATE_SUCCESS && n == e.image.size();
  });
  libdeflate_free_decompressor(d);
}

void BM_Lz4Decompress(benchmark::State& state) {
  Run(state, [](const Encoded& e, u8* out) {
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(e.lz4.data()), reinterpret_cast<char*>(out),
                                      static_cast<int>(e.lz4.size()), static_cast<int>(e.image.size()));
    benchmark::DoNotOptimize(n);
    return n == static_cast<int>(e.image.size());
  });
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

void Images(benchmark::internal::Benchmark* b) { b->ArgName("sample")->Arg(0)->Arg(1)->Arg(2); }

}  // namespace

BENCHMARK(BM_UnpackCCD)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflate)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Decompress)->Apply(Images)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackCCDThroughPagedWindow)->Unit(benchmark::kMillisecond);

// main: tests/support/bench_main.cpp (fixed address layout first).
