// The sample disc's movies decode to the same bytes as they always have: a hash of every display
// frame's planes and of the 16-bit colour conversion of each, movie by movie. A change in the
// decoder's speed work that alters a single sample shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "movie/mpeg2_picture.h"
#include "tests/movie/movie_test_support.h"

namespace {

using namespace movietest;

struct Fnv {
  u64 mHash = 1469598103934665603ull;
  void Add(const u8* p, size_t n) {
    for (size_t i = 0; i < n; ++i) mHash = (mHash ^ p[i]) * 1099511628211ull;
  }
};

struct MovieHashes {
  u64 mFrames = 0, mConverted = 0;
  u32 mShown = 0;
};

// Each distinct file's coded pictures, in the file's order.
std::map<std::string, std::vector<Bytes>> DistinctMovies() {
  std::map<std::string, std::vector<Bytes>> out;
  std::vector<Bytes> seen;
  for (const auto& [path, file] : mkdisc::movie::SampleMovieFiles()) {
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) continue;
    seen.push_back(file);
    std::vector<Bytes>& pictures = out[path];
    for (size_t at = 0; at + 8 <= file.size();) {
      u32 tag = 0, size = 0;
      std::memcpy(&tag, file.data() + at, 4);
      std::memcpy(&size, file.data() + at + 4, 4);
      if (size < 8 || at + size > file.size()) break;
      if (tag == movietag::kPicture)
        pictures.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              file.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
    }
  }
  return out;
}

MovieHashes Decode(const std::vector<Bytes>& pictures) {
  MovieHashes h;
  Fnv frames, converted;
  ArenaDecoder decoder;
  std::vector<u8> output;
  for (const Bytes& b : pictures) {
    ArenaPicture picture(b);
    EXPECT_TRUE(decoder.DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
    const mpeg2::FrameStore* shown = decoder.DisplayFrame();
    if (!shown) continue;
    ++h.mShown;
    const u32 w = decoder.StoreWidth(), luma = w * decoder.StoreHeight();
    frames.Add(shown->mPlane[0], luma);
    frames.Add(shown->mPlane[1], luma / 4);
    frames.Add(shown->mPlane[2], luma / 4);
    const u32 macroblocks = luma / 256;
    auto* out = static_cast<u8*>(ee::ArenaAlloc(macroblocks * 512, 128));
    EXPECT_TRUE(decoder.ConvertPicture(out, decoder.StoreHeight(), w, true, true));
    converted.Add(out, macroblocks * 512);
    ee::ArenaFree(out);
  }
  EXPECT_EQ(decoder.Stats().mErrors, 0u);
  decoder.FreeStores(ArenaFreeHook);
  h.mFrames = frames.mHash;
  h.mConverted = converted.mHash;
  return h;
}

struct Expected {
  const char* name;
  u32 shown;
  u64 frames, converted;
};
constexpr Expected kExpected[] = {
    {"Movies/Cars.mpc", 49, 0xfb0431c03d2e5c03ull, 0xc3d2e63a4e064468ull},
    {"Movies/Main.mpc", 49, 0xb5a4e6522e7bb122ull, 0x4c88f71036aa1cc2ull},
    {"Movies/Track.mpc", 49, 0x9b92d90f1ddf663full, 0x43ff01168f937f7eull},
    {"Movies/XSell.mpc", 49, 0x92d121c1a8573254ull, 0x31398b42e74f6633ull},
    {"Movies/extra.mpc", 49, 0x289cfe328c3fa404ull, 0x317b6fc613bdb092ull},
    {"movies/INTRO.mpc", 99, 0xea291a2b3fb378daull, 0xdc78a0fd6e4959c6ull},
    {"movies/Vyr_eng.mpc", 59, 0x8a0cf5e1e50403deull, 0x6bb8fef08a027c61ull},
};

void ExpectPinned(const std::string& name, const MovieHashes& h) {
  const auto* e =
      std::find_if(std::begin(kExpected), std::end(kExpected), [&name](const Expected& x) { return name == x.name; });
  if (e == std::end(kExpected)) {
    ADD_FAILURE() << "no figures for " << name << ": {\"" << name << "\", " << h.mShown << ", 0x" << std::hex
                  << h.mFrames << "ull, 0x" << h.mConverted << "ull},";
    return;
  }
  EXPECT_EQ(h.mShown, e->shown) << name;
  EXPECT_EQ(h.mFrames, e->frames) << name;
  EXPECT_EQ(h.mConverted, e->converted) << name;
}

TEST(SampleMovieFrames, EveryDisplayFrameAndItsConversionKeepTheirBytes) {
  const auto movies = DistinctMovies();
  EXPECT_EQ(movies.size(), std::size(kExpected));
  for (const auto& [name, pictures] : movies) ExpectPinned(name, Decode(pictures));
}

// The main thread stages primitives in the scratchpad while the decode thread runs: a decode on
// one thread while another keeps writing the scratchpad gives the same frames, and leaves the
// scratchpad as the writer left it.
TEST(SampleMovieFrames, ADecodeBesideAScratchpadWriterKeepsBothSidesBytes) {
  const auto movies = DistinctMovies();
  ASSERT_FALSE(movies.empty());
  const auto& [name, pictures] = *movies.begin();
  u8* pad = ee::Scratchpad();
  std::atomic<bool> decoding{true};
  std::atomic<u32> passes{0};
  u8 last = 0;
  std::thread writer([&] {
    while (decoding.load()) {
      last = static_cast<u8>(passes.fetch_add(1) * 37 + 1);
      std::memset(pad, last, mpeg2::kMovieWorkBytes);
    }
  });
  MovieHashes h;
  std::thread decoder([&] { h = Decode(pictures); });
  decoder.join();
  decoding = false;
  writer.join();
  EXPECT_GT(passes.load(), 1u);
  ExpectPinned(name, h);
  const std::vector<u8> expected(mpeg2::kMovieWorkBytes, last);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pad));
}

}  // namespace
