// The pit crew's emitter: the pit-stop animation's sound events mapped to the PITS samples, one
// sound at a time per actor, at the actor's position.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "gameaudio/audio_handlers.h"
#include "gameaudio/emitter.h"
#include "gameaudio/world_emitters.h"
#include "tests/gameaudio/gameaudio_test_support.h"

namespace gatest {
namespace {

using namespace GameAudio;

class PitCrewTest : public GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    InitModule();
    EmitterDesc d = MakeDesc(EMITTER_PITS);
    Send(CREATE_SOUND_EMITTER, &d);
    ASSERT_NE(Find(EMITTER_PITS), nullptr);
    mPits = Category(kSlotPits);
    ASSERT_NE(mPits, 0u);
    // The crew's arrival cue (sample 106, not kept) is played at activation.
    const auto cue = Body().Of("play");
    ASSERT_FALSE(cue.empty());
    EXPECT_EQ(cue.back()->mSound, 106u);
    Body().Clear();
  }
  void Event(s32 event, s32 actor, f32 x = 0.0f) {
    PitSoundRecord r{};
    r.mPosition[0] = x;
    r.mEvent = event;
    r.mActor = actor;
    Send(PIT_SOUND, &r);
  }
  // The PITS samples played since the last call, with the handle each replaced.
  std::vector<std::pair<u32, u32>> Played() {
    std::vector<std::pair<u32, u32>> out;
    for (const Call* c : Body().Of("play"))
      if (c->mCategory == mPits) out.push_back({c->mSound, c->mHandle});
    Body().Clear();
    return out;
  }
  u32 mPits = 0;
};

TEST_F(PitCrewTest, AnActorsNextToolReplacesItsSoundAndAStopFreesIt) {
  Event(4, 7, 3.0f);  // the jack
  Tick();
  const auto first = Played();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, 165u);
  Event(6, 7);  // the same actor's next tool: played on its handle
  Tick();
  const auto second = Played();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].first, 242u);
  EXPECT_NE(second[0].second, 0u);
  // Event 99 stops the actor and frees it; event 100 and above are ignored.
  Event(99, 7);
  Event(100, 8);
  Tick();
  EXPECT_TRUE(Played().empty());
  auto* pits = static_cast<CPitEmit*>(Find(EMITTER_PITS));
  for (const auto& a : pits->mActors) EXPECT_EQ(a.mIdentity, 0);
  // A new identity takes the freed actor.
  Event(11, 9);
  Tick();
  EXPECT_EQ(Played(), (std::vector<std::pair<u32, u32>>{{170u, 0u}}));
  EXPECT_EQ(pits->mActors[0].mIdentity, 9);
}

TEST_F(PitCrewTest, AnUnknownEventSaysSoAndSilencesTheActor) {
  Event(13, 5);
  Tick();
  ASSERT_EQ(Played().size(), 1u);
  Event(3, 5);
  Tick();
  EXPECT_TRUE(Played().empty());
  EXPECT_NE(mDebug.Text().find("CPitEmit::CPitActor::HandleEvent() : invalid pit sound event!"), std::string::npos);
  EXPECT_EQ(static_cast<CPitEmit*>(Find(EMITTER_PITS))->mActors[0].mHandle, 0u);
}

}  // namespace
}  // namespace gatest
