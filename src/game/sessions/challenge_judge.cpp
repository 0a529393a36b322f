// The challenge's judge: the zone test and the task judge of the Task state, the scoring of a
// completion, the result judging, the decal builder (with the marshals of the start and the zone)
// and the result camera.
#include <cmath>
#include <cstring>

#include "ai/ai_queries.h"
#include "core/debug_output.h"
#include "core/race_event_messages.h"
#include "game/game.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/game_breakers.h"
#include "game/sessions/challenge.h"
#include "physics/physics_game.h"

namespace {

constexpr int32_t kBackwardLimit = 80;
constexpr float kBackwardStep = 10.0f;
constexpr int kMarshalSteps = 40;
constexpr float kMarshalHeight = 0.9f;
constexpr int32_t kOffTrackSurface = 2;
constexpr int32_t kIgnoredSurface = 9;
constexpr int kCameraTries = 100;

// The fraction is dropped, so a rate of 60 gives 16 ms a tick, and 60 ticks add 960 ms to the task
// timer.
int32_t TickMs() { return TruncateToInt(1000.0 / static_cast<double>(GameRate())); }

// The ground under a point: its surface kind and height; false where there is no ground.
bool GroundAt(const Vec4& point, int32_t* surface, float* height) {
  const GroundQuery* ground = gpPhysicsGame ? gpPhysicsGame->mpGround : nullptr;
  // Both failure returns leave surface and height unwritten, so the caller must set them first.
  if (!ground) return false;
  GroundHit hit;
  const Vec4 above{point.x, point.y + 50.0f, point.z, 1.0f};
  if (!ground->QueryGround(above, &hit)) return false;
  *surface = hit.mSurface;
  *height = hit.mPoint.y;
  return true;
}

}  // namespace

// Clears its three outputs, then works them out afresh for JudgeTask, which must run after it.
// Zone state is -1 behind the start, 0 not there yet, 1 in the zone (or laps done, for a task
// without a stop) and 2 past its end.
void Challenge::CheckZone() {
  mZoneState = 0;
  mTaskActive = 0;
  mStopped = 0;
  const int32_t player = mPlayerCar;
  if (PitLaneTask()) mTaskActive = 1;
  if (RollingStart()) {
    if (ValidCarNumber(player) && !mCars[player].mTransitionOut) {
      mTaskActive = 1;
      // 50000 marks a start reference not yet set. It is replaced further down, so the go display
      // is normally raised only once.
      if (!ChallengeGoDisplay && mStartReference == 50000.0f) ChallengeGoDisplay = 1000;
    }
  } else if (gpSessionClockRecord && gpSessionClockRecord->mTimeElapsed > 2000) {
    mTaskActive = 1;
  }
  if (!ValidCarNumber(player)) return;
  const CarState& car = mCars[player];
  // A rolling start takes its reference from the set-up; a standing start keeps the distance of
  // the first update with a valid car.
  if (RollingStart())
    mStartReference = mTask.mSetup.mStartValue;
  else if (mStartReference == 50000.0f)
    mStartReference = car.mDistance;
  const float d = car.mDistance, s = mStartReference;
  const float z0 = mTask.mSetup.mZoneStart, z1 = mTask.mSetup.mZoneEnd;
  const bool stopTask = mTask.mSetup.mStopTask != 0;
  // Without a stop, passing the zone start counts only once the lap count exceeds mLapTargetB; a
  // target of 0 asks for no laps.
  auto nonStop = [&] { return mLapTargetB != 0 && AIGetCarLapCount(player) <= mLapTargetB ? 0 : 1; };
  // Start before the zone: with s 1000 and a zone of 3000 to 3010, d 990 gives -1, 2000 gives 0,
  // 3005 gives 1 and 3020 gives 2 in a stop task.
  if (s < z0) {
    if (d < s - 5.0f)
      mZoneState = -1;
    else if (d < z0)
      mZoneState = 0;
    else
      mZoneState = stopTask ? (d < z1 ? 1 : 2) : nonStop();
  } else {
    // The zone lies at a smaller distance than the start, so the distance wraps on the way. With s
    // 3000 and a zone of 500 to 510, d 3100 and 200 give 0, 505 gives 1, 550 gives 2, and 700
    // gives -1.
    if (d < s - 5.0f && d > z0 + 100.0f)
      mZoneState = -1;
    else if (d < z0)
      mZoneState = 0;
    else if (d > s - 5.0f)
      mZoneState = 0;
    else
      mZoneState = stopTask ? (d >= z0 && d <= z1 ? 1 : 2) : nonStop();
  }
  const float dx = car.mPosition[0] - car.mPreviousPosition[0], dy = car.mPosition[1] - car.mPreviousPosition[1],
              dz = car.mPosition[2] - car.mPreviousPosition[2];
  // Compares the movement of one update with the stopping speed per tick, about 0.023 m at a rate
  // of 60.
  mStopped = std::sqrt(dx * dx + dy * dy + dz * dz) < kChallengeStoppedSpeed / GameRate() ? 1 : 0;
}

// Grade 1 here only marks completion; ScoreCompletion puts the real grade in its place. Most
// checks overwrite mFailure, so the last one that applies names the reason.
void Challenge::JudgeTask() {
  if (!mTaskActive) return;
  // Counted before the return below, so the timer runs on after a failure but stops at a
  // completion or during a game breaker.
  if (mGrade == 0 && !GameBreakerRunning()) mTaskTimer += TickMs();
  if (mGrade != 0 || mFailure != 0) return;
  const int32_t player = mPlayerCar;
  if (mTask.mSetup.mStopTask) {
    if (mZoneState == 1 && mStopped) {
      DebugPrintf("Task Completed Stopped in zone\n");
      mGrade = 1;
    } else if (mZoneState == 2) {
      DebugPrintf("FAILED Task, overshot\n");
      mFailure = kChallengeOvershot;
    }
  } else if (mZoneState == 1) {
    DebugPrintf("Task Completed finished without messing up\n");
    mGrade = 1;
  }
  // Only a flag is raised and the run goes on; JudgeResult turns it into a failure later.
  if (mElapsed > mTask.mTimes[2] && !mOutOfTime) {
    DebugPrintf("FAILED Task, Out of time\n");
    mOutOfTime = 1;
  }
  if (mTask.mSetup.mNoContact && mCollisionFlag) {
    mCollisionFlag = 0;
    // A single contact is forgiven. The second clears the count and fails the task only if the gap
    // is not positive; otherwise two more contacts are needed.
    if (++mCollisions >= 2) {
      mCollisions = 0;
      if (AIGetGapBetweenCars(mCollision.mAICar, mCollision.mPlayerCar, 0) <= 0.0f) {
        DebugPrintf("FAILED Task, Collided with AI car\n");
        mFailure = kChallengeCollided;
      }
    }
  }
  if (mTask.mSetup.mHoldPosition) {
    const int32_t position = AIGetCarRacePosition(player);
    // The comparison is with the previous update, not the start: going from 5th to 4th and back to
    // 5th fails. The initial 10000 lets the first update pass.
    if (position > mLastPosition) mFailure = kChallengePositionLost;
    mLastPosition = position;
  }
  if (ValidCarNumber(player)) {
    bool off = true;
    // One wheel on a surface below kOffTrackSurface is enough to keep the car on the circuit.
    for (int32_t w = 0; w < kWheelsPerCar; ++w) off = off && mCars[player].mSurfaces[w] >= kOffTrackSurface;
    if (off) {
      DebugPrintf("FAILED Task, Left circuit\n");
      mFailure = kChallengeLeftCircuit;
    }
    const float back = mCars[player].mPreviousDistance - mCars[player].mDistance;
    // Counts consecutive backward updates; the 81st fails. Standing still or moving forward resets
    // the count, and so does a drop of more than 10, such as the distance wrapping at the line.
    mBackward = back > 0.0f && back <= kBackwardStep ? mBackward + 1 : 0;
    if (mBackward > kBackwardLimit) {
      DebugPrintf("FAILED Task, Going backward\n");
      mFailure = kChallengeBackward;
    }
  }
  if (mSplitShortCut && mSplitCar == mTask.mChallengeCar && !PitTask()) {
    DebugPrintf("FAILED Task, Short cut\n");
    mFailure = kChallengeLeftCircuit;
  }
  const bool byPlayer = mSplitCar == player;
  if (!PitTask() && !PitLaneTask() && byPlayer && (mSplitPitEntry || mSplitPitExit)) {
    DebugPrintf("FAILED Task, Illegal entry to pits\n");
    mFailure = kChallengeIllegalPitEntry;
  }
  if (PitTask()) {
    if (byPlayer && mSplitLine && !mSplitPitEntry && !mPitLaneEntered) mFailure = kChallengeMissedPitStop;
    // Despite its name, this flag is set by the pit exit split; from then on the stop can be
    // judged.
    if (byPlayer && mSplitPitExit) mPitLaneEntered = 1;
    if (mPitLaneEntered && mFailure == 0) {
      bool judge = false;
      if (mTask.mFlags.mPitTask == 2) judge = mZoneState == 1;
      // Waits half a second after the exit: at a rate of 60, the 31st update judges. Kind 2 waits
      // for the zone instead.
      if (mTask.mFlags.mPitTask == 1) judge = ++mPitUpdates > static_cast<int32_t>(GameRate() * 0.5f);
      if (judge) {
        if (mPitCaptured != 0 && PitCaptureComplete(mPitCapture))
          mGrade = 1;
        else
          mFailure = kChallengePitStopFailed;
      }
    }
  }
  if (PitLaneTask() && mFailure == 0 && mGrade == 0) {
    if (mPitTest == 1) mGrade = 1;
    if (mPitTest == 2) mFailure = kChallengePitStopFailed;
  }
}

void Challenge::ScoreCompletion() {
  // With t0 60000 and t3 100000, 70000 ms scores 75 and passes, while 80000 ms scores 50, which is
  // grade 0 and too slow.
  const int32_t grade = ChallengeGrade(ChallengeScore(mElapsed, mTask.mTimes));
  if (grade == 0) {
    mGrade = 0;
    mFailure = kChallengeTooSlow;
  } else {
    mGrade = grade;
  }
}

void Challenge::JudgeResult() {
  // Too slow is let through: if the checks below hold, the run still counts as a success, with
  // result 0.
  if (mFailure != 0 && mFailure != kChallengeTooSlow) {
    mSuccess = 0;
    mResult = mFailure;
    return;
  }
  const int32_t player = mPlayerCar;
  const int32_t judged = mFailure;
  const int32_t target = mTask.mSetup.mTargetCar;
  const int32_t position = AIGetCarRacePosition(player);
  // A lower position number is further ahead, so a target in 2nd beats a player in 3rd. The first
  // check that applies decides the reason.
  if (target != kChallengeNoTargetCar && ValidCarNumber(target) && AIGetCarRacePosition(target) < position) {
    mFailure = kChallengeTargetAhead;
    mAnimation = judged;
  } else if (mTask.mSetup.mFinishingPosition != 0 && mTask.mSetup.mFinishingPosition < position) {
    mFailure = kChallengePositionMissed;
    mAnimation = judged;
  } else if (mOutOfTime) {
    mFailure = kChallengeOutOfTime;
    mOutOfTime = 0;
    mAnimation = 5;
  } else {
    mSuccess = 1;
    mResult = mGrade;
    mAnimation = mGrade;
    return;
  }
  mSuccess = 0;
  mResult = mFailure;
}

// Fills the record with the side at byte 0 and centre, along and across vectors at 16, 32 and 48.
// It also sends up to two marshal messages, so calling it has an effect beyond the record.
void Challenge::BuildDecal(float distance, int32_t side, uint8_t record[64]) {
  std::memset(record, 0, 64);
  std::memcpy(record, &side, sizeof side);
  Vec4 p0, p1;
  AITrackToWorld(p0, 0, distance, 0.0f);
  AITrackToWorld(p1, 0, distance + 1.0f, 0.0f);
  // The direction comes from two track points one unit apart, flattened to the ground plane; if
  // they coincide it stays zero and is not divided.
  Vec4 n{p1.x - p0.x, 0.0f, p1.z - p0.z, 0.0f};
  const float length = std::sqrt(n.x * n.x + n.z * n.z);
  if (length > 0.0f) n = {n.x / length, 0.0f, n.z / length, 0.0f};
  const float centre[4] = {p0.x + 2.0f * n.x, p0.y, p0.z + 2.0f * n.z, 0.0f};
  const float along[4] = {2.0f * n.x, 0.0f, 2.0f * n.z, 0.0f};
  const float across[4] = {4.0f * n.z, 0.0f, -4.0f * n.x, 0.0f};
  std::memcpy(record + 16, centre, sizeof centre);
  std::memcpy(record + 32, along, sizeof along);
  std::memcpy(record + 48, across, sizeof across);
  const float yaw = std::atan2(n.x, n.z);
  const float q[4] = {0.0f, std::sin(0.5f * yaw), 0.0f, std::cos(0.5f * yaw)};
  for (int32_t m = 0; m < 2; ++m) {
    const float sign = m == 0 ? -1.0f : 1.0f;
    float lastHeight = centre[1];
    bool found = false;
    Vec4 place{};
    // Walks outwards from the centre in unit steps, one side per marshal, carrying the last height
    // along to follow slopes. It stops at off-track ground or where ground ends; after 40 steps
    // without either, no marshal is sent.
    for (int step = 0; step <= kMarshalSteps && !found; ++step) {
      const Vec4 point{centre[0] + sign * n.z * static_cast<float>(step), lastHeight,
                       centre[2] - sign * n.x * static_cast<float>(step), 1.0f};
      int32_t surface = -1;
      float height = lastHeight;
      if (!GroundAt(point, &surface, &height)) {
        place = {point.x, lastHeight, point.z, 1.0f};
        found = true;
      } else if (surface >= kOffTrackSurface && surface != kIgnoredSurface) {
        place = {point.x, height, point.z, 1.0f};
        found = true;
      }
      lastHeight = height;
    }
    if (!found) continue;
    MarshalNomadRecord marshal{{place.x, place.y + kMarshalHeight, place.z, 1.0f},
                               {q[0], q[1], q[2], q[3]},
                               0.0f,
                               0,
                               side == 0 ? 9 : 5,
                               1,
                               static_cast<uint32_t>(side * 2 + m)};
    SendRecord(MARSHALL_NOMAD_ANIM_UPDATE, marshal);
  }
}

void Challenge::ResultCamera() {
  static float angle = 0.0f;
  // Half a degree a call, so a full ellipse takes 720 calls. The angle is static and carries over
  // from one result to the next.
  angle += 0.5f * 3.14159265f / 180.0f;
  const int32_t player = mPlayerCar;
  if (!ValidCarNumber(player)) return;
  const CarState& car = mCars[player];
  float offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = car.mRowA[i] * 4.0f * std::cos(angle) + car.mRowB[i] * 2.0f * std::sin(angle);
  offset[1] = 0.7f;
  Game* game = PeekGame();
  // Each failed test pulls the camera 0.1% closer horizontally. After 100 failures it is at about
  // 90% of the distance and is used anyway.
  for (int tries = 0; tries < kCameraTries; ++tries) {
    const float camera[4] = {car.mPosition[0] + offset[0], car.mPosition[1] + offset[1], car.mPosition[2] + offset[2],
                             1.0f};
    if (!game || game->mpGameBreakerManager->CameraTest(camera, car.mPosition)) break;
    offset[0] *= 0.999f;
    offset[2] *= 0.999f;
  }
  struct {
    float mPosition[4], mLook[4], mUp[4], mZero[4];
    float mFieldOfView;
    int32_t mKind, mZero1, mPlayer, mZero2, mFlags, mZero3;
    int32_t mZero4;  // the rest of the message's 96 bytes, which its handlers copy whole
  } camera{{car.mPosition[0] + offset[0], car.mPosition[1] + offset[1], car.mPosition[2] + offset[2], 1.0f},
           {-offset[0], -offset[1], -offset[2], 0.0f},
           {0.0f, 1.0f, 0.0f, 0.0f},
           {},
           90.0f,
           3241,
           0,
           0,
           0,
           (1 << 0) | (1 << 2),
           0,
           0};
  static_assert(sizeof camera == 96);
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &camera);
}
