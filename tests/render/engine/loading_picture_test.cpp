/*
 * Builds a one-colour 512 x 512 shape file in memory, loads it, makes it the loading picture, and
 * reads GS memory back to check both the stored texels and the frame drawn from them. The picture
 * has to be in place before drawPicture, which receives only a brightness.
 */
#include <vector>

#include "core/loading_screen.h"
#include "render/engine/loading_picture.h"
#include "scene_fixture.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace {

using LoadingPicture = SceneFixture;

u32 PixelAt(s32 x, s32 y) {
  const GsVideoState& v = GsVideo();
  // A GS page is 32 blocks, so the page number is scaled to a block address.
  return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, static_cast<u32>(v.bufferPage[0]) * 32u,
                                             static_cast<u32>(v.widthUnits), static_cast<u32>(x), static_cast<u32>(y));
}

TEST_F(LoadingPicture, UncompressedPictureIsDrawnAtEachBrightness) {
  mkdisc::Bytes rgba(512 * 512 * 4);
  for (u32 i = 0; i < 512 * 512; ++i) {
    rgba[i * 4 + 0] = 200;
    rgba[i * 4 + 1] = 100;
    rgba[i * 4 + 2] = 50;
    rgba[i * 4 + 3] = 255;
  }
  const mkdisc::Bytes file = mkdisc::WriteShape({mkdisc::MakeImage32(512, 512, rgba)});
  u8* data = static_cast<u8*>(ee::ArenaAlloc(static_cast<u32>(file.size()), 16));
  std::memcpy(data, file.data(), file.size());
  cSHAPE shape;
  ASSERT_EQ(cSHAPE::Load(&shape, data, static_cast<u32>(file.size())), 1);
  void* work = ee::ArenaAlloc(kLoadingPictureWorkSize, 64);
  ASSERT_TRUE(LoadingPictureFromShape(shape, work, kLoadingPictureWorkSize));
  alignas(16) static u32 area[512];
  GsReadback(area, kLoadingPictureBase, 512, kGsPsmct32, 0, 10, 512, 1);
  // Red is the low byte: 200, 100, 50 are 0xC8, 0x64, 0x32, hence 0x3264C8 with alpha masked off.
  EXPECT_EQ(area[10] & 0xFFFFFF, 0x3264C8u) << "picture area";
  kRenderLoadingScreenGraphics.drawPicture(128);
  const u32 full = PixelAt(100, 100);
  EXPECT_EQ(full & 0xFFFFFF, 0x3264C8u) << std::hex << full;
  kRenderLoadingScreenGraphics.drawPicture(64);
  const u32 half = PixelAt(100, 100);
  // 64 is half of the full brightness 128, so red 200 comes out as 100, give or take rounding.
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 100, 1) << std::hex << half;
  ee::ArenaFree(work);
  ee::ArenaFree(data);
}

}  // namespace
