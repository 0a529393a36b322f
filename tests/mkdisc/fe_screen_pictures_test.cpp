// The menu screens' pictures: every name a screen's table asks for is written once, and each reads
// back through the program's shape reader as a picture with something to see.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "frontend/fe_picture_names.h"
#include "render/engine/shape.h"
#include "tools/mkdisc/frontend/fe_textures.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace {

namespace fp = fe_pictures;

// Collects the path of each sample texture. The insert reports false for a path already in the
// set, which fails the calling test but still lets it finish with the full set.
std::set<std::string> WrittenNames() {
  std::set<std::string> names;
  for (const mkdisc::SampleFETexture& t : mkdisc::SampleFETextures()) {
    EXPECT_TRUE(names.insert(t.path).second) << "written twice: " << t.path;
  }
  return names;
}

TEST(SampleMenuPictures, EveryTableNameIsWritten) {
  const std::set<std::string> names = WrittenNames();
  // The names are built here the way the tables are meant to be combined, with folder, prefix and
  // number, so a change to a naming pattern must be made here as well.
  std::vector<std::string> wanted;
  for (int c = 0; c < fp::kCircuits; ++c) {
    wanted.push_back(fp::kTrackMaps[c]);
    wanted.push_back(std::string(fp::kCountryBannerFolder) + fp::kCountryBanners[c]);
    // Info pictures are numbered from 0 without padding, unlike the hint frames below, which run
    // from 1 to kHintFrames with two digits: frame 1 ends in 01.
    for (int i = 0; i < fp::kCircuitInfoPictures; ++i)
      wanted.push_back(std::string(fp::kTrackInfoPrefixes[c]) + "_" + std::to_string(i));
  }
  for (const char* team : fp::kCardTeamPictures) wanted.push_back(std::string(fp::kCardFolder) + team);
  for (const char* type : fp::kCardTypePictures) wanted.push_back(std::string(fp::kCardFolder) + type);
  for (const char* border : fp::kCardBorderPictures) wanted.push_back(std::string(fp::kCardFolder) + border);
  for (const char* one : {fp::kTrackLock, fp::kCardGoldBar, fp::kCardArt, fp::kAudioSegment, fp::kAudioSegmentFrame,
                          fp::kPad, fp::kSmallWheel, fp::kWheel, fp::kPedalBar, fp::kWheelCentre, fp::kWheelLeft,
                          fp::kWheelRight, fp::kDisplayAdjust, fp::kDisplayPosition})
    wanted.push_back(one);
  wanted.push_back(std::string(fp::kCardFolder) + fp::kCardBack);
  for (const char* b : fp::kShoulderButtons) wanted.push_back(b);
  for (const char* icon : fp::kHintIcons)
    for (int f = 1; f <= fp::kHintFrames; ++f) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%02d", icon, f);
      wanted.push_back(name);
    }
  // The tables hold bare names while the written paths carry the extension, so it is added before
  // the lookup. The check runs one way: a written picture that no table asks for still passes.
  for (const std::string& w : wanted) EXPECT_TRUE(names.count(w + ".ssh")) << w;
}

TEST(SampleMenuPictures, EachReadsBackAsAVisiblePicture) {
  for (const mkdisc::SampleFETexture& t : mkdisc::SampleFETextures()) {
    SCOPED_TRACE(t.path);
    const mkdisc::Bytes file = mkdisc::WriteShape({t.image});
    cSHAPE shape;
    ASSERT_EQ(cSHAPE::Load(&shape, file.data(), static_cast<u32>(file.size())), 1);
    ASSERT_EQ(shape.mImageCount, 1);
    const cSHAPE::Slot& s = shape.mSlots[0];
    EXPECT_EQ(s.mImage.mWidth, t.image.width);
    EXPECT_EQ(s.mImage.mHeight, t.image.height);
    // Only 32-bit pictures keep an alpha byte in each pixel. For other types the test ends at the
    // image count and size.
    if (t.image.type != shape_type::k32Bit) continue;
    size_t seen = 0;
    const u8* p = s.mpLevels[0];
    // Counts the pixels whose fourth byte, the alpha, is not zero. A fully transparent picture
    // would load correctly and still fail here.
    for (size_t i = 0; i < static_cast<size_t>(t.image.width) * t.image.height; ++i) seen += p[i * 4 + 3] != 0;
    EXPECT_GT(seen, 0u);
  }
}

// The map names its circuit in light text on the dark strip's left part.
TEST(SampleMenuPictures, TheCircuitMapCarriesItsName) {
  for (const mkdisc::SampleFETexture& t : mkdisc::SampleFETextures()) {
    if (t.path != std::string(fp::kTrackMaps[14]) + ".ssh") continue;
    const mkdisc::ShapeImage& im = t.image;
    size_t light = 0;
    // Only the left half of each row is scanned, and only the first byte of each four-byte pixel
    // is compared with 200, which is enough for light text on a dark ground.
    for (u32 y = 0; y < im.height; ++y)
      for (u32 x = 0; x < im.width / 2; ++x) light += im.levels[0][(static_cast<size_t>(y) * im.width + x) * 4] > 200;
    EXPECT_GT(light, 100u);
    return;
  }
  // Reached only when no texture has the map's path, so a renamed map cannot make the test pass
  // without checking anything.
  FAIL() << "no map";
}

}  // namespace
