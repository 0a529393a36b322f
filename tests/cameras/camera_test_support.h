// Fixtures of the camera tests: the settings the cameras read, the game tick count, scripted car
// records and input records sent through the real message chains, and the records the cameras
// send.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "core/data_log.h"
#include "core/file_io.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/vector4.h"
#include "input/local_input_record.h"
#include "tests/support/file_test_support.h"
#include "tests/support/message_capture.h"

namespace cameratest {

constexpr f32 kTick = 1.0f / 24.0f;

// A car pose: position, heading about y (radians, 0 along +z) and speed along the heading.
struct CarPose {
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
  f32 heading = 0.0f;
  f32 speed = 0.0f;  // m/s
  bool upsideDown = false;
};

inline Vec4 Forward(f32 heading) { return V4(std::sin(heading), 0.0f, std::cos(heading)); }
inline Vec4 Right(f32 heading) { return V4(std::cos(heading), 0.0f, -std::sin(heading)); }

// Sends one CAR_UPDATED record for the car.
inline void SendCar(s32 car, const CarPose& p, const f32* link = nullptr) {
  auto r = std::make_unique<CarUpdateData>();
  std::memset(r.get(), 0, sizeof *r);
  r->mCarIndex = car;
  r->mPosition[0] = p.x;
  r->mPosition[1] = p.y;
  r->mPosition[2] = p.z;
  r->mPosition[3] = 1.0f;
  if (p.upsideDown) {
    r->mOrientation[2] = 1.0f;  // half a turn about z
  } else {
    r->mOrientation[1] = std::sin(0.5f * p.heading);
    r->mOrientation[3] = std::cos(0.5f * p.heading);
  }
  const Vec4 f = Forward(p.heading);
  r->mVelocity[0] = f.x * p.speed;
  r->mVelocity[2] = f.z * p.speed;
  if (link) std::memcpy(r->mLinks[0].mPointB, link, 16);
  gpMessageChains->ExecuteChain(CAR_UPDATED, r.get());
}

// The car moved on along its heading by one tick of its speed.
inline CarPose Advance(CarPose p) {
  const Vec4 f = Forward(p.heading);
  p.x += f.x * p.speed * kTick;
  p.z += f.z * p.speed * kTick;
  return p;
}

inline void SendWords(int id, s32 a, s32 b = 0, s32 c = 0) {
  s32 w[3] = {a, b, c};
  gpMessageChains->ExecuteChain(id, w);
}

inline LocalInputRecord Input(s32 player) {
  LocalInputRecord r;
  std::memset(&r, 0, sizeof r);
  r.mPlayer = player;
  return r;
}
inline void SendInput(LocalInputRecord r) { gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r); }

inline void AtGameTick(s32 count) {
  gKernelClock.mCurrentTask = kKernelTaskGame;
  gKernelClock.mCounts[kKernelTaskGame - 1] = count;
  gKernelClock.mTimes[kKernelTaskGame - 1] = static_cast<f32>(count) * kTick;
}

inline Vec4 V(const f32* v) { return V4(v[0], v[1], v[2]); }

#define EXPECT_VEC_NEAR(actual, expected, tolerance) \
  do {                                               \
    const Vec4 a_ = (actual);                        \
    const Vec4 e_ = (expected);                      \
    EXPECT_NEAR(a_.x, e_.x, tolerance) << "x";       \
    EXPECT_NEAR(a_.y, e_.y, tolerance) << "y";       \
    EXPECT_NEAR(a_.z, e_.z, tolerance) << "z";       \
  } while (0)

// The settings store with the keys the cameras read, the kernel's game tick, and the shared words
// and queries back at their defaults afterwards.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("SessionType", &mSessionType, DataLogType::State);
    gpDataLog->Register("PlayerCount", &mPlayerCount, DataLogType::UInt8);
    gpDataLog->Register("GameType", &mGameType, DataLogType::UInt8);
    AtGameTick(100);
  }
  void TearDown() override {
    gpDataLog->Reset();
    gKernelClock.mCurrentTask = kKernelTaskNone;
    for (int i = 0; i < 4; ++i) {
      gKernelClock.mCounts[i] = 0;
      gKernelClock.mTimes[i] = 0.0f;
    }
    gCameraQueries = CameraQueries{};
    ForceTVDirector = TVDirectorActive = DebugCameraActive = 0;
    PlayFocusCar = FirstViewCarInPitLane = PanelsHidden = DebugFocusCar = PlayerWonRaceFlag = 0;
    CameraBlurAmount = 0.0f;
    CameraBlurOverridden = CarCycleEnabled = DebugViewForced = 0;
  }

  s32 mSessionType = 5;  // a race
  u8 mPlayerCount = 1;
  u8 mGameType = 0;
};

// The host file device on a scratch folder for the files a test writes; the device prefix is put
// back afterwards.
class HostFiles {
 public:
  HostFiles() : mPrefix(GetFileDevicePrefix()) {
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    mFolder = std::make_unique<testsupport::HostFolder>();
  }
  ~HostFiles() {
    mFolder.reset();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;
  template <typename Data>
  void Write(const std::string& path, const Data& data) {
    mFolder->Write(path, data);
  }

 private:
  std::string mPrefix;
  std::unique_ptr<testsupport::HostFolder> mFolder;
};

}  // namespace cameratest
