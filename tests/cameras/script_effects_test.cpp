// The camera script player's generated and timed effects: the walk down the grid with its
// commentary announcements, the time lapse of clouds and sun, the helmet path, the grid animation
// scripts and the driver gesture record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cameras/script_player.h"
#include "core/debug_output.h"
#include "core/driver_animation.h"
#include "tests/cameras/camera_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/camera_script_writer.h"

namespace {

using testsupport::ArenaCopy;
using testsupport::Capture;

ScriptCamera LineCamera(const char* name, f32 x, f32 z) {
  // The target lies 10 m along +z at the camera's own height, so the view is level and its forward
  // axis is exactly +z.
  const f32 p[4] = {x, 2.0f, z, 1.0f}, t[4] = {x, 2.0f, z + 10.0f, 1.0f};
  return mkdisc::MakeScriptCamera(name, p, t, 50.0f, 1, 0, 10.0f);
}

mkdisc::ScriptCameraContent Cameras() {
  mkdisc::ScriptCameraContent s;
  s.cameras = {LineCamera("a", 0, 0), LineCamera("b", 10, 0), LineCamera("c", 10, 10)};
  // The group runs through (0, 0), (10, 0) and (10, 10) in x and z. The helmet test relies on
  // camera b being the middle one.
  s.groups = {mkdisc::MakeScriptCameraGroup("path", {0, 1, 2})};
  return s;
}

// What the player asked of the modules above it, by the links of the program's wiring.
struct Log {
  // Ready by default, so a walk is held back only in the test that clears this.
  s32 ready = 1;
  s32 round = 0;
  std::vector<s32> announced;
  s32 prepared = 0;
  std::vector<std::string> scripts;
  std::vector<s32> scriptCars;
  std::vector<f32> delays;
  // The time lapse command itself records a cover and a rate without a level, so covers is one
  // entry longer than levels.
  std::vector<f32> covers, rates, levels;
  std::vector<Vec4> suns;
  s32 restored = 0;
  std::vector<Mat4> helmets;
  s32 helmetOff = 0;
  std::vector<std::pair<f32, f32>> focus;  // distance, aperture
  std::vector<f32> tints;                  // levels
} gLog;

class ScriptEffectsTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The links below capture nothing and write to this global, so it is emptied before each test.
    gLog = Log{};
    ScriptPlayerQueries& q = gScriptPlayerQueries;
    q.mCommentaryReady = [] { return gLog.ready; };
    q.mAnnounceDriver = [](s32 car) { gLog.announced.push_back(car); };
    // The grid is filled in reverse, position 0 holding car 21, so a test can tell a car number
    // from a grid position.
    q.mCarOnGrid = [](s32 position) { return static_cast<s32>(kCarCount - 1 - position); };
    q.mRoundNumber = [] { return gLog.round; };
    q.mPrepareGridAnimation = [] { ++gLog.prepared; };
    q.mPlayCarScript = [](const char* name, s32 car, f32 delay) {
      gLog.scripts.push_back(name);
      gLog.scriptCars.push_back(car);
      gLog.delays.push_back(delay);
    };
    q.mPlayerCar = [] { return static_cast<s32>(6); };
    ScriptEffectLinks& l = gScriptEffectLinks;
    l.mCloudOverride = [](f32 cover, f32 rate) {
      gLog.covers.push_back(cover);
      gLog.rates.push_back(rate);
    };
    l.mLightLevel = [](f32 level) { gLog.levels.push_back(level); };
    l.mSunDirection = [](const f32 d[4]) { gLog.suns.push_back(V4(d[0], d[1], d[2])); };
    // The circuit's sun stands straight overhead, which is easy to tell from the sun directions
    // the scripts set.
    l.mCircuitSun = [](f32 d[4]) {
      const f32 sun[4] = {0.0f, 1.0f, 0.0f, 0.0f};
      std::memcpy(d, sun, sizeof sun);
      return true;
    };
    l.mRestoreLighting = [] { ++gLog.restored; };
    // A null matrix means the helmet goes back to its normal place, which is counted apart from
    // the placements.
    l.mHelmetPlacement = [](const Mat4* m) {
      if (m)
        gLog.helmets.push_back(*m);
      else
        ++gLog.helmetOff;
    };
    l.mFocusBlur = [](f32 distance, f32 aperture) { gLog.focus.push_back({distance, aperture}); };
    l.mScreenTint = [](f32, f32, f32, f32 level) { gLog.tints.push_back(level); };
    mPlayer.Init();
    // One update is a 24th of a second of script time, so the tests count 24 updates for each
    // second.
    gScriptShared.mStep = kStep;
    gScriptShared.mGridFrame = Identity4();
    ASSERT_EQ(mPlayer.LoadDataFromMem(mImage.Data(), mImage.Size()), 1);
  }
  void TearDown() override {
    // The links and the shared state are globals, so they go back to their defaults here and no
    // later test calls into this one's recorder.
    gScriptPlayerQueries = ScriptPlayerQueries{};
    gScriptEffectLinks = ScriptEffectLinks{};
    gScriptShared = ScriptShared{};
    CameraTest::TearDown();
  }
  void Play(const char* script) {
    mPlayer.LoadScriptFromMem(script, static_cast<s32>(std::strlen(script)));
    mPlayer.Reset();
    // A grid walk can leave the shared step at 0. Setting it again after the rewind gives each
    // script the exact step that the update counts are based on.
    gScriptShared.mStep = kStep;
  }
  void Run(int updates) {
    for (int i = 0; i < updates; ++i) mPlayer.Update();
  }
  static constexpr f32 kStep = 1.0f / 24.0f;
  // Declared before the player, so the image it was loaded from is destroyed after it.
  ArenaCopy mImage{mkdisc::WriteScriptCameraFile(Cameras())};
  ScriptPlayer mPlayer;
};

// --- The grid walk --------------------------------------------------------------------------------

TEST_F(ScriptEffectsTest, TheWalksElevenCamerasStandASpacingApartAtTheRoundsHeight) {
  // Round 15 widens the spacing to 6 m and round 16 lowers the cameras to 1.2 m; rounds 14 and 17
  // show that the neighbours keep the defaults. With 6 m the last of the eleven cameras stands at
  // z = 60.
  struct Case {
    s32 round;
    f32 spacing, height;
  } cases[] = {{0, 5.0f, 1.3f}, {14, 5.0f, 1.3f}, {15, 6.0f, 1.3f}, {16, 5.0f, 1.2f}, {17, 5.0f, 1.3f}};
  for (const Case& k : cases) {
    // The round has to be set before the script plays, since the cameras are examined after a
    // single update.
    gLog.round = k.round;
    Play("gridwalk 5\n");
    mPlayer.Update();
    ASSERT_EQ(mPlayer.ShotMode(), ScriptPlayer::kShotGridWalk) << k.round;
    const ScriptCamera* c = mPlayer.WalkCameras();
    for (s32 i = 0; i < ScriptPlayer::kWalkCameraCount; ++i) {
      EXPECT_FLOAT_EQ(c[i].mPosition[2], static_cast<f32>(i) * k.spacing) << "round " << k.round << " camera " << i;
      EXPECT_FLOAT_EQ(c[i].mPosition[1], k.height) << k.round;
      EXPECT_FLOAT_EQ(c[i].mFieldOfView, ScriptPlayer::kWalkFieldOfView);
      EXPECT_EQ(c[i].mTargetIsPoint, 1);
      EXPECT_EQ(c[i].mFrameKind, kScriptFrameGrid);
    }
  }
}

TEST_F(ScriptEffectsTest, TheWalkWaitsItsDelayAndTheCommentaryThenGrowsAFifteenHundredthAnUpdate) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  gLog.ready = 0;
  Play("gridwalk 5\n");
  // The start delay counts down while the commentary is still busy, so the two waits overlap
  // rather than add up.
  Run(ScriptPlayer::kWalkStartDelay);
  EXPECT_EQ(mPlayer.WalkDelay(), 0);
  EXPECT_EQ(mPlayer.WalkParameter(), 0.0f);
  Run(50);
  EXPECT_EQ(mPlayer.WalkParameter(), 0.0f) << "held at 0 while the commentary is busy";
  gLog.ready = 1;
  Run(1);
  EXPECT_FLOAT_EQ(mPlayer.WalkParameter(), ScriptPlayer::kWalkParameterStep);
  gLog.ready = 0;
  // The commentary is asked only while the parameter is 0. Once the walk has taken a step, a busy
  // commentary no longer stops it: one step and nine more make ten.
  Run(9);
  EXPECT_NEAR(mPlayer.WalkParameter(), 10.0f * ScriptPlayer::kWalkParameterStep, 1e-6f) << "no hold once under way";
  // The ten steps and these 1600 pass the 1500 that the whole walk needs, so the parameter would
  // exceed 1 without its limit.
  Run(1600);
  EXPECT_FLOAT_EQ(mPlayer.WalkParameter(), 1.0f) << "limited to 1";
  // The camera is the walk's spline in the grid frame: it starts over the first camera (z
  // negated, raised 0.5) and ends over the last.
  ASSERT_FALSE(cameras.mRecords.empty());
  EXPECT_FLOAT_EQ(cameras.mRecords.front().Position[2], 0.0f);
  EXPECT_FLOAT_EQ(cameras.mRecords.front().Position[1], 1.3f + 0.5f);
  // Camera 10 stands at 10 x 5 m, and the negated z makes that -50.
  EXPECT_FLOAT_EQ(cameras.mRecords.back().Position[2], -50.0f);
  EXPECT_LT(cameras.mRecords.back().Direction[1], 0.0f) << "looking down at the grid";
  EXPECT_LT(cameras.mRecords.back().Direction[2], 0.0f) << "and on down it";
}

TEST_F(ScriptEffectsTest, EachGridSlotsDriverIsAnnouncedOnceAheadOfTheCamera) {
  ScopedDebugCapture log;
  Play("gridwalk 5\n");
  Run(1);
  // The counter climbs one slot an update to integer(parameter x 22 + 3).
  EXPECT_EQ(mPlayer.WalkAnnounced(), 1);
  Run(ScriptPlayer::kWalkStartDelay + 5);
  // At parameter 0 the target is 3, so the first three drivers are called during the start delay,
  // one an update.
  EXPECT_EQ(mPlayer.WalkAnnounced(), 3) << "three slots ahead before the walk moves";
  for (int i = 0; i < 1600; ++i) {
    mPlayer.Update();
    // The target passes 22 near the end (at parameter 1 it is 25), so it is cut to the number of
    // slots. The counter may be one behind because it climbs after the target has moved on.
    const s32 lead = static_cast<s32>(mPlayer.WalkParameter() * 22.0f + 3.0f);
    EXPECT_LE(mPlayer.WalkAnnounced(), std::min(lead, 22));
    EXPECT_GE(mPlayer.WalkAnnounced(), std::min(lead, 22) - 1);
  }
  // The last slot is reached at a parameter of 19/22, about 0.864, with updates still to run; a
  // count of exactly 22 shows that no driver is called again.
  ASSERT_EQ(gLog.announced.size(), 22u);
  for (s32 k = 0; k < 22; ++k) EXPECT_EQ(gLog.announced[k], 21 - k) << "the car on grid position " << k;
  EXPECT_NE(log.Text().find("***** Driver ID = 21\n"), std::string::npos);
  EXPECT_NE(log.Text().find("***** Driver ID = 0\n"), std::string::npos);
}

TEST_F(ScriptEffectsTest, TheWalkStopsTheClockAfterItsFadeInAndARewindStartsItAgain) {
  Play("setfade black 0.5 1\nfixedcam a 1\ngridwalk 3\n");
  // Camera a takes the first 24 updates, which leaves the walk half a second old, inside its
  // fade-in. The next 24 take it to 1.5 s.
  Run(24 + 12);
  EXPECT_EQ(mPlayer.ShotMode(), ScriptPlayer::kShotGridWalk);
  EXPECT_GT(gScriptShared.mStep, 0.0f) << "still inside the walk's fade-in of 1 s";
  Run(24);
  EXPECT_EQ(gScriptShared.mStep, 0.0f);
  const f32 stopped = mPlayer.Clock();
  Run(24 * 10);
  // With the step at 0 the clock stands still, so the walk's 3 seconds never run out and the
  // script cannot finish by itself.
  EXPECT_EQ(mPlayer.Clock(), stopped);
  EXPECT_FALSE(mPlayer.Finished()) << "the walk is the last shot; its owner ends it";
  mPlayer.Reset();
  EXPECT_GT(gScriptShared.mStep, 0.0f);
  // The step is set to 0 by hand to stand for a walk that has stopped the clock, so ResetEffects
  // is tested apart from Reset.
  gScriptShared.mStep = 0.0f;
  mPlayer.ResetEffects(1);
  EXPECT_GT(gScriptShared.mStep, 0.0f) << "ending the script starts the clock too";
}

TEST_F(ScriptEffectsTest, TheWalkStandsInTheStartLightCamerasFrame) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  gScriptPlayerQueries.mGridFrame = [](Mat4* out) {
    *out = Identity4();
    // The frame is moved but not turned, so the first walk camera, at the origin and 1.8 m up with
    // its lift, comes out at (100, 7.8, 50).
    out->r[3] = V4(100.0f, 6.0f, 50.0f, 1.0f);
    return true;
  };
  Play("gridwalk 5\n");
  Run(1);
  ASSERT_EQ(cameras.mRecords.size(), 1u);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[0], 100.0f);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[1], 6.0f + 1.3f + 0.5f);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[2], 50.0f);
}

// The depth of field follows the shot: each published camera hands its focus distance and the
// script's aperture to the focus blur, and the end of the script switches it off again.
TEST_F(ScriptEffectsTest, EachShotHandsItsFocusAndTheScriptsApertureToTheFocusBlur) {
  Play("fixedcam a 1\ndofblur 2\nfixedcam b 1\ndofblur 0\nfixedcam c 1\n");
  // The three runs end at 0.5, 1.5 and 2.5 s, in the middle of each shot, so rounding at a cut
  // cannot change which aperture is seen. The first shot has no dofblur command and shows the
  // default of 1.
  Run(12);
  ASSERT_FALSE(gLog.focus.empty());
  EXPECT_FLOAT_EQ(gLog.focus.back().first, 10.0f) << "the camera's own focus distance";
  EXPECT_FLOAT_EQ(gLog.focus.back().second, 1.0f);
  Run(24);
  EXPECT_FLOAT_EQ(gLog.focus.back().second, 2.0f);
  Run(24);
  EXPECT_FLOAT_EQ(gLog.focus.back().second, 0.0f) << "aperture 0: the blur is off";
  mPlayer.ResetEffects(1);
  // A focus distance of -1 switches the blur off; the aperture goes back to its default along with
  // it, so the 0 of the last dofblur does not reach the next script.
  EXPECT_FLOAT_EQ(gLog.focus.back().first, -1.0f);
  EXPECT_FLOAT_EQ(gLog.focus.back().second, 1.0f);
}

// --- The time lapse -------------------------------------------------------------------------------

Vec4 Direction(f32 heading, f32 elevation) {
  // Angles are in degrees: heading 0 is +z and 90 is +x, and the elevation is measured up from the
  // horizon. Direction(90, 60) is about (0.5, 0.87, 0).
  const f32 h = heading * 3.14159265f / 180.0f, e = elevation * 3.14159265f / 180.0f;
  return V4(std::sin(h) * std::cos(e), std::sin(e), std::cos(h) * std::cos(e));
}

TEST_F(ScriptEffectsTest, ATimeLapseRollsTheCloudsAtItsRateThenPutsTheCircuitsLightingBack) {
  Play("timelapse 2 3\nfixedcam a 4\n");
  // The lapse ends at 2 s; the extra second shows that the lighting is put back once and no more
  // covers follow.
  Run(24 * 3);
  // On with its rate from the command, then one cover a step until the end (2 s of 24 steps).
  ASSERT_GE(gLog.covers.size(), 48u);
  EXPECT_LE(gLog.covers.size(), 50u);
  for (f32 rate : gLog.rates) EXPECT_FLOAT_EQ(rate, 3.0f);
  ASSERT_EQ(gLog.levels.size() + 1, gLog.covers.size());
  bool moved = false;
  for (size_t i = 0; i < gLog.levels.size(); ++i) {
    // Entry 0 of covers belongs to the command, so level i goes with cover i + 1. The level falls
    // by half the cover: 1 under a clear sky, 0.5 under a full one.
    const f32 cover = gLog.covers[i + 1];
    EXPECT_GE(cover, 0.0f);
    EXPECT_LE(cover, 1.0f);
    EXPECT_FLOAT_EQ(gLog.levels[i], 1.0f - cover * 0.5f);
    if (i > 0 && cover != gLog.covers[i]) moved = true;
  }
  EXPECT_TRUE(moved) << "the clouds move";
  EXPECT_EQ(gLog.restored, 1);
  EXPECT_EQ(mPlayer.TimeLapseEnd(), -1.0f);
  EXPECT_TRUE(gLog.suns.empty()) << "without sun directions the sun stays";
}

TEST_F(ScriptEffectsTest, TheSunMovesBetweenTheTimeLapsesDirections) {
  // The first two numbers are the start's heading and elevation, the last two the end's. The
  // setsun command runs at 3 s, when the lapse is over, so the end sun must still be remembered
  // then.
  Play("tlsun 90 60 270 10\ntimelapse 2 1\nfixedcam a 3\nsetsun -1 -1\nwait 1\n");
  Run(24 * 4);
  ASSERT_GE(gLog.suns.size(), 48u);
  const Vec4 start = Direction(90, 60), end = Direction(270, 10);
  EXPECT_NEAR(gLog.suns.front().x, start.x, 1e-5f);
  EXPECT_NEAR(gLog.suns.front().y, start.y, 1e-5f);
  // Half way: the normalised blend of the two.
  const Vec4 half = Normalised(start * 0.5f + end * 0.5f);
  // Entry 0 is the start, so entry 24 of 48 is the middle. The blend of (0.5, 0.87, 0) and (-0.98,
  // 0.17, 0) normalises to about (-0.42, 0.91, 0): the sun climbs above both ends on its way
  // across.
  const Vec4 h = gLog.suns[24];
  EXPECT_NEAR(h.x, half.x, 1e-3f);
  EXPECT_NEAR(h.y, half.y, 1e-3f);
  // The last step of the lapse is next to the end sun; "setsun -1 -1" returns to it.
  EXPECT_NEAR(gLog.suns[47].y, end.y, 0.05f);
  EXPECT_NEAR(gLog.suns.back().x, end.x, 1e-5f);
  EXPECT_NEAR(gLog.suns.back().y, end.y, 1e-5f);
}

TEST_F(ScriptEffectsTest, ASunDirectionOfMinusOneKeepsTheStartOrTakesTheCircuitsSun) {
  Play("tlsun 0 -1 0 -1\ntimelapse 1 1\nfixedcam a 2\n");
  Run(1);
  // Start kept (the rewound default), end the circuit's sun (straight up here).
  const Vec4 first = Normalised(V4(0.0f, -0.89f, 0.45f));
  ASSERT_FALSE(gLog.suns.empty());
  EXPECT_NEAR(gLog.suns[0].y, first.y, 1e-5f);
  Run(23);
  // After 24 updates the blend is at 23/24, so the sun is almost at the circuit's, with a height
  // near 1, though it began below the horizon.
  EXPECT_GT(gLog.suns.back().y, 0.9f);
}

// --- The helmet path ------------------------------------------------------------------------------

TEST_F(ScriptEffectsTest, TheHelmetFollowsItsGroupForTheDurationThenGoesBack) {
  Play("movehelmet path 2\nfixedcam a 3\n");
  Run(24 * 3);
  // Two seconds give 48 placements, with one of tolerance for rounding at the end. The helmet is
  // then released once, although the script runs for another second.
  EXPECT_NEAR(static_cast<f32>(gLog.helmets.size()), 48.0f, 1.0f);
  EXPECT_EQ(gLog.helmetOff, 1);
  EXPECT_EQ(mPlayer.HelmetDuration(), -1.0f);
  ASSERT_FALSE(gLog.helmets.empty());
  // At the start the first camera, looking along its target: rows right, up, forward, position.
  const Mat4& m = gLog.helmets.front();
  EXPECT_FLOAT_EQ(m.r[3].x, 0.0f);
  EXPECT_FLOAT_EQ(m.r[3].y, 2.0f);
  EXPECT_NEAR(m.r[2].z, 1.0f, 1e-6f);
  EXPECT_NEAR(m.r[1].y, 1.0f, 1e-6f);
  // Half way through, the middle camera of the three.
  EXPECT_NEAR(gLog.helmets[24].r[3].x, 10.0f, 1e-3f);
  EXPECT_NEAR(gLog.helmets[24].r[3].z, 0.0f, 1e-3f);
}

TEST_F(ScriptEffectsTest, AHelmetGroupThatIsNotInTheFileMovesNothing) {
  Play("movehelmet nowhere 2\nfixedcam a 1\n");
  Run(24);
  EXPECT_TRUE(gLog.helmets.empty());
  // Since the helmet was never moved, it is not released either.
  EXPECT_EQ(gLog.helmetOff, 0);
}

// --- Grid animations and driver gestures ----------------------------------------------------------

TEST_F(ScriptEffectsTest, AnAnimationScriptAtTheStartPreparesTheGridAndStartsForTheCurrentCar) {
  // The first animscript runs at clock 0 and prepares the grid; the second comes after camera a,
  // at 1 s, and starts its script without that. Both use car 4, as setcar holds until it is
  // changed.
  Play("setcar carnum 4\nanimscript crew_grid 0.5\nfixedcam a 1\nanimscript late 0\nwait 1\n");
  Run(24 * 3);
  EXPECT_EQ(gLog.prepared, 1) << "only at clock 0";
  EXPECT_EQ(gLog.scripts, (std::vector<std::string>{"crew_grid", "late"}));
  EXPECT_EQ(gLog.scriptCars, (std::vector<s32>{4, 4}));
  EXPECT_FLOAT_EQ(gLog.delays[0], 0.5f);
  gLog = Log{};
  // The wet flag survives the rewind inside Play, and the player adds "_wet" to the script's name
  // by itself.
  mPlayer.mWet = 1;
  Play("animscript crew_grid 0\nfixedcam a 1\n");
  Run(1);
  EXPECT_EQ(gLog.scripts, (std::vector<std::string>{"crew_grid_wet"}));
}

// A render side that stamps the race time into a record that arrives unstarted, as the puppets do.
class StampingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    auto* r = static_cast<DriverAnimation*>(record);
    // The record is copied before it is stamped, so mSeen shows what the player sent. The stamp is
    // written into the sender's own record: 51 for the first one.
    mSeen.push_back(*r);
    if (r->mStart == 0.0f) r->mStart = 50.0f + static_cast<f32>(mSeen.size());
  }
  std::vector<DriverAnimation> mSeen;
};

TEST_F(ScriptEffectsTest, ADriverGestureIsSentAsTheDriverRecordAndKeepsItsStamp) {
  StampingHandler puppets;
  gpMessageChains->ChainHandler(DRIVER_ANIMATION_UPDATE, &puppets);
  Play("playanim 7 1\nfixedcam a 6\n");
  Run(24 * 6);
  // The handler is a local object, so it has to leave the chain before the test ends.
  gpMessageChains->UnchainHandler(DRIVER_ANIMATION_UPDATE, &puppets);
  ASSERT_FALSE(puppets.mSeen.empty());
  // From 1 s for 4 s: the player's car, the animation, unstarted at first, one play.
  EXPECT_NEAR(static_cast<f32>(puppets.mSeen.size()), 4.0f * 24.0f, 2.0f);
  const DriverAnimation& first = puppets.mSeen.front();
  EXPECT_EQ(first.mDriver, 6u);
  EXPECT_EQ(first.mAnimation, 7u);
  EXPECT_EQ(first.mStart, 0.0f);
  EXPECT_EQ(first.mRepeat, 1.0f);
  // The player sends the same record again with the stamp in it. Had it built a new one each
  // update, the second would arrive with 0 instead of 51.
  for (size_t i = 1; i < puppets.mSeen.size(); ++i) EXPECT_EQ(puppets.mSeen[i].mStart, 51.0f) << "stamped once";
}

// --- The sample scripts ---------------------------------------------------------------------------

TEST_F(ScriptEffectsTest, TheSampleIntroductionsUseTheirEffectsOnTheSampleCameras) {
  const mkdisc::ScriptCameraContent content = mkdisc::SampleIntroCameras(mkdisc::SampleCircuit(false));
  ArenaCopy image(mkdisc::WriteScriptCameraFile(content));
  // The sample cameras take the place of the small set loaded in SetUp, since the sample scripts
  // refer to cameras by their own names.
  ASSERT_EQ(mPlayer.LoadDataFromMem(image.Data(), image.Size()), 1);
  const std::string grid = mkdisc::SampleGridIntroScript();
  Play(grid.c_str());
  // Twelve seconds take the script past its crew and helmet shots and into the walk. The helmet is
  // followed for more than 60 updates, or 2.5 s, and released once.
  Run(24 * 12);
  EXPECT_EQ(mPlayer.ShotMode(), ScriptPlayer::kShotGridWalk);
  EXPECT_EQ(gLog.prepared, 1);
  EXPECT_EQ(gLog.scripts, (std::vector<std::string>{"grandprix_grid_dry1"}));
  EXPECT_EQ(gLog.helmetOff, 1);
  EXPECT_GT(gLog.helmets.size(), 60u);
  EXPECT_FALSE(gLog.announced.empty());
  // The crews' shots focus on the car with a wide aperture; the walk is sharp.
  ASSERT_FALSE(gLog.focus.empty());
  bool focused = false;
  for (const auto& [distance, aperture] : gLog.focus) focused = focused || (distance > 0.0f && aperture == 2.0f);
  EXPECT_TRUE(focused);
  EXPECT_FLOAT_EQ(gLog.focus.back().second, 0.0f);
  const std::string circuit = mkdisc::SampleCircuitIntroScript();
  // A fresh record keeps the grid script's effects out of the counts for the circuit script.
  gLog = Log{};
  Play(circuit.c_str());
  // The limit of 20 s of script time makes a script that does not end fail the next check instead
  // of looping for ever.
  for (int i = 0; i < 24 * 20 && !mPlayer.Finished(); ++i) mPlayer.Update();
  EXPECT_TRUE(mPlayer.Finished());
  // More than 264 entries means that the clouds, and the sun below, move for over 11 s.
  EXPECT_GT(gLog.covers.size(), 24u * 11);
  EXPECT_EQ(gLog.restored, 1);
  EXPECT_GT(gLog.suns.size(), 24u * 11);
  // Tinted towards evening, then back; the end of the script leaves no tint.
  ASSERT_GE(gLog.tints.size(), 3u);
  EXPECT_FLOAT_EQ(*std::max_element(gLog.tints.begin(), gLog.tints.end()), 0.3f);
  EXPECT_FLOAT_EQ(gLog.tints.back(), 0.0f);
}

}  // namespace
