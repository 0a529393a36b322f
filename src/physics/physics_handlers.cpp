/*
 * Turns each message into stored state: check the car index where the record carries one, copy the
 * fields, then usually raise a per-car pending word, a handler-wide one, or both. Where a slot is
 * reused before it is read, the newer message generally replaces the older, though grip factors
 * merge and key presses accumulate. Reset mostly drops what is waiting, but for car types and
 * positions it queues default values instead. The pose and track grip handlers write through
 * pointers set from outside and ignore messages while those are null.
 */
#include "physics/physics_handlers.h"

#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "input/local_input_record.h"
#include "physics/collision_messages.h"

u32 gTrackGripBlock[7] = {};
bool (*TyreChangeDelayHandler::sInTyreChoicePhase)() = nullptr;
// While this is null, new-wheel requests still mark the car's pose active but no entry gets
// filled.
PhysicsAnimHandler::PoseBlender PhysicsAnimHandler::sBlendPose = nullptr;

void AICarMoveHandler::Handle(void* record) {
  const AICarMoveRecord r = ReadRecord<AICarMoveRecord>(record);
  if (!record || !ValidCar(r.mCar)) return;
  Entry& e = mEntries[r.mCar];
  // The two-element arrays lie in the ground plane: element 0 is X and element 1 is Z, so no
  // height arrives with this message.
  e.mPositionX = r.mPosition[0];
  e.mPositionZ = r.mPosition[1];
  e.mHeadingX = r.mHeading[0];
  e.mHeadingZ = r.mHeading[1];
  e.mVelocityX = r.mVelocity[0];
  e.mVelocityZ = r.mVelocity[1];
  e.mVelocityChangeX = r.mVelocityChange[0];
  e.mVelocityChangeZ = r.mVelocityChange[1];
  e.mSteering = r.mSteering;
  e.mYaw = r.mYaw;
  e.mEngineRpm = r.mEngineRpm;
  e.mGear = r.mGear;
  e.mThrottle = r.mThrottle;
  e.mPitLimiter = r.mPitLimiter;
  e.mRearLight = r.mRearLight;
  e.mWetTyres = r.mWetTyres;
  e.mPending = 1;
}
void AICarMoveHandler::Reset() {
  // Only the flag is lowered and the old values stay, so an entry means something only while
  // mPending is set.
  for (Entry& e : mEntries) e.mPending = 0;
}

void PhysicsCarInputHandler::Handle(void* record) {
  if (!record) return;
  const ProcessedInputRecord r = ReadRecord<ProcessedInputRecord>(record);
  // Player 1 uses slot 0; a player number of 0 becomes -1 and is rejected below.
  const s32 i = r.mPlayer - 1;
  if (!ValidCar(i)) return;
  mThrottle[i] = r.mThrottle;
  mBrake[i] = r.mBrake;
  mSteering[i] = r.mSteering;
  mGearRequest[i] = r.mGearRequest;
}
void PhysicsCarInputHandler::Reset() {
  // There is no pending word here: the inputs are levels that hold until the next record, so they
  // must be zeroed or a car would keep its last throttle.
  for (int i = 0; i < kCarCount; ++i) mThrottle[i] = mBrake[i] = mSteering[i] = 0.0f, mGearRequest[i] = 0;
}

void PhysicsLocalInputHandler::Handle(void* record) {
  const auto* r = static_cast<const LocalInputRecord*>(record);
  const u32 now[3] = {r->mPress11 != 0, r->mPress12 != 0, r->mPress13 != 0};
  for (int i = 0; i < 3; ++i) {
    // Only the change from up to down counts: held states 0, 1, 1 raise the word once, on the
    // second record. Handle never lowers it, so a press released before the next physics update is
    // still seen.
    if (now[i] && !mPrevious[i]) mNewlyPressed[i] = 1;
    mPrevious[i] = now[i];
  }
  const u32 combined = r->mValue10 != 0.0f && r->mAxis1 > 0.5f;
  if (combined && !mPreviousCombined) mNewlyPressed[3] = 1;
  mPreviousCombined = combined;
  mPending = 1;
}
void PhysicsLocalInputHandler::Reset() {
  mPending = 0;
  // With the previous states cleared, a control still held across a reset counts as a new press on
  // the next record.
  for (u32& p : mPrevious) p = 0;
  mPreviousCombined = 0;
}

void PhysicsCarTypeHandler::Handle(void* record) {
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mType[r.mCar] = r.mValue;
  mAny = 1;
}
void PhysicsCarTypeHandler::Reset() {
  // Raised, not lowered, so that the zeroed types are themselves picked up as a change.
  mAny = 1;
  for (s32& t : mType) t = 0;
}

void PhysicsCarSetupHandler::Handle(void* record) {
  const CarSetupBlock setup = ReadRecord<CarSetupBlock>(record);
  if (!ValidCar(setup.PlayerSlot)) return;
  mSetup[setup.PlayerSlot] = setup;
  mPending[setup.PlayerSlot] = 1;
  mAny = 1;
}
void PhysicsCarSetupHandler::Reset() {
  mAny = 0;
  for (int i = 0; i < kPlayerCount; ++i) mPending[i] = 0;
}

// Shared by the position and teleport records, which both hold their matrix in mRows. The size
// check stops the build if the two layouts drift apart.
template <typename Record>
static Mat4 RecordPlacement(const Record& r) {
  static_assert(sizeof(Mat4) == sizeof r.mRows);
  Mat4 m;
  std::memcpy(&m, r.mRows, sizeof m);
  return m;
}

void PhysicsCarPositionHandler::Handle(void* record) {
  if (!record) return;
  const CarPlacementRecord r = ReadRecord<CarPlacementRecord>(record);
  const s32 car = r.mCar;
  if (!ValidCar(car)) return;
  mPlacement[car] = RecordPlacement(r);
  mPending[car] = 1;
  mAny = 1;
}
void PhysicsCarPositionHandler::Reset() {
  mAny = 1;
  for (int i = 0; i < kCarCount; ++i) {
    mPlacement[i] = Identity4();
    // Every car is marked pending so that the identity placement gets applied, replacing wherever
    // the car stood before.
    mPending[i] = 1;
  }
}

void PhysicsCarActiveHandler::Handle(void* record) {
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mActive[r.mCar] = r.mValue != 0;
  // Needed beside mActive because 0 is a real value: without it, "switch this car off" would look
  // the same as no message.
  mPending[r.mCar] = 1;
  mAny = 1;
}
void PhysicsCarActiveHandler::Reset() {
  mAny = 0;
  for (int i = 0; i < kCarCount; ++i) mActive[i] = mPending[i] = 0;
}

void PhysicsCarTransitionHandler::Handle(void* record) {
  const CarTypeTransitionRecord r = ReadRecord<CarTypeTransitionRecord>(record);
  mAny = 1;
  if (!ValidCar(r.mCar)) return;
  // Only these two changes are recorded. Others, such as 0 to 1 or -1 to 2, leave the stored word
  // as it was.
  if (r.mBefore == -1 && r.mAfter == 1) mTransition[r.mCar] = 1;
  if (r.mBefore == 1 && r.mAfter == -1) mTransition[r.mCar] = -1;
}
void PhysicsCarTransitionHandler::Reset() {
  mAny = 0;
  for (s32& t : mTransition) t = 0;
}

void PhysicsGripFudgeHandler::Handle(void* record) {
  GripFudgeRecord r;
  std::memcpy(&r, record, sizeof r);
  if (!ValidCar(r.mCarIndex)) return;
  Entry& e = mEntries[r.mCarIndex];
  // The first value decides for the group of three: if it is zero none are copied, otherwise all
  // three are, zeros included. The fourth is tested by itself.
  if (r.mFurther[0] != 0.0f)
    for (int i = 0; i < 3; ++i) e.mFurther[i] = r.mFurther[i];
  if (r.mFurther[3] != 0.0f) e.mFurther[3] = r.mFurther[3];
  if (r.mLimit != 0.0f) e.mLimit = r.mLimit;
  // The front-left factor decides for all four wheels in the same way.
  if (r.mWheel[0] != 0.0f)
    for (int i = 0; i < 4; ++i) e.mWheel[i] = r.mWheel[i];
  e.mPending = 1;
  mAny = 1;
}
void PhysicsGripFudgeHandler::Reset() {
  mAny = 0;
  // Handle skips a zero fourth factor, so a value left here would outlive the reset; the other
  // factors are kept.
  for (Entry& e : mEntries) e.mPending = 0, e.mFurther[3] = 0.0f;
}

void PhysicsCarDistancesHandler::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  // One record covers every car, so there is no index to check and mAny alone marks it as new.
  for (int i = 0; i < kCarCount; ++i) {
    mDistance[i] = r.mTrackDistance[i];
    mHeight[i] = r.mHeight[i];
    mLateral[i] = r.mLateral[i];
    mBridgeLevel[i] = r.mBridgeLevel[i];
  }
  mTrackLength = r.mTrackLength;
  mAny = 1;
}
void PhysicsCarDistancesHandler::Reset() { mAny = 0; }

void PhysicsCarFailureHandler::Handle(void* record) {
  const CarFailureRecord r = ReadCarFailure(record);
  if (!ValidCar(r.mCar)) return;
  // Each car has one slot, so a second failure arriving before the first is applied takes its
  // place.
  Entry& e = mEntries[r.mCar];
  e.mKind = r.mKind;
  e.mWheel = r.mDetail;
  e.mGear = r.mGear;
  e.mRepair = static_cast<u32>(r.mRepaired);
  e.mPending = 1;
  mAny = 1;
}
void PhysicsCarFailureHandler::Reset() {
  mAny = 0;
  for (Entry& e : mEntries) e.mPending = 0;
}

void PhysicsCarTeleportHandler::Handle(void* record) {
  if (!record) return;
  const CarTeleportRecord r = ReadRecord<CarTeleportRecord>(record);
  const s32 car = r.mCar;
  if (!ValidCar(car)) return;
  mPlacement[car] = RecordPlacement(r);
  static_assert(sizeof(Vec4) == sizeof r.mVelocity);
  std::memcpy(&mVelocity[car], r.mVelocity, sizeof(Vec4));
  // One word covers both placement and velocity, so the two are taken as a pair.
  mPending[car] = 1;
  mAny = 1;
}
void PhysicsCarTeleportHandler::Reset() {
  mAny = 0;
  for (u32& p : mPending) p = 0;
}

// Six message types share this body. The record gives only the car, and the derived type that
// receives it gives the meaning.
void PhysicsCarFlagHandler::Handle(void* record) {
  if (!record) return;
  const s32 car = ReadRecord<CarNumberRecord>(record).mCar;
  if (!ValidCar(car)) return;
  mPending[car] = 1;
  mAny = 1;
}
void PhysicsCarFlagHandler::Reset() {
  mAny = 0;
  for (u32& p : mPending) p = 0;
}

void PhysicsCreateTyreSmokeHandler::Handle(void* record) {
  const TyreSmokeRecord r = ReadRecord<TyreSmokeRecord>(record);
  if (!ValidCar(r.mCar)) return;
  // A byte of 25 becomes 2.5, and the largest, 255, becomes 25.5.
  for (int i = 0; i < 4; ++i) mAmount[r.mCar][i] = r.mAmount[i] ? static_cast<f32>(r.mAmount[i]) * 0.1f : 0.0f;
  mPending[r.mCar] = 1;
}
void PhysicsCreateTyreSmokeHandler::Reset() {
  std::memset(mPending, 0, sizeof mPending);
  std::memset(mAmount, 0, sizeof mAmount);
}

void PhysicsPittingHandler::Handle(void* record) {
  const CarStoppedInPitRecord r = ReadRecord<CarStoppedInPitRecord>(record);
  if (r.mWhere == kCarStoppedInPitBox || !ValidCar(r.mCar)) return;
  // There is a single slot, not one per car, and the index counts only while mPending is set.
  mCarIndex = r.mCar;
  mPending = 1;
}

void PhysicsRefuelHandler::Handle(void* record) {
  const CarRefuelRecord r = ReadRecord<CarRefuelRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mCarIndex = r.mCar;
  mAmount = r.mFuel;
  mPending = 1;
}

void MarkerBoardHandler::Handle(void* record) {
  mObjectIndex = ReadRecord<MarkerBoardHitRecord>(record).mObjectIndex;
  mPending = 1;
}

void PhysicsAnimHandler::Handle(void* record) {
  if (!mpPoses || !record) return;
  const BridgeAnimationRequest r = ReadRecord<BridgeAnimationRequest>(record);
  const s32 car = PoseCarOf(r);
  if (PosePartKindOf(r) != kPosePartNewWheel || r.mActive == 0 || !ValidCar(car)) return;
  CarPoseRecord& pose = mpPoses[car];
  // Set before the part index is looked at, so a request for part 5 activates the car's pose
  // without filling an entry.
  pose.mActive = 1;
  // Only the first two entries carry poses; the car record has two links for them.
  const s32 entry = PosePartIndexOf(r);
  // The range test must come first because it guards the array access. If the blender returns
  // false the flag keeps its earlier value, so an entry that was already active stays active.
  if (entry >= 0 && entry < 2 && sBlendPose && sBlendPose(r, entry, pose.mEntries[entry])) pose.mEntryActive[entry] = 1;
}
void PhysicsAnimHandler::Reset() {
  if (!mpPoses) return;
  for (int i = 0; i < kCarCount; ++i) {
    mpPoses[i].mActive = 0;
    for (u32& f : mpPoses[i].mEntryActive) f = 0;
  }
}

void PhysicsTrackGripHandler::Handle(void* record) {
  if (mpBlock) std::memcpy(mpBlock, record, 7 * sizeof(u32));
}

// Builds a 128-byte setup whose first two words are 0 and the tyre set, with the rest taken from
// the registered setup or, failing that, mLocal. It goes out on the message that
// PhysicsCarSetupHandler reads.
void TyreChangeDelayHandler::Send(s32 tyreSet) {
  u8* setup = static_cast<u8*>(gpDataLog->Get("DEFAULT_CAR_SETUP"));
  u8 copy[128];
  std::memcpy(copy, setup ? setup : mLocal, sizeof copy);
  const s32 words[2] = {0, tyreSet};
  std::memcpy(copy, words, sizeof words);
  // Only the fallback remembers the change; a registered setup is left untouched.
  if (!setup) std::memcpy(mLocal, copy, sizeof mLocal);
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_SETUP, copy);
}

void TyreChangeDelayHandler::Handle(void* record) {
  const TyreChangeDelayRecord r = ReadRecord<TyreChangeDelayRecord>(record);
  // During this phase the release value is ignored and the set is sent at once.
  if (sInTyreChoicePhase && sInTyreChoicePhase()) {
    mTyreSet = r.mTyreSet;
    Send(r.mTyreSet);
    return;
  }
  // Release 0 stores a set and release 1 sends the stored one, ignoring the set in its own record:
  // {3, 0} then {5, 1} sends 3. Other release values do nothing.
  if (r.mRelease == 0)
    mTyreSet = r.mTyreSet;
  else if (r.mRelease == 1)
    Send(mTyreSet);
}
