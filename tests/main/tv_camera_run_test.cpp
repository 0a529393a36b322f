// The attract demo filmed by the television director, through the program's own main loop and
// module wiring: view 0 cuts between the sample circuit's cameras as the race goes, and every cut
// comes with exactly one TV_CAMERA_TRANSITION naming the new camera.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "bridge/bridge_records.h"
#include "cameras/tv_cam.h"
#include "core/message_kernel.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 3000;
constexpr u32 kSeed = 2002;

struct Record {
  bool transition;
  s32 value;  // the camera of a transition, the shot of a picture
  bool television;
};

class Recorder : public MESSAGE_HANDLER {
 public:
  explicit Recorder(bool transition) : mTransition(transition) {}
  void Handle(void* record) override {
    if (mTransition) {
      TVCameraTransition t;
      std::memcpy(&t, record, sizeof t);
      gRecords.push_back({true, t.mCamera, true});
      return;
    }
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    // Television cameras film in view class 1; the override shots of the same class count from 200.
    const bool television = ((r.ViewFlags >> 1) & 31u) == 1u && r.ShotId < 200;
    if (r.ViewIndex == 0) gRecords.push_back({false, r.ShotId, television});
  }
  static std::vector<Record> gRecords;

 private:
  bool mTransition;
};
std::vector<Record> Recorder::gRecords;

TEST(TvCameraRun, TheDemoCutsBetweenTelevisionCameras) {
  Recorder transitions(true), pictures(false);
  gpMessageChains->ChainHandler(TV_CAMERA_TRANSITION, &transitions);
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &pictures);
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, nullptr);
  gpMessageChains->UnchainHandler(TV_CAMERA_TRANSITION, &transitions);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &pictures);
  if (!ran) return;

  // A television picture's shot is 50 + its camera (49 the helicopter). Each transition is sent
  // just before the first picture of its camera.
  std::set<s32> cameras;
  s32 cuts = 0, lastTelevision = -1000, pending = -1000;
  for (const Record& r : Recorder::gRecords) {
    if (r.transition) {
      EXPECT_EQ(pending, -1000) << "two transitions without a picture";
      pending = r.value;
      continue;
    }
    if (!r.television) continue;
    if (r.value != lastTelevision) {
      ++cuts;
      EXPECT_EQ(pending, r.value - TVCam::kShotIdBase) << "a cut without its transition";
      cameras.insert(r.value);
    }
    pending = -1000;
    lastTelevision = r.value;
  }
  EXPECT_GE(cuts, 4);
  EXPECT_GE(cameras.size(), 3u);
}

}  // namespace
