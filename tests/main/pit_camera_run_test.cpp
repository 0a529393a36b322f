// The pit cameras in the real program: while the attract demo is on television, a pit-stop
// script's camera switch (sent here as the pit crew sends it) cuts to the sample presentation
// set's garage camera, which films the focus car from in front of its garage; switched off, the
// director's rules take over again. The switched picture is written beside the build for a look
// (pit_camera_garage.png).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_records.h"
#include "cameras/oop_cameras.h"
#include "cameras/tv_cam.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/display/display.h"
#include "tests/support/demo_race.h"
#include "tools/mkdisc/circuit.h"

namespace {

constexpr u32 kSeed = 2002;
constexpr s64 kFrames = 1500;
constexpr int kTelevisionBeforeSwitch = 48;  // television pictures before the switch goes on
constexpr int kSwitchedPictures = 96;        // pictures it stays on for
constexpr int kPictureAfter = 24;            // the displayed frame taken after the switch
// The garage camera is the presentation set's first pit camera, after its two static cameras.
constexpr s32 kGarageCamera = 2;

void SendSwitch(s32 camera, s32 on) {
  s32 r[2] = {camera, on};
  gpMessageChains->ExecuteChain(PIT_CAMERA_SWITCH, r);
}

struct Watch : MESSAGE_HANDLER, display::DisplayBackend {
  // View 0's pictures: counts the television ones and works the switch from them.
  void Handle(void* record) override {
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    if (r.ViewIndex != 0) return;
    const bool television = ((r.ViewFlags >> 1) & 31u) == 1u && r.ShotId >= TVCam::kShotIdBase - 1 && r.ShotId < 200;
    if (mSwitchedAt < 0) {
      if (television && ++mTelevision == kTelevisionBeforeSwitch) {
        mSwitchedAt = mPictures;
        SendSwitch(0, 1);
      }
    } else if (mPictures - mSwitchedAt < kSwitchedPictures) {
      mShots.push_back(r.ShotId);
      if (r.ShotId == TVCam::kShotIdBase + kGarageCamera)
        mGaragePosition = V4(r.Position[0], r.Position[1], r.Position[2]);
    } else if (mPictures - mSwitchedAt == kSwitchedPictures) {
      SendSwitch(0, 0);
    } else if (mAfter.size() < 48) {
      mAfter.push_back(r.ShotId);
    }
    ++mPictures;
  }
  void Present(const display::Picture& picture, u64) override {
    if (mSwitchedAt < 0 || mTaken || ++mPresented < kPictureAfter) return;
    mPicture.Resize(picture.Width(), picture.Height());
    std::memcpy(mPicture.Rgb(), picture.Rgb(), static_cast<size_t>(picture.Width()) * picture.Height() * 3);
    mTaken = true;
  }
  struct Transitions : MESSAGE_HANDLER {
    void Handle(void* record) override {
      TVCameraTransition t;
      std::memcpy(&t, record, sizeof t);
      mKinds.push_back(t.mKind);
      mCameras.push_back(t.mCamera);
    }
    std::vector<s32> mKinds, mCameras;
  } mTransitions;

  int mTelevision = 0, mPictures = 0, mSwitchedAt = -1, mPresented = 0;
  std::vector<s32> mShots, mAfter;
  Vec4 mGaragePosition = V4(0, 0, 0);
  display::Picture mPicture;
  bool mTaken = false;
};

TEST(PitCameraRun, TheSwitchCutsTheDemoToTheGarageCameraAndBack) {
  Watch watch;
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &watch);
  gpMessageChains->ChainHandler(TV_CAMERA_TRANSITION, &watch.mTransitions);
  ASSERT_TRUE(display::DisplayAddBackend(&watch));
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, nullptr);
  display::DisplayRemoveBackend(&watch);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &watch);
  gpMessageChains->UnchainHandler(TV_CAMERA_TRANSITION, &watch.mTransitions);
  if (!ran) return;

  ASSERT_GE(watch.mSwitchedAt, 0) << "the demo was never on television";
  s32 garageTransitions = 0;
  for (size_t i = 0; i < watch.mTransitions.mKinds.size(); ++i)
    if (watch.mTransitions.mKinds[i] == static_cast<s32>(OopCameraKind::kPitFixedRelative)) {
      ++garageTransitions;
      EXPECT_EQ(watch.mTransitions.mCameras[i], kGarageCamera);
    }
  EXPECT_EQ(garageTransitions, 1);
  // The pictures after the one whose record sent the switch.
  ASSERT_EQ(watch.mShots.size(), static_cast<size_t>(kSwitchedPictures - 1));
  // Most are the garage camera's (the demo's override shots may come between).
  s32 garagePictures = 0;
  for (size_t i = 0; i < watch.mShots.size(); ++i)
    if (watch.mShots[i] == TVCam::kShotIdBase + kGarageCamera) ++garagePictures;
  EXPECT_GT(garagePictures, kSwitchedPictures / 2);
  // It stands in the frame of the focus car's garage, which the line-up names: as far from one of
  // the sample circuit's garages as its offset (4, 2.5, 7) is long.
  f32 nearest = 1e9f;
  for (const mkdisc::CircuitPlacement& g : mkdisc::SampleCircuit(false).mGarages)
    nearest = std::fmin(nearest, Length(watch.mGaragePosition - V4(g.mPosition[0], g.mPosition[1], g.mPosition[2])));
  EXPECT_NEAR(nearest, std::sqrt(4.0f * 4.0f + 2.5f * 2.5f + 7.0f * 7.0f), 0.05f);
  ASSERT_FALSE(watch.mAfter.empty());
  EXPECT_NE(watch.mAfter.back(), TVCam::kShotIdBase + kGarageCamera) << "the rules take over again";
  ASSERT_TRUE(watch.mTaken);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/pit_camera_garage.png").c_str(), watch.mPicture);
}

}  // namespace
