// Local memory addressing and transfers, checked against addresses computed here from the
// hardware manual's tables (first rows as printed, the rest by the manual's column rule).
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;

namespace {

const u8 kBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                           {2, 3, 6, 7, 18, 19, 22, 23},
                           {8, 9, 12, 13, 24, 25, 28, 29},
                           {10, 11, 14, 15, 26, 27, 30, 31}};
const u8 kBlockZ32[4][8] = {{24, 25, 28, 29, 8, 9, 12, 13},
                            {26, 27, 30, 31, 10, 11, 14, 15},
                            {16, 17, 20, 21, 0, 1, 4, 5},
                            {18, 19, 22, 23, 2, 3, 6, 7}};
const u8 kBlock16[8][4] = {{0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
                           {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
const u8 kBlock16S[8][4] = {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26},  {9, 11, 25, 27},
                            {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}};
const u8 kCol32[8][8] = {{0, 1, 4, 5, 8, 9, 12, 13},       {2, 3, 6, 7, 10, 11, 14, 15},
                         {16, 17, 20, 21, 24, 25, 28, 29}, {18, 19, 22, 23, 26, 27, 30, 31},
                         {32, 33, 36, 37, 40, 41, 44, 45}, {34, 35, 38, 39, 42, 43, 46, 47},
                         {48, 49, 52, 53, 56, 57, 60, 61}, {50, 51, 54, 55, 58, 59, 62, 63}};
const u8 kCol16First[2][16] = {{0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
                               {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}};
const u8 kCol8First[4][16] = {{0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54},
                              {8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62},
                              {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23},
                              {41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31}};
const u8 kCol4First[4][32] = {{0, 8,  32, 40, 64, 72, 96,  104, 2, 10, 34, 42, 66, 74, 98,  106,
                               4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110},
                              {16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122,
                               20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126},
                              {65, 73, 97,  105, 1, 9,  33, 41, 67, 75, 99,  107, 3, 11, 35, 43,
                               69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47},
                              {81, 89, 113, 121, 17, 25, 49, 57, 83, 91, 115, 123, 19, 27, 51, 59,
                               85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63}};

// Reference byte addresses (bp in blocks, bw in 64-pixel units).
u32 RefAddr32(u32 bp, u32 bw, u32 x, u32 y, bool z = false) {
  u32 page = (y / 32) * bw + x / 64;
  u32 block = z ? kBlockZ32[(y % 32) / 8][(x % 64) / 8] : kBlock32[(y % 32) / 8][(x % 64) / 8];
  return ((bp + page * 32 + block) % 16384) * 256 + kCol32[y % 8][x % 8] * 4;
}
u32 RefAddr16(u32 bp, u32 bw, u32 x, u32 y, bool s) {
  u32 page = (y / 64) * bw + x / 64;
  u32 block = s ? kBlock16S[(y % 64) / 8][(x % 64) / 16] : kBlock16[(y % 64) / 8][(x % 64) / 16];
  u32 yy = y % 8;
  u32 half = kCol16First[yy % 2][x % 16] + (yy / 2) * 32;
  return ((bp + page * 32 + block) % 16384) * 256 + half * 2;
}
u32 RefAddr8(u32 bp, u32 bw, u32 x, u32 y) {
  u32 page = (y / 64) * (bw / 2) + x / 128;
  u32 block = kBlock32[(y % 64) / 16][(x % 128) / 16];
  u32 yy = y % 16, col = yy / 4;
  // Odd columns swap the two halves of each 8-pixel group.
  u32 byte = kCol8First[yy % 4][(col & 1) ? ((x % 16) ^ 4) : (x % 16)] + col * 64;
  return ((bp + page * 32 + block) % 16384) * 256 + byte;
}
// Nibble address (byte * 2 + high nibble).
u32 RefNibble4(u32 bp, u32 bw, u32 x, u32 y) {
  u32 page = (y / 128) * (bw / 2) + x / 128;
  u32 block = kBlock16[(y % 128) / 16][(x % 128) / 32];
  u32 yy = y % 16, col = yy / 4;
  u32 n = kCol4First[yy % 4][(col & 1) ? ((x % 32) ^ 4) : (x % 32)] + col * 128;
  return ((bp + page * 32 + block) % 16384) * 512 + n;
}

}  // namespace

TEST(GsAddressing, EveryFormatMatchesTheReferenceLayout) {
  struct Case {
    u32 bp, bw;
  } cases[] = {{0, 1}, {0, 2}, {160, 4}, {16000, 10}};
  for (const Case& c : cases) {
    for (u32 y = 0; y < 160; y += 3)
      for (u32 x = 0; x < 300; x += 5) {
        SCOPED_TRACE(testing::Message() << "bp " << c.bp << " bw " << c.bw << " at " << x << "," << y);
        ASSERT_EQ(PixelAddress(psm::kCt32, c.bp, c.bw, x, y).byte, RefAddr32(c.bp, c.bw, x, y));
        ASSERT_EQ(PixelAddress(psm::kCt24, c.bp, c.bw, x, y).byte, RefAddr32(c.bp, c.bw, x, y));
        ASSERT_EQ(PixelAddress(psm::kT8H, c.bp, c.bw, x, y).byte, RefAddr32(c.bp, c.bw, x, y));
        ASSERT_EQ(PixelAddress(psm::kT4HH, c.bp, c.bw, x, y).byte, RefAddr32(c.bp, c.bw, x, y));
        ASSERT_EQ(PixelAddress(psm::kZ32, c.bp, c.bw, x, y).byte, RefAddr32(c.bp, c.bw, x, y, true));
        ASSERT_EQ(PixelAddress(psm::kCt16, c.bp, c.bw, x, y).byte, RefAddr16(c.bp, c.bw, x, y, false));
        ASSERT_EQ(PixelAddress(psm::kCt16S, c.bp, c.bw, x, y).byte, RefAddr16(c.bp, c.bw, x, y, true));
        if (c.bw % 2 == 0) {
          ASSERT_EQ(PixelAddress(psm::kT8, c.bp, c.bw, x, y).byte, RefAddr8(c.bp, c.bw, x, y));
          PixelPlace p4 = PixelAddress(psm::kT4, c.bp, c.bw, x, y);
          ASSERT_EQ(p4.byte * 2 + p4.nibble, RefNibble4(c.bp, c.bw, x, y));
        }
      }
  }
}

TEST(GsAddressing, DepthFormatsInvertBlockBits3And4) {
  for (u32 y = 0; y < 64; y += 8)
    for (u32 x = 0; x < 64; x += 16) {
      EXPECT_EQ(BlockAddress(psm::kZ16, 0, 1, x, y), BlockAddress(psm::kCt16, 0, 1, x, y) ^ 0x18u);
      EXPECT_EQ(BlockAddress(psm::kZ16S, 0, 1, x, y), BlockAddress(psm::kCt16S, 0, 1, x, y) ^ 0x18u);
      EXPECT_EQ(BlockAddress(psm::kZ24, 0, 1, x, y % 32), BlockAddress(psm::kCt24, 0, 1, x, y % 32) ^ 0x18u);
    }
}

TEST(GsAddressing, BlocksWrapAtTheEndOfMemory) {
  EXPECT_EQ(BlockAddress(psm::kCt32, 16383, 1, 8, 0), 0u);  // block 16383 + 1
}

// The acceptance round trip: a 32-bit image read back as PSMT8H and as PSMT8.
TEST(GsTransfer, ThirtyTwoBitImageReadBackAsEightBitH) {
  Gs g;
  std::vector<u32> img(64 * 32);
  for (u32 i = 0; i < img.size(); ++i) img[i] = 0x01020304u * (i + 1) ^ (i << 24);
  Upload32(g, 0, 1, 0, 0, 64, 32, img);
  std::vector<u8> back = Download(g, 0, 1, psm::kT8H, 0, 0, 64, 32);
  ASSERT_GE(back.size(), 64u * 32u);
  for (u32 i = 0; i < 64 * 32; ++i) ASSERT_EQ(back[i], u8(img[i] >> 24)) << i;
}

TEST(GsTransfer, ThirtyTwoBitImageReadBackAsEightBit) {
  Gs g;
  // A 64x32 PSMCT32 page holds the same 8 KB as a 128x64 PSMT8 page.
  std::vector<u32> img(64 * 32);
  for (u32 i = 0; i < img.size(); ++i) img[i] = (i * 2654435761u) ^ 0x5A5A5A5Au;
  const u32 bp = 96;
  Upload32(g, bp, 1, 0, 0, 64, 32, img);
  // Bytes of memory as the 32-bit image put them, by reference address.
  std::vector<u8> mem(4 * 1024 * 1024, 0);
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 64; ++x)
      for (u32 b = 0; b < 4; ++b) mem[RefAddr32(bp, 1, x, y) + b] = u8(img[y * 64 + x] >> (8 * b));
  std::vector<u8> back = Download(g, bp, 2, psm::kT8, 0, 0, 128, 64);
  ASSERT_GE(back.size(), 128u * 64u);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x) ASSERT_EQ(back[y * 128 + x], mem[RefAddr8(bp, 2, x, y)]) << x << "," << y;
}

TEST(GsTransfer, EveryFormatRoundTripsThroughHostToLocalAndBack) {
  struct Case {
    u32 psm, bits, w, h;
  } cases[] = {{psm::kCt32, 32, 40, 20}, {psm::kCt24, 24, 33, 7}, {psm::kCt16, 16, 30, 10}, {psm::kCt16S, 16, 17, 9},
               {psm::kT8, 8, 64, 16},    {psm::kT4, 4, 64, 32},   {psm::kT8H, 8, 16, 16},   {psm::kT4HL, 4, 32, 8},
               {psm::kT4HH, 4, 32, 8},   {psm::kZ32, 32, 16, 16}, {psm::kZ24, 24, 15, 3},   {psm::kZ16, 16, 16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm);
    Gs g;
    std::vector<u8> bytes(c.w * c.h * c.bits / 8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8(i * 37 + 11);
    Upload(g, 320, 2, c.psm, 3, 5, c.w, c.h, bytes);
    std::vector<u8> back = Download(g, 320, 2, c.psm, 3, 5, c.w, c.h);
    ASSERT_GE(back.size(), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
  }
}

TEST(GsTransfer, AlphaPlaneAsFourBitHighKeepsTheColour) {
  Gs g;
  std::vector<u32> img(8 * 8, 0x00112233u);
  Upload32(g, 0, 1, 0, 0, 8, 8, img);
  std::vector<u8> nibbles(8 * 8 / 2, 0xA5);  // pixel 2i = 5, 2i+1 = A
  Upload(g, 0, 1, psm::kT4HH, 0, 0, 8, 8, nibbles);
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 0, 0), 0x50112233u);
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 1, 0), 0xA0112233u);
  Upload(g, 0, 1, psm::kT4HL, 0, 0, 8, 8, nibbles);
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 0, 0), 0x55112233u);
}

TEST(GsTransfer, LocalToLocalCopiesBetweenBuffers) {
  Gs g;
  std::vector<u32> img(16 * 16);
  for (u32 i = 0; i < img.size(); ++i) img[i] = i * 0x01010101u;
  Upload32(g, 0, 1, 0, 0, 16, 16, img);
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 1, psm::kCt32, 512, 2, psm::kCt32));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(4, 4, 70, 1));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(8, 8));
  g.WriteRegister(reg::kTrxdir, 2);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x)
      ASSERT_EQ(g.Memory().ReadPixel(psm::kCt32, 512, 2, 70 + x, 1 + y), img[(4 + y) * 16 + 4 + x]);
}

TEST(GsTransfer, OverlappingCopyWithDirectionReadsBeforeItWrites) {
  Gs g;
  std::vector<u32> img(32);
  for (u32 i = 0; i < 32; ++i) img[i] = i + 1;
  Upload32(g, 0, 1, 0, 0, 32, 1, img);
  // Move the row right by 4: copying from the right end first keeps the source intact.
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 1, psm::kCt32, 0, 1, psm::kCt32));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(0, 0, 4, 0, TransmitOrder::kFromUpperRight));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(16, 1));
  g.WriteRegister(reg::kTrxdir, 2);
  for (u32 x = 0; x < 16; ++x) ASSERT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 4 + x, 0), x + 1);
}

TEST(GsTransfer, DataBeyondTheRectangleIsDropped) {
  Gs g;
  std::vector<u32> img(4, 0xFFFFFFFFu);
  g.Memory().WritePixel(psm::kCt32, 0, 1, 0, 1, 0x12345678u);
  Upload32(g, 0, 1, 0, 0, 2, 1, img);  // 2 pixels wanted, 4 sent
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 0, 1), 0x12345678u);
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 2, 0), 0u);
}

TEST(GsTransfer, ReadWithoutPendingTransferGivesNothing) {
  Gs g;
  u64 q[2];
  EXPECT_EQ(g.ReadTransferData(q, 1), 0u);
}
