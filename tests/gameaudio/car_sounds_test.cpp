// The car emitters against the recording engine: the focus car's engine parameters and filter
// records tick by tick over a synthetic lap, the rise of the pitch, backfires, tyres, near cars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/messages.h"
#include "gameaudio/car_emitters.h"
#include "tests/gameaudio/gameaudio_test_support.h"

namespace gatest {
namespace {

using namespace GameAudio;

// The engine sound's model as the focus-car emitter is to compute it, written out on its own.
struct EngineModel {
  f32 pitchState = 0, volumeState = 0;
  s32 pitch = 0, volume = 0, prevGear = 0, revLimit = 0, upshift = 0;
  f32 gainSent;
  explicit EngineModel(f32 factor) : gainSent(factor) {}

  static f32 Table(s32 x, const std::vector<f32>& t, s32 step) {
    const s32 i = x / step;
    if (i >= static_cast<s32>(t.size()) - 1) return t.back();
    return t[i] + static_cast<f32>(x - i * step) / static_cast<f32>(step) * (t[i + 1] - t[i]);
  }
  void Step(f32 revs, s32 gear, f32 load) {
    const f32 x = std::clamp((revs - 4000.0f) * 0.08188525f, 0.0f, 999.0f);
    const f32 k = gear == 0 ? 0.225f : 0.45f;
    if (gear < prevGear) pitchState = x / (1.0f - k);
    pitchState = pitchState * k + x;
    const s32 v = static_cast<s32>(pitchState * (1.0f - k) + 0.5f);
    pitch = std::clamp(std::clamp(v, pitch - 60, pitch + 60), 0, 999);
    revLimit = pitch >= 921 ? revLimit + 1 : 0;
    const f32 xv = std::clamp(load + 500.0f, 0.0f, 1000.0f);
    if (gear != prevGear) volumeState = xv * 1.1111112f;
    volumeState = volumeState * 0.1f + xv;
    volume = static_cast<s32>(volumeState * 0.9f);
    if (gear > prevGear) upshift = 3;
    prevGear = gear;
  }
  f32 Tone() const {
    return Table(pitch, {0.0f, 0.1f, 0.4f, 0.3f, 0.4f, 0.2f}, 200) *
               Table(std::max(volume - 500, 0), {0.2f, 1.0f}, 500) +
           0.25f * std::min(static_cast<f32>(revLimit) * 0.013333334f, 1.0f);
  }
  f32 Lift() const { return volume < 500 ? Table(500 - volume, {0.3f, 0.9f}, 500) : 0.0f; }
};

// A lap of 10 s in 500 audio ticks: up through six gears, each from 7000 to 15500 rpm under
// load, then braking down through the gears with the throttle off.
void LapAt(s32 tick, f32* revs, s32* gear, f32* load) {
  if (tick < 360) {
    const s32 g = tick / 60;
    *gear = g + 1;
    *revs = 7000.0f + 8500.0f * static_cast<f32>(tick % 60) / 60.0f;
    *load = 300.0f - static_cast<f32>(g) * 20.0f;
  } else {
    const s32 t = tick - 360;
    *gear = 6 - t / 28;
    *revs = 14000.0f - 5000.0f * static_cast<f32>(t % 28) / 28.0f;
    *load = -350.0f;
  }
}

class CarSoundsTest : public GameAudioTest {
 protected:
  void SetUp() override {
    GameAudioTest::SetUp();
    InitModule();
    mWorld.mCars[0].mValid = 1;
  }
  void CreateFocusCar(s32 car = 0) {
    EmitterDesc d = MakeDesc(EMITTER_FOCUS_CAR, car);
    Send(CREATE_SOUND_EMITTER, &d);
  }
};

TEST_F(CarSoundsTest, ASyntheticLapGivesTheEngineParametersAndFilterRecordsOfEveryTick) {
  mWorld.mViewIndex = 3;
  CreateFocusCar();
  const f32 factor = kFocusCarViews[3].mEngineVolume * kAudioVolumeFactor;
  EngineModel model(factor);
  u32 handle = 0;
  for (s32 tick = 0; tick < 500; ++tick) {
    f32 revs, load;
    s32 gear;
    LapAt(tick, &revs, &gear, &load);
    mWorld.mCars[0].mRevs = revs;
    mWorld.mCars[0].mGear = static_cast<s8>(gear);
    mWorld.mCars[0].mLoad = load;
    Body().Clear();
    Tick();
    if (tick == 0) {
      // The first tick configures the view: sample 0 of the exterior bank (view 3), then the
      // engine's three set-up commands.
      auto plays = Body().Of("play");
      ASSERT_FALSE(plays.empty());
      EXPECT_EQ(plays[0]->mCategory, Module().GetCategory(kSlotEngineExterior));
      EXPECT_EQ(plays[0]->mSound, 0u);
      handle = plays[0]->mValue;
      ASSERT_EQ(Body().Of("SetEngineCurves").size(), 1u);
      EXPECT_EQ(Body().Of("SetEngineCurves")[0]->mValue, 0u);
      EXPECT_FLOAT_EQ(Body().Of("SetEngineVolume")[0]->mFloat, factor);
    }
    model.Step(revs, gear, load);
    std::vector<const Call*> params;
    for (const Call* c : Body().Of("param")) {
      if (c->mHandle == handle) params.push_back(c);
    }
    ASSERT_EQ(params.size(), 3u) << "tick " << tick;
    EXPECT_EQ(params[0]->mParameter, 17u);
    EXPECT_EQ(params[1]->mParameter, 26u);
    EXPECT_EQ(params[2]->mParameter, 21u);
    EXPECT_EQ(params[0]->mValue, static_cast<u32>(model.pitch)) << "tick " << tick;
    EXPECT_EQ(params[1]->mValue, static_cast<u32>(model.pitch)) << "tick " << tick;
    EXPECT_EQ(params[2]->mValue, static_cast<u32>(model.volume)) << "tick " << tick;
    auto filters = Body().Of("SetEngineFilter");
    ASSERT_EQ(filters.size(), 1u) << "tick " << tick;
    EXPECT_FLOAT_EQ(filters[0]->mFloats[0], 1.0f);
    EXPECT_FLOAT_EQ(filters[0]->mFloats[1], model.Tone()) << "tick " << tick;
    EXPECT_FLOAT_EQ(filters[0]->mFloats[2], model.Lift()) << "tick " << tick;
    EXPECT_FLOAT_EQ(filters[0]->mFloats[3], 0.0f);
    // A computer car dips its gain for three ticks after an upshift, then returns to the factor.
    f32 gain = factor;
    if (model.upshift > 0) {
      gain = factor * (1.0f - static_cast<f32>(model.upshift) * 0.04f);
      --model.upshift;
    }
    auto gains = Body().Of("SetEngineVolume");
    if (tick > 0 && gain != model.gainSent) {
      ASSERT_EQ(gains.size(), 1u) << "tick " << tick;
      EXPECT_FLOAT_EQ(gains[0]->mFloat, gain);
      model.gainSent = gain;
    } else if (tick > 0) {
      EXPECT_TRUE(gains.empty()) << "tick " << tick;
    }
  }
}

TEST_F(CarSoundsTest, FromFourThousandToSixteenAndAHalfThousandRpmThePitchTakesSeventeenTicks) {
  CreateFocusCar();
  mWorld.mCars[0].mGear = 3;
  mWorld.mCars[0].mRevs = 4000.0f;
  Tick(5);
  auto pitchOf = [&]() {
    u32 v = ~0u;
    for (const Call* c : Body().Of("param")) {
      if (c->mParameter == 26) v = c->mValue;
    }
    return v;
  };
  EXPECT_EQ(pitchOf(), 0u);
  mWorld.mCars[0].mRevs = 16500.0f;
  s32 ticks = 0;
  u32 last = 0;
  while (ticks < 40) {
    Body().Clear();
    Tick();
    ++ticks;
    const u32 p = pitchOf();
    EXPECT_LE(p, last + 60);
    EXPECT_LE(p, 999u);
    last = p;
    if (p == 999) break;
  }
  EXPECT_EQ(ticks, 17);
  Tick(20);
  EXPECT_EQ(pitchOf(), 999u);
}

TEST_F(CarSoundsTest, TheStartDelayIsSharedByTheFocusCars) {
  mWorld.mCars[1].mValid = 1;
  CreateFocusCar(0);
  CreateFocusCar(1);
  FocusCarStartDelay = 20;
  Body().Clear();
  Tick(9);
  EXPECT_TRUE(Body().Of("param").empty());
  EXPECT_EQ(FocusCarStartDelay, 2);
  Tick(1);
  EXPECT_EQ(FocusCarStartDelay, 0);
  Body().Clear();
  Tick(1);
  EXPECT_FALSE(Body().Of("param").empty());
}

TEST_F(CarSoundsTest, ADownshiftAboveElevenThousandBackfiresAboutThreeTimesInTen) {
  CreateFocusCar();
  auto* focus = static_cast<CFocusCar*>(Find(EMITTER_FOCUS_CAR, 0));
  ASSERT_NE(focus, nullptr);
  std::srand(7);
  s32 backfires = 0, trials = 0;
  for (s32 i = 0; i < 400; ++i) {
    // Fifth gear, then fourth at 12,000 rpm; the stop of any backfire lets the next trial start.
    mWorld.mCars[0].mRevs = 12000.0f;
    mWorld.mCars[0].mGear = 5;
    focus->mCarUpdated.mRevs = 12000.0f;
    Tick();
    mWorld.mCars[0].mGear = 4;
    Body().Clear();
    Tick();
    ++trials;
    for (const Call* c : Body().Of("play")) {
      if (c->mCategory == Module().GetCategory(kSlotBackfire)) {
        EXPECT_EQ(c->mSound, 225u);
        ++backfires;
      }
    }
    // Pressing the throttle further stops it at once.
    if (focus->mBackfire) {
      focus->mInput.mInputA = 1.0f;
      Tick();
      EXPECT_EQ(focus->mBackfire, 0u);
      focus->mInput.mInputA = 0.0f;
      focus->mPrevInputA = 0.0f;
    }
  }
  EXPECT_NEAR(static_cast<double>(backfires) / trials, 0.3, 0.07);
}

TEST_F(CarSoundsTest, TyresSwapPairsToKeepAChannelOnItsSurfaceAndSwitchToTheWetBank) {
  CreateFocusCar();
  auto* focus = static_cast<CFocusCar*>(Find(EMITTER_FOCUS_CAR, 0));
  ASSERT_NE(focus, nullptr);
  mWorld.mCars[0].mVelocity[2] = 30.0f;
  CarUpdateData record{};
  record.mCarIndex = 0;
  const s32 surfaces[4] = {2, 2, 9, 9};
  for (s32 w = 0; w < 4; ++w) record.mWheelsA[w].mWord0 = surfaces[w];
  for (int i = 0; i < 3; ++i) {
    Send(CAR_UPDATED, &record);
    Body().Clear();
    Tick();
    EXPECT_EQ(focus->mTyres.mPairs[1].mRolling.mSurface, 2);
    EXPECT_EQ(focus->mTyres.mPairs[0].mRolling.mSurface, 9);
  }
  // Grass rolls sample 84 of the dry bank; parameter 27 carries speed x 2 (capped at 100).
  bool sawParameter = false;
  for (const Call* c : Body().Of("param")) {
    if (c->mParameter == 27) {
      EXPECT_EQ(c->mValue, 60u);
      sawParameter = true;
    }
  }
  EXPECT_TRUE(sawParameter);
  // Wetness above 0.15 stops all four channels and restarts them from the wet bank.
  WeatherRecord weather{};
  weather.mWetness = 0.2f;
  Send(DYNAMIC_WEATHER_UPDATED, &weather);
  Send(CAR_UPDATED, &record);
  Body().Clear();
  Tick();
  auto plays = Body().Of("play");
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(plays[0]->mCategory, Module().GetCategory(kSlotTyresWet));
  EXPECT_EQ(plays[0]->mSound, 84u);
  EXPECT_FALSE(Body().Of("StopSound").empty());
}

TEST_F(CarSoundsTest, ASkidBelowWalkingSpeedIsStartedAndStoppedInTheSameTick) {
  CreateFocusCar();
  mWorld.mCars[0].mVelocity[2] = 1.0f;
  CarUpdateData record{};
  record.mCarIndex = 0;
  for (s32 w = 0; w < 4; ++w) record.mWheelsA[w].mWord0 = 0;
  record.mWheelsA[0].mVectorA[0] = 4.0f;  // longer than the front wheels' 2.0
  Send(CAR_UPDATED, &record);
  Body().Clear();
  Tick();
  u32 skid = 0;
  for (const Call* c : Body().Of("play")) {
    if (c->mSound == 88) skid = c->mValue;
  }
  ASSERT_NE(skid, 0u);
  bool stopped = false;
  for (const Call* c : Body().Of("StopSound")) stopped = stopped || c->mHandle == skid;
  EXPECT_TRUE(stopped);
}

TEST_F(CarSoundsTest, ANearCarSoundsFromBeyondItsPlaceAndResetsItsLevelATickAfterAShift) {
  SetCamera(0, 0.0f, 0.0f, 0.0f, 0);
  GameAudio::CarState& car = mWorld.mCars[7];
  car.mValid = 1;
  car.mPosition[2] = 10.0f;
  car.mRevs = 4000.0f;
  car.mGear = 3;
  EmitterDesc d = MakeDesc(EMITTER_NEAR_CAR, 7);
  Send(CREATE_SOUND_EMITTER, &d);
  auto* near = static_cast<CNearCar*>(Find(EMITTER_NEAR_CAR, 7));
  ASSERT_NE(near, nullptr);
  Body().Clear();
  Tick(3);
  EXPECT_TRUE(Body().Of("play").empty());  // at 4000 rpm nothing starts
  car.mRevs = 10000.0f;
  Tick();
  auto plays = Body().Of("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->mCategory, Module().GetCategory(kSlotEngineOther));
  EXPECT_FLOAT_EQ(Body().Of("SetEngineVolume").back()->mFloat, 0.2f);
  Body().Clear();
  Tick();
  auto moves = Body().Of("move");
  ASSERT_FALSE(moves.empty());
  EXPECT_FLOAT_EQ(moves[0]->mPosition[2], 22.0f);  // 2.2 times its distance from the camera
  ASSERT_FALSE(Body().Of("param").empty());
  EXPECT_EQ(Body().Of("param")[0]->mParameter, 17u);
  // A gear change: the smoothed level is reset one tick later.
  car.mGear = 4;
  Tick();
  EXPECT_EQ(near->mGearPending, 1);
  Tick();
  const f32 x = (10000.0f - 4000.0f) * 0.08196721f;
  EXPECT_FLOAT_EQ(near->mSmoothed, x * 3.3333333f * 0.7f + x);
  // At 4000 rpm or below a sound that plays is kept and moved.
  car.mRevs = 3500.0f;
  Body().Clear();
  Tick();
  EXPECT_TRUE(Body().Of("StopSound").empty());
  EXPECT_FALSE(Body().Of("move").empty());
}

}  // namespace
}  // namespace gatest
