// Car-engine sounds: the layer model, its bands and crossfades, and the sample disc's engine
// driven as game audio will drive it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/qzlayer/derived_audio_body.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

constexpr u32 kSpeed = 17;

QvDerivedAudioBody* Derived(AudioHarness& h) { return dynamic_cast<QvDerivedAudioBody*>(h.Body()); }

// An engine category "ENG" with `layers` looping tone sounds and the given definition.
void AddEngineCategory(AudioHarness& h, const EngineDesc& desc, u32 sounds) {
  std::vector<BankSample> samples;
  SoundMapDesc map;
  for (u32 i = 0; i < sounds; ++i) {
    samples.push_back(PcmSample("l" + std::to_string(i), 22050, SineTone(200 + 100 * i, 22050, 2205, 0.5)));
    SoundDesc s;
    s.id = i + 1;
    s.flags = qvmap::kSoundLooping | qvmap::kSoundNonPositional;
    s.priority = 40;
    ElementDesc e;
    SampleDesc sample;
    sample.sample = i + 1;
    sample.duration = 100;
    e.samples.push_back(sample);
    s.elements.push_back(e);
    map.sounds.push_back(s);
  }
  const std::string base = std::string(kPrefix) + "CARS/ENG";
  h.AddFile(base + "Bank.Map", WriteBankMap({{"ENG", qvmap::kBankFileMapped}}));
  h.AddFile(base + "sfx.Map", WriteSoundMap(map));
  h.AddFile(base + "HD.sdt", WriteStaticBank(samples));
  h.AddFile(base + ".eng", WriteEngine(desc));
}

EngineLayerDesc Layer(s32 from, s32 to, u32 sound, u8 slot) {
  EngineLayerDesc l;
  l.from = from;
  l.to = to;
  l.sound = sound;
  l.category = 1;
  l.slot = slot;
  l.volumeFrom = l.volumeTo = 50;
  return l;
}

struct EngineFixture : ::testing::Test {
  AudioHarness h;
  u32 category = 0;
  u32 handle = 0;
  void Begin(const EngineDesc& desc, u32 sounds) {
    AddEngineCategory(h, desc, sounds);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Body()->RegisterCategory("CARS/", "ENG", &category));
    ASSERT_TRUE(category & gEngineHandleBit);
    handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 0));
    ASSERT_TRUE(handle & gEngineHandleBit);
  }
  CPlayingEngine& Playing() { return *Derived(h)->LiveEngine(handle); }
  CEngine& Definition() { return *Derived(h)->DefinitionOf(Playing()); }
  const EngineLayer* LayerOf(u32 slot) { return Playing().mSets[slot].mpLayer; }
};

TEST_F(EngineFixture, SpeedsBelowFiveCountAsFiveAndOnlyTheFirstTwoMatchingLayersPlay) {
  EngineDesc desc;
  desc.layers = {Layer(5, 5, 1, 0), Layer(0, 500, 2, 1), Layer(0, 1000, 3, 0)};
  Begin(desc, 3);
  // Speed 0 is taken as 5: layer 0 (5-5) and layer 1 match; layer 2 matches too but is third.
  ASSERT_NE(LayerOf(0), nullptr);
  EXPECT_EQ(LayerOf(0)->mIndex, 0u);
  ASSERT_NE(LayerOf(1), nullptr);
  EXPECT_EQ(LayerOf(1)->mIndex, 1u);
  h.Body()->UpdateParameter(handle, kSpeed, 700);
  EXPECT_EQ(LayerOf(1), nullptr);
  ASSERT_NE(LayerOf(0), nullptr);
  EXPECT_EQ(LayerOf(0)->mIndex, 2u);
}

TEST_F(EngineFixture, CrossfadesTakeTheirCurveAtTheSpeedAndClampTheTopOfTheBand) {
  EngineDesc desc;
  desc.layers = {Layer(0, 1000, 1, 0), Layer(0, 1000, 2, 1)};
  std::vector<s8> curve(32);
  for (int i = 0; i < 32; ++i) curve[static_cast<size_t>(i)] = static_cast<s8>(i * 3);
  desc.crossfades = {{100, 420, 0, curve}, {300, 300, 1, LinearCurve(77, 0)}};
  Begin(desc, 2);
  struct Case {
    s32 speed;
    u8 slot0;
    u8 slot1;
  };
  // k = (speed - from) * 32 / (to - from): 100 -> 0, 260 -> 16, 420 -> 32 clamped to 31; a band
  // of one point uses curve[0].
  const Case cases[] = {{50, 100, 100}, {100, 0, 100}, {260, 48, 100}, {300, 60, 77}, {420, 93, 100}, {421, 100, 100}};
  for (const Case& c : cases) {
    h.Body()->UpdateParameter(handle, kSpeed, static_cast<u32>(c.speed));
    EXPECT_EQ(Definition().mCrossfadeVolume[0], c.slot0) << c.speed;
    EXPECT_EQ(Definition().mCrossfadeVolume[1], c.slot1) << c.speed;
  }
}

TEST_F(EngineFixture, CurveTargetsSumPerTargetAndIgnoreValuesAboveAThousand) {
  EngineDesc desc;
  desc.layers = {Layer(0, 1000, 1, 0)};
  EngineParameterDesc p1;
  p1.id = 21;
  p1.curves = {{4, {{0, 0}, {1000, -1000}}}, {2, {{0, -500}, {1000, -500}}}};
  EngineParameterDesc p2;
  p2.id = 26;
  p2.curves = {{4, {{0, -250}, {1000, -250}}}};
  desc.parameters = {p1, p2};
  Begin(desc, 1);
  QvSysCommand::SetEngineCurves curves(1, handle);
  h.Execute(curves);
  h.Body()->UpdateParameter(handle, 21, 400);
  EXPECT_NEAR(Playing().mTarget4, 0.4f + 0.25f, 1e-5);
  EXPECT_NEAR(Playing().mTarget2, 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(Playing().mTarget3, 0.0f);
  h.Body()->UpdateParameter(handle, 21, 1001);
  EXPECT_NEAR(Playing().mTarget4, 0.25f, 1e-5);  // parameter 21 gives 0, parameter 26 still 0.25
  EXPECT_FLOAT_EQ(Playing().mTarget2, 0.0f);
}

TEST_F(EngineFixture, WithoutCurveParametersTargetThreeIsOneAndTheOthersZero) {
  EngineDesc desc;
  desc.layers = {Layer(0, 1000, 1, 0)};
  Begin(desc, 1);
  QvSysCommand::SetEngineCurves curves(1, handle);
  h.Execute(curves);
  h.Body()->UpdateParameter(handle, kSpeed, 300);
  EXPECT_FLOAT_EQ(Playing().mTarget3, 1.0f);
  EXPECT_FLOAT_EQ(Playing().mTarget0, 0.0f);
  EXPECT_FLOAT_EQ(Playing().mTarget1, 0.0f);
  EXPECT_FLOAT_EQ(Playing().mTarget2, 0.0f);
  EXPECT_FLOAT_EQ(Playing().mTarget4, 0.0f);
}

TEST_F(EngineFixture, OtherParametersAreRememberedUpToTenAndReappliedToLaterLayers) {
  EngineDesc desc;
  desc.layers = {Layer(0, 500, 1, 0), Layer(501, 1000, 2, 0)};
  Begin(desc, 2);
  for (u32 p = 40; p < 51; ++p) EXPECT_EQ(h.Body()->UpdateParameter(handle, p, p - 40), handle);
  const EngineVoiceSet& set = Playing().mSets[0];
  for (u32 i = 0; i < kRememberedParameters; ++i) EXPECT_EQ(set.mParameterIds[i], 40 + i);
  // The eleventh distinct parameter found no free slot.
  for (u32 i = 0; i < kRememberedParameters; ++i) EXPECT_NE(set.mParameterIds[i], 50u);
  h.Body()->UpdateParameter(handle, kSpeed, 800);
  ASSERT_NE(LayerOf(0), nullptr);
  EXPECT_EQ(LayerOf(0)->mIndex, 1u);
  EXPECT_NE(Playing().mSets[0].mHandle, 0u);
}

TEST(AudioEngineSounds, TheSameDefinitionIsSharedAndNeedsTwoUnloads) {
  AudioHarness h;
  EngineDesc desc;
  desc.layers = {Layer(0, 1000, 1, 0)};
  AddEngineCategory(h, desc, 1);
  ASSERT_TRUE(h.Start());
  u32 a = 0, b = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("CARS/", "ENG", &a));
  ASSERT_TRUE(h.Body()->RegisterCategory("CARS/", "ENG", &b));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(h.Body()->UnloadCategory(a));
  EXPECT_NE(Derived(h)->mContainers[a & ~gEngineHandleBit], nullptr);
  EXPECT_TRUE(h.Body()->UnloadCategory(b));
  EXPECT_EQ(Derived(h)->mContainers[a & ~gEngineHandleBit], nullptr);
  EXPECT_FALSE(h.Body()->UnloadCategory(a));
}

// A definition whose parameter count is too large is refused, also when the count plus the speed
// entry wraps to zero.
TEST(AudioEngineSounds, ADefinitionWithTooManyParametersIsRefused) {
  for (u32 count : {126u, 127u, 0xFFFFFFFFu}) {
    AudioHarness h;
    EngineDesc desc;
    AddEngineCategory(h, desc, 1);
    mkdisc::Bytes& file = h.mFiles[std::string(kPrefix) + "CARS/ENG.eng"];
    ASSERT_GE(file.size(), 16u);  // header, no crossfades, no skipped blocks, the parameter count
    std::memcpy(file.data() + 12, &count, 4);
    ASSERT_TRUE(h.Start());
    u32 category = 0;
    ExpectAssertions(true);
    const s32 registered = h.Body()->RegisterCategory("CARS/", "ENG", &category);
    ExpectAssertions(false);
    // 126 parameters are accepted by the count check, then cut short (the file ends).
    EXPECT_EQ(registered, 0) << count;
  }
}

TEST(AudioEngineSounds, StoppingAHandleOfIndex32IsRefused) {
  AudioHarness h;
  ASSERT_TRUE(h.Start());
  EXPECT_EQ(h.Body()->StopHandle(32u | gEngineHandleBit), 0);
}

// The sample disc's engine as game audio plays it: the start sequence, the engine speed swept from
// 0 to 1000 over 10 s, UpdateSounds every audio tick.
TEST(AudioEngineSounds, SampleEngineFollowsTheLayersPitchAndCrossesOverInTheOverlaps) {
  AudioHarness h;
  h.AddSampleDiscSounds();
  ASSERT_TRUE(h.Start(0));
  u32 category = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("SOUND/TV/CARS/", "1CE", &category));
  const QvVector origin{0, 0, 0}, front{0, 0, 1}, up{0, 1, 0};
  h.Body()->SetListener(&origin, &front, &up, &origin);
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 0, origin));
  ASSERT_TRUE(handle & gEngineHandleBit);
  constexpr u32 kTicks = 500;
  std::vector<s32> speeds;
  std::vector<u8> fades[2];
  h.Run(kTicks, [&](u32 tick) {
    const s32 speed = static_cast<s32>(tick * 1000 / (kTicks - 1));
    speeds.push_back(speed);
    EXPECT_EQ(h.Body()->UpdateParameter(handle, kSpeed, static_cast<u32>(speed)), handle) << tick;
    CEngine* d = Derived(h)->DefinitionOf(*Derived(h)->LiveEngine(handle));
    fades[0].push_back(d->mCrossfadeVolume[0]);
    fades[1].push_back(d->mCrossfadeVolume[1]);
  });
  // The pitch a layer plays at a speed: its pitch offset interpolated over its band.
  auto layerPitch = [](const SampleEngineLayer& l, s32 speed) {
    const s32 low = SampleEnginePitch(l, l.from), high = SampleEnginePitch(l, l.to);
    const s32 steps = l.to == l.from ? low : low + (high - low) * (speed - l.from) / (l.to - l.from);
    return l.toneHz * PitchStepRatio(steps);
  };
  u32 checked = 0;
  std::vector<double> levels;
  for (u32 tick = 30; tick + 3 < kTicks; tick += 4) {
    // Three ticks of output from half a tick on; the mixer plays a block about half a tick after
    // it is mixed, so the middle of the window plays what the commands of tick + 1.5 set.
    const std::vector<double> x = h.Channel(0, tick * kFramesPerTick + kFramesPerTick / 2, 3 * kFramesPerTick);
    const s32 speed = (speeds[tick + 1] + speeds[tick + 2]) / 2;
    const double got = Pitch(x, 48000, 60);
    // The dominant frequency is the pitch of one of the layers playing at that speed.
    double nearest = 1e9;
    for (const auto& l : kSampleEngineLayers) {
      if (speed < l.from || speed > l.to) continue;
      const double want = layerPitch(l, speed);
      if (std::fabs(got - want) / want < std::fabs(nearest)) nearest = (got - want) / want;
    }
    EXPECT_LT(std::fabs(nearest), 0.01) << "tick " << tick << " speed " << speed << " measured " << got;
    levels.push_back(Rms(x));
    ++checked;
  }
  EXPECT_GT(checked, 100u);
  // In each overlap the lower layer fades out while the upper fades in; the sound does not drop out.
  for (u32 i = 0; i + 1 < 4; ++i) {
    const s32 from = kSampleEngineLayers[i + 1].from, to = kSampleEngineLayers[i].to;
    const u32 lowSlot = kSampleEngineLayers[i].slot, highSlot = kSampleEngineLayers[i + 1].slot;
    u32 first = 0, last = 0;
    for (u32 t = 0; t < kTicks; ++t) {
      if (speeds[t] >= from && !first) first = t;
      if (speeds[t] <= to) last = t;
    }
    EXPECT_GT(fades[lowSlot][first], 90) << i;
    EXPECT_LT(fades[highSlot][first], 10) << i;
    EXPECT_LT(fades[lowSlot][last], 10) << i;
    EXPECT_GT(fades[highSlot][last], 90) << i;
  }
  double lowest = 1e9, highest = 0;
  for (double l : levels) {
    lowest = std::min(lowest, l);
    highest = std::max(highest, l);
  }
  EXPECT_GT(lowest, highest * 0.25);
}

}  // namespace
