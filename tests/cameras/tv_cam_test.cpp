// The television director on a test circuit: a straight 1 km line along +z (looped), four static
// cameras and one travelling camera, a scripted focus car, the helicopter where no camera sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cameras/camera_manager.h"
#include "cameras/pit_cameras.h"
#include "cameras/tv_cam.h"
#include "cameras/tvc_file.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/file_io.h"
#include "tests/cameras/camera_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/tvc_writer.h"

namespace {

using cameratest::CarPose;
using testsupport::Capture;

// The lap closes here: game z 0 and z 1000 are the same place on the line.
constexpr f32 kLap = 1000.0f;

// std::fmod keeps the sign of its first argument, so a negative distance needs one lap added: 1020
// gives 20, and -50 gives -50 and then 950.
f32 WrapLap(f32 d) {
  d = std::fmod(d, kLap);
  return d < 0.0f ? d + kLap : d;
}

// Replaces the global track queries, so whoever calls this outside the fixture has to put
// gCameraQueries back afterwards. Distance is simply game z and lateral is game x.
void InstallStraightLine() {
  // This name selects the file the director loads, so it must agree with the "Cameras/Test.tvc"
  // that Start writes.
  gCameraQueries.mCircuitShortName = [] { return "Test"; };
  gCameraQueries.mAIWorldActive = [] { return 1; };
  gCameraQueries.mTrackLength = [] { return kLap; };
  // The inverse of mCentreLinePoint below for points on the ground: height is dropped here and
  // comes back as 0 there.
  gCameraQueries.mCentreLineProject = [](s32, const f32* p, f32* distance, f32* lateral) {
    *distance = WrapLap(p[2]);
    *lateral = p[0];
    return true;
  };
  gCameraQueries.mCentreLinePoint = [](s32, f32 distance, f32 lateral, f32* out) {
    out[0] = lateral;
    out[1] = 0.0f;
    out[2] = WrapLap(distance);
    return true;
  };
}

// A static camera beside the line whose zone holds the game-axes stretch (from, to) of z.
TVCameraRecord StaticCamera(const char* name, f32 from, f32 to, u32 flags = kTvcHeldWhileValid) {
  // Value-initialised, so whatever is not set below stays zero.
  TVCameraRecord r{};
  std::snprintf(r.mName, sizeof r.mName, "%s", name);
  // The camera stands level with the middle of its zone: for (0, 200) that is game z 100, written
  // as file z -100.
  const f32 mid = 0.5f * (from + to);
  const f32 pos[4] = {20.0f, 5.0f, -mid, 1.0f};  // file axes
  std::memcpy(r.mPosition, pos, 16);
  // In front of the first plane: game z > from; of the second: game z < to (file z = -game z).
  const f32 a[2][4] = {{0, 0, -1, -from}, {0, 0, 1, to}};
  // Worked for a zone of (0, 200): game z 50 gives 50 and 150, both positive, so the car is
  // inside; z 250 gives 250 and -50, so it is outside. On a boundary one value is exactly 0, which
  // counts as outside.
  std::memcpy(r.mZoneA, a, sizeof a);
  // Zones A and B get the same planes, and below the same limits, so a test's result does not
  // depend on which of the two is consulted.
  std::memcpy(r.mZoneB, a, sizeof a);
  r.mZoneAZoom[0] = r.mZoneBZoom[0] = 5.0f;
  r.mZoneAZoom[1] = r.mZoneBZoom[1] = 60.0f;
  r.mZoneAPitch[0] = r.mZoneBPitch[0] = -1.5f;
  r.mZoneAPitch[1] = r.mZoneBPitch[1] = 1.5f;
  // 3.3 is more than pi, so a wrapped yaw of any size lies within the limits and cannot rule a
  // camera out.
  r.mZoneAYaw[0] = r.mZoneBYaw[0] = -3.3f;
  r.mZoneAYaw[1] = r.mZoneBYaw[1] = 3.3f;
  r.mStartFov = 30.0f;
  r.mFlags = flags;
  return r;
}

// A travelling camera on a straight path 20 m left of the line over the game-axes stretch of z.
void AddTravelling(mkdisc::TvcContent* t, const char* name, f32 from, f32 to) {
  // Built on a static camera of the same stretch, so the zone planes match the ends of the path;
  // the flags are then replaced as a whole.
  TVCameraRecord r = StaticCamera(name, from, to);
  r.mFlags = kTvcHeldWhileValid | kTvcTravelling;
  // The shared name is the link between camera and path: the reader finds the path by it, and a
  // camera whose path is not found is not created.
  std::snprintf(r.mPathName, sizeof r.mPathName, "%s", name);
  TvcPathRecord p{};
  std::snprintf(p.mName, sizeof p.mName, "%s", name);
  p.mSegmentCount = 1;
  p.mKeyCount = 2;
  // Four points at thirds of the stretch, both ends included, so the path is straight and evenly
  // spaced: 380 to 600 gives 380, 453.3, 526.7 and 600.
  for (int i = 0; i < 4; ++i) {
    const f32 z = from + (to - from) * static_cast<f32>(i) / 3.0f;
    const f32 point[4] = {-20.0f, 3.0f, -z, 1.0f};
    std::memcpy(p.mSegments[0][i], point, 16);
  }
  // The two keys sit on the first and last point of the segment. The first key's parameter stays 0
  // from the initialisation, the second is set to 1.
  std::memcpy(p.mKeyPoints[0], p.mSegments[0][0], 16);
  std::memcpy(p.mKeyPoints[1], p.mSegments[0][3], 16);
  p.mKeyParameter[1] = 1.0f;
  // The lens changes from 20 to 40 along the path, so the field of view tells how far along it the
  // camera is: 30 at the middle.
  p.mKeyFov[0] = 20.0f;
  p.mKeyFov[1] = 40.0f;
  t->cameras.push_back(r);
  t->paths.push_back(p);
}

// Cameras 0, 1, travelling 2, 3, 4 along the lap; nothing sees the stretch 800-900.
mkdisc::TvcContent TestCameras() {
  // Neighbouring zones overlap by 20 m (180-200, 380-400, 580-600), which is where holding the
  // current camera differs from choosing afresh. The order of insertion is the camera index that
  // the tests use, and the travelling camera has to stay at index 2.
  mkdisc::TvcContent t;
  t.cameras.push_back(StaticCamera("first", 0.0f, 200.0f));
  t.cameras.push_back(StaticCamera("second", 180.0f, 400.0f));
  AddTravelling(&t, "travel", 380.0f, 600.0f);
  t.cameras.push_back(StaticCamera("third", 580.0f, 800.0f));
  t.cameras.push_back(StaticCamera("fourth", 900.0f, 1000.0f));
  return t;
}

// The camera index the director should show at game z, given the one it showed: a held camera
// stays while it sees the car, otherwise the first that does, the helicopter (-1) when none.
s32 ExpectedCamera(f32 z, s32 previous) {
  struct Range {
    f32 from, to;
    bool closed;  // travelling cameras test key distances inclusively
  };
  // The same stretches as in TestCameras, in the same order; a change to one needs the same change
  // in the other.
  const Range ranges[5] = {{0, 200, false}, {180, 400, false}, {380, 600, true}, {580, 800, false}, {900, 1000, false}};
  auto valid = [&](s32 i) {
    const Range& r = ranges[i];
    return r.closed ? (z >= r.from && z <= r.to) : (z > r.from && z < r.to);
  };
  // At z 190 cameras 0 and 1 both see the car: with 0 on screen the answer stays 0, with 1 on
  // screen it stays 1. At z 200 camera 0 has lost the car and the search below gives 1.
  if (previous >= 0 && valid(previous)) return previous;
  for (s32 i = 0; i < 5; ++i)
    if (valid(i)) return i;
  return -1;
}

// A test calls Start with its camera set, after SetUp has installed the track queries, and then
// drives the director with Tick. MissingFilesLeaveTheGameCameraInCharge makes its own director
// instead, so mTv can still be null at the end.
class TVCamTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mHost = std::make_unique<cameratest::HostFiles>();
    InstallStraightLine();
  }
  void TearDown() override {
    // The director is cleaned and destroyed before the host files it was started from go away.
    if (mTv) mTv->Clean();
    mTv.reset();
    mHost.reset();
    // A static value that outlives the director; a paused replay would otherwise leave its scale
    // to the next test.
    COOPCameraBase::sTimeScale = 1.0f;
    CameraTest::TearDown();
  }
  // Both files have to be written before Init, which loads them. The second one is a valid file
  // without cameras, so only the given track cameras take part.
  void Start(const mkdisc::TvcContent& track) {
    mHost->Write("Cameras/Test.tvc", mkdisc::WriteTvc(track));
    mHost->Write("Cameras/prescams.tvc", mkdisc::WriteTvc(mkdisc::TvcContent{}));
    mTv = std::make_unique<TVCam>(nullptr);
    mTv->Init();
    // Car 0 is the one that Tick moves, so the director has to be told to follow it.
    SendFocus(0);
  }
  static void SendFocus(s32 car) { cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, car, 0); }
  // The pose is sent first so that both updates of the tick work with the car's new place.
  void Tick(const CarPose& car) {
    cameratest::SendCar(0, car);
    mTv->UpdatePip();
    mTv->Update();
  }

  std::unique_ptr<cameratest::HostFiles> mHost;
  std::unique_ptr<TVCam> mTv;
};

// Drives the car at 25 m/s from z 10 to 990 and checks the shot of every tick against
// ExpectedCamera, which serves as an independent model of the choice.
TEST_F(TVCamTest, ScriptedLapCutsBetweenCamerasWithOneTransitionPerChange) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  Capture<TVCameraTransition> transitions(TV_CAMERA_TRANSITION);
  Start(TestCameras());
  ASSERT_TRUE(mTv->Ready());
  ASSERT_EQ(mTv->TrackCameraCount(), 5);

  CarPose car{0.0f, 0.0f, 10.0f, 0.0f, 25.0f};
  // -2 is neither a camera nor the helicopter, so the first tick counts as a change and its
  // opening transition is expected too.
  s32 expected = -2, changes = 0;
  std::vector<s32> expectedCuts;
  for (int tick = 0; car.z < 990.0f; ++tick) {
    Tick(car);
    const s32 next = ExpectedCamera(car.z + 0.0f, expected);
    if (next != expected) {
      ++changes;
      expectedCuts.push_back(next);
    }
    expected = next;
    // One picture a tick, no more and no fewer. It is an ASSERT because the next line reads the
    // last record.
    ASSERT_EQ(pictures.mRecords.size(), static_cast<size_t>(tick + 1));
    // The shot id is the base plus the camera index, which puts the helicopter (-1) just below the
    // base.
    EXPECT_EQ(pictures.mRecords.back().ShotId, TVCam::kShotIdBase + expected) << "tick " << tick << " z " << car.z;
    car = cameratest::Advance(car);
  }
  // The sizes must agree before the loop below may index the transitions by the expected cuts.
  ASSERT_EQ(transitions.mRecords.size(), static_cast<size_t>(changes));
  for (size_t i = 0; i < expectedCuts.size(); ++i) EXPECT_EQ(transitions.mRecords[i].mCamera, expectedCuts[i]);
  // Every camera and the helicopter were on screen, in lap order.
  EXPECT_EQ(expectedCuts, (std::vector<s32>{0, 1, 2, 3, -1, 4}));
}

TEST_F(TVCamTest, HelicopterWhenNoCameraSeesTheCar) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  Start(TestCameras());
  // 850 lies in the gap between the zones that end at 800 and start at 900.
  CarPose car{0.0f, 0.0f, 850.0f, 0.0f, 0.0f};
  Tick(car);
  ASSERT_EQ(pictures.mRecords.size(), 1u);
  const PlayerCameraData& p = pictures.mRecords[0];
  EXPECT_EQ(p.ShotId, TVCam::kShotIdBase - 1);
  // 20 m ahead along the line, 3 m up, looking back at the car through a long lens.
  EXPECT_NEAR(p.Position[0], 0.0f, 1e-4f);
  EXPECT_NEAR(p.Position[1], 3.0f, 1e-4f);
  EXPECT_NEAR(p.Position[2], 870.0f, 1e-3f);
  EXPECT_NEAR(p.FieldOfView, 13.0f, 1e-4f);
  // 0.99 is the cosine of about 8 degrees, which leaves room for the downward tilt of a camera
  // that stands higher than its subject.
  EXPECT_LT(p.Direction[2], -0.99f);
}

TEST_F(TVCamTest, OnlyStaticCamerasThatAllFailShowTheHelicopter) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  mkdisc::TvcContent t;
  t.cameras.push_back(StaticCamera("a", 0.0f, 100.0f));
  t.cameras.push_back(StaticCamera("b", 200.0f, 300.0f));
  Start(t);
  // 150 lies between the two zones, and this set has no travelling camera to fall back on.
  Tick(CarPose{0.0f, 0.0f, 150.0f, 0.0f, 0.0f});
  EXPECT_EQ(pictures.mRecords.back().ShotId, TVCam::kShotIdBase - 1);
}

TEST_F(TVCamTest, StaticCameraFramesTheCarFromItsPlace) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  Start(TestCameras());
  CarPose car{0.0f, 0.0f, 100.0f, 0.0f, 0.0f};
  // The car stands still for 48 ticks so that the framing has settled before the direction is
  // compared.
  for (int i = 0; i < 48; ++i) Tick(car);
  const PlayerCameraData& p = pictures.mRecords.back();
  EXPECT_EQ(p.ShotId, TVCam::kShotIdBase + 0);
  EXPECT_NEAR(p.Position[0], 20.0f, 1e-4f);
  // The file holds z -100 for this camera; the picture must come out in game axes.
  EXPECT_NEAR(p.Position[2], 100.0f, 1e-3f);
  // Looking at the car: from (20, 5, 100) towards (0, 0.5, 100).
  const Vec4 want = Normalised(V4(-20.0f, -4.5f, 0.0f));
  EXPECT_NEAR(p.Direction[0], want.x, 0.02f);
  EXPECT_NEAR(p.Direction[1], want.y, 0.02f);
  EXPECT_NEAR(p.Direction[2], want.z, 0.02f);
  EXPECT_GE(p.FieldOfView, 5.0f);
  EXPECT_LE(p.FieldOfView, 60.0f);
  EXPECT_EQ(p.ViewFlags, 3u);
  // The straight distance from the camera to the aim point, sqrt(400 + 20.25) = 20.5.
  EXPECT_NEAR(p.SubjectDistance, std::sqrt(400.0f + 4.5f * 4.5f), 1e-3f);
}

TEST_F(TVCamTest, TravellingCameraRunsAlongItsPath) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  mkdisc::TvcContent t;
  AddTravelling(&t, "travel", 380.0f, 600.0f);
  Start(t);
  // The car jumps 70 m between two ticks and the camera is checked at once, so its place on the
  // path has to follow the car without a delay.
  for (f32 z : {420.0f, 490.0f}) {
    Tick(CarPose{0.0f, 0.0f, z, 0.0f, 0.0f});
    const PlayerCameraData& p = pictures.mRecords.back();
    EXPECT_EQ(p.ShotId, TVCam::kShotIdBase + 0);
    EXPECT_NEAR(p.Position[0], -20.0f, 1e-3f);
    EXPECT_NEAR(p.Position[2], z, 0.5f);
    // The lens is linear in the distance along the path: z 420 gives 20 + 20 * 40 / 220 = 23.6,
    // and z 490, halfway, gives 30.
    EXPECT_NEAR(p.FieldOfView, 20.0f + 20.0f * (z - 380.0f) / 220.0f, 0.1f);
  }
}

TEST_F(TVCamTest, ReplaySpeedSetsTheMotionTimeScale) {
  Start(TestCameras());
  const CarPose car{0.0f, 0.0f, 100.0f, 0.0f, 0.0f};
  struct Case {
    s32 state, mode;
    f32 scale;
  };
  // In state 0 the mode does not count; in state 2 modes 1 and 5 double the speed, 3 stops it and
  // 0 is normal. All cases run on one director, so the last one also shows that the scale recovers
  // from 0.
  for (const Case c : {Case{0, 1, 1.0f}, Case{2, 1, 2.0f}, Case{2, 5, 2.0f}, Case{2, 3, 0.0f}, Case{2, 0, 1.0f}}) {
    cameratest::SendWords(REPLAY_STATE_CHANGE, c.state);
    cameratest::SendWords(REPLAY_CONTROL_SELECT_UPDATED, c.mode);
    // The scale is read only after a tick that follows both messages.
    Tick(car);
    EXPECT_EQ(COOPCameraBase::sTimeScale, c.scale) << c.state << " " << c.mode;
  }
}

TEST_F(TVCamTest, PausedReplayFreezesAStaticCamera) {
  Capture<PlayerCameraData> pictures(PLAYER_CAMERA_UPDATED);
  Start(TestCameras());
  CarPose car{0.0f, 0.0f, 20.0f, 0.0f, 0.0f};
  // The first tick puts camera 0 on screen at normal speed; the pause comes after it.
  Tick(car);
  cameratest::SendWords(REPLAY_STATE_CHANGE, 2);
  cameratest::SendWords(REPLAY_CONTROL_SELECT_UPDATED, 3);
  Tick(car);
  // A copy, because the ticks below add more records to the same list.
  const PlayerCameraData before = pictures.mRecords.back();
  // Still inside camera 0's zone (0 to 200), so there is no cut; a running camera would turn to
  // follow the 130 m move.
  car.z = 150.0f;
  for (int i = 0; i < 10; ++i) Tick(car);
  const PlayerCameraData& after = pictures.mRecords.back();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(after.Direction[i], before.Direction[i]);
  EXPECT_FLOAT_EQ(after.FieldOfView, before.FieldOfView);
}

TEST_F(TVCamTest, MissingFilesLeaveTheGameCameraInCharge) {
  TVCam tv(nullptr);
  // Has to come before Init. Start is not called here, so no camera file has been written for
  // either name.
  gCameraQueries.mCircuitShortName = [] { return "Nowhere"; };
  tv.Init();
  EXPECT_FALSE(tv.Ready());
  EXPECT_EQ(tv.TrackCameraCount(), 0);
  // TearDown cleans only mTv, so this local director is cleaned by hand.
  tv.Clean();
}

TEST_F(TVCamTest, TravellingCameraWithoutItsPathIsNotCreated) {
  mkdisc::TvcContent t = TestCameras();
  // Only the camera's reference changes; the path record keeps the name "travel", and the file
  // itself stays well formed.
  std::snprintf(t.cameras[2].mPathName, sizeof t.cameras[2].mPathName, "nosuchpath");
  Start(t);
  EXPECT_EQ(mTv->TrackCameraCount(), 4);
}

// ---- the file reader

std::vector<u8> Image(const mkdisc::TvcContent& t) { return mkdisc::WriteTvc(t); }

// Each case overwrites one 32-bit word of a good file and then sets the length. The header starts
// with the camera count at 0, the path count at 4, the magic at 8 and the version, a float, at 12.
// A value of 5 at offset 0 rewrites the true camera count, so those cases test the length alone.
TEST(TvcFile, RefusesMalformedFiles) {
  const std::vector<u8> good = Image(TestCameras());
  struct Case {
    const char* what;
    size_t offset;
    u32 value;
    size_t size;
  };
  const Case cases[] = {
      {"bad magic", 8, 0x1234u, good.size()},
      {"version 2.5", 12, 0x40200000u, good.size()},
      {"too many cameras", 0, 101u, good.size()},
      {"truncated", 0, 5u, good.size() - 1},
      {"path count past the end", 4, 1000u, good.size()},
      {"shorter than a header", 0, 5u, 31},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    bad.resize(c.size);
    TvcFileView view;
    // The parser returns null for success, so a refusal is any other pointer.
    EXPECT_NE(ParseTvcFile(bad.data(), static_cast<u32>(bad.size()), kTvcMaxTrackCameras, &view), nullptr) << c.what;
    // A refused file must leave no cameras in the view, so that a loop over its count does
    // nothing.
    EXPECT_EQ(view.mCameraCount, 0u) << c.what;
  }
  std::vector<u8> badPath = good;
  // The records follow the header, cameras first and then paths, so this is the key count of the
  // first path; 9 replaces its 2.
  const size_t keyCount = sizeof(TvcFileHeader) + 5 * sizeof(TVCameraRecord) + offsetof(TvcPathRecord, mKeyCount);
  const s32 nine = 9;
  std::memcpy(badPath.data() + keyCount, &nine, 4);
  TvcFileView view;
  EXPECT_NE(ParseTvcFile(badPath.data(), static_cast<u32>(badPath.size()), kTvcMaxTrackCameras, &view), nullptr);
}

TEST(TvcFile, ReadsWhatTheWriterWroteAndMatchesPaths) {
  std::vector<u8> image = Image(TestCameras());
  TvcFileView view;
  ASSERT_EQ(ParseTvcFile(image.data(), static_cast<u32>(image.size()), kTvcMaxTrackCameras, &view), nullptr);
  ASSERT_EQ(view.mCameraCount, 5u);
  ASSERT_EQ(view.mPathCount, 1u);
  EXPECT_STREQ(view.mCameras[2].mName, "travel");
  // The reader fills in the index by matching names: the travelling camera gets path 0, and a
  // camera without a path gets -1.
  EXPECT_EQ(view.mCameras[2].mPathIndex, 0);
  EXPECT_EQ(view.mCameras[0].mPathIndex, -1);
  EXPECT_EQ(view.mPaths[0].mKeyCount, 2);
}

// ---- camera helpers

TEST(OopCameraMaths, WrapAndClampAngles) {
  // Just past pi comes back from the other side: 3.5 becomes about -2.78.
  EXPECT_NEAR(WrapAngle(3.5f), 3.5f - 6.2831853f, 1e-5f);
  EXPECT_NEAR(WrapAngle(-3.5f), -3.5f + 6.2831853f, 1e-5f);
  // Angles too large for a turn's subtraction to change (a bad camera file) still come back.
  for (const f32 huge : {1e30f, -3e12f, 4.0e8f}) {
    // At 4e8 neighbouring floats are 32 apart, so taking away 6.28 once leaves the number as it
    // was; a loop of such subtractions would not end.
    EXPECT_LE(std::fabs(WrapAngle(huge)), 3.1415927f) << huge;
  }
  const f32 pitchLimits[2] = {-0.5f, 0.5f}, yawLimits[2] = {2.5f, 3.5f}, roll[2] = {0.0f, 0.0f};
  struct Case {
    f32 yawIn, yawOut;
  };
  // A yaw range through +-pi: -3.0 lies inside it (it is 3.28 the other way), -2.0 goes to the
  // nearer end the short way round (3.5), 2.0 to 2.5.
  for (const Case c : {Case{-3.0f, -3.0f}, Case{-2.0f, 3.5f}, Case{2.0f, 2.5f}, Case{3.0f, 3.0f}}) {
    f32 p = 0.0f, y = c.yawIn, r = 0.3f;
    ClampCameraAngles(&p, &y, &r, pitchLimits, yawLimits, roll);
    // A yaw inside the range comes back as it was given (-3.0, not 3.28), and a clamped one takes
    // the limit itself (3.5, not its wrapped form -2.78).
    EXPECT_FLOAT_EQ(y, c.yawOut) << c.yawIn;
    EXPECT_FLOAT_EQ(r, 0.0f);
  }
  f32 p = 1.0f, y = 3.0f, r = 0.0f;
  ClampCameraAngles(&p, &y, &r, pitchLimits, yawLimits, roll);
  // Pitch may pass its limit by 0.0873 rad, which is 5 degrees, whereas yaw and roll stop exactly
  // on theirs.
  EXPECT_NEAR(p, 0.5f + 0.08726647f, 1e-6f);
}

TEST(OopCameraMaths, SubjectOnAZonePlaneIsOutside) {
  InstallStraightLine();
  cStaticOOPCam cam;
  cam.Load(StaticCamera("edge", 0.0f, 100.0f), 0);
  // IsValid takes the subject in file axes: -50 here is game z 50, the middle of the zone.
  EXPECT_EQ(cam.IsValid(V4(0, 0, -50.0f, 1), 0, 0, 0), 1);
  EXPECT_EQ(cam.IsValid(V4(0, 0, -100.0f, 1), 0, 0, 0), 0);  // exactly on the far plane
  EXPECT_EQ(cam.IsValid(V4(0, 0, -50.0f, 1), 0, 1, 0), 0);   // in the pit lane
  // A plain TEST has no fixture to put the global queries back, so it does so itself.
  gCameraQueries = CameraQueries{};
}

}  // namespace

namespace {

// The handlers of the start, the pit lines, the second pad and the track distances.
TEST_F(TVCamTest, EachStartLightChangeSendsTheDefaultCamerasPictureInPictureShot) {
  mkdisc::TvcContent t = TestCameras();
  TVCameraRecord grid = StaticCamera("grid", 0.0f, 50.0f);
  // Added to the held flag rather than replacing it; this is the camera whose shot the start
  // lights ask for.
  grid.mFlags |= kTvcDefaultCamera;
  t.cameras.push_back(grid);
  Capture<PlayerCameraData> pip(PLAYER_PIPCAMERA_UPDATED);
  Start(t);
  const CarPose still{0.0f, 0.0f, 10.0f, 0.0f, 0.0f};
  Tick(still);
  EXPECT_TRUE(pip.mRecords.empty());
  // Every value differs from the one before, so each message is a change and earns one shot.
  for (s32 lamps : {1, 3, 7}) {
    cameratest::SendWords(START_LIGHT_UPDATE, lamps, 0);
    Tick(still);
  }
  ASSERT_EQ(pip.mRecords.size(), 3u) << "one shot a change";
  EXPECT_EQ(pip.mRecords[0].SourceMode, 70);
  EXPECT_EQ(pip.mRecords[0].ShotId, 0);
  EXPECT_NE(pip.mRecords[0].Direction[2], 0.0f);
  Tick(still);
  EXPECT_EQ(pip.mRecords.size(), 3u) << "no change, no shot";
  // The grid flag is on for the tick of a change, for every car standing still.
  cameratest::SendWords(START_LIGHT_UPDATE, 15, 0);
  // The steps of a tick are run one by one here, to see the flag between StateUpdate and
  // UpdatePip.
  cameratest::SendCar(0, still);
  mTv->StateUpdate();
  EXPECT_EQ(mTv->mGrid[0], 1);
  // The last car of the field is flagged as well, although only car 0 has been sent a pose.
  EXPECT_EQ(mTv->mGrid[21], 1);
  mTv->UpdatePip();  // sends the shot and consumes the flag: the next update clears the grid
  EXPECT_EQ(mTv->mGrid[0], 1);
  mTv->StateUpdate();
  EXPECT_EQ(mTv->mGrid[0], 0);
}

TEST_F(TVCamTest, ThePitLinesSetAndClearACarsPitLaneFlag) {
  Start(TestCameras());
  struct Crossing {
    s32 kind, direction;
    s32 inPits;
  };
  // Entry (kind 4) the right way, exit (kind 5) the right way, entry backwards, exit backwards.
  const Crossing table[] = {{4, 0, 1}, {5, 1, 1}, {4, 1, 0}, {5, 0, 0}, {3, 0, 0}};
  // The rows share one director, so each starts from the flag that the row before left. Kind 4
  // sets it with direction 0 and clears it with 1, kind 5 the other way round, and a line of kind
  // 3 does not set it.
  for (const Crossing& c : table) {
    SplitCrossedRecord record{5, c.direction, 0.0f, 0.0f, c.kind, 0};
    SendRecord(SPLIT_CROSSED, record);
    EXPECT_EQ(mTv->mPitLane[5], c.inPits) << "kind " << c.kind << " direction " << c.direction;
  }
}

TEST_F(TVCamTest, TheSecondPadFramesTheShotByHand) {
  Start(TestCameras());
  LocalInputRecord pad{};
  pad.mPlayer = 1;
  pad.mMenuPress31 = 1;  // SELECT: manual framing on
  pad.mAxis3 = 1.0f;
  // This message switches manual framing on and already counts as the first step of the axis; the
  // nine in the loop make ten, 5 + 10 * 0.1 = 6.
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &pad);
  // The button is released so that the repeats do not toggle the framing off again.
  pad.mMenuPress31 = 0;
  for (int i = 0; i < 9; ++i) gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &pad);
  EXPECT_TRUE(mTv->mInput.mManual);
  EXPECT_NEAR(mTv->mInput.mSize, 6.0f, 1e-4f) << "5 m and ten steps of 0.1";
  // The first pad does not frame.
  pad.mPlayer = 0;
  // The axis is still at 1, so an unfiltered message would have moved the size to 6.1.
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &pad);
  EXPECT_NEAR(mTv->mInput.mSize, 6.0f, 1e-4f);
  Tick(CarPose{0.0f, 0.0f, 10.0f, 0.0f, 25.0f});
  pad.mPlayer = 1;
  pad.mMenuPress31 = 1;  // off again: the group decides
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &pad);
  EXPECT_FALSE(mTv->mInput.mManual);
  // Leaving manual mode is not what restores the size; the check comes after Reinit, which puts it
  // back to 5.
  mTv->Reinit();
  EXPECT_FLOAT_EQ(mTv->mInput.mSize, 5.0f);
}

TEST_F(TVCamTest, TheTrackDistancesAreKept) {
  Start(TestCameras());
  CarTrackDistancesRecord record{};
  const f32 distance = 123.5f, length = 2501.7f, pit = 42.0f;
  record.mTrackDistance[3] = distance;
  record.mTrackLength = length;
  record.mPitLaneDistance[3] = pit;
  SendRecord(CAR_TRACK_DISTANCES, record);
  EXPECT_EQ(mTv->mDistances.mValid, 1);
  EXPECT_FLOAT_EQ(mTv->mDistances.mDistance[3], distance);
  EXPECT_FLOAT_EQ(mTv->mDistances.mPitLane[3], pit);
  // The length is kept as a whole number with the fraction cut off: 2501.7 gives 2501, not 2502.
  EXPECT_EQ(mTv->mDistances.mTrackLength, 2501);
}

}  // namespace
