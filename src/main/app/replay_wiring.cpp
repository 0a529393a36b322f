#include "main/app/replay_wiring.h"

#include <algorithm>

#include "bridge/bridge_car.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/rules/game_breakers.h"
#include "game/rules/penalties.h"
#include "game/rules/race_rules.h"
#include "game/sessions/qualify.h"
#include "game/sessions/race.h"
#include "physics/physics_world.h"
#include "render/osd/in_game_menu.h"
#include "render/scene/screen_effects.h"
#include "replay/replay_check.h"
#include "replay/replay_manager.h"
#include "replay/trails/trails.h"

namespace {

// The second pose this physics publishes is the body's reference pose itself, so its chassis
// offsets cancel the replay's fixed point of that pose.
const Vec4 kSecondPoseOffset = V4(0.0f, kReplayWheelRadius, -0.15f);

bool GroundUnder(const Vec4& position, ReplayGround* out) {
  GroundHit hit;
  if (!PhysicsWorld::GetInstance()->Ground().QueryGround(position, &hit)) return false;
  out->mPoint = hit.mPoint;
  out->mNormal = hit.mNormal;
  out->mSurface = hit.mSurface;
  return true;
}

// The manager that has run its Init (the game singleton's in the program).
ReplayManager* Manager() { return gpReplayManager && gpReplayManager->mEnabled ? gpReplayManager : nullptr; }

ReplayBuffer* Buffer(int32_t which) {
  ReplayManager* m = Manager();
  if (!m) return nullptr;
  return which == kReplayBufferBOnly ? &m->mBufferB : &m->mBufferA;
}

// The game breakers drive the replay manager directly: the mode word, a key frame of every car,
// the buffer's checks, the play time with a seek, and the play step of each tick.
void InstallGameBreakerReplay() {
  GameBreakerReplay& r = gGameBreakerQueries.mReplay;
  r.mSetMode = [](int32_t mode) {
    gReplayShared.mMode = mode;
    // Back to recording: a selection the replay sent at its end is not applied afterwards.
    if (ReplayManager* m = Manager(); m && mode == static_cast<int32_t>(ReplayMode::kRecording))
      m->mPendingSelection = -1;
  };
  r.mRecordKeyFrame = [](int32_t which) {
    if (ReplayManager* m = Manager()) m->RecordKeyFrame(which);
  };
  r.mValidate = [](int32_t which) {
    ReplayBuffer* b = Buffer(which);
    return b && b->Validate() != 0;
  };
  r.mRestart = [](int32_t which, float time) {
    ReplayManager* m = Manager();
    if (!m) return;
    Buffer(which)->Reset(time);
    ReplayCarChannels* sets = which == kReplayBufferBOnly ? m->mChannelsB : m->mChannelsA;
    for (int car = 0; car < kCarCount; ++car) sets[car].Reset();
  };
  r.mSeek = [](float time) {
    ReplayManager* m = Manager();
    if (!m) return;
    const float oldest = ReplayManager::OldestTime(m->BufferInUse());
    ReplayAssert(time >= oldest, "Attempt to read frame number from illegal index");
    m->mPlayTime = std::max(time, oldest);
    m->Seek(m->mPlayTime);
  };
  r.mPlay = [](float step) {
    if (ReplayManager* m = Manager()) m->mTickPeriod = step;
  };
}

}  // namespace

void InstallReplayWiring() {
  gReplayWorldQueries.mGroundUnder = GroundUnder;
  gReplayWorldQueries.mCentrePoint = [] { return PhysicsWorld::GetInstance()->mReferencePoint; };
  gReplayWorldQueries.mChassisOffsets = [](Vec4* a, Vec4* b) {
    *a = Vec4{};
    *b = kSecondPoseOffset;
  };

  gReplayLinks.mGameplayMode = [] { return static_cast<int32_t>(GetGameplayMode()); };
  gReplayLinks.mIsPlayerCar = IsPlayerCar;
  gReplayLinks.mGameBreakerActive = [] {
    const Game* g = PeekGame();
    return g && (g->mpGameBreakerManager->mRecording || g->mpGameBreakerManager->mReplaying);
  };
  gReplayLinks.mCarDisqualified = [](int32_t car) { return car >= 0 && car < kCarCount && DisqualifiedCars[car] != 0; };
  gReplayLinks.mpBreakawayWord = &BreakawayActive;
  gReplayLinks.mpSessionReplayRequest = &SessionReplayRequest;
  gReplayLinks.mpSessionReplayLeave = &SessionReplayLeave;
  gReplayLinks.mSetScreenTint = [](float red, float green, float blue, float level) {
    TheScreenTint().SetColour(red, green, blue, level);
  };

  InstallGameBreakerReplay();
  gPenaltyQueries.mWrongWayReplay = [] {
    ReplayManager* m = Manager();
    if (!m) return false;
    gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPause);
    gReplayShared.mExitRequested = 1;
    m->PauseStep();
    return true;
  };

  gTrailsLinks.mpMenuPageShown = &InGameMenuShown;
  gpBridgeCarTrail = TrailsBridgeUpdate;
}
