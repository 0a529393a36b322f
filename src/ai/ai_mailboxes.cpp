// The AI world's mailboxes: the 25 handlers that record what arrives between two ticks, and the
// mailbox step of the world update that acts on it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_driver_messages.h"
#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "bridge/car_update_data.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "core/replay_messages.h"
#include "core/session_messages.h"

namespace {

// Reads the car index through CarNumberRecord whatever the record's real type, so it suits records
// that begin with the car. A null record and an index outside 0 .. kCarCount - 1 both give -1,
// which the handlers take as nothing to record.
int CarOf(const void* record) {
  if (!record) return -1;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  return car >= 0 && car < kCarCount ? car : -1;
}

// The row's fourth element is dropped and w set to 0, so positions and directions built here carry
// nothing in w into later vector sums.
Vec4 Row(const float (&row)[4]) { return Vec4{row[0], row[1], row[2], 0.0f}; }

// A placement's forward row is the direction, its fourth row the position.
template <typename Record>
void RecordPlacement(const void* record, Vec4& position, Vec4& direction) {
  const Record r = ReadRecord<Record>(record);
  direction = Row(r.mRows[2]);
  position = Row(r.mRows[3]);
}

void Send(int32_t message, void* record) { gpMessageChains->ExecuteChain(message, record); }

// What each mailbox records for the next world tick, by the message it takes.

// Pit requests: a car to leave its garage or box, one to go to its garage, the interactive
// stop's accelerator.

void RecordLeavePits(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car >= 0) w.mIn[car].mLeaveRequest = 1;
}

void RecordGarageTeleport(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car >= 0) w.mIn[car].mGarageTeleport = 1;
}

void RecordAccelerate(cAI_World& w, const void*) {
  // The message's record is ignored and the flag goes up for every car; a driver then looks at its
  // own entry through AccelerateHeld.
  for (cAI_World::PerCar& in : w.mIn) in.mAccelerate = 1;
}

// The game's word on each car: who drives it, whether it runs, where it is placed, the line-up.

void RecordCarTransition(cAI_World& w, const void* r) {
  // Turns a change of driver into flags for ApplyTransitions: -1 hands the car to the computer, 1
  // to the player, and another value leaves the entry untouched. The pit lane flag depends on the
  // direction, meaning entered for -1 and left for 1. Each accepted message rewrites all four
  // flags, so the last one before the tick counts.
  const int car = CarOf(r);
  if (car < 0) return;
  const CarTypeTransitionRecord t = ReadRecord<CarTypeTransitionRecord>(r);
  const int32_t mode = t.mAfter;
  const int32_t kind = t.mTransition;
  cAI_World::PerCar& in = w.mIn[car];
  if (mode == -1) {
    in.mTransitionPlayer = 0;
    in.mTransitionPitLane = kind == kTransitionEnteredPitLane;
    in.mTransitionRetire = kind == kTransitionDisqualified;
    in.mTransitionFourth = kind == kTransitionFinished;
  } else if (mode == 1) {
    in.mTransitionPlayer = 1;
    in.mTransitionPitLane = kind == kTransitionLeftPitLane;
    in.mTransitionRetire = 0;
    in.mTransitionFourth = 0;
  } else {
    return;
  }
  in.mTransitionChanged = 1;
}

void RecordCarActive(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  w.mIn[car].mActiveChanged = 1;
  w.mIn[car].mActiveValue = ReadRecord<CarValueRecord>(r).mValue != 0;
}

void RecordCarPosition(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  RecordPlacement<CarPlacementRecord>(r, w.mIn[car].mPlacePosition, w.mIn[car].mPlaceDirection);
  w.mIn[car].mPlaceChanged = 1;
}

void RecordCarType(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  const int32_t type = ReadRecord<CarValueRecord>(r).mValue;
  if (car < 0 || type == 0) return;
  // Just the sign counts: a positive type is stored as 1, a negative one as 0, and zero was
  // dropped above as no change.
  w.mIn[car].mTypeValue = type > 0 ? 1 : 0;
  w.mIn[car].mTypeChanged = 1;
}

void RecordCarTeleport(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  RecordPlacement<CarTeleportRecord>(r, w.mIn[car].mTeleportPosition, w.mIn[car].mTeleportDirection);
  w.mIn[car].mTeleportChanged = 1;
}

void RecordDriverLineUp(cAI_World& w, const void* r) {
  // The pointer is kept, not the rows. UpdateMailboxes reads them at the next tick, so the
  // sender's table must stay alive and in place until then.
  w.mpLineup = static_cast<const uint8_t*>(r);
  w.mLineupChanged = r != nullptr;
}

// The physics: engines, each car's state, failures, damage and the player's input.

void RecordEngine(cAI_World& w, const void* r) {
  struct EngineRecord {
    int32_t mCar;
    CPhysicsCarEngine* mpEngine;
  };
  EngineRecord e;
  // The record is copied byte by byte into a local struct of the same layout, so the sender's
  // buffer needs no particular alignment. The engine itself is neither copied nor owned here.
  std::memcpy(&e, r, sizeof e);
  if (e.mCar < 0 || e.mCar >= kCarCount) return;
  w.mIn[e.mCar].mpEngine = e.mpEngine;
  w.mNewEngines = 1;
}

// Keeps the newest physics state of a car until ApplyPhysicsEntries takes it. Several updates
// between two ticks overwrite each other, so a tick sees the last one.
void RecordCarUpdate(cAI_World& w, const void* r) {
  const auto* u = static_cast<const CarUpdateData*>(r);
  const int32_t car = u->mCarIndex;
  if (car < 0 || car >= kCarCount) return;
  cAI_World::PerCar& in = w.mIn[car];
  in.mUpdatedValid = 1;
  in.mUpdatedPosition = {u->mPosition[0], u->mPosition[1], u->mPosition[2], 0.0f};
  const float x = u->mOrientation[0], y = u->mOrientation[1], z = u->mOrientation[2], q = u->mOrientation[3];
  // This is the car's local z axis turned by the orientation quaternion, which must have unit
  // length. With no rotation (0, 0, 0, 1) it gives (0, 0, 1); a quarter turn about y, with y and q
  // both 0.7071, gives (1, 0, 0).
  in.mUpdatedForward = {2.0f * (x * z + q * y), 2.0f * (y * z - q * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
  in.mUpdatedVelocity = {u->mVelocity[0], u->mVelocity[1], u->mVelocity[2], 0.0f};
  // The record's state word for the AI: the physics car stands on the ground
  // (a wheel touches it). A car in the air or on its side has left the AI's
  // control.
  in.mUpdatedOnTrack = 0;
  in.mUpdatedWheelSurface = 0;
  // Both flags start at 0 and one wheel is enough to raise either, so a car with a single wheel
  // touching still counts as on the ground.
  for (const CarWheelState& wheel : u->mWheelsA) {
    if (wheel.mWord2 != 0) in.mUpdatedOnTrack = 1;
    if (wheel.mWord0 < 2) in.mUpdatedWheelSurface = 1;
  }
  in.mUpdatedState3 = u->mShadowState == 3;
  in.mUpdatedFuel = u->mScalar7;
  in.mUpdatedEngineDamage = u->mScalar6;
}

// Keeps one bit per failure kind and raises mFailureChanged just when the set really changes. With
// bit 1 set, a piston failure gives 1 | 2 = 3, and repairing the engine failure then gives 3 & ~1
// = 2. Kinds without a bit are ignored.
void RecordFailure(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  const CarFailureRecord f = ReadCarFailure(r);
  const int32_t kind = f.mKind;
  const bool clear = f.mRepaired != 0;
  int32_t bit = 0;
  switch (kind) {
    case ENGINE_FAILURE:
      bit = 1;
      break;
    case PISTON_FAILURE:
      bit = 2;
      break;
    case FAILURE_KIND_5:
      bit = 32;
      break;
    case ELECTRONICS_FAILURE:
      bit = 128;
      break;
    default:
      return;
  }
  const int32_t before = w.mIn[car].mFailureBits;
  const int32_t after = clear ? (before & ~bit) : (before | bit);
  // This event goes out while the message is handled, not at the next tick, and also for a
  // repeated piston failure that changes no bit.
  if (kind == PISTON_FAILURE && !clear) {
    AISendEvent(kAIEventEngineFailure, car);
  }
  if (after != before) {
    w.mIn[car].mFailureBits = after;
    w.mIn[car].mFailureChanged = 1;
  }
}

void RecordCarDamage(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  const CarDamageUpdateRecord d = ReadRecord<CarDamageUpdateRecord>(r);
  // The weights add up to 6.5: 0.5 + 0.5 + 1, fourteen times 0.25, another 1 and a final 0.
  // Dividing by 6.5 therefore makes the result a weighted mean, which is 1 when every value is 1.
  // Change the divisor together with the weights.
  static constexpr float kWeights[kCarDamageValues] = {0.5f,  0.5f,  1.0f,  0.25f, 0.25f, 0.25f, 0.25f,
                                                       0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f,
                                                       0.25f, 1.0f,  0.25f, 0.25f, 0.0f};
  float sum = 0.0f;
  const float* v = d.mValues;
  for (int i = 0; i < kCarDamageValues; ++i) sum += v[i] * kWeights[i];
  w.mIn[car].mDamage = sum / 6.5f;
  // Bit 1 needs the first two values together above 1.99: 1 and 1 set it, 1 and 0.9 don't. Bit 2
  // depends on the third value alone, so all three at 1 give 3.
  w.mIn[car].mDamageFlags = (v[0] + v[1] > 1.99f ? 1 : 0) + (v[2] > 0.99f ? 2 : 0);
  w.mDamageArrived = 1;
}

void RecordPlayerInput(cAI_World& w, const void* r) {
  const ProcessedInputRecord p = ReadRecord<ProcessedInputRecord>(r);
  if (r && p.mPlayer == 1) w.mPlayerInput = p.mCarIndex;
}

// Race control and the race rules: target lap times, split crossings, flying laps, flags.

// Race control sends {car, target ms}; the copy of its car record the AI world keeps has the
// target lap time as its second word too, so both descriptions agree on the two words the
// world reads: the car first, the target second. Only those two are copied.
void RecordRaceControl(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  w.mIn[car].mTargetLapMs = ReadRecord<RaceControlUpdatedRecord>(r).mTarget;
  w.mIn[car].mRaceControlChanged = 1;
}

void RecordSplitCrossed(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  const SplitCrossedRecord split = ReadRecord<SplitCrossedRecord>(r);
  const int32_t kind = split.mKind;
  // Just kinds 8 and 9 touch the bridge level. Crossed forwards, 8 gives -1 and 9 gives 1; crossed
  // backwards, both return it to 0.
  if (car < 0 || (kind != 8 && kind != 9)) return;
  const bool backwards = split.mDirection == 1;
  w.mIn[car].mBridgeLevel = backwards ? 0 : (kind == 8 ? -1 : 1);
  w.mIn[car].mBridgeChanged = 1;
}

void RecordFlyingLap(cAI_World& w, const void* r) {
  const int car = CarOf(r);
  if (car < 0) return;
  w.mIn[car].mFlyingLapChanged = 1;
  const FlyingLapRecord lap = ReadRecord<FlyingLapRecord>(r);
  w.mIn[car].mFlyingLapStart = lap.mDistance;
  w.mIn[car].mFlyingLapDelay = lap.mDelay;
}

void RecordFlagCoverage(cAI_World& w, const void* r) {
  std::memcpy(&w.mFlagCoverage, r, sizeof w.mFlagCoverage);
  // The count comes from the sender, so it is held to 0 .. 20 before a loop can run up to it.
  w.mFlagCoverage.mCount = std::clamp(w.mFlagCoverage.mCount, 0, 20);
}

// The session: its start, replays, its clock, the weather and the race time.

void RecordStartOfSession(cAI_World& w, const void*) { w.mStartOfSession = 1; }

void RecordReplayState(cAI_World& w, const void* r) {
  const int32_t state = ReadRecord<ReplayStateRecord>(r).mState;
  // This test needs the old mReplayPlaying, so it must come before the next line overwrites it.
  // The end is noted just on the change from state 2 to another, not on each message with another
  // state.
  if (w.mReplayPlaying && state != 2) w.mReplayJustEnded = 1;
  w.mReplayPlaying = state == 2;
  if (state == 2) w.mReplaySeen = 1;
}

void RecordSessionTime(cAI_World& w, const void* r) {
  w.mSessionTimeElapsed = ReadRecord<SessionTimeElapsedRecord>(r).mElapsed;
}

void RecordWeather(cAI_World& w, const void* r) {
  w.mWeather = ReadRecord<WeatherRecord>(r);
  w.mWeatherReceived = 1;
}

void RecordRaceTime(cAI_World& w, const void* r) { w.mRaceTime = ReadRecord<RaceTimeRecord>(r).mTime; }

}  // namespace

// The members in the order the class declares them (ChainHandlers chains them in its own order).
cAI_World::cAI_World()
    : mDriverToLeavePits(*this, RecordLeavePits),
      mTeleportToGarage(*this, RecordGarageTeleport),
      mCarTransition(*this, RecordCarTransition),
      mCarActive(*this, RecordCarActive),
      mCarPosition(*this, RecordCarPosition),
      mEngineCreated(*this, RecordEngine),
      mCarUpdated(*this, RecordCarUpdate),
      mRaceControlUpdated(*this, RecordRaceControl),
      mCarType(*this, RecordCarType),
      mCarTeleport(*this, RecordCarTeleport),
      mDriverLineUp(*this, RecordDriverLineUp),
      mSplitCrossed(*this, RecordSplitCrossed),
      mStartOfSessionHandler(*this, RecordStartOfSession),
      mStartFlyingLap(*this, RecordFlyingLap),
      mReplayState(*this, RecordReplayState),
      mFailure(*this, RecordFailure),
      mSessionTimeHandler(*this, RecordSessionTime),
      mFlagCoverageHandler(*this, RecordFlagCoverage),
      mPlayerInputHandler(*this, RecordPlayerInput),
      mCarToAICarCollision(*this, nullptr),
      mIPSAccelerate(*this, RecordAccelerate),
      mWeatherHandler(*this, RecordWeather),
      mCarDamage(*this, RecordCarDamage),
      mCheatActivation(*this, nullptr),
      mRaceTimeHandler(*this, RecordRaceTime) {}

// The handlers in chain order.
void cAI_World::ChainHandlers() {
  const std::pair<int32_t, cMailbox*> chain[] = {
      {DRIVER_TO_LEAVE_PITS, &mDriverToLeavePits},
      {TELEPORT_TO_GARAGE, &mTeleportToGarage},
      {CAR_TYPE_TRANSITION, &mCarTransition},
      {GAME_STATE_CAR_ACTIVE, &mCarActive},
      {GAME_STATE_CAR_POSITION, &mCarPosition},
      {ENGINE_CREATED, &mEngineCreated},
      {CAR_UPDATED, &mCarUpdated},
      {AI_RACE_CONTROL_UPDATED, &mRaceControlUpdated},
      {GAME_STATE_CAR_TYPE, &mCarType},
      {CAR_TELEPORT, &mCarTeleport},
      {DRIVER_LINEUP, &mDriverLineUp},
      {SPLIT_CROSSED, &mSplitCrossed},
      {START_OF_SESSION, &mStartOfSessionHandler},
      {START_FLYING_LAP, &mStartFlyingLap},
      {REPLAY_STATE_CHANGE, &mReplayState},
      {CAR_FAILURE, &mFailure},
      {SESSION_TIME_ELAPSED, &mSessionTimeHandler},
      {FLAG_COVERAGE_UPDATED, &mFlagCoverageHandler},
      {PLAYER_INPUT_PROCESSED, &mPlayerInputHandler},
      {COLLISION_CAR_AICAR, &mCarToAICarCollision},
      {IPS_ACCELERATE, &mIPSAccelerate},
      {DYNAMIC_WEATHER_UPDATED, &mWeatherHandler},
      {CAR_DAMAGE_UPDATED, &mCarDamage},
      {LOCAL_INPUT_DATA_UPDATED, &mCheatActivation},
      {RACE_TIME_UPDATED, &mRaceTimeHandler},
  };
  static_assert(sizeof chain / sizeof chain[0] == kAIHandlerCount);
  // Each pair is also noted in mChained, which is what UnchainHandlers walks. Entries are appended
  // from mChainedCount on, so unchain before chaining again.
  for (const auto& [message, handler] : chain) mChained[mChainedCount++] = {message, handler};
  for (int i = 0; i < mChainedCount; ++i) gpMessageChains->ChainHandler(mChained[i].mMessage, mChained[i].mpHandler);
}

void cAI_World::UnchainHandlers() {
  // Handlers come off in the reverse of the order they went on. The count then returns to 0, so a
  // second call does nothing and ChainHandlers can start afresh.
  for (int i = mChainedCount - 1; i >= 0; --i)
    gpMessageChains->UnchainHandler(mChained[i].mMessage, mChained[i].mpHandler);
  mChainedCount = 0;
}

// Puts a car down at a new place as if it had stood there before. mMotionSpeed is left alone, so
// the caller decides whether the car stops, keeps its speed or takes a new one.
void cAI_World::PlaceCar(cAI_Car& car, const Vec4& position, const Vec4& direction) {
  car.mPosition = position;
  car.mDirection = Normalised(Vec4{direction.x, 0.0f, direction.z, 0.0f});
  // The previous position and direction, and the point the next move is measured from, all become
  // the new place; otherwise the jump would count as distance driven and give a huge speed.
  car.mPrevPosition = car.mPosition;
  car.mPrevDirection = car.mDirection;
  car.mMovedFrom = car.mPosition;
  car.mLastMoveVelocity = Vec4{};
  car.mYawRate = 0.0f;
  // The track positions of the old place are marked invalid before the car is projected again, so
  // none of them survives the jump.
  for (cAI_TrackPosEntry& e : car.mTrackPos.mEntry) e.mValid = 0;
  car.mTrackPos.Project(mCentreLines, 0);
  car.mPositionSet = 1;
  // Without physics entries a placed car counts as on the track (the physics may clear it).
  car.mTrackState = 1;
}

// Merges each car's newest physics state into the AI's car: first whether it is on the track, then
// who leads, the body or the AI's own motion, and last whether a player's car is stuck for good.
void cAI_World::ApplyPhysicsEntries() {
  // Entries that arrive in a replay, and those of the first step after it, are dropped. The flag
  // must be read here before the next line clears it.
  const bool skip = mReplayPlaying || mReplayJustEnded;
  mReplayJustEnded = 0;
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mUpdatedValid) continue;
    // The entry is used up even when it is skipped, so a state from the replay can't be applied on
    // a later tick.
    in.mUpdatedValid = 0;
    if (skip) continue;
    cAI_Car& car = mCars[i];
    cAI_Driver& driver = mDrivers[i];
    // The height comes from the physics for every car with an entry, also for one whose path on
    // the ground the AI works out itself.
    car.mPosition.y = in.mUpdatedPosition.y;
    if (car.mLeftControl && !car.mPlayer) {
      // A car out of control goes where its body goes: off the track for the AI, which neither
      // moves it nor counts it on from where its own motion would have taken it.
      if (car.mTrackState != 0) {
        AISendEvent(kAIEventLeftTrack, i);
      }
      car.mTrackState = 0;
    } else if (in.mUpdatedOnTrack) {
      // mTrackState still holds the previous state here, so Rejoin starts once, on the step when
      // the wheels touch again, and not on each step on the ground.
      if (car.mTrackState != 1 && !driver.InPitLane() && driver.mActive) driver.Rejoin();
      car.mTrackState = 1;
    } else if (car.mPlayer || driver.InPitLane()) {
      car.mTrackState = 1;
    } else {
      // For the first 400 ticks of a session a computer car without ground contact keeps its track
      // state, so a car still settling isn't taken as off the track. In gameplay mode 11 this
      // grace is gone. Before the start the tick count is 0, which passes neither threshold.
      const int32_t threshold = AILinkGameplayMode() == 11 ? 0 : 400;
      if (mTicksSinceStart > threshold) {
        if (car.mTrackState != 0) {
          AISendEvent(kAIEventLeftTrack, i);
        }
        car.mTrackState = 0;
      }
    }
    car.mWheelSurfaceFlag = in.mUpdatedWheelSurface;
    car.mState3 = in.mUpdatedState3;
    car.mFuel = in.mUpdatedFuel;
    car.mEngineWear = in.mUpdatedEngineDamage;
    // The body leads for a car of nonzero type or off the track, and position, direction and speed
    // are taken over. A type 0 car on the track keeps the AI's own and took just its height above.
    if (car.mType != 0 || car.mTrackState != 1) {
      car.mPosition = in.mUpdatedPosition;
      car.mDirection = Normalised(Vec4{in.mUpdatedForward.x, 0.0f, in.mUpdatedForward.z, 0.0f});
      car.mMotionSpeed = Length(Vec4{in.mUpdatedVelocity.x, 0.0f, in.mUpdatedVelocity.z, 0.0f});
      car.mTrackPos.Update(mCentreLines);
      // The body moved the car, not the AI: the next move's velocity counts from here.
      car.mMovedFrom = car.mPosition;
      car.mLastMoveVelocity = Vec4{in.mUpdatedVelocity.x, 0.0f, in.mUpdatedVelocity.z, 0.0f};
      // A type 2 car returns to the AI once its squared speed is under 10, or about 3.16: at 3.1
      // the square is 9.61 and it changes, at 3.2 it is 10.24 and it doesn't.
      if (car.mType == 2 && car.mMotionSpeed * car.mMotionSpeed < 10.0f) car.mType = 0;
    }
    // Stuck player cars.
    const bool phaseCounts = mPhase == AISessionPhase::kRace || mPhase == AISessionPhase::kPractice ||
                             mPhase == AISessionPhase::kQualify || mPhase == AISessionPhase::kWarmup;
    if (phaseCounts && mSessionStarted && !driver.InPitLane() && mStuck[i] < 100 && car.mType == 1) {
      const bool request = mRecoverRequest[i] != 0;
      const bool fuelOut = mpFuelDepletion && *mpFuelDepletion && car.mFuel <= 0.0f;
      const bool candidate = car.mEngineWear > 0.99f || fuelOut || request;
      // A worn-out engine or an empty tank counts when the car has all but stopped, below 0.1. A
      // recover request is already enough below 5.
      const bool stuck = candidate && (car.mMotionSpeed < 0.1f || (request && car.mMotionSpeed < 5.0f));
      if (stuck) {
        ++mStuck[i];
        // Without a request it takes 100 physics entries with no reset between them; a single one
        // in which the car moves or is no longer a candidate starts the count again. A request
        // acts on the first.
        if (mStuck[i] >= 100 || request) {
          if (mPhase == AISessionPhase::kRace) {
            mStuck[i] = kAICarOutOfRace;
            AISendCarIndex(CAR_OUT_OF_RACE, i);
            AISendCarIndex(END_OF_SESSION_FOR_PLAYER, i);
            AISendCarIndex(READY_TO_ADVANCE_TO_NEXT_SESSION, i);
            AISendCarIndex(CAR_RETIRED, i);
          } else {
            // Outside the race the car gets another chance: this world's own TELEPORT_TO_GARAGE
            // mailbox takes the message for ApplyGarageTeleports, and the count and the request
            // are cleared so that the car can be helped again.
            AISendCarIndex(TELEPORT_TO_GARAGE, i);
            mStuck[i] = 0;
            mRecoverRequest[i] = 0;
          }
        }
      } else {
        mStuck[i] = 0;
      }
    }
  }
}

void cAI_World::ApplyGarageTeleports() {
  for (int i = 0; i < kCarCount; ++i) {
    if (!mIn[i].mGarageTeleport) continue;
    mIn[i].mGarageTeleport = 0;
    cAI_Car& car = mCars[i];
    cAI_Driver& driver = mDrivers[i];
    // A player's car is handed to the computer first. The world's own transition mailbox listens
    // to this message too, so ApplyTransitions handles the pit lane entry.
    if (car.mPlayer) {
      CarTypeTransitionRecord t{i, 1, -1, kTransitionEnteredPitLane};
      SendRecord(CAR_TYPE_TRANSITION, t);
    }
    // A garage number outside the loaded garages sends no teleport, but the driver is still parked
    // below.
    const int box = driver.mPits.mGarageBox;
    if (box >= 0 && box < mPit.mGarageCount)
      driver.SendTeleport(mPit.mGaragePosition[box], mPit.mGarageDirection[box], Vec4{}, kAITeleportGarage);
    driver.mFlyingLapCountdown = 0;
    driver.ParkInGarage();
  }
}

void cAI_World::ApplyFlyingLaps() {
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mFlyingLapChanged) continue;
    in.mFlyingLapChanged = 0;
    cAI_Driver& driver = mDrivers[i];
    cAI_Car& car = mCars[i];
    // With car contact off the driver goes on a free run instead of racing.
    if (mCarContact)
      driver.GoRacing(0);
    else
      driver.GoFreeRun();
    // A delay from outside is held to what a tick count can hold (NaN counts as none).
    const float delay = std::isfinite(in.mFlyingLapDelay) ? std::clamp(in.mFlyingLapDelay, 0.0f, 1.0e7f) : 0.0f;
    const int32_t ticks = static_cast<int32_t>(delay * kAITicksPerSecond);
    if (mPhase == AISessionPhase::kChallenge) {
      if (ticks > 100000) {
        DebugPrintf("Cheating AI car to pit entry mode\n");
        driver.EnterPits(0, false);
      }
      AIChallengeTask task;
      if (AILinkChallengeTask(&task))
        for (int k = 0; k < task.mCarCount; ++k) {
          const AIChallengeCar& c = task.mpCars[k];
          // The list's car numbers come from the challenge data, so each is checked against the
          // car range before it indexes mDrivers. The cars named here needn't be the one starting
          // its flying lap.
          if (c.mPitEntry && c.mCar >= 0 && c.mCar < kCarCount) {
            DebugPrintf("Forcing AI car %i to pit entry mode\n", c.mCar);
            mDrivers[c.mCar].EnterPits(0, false);
          }
        }
    }
    // Set after the behaviour calls above, so this value stands whatever they leave in the
    // countdown.
    driver.mFlyingLapCountdown = ticks;
    // The car's speed matches the base line's speed at the start distance.
    const cAI_Raceline* base = GetRaceline(0);
    // A pace factor of zero or less is replaced by 1, which keeps the division below valid. A line
    // speed of 60 with a factor of 1.2 gives 60 / 1.2 = 50.
    const float pace = car.PaceFactor() > 0.0f ? car.PaceFactor() : 1.0f;
    car.mMotionSpeed = base ? base->GetSpeed(in.mFlyingLapStart) / pace : 0.0f;
    const cAI_Raceline* line = driver.CurrentLine();
    Vec4 position, direction;
    if (line && line->PlaceOnLine(in.mFlyingLapStart, position, direction)) {
      PlaceCar(car, position, direction);
      driver.SendTeleport(position, direction, direction * car.mMotionSpeed, kAITeleportFlyingLap);
    }
  }
}

void cAI_World::ApplyTransitions() {
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mTransitionChanged) continue;
    in.mTransitionChanged = 0;
    cAI_Car& car = mCars[i];
    cAI_Driver& driver = mDrivers[i];
    if (!car.mpDriver) continue;
    // mPlayer isn't changed in this function, so it still tells a player's car after mType has
    // been handed to the computer.
    const bool wasPlayer = car.mPlayer != 0;
    car.mType = in.mTransitionPlayer;
    // A transition gives the body a driver again (the player, or the AI's moves).
    car.mLeftControl = 0;
    driver.mFlyingLapCountdown = 0;
    // A car whose stuck count has reached 100 is out for good, so a further change of driver ends
    // in KillOff below.
    if (mStuck[i] >= 100) in.mTransitionRetire = 1;
    if (in.mTransitionPlayer == 1 && in.mTransitionPitLane) {
      AISendCarIndex(PLAYER_CAR_LEFT_PITLANE, i);
      driver.GoRacing(0);
    } else if (in.mTransitionPlayer == 0 && in.mTransitionPitLane && wasPlayer) {
      const int32_t box = driver.GetPitBox();
      DebugPrintf("Player car entered pitlane - using pitstop %i\n", box);
      // The result is 1 for a parked car, 0 in the race and the challenge, and otherwise the
      // opposite of the pit control switch: practice with pit control on gives 0.
      int32_t handOver = 1;
      if (driver.mBehaviour == kAIBehaviourParked)
        handOver = 1;
      else if (mPhase == AISessionPhase::kRace || mPhase == AISessionPhase::kChallenge)
        handOver = 0;
      else
        handOver = mPitControl ? 0 : 1;
      PitLaneEntryRecord entry{i, box, handOver, 0};
      SendRecord(PLAYER_CAR_ENTERED_PITLANE, entry);
      driver.EnterPits(0, false);
      // The hand-over comes at the entry line, which lies in the pit lane past the distance where a
      // computer car turns in: a car the pit lane holds is already on its line and queues there.
      if (car.mTrackPos.mEntry[1].mValid && !driver.InPitLane()) {
        driver.mLineIndex = 1;
        driver.mAction = kAIActionQueue;
      }
    } else if (in.mTransitionPlayer == 0 && !in.mTransitionPitLane && wasPlayer &&
               mPhase != AISessionPhase::kChallenge) {
      driver.GoRacing(0);
      cAI_TrackPosEntry e0, e1;
      mCentreLines[0].Project(car.mPosition, &car.mDirection, e0, false, 0);
      mCentreLines[1].Project(car.mPosition, &car.mDirection, e1, false, 0);
      const bool beyond = e0.mValid && (e0.mLateral < mCentreLines[0].LowerEdge(e0.mDistance) - 1.0f ||
                                        e0.mLateral > mCentreLines[0].UpperEdge(e0.mDistance) + 1.0f);
      if (e1.mValid && !beyond) driver.mLineIndex = 1;
    }
    // Only the type changes: a player's car the computer drives through the pits stays a player's
    // car, which keeps its box, its interactive stop and its release by the player.
    if (in.mTransitionRetire) {
      driver.KillOff();
    } else {
      // The fourth flag resets the driver's pit slot and its behaviour.
      if (in.mTransitionFourth) driver.mPits.mPitStopIndex = driver.GetPitBox();
      // A car already on its way into the pits keeps that behaviour; GoRacing would call it off.
      // The others race on along the line they are on.
      if (in.mTransitionFourth && driver.mBehaviour != kAIBehaviourPitEntry) driver.GoRacing(driver.mLineIndex);
    }
  }
}

// Acts on everything the mailboxes recorded since the last tick, clearing each change flag as it
// goes. The order settles conflicts: physics entries come after placements, and teleports come
// after flying laps and transitions, so the later step has the last word on where a car is.
void cAI_World::UpdateMailboxes() {
  // 1. Ticks since the session started.
  if (mStartOfSession) mSessionStarted = 1;
  // The count stays at 0 until the session starts and is 1 on the first tick after that.
  mTicksSinceStart = mSessionStarted ? mTicksSinceStart + 1 : 0;
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    cAI_Car& car = mCars[i];
    // 2. Activation.
    if (in.mActiveChanged) {
      in.mActiveChanged = 0;
      // A driver already active is passed over, so a car enters the two orders once. Both lists
      // grow by the same car at the same place, and the count check keeps the writes inside them.
      if (in.mActiveValue && !mDrivers[i].mActive && mOrderCount < kCarCount) {
        mDrivers[i].mActive = 1;
        mTrackOrder[mOrderCount] = i;
        mRaceOrder[mOrderCount] = i;
        ++mOrderCount;
      }
    }
    // 3. Type.
    if (in.mTypeChanged) {
      in.mTypeChanged = 0;
      car.mType = in.mTypeValue;
      car.mPlayer = car.mType == 1;
    }
    // 4. Placement.
    if (in.mPlaceChanged) {
      in.mPlaceChanged = 0;
      PlaceCar(car, in.mPlacePosition, in.mPlaceDirection);
      car.mMotionSpeed = 0.0f;
    }
  }
  // 5. Physics entries.
  ApplyPhysicsEntries();
  // 6. Race control records.
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mRaceControlChanged) continue;
    in.mRaceControlChanged = 0;
    cAI_Driver& driver = mDrivers[i];
    if (i == 0 && mPhase == AISessionPhase::kPractice && !mSessionStarted) {
      // A local copy is sent, so a receiver that writes to it can't change the recorded target.
      int32_t pole = in.mTargetLapMs;
      Send(ANTICIPATED_QUALIFYING_POLE_TIME, &pole);
    }
    // A player's car gets the neutral factor 1. For the others a target of 85000 ms becomes 85 s
    // for SetPace, and a target of zero or less leaves the pace as it was.
    if (mCars[i].mPlayer)
      driver.mPaceFactor = 1.0f;
    else if (in.mTargetLapMs > 0)
      driver.SetPace(static_cast<float>(in.mTargetLapMs) * 0.001f);
    driver.mOvertaking.mRoom = 2.0f;
  }
  // 7. Garage teleports; 8. flying laps; 9. transitions.
  ApplyGarageTeleports();
  // A car with both a garage teleport and a flying lap in one tick is parked first and then sent
  // on its lap.
  ApplyFlyingLaps();
  ApplyTransitions();
  // 10. Line-up.
  if (mLineupChanged && mpLineup) {
    mLineupChanged = 0;
    for (int e = 0; e < kCarCount; ++e) {
      // e is the place in the line-up, while the car index is the driver number found there, so
      // the rows may come in a different order from the cars.
      const LineupRecord entry = LineupRecordAt(mpLineup, e);
      const int32_t car = entry.mDriverNumber;
      if (car < 0 || car >= kCarCount) continue;
      cAI_Driver& driver = mDrivers[car];
      driver.mpCar = &mCars[car];
      // Cars share a team in pairs: 6 and 7 both give 6 / 2 = 7 / 2 = 3.
      driver.mpTeam = &mTeams[car / 2];
      mTeams[car / 2].AddDriver(&driver);
      const int32_t garage = entry.mGarage;
      const int32_t box = entry.mPitBox;
      // A garage outside 0 .. 29 or a box outside 0 .. 19 falls back to 0, so later uses get a
      // number in range.
      driver.mPits.mGarageBox = garage >= 0 && garage < 30 ? garage : 0;
      driver.mPits.mPitOrder = box >= 0 && box < 20 ? box : 0;
      driver.mPits.mPitStopIndex = driver.mPits.mPitOrder;
    }
  }
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    cAI_Car& car = mCars[i];
    // 11. Bridge level.
    if (in.mBridgeChanged) {
      in.mBridgeChanged = 0;
      car.mBridgeLevel = in.mBridgeLevel;
    }
    // 12. Teleports.
    if (in.mTeleportChanged) {
      in.mTeleportChanged = 0;
      // Unlike a placement in step 4, which stops the car, a teleport lets it keep its speed.
      const float speed = car.mMotionSpeed;
      PlaceCar(car, in.mTeleportPosition, in.mTeleportDirection);
      car.mMotionSpeed = speed;
    }
  }
  // 13. Engines.
  if (mNewEngines) {
    // One flag covers all cars, so every known engine is set again. A car with no engine recorded
    // keeps the pointer it has.
    mNewEngines = 0;
    for (int i = 0; i < kCarCount; ++i)
      if (mIn[i].mpEngine) mCars[i].mpEngine = mIn[i].mpEngine;
  }
  // 14. Failures.
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mFailureChanged) continue;
    in.mFailureChanged = 0;
    cAI_Car& car = mCars[i];
    cAI_Driver& driver = mDrivers[i];
    if (driver.InPitLane() && !car.mPlayer) continue;
    car.mFailureBits = in.mFailureBits;
    // Bits 2, 32 and 128 put a car out, but bit 1 alone doesn't: 1 & 162 is 0, while 3 & 162 is 2.
    bool retire = (car.mFailureBits & (2 | 32 | 128)) != 0;
    // A computer car whose failures were all cleared but whose engine wear is above 0.9 gets the
    // piston failure back. The bit is set in the mailbox too, so that RecordFailure compares the
    // next message with the same set.
    if (!car.mPlayer && car.mpDriver && car.mFailureBits == 0 && car.mEngineWear > 0.9f) {
      car.mFailureBits |= 2;
      in.mFailureBits |= 2;
      DebugPrintf("Simulating piston failure for car %i as its engine seems to have broken\n", i);
      retire = true;
    }
    if (retire && !car.mPlayer && !driver.InPitLane()) {
      mRetireRequest[i] = 1;
      driver.Retire();
    }
  }
  // 15. Damage.
  if (mDamageArrived) {
    mDamageArrived = 0;
    for (int i = 0; i < kCarCount; ++i) {
      mCars[i].mDamage = mIn[i].mDamage;
      // Compares with the flags of the last damage step, which are updated after this test, so a
      // car that keeps the same damage loses control once. Player's cars and cars of another type
      // than 0 are left out.
      if (mIn[i].mDamageFlags != mCars[i].mDamageFlags && mIn[i].mDamageFlags != 0 && !mCars[i].mPlayer &&
          mCars[i].mType == 0) {
        AISendCarIndex(AI_CAR_LOST_CONTROL, i);
        // From here on ApplyPhysicsEntries treats the car as off the track and follows its body,
        // until a change of driver clears the flag in ApplyTransitions.
        mCars[i].mLeftControl = 1;
      }
      mCars[i].mDamageFlags = mIn[i].mDamageFlags;
    }
  }
}
