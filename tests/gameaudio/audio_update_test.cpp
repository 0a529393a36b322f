// The game-side driver: which cars get engine emitters and of which kind, the pit crew's emitter,
// and the ambient manager's grouping of the ambience file and its weather sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "gameaudio/audio_update.h"
#include "tests/gameaudio/gameaudio_test_support.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/gameaudio/game_sounds.h"

namespace gatest {
namespace {

using namespace GameAudio;

// Every CREATE and DESTROY request, as "+kind/car" and "-kind/car".
class RequestLog : public MESSAGE_HANDLER {
 public:
  explicit RequestLog(bool create) : mCreate(create) {
    gpMessageChains->ChainHandler(create ? CREATE_SOUND_EMITTER : DESTROY_SOUND_EMITTER, this);
  }
  ~RequestLog() override {
    gpMessageChains->UnchainHandler(mCreate ? CREATE_SOUND_EMITTER : DESTROY_SOUND_EMITTER, this);
  }
  void Handle(void* record) override {
    const auto* d = static_cast<const EmitterDesc*>(record);
    (*mpOut).push_back(std::string(mCreate ? "+" : "-") + std::to_string(d->mEmitterKind) + "/" +
                       std::to_string(d->mCarIndex));
    mDescs.push_back(*d);
  }
  bool mCreate;
  std::vector<std::string>* mpOut = nullptr;
  std::vector<EmitterDesc> mDescs;
};

class AudioUpdateTest : public GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    mCreates.mpOut = &mLog;
    mDestroys.mpOut = &mLog;
    mDriver.Init();
    for (s32 car = 0; car < kCarCount; ++car) {
      s32 type[2] = {car, car == 0 ? 1 : -1};
      Send(GAME_STATE_CAR_TYPE, type);
      mWorld.mCars[car].mValid = 1;
    }
  }
  void TearDown() override {
    mDriver.Clean();
    GameAudioTest::TearDown();
  }
  // Cars on one line: car c at z.
  void Place(s32 car, f32 z) { mWorld.mCars[car].mPosition[2] = z; }
  std::vector<std::string> Step() {
    mLog.clear();
    mDriver.Update();
    return mLog;
  }

  std::vector<std::string> mLog;
  RequestLog mCreates{true}, mDestroys{false};
  GameAudioUpdate::CAudioUpdate mDriver;
};

using Seq = std::vector<std::string>;

TEST_F(AudioUpdateTest, TheFocusCarAndItsTwoNearestComputerCarsAreHeard) {
  for (s32 car = 0; car < kCarCount; ++car) Place(car, 10.0f * car);
  EXPECT_EQ(Step(), Seq({"+0/0", "+1/1", "+1/2"}));
  EXPECT_TRUE(Step().empty());
  // Car 3 overtakes into second-nearest: the farthest of the three goes in the same tick.
  Place(3, 15.0f);
  EXPECT_EQ(Step(), Seq({"-1/2", "+1/3"}));
  // Two cars at exactly the same distance behind the nearest are both wanted.
  Place(2, 15.0f);
  EXPECT_EQ(Step(), Seq({"+1/2"}));
}

TEST_F(AudioUpdateTest, TheFieldPassingTheFocusCarCreatesAndDestroysNearCarsInTurn) {
  // Car 0 stands at the origin; the others pass it one after another, 5 m apart, at 1 m a tick.
  // The expected requests come from the rule on its own: a computer car is heard while fewer
  // than two others are strictly nearer to the focus car; each tick destroys, then creates, in
  // car order.
  bool heard[kCarCount] = {};
  heard[0] = true;
  Seq expected = {"+0/0"}, got;
  for (s32 t = 0; t < 160; ++t) {
    Place(0, 0.0f);
    f32 d[kCarCount] = {};
    for (s32 car = 1; car < kCarCount; ++car) {
      const f32 z = -20.0f - 5.0f * static_cast<f32>(car) + static_cast<f32>(t);
      Place(car, z);
      d[car] = z * z;
    }
    bool wanted[kCarCount] = {true};
    for (s32 car = 1; car < kCarCount; ++car) {
      s32 nearer = 0;
      for (s32 o = 1; o < kCarCount; ++o) nearer += o != car && d[o] > 0.0f && d[o] < d[car];
      wanted[car] = nearer < 2;
    }
    if (t > 0) {
      for (s32 car = 1; car < kCarCount; ++car)
        if (heard[car] && !wanted[car]) expected.push_back("-1/" + std::to_string(car));
      for (s32 car = 1; car < kCarCount; ++car)
        if (!heard[car] && wanted[car]) expected.push_back("+1/" + std::to_string(car));
    } else {
      for (s32 car = 1; car < kCarCount; ++car)
        if (wanted[car]) expected.push_back("+1/" + std::to_string(car));
    }
    for (s32 car = 1; car < kCarCount; ++car) heard[car] = wanted[car];
    for (const std::string& r : Step()) got.push_back(r);
  }
  EXPECT_EQ(got, expected);
  // Every computer car was heard as it went by.
  for (s32 car = 1; car < kCarCount; ++car)
    EXPECT_NE(std::find(got.begin(), got.end(), "+1/" + std::to_string(car)), got.end()) << car;
}

TEST_F(AudioUpdateTest, SoundToggleThreeSilencesTheNearCarsButNotTheFocusCar) {
  for (s32 car = 0; car < kCarCount; ++car) Place(car, 10.0f * car);
  Step();
  SendWord(SOUND_TOGGLE, 3);
  EXPECT_EQ(Step(), Seq({"-1/1", "-1/2"}));
  SendWord(SOUND_TOGGLE, 3);
  EXPECT_EQ(Step(), Seq({"+1/1", "+1/2"}));
}

TEST_F(AudioUpdateTest, ATypeChangeSwapsTheKindOfACarsEmitterAndPresentationMakesEveryCarAFocusCar) {
  for (s32 car = 0; car < kCarCount; ++car) Place(car, 10.0f * car);
  Step();
  s32 type[2] = {1, 1};
  Send(GAME_STATE_CAR_TYPE, type);
  EXPECT_EQ(Step(), Seq({"-1/1", "+0/1", "+1/3"}));
  mSettings.mSessionType = 0;
  mDriver.Reinit();
  for (s32 car = 0; car < kCarCount; ++car) {
    s32 t[2] = {car, car == 0 ? 1 : -1};
    Send(GAME_STATE_CAR_TYPE, t);
  }
  EXPECT_EQ(Step(), Seq({"+0/0", "+0/1", "+0/2"}));
}

TEST_F(AudioUpdateTest, ThePitLaneBringsThePitCrewAndLeavingWinsWhenBothComeInOneTick) {
  Place(0, 0.0f);
  Step();
  Send(PLAYER_CAR_ENTERED_PITLANE);
  EXPECT_EQ(Step(), Seq({"+5/0"}));
  Send(PLAYER_CAR_LEFT_PITLANE);
  Send(PLAYER_CAR_ENTERED_PITLANE);
  EXPECT_EQ(Step(), Seq({"-5/0"}));
  EXPECT_EQ(Step(), Seq({"+5/0"}));
}

// --- The ambience file -------------------------------------------------------------------------

using mkdisc::gameaudio::MakeAmbienceRecord;

TEST_F(AudioUpdateTest, TheAmbienceRecordsAreGroupedByTagWithOneEmitterPerGroup) {
  std::vector<AmbienceRecord> records = {
      MakeAmbienceRecord("SWSH", 1, 0, 0, 1, 0, 1, 2), MakeAmbienceRecord("WAVE", 2, 0, 0, 2, 0, 1, 2),
      MakeAmbienceRecord("SWSH", 3, 0, 0, 3, 0, 1, 2), MakeAmbienceRecord("CRWD", 4, 0, 0, 4, 0, 1, 2),
      MakeAmbienceRecord("XXXX", 5, 0, 0, 5, 0, 1, 2)};
  mCreates.mDescs.clear();
  GameAudioUpdate::CAmbientManager::GroupAndRequest(records.data(), static_cast<u32>(records.size()));
  const char* order[5] = {"SWSH", "SWSH", "CRWD", "WAVE", "XXXX"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::string(records[i].mTag, 4), order[i]) << i;
  ASSERT_EQ(mCreates.mDescs.size(), 3u);
  const s32 kinds[3] = {EMITTER_SWISH, EMITTER_CROWD, EMITTER_REVERB};
  const long sizes[3] = {2, 1, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(mCreates.mDescs[i].mEmitterKind, kinds[i]);
    EXPECT_EQ(mCreates.mDescs[i].mpAmbienceEnd - mCreates.mDescs[i].mpAmbienceBegin, sizes[i]);
  }
  EXPECT_FLOAT_EQ(mCreates.mDescs[0].mpAmbienceBegin[1].mPosition[0], 3.0f);
  // Only reverb records: one reverb emitter with them all; a grouped file stays as it is.
  std::vector<AmbienceRecord> waves(3, MakeAmbienceRecord("WAVE", 0, 0, 0, 0, 0, 1, 2));
  mCreates.mDescs.clear();
  GameAudioUpdate::CAmbientManager::GroupAndRequest(waves.data(), 3);
  ASSERT_EQ(mCreates.mDescs.size(), 1u);
  EXPECT_EQ(mCreates.mDescs[0].mpAmbienceEnd - mCreates.mDescs[0].mpAmbienceBegin, 3);
}

TEST_F(AudioUpdateTest, TheAmbienceFileWriterAndReaderAgreeAndShortFilesHoldNoRecords) {
  const std::vector<AmbienceRecord> records = mkdisc::gameaudio::SampleAmbienceRecords(false);
  ASSERT_FALSE(records.empty());
  const mkdisc::Bytes file = mkdisc::gameaudio::WriteAmbienceFile(records);
  EXPECT_EQ(AmbienceRecordCount(file.data(), static_cast<u32>(file.size())), records.size());
  EXPECT_EQ(std::memcmp(file.data() + sizeof(AmbienceFileHeader), records.data(), records.size() * 48), 0);
  // A file of 12 bytes has none; a count beyond the file's records is cut to what is there.
  EXPECT_EQ(AmbienceRecordCount(file.data(), 12), 0u);
  EXPECT_EQ(AmbienceRecordCount(file.data(), static_cast<u32>(sizeof(AmbienceFileHeader) + 48 + 20)), 1u);
  // The sample circuit has its stands, swish points and the covered pit lane.
  s32 tags[3] = {};
  for (const AmbienceRecord& r : records) {
    tags[0] += std::memcmp(r.mTag, "CRWD", 4) == 0;
    tags[1] += std::memcmp(r.mTag, "SWSH", 4) == 0;
    tags[2] += std::memcmp(r.mTag, "WAVE", 4) == 0;
  }
  EXPECT_GE(tags[0], 1);
  EXPECT_GE(tags[1], 1);
  EXPECT_EQ(tags[2], 1);
}

// The sample circuit's swish points beside the main straight: a camera following a car down it
// at racing speed passes each once, just above the whoosh's speed plays it and just below does
// not, and the box round a point is open at its edge.
TEST_F(AudioUpdateTest, ACameraDownTheMainStraightAtSpeedPassesTheSamplesSwishPoints) {
  InitModule();
  std::vector<AmbienceRecord> records = mkdisc::gameaudio::SampleAmbienceRecords(false);
  GameAudioUpdate::CAmbientManager::GroupAndRequest(records.data(), static_cast<u32>(records.size()));
  ASSERT_NE(Find(EMITTER_SWISH), nullptr);
  const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
  // Down the straight 2 m off the centre line on the pit side, a metre an audio tick at `speed`.
  auto run = [&](f32 speed) {
    Body().Clear();
    std::vector<u32> sounds;
    for (f32 d = 0.0f; d < 200.0f; d += 1.0f) {
      f32 x, z;
      circuit.ToWorld(d, 2.0f, &x, &z);
      SetCamera(0, x, 1.5f, z);
      mWorld.mCameras[0].Velocity[2] = speed;
      Tick();
    }
    for (const Call* c : Body().Of("play"))
      if (c->mSound == 202) sounds.push_back(c->mHandle);
    return sounds;
  };
  const std::vector<u32> fast = run(46.0f);
  // While the camera is inside a point's box each tick asks again with the kept handle, so the
  // whoosh still sounding is not started twice.
  ASSERT_GE(fast.size(), std::size(mkdisc::gameaudio::kSwishDistances));
  EXPECT_EQ(fast.front(), 0u);
  EXPECT_TRUE(run(44.0f).empty());
  // 8 m from a point along x (its outer radius): outside.
  Body().Clear();
  const AmbienceRecord* point = nullptr;
  for (const AmbienceRecord& r : records)
    if (std::memcmp(r.mTag, "SWSH", 4) == 0) point = &r;
  ASSERT_NE(point, nullptr);
  SetCamera(0, point->mPosition[0] + point->mOuterRadius, 1.5f, point->mPosition[2]);
  mWorld.mCameras[0].Velocity[2] = 60.0f;
  Tick();
  EXPECT_TRUE(Body().Of("play").empty());
}

TEST_F(AudioUpdateTest, RainFollowsTheWetnessAndThunderTheFlash) {
  InitModule();
  Body().Clear();
  WeatherRecord w{};
  auto weather = [&](f32 rain, f32 flash) {
    w.mRain = rain;
    w.mFlash = flash;
    Send(DYNAMIC_WEATHER_UPDATED, &w);
    Body().Clear();
    mDriver.Update();
  };
  weather(0.3f, 0.0f);
  auto plays = Body().Of("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->mSound, 233u);
  EXPECT_FLOAT_EQ(Body().Of("SetHandleVolumeScale").back()->mFloat, 0.6f);
  weather(0.8f, 0.0f);
  EXPECT_TRUE(Body().Of("play").empty());
  EXPECT_FLOAT_EQ(Body().Of("SetHandleVolumeScale").back()->mFloat, 1.0f);
  weather(0.0f, 0.0f);
  EXPECT_EQ(Body().Of("StopSound").size(), 1u);
  // Thunder: each flash plays with the thunder's handle so that one still sounding is kept.
  weather(0.0f, 0.5f);
  ASSERT_EQ(Body().Of("play").size(), 1u);
  const u32 thunder = Body().Of("play")[0]->mValue;
  weather(0.0f, 0.5f);
  EXPECT_EQ(Body().Of("play")[0]->mHandle, thunder);
}

}  // namespace
}  // namespace gatest
