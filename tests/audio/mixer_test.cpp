// The software sound object: the volume and pan law, the fade ramps, resampling, timers, stages.
#include <gtest/gtest.h>

#include <vector>

#include "audio/mixer/sound_object.h"

namespace {

// gtest builds a new fixture for each test, so no voice, timer or stage carries over from one to
// the next. Init with 4 gives a table of 5 channels, indices 0 to 4.
struct MixerFixture : ::testing::Test {
  CSoundI* sound = nullptr;
  void SetUp() override {
    // Set before the object exists, because the expected steps rest on it: a 48000 Hz voice
    // advances one source frame per output frame.
    gEngineOutputRate = 48000;
    SetSoundAllocator(SysAlloc, SysFree);
    sound = CreateZethSoundObject();
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(sound->Init(nullptr, 4, 0, 0), 1);
  }
  void TearDown() override {
    DestroyZethSoundObject(sound);
    // Cleared after the destroy so that no stale global pointer reaches the next test in the same
    // process.
    gpSoundI = nullptr;
  }
  CChannel_Software& Voice(s32 i) { return *static_cast<CChannel_Software*>(&sound->mpSoftware[i]); }
  // Opens a voice on a buffer of `frames` frames of a constant value (plus the guard frame).
  CChannel_Software& Constant(s32 index, s16 value, u32 frames, u32 flags) {
    buffers.emplace_back(frames + 1, value);
    sound->OpenChannel(index, nullptr, buffers.back().data(), frames, flags, nullptr);
    return Voice(index);
  }
  // Channels hold raw pointers into these vectors. Growing the outer vector moves the inner ones
  // but not their samples, and members outlive TearDown, so the pointers stay valid until the
  // sound object is gone.
  std::vector<std::vector<s16>> buffers;
};

TEST_F(MixerFixture, VolumeTwoAtCentrePanGives360OnBothSidesAndPanZeroGivesAllLeft) {
  CChannel_Software& v = Voice(0);
  v.m2D = 0;  // 3D placement: the equal-power law applies
  // 2 x sqrt(0.5) x 255 = 360.6, truncated to 360; a gain above 255 is not clamped.
  v.ApplyVolumePan(2.0f, 0.5f);
  EXPECT_EQ(v.mRampTarget[0], 360);
  EXPECT_EQ(v.mRampTarget[1], 360);
  v.ApplyVolumePan(1.0f, 0.0f);
  EXPECT_EQ(v.mRampTarget[0], 255);
  EXPECT_EQ(v.mRampTarget[1], 0);
  // A 2D voice without the pan-in-2D flag keeps both sides at the volume.
  v.m2D = 1;
  v.ApplyVolumePan(1.0f, 0.0f);
  EXPECT_EQ(v.mRampTarget[0], 255);
  EXPECT_EQ(v.mRampTarget[1], 255);
}

TEST_F(MixerFixture, HeadphonesNarrowThePanAndMonoCentresIt) {
  // Full left in mode 1 must equal pan 0.15 in mode 0, so the far ear still gets some signal.
  const PanGains headphones = PanLaw(1.0f, 0.0f, false, 1);
  const PanGains expected = PanLaw(1.0f, 0.15f, false, 0);
  EXPECT_FLOAT_EQ(headphones.left, expected.left);
  EXPECT_FLOAT_EQ(headphones.right, expected.right);
  const PanGains mono = PanLaw(1.0f, 0.0f, false, 2);
  EXPECT_FLOAT_EQ(mono.left, mono.right);
}

TEST_F(MixerFixture, PlayFadesInOver64FramesFromSilence) {
  CChannel_Software& v = Constant(0, 1000, 2048, VoiceFlag::kMono | VoiceFlag::k2D | VoiceFlag::kSixteenBit);
  v.SetVolume(1.0f);
  v.SetFrequency(48000);
  v.Play();
  EXPECT_EQ(v.mRampFrames, 64u);
  // Ramp values carry 8 fraction bits: (255 << 8) / 64 = 1020 per frame. The division is exact, so
  // the ramp ends on its target with no remainder.
  EXPECT_EQ(v.mRampStep[0], 255 * 4);
  std::vector<s32> acc(2 * 512, 0);
  sound->MixVoices(acc.data(), 512);
  // Frame f of the ramp mixes 1000 x (f x 1020) >> 8; from frame 64 on the steady 255.
  EXPECT_EQ(acc[0], 0);
  EXPECT_EQ(acc[2 * 1], (1000 * 1020) >> 8);
  EXPECT_EQ(acc[2 * 63], (1000 * 63 * 1020) >> 8);
  EXPECT_EQ(acc[2 * 64], 1000 * 255);
  EXPECT_EQ(acc[2 * 511], 1000 * 255);
  EXPECT_EQ(v.mRampCurrent[0], 255 << 8);
}

TEST_F(MixerFixture, At48000HzFramesAreCopiedAndAt24000HzEveryOtherFrameIsInterpolated) {
  buffers.emplace_back();
  std::vector<s16>& ramp = buffers.back();
  for (int i = 0; i < 1025; ++i) ramp.push_back(static_cast<s16>(i * 16));
  sound->OpenChannel(0, nullptr, ramp.data(), 1024, VoiceFlag::kMono | VoiceFlag::k2D | VoiceFlag::kSixteenBit,
                     nullptr);
  CChannel_Software& v = Voice(0);
  // Set directly instead of through Play, so Resample can be called on its own, without a mix
  // pass.
  v.mPlaying = 1;
  v.ApplyPitch(48000);
  EXPECT_EQ(v.mStep, u64{1} << 32);
  ASSERT_EQ(v.Resample(8), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v.mpConversion[i], i * 16);
  // Back to source frame 0, as the first Resample has moved the position on.
  v.mPositionFixed = 0;
  v.ApplyPitch(24000);
  ASSERT_EQ(v.Resample(8), 8u);
  // The step is now half a source frame, so output frame 1 lies midway between 0 and 16 and gives
  // 8.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v.mpConversion[i], i * 8) << i;
}

TEST_F(MixerFixture, TwoTimersSplitABlockAtTheirFrames) {
  // Static because a member function of a local struct can't use the test's automatic variables;
  // cleared because statics outlive a repeated run.
  static std::vector<u32> fired;
  fired.clear();
  static u32* position = nullptr;
  u32 done = 0;
  position = &done;
  struct Record {
    static void Fire(CTimerI* t, void*) { fired.push_back(static_cast<u32>(t->mPeriod)); }
  };
  CTimerI* a = sound->CreateTimerFrames(Record::Fire, 160, nullptr);
  CTimerI* b = sound->CreateTimerFrames(Record::Fire, 256, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A third, silent voice stage records where each segment of the block starts.
  static std::vector<u32> starts;
  starts.clear();
  std::vector<s32> acc(2 * 512, 0);
  struct Probe {
    static s32 Stage(void*, u32 frames, void** out, u32* outFrames, std::uintptr_t context) {
      auto* s = reinterpret_cast<CSoundI*>(context);
      // The distance from the buffer's start, halved for the two interleaved sides, is the
      // segment's first frame. It holds because MixVoices is given the object's own accumulation
      // buffer.
      starts.push_back(static_cast<u32>((s->mpAccumulation - s->Accumulation()) / 2));
      *out = nullptr;
      *outFrames = frames;
      return 0;
    }
  };
  CChannel_Software& v = Voice(1);
  v.mPlaying = 1;
  v.mpOwner = sound;
  // The voice is put in the table by hand instead of by OpenChannel, so its chain head must be
  // made before a stage is added.
  sound->mpTable[1] = &v;
  v.mChainHead.MakeHead();
  v.CreateDSP(Probe::Stage, 500, reinterpret_cast<std::uintptr_t>(sound));
  sound->MixVoices(sound->Accumulation(), 512);
  EXPECT_EQ(starts, (std::vector<u32>{0, 160, 256, 320, 480}));
  // Both timers fire at frame 0 in the order they were created, then at 160, 256, 320 and 480. The
  // 256 timer's next turn, frame 512, belongs to the next block.
  EXPECT_EQ(fired, (std::vector<u32>{160, 256, 160, 256, 160, 160}));
  (void)position;
}

TEST_F(MixerFixture, TimerPeriodsRoundDownToSixteenFramesAndZeroIsRefused) {
  auto callback = [](CTimerI*, void*) {};
  CTimerI* t = sound->CreateTimerFrames(callback, 20, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mPeriod, 16);
  // 15 would round down to 0, so the period must still read 16.
  t->SetPeriodFrames(15);
  EXPECT_EQ(t->mPeriod, 16);
  EXPECT_EQ(sound->CreateTimerFrames(callback, 0, nullptr), nullptr);
  EXPECT_EQ(sound->CreateTimerFrames(nullptr, 64, nullptr), nullptr);
}

TEST_F(MixerFixture, AStageOfTheSameOrderAsAnotherRunsBeforeIt) {
  CDSP* first = sound->CreateDSP(nullptr, 1000, 0);
  // The new stage is linked in front of the voices stage, so among equal orders the latest one
  // made runs first.
  EXPECT_EQ(first->mpNext, sound->mpVoicesStage);
  EXPECT_EQ(sound->GetGlobalDSP(0), sound->mpClearStage);
  EXPECT_EQ(sound->GetGlobalDSP(3), nullptr);
}

TEST_F(MixerFixture, StopThenPlayInOnePassFadesInAgainWithNoPendingStop) {
  CChannel_Software& v = Constant(0, 500, 4096, VoiceFlag::kMono | VoiceFlag::k2D | VoiceFlag::kSixteenBit);
  v.SetFrequency(48000);
  v.Play();
  v.Stop();
  EXPECT_EQ(v.mStopCountdown, 2);
  v.Play();
  EXPECT_EQ(v.mStopCountdown, -1);
  EXPECT_EQ(v.mRampFrames, 64u);
  std::vector<s32> acc(2 * 512, 0);
  // Four passes are one more than a pending stop needs to end the voice, and use 2048 of the 4096
  // frames, so the sample's end plays no part.
  for (int pass = 0; pass < 4; ++pass) sound->MixVoices(acc.data(), 512);
  EXPECT_EQ(v.IsPlaying(), 1);
}

TEST_F(MixerFixture, AStoppedVoiceFadesOutAndStopsOnTheThirdPass) {
  CChannel_Software& v = Constant(0, 500, 4096, VoiceFlag::kMono | VoiceFlag::k2D | VoiceFlag::kSixteenBit);
  v.SetFrequency(48000);
  v.Play();
  std::vector<s32> acc(2 * 512, 0);
  sound->MixVoices(acc.data(), 512);
  v.Stop();
  sound->MixVoices(acc.data(), 512);
  EXPECT_EQ(v.IsPlaying(), 1);
  sound->MixVoices(acc.data(), 512);
  EXPECT_EQ(v.IsPlaying(), 1);
  // The countdown of 2 set by Stop covers two more playing passes; this third one ends the voice.
  sound->MixVoices(acc.data(), 512);
  EXPECT_EQ(v.IsPlaying(), 0);
}

TEST_F(MixerFixture, OpeningOutsideTheTableGivesNothing) {
  EXPECT_EQ(sound->OpenChannel(5, nullptr, nullptr, 64, 0, nullptr), nullptr);  // table size 5: 0-4
  EXPECT_EQ(sound->OpenChannel(-3, nullptr, nullptr, 64, 0, nullptr), nullptr);
  // Negative indices aren't refused as such: -3 gives nothing, but -2 opens a channel.
  EXPECT_NE(sound->OpenChannel(-2, nullptr, nullptr, 64, 0, nullptr), nullptr);
  EXPECT_EQ(sound->GetChannelCount(), 5);
}

TEST_F(MixerFixture, SamplesLoopAndLockAcrossTheirEnd) {
  CSampleI* sample = sound->CreateSample(100, VoiceFlag::kSixteenBit);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sound->CreateSample(1, 0), nullptr);
  void *p1, *p2;
  u32 l1, l2;
  // The sample is 200 bytes long, so 100 bytes from offset 150 split into 50 up to the end and 50
  // from the start.
  ASSERT_EQ(sample->Lock(150, 100, &p1, &p2, &l1, &l2), 1);
  EXPECT_EQ(l1, 50u);
  EXPECT_EQ(l2, 50u);
  EXPECT_EQ(p2, sample->mpData);
  EXPECT_EQ(sample->SetLoop(10, 10), 0);
  EXPECT_EQ(sample->SetLoop(10, 90), 1);
  // Frame 10 is the loop start. Unlock copies it to frame 90, the loop end, so interpolating past
  // frame 89 blends into the loop's first frame.
  reinterpret_cast<s16*>(sample->mpData)[10] = 77;
  sample->Unlock(p1, p2, l1, l2);
  EXPECT_EQ(reinterpret_cast<s16*>(sample->mpData)[90], 77);
  sound->DestroySample(sample);
}

}  // namespace
