// A game breaker's replay seen in a run of the program (game_breaker_run.h): the breakaway
// manager's letterbox level frames the picture in black bars across the top and the bottom of the
// screen, as deep as an eighth of the screen times the level. The level rises over the pre-roll of
// stage 0 (filmed by the television director), holds through stages 1 to 3, in which the game
// breaker's own cameras film the player's car, and falls back to nothing over the two seconds after
// the replay, over the race again. Frames of each are kept and looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// The display shows a picture built a frame or two before the one being built, so a picture is
// paired with the levels read at the last three frames: where they agree, it was drawn at that
// level.
struct LevelHistory {
  float mLevels[3] = {};  // newest first
  void Push(float level) {
    mLevels[2] = mLevels[1];
    mLevels[1] = mLevels[0];
    mLevels[0] = level;
  }
  float Least() const { return std::min({mLevels[0], mLevels[1], mLevels[2]}); }
  float Most() const { return std::max({mLevels[0], mLevels[1], mLevels[2]}); }
  bool Steady() const { return Most() - Least() < 1e-4f; }
};

struct ReplaySeen {
  bool mReplaying = false;   // from stage 0 to the end
  bool mOwnCameras = false;  // stages 1 to 3: the game breaker's own cameras film
  double mEndedAt = -1.0;    // the game time of the replay's end
  int mReplayFrames = 0, mBarFrames = 0;
  int mOwnFrames = 0, mOwnFullBars = 0, mCarInPicture = 0;
  LevelHistory mLevel;
  float mKeptLevel = 0.0f;  // the level of the kept frame
  display::Picture mKept;
  display::Picture mCarShot;                     // a frame of the own cameras a second in, with the car in the shot
  display::Picture mFalling;                     // a frame of the race after the replay, the bars half-way down
  float mFallingLevel = 0.0f;                    // the least level the falling frame may have been drawn at
  std::vector<std::pair<double, float>> mAfter;  // (seconds since the end, level) for 3 s
  PlayerCameraData mCamera{};                    // the last camera published
} gSeen;

void Keep(display::Picture& into) {
  const display::Picture& p = display::DisplayLastPicture();
  into.Resize(p.Width(), p.Height());
  std::memcpy(into.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
}

// A point 0.5 above the car within 30 m of the camera and inside the picture between the bars of
// `level` (the field of view is the horizontal one of a 4:3 picture).
bool InPicture(const PlayerCameraData& c, const float car[4], float level) {
  const float to[3] = {car[0] - c.Position[0], car[1] + 0.5f - c.Position[1], car[2] - c.Position[2]};
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  auto unit = [&](float* v) {
    const float l = std::sqrt(dot(v, v));
    if (l <= 0.0f) return false;
    for (int i = 0; i < 3; ++i) v[i] /= l;
    return true;
  };
  float d[3] = {c.Direction[0], c.Direction[1], c.Direction[2]};
  float right[3] = {c.Up[1] * d[2] - c.Up[2] * d[1], c.Up[2] * d[0] - c.Up[0] * d[2], c.Up[0] * d[1] - c.Up[1] * d[0]};
  if (!unit(d) || !unit(right) || std::sqrt(dot(to, to)) > 30.0f) return false;
  const float up[3] = {d[1] * right[2] - d[2] * right[1], d[2] * right[0] - d[0] * right[2],
                       d[0] * right[1] - d[1] * right[0]};
  const float ahead = dot(to, d);
  if (ahead <= 0.0f) return false;
  const float t = std::tan(0.5f * c.FieldOfView / 57.2958f);
  return std::fabs(dot(to, right) / ahead) <= t && std::fabs(dot(to, up) / ahead) <= 0.75f * t * (1.0f - 0.25f * level);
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
    if (w[0] == 0 && gSeen.mReplaying && gSeen.mEndedAt < 0.0) gSeen.mEndedAt = ee::ClockSeconds();
    if (w[0] == 0) gSeen.mOwnCameras = gSeen.mReplaying = false;
  }
};

// After each displayed frame.
void LookAtTheFrame() {
  const float level = gOSDQueries.mLetterboxLevel ? gOSDQueries.mLetterboxLevel() : 0.0f;
  LevelHistory& h = gSeen.mLevel;
  h.Push(level);
  if (gSeen.mReplaying) {
    ++gSeen.mReplayFrames;
    if (level > 0.0f) ++gSeen.mBarFrames;
    if (h.Steady() && level > gSeen.mKeptLevel) {
      Keep(gSeen.mKept);
      gSeen.mKeptLevel = level;
    }
    if (gSeen.mOwnCameras) {
      ++gSeen.mOwnFrames;
      if (level >= 0.999f) ++gSeen.mOwnFullBars;
      CarUpdateData* car = nullptr;
      if (gpBridgeMain && gpBridgeMain->mpCar && gpBridgeMain->mpCar->GetCarRecord(breakerrun::kPlayerCar, &car) &&
          car && InPicture(gSeen.mCamera, car->mPosition, level)) {
        ++gSeen.mCarInPicture;
        if (gSeen.mOwnFrames >= 25 && gSeen.mCarShot.Height() == 0 && h.Steady()) Keep(gSeen.mCarShot);
      }
    }
  }
  if (gSeen.mEndedAt >= 0.0) {
    const double t = ee::ClockSeconds() - gSeen.mEndedAt;
    if (t <= 3.0) gSeen.mAfter.push_back({t, level});
    if (gSeen.mFalling.Height() == 0 && h.Least() > 0.4f && h.Most() < 0.6f) {
      Keep(gSeen.mFalling);
      gSeen.mFallingLevel = h.Least();
    }
  }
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
  std::printf("%d frames of the replay, %d with bars, the deepest kept at level %.2f\n", gSeen.mReplayFrames,
              gSeen.mBarFrames, gSeen.mKeptLevel);

  ASSERT_GT(run.mStages.At(1, 0), 0.0) << "no game breaker replay";
  ASSERT_GT(gSeen.mReplayFrames, 0);
  ASSERT_GT(gSeen.mKeptLevel, 0.99f) << "the replay was never framed";
  const display::Picture& p = gSeen.mKept;
  ASSERT_GT(p.Height(), 0u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/game_breaker_letterbox.png").c_str(), p);
  // The bars (short of their inner edges): the top one black, the bottom one black under the
  // replay's caption; the picture between them is not dark.
  const u32 h = p.Height(), bar = static_cast<u32>(0.125f * gSeen.mKeptLevel * static_cast<float>(h));
  ASSERT_GT(bar, 8u);
  EXPECT_LT(Brightest(p, 0, bar - 4), 16);
  EXPECT_GT(DarkShare(p, h - bar + 4, h), 0.9);
  EXPECT_GT(Brightest(p, h - bar + 4, h), 128) << "the replay's caption";
  EXPECT_LT(DarkShare(p, bar + 8, h - bar - 8), 0.1);

  // Stages 1 to 3: the bars stay down, and the game breaker's own cameras keep the car in the
  // picture between them.
  std::printf("%d frames of the game breaker's own cameras, %d under full bars, %d with the car in the picture\n",
              gSeen.mOwnFrames, gSeen.mOwnFullBars, gSeen.mCarInPicture);
  EXPECT_GT(gSeen.mOwnFrames, 0);
  EXPECT_EQ(gSeen.mOwnFullBars, gSeen.mOwnFrames) << "the bars lift before the replay ends";
  EXPECT_EQ(gSeen.mCarInPicture, gSeen.mOwnFrames) << "the replay's cameras lose the player's car";
  ASSERT_GT(gSeen.mCarShot.Height(), 0u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/game_breaker_replay_car.png").c_str(), gSeen.mCarShot);
  EXPECT_LT(Brightest(gSeen.mCarShot, 0, bar - 4), 16) << "no bar over the replay's own cameras";

  // After the replay: the bars fall back over two seconds of the race, drawn by the race's display.
  ASSERT_GE(gSeen.mEndedAt, 0.0) << "the replay never ended";
  ASSERT_GT(gSeen.mAfter.size(), 10u);
  EXPECT_GT(gSeen.mAfter.front().second, 0.9f);
  for (size_t i = 1; i < gSeen.mAfter.size(); ++i) EXPECT_LE(gSeen.mAfter[i].second, gSeen.mAfter[i - 1].second);
  for (const auto& [t, level] : gSeen.mAfter)
    if (t > 2.2) EXPECT_EQ(level, 0.0f) << t << " s after the replay";
  ASSERT_GT(gSeen.mFalling.Height(), 0u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/game_breaker_bars_falling.png").c_str(), gSeen.mFalling);
  const u32 falling = static_cast<u32>(0.125f * gSeen.mFallingLevel * static_cast<float>(h));
  ASSERT_GT(falling, 8u);
  EXPECT_LT(Brightest(gSeen.mFalling, 0, falling - 4), 80) << "the race's own bars, three quarters black";
  std::remove(input.c_str());
}

}  // namespace
