// Local memory addressing and transfers, checked against addresses computed here from the
// hardware manual's tables (first rows as printed, the rest by the manual's column rule).
#include <gtest/gtest.h>

#include <cstring>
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

// A row written at once lands where the pixels written one by one land, in every format, with the
// row wrapping at x 2048, blocks wrapping at the end of memory and odd widths of the wide formats.
TEST(GsMemoryRows, RowWritesMatchPixelWrites) {
  struct Case {
    u32 bp, bw, x0, y, count;
  } places[] = {{0, 1, 0, 0, 64}, {320, 2, 3, 5, 97}, {16383, 3, 2040, 71, 20}, {96, 5, 61, 130, 300}};
  const u32 formats[] = {psm::kCt32, psm::kCt24, psm::kCt16, psm::kCt16S, psm::kT8,  psm::kT4,  psm::kT8H,
                         psm::kT4HL, psm::kT4HH, psm::kZ32,  psm::kZ24,   psm::kZ16, psm::kZ16S};
  GsMemory rows, pixels;
  std::vector<u32> values(300);
  u32 seed = 12345;
  for (u32 f : formats)
    for (const Case& c : places) {
      SCOPED_TRACE(testing::Message() << "psm " << f << " at " << c.x0 << "," << c.y << " bw " << c.bw);
      for (u8* m : {rows.Data(), pixels.Data()}) std::memset(m, 0x5A, kMemoryBytes);
      for (u32& v : values) v = seed = seed * 1664525u + 1013904223u;
      rows.WritePixelRow(f, c.bp, c.bw, c.x0, c.y, c.count, values.data());
      for (u32 i = 0; i < c.count; ++i) pixels.WritePixel(f, c.bp, c.bw, (c.x0 + i) & 2047, c.y, values[i]);
      ASSERT_EQ(std::memcmp(rows.Data(), pixels.Data(), kMemoryBytes), 0);
    }
}

// Upload data is kept and written later; the memory must end as if every pixel had been written
// as it arrived: streams of every depth (24-bit pixels straddle the 64-bit words), rectangles that
// wrap at x 2048, data beyond the rectangle, and a transfer whose registers change half-way.
TEST(GsTransfer, KeptDataEndsAsPixelByPixelWrites) {
  struct Case {
    u32 psm, bits, x, y, w, h;
  } cases[] = {{psm::kCt32, 32, 2030, 3, 37, 5}, {psm::kCt24, 24, 1, 2, 33, 7},  {psm::kCt16S, 16, 2040, 0, 17, 9},
               {psm::kT8, 8, 5, 9, 61, 16},      {psm::kT4, 4, 2043, 1, 45, 32}, {psm::kT4HH, 4, 0, 0, 9, 8},
               {psm::kZ24, 24, 7, 7, 15, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "psm " << c.psm);
    Gs g;
    GsMemory reference;
    std::vector<u8> bytes(c.w * c.h * c.bits / 8 + 40);  // 40 bytes more than the rectangle holds
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8(i * 37 + 11);
    Upload(g, 320, 3, c.psm, c.x, c.y, c.w, c.h, bytes);
    u64 bitPos = 0;
    for (u32 y = 0; y < c.h; ++y)
      for (u32 x = 0; x < c.w; ++x, bitPos += c.bits) {
        u32 v = 0;
        for (u32 b = 0; b < c.bits; ++b) v |= u32((bytes[(bitPos + b) / 8] >> ((bitPos + b) % 8)) & 1) << b;
        reference.WritePixel(c.psm, 320, 3, (c.x + x) & 2047, c.y + y, v);
      }
    ASSERT_EQ(std::memcmp(g.Memory().Data(), reference.Data(), kMemoryBytes), 0);
  }

  // A new destination half-way through: the rest of the stream goes to the new place, from the
  // position reached.
  Gs g;
  GsMemory reference;
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 0, 0, 0, 1, psm::kCt32));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(0, 0, 0, 0));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(8, 4));
  g.WriteRegister(reg::kTrxdir, 0);
  for (u32 i = 0; i < 16; i += 2) {
    if (i == 8) g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 0, 0, 64, 1, psm::kCt32));
    g.WriteRegister(reg::kHwreg, u64(i + 1) | u64(i + 2) << 32);
    const u32 bp = i < 8 ? 0 : 64;
    reference.WritePixel(psm::kCt32, bp, 1, i % 8, i / 8, i + 1);
    reference.WritePixel(psm::kCt32, bp, 1, (i + 1) % 8, (i + 1) / 8, i + 2);
  }
  ASSERT_EQ(std::memcmp(g.Memory().Data(), reference.Data(), kMemoryBytes), 0);
}

// Kept data keeps its place in the stream: a sprite drawn after an upload covers it, an upload
// after the sprite covers the sprite, and a CLUT load reads the data sent before it.
TEST(GsTransfer, KeptDataIsOrderedWithDrawingAndClutLoads) {
  Gs g;
  SetupFrame(g);
  Upload32(g, 0, 1, 0, 0, 64, 64, std::vector<u32>(64 * 64, 0x11111111u));
  Draw(g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, false),
       {{0, 0, 0, 0}, {32, 64, 0, Rgba(1, 2, 3, 4)}});
  Upload32(g, 0, 1, 16, 0, 8, 8, std::vector<u32>(64, 0x22222222u));
  EXPECT_EQ(Frame32(g, 40, 40), 0x11111111u);
  EXPECT_EQ(Frame32(g, 8, 40), Rgba(1, 2, 3, 4));
  EXPECT_EQ(Frame32(g, 18, 2), 0x22222222u);

  std::vector<u32> palette(16);
  for (u32 i = 0; i < 16; ++i) palette[i] = 0x01000000u * i + 0x00A0B0C0u;
  Upload32(g, 960, 1, 0, 0, 8, 2, palette);
  g.WriteRegister(reg::kTex0_1, MakeTex0(1024, 1, psm::kT4, 4, 4, true, TexFunction::kDecal, 960, psm::kCt32, false, 0,
                                         ClutLoad::kLoad));
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g.Clut().Entry(i, psm::kCt32, 0, false, 0, 0, false), palette[i]) << i;
}

// With drawing off, CLUT loads wait in order with the kept data, and data that a later whole
// upload of the same rectangle covers is dropped unless a CLUT load in between reads it. The
// memory and the CLUT must end as a GS that writes everything at once leaves them.
TEST(GsTransfer, KeptDataAndClutLoadsWithDrawingOffEndAsWrittenAtOnce) {
  Gs on, off;
  off.SetDrawingEnabled(false);
  const u64 load = MakeTex0(2048, 1, psm::kT8, 4, 4, true, TexFunction::kDecal, 960, psm::kCt32, 0, 0, ClutLoad::kLoad);
  auto image = [](u32 seed, size_t n) {
    std::vector<u32> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = u32(i) * 0x01030507u + seed;
    return v;
  };
  for (Gs* g : {&on, &off}) {
    Upload32(*g, 960, 1, 0, 0, 16, 16, image(1, 256));  // a palette, loaded, then replaced: kept
    g->WriteRegister(reg::kTex0_1, load);
    Upload32(*g, 960, 1, 0, 0, 16, 16, image(2, 256));
    Upload32(*g, 0, 2, 0, 0, 128, 64, image(3, 128 * 64));  // replaced whole, with another upload between
    Upload32(*g, 0, 2, 100, 50, 20, 30, image(4, 20 * 30));
    Upload32(*g, 0, 2, 0, 0, 128, 64, image(5, 128 * 64));
    Upload(*g, 4096, 2, psm::kCt24, 3, 1, 17, 9, std::vector<u8>(17 * 9 * 3, 0x3C));  // replaced in part only
    Upload(*g, 4096, 2, psm::kCt24, 3, 1, 5, 9, std::vector<u8>(5 * 9 * 3, 0xC3));
  }
  for (u32 i = 0; i < 256; ++i)
    ASSERT_EQ(off.Clut().Entry(i, psm::kCt32, 0, true, 0, 0, false),
              on.Clut().Entry(i, psm::kCt32, 0, true, 0, 0, false))
        << i;
  EXPECT_EQ(on.Clut().Entry(7, psm::kCt32, 0, true, 0, 0, false), image(1, 256)[7]);
  ASSERT_EQ(std::memcmp(on.Memory().Data(), off.Memory().Data(), kMemoryBytes), 0);
  EXPECT_EQ(off.Memory().ReadPixel(psm::kCt32, 0, 2, 110, 70), image(4, 20 * 30)[20 * 20 + 10]);
  EXPECT_EQ(off.Memory().ReadPixel(psm::kCt32, 0, 2, 90, 20), image(5, 128 * 64)[20 * 128 + 90]);
}
