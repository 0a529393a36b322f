// The sound core: the sample store's channel choice and handles, group volumes, and the pipe
// stages (PCM ends, loops, sample-end callbacks, completion callbacks).
#include <gtest/gtest.h>

#include <cstring>

#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/audio_lock.h"
#include "audio/engine/sound_core.h"
#include "audio/mixer/sound_object.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

// Works below the body's play calls, creating samples straight on the core. The bank holds a
// 500-sample ramp whose values equal their index, so a value read back tells its position, and a
// sample of 8 equal values.
struct CoreFixture : ::testing::Test {
  AudioHarness h;
  Bank::CBank* bank = nullptr;
  QvSoundCore* core = nullptr;
  void SetUp() override {
    SoundMapDesc map;
    SoundDesc s;
    s.id = 1;
    ElementDesc e;
    e.samples.push_back(SampleDesc{});
    s.elements.push_back(e);
    map.sounds.push_back(s);
    h.AddFile(std::string(kPrefix) + "C/CBank.Map", WriteBankMap({{"C", 0x01}}));
    h.AddFile(std::string(kPrefix) + "C/Csfx.Map", WriteSoundMap(map));
    // Sample 1: 1000 bytes of 16-bit mono PCM at 22050 Hz; sample 2: a short one.
    Pcm ramp(500);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<s16>(i);
    h.AddFile(std::string(kPrefix) + "C/CHD.sdt",
              WriteStaticBank({PcmSample("ramp", 22050, ramp), PcmSample("short", 22050, Pcm(8, 5))}));
    ASSERT_TRUE(h.Start());
    u32 category = 0;
    ASSERT_TRUE(h.Body()->RegisterCategory("C/", "C", &category));
    core = h.Body()->mpSoundManager;
    bank = gpSoundManager->GetBank(0);
    ASSERT_NE(bank, nullptr);
  }
  SampleInfo Request(u32 sample, u32 priority) {
    SampleInfo info;
    // Clear comes first, since the setters fill what it wipes.
    info.Clear();
    info.SetSample(sample);
    info.SetBank(bank);
    info.SetPriority(priority);
    info.mControlFlags |= ControlBit::kNewSample;  // a new sample opens its voice
    return info;
  }
  QvSoundSampleStore* Store() { return core->GetSampleStore(); }
};

TEST_F(CoreFixture, ALowerPriorityRequestStealsNothingAndAHigherOneTheEarliestLowest) {
  CAudioGuard guard("test", 0);
  std::vector<u32> handles;
  for (u32 i = 0; i < Store()->mActiveCount; ++i) {
    // Channels 3 and 7 get priority 10 and the rest 15, until all active channels are busy.
    SampleInfo info = Request(1, 10 + (i == 3 || i == 7 ? 0 : 5));
    handles.push_back(core->CreateSample(0, info));
    ASSERT_NE(handles.back(), 0u) << i;
  }
  // Equal to the lowest is not enough to steal; 11 is, and of the two channels at 10 the earlier
  // index, 3, goes. The new handle shares that index with the old one, yet the old one finds
  // nothing.
  SampleInfo low = Request(1, 10);
  EXPECT_EQ(core->CreateSample(0, low), 0u);
  SampleInfo high = Request(1, 11);
  const u32 stolen = core->CreateSample(0, high);
  ASSERT_NE(stolen, 0u);
  EXPECT_EQ(HandleIndex(stolen), 3u);
  EXPECT_EQ(HandleIndex(high.mStolenHandle), 3u);
  EXPECT_EQ(Store()->Find(handles[3]), nullptr);  // the old handle no longer finds its channel
  EXPECT_NE(Store()->Find(handles[7]), nullptr);
}

TEST_F(CoreFixture, HandlesOutsideTheStoreAndHandleZeroFindNothing) {
  CAudioGuard guard("test", 0);
  EXPECT_EQ(Store()->Find(0), nullptr);
  // 63 in the top six bits points past the store, which has 32 channels.
  EXPECT_EQ(Store()->Find(63u << 26), nullptr);
  // Stopping nothing counts as done and returns 1, while pausing nothing returns 0.
  CoreCommand::StopSample stop(0);
  EXPECT_EQ(core->ExecuteCommandUnguarded(stop), 1);
  CoreCommand::PauseSample pause(0);
  EXPECT_EQ(core->ExecuteCommandUnguarded(pause), 0);
  SampleInfo empty;
  empty.Clear();
  SampleInfo info = Request(1, 5);
  const u32 handle = core->CreateSample(0, info);
  CoreCommand::SetSampleInfo nothing(handle, &empty);
  EXPECT_EQ(core->ExecuteCommandUnguarded(nothing), 1);
}

TEST_F(CoreFixture, GroupVolumesMultiplyForTheGroupsInTheMask) {
  QvSoundChannel channel;
  f32 volumes[3] = {0.5f, 0.9f, 0.25f};
  channel.mGroups = {volumes, 3};
  // Bits 0 and 2 select 0.5 and 0.25, so the factor is 0.125 and the 0.9 is skipped. An empty mask
  // leaves the volume as it is.
  channel.mGroupMask = 0x5;
  EXPECT_FLOAT_EQ(channel.EffectiveVolume(0.8f), 0.8f * 0.125f);
  channel.mGroupMask = 0;
  EXPECT_FLOAT_EQ(channel.EffectiveVolume(0.8f), 0.8f);
}

TEST_F(CoreFixture, AnActiveCountAboveTheCapacityClampsToIt) {
  CAudioGuard guard("test", 0);
  SystemConfig config{};
  config.Init();
  config.SetActiveChannels(99);
  Store()->SetActiveCount(config);
  EXPECT_EQ(Store()->mActiveCount, Store()->mCapacity);
}

// A channel read the way the output reads it: whole buffers of `block` bytes.
struct Reader {
  QvSoundChannel* channel;
  std::vector<s16> got;
  // The block is in bytes and each value takes two. The buffer is kept even when Fill returns 0
  // for the end of the channel.
  bool Read(u32 block) {
    std::vector<u8> buffer(block);
    const s32 more = QvSoundChannel::Fill(buffer.data(), block, channel);
    const s16* s = reinterpret_cast<const s16*>(buffer.data());
    got.insert(got.end(), s, s + block / 2);
    return more != 0;
  }
};

TEST_F(CoreFixture, APcmSampleDeliversItsLengthThenSilenceUntilItsDeadlineThenEnds) {
  CAudioGuard guard("test", 0);
  SampleInfo info = Request(1, 5);
  const u32 handle = core->CreateSample(0, info);
  ASSERT_NE(handle, 0u);
  QvSoundChannel* channel = Store()->Find(handle);
  Reader r{channel, {}};
  // Four reads of 300 bytes give 600 values: the 500 of the ramp, then 100 zeros.
  EXPECT_TRUE(r.Read(300));
  EXPECT_TRUE(r.Read(300));
  EXPECT_TRUE(r.Read(300));
  EXPECT_TRUE(r.Read(300));  // 1000 bytes delivered by now, then zeros
  for (int i = 0; i < 500; ++i) EXPECT_EQ(r.got[static_cast<size_t>(i)], i);
  for (size_t i = 500; i < r.got.size(); ++i) EXPECT_EQ(r.got[i], 0);
  // The end waits for (the last read's bytes + 512) of play plus 200 ms of mix ticks.
  const u32 deadline = gEngineTick * 10 + (100 + 512) / 2 * 1000 / 22050 + 200;
  // The fourth read took the last 100 bytes, so 612 bytes are 306 samples, or 13 ms in whole
  // numbers, and the deadline lies 213 ms ahead. At 10 ms a tick the loop leaves at 210, and the
  // two ticks added after it pass the deadline.
  while (gEngineTick * 10 < deadline - 10) {
    EXPECT_TRUE(r.Read(64));
    ++gEngineTick;
  }
  gEngineTick += 2;
  EXPECT_FALSE(r.Read(64));
  EXPECT_EQ(Store()->Find(handle), nullptr);
}

TEST_F(CoreFixture, ALoopCountOfTwoLoopsWithoutAGapAndOfOnePlaysOnce) {
  CAudioGuard guard("test", 0);
  SampleInfo looped = Request(1, 5);
  looped.SetLoopCount(2);
  const u32 handle = core->CreateSample(0, looped);
  Reader r{Store()->Find(handle), {}};
  // Five reads make 1500 values, three passes over the ramp, so a count of 2 does not end the
  // sound after two. Reads of 300 values put the seams inside buffers, where a gap would show.
  for (int i = 0; i < 5; ++i) r.Read(600);
  for (size_t i = 0; i < r.got.size(); ++i) ASSERT_EQ(r.got[i], static_cast<s16>(i % 500)) << i;
  SampleInfo once = Request(1, 5);
  once.SetLoopCount(1);
  const u32 single = core->CreateSample(0, once);
  Reader s{Store()->Find(single), {}};
  s.Read(2000);
  // A second pass would have 100 here.
  EXPECT_EQ(s.got[600], 0);
}

struct EndRecorder : CSampleEndCallback {
  u32 calls = 0;
  u32 position = 0;
  void OnSampleEnd(u32, u32, u32 at) override {
    ++calls;
    position = at;
  }
};

TEST_F(CoreFixture, ASampleEndCallbackThatStartsNothingLeavesATimerOfSilence) {
  CAudioGuard guard("test", 0);
  EndRecorder recorder;
  SampleInfo info = Request(2, 5);  // 16 bytes
  info.SetSampleEndCallback(&recorder);
  const u32 handle = core->CreateSample(0, info);
  QvSoundChannel* channel = Store()->Find(handle);
  ASSERT_NE(channel, nullptr);
  Reader r{channel, {}};
  // One read runs past all 16 bytes, so the callback fires within it and reports position 16.
  EXPECT_TRUE(r.Read(100));
  EXPECT_EQ(recorder.calls, 1u);
  EXPECT_EQ(recorder.position, 16u);
  // The callback stage has left the chain; a timer codec stands in for the sample.
  EXPECT_NE(dynamic_cast<QvTimerCodec*>(channel->mpSource), nullptr);
  // 100 ticks are 1000 ms, past the timer's end, so the next read finishes the channel.
  gEngineTick += 100;
  EXPECT_FALSE(r.Read(100));
}

struct CompletionRecorder : CCompletedCallback {
  u32 calls = 0;
  u32 reason = 99;
  void OnCompleted(u32, u32, u32 why) override {
    ++calls;
    reason = why;
  }
};

TEST_F(CoreFixture, ACompletionStageReportsOncePerAttachmentAndStaysInItsArray) {
  CAudioGuard guard("test", 0);
  CompletionRecorder recorder;
  SampleInfo info = Request(1, 5);
  info.mpCompletion = &recorder;
  // The pointer is written directly, so its bit in the set mask has to be added by hand to mark
  // the field as set.
  info.mSetMask |= InfoBit::kCompletion;
  u32 first = 0;
  const u32 built = gpSoundManager->BuildSample(0, first, info);
  ASSERT_NE(built, 0u);
  ASSERT_NE(first, 0u);
  QvSoundChannel* channel = Store()->Find(first);
  ASSERT_NE(channel, nullptr);
  auto* stage = dynamic_cast<QvSoundSampleCompletedCallback*>(channel->mpSource);
  ASSERT_NE(stage, nullptr);
  // The stop reports its reason and clears the stage's two pointers, so the Release below, with
  // another reason, finds no callback to call again. The stage can still be read here because
  // stopping does not free it.
  EXPECT_TRUE(core->StopChannel(channel, kReasonTaken));
  EXPECT_EQ(recorder.calls, 1u);
  EXPECT_EQ(recorder.reason, kReasonTaken);
  EXPECT_EQ(stage->mpCompletion, nullptr);
  EXPECT_EQ(stage->mpSource, nullptr);
  channel->Release(kReasonEnded);
  EXPECT_EQ(recorder.calls, 1u);
}

TEST_F(CoreFixture, TheSystemInfoAnswersCapacityActiveAndPlayingCounts) {
  SystemConfig config{};
  config.Init();
  // The mask names the fields to fill in. Capacity is 32 although Start made 16 active, and none
  // plays because no sound was started.
  config.mQueryMask = SysBit::kCapacity | SysBit::kActiveChannels | SysBit::kPlayingCount;
  EXPECT_EQ(core->GetSystemInfo(config), 1);
  EXPECT_EQ(config.mCapacity, 32u);
  EXPECT_EQ(config.mActiveChannels, 16u);
  EXPECT_EQ(config.mPlayingCount, 0u);
}

}  // namespace
