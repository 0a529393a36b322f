#include <gtest/gtest.h>

#include "ipu_test_support.h"
#include "tools/mkdisc/still_image/intra_coder.h"

#ifdef QZ_HAVE_LIBMPEG2
#include <cinttypes>
extern "C" {
#include <mpeg2.h>
}
#endif

namespace {

using ipu::Command;
using ipu::IpuCore;
using ipu::MakeCommand;
using ipu_test::Bytes;

constexpr int kWidth = 128, kHeight = 96;

// The control word that makes the engine decode what `coding` wrote.
u32 ControlFor(const mkdisc::IntraCoding& coding) {
  u32 c = static_cast<u32>(ipu::PictureType::kI) << ipu::ctrl::kPctShift;
  if (coding.mpeg1) return c | ipu::ctrl::kMp1;
  if (coding.intraVlcOne) c |= ipu::ctrl::kIvf;
  if (coding.alternateScan) c |= ipu::ctrl::kAs;
  if (coding.nonLinearScale) c |= ipu::ctrl::kQst;
  return c | coding.dcPrecision << ipu::ctrl::kIdpShift;
}

std::vector<u32> DecodeColumns(const mkdisc::YcbcrPicture& picture, const mkdisc::IntraCoding& coding,
                               size_t feedStep = 1u << 20, size_t drainStep = 1u << 20, Bytes* raw = nullptr) {
  const Bytes stream = mkdisc::EncodeIntraColumns(picture, coding, coding.quantiserCode);
  IpuCore core;
  core.WriteControl(ControlFor(coding));
  core.Command(MakeCommand(Command::kBclr, 0));
  core.Command(MakeCommand(Command::kIdec, coding.quantiserCode << 16));
  const Bytes out = ipu_test::RunEngine(core, stream, feedStep, drainStep);
  EXPECT_FALSE(core.Busy());
  EXPECT_FALSE(core.Control() & ipu::ctrl::kEcd);
  EXPECT_EQ(out.size(), static_cast<size_t>(picture.width) * picture.height * 4);
  if (raw) *raw = out;
  return ipu_test::ColumnMacroblocksToPicture(out, picture.width, picture.height);
}

struct CodingCase {
  const char* name;
  mkdisc::IntraCoding coding;
};

const CodingCase kCodings[] = {
    {"mpeg1 q2", {true, false, false, false, 0, 2}},
    {"mpeg1 q1", {true, false, false, false, 0, 1}},
    {"mpeg2 table one", {false, true, false, false, 0, 2}},
    {"mpeg2 alternate scan non-linear", {false, false, true, true, 0, 3}},
    {"mpeg2 everything, dc precision 2", {false, true, true, true, 2, 2}},
};

class IdecPictureTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(IdecPictureTest, DecodesTheEncodersPictureAbove40Db) {
  const std::vector<u32> source = ipu_test::SmoothPicture(kWidth, kHeight);
  const auto picture = mkdisc::RgbaToYcbcr(source.data(), kWidth, kHeight);
  const std::vector<u32> decoded = DecodeColumns(picture, GetParam().coding);
  EXPECT_GE(ipu_test::Psnr(source, decoded), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Codings, IdecPictureTest, ::testing::ValuesIn(kCodings), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(IdecStreamingTest, AnySplitOfTheInputAndOutputGivesTheSameBytes) {
  // The engine stops between any two syntax elements: feeding and draining a quadword at a time
  // must give exactly what one pass gives.
  const std::vector<u32> source = ipu_test::SmoothPicture(64, 48);
  const auto picture = mkdisc::RgbaToYcbcr(source.data(), 64, 48);
  mkdisc::IntraCoding coding;
  Bytes whole, trickled, odd;
  DecodeColumns(picture, coding, 1u << 20, 1u << 20, &whole);
  DecodeColumns(picture, coding, 1, 1, &trickled);
  DecodeColumns(picture, coding, 3, 7, &odd);
  EXPECT_EQ(whole, trickled);
  EXPECT_EQ(whole, odd);
}

TEST(IdecStreamingTest, EscapesAndLargeLevelsRoundTrip) {
  // Noise makes long runs, large levels and escapes (MPEG-1's 16-bit and MPEG-2's 12-bit forms).
  std::vector<u32> noise(64 * 32);
  u32 seed = 12345;
  for (auto& p : noise) {
    seed = seed * 1103515245u + 12345u;
    p = (seed >> 8) | 0x80000000u;
  }
  const auto picture = mkdisc::RgbaToYcbcr(noise.data(), 64, 32);
  for (const bool mpeg1 : {true, false}) {
    mkdisc::IntraCoding coding;
    coding.mpeg1 = mpeg1;
    coding.quantiserCode = 1;
    const std::vector<u32> decoded = DecodeColumns(picture, coding);
    // Colour noise loses its chroma detail to the 4:2:0 sampling; the luma must survive.
    double lumaError = 0;
    for (size_t i = 0; i < noise.size(); ++i) {
      auto luma = [](u32 p) { return 0.299 * (p & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * ((p >> 16) & 0xFF); };
      lumaError += std::fabs(luma(noise[i]) - luma(decoded[i]));
    }
    EXPECT_LT(lumaError / noise.size(), 8.0) << mpeg1;
  }
}

#ifdef QZ_HAVE_LIBMPEG2

// libmpeg2's picture (Y, Cb, Cr planes) of a whole elementary stream.
bool DecodeWithLibmpeg2(const Bytes& stream, int width, int height, mkdisc::YcbcrPicture& out) {
  mpeg2dec_t* decoder = mpeg2_init();
  if (!decoder) return false;
  const mpeg2_info_t* info = mpeg2_info(decoder);
  mpeg2_buffer(decoder, const_cast<u8*>(stream.data()), const_cast<u8*>(stream.data() + stream.size()));
  bool got = false;
  for (int guard = 0; guard < 100000; ++guard) {
    const mpeg2_state_t state = mpeg2_parse(decoder);
    if (state == STATE_BUFFER) break;
    if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) && info->display_fbuf) {
      out.width = width;
      out.height = height;
      out.y.assign(info->display_fbuf->buf[0], info->display_fbuf->buf[0] + width * height);
      out.cb.assign(info->display_fbuf->buf[1], info->display_fbuf->buf[1] + width * height / 4);
      out.cr.assign(info->display_fbuf->buf[2], info->display_fbuf->buf[2] + width * height / 4);
      got = true;
    }
  }
  mpeg2_close(decoder);
  return got;
}

class Libmpeg2AgreesTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(Libmpeg2AgreesTest, AnIndependentDecoderSeesTheSamePicture) {
  // The encoder writes the same macroblocks twice: as a playable stream for libmpeg2 and in column
  // order for IDEC. A wrong code in either table would derail one decoder and not the other.
  const std::vector<u32> source = ipu_test::SmoothPicture(kWidth, kHeight);
  auto picture = mkdisc::RgbaToYcbcr(source.data(), kWidth, kHeight);
  // Noise in the samples, growing across the picture, so that every run and level of the tables
  // and the escapes appear somewhere.
  u32 seed = 99;
  auto noisy = [&seed](u8& sample, int amplitude) {
    seed = seed * 1103515245u + 12345u;
    const int n = static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude;
    sample = static_cast<u8>(std::clamp<int>(sample + n, 0, 255));
  };
  for (int i = 0; i < kWidth * kHeight; ++i) noisy(picture.y[i], 1 + (i % kWidth) * 120 / kWidth);
  for (size_t i = 0; i < picture.cb.size(); ++i) {
    noisy(picture.cb[i], 1 + static_cast<int>(i % (kWidth / 2)) * 60 / kWidth);
    noisy(picture.cr[i], 1 + static_cast<int>(i % (kWidth / 2)) * 60 / kWidth);
  }
  const mkdisc::IntraCoding& coding = GetParam().coding;
  mkdisc::YcbcrPicture reference;
  ASSERT_TRUE(DecodeWithLibmpeg2(mkdisc::EncodeIntraStream(picture, coding, 2), kWidth, kHeight, reference));
  const std::vector<u32> decoded = DecodeColumns(picture, coding);
  double difference = 0;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int c = (y / 2) * (kWidth / 2) + x / 2;
      const u32 expected = ipu::YcbcrToRgb(reference.y[y * kWidth + x], reference.cb[c], reference.cr[c]);
      const u32 got = decoded[y * kWidth + x];
      for (int k = 0; k < 3; ++k) {
        const int d =
            std::abs(static_cast<int>((expected >> (8 * k)) & 0xFF) - static_cast<int>((got >> (8 * k)) & 0xFF));
        worst = std::max(worst, d);
        difference += d;
      }
    }
  // The two inverse transforms may round a sample differently by one.
  EXPECT_LE(worst, 6);
  EXPECT_LT(difference / (kWidth * kHeight * 3), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Codings, Libmpeg2AgreesTest, ::testing::ValuesIn(kCodings), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

#endif

}  // namespace
