// The engine's output end to end: samples played through the real engine, mixed, sent through the
// SPU2 output and rendered by the sound chip.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/engine/sound_core.h"
#include "audio/mixer/sound_object.h"
#include "platform/spu2/chip.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

constexpr double kPi = 3.14159265358979323846;

// A category "TEST" in "SND/" with one bank of the given samples and one sound per sample.
void AddTestCategory(AudioHarness& h, const std::vector<BankSample>& samples, u16 soundFlags, u32 durationMs,
                     u16 groupWord = 0) {
  SoundMapDesc map;
  map.groupWord = groupWord;
  for (u32 i = 0; i < samples.size(); ++i) {
    SoundDesc s;
    // Sound and sample numbers both start at 1, so event 1 plays the first sample given.
    s.id = i + 1;
    s.flags = soundFlags;
    s.priority = 50;
    ElementDesc e;
    // Far beyond the positions used by the tests, whose largest coordinate is 85, so distance
    // alone doesn't put a sound out of range.
    e.maxDistance = 1000.0f;
    SampleDesc sample;
    sample.sample = i + 1;
    sample.duration = durationMs;
    e.samples.push_back(sample);
    s.elements.push_back(e);
    map.sounds.push_back(s);
  }
  // The three file names are built from the "SND/" and "TEST" that the tests pass to
  // RegisterCategory; change them together.
  h.AddFile(std::string(kPrefix) + "SND/TESTBank.Map", WriteBankMap({{"TEST", qvmap::kBankFileMapped}}));
  h.AddFile(std::string(kPrefix) + "SND/TESTsfx.Map", WriteSoundMap(map));
  h.AddFile(std::string(kPrefix) + "SND/TESTHD.sdt", WriteStaticBank(samples));
}

// Looks at both channels, as i / 2 turns a sample index into a frame. Silent output gives the
// total frame count, which callers can tell from a real start.
u32 FirstNonZeroFrame(const std::vector<s16>& out) {
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] != 0) return static_cast<u32>(i / 2);
  return static_cast<u32>(out.size() / 2);
}

TEST(AudioOutput, SineOnSoftwareVoiceIsSilentFor30BlocksThenAThousandHertzAtTheGainLawsLevel) {
  AudioHarness h;
  constexpr double kAmplitude = 0.5;
  // One second holds exactly 1000 periods, so the loop joins without a jump that would disturb the
  // frequency and level.
  AddTestCategory(h, {PcmSample("sine", 44100, SineTone(1000, 44100, 44100, kAmplitude))},
                  qvmap::kSoundLooping | qvmap::kSoundNonPositional, 1000);
  ASSERT_TRUE(h.Start());
  u32 category = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("SND/", "TEST", &category));
  ASSERT_NE(category, 0u);
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  ASSERT_NE(handle, 0u);
  h.Run(150);  // 3 s
  EXPECT_GE(FirstNonZeroFrame(h.Output()), kSilentStart);
  // The third second is measured, well after the silent start and the fade-in.
  const std::vector<double> left = h.Channel(0, 96000, 48000);
  const std::vector<double> right = h.Channel(1, 96000, 48000);
  EXPECT_NEAR(DominantFrequency(left, 48000, 200), 1000.0, 1.0);
  // Volume 1 on a 2D voice: gain 255 of 256, then the chip's input (32766/32768) and master
  // (16383/16384) volumes.
  const double expected = kAmplitude * 32767 / std::sqrt(2.0) * 255.0 / 256.0 * 32766.0 / 32768.0 * 16383.0 / 16384.0;
  // The product comes to about 11538, so the tolerance is roughly 115 steps either way.
  EXPECT_NEAR(Rms(left), expected, expected * 0.01);
  EXPECT_NEAR(Rms(right), expected, expected * 0.01);
}

TEST(AudioOutput, TwoRunsGiveTheSameOutput) {
  // The harness lives inside the lambda, so the second run starts after the first is torn down;
  // state left behind would change its output.
  auto run = [] {
    AudioHarness h;
    AddTestCategory(h,
                    {PcmSample("tone", 22050, HarmonicTone(441, 22050, 22050, {1, 0.5, 0.25}, 0.6)),
                     PcmSample("burst", 22050, NoiseBurst(22050, 8000, 3, 0.8))},
                    0, 1000);
    EXPECT_TRUE(h.Start());
    u32 category = 0;
    h.Body()->RegisterCategory("SND/", "TEST", &category);
    h.Run(100, [&](u32 tick) {
      // Events fall on ticks 0, 17, 34, 51, 68 and 85 and alternate between sounds 1 and 2, moving
      // along x as they go.
      if (tick % 17 == 0) h.Body()->PlayEvent(0, QvAudioEvent(category, 1 + tick % 2, {static_cast<f32>(tick), 0, 5}));
    });
    return h.Output();
  };
  const std::vector<s16> first = run();
  const std::vector<s16> second = run();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second);
  // Two silent runs would also be equal, so the output must contain a non-zero sample.
  EXPECT_LT(FirstNonZeroFrame(first), first.size() / 2);
}

}  // namespace

namespace {

TEST(AudioOutput, AnAdpcmSampleOnAHardwareVoicePlaysAtItsPitchAndEndsThere) {
  AudioHarness h;
  // 0.25 s of a 1 kHz tone at 44100 Hz, one-shot: the chip plays it at pitch 3763 (44097 Hz).
  AddTestCategory(h, {AdpcmSample("beep", 44100, SineTone(1000, 44100, 11025, 0.5), false)}, qvmap::kSoundNonPositional,
                  250);
  ASSERT_TRUE(h.Start());
  u32 category = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("SND/", "TEST", &category));
  h.Run(20);  // past the master volume's delay
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  ASSERT_NE(handle, 0u);
  // Updates the sounds without rendering, so the voice is assigned but the measurement can start
  // at the sample's beginning.
  h.UpdateSounds();
  CAudioPlaceHolder* p = h.Body()->mpPlaceHolderList->Resolve(handle);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->mSampleHandle, 0u);
  // The same index selects the engine's channel and the chip's voice, so the pitch can be read
  // from the chip directly.
  const u32 voice = HandleIndex(p->mSampleHandle);
  CChannel* hardware = gpSoundI->GetChannel(static_cast<s32>(voice));
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(hardware->IsHardware(), 1);
  // 44100 / 48000 x 4096 = 3763.2, cut to 3763; back again, 3763 x 48000 / 4096 = 44097.66 Hz, the
  // rate used for the expected tone below.
  EXPECT_EQ(spu2::Voice(static_cast<int>(voice)).pitch, 3763);
  const size_t start = h.Output().size() / 2;
  // 9600 frames are 0.2 s, short of the sample's 0.25 s, so the voice must still be playing. The
  // 8000 frames measured start 1000 in and end before this render does.
  h.Render(9600);
  EXPECT_EQ(hardware->IsPlaying(), 1);
  const std::vector<double> tone = h.Channel(0, static_cast<u32>(start) + 1000, 8000);
  EXPECT_NEAR(DominantFrequency(tone, 48000, 200), 1000.0 * 44097.65625 / 44100.0, 1.0);
  h.Render(4800);  // past the end of the sample (0.25 s)
  EXPECT_EQ(hardware->IsPlaying(), 0);
  // The render now reaches 0.3 s, so the last 1000 frames lie well past the sample's end at about
  // frame 12000.
  const std::vector<double> after = h.Channel(0, static_cast<u32>(h.Output().size() / 2) - 1000, 1000);
  EXPECT_LT(Rms(after), 1.0);
}

}  // namespace
