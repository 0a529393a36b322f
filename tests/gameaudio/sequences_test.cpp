// The audio module's scripted sequences: the grand-prix introduction's stages, its birds over
// stage 1 and the start lights, the hero shot's duck of the effects bus, the game breaker's loop
// and the top-six breakaway's tension bed. First as commands to a recording engine, then heard
// through the real engine on the sample disc's banks, where each sequence's own sound plays over
// the effects it ducks.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/messages.h"
#include "core/race_event_messages.h"
#include "gameaudio/emitter.h"
#include "tests/gameaudio/gameaudio_test_support.h"
#include "tests/gameaudio/mix_fixture.h"

namespace gatest {
namespace {

using namespace GameAudio;

// The intro's base volume with "EffectVolume" 100 and "Language" 0 (the language factor 0.6).
constexpr f32 kIntroBase = 0.6f;
s32 Volume(f32 level, f32 base) { return static_cast<s32>(level * base * 127.0f); }

class SequencesTest : public GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    InitModule();
    SetCamera(0, 1.0f, 2.0f, 3.0f);
    Tick();
    Body().Clear();
  }
  void Stage(s32 stage, s32 seconds = 0) {
    GpIntroLengthRecord r{stage, seconds};
    Send(GP_INTRO_PLAY_SEQUENCE, &r);
  }
  // The samples of a category slot played since the last clear, with the handles they got.
  std::vector<std::pair<u32, u32>> Played(s32 slot) {
    std::vector<std::pair<u32, u32>> out;
    for (const Call* c : Body().Of("play"))
      if (c->mCategory == Category(slot)) out.push_back({c->mSound, c->mValue});
    return out;
  }
  u32 HandleOf(s32 slot, u32 sample) {
    u32 handle = 0;
    for (const auto& [sound, h] : Played(slot))
      if (sound == sample) handle = h;
    return handle;
  }
  // The last volume sent to a handle, or -1.
  s32 LastVolume(u32 handle) {
    s32 v = -1;
    for (const Call* c : Body().Of("SetHandleVolume"))
      if (c->mHandle == handle) v = static_cast<s32>(c->mValue);
    return v;
  }
  // The effects bus's settings since the last clear.
  std::vector<u32> Bus3() {
    std::vector<u32> out;
    for (const Call* c : Body().Of("SetGroupVolume3")) out.push_back(c->mValue);
    return out;
  }
  void GameBreakerStage(s32 kind, s32 stage) {
    GameBreakerStageRecord r{kind, stage};
    Send(GAMEBREAKER_STAGE_UPDATE, &r);
  }
  bool Stopped(u32 handle) {
    for (const Call* c : Body().Of("StopSound"))
      if (c->mHandle == handle) return true;
    return false;
  }
};

TEST_F(SequencesTest, AFirstStageFourPlaysTheHelicopterAndFanfaresAndASecondOnlyRestartsTheFanfare) {
  ASSERT_NE(Category(kSlotGrandPrixIntro), 0u);
  Stage(1, 10);
  Stage(4);
  std::vector<u32> first;
  for (const auto& p : Played(kSlotGrandPrixIntro)) first.push_back(p.first);
  EXPECT_EQ(first, (std::vector<u32>{319, 318, 321, 234, 311}));
  EXPECT_EQ(LastVolume(HandleOf(kSlotGrandPrixIntro, 318)), Volume(0.8f, kIntroBase));
  Body().Clear();
  Stage(4);
  // The held beds play on (only their levels are sent); the fanfare starts again at 0.5.
  const auto second = Played(kSlotGrandPrixIntro);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].first, 318u);
  EXPECT_EQ(LastVolume(second[0].second), Volume(0.5f, kIntroBase));
}

TEST_F(SequencesTest, StageOnesBirdsRiseToFullAtHalfTimeAndStopNearTheEndAtAboutHalf) {
  Stage(1, 10);
  Tick();
  const u32 birds = HandleOf(kSlotEnvironment, 178);
  ASSERT_NE(birds, 0u);
  EXPECT_NEAR(LastVolume(birds), Volume(0.5f, kIntroBase), 1);
  Tick(249);  // 5 s
  EXPECT_NEAR(LastVolume(birds), Volume(1.0f, kIntroBase), 1);
  Tick(240);  // 9.8 s: the birds stop and start again at the level they reached
  EXPECT_TRUE(Stopped(birds));
  const u32 again = HandleOf(kSlotEnvironment, 178);
  ASSERT_NE(again, birds);
  EXPECT_NEAR(LastVolume(again), Volume(0.52f, kIntroBase), 1);
}

TEST_F(SequencesTest, TheStageOfAOneWordRecordIsReadAlone) {
  // The race's and the presentation's senders send the stage as one word.
  Stage(1, 10);
  Stage(4);
  GpIntroStageRecord stop{-1};
  Body().Clear();
  Send(GP_INTRO_PLAY_SEQUENCE, &stop);
  EXPECT_EQ(Body().Of("StopSound").size(), 3u);  // 319, 234 and 311
  EXPECT_NE(mDebug.Text().find("Stopping sample 3\n"), std::string::npos);
}

TEST_F(SequencesTest, TheLightsGoingOutStopTheBedsAndStartTheLaunchAtSevenTenthsWhateverTheEffectVolume) {
  Stage(1, 10);
  Stage(4);
  Tick();
  for (s32 bits : {15, 31, 0}) {
    SendWord(START_LIGHT_UPDATE, bits);
    Tick();
  }
  EXPECT_NE(mDebug.Text().find("StartLights Gone Out....\n"), std::string::npos);
  EXPECT_TRUE(Stopped(HandleOf(kSlotGrandPrixIntro, 319)));
  const u32 roar = HandleOf(kSlotGrid, 221), crowd = HandleOf(kSlotGrid, 222);
  ASSERT_NE(roar, 0u);
  ASSERT_NE(crowd, 0u);
  EXPECT_EQ(LastVolume(roar), Volume(0.7f / kIntroBase, kIntroBase));
  EXPECT_EQ(LastVolume(crowd), Volume(0.7f / kIntroBase, kIntroBase));
  // 31 -> 15 does nothing.
  Body().Clear();
  SendWord(START_LIGHT_UPDATE, 31);
  Tick();
  SendWord(START_LIGHT_UPDATE, 15);
  Tick();
  EXPECT_TRUE(Played(kSlotGrid).empty());
}

TEST_F(SequencesTest, WhileAReplayPlaysTheHeldBedsAreSilentButPlayOn) {
  Stage(1, 10);
  Stage(7);
  const u32 helicopter = HandleOf(kSlotGrandPrixIntro, 319);
  SendWord(REPLAY_STATE_CHANGE, 2);
  Tick();
  EXPECT_EQ(LastVolume(helicopter), 0);
  EXPECT_FALSE(Stopped(helicopter));
  SendWord(REPLAY_STATE_CHANGE, 1);
  Tick();
  EXPECT_EQ(LastVolume(helicopter), Volume(0.4f, kIntroBase));
}

TEST_F(SequencesTest, TheHeroShotDucksTheEffectsWithinHalfASecondHoldsThemDownAndLetsThemBackAtTheEnd) {
  SendWord(HEROSHOT_SOUND, 0);
  const int ticks = 5 * 24 + 3;  // the hero shot counts game ticks, one an update
  std::vector<std::vector<u32>> bus(ticks);
  u32 hero = 0;
  int stoppedAt = -1;
  for (int i = 0; i < ticks; ++i) {
    if (i > 0) Body().Clear();
    Tick();
    bus[i] = Bus3();
    if (i == 0) hero = HandleOf(kSlotGrandPrixIntro, 102);
    if (stoppedAt < 0 && hero && Stopped(hero)) stoppedAt = i;
  }
  ASSERT_NE(hero, 0u);
  // Falling at every update to 0 at 0.5 s (the twelfth), nothing sent in the middle, rising in the
  // last 0.5 s, and back to half the effect volume with the sound stopped once 5 s have passed.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(bus[i].size(), 1u) << "update " << i;
    if (i > 0) EXPECT_LT(bus[i][0], bus[i - 1][0]) << "update " << i;
  }
  EXPECT_EQ(bus[0][0], 45u);
  EXPECT_EQ(bus[11][0], 0u);
  for (int i = 12; i < 107; ++i) EXPECT_TRUE(bus[i].empty()) << "update " << i;
  int last = -1;
  for (int i = 107; i < ticks; ++i)
    if (!bus[i].empty()) last = i;
  ASSERT_GE(last, 119);
  EXPECT_EQ(bus[last].back(), 50u);
  ASSERT_FALSE(bus[112].empty());
  EXPECT_GT(bus[112][0], 0u);
  EXPECT_LT(bus[112][0], 50u);
  EXPECT_EQ(Module().mHeroShot.mElapsed, -1.0f);
  EXPECT_EQ(stoppedAt, last);
}

TEST_F(SequencesTest, TheGameBreakersLoopPlaysFromStageZeroThroughTheReplayAndStopsAtItsEnd) {
  GameBreakerStage(1, 0);
  const u32 loop = HandleOf(kSlotGameBreaker, 249);
  ASSERT_NE(loop, 0u);
  EXPECT_NE(HandleOf(kSlotGameBreaker, 321), 0u);
  EXPECT_EQ(LastVolume(loop), Volume(1.0f, 0.8f));
  for (s32 stage : {1, 2, 3}) GameBreakerStage(1, stage);
  EXPECT_FALSE(Stopped(loop));
  GameBreakerStage(0, 3);  // the replay's end
  EXPECT_TRUE(Stopped(loop));
  ASSERT_FALSE(Bus3().empty());
  EXPECT_EQ(Bus3().back(), 50u);
}

}  // namespace
}  // namespace gatest

namespace gatest {
namespace {

using namespace GameAudio;

// Heard through the real engine on the sample disc's banks, with an effects loop of the grid bank
// (its crowd bed) playing at the listener.
class SequenceMixTest : public MixTest {
 protected:
  void SetUp() override {
    MixTest::SetUp();
    if (HasFatalFailure()) return;
    Run(20);
    const f32 at[3] = {0.0f, 2.0f, 0.0f};
    mEffects = PlayAt(0, Category(kSlotGrid), 185, at);
    ASSERT_NE(mEffects, 0u);
    Run(25);
    mEffectsLevel = Level(5);
    ASSERT_GT(mEffectsLevel, 100.0);
  }
  // The mean loudness of the output's last `ticks` ticks.
  double Level(size_t ticks) const {
    const std::vector<double> levels = TickLevels(OutputTicks() - ticks);
    double sum = 0.0;
    for (double l : levels) sum += l;
    return sum / static_cast<double>(levels.size());
  }
  u32 mEffects = 0;
  double mEffectsLevel = 0.0;
};

TEST_F(SequenceMixTest, TheHeroShotIsHeardOverTheEffectsItDucks) {
  SendWord(HEROSHOT_SOUND, 0);
  Run(60);
  const double hero = Level(30);
  std::printf("effects %.0f, the hero shot %.0f\n", mEffectsLevel, hero);
  EXPECT_GT(hero, 0.5 * mEffectsLevel);
  // Without its own sound the middle of the hero shot is silent: the effects are ducked away.
  StopSound(Module().mHeroShot.mHandle);
  Run(10);
  EXPECT_LT(Level(5), 0.02 * mEffectsLevel);
  // After it the effects come back.
  Run(80);
  EXPECT_EQ(Module().mHeroShot.mElapsed, -1.0f);
  EXPECT_NEAR(Level(10), mEffectsLevel, 0.25 * mEffectsLevel);
}

TEST_F(SequenceMixTest, TheTopSixTensionBedIsHeardOverTheEffectsItDucks) {
  TopSixPositionAudioRecord start{1, 0.0f}, effects{2, 1.0f};
  Send(TOPSIX_POSITION_AUDIO, &start);
  Run(60);  // the bed fades in over 48 ticks
  const double bed = Level(10);
  std::printf("effects %.0f, the tension bed %.0f\n", mEffectsLevel, bed);
  EXPECT_GT(bed, 0.1 * mEffectsLevel);
  CTopSixAudio& topSix = Module().mTopSix;
  for (u32& raw : topSix.mRaw) StopSound(raw);
  for (CTopSixAudio::SoundSlot& s : topSix.mSlots) s.mHandle = 0;
  Run(10);
  EXPECT_LT(Level(5), 0.02 * mEffectsLevel);
  // The breakaway lets the effects back up.
  Send(TOPSIX_POSITION_AUDIO, &effects);
  Run(10);
  EXPECT_NEAR(Level(5), mEffectsLevel, 0.25 * mEffectsLevel);
}

TEST_F(SequenceMixTest, TheGameBreakersLoopIsHeardThroughTheReplayAndEndsWithIt) {
  StopSound(mEffects);
  Run(10);
  GameBreakerStageRecord begin{1, 0}, stage{1, 2}, end{0, 3};
  Send(GAMEBREAKER_STAGE_UPDATE, &begin);
  Run(40);
  Send(GAMEBREAKER_STAGE_UPDATE, &stage);
  Run(60);  // the crash (321) is over: the loop alone
  const double loop = Level(20);
  std::printf("the game breaker's loop %.0f\n", loop);
  EXPECT_GT(loop, 100.0);
  Send(GAMEBREAKER_STAGE_UPDATE, &end);
  Run(10);
  EXPECT_LT(Level(5), 0.02 * loop);
}

TEST_F(SequenceMixTest, TheGameBreakersLoopFollowsTheListenerToTheReplaysCameras) {
  StopSound(mEffects);
  SetCamera(0, 0.0f, 2.0f, 0.0f);
  Run(10);
  GameBreakerStageRecord begin{1, 0}, stage{1, 1};
  Send(GAMEBREAKER_STAGE_UPDATE, &begin);
  Run(40);
  // The replay cuts to a camera two kilometres on, far beyond the bank's reach from the start.
  SetCamera(0, 0.0f, 2.0f, 2000.0f);
  Send(GAMEBREAKER_STAGE_UPDATE, &stage);
  Run(60);
  EXPECT_GT(Level(20), 100.0);
}

}  // namespace
}  // namespace gatest
