/*
 * Turns messages about damage, failures, collisions, excursions, wear and retirements into phrase
 * requests for the commentary director. Handlers chained by Init store what arrives, and Update
 * later consumes it in a fixed order, one rule after another. State per car remembers what is
 * broken and what has been said, which keeps remarks from repeating. The director's running flags
 * are shared: rules that see a car drop out clear its flag, and most remarks test it first. Init
 * has to come before Update, since the rules reach the director through the pointer stored there.
 */
#include "commentary/damage_remarks.h"

#include <cmath>

#include "commentary/commentary_update.h"
#include "commentary/formation_monitor.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

namespace {

// Passed unchanged to MakeRequest, so a changed number selects another phrase.
enum DamagePhrase : int32_t {
  kPlayerSpun = 30,
  kSuspensionGone = 52,
  kOtherFrontWing = 55,
  kOtherRearWing = 58,
  kOtherWheel = 59,
  kAiCollisionAhead = 63,
  kAiCollisionBehind = 64,
  kOffTrackAhead = 65,
  kOffTrackRelevant = 66,
  kOffTrackGravel = 67,
  kAiPileUp = 69,
  kStrandedAhead = 70,
  kStrandedRelevant = 71,
  kOtherEngineFailure = 75,
  kOtherMechanicalTrouble = 76,
  kOtherOutEngine = 92,
  kOtherOutSuspension = 93,
  kOtherOutOfFuel = 94,
  kOtherRetired = 95,
  kOtherWearSecond = 101,
  kOtherWearFirst = 102,
  kPlayerSuspension = 116,
  kPlayerFrontWing = 119,
  kPlayerRearWing = 122,
  kPlayerBlackFlag = 123,
  kPlayerDisqualified = 124,
  kPlayerBackOnTrack = 125,
  kAiHitPlayer = 130,
  kPlayerHitAi = 131,
  kBrakeDiscRemark = 132,
  kPlayerEngineFailure = 135,
  kPlayerPistonFailure = 143,
  kPlayerOutSuspension = 190,
  kPlayerOutEngine = 193,
  kPlayerWearSecond = 197,
  kPlayerWearFirst = 198,
};

// Race event codes of EVENT_OCCURED.
enum EventCode : int32_t {
  // The codes are powers of two, yet EventRule compares the whole word: a combined 24 (8 + 16)
  // would match no case.
  kEventStranded = 8,
  kEventSpin = 16,
  kEventEngineBlown = 32,
  kEventStrandedOnCircuit = 512,
  kEventBlackFlag = 1024,
  kEventDangerousCar = 4096,
  kEventDisqualified = 0x4000,
};

// A little under one, so a part at 0.995 already counts as broken.
constexpr float kBroken = 0.99f;
constexpr int32_t kDamageRemarkGapTicks = 20;
// Counted in Update calls that pass the session check, not in kernel ticks.
constexpr int32_t kFlyingLapQuietTicks = 100;
constexpr float kOffTrackSeconds = 1.0f;
constexpr float kSuspensionRemarkDamage = 0.5f;
// Limits for the wear summed over the wheels, not for one wheel: 0.25 on each of four gives 1.0,
// inside the first window.
constexpr float kWearFirst = 0.9f, kWearSecond = 1.2f, kWearWorn = 1.5f;
constexpr float kNearAhead = 125.0f;  // m
constexpr float kSpinCooldown = 15.0f;
constexpr float kBurstSeconds = 1.0f;
constexpr int32_t kBurstMessages = 5;
constexpr int32_t kCollisionsPerRemark = 4;
constexpr int32_t kSectorCount = 3;
constexpr int32_t kFlaggedForRemarks = 3;

// Indexed by component number, so the order must follow the component constants.
const char* const kComponentText[CDamage::kComponents] = {
    "FRONT WING Damage\n",        "REAR WING Damage\n",       "FRONT LEFT WHEEL Damage\n",
    "FRONT RIGHT WHEEL Damage\n", "REAR LEFT WHEEL Damage\n", "REAR RIGHT WHEEL Damage\n",
};

// Relies on the mode numbers being adjacent: 8, 9 and 10 all count.
bool QuickRace(int32_t g) { return g >= kModeQuickRace && g <= kModeQuickRaceSeason; }

// The gap is the car's distance minus that of from, so -10 means behind and gives false, as does
// 130. A gap of 0 gives true, which includes the answer for an unknown gap.
bool Ahead(int32_t from, int32_t car) {
  const float gap = World::GapBetweenCars(from, car);
  return gap >= 0.0f && gap <= kNearAhead;
}

}  // namespace

// Both Init and Clean build this list, so what is unchained matches what was chained. A further
// handler needs an entry here and a higher template count.
HandlerSet<15> CDamage::Bindings() {
  return {{{START_OF_SESSION, &mSessionStart},
           {CAR_TYPE_TRANSITION, &mTypeTransition},
           {TELEPORT_TO_GARAGE, &mTeleport},
           {START_FLYING_LAP, &mFlyingLap},
           {CAR_DAMAGE_UPDATED, &mDamageUpdated},
           {CAR_FAILURE, &mFailure},
           {CAR_UPDATED, &mCarUpdated},
           {SPLIT_CROSSED, &mSplitCrossed},
           {CAR_RETIRED, &mRetired},
           {CAR_OUT_OF_RACE, &mOutOfRace},
           {EVENT_OCCURED, &mEvent},
           {COLLISION_CAR_CAR, &mCarCarCollision},
           {COLLISION_CAR_AICAR, &mCarAiCollision},
           {COLLISION_AICAR_AICAR, &mAiAiCollision},
           {PLAYER_CAMERA_UPDATED, &mCamera}}};
}

// Chaining hands out addresses of this object's members, so the object must stay in place until
// Clean has run.
void CDamage::Init(CCommentaryUpdate* director) {
  Bindings().Chain();
  mpDirector = director;
  Reset();
}

void CDamage::Clean() { Bindings().Unchain(); }

// Rereads the fuel setting, so a later change to it waits for the next reset. Collision counts,
// the burst, the flying lap countdown and the time of the last damage remark carry over.
void CDamage::Reset() {
  for (CarState& c : cars) c = CarState{};
  fuelArmed = 0;
  fuelDepletion = SettingU8("FuelDepletion", 0);
  remark30Cooldown = 0.0f;
}

// Leaves remarkBits and failureKind alone, so suspension and wear remarks already made are not
// repeated for the car. Setting the wheel count to full lets DamageRule accept the car before its
// next CAR_UPDATED record, and refilling the fuel ends the kFuelHandled state.
void CDamage::ResetCar(int32_t car) {
  CarState& c = cars[car];
  for (int32_t& s : c.componentState) s = kIntact;
  c.wheelsFlagged = kWheelsPerCar;
  c.wearStage = 0;
  c.newDamage = 0;
  c.sector = 0;
  c.fuel = kFullFuel;
  c.carType = 1;
  mFlyingLap.mCarFlags[car] = 0;
}

// The player is excluded first because it would otherwise match its own sector.
bool CDamage::Relevant(int32_t car) const {
  const CCommentaryUpdate& d = *mpDirector;
  if (car == d.mPlayerCar) return false;
  return d.IsRivalCar(car) || SectorOf(car) == SectorOf(d.mPlayerCar);
}

// Both ends are inclusive and compare mode numbers: team mate challenge to team dual covers 15 and
// 16. Passing one mode twice tests that mode alone.
bool CDamage::MateInModes(int32_t car, int32_t firstMode, int32_t lastMode) const {
  const CCommentaryUpdate& d = *mpDirector;
  return d.IsPlayersTeamMate(car) && d.mGameplayMode >= firstMode && d.mGameplayMode <= lastMode;
}

void CDamage::Named(int32_t phrase, int32_t car, bool ifReady, bool numberSector) {
  CommentaryRequest r = MakeRequest(phrase);
  mpDirector->NameCar(r, car);
  // Sectors count from 0 here and from 1 in the request, so sector 2 is sent as 3.
  if (numberSector) r.mNumber = SectorOf(car) + 1;
  if (ifReady)
    mpDirector->RequestPhraseIfReady(&r, 1);
  else
    mpDirector->RequestPhrase(&r, 1);
}

void CDamage::Update() {
  CCommentaryUpdate& d = *mpDirector;
  // Runs ahead of the session test, so the spin cooldown also expires outside the commented
  // sessions. A pause freezes it.
  if (!d.mGamePaused && remark30Cooldown > 0.0f) remark30Cooldown -= World::TimeStep();
  const int32_t s = d.mSessionType;
  const bool session = (s >= kSessionFreePractice && s <= kSessionRace) || s == kSessionChallenge;
  // Returning here clears no handler flags, so messages that arrived meanwhile stay pending for
  // the next Update that gets past this line.
  if (d.IsSessionWrappedUp() || !session) return;
  if (mTypeTransition.mReceived) {
    mTypeTransition.mReceived = 0;
    const int32_t car = mTypeTransition.mData.mCar;
    // A car handed (back) to a player starts again with a whole car.
    if (IsCarIndex(car) && mTypeTransition.mData.mAfter == 1) ResetCar(car);
  }
  if (flyingLapQuiet > 0) --flyingLapQuiet;
  // These three messages lead to no remark; their flags are only acknowledged.
  mSessionStart.mReceived = 0;
  mCamera.mReceived = 0;
  mCarCarCollision.mReceived = 0;
  // The order matters. Collisions records the last car hit before OffTrackRemark tests it,
  // DamageRule sets newDamage before CarUpdate reads it, and FailureRule stores the cause before
  // OutOfRaceRule picks a phrase from it, even when both messages arrive in the same frame.
  Collisions();
  DamageRule();
  FailureRule();
  if (mTeleport.mAnyCar) {
    // Read before ClearAll wipes the flags. A teleport of the player resets every car's state; one
    // of another car is just dropped.
    const bool player = IsCarIndex(d.mPlayerCar) && mTeleport.mCarFlags[d.mPlayerCar];
    mTeleport.ClearAll();
    if (player) Reset();
  }
  if (mFlyingLap.mAnyCar) {
    // Set ahead of CarUpdateRule, so the quiet starts in this same Update and spans 100 of them:
    // the counter reads 100 now and 1 in the last quiet one.
    if (IsCarIndex(d.mPlayerCar) && mFlyingLap.mCarFlags[d.mPlayerCar]) flyingLapQuiet = kFlyingLapQuietTicks;
    mFlyingLap.ClearAll();
  }
  if (mSplitCrossed.mReceived) {
    mSplitCrossed.mReceived = 0;
    const SplitCrossedRecord& c = mSplitCrossed.mData;
    // Crossings with direction 1 are ignored and leave the sector as it was. Out-of-fuel handling
    // stays off after a reset until the player crosses a line of kind 1.
    if (IsCarIndex(c.mCar) && c.mDirection != 1) {
      cars[c.mCar].sector = c.mKind;
      if (c.mCar == d.mPlayerCar && c.mKind == 1) fuelArmed = 1;
    }
  }
  CarUpdateRule();
  RetirementRule();
  OutOfRaceRule();
  EventRule();
}

void CDamage::Collisions() {
  CCommentaryUpdate& d = *mpDirector;
  if (mCarAiCollision.mReceived) {
    mCarAiCollision.mReceived = 0;
    const int32_t player = mCarAiCollision.mData.mPlayerCar, ai = mCarAiCollision.mData.mAICar;
    if (IsCarIndex(player) && IsCarIndex(ai)) {
      lastCollisionTick = World::Tick();
      lastCollisionCar = ai;
      // Counts messages over all AI cars together, not per car: at 3 the next one makes 4, gives
      // the remark and restarts at 0. The car named is the one in that last message.
      if (++carAiCollisions >= kCollisionsPerRemark) {
        carAiCollisions = 0;
        // The gap is the player's distance minus the AI car's, so a positive one puts the player
        // in front, hit from behind. Zero, also the answer for an unknown gap, counts as the
        // player hitting the AI car.
        const bool playerAhead = World::GapBetweenCars(ai, player) > 0.0f;
        DebugPrintf(playerAhead ? "AI CAR crashed into PLAYER\n" : "PLAYER CAR crashed into AI CAR\n");
        Named(playerAhead ? kAiHitPlayer : kPlayerHitAi, ai, true, false);
      }
    }
  }
  const float now = World::Now();
  // The second runs from the first message of the burst; later ones do not extend it. This is
  // tested even in frames without a collision.
  if (burstActive && now - burstTime > kBurstSeconds) burstActive = 0;
  if (!mAiAiCollision.mReceived) return;
  mAiAiCollision.mReceived = 0;
  const int32_t a = mAiAiCollision.mData.mCarA, b = mAiAiCollision.mData.mCarB;
  // The opening message sets the count to 0 and later ones add to it. burstArmed works in reverse:
  // it starts at 1, and a later collision with car b close ahead of car a clears it, which lets
  // the pile-up remark through.
  if (!burstActive) {
    burstActive = 1;
    burstTime = now;
    burstArmed = 1;
    burstCount = 0;
  } else {
    ++burstCount;
    if (burstArmed && Ahead(a, b)) burstArmed = 0;
  }
  // As the first message counted 0, the sixth within the second gets here. It ends the burst and
  // takes the place of the single collision remark, even when no pile-up phrase is due.
  if (burstCount >= kBurstMessages) {
    burstActive = 0;
    if (!burstArmed) {
      const CommentaryRequest r = MakeRequest(kAiPileUp);
      d.RequestPhraseIfReady(&r, 1);
    }
    return;
  }
  DebugPrintf("AI CAR crashed into AI PLAYER\n");
  // A higher position number is further back. With equal positions car b is taken as the one
  // behind.
  const bool aBehind = World::CarRacePosition(a) > World::CarRacePosition(b);
  const int32_t behind = aBehind ? a : b, ahead = aBehind ? b : a;
  // Phrase and order of names have to change together. With a in 8th and b in 7th, an even draw
  // uses the phrase for the car behind and names a first; an odd draw uses the other one and names
  // b first.
  const bool behindFirst = World::Random() % 2 == 0;
  const int32_t first = behindFirst ? behind : ahead, second = behindFirst ? ahead : behind;
  CommentaryRequest r = MakeRequest(behindFirst ? kAiCollisionBehind : kAiCollisionAhead);
  d.NameCar(r, first);
  r.mSecondDriver = d.StartSeat(second);
  r.mSecondDriverFirstName = d.IsPlayersTeamMate(second) ? 1 : 0;
  d.RequestPhraseIfReady(&r, 1);
}

// Works on each slot in two passes: the first updates the component states, the second makes
// remarks for parts that are newly broken.
void CDamage::DamageRule() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mDamageUpdated.mReceived) return;
  // Taken before the index is cleared for the next batch. The loop also stops at kSlots, in case
  // the index has run past the array.
  const int32_t slots = mDamageUpdated.mSlotIndex;
  mDamageUpdated.mReceived = 0;
  mDamageUpdated.mSlotIndex = 0;
  for (int i = 0; i < slots && i < CHandler_CAR_DAMAGE_UPDATED::kSlots; ++i) {
    const auto& slot = mDamageUpdated.mSlots[i];
    const int32_t car = slot.mCar;
    if (!IsCarIndex(car)) continue;
    CarState& c = cars[car];
    const float* v = slot.mValues;
    // Seven values map to six components: the first two both belong to the front wing and are
    // added, so 0.5 and 0.5 break it though neither would alone.
    const bool broken[kComponents] = {v[0] + v[1] > kBroken, v[2] > kBroken, v[3] > kBroken,
                                      v[4] > kBroken,        v[5] > kBroken, v[6] > kBroken};
    for (int k = 0; k < kComponents; ++k) {
      if (!broken[k]) continue;
      // A second report of a broken part moves it to kBrokenAgain, which the remark pass skips, so
      // damage that keeps being reported is not announced each time.
      if (c.componentState[k] == kIntact) {
        c.componentState[k] = kNewlyBroken;
        c.newDamage = 1;
      } else {
        c.componentState[k] = kBrokenAgain;
      }
    }
    // The states above are kept even for cars skipped here. A car with fewer than three wheels on
    // gets no damage remarks.
    if (c.wheelsFlagged < kFlaggedForRemarks || !d.Running(car)) continue;
    const bool player = car == d.mPlayerCar;
    for (int k = 0; k < kComponents; ++k) {
      if (c.componentState[k] != kNewlyBroken) continue;
      // One timer serves all cars and parts: a difference of 20 is still too soon, 21 is enough.
      // When two parts break in one slot, the first sets the timer and the second is passed over.
      if (World::Tick() - lastDamageRemarkTick <= kDamageRemarkGapTicks) continue;
      DebugPrintf("%s", kComponentText[k]);
      lastDamageRemarkTick = World::Tick();
      if (k == kFrontWing || k == kRearWing) {
        if (player) {
          const CommentaryRequest r = MakeRequest(k == kFrontWing ? kPlayerFrontWing : kPlayerRearWing);
          d.RequestPhrase(&r, 1);
        } else {
          Named(k == kFrontWing ? kOtherFrontWing : kOtherRearWing, car, true, false);
        }
      } else if (!player) {
        // For the player's own wheels there is just the debug text, though the timer above has
        // been restarted.
        Named(kOtherWheel, car, true, false);
      }
    }
  }
}

void CDamage::FailureRule() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mFailure.mReceived) return;
  mFailure.mReceived = 0;
  const int32_t car = mFailure.mData.mCar, kind = mFailure.mData.mKind;
  if (!IsCarIndex(car)) return;
  // Stored even when no remark follows, because OutOfRaceRule later chooses its phrase by this
  // kind.
  cars[car].failureKind = kind;
  const bool player = car == d.mPlayerCar;
  CommentaryRequest r = MakeRequest(kNoPhrase);
  // The player never takes part in the draw. For other cars one result in three replaces the
  // specific cause with the general phrase.
  if (!player && World::Random() % 3 == 0) {
    r.mPhraseId = kOtherMechanicalTrouble;
    d.NameCar(r, car);
  } else {
    switch (kind) {
      case ENGINE_FAILURE:
        DebugPrintf("Car %i failure: ENGINE_FAILURE ", car);
        r.mPhraseId = player ? kPlayerEngineFailure : kOtherEngineFailure;
        if (!player) d.NameCar(r, car);
        break;
      case PISTON_FAILURE:
        DebugPrintf("Car %i failure: PISTON_FAILURE ", car);
        r.mPhraseId = player ? kPlayerPistonFailure : kOtherMechanicalTrouble;
        if (!player) d.NameCar(r, car);
        break;
      case SUSPENSION_FAILURE:
        DebugPrintf("Car %i failure: SUSPENSION_FAILURE ", car);
        // CarUpdate sets the same bit when wheel damage adds up, so the player gets this phrase
        // from whichever comes first.
        if (player && !(cars[car].remarkBits & kSuspensionSaid)) {
          r.mPhraseId = kPlayerSuspension;
          cars[car].remarkBits |= kSuspensionSaid;
        } else {
          r.mPhraseId = kSuspensionGone;
          d.NameCar(r, car);
        }
        break;
      case GEARBOX_FAILURE:
        DebugPrintf("Car %i failure: GEARBOX_FAILURE ", car);
        break;
      case 4:
      case 5:
        break;
      case BRAKEDISC_FAILURE:
        DebugPrintf("Car %i failure: BRAKEDISC_FAILURE (wheels broken) ", car);
        r.mPhraseId = kBrakeDiscRemark;
        break;
      case ELECTRONICS_FAILURE:
        DebugPrintf("Car %i failure: ELECTRONICS_FAILURE ", car);
        break;
      case PUNCTURE_FAILURE:
        DebugPrintf("Car %i failure: PUNCTURE_FAILURE ", car);
        break;
      case BLOWOUT_FAILURE:
        DebugPrintf("Car %i failure: BLOWOUT_FAILURE ", car);
        break;
      default:
        DebugPrintf("Car %i failure: (unknown FAILURE type) ", car);
        break;
    }
  }
  // Kinds without a remark of their own leave kNoPhrase in the request, which is still sent.
  if (d.Running(car)) d.RequestPhrase(&r, 1);
}

void CDamage::CarUpdateRule() {
  if (!mCarUpdated.mAnyCar) return;
  for (int car = 0; car < kCarCount; ++car) {
    if (!mCarUpdated.mCars[car].mUpdated) continue;
    mCarUpdated.mCars[car].mUpdated = 0;
    CarUpdate(car);
  }
  mCarUpdated.mAnyCar = 0;
}

// Each early return narrows the work: the wheel count is kept for every updated car because
// DamageRule needs it, the rest is for running cars, and outside a race for the player alone.
void CDamage::CarUpdate(int32_t car) {
  CCommentaryUpdate& d = *mpDirector;
  CarState& c = cars[car];
  const CHandler_CAR_UPDATED::Car& rec = mCarUpdated.mCars[car];
  int32_t flagged = 0;
  for (const auto& w : rec.mWheels) flagged += w.mOnCar != 0 ? 1 : 0;
  c.wheelsFlagged = flagged;
  // With all wheels on again they count as intact, so a later loss can be announced anew. The
  // wings are not in this range and keep their state.
  if (flagged == kWheelsPerCar)
    for (int k = kFrontLeft; k <= kRearRight; ++k)
      if (c.componentState[k] == kBrokenAgain) c.componentState[k] = kIntact;
  if (!d.Running(car)) return;
  if (flyingLapQuiet > 0) {
    // Without this, a car that was off the track when the lap began could get a back-on-track
    // remark once the quiet ends.
    c.offTrackState = kOnTrack;
    return;
  }
  const bool player = car == d.mPlayerCar;
  if (d.mSessionType != kSessionRace && !player) return;
  const int32_t g = d.mGameplayMode;

  // kFuelHandled stops further reading of the fuel, so running dry is dealt with once until the
  // car's state is reset.
  if (c.fuel != kFuelHandled) {
    c.fuel = rec.mFuel;
    if (fuelDepletion && fuelArmed && c.fuel <= 0.0f) {
      for (int i = 0; i < 4; ++i) DebugPrintf("***driver %d out of fuel %f\n", car, static_cast<double>(c.fuel));
      if (!player && !QuickRace(g) && c.sector < kSectorCount &&
          (Relevant(car) || MateInModes(car, kModeTeamMateChallenge, kModeTeamMateChallenge)))
        Named(kOtherOutOfFuel, car, true, true);
      // Set whether or not a remark was made, so a car that becomes relevant later is not
      // announced late.
      c.fuel = kFuelHandled;
    }
  }

  int32_t offWheels = 0;
  float wear = 0.0f, damage = 0.0f;
  for (const auto& w : rec.mWheels) {
    if (w.mSurface > 1) ++offWheels;
    wear += w.mWear;
    damage += w.mDamage;
  }
  const bool inPitLane = World::CarInPitLane(car);
  // The damage is a sum over the wheels: 0.15 on each of four gives 0.6 and passes the 0.5 limit.
  // The bit is set even if the director was not ready, so the remark is not tried again.
  if (player && !inPitLane && damage > kSuspensionRemarkDamage && !(c.remarkBits & kSuspensionSaid) &&
      g != kModeChallenge) {
    const CommentaryRequest r = MakeRequest(kPlayerSuspension);
    d.RequestPhraseIfReady(&r, 1);
    c.remarkBits |= kSuspensionSaid;
  }

  const bool allOff = offWheels == kWheelsPerCar && !inPitLane;
  // The time has to be unbroken: one wheel back on the track, or entering the pit lane, returns it
  // to 0.
  c.offTrackTime = allOff ? c.offTrackTime + World::TimeStep() : 0.0f;
  if (c.offTrackState == kOnTrack) {
    // The state changes once per excursion, which limits it to one remark. The player gets none on
    // leaving the track, only on coming back.
    if (c.offTrackTime > kOffTrackSeconds) {
      if (!player) {
        OffTrackRemark(car);
        DebugPrintf("Off the track on GRAVEL\n");
      }
      c.offTrackState = kOffTrack;
    }
  } else if (!allOff) {
    if (player && !c.newDamage && d.CommentaryReady()) {
      // Gives the remark on counts 0, 4, 8 and so on. Returns with new damage or a busy director
      // are not counted.
      if (backOnTrackCount % 4 == 0) {
        const CommentaryRequest r = MakeRequest(kPlayerBackOnTrack);
        d.RequestPhraseIfReady(&r, 1);
      }
      ++backOnTrackCount;
    }
    c.offTrackState = kOnTrack;
  }

  // Wear is not judged in the pit lane, so the stage stays as it was.
  if (inPitLane) return;
  const bool remark = !QuickRace(g);
  // Stages follow one another: wear of 0.95 enters stage 1, 1.2 enters stage 2 and 1.5 stage 3.
  // The bits outlast ResetCar, which returns the stage to 0, so each remark comes at most once
  // until a full Reset.
  if (c.wearStage == 0 && wear > kWearFirst && wear < kWearSecond && !(c.remarkBits & kFirstWearSaid)) {
    c.wearStage = 1;
    c.remarkBits |= kFirstWearSaid;
    if (remark) {
      if (player) {
        const CommentaryRequest r = MakeRequest(kPlayerWearFirst);
        d.RequestPhrase(&r, 1);
      } else {
        CommentaryRequest r = MakeRequest(kOtherWearFirst);
        r.mDriver = d.StartSeat(car);
        d.RequestPhraseIfReady(&r, 1);
      }
    }
  } else if (c.wearStage == 1 && wear >= kWearSecond && wear < kWearWorn && !(c.remarkBits & kSecondWearSaid)) {
    c.wearStage = 2;
    c.remarkBits |= kSecondWearSaid;
    if (remark) {
      if (player) {
        const CommentaryRequest r = MakeRequest(kPlayerWearSecond);
        d.RequestPhrase(&r, 1);
      } else {
        CommentaryRequest r = MakeRequest(kOtherWearSecond);
        r.mDriver = d.StartSeat(car);
        d.RequestPhraseIfReady(&r, 1);
      }
    }
  } else if (c.wearStage == 2 && wear >= kWearWorn) {
    c.wearStage = 3;
  }
}

void CDamage::OffTrackRemark(int32_t car) {
  CCommentaryUpdate& d = *mpDirector;
  // The car last in contact with the player is left out until a collision with another one
  // replaces it.
  if (!d.Running(car) || car == lastCollisionCar) return;
  int32_t phrase = kOffTrackGravel;
  // An even draw keeps the gravel phrase wherever the car is. An odd one goes by place: up to 125
  // m ahead of the player, then rival, same sector or team mate, otherwise kNoPhrase.
  if (World::Random() % 2 == 1) {
    const float gap = World::GapBetweenCars(d.mPlayerCar, car);
    DebugPrintf("Gap = %f\n", static_cast<double>(gap));
    if (gap >= 0.0f && gap <= kNearAhead)
      phrase = kOffTrackAhead;
    else if (Relevant(car) || MateInModes(car, kModeTeamMateChallenge, kModeDomination))
      phrase = kOffTrackRelevant;
    else
      phrase = kNoPhrase;
  }
  Named(phrase, car, true, true);
}

void CDamage::RetirementRule() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mRetired.mReceived) return;
  mRetired.mReceived = 0;
  DebugPrintf("Car has RETIRED..........!!!!!!!!!!!!!\n");
  const int32_t car = mRetired.mData.mCar;
  if (!IsCarIndex(car) || car == d.mPlayerCar) return;
  // Leaves the car's running flag alone; OutOfRaceRule and EventRule are the ones that clear it.
  if ((Relevant(car) || MateInModes(car, kModeTeamMateChallenge, kModeTeamDual)) && cars[car].sector < kSectorCount)
    Named(kOtherRetired, car, false, true);
}

void CDamage::OutOfRaceRule() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mOutOfRace.mReceived) return;
  mOutOfRace.mReceived = 0;
  DebugPrintf("Car is OUT OF RACE...........!!!!!!!!!!!!!\n");
  const int32_t car = mOutOfRace.mData.mCar;
  // The running flag also prevents repeats: it is cleared below, so a second message for the car
  // ends here.
  if (!IsCarIndex(car) || !d.Running(car)) return;
  const bool player = car == d.mPlayerCar;
  int32_t phrase = kNoPhrase;
  switch (cars[car].failureKind) {
    case ENGINE_FAILURE:
    case PISTON_FAILURE:
      phrase = player ? kPlayerOutEngine : kOtherOutEngine;
      break;
    case SUSPENSION_FAILURE:
      phrase = player ? kPlayerOutSuspension : kOtherOutSuspension;
      break;
    case 5:
    case ELECTRONICS_FAILURE:
    case BLOWOUT_FAILURE:
      phrase = player ? kPlayerOutSuspension : kNoPhrase;
      break;
    default:
      break;
  }
  // Comes before the mode test, so last man standing drops the remark but still records the car as
  // out.
  d.mCarRunning[car] = 0;
  if (d.mGameplayMode == kModeLastManStanding) return;
  CommentaryRequest r = MakeRequest(phrase);
  if (!player) d.NameCar(r, car);
  d.RequestPhrase(&r, 1);
}

void CDamage::EventRule() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mEvent.mReceived) return;
  mEvent.mReceived = 0;
  const int32_t code = mEvent.mData.mCode, car = mEvent.mData.mCar;
  if (!IsCarIndex(car) || !d.Running(car)) return;
  const bool player = car == d.mPlayerCar;
  const int32_t g = d.mGameplayMode;
  switch (code) {
    case kEventStranded:
      if (g == kModeTeamMateChallenge || g == kModeTeamDual || player || cars[car].sector >= kSectorCount) break;
      // Tested before relevance, so a rival stranded 80 m ahead gets the phrase for a car ahead.
      if (Ahead(d.mPlayerCar, car))
        Named(kStrandedAhead, car, true, true);
      else if (Relevant(car) || MateInModes(car, kModeTeamMateChallenge, kModeTeamDual))
        Named(kStrandedRelevant, car, true, true);
      break;
    case kEventSpin:
      // Further spins within 15 seconds of game time pass without a remark.
      if (player && remark30Cooldown <= 0.0f) {
        const CommentaryRequest r = MakeRequest(kPlayerSpun);
        d.RequestPhrase(&r, 0);
        remark30Cooldown = kSpinCooldown;
      }
      break;
    case kEventEngineBlown:
      if (g == kModeTeamMateChallenge) break;
      if (player && g != kModeLastManStanding) {
        // No phrase here for the player. Update runs OutOfRaceRule first, so if both messages
        // arrive together its remark is made before this flag is cleared.
        d.mCarRunning[car] = 0;
      } else if (cars[car].sector < kSectorCount) {
        Named(kOtherOutEngine, car, true, true);
        DebugPrintf("EVENT : Engine Blown ON Circuit\n");
        d.mCarRunning[car] = 0;
      }
      break;
    case kEventStrandedOnCircuit:
      DebugPrintf("EVENT : Car Stranded ON Circuit\n");
      break;
    case kEventBlackFlag:
    case kEventDisqualified:
      if (!player) break;
      {
        const CommentaryRequest r = MakeRequest(code == kEventBlackFlag ? kPlayerBlackFlag : kPlayerDisqualified);
        d.RequestPhrase(&r, 1);
      }
      // Later events for the player now stop at the running test, so a disqualification after a
      // black flag brings no second remark.
      d.mCarRunning[car] = 0;
      playerOffenceSaid = 1;
      break;
    case kEventDangerousCar:
      if (g == kModeChallenge || player) break;
      Named(kOtherMechanicalTrouble, car, false, false);
      DebugPrintf("EVENT : Dangerous Mechanical Problems\n");
      break;
    default:
      break;
  }
}

}  // namespace GameUpdateCommentary
