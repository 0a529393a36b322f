#include "physics/physics_game.h"

#include "physics/physics_module.h"
#include "physics/setup_application.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bridge/bridge_world.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"

CHeap PhysicsHeap(4);
PhysicsRandom gPhysicsRandom;
f32 PhysicsGame::CircuitWetness = 0.0f;
PhysicsGame* gpPhysicsGame = nullptr;

PhysicsGameQueries gProgramPhysicsQueries;

void PhysicsGameConstruct() { ConstructInStaticStorage(gpPhysicsGame); }

namespace {

// The slot a car without one maps to (a car of type 0, or a car left over when the slots ran out).
constexpr s32 kLastSlot = kCarCount - 1;
constexpr const char* kFileNames[4] = {"physics/CarSetup.dat", "physics/CollDet.rch", "physics/CollEdj.edj",
                                       "physics/CarSetupParams.bin"};
// Open order: CarSetup.dat, CollEdj.edj, CollDet.rch, CarSetupParams.bin.
constexpr int kOpenOrder[4] = {0, 2, 1, 3};
constexpr u32 kOpenFlags = 6;

// Takes a per-car message record's pending cars in car order (each flag cleared before take(car)
// runs), then clears its any flag; nothing while the any flag is clear.
template <class Record, class Take>
void TakePendingCars(Record& record, Take take) {
  if (!record.mAny) return;
  for (s32 car = 0; car < kCarCount; ++car) {
    if (!record.mPending[car]) continue;
    record.mPending[car] = 0;
    take(car);
  }
  record.mAny = 0;
}

// Runs step on the body as the kind of car it is, a player car or a computer car (neither: nothing).
template <class Step>
void AsEitherCar(PhysicsObject* body, Step step) {
  if (auto* c = PhysicsObjectAs<PhysicsCar>(body))
    step(*c);
  else if (auto* a = PhysicsObjectAs<PhysicsAICar>(body))
    step(*a);
}

// Debris box half sizes per piece: four wheels, the front wing (piece 3 is the front wing), the
// rear wing and the nose. Only their order matters to the rules (piece 3 the front wing).
const Vec4 kDebrisBox[kDebrisPieces] = {{0.15f, 0.33f, 0.33f}, {0.15f, 0.33f, 0.33f}, {0.15f, 0.33f, 0.33f},
                                        {0.75f, 0.05f, 0.25f}, {0.15f, 0.33f, 0.33f}, {0.45f, 0.2f, 0.15f},
                                        {0.2f, 0.15f, 0.5f}};

// Turns a row-axis placement so that its forward (z) row points along the horizontal heading,
// keeping the length of the current horizontal forward axis, then rebuilds it orthonormal with two
// cross products (world up kept as the reference).
Mat4 TurnToHeading(const Mat4& m, f32 hx, f32 hz) {
  Mat4 out = m;
  f32 len = std::sqrt(m.r[2].x * m.r[2].x + m.r[2].z * m.r[2].z);
  if (len <= 0.0f) len = 1.0f;
  Vec4 forward = Normalised(V4(hx * len, m.r[2].y, hz * len));
  Vec4 up = m.r[1];
  Vec4 x = Normalised(Cross(up, forward));
  Vec4 y = Cross(forward, x);
  out.r[0] = x;
  out.r[1] = y;
  out.r[2] = forward;
  return out;
}

// Rotates v about the unit axis by the angle (Rodrigues).
Vec4 RotateAbout(const Vec4& v, const Vec4& axis, f32 angle) {
  f32 c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

void EnableAllBoxes(PhysicsChassis& ch) {
  for (u32 k = 1; k < ch.mBoxTree.mBoxCount; ++k) ch.mBoxTree.mpBoxes[k].mEnabled = 1;
}

void CopyVec(f32 out[4], const Vec4& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
}

}  // namespace

f32 PhysicsRandom::Uniform(f32 a, f32 b) {
  mSeed = mSeed * 0x10DCDu + 0x29u;
  f32 x = static_cast<f32>(mSeed & 0xFFFFu);
  return a + x / 65535.0f * (b - a);
}

f32 ShakeGenerator::Advance(f32 now, f32 speed, PhysicsRandom& random) {
  if (mState == 0) {
    mOutput = 0.0f;
    if (speed >= 10.0f) {
      mStart = now + random.Uniform(0.01f, 0.2f);
      mDuration = random.Uniform(0.01f, 0.4f);
      mAmplitude = random.Uniform(0.001f, 0.02f);
      if (random.mSeed & 1u) mAmplitude = -mAmplitude;
      mState = 2;
    }
    return mOutput;
  }
  f32 t = now - mStart;
  if (t > mDuration) {
    mState = 0;
    mOutput = 0.0f;
  } else if (t >= 0.0f) {
    mOutput = std::sin(2.0f * 3.14159265f * t / mDuration) * (1.0f - t / mDuration) * mAmplitude;
  }
  return mOutput;
}

PhysicsGame::PhysicsGame() {
  mAnim.mpPoses = mPoses;
  mTrackGrip.mpBlock = gTrackGripBlock;
  // The chaining order (and the unchaining order).
  const Chained chain[kPhysicsHandlerCount] = {
      {AI_CAR_MOVE, &mAICarMove},
      {AI_CAR_LOST_CONTROL, &mAICarLostControl},
      {ANIMATION_UPDATE, &mAnim},
      {CAR_FAILURE, &mCarFailure},
      {CAR_OUT_OF_RACE, &mCarOutOfRace},
      {CAR_STOPPED_IN_PIT, &mPitting},
      {CAR_TELEPORT, &mCarTeleport},
      {CAR_TRACK_DISTANCES, &mCarDistances},
      {CAR_TYPE_TRANSITION, &mCarTransition},
      {CREATE_TYRE_SMOKE, &mTyreSmoke},
      {GAME_STATE_CAR_ACTIVE, &mCarActive},
      {GAME_STATE_CAR_POSITION, &mCarPosition},
      {GAME_STATE_CAR_SETUP, &mCarSetup},
      {GAME_STATE_CAR_TYPE, &mCarType},
      {LOCAL_INPUT_DATA_UPDATED, &mLocalInput},
      {MARKER_BOARD_HIT, &mMarkerBoard},
      {NOSE_FIXED, &mNoseFix},
      {PLAYER_CAR_ENTERED_PITLANE, &mCarIn},
      {PLAYER_GRIP_FUDGE, &mGripFudge},
      {PLAYER_INPUT_PROCESSED, &mCarInput},
      {START_OF_SESSION, &mSessionStarted},
      {REFUEL_CAR, &mRefuel},
      {TRACK_GRIP_UPDATED, &mTrackGrip},
      {DYNAMIC_WEATHER_UPDATED, &mWeather},
      {LOSE_FRONT_WING, &mLoseFrontWing},
      {NOSE_ON, &mNoseOn},
      {NOSE_OFF, &mNoseOff},
      {DELAY_TYRE_CHANGE, &mTyreChangeDelay},
  };
  for (int i = 0; i < kPhysicsHandlerCount; ++i) mChain[i] = chain[i];
  // A weather record that has not arrived yet reads as dry.
  mWeather.mRecord.mCurve6 = 1.0f;
  for (int i = 0; i < kCarCount; ++i) mCarToSlot[i] = mSlotToCar[i] = -1;
  gpDataLog->Register("CircuitWetness", &CircuitWetness, DataLogType::Float);
}

PhysicsGame::~PhysicsGame() {
  // The world is left alone: at program exit it may already be gone, and Clean has emptied it.
  if (mChained)
    for (const Chained& c : mChain) gpMessageChains->UnchainHandler(c.mId, c.mpHandler);
}

void PhysicsGame::SetGround(const GroundQuery* ground) {
  mpGround = ground;
  if (mpWorld) mpWorld->SetGround(ground);
}

void PhysicsGame::Init(const CarBaseSetup* setupSource) {
  PhysicsHeap.Open(kPhysicsHeapSize, "PhysicsHeap");
  RegisterHeap(&PhysicsHeap);
  for (const Chained& c : mChain) gpMessageChains->ChainHandler(c.mId, c.mpHandler);
  mChained = true;
  if (!mpWorld) mpWorld = PhysicsWorld::GetInstance();
  mpGroundGrid = mpEdgeGrid = mpSetupParams = nullptr;
  mFirstFrameDone = mCarSetupsReady = 0;
  mpWorld->mSettings.mDamage = SettingU8("Damage");
  mpWorld->mSettings.mDrivingModel = SettingS32("DrivingModel");
  mpWorld->Init();
  mpWorld->SetGround(mpGround);
  for (int i : kOpenOrder) mResources[i].Open(kFileNames[i], "PhysicsGame", nullptr, kOpenFlags);
  CarBaseSetup setup = DefaultCarBaseSetup();
  if (setupSource)
    setup = *setupSource;
  else if (mResources[0].mpData) {
    std::string error;
    if (!ReadCarBaseSetup(mResources[0].mpData, static_cast<size_t>(mResources[0].GetSize()), &setup, &error))
      DebugPrintf("PhysicsGame: %s; the sample base setup is used\n", error.c_str());
  }
  const u8 damage = mpWorld->mSettings.mDamage;
  for (int i = 0; i < kPlayerCount; ++i) {
    PlayerCarSlot& p = mPlayers[i];
    p.mCar.TakeBaseSetup(setup);
    p.mCar.Init(damage);
    p.mCar.mCarIndex = i;
  }
  for (int i = 0; i < kCarCount; ++i) {
    mAICars[i].mCar.Init(setup);
    mAICars[i].mCar.mCarIndex = i;
    mAICars[i].mCar.mDamage = damage != 0 ? 1 : 0;
  }
  Reinit();
}

void PhysicsGame::Reinit() {
  if (!mpWorld) mpWorld = PhysicsWorld::GetInstance();
  mpWorld->Reset();
  if (mQueries.mResetPlacedObjects) mQueries.mResetPlacedObjects();
  for (int i = 0; i < kCarCount; ++i) {
    mSlotToCar[i] = -1;
    mCarToSlot[i] = kLastSlot;
    mSlotType[i] = 0;
    mCleared[i] = 0;
  }
  for (PlayerCarSlot& p : mPlayers) {
    p.mAIDriven = 0;
    p.mCar.mMovedByAI = 0;
  }
  for (PlayerCarSlot& p : mPlayers)
    if (!p.mCar.mInWorld && p.mRegister) {
      mpWorld->AddObject(&p.mCar);
      p.mRegister = 0;
    }
  for (auto& car : mTyreDirt)
    for (TyreDirt& t : car) t = TyreDirt{};
  for (auto& car : mDebris)
    for (DebrisPiece& d : car) {
      d.mBody.SetBox(10.0f, kDebrisBox[&d - car]);
      Mat4 identity = Identity4();
      Vec4 zero{};
      const RigidBodyType type = RigidBodyType::kDebris;
      d.mBody.SetState(&type, &identity, &zero, &zero);
      d.mGone = 0;
      d.mAge = 0.0f;
    }
  for (PlayerCarSlot& p : mPlayers) {
    p.mCar.Reset();
    EnableAllBoxes(p.mCar.mChassis);
    p.mFailure = 0.0f;
    p.mSessionStarted = 0;
    for (u32& t : p.mTyreFlag) t = 0;
  }
  for (AICarSlot& a : mAICars) {
    a.mCar.Reset();
    for (u32& attached : a.mPartAttached) attached = 1;
    for (CarPart& part : a.mCar.mChassis.mParts) ClearDamage(part);
    EnableAllBoxes(a.mCar.mChassis);
    a.mFailure = 0.0f;
    a.mAIDriven = 1;
    a.mAIMoveApplied = 0;
  }
  mMarkerBoardObject = -1;
  mMarkerBoardAge = 0.0f;
  mTrackLength = 0.0f;
  for (auto& f : mDebrisFlags) {
    std::memset(f, 0, sizeof f);
    f[11] = 1;
  }
  mWet = SettingU8("WeatherState") != 0;
  mMarkerBoardHit = -1;
  mLapDistance = 0.0f;
  // Every mailbox but lose-front-wing, track grip, weather and tyre-change delay.
  mCarInput.Reset();
  mCarType.Reset();
  mCarSetup.Reset();
  mCarPosition.Reset();
  mCarActive.Reset();
  mGripFudge.Reset();
  mLocalInput.Reset();
  mCarDistances.Reset();
  mCarTransition.Reset();
  mCarFailure.Reset();
  mAnim.Reset();
  mCarTeleport.Reset();
  mPitting.Reset();
  mRefuel.Reset();
  mAICarMove.Reset();
  mNoseFix.Reset();
  mSessionStarted.Reset();
  mCarOutOfRace.Reset();
  mTyreSmoke.Reset();
  mMarkerBoard.Reset();
  mCarIn.Reset();
  mAICarLostControl.Reset();
  mNoseOn.Reset();
  mNoseOff.Reset();
  CircuitWetness = 0.0f;
  mFirstFrameDone = 0;
}

void PhysicsGame::Clean() {
  if (mChained)
    for (const Chained& c : mChain) gpMessageChains->UnchainHandler(c.mId, c.mpHandler);
  mChained = false;
  for (cRESOURCE& r : mResources)
    if (r.mpData) r.Close();
  if (mpWorld) mpWorld->Clear();
  for (PlayerCarSlot& p : mPlayers) p.mCar.mInWorld = 0;
  mpGroundGrid = mpEdgeGrid = mpSetupParams = nullptr;
  // The world forgets the circuit with the images, which the resource layer has just released.
  if (mpGround == &mCollision.mGround) SetGround(nullptr);
  mCollision.Clear();
  mSetupParams = CarSetupParams{};
  mCarSetupsReady = 0;
  UnregisterHeap(&PhysicsHeap);
  PhysicsHeap.Close();
}

PhysicsObject* PhysicsGame::BodyOfCar(s32 car) {
  if (!ValidCar(car)) return nullptr;
  s32 slot = mCarToSlot[car];
  if (!ValidCar(slot) || mSlotToCar[slot] != car) return nullptr;
  if (mSlotType[slot] > 0 && slot < kPlayerCount) return &mPlayers[slot].mCar;
  if (mSlotType[slot] == -1) return &mAICars[slot].mCar;
  return nullptr;
}

bool PhysicsGame::ParseDataFiles() {
  // Ground grid, edges, setup parameters, in that order; a piece already parsed is skipped by its
  // flag. A malformed file is refused for the race (the collision layer's flag is set all the same)
  // so that the race goes on with the flat ground rather than retrying forever. The resource layer
  // loads at Open, so a file without data at the first frame was not found (the resource layer has
  // reported it): its step goes on with no data instead of holding the race forever.
  bool complete = true;
  cRESOURCE& ground = mResources[1];
  if (!mCollision.mGroundParsed) {
    if (ground.mpData) {
      if (mCollision.ParseGroundGrid(ground.mpData, ground.GetSize())) mpGroundGrid = ground.mpData;
    }
  }
  cRESOURCE& edges = mResources[2];
  if (!mCollision.mEdgesParsed) {
    if (edges.mpData) {
      if (mCollision.ParseEdges(edges.mpData, edges.GetSize())) mpEdgeGrid = edges.mpData;
    }
  }
  cRESOURCE& params = mResources[3];
  if (!mCarSetupsReady) {
    if (params.mpData) {
      std::string error;
      if (mSetupParams.ParseAndRelocate(static_cast<u8*>(params.mpData), static_cast<size_t>(params.GetSize()), &error))
        mpSetupParams = params.mpData;
      else
        DebugPrintf("PhysicsGame: %s\n", error.c_str());
      // Every AI car's engine starts from the first engine block; with no usable block the
      // engines keep the base setup's.
      if (const SetupParamsEngineBlock* block = mSetupParams.Valid() ? mSetupParams.EngineBlock(0) : nullptr)
        for (AICarSlot& a : mAICars) InitEngineFromBlock(a.mCar.mEngine, *block);
    }
    mCarSetupsReady = 1;
  }
  if (mCollision.mGroundParsed || mCollision.mEdgesParsed) {
    mCollision.Install(*mpWorld, SettingS32("SessionType"), SettingS32("RoundNumber"));
    mCollision.mPasses.SetMarkerBoards(&mQueries.mMarkerBoards);
    if (mCollision.mGroundGrid.Valid()) SetGround(&mCollision.mGround);
  }
  return complete;
}

void PhysicsGame::Update() {
  mWet = SettingU8("WeatherState") != 0;
  CircuitWetness = 1.0f - mWeather.DryLevel();
  PhysicsSettings& s = mpWorld->mSettings;
  s.mDamage = SettingU8("Damage");
  s.mDrivingModel = SettingS32("DrivingModel");
  s.mTyreWear = SettingU8("TyreWear");
  s.mFuelDepletion = SettingU8("FuelDepletion");
  s.mCircuitWetness = CircuitWetness;
  s.mGameplayMode = mQueries.mGetGameplayMode ? mQueries.mGetGameplayMode() : 0;
  s.mSessionKind = SettingS32("SessionType");
  std::memcpy(&s.mTrackGripLevel, &gTrackGripBlock[2], sizeof(f32));
  s.mTrackGripMultiply = gTrackGripBlock[6];

  ProcessMailboxes();
  if (!mFirstFrameDone) {
    mFirstFrameDone = ParseDataFiles() ? 1 : 0;
    return;
  }
  const f32 rate = kKernelTickRate;
  const f32 dt = 0.33f / rate;
  for (u8 i = 0; i < 3; ++i) mpWorld->Step(i, dt);
  for (int slot = 0; slot < kCarCount; ++slot)
    if (mSlotType[slot] == -1 && mAICars[slot].mCar.mInWorld && mAICars[slot].mCar.RecoverRunaway())
      DebugPrintf("PhysicsGame AI car no. %d ran away and was put back\n", static_cast<int>(mAICars[slot].mCarIndex));
  StepPlayerCars();
  if (mTrackLength > 0.0f) {
    mLapDistance += 10.0f / rate;
    if (mLapDistance > mTrackLength) mLapDistance -= mTrackLength;
  }
  AgeDebris(1.0f / rate);
  PublishCars();
}

void PhysicsGame::AssignSlots() {
  s32 highest = 0;
  for (s32 t : mCarType.mType)
    if (t >= 1 && t <= kPlayerCount && t > highest) highest = t;
  for (int i = 0; i < kCarCount; ++i) {
    mSlotType[i] = 0;
    mSlotToCar[i] = -1;
    mCarToSlot[i] = kLastSlot;
  }
  s32 nextAI = highest;
  for (s32 car = 0; car < kCarCount; ++car) {
    s32 t = mCarType.mType[car];
    if (t >= 1 && t <= kPlayerCount) {
      s32 slot = t - 1;
      mCarToSlot[car] = slot;
      mSlotToCar[slot] = car;
      mSlotType[slot] = t;
      mPlayers[slot].mCarIndex = car;
      mPlayers[slot].mAIDriven = 0;
      mPlayers[slot].mCar.mCarIndex = car;
    } else if (t == -1 && nextAI < kCarCount) {
      s32 slot = nextAI++;
      mCarToSlot[car] = slot;
      mSlotToCar[slot] = car;
      mSlotType[slot] = -1;
      mAICars[slot].mCarIndex = car;
      mAICars[slot].mCar.mCarIndex = car;
    } else {
      mUnslottedCar = car;
    }
  }
  for (s32 car = 0; car < kCarCount; ++car) {
    struct {
      s32 mCar;
      CPhysicsCarEngine* mpEngine;
    } record;
    s32 slot = mCarToSlot[car];
    if (mCarType.mType[car] == 0 || mSlotToCar[slot] != car) slot = nextAI < kCarCount ? nextAI : kLastSlot;
    record.mCar = car;
    record.mpEngine = &mAICars[slot].mCar.mEngine;
    gpMessageChains->ExecuteChain(ENGINE_CREATED, &record);
  }
}

void PhysicsGame::ProcessMailboxes() {
  if (!mFirstFrameDone) return;
  // 1. Lose front wing: the wing counts as gone without flying off.
  if (mLoseFrontWing.mPending) {
    mPlayers[0].mCar.mPartAttached[3] = 0;
    mLoseFrontWing.mPending = 0;
  }
  // 2. Car types.
  if (mCarType.mAny) {
    AssignSlots();
    mCarType.mAny = 0;
  }
  // 3. Car setups: each pending block is turned into the player car's physical values.
  ApplyCarSetups();
  // 4. Car positions.
  ApplyCarPositions();
  // 5. Car active.
  TakePendingCars(mCarActive, [&](s32 car) {
    PhysicsObject* body = BodyOfCar(car);
    if (!body) return;
    if (mCarActive.mActive[car] && !body->mInWorld)
      mpWorld->AddObject(body);
    else if (!mCarActive.mActive[car] && body->mInWorld)
      mpWorld->RemoveObject(body);
  });
  // 6. Type transitions.
  ApplyTypeTransitions();
  // 7. Grip fudge.
  ApplyGripFudge();
  // 8. Player car controls, every tick.
  ApplyPlayerControls();
  // 9. AI car moves, every tick.
  ApplyAIMoves();
  // 10. Player car entering the pit lane.
  ApplyPitLaneEntries();
  // 11. Track distances.
  ApplyTrackDistances();
  // 12. Failures.
  if (mCarFailure.mAny) {
    ApplyFailures();
    mCarFailure.mAny = 0;
  }
  // 13. Teleports.
  TakePendingCars(mCarTeleport, [&](s32 car) {
    PhysicsObject* body = BodyOfCar(car);
    if (!body) return;
    Mat4 m = mCarTeleport.mPlacement[car];
    m.r[3].w = 1.0f;
    AsEitherCar(body, [&](auto& c) {
      c.Reset();
      c.Place(m, Vec4{});
    });
  });
  // 14. Nose changes, every tick.
  ApplyNoseChanges();
  // 15. Pit stop.
  if (mPitting.mPending) {
    Refit(mPitting.mCarIndex);
    mPitting.mPending = 0;
  }
  // 16. Refuel.
  if (mRefuel.mPending) {
    PhysicsObject* body = BodyOfCar(mRefuel.mCarIndex);
    if (auto* c = PhysicsObjectAs<PhysicsCar>(body)) c->mEngine.mFuel = mRefuel.mAmount;
    if (auto* a = PhysicsObjectAs<PhysicsAICar>(body)) a->mEngine.mFuel = mRefuel.mAmount;
    mRefuel.mPending = 0;
  }
  // 17. Cars out of the race: AI cars leave the world, player cars stay.
  TakePendingCars(mCarOutOfRace, [&](s32 car) {
    s32 slot = mCarToSlot[car];
    if (ValidCar(slot) && mSlotType[slot] == -1 && mAICars[slot].mCar.mInWorld)
      mpWorld->RemoveObject(&mAICars[slot].mCar);
  });
  // 18. Session started: smoke off, and up to three non-player cars get start values.
  ApplySessionStart();
  // 19. AI cars that lost control.
  TakePendingCars(mAICarLostControl, [&](s32 car) {
    s32 slot = mCarToSlot[car];
    if (ValidCar(slot) && mSlotType[slot] == -1 && mAICars[slot].mCar.mInWorld) {
      mAICars[slot].mAIDriven = 0;
      std::fprintf(stderr, "PhysicsGame AI car no. %i has lost control!\n", slot);
    }
  });
  // 20. Marker board hit.
  ApplyMarkerBoardHit();
}

// Car setups: each pending block is turned into the player car's physical values.
void PhysicsGame::ApplyCarSetups() {
  if (!(mCarSetup.mAny && mCarSetupsReady)) return;
  const s32 mode = mQueries.mGetGameplayMode ? mQueries.mGetGameplayMode() : 0;
  for (int i = 0; i < kPlayerCount; ++i) {
    if (mCarSetup.mPending[i]) {
      const s32 tier = mQueries.mPlayerTeamTier ? mQueries.mPlayerTeamTier(mCarSetup.mSetup[i].PlayerSlot) : 2;
      ApplyCarSetupRecord(mSetupParams, &mCarSetup.mSetup[i], mode, tier, mPlayers[i].mCar, &mDerivedSetup[i]);
    }
    mCarSetup.mPending[i] = 0;
  }
  mCarSetup.mAny = 0;
}

// Car positions.
void PhysicsGame::ApplyCarPositions() {
  if (!mCarPosition.mAny) return;
  for (s32 car = 0; car < kCarCount; ++car) {
    if (!mCarPosition.mPending[car]) continue;
    PhysicsObject* body = BodyOfCar(car);
    if (!body) continue;
    const Mat4& m = mCarPosition.mPlacement[car];
    // The placement is the ground point under the reference point: the chassis goes up by the
    // centre of mass and the rear ride height.
    AsEitherCar(body, [&](auto& c) {
      Mat4 ch = m;
      ch.r[3] = m.r[3] + RowTimes3(c.mSetup.mCentreOfMass + V4(0, c.mSetup.mRearRideHeight, 0), m);
      ch.r[3].w = 1.0f;
      c.Reset();
      c.Place(ch, Vec4{});
    });
    mCarPosition.mPending[car] = 0;
  }
  mCarPosition.mAny = 0;
}

// Type transitions.
void PhysicsGame::ApplyTypeTransitions() {
  if (!mCarTransition.mAny) return;
  for (s32 car = 0; car < kCarCount; ++car) {
    s32 slot = mCarToSlot[car];
    const s32 to = mCarTransition.mTransition[car];
    mCarTransition.mTransition[car] = 0;
    if (to == 0 || !ValidCar(slot)) continue;
    // A player's car the computer driver takes over (into the pits, after the flag) follows its
    // moves until it is handed back.
    if (mSlotType[slot] == -1) mAICars[slot].mAIDriven = to == -1 ? 1 : 0;
    if (mSlotType[slot] > 0 && slot < kPlayerCount) mPlayers[slot].mAIDriven = to == -1 ? 1 : 0;
  }
  mCarTransition.mAny = 0;
}

// Grip fudge.
void PhysicsGame::ApplyGripFudge() {
  if (!mGripFudge.mAny) return;
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    s32 car = mSlotToCar[slot];
    if (!ValidCar(car) || mSlotType[slot] <= 0) continue;
    PhysicsGripFudgeHandler::Entry& e = mGripFudge.mEntries[car];
    if (!e.mPending) continue;
    PhysicsCar& c = mPlayers[slot].mCar;
    for (int w = 0; w < kWheelsPerCar; ++w)
      if (e.mWheel[w] != 0.0f) c.mWheels[w].mGrip = e.mWheel[w];
    PlayerCarSlot& p = mPlayers[slot];
    for (int k = 0; k < 3; ++k)
      if (e.mFurther[k] != 0.0f) p.mGripValues[k] = e.mFurther[k];
    if (e.mLimit != 0.0f) p.mGripLimit = e.mLimit;
    p.mGripCarValue = e.mFurther[3] != 0.0f ? e.mFurther[3] : 1.0f;
    e.mPending = 0;
  }
  mGripFudge.mAny = 0;
}

// Player car entering the pit lane.
void PhysicsGame::ApplyPitLaneEntries() {
  if (!mCarIn.mAny) return;
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    s32 car = mSlotToCar[slot];
    if (!ValidCar(car) || mSlotType[slot] <= 0 || !mCarIn.mPending[car]) continue;
    PlayerCarSlot& p = mPlayers[slot];
    for (PhysicsWheel& w : p.mCar.mWheels) {
      w.mGroundState = w.mBodyState = w.mStaticState = 0;
      w.mGroundSeparating = w.mBodySeparating = w.mStaticSeparating = 0;
    }
    for (int w = 0; w < 4; ++w) p.mPartBytes[w] = p.mPartBytes[4 + w] = p.mCar.mPartAttached[w] ? 0 : 1;
    for (int b = 0; b < 3; ++b) p.mPartBytes[8 + b] = p.mCar.mPartAttached[4 + b] ? 0 : 1;
    p.mPartBytes[11] = 0;
  }
  for (u32& f : mCarIn.mPending) f = 0;
  mCarIn.mAny = 0;
}

// Track distances.
void PhysicsGame::ApplyTrackDistances() {
  if (!mCarDistances.mAny) return;
  for (s32 car = 0; car < kCarCount; ++car) {
    s32 slot = mCarToSlot[car];
    if (!ValidCar(slot) || mSlotToCar[slot] != car) continue;
    auto copy = [&](auto& to) {
      to.mTrackDistance = mCarDistances.mDistance[car];
      to.mTrackHeight = mCarDistances.mHeight[car];
      to.mTrackLateral = mCarDistances.mLateral[car];
      to.mBridgeLevel = mCarDistances.mBridgeLevel[car];
      to.mCar.mChassis.mTrackDistance = to.mTrackDistance;
    };
    if (mSlotType[slot] == -1)
      copy(mAICars[slot]);
    else if (mSlotType[slot] > 0 && slot < kPlayerCount)
      copy(mPlayers[slot]);
  }
  mTrackLength = mCarDistances.mTrackLength;
  mCollision.SetTrackLength(mTrackLength);
  mCarDistances.mAny = 0;
}

// Nose changes, every tick.
void PhysicsGame::ApplyNoseChanges() {
  for (s32 car = 0; car < kCarCount; ++car) {
    if (mNoseOn.mPending[car]) {
      mDebrisFlags[car][8] = mDebrisFlags[car][9] = 0;
      mNoseOn.mPending[car] = 0;
    }
    if (mNoseOff.mPending[car]) {
      mDebrisFlags[car][8] = mDebrisFlags[car][9] = 1;
      mNoseOff.mPending[car] = 0;
    }
    if (mNoseFix.mPending[car]) {
      Refit(car);
      mNoseFix.mPending[car] = 0;
    }
  }
  mNoseOn.mAny = mNoseOff.mAny = mNoseFix.mAny = 0;
}

// Session started: smoke off, and up to three non-player cars get start values.
void PhysicsGame::ApplySessionStart() {
  if (!mSessionStarted.mPending) return;
  for (AICarSlot& a : mAICars)
    for (f32& s : a.mTyreSmoke) s = 0.0f;
  s32 others = 0;
  for (s32 car = 0; car < kCarCount; ++car) others += mCarType.mType[car] >= 1 && mCarType.mType[car] <= 4 ? 0 : 1;
  s32 picks = others < 3 ? others : 3;
  u32 seed = ee::GetCpuCycleCount();
  s32 index = mStartPickIndex;
  for (s32 k = 0; k < picks; ++k) {
    seed = seed * 0x10DCDu + 0x2Cu;
    index = static_cast<s32>((static_cast<u32>(index) + 0x2Cu + seed) % kCarCount);
    for (s32 guard = 0; guard < kCarCount; ++guard) {
      s32 t = mCarType.mType[index];
      if (t < 1 || t > 4) break;
      index = (index + 1) % kCarCount;
    }
    s32 slot = mCarToSlot[index];
    if (!ValidCar(slot)) continue;
    AICarSlot& a = mAICars[slot];
    for (int v = 0; v < 2; ++v) {
      seed = seed * 0x10DCDu + 0x2Cu;
      a.mStartValues[v] = 4.0f + static_cast<f32>(seed & 0xFFFFu) / 65535.0f * 6.0f;
    }
    a.mStartValues[2] = a.mStartValues[3] = 0.0f;
  }
  mStartPickIndex = index;
  mSessionStarted.mPending = 0;
}

// Marker board hit.
void PhysicsGame::ApplyMarkerBoardHit() {
  if (!mMarkerBoard.mPending) return;
  if (mMarkerBoardHit >= 0 && mQueries.mSetPlacedObjectState) mQueries.mSetPlacedObjectState(mMarkerBoardHit, 0);
  mMarkerBoardHit = mMarkerBoard.mObjectIndex;
  mMarkerBoardObject = mMarkerBoard.mObjectIndex;
  mMarkerBoardAge = 0.0f;
  // The board flies from where its object stands; without the scene's answer it stays put.
  Vec4 position;
  if (mQueries.mPlacedObjectPosition && mQueries.mPlacedObjectPosition(mMarkerBoardObject, &position)) {
    mMarkerBoardBody.SetBox(kMarkerBoardMass,
                            V4(kMarkerBoardHalfWidth, kMarkerBoardHalfHeight, kMarkerBoardHalfThickness));
    Mat4 m = Identity4();
    m.r[3] = V4(position.x, position.y, position.z, 1.0f);
    Vec4 zero{};
    const RigidBodyType type = RigidBodyType::kDebris;
    mMarkerBoardBody.SetState(&type, &m, &zero, &zero);
    if (!mMarkerBoardBody.mInWorld) mpWorld->AddObject(&mMarkerBoardBody);
  }
  mMarkerBoard.mPending = 0;
}

void PhysicsGame::ApplyPlayerControls() {
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    PlayerCarSlot& p = mPlayers[slot];
    PhysicsCar& c = p.mCar;
    if (!c.mInWorld) continue;
    // The computer driver places a car it drives; the pad's pedals and steering would fight it.
    const bool pad = p.mAIDriven == 0;
    c.mSteering = pad ? c.mSteeringLock * mCarInput.mSteering[slot] : 0.0f;
    c.mThrottle = pad ? mCarInput.mThrottle[slot] : 0.0f;
    c.mBrake = pad ? mCarInput.mBrake[slot] : 0.0f;
    // No clutch pedal reaches the physics: the clutch is engaged while driving.
    c.mClutch = 1.0f;
    p.mSessionStarted = mSessionStarted.mStarted;
    if (p.mSessionStarted) {
      c.mHold = 0;
      s32 request = mCarInput.mGearRequest[slot];
      CPhysicsCarEngine& e = c.mEngine;
      if ((request == 1 || request == -1) && !e.mShiftLock) {
        // Gears run from reverse (-1) through neutral to the highest forward gear; a missing gear
        // is skipped, and a request past either end leaves the gear as it is.
        for (s32 g = e.mGear + request; g >= -1 && g <= e.mForwardGears && g + 1 < kGearRatioCount; g += request)
          if (!e.mGearSkip[g + 1]) {
            e.mGear = static_cast<s8>(g);
            break;
          }
      }
    } else {
      c.mHold = 1;
      c.mBrake = 1.0f;
    }
  }
}

void PhysicsGame::ApplyAIMoves() {
  // Where a move puts a chassis: turned to the demanded heading, at the record's x and z.
  auto place = [](auto& body, const AICarMoveHandler::Entry& e) {
    const PhysicsChassis& ch = body.mChassis;
    Mat4 m = TurnToHeading(ch.mMatrix, e.mHeadingX, e.mHeadingZ);
    body.SetAIPlacement(V4(e.mPositionX, ch.mMatrix.r[3].y, e.mPositionZ, 1.0f), m.r[2], 1.0f / kKernelTickRate);
  };
  for (int slot = 0; slot < kPlayerCount; ++slot) {
    PlayerCarSlot& p = mPlayers[slot];
    s32 car = mSlotToCar[slot];
    if (mSlotType[slot] <= 0 || !ValidCar(car)) continue;
    AICarMoveHandler::Entry& e = mAICarMove.mEntries[car];
    if (e.mPending && p.mAIDriven && p.mCar.mInWorld) {
      // The AI knows a player's car by its reference point (as it is told where the car is when
      // the cars are published), not by its centre of mass: the chassis goes where that point
      // lands, or a car held in place would creep by the offset every tick.
      PhysicsCar& c = p.mCar;
      const Mat4 m = TurnToHeading(c.mChassis.mMatrix, e.mHeadingX, e.mHeadingZ);
      const Vec4 centre = RowTimes3(c.mSetup.mCentreOfMass, m);
      c.SetAIPlacement(V4(e.mPositionX + centre.x, c.mChassis.mMatrix.r[3].y, e.mPositionZ + centre.z, 1.0f), m.r[2],
                       1.0f / kKernelTickRate);
    } else
      p.mCar.mMovedByAI = 0;
    e.mPending = 0;
  }
  for (int slot = 0; slot < kCarCount; ++slot) {
    if (mSlotType[slot] != -1) continue;
    AICarSlot& a = mAICars[slot];
    s32 car = mSlotToCar[slot];
    AICarMoveHandler::Entry& e = mAICarMove.mEntries[car];
    if (e.mPending && a.mAIDriven && a.mCar.mInWorld) {
      PhysicsChassis& ch = a.mCar.mChassis;
      place(a.mCar, e);
      // The driver's own speed is kept only when a car could go it; the placement's velocity
      // stands otherwise.
      if (std::isfinite(e.mVelocityX) && std::isfinite(e.mVelocityZ) &&
          e.mVelocityX * e.mVelocityX + e.mVelocityZ * e.mVelocityZ <= kAIRunawaySpeed * kAIRunawaySpeed) {
        ch.mVelocity.x = e.mVelocityX;
        ch.mVelocity.z = e.mVelocityZ;
      }
      a.mCar.mSteeringAngle = e.mYaw;
      a.mCar.UpdateFrame();
      a.mAIMoveApplied = 1;
    } else {
      a.mAIMoveApplied = 0;
      a.mCar.mMovedByAI = 0;
      a.mCar.UpdateFrame();
    }
    e.mPending = 0;
  }
}

namespace {

// What a failure changes on one car. A computer car has no suspension parts or tyre flags to
// break (mpCar and mpTyreFlags null), takes a heavier engine failure and clears its failure
// amount on every kind it does not handle otherwise, kinds 8 and 9 included.
struct FailureTarget {
  f32& mFailure;
  f32 mEngineFailure;  // the failure amount of ENGINE_FAILURE
  CPhysicsCarEngine& mEngine;
  PhysicsCar* mpCar;
  u32* mpTyreFlags;
};

void ApplyFailure(const FailureTarget& t, const PhysicsCarFailureHandler::Entry& e) {
  const bool player = t.mpCar != nullptr;
  const bool wheelOk = e.mWheel >= 0 && e.mWheel < kWheelsPerCar;
  const bool gearOk = e.mGear >= -1 && e.mGear + 1 < kGearRatioCount;
  if (e.mRepair == 0) {
    if (FailureIsFull(e.mKind)) {
      t.mFailure = 1.0f;
      return;
    }
    switch (e.mKind) {
      case ENGINE_FAILURE:
        t.mFailure = t.mEngineFailure;
        break;
      case SUSPENSION_FAILURE:
        if (player && wheelOk) SetBroken(t.mpCar->WheelPart(e.mWheel), 1);
        break;
      case GEARBOX_FAILURE:
        t.mEngine.mShiftLock = 1;
        break;
      case FAILURE_KIND_4:
        if (gearOk) t.mEngine.mGearSkip[e.mGear + 1] = 1;
        break;
      case BRAKEDISC_FAILURE:
        if (player && wheelOk) t.mpTyreFlags[e.mWheel] = 1;
        break;
      default:
        break;
    }
    return;
  }
  switch (e.mKind) {
    case SUSPENSION_FAILURE:
      if (player)
        for (int w = 0; w < kWheelsPerCar; ++w) SetBroken(t.mpCar->WheelPart(w), 0);
      break;
    case GEARBOX_FAILURE:
      t.mEngine.mShiftLock = 0;
      break;
    case FAILURE_KIND_4:
      for (int g = 0; g < 7; ++g) t.mEngine.mGearSkip[g + 2] = 0;
      break;
    case BRAKEDISC_FAILURE:
      if (player)
        for (int w = 0; w < kWheelsPerCar; ++w) t.mpTyreFlags[w] = 0;
      break;
    case PUNCTURE_FAILURE:
    case BLOWOUT_FAILURE:
      if (!player) t.mFailure = 0.0f;
      break;
    default:
      t.mFailure = 0.0f;
      break;
  }
}

}  // namespace

void PhysicsGame::ApplyFailures() {
  for (s32 car = 0; car < kCarCount; ++car) {
    PhysicsCarFailureHandler::Entry& e = mCarFailure.mEntries[car];
    if (!e.mPending) continue;
    e.mPending = 0;
    s32 slot = mCarToSlot[car];
    if (!ValidCar(slot) || mSlotToCar[slot] != car) continue;
    if (mSlotType[slot] > 0 && slot < kPlayerCount) {
      PlayerCarSlot& p = mPlayers[slot];
      ApplyFailure({p.mFailure, 0.25f, p.mCar.mEngine, &p.mCar, p.mTyreFlag}, e);
    } else if (mSlotType[slot] == -1) {
      AICarSlot& a = mAICars[slot];
      ApplyFailure({a.mFailure, 0.5f, a.mCar.mEngine, nullptr, nullptr}, e);
    }
  }
}

void PhysicsGame::Refit(s32 car) {
  if (!ValidCar(car)) return;
  s32 slot = mCarToSlot[car];
  if (ValidCar(slot) && slot < kPlayerCount && mSlotType[slot] > 0 && mSlotToCar[slot] == car) {
    PhysicsCar& c = mPlayers[slot].mCar;
    c.ReattachAll();
    for (u32& a : c.mPartAttached) a = 1;
    for (CarPart& part : c.mChassis.mParts) ClearDamage(part);
    EnableAllBoxes(c.mChassis);
  }
  if (ValidCar(slot) && mSlotType[slot] == -1 && mSlotToCar[slot] == car) {
    AICarSlot& a = mAICars[slot];
    for (u32& attached : a.mPartAttached) attached = 1;
    for (CarPart& part : a.mCar.mChassis.mParts) ClearDamage(part);
    EnableAllBoxes(a.mCar.mChassis);
  }
  std::memset(mDebrisFlags[car], 0, sizeof mDebrisFlags[car]);
  mDebrisFlags[car][11] = 1;
  CarDamageUpdateRecord refit{};
  refit.mCar = car;
  SendRecord(CAR_DAMAGE_UPDATED, refit);
}

void PhysicsGame::PublishCars() {
  if (mQueries.mAISetCarPosition)
    for (s32 car = 0; car < kCarCount; ++car) {
      s32 slot = mCarToSlot[car];
      if (!ValidCar(slot) || slot >= kPlayerCount || mSlotType[slot] <= 0 || mSlotToCar[slot] != car) continue;
      const PhysicsCar& c = mPlayers[slot].mCar;
      if (!c.mInWorld) continue;
      const Mat4& m = c.mChassis.mMatrix;
      mQueries.mAISetCarPosition(car, Xyz(m.r[3]) + RowTimes3(-c.mSetup.mCentreOfMass, m));
    }
  for (s32 car = 0; car < kCarCount; ++car) {
    s32 slot = mCarToSlot[car];
    if (!ValidCar(slot) || mSlotToCar[slot] != car) continue;
    if (mTyreSmoke.mPending[car]) {
      mTyreSmoke.mPending[car] = 0;
      for (int i = 0; i < 4; ++i) mAICars[slot].mTyreSmoke[i] = mTyreSmoke.mAmount[car][i];
    }
    if (mSlotType[slot] == -1)
      PublishAICar(mAICars[slot], slot);
    else if (mSlotType[slot] > 0 && slot < kPlayerCount)
      PublishPlayerCar(mPlayers[slot], slot);
  }
  if (mMarkerBoardBody.mInWorld) {
    // The record names the board, so the scene draws the one that flies.
    BridgeMarkerRecord record{};
    record.mId = mMarkerBoardObject;
    CopyVec(record.mPosition, mMarkerBoardBody.mMatrix.r[3]);
    cQuat q = cQuat::FromMatrix(mMarkerBoardBody.mMatrix);
    record.mOrientation[0] = q.x, record.mOrientation[1] = q.y, record.mOrientation[2] = q.z,
    record.mOrientation[3] = q.w;
    gpMessageChains->ExecuteChain(MARKER_BOARD_UPDATE, &record);
  }
}

namespace {

CarUpdateData* BeginRecord() {
  auto* r = reinterpret_cast<CarUpdateData*>(ee::Scratchpad());
  // The whole record, not only its leading quadword: no receiver sees a field of the previous car.
  std::memset(r, 0, sizeof *r);
  return r;
}

void CopyQuat(f32* out, const cQuat& q) { out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w; }

void FillFrame(CarUpdateData* r, const Mat4& m, const Vec4& referenceOffset, const Vec4& v, const Vec4& w) {
  Vec4 p = Xyz(m.r[3]) + RowTimes3(-referenceOffset, m);
  p.w = 1.0f;
  CopyVec(r->mPosition, p);
  CopyQuat(r->mOrientation, cQuat::FromMatrix(m));
  CopyVec(r->mVelocity, Xyz(v));
  CopyVec(r->mAuxVector, Xyz(w));
}

// The wheel's placement: its rows, its centre and the rotation as a quaternion.
void FillPlacement(CarWheelState& out, const Mat4& m) {
  for (int i = 0; i < 4; ++i) CopyVec(out.mRows[i], m.r[i]);
  Vec4 centre = m.r[3];
  centre.w = 1.0f;
  CopyVec(out.mPosition, centre);
  CopyQuat(out.mOrientation, cQuat::FromMatrix(m));
}

void FillGroundNormal(CarWheelState& out, const Vec4& n) {
  out.mTriple[0] = n.x, out.mTriple[1] = n.y, out.mTriple[2] = n.z;
}

// The seven body-part slots: attached while the body has the part, flying on the part's debris
// body while that is in the world, removed otherwise. The body's reference pose is the third
// auxiliary pose.
void FillElements(CarUpdateData* r, const u32 (&attached)[kCarElementCount],
                  const DebrisPiece (&debris)[kDebrisPieces]) {
  for (s32 k = 0; k < kCarElementCount; ++k) {
    CarElementState& e = r->mElements[k];
    e.mKind = k;
    if (attached[k]) {
      e.mState = kCarElementAttached;
    } else if (debris[k].mBody.mInWorld && !debris[k].mGone) {
      e.mState = kCarElementDetached;
      CopyVec(e.mPosition, debris[k].mBody.mMatrix.r[3]);
      CopyQuat(e.mOrientation, cQuat::FromMatrix(debris[k].mBody.mMatrix));
    } else {
      e.mState = kCarElementRemoved;
    }
  }
  std::memcpy(r->mAuxPositionC, r->mPosition, sizeof r->mAuxPositionC);
  std::memcpy(r->mAuxOrientationC, r->mOrientation, sizeof r->mAuxOrientationC);
}

// The pit crew's pose entries 0 and 1 (the ones the animation mailbox fills) ride in the links.
void FillPose(CarUpdateData* r, const CarPoseRecord& pose) {
  static_assert(sizeof(CarLinkState) == sizeof(pose.mEntries[0]));
  if (!pose.mActive) return;
  for (int l = 0; l < 2; ++l)
    if (pose.mEntryActive[l]) std::memcpy(&r->mLinks[l], pose.mEntries[l], sizeof r->mLinks[l]);
}

void FillDirt(CarWheelState& o, const TyreDirt& dirt) {
  static_assert(sizeof o.mBuildUp == sizeof dirt.mBuildUp);
  std::memcpy(o.mBuildUp, dirt.mBuildUp, sizeof o.mBuildUp);
  o.mWetness = dirt.mWetness;
}

s32 WetLook(u32 wet, const PhysicsGameQueries& q) {
  s32 mode = q.mGetGameplayMode ? q.mGetGameplayMode() : 0;
  return (wet || (mode >= 7 && mode <= 10)) ? 1 : 0;
}

// The fields a player car's and a computer car's records fill alike: engine, fuel, identity, look.
void FillCarCommon(CarUpdateData* r, const CPhysicsCarEngine& engine, const void* link, s32 carIndex, s32 playerNumber,
                   f32 failure, s32 effectWord, bool playerControlled) {
  r->mEngineSpeed = engine.mRpm;
  r->mScalar4 = engine.mClutchTorque;
  r->mScalar6 = failure;
  r->mScalar7 = engine.mFuel;
  r->mStateWord = 0;
  r->mModelIndex = r->mCarIndex = carIndex;
  r->mPlayerNumber = playerNumber;
  r->mAuxWord = 1;
  r->mShadowState = 1;
  r->mPhysicsLink = link;
  r->mEffectWord = effectWord;
  r->mPlayerControlled = playerControlled ? 1 : 0;
  r->mGear = engine.mGear;
}

}  // namespace

void PhysicsGame::PublishPlayerCar(PlayerCarSlot& slot, s32 slotIndex) {
  PhysicsCar& c = slot.mCar;
  if (!c.mInWorld) return;
  CarUpdateData* r = BeginRecord();
  const PhysicsChassis& ch = c.mChassis;
  FillFrame(r, ch.mMatrix, c.mSetup.mCentreOfMass, ch.mVelocity, ch.mAngularVelocity);
  const f32 carSpeed = Length(ch.mVelocity);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    const PhysicsWheel& w = c.mWheels[i];
    CarWheelState& o = r->mWheelsA[i];
    Mat4 m = w.mMatrix;
    if (i < 2 && c.mSteering != 0.0f) {
      const Vec4 up = ch.mMatrix.r[1];
      m.r[0] = RotateAbout(m.r[0], up, c.mSteering);
      m.r[2] = RotateAbout(m.r[2], up, c.mSteering);
    }
    FillPlacement(o, m);
    // The slip: the contact point's sliding velocity over the ground.
    Vec4 slip = w.Touching() ? w.PointVelocity(w.mGroundPoint) - w.mGroundVelocity : Vec4{};
    slip = slip - w.mGroundNormal * Dot(slip, w.mGroundNormal);
    CopyVec(o.mVectorA, slip);
    CopyVec(o.mVectorB, w.mGroundPoint);
    o.mScalar0 = w.Spin();
    o.mWord0 = static_cast<s32>(w.mSurface & 0xFFu);
    o.mScalar1 = w.mSliding ? 1.0f : 0.0f;
    o.mWord1 = w.Touching() ? 1 : 0;
    o.mWord2 = w.mGroundState;
    o.mActive = w.mAttached ? 1 : 0;
    o.mWord4 = w.mBrakeFailed ? 1 : 0;
    FillGroundNormal(o, w.mGroundNormal);
    o.mScalar2 = w.mLoad;
    o.mScalar3 = w.mGrip;
    o.mScalar4 = w.mWear;
    o.mWord5 = slot.mTyreFlag[i] ? 1 : 0;
    o.mScalar7 = c.mChassis.mParts[PhysicsCar::SuspensionPart(i)].mDamage;
    f32* b = o.mBlend;
    b[static_cast<s32>(CarWheelBlend::kPressure)] = w.mPressure;
    b[static_cast<s32>(CarWheelBlend::kBrakeFade)] = w.mBrakeFade;
    b[static_cast<s32>(CarWheelBlend::kBrakeWear)] = w.mBrakeWear;
    b[static_cast<s32>(CarWheelBlend::kRadius)] = w.mRadius;
    b[static_cast<s32>(CarWheelBlend::kWheelDamage)] = slot.mTyreFlag[i] ? 1.0f : o.mScalar7;
    o.mScalar5 = w.mBrakeTemperature;
    o.mScalar6 = w.mTemperature;
    CopyVec(o.mGroundVelocity, w.mGroundVelocity);
    TyreDirt& dirt = mTyreDirt[slot.mCarIndex][i];
    AdvanceTyreDirt(dirt, o.mWord0, w.mAttached && w.Touching(), carSpeed, CircuitWetness, 1.0f / kKernelTickRate);
    FillDirt(o, dirt);
  }
  FillElements(r, c.mPartAttached, mDebris[slot.mCarIndex]);
  FillPose(r, mPoses[slot.mCarIndex]);
  const f32 speed = carSpeed;
  r->mScalar0 = c.mSteering;
  r->mScalar1 = slot.mShake.Advance(mpWorld->mWorldTime, speed, gPhysicsRandom);
  r->mScalar2 = c.mBrake;
  r->mScalar5 = c.mThrottle;
  FillCarCommon(r, c.mEngine, &c, slot.mCarIndex, mSlotType[slotIndex], slot.mFailure, WetLook(mWet, mQueries), true);
  PlayerSpeedMph = static_cast<s32>(Dot(ch.mVelocity, ch.mMatrix.r[2]) * kMphPerMetrePerSecond);
  PlayerGear = static_cast<u8>(c.mEngine.mGear);
  gpMessageChains->ExecuteChain(CAR_UPDATED, r);
}

void PhysicsGame::PublishAICar(AICarSlot& slot, s32 slotIndex) {
  PhysicsAICar& a = slot.mCar;
  if (!a.mInWorld) return;
  CarUpdateData* r = BeginRecord();
  PhysicsChassis& ch = a.mChassis;
  if (slot.mAIDriven && mQueries.mAIIsCarOverlapping && mQueries.mAIGetCarPosition &&
      mQueries.mAIIsCarOverlapping(slot.mCarIndex)) {
    // While the cars overlap the body follows the AI's position (its height stays the physics').
    Vec4 reference = Xyz(ch.mMatrix.r[3]) + RowTimes3(-a.mSetup.mCentreOfMass, ch.mMatrix);
    Vec4 ai = mQueries.mAIGetCarPosition(slot.mCarIndex);
    Vec4 d = V4(ai.x - reference.x, 0.0f, ai.z - reference.z);
    ch.mMatrix.r[3] += d;
  }
  FillFrame(r, ch.mMatrix, a.mSetup.mCentreOfMass, ch.mVelocity, ch.mAngularVelocity);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    CarWheelState& o = r->mWheelsA[i];
    Mat4 m = ch.mMatrix;
    m.r[3] = a.mWheelCentre[i];
    m.r[3].w = 1.0f;
    FillPlacement(o, m);
    CopyVec(o.mVectorB, a.mWheelCentre[i] - a.mGroundNormal[i] * kAIWheelRadius);
    o.mWord1 = a.mTouching[i] ? 1 : 0;
    o.mWord2 = a.mTouching[i] ? kContactResting : 0;
    o.mActive = 1;
    FillGroundNormal(o, a.mGroundNormal[i]);
    o.mScalar3 = 1.0f;
    o.mBlend[static_cast<s32>(CarWheelBlend::kRadius)] = kAIWheelRadius;
    // A computer car knows no surface under its wheels: its tyres only take the track's wetness.
    TyreDirt& dirt = mTyreDirt[slot.mCarIndex][i];
    AdvanceTyreDirt(dirt, 0, a.mTouching[i] != 0, Length(ch.mVelocity), CircuitWetness, 1.0f / kKernelTickRate);
    FillDirt(o, dirt);
  }
  FillElements(r, slot.mPartAttached, mDebris[slot.mCarIndex]);
  FillPose(r, mPoses[slot.mCarIndex]);
  r->mScalar0 = a.mSteeringAngle;
  r->mScalar1 = slot.mShake.Advance(mpWorld->mWorldTime, Length(ch.mVelocity), gPhysicsRandom);
  FillCarCommon(r, a.mEngine, &a, slot.mCarIndex, mSlotType[slotIndex], slot.mFailure, WetLook(mWet, mQueries), false);
  gpMessageChains->ExecuteChain(CAR_UPDATED, r);
}
