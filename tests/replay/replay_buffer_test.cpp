// The replay buffer: its frame chain, the wrap and the dropping of the oldest frames, the
// renumbering of frame numbers, the record searches, the time index and validation, and that
// corrupt bytes never lead a walk outside the area.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "replay/replay_buffer.h"
#include "replay/replay_check.h"
#include "tests/replay/replay_test_support.h"

namespace {

using replaytest::ChainFrames;
using replaytest::kTick;
using replaytest::OwnedBuffer;

ReplayFrameHeader Header(const ReplayBuffer& b, uint32_t frame) {
  ReplayFrameHeader h;
  EXPECT_TRUE(b.ReadHeader(frame, &h));
  return h;
}

// One f32 record of a channel.
bool AppendFloat(ReplayBuffer& b, uint8_t channel, float value) {
  return b.AppendRecord(ReplayRecordType::kFloatA, channel, &value, sizeof value);
}

// Ticks of `records` f32 records each, closed at times from `start` one tick apart.
float RecordTicks(ReplayBuffer& b, int ticks, int records, float start) {
  float t = start;
  for (int i = 0; i < ticks; ++i) {
    for (int r = 0; r < records; ++r) AppendFloat(b, static_cast<uint8_t>(r), t);
    b.CloseFrame(t);
    t += kTick;
  }
  return t;
}

class ReplayBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ReplayResetChecks(); }
};

TEST_F(ReplayBufferTest, AFreshBufferHoldsOneOpenFrame) {
  OwnedBuffer b(kReplayMinCapacity);
  const ReplayFrameHeader h = Header(*b, 0);
  EXPECT_EQ(h.mFrameNumber, 0);
  EXPECT_EQ(h.mPreviousSize, 0);
  EXPECT_EQ(h.mThisSize, 0);
  EXPECT_EQ(b->Cursor(), 6u);
  EXPECT_EQ(b->OpenFrame(), 0u);
  uint32_t next;
  EXPECT_FALSE(b->NextFrame(0, &next));
  EXPECT_EQ(b->Validate(), 1);
}

TEST_F(ReplayBufferTest, AClosingWithoutRecordsOnlyRestampsTheOpenFrame) {
  OwnedBuffer b(kReplayMinCapacity);
  b->Reset(10.0f);
  b->CloseFrame(10.5f);
  EXPECT_EQ(b->OpenFrame(), 0u);
  EXPECT_EQ(b->Cursor(), 6u);
  EXPECT_EQ(Header(*b, 0).mFrameNumber, 12);  // 0.5 s at 24 ticks a second
  EXPECT_FLOAT_EQ(b->FrameTime(0), 10.5f);
}

TEST_F(ReplayBufferTest, AClosedFrameKeepsTheStampItWasOpenedWith) {
  OwnedBuffer b(kReplayMinCapacity);
  b->CloseFrame(1.0f);  // the open frame now stands for t = 1.0
  ASSERT_TRUE(AppendFloat(*b, 3, 42.0f));
  b->CloseFrame(1.0f + kTick);
  EXPECT_EQ(Header(*b, 0).mFrameNumber, 24);
  EXPECT_EQ(Header(*b, 0).mThisSize, 6);
  const uint32_t open = b->OpenFrame();
  EXPECT_EQ(open, 12u);
  EXPECT_EQ(Header(*b, open).mPreviousSize, 6);
  EXPECT_EQ(Header(*b, open).mFrameNumber, 25);
  uint32_t frame, record;
  ASSERT_TRUE(b->FindRecordForward(static_cast<uint8_t>(ReplayRecordType::kFloatA), 3, 0, &frame, &record));
  EXPECT_EQ(frame, 0u);
  EXPECT_EQ(record, 6u);
  float value = 0.0f;
  ASSERT_TRUE(b->ReadPayload(record, static_cast<uint8_t>(ReplayRecordType::kFloatA), 3, &value, 4));
  EXPECT_EQ(value, 42.0f);
  // The payload of another channel's slot is refused.
  EXPECT_FALSE(b->ReadPayload(record, static_cast<uint8_t>(ReplayRecordType::kFloatA), 4, &value, 4));
}

TEST_F(ReplayBufferTest, RecordsAreFoundForwardAndBackwardAlongTheChain) {
  OwnedBuffer b(kReplayMinCapacity);
  const auto type = static_cast<uint8_t>(ReplayRecordType::kFloatA);
  // Channel 1 in every frame, channel 2 in the first and the fourth only.
  for (int i = 0; i < 5; ++i) {
    AppendFloat(*b, 1, static_cast<float>(i));
    if (i == 0 || i == 3) AppendFloat(*b, 2, static_cast<float>(i));
    b->CloseFrame(static_cast<float>(i) * kTick);
  }
  const std::vector<uint32_t> frames = ChainFrames(*b);
  ASSERT_EQ(frames.size(), 5u);
  uint32_t frame, record;
  ASSERT_TRUE(b->FindRecordForward(type, 2, frames[1], &frame, &record));
  EXPECT_EQ(frame, frames[3]);
  ASSERT_TRUE(b->FindRecordBackward(type, 2, frames[2], &frame, &record));
  EXPECT_EQ(frame, frames[0]);
  EXPECT_FALSE(b->FindRecordForward(type, 2, frames[4], &frame, &record));
  EXPECT_FALSE(b->FindRecordForward(type, 9, frames[0], &frame, &record));
  uint32_t previous;
  EXPECT_FALSE(b->PreviousFrame(frames[0], &previous));
  ASSERT_TRUE(b->PreviousFrame(frames[4], &previous));
  EXPECT_EQ(previous, frames[3]);
}

TEST_F(ReplayBufferTest, TheWriterWrapsWithAMarkerAndKeepsTheChainWhole) {
  const uint32_t capacity = kReplayMinCapacity + 5000;
  OwnedBuffer b(capacity);
  // 22 records of 6 bytes a tick, as a full field of one channel.
  float t = 0.0f;
  bool wrapped = false;
  for (int i = 0; i < 2000 && !wrapped; ++i) {
    t = RecordTicks(*b, 1, 22, t);
    wrapped = b->OpenFrame() < 200 && i > 10;
  }
  ASSERT_TRUE(wrapped);
  // The frame at 0 holds the distance of the marker to the end, and the marker carries 7001.
  const ReplayFrameHeader first = Header(*b, 0);
  const uint32_t marker = capacity - first.mPreviousSize;
  EXPECT_GT(marker, capacity - kReplayWrapRoom);
  EXPECT_EQ(Header(*b, marker).mThisSize, kReplayWrapMarker);
  uint32_t before;
  ASSERT_TRUE(b->PreviousFrame(0, &before));
  EXPECT_EQ(before + 6 + Header(*b, before).mThisSize, marker);
  EXPECT_EQ(b->Validate(), 1);
  // Many more laps: the chain stays valid and always leaves a frame's room before the oldest.
  for (int i = 0; i < 5000; ++i) {
    t = RecordTicks(*b, 1, 22, t);
    const uint32_t open = b->OpenFrame(), oldest = b->Oldest();
    const uint32_t ahead = oldest >= open ? oldest - open : oldest + capacity - open;
    ASSERT_GE(ahead, kReplayFreeRoom) << i;
    ASSERT_EQ(Header(*b, oldest).mPreviousSize, 0) << i;
  }
  EXPECT_EQ(b->Validate(), 1);
  EXPECT_EQ(gReplayCheck.mFailures, 0) << gReplayCheck.mText;
  // The oldest frame held is recent: the buffer keeps only what fits.
  EXPECT_GT(b->FrameTime(b->Oldest()), t - 15.0f);
  uint32_t previous;
  EXPECT_FALSE(b->PreviousFrame(b->Oldest(), &previous));
}

TEST_F(ReplayBufferTest, FrameTimesStayWhenTheNumbersAreRenumberedFromTheOldest) {
  OwnedBuffer b(kReplayMinCapacity);
  // Enough ticks for frames to be dropped, then up to the 16-bit limit.
  float t = 0.0f;
  for (int i = 0; i < 65534; ++i) {
    AppendFloat(*b, 0, t);
    b->CloseFrame(t);
    t = static_cast<float>(i + 1) / 24.0f;
  }
  ASSERT_GT(Header(*b, b->Oldest()).mFrameNumber, 0);
  std::vector<float> before;
  const std::vector<uint32_t> frames = ChainFrames(*b);
  for (uint32_t f : frames) before.push_back(b->FrameTime(f));
  const uint16_t oldestNumber = Header(*b, b->Oldest()).mFrameNumber;
  // The stamp that reaches 65,535.
  AppendFloat(*b, 0, t);
  b->CloseFrame(65535.0f / 24.0f);
  EXPECT_EQ(Header(*b, frames[0]).mFrameNumber, 0);
  EXPECT_NEAR(b->StartTime(), oldestNumber / 24.0f, 1e-3f);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_NEAR(b->FrameTime(frames[i]), before[i], 2e-3f) << i;
  EXPECT_LT(Header(*b, b->OpenFrame()).mFrameNumber, kReplayRenumberAt);
  EXPECT_EQ(b->Validate(), 1);
}

TEST_F(ReplayBufferTest, AStampThatSkipsPastTheLimitKeepsAValidChain) {
  OwnedBuffer b(kReplayMinCapacity);
  float t = RecordTicks(*b, 50, 3, 0.0f);
  // An hour without a close: the held frames cannot keep numbers that fit, and are dropped.
  AppendFloat(*b, 0, t);
  b->CloseFrame(t + 3600.0f);
  EXPECT_EQ(b->Validate(), 1);
  EXPECT_NEAR(b->FrameTime(b->OpenFrame()), t + 3600.0f, 0.05f);
  t = RecordTicks(*b, 20, 3, t + 3600.0f + kTick);
  EXPECT_EQ(b->Validate(), 1);
  EXPECT_NEAR(b->FrameTime(b->OpenFrame()), t - kTick, 0.05f);
}

TEST_F(ReplayBufferTest, TheTimeIndexGivesTheNeighboursOfATime) {
  OwnedBuffer b(kReplayMinCapacity);
  const auto type = static_cast<uint8_t>(ReplayRecordType::kFloatA);
  // Channel 5 keyed at ticks 10, 20 and 30; channel 6 never.
  for (int i = 0; i <= 40; ++i) {
    b->CloseFrame(static_cast<float>(i) * kTick);
    if (i == 10 || i == 20 || i == 30) AppendFloat(*b, 5, static_cast<float>(i));
  }
  b->CloseFrame(41 * kTick);
  auto key = [&](uint32_t record) {
    float v = -1.0f;
    b->ReadPayload(record, type, 5, &v, 4);
    return v;
  };
  struct Case {
    float mTime;
    float mBefore, mAfter;
  };
  const Case cases[] = {{0.0f, 10, 10},       {15 * kTick, 10, 20}, {20 * kTick, 20, 30},
                        {29 * kTick, 20, 30}, {35 * kTick, 30, 30}, {100.0f, 30, 30}};
  for (const Case& c : cases) {
    b->BuildIndex(c.mTime);
    EXPECT_EQ(key(b->IndexAtOrBefore(type, 5).mRecord), c.mBefore) << c.mTime;
    EXPECT_EQ(key(b->IndexAfter(type, 5).mRecord), c.mAfter) << c.mTime;
    EXPECT_EQ(b->IndexAtOrBefore(type, 6).mRecord, 0u);
    EXPECT_EQ(b->IndexAfter(type, 6).mRecord, 0u);
  }
}

// Validation: each case spoils one thing of a good chain.
TEST_F(ReplayBufferTest, ValidateRejectsBrokenLinksFallingNumbersAndUnknownTypes) {
  struct Case {
    const char* mName;
    void (*mSpoil)(std::vector<uint8_t>& area, const std::vector<uint32_t>& frames);
  };
  const Case cases[] = {
      {"previous size", [](std::vector<uint8_t>& a, const std::vector<uint32_t>& f) { a[f[2] + 2] ^= 1; }},
      {"frame number",
       [](std::vector<uint8_t>& a, const std::vector<uint32_t>& f) {
         a[f[2]] = 0;
         a[f[2] + 1] = 0;
       }},
      {"record type", [](std::vector<uint8_t>& a, const std::vector<uint32_t>& f) { a[f[1] + 6] = 12; }},
  };
  for (const Case& c : cases) {
    OwnedBuffer b(kReplayMinCapacity);
    RecordTicks(*b, 6, 2, 1.0f);
    ASSERT_EQ(b->Validate(), 1);
    c.mSpoil(b.mArea, ChainFrames(*b));
    EXPECT_EQ(b->Validate(), 0) << c.mName;
  }
}

TEST_F(ReplayBufferTest, ARecordThatDoesNotFitIsDroppedWithItsCheck) {
  OwnedBuffer b(kReplayMinCapacity);
  int appended = 0;
  while (AppendFloat(*b, 0, 1.0f)) ++appended;
  // A frame stops short of 7000 bytes, leaving room for the wrap marker behind it.
  EXPECT_EQ(appended, 6994 / 6);
  EXPECT_STREQ(gReplayCheck.mText, "REP:Replay buffer overrun on data write");
  const int failures = gReplayCheck.mFailures;
  uint8_t bad[16] = {};
  EXPECT_FALSE(b->AppendRecord(static_cast<ReplayRecordType>(12), 0, bad, 1));
  EXPECT_EQ(gReplayCheck.mFailures, failures + 1);
  EXPECT_STREQ(gReplayCheck.mText, "REP:Invalid header type to GetBufferDataLength");
  b->CloseFrame(0.0f);
  EXPECT_EQ(b->Validate(), 1);
}

TEST_F(ReplayBufferTest, AFrameClosedWhileTheTagIsSetReportsUnderIt) {
  OwnedBuffer b(kReplayMinCapacity);
  b->Reset(5.0f);
  AppendFloat(*b, 0, 1.0f);
  b->CloseFrame(4.0f);  // before the start time
  EXPECT_STREQ(gReplayCheck.mText, "SNF:Attempt to make timestamp with time prior to start time");
  EXPECT_STREQ(gReplayCheck.mContext, "REP:");
}

TEST_F(ReplayBufferTest, ALoadedChainEndsAtItsOpenFrame) {
  OwnedBuffer source(kReplayMinCapacity);
  RecordTicks(*source, 30, 4, 0.0f);
  const uint32_t length = source->Cursor();
  OwnedBuffer b(kReplayMinCapacity + 1000);
  ASSERT_TRUE(b->LoadChain(source.mArea.data(), length));
  EXPECT_EQ(b->OpenFrame(), source->OpenFrame());
  EXPECT_EQ(b->Cursor(), length);
  EXPECT_EQ(b->Validate(), 1);
  EXPECT_EQ(ChainFrames(*b).size(), 30u);
  EXPECT_FALSE(b->LoadChain(source.mArea.data(), 3));
  std::vector<uint8_t> huge(b->Capacity(), 0);
  EXPECT_FALSE(b->LoadChain(huge.data(), b->Capacity()));
}

// Random bytes as a loaded chain: every walk ends and nothing reads outside the area (the
// sanitizer build checks the second).
TEST_F(ReplayBufferTest, WalksOverRandomBytesEndInsideTheArea) {
  std::mt19937 random(2002);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(6 + random() % 3000);
    for (uint8_t& x : bytes) x = static_cast<uint8_t>(random());
    // Some rounds with small sizes, so that the chain walks further.
    if (round % 2)
      for (size_t i = 4; i + 1 < bytes.size(); i += 6) bytes[i] = static_cast<uint8_t>(random() % 40), bytes[i + 1] = 0;
    OwnedBuffer b(kReplayMinCapacity);
    ASSERT_TRUE(b->LoadChain(bytes.data(), static_cast<uint32_t>(bytes.size())));
    b->Validate();
    b->BuildIndex(static_cast<float>(random() % 100));
    uint32_t frame, record;
    for (uint32_t p : {0u, 6u, 12u}) {
      b->FindRecordForward(0, 0, p, &frame, &record);
      b->FindRecordBackward(1, 0, p, &frame, &record);
    }
    b->CloseFrame(1.0f);
  }
  SUCCEED();
}

}  // namespace
