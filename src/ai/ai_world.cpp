#include "ai/ai_world.h"

#include "ai/race_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "platform/ee/clock.h"

cAI_World gAIWorld;
u32 gAIRandomSeed = 0;

u32 AIRandom() {
  gAIRandomSeed = gAIRandomSeed * 69069u + 41u;
  return gAIRandomSeed;
}

const char* const kAIRacelineNames[kAIRacelineCount] = {
    "game/rl",   "game/pl",    "game/rl1",   "game/rl2",  "game/wl",    "game/wl1",  "game/wl2",
    "game/s_rl", "game/s_rl1", "game/s_rl2", "game/s_wl", "game/s_wl1", "game/s_wl2"};

namespace {

template <typename T>
T Word(const void* record, int i) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + 4 * i, sizeof v);
  return v;
}

Vec4 VecAt(const void* record, int word) {
  Vec4 v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + 4 * word, sizeof v);
  v.w = 0.0f;
  return v;
}

int CarOf(const void* record) {
  const int32_t car = Word<int32_t>(record, 0);
  return car >= 0 && car < kCarCount ? car : -1;
}

// Placement records (GAME_STATE_CAR_POSITION, CAR_TELEPORT): car word, then a 4 x 4 matrix from
// word 4 whose third row is the forward axis and fourth the position.
void RecordPlacement(const void* record, Vec4& position, Vec4& direction) {
  direction = VecAt(record, 12);
  position = VecAt(record, 16);
}

// The AI session phase of a SessionType; -1 keeps the previous phase (training).
// The phase of a session; false for training and words outside the kinds (the phase stays).
bool PhaseOf(int32_t session, AISessionPhase* phase) {
  switch (FromStateWord<SessionType>(session)) {
    case SessionType::CIRCUIT_PREVIEW:
      *phase = AISessionPhase::kPreview;
      return true;
    case SessionType::FREE_PRACTISE:
      *phase = AISessionPhase::kPractice;
      return true;
    case SessionType::QUALIFY:
      *phase = AISessionPhase::kQualify;
      return true;
    case SessionType::WARMUP:
      *phase = AISessionPhase::kWarmup;
      return true;
    case SessionType::RACE:
    case SessionType::TIMETRIALS:
    case SessionType::DEMOLOOP:
      *phase = AISessionPhase::kRace;
      return true;
    case SessionType::CHALLENGE:
      *phase = AISessionPhase::kChallenge;
      return true;
    default:
      return false;
  }
}

const uint8_t* SettingPointer(const char* name) {
  return gpDataLog ? static_cast<const uint8_t*>(gpDataLog->Get(name)) : nullptr;
}

}  // namespace

cAI_World::cAI_World()
    : mCarActive(*this,
                 [](cAI_World& w, const void* r) {
                   const int car = CarOf(r);
                   if (car < 0) return;
                   w.mIn[car].mActiveChanged = 1;
                   w.mIn[car].mActiveValue = Word<int32_t>(r, 1) != 0;
                 }),
      mCarType(*this,
               [](cAI_World& w, const void* r) {
                 const int car = CarOf(r);
                 const int32_t type = Word<int32_t>(r, 1);
                 if (car < 0 || type == 0) return;
                 w.mIn[car].mTypeValue = type > 0 ? 1 : 0;
                 w.mIn[car].mTypeChanged = 1;
               }),
      mCarPosition(*this,
                   [](cAI_World& w, const void* r) {
                     const int car = CarOf(r);
                     if (car < 0) return;
                     RecordPlacement(r, w.mIn[car].mPlacePosition, w.mIn[car].mPlaceDirection);
                     w.mIn[car].mPlaceChanged = 1;
                   }),
      mEngineCreated(*this,
                     [](cAI_World& w, const void* r) {
                       struct EngineRecord {
                         int32_t mCar;
                         CPhysicsCarEngine* mpEngine;
                       };
                       EngineRecord e;
                       std::memcpy(&e, r, sizeof e);
                       if (e.mCar < 0 || e.mCar >= kCarCount) return;
                       w.mIn[e.mCar].mpEngine = e.mpEngine;
                       w.mNewEngines = 1;
                     }),
      mCarUpdated(
          *this,
          [](cAI_World& w, const void* r) {
            const auto* u = static_cast<const CarUpdateData*>(r);
            const int32_t car = u->mCarIndex;
            if (car < 0 || car >= kCarCount) return;
            PerCar& in = w.mIn[car];
            in.mUpdatedValid = 1;
            in.mUpdatedPosition = {u->mPosition[0], u->mPosition[1], u->mPosition[2], 0.0f};
            const float x = u->mOrientation[0], y = u->mOrientation[1], z = u->mOrientation[2], q = u->mOrientation[3];
            in.mUpdatedForward = {2.0f * (x * z + q * y), 2.0f * (y * z - q * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
            in.mUpdatedVelocity = {u->mVelocity[0], u->mVelocity[1], u->mVelocity[2], 0.0f};
          }),
      mCarToAICarCollision(*this, nullptr),
      mCarTeleport(*this,
                   [](cAI_World& w, const void* r) {
                     const int car = CarOf(r);
                     if (car < 0) return;
                     RecordPlacement(r, w.mIn[car].mTeleportPosition, w.mIn[car].mTeleportDirection);
                     w.mIn[car].mTeleportChanged = 1;
                   }),
      mStartOfSessionHandler(*this, [](cAI_World& w, const void*) { w.mStartOfSession = 1; }),
      mReplayState(*this,
                   [](cAI_World& w, const void* r) {
                     const int32_t state = Word<int32_t>(r, 0);
                     w.mReplayPlaying = state == 2;
                     if (state == 2) w.mReplaySeen = 1;
                   }),
      mCarDamage(*this,
                 [](cAI_World& w, const void* r) {
                   const int car = CarOf(r);
                   if (car < 0) return;
                   static constexpr float kWeights[19] = {0.5f,  0.5f,  1.0f,  0.25f, 0.25f, 0.25f, 0.25f,
                                                          0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f,
                                                          0.25f, 1.0f,  0.25f, 0.25f, 0.0f};
                   float sum = 0.0f;
                   float v[19];
                   for (int i = 0; i < 19; ++i) {
                     v[i] = Word<float>(r, 1 + i);
                     sum += v[i] * kWeights[i];
                   }
                   w.mIn[car].mDamage = sum / 6.5f;
                   w.mIn[car].mDamageFlags = (v[0] + v[1] > 1.99f ? 1 : 0) + (v[2] > 0.99f ? 2 : 0);
                   w.mDamageArrived = 1;
                 }),
      mCheatActivation(*this, nullptr),
      mSplitCrossed(*this,
                    [](cAI_World& w, const void* r) {
                      const int car = CarOf(r);
                      const int32_t kind = Word<int32_t>(r, 4);
                      if (car < 0 || (kind != 8 && kind != 9)) return;
                      const bool backwards = Word<int32_t>(r, 1) == 1;
                      w.mIn[car].mBridgeLevel = backwards ? 0 : (kind == 8 ? -1 : 1);
                      w.mIn[car].mBridgeChanged = 1;
                    }),
      mFailure(*this,
               [](cAI_World& w, const void* r) {
                 const int car = CarOf(r);
                 if (car < 0) return;
                 const int32_t kind = Word<int32_t>(r, 1);
                 const bool clear = Word<int32_t>(r, 4) != 0;
                 int32_t bit = 0;
                 switch (kind) {
                   case 0:
                     bit = 1;
                     break;
                   case 1:
                     bit = 2;
                     break;
                   case 5:
                     bit = 32;
                     break;
                   case 7:
                     bit = 128;
                     break;
                   default:
                     return;
                 }
                 const int32_t before = w.mIn[car].mFailureBits;
                 const int32_t after = clear ? (before & ~bit) : (before | bit);
                 if (kind == 1 && !clear) {
                   int32_t event[2] = {32, car};
                   gpMessageChains->ExecuteChain(EVENT_OCCURED, event);
                 }
                 if (after != before) {
                   w.mIn[car].mFailureBits = after;
                   w.mIn[car].mFailureChanged = 1;
                 }
               }),
      mFlagCoverageHandler(*this, [](cAI_World& w, const void* r) {
        std::memcpy(&w.mFlagCoverage, r, sizeof w.mFlagCoverage);
        if (w.mFlagCoverage.mCount < 0) w.mFlagCoverage.mCount = 0;
        if (w.mFlagCoverage.mCount > 20) w.mFlagCoverage.mCount = 20;
      }) {}

const cAI_Raceline* cAI_World::GetRaceline(int n, bool wet) const {
  if (n < 0 || n >= kAIRacelineCount) return nullptr;
  if (n == 0 && wet) {
    if (mRacelines[4].IsPresent()) return &mRacelines[4];
    DebugPrintf("WARNING - no wet base raceline found, so using dry data\n");
  }
  return &mRacelines[n];
}

bool cAI_World::AttachCentreLines(uint8_t* image, uint32_t size) {
  bool ok = true;
  for (int i = 0; i < 2; ++i) {
    mCentreLines[i].Clear();
    if (!mCentreLines[i].Attach(image, size, i)) {
      DebugPrintf("AI: centre line %i refused\n", i);
      mCentreLines[i].Clear();
      mCentreLines[i].mLoop = i == 0;
      ok = false;
    }
    mCentreLines[i].Prepare(mHeap);
  }
  return ok;
}

int cAI_World::LoadCentreLines() {
  s32 size = mCentreLineResource.Open("game/centre_raceline.ai");
  if (size <= 0 || !mCentreLineResource.mpData) {
    if (mCentreLineResource.mLoadedSize != 0) mCentreLineResource.Close();
    mCentreLineResource = cRESOURCE{};
    size = mCentreLineResource.Open("game/raceline.ai");
  }
  if (size <= 0 || !mCentreLineResource.mpData) {
    for (int i = 0; i < 2; ++i) {
      mCentreLines[i].Clear();
      mCentreLines[i].mLoop = i == 0;
    }
    return 0;
  }
  AttachCentreLines(static_cast<uint8_t*>(mCentreLineResource.mpData), static_cast<uint32_t>(size));
  return 1;
}

void cAI_World::Init() {
  mHeap.Open(kAIHeapSize, "AIHeap");
  mpWeatherState = SettingPointer("WeatherState");
  mpGameType = SettingPointer("GameType");
  mpFuelDepletion = SettingPointer("FuelDepletion");
  mpDrivingModel = SettingPointer("DrivingModel");
  mpIPS = gpDataLog ? static_cast<uint8_t*>(gpDataLog->Get("IPS")) : nullptr;
  mActive = 0;
  LoadCentreLines();
  const int32_t round =
      gpDataLog && gpDataLog->Get("RoundNumber") ? *static_cast<const uint8_t*>(gpDataLog->Get("RoundNumber")) : 0;
  for (int i = 0; i < kAIRacelineCount; ++i) mRacelines[i].Load(kAIRacelineNames[i], mCentreLines, mHeap, round);
  for (int i = 0; i < kCarCount; ++i) {
    mCars[i].mpDriver = &mDrivers[i];
    mCars[i].mpEngine = nullptr;
    mCars[i].Reset(i);
    mDrivers[i].Init(this, i);
    mIn[i].mpEngine = nullptr;
  }
  mNewEngines = 0;
  mOrderCount = 0;
  // Pit entry and exit on the track: the ends of the pit lane projected on the track line.
  mPitEntryDistance = mPitExitDistance = 0.0f;
  if (!mCentreLines[1].IsEmpty() && !mCentreLines[0].IsEmpty()) {
    cAI_TrackPosEntry e;
    mCentreLines[0].Project(mCentreLines[1].GetPosition(0.0f, 0.0f), nullptr, e, true, 0);
    if (e.mValid) mPitEntryDistance = e.mDistance;
    e = {};
    mCentreLines[0].Project(mCentreLines[1].GetPosition(mCentreLines[1].mLength, 0.0f), nullptr, e, true, 0);
    if (e.mValid) mPitExitDistance = e.mDistance;
  }
  gpMessageChains->ChainHandler(GAME_STATE_CAR_ACTIVE, &mCarActive);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_POSITION, &mCarPosition);
  gpMessageChains->ChainHandler(ENGINE_CREATED, &mEngineCreated);
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCarUpdated);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mCarType);
  gpMessageChains->ChainHandler(CAR_TELEPORT, &mCarTeleport);
  gpMessageChains->ChainHandler(SPLIT_CROSSED, &mSplitCrossed);
  gpMessageChains->ChainHandler(START_OF_SESSION, &mStartOfSessionHandler);
  gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, &mReplayState);
  gpMessageChains->ChainHandler(CAR_FAILURE, &mFailure);
  gpMessageChains->ChainHandler(FLAG_COVERAGE_UPDATED, &mFlagCoverageHandler);
  gpMessageChains->ChainHandler(COLLISION_CAR_AICAR, &mCarToAICarCollision);
  gpMessageChains->ChainHandler(CAR_DAMAGE_UPDATED, &mCarDamage);
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mCheatActivation);
  gRaceControl.Init();
  Reinit();
  mActive = 1;
}

void cAI_World::Reinit() {
  if (gpDataLog) {
    if (const void* p = gpDataLog->Get("SessionType")) {
      int32_t session;
      std::memcpy(&session, p, sizeof session);
      PhaseOf(session, &mPhase);
    }
  }
  mOrderCount = 0;
  for (int i = 0; i < kCarCount; ++i) {
    CPhysicsCarEngine* engine = mIn[i].mpEngine;
    mIn[i] = PerCar{};
    mIn[i].mpEngine = engine;
    mStuck[i] = 0;
    mRecoverRequest[i] = 0;
    mRetireRequest[i] = 0;
    mRunningCountdown[i] = 75;
    mFlagLimits[i] = cAI_FlagLimit{};
    mDrivers[i].Reset();
    mCars[i].Reset(i);
    mTrackOrder[i] = mRaceOrder[i] = i;
  }
  for (int32_t& t : mTimers) t = 0;
  mReplayPlaying = mReplaySeen = 0;
  mStartOfSession = mSessionStarted = 0;
  mTicksSinceStart = 0;
  mDamageArrived = 0;
  mFlagCoverage = FlagCoverageRecord{};
  mComparison = -99999.0f;
  gRaceControl.Reinit();
  gAIRandomSeed = ee::GetCpuCycleCount();
}

void cAI_World::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mCheatActivation);
  gpMessageChains->UnchainHandler(CAR_DAMAGE_UPDATED, &mCarDamage);
  gpMessageChains->UnchainHandler(COLLISION_CAR_AICAR, &mCarToAICarCollision);
  gpMessageChains->UnchainHandler(FLAG_COVERAGE_UPDATED, &mFlagCoverageHandler);
  gpMessageChains->UnchainHandler(CAR_FAILURE, &mFailure);
  gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, &mReplayState);
  gpMessageChains->UnchainHandler(START_OF_SESSION, &mStartOfSessionHandler);
  gpMessageChains->UnchainHandler(SPLIT_CROSSED, &mSplitCrossed);
  gpMessageChains->UnchainHandler(CAR_TELEPORT, &mCarTeleport);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mCarType);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCarUpdated);
  gpMessageChains->UnchainHandler(ENGINE_CREATED, &mEngineCreated);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_POSITION, &mCarPosition);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_ACTIVE, &mCarActive);
  mActive = 0;
  for (int i = 0; i < kCarCount; ++i) {
    mDrivers[i].Reset();
    mCars[i].mpEngine = nullptr;
    mCars[i].Reset(i);
    mIn[i].mpEngine = nullptr;
  }
  for (cAI_Raceline& line : mRacelines) line.Unload(mHeap);
  for (cAI_CentreLine& line : mCentreLines) line.Unload(mHeap);
  gRaceControl.Clean();
  mCentreLines[0].mLoop = 1;
  if (mCentreLineResource.mLoadedSize != 0) mCentreLineResource.Close();
  mCentreLineResource = cRESOURCE{};
  mHeap.Close();
}

void cAI_World::PlaceCar(cAI_Car& car, const Vec4& position, const Vec4& direction) {
  car.mPosition = position;
  car.mDirection = Normalised(Vec4{direction.x, 0.0f, direction.z, 0.0f});
  car.mPrevPosition = car.mPosition;
  car.mPrevDirection = car.mDirection;
  car.mMovedFrom = car.mPosition;
  car.mLastMoveVelocity = Vec4{};
  car.mMotionSpeed = 0.0f;
  car.mYawRate = 0.0f;
  for (cAI_TrackPosEntry& e : car.mTrackPos.mEntry) e.mValid = 0;
  car.mTrackPos.Project(mCentreLines, 0);
  car.mPositionSet = 1;
  // Without physics entries a placed car counts as on the track (the physics may clear it).
  car.mTrackState = 1;
}

void cAI_World::UpdateMailboxes() {
  if (mStartOfSession) mSessionStarted = 1;
  if (mSessionStarted) ++mTicksSinceStart;
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    cAI_Car& car = mCars[i];
    if (in.mActiveChanged) {
      in.mActiveChanged = 0;
      if (in.mActiveValue && !mDrivers[i].mActive && mOrderCount < kCarCount) {
        mDrivers[i].mActive = 1;
        mTrackOrder[mOrderCount] = i;
        mRaceOrder[mOrderCount] = i;
        ++mOrderCount;
      }
    }
    if (in.mTypeChanged) {
      in.mTypeChanged = 0;
      car.mType = in.mTypeValue;
      car.mPlayer = car.mType == 1;
    }
    if (in.mPlaceChanged) {
      in.mPlaceChanged = 0;
      PlaceCar(car, in.mPlacePosition, in.mPlaceDirection);
    }
    if (in.mUpdatedValid && !mReplayPlaying) {
      car.mPosition.y = in.mUpdatedPosition.y;
      if (car.mType != 0) {
        car.mPosition = in.mUpdatedPosition;
        car.mDirection = Normalised(Vec4{in.mUpdatedForward.x, 0.0f, in.mUpdatedForward.z, 0.0f});
        car.mMotionSpeed = Length(Vec4{in.mUpdatedVelocity.x, 0.0f, in.mUpdatedVelocity.z, 0.0f});
      }
    }
    in.mUpdatedValid = 0;
    if (in.mBridgeChanged) {
      in.mBridgeChanged = 0;
      car.mBridgeLevel = in.mBridgeLevel;
    }
    if (in.mTeleportChanged) {
      in.mTeleportChanged = 0;
      PlaceCar(car, in.mTeleportPosition, in.mTeleportDirection);
    }
  }
  if (mNewEngines) {
    mNewEngines = 0;
    for (int i = 0; i < kCarCount; ++i)
      if (mIn[i].mpEngine) mCars[i].mpEngine = mIn[i].mpEngine;
  }
  for (int i = 0; i < kCarCount; ++i) {
    PerCar& in = mIn[i];
    if (!in.mFailureChanged) continue;
    in.mFailureChanged = 0;
    cAI_Car& car = mCars[i];
    if (mDrivers[i].mInPitLane && !car.mPlayer) continue;
    car.mFailureBits = in.mFailureBits;
    if ((car.mFailureBits & (2 | 32 | 128)) && !car.mPlayer) mRetireRequest[i] = 1;
  }
  if (mDamageArrived) {
    mDamageArrived = 0;
    for (int i = 0; i < kCarCount; ++i) {
      mCars[i].mDamage = mIn[i].mDamage;
      if (mIn[i].mDamageFlags != mCars[i].mDamageFlags && mIn[i].mDamageFlags != 0 && !mCars[i].mPlayer &&
          mCars[i].mType == 0) {
        int32_t car = i;
        gpMessageChains->ExecuteChain(AI_CAR_LOST_CONTROL, &car);
      }
      mCars[i].mDamageFlags = mIn[i].mDamageFlags;
    }
  }
}

void cAI_World::ApplyFlagLimits() {
  for (cAI_FlagLimit& f : mFlagLimits) {
    f.mMaxSpeed = 999.0f;
    f.mFactor = 1.0f;
    f.mHold = f.mHold > 0 ? f.mHold - 1 : 0;
    f.mBlueFlag = 0;
  }
  if (!mpGameType || *mpGameType == 0 || (mPhase != AISessionPhase::kRace && mPhase != AISessionPhase::kQualify))
    return;
  for (int z = 0; z < mFlagCoverage.mCount; ++z) {
    const FlagCoverageZone& zone = mFlagCoverage.mZones[z];
    for (int i = 0; i < kCarCount; ++i) {
      if (!mDrivers[i].mActive) continue;
      const float d = mCars[i].mTrackDistance;
      if (!(d > static_cast<float>(zone.mStart) && d < static_cast<float>(zone.mEnd))) continue;
      cAI_FlagLimit& f = mFlagLimits[i];
      if (zone.mKind == 1) {
        f.mFactor = 0.85f;
        f.mMaxSpeed = 55.0f;
        f.mHold = 25;
      } else if (zone.mKind == 2) {
        f.mFactor = 0.5f;
        f.mMaxSpeed = 34.0f;
        f.mHold = 25;
      } else if (zone.mKind == 6 && zone.mCar == i) {
        f.mBlueFlag = 1;
      }
    }
  }
}

void cAI_World::SortRaceOrder() {
  const int n = mOrderCount;
  const float length = mCentreLines[0].mLength;
  if (n >= 2) {
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int i = 0; i + 1 < n; ++i)
        if (mCars[mTrackOrder[i]].mTrackDistance > mCars[mTrackOrder[i + 1]].mTrackDistance) {
          std::swap(mTrackOrder[i], mTrackOrder[i + 1]);
          swapped = true;
        }
    }
    auto progress = [&](int car) { return static_cast<float>(mCars[car].mLaps) * length + mCars[car].mTrackDistance; };
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int i = 0; i + 1 < n; ++i)
        if (progress(mRaceOrder[i]) < progress(mRaceOrder[i + 1])) {
          std::swap(mRaceOrder[i], mRaceOrder[i + 1]);
          swapped = true;
        }
    }
  }
  // Cars never activated follow, in car order.
  int k = n;
  for (int car = 0; car < kCarCount && k < kCarCount; ++car)
    if (!mDrivers[car].mActive) {
      mTrackOrder[k] = car;
      mRaceOrder[k] = car;
      ++k;
    }
  for (int i = 0; i < kCarCount; ++i) {
    mCars[mTrackOrder[i]].mTrackOrder = i;
    mCars[mRaceOrder[i]].mRacePosition = i;
  }
}

int cAI_World::GetNextCarAhead(int car, int line) const { return NearestCar(car, line, true); }

int cAI_World::GetNextCarBehind(int car, int line) const { return NearestCar(car, line, false); }

// The active car with the smallest positive gap along the line, ahead of or behind `car`; on the
// closed track line the gap wraps round the lap.
int cAI_World::NearestCar(int car, int line, bool ahead) const {
  const int n = line == 1 ? 1 : 0;
  const float length = mCentreLines[n].mLength;
  int best = -1;
  float bestGap = 1e30f;
  for (int i = 0; i < kCarCount; ++i) {
    if (i == car || !mDrivers[i].mActive) continue;
    const float d = mCars[i].mTrackPos.mEntry[n].mDistance - mCars[car].mTrackPos.mEntry[n].mDistance;
    float gap = ahead ? d : -d;
    if (n == 0 && gap < 0.0f) gap += length;
    if (gap > 0.0f && gap < bestGap) {
      bestGap = gap;
      best = i;
    }
  }
  return best;
}

void cAI_World::SendTrackDistances() {
  CarTrackDistancesRecord r{};
  const cAI_Raceline* base = GetRaceline(0);
  r.mTrackLength = mCentreLines[0].mLength;
  r.mBaseLapTime = base ? base->GetLapTime() : 0.0f;
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_Car& car = mCars[i];
    const bool driven = car.mpDriver != nullptr;
    r.mTrackDistance[i] = driven ? car.mTrackDistance : 0.0f;
    r.mBaseLineTime[i] = base ? base->GetTime(car.mTrackDistance) : 0.0f;
    r.mRaceOrder[i] = i < mOrderCount ? mRaceOrder[i] : -1;
    r.mTrackOrder[i] = i < mOrderCount ? mTrackOrder[i] : -1;
    r.mHeight[i] = car.mPosition.y;
    r.mLateral[i] = car.mLateral;
    r.mLaps[i] = car.mLaps;
    r.mPassOn[i] = car.mPassOn;
    const cAI_TrackPosEntry& pit = car.mTrackPos.mEntry[1];
    r.mPitLaneDistance[i] = pit.mValid && pit.mDistance > -5000.0f && pit.mDistance < 10000.0f ? pit.mDistance : 0.0f;
    const bool running = car.mEventFlags[0] == 0 && car.mEventFlags[1] == 0 && driven && car.mSpeed > 5.0f &&
                         car.mTrackState == 1 && !mDrivers[i].mInPitLane;
    if (!running)
      mRunningCountdown[i] = 75;
    else if (mRunningCountdown[i] > 0)
      --mRunningCountdown[i];
    r.mRunning[i] = mRunningCountdown[i] == 0 ? 1 : 0;
  }
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
}

int cAI_World::SendMapPositions() {
  CarMapPositionsRecord r{};
  r.mLastCar = -1;
  static const char kLabel[] = " ";
  int listed[5] = {-1, -1, -1, -1, -1};
  auto add = [&](int car, int kind) {
    if (car < 0 || r.mCount >= 5) return;
    for (int i = 0; i < r.mCount; ++i)
      if (listed[i] == car) return;
    listed[r.mCount] = car;
    const cAI_Car& c = mCars[car];
    const float p[4] = {c.mPosition.x, c.mPosition.y, c.mPosition.z, 1.0f};
    const float d[4] = {c.mDirection.x, c.mDirection.y, c.mDirection.z, 0.0f};
    std::memcpy(r.mPositions[r.mCount], p, sizeof p);
    std::memcpy(r.mDirections[r.mCount], d, sizeof d);
    r.mKinds[r.mCount] = kind;
    r.mLabels[r.mCount] = kLabel;
    r.mLastCar = car;
    ++r.mCount;
  };
  int players = 0;
  int player = -1;
  for (int i = 0; i < kCarCount; ++i)
    if (mCars[i].mPlayer && mDrivers[i].mActive) {
      add(i, players);
      ++players;
      player = i;
    }
  if (players == 1) {
    // The team-mate marker of gameplay modes 15 and 16 needs the gameplay mode, which the game
    // module does not hand to the AI: no team-mate is marked.
    if (mPhase == AISessionPhase::kRace && mOrderCount > 0 && mRaceOrder[0] != player) add(mRaceOrder[0], 4);
    add(GetNextCarAhead(player, 0), 5);
    add(GetNextCarBehind(player, 0), 6);
  }
  if (r.mCount > 0) gpMessageChains->ExecuteChain(CAR_MAP_POSITIONS, &r);
  return r.mCount;
}

void cAI_World::Update() {
  for (int32_t& t : mTimers) t += t > 0 ? -1 : (t < 0 ? 1 : 0);
  UpdateMailboxes();
  ApplyFlagLimits();
  gRaceControl.Update();
  mRoundRobin = mRoundRobin >= kCarCount - 1 ? 0 : mRoundRobin + 1;
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].RefreshTrackPosition(*this, i == mRoundRobin);
  int slot = 0;
  for (float& d : mPlayerDistances) d = 100000.0f;
  for (int i = 0; i < kCarCount; ++i) {
    mCars[i].UpdateState();
    if (mCars[i].mPlayer && slot < 4) mPlayerDistances[slot++] = mCars[i].mTrackDistance;
  }
  SortRaceOrder();
  for (cAI_Driver& d : mDrivers) d.Update();
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].MotionStep();
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].SeparateContacts(*this, mCarContact != 0);
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].SendMove(*this);
  SendTrackDistances();
  SendMapPositions();
}

void AIWorldInit() { gAIWorld.Init(); }
void AIWorldReinit() { gAIWorld.Reinit(); }
void AIWorldUpdate() { gAIWorld.Update(); }
void AIWorldClean() { gAIWorld.Clean(); }
