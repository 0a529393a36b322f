/*
 * Decides when cars fail, get worse and are repaired, and announces each change as a CAR_FAILURE
 * message. Handlers copy incoming messages into per-car state, and Update works through it: types,
 * failure set-up, challenge rules, wear of the human cars, pit repair, then each car's scheduled
 * or staged failure. The manager hears its own messages: mFailed is set only by
 * FailureFailureHandler, while the sending code sets mKind. The wear and per-car rules read
 * mFailed[mKind], so the two must stay in step.
 */
#include "game/rules/failures.h"

#include <climits>
#include <cmath>
#include <initializer_list>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/game_states.h"
#include "core/messages.h"
#include "game/settings_access.h"

FailureQueries gFailureQueries;

namespace {

constexpr int32_t kKeep = INT32_MIN;  // a payload word that keeps what the reused record held
constexpr int32_t kMistakeSpinning = 5;
constexpr uint32_t kEngineDrawMask = 0x3FFu;    // 1 in 1024 per tick
constexpr uint32_t kGearboxDrawMask = 0x3FFFu;  // 1 in 16384 per tick
constexpr float kStagingChance = 0.2f;

float Fraction16(uint32_t state) { return static_cast<float>(state & 0xFFFFu) / 65535.0f; }

// Human types count from 1, which lets StagedFailure index by player - 1. Staged failures take
// only negative types, so 0 is neither human nor a candidate.
bool IsHuman(int32_t type) { return type > 0; }

bool FailuresOn() { return SettingU8("Failures", 0) != 0; }

}  // namespace

// PitRepair lists the same six kinds by hand, so a change here belongs there too.
bool FailureRepairable(int32_t kind) {
  return kind == ENGINE_FAILURE || kind == SUSPENSION_FAILURE || kind == FAILURE_KIND_4 || kind == BRAKEDISC_FAILURE ||
         kind == PUNCTURE_FAILURE || kind == BLOWOUT_FAILURE;
}

void FailureCarTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!IsCarIndex(r.mCar)) return;
  mOwner.mNewTypes[r.mCar] = r.mValue;
  mOwner.mTypesChanged = 1;
}

// The engine speed, the throttle as the drive sample, whether any wheel is off the tarmac, the
// mean brake temperature of the wheels (degrees C) and the gear. The physics' brakes cool fast
// enough that repeated full braking keeps the smoothed temperature near 120 C, so the brake-disc
// rule (above 180) fails only brakes that are kept hot, as when they drag under power.
void FailureCarUpdateHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarUpdateData*>(record);
  const int32_t car = r->mCarIndex;
  if (!IsCarIndex(car) || !IsHuman(mOwner.mNewTypes[car])) return;
  // Written as negated less-than tests so that NaN is refused too. Refusal comes before any store,
  // so the car keeps its previous samples.
  if (!(r->mEngineSpeed < kFailureMaxEngineSpeed) || !(r->mScalar5 < kFailureMaxDriveSample)) return;
  FailureManager::Car& c = mOwner.mCars[car];
  c.mEngineSpeed = r->mEngineSpeed;
  c.mDrive = r->mScalar5;
  float flag = 0.0f, brakes = 0.0f;
  for (const CarWheelState& w : r->mWheelsA) {
    if (w.mWord0 != 0) flag = 1.0f;
    brakes += w.mScalar5;  // brake temperature
  }
  c.mWheelFlag = flag;
  c.mWheel = brakes / static_cast<float>(kWheelsPerCar);
  c.mGear = r->mGear;
}

void FailurePittingHandler::Handle(void* record) {
  if (!record) return;
  mOwner.mPittedCar = ReadRecord<CarStoppedInPitRecord>(record).mCar;
  mOwner.mPitted = 1;
}

void FailureFailureHandler::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  const int32_t car = r.mCar, kind = r.mKind, repaired = r.mRepaired;
  if (!IsCarIndex(car)) return;
  FailureManager::Car& c = mOwner.mCars[car];
  if (kind >= 0 && kind < FAILURE_KIND_COUNT) c.mFailed[kind] = repaired == 0 ? 1 : 0;
  // A repair clears every failure of the car and its four wear averages, whatever kind the message
  // names. That is why PitRepair can send a single message for several failures.
  if (repaired == 1) {
    for (int32_t& f : c.mFailed) f = 0;
    c.mB = c.mT = c.mW = c.mE = 0.0f;
  }
}

void FailureTrackDistanceHandler::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  for (int car = 0; car < kCarCount; ++car) {
    mOwner.mCars[car].mLap = r.mLaps[car];
    mOwner.mCars[car].mDistance = r.mTrackDistance[car];
  }
  mOwner.mLapLength = r.mTrackLength;
}

void FailureLapCompletedHandler::Handle(void* record) {
  if (!record) return;
  const CarLapRecord lap = ReadRecord<CarLapRecord>(record);
  if (IsCarIndex(lap.mCar)) mOwner.mCars[lap.mCar].mCompletedLaps = lap.mLapNumber;
}

void FailureManager::Chains(bool chain) {
  const RuleChain rows[] = {{GAME_STATE_CAR_TYPE, &mCarTypeHandler},       {LAP_COMPLETED, &mLapCompletedHandler},
                            {CAR_STOPPED_IN_PIT, &mPittingHandler},        {CAR_FAILURE, &mFailureHandler},
                            {CAR_TRACK_DISTANCES, &mTrackDistanceHandler}, {CAR_UPDATED, &mCarUpdateHandler}};
  SetRuleChains(rows, &mChained, chain);
}

void FailureManager::Init() {
  Chains(true);
  Reset();
}

void FailureManager::Clean() { Chains(false); }

// Forgets that types are known, so set-up waits for new ones. mTypesChanged is left alone, so a
// type message that has arrived but is not yet applied still counts.
void FailureManager::Reset() {
  mSetupPending = 1;
  mTypesKnown = 0;
  mRace = 0;
  mStagedCount = 0;
  mStagedPause = 0;
  mPitted = 0;
  for (Car& c : mCars) {
    c.mArmed = 0;
    c.mLap = 0;
    for (int32_t& f : c.mFailed) f = 0;
    c.mB = c.mT = c.mW = c.mE = 0.0f;
    c.mEngineSpeed = c.mDrive = c.mWheelFlag = c.mWheel = 0.0f;
    c.mGear = 0;
  }
  for (auto& player : mPairTested)
    for (int32_t& f : player) f = 0;
  mQuickRace = SettingExists("GameType") && SettingU8("GameType", 1) == 0 ? 1 : 0;
  for (Car& c : mCars) {
    // The window is 30 wide. A draw of 10 gives far 60 and near 30; with the flip, far is -150 and
    // near -180.
    c.mWindowFar = 50.0f + static_cast<float>(AIRandom() % 50u);
    if (AIRandom() & 0x8u) c.mWindowFar *= -2.5f;  // the window then lies behind the human car
    c.mWindowNear = c.mWindowFar - 30.0f;
    // The value is dropped, but the draw still advances the generator; without it later draws
    // would change.
    AIRandom();
  }
}

void FailureManager::Send(int32_t car, int32_t kind, int32_t detail, int32_t gear, int32_t repaired) {
  mPayload.mCar = car;
  mPayload.mKind = kind;
  if (detail != kKeep) mPayload.mDetail = detail;
  if (gear != kKeep) mPayload.mGear = gear;
  mPayload.mRepaired = repaired;
  SendRule(CAR_FAILURE, mPayload);
}

void FailureManager::SetUpFailureLaps() {
  mSetupPending = 0;
  if (!SettingExists("SessionType") || CurrentSessionType() != SessionType::RACE) {
    mRace = 0;
    return;
  }
  mRace = 1;
  const bool on = FailuresOn();
  const float raceLength = static_cast<float>(SettingU8("RaceLength", 0));
  for (Car& c : mCars) {
    if (on) {
      if (IsHuman(c.mType)) continue;
      // One draw gives both the failure lap and the point on it. With RaceLength 50 and v = 33000,
      // x is about 25.18: lap 27, at 0.18 of its length. The floor of 2048 keeps x from falling
      // below 1/32 of RaceLength.
      uint32_t v = AIRandom() & 0xFFFFu;
      if (v < 2048u) v = 2048u;
      const float x = static_cast<float>(v) / 65535.0f * raceLength;
      c.mFailureLap = 2 + static_cast<int32_t>(x);
      c.mFailurePoint = x - std::floor(x);
      const float r = Fraction16(AIRandom());
      c.mArmed = 1;
      // Running limits: 10% engine, then 5% for each of the next three kinds. The remaining 75%
      // are disarmed and keep their old mKind.
      if (r < 0.1f)
        c.mKind = ENGINE_FAILURE;
      else if (r < 0.15f)
        c.mKind = PISTON_FAILURE;
      else if (r < 0.2f)
        c.mKind = FAILURE_KIND_5;
      else if (r < 0.25f)
        c.mKind = ELECTRONICS_FAILURE;
      else
        c.mArmed = 0;
    } else {
      // With failures off nothing is scheduled; the kind is drawn for StagedFailure to use, in
      // rough thirds.
      c.mArmed = 0;
      if (c.mType >= 0) continue;
      const float r = Fraction16(AIRandom());
      c.mKind = r < 0.33f ? ENGINE_FAILURE : r < 0.66f ? PISTON_FAILURE : FAILURE_KIND_5;
    }
  }
}

void FailureManager::ChallengeRules() {
  const bool demand = gFailureQueries.mChallengeEngineDemand && gFailureQueries.mChallengeEngineDemand();
  for (int car = 0; car < kCarCount; ++car) {
    Car& c = mCars[car];
    if (demand && IsHuman(c.mType) && c.mFailed[c.mKind] == 0) {
      Send(car, ENGINE_FAILURE, kKeep, c.mGear, 0);
      c.mKind = ENGINE_FAILURE;
      c.mT = 0.0f;
    }
    const cAI_Driver& driver = gAIWorld.mDrivers[car];
    if (driver.mMistakes.mState == kMistakeSpinning) {
      Send(car, FAILURE_KIND_5, kKeep, c.mGear, 0);
      c.mKind = FAILURE_KIND_5;
      c.mT = 0.0f;
    }
  }
}

// Returns 0 for no change. Of 65536 values, 128 give a piston failure and the next 127
// FAILURE_KIND_5, so about 1 call in 257 worsens the engine. In a challenge all other values give
// FAILURE_KIND_5 too, so 0 is never returned.
int32_t FailureManager::EngineEscalation(bool challenge) {
  const uint32_t u = AIRandom() & 0xFFFFu;
  if (u < 128u) return PISTON_FAILURE;
  if (u < 255u || challenge) return FAILURE_KIND_5;
  return 0;
}

void FailureManager::WearModel(int32_t car, bool challenge) {
  Car& c = mCars[car];
  // Heating follows the wheels gradually, while cooling is a fixed 0.05 per tick. From 100 with
  // the wheels at 300, the next value is 99.5 + 1.5 = 101; losing that 1 again takes 20 ticks.
  if (c.mB < c.mWheel)
    c.mB = 0.995f * c.mB + 0.005f * c.mWheel;
  else
    c.mB = std::fmax(0.0f, c.mB - 0.05f);
  c.mT = 0.96f * c.mT + 0.04f * c.mDrive;
  c.mW = 0.995f * c.mW + (c.mDrive > kDriveFlatOut ? 0.005f * c.mWheelFlag : 0.0f);
  c.mE = 0.995f * c.mE + 0.005f * c.mEngineSpeed;
  // Only the first average over its From limit is looked at: while mE is above kEngineWearFrom,
  // neither suspension nor brakes can fail here, even if the engine draw misses.
  if (c.mFailed[c.mKind] == 0) {
    if (c.mE > kEngineWearFrom) {
      if (c.mE > kEngineWearFails && (AIRandom() & kEngineDrawMask) == 0) {
        Send(car, ENGINE_FAILURE, kKeep, c.mGear, 0);
        c.mKind = ENGINE_FAILURE;
        // Restarts the drive average, so this engine failure escalates only after the throttle has
        // built the average up again.
        c.mT = 0.0f;
        // PerCar counts from this lap: a failure on lap 5 can get worse there from lap 7.
        c.mFailureLap = c.mLap;
      }
    } else if (c.mW > kWheelFlagFrom) {
      if (c.mW > kWheelFlagFails) {
        Send(car, SUSPENSION_FAILURE, kKeep, c.mGear, 0);
        c.mKind = SUSPENSION_FAILURE;
        c.mFailureLap = c.mLap;
      }
    } else if (c.mB > kBrakeWearFrom) {
      if (c.mB > kBrakeWearFails) {
        const int32_t side = (AIRandom() & 0x10u) ? 0 : 1;
        Send(car, BRAKEDISC_FAILURE, side, kKeep, 0);
        c.mKind = BRAKEDISC_FAILURE;
        c.mFailureLap = c.mLap;
      }
    }
  }
  if (c.mFailed[c.mKind] != 0) {
    if (c.mKind == FAILURE_KIND_4) {
      if (c.mE > kGearboxWearFails && (AIRandom() & kGearboxDrawMask) == 0 && c.mGear != 0) {
        Send(car, GEARBOX_FAILURE, kKeep, kKeep, 0);
        c.mKind = GEARBOX_FAILURE;
      }
    } else if (c.mKind == ENGINE_FAILURE && c.mT > kDriveEscalates) {
      const int32_t worse = EngineEscalation(challenge);
      if (worse != 0) {
        Send(car, worse, kKeep, kKeep, 0);
        c.mKind = worse;
      }
    }
  }
}

void FailureManager::PitRepair() {
  if (!mPitted) return;
  mPitted = 0;
  if (!IsCarIndex(mPittedCar)) return;
  Car& c = mCars[mPittedCar];
  // Ends as the last failed kind in list order. With engine and puncture failed, both flags are
  // cleared and one message names the puncture; with none of the six failed, nothing is sent.
  int32_t last = -1;
  for (int32_t kind :
       {ENGINE_FAILURE, SUSPENSION_FAILURE, FAILURE_KIND_4, BRAKEDISC_FAILURE, PUNCTURE_FAILURE, BLOWOUT_FAILURE}) {
    if (c.mFailed[kind] == 0) continue;
    c.mFailed[kind] = 0;
    last = kind;
  }
  if (last >= 0) Send(mPittedCar, last, kKeep, kKeep, 1);
}

void FailureManager::StagedFailure(int32_t car) {
  Car& c = mCars[car];
  const bool earlyWindow = c.mLap <= 1 && c.mDistance > 0.3f * mLapLength && c.mDistance < 0.8f * mLapLength;
  if (!(earlyWindow || c.mLap >= 2)) return;
  if (c.mType >= 0 || !mQuickRace || mStagedPause != 0 || mStagedCount >= kStagedFailureLimit) return;
  for (int j = 0; j < kCarCount; ++j) {
    const int32_t player = mCars[j].mType;
    if (!IsHuman(player) || player > kPlayerCount || mPairTested[player - 1][car]) continue;
    const float gap = c.mDistance - mCars[j].mDistance;
    if (!(c.mWindowNear < gap && gap < c.mWindowFar) || c.mLap >= kStagedFailureLastLap) continue;
    // Marked before the draw, so a pair gets one try per Reset, and a miss or a refusal below uses
    // it up too.
    mPairTested[player - 1][car] = 1;
    if (Fraction16(AIRandom()) >= kStagingChance) continue;
    const int32_t leader = AIGetCarAtRacePosition(0);
    if (leader == car || (leader == j && AIGetCarAtRacePosition(1) == car) || AIIsCarInPitLane(car)) continue;
    Send(car, c.mKind, 0, 0, 0);
    mStagedPause = kStagedFailurePause;
    ++mStagedCount;
    return;
  }
}

void FailureManager::PerCar(int32_t car) {
  Car& c = mCars[car];
  const float point = c.mFailurePoint * mLapLength;
  if (c.mArmed) {
    // The second test catches a car whose lap ended without a distance beyond the point being
    // seen.
    if ((c.mLap == c.mFailureLap && c.mDistance > point) || c.mLap > c.mFailureLap) {
      Send(car, c.mKind, 0, 0, 0);
      c.mArmed = 0;
    }
  } else if (c.mFailed[c.mKind] != 0) {
    // Worsening needs two further laps, and is then tried on each tick spent beyond the same point
    // of the lap.
    if (c.mLap < c.mFailureLap + 2 || !(c.mDistance > point)) return;
    if (c.mKind == FAILURE_KIND_4) {
      Send(car, GEARBOX_FAILURE, kKeep, kKeep, 0);
      c.mKind = GEARBOX_FAILURE;
    } else if (c.mKind == ENGINE_FAILURE) {
      const int32_t worse = EngineEscalation(false);
      if (worse != 0) {
        Send(car, worse, kKeep, kKeep, 0);
        c.mKind = worse;
      }
    }
  } else {
    StagedFailure(car);
  }
}

void FailureManager::Update() {
  if (mStagedPause > 0) --mStagedPause;
  if (mTypesChanged) {
    mTypesChanged = 0;
    for (int car = 0; car < kCarCount; ++car) mCars[car].mType = mNewTypes[car];
    mTypesKnown = 1;
  }
  // Set-up sorts the cars by mType, so it must follow the copy above.
  if (mSetupPending && mTypesKnown) SetUpFailureLaps();
  const bool challenge = CurrentSessionType() == SessionType::CHALLENGE;
  if (challenge) ChallengeRules();
  const bool demand = challenge && gFailureQueries.mChallengeEngineDemand && gFailureQueries.mChallengeEngineDemand();
  const bool on = FailuresOn();
  if (on || demand) {
    for (int car = 0; car < kCarCount; ++car)
      if (IsHuman(mCars[car].mType)) WearModel(car, challenge);
  }
  if (mRace == 0 && !on) return;
  // Runs before PerCar, so a repaired failure can't get worse on the same tick.
  PitRepair();
  for (int car = 0; car < kCarCount; ++car) PerCar(car);
}
