// The SPU2 stand-in: ADPCM decoding, pitch, loop flags, the envelope and volumes of the voices,
// and the sound driver's protocol and output stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/iop/iop.h"
#include "platform/sif/sif_cmd.h"
#include "platform/spu2/chip.h"
#include "platform/spu2/libsdr.h"
#include "platform/spu2/spu_iop.h"
#include "tools/mkdisc/audio/audio_writers.h"

namespace {

using mkdisc::audio::EncodeAdpcm;
using mkdisc::audio::SineTone;

constexpr u32 kSample = 0x10000;
// Holds the silent block the fixture writes, to which finished one-shots are sent.
constexpr u32 kParking = 0x5000;

// Starts each test from a reset chip with a silent block at kParking and an open master volume on
// core 1, without which nothing would be heard in the rendered output.
struct ChipFixture : ::testing::Test {
  void SetUp() override {
    iop::ResetForTest();
    spu2::ChipReset();
    // One ADPCM block is 16 bytes: a header byte, the flags and 14 bytes of sample data, all zero
    // here. With start, repeat and end set together the block loops onto itself, so a voice that
    // arrives stays there in silence.
    const u8 silent[16] = {0, spu2::kLoopStart | spu2::kLoopRepeat | spu2::kLoopEnd};
    spu2::WriteSoundMemory(kParking, silent, 16);
    spu2::SetCoreVolume(1, spu2::CoreVolume::kMaster, 0x3FFF, 0x3FFF);
  }
  // Writes the sample and sets up the voice but does not key it on, so the caller must call KeyOn
  // afterwards. The loop address is kParking, where a one-shot goes at its end; a looped sample
  // carries its own loop flags and stays within itself. The envelope settings give a quick attack,
  // a sustain at full level and a release of shift 5, numbers the key-off test depends on.
  void Load(const mkdisc::Bytes& blocks, int voice = 0, u16 pitch = spu2::kPitchUnity) {
    spu2::WriteSoundMemory(kSample, blocks.data(), static_cast<u32>(blocks.size()));
    spu2::SetVoiceStartAddress(voice, kSample);
    spu2::SetVoiceLoopAddress(voice, kParking);
    spu2::SetVoiceAdsr(voice, 0x000F, 0x0005);
    spu2::SetVoiceVolume(voice, 0x3FFF, 0x3FFF);
    spu2::SetVoicePitch(voice, pitch);
  }
  // Returns interleaved left and right samples. The voices carry on from where the previous call
  // stopped, so successive calls form one continuous output.
  std::vector<s16> Render(u32 frames) {
    std::vector<s16> out(2 * frames);
    spu2::Render(nullptr, out.data(), frames);
    return out;
  }
};

// Looks at the left channel alone, stepping two samples at a time. `from` is an index into the
// samples and must be even: 200 means frame 100. Zero counts as positive, so a run of silence adds
// no crossings.
int ZeroCrossings(const std::vector<s16>& stereo, size_t from) {
  int n = 0;
  for (size_t i = from + 2; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++n;
  return n;
}

TEST_F(ChipFixture, AdpcmRoundTripsThroughTheEncoderCloseToTheInput) {
  const mkdisc::audio::Pcm tone = SineTone(440, 48000, 4800, 0.5);
  const mkdisc::audio::Pcm back = mkdisc::audio::DecodeAdpcm(EncodeAdpcm(tone, false));
  // Blocks hold 28 samples, so 4800 of them need 172 blocks, which decode to 4816. The comparison
  // therefore stops at the length of the input.
  ASSERT_GE(back.size(), tone.size());
  double error = 0, signal = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    error += std::pow(back[i] - tone[i], 2);
    signal += std::pow(tone[i], 2);
  }
  // 30 dB means that the error has less than a thousandth of the signal's energy.
  EXPECT_GT(10 * std::log10(signal / error), 30.0);
}

TEST_F(ChipFixture, PitchUnityPlaysOneSamplePerFrameAndHalfPitchEachSampleTwice) {
  Load(EncodeAdpcm(SineTone(1000, 48000, 48000, 0.5), false));
  spu2::KeyOn(0);
  // 24000 frames from frame 100 on: half a second of the tone, 1000 crossings.
  std::vector<s16> out = Render(24100);
  EXPECT_NEAR(ZeroCrossings(out, 200), 1000, 1);
  Load(EncodeAdpcm(SineTone(1000, 48000, 48000, 0.5), false), 0, spu2::kPitchUnity / 2);
  spu2::KeyOn(0);
  // At half pitch the same frames hold a quarter second of it.
  const std::vector<s16> half = Render(24100);
  EXPECT_NEAR(ZeroCrossings(half, 200), 500, 1);
}

TEST_F(ChipFixture, AOneShotEndsOnItsLoopAddressAndALoopKeepsPlaying) {
  // 2800 samples fill 100 blocks and last 2800 frames at unity pitch. After 1000 frames the voice
  // is still inside the sample; after 4000 it has run past the end.
  Load(EncodeAdpcm(SineTone(1000, 48000, 2800, 0.5), false));
  spu2::KeyOn(0);
  Render(1000);
  EXPECT_GE(spu2::VoiceNextAddress(0), kSample);
  Render(3000);
  // The next address alone would not show the end, since the parking block loops; the end flag and
  // the envelope phase have to agree that the voice is finished.
  EXPECT_EQ(spu2::VoiceNextAddress(0), kParking);
  EXPECT_TRUE(spu2::Voice(0).endFlag);
  EXPECT_EQ(spu2::Voice(0).phase, spu2::EnvelopePhase::kOff);
  const std::vector<s16> quiet = Render(500);
  for (s16 v : quiet) ASSERT_EQ(v, 0);
  Load(EncodeAdpcm(SineTone(1000, 48000, 2800, 0.5), true));
  spu2::KeyOn(0);
  // About seven rounds of the 2800 samples. The loop address set in Load was kParking, so staying
  // at or above kSample shows that the sample's own loop start took over.
  Render(20000);
  EXPECT_GE(spu2::VoiceNextAddress(0), kSample);
  EXPECT_NE(spu2::Voice(0).phase, spu2::EnvelopePhase::kOff);
}

TEST_F(ChipFixture, KeyOffReleasesTheEnvelopeToSilence) {
  Load(EncodeAdpcm(SineTone(500, 48000, 48000, 0.5), true));
  spu2::KeyOn(0);
  Render(100);
  EXPECT_EQ(spu2::Voice(0).envelope, spu2::kMaxEnvelope);
  EXPECT_EQ(spu2::Voice(0).phase, spu2::EnvelopePhase::kSustain);
  spu2::KeyOff(0);
  // Ten frames lower the envelope by about 5120, roughly a sixth of its range, so the voice is
  // caught in the middle of its release.
  Render(10);
  EXPECT_EQ(spu2::Voice(0).phase, spu2::EnvelopePhase::kRelease);
  EXPECT_LT(spu2::Voice(0).envelope, spu2::kMaxEnvelope);
  Render(200);  // release shift 5: 512 per frame, about 64 frames
  EXPECT_EQ(spu2::Voice(0).envelope, 0);
  EXPECT_EQ(spu2::Voice(0).phase, spu2::EnvelopePhase::kOff);
}

TEST_F(ChipFixture, VolumesAboveTheChipsRangeClampInsteadOfWrapping) {
  // Both values are too large for a signed 16-bit volume. Wrapped, they would turn negative;
  // instead they stop at the maximum, and the negative value below stops at 0.
  spu2::SetVoiceVolume(3, 32768, 40000);
  EXPECT_EQ(spu2::Voice(3).volumeLeft, spu2::kMaxVoiceVolume);
  EXPECT_EQ(spu2::Voice(3).volumeRight, spu2::kMaxVoiceVolume);
  spu2::SetVoiceVolume(3, -5, 100);
  EXPECT_EQ(spu2::Voice(3).volumeLeft, 0);
  spu2::SetCoreVolume(0, spu2::CoreVolume::kMaster, 70000, 0x3000);
  EXPECT_EQ(spu2::GetCoreVolume(0, spu2::CoreVolume::kMaster, 0), spu2::kMaxVoiceVolume);
}

// Voices with different pitches, a one-shot that ends and a voice keyed off part way: the state
// each voice carries from frame to frame is the same however the frames are split into calls.
TEST_F(ChipFixture, AMixRenderedInOneCallEqualsOneRenderedAFrameAtATime) {
  const mkdisc::Bytes looped = EncodeAdpcm(SineTone(700, 48000, 9000, 0.4), true);
  const mkdisc::Bytes once = EncodeAdpcm(SineTone(300, 48000, 1500, 0.6), false);
  // Well behind the looped sample: 9000 samples take about 322 blocks, some 5 KB, so the two do
  // not overlap.
  constexpr u32 kOnce = kSample + 0x40000;
  constexpr u32 kFrames = 3000;
  // Brings the chip to the same state before each of the two renderings. The reset also drops the
  // fixture's volumes, so the master volume is set again, with unequal sides so that swapped
  // channels would show.
  const auto start = [&] {
    spu2::ChipReset();
    spu2::SetCoreVolume(1, spu2::CoreVolume::kMaster, 0x3FFF, 0x2000);
    spu2::WriteSoundMemory(kSample, looped.data(), static_cast<u32>(looped.size()));
    spu2::WriteSoundMemory(kOnce, once.data(), static_cast<u32>(once.size()));
    // Pitches of 3/2 and 1/3 of unity leave a fraction of a sample between frames, which has to
    // survive the end of a call. Voices 0 and 5 belong to the first core, 24 and 47 to the second.
    const struct {
      int voice;
      u32 address;
      u16 pitch;
      s32 left, right;
    } kVoices[] = {{0, kSample, spu2::kPitchUnity, 0x3FFF, 0x1000},
                   {5, kOnce, spu2::kPitchUnity * 3 / 2, 0x2000, 0x3FFF},
                   {24, kSample, spu2::kPitchUnity / 3, 0x0800, 0x0800},
                   {47, kSample, 0x3FFF, 0x3000, 0x0100}};
    for (const auto& v : kVoices) {
      spu2::SetVoiceStartAddress(v.voice, v.address);
      spu2::SetVoiceLoopAddress(v.voice, kParking);
      spu2::SetVoiceAdsr(v.voice, 0x000F, 0x0005);
      spu2::SetVoiceVolume(v.voice, v.left, v.right);
      spu2::SetVoicePitch(v.voice, v.pitch);
      spu2::KeyOn(v.voice);
    }
  };
  start();
  std::vector<s16> whole = Render(kFrames / 2);
  spu2::KeyOff(24);
  const std::vector<s16> rest = Render(kFrames / 2);
  whole.insert(whole.end(), rest.begin(), rest.end());
  // 1500 samples at one and a half times the speed last 1000 frames, so the one-shot ends inside
  // the first call.
  EXPECT_EQ(spu2::Voice(5).phase, spu2::EnvelopePhase::kOff);
  start();
  std::vector<s16> frameByFrame;
  for (u32 f = 0; f < kFrames; ++f) {
    // Keys off ahead of frame 1500, the same point at which the two-call rendering did it.
    if (f == kFrames / 2) spu2::KeyOff(24);
    const std::vector<s16> one = Render(1);
    frameByFrame.insert(frameByFrame.end(), one.begin(), one.end());
  }
  EXPECT_EQ(whole, frameByFrame);
  // Two silent outputs would be equal as well; this rules that out.
  EXPECT_NE(std::count(whole.begin(), whole.end(), s16{0}), static_cast<long>(whole.size()));
}

TEST_F(ChipFixture, EveryVoiceAtFullVolumeClipsInsteadOfWrappingRound) {
  const mkdisc::Bytes tone = EncodeAdpcm(SineTone(200, 48000, 9600, 0.9), true);
  // Voice 0 alone gives the reference. Afterwards the same tone starts on all the voices together
  // from its first sample, so they add up in phase and each mixed sample must lie at least as far
  // from zero as the single one, on the same side. A sum that wrapped would change its sign.
  Load(tone, 0);
  spu2::KeyOn(0);
  const std::vector<s16> single = Render(2000);
  for (int v = 0; v < spu2::kVoiceCount; ++v) {
    Load(tone, v);
    spu2::KeyOn(v);
  }
  const std::vector<s16> all = Render(2000);
  int clipped = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (single[i] > 0) EXPECT_GE(all[i], single[i]) << i;
    if (single[i] < 0) EXPECT_LE(all[i], single[i]) << i;
    clipped += all[i] == 32767 || all[i] == -32768;
  }
  // Without a sample at the limit the comparison above would not have tested clipping at all.
  EXPECT_GT(clipped, 0);
}

TEST(LibSdr, VoiceCodesNameTheTwoCores) {
  // The lowest bit of the code is the core and the bits above it are the voice within that core.
  // Voice 24 is voice 0 of core 1: 0 × 2 + 1 = 1. Voice 23 is the last of core 0: 23 × 2 + 0 = 46.
  EXPECT_EQ(sdr::VoiceCode(24), 1u);
  EXPECT_EQ(sdr::VoiceCode(23), 46u);
  EXPECT_EQ(sdr::VoiceFromCode(1), 24);
  EXPECT_EQ(sdr::VoiceFromCode(46), 23);
}

TEST(LibSdr, RemoteCallsNeedTheLibraryModules) {
  iop::ResetForTest();
  EXPECT_EQ(sceSdRemoteInit(), -1);
  EXPECT_EQ(sceSdRemote(1, rSdInit, 0), -1);
  sceSifLoadModule("LIBSD.IRX", 0, nullptr);
  sceSifLoadModule("SDRDRV.IRX", 0, nullptr);
  EXPECT_EQ(sceSdRemoteInit(), 0);
  // The register number and the voice code share one argument, joined by OR; the getter below uses
  // the same combination to read the address back.
  EXPECT_EQ(sceSdRemote(1, rSdSetAddr, sdr::kVoiceNextAddress | sdr::VoiceCode(5), 0x5000u), 0);
  EXPECT_EQ(sceSdRemote(1, rSdGetAddr, sdr::kVoiceNextAddress | sdr::VoiceCode(5)), 0x5000);
  EXPECT_EQ(sceSdRemote(1, rSdSetParam, sdr::kVoicePitch | sdr::VoiceCode(5), 1234u), 0);
  EXPECT_EQ(spu2::Voice(5).pitch, 1234);
  EXPECT_EQ(sceSdRemote(1, 0x7777), -1);
}

// The main processor's side of the driver protocol, as the SPU2 output sets it up.
struct Answers {
  std::vector<spu2::SpuIopPacket> packets;
  // `data` is the pointer given when the handler was added, so the function can be static and
  // still fill the right Answers. The packet is copied out, which keeps it available after the
  // handler returns.
  static void Handler(void* packet, void* data) {
    spu2::SpuIopPacket p;
    std::memcpy(&p, packet, sizeof p);
    static_cast<Answers*>(data)->packets.push_back(p);
  }
};

struct DriverFixture : ::testing::Test {
  SifCmdHandlerData table[16];
  Answers answers;
  void SetUp() override {
    iop::ResetForTest();
    for (const char* m : {"LIBSD.IRX", "SDRDRV.IRX", "SPU_IOP.IRX"}) ASSERT_GT(sceSifLoadModule(m, 0, nullptr), 0);
    sceSifSetCmdBuffer(table, 16);
    sceSifAddCmdHandler(spu2::kSpuIopReply, Answers::Handler, &answers);
  }
  // The table is a member of the fixture, so it has to be unregistered before the fixture is
  // destroyed.
  void TearDown() override { sceSifSetCmdBuffer(nullptr, 0); }
  // The driver handles the command within the send, so a test can read `answers` on the next line.
  // A failed ASSERT here leaves just this helper; the test itself runs on.
  void Send(spu2::SpuIopCommand sub, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0, u32 a4 = 0) {
    spu2::SpuIopPacket p;
    p.sub = static_cast<u32>(sub);
    p.args[0] = a1;
    p.args[1] = a2;
    p.args[2] = a3;
    p.args[3] = a4;
    ASSERT_NE(sceSifSendCmd(spu2::kSpuIopCommand, &p, sizeof p, nullptr, nullptr, 0), 0u);
  }
};

TEST_F(DriverFixture, TheDriverAnswersHelloWithItsVersionAndTheFreeMemory) {
  Send(spu2::SpuIopCommand::kHello);
  ASSERT_EQ(answers.packets.size(), 1u);
  EXPECT_EQ(answers.packets[0].args[0], spu2::kSpuIopVersion);
  Send(spu2::SpuIopCommand::kQueryFree);
  ASSERT_EQ(answers.packets.size(), 2u);
  EXPECT_EQ(answers.packets[1].args[1], sif::IopHeapFreeBytes());
}

TEST_F(DriverFixture, TheOutputStreamPlaysBothHalvesAndReportsEach) {
  const u32 block = sceSifAllocIopHeap(0x2000);
  ASSERT_NE(block, 0u);
  // Half 0: left 100 + i, right -100 - i; half 1: left 7, right 9 (per 256-frame block: lefts, rights).
  std::vector<s16> halves(2 * 1024);
  for (u32 half = 0; half < 2; ++half)
    for (u32 f = 0; f < 512; ++f) {
      const u32 b = f / 256, i = f % 256;
      // Each half holds two blocks of 256 lefts followed by 256 rights. Frame 300 of half 1 has b
      // = 1 and i = 44: the base is 1024 + 512 = 1536, its left sample is at 1580 and its right
      // one at 1836.
      s16* base = halves.data() + half * 1024 + b * 512;
      base[i] = half ? 7 : static_cast<s16>(100 + f);
      base[256 + i] = half ? 9 : static_cast<s16>(-100 - static_cast<s32>(f));
    }
  SifDmaTransfer t{halves.data(), block, static_cast<s32>(halves.size() * 2), 0};
  ASSERT_NE(sceSifSetDma(&t, 1), 0u);
  spu2::SetCoreVolume(0, spu2::CoreVolume::kInput, 0x7FFF, 0x7FFF);
  spu2::SetCoreVolume(1, spu2::CoreVolume::kMaster, 0x3FFF, 0x3FFF);
  Send(spu2::SpuIopCommand::kStartStream, block, 512);
  std::vector<s16> out(2 * 1024);
  // 1024 frames are exactly both halves once, so two reports are due, one for each.
  spu2::RenderOutput(out.data(), 1024);
  u32 played = 0;
  for (const auto& p : answers.packets) played += p.sub == static_cast<u32>(spu2::SpuIopCommand::kHalfPlayed);
  EXPECT_EQ(played, 2u);
  // Input volume 0x7FFF of 0x8000, master 0x3FFF of 0x4000: one step short of unity.
  auto level = [](s32 v) { return ((((v * 0x7FFF) >> 15) * 0x3FFF) >> 14); };
  // Frame 10 holds 110 and -110. The shifts round down: 110 becomes 109 and then 108, whereas -110
  // stays -110 in both steps, so the sides differ in size.
  EXPECT_EQ(out[2 * 10], level(110));
  EXPECT_EQ(out[2 * 10 + 1], level(-110));
  EXPECT_EQ(out[2 * 600], level(7));
  EXPECT_EQ(out[2 * 600 + 1], level(9));
  // The stream reads from the block, so it is stopped before the block is freed.
  sceSdRemote(1, rSdBlockTrans, 0, sdr::kBlockTransStop);
  EXPECT_FALSE(spu2::StreamRunning());
  sceSifFreeIopHeap(block);
}

TEST_F(DriverFixture, KeyOnSetsTheVoiceAndKeyOffTheMasksVoices) {
  // The last argument packs both volumes, left in the upper 16 bits and right in the lower. The
  // start address serves as the loop address too, as the checks show.
  Send(spu2::SpuIopCommand::kKeyOn, sdr::VoiceCode(30), 0x8000, 1, (0x1000u << 16) | 0x2000u);
  EXPECT_EQ(spu2::Voice(30).startAddress, 0x8000u);
  EXPECT_EQ(spu2::Voice(30).loopAddress, 0x8000u);
  EXPECT_EQ(spu2::Voice(30).volumeLeft, 0x1000);
  EXPECT_EQ(spu2::Voice(30).volumeRight, 0x2000);
  EXPECT_EQ(spu2::Voice(30).phase, spu2::EnvelopePhase::kAttack);
  const u64 mask = u64{1} << 30;
  // The voice mask travels as two parts of 24 bits, one per core. Voice 30 is bit 30, so the low
  // part is 0 and the high part is 1 << 6 = 64.
  Send(spu2::SpuIopCommand::kKeyOff, sdr::VoiceCode(30), mask & 0xFFFFFF, mask >> 24);
  EXPECT_EQ(spu2::Voice(30).phase, spu2::EnvelopePhase::kRelease);
}

TEST_F(DriverFixture, ACopyFromTheIopIsAnsweredWhenDone) {
  const u32 block = sceSifAllocIopHeap(256);
  u8 pattern[64];
  // Counts from 1 so that no byte is zero; the target is cleared first, and any byte left uncopied
  // would show.
  for (int i = 0; i < 64; ++i) pattern[i] = static_cast<u8>(i + 1);
  SifDmaTransfer t{pattern, block, 64, 0};
  sceSifSetDma(&t, 1);
  static u8 target[64];  // below 4 GB: the program image
  std::memset(target, 0, sizeof target);
  // The address travels in a 32-bit argument, so a buffer on the stack or heap of a 64-bit process
  // could lose its upper half.
  Send(spu2::SpuIopCommand::kCopyFromIop, block, static_cast<u32>(reinterpret_cast<std::uintptr_t>(target)), 64, 1);
  ASSERT_EQ(answers.packets.size(), 1u);
  EXPECT_EQ(answers.packets[0].sub, static_cast<u32>(spu2::SpuIopCommand::kCopyFromIop));
  EXPECT_EQ(std::memcmp(target, pattern, 64), 0);
}

}  // namespace
