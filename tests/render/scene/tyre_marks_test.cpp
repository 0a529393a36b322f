// Tyre marks: the segmentation rule, scripted slides baked into the store (point counts, cells,
// guards, continuation slots), the start and stop thresholds, gravel surfaces, replay playback,
// the store's wrap, the broken-guard stop, and marks laid and drawn by the car draw in frames.
#include "render/scene/tyre_marks.h"

#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "ground_module.h"
#include "platform/ee/fatal.h"
#include "render/scene/car_render.h"
#include "render_world_fixture.h"

namespace scenetest {
namespace {

using namespace TYREMARK;

LivePoint At(f32 x, f32 z, u8 alpha = 30) {
  LivePoint p{};
  p.mPosition[0] = x;
  p.mPosition[2] = z;
  p.mPosition[3] = 1.0f;
  p.mFirstAlpha = alpha;
  return p;
}

TEST(TyreMarkSegments, ANewPointOpensASegmentOnlyAtABendALongStepOrAnIntensityChange) {
  struct Case {
    const char* what;
    LivePoint previous, last, point;
    s32 count;
    bool segment;
  };
  const f32 bend = 0.5f, slight = 0.2f;
  // Short steps of 0.3 m: an unnormalised dot product of such steps never reaches the cosine.
  const Case cases[] = {
      {"fewer than three points", At(0, 0), At(0, 0.3f), At(0, 0.6f), 2, true},
      {"straight on", At(0, 0), At(0, 0.3f), At(0, 0.6f), 3, false},
      {"a slight bend", At(0, 0), At(0, 0.3f), At(0.3f * std::sin(slight), 0.3f + 0.3f * std::cos(slight)), 5, false},
      {"a bend of 0.5 rad", At(0, 0), At(0, 0.3f), At(0.3f * std::sin(bend), 0.3f + 0.3f * std::cos(bend)), 5, true},
      {"a step over 1 m", At(0, 0), At(0, 0.3f), At(0, 1.35f), 5, true},
      {"an intensity jump", At(0, 0), At(0, 0.3f), At(0, 0.6f, 36), 5, true},
      {"an intensity step of 5", At(0, 0), At(0, 0.3f), At(0, 0.6f, 35), 5, false},
      {"no movement", At(0, 0), At(0, 0.3f), At(0, 0.3f), 5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(NewSegment(c.point, c.last, &c.previous, c.count), c.segment) << c.what;
}

// The render world with the sample disc's files: the car renderer's two kinds initialised by the
// render system as in the program.
class TyreMarks : public RenderWorldTest {
 public:
  void TearDown() override {
    gTyreMarkQueries = {};
    RenderWorldTest::TearDown();
  }
  static cSKIDMARKRENDER& Skid() { return TheCarRender().mSkidMarks; }
  static cGRAVELMARKRENDER& Gravel() { return TheCarRender().mGravelMarks; }

  // Car 3 at (x, 0, z) heading +z at `speed`; every wheel on the ground over the surface, the
  // chosen wheel sliding at `slip` along its rolling direction.
  static CarUpdateData Car(f32 x, f32 z, f32 speed, s32 wheel, f32 slip, s32 surface = kTarmac) {
    CarUpdateData r{};
    r.mCarIndex = kCar;
    r.mPosition[0] = x;
    r.mPosition[2] = z;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;
    r.mVelocity[2] = speed;
    r.mValid = 1;
    r.mShadowState = 1;
    for (s32 w = 0; w < kWheelsPerCar; ++w) {
      CarWheelState& s = r.mWheelsA[w];
      s.mRows[0][2] = s.mRows[1][1] = s.mRows[3][3] = 1.0f;
      s.mRows[2][0] = -1.0f;
      s.mVectorB[0] = x + (w & 1 ? -0.78f : 0.78f);
      s.mVectorB[2] = z + (w < 2 ? 1.45f : -1.3f);
      s.mVectorB[3] = 1.0f;
      s.mWord0 = surface;
      s.mActive = s.mWord1 = s.mWord2 = 1;
      if (w == wheel) s.mVectorA[2] = slip;
    }
    return r;
  }
  // One frame of the slide: the physics' record (the car handler) and the car draw's update.
  void Step(const CarUpdateData& r) {
    CarUpdateData copy = r;
    Send(CAR_UPDATED, &copy);
    Gravel().UpdateCar(nullptr, r, kCar);
    Skid().UpdateCar(nullptr, r, kCar);
  }
  // A slide of `frames` frames along a path, then one frame without slip.
  void Slide(s32 frames, f32 step, f32 radius, s32 wheel = 2, f32 slip = 3.0f) {
    for (s32 i = 0; i <= frames; ++i) {
      f32 x = 0.0f, z = step * static_cast<f32>(i);
      if (radius > 0.0f) {
        const f32 a = z / radius;
        x = radius * (1.0f - std::cos(a));
        z = radius * std::sin(a);
      }
      Step(Car(x, z, step * 25.0f, wheel, i < frames ? slip : 0.0f));
    }
  }
  void ExpectGuards(const cTYREMARKRENDER& kind) {
    const StoreCell* cells = kind.Cells();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells[-1].mWords[2], kGuardWord);
    EXPECT_EQ(cells[-1].mWords[3], kGuardWord);
    EXPECT_EQ(cells[kStoreCells].mWords[0], kGuardWord);
    EXPECT_EQ(cells[kStoreCells].mWords[1], kGuardWord);
    EXPECT_TRUE(kind.GuardsIntact());
  }
  static const PackedPoint& Point(const StoreCell* mark, s32 i) {
    return *reinterpret_cast<const PackedPoint*>(mark + kMarkHeaderCells + i);
  }
  static constexpr s32 kCar = 3;
};

TEST_F(TyreMarks, BothKindsOpenTheirGuardedHeapsAndTheirStoresAndSlots) {
  for (cTYREMARKRENDER* kind : {static_cast<cTYREMARKRENDER*>(&Skid()), static_cast<cTYREMARKRENDER*>(&Gravel())}) {
    EXPECT_EQ(kind->IsReady(), 1);
    EXPECT_TRUE(kind->mHeap.IsOpen());
    EXPECT_EQ(kind->mCapacity, kStoreCells);
    EXPECT_EQ(kind->mSlotCount, kLiveSlots);
    EXPECT_EQ(kind->LiveSlotsUsed(), 0);
    ExpectGuards(*kind);
    bool registered = false;
    for (const HeapRegistrySlot& s : HeapRegistry) registered |= s.mInUse && s.mpHeap == &kind->mHeap;
    EXPECT_TRUE(registered);
    EXPECT_GE(kind->mMaterials[0], 0);
    EXPECT_GE(kind->mMaterials[1], 0);
  }
  EXPECT_STREQ(Skid().mHeap.HeapName(), "SkidMarkHeap");
  EXPECT_STREQ(Gravel().mHeap.HeapName(), "GravelMarkHeap");
}

TEST_F(TyreMarks, AScriptedSlideBakesOneMarkOfTheRulesPointCountInNPlusThreeCells) {
  struct Case {
    const char* what;
    s32 frames;
    f32 step, radius;
    s32 points;
  };
  // Straight and slow: three points, the last one moved along; faster than 1 m a frame: every
  // point; round a tight curve: every point a bend; longer than a slot: one mark over two pieces.
  const Case cases[] = {{"straight at 0.5 m a frame", 40, 0.5f, 0.0f, 3},
                        {"straight at 1.5 m a frame", 40, 1.5f, 0.0f, 40},
                        {"a curve of radius 1.2 m", 40, 0.5f, 1.2f, 40},
                        {"80 frames at 1.5 m", 80, 1.5f, 0.0f, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Skid().Reinit();
    Gravel().Reinit();
    const s32 before = Skid().mMarksBaked;
    Slide(c.frames, c.step, c.radius);
    EXPECT_EQ(Skid().mMarksBaked, before + 1);
    EXPECT_EQ(Skid().FinishedMarks(), 1);
    EXPECT_EQ(Skid().mUsed, c.points + 3);
    EXPECT_EQ(Skid().mCursor, c.points + 3);
    EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
    EXPECT_EQ(Skid().mMarking[kCar][2], 0);
    const StoreCell* mark = Skid().FinishedMark(0);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(TyreMarks::Point(mark, 0).mCount, c.points);
    EXPECT_EQ(cTYREMARKRENDER::MarkCells(mark), c.points + 3);
    // Everything past the mark is clear, and the guards are intact.
    for (s32 i = c.points + 3; i < kStoreCells; ++i)
      for (u32 w : Skid().Cells()[i].mWords) ASSERT_EQ(w, 0u) << i;
    ExpectGuards(Skid());
    // The bounds hold every point; the first lies at the slide's start beside the rear wheel.
    f32 lo[4], hi[4];
    std::memcpy(lo, &mark[0], sizeof lo);
    std::memcpy(hi, &mark[1], sizeof hi);
    const PackedPoint& first = TyreMarks::Point(mark, 0);
    const f32 x = lo[0] + (hi[0] - lo[0]) * first.mPosition[0] / 65535.0f;
    const f32 y = lo[1] + (hi[1] - lo[1]) * first.mPosition[1] / 65535.0f;
    const f32 z = lo[2] + (hi[2] - lo[2]) * first.mPosition[2] / 65535.0f;
    EXPECT_NEAR(y, kMarkHeight, 1e-3f);
    EXPECT_NEAR(z, -1.3f, 0.02f);
    EXPECT_NEAR(x, 0.78f - kRearWidth * 0.5f, 0.05f);
    // Skid alphas: 10 x the slip along the rolling direction, nothing across it.
    EXPECT_EQ(first.mFirstAlpha, 30);
    EXPECT_EQ(first.mSecondAlpha, 0);
    // Without a track index every mark lies in every cell.
    CellsCell cells;
    std::memcpy(&cells, &mark[2], sizeof cells);
    EXPECT_EQ(cells.mCells, ~0ull);
    // The gravel kind laid nothing on tarmac.
    EXPECT_EQ(Gravel().mUsed, 0);
  }
}

TEST_F(TyreMarks, AMarkLongerThanASlotContinuesInASecondPieceAndIsBakedAsOne) {
  for (s32 i = 0; i < 75; ++i) Step(Car(0.0f, 1.5f * static_cast<f32>(i), 37.5f, 2, 3.0f));
  ASSERT_EQ(Skid().LiveSlotsUsed(), 2);
  const LiveSlot* pieces[2] = {};
  for (s32 i = 0; i < kLiveSlots; ++i)
    if (Skid().Slot(i)->mCar == kCar) pieces[Skid().Slot(i)->mPiece] = Skid().Slot(i);
  ASSERT_NE(pieces[0], nullptr);
  ASSERT_NE(pieces[1], nullptr);
  EXPECT_EQ(pieces[0]->mCount, kSlotPoints);
  EXPECT_EQ(pieces[1]->mCount, 75 - kSlotPoints + 1);
  EXPECT_EQ(std::memcmp(pieces[1]->mFirst, pieces[0]->mLast, sizeof pieces[0]->mLast), 0);
  Step(Car(0.0f, 120.0f, 37.5f, 2, 0.0f));
  EXPECT_EQ(Skid().FinishedMarks(), 1);
  EXPECT_EQ(Skid().mUsed, 75 + 3);
}

TEST_F(TyreMarks, TheSlipThresholdStartsAt2Point5AndAMarkingWheelBelowItFinishesAtOnce) {
  Step(Car(0.0f, 0.0f, 20.0f, 2, 2.49f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  EXPECT_EQ(Skid().mMarking[kCar][2], 0);
  Step(Car(0.0f, 1.5f, 20.0f, 2, 2.5f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), 1);
  EXPECT_EQ(Skid().mMarking[kCar][2], 1);
  Step(Car(0.0f, 3.0f, 20.0f, 2, 2.5f));
  Step(Car(0.0f, 4.5f, 20.0f, 2, 2.49f));
  EXPECT_EQ(Skid().mMarking[kCar][2], 0);
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  EXPECT_EQ(Skid().FinishedMarks(), 1);
  EXPECT_EQ(Skid().mUsed, 2 + 3);
}

TEST_F(TyreMarks, ASinglePointMarkIsDiscardedAndAWheelLeavingTheTarmacEndsItsMark) {
  Step(Car(0.0f, 0.0f, 20.0f, 1, 3.0f));
  Step(Car(0.0f, 1.0f, 20.0f, 1, 0.0f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  EXPECT_EQ(Skid().mUsed, 0);
  // Onto grass while still sliding: the mark ends there.
  for (s32 i = 0; i < 4; ++i) Step(Car(0.0f, 1.5f * static_cast<f32>(i), 37.5f, 1, 3.0f));
  Step(Car(0.0f, 6.0f, 37.5f, 1, 3.0f, 2));
  EXPECT_EQ(Skid().mMarking[kCar][1], 0);
  EXPECT_EQ(Skid().FinishedMarks(), 1);
  EXPECT_EQ(Skid().mUsed, 4 + 3);
}

TEST_F(TyreMarks, GravelTypes3To8LayGravelMarksAndType9Or2EndsThem) {
  for (s32 end : {9, 2}) {
    SCOPED_TRACE(end);
    Gravel().Reinit();
    for (s32 i = 0; i < 3; ++i) {
      const s32 type = i == 0 ? 3 : 8;
      Step(Car(0.0f, 1.5f * static_cast<f32>(i), 37.5f, -1, 0.0f, type));
    }
    // Every wheel on gravel marks; the ground query gives no surface of its own here, so the
    // marks come from a query that answers gravel.
    EXPECT_EQ(Gravel().LiveSlotsUsed(), 0);
    gTyreMarkQueries.mGroundPoint = [](const f32 position[4], f32 point[4], f32 normal[4], u8* surface, u8) {
      std::memcpy(point, position, sizeof(f32) * 4);
      const f32 up[4] = {0, 1, 0, 0};
      std::memcpy(normal, up, sizeof up);
      *surface = 8;
      return true;
    };
    Gravel().Reinit();
    for (s32 i = 0; i < 3; ++i) Step(Car(0.0f, 1.5f * static_cast<f32>(i), 37.5f, -1, 0.0f, 8));
    EXPECT_EQ(Gravel().LiveSlotsUsed(), kWheelsPerCar);
    EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
    Step(Car(0.0f, 4.5f, 37.5f, -1, 0.0f, end));
    EXPECT_EQ(Gravel().LiveSlotsUsed(), 0);
    EXPECT_EQ(Gravel().FinishedMarks(), kWheelsPerCar);
    const StoreCell* mark = Gravel().FinishedMark(0);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(TyreMarks::Point(mark, 0).mFirstAlpha, kGravelFirstAlpha);
    EXPECT_EQ(TyreMarks::Point(mark, 0).mSecondAlpha, kGravelSecondAlpha);
    gTyreMarkQueries = {};
  }
}

TEST_F(TyreMarks, NoPointsAppearDuringReplayPlaybackOrWithoutCarData) {
  ReplayStateRecord playback{2};
  Send(REPLAY_STATE_CHANGE, &playback);
  for (s32 i = 0; i < 5; ++i) Step(Car(0.0f, 1.5f * static_cast<f32>(i), 37.5f, 2, 3.0f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  Send(REPLAY_STATE_CHANGE, nullptr);
  EXPECT_EQ(Shared().mReplayState, 0);
  // The car's no-marks word stops it too.
  CarUpdateData r = Car(0.0f, 0.0f, 37.5f, 2, 3.0f);
  r.mNoMarks = 1;
  Step(r);
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  // Before any CAR_UPDATED of the session nothing is laid.
  Skid().Reinit();
  Skid().UpdateCar(nullptr, Car(0.0f, 0.0f, 37.5f, 2, 3.0f), kCar);
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  Step(Car(0.0f, 0.0f, 37.5f, 2, 3.0f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), 1);
}

TEST_F(TyreMarks, AFullTableFinishesAVictimsMarkToStartANewOne) {
  // Fourteen wheels of other cars marking; the fifteenth mark bakes a victim's.
  for (s32 car = 0; car < 4; ++car)
    for (s32 w = 0; w < kWheelsPerCar && car * 4 + w < kLiveSlots; ++w)
      for (s32 i = 0; i < 2; ++i) Skid().AddPoint(car, w, At(static_cast<f32>(car * 4 + w), 1.5f * i));
  ASSERT_EQ(Skid().LiveSlotsUsed(), kLiveSlots);
  Skid().AddPoint(9, 0, At(50.0f, 0.0f));
  EXPECT_EQ(Skid().LiveSlotsUsed(), kLiveSlots);
  EXPECT_EQ(Skid().FinishedMarks(), 1);
  bool started = false;
  for (s32 i = 0; i < kLiveSlots; ++i) started |= Skid().Slot(i)->mCar == 9;
  EXPECT_TRUE(started);
}

// Writes a fake finished mark of `cells` cells whose first point carries `tag` as its distance.
void FakeMark(StoreCell* at, s32 cells, f32 tag) {
  PackedPoint p{};
  p.mCount = static_cast<u16>(cells - kMarkHeaderCells);
  p.mDistance = tag;
  std::memcpy(at + kMarkHeaderCells, &p, sizeof p);
}

TEST_F(TyreMarks, TheStoreWrapsDroppingTheMarksItCoversAndMovingTheRestDown) {
  cSKIDMARKRENDER& s = Skid();
  FakeMark(s.TakeCells(400), 400, 1.0f);
  FakeMark(s.TakeCells(400), 400, 2.0f);
  EXPECT_EQ(s.mUsed, 800);
  // 300 more do not fit behind: they take cells 0-299, drop the first mark and the second follows.
  StoreCell* block = s.TakeCells(300);
  ASSERT_EQ(block, s.Cells());
  FakeMark(block, 300, 3.0f);
  EXPECT_EQ(s.mCursor, 300);
  EXPECT_EQ(s.mUsed, 700);
  ASSERT_EQ(s.FinishedMarks(), 2);
  EXPECT_EQ(TyreMarks::Point(s.FinishedMark(1), 0).mDistance, 2.0f);
  EXPECT_EQ(cTYREMARKRENDER::MarkCells(s.FinishedMark(1)), 400);
  // The next block lies over the moved mark: it goes, and the used count ends with the new block.
  FakeMark(s.TakeCells(100), 100, 4.0f);
  EXPECT_EQ(s.mUsed, 400);
  EXPECT_EQ(s.FinishedMarks(), 2);
  for (s32 i = 400; i < kStoreCells; ++i)
    for (u32 w : s.Cells()[i].mWords) ASSERT_EQ(w, 0u) << i;
  ExpectGuards(s);
  EXPECT_EQ(s.TakeCells(kStoreCells + 1), nullptr);
}

TEST_F(TyreMarks, ABrokenGuardWordStopsTheProgramWithTheFlashingColours) {
  Skid().Cells()[kStoreCells].mWords[1] = 0;
  EXPECT_FALSE(Skid().GuardsIntact());
  EXPECT_EXIT(Skid().AddPoint(0, 0, At(0, 0)), testing::ExitedWithCode(ee::kFatalExitCode), "tyre mark store");
  Skid().Cells()[kStoreCells].mWords[1] = kGuardWord;
}

// A car sliding on the test ground in front of the camera: the car draw lays the marks and both
// kinds' draws put dark strips on the ground.
class TyreMarkFrames : public TyreMarks {
 public:
  void Customise() override { InstallGround(mWorld); }
  void TearDown() override {
    TyreMarks::TearDown();
    FreeGround();
  }
};

TEST_F(TyreMarkFrames, TheCarDrawLaysMarksThatAreDrawnLiveAndFinished) {
  const f32 eye[3] = {0.0f, 3.0f, -8.0f}, target[3] = {0.0f, 0.0f, 2.0f};
  PlayerCameraData c = Camera(eye, target, 1);
  for (s32 tick = 1; tick <= 14; ++tick) {
    AtGameTick(tick, kTick * static_cast<f32>(tick));
    CarUpdateData r = Car(0.0f, 0.4f * static_cast<f32>(tick), 10.0f, -1, 0.0f);
    for (s32 w = 0; w < kWheelsPerCar; ++w) r.mWheelsA[w].mVectorA[2] = tick < 12 ? 8.0f : 0.0f;
    Send(CAR_UPDATED, &r);
    Send(PLAYER_CAMERA_UPDATED, &c);
    BridgeRaceTimeRecord clock{3.0f, 24.0f, kTick};
    Send(RACE_TIME_UPDATED, &clock);
    Frame(kTick * (static_cast<f32>(tick) - 0.5f), tick);
  }
  SaveFrame("tyre_marks.png");
  EXPECT_EQ(TheCarRender().mCarsDrawn, 1);
  EXPECT_EQ(Skid().LiveSlotsUsed(), 0);
  // Four wheels' marks, finished once the slip stopped.
  EXPECT_EQ(Skid().FinishedMarks(), kWheelsPerCar);
  EXPECT_GT(Skid().mStripsDrawn, 0);
  // Behind the car, on each side, the marks darken the ground in two bands of the picture (under
  // the scene's lighting, by about a quarter).
  for (const u32 band : {195u, 262u}) {
    s32 dark = 0;
    for (u32 y = 225; y < 312; ++y)
      for (u32 x = band; x < band + 45; ++x) {
        const u32 p = Pixel(0, x, y);
        // Darker than the light squares' green by a sixteenth or more, and not a ground colour.
        if (p != kGroundLight && p != kGroundDark && ((p >> 8) & 0xFF) < 150) ++dark;
      }
    EXPECT_GT(dark, 40) << band;
  }
}

}  // namespace
}  // namespace scenetest
