// Pictures decoded through the IPU against libavcodec's decode of the same stream.
#include <gtest/gtest.h>

#include "movie/mpeg2_picture.h"
#include "tests/movie/movie_test_support.h"

namespace {

using namespace movietest;
using mkdisc::movie::EncodeOptions;

struct DecodeCase {
  // gtest appends this to the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  EncodeOptions options;
  u32 width, height;
};

// Fields not set here keep EncodeOptions' defaults, so a case differs from the plain stream just
// by what it sets afterwards.
EncodeOptions Options(int gop, int bFrames, int qscale) {
  EncodeOptions o;
  o.gop = gop;
  o.bFrames = bFrames;
  o.qscale = qscale;
  return o;
}

std::vector<DecodeCase> Cases() {
  std::vector<DecodeCase> cases;
  cases.push_back({"IPB", Options(12, 2, 3), 96, 64});
  cases.push_back({"IPOnly", Options(6, 0, 4), 80, 48});
  cases.push_back({"FineQuantiser", Options(9, 2, 1), 64, 48});
  EncodeOptions tables = Options(12, 2, 5);
  tables.intraVlc = true;
  tables.alternateScan = true;
  cases.push_back({"IntraVlcAlternateScan", tables, 96, 64});
  EncodeOptions nonLinear = Options(12, 1, 6);
  nonLinear.nonLinearQuant = true;
  cases.push_back({"NonLinearQuantiser", nonLinear, 96, 64});
  EncodeOptions dc = Options(12, 2, 3);
  // MPEG-2 codes this as the bits above eight, so 2 means 10-bit DC coefficients.
  dc.intraDcPrecision = 2;
  cases.push_back({"TenBitIntraDc", dc, 64, 64});
  EncodeOptions interlaced = Options(12, 2, 3);
  interlaced.interlaced = true;
  cases.push_back({"FieldDctAndFieldPrediction", interlaced, 96, 64});
  EncodeOptions open = Options(8, 2, 3);
  open.closedGop = false;
  cases.push_back({"OpenGroups", open, 64, 48});
  // Macroblocks are 16 samples square, so 72 by 40 is 4.5 by 2.5 of them and the picture ends
  // inside its last column and row.
  cases.push_back({"OddSize", Options(12, 2, 3), 72, 40});
  return cases;
}

class PictureDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PictureDecodeTest, MatchesTheReferenceDecodeAtFortyDecibels) {
  const DecodeCase& c = GetParam();
  constexpr u32 kPictures = 30;
  const auto coded = mkdisc::movie::EncodePictures(c.width, c.height, kPictures, MovingScene, c.options);
  const auto reference = ReferenceDecode(coded);
  // Checked first because the loop below indexes reference by our picture number.
  ASSERT_EQ(reference.size(), kPictures);

  ArenaDecoder decoder;
  std::vector<Picture> ours;
  for (const auto& b : coded) {
    ArenaPicture picture(b);
    ASSERT_TRUE(decoder.DecodePicture(picture.Data(), picture.Region(), ArenaAllocHook));
    // Null until a picture is due for display. A reference picture waits for the next one, so 30
    // pictures in give 29 out.
    if (const mpeg2::FrameStore* shown = decoder.DisplayFrame())
      ours.push_back(FromStore(*shown, decoder.StoreWidth(), c.width, c.height));
  }
  // Every picture but the last reference, which no later picture lets out.
  ASSERT_EQ(ours.size(), kPictures - 1);
  EXPECT_EQ(decoder.Stats().mErrors, 0u);
  EXPECT_EQ(decoder.Stats().mRefused, 0u);
  double worst = 99.0;
  // Both lists are in display order and start at the same picture, so equal indices match.
  for (size_t i = 0; i < ours.size(); ++i) {
    const double psnr = PicturePsnr(ours[i], reference[i]);
    worst = std::fmin(worst, psnr);
    // For 8-bit samples 40 dB is a mean squared error of about 6.5.
    EXPECT_GE(psnr, 40.0) << "picture " << i;
  }
  RecordProperty("worst_psnr", std::to_string(worst));
  // Indexed by MPEG-2's picture coding type: 1 is I, 2 is P, 3 is B.
  EXPECT_GT(decoder.Stats().mPictureTypes[1], 0u);
  EXPECT_GT(decoder.Stats().mPictureTypes[2], 0u);
  if (c.options.bFrames > 0) {
    EXPECT_GT(decoder.Stats().mPictureTypes[3], 0u);
  }
  // The stores came through ArenaAllocHook, so they go back through its counterpart.
  decoder.FreeStores(ArenaFreeHook);
}

INSTANTIATE_TEST_SUITE_P(Streams, PictureDecodeTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
