// The camera manager: the camera heap, the view modes across sessions, the records it publishes
// per view, back-to-game-view, the pit-lane, finished-car, information-panel and won-race rules,
// forced television, the motion-blur override, the override shot and the development controls.
#include "cameras/camera_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/cameras/camera_test_support.h"

namespace {
using namespace cameratest;

class CameraManagerTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mManager = std::make_unique<CameraManager>();
    mManager->Init();
    for (s32 view = 0; view < kPlayerCount; ++view) SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCars[view], view);
    for (s32 view = 0; view < kPlayerCount; ++view) SendCar(kCars[view], {10.0f * view, 0.0f, 0.0f, 0.0f, 3.0f});
  }
  void TearDown() override {
    mManager->Clean();
    mManager.reset();
    CameraTest::TearDown();
  }
  // One game tick of the manager; returns the view records it (and its sources) sent.
  std::vector<PlayerCameraData> Tick() {
    mCameras.mRecords.clear();
    AtGameTick(++mTick);
    mManager->Update();
    return mCameras.mRecords;
  }
  std::vector<s32> Views(const std::vector<PlayerCameraData>& records) {
    std::vector<s32> v;
    for (const PlayerCameraData& r : records) v.push_back(r.ViewIndex);
    return v;
  }
  void PressBack(s32 player) {
    LocalInputRecord r = Input(player);
    r.mPress14 = 1;
    SendInput(r);
  }
  void Players(u8 count) {
    mPlayerCount = count;
    mManager->Reinit();
    for (s32 view = 0; view < kPlayerCount; ++view) SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCars[view], view);
  }

  static constexpr s32 kCars[kPlayerCount] = {4, 9, 13, 20};
  std::unique_ptr<CameraManager> mManager;
  testsupport::Capture<PlayerCameraData> mCameras{PLAYER_CAMERA_UPDATED};
  s32 mTick = 100;
};

TEST_F(CameraManagerTest, InitOpensTheCameraHeapOnce) {
  ASSERT_TRUE(CameraHeap.IsOpen());
  EXPECT_STREQ(CameraHeap.HeapName(), "oop_cams");
  EXPECT_EQ(CameraHeap.mSize, kCameraHeapSize);
  u8* base = CameraHeap.mpBase;
  CameraManager second;
  second.Init();  // a heap opened twice would stop the program
  EXPECT_EQ(CameraHeap.mpBase, base);
  second.Clean();
}

// PLAYER_CAMERA_UPDATED: one record per game view each tick, from the view's focus car.
TEST_F(CameraManagerTest, GameViewsPublishTheirCameraEveryTick) {
  std::vector<PlayerCameraData> records = Tick();
  ASSERT_EQ(records.size(), 1u);
  const PlayerCameraData& r = records[0];
  EXPECT_EQ(r.ViewIndex, 0);
  EXPECT_EQ(r.SubjectCar, kCars[0]);
  EXPECT_EQ(r.ShotId, kShotChase + kInitialCameraPreset);
  EXPECT_EQ(r.SourceMode, kInitialCameraPreset);
  EXPECT_EQ(r.ViewFlags, ViewFlags(kViewClassGame, true));
  EXPECT_FLOAT_EQ(r.FieldOfView, 50.0f);
  EXPECT_EQ(r.NearClip, 0.0f);
  EXPECT_EQ(r.SubjectDistance, 0.0f);
  EXPECT_GT(r.Direction[2], 0.9f) << "looking along the car";
  EXPECT_EQ(TVDirectorActive, 0);

  Players(2);
  records = Tick();
  EXPECT_EQ(Views(records), (std::vector<s32>{0, 1}));
  EXPECT_EQ(records[1].SubjectCar, kCars[1]);
  Players(4);
  EXPECT_EQ(Views(Tick()), (std::vector<s32>{0, 1, 2, 3}));
  mGameType = 4;  // time trial: one view
  EXPECT_EQ(Views(Tick()), (std::vector<s32>{0}));
}

// Reinit keeps bit 0 of each view mode; session kinds 0 and 7 put every view on television, more
// than one player every view on the game camera.
TEST_F(CameraManagerTest, ReinitChoosesTheViewModesBySession) {
  struct Case {
    s32 session;
    u8 players;
    s32 before;
    s32 after;
  } cases[] = {{0, 1, 0, 2}, {7, 1, 3, 2}, {7, 2, 1, 2}, {5, 1, 3, 1}, {5, 1, 2, 0}, {5, 2, 3, 0}, {3, 4, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "session " << c.session << " players " << int(c.players));
    mSessionType = c.session;
    mPlayerCount = c.players;
    for (s32& m : mManager->mViewMode) m = c.before;
    ForceTVDirector = 1;
    mManager->Reinit();
    for (s32 m : mManager->mViewMode) EXPECT_EQ(m, c.after);
    EXPECT_EQ(ForceTVDirector, 0);
  }
}

// View 0 is held while the manager shows it on a camera of its own, and let go on the game camera.
TEST_F(CameraManagerTest, BackToGameViewReturnsATelevisionViewToTheGameCamera) {
  mManager->mViewMode[0] = kViewModeTelevision;
  Tick();
  EXPECT_EQ(TVDirectorActive, 1);
  EXPECT_EQ(CameraView0Held, 1);
  PressBack(0);
  std::vector<PlayerCameraData> records = Tick();
  EXPECT_EQ(mManager->mViewMode[0], kViewModeGame);
  EXPECT_EQ(TVDirectorActive, 0);
  EXPECT_EQ(CameraView0Held, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ShotId, kShotChase + kInitialCameraPreset);
  // A request is for one tick only, and a press on the game view changes nothing.
  PressBack(0);
  Tick();
  EXPECT_EQ(mManager->mViewMode[0], kViewModeGame);

  ForceTVDirector = 1;
  Tick();
  EXPECT_EQ(CameraView0Held, 1) << "every view on television";
  mManager->Reinit();
  EXPECT_EQ(CameraView0Held, 0);
}

TEST_F(CameraManagerTest, BackToGameViewIsDroppedInTelevisionSessions) {
  for (s32 session : {0, 7}) {
    mSessionType = session;
    mManager->Reinit();
    PressBack(0);
    EXPECT_EQ(mManager->mInputHandler.mBackRequest[0], 0);
    Tick();
    EXPECT_EQ(mManager->mViewMode[0], kViewModeTelevision) << session;
  }
}

// With car cycling a request toggles the development view; with two or more views only bit 0 of
// the result stays, so a split screen never lands on television or the development camera.
TEST_F(CameraManagerTest, BackToGameViewWithCarCyclingAndOnASplitScreen) {
  struct Case {
    s32 cycling;
    u8 players;
    s32 before;
    s32 after;
  } cases[] = {{0, 1, kViewModeDebug, 0},
               {1, 1, 0, kViewModeDebug},
               {1, 1, kViewModeDebug, 0},
               {1, 1, kViewModeTelevision, 0},
               {1, 2, 0, 1},
               {0, 2, kViewModeTelevision, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cycling " << c.cycling << " players " << int(c.players) << " mode "
                                    << c.before);
    Players(c.players);
    CarCycleEnabled = c.cycling;
    mManager->mViewMode[0] = c.before;
    PressBack(0);
    Tick();
    EXPECT_EQ(mManager->mViewMode[0], c.after);
    EXPECT_LE(mManager->mViewMode[1], 1);
  }
}

// The subject car (the highest car taking part) in the pit lane puts a single view on television,
// unless the television director's pit shots were dismissed; a split screen never.
TEST_F(CameraManagerTest, TheSubjectCarInThePitLanePutsASingleViewOnTelevision) {
  SendWords(GAME_STATE_CAR_TYPE, 3, 1);
  SendWords(GAME_STATE_CAR_TYPE, 15, 2);
  SendWords(GAME_STATE_CAR_TYPE, 18, -1);
  SendWords(CAR_IN_THE_PIT_LANE, 3);  // not the subject
  Tick();
  EXPECT_EQ(TVDirectorActive, 0);
  SendWords(CAR_IN_THE_PIT_LANE, 15);
  Tick();
  EXPECT_EQ(TVDirectorActive, 1);
  Tick();  // the message is re-sent every tick while the car is in the lane
  EXPECT_EQ(TVDirectorActive, 0);
  mManager->mTVCam.mPitShotsDismissed = 1;
  SendWords(CAR_IN_THE_PIT_LANE, 15);
  Tick();
  EXPECT_EQ(TVDirectorActive, 0);
  EXPECT_EQ(mManager->mTVCam.mPitShotsDismissed, 1) << "kept while the car is in the lane";
  Tick();
  EXPECT_EQ(mManager->mTVCam.mPitShotsDismissed, 0);
  Players(2);
  SendWords(GAME_STATE_CAR_TYPE, 15, 2);
  SendWords(CAR_IN_THE_PIT_LANE, 15);
  EXPECT_EQ(Views(Tick()), (std::vector<s32>{0, 1}));
  EXPECT_EQ(TVDirectorActive, 0);
}

TEST_F(CameraManagerTest, TheFirstViewsFocusCarInThePitLane) {
  SendWords(CAR_IN_THE_PIT_LANE, kCars[0]);
  PressBack(0);
  mManager->mViewMode[0] = kViewModeTelevision;
  Tick();
  EXPECT_EQ(FirstViewCarInPitLane, 1);
  EXPECT_EQ(mManager->mViewMode[0], kViewModeTelevision) << "the request is dropped in the lane";
  Tick();
  EXPECT_EQ(FirstViewCarInPitLane, 0);
}

TEST_F(CameraManagerTest, AFinishedCarShowsTheFinishedCarShotBeforeTheViewMode) {
  Players(2);
  mManager->mViewMode[1] = kViewModeTelevision;
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCars[0], 1);  // both views on the same car
  SendWords(CAR_FINISHED_RACE, kCars[0], 3);
  EXPECT_TRUE(Tick().empty()) << "the presentation's shot, not the game camera";
  EXPECT_EQ(TVDirectorActive, 0) << "view 1's television mode is not consulted";
  EXPECT_EQ(mManager->mCarFinished.mValue[kCars[0]], 3);
  mManager->Reinit();
  EXPECT_EQ(mManager->mCarFinished.mFinished[kCars[0]], 0);
}

// A panel that arrived within the last two ticks picks a backdrop by its type and level; one that
// is no longer re-sent releases the view after two ticks.
TEST_F(CameraManagerTest, InformationPanelsPickABackdrop) {
  struct Case {
    s32 type;
    f32 level;
    bool television;
    bool backdrop;
  } cases[] = {{6, 0.0f, false, true},  {8, 0.9f, false, true},  {7, 0.5f, false, true},  {9, 0.5f, false, true},
               {2, 0.5f, false, true},  {5, 0.1f, false, true},  {16, 0.3f, true, true},  {33, 0.25f, true, true},
               {4, 0.0f, false, false}, {3, 0.0f, false, false}, {22, 0.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "panel " << c.type << " level " << c.level);
    auto panel = std::make_unique<InfoPanelData>();
    std::memset(panel.get(), 0, sizeof *panel);
    panel->mType = c.type;
    panel->mClock = c.level;
    AtGameTick(mTick + 1);
    gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, panel.get());
    std::vector<PlayerCameraData> records = Tick();
    EXPECT_EQ(TVDirectorActive, c.television ? 1 : 0);
    const bool gameView = records.size() == 1 && records[0].ShotId == kShotChase + kInitialCameraPreset;
    EXPECT_EQ(gameView, !c.backdrop || c.television);  // this television serves view 0 with the game camera
    Tick();
    EXPECT_EQ(TVDirectorActive, c.television ? 1 : 0) << "still within two ticks";
    records = Tick();
    EXPECT_EQ(TVDirectorActive, 0) << "released";
    EXPECT_EQ(records.size(), 1u);
  }
}

// The grid page's backdrop (panel type 7) through the manager, on a grid of eleven rows two abreast,
// 8 m a row back along -z and climbing 0.25 a row: its level walks the camera down the grid; at
// half-way it stands straight behind the path point, 1.0 above the camera point, and past the end
// of the path it is the grid front shot at level 0.
TEST_F(CameraManagerTest, TheGridPagesBackdropWalksDownTheGrid) {
  PresentationGridSlot slots[kCarCount] = {};
  for (s32 i = 0; i < kCarCount; ++i) {
    slots[i].mPosition[0] = i % 2 ? 2.0f : -2.0f;
    slots[i].mPosition[1] = 0.25f * static_cast<f32>(i / 2);
    slots[i].mPosition[2] = -8.0f * static_cast<f32>(i / 2);
    slots[i].mPosition[3] = 1.0f;
  }
  GridPositionDetails details{nullptr, slots, nullptr, nullptr};
  gpMessageChains->ExecuteChain(GRID_POSITION_DETAILS, &details);
  auto shot = [&](f32 level) {
    auto panel = std::make_unique<InfoPanelData>();
    std::memset(panel.get(), 0, sizeof *panel);
    panel->mType = 7;
    panel->mClock = level;
    AtGameTick(mTick + 1);
    gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, panel.get());
    const std::vector<PlayerCameraData> records = Tick();
    EXPECT_EQ(records.size(), 1u) << "level " << level;
    return records.empty() ? PlayerCameraData{} : records[0];
  };

  // Level 0.5: u = 6.435 between path points 6 and 7 (rows 4 and 5), z = -32 - 8 x 0.435; the path
  // climbs 0.25 a row, P is raised 0.4 and Q (a twentieth further) 0.3.
  const PlayerCameraData half = shot(0.5f);
  EXPECT_EQ(half.ShotId, 1970);
  EXPECT_FLOAT_EQ(half.FieldOfView, 60.0f);
  EXPECT_EQ(half.ViewIndex, 0);
  const f32 u = 12.87f * 0.5f, w = 12.87f * 0.55f;
  const Vec4 p = V4(0.0f, 0.25f * (u - 2.0f) + 0.4f, -8.0f * (u - 2.0f));
  const Vec4 q = V4(0.0f, 0.25f * (w - 2.0f) + 0.3f, -8.0f * (w - 2.0f));
  const Vec4 forward = Normalised(Xyz(q - p));
  const Vec4 c = p - forward * 5.5f;
  EXPECT_NEAR(half.Position[0], 0.0f, 1e-4f) << "no side offset at half-way";
  EXPECT_NEAR(half.Position[1], c.y + 1.0f, 1e-4f);
  EXPECT_NEAR(half.Position[2], c.z, 1e-4f);
  const Vec4 look = Normalised(Xyz(p - c));
  EXPECT_NEAR(half.Direction[0], look.x, 1e-5f);
  EXPECT_NEAR(half.Direction[1], look.y, 1e-5f);
  EXPECT_NEAR(half.Direction[2], look.z, 1e-5f);

  // Level 1.2: the grid front shot at level 0: 50 ahead of the front row's mid-point raised 1.8,
  // looking back at the second row's raised 1.9, through a long lens.
  const PlayerCameraData past = shot(1.2f);
  EXPECT_EQ(past.ShotId, 1969);
  EXPECT_FLOAT_EQ(past.FieldOfView, 15.0f);
  const Vec4 a = V4(0.0f, 1.8f, 0.0f), b = V4(0.0f, 0.25f + 1.9f, -8.0f);
  const Vec4 back = Normalised(Xyz(b - a));
  EXPECT_NEAR(past.Position[0], 0.0f, 1e-4f);
  EXPECT_NEAR(past.Position[1], a.y - 50.0f * back.y, 1e-4f) << "level 0: not lifted";
  EXPECT_NEAR(past.Position[2], a.z - 50.0f * back.z, 1e-4f);
  EXPECT_NEAR(past.Direction[2], back.z, 1e-5f);
  EXPECT_FLOAT_EQ(past.SubjectDistance, 50.0f);
}

TEST_F(CameraManagerTest, AWonRaceShowsTheTelevisionDirectorWhateverThePanels) {
  PlayerWonRaceFlag = 1;
  auto panel = std::make_unique<InfoPanelData>();
  std::memset(panel.get(), 0, sizeof *panel);
  panel->mType = 6;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, panel.get());
  Tick();
  EXPECT_EQ(TVDirectorActive, 1);
  mManager->Reinit();  // the camera director's reset clears it
  EXPECT_EQ(PlayerWonRaceFlag, 0);
}

TEST_F(CameraManagerTest, ForcedTelevisionServesEveryView) {
  Players(2);
  ForceTVDirector = 1;
  const std::vector<PlayerCameraData> records = Tick();
  EXPECT_EQ(TVDirectorActive, 1);
  EXPECT_EQ(Views(records), (std::vector<s32>{0})) << "the director's one picture";
  ForceTVDirector = 0;
  EXPECT_EQ(Views(Tick()), (std::vector<s32>{0, 1}));
}

TEST_F(CameraManagerTest, AMotionBlurOverrideSentOnceHoldsForExactlyOneTick) {
  f32 factor = 0.7f;
  gpMessageChains->ExecuteChain(OVERRIDE_BLUR_FACTOR, &factor);
  Tick();
  EXPECT_FLOAT_EQ(CameraBlurAmount, 0.7f);
  EXPECT_EQ(CameraBlurOverridden, 1);
  Tick();
  EXPECT_EQ(CameraBlurOverridden, 0);
  EXPECT_LT(CameraBlurAmount, 0.7f) << "the chase camera's own amount again";
}

// While OVERIDE_PRES_CAMERAS arrives, view 0 gets the override shot: an override view class and a
// shot number that counts the from side's fresh names, or the television camera's with flag bits
// 2-3. A tick without the message goes back to the views.
TEST_F(CameraManagerTest, TheOverrideShotTakesViewZeroWhileItIsSent) {
  PresCameraOverrideData o{};
  std::strcpy(o.FromCamera, "corner_a0");
  std::strcpy(o.ToCamera, "Game");
  o.Blend = 0.5f;
  gpMessageChains->ExecuteChain(OVERIDE_PRES_CAMERAS, &o);
  std::vector<PlayerCameraData> records = Tick();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ShotId, kShotOverride + 1);
  EXPECT_EQ(records[0].ViewFlags, ViewFlags(kViewClassOverride, true));
  EXPECT_EQ(records[0].ViewIndex, 0);
  EXPECT_EQ(records[0].NearClip, 0.0f);
  gpMessageChains->ExecuteChain(OVERIDE_PRES_CAMERAS, &o);
  EXPECT_EQ(Tick()[0].ShotId, kShotOverride + 1) << "the same names: no new shot";
  std::strcpy(o.FromCamera, "corner_b1");
  o.Flags = 4;
  gpMessageChains->ExecuteChain(OVERIDE_PRES_CAMERAS, &o);
  records = Tick();
  EXPECT_EQ(records[0].ShotId, kShotTelevision + mManager->mTVCam.CurrentCameraIndex());
  EXPECT_EQ(records[0].ViewFlags, ViewFlags(kViewClassTelevision, true));
  EXPECT_EQ(mManager->mOverrideShot.mShotCounter, 2);
  records = Tick();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ShotId, kShotChase + kInitialCameraPreset);
}

TEST_F(CameraManagerTest, TheFocusHandlerKeepsEveryViewsCarAndViewZerosInPlayFocusCar) {
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 11, 0);
  EXPECT_EQ(PlayFocusCar, 11);
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 5, 2);
  EXPECT_EQ(PlayFocusCar, 11);
  EXPECT_EQ(mManager->mFocusHandler.mFocusCar[2], 5);
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCarCount, 0);     // no such car
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 2, kPlayerCount);  // no such view
  EXPECT_EQ(PlayFocusCar, 11);
  mManager->Reinit();
  EXPECT_EQ(mManager->mFocusHandler.mFocusCar[2], 0);
}

// The development controls of the second controller, honoured only with car cycling on.
TEST_F(CameraManagerTest, CarCyclingMovesTheFocusOfViewZero) {
  LocalInputRecord previous = Input(1);
  previous.mMenuPress26 = 1;
  SendInput(previous);
  EXPECT_EQ(DebugFocusCar, 0) << "car cycling off";
  CarCycleEnabled = 1;
  LocalInputRecord first = Input(0);
  first.mMenuPress26 = 1;
  SendInput(first);
  EXPECT_EQ(DebugFocusCar, 0) << "the first controller's press";
  SendInput(previous);
  EXPECT_EQ(DebugFocusCar, kCarCount - 1);
  EXPECT_EQ(PlayFocusCar, kCarCount - 1);
  LocalInputRecord next = Input(1);
  next.mMenuPress27 = 1;
  SendInput(next);
  EXPECT_EQ(DebugFocusCar, 0);
  EXPECT_EQ(mManager->mFocusHandler.mFocusCar[0], 0);
  LocalInputRecord toggle = Input(1);
  toggle.mMenuPress31 = 1;
  SendInput(toggle);
  EXPECT_EQ(PanelsHidden, 1);
  SendInput(toggle);
  EXPECT_EQ(PanelsHidden, 0);
}

// The development camera serves a view in mode 3 and above, and in the pit-lane case while the
// development view is forced; while it does the manager's free-camera flag is set.
TEST_F(CameraManagerTest, TheDevelopmentCameraSetsTheFreeCameraFlag) {
  mManager->mViewMode[0] = kViewModeDebug;
  std::vector<PlayerCameraData> records = Tick();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ShotId, kShotDebug);
  EXPECT_TRUE(mManager->FreeCameraActive());
  EXPECT_EQ(DebugCameraActive, 1);
  mManager->mViewMode[0] = kViewModeGame;
  Tick();
  EXPECT_FALSE(mManager->FreeCameraActive());
  DebugViewForced = 1;
  SendWords(GAME_STATE_CAR_TYPE, 7, 1);
  SendWords(CAR_IN_THE_PIT_LANE, 7);
  Tick();
  EXPECT_TRUE(mManager->FreeCameraActive());
  EXPECT_EQ(TVDirectorActive, 0);
}

TEST_F(CameraManagerTest, ViewModeNoneLeavesTheViewAlone) {
  mManager->mViewMode[0] = kViewModeNone;
  EXPECT_TRUE(Tick().empty());
}

TEST_F(CameraManagerTest, CleanUnchainsEveryHandler) {
  mManager->Clean();
  SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 17, 0);
  SendWords(GAME_STATE_CAR_TYPE, 12, 1);
  f32 factor = 0.5f;
  gpMessageChains->ExecuteChain(OVERRIDE_BLUR_FACTOR, &factor);
  EXPECT_NE(mManager->mFocusHandler.mFocusCar[0], 17);
  EXPECT_EQ(mManager->mTypeHandler.mType[12], 0);
  EXPECT_EQ(mManager->mMotionBlurOverride.mPending, 0.0f);
  mManager->Init();  // for the fixture's Clean
}

}  // namespace
