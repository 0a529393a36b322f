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
#include "platform/dma/dmac.h"
#include "platform/ee/intc.h"
#include "platform/ipu/ipu.h"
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

// What the unit, its input channel and the interrupt controller show once a picture is decoded.
struct UnitState {
  u64 commands = 0, interrupts = 0, command = 0;
  u32 control = 0, bitPointer = 0, top = 0, madr = 0, qwc = 0, chcr = 0;
  bool operator==(const UnitState&) const = default;
};

int gIpuInterrupts = 0;
int CountIpuInterrupt(int) {
  ++gIpuInterrupts;
  return 0;
}

UnitState ReadUnit(u64 commandsBefore, int interruptsBefore) {
  UnitState u;
  u.commands = ipu::Unit().CommandsDone() - commandsBefore;
  u.interrupts = static_cast<u64>(gIpuInterrupts - interruptsBefore);
  u.command = ipu::ReadRegister(ipu::addr::kCmd);
  u.control = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCtrl));
  u.bitPointer = static_cast<u32>(ipu::ReadRegister(ipu::addr::kBp));
  u.top = static_cast<u32>(ipu::ReadRegister(ipu::addr::kTop));
  const dma::ChannelRegs& r = dma::Regs(dma::Channel::kToIpu);
  u.madr = r.madr;
  u.qwc = r.qwc;
  u.chcr = r.chcr;
  return u;
}

// The macroblock fields read from the unit's held bits in one batch leave the unit as the commands
// written one at a time do: after every picture of every movie the same commands counted, the same
// interrupts taken, the same IPU_CMD, IPU_CTRL, IPU_BP and IPU_TOP, the input channel stopped at
// the same address, and the same frame.
TEST(SampleMovieFrames, BatchedFieldReadsLeaveTheUnitAsSingleCommandsDo) {
  const int handler = ee::AddIntcHandler(ee::kIntcIpu, CountIpuInterrupt, 0);
  ASSERT_GT(handler, 0);
  ee::EnableIntc(ee::kIntcIpu);
  for (const auto& [name, pictures] : DistinctMovies()) {
    SCOPED_TRACE(name);
    ArenaDecoder batched, single;
    single.Reader().SetBatching(false);
    u32 index = 0;
    for (const Bytes& b : pictures) {
      SCOPED_TRACE(index++);
      ArenaPicture picture(b);
      UnitState seen[2];
      mpeg2::PictureDecoder* decoders[2] = {&batched, &single};
      for (int k = 0; k < 2; ++k) {
        const u64 commands = ipu::Unit().CommandsDone();
        const int interrupts = gIpuInterrupts;
        EXPECT_TRUE(decoders[k]->DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
        seen[k] = ReadUnit(commands, interrupts);
      }
      EXPECT_GT(seen[0].commands, 0u);
      EXPECT_EQ(seen[0].interrupts, seen[0].commands);
      EXPECT_TRUE(seen[0] == seen[1]) << "commands " << seen[0].commands << " / " << seen[1].commands << ", BP "
                                      << seen[0].bitPointer << " / " << seen[1].bitPointer << ", MADR " << seen[0].madr
                                      << " / " << seen[1].madr;
      const mpeg2::FrameStore* a = batched.DisplayFrame();
      const mpeg2::FrameStore* b2 = single.DisplayFrame();
      ASSERT_EQ(a == nullptr, b2 == nullptr);
      if (a) {
        const u32 luma = batched.StoreWidth() * batched.StoreHeight();
        EXPECT_EQ(std::memcmp(a->mPlane[0], b2->mPlane[0], luma * 3 / 2), 0);
      }
    }
    EXPECT_EQ(batched.Stats().mMacroblocks, single.Stats().mMacroblocks);
    EXPECT_EQ(batched.Stats().mSkipped, single.Stats().mSkipped);
    batched.FreeStores(ArenaFreeHook);
    single.FreeStores(ArenaFreeHook);
  }
  ee::DisableIntc(ee::kIntcIpu);
  ee::RemoveIntcHandler(ee::kIntcIpu, handler);
}

// What a block decode's transfer shows as it ends (in the from-IPU channel's DMAC interrupt): both
// IPU channels' registers, D_STAT, the unit's registers, the interrupts taken so far and the work
// area's bytes.
struct TransferEnd {
  u32 fromMadr = 0, fromQwc = 0, fromChcr = 0, toMadr = 0, toQwc = 0, toChcr = 0, dStat = 0;
  u32 control = 0, bitPointer = 0;
  u64 command = 0, commands = 0, written = 0;
  int ipuInterrupts = 0;
  bool operator==(const TransferEnd&) const = default;
};

std::vector<TransferEnd>* gTransferEnds = nullptr;
u64 gCommandsBefore = 0;
int RecordTransferEnd(int) {
  TransferEnd e;
  const dma::ChannelRegs& from = dma::Regs(dma::Channel::kFromIpu);
  const dma::ChannelRegs& to = dma::Regs(dma::Channel::kToIpu);
  e.fromMadr = from.madr;
  e.fromQwc = from.qwc;
  e.fromChcr = from.chcr;
  e.toMadr = to.madr;
  e.toQwc = to.qwc;
  e.toChcr = to.chcr;
  e.dStat = dma::ReadRegister(dma::addr::kDStat);
  e.control = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCtrl));
  e.bitPointer = static_cast<u32>(ipu::ReadRegister(ipu::addr::kBp));
  e.command = ipu::ReadRegister(ipu::addr::kCmd);
  e.commands = ipu::Unit().CommandsDone() - gCommandsBefore;
  e.ipuInterrupts = gIpuInterrupts;
  // The whole work area: what the transfer wrote and what it left as it was.
  const u32 start = from.madr - ipu::kRaw16Qwords * 16;
  Fnv written;
  if (const auto* bytes = static_cast<const u8*>(ee::PhysicalToHost(start, mpeg2::kMovieWorkBytes)))
    written.Add(bytes, mpeg2::kMovieWorkBytes);
  e.written = written.mHash;
  if (gTransferEnds) gTransferEnds->push_back(e);
  return 0;
}

// A block decode's macroblock made straight in the transfer's memory leaves the channels, the unit
// and the interrupts as the macroblock made in the unit's output side and drained from it does:
// at the end of every macroblock's transfer of every movie, and in the frames.
TEST(SampleMovieFrames, MacroblocksMadeInTheTransfersMemoryLeaveTheChannelsAsTheOutputSideDoes) {
  const int ipuHandler = ee::AddIntcHandler(ee::kIntcIpu, CountIpuInterrupt, 0);
  const int dmacHandler = ee::AddDmacHandler(ee::kDmacFromIpu, RecordTransferEnd, 0);
  ASSERT_GT(ipuHandler, 0);
  ASSERT_GT(dmacHandler, 0);
  ee::EnableIntc(ee::kIntcIpu);
  ee::EnableDmac(ee::kDmacFromIpu);
  for (const auto& [name, pictures] : DistinctMovies()) {
    SCOPED_TRACE(name);
    std::vector<TransferEnd> ends[2];
    u64 frames[2] = {};
    for (int k = 0; k < 2; ++k) {
      ipu::SetDirectOutput(k == 0);
      gTransferEnds = &ends[k];
      gIpuInterrupts = 0;
      gCommandsBefore = ipu::Unit().CommandsDone();
      ArenaDecoder decoder;
      Fnv shown;
      for (const Bytes& b : pictures) {
        ArenaPicture picture(b);
        EXPECT_TRUE(decoder.DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
        if (const mpeg2::FrameStore* f = decoder.DisplayFrame())
          shown.Add(f->mPlane[0], decoder.StoreWidth() * decoder.StoreHeight() * 3 / 2);
      }
      frames[k] = shown.mHash;
      decoder.FreeStores(ArenaFreeHook);
    }
    gTransferEnds = nullptr;
    ipu::SetDirectOutput(true);
    ASSERT_FALSE(ends[0].empty());
    ASSERT_EQ(ends[0].size(), ends[1].size());
    for (size_t i = 0; i < ends[0].size(); ++i) {
      const TransferEnd &a = ends[0][i], &b = ends[1][i];
      ASSERT_TRUE(a == b) << "transfer " << i << ": from " << a.fromMadr << " " << a.fromQwc << " " << a.fromChcr
                          << " / " << b.fromMadr << " " << b.fromQwc << " " << b.fromChcr << ", to " << a.toMadr << " "
                          << a.toQwc << " / " << b.toMadr << " " << b.toQwc << ", D_STAT " << a.dStat << " / "
                          << b.dStat << ", IPU_CTRL " << a.control << " / " << b.control << ", BP " << a.bitPointer
                          << " / " << b.bitPointer << ", commands " << a.commands << " / " << b.commands
                          << ", interrupts " << a.ipuInterrupts << " / " << b.ipuInterrupts << ", bytes " << a.written
                          << " / " << b.written;
    }
    EXPECT_EQ(frames[0], frames[1]);
  }
  ee::DisableDmac(ee::kDmacFromIpu);
  ee::DisableIntc(ee::kIntcIpu);
  ee::RemoveDmacHandler(ee::kDmacFromIpu, dmacHandler);
  ee::RemoveIntcHandler(ee::kIntcIpu, ipuHandler);
}

}  // namespace
