// Per-screen passes: the pass list BuildPasses makes from the screen configuration and the views.
#include <cmath>
#include <vector>

#include "bridge/bridge_main.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"
#include "render/engine/screen_render.h"
#include "scene_fixture.h"

namespace {

// Degrees to radians, so that the angles below can be written in degrees.
constexpr f32 kDeg = 3.14159265358979f / 180.0f;

class ScreenPasses : public SceneFixture {
 public:
  // A frame has to be open before AddContext is called, so the order here matters. mMain is the
  // index of the main context inside Scene::State().mContexts and belongs to this frame alone;
  // Build replaces it.
  void SetUp() override {
    SceneFixture::SetUp();
    gpBridgeMain->mpWeather->Reset();
    Scene::BeginFrame();
    mMain = Scene::AddContext(0, 0, mWidth, mHeight, 0x36, 0, kGsPsmct32, kGsZ32, mWidth, mHeight);
  }
  // The weather is reset again so that the rain a test set through Wet does not reach the next
  // test. EndFrame closes whichever frame is open last, the one from SetUp or from the latest
  // Build.
  void TearDown() override {
    gpBridgeMain->mpWeather->Reset();
    Scene::EndFrame(1);
    SceneFixture::TearDown();
  }
  // Player views of 70 degrees horizontally (on a 4:3 screen), mirrors and a picture camera.
  void Views(s32 players, s32 mirrors, s32 pictures) {
    for (s32 i = 0; i < players; ++i) {
      RenderView& v = mViews.mPlayerViews[i];
      v = RenderView{};
      // Turns 35 degrees of half horizontal angle into the full vertical one: tan 35 = 0.700,
      // times 0.75 = 0.525, whose arctangent is 27.7 degrees, so about 55.4 in full.
      RenderView::SetVerticalFov(&v, 2.0f * std::atan(0.75f * std::tan(35.0f * kDeg)));
      // Car numbers differ per view, so a pass that took its car from the wrong sample would show
      // in mCar.
      mViews.mPlayerSamples[i].SubjectCar = 10 + i;
    }
    for (s32 i = 0; i < mirrors; ++i) {
      mViews.mMirrorViews[i] = RenderView{};
      mViews.mMirrorFollowed[i] = 20 + i;
    }
    if (pictures) mViews.mPIPViews[0] = RenderView{};
    mViews.mPlayerViewCount = players;
    mViews.mMirrorViewCount = mirrors;
    mViews.mPIPViewCount = pictures;
  }
  // Valid weather output with some rain, which the table below pairs with a wet pass only for one
  // player.
  void Wet() {
    gpBridgeMain->mpWeather->mValid = 1;
    gpBridgeMain->mpWeather->mOutput.mRain = 0.4f;
  }
  const SceneContext& Context(const ScreenPass& p) const { return Scene::State().mContexts[p.mContext]; }
  // A fresh frame with its main context, then the passes.
  ScreenPassList& Build(s32 players, s32 layout, s32 wide = 0) {
    // Ends the frame left open by SetUp or an earlier Build, so contexts added for old passes do
    // not add up. The main context is made again from mWidth and mHeight, which lets a test change
    // the size first. The returned reference is mList, so the next Build overwrites what an
    // earlier caller still holds.
    Scene::EndFrame(1);
    Scene::BeginFrame();
    mMain = Scene::AddContext(0, 0, mWidth, mHeight, 0x36, 0, kGsPsmct32, kGsZ32, mWidth, mHeight);
    ScreenConfig c;
    c.mPlayerCount = players;
    c.mLayout = layout;
    c.mWideScreen = wide;
    mRender.BuildPasses(c, mMain, mViews, &mList);
    return mList;
  }

  s32 mWidth = 640, mHeight = 448;
  s32 mMain = -1;
  RENDERVIEWS mViews;
  ScreenRender mRender;
  ScreenPassList mList;
};

TEST_F(ScreenPasses, TwoPlayersStackedKeepTheirHorizontalFieldOfView) {
  Views(2, 0, 0);
  const ScreenPassList& l = Build(2, kLayoutStacked);
  ASSERT_EQ(l.mPassCount, 2);
  EXPECT_EQ(l.mKinds, kPassHalfScreen);
  for (s32 i = 0; i < 2; ++i) {
    const ScreenPass& p = l.mPasses[i];
    EXPECT_EQ(p.mKind, kPassHalfScreen);
    EXPECT_EQ(Context(p).mWidth, 640);
    // Each half gives up one row: 448 / 2 - 1 = 223. The second starts at 225, which leaves rows
    // 223 and 224 free between the views.
    EXPECT_EQ(Context(p).mHeight, 223);
    EXPECT_EQ(Context(p).mX, 0);
    EXPECT_EQ(Context(p).mY, i * 225);
    // The screen aspect is scaled by how much lower the pass is: 4/3 * 448 / 223 = 2.679. With the
    // horizontal angle fixed at 35 degrees, only the vertical one shrinks.
    EXPECT_NEAR(p.mView.mAspect, (4.0f / 3.0f) * (640.0f * 448.0f) / (640.0f * 223.0f), 1e-5f);
    EXPECT_NEAR(p.mView.mHalfHorizontalFov, 35.0f * kDeg, 1e-5f);
    EXPECT_EQ(p.mView.mFar, kPassFarHalf);
    EXPECT_EQ(p.mView.mLodDistance, 0.5f);
    EXPECT_EQ(p.mCar, 10 + i);
    // Passes point back at the main context of this frame, so the pointer is good only until the
    // next Build.
    EXPECT_EQ(Context(p).mpShared, &Scene::State().mContexts[mMain]);
  }
}

TEST_F(ScreenPasses, TwoPlayersSideBySideKeepTheirVerticalFieldOfView) {
  Views(2, 0, 0);
  const f32 vertical = mViews.mPlayerViews[0].mHalfVerticalFov;
  const ScreenPassList& l = Build(2, kLayoutSideBySide);
  ASSERT_EQ(l.mPassCount, 2);
  for (s32 i = 0; i < 2; ++i) {
    const ScreenPass& p = l.mPasses[i];
    // The same split along the other axis: 640 / 2 - 1 = 319 columns, the second view from 321,
    // with columns 319 and 320 left between them.
    EXPECT_EQ(Context(p).mWidth, 319);
    EXPECT_EQ(Context(p).mHeight, 448);
    EXPECT_EQ(Context(p).mX, i * 321);
    EXPECT_EQ(Context(p).mY, 0);
    EXPECT_NEAR(p.mView.mHalfVerticalFov, vertical, 1e-6f);
    // The width ratio now narrows the aspect, 4/3 * 319 / 640 = 0.665, while the vertical angle
    // stays as the view gave it.
    EXPECT_NEAR(p.mView.mAspect, (4.0f / 3.0f) * (319.0f * 448.0f) / (640.0f * 448.0f), 1e-5f);
  }
}

// One configuration and what it must produce. The vectors run in parallel: entry i of each belongs
// to pass i, so they need the same length and the order of the passes counts.
struct PassCase {
  const char* name;
  s32 players, mirrors, pictures;
  bool wet;
  std::vector<PassKind> kinds;
  std::vector<s32> widths, heights;
  std::vector<f32> fars, lods, aspects;
};

// Adds a parameter to the plain fixture, so the table cases share its SetUp, Views and Build.
class ScreenPassTable : public ScreenPasses, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ScreenPassTable, SizesFarClipsAndAspects) {
  const PassCase& c = GetParam();
  // SetUp has already made a 640 x 448 context; the new size takes effect because Build makes the
  // main context afresh.
  mWidth = 512;
  mHeight = 512;
  Views(c.players, c.mirrors, c.pictures);
  if (c.wet) Wet();
  const ScreenPassList& l = Build(c.players, c.players > 2 ? kLayoutQuarters : kLayoutStacked);
  ASSERT_EQ(l.mPassCount, static_cast<s32>(c.kinds.size()));
  s32 kinds = 0;
  for (size_t i = 0; i < c.kinds.size(); ++i) {
    const ScreenPass& p = l.mPasses[i];
    // mKinds is a bit mask of the kinds present, so two passes of one kind add one bit.
    kinds |= c.kinds[i];
    EXPECT_EQ(p.mKind, c.kinds[i]) << i;
    EXPECT_EQ(Context(p).mWidth, c.widths[i]) << i;
    EXPECT_EQ(Context(p).mHeight, c.heights[i]) << i;
    EXPECT_EQ(p.mView.mFar, c.fars[i]) << i;
    EXPECT_EQ(p.mView.mLodDistance, c.lods[i]) << i;
    EXPECT_NEAR(p.mView.mAspect, c.aspects[i], 1e-5f) << i;
  }
  EXPECT_EQ(l.mKinds, kinds);
  // Budgets share 82% of one list by pass width.
  u32 sum = 0;
  for (size_t i = 0; i < c.kinds.size(); ++i) sum += l.mPasses[i].mBudget;
  EXPECT_LE(sum, static_cast<u32>(0.82f * static_cast<f32>(Scene::State().mListSize)));
  // Rounding each share down loses less than one unit per pass, so the sum may fall short of the
  // total by at most the number of passes.
  EXPECT_GE(sum + static_cast<u32>(c.kinds.size()),
            static_cast<u32>(0.82f * static_cast<f32>(Scene::State().mListSize)));
}

constexpr f32 k43 = 4.0f / 3.0f;
// Quarters halve width and height alike, so the ratio is 1 and the aspect stays 4/3.
const f32 kQuarterAspect = k43 * (512.0f * 255.0f) / (512.0f * 255.0f);

// One player alone sees to 1000, but to 850 once mirrors are drawn too. In the NoWet cases it
// rains, yet no wet pass is expected with two or four players.
INSTANTIATE_TEST_SUITE_P(
    Configurations, ScreenPassTable,
    ::testing::Values(
        PassCase{"OnePlayer", 1, 0, 0, false, {kPassFullScreen}, {512}, {512}, {1000.0f}, {1.0f}, {k43}},
        PassCase{"OnePlayerMirrorPictureWet",
                 1,
                 1,
                 1,
                 true,
                 {kPassFullScreen, kPassSingleMirror, kPassPicture, kPassWet},
                 {512, 128, 128, 64},
                 {512, 64, 64, 64},
                 {850.0f, 150.0f, 150.0f, 850.0f},
                 {1.0f, 0.0f, 0.1f, 0.0f},
                 {k43, 4.0f, 4.0f, k43}},
        PassCase{"OnePlayerTwoMirrors",
                 1,
                 2,
                 0,
                 false,
                 {kPassFullScreen, kPassTwinMirror, kPassTwinMirror},
                 {512, 64, 64},
                 {512, 64, 64},
                 {850.0f, 150.0f, 150.0f},
                 {1.0f, 0.0f, 0.0f},
                 {k43, 3.0f, 3.0f}},
        PassCase{"TwoPlayersPictureNoWet",
                 2,
                 0,
                 1,
                 true,
                 {kPassHalfScreen, kPassHalfScreen, kPassPicture},
                 {512, 512, 128},
                 {255, 255, 64},
                 {750.0f, 750.0f, 150.0f},
                 {0.5f, 0.5f, 0.1f},
                 {k43 * 512.0f * 512.0f / (512.0f * 255.0f), k43 * 512.0f * 512.0f / (512.0f * 255.0f), 4.0f}},
        PassCase{"FourPlayersPictureFifthNoWet",
                 4,
                 0,
                 1,
                 true,
                 {kPassQuarterScreen, kPassQuarterScreen, kPassQuarterScreen, kPassQuarterScreen, kPassPicture},
                 {255, 255, 255, 255, 128},
                 {255, 255, 255, 255, 64},
                 {400.0f, 400.0f, 400.0f, 400.0f, 150.0f},
                 {0.25f, 0.25f, 0.25f, 0.25f, 0.1f},
                 {kQuarterAspect, kQuarterAspect, kQuarterAspect, kQuarterAspect, 4.0f}}),
    [](const ::testing::TestParamInfo<PassCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenPasses, FiveOrMorePlayersGiveOneUnconfiguredMainPass) {
  Views(4, 0, 0);
  for (s32 players : {5, 6}) {
    const ScreenPassList& l = Build(players, kLayoutQuarters);
    // The list counts as empty, yet entry 0 is still filled with the main context and a far clip,
    // for a caller that draws it regardless of the count.
    EXPECT_EQ(l.mPassCount, 0);
    EXPECT_EQ(l.mPasses[0].mKind, kPassNone);
    EXPECT_EQ(l.mPasses[0].mContext, mMain);
    EXPECT_EQ(l.mPasses[0].mView.mFar, kPassFarAlone);
  }
}

TEST_F(ScreenPasses, APlayerCarInThePitLaneLimitsEveryFarClipUntilItLeaves) {
  // Init comes before the first record is sent and Clean after the last.
  mRender.Init();
  Views(1, 2, 0);
  PitLaneEntryRecord entered{4, 8, 0, 0};
  SendRecord(PLAYER_CAR_ENTERED_PITLANE, entered);
  // The second frame gets no new record: the limit is kept as state in mRender and outlives a
  // Build.
  for (int frame = 0; frame < 2; ++frame) {
    const ScreenPassList& l = Build(1, 0);
    ASSERT_EQ(l.mPassCount, 3);
    EXPECT_EQ(l.mPasses[0].mView.mFar, kPassFarPitLane);
    // The mirrors stay at 150, the same value the table expects outside the pit lane.
    EXPECT_EQ(l.mPasses[1].mView.mFar, 150.0f);
  }
  // An "entered" event that hands the car over is ignored.
  PitLaneEntryRecord ignored{5, 10, 1, 0};
  // The third field is 1 here and was 0 in the accepted record; car 5 must stay unmarked.
  SendRecord(PLAYER_CAR_ENTERED_PITLANE, ignored);
  EXPECT_EQ(mRender.mEnteredPitLane[5], 0);
  CarNumberRecord left{4};
  SendRecord(PLAYER_CAR_LEFT_PITLANE, left);
  // With car 4 gone the clip returns to the value for a view with mirrors, since Views asked for
  // two.
  EXPECT_EQ(Build(1, 0).mPasses[0].mView.mFar, kPassFarWithMirrors);
  EXPECT_EQ(mRender.mEnteredPitLane[4], 0);
  mRender.Clean();
}

TEST_F(ScreenPasses, ZoomedTelevisionShotsSeeFarther) {
  Views(1, 0, 0);
  RenderView& v = mViews.mPlayerViews[0];
  // The view class is packed into the flags. It is set after Views, which starts each player view
  // from defaults.
  v.mFlags = static_cast<u32>(ViewClass::kTelevision) << kViewClassShift;
  RenderView::SetHorizontalFov(&v, 20.0f * kDeg);
  RenderView::SetNearClip(&v, 1.0f);
  const ScreenPassList& l = Build(1, 0);
  const f32 zoom = RenderView::GetZoomFactor(&l.mPasses[0].mView, kViewPi / 2);
  // The far clip grows with the logarithm of the zoom and stops at 1300, which is reached at a
  // zoom of e, about 2.72. A zoom of 1 gives the plain 1000.
  EXPECT_NEAR(l.mPasses[0].mView.mFar, std::fmin(1300.0f, 1000.0f * (1.0f + 0.3f * std::log(zoom))), 1e-2f);
  EXPECT_EQ(Scene::State().mContexts[mMain].mLodScale, zoom);
}

TEST_F(ScreenPasses, ScreenConfigSetsTheLayoutAndTheWideAspect) {
  mRender.Init();
  ScreenConfigRecord config{2, kLayoutSideBySide, 1};
  SendRecord(SCREEN_CONFIG, config);
  EXPECT_EQ(mRender.mConfig.mPlayerCount, 2);
  EXPECT_EQ(mRender.mConfig.mLayout, kLayoutSideBySide);
  Views(1, 0, 0);
  // Build passes a configuration of its own, so the wide aspect comes from its third argument and
  // not from the record sent above.
  EXPECT_NEAR(Build(1, 0, 1).mScreenAspect, 16.0f / 9.0f, 1e-6f);
  mRender.Clean();
}

TEST_F(ScreenPasses, MessagesWithoutARecordChangeNothing) {
  mRender.Init();
  ScreenConfigRecord config{2, kLayoutSideBySide, 1};
  // Sets values other than zero first, so a handler that took a null record for zeros would be
  // seen to change them.
  SendRecord(SCREEN_CONFIG, config);
  for (int32_t message : {SCREEN_CONFIG, PLAYER_CAR_ENTERED_PITLANE, PLAYER_CAR_LEFT_PITLANE})
    gpMessageChains->ExecuteChain(message, nullptr);
  EXPECT_EQ(mRender.mConfig.mPlayerCount, 2);
  EXPECT_EQ(mRender.mConfig.mLayout, kLayoutSideBySide);
  EXPECT_EQ(mRender.mConfig.mWideScreen, 1);
  // Entry 0 is the one a record of zeros would name.
  EXPECT_EQ(mRender.mEnteredPitLane[0], 0);
  EXPECT_EQ(mRender.mLeftPitLane[0], 0);
  mRender.Clean();
}

TEST(ScreenPassBudget, EntriesPastTheRecordAreRefused) {
  ScreenPass p;
  for (int i = 0; i < kPassBudgetEntries; ++i) ASSERT_TRUE(p.AddBudgetEntry(10));
  // All entries hold 10 and the refused one is 99, so a write over the last slot or an addition to
  // the sum would show.
  const u32 sentinel = p.mBudgetEntries[kPassBudgetEntries - 1];
  EXPECT_FALSE(p.AddBudgetEntry(99));
  EXPECT_EQ(p.mBudgetCount, static_cast<u32>(kPassBudgetEntries));
  EXPECT_EQ(p.mBudgetSum, 10u * kPassBudgetEntries);
  EXPECT_EQ(p.mBudgetEntries[kPassBudgetEntries - 1], sentinel);
}

}  // namespace
