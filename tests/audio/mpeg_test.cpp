// MPEG audio Layer II: the decoder beside libmpg123 on streams encoded by libtwolame, the frame
// header rules, and the codecs' delay skip and buffering.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>

#include "audio/engine/mpeg_codec.h"
#include "audio/engine/mpeg_decoder.h"
#include "tests/audio/audio_harness.h"
#include "tests/audio/engine_memory.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

// Music-like test material: a few partials that move, in each channel.
Pcm Material(u32 rate, u32 frames, u32 channels) {
  Pcm out(static_cast<size_t>(frames) * channels);
  for (u32 i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    for (u32 c = 0; c < channels; ++c) {
      const double f = 220.0 * (c + 1) + 50.0 * std::sin(2 * M_PI * 0.5 * t);
      const double v = 0.35 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(2 * M_PI * 3.1 * f * t) +
                       0.1 * std::sin(2 * M_PI * 1300.0 * t + c);
      out[static_cast<size_t>(i) * channels + c] = static_cast<s16>(v * 32767);
    }
  }
  return out;
}

std::vector<s16> DecodeWithMpg123(const mkdisc::Bytes& stream) {
  mpg123_init();
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  std::vector<s16> out;
  if (!mh) return out;
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_open_feed(mh);
  std::vector<unsigned char> buffer(65536);
  size_t done = 0;
  int result = mpg123_decode(mh, stream.data(), stream.size(), buffer.data(), buffer.size(), &done);
  while (true) {
    out.insert(out.end(), reinterpret_cast<s16*>(buffer.data()), reinterpret_cast<s16*>(buffer.data() + done));
    if (result == MPG123_ERR || result == MPG123_NEED_MORE) break;
    result = mpg123_decode(mh, nullptr, 0, buffer.data(), buffer.size(), &done);
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT && done == 0) break;
  }
  mpg123_delete(mh);
  return out;
}

std::vector<s16> DecodeWithEngine(const mkdisc::Bytes& stream, u32* channels) {
  std::vector<s16> out;
  QvFile file;
  if (!file.OpenMemory(stream.data(), static_cast<u32>(stream.size()))) return out;
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  if (decoder.Open(0, static_cast<u32>(stream.size())) != 0) return out;
  *channels = decoder.mChannels;
  std::vector<s16> block(2 * kMpegSamplesPerFrame);
  while (true) {
    const u32 n = decoder.GetBlock(block.data(), decoder.mBlockSize);
    out.insert(out.end(), block.begin(), block.begin() + n / 2);
    if (n < decoder.mBlockSize) break;
  }
  return out;
}

struct StreamCase {
  const char* name;
  u32 channels;
  u32 rate;
  u32 kbps;
  bool joint;
  bool protect;
};

class Layer2Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Layer2Streams, DecodeToWhatLibmpg123DecodesWithinAFewLeastSignificantBits) {
  const StreamCase c = GetParam();
  EngineMemory memory;
  ASSERT_TRUE(memory.Ready());
  const Pcm pcm = Material(c.rate, c.rate * 2, c.channels);
  const mkdisc::Bytes stream = EncodeLayer2(pcm, c.channels, c.rate, c.kbps, c.joint, c.protect);
  ASSERT_GT(stream.size(), 1000u);
  const std::vector<s16> reference = DecodeWithMpg123(stream);
  u32 channels = 0;
  const std::vector<s16> ours = DecodeWithEngine(stream, &channels);
  EXPECT_EQ(channels, c.channels);
  ASSERT_GT(reference.size(), c.rate);
  ASSERT_EQ(ours.size(), reference.size());
  double sum = 0;
  double signal = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const double d = static_cast<double>(ours[i]) - reference[i];
    sum += d * d;
    signal += static_cast<double>(reference[i]) * reference[i];
  }
  const double rms = std::sqrt(sum / ours.size());
  EXPECT_LT(rms, 3.0) << c.name;
  RecordProperty("rms_difference", std::to_string(rms));
  EXPECT_GT(std::sqrt(signal / ours.size()), 1000.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Twolame, Layer2Streams,
                         ::testing::Values(StreamCase{"mono 22050 64", 1, 22050, 64, false, false},
                                           StreamCase{"stereo 44100 128", 2, 44100, 128, false, false},
                                           StreamCase{"stereo 44100 192", 2, 44100, 192, false, false},
                                           StreamCase{"joint stereo 44100 128", 2, 44100, 128, true, false},
                                           StreamCase{"protected stereo 48000 192", 2, 48000, 192, false, true}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST(Layer2Header, RejectsBadSyncFreeFormatAndLayerOne) {
  MpegHeaderInfo info;
  const char* error = nullptr;
  EXPECT_EQ(ParseMpegHeader(0xFFE4C400u, info, &error), -1);  // sync bit 20 clear
  EXPECT_STREQ(error, "CMpegBase::ProcessHeader() : invalid hdr - returning fail");
  EXPECT_EQ(ParseMpegHeader(0xFFFD0400u, info, &error), -1);  // bit-rate index 0
  EXPECT_STREQ(error, "CMpegBase::ProcessHeader() : bad bit rate, returning fail");
  EXPECT_EQ(ParseMpegHeader(0xFFFF9400u, info, &error), -1);  // layer I
  EXPECT_STREQ(error, "CMpegBase::ProcessHeader() : can't play layer one, returning fail");
}

TEST(Layer2Header, StereoAt44100And128HasPayload413Or414AndABlockOf4608) {
  MpegHeaderInfo info;
  ASSERT_EQ(ParseMpegHeader(0xFFFD8000u, info, nullptr), 0);
  EXPECT_EQ(info.mLayer, 2u);
  EXPECT_EQ(info.mRate, 44100u);
  EXPECT_EQ(info.mBitRate, 128u);
  EXPECT_EQ(info.mPayload, 413u);
  EXPECT_EQ(info.mChannels, 2u);
  ASSERT_EQ(ParseMpegHeader(0xFFFD8200u, info, nullptr), 0);  // padding
  EXPECT_EQ(info.mPayload, 414u);
  EngineMemory memory;
  CMpegBase* base = nullptr;
  QvFile none;
  CMpegFilePlayer player(none, 0);
  base = &player;
  ASSERT_EQ(base->ProcessHeader(0xFFFD8000u), 0);
  base->ComputeTiming(4170);
  EXPECT_EQ(base->mBlockSize, 4608u);
}

TEST(Layer2Decoder, AReadEndingInsideABlockKeepsTheRestForTheNextRead) {
  EngineMemory memory;
  const mkdisc::Bytes stream = EncodeLayer2(Material(44100, 44100, 2), 2, 44100, 128);
  u32 channels = 0;
  const std::vector<s16> whole = DecodeWithEngine(stream, &channels);
  QvFile file;
  ASSERT_TRUE(file.OpenMemory(stream.data(), static_cast<u32>(stream.size())));
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  ASSERT_EQ(decoder.Open(0, static_cast<u32>(stream.size())), 0);
  std::vector<u8> pieces;
  const u32 sizes[] = {1000, 4608, 3, 777, 9216, 10};
  for (int round = 0; round < 8; ++round) {
    for (u32 size : sizes) {
      std::vector<u8> buffer(size);
      const u32 n = decoder.GetBlock(buffer.data(), size);
      pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + n);
    }
  }
  const u8* expected = reinterpret_cast<const u8*>(whole.data());
  ASSERT_LE(pieces.size(), whole.size() * 2);
  ASSERT_GT(pieces.size(), 100000u);
  EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), expected));
}

TEST(Layer2Decoder, LayerThreeFramesAreConsumedAsSilence) {
  EngineMemory memory;
  mkdisc::Bytes stream = EncodeLayer2(Material(44100, 11025, 1), 1, 44100, 128);
  // A Layer III frame of the same size (MPEG-1, 128 kbit/s, 44100, mono) in front.
  mkdisc::Bytes frame(417, 0);
  frame[0] = 0xFF;
  frame[1] = 0xFB;
  frame[2] = 0x90;
  frame[3] = 0xC0;
  stream.insert(stream.begin(), frame.begin(), frame.end());
  QvFile file;
  ASSERT_TRUE(file.OpenMemory(stream.data(), static_cast<u32>(stream.size())));
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  ASSERT_EQ(decoder.Open(0, static_cast<u32>(stream.size())), 0);
  std::vector<s16> block(kMpegSamplesPerFrame, 1234);
  EXPECT_EQ(decoder.GetBlock(block.data(), kMpegSamplesPerFrame * 2), kMpegSamplesPerFrame * 2);
  for (s16 v : block) ASSERT_EQ(v, 0);
  EXPECT_EQ(decoder.GetBlock(block.data(), kMpegSamplesPerFrame * 2), kMpegSamplesPerFrame * 2);
}

// The output block is sized by the first header: stereo frames after mono ones end the stream
// instead of writing a stereo block into a mono-sized buffer.
TEST(Layer2Decoder, AChannelCountChangeEndsTheStreamWithinTheBuffer) {
  EngineMemory memory;
  mkdisc::Bytes stream = EncodeLayer2(Material(44100, 4410, 1), 1, 44100, 128);
  const mkdisc::Bytes stereo = EncodeLayer2(Material(44100, 4410, 2), 2, 44100, 128);
  const size_t monoBytes = stream.size();
  stream.insert(stream.end(), stereo.begin(), stereo.end());
  QvFile file;
  ASSERT_TRUE(file.OpenMemory(stream.data(), static_cast<u32>(stream.size())));
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  ASSERT_EQ(decoder.Open(0, static_cast<u32>(stream.size())), 0);
  const u32 block = kMpegSamplesPerFrame * 2;
  std::vector<u8> buffer(block);
  u32 total = 0;
  for (int i = 0; i < 64; ++i) {
    const u32 n = decoder.GetBlock(buffer.data(), block);
    ASSERT_LE(n, block);
    total += n;
    if (n == 0) break;
  }
  EXPECT_GT(total, 0u);
  EXPECT_LE(total, static_cast<u32>(monoBytes / 400 + 2) * block) << "no stereo frame was decoded";
}

}  // namespace
