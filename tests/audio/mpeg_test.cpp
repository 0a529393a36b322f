// MPEG audio Layer II: the decoder beside libmpg123 on streams encoded by libtwolame (within the
// compliance test's full-accuracy limits), the synthesis filter beside its textbook form, the
// frame header rules, and the codecs' delay skip and buffering.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/engine/mpeg_codec.h"
#include "audio/engine/mpeg_decoder.h"
#include "audio/engine/mpeg_synthesis.h"
#include "audio/engine/mpeg_tables.h"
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
      // The base is 220 Hz in the first channel and 440 Hz in the second, swinging by 50 Hz over
      // two seconds, so swapped channels would show up in a comparison.
      const double f = 220.0 * (c + 1) + 50.0 * std::sin(2 * M_PI * 0.5 * t);
      // The amplitudes add up to 0.65, so values stay within about 21300 and the cast to 16 bits
      // can't overflow.
      const double v = 0.35 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(2 * M_PI * 3.1 * f * t) +
                       0.1 * std::sin(2 * M_PI * 1300.0 * t + c);
      out[static_cast<size_t>(i) * channels + c] = static_cast<s16>(v * 32767);
    }
  }
  return out;
}

// Feeds the whole stream in one call, then keeps calling without input to drain the decoded
// samples until the library asks for more data. Returns an empty vector when no handle can be
// made.
std::vector<s16> DecodeWithMpg123(const mkdisc::Bytes& stream) {
  mpg123_init();
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  std::vector<s16> out;
  if (!mh) return out;
  // Gapless mode would trim samples at the ends; without it the length can be compared with the
  // engine's output.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_open_feed(mh);
  std::vector<unsigned char> buffer(65536);
  size_t done = 0;
  int result = mpg123_decode(mh, stream.data(), stream.size(), buffer.data(), buffer.size(), &done);
  while (true) {
    // Appended before the result is looked at, because a call that ends in "need more" can still
    // have delivered samples.
    out.insert(out.end(), reinterpret_cast<s16*>(buffer.data()), reinterpret_cast<s16*>(buffer.data() + done));
    if (result == MPG123_ERR || result == MPG123_NEED_MORE) break;
    result = mpg123_decode(mh, nullptr, 0, buffer.data(), buffer.size(), &done);
    // Ends the loop on an unexpected result that brought no output; otherwise it could spin.
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT && done == 0) break;
  }
  mpg123_delete(mh);
  return out;
}

// Returns an empty vector when the file or the player fails to open, and then leaves *channels
// untouched, which is why callers set it to 0 first.
std::vector<s16> DecodeWithEngine(const mkdisc::Bytes& stream, u32* channels) {
  std::vector<s16> out;
  QvFile file;
  if (!file.OpenMemory(stream.data(), static_cast<u32>(stream.size()))) return out;
  CMpegFilePlayer decoder(file, 0);
  // The player goes on decoding after this Close, so it must not depend on the caller's file
  // object staying open.
  file.Close();
  if (decoder.Open(0, static_cast<u32>(stream.size())) != 0) return out;
  *channels = decoder.mChannels;
  // Sized for stereo, the larger case, so a mono stream's smaller block fits too.
  std::vector<s16> block(2 * kMpegSamplesPerFrame);
  while (true) {
    const u32 n = decoder.GetBlock(block.data(), decoder.mBlockSize);
    out.insert(out.end(), block.begin(), block.begin() + n / 2);
    // GetBlock counts bytes, hence n / 2 samples above. A short block marks the end of the stream,
    // and its samples have been kept by then.
    if (n < decoder.mBlockSize) break;
  }
  return out;
}

// One encoder setting for the parameterised test. The fields after the name go to the encoder; the
// name labels failures and, with its spaces replaced, becomes the test's name.
struct StreamCase {
  const char* name;
  u32 channels;
  u32 rate;
  u32 kbps;
  bool joint;
  bool protect;
};

class Layer2Streams : public ::testing::TestWithParam<StreamCase> {};

// The full-accuracy limits of the MPEG audio compliance test (ISO/IEC 11172-4), in 16-bit steps
// (full scale 2^15): the difference's RMS below 2^-15 / sqrt(12) of full scale, its largest
// magnitude at most 2^-14 (one step, as both sides are whole steps).
struct Difference {
  double rms = 0;
  s32 largest = 0;
};

// Indexes the reference by the length of ours, so the sizes must be checked for equality first.
// Two empty inputs give a difference of 0, which would pass the limits; callers guard against that
// with length checks.
Difference Compare(const std::vector<s16>& ours, const std::vector<s16>& reference) {
  Difference d;
  double sum = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // Widened before subtracting, since two 16-bit samples can differ by up to 65535.
    const s32 e = static_cast<s32>(ours[i]) - reference[i];
    sum += static_cast<double>(e) * e;
    d.largest = std::max(d.largest, std::abs(e));
  }
  d.rms = ours.empty() ? 0 : std::sqrt(sum / static_cast<double>(ours.size()));
  return d;
}

// One 16-bit step is 2^-15 of full scale, so the limit 2^-15 / sqrt(12) becomes 1 / sqrt(12),
// about 0.289 of a step.
const double kFullAccuracyRms = 1.0 / std::sqrt(12.0);

TEST_P(Layer2Streams, DecodeToWhatLibmpg123DecodesWithinTheComplianceTestsFullAccuracy) {
  const StreamCase c = GetParam();
  // Set up before the player is made and destroyed after it, since the player is local to
  // DecodeWithEngine.
  EngineMemory memory;
  ASSERT_TRUE(memory.Ready());
  const Pcm pcm = Material(c.rate, c.rate * 2, c.channels);
  const mkdisc::Bytes stream = EncodeLayer2(pcm, c.channels, c.rate, c.kbps, c.joint, c.protect);
  ASSERT_GT(stream.size(), 1000u);
  const std::vector<s16> reference = DecodeWithMpg123(stream);
  u32 channels = 0;
  const std::vector<s16> ours = DecodeWithEngine(stream, &channels);
  EXPECT_EQ(channels, c.channels);
  // The reference must have a real length, or an empty result on both sides would count as a
  // match.
  ASSERT_GT(reference.size(), c.rate);
  ASSERT_EQ(ours.size(), reference.size());
  const Difference d = Compare(ours, reference);
  EXPECT_LT(d.rms, kFullAccuracyRms) << c.name;
  EXPECT_LE(d.largest, 1) << c.name;
  RecordProperty("rms_difference", std::to_string(d.rms));
  double signal = 0;
  for (s16 v : reference) signal += static_cast<double>(v) * v;
  // Guards against two silent outputs agreeing. The test material has an RMS of about 9600, far
  // above this floor.
  EXPECT_GT(std::sqrt(signal / reference.size()), 1000.0) << c.name;
}

// The compliance test's own material: a sine sweep from 20 Hz to 10 kHz at -20 dB of full scale.
TEST(Layer2Decoder, ASineSweepAtMinus20DecibelsMeetsFullAccuracyAgainstLibmpg123) {
  EngineMemory memory;
  ASSERT_TRUE(memory.Ready());
  const u32 rate = 44100;
  const u32 frames = rate * 4;
  Pcm pcm(2 * static_cast<size_t>(frames));
  double phase = 0;
  for (u32 i = 0; i < frames; ++i) {
    // The exponent runs from 0 to 1 over the four seconds, so the frequency rises evenly in
    // octaves: 20 x 500^0 = 20 Hz up to 20 x 500^1 = 10 kHz.
    const double f = 20.0 * std::pow(500.0, static_cast<double>(i) / frames);
    // The phase is summed step by step, because sin(2 pi f t) with a changing f would not sound at
    // frequency f.
    phase += 2 * M_PI * f / rate;
    const s16 v = static_cast<s16>(std::lrint(0.1 * 32767 * std::sin(phase)));
    pcm[2 * i] = v;
    // The right side is the inverted left, so a decoder that mixed the channels together would
    // give silence and fail.
    pcm[2 * i + 1] = static_cast<s16>(-v);
  }
  const mkdisc::Bytes stream = EncodeLayer2(pcm, 2, rate, 256);
  const std::vector<s16> reference = DecodeWithMpg123(stream);
  u32 channels = 0;
  const std::vector<s16> ours = DecodeWithEngine(stream, &channels);
  ASSERT_EQ(ours.size(), reference.size());
  ASSERT_GT(ours.size(), static_cast<size_t>(frames));
  const Difference d = Compare(ours, reference);
  EXPECT_LT(d.rms, kFullAccuracyRms);
  EXPECT_LE(d.largest, 1);
  RecordProperty("rms_difference", std::to_string(d.rms));
}

INSTANTIATE_TEST_SUITE_P(Twolame, Layer2Streams,
                         ::testing::Values(StreamCase{"mono 22050 64", 1, 22050, 64, false, false},
                                           StreamCase{"stereo 44100 128", 2, 44100, 128, false, false},
                                           StreamCase{"stereo 44100 192", 2, 44100, 192, false, false},
                                           StreamCase{"joint stereo 44100 128", 2, 44100, 128, true, false},
                                           StreamCase{"protected stereo 48000 192", 2, 48000, 192, false, true}),
                         [](const auto& info) {
                           // gtest accepts just letters, digits and underscores in a parameter
                           // name, so the spaces have to go.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// The textbook filter (ISO/IEC 11172-3 figure A.2) in double precision, one set of 32 sub-band
// samples at a time.
struct TextbookSynthesis {
  // The filter's memory: 16 sets of 64 values, the newest first. It starts at zero, like the
  // history given to the engine's filter.
  std::vector<double> v = std::vector<double>(1024, 0.0);
  void Run(const double* samples, double* out) {
    // Moves the older sets up by 64 places. Source and target overlap with the target later, so
    // the copy has to run from the back.
    std::copy_backward(v.begin(), v.end() - 64, v.end());
    for (int i = 0; i < 64; ++i) {
      double sum = 0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * samples[k];
      v[static_cast<size_t>(i)] = sum;
    }
    // The window comes from the engine's own table, so this comparison covers the arithmetic
    // around the table and not its values.
    const f32* d = mpeg::SynthesisWindow();
    for (int j = 0; j < 32; ++j) {
      double sum = 0;
      for (int i = 0; i < 8; ++i) {
        // The standard's intermediate vector U is folded into the two indices: for i = 1 and j = 0
        // the terms are v[128] x d[64] and v[224] x d[96].
        sum += v[static_cast<size_t>(128 * i + j)] * d[64 * i + j];
        sum += v[static_cast<size_t>(128 * i + 96 + j)] * d[64 * i + 32 + j];
      }
      out[j] = sum;
    }
  }
};

TEST(Layer2Synthesis, MatchesTheTextbookFilterWithinFullAccuracyOverFramesOfEveryKind) {
  struct Case {
    const char* name;
    u32 channels;
    double amplitude;
    u32 bands;  // sub-bands that carry samples
  };
  const Case cases[] = {{"mono, all bands", 1, 0.04, 32},
                        {"stereo, all bands", 2, 0.04, 32},
                        {"stereo, low bands loud", 2, 0.3, 4},
                        {"stereo, clipping", 2, 2.0, 8}};
  for (const Case& c : cases) {
    // Restarted for each case, so the samples are the same on every run.
    u32 seed = 12345;
    auto random = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits are scaled to the range from -1 up to but not including 1; a value of
      // 2^23, for example, gives 0.
      return static_cast<double>(seed >> 8) / (1 << 24) * 2.0 - 1.0;
    };
    // History and ring position are made once per case, outside the frame loop, because the filter
    // carries its state from one frame to the next.
    std::vector<f32> history(2 * mpeg::kHistoryValues, 0.0f);
    f32* const channels[2] = {history.data(), history.data() + mpeg::kHistoryValues};
    u32 ring = 0;
    TextbookSynthesis textbook[2];
    std::vector<s16> ours;
    std::vector<s16> reference;
    for (int frame = 0; frame < 6; ++frame) {
      mpeg::FrameSamples samples{};
      std::vector<double> exact(static_cast<size_t>(mpeg::kSlotsPerFrame) * 32 * c.channels);
      for (u32 slot = 0; slot < mpeg::kSlotsPerFrame; ++slot)
        for (u32 ch = 0; ch < c.channels; ++ch) {
          double in[32] = {};
          for (u32 sb = 0; sb < c.bands; ++sb) {
            // Rounded to single precision before the textbook filter sees it, so both filters get
            // identical input and differ by their arithmetic alone.
            in[sb] = static_cast<f32>(c.amplitude * random());
            samples.At(ch, slot, sb) = static_cast<f32>(in[sb]);
          }
          double out[32];
          textbook[ch].Run(in, out);
          for (u32 j = 0; j < 32; ++j) {
            // Clamped before rounding, so the loud case saturates at the 16-bit limits instead of
            // wrapping in the cast.
            const double scaled = std::clamp(out[j] * 32768.0, -32768.0, 32767.0);
            reference.push_back(static_cast<s16>(std::lrint(scaled)));
            exact[(slot * 32 + j) * c.channels + ch] = scaled;
          }
        }
      std::vector<s16> block(static_cast<size_t>(mpeg::kSlotsPerFrame) * 32 * c.channels);
      mpeg::SynthesiseFrame(samples, c.channels, channels, ring, block.data());
      ours.insert(ours.end(), block.begin(), block.end());
    }
    // The reference was stored slot by slot and channel by channel; interleave it like the output.
    std::vector<s16> interleaved(reference.size());
    // Walks the reference in the order it was pushed, so the loops must nest as frame, slot,
    // channel, sample. In stereo, value 98 (slot 1, channel 1, sample 2) goes to (1 x 32 + 2) x 2
    // + 1 = 69.
    size_t at = 0;
    for (size_t frame = 0; frame < 6; ++frame)
      for (u32 slot = 0; slot < mpeg::kSlotsPerFrame; ++slot)
        for (u32 ch = 0; ch < c.channels; ++ch)
          for (u32 j = 0; j < 32; ++j)
            interleaved[((frame * mpeg::kSlotsPerFrame + slot) * 32 + j) * c.channels + ch] = reference[at++];
    ASSERT_EQ(ours.size(), interleaved.size()) << c.name;
    const Difference d = Compare(ours, interleaved);
    EXPECT_LT(d.rms, kFullAccuracyRms) << c.name;
    EXPECT_LE(d.largest, 1) << c.name;
    double signal = 0;
    for (s16 v : interleaved) signal += static_cast<double>(v) * v;
    EXPECT_GT(std::sqrt(signal / interleaved.size()), 300.0) << c.name;
  }
}

// Without an output the filter still runs, so the next frame's samples are the same.
TEST(Layer2Synthesis, AFrameWithoutOutputStillAdvancesTheHistory) {
  // The values depend on the frame number, so the two frames differ, and both runs get the same
  // input.
  auto fill = [](mpeg::FrameSamples& s, int frame) {
    for (u32 slot = 0; slot < mpeg::kSlotsPerFrame; ++slot)
      for (u32 sb = 0; sb < 32; ++sb) s.At(0, slot, sb) = 0.01f * static_cast<f32>((slot * 7 + sb * 3 + frame) % 11);
  };
  std::vector<s16> results[2];
  for (int run = 0; run < 2; ++run) {
    std::vector<f32> history(2 * mpeg::kHistoryValues, 0.0f);
    f32* const channels[2] = {history.data(), history.data() + mpeg::kHistoryValues};
    u32 ring = 0;
    std::vector<s16> block(mpeg::kSlotsPerFrame * 32);
    mpeg::FrameSamples samples{};
    fill(samples, 0);
    // Run 0 asks for the first frame's output and run 1 passes null. The second frame then
    // overwrites the block, so the results compare that frame alone.
    mpeg::SynthesiseFrame(samples, 1, channels, ring, run == 0 ? block.data() : nullptr);
    fill(samples, 1);
    mpeg::SynthesiseFrame(samples, 1, channels, ring, block.data());
    results[run] = block;
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(Layer2Header, RejectsBadSyncFreeFormatAndLayerOne) {
  MpegHeaderInfo info;
  // The return value is -1 for all three headers; the message tells which check refused it.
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
  // 144 x 128000 / 44100 = 417.96, cut to 417 bytes; less the 4-byte header that leaves 413. The
  // padding bit adds one byte.
  EXPECT_EQ(info.mPayload, 413u);
  EXPECT_EQ(info.mChannels, 2u);
  ASSERT_EQ(ParseMpegHeader(0xFFFD8200u, info, nullptr), 0);  // padding
  EXPECT_EQ(info.mPayload, 414u);
  EngineMemory memory;
  CMpegBase* base = nullptr;
  QvFile none;
  // The player is never opened, as the header and timing steps used here need no stream.
  CMpegFilePlayer player(none, 0);
  base = &player;
  ASSERT_EQ(base->ProcessHeader(0xFFFD8000u), 0);
  base->ComputeTiming(4170);
  // 1152 samples x 2 channels x 2 bytes = 4608.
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
  // Sizes below, equal to and twice the 4608-byte block. The odd ones, 3 and 777, also split a
  // 16-bit sample between two reads.
  const u32 sizes[] = {1000, 4608, 3, 777, 9216, 10};
  for (int round = 0; round < 8; ++round) {
    for (u32 size : sizes) {
      std::vector<u8> buffer(size);
      const u32 n = decoder.GetBlock(buffer.data(), size);
      pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + n);
    }
  }
  // Compared as bytes, because the pieces don't begin on sample boundaries.
  const u8* expected = reinterpret_cast<const u8*>(whole.data());
  ASSERT_LE(pieces.size(), whole.size() * 2);
  // Eight rounds of 15614 bytes ask for 124912, less than the one second of stereo holds, so the
  // reads stay inside the stream.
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
  // The Layer III frame comes first, so its mono header is the one Open meets and the block is
  // 1152 x 2 = 2304 bytes.
  stream.insert(stream.begin(), frame.begin(), frame.end());
  QvFile file;
  ASSERT_TRUE(file.OpenMemory(stream.data(), static_cast<u32>(stream.size())));
  CMpegFilePlayer decoder(file, 0);
  file.Close();
  ASSERT_EQ(decoder.Open(0, static_cast<u32>(stream.size())), 0);
  // Filled with a non-zero value, so the zeros checked below must have been written by the
  // decoder.
  std::vector<s16> block(kMpegSamplesPerFrame, 1234);
  EXPECT_EQ(decoder.GetBlock(block.data(), kMpegSamplesPerFrame * 2), kMpegSamplesPerFrame * 2);
  for (s16 v : block) ASSERT_EQ(v, 0);
  // A full block here shows that decoding goes on with the Layer II frame behind the skipped one.
  EXPECT_EQ(decoder.GetBlock(block.data(), kMpegSamplesPerFrame * 2), kMpegSamplesPerFrame * 2);
}

// The output block is sized by the first header: stereo frames after mono ones end the stream
// instead of writing a stereo block into a mono-sized buffer.
TEST(Layer2Decoder, AChannelCountChangeEndsTheStreamWithinTheBuffer) {
  EngineMemory memory;
  mkdisc::Bytes stream = EncodeLayer2(Material(44100, 4410, 1), 1, 44100, 128);
  const mkdisc::Bytes stereo = EncodeLayer2(Material(44100, 4410, 2), 2, 44100, 128);
  // Taken before the stereo part is appended, as the bound at the end counts mono frames.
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
  // The limit of 64 reads keeps the test finite even if the decoder never reports the end.
  for (int i = 0; i < 64; ++i) {
    const u32 n = decoder.GetBlock(buffer.data(), block);
    ASSERT_LE(n, block);
    total += n;
    if (n == 0) break;
  }
  EXPECT_GT(total, 0u);
  // A mono frame here takes 417 or 418 bytes and gives one block. Dividing by 400 and adding 2
  // leaves some slack: 1668 bytes, four frames, allow 6 blocks.
  EXPECT_LE(total, static_cast<u32>(monoBytes / 400 + 2) * block) << "no stereo frame was decoded";
}

}  // namespace
