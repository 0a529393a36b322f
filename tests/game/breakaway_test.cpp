/*
 * Sends race messages to CBREAKAWAY_MANAGER and checks the levels and codes it holds after an
 * Update. The fixture replaces its clock and its on/off switch, so time stands still until a test
 * moves gNow. A message has to be followed by Update before its effect is checked, and a recorder
 * on the audio chain shows what the manager sent in turn.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/messages.h"
#include "game/rules/breakaway.h"
#include "game_test_support.h"

namespace {

float gNow = 0.0f;

struct BreakawayFixture : ::testing::Test {
  void SetUp() override {
    gNow = 0.0f;
    // This global outlives each test. Starting it at 1.0, the output at rest, keeps the first
    // Update from sending anything.
    gBreakawayLastSent = 1.0f;
    CBREAKAWAY_MANAGER::sNow = [] { return gNow; };
    CBREAKAWAY_MANAGER::sGameBreakersOn = [] { return true; };
    m.Init();
  }
  void TearDown() override {
    m.Clean();
    CBREAKAWAY_MANAGER::sNow = nullptr;
    CBREAKAWAY_MANAGER::sGameBreakersOn = nullptr;
  }
  static void Send(int id, int32_t code) {
    int32_t r[3] = {code, 0, 0};
    gpMessageChains->ExecuteChain(id, r);
  }
  // Picks out the audio messages whose first word is 2. Their second word holds the bits of a
  // float, so it is copied rather than converted.
  std::vector<float> Sent2(const gametest::MessageRecorder& rec) {
    std::vector<float> out;
    for (const auto& s : rec.Of(TOPSIX_POSITION_AUDIO))
      if (s.mWords[0] == 2) {
        float f;
        std::memcpy(&f, &s.mWords[1], 4);
        out.push_back(f);
      }
    return out;
  }
  CBREAKAWAY_MANAGER m;
};

TEST_F(BreakawayFixture, FinalStraightRisesAndFallsAndSendsOnlyChanges) {
  gametest::MessageRecorder rec({{TOPSIX_POSITION_AUDIO, 2}});
  m.Update();
  EXPECT_TRUE(Sent2(rec).empty());  // 1.0 was already the last value
  Send(PLAYER_ON_FINAL_STRAIGHT, 5);
  m.Update();
  ASSERT_EQ(rec.Of(TOPSIX_POSITION_AUDIO).front().mWords[0], 1);
  EXPECT_EQ(m.mFinal, 5);
  gNow = 0.5f;
  m.Update();
  EXPECT_FLOAT_EQ(m.mLevel2, 0.5f);
  m.Update();  // same output: nothing new
  ASSERT_EQ(Sent2(rec).size(), 1u);
  EXPECT_FLOAT_EQ(Sent2(rec)[0], 0.5f);
  Send(PLAYER_ON_FINAL_STRAIGHT, 6);
  gNow = 0.75f;
  m.Update();
  EXPECT_EQ(m.mFinal, 6);
  EXPECT_FLOAT_EQ(m.mLevel2, 0.5f);  // not above its saved maximum
  gNow = 1.5f;
  m.Update();
  // The value sent is 1 minus this level: 0.5 gave 0.5 earlier, and 0.25 gives 0.75 now.
  EXPECT_FLOAT_EQ(m.mLevel2, 0.25f);
  EXPECT_FLOAT_EQ(Sent2(rec).back(), 0.75f);
}

TEST_F(BreakawayFixture, GridCodes) {
  struct Row {
    int32_t mCode, mGrid;
  } rows[] = {{8, 8}, {9, 9}, {10, 10}, {11, 11}, {3, 0}};
  for (const Row& r : rows) {
    Send(PLAYER_ON_START_GRID, r.mCode);
    m.Update();
    EXPECT_EQ(m.mGrid, r.mGrid) << r.mCode;
  }
}

TEST_F(BreakawayFixture, GameBreakerStagesAndDisabled) {
  GameBreakerStageRecord first{1, 0};
  gpMessageChains->ExecuteChain(GAMEBREAKER_STAGE_UPDATE, &first);
  m.Update();
  EXPECT_EQ(m.mGameBreaker, 12);
  GameBreakerStageRecord last{0, 3};
  gpMessageChains->ExecuteChain(GAMEBREAKER_STAGE_UPDATE, &last);
  m.Update();
  EXPECT_EQ(m.mGameBreaker, 13);
  Send(BREAKAWAY_UPDATE, 14);
  m.Update();
  EXPECT_EQ(m.mAvailable, 1);
  // Switched off in mid-test: the code sent next must leave mFinal at 0.
  CBREAKAWAY_MANAGER::sGameBreakersOn = [] { return false; };
  Send(PLAYER_ON_FINAL_STRAIGHT, 5);
  m.Update();
  EXPECT_EQ(m.mFinal, 0);
  EXPECT_FLOAT_EQ(m.mLevel1, 0.0f);
}

}  // namespace
