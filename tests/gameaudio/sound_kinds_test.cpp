// The place-holder kinds the sample disc's sound maps declare, played by the real engine from
// the disc's own banks: the crowd bed a shuffled list, the cheer a random list, the lights-out
// roar a sequence, the tarmac roll a list chosen by the tyre level, the grid's one-shots
// throwaways.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/place_holders.h"
#include "audio/mixer/sound_object.h"
#include "tests/audio/audio_harness.h"
#include "tools/mkdisc/gameaudio/game_sounds.h"

namespace {

using namespace audiotest;

class SoundKindsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sFiles = new mkdisc::gameaudio::SoundFiles(mkdisc::gameaudio::GameSoundFiles(false)); }
  static void TearDownTestSuite() {
    delete sFiles;
    sFiles = nullptr;
  }
  void SetUp() override {
    for (auto& [path, bytes] : *sFiles) h.AddFile(std::string(kPrefix) + path, bytes);
    ASSERT_TRUE(h.Start());
    for (const char* name : {"CRWD", "GRID", "DRY"}) {
      u32 c = 0;
      ASSERT_TRUE(h.Body()->RegisterCategory("SOUND/TV/AUXIL/", name, &c)) << name;
      mCategories[name] = c;
    }
  }
  u32 Play(const char* bank, u32 sound, u32 handle = 0) {
    return h.Body()->PlayEvent(handle, QvAudioEvent(mCategories[bank], sound, QvVector{0.0f, 0.0f, 5.0f}));
  }
  CAudioPlaceHolder* Get(u32 handle) { return h.Body()->mpPlaceHolderList->Resolve(handle); }
  s32 ElementIndex(CAudioPlaceHolder* p) { return p->mpCategory->ElementIndex(p->mpSound, p->mpElement); }
  size_t Now() const { return h.Output().size() / 2; }
  double Level(size_t from, size_t frames) const {
    return Rms(h.Channel(0, static_cast<u32>(from), static_cast<u32>(frames)));
  }

  static mkdisc::gameaudio::SoundFiles* sFiles;
  AudioHarness h;
  std::map<std::string, u32> mCategories;
};

mkdisc::gameaudio::SoundFiles* SoundKindsTest::sFiles = nullptr;

TEST_F(SoundKindsTest, TheCrowdBedIsAShuffledLoopThatGoesThroughItsMurmursOnOneChannel) {
  const u32 handle = Play("CRWD", 102);
  ASSERT_NE(Get(handle), nullptr);
  EXPECT_EQ(Get(handle)->GetType(), PlaceHolderType::kShuffle);
  std::set<s32> elements;
  u32 channels = 0;
  const size_t start = Now();
  h.Run(400, [&](u32) {
    CAudioPlaceHolder* p = Get(handle);
    ASSERT_NE(p, nullptr);
    elements.insert(ElementIndex(p));
    if (p->mSampleHandle) channels |= 1u << HandleIndex(p->mSampleHandle);
  });
  // Eight seconds: every murmur of two seconds has played, one after the other on one channel,
  // and the bed goes on without a gap.
  EXPECT_EQ(elements.size(), 3u);
  EXPECT_EQ(__builtin_popcount(channels), 1);
  for (size_t s = 1; s < 8; ++s) EXPECT_GT(Level(start + s * 48000, 24000), 300.0) << s;
}

TEST_F(SoundKindsTest, ACheerIsOneOfThreeAtRandom) {
  std::set<s32> first;
  for (int i = 0; i < 12; ++i) {
    const u32 handle = Play("CRWD", 122);
    CAudioPlaceHolder* p = Get(handle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetType(), PlaceHolderType::kRandom);
    first.insert(ElementIndex(p));
    h.Run(2);
    h.Body()->StopHandle(handle);
  }
  EXPECT_GE(first.size(), 2u);
  const size_t start = Now();
  Play("CRWD", 122);
  h.Run(50);
  EXPECT_GT(Level(start + 9600, 24000), 300.0);
}

TEST_F(SoundKindsTest, TheLightsOutRoarPlaysItsTwoPartsInOrderThenEnds) {
  const u32 handle = Play("GRID", 221);
  ASSERT_NE(Get(handle), nullptr);
  EXPECT_EQ(Get(handle)->GetType(), PlaceHolderType::kSequence);
  std::vector<s32> order;
  u32 endedAt = 0;
  h.Run(150, [&](u32 tick) {
    if (CAudioPlaceHolder* p = Get(handle)) {
      const s32 e = ElementIndex(p);
      if (order.empty() || order.back() != e) order.push_back(e);
    } else if (!endedAt) {
      endedAt = tick;
    }
  });
  EXPECT_EQ(order, (std::vector<s32>{0, 1}));
  // 0.7 s and 0.8 s, then the channel's end timer.
  EXPECT_GE(endedAt, 70u);
  EXPECT_LE(endedAt, 110u);
}

TEST_F(SoundKindsTest, TheTarmacRollFollowsTheTyreLevel) {
  const u32 handle = Play("DRY", 82);
  ASSERT_NE(Get(handle), nullptr);
  EXPECT_EQ(Get(handle)->GetType(), PlaceHolderType::kParameter);
  h.Body()->UpdateParameter(handle, 27, 80);
  h.Run(120);
  EXPECT_EQ(ElementIndex(Get(handle)), 1);  // the hard roll
  h.Body()->UpdateParameter(handle, 27, 20);
  h.Run(120);
  EXPECT_EQ(ElementIndex(Get(handle)), 0);  // the soft roll
  EXPECT_GT(Level(Now() - 24000, 24000), 100.0);
}

TEST_F(SoundKindsTest, TheGridsOneShotsPlayWithoutAHandle) {
  CAudioPlaceHolderList* list = h.Body()->mpPlaceHolderList;
  for (u32 sound : {187u, 106u}) {
    EXPECT_EQ(Play("GRID", sound), 0u) << sound;
    bool taken = false;
    for (u32 i = 0; i < 32; ++i) {
      CAudioThrowaway* p = list->mpThrowawaySlots[i];
      taken = taken || (p && p->GetType() == PlaceHolderType::kThrowaway && p->mpSound->mId == sound);
    }
    EXPECT_TRUE(taken) << sound;
  }
  // They start at the next update and are retired by time.
  h.Run(60);
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(list->mpThrowawaySlots[i], nullptr) << i;
}

}  // namespace
