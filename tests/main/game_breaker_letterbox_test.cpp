// A game breaker's replay seen in a run of the program (game_breaker_run.h): while the replay
// plays, the breakaway manager's letterbox level frames the picture in black bars across the top
// and the bottom of the screen, as deep as an eighth of the screen times the level. The frame of
// the replay with the deepest bars is kept and looked at. In the replay proper (stages 1 to 3; the
// pre-roll of stage 0 is filmed by the television director) the cameras published frame the
// player's car.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/bridge_main.h"
#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "platform/display/display.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "render/osd/osd_queries.h"
#include "tests/main/game_breaker_run.h"
#include "tests/support/temp_file.h"

namespace {

using breakerrun::Watches;

// Between the replay's first stage and its end.
struct ReplaySeen {
  bool mReplaying = false;
  bool mOwnCameras = false;  // stages 1 to 3: the game breaker's own cameras film
  int mOwnFrames = 0, mCarInShot = 0;
  float mLevel = 0.0f;      // the letterbox level of the frame being drawn
  float mKeptLevel = 0.0f;  // the level of the kept frame
  int mReplayFrames = 0, mBarFrames = 0;
  display::Picture mKept;
  display::Picture mCarShot;   // a frame of the own cameras a second in, with the car in the shot
  PlayerCameraData mCamera{};  // the last camera published
} gSeen;

// A point 0.5 above the car within 30 m of the camera and inside the middle half of its field of
// view.
bool InShot(const PlayerCameraData& c, const float car[4]) {
  const float to[3] = {car[0] - c.Position[0], car[1] + 0.5f - c.Position[1], car[2] - c.Position[2]};
  const float distance = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  const float look =
      std::sqrt(c.Direction[0] * c.Direction[0] + c.Direction[1] * c.Direction[1] + c.Direction[2] * c.Direction[2]);
  if (distance <= 0.0f || distance > 30.0f || look <= 0.0f) return false;
  const float cosine = (to[0] * c.Direction[0] + to[1] * c.Direction[1] + to[2] * c.Direction[2]) / (distance * look);
  return cosine > std::cos(0.25f * c.FieldOfView / 57.2958f);
}

class CameraWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) std::memcpy(&gSeen.mCamera, record, sizeof gSeen.mCamera);
  }
};

class ReplayStages : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (!record) return;
    int32_t w[2];
    std::memcpy(w, record, sizeof w);
    if (w[0] == 1 && w[1] == 0) gSeen.mReplaying = true;
    if (w[0] == 1 && w[1] >= 1) gSeen.mOwnCameras = true;
    if (w[0] == 0) gSeen.mOwnCameras = false;
    if (w[0] == 0) gSeen.mReplaying = false;
  }
};

// After each displayed frame: the picture just shown was drawn with the level read at the last
// frame.
void LookAtTheFrame() {
  if (gSeen.mReplaying) {
    ++gSeen.mReplayFrames;
    if (gSeen.mLevel > 0.0f) ++gSeen.mBarFrames;
    if (gSeen.mLevel > gSeen.mKeptLevel) {
      const display::Picture& p = display::DisplayLastPicture();
      gSeen.mKept.Resize(p.Width(), p.Height());
      std::memcpy(gSeen.mKept.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
      gSeen.mKeptLevel = gSeen.mLevel;
    }
    if (gSeen.mOwnCameras) {
      ++gSeen.mOwnFrames;
      CarUpdateData* car = nullptr;
      if (gpBridgeMain && gpBridgeMain->mpCar && gpBridgeMain->mpCar->GetCarRecord(breakerrun::kPlayerCar, &car) &&
          car && InShot(gSeen.mCamera, car->mPosition)) {
        ++gSeen.mCarInShot;
        if (gSeen.mOwnFrames >= 25 && gSeen.mCarShot.Height() == 0) {
          const display::Picture& p = display::DisplayLastPicture();
          gSeen.mCarShot.Resize(p.Width(), p.Height());
          std::memcpy(gSeen.mCarShot.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
        }
      }
    }
  }
  gSeen.mLevel = gOSDQueries.mLetterboxLevel ? gOSDQueries.mLetterboxLevel() : 0.0f;
}

// The share of the pixels of rows [y0, y1) whose every channel is below 16.
double DarkShare(const display::Picture& p, u32 y0, u32 y1) {
  size_t dark = 0, all = 0;
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = 0; x < p.Width(); ++x, ++all) {
      const u32 bgr = p.Pixel(x, y);
      if ((bgr & 0xff) < 16 && ((bgr >> 8) & 0xff) < 16 && ((bgr >> 16) & 0xff) < 16) ++dark;
    }
  return all ? static_cast<double>(dark) / static_cast<double>(all) : 0.0;
}

// The brightest channel of the brightest pixel of rows [y0, y1).
int Brightest(const display::Picture& p, u32 y0, u32 y1) {
  int most = 0;
  for (u32 y = y0; y < y1; ++y)
    for (u32 x = 0; x < p.Width(); ++x) {
      const u32 bgr = p.Pixel(x, y);
      for (int shift : {0, 8, 16}) most = std::max(most, static_cast<int>((bgr >> shift) & 0xff));
    }
  return most;
}

TEST(GameBreakerLetterbox, TheReplayOfAJumpIsFramedInBlackBars) {
  const std::string input = testsupport::TempFile("game_breaker_letterbox_input.txt");
  ASSERT_TRUE(soundrun::WriteRaceScript(input));
  if (!soundrun::Prepare(input, 3300)) return;
  gs::GsInstance().SetDrawingEnabled(true);
  Watches run;
  ReplayStages stages;
  CameraWatch camera;
  gpMessageChains->ChainHandler(GAMEBREAKER_STAGE_UPDATE, &stages);
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &camera);
  HostSetFrameHook(LookAtTheFrame);
  breakerrun::WithWatches(run, [] { testsupport::RunWeekendProgram(); });
  HostSetFrameHook(nullptr);
  gpMessageChains->UnchainHandler(GAMEBREAKER_STAGE_UPDATE, &stages);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &camera);
  std::printf("%d frames of the replay, %d with bars, the deepest at level %.2f\n", gSeen.mReplayFrames,
              gSeen.mBarFrames, gSeen.mKeptLevel);

  ASSERT_GT(run.mStages.At(1, 0), 0.0) << "no game breaker replay";
  ASSERT_GT(gSeen.mReplayFrames, 0);
  ASSERT_GT(gSeen.mKeptLevel, 0.5f) << "the replay was never framed";
  const display::Picture& p = gSeen.mKept;
  ASSERT_GT(p.Height(), 0u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/game_breaker_letterbox.png").c_str(), p);

  // The bars (short of their inner edges, which the level of the next frame may move): the top one
  // black, the bottom one black under the replay's caption; the picture between them is not dark.
  const u32 h = p.Height(), bar = static_cast<u32>(0.125f * gSeen.mKeptLevel * static_cast<float>(h));
  ASSERT_GT(bar, 8u);
  EXPECT_LT(Brightest(p, 0, bar - 4), 16);
  EXPECT_GT(DarkShare(p, h - bar + 4, h), 0.9);
  EXPECT_GT(Brightest(p, h - bar + 4, h), 128) << "the replay's caption";
  EXPECT_LT(DarkShare(p, bar + 8, h - bar - 8), 0.1);

  std::printf("%d frames of the game breaker's own cameras, %d with the car in the shot\n", gSeen.mOwnFrames,
              gSeen.mCarInShot);
  EXPECT_GT(gSeen.mOwnFrames, 0);
  // Most of them: a cut or a script camera's sweep may pass the car by for a moment.
  EXPECT_GE(gSeen.mCarInShot * 4, gSeen.mOwnFrames * 3) << "the replay's cameras lose the player's car";
  ASSERT_GT(gSeen.mCarShot.Height(), 0u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/game_breaker_replay_car.png").c_str(), gSeen.mCarShot);
  std::remove(input.c_str());
}

}  // namespace
