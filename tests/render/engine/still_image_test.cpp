/*
 * Encodes generated pictures with the disc tool's encoder, decodes them through the IPU into GS
 * memory and compares the pixels read back with the source. The fixture resets the platform,
 * installs the decoder with IpuInit and owns the arena blocks that the DMA works on. A trace of
 * DMA register writes shows how many transfers a decode took and where each began. Refused input,
 * alpha planes, 16-bit output, repeated set-up and recovery after broken data are covered too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_psm.h"
#include "platform/ipu/ipu.h"
#include "render/engine/still_image.h"
#include "tests/support/graphics_platform.h"
#include "tools/mkdisc/still_image/still_image_encoder.h"

namespace {

constexpr u32 kVram = 0x2000;  // block address of the picture

// A smooth picture (gradients and soft discs) with an alpha pattern.
std::vector<u32> Picture(int width, int height) {
  std::vector<u32> p(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double fx = double(x) / width, fy = double(y) / height;
      const double disc = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 12.0);
      // Clamping matters because the gradients and the disc together can leave the range of a
      // byte.
      auto c = [](double v) { return static_cast<u32>(std::clamp(std::lround(v), 0L, 255L)); };
      const u32 r = c(30 + 190 * fx + 30 * disc), g = c(50 + 150 * fy - 40 * disc),
                b = c(210 - 160 * fx * fy + 40 * disc);
      // Changes every 4 columns and by 3 per row, wrapping at 256, so both halves of the alpha
      // byte vary and a plane shifted by a row would not match.
      const u32 a = static_cast<u32>((x / 4 + y * 3) & 0xFF);
      p[static_cast<size_t>(y) * width + x] = r | g << 8 | b << 16 | a << 24;
    }
  return p;
}

// Signal to noise ratio in decibels over red, green and blue; alpha is compared separately. 40 dB
// allows a mean squared error of 65025 / 10000 = 6.5, and 34 dB about 26.
double Psnr(const std::vector<u32>& source, const std::vector<u32>& got) {
  double sum = 0;
  for (size_t i = 0; i < source.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const double d = double((source[i] >> (8 * k)) & 0xFF) - double((got[i] >> (8 * k)) & 0xFF);
      sum += d * d;
    }
  const double mse = sum / (3.0 * source.size());
  // Identical pictures have no error to divide by and get a fixed 99.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class StillImageTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetGraphicsPlatformForTest();
    IpuInit(true);
  }
  void TearDown() override {
    // Frees what InArena and Work handed out; the tests themselves free nothing.
    for (void* b : mBlocks) ee::ArenaFree(b);
    dma::SetTrace(false);
    ee::IntcResetForTest();
  }
  // A copy of `bytes` where the DMA reads it.
  void* InArena(const std::vector<u8>& bytes) {
    // The 16 spare bytes keep a transfer that is rounded up to whole quadwords inside the block.
    void* p = ee::ArenaAlloc(static_cast<u32>(bytes.size() + 16), 16);
    std::memcpy(p, bytes.data(), bytes.size());
    mBlocks.push_back(p);
    return p;
  }
  void* Work(u32 bytes) {
    void* p = ee::ArenaAlloc(bytes, 16);
    std::memset(p, 0, bytes);
    mBlocks.push_back(p);
    return p;
  }
  static u32 Pixel32(u32 bufferWidth, u32 x, u32 y) {
    return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, kVram, bufferWidth / 64, x, y);
  }
  static std::vector<u32> ReadBack32(int width, int height, u32 bufferWidth, int x0 = 0, int y0 = 0) {
    std::vector<u32> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p[static_cast<size_t>(y) * width + x] = Pixel32(bufferWidth, x0 + x, y0 + y);
    return p;
  }
  // Channel-3 transfers started since the trace began: (MADR, QWC) at each CHCR start.
  static std::vector<std::pair<u32, u32>> FromIpuTransfers() {
    const u32 base = dma::addr::kChannelBase[static_cast<int>(dma::Channel::kFromIpu)];
    std::vector<std::pair<u32, u32>> starts;
    // Keeps the latest address and count written to the channel, because the write to CHCR that
    // starts it carries neither. CHCR writes without the start bit are passed over.
    u32 madr = 0, qwc = 0;
    for (size_t i = 0; i < dma::TraceCount(); ++i) {
      const dma::TraceEntry e = dma::TraceAt(i);
      if (e.address == base + dma::addr::kMadr) madr = e.value;
      if (e.address == base + dma::addr::kQwc) qwc = e.value;
      if (e.address == base + dma::addr::kChcr && (e.value & dma::chcr::kStr)) starts.push_back({madr, qwc});
    }
    return starts;
  }

  std::vector<void*> mBlocks;
};

TEST_F(StillImageTest, DataWithoutTheMagicOrABadFormatGivesZero) {
  const std::vector<u32> source = Picture(32, 32);
  std::vector<u8> image = mkdisc::EncodeStillImage(source.data(), 32, 32, 0);
  ASSERT_FALSE(image.empty());
  void* good = InArena(image);
  EXPECT_TRUE(IpuIsImage(good));
  // One flipped bit in the first byte is enough to spoil the magic; the copy in `good` was made
  // before.
  image[0] ^= 1;
  void* bad = InArena(image);
  EXPECT_FALSE(IpuIsImage(bad));
  EXPECT_FALSE(IpuIsImage(nullptr));
  void* out = Work(32 * 32 * 4);
  // The count before the refused calls. Together with the empty trace it proves that bad arguments
  // are turned down before the IPU or the DMA is touched.
  const u64 commands = ipu::Unit().CommandsDone();
  dma::SetTrace(true);
  EXPECT_EQ(IpuDecodeImage(bad, out, kVram, 32, 32, 64, 0, 0, 0, kStillImageWaitDone), 0);
  // These calls use sound data, so the format is the only reason to refuse them.
  for (int format : {1, 3, 27, -1}) EXPECT_EQ(IpuDecodeImage(good, out, kVram, 32, 32, 64, format, 0, 0, 0), 0);
  EXPECT_EQ(IpuDecodeImage(good, nullptr, kVram, 32, 32, 64, 0, 0, 0, 0), 0);
  EXPECT_EQ(IpuDecodeImage(good, out, kVram, 24, 32, 64, 0, 0, 0, 0), 0);  // not in 16s
  // Nothing was started.
  EXPECT_EQ(dma::TraceCount(), 0u);
  EXPECT_EQ(ipu::Unit().CommandsDone(), commands);
}

TEST_F(StillImageTest, A512By448PictureComesOutInTwoTransfersAtTheRightPlaceAbove40Db) {
  const std::vector<u32> source = Picture(512, 448);
  void* data = InArena(mkdisc::EncodeStillImage(source.data(), 512, 448, 0));
  // 1 MiB holds the 512 x 448 x 4 = 917,504 bytes of output.
  void* out = Work(1 << 20);
  dma::SetTrace(true);
  ASSERT_EQ(IpuDecodeImage(data, out, kVram, 512, 448, 512, kStillImageFormat32, 0, 0, kStillImageWaitDone), 1);
  // 512 x 448 x 4 / 16 = 57,344 quadwords: 0x8000 at the start, the interrupt's 24,576 after it.
  const auto transfers = FromIpuTransfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0].first, ee::ToPhysical(out));
  EXPECT_EQ(transfers[0].second, 0x8000u);
  // The second transfer continues where the first stopped: 0x8000 quadwords of 16 bytes are
  // 0x80000 bytes.
  EXPECT_EQ(transfers[1].first, ee::ToPhysical(out) + 0x80000u);
  EXPECT_EQ(transfers[1].second, 24576u);
  EXPECT_EQ(dma::QwordsMoved(dma::Channel::kFromIpu), 57344u);
  // With the wait flag the call returns only after all three channels are done, so the GS memory
  // can be read at once.
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kGif));
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kFromIpu));
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kToIpu));
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDCtrl) & 0xF0, 0u);  // stall control off again
  const std::vector<u32> got = ReadBack32(512, 448, 512);
  EXPECT_GE(Psnr(source, got), 40.0);
  // Opaque without an alpha plane.
  EXPECT_EQ(got[0] >> 24, 0x80u);
  EXPECT_EQ(got.back() >> 24, 0x80u);
}

class StillImageAlphaTest : public StillImageTest, public ::testing::WithParamInterface<int> {};

TEST_P(StillImageAlphaTest, AlphaPlaneLandsInTheTopBitsAtTheDestination) {
  const int bits = GetParam();
  // The picture covers columns 32 to 127 of 192 and rows 16 to 79 of the 96 that are marked, so
  // there is a margin on all four sides.
  constexpr int kW = 96, kH = 64, kX = 32, kY = 16;
  constexpr u32 kBufferWidth = 192;
  const std::vector<u32> source = Picture(kW, kH);
  // A marker around the destination shows nothing is written outside it.
  for (u32 y = 0; y < kH + 2 * kY; ++y)
    for (u32 x = 0; x < kBufferWidth; ++x)
      gs::GsInstance().Memory().WritePixel(gs::psm::kCt32, kVram, kBufferWidth / 64, x, y, 0x5A5A5A5Au);
  void* data = InArena(mkdisc::EncodeStillImage(source.data(), kW, kH, bits));
  void* out = Work(kW * kH * 4);
  ASSERT_EQ(IpuDecodeImage(data, out, kVram, kW, kH, kBufferWidth, kStillImageFormat32, kX, kY, kStillImageWaitDone),
            1);
  const std::vector<u32> got = ReadBack32(kW, kH, kBufferWidth, kX, kY);
  EXPECT_GE(Psnr(source, got), 40.0);
  for (size_t i = 0; i < source.size(); ++i) {
    const u32 alpha = source[i] >> 24;
    // A plane of 8 bits returns alpha exactly. With 4 bits only the upper half is kept: 0xB7 comes
    // back as 0xB0.
    ASSERT_EQ(got[i] >> 24, bits == 8 ? alpha : (alpha >> 4) << 4) << i;
  }
  for (u32 y = 0; y < kH + 2 * kY; ++y)
    for (u32 x = 0; x < kBufferWidth; ++x) {
      const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
      if (!inside) ASSERT_EQ(Pixel32(kBufferWidth, x, y), 0x5A5A5A5Au) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, StillImageAlphaTest, ::testing::Values(8, 4));

TEST_F(StillImageTest, SixteenBitOutputIsOpaqueAndCloseToTheSource) {
  constexpr int kW = 64, kH = 48;
  const std::vector<u32> source = Picture(kW, kH);
  void* data = InArena(mkdisc::EncodeStillImage(source.data(), kW, kH, 8));  // the plane is for 32-bit only
  void* out = Work(kW * kH * 2);
  // The second round adds dithering, which must neither lose the alpha bit nor push the error past
  // the same limit.
  for (const u32 flags : {kStillImageWaitDone, kStillImageWaitDone | kStillImageDither}) {
    ASSERT_EQ(IpuDecodeImage(data, out, kVram, kW, kH, 64, kStillImageFormat16, 0, 0, flags), 1);
    std::vector<u32> got(source.size());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const u32 p = gs::GsInstance().Memory().ReadPixel(gs::psm::kCt16, kVram, 1, x, y);
        ASSERT_TRUE(p & 0x8000) << x << "," << y;  // every pixel carries the alpha bit
        // Widens 5 bits to 8 by repeating the top bits below, so that 31 becomes 255 and 16
        // becomes 132. A plain shift would leave white at 248 and add error to the comparison.
        auto expand = [](u32 v) { return (v << 3) | (v >> 2); };
        got[y * kW + x] = expand(p & 31) | expand((p >> 5) & 31) << 8 | expand((p >> 10) & 31) << 16;
      }
    // The limit is lower than for 32-bit output because each channel keeps only 5 bits.
    EXPECT_GE(Psnr(source, got), 34.0) << flags;
  }
}

TEST_F(StillImageTest, InitTwiceKeepsOneHandler) {
  // SetUp has called IpuInit once already, so this makes three calls in all.
  IpuInit(true);
  IpuInit(true);
  // The picture has to exceed 0x8000 quadwords, since only then does the interrupt handler start a
  // second transfer. A handler running more than once would show in the number of transfers or
  // quadwords.
  const std::vector<u32> source = Picture(512, 448);
  void* data = InArena(mkdisc::EncodeStillImage(source.data(), 512, 448, 0));
  void* out = Work(1 << 20);
  dma::SetTrace(true);
  ASSERT_EQ(IpuDecodeImage(data, out, kVram, 512, 448, 512, kStillImageFormat32, 0, 0, kStillImageWaitDone), 1);
  EXPECT_EQ(FromIpuTransfers().size(), 2u);
  EXPECT_EQ(dma::QwordsMoved(dma::Channel::kFromIpu), 57344u);
}

TEST_F(StillImageTest, APictureThatCannotDecodeDoesNotBlockTheNext) {
  const std::vector<u32> source = Picture(128, 64);
  std::vector<u8> broken = mkdisc::EncodeStillImage(source.data(), 128, 64, 0);
  broken[8] = 0x01;  // "0000 0001 0000 ...": no macroblock address increment starts like this
  broken[9] = 0x00;
  void* bad = InArena(broken);
  void* out = Work(128 * 64 * 4);
  // No wait flag here, because the output of this picture never completes. The call still returns
  // 1: the header is sound, and the decoding error appears only in the IPU's control register.
  ASSERT_EQ(IpuDecodeImage(bad, out, kVram, 128, 64, 128, kStillImageFormat32, 0, 0, 0), 1);
  EXPECT_TRUE(ipu::ReadRegister(ipu::addr::kCtrl) & ipu::ctrl::kEcd);
  EXPECT_TRUE(dma::ChannelBusy(dma::Channel::kGif));  // waits for strips that never come
  void* good = InArena(mkdisc::EncodeStillImage(source.data(), 128, 64, 0));
  // Starts while the GIF channel is still held by the broken picture, so the decoder has to clear
  // what is left over before it begins. The same output buffer and GS address are used again.
  ASSERT_EQ(IpuDecodeImage(good, out, kVram, 128, 64, 128, kStillImageFormat32, 0, 0, kStillImageWaitDone), 1);
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kGif));
  EXPECT_GE(Psnr(source, ReadBack32(128, 64, 128)), 40.0);
}

}  // namespace
