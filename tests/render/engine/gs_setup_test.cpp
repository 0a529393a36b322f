/*
 * Checks the GS setup code at three levels: the page layout and register values worked out for a
 * video mode, the packets built from them, and the pixels that end up in GS memory. GsSetVideoMode
 * stores its result in shared state that GsVideo returns and that the display, packet, clear and
 * readback calls work from. Every test that needs a mode therefore sets its own first, and does
 * not rely on the order in which tests run.
 */
#include <gtest/gtest.h>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "render/engine/gs_setup.h"

namespace {

// Zero means the pair is accepted and -1 that it is refused. Depth 0x32 goes with frame format 2
// but not 0, while 0x30 goes with 0 and 1 but not 2; 0x02 is accepted in place of 0x32.
TEST(GsSetup, FormatPairsFollowTheFrameFormat) {
  struct Case {
    s32 z, frame, result;
  } cases[] = {{0x30, 0, 0}, {0x31, 0, 0},  {0x3A, 0, 0},  {0x32, 0, -1}, {0x30, 1, 0},
               {0x32, 2, 0}, {0x30, 2, -1}, {0x3A, 2, -1}, {0x02, 2, 0},  {0x30, 5, -1}};
  for (const Case& c : cases) EXPECT_EQ(GsCheckPixelFormats(c.z, c.frame), c.result) << c.z << " " << c.frame;
}

TEST(GsSetup, VideoModeRefusesBadCountsAndPairsWithoutChange) {
  // Puts a known mode in place; the three refused calls, a bad format pair and then counts of 0
  // and 4, must leave its width and standard as they are.
  ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 0), 0);
  EXPECT_EQ(GsSetVideoMode(640, 448, kGsPsmct16, kGsZ32, 1, 0, kGsNtsc, 0, 1, 0), -1);
  EXPECT_EQ(GsSetVideoMode(640, 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 0, 0), -1);
  EXPECT_EQ(GsSetVideoMode(640, 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 4, 0), -1);
  EXPECT_EQ(GsVideo().width, 512);
  EXPECT_EQ(GsVideo().videoMode, kGsPal);
}

TEST(GsSetup, LayoutOfTheSystemModes) {
  struct Case {
    s32 width, height, z, standard;
    s32 framePages, zPages;
    u32 firstFree;
  } cases[] = {
      {512, 512, kGsZ32, kGsPal, 128, 128, 256 * 32},
      {512, 448, kGsZ32, kGsNtsc, 112, 112, 224 * 32},
      {512, 448, kGsZ24, kGsNtsc, 112, 112, 224 * 32},  // 24-bit Z takes the 32-bit layout
      {640, 448, 0x3A, kGsNtsc, 140, 70, 210 * 32},
  };
  // A 32-bit page covers 64 by 32 pixels, so 640 by 448 takes 10 * 14 = 140 pages. A 16-bit depth
  // page covers 64 by 64, so the last row needs 10 * 7 = 70. Depth follows the frame directly, and
  // the first free block is (140 + 70) * 32.
  for (const Case& c : cases) {
    ASSERT_EQ(GsSetVideoMode(c.width, c.height, kGsPsmct32, c.z, 1, 0, c.standard, 0, 1, 0), 0);
    EXPECT_EQ(GsVideo().framePages, c.framePages);
    EXPECT_EQ(GsVideo().zPages, c.zPages);
    EXPECT_EQ(GsVideo().zPage, c.framePages);
    EXPECT_EQ(GsVideo().firstFreeBlock, c.firstFree);
    EXPECT_EQ(GsVideo().fieldFrame, 0) << "field mode above 256 lines";
  }
}

TEST(GsSetup, MagnificationGivesTheSameDisplayWidthForEveryWidth) {
  const s32 widths[] = {256, 320, 384, 512, 640, 768};
  const s32 mags[] = {10, 8, 7, 5, 4, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(GsMagnificationForWidth(widths[i]), mags[i]);
    ASSERT_EQ(GsSetVideoMode(widths[i], 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 1, 0), 0);
    GsSetDisplay(0);
    const u64 display = gs::GsInstance().Privileged().display1;
    // The display register holds magnification, width and height each minus one. The width is 2560
    // in all six modes, even where the product differs, as in 384 * 7 = 2688.
    EXPECT_EQ((display >> 23) & 0xF, static_cast<u64>(mags[i] - 1));
    EXPECT_EQ((display >> 32) & 0xFFF, 2559u);
    EXPECT_EQ((display >> 44) & 0x7FF, 447u);
  }
}

TEST(GsSetup, DisplayRegistersOfPal) {
  ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 0), 0);
  GsSetDisplay(0);
  const gs::PrivilegedRegs& p = gs::GsInstance().Privileged();
  EXPECT_EQ(p.pmode, 0x8023u);
  EXPECT_EQ(p.smode2, 1u);
  // The buffer width is in units of 64 pixels: 512 / 64 = 8.
  EXPECT_EQ(p.dispfb1, u64{8} << 9);
  EXPECT_EQ(p.display1 & 0xFFF, 708u);
  EXPECT_EQ((p.display1 >> 12) & 0x7FF, 72u);
  // The second circuit starts one line lower than the first.
  EXPECT_EQ((p.display2 >> 12) & 0x7FF, 73u);
}

TEST(GsSetup, DrawEnvironmentPacketListsTheRegistersInOrder) {
  ASSERT_EQ(GsSetVideoMode(512, 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 1, 0), 0);
  u64 p[50];
  // One tag and 24 register writes make 25 quadwords. Write i has its value at p[2 + 2 * i] and
  // its register number at p[3 + 2 * i].
  ASSERT_EQ(GsBuildDrawEnvPacket(p, 0), 25);
  const gif::Tag tag = gif::DecodeTag(p[0], p[1]);
  EXPECT_EQ(tag.nloop, 24u);
  EXPECT_TRUE(tag.eop);
  const u8 order[24] = {gs::reg::kTexflush, gs::reg::kFrame1,     gs::reg::kFrame2,    gs::reg::kZbuf1,
                        gs::reg::kZbuf2,    gs::reg::kXyoffset1,  gs::reg::kXyoffset2, gs::reg::kScissor1,
                        gs::reg::kScissor2, gs::reg::kPrmodecont, gs::reg::kColclamp,  gs::reg::kDthe,
                        gs::reg::kTest1,    gs::reg::kTest2,      gs::reg::kDimx,      gs::reg::kFba1,
                        gs::reg::kFba2,     gs::reg::kPabe,       gs::reg::kAlpha1,    gs::reg::kAlpha2,
                        gs::reg::kTexa,     gs::reg::kScanmsk,    gs::reg::kClamp1,    gs::reg::kClamp2};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(p[3 + 2 * i], order[i]) << i;
  EXPECT_EQ(p[2 + 2 * 1], gs::MakeFrame(0, 8, 0, 0));
  EXPECT_EQ(p[2 + 2 * 3], gs::MakeZbuf(112, gs::psm::kZ32, false));
  // Coordinates have four fraction bits. The offset puts the middle of the 512 by 448 picture at
  // 0x8000, so half of each size is subtracted, times 16.
  EXPECT_EQ(p[2 + 2 * 5], gs::MakeXyoffset(0x8000 - 256 * 16, 0x8000 - 224 * 16));
  EXPECT_EQ(p[2 + 2 * 12], 0x5120Au);
  EXPECT_EQ(p[2 + 2 * 14], 0x2637405137265140ull);
}

TEST(GsSetup, FillPacketIsEightQuadwords) {
  ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 0), 0);
  u64 p[16];
  const GsRect r{10, 20, 30, 40};
  ASSERT_EQ(GsBuildFillPacket(p, 0x80112233, &r, 0, 0), 8);
  EXPECT_EQ(p[3], gs::reg::kTest1);
  EXPECT_EQ(p[2], 0x30000u);
  // The corner (10, 20) becomes 160 and 320 in sixteenths, added to the drawing offset.
  EXPECT_EQ(p[8], gs::MakeXyz(0x8000 - 256 * 16 + 160, 0x8000 - 256 * 16 + 320, 0));
  // The packet changes the test register for the fill and writes it again in its last quadword, so
  // later drawing does not keep the fill's setting.
  EXPECT_EQ(p[15], gs::reg::kTest1);
  EXPECT_EQ(p[14], 0x5005Au);
}

TEST(GsSetup, ClearFillsTheDisplayBuffer) {
  ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 1), 0);
  GsClear(0x00102030);
  u32 pixel = 0;
  GsReadback(nullptr, 0, 512, 0, 0, 0, 1, 1);  // a null destination does nothing
  alignas(16) static u32 row[512];
  // Four pixels make exactly one quadword, read far from the corner to show that the clear covers
  // more than the start of the buffer.
  GsReadback(row, 0, 512, 0, 100, 300, 4, 1);
  pixel = row[0];
  EXPECT_EQ(pixel & 0xFFFFFF, 0x102030u);
}

// A rectangle whose rows are not whole quadwords: the data arrives in order, and only the rounded
// size of the destination is touched.
TEST(GsSetup, ReadbackOfAnOddWidthKeepsThePixelsInOrder) {
  ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 1), 0);
  GsClear(0x00000000);
  // Paints three columns, each one pixel wide and five high, with values 1, 2 and 3 in every
  // channel, so a shifted row shows up as a wrong column.
  for (u32 x = 0; x < 3; ++x) {
    const GsRect r{static_cast<s32>(10 + x), 20, 1, 5};
    GsClear(0x00010101u * (x + 1), &r);
  }
  alignas(16) static u32 pixels[16 + 4];
  // The filler value shows which words the readback wrote.
  for (u32& p : pixels) p = 0xDEADBEEF;
  GsReadback(pixels, 0, 512, 0, 10, 20, 3, 5);  // 60 bytes: four quadwords
  // Pixel 4 is the second column of the second row, so it must hold 4 % 3 + 1 = 2 in each channel.
  for (u32 i = 0; i < 15; ++i) EXPECT_EQ(pixels[i] & 0xFFFFFF, 0x010101u * (i % 3 + 1)) << i;
  // Word 15 is padding within the fourth quadword and may change, so the check starts at 16.
  for (u32 i = 16; i < 20; ++i) EXPECT_EQ(pixels[i], 0xDEADBEEFu) << i;
}

}  // namespace
