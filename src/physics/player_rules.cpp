// The physics manager's rules after the sub-steps: stranded player cars put back on the track,
// damage announced, pieces of bodywork launched as debris, wheels coming off, and the ageing of
// debris and the marker board.
#include <cmath>
#include <cstring>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "physics/physics_game.h"

namespace {

// One debris piece: the part(s) whose breaking launches it, where it sits on the car (body frame),
// its box and the car's collision boxes it takes with it.
struct DebrisPieceRule {
  // The piece is launched as soon as one of the listed parts is broken; the others need not be.
  s32 mParts[3];  // -1 ends the list
  Vec4 mOffset;
  Vec4 mBox;
  s32 mBoxes[2];  // -1 ends the list
};
// Piece 6 is never launched.
const DebrisPieceRule kDebrisRules[kDebrisPieces - 1] = {
    {{6, -1, -1}, {-0.5f, 0.0f, 0.1f}, {0.1f, 0.1f, 0.2f}, {7, -1}},
    {{7, -1, -1}, {0.5f, 0.0f, 0.1f}, {0.1f, 0.1f, 0.2f}, {8, -1}},
    {{8, -1, -1}, {0.0f, 0.8f, -0.1f}, {0.1f, 0.1f, 0.1f}, {9, -1}},
    {{2, 3, 4}, {0.0f, -0.1f, 1.6f}, {1.4f, 0.2f, 0.5f}, {3, 4}},
    {{4, -1, -1}, {0.0f, 0.1f, 1.6f}, {0.2f, 0.2f, 0.4f}, {5, -1}},
    {{12, -1, -1}, {0.0f, 0.25f, -1.62f}, {1.0f, 0.5f, 0.3f}, {13, -1}},
};
// These two are indices into kDebrisRules, not part numbers. Part 4 appears in both rules, so when
// it breaks, both pieces leave in the same pass.
constexpr s32 kFrontWingPiece = 3;
constexpr s32 kNosePiece = 4;
constexpr s32 kFrontWingParts[2] = {2, 3};

// The comparison is written negated so that a not-a-number row, for which <= is false, also counts
// as too long.
bool RowsTooLong(const Mat4& m) {
  for (int r = 0; r < 3; ++r)
    if (!(LengthSq(m.r[r]) <= kUnitRowLimit * kUnitRowLimit)) return true;
  return false;
}

// Negative entries are skipped, so the -1 fillers never index parts.
bool AnyBroken(const CarPart parts[kCarPartCount], const s32 (&list)[3]) {
  for (s32 p : list)
    if (p >= 0 && parts[p].mBroken) return true;
  return false;
}

void SendEvent(s32 code, s32 car) {
  EventOccuredRecord record{code, car};
  SendRecord(EVENT_OCCURED, record);
}

// Gives 0 when there is no data log or it has no such entry; otherwise the first byte of the entry
// decides.
u8 FailuresOn() {
  const auto* p = gpDataLog ? static_cast<const u8*>(gpDataLog->Get("Failures")) : nullptr;
  return p && *p ? 1 : 0;
}

}  // namespace

// Starts a piece from the velocity of the car at that point. The cap limits just the upward part:
// with a velocity of (3, 0, 4) and a cap above 5 the piece leaves with (3, 5, 4), its sideways
// motion unchanged.
void LaunchDebris(DebrisPiece& piece, PhysicsWorld& world, const Mat4& placement, const Vec4& velocity,
                  const Vec4& angularVelocity) {
  const float speed = std::fmin(Length(Xyz(velocity)), kDebrisMaxLaunchSpeed);
  Vec4 v = Xyz(velocity);
  v.y = speed;  // the piece flies up
  const Vec4 w = Xyz(angularVelocity) * kDebrisSpinFactor;
  const RigidBodyType type = RigidBodyType::kDebris;
  // A piece still flying from an earlier launch is taken out first, so it is registered afresh
  // with its new state.
  if (piece.mBody.mInWorld) world.RemoveObject(&piece.mBody);
  piece.mBody.SetState(&type, &placement, &v, &w);
  piece.mAge = 0.0f;
  piece.mGone = 0;
  world.AddObject(&piece.mBody);
}

// Without a registered query this returns false, which callers treat as a refusal: they keep their
// timer or request and try again on a later tick.
bool PhysicsGame::Recover(s32 car, s32 second, s32 request) {
  return mQueries.mAIAutoRecoverCar ? mQueries.mAIAutoRecoverCar(car, second, request) : false;
}

// Returns how many pieces left the car. The attached flag makes each launch happen once: the part
// stays broken on later ticks, but a cleared flag skips its rule.
s32 PhysicsGame::LaunchPieces(s32 car, PhysicsChassis& ch, u32 (&attached)[kCarElementCount]) {
  s32 launched = 0;
  for (s32 j = 0; j < kDebrisPieces - 1; ++j) {
    const DebrisPieceRule& rule = kDebrisRules[j];
    if (!attached[j] || !AnyBroken(ch.mParts, rule.mParts)) continue;
    DebrisPiece& piece = mDebris[car][j];
    piece.mBody.SetBox(kDebrisMass, rule.mBox);
    // The piece takes over the chassis rotation, and just its origin is moved. For rule 4 on an
    // unrotated chassis at (10, 1, 5), the offset (0, 0.1, 1.6) gives (10, 1.1, 6.6).
    Mat4 m = ch.mMatrix;
    m.r[3] = TransformPoint(rule.mOffset, ch.mMatrix);
    m.r[3].w = 1.0f;
    // The lost piece no longer collides as part of the car. The count check keeps a rule's box
    // number from indexing past a tree with fewer boxes.
    for (s32 b : rule.mBoxes)
      if (b >= 0 && static_cast<u32>(b) < ch.mBoxTree.mBoxCount) ch.mBoxTree.mpBoxes[b].mEnabled = 0;
    // Taken at the piece's own position, so a spinning car throws its outer pieces faster than its
    // centre moves.
    const Vec4 v = ch.PointVelocity(Xyz(m.r[3]));
    LaunchDebris(piece, *mpWorld, m, v, ch.mAngularVelocity);
    attached[j] = 0;
    // Losing either piece writes off parts 2 and 3 together, even if just part 4 was broken.
    if (j == kFrontWingPiece || j == kNosePiece)
      for (s32 p : kFrontWingParts) {
        SetDamage(ch.mParts[p], 1.0f);
        ch.mParts[p].mEvent = 1;
      }
    ++launched;
  }
  return launched;
}

// Sends the damage record when damageChanged is set, then clears both flags and the per-part marks
// behind them. It runs after LaunchPieces, so damage set there is already in the values sent.
void PhysicsGame::PublishDamage(s32 car, PhysicsChassis& ch, const PhysicsCar* playerCar, f32 failure,
                                u32& damageChanged, u32& partEvent) {
  if (damageChanged) {
    for (CarPart& p : ch.mParts) p.mChanged = 0;
    CarDamageUpdateRecord d{};
    d.mCar = car;
    // The position in this list, not the part number, selects the slot in the record: part 12 is
    // third and so goes to kDamageFirstPart + 2. Reordering the list changes what receivers read.
    const s32 parts[7] = {2, 3, 12, 0, 1, 9, 10};
    for (int i = 0; i < 7; ++i) d.mValues[kDamageFirstPart + i] = ch.mParts[parts[i]].mDamage;
    if (playerCar != nullptr)
      for (int w = 0; w < kWheelsPerCar; ++w) {
        // The wheel's damage is its suspension's; the further value its tyre wear.
        d.mValues[kDamageFirstWheel + w] = ch.mParts[PhysicsCar::SuspensionPart(w)].mDamage;
        d.mValues[kDamageFirstWear + w] = playerCar->mWheels[w].mWear;
      }
    d.mValues[kDamageFirstOtherPart + 0] = ch.mParts[4].mDamage;
    d.mValues[kDamageFirstOtherPart + 1] = ch.mParts[6].mDamage;
    d.mValues[kDamageFirstOtherPart + 2] = ch.mParts[7].mDamage;
    d.mValues[kDamageFailure] = failure;
    SendRecord(CAR_DAMAGE_UPDATED, d);
    damageChanged = 0;
  }
  if (partEvent) {
    for (CarPart& p : ch.mParts) p.mEvent = 0;
    partEvent = 0;
  }
}

// Runs the rules in a fixed order: recovery first, then events, then the stored positions, then
// parts coming off. Both the recovery and the event rules measure movement against mPrevious, so
// it may be overwritten only after them.
void PhysicsGame::StepPlayerCars() {
  // The timers grow by one kernel tick per call, so their limits are in seconds only if this is
  // called once a tick.
  const f32 dt = 1.0f / kKernelTickRate;
  const u8 failures = FailuresOn();
  if (!mRulesStarted) {
    for (PlayerRuleState& r : mRules) r.mPrevious = Vec4{};
    mRulesStarted = 1;
  }
  // Gives the slot of a player's car, or -1. The two tables must agree in both directions, so a
  // stale entry in mCarToSlot is not mistaken for a live car.
  auto playerSlot = [this](s32 car) -> s32 {
    const s32 slot = mCarToSlot[car];
    return ValidCar(slot) && slot < kPlayerCount && mSlotType[slot] > 0 && mSlotToCar[slot] == car ? slot : -1;
  };
  // 1. Recovery requests.
  for (s32 car = 0; car < kCarCount; ++car) {
    // The request is cleared only when Recover succeeds, so a refused one is repeated on the next
    // tick.
    const s32 slot = playerSlot(car);
    if (slot >= 0 && mRules[slot].mRecoveryRequest && Recover(car, 1, 0)) mRules[slot].mRecoveryRequest = 0;
  }
  // 2. Beached, upside down, lost wheels.
  for (s32 car = 0; car < kCarCount; ++car) {
    const s32 slot = playerSlot(car);
    if (slot < 0) continue;
    PlayerRuleState& r = mRules[slot];
    PhysicsCar& c = mPlayers[slot].mCar;
    const PhysicsChassis& ch = c.mChassis;
    // Shared by the rules below: once one of them has put the car back, the lost-wheels and
    // no-ground rules that follow act on it too.
    bool putBack = false;
    // Movement since the last call, not speed.
    const bool still = Length(ch.Position() - Xyz(r.mPrevious)) < kStillDistance;
    // Only the low byte of mSurface counts, and a single wheel with 0 there is enough to be on the
    // track: a wheel reading 0x100 is on it.
    bool offTrack = true;
    for (const PhysicsWheel& w : c.mWheels) offTrack = offTrack && (w.mSurface & 0xFFu) != 0;
    auto recover = [&](f32& timer, s32 second, s32 request) {
      if (Recover(car, second, request)) {
        timer = 0.0f;
        putBack = true;
      }
    };
    if (!r.mBeached) {
      if (offTrack && still) {
        r.mBeached = 1;
        r.mBeachedTimer = 0.0f;
      }
    } else if (!offTrack || !still) {
      r.mBeached = 0;
      r.mBeachedTimer = 0.0f;
    } else {
      r.mBeachedTimer += dt;
      // A success zeroes the timer before the next line tests it, so the call with second = 1 is
      // for a car that could not be put back at the first limit.
      if (r.mBeachedTimer > kBeachedRecoverTime) recover(r.mBeachedTimer, 0, 0);
      if (r.mBeachedTimer > kBeachedRequestTime) recover(r.mBeachedTimer, 1, 0);
    }
    // The height of the car's own up axis: 1 upright, 0 on its side, -1 on its roof. The state is
    // entered below 0 but left only at kUprightAgain.
    const f32 up = ch.mMatrix.r[1].y;
    if (!r.mUpsideDown) {
      if (up < 0.0f) {
        r.mUpsideDown = 1;
        r.mUpsideDownTimer = 0.0f;
      }
    } else if (up >= kUprightAgain) {
      r.mUpsideDown = 0;
      r.mUpsideDownTimer = 0.0f;
    } else {
      r.mUpsideDownTimer += dt;
      if (r.mUpsideDownTimer > kUpsideDownRecoverTime) recover(r.mUpsideDownTimer, 0, 0);
      if (r.mUpsideDownTimer > kUpsideDownRequestTime) recover(r.mUpsideDownTimer, 1, 0);
    }
    // Counted before any repair below, and not refreshed afterwards.
    const s32 n = c.AttachedWheelCount();
    if (!r.mLostWheels) {
      if (n < 3) {
        r.mLostWheels = 1;
        r.mLostWheelsTimer = 0.0f;
      }
    } else if (n >= 3 && !putBack) {
      r.mLostWheels = 0;
      r.mLostWheelsTimer = 0.0f;
    } else {
      r.mLostWheelsTimer += dt;
      // A car put back by an earlier rule enters here at once, whatever its timer says, so that
      // its wheels are dealt with in the same tick.
      if (r.mLostWheelsTimer > kLostWheelsTime || putBack) {
        if (putBack)
          r.mLostWheelsTimer = 0.0f;
        else
          recover(r.mLostWheelsTimer, r.mLostWheelsTimer > kLostWheelsRequestTime ? 1 : 0, failures);
        // The timer near zero is the sign that the car has just been put back, by this rule or an
        // earlier one. With failures on, the wheels stay off.
        if (r.mLostWheelsTimer < 0.1f && !failures) {
          // Repaired in place: the wheels come back with new tyres on unbroken suspensions.
          r.mLostWheels = 0;
          for (int w = 0; w < kWheelsPerCar; ++w) {
            PhysicsWheel& wheel = c.mWheels[w];
            if (!wheel.mAttached) {
              wheel.mAttached = 1;
              // A loose wheel is a world object of its own and has to leave the world when it
              // belongs to the car again.
              if (wheel.mInWorld) mpWorld->RemoveObject(&wheel);
            }
            CarPart& part = c.WheelPart(w);
            // Without this, the wheel step further down would see the part still broken and take
            // the wheel off again in the same call.
            part.mBroken = 0;
            part.mDamage = 0.0f;
            wheel.ResetTyre();
          }
        }
      }
    }
    // With failures on nothing was repaired, so a car put back with fewer than three wheels is
    // passed on with request 1.
    if (putBack && failures && n < 3) Recover(car, 1, 1);
    GroundHit hit;
    // With no ground object to ask, the car counts as having ground and the timer stays at zero.
    const bool noGround = mpGround && !mpGround->QueryGround(ch.Position(), &hit);
    if (!noGround || putBack) {
      r.mNoGroundTimer = 0.0f;
    } else {
      r.mNoGroundTimer += dt;
      if (r.mNoGroundTimer > kNoGroundRecoverTime) recover(r.mNoGroundTimer, 0, 0);
      if (r.mNoGroundTimer > kNoGroundRequestTime) recover(r.mNoGroundTimer, 1, 0);
    }
  }
  // 3. Events.
  for (s32 car = 0; car < kCarCount; ++car) {
    const s32 slot = playerSlot(car);
    if (slot < 0) continue;
    const PhysicsCar& c = mPlayers[slot].mCar;
    const PhysicsChassis& ch = c.mChassis;
    bool a = true, b = false, wheelDamaged = false, suspensionBroken = false;
    for (int w = 0; w < kWheelsPerCar; ++w) {
      const PhysicsWheel& wheel = c.mWheels[w];
      const bool touching = wheel.mGroundState == kContactResting;
      if (touching && (wheel.mSurface & 0xFFu) != 0) a = false;
      if (touching && (wheel.mSurface & 0xFFu) == 0) b = true;
      const CarPart& part = ch.mParts[PhysicsCar::SuspensionPart(w)];
      wheelDamaged = wheelDamaged || part.mDamage >= 1.0f;
      suspensionBroken = suspensionBroken || part.mBroken;
    }
    const f32 failure = mPlayers[slot].mFailure;
    if (a && (wheelDamaged || suspensionBroken || failure > 0.5f)) SendEvent(kEventDamaged, car);
    // mPrevious still holds the position from the last call here, because step 4 has not run yet.
    const bool still = Length(ch.Position() - Xyz(mRules[slot].mPrevious)) < kStillDistance;
    const bool rearBroken =
        ch.mParts[PhysicsCar::SuspensionPart(2)].mBroken && ch.mParts[PhysicsCar::SuspensionPart(3)].mBroken;
    if (still && (failure >= 1.0f || rearBroken))
      SendEvent(a ? kEventStoppedOffTrack : b ? kEventStoppedOnTrack : kEventStopped, car);
    // Nothing latches this, so the event goes out on each tick for as long as the car is over.
    if (ch.mMatrix.r[1].y < 0.0f) SendEvent(kEventUpsideDown, car);
  }
  // 4. Previous positions.
  for (s32 slot = 0; slot < kPlayerCount; ++slot)
    if (mSlotType[slot] > 0) mRules[slot].mPrevious = mPlayers[slot].mCar.mChassis.Position();
  // 5.-8. Debris, wheels coming off and damage, player cars.
  for (s32 car = 0; car < kCarCount; ++car) {
    const s32 slot = playerSlot(car);
    // A car outside the world sheds nothing, and its damage flags stay set until it is back in.
    if (slot < 0 || !mPlayers[slot].mCar.mInWorld) continue;
    PhysicsCar& c = mPlayers[slot].mCar;
    s32 launched = LaunchPieces(car, c.mChassis, c.mPartAttached);
    for (int w = 0; w < kWheelsPerCar; ++w) {
      PhysicsWheel& wheel = c.mWheels[w];
      if (!wheel.mAttached || !c.WheelPart(w).mBroken) continue;
      // Clearing the flag keeps the wheel from coming off twice; from here on it moves as a body
      // of its own.
      wheel.mAttached = 0;
      wheel.mAngularVelocity = wheel.mAngularVelocity * kLooseWheelSpinFactor;
      mpWorld->AddObject(&wheel);
      ++launched;
    }
    // Bodywork and wheels lost in one tick share a single event.
    if (launched) SendEvent(kEventPartsLost, car);
    PublishDamage(car, c.mChassis, &c, mPlayers[slot].mFailure, c.mDamageChanged, c.mPartEvent);
  }
  // 9. The same for AI cars (no wheel bodies).
  for (s32 slot = 0; slot < kCarCount; ++slot) {
    // A slot type of -1 marks an AI car, while the debris and the messages go by car number, hence
    // the lookup below.
    if (mSlotType[slot] != -1) continue;
    AICarSlot& a = mAICars[slot];
    const s32 car = mSlotToCar[slot];
    if (!ValidCar(car) || !a.mCar.mInWorld) continue;
    if (LaunchPieces(car, a.mCar.mChassis, a.mPartAttached)) SendEvent(kEventPartsLost, car);
    PublishDamage(car, a.mCar.mChassis, nullptr, a.mFailure, a.mCar.mDamageChanged, a.mCar.mPartEvent);
  }
}

// Pieces first come to rest by age and are later removed. One whose rotation rows have grown too
// long is removed at once, whatever its age.
void PhysicsGame::AgeDebris(f32 dt) {
  for (auto& car : mDebris)
    for (DebrisPiece& d : car) {
      if (!d.mBody.mInWorld) continue;
      d.mAge += dt;
      if (d.mAge > kDebrisRestAge) d.mBody.mResting = 1;
      if (d.mAge > kDebrisLifetime || RowsTooLong(d.mBody.mMatrix)) {
        mpWorld->RemoveObject(&d.mBody);
        d.mGone = 1;
      }
    }
  if (mMarkerBoardBody.mInWorld) {
    mMarkerBoardAge += dt;
    if (mMarkerBoardAge > kDebrisLifetime || RowsTooLong(mMarkerBoardBody.mMatrix)) {
      mpWorld->RemoveObject(&mMarkerBoardBody);
      mMarkerBoardHit = -1;
    }
  }
  // Loose wheels and player cars whose rotation has come apart.
  for (s32 slot = 0; slot < kPlayerCount; ++slot) {
    PhysicsCar& c = mPlayers[slot].mCar;
    // This comes before the slot type test, so loose wheels are also checked in slots that are not
    // in use.
    for (PhysicsWheel& w : c.mWheels)
      if (!w.mAttached && w.mInWorld && RowsTooLong(w.mMatrix)) mpWorld->RemoveObject(&w);
    if (mSlotType[slot] <= 0) continue;
    const Vec4 p = c.mChassis.Position();
    // Negated like RowsTooLong, so a not-a-number position counts as away.
    const bool away =
        !(std::fabs(p.x) <= kWorldLimit && std::fabs(p.y) <= kWorldLimit && std::fabs(p.z) <= kWorldLimit);
    if (RowsTooLong(c.mChassis.mMatrix) || away) {
      // Step 1 of StepPlayerCars picks this up and repeats it until the recovery succeeds.
      mRules[slot].mRecoveryRequest = 1;
      c.mNoSlide = 0;
    }
  }
}
