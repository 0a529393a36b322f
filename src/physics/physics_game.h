// PhysicsGame: the game module's physics manager.
//
// One object owned by the game singleton. It owns the four player-car bodies, the twenty-two AI-car
// bodies, the debris and marker-board cuboids, the four physics data files and the 28 mailboxes
// (physics_handlers.h). Once per 24 Hz game tick Update applies the mailboxes, steps the world three
// times by 0.33 / 24 s, ages debris and publishes every car in the world as CAR_UPDATED, built in
// the scratchpad and valid only during the send.
//
// Lifetime: constructed with the game singleton; Init at every entry into the race state (it ends
// with Reinit); Reinit at every session restart; Update per game tick; Clean when the race state
// ends. The first Update after Init only parses the data files: nothing moves and nothing is sent.
// Main thread only.
//
// Car index versus slot: player n (1..4) drives player slot n - 1; AI cars take AI slots in
// car-index order from the highest player number present; a car of type 0 maps to the last slot.
#pragma once

#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/heap.h"
#include "core/link_table.h"
#include "core/resource.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/car_setup_params.h"
#include "physics/circuit_collision.h"
#include "physics/cuboid.h"
#include "physics/physics_handlers.h"
#include "physics/physics_world.h"
#include "physics/setup_application.h"
#include "physics/tyre_dirt.h"

constexpr s32 kDebrisPieces = 7;
constexpr s32 kPhysicsHandlerCount = 28;
constexpr u32 kPhysicsHeapSize = 0x10000;
constexpr f32 kMphPerMetrePerSecond = 2.23741484f;

// The physics' uniform draws: seed x 0x10DCD + 0x29, U = a + (seed & 0xFFFF) / 65535 x (b - a).
class PhysicsRandom {
 public:
  static constexpr u32 kSeed = 0x12345678u;
  f32 Uniform(f32 a, f32 b);
  u32 mSeed = kSeed;
};
// The program-wide generator (the shake generators draw from it).
extern PhysicsRandom gPhysicsRandom;

// A car's camera shake: idle, then a damped sine burst while the car goes 10 m/s or faster.
struct ShakeGenerator {
  // Advances with the game time (s) and the car's speed (m/s); returns the output.
  f32 Advance(f32 now, f32 speed, PhysicsRandom& random);
  f32 mStart = 0.0f;
  f32 mDuration = 1.0f;
  f32 mAmplitude = 0.0f;
  f32 mOutput = 0.0f;
  s32 mState = 0;
};

// What the physics asks of the AI and the scene; the game installs them. Null answers "nothing".
struct PhysicsGameQueries {
  void (*mAISetCarPosition)(s32 car, const Vec4& position) = nullptr;
  bool (*mAIIsCarOverlapping)(s32 car) = nullptr;
  Vec4 (*mAIGetCarPosition)(s32 car) = nullptr;
  s32 (*mGetGameplayMode)() = nullptr;
  // The slipstream manager's inputs for a car (state 0 when null).
  CarSlipstreamInputs (*mSlipstream)(s32 car) = nullptr;
  // The scene's placed track objects (marker boards): the position of one (false when there is no
  // such object) and the setter of its state word (1 standing, 0 knocked over).
  bool (*mPlacedObjectPosition)(s32 index, Vec4* position) = nullptr;
  void (*mSetPlacedObjectState)(s32 index, s32 state) = nullptr;
  // The scene's marker boards the player cars can knock over (every entry null: none).
  MarkerBoardTable mMarkerBoards;
  // All placed objects standing again (Reinit).
  void (*mResetPlacedObjects)() = nullptr;
  // The team tier (0..3) of a local player (null: 2).
  s32 (*mPlayerTeamTier)(s32 player) = nullptr;
  // The AI's recovery of a stranded car (car, second argument, request flag): with the request
  // flag 1 it only records a request; with 0 it puts the car back on the track at once unless
  // another car blocks the spot. True on success (null: never).
  bool (*mAIAutoRecoverCar)(s32 car, s32 second, s32 request) = nullptr;
  QZ_LINK_ENTRIES(mAISetCarPosition, mAIIsCarOverlapping, mAIGetCarPosition, mGetGameplayMode, mSlipstream,
                  mPlacedObjectPosition, mSetPlacedObjectState, mResetPlacedObjects, mPlayerTeamTier, mAIAutoRecoverCar)
};

// The player-car rules' numbers.
constexpr f32 kStillDistance = 0.03f;       // a car moving less per tick is still (m)
constexpr f32 kBeachedRecoverTime = 5.0f;   // s off the track and still before it is put back
constexpr f32 kBeachedRequestTime = 10.0f;  // then a recovery request
// A circuit with a hole in its ground would let a car fall for ever (the other checks need the
// car on the ground, or 10 km out): one with no ground under its chassis this long is put back
// as a beached car is, with a recovery request after the second time.
constexpr f32 kNoGroundRecoverTime = 1.0f;
constexpr f32 kNoGroundRequestTime = 2.0f;
constexpr f32 kUprightAgain = 0.5f;  // up-axis y at which an overturned car counts righted
constexpr f32 kUpsideDownRecoverTime = 3.0f;
constexpr f32 kUpsideDownRequestTime = 6.0f;
constexpr f32 kLostWheelsTime = 3.0f;
constexpr f32 kLostWheelsRequestTime = 6.0f;
constexpr f32 kLooseWheelSpinFactor = 0.05f;  // a wheel coming off keeps this share of its spin
constexpr f32 kDebrisMass = 10.0f;
constexpr f32 kDebrisMaxLaunchSpeed = 8.0f;  // m/s, the speed a piece flies up with at most
constexpr f32 kDebrisSpinFactor = 4.0f;      // times the car's angular velocity
constexpr f32 kDebrisRestAge = 24.0f;        // s: the piece then rests
constexpr f32 kDebrisLifetime = 30.0f;       // s: the piece (or the marker board) then goes
constexpr f32 kUnitRowLimit = 1.01f;         // a rotation row longer than this has come apart
constexpr f32 kWorldLimit = 10000.0f;        // m from the origin beyond which a car is lost

// EVENT_OCCURED codes of the player-car rules.
enum PhysicsEventCode : s32 {
  kEventStoppedOnTrack = 1,
  kEventStopped = 2,
  kEventUpsideDown = 4,
  kEventPartsLost = 8,
  kEventDamaged = 64,
  kEventStoppedOffTrack = 512,
};

// The data a player slot keeps beside its car body.
struct PlayerCarSlot {
  PhysicsCar mCar;
  s32 mCarIndex = -1;
  u32 mRegister = 0;    // add the body to the world at the next Reinit
  f32 mFailure = 0.0f;  // failure amount 0..1
  u32 mSessionStarted = 0;
  // Set while the computer driver has the car (a type transition to -1, cleared by one to +1): it
  // follows the AI's moves and the pad has no pedals or steering.
  u32 mAIDriven = 0;
  u32 mTyreFlag[kWheelsPerCar] = {};
  // From CAR_TRACK_DISTANCES: track distance, height, lateral offset (m) and the bridge level.
  f32 mTrackDistance = 0.0f, mTrackHeight = 0.0f, mTrackLateral = 0.0f;
  s32 mBridgeLevel = 0;
  u8 mPartBytes[12] = {};
  // The grip fudge's car values (the wheel factors go into the wheels' grip). The car step reads
  // none of these; they are kept for the rules and the display.
  f32 mGripValues[3] = {1.0f, 1.0f, 1.0f};
  f32 mGripLimit = 10000.0f;
  f32 mGripCarValue = 1.0f;
  ShakeGenerator mShake;
};

struct AICarSlot {
  PhysicsAICar mCar;
  u32 mPartAttached[kCarElementCount] = {1, 1, 1, 1, 1, 1, 1};
  s32 mCarIndex = -1;
  f32 mFailure = 0.0f;
  u32 mAIMoveApplied = 0;
  u32 mAIDriven = 1;
  f32 mTyreSmoke[4] = {};
  f32 mStartValues[4] = {};
  f32 mTrackDistance = 0.0f, mTrackHeight = 0.0f, mTrackLateral = 0.0f;
  s32 mBridgeLevel = 0;
  ShakeGenerator mShake;
};

struct DebrisPiece {
  PhysicsCuboid mBody;
  u32 mGone = 0;
  f32 mAge = 0.0f;
};

// Launches a piece: the given placement; the velocity with its y replaced by its speed (at most
// 8 m/s, so the piece flies up), 4 x the angular velocity; age 0; into the world (taken out first
// when still there from an earlier launch).
void LaunchDebris(DebrisPiece& piece, PhysicsWorld& world, const Mat4& placement, const Vec4& velocity,
                  const Vec4& angularVelocity);

// The rules' state of a player slot: kept for the whole program run.
struct PlayerRuleState {
  Vec4 mPrevious;
  f32 mBeachedTimer = 0.0f;
  u32 mBeached = 0;
  f32 mUpsideDownTimer = 0.0f;
  u32 mUpsideDown = 0;
  f32 mLostWheelsTimer = 0.0f;
  u32 mLostWheels = 0;
  u32 mRecoveryRequest = 0;
  f32 mNoGroundTimer = 0.0f;  // seconds with no ground under the chassis
};

class PhysicsGame {
 public:
  PhysicsGame();
  ~PhysicsGame();
  PhysicsGame(const PhysicsGame&) = delete;
  PhysicsGame& operator=(const PhysicsGame&) = delete;

  // GameInit: opens PhysicsHeap, chains the 28 handlers, sets up the world, opens the four data
  // files and initialises every car body from the setup source, then Reinit. A null source takes
  // "physics/CarSetup.dat" when it loaded and holds a valid record, else the sample base setup.
  void Init(const CarBaseSetup* setupSource = nullptr);
  // GameReinit: empties the world and most mailboxes, resets every body, debris and the marker
  // board; every car is pending at the identity placement until its position arrives.
  void Reinit();
  // GameUpdate, once per game tick.
  void Update();
  // GameClean: unchains the handlers, closes the files, clears the world, unregisters the heap.
  void Clean();

  // The world the cars live in (the singleton unless a test gives its own before Init).
  void SetWorld(PhysicsWorld* world) { mpWorld = world; }
  PhysicsWorld* World() const { return mpWorld; }
  // The ground under the cars: a GroundQuery of the collision layer, or null for the plane y = 0.
  // Kept here and given to the world again after every world Init (which forgets it).
  void SetGround(const GroundQuery* ground);

  // Steps of Update (public so that tests can drive them one at a time).
  void ProcessMailboxes();
  void PublishCars();
  // The player-car rules after the sub-steps: recoveries, events, debris, wheels coming off,
  // CAR_DAMAGE_UPDATED (player and AI cars).
  void StepPlayerCars();
  // Debris and marker-board ageing, then the checks of loose wheels and lost player cars.
  void AgeDebris(f32 dt);
  // Slot assignment from the car-type mailbox (the rule above).
  void AssignSlots();

  s32 SlotOfCar(s32 car) const { return ValidCar(car) ? mCarToSlot[car] : -1; }
  s32 SlotType(s32 slot) const { return ValidCar(slot) ? mSlotType[slot] : 0; }
  // The body of a car (player or AI by its slot type), null when the car has none.
  PhysicsObject* BodyOfCar(s32 car);

  PhysicsGameQueries mQueries;

  PhysicsWorld* mpWorld = nullptr;
  const GroundQuery* mpGround = nullptr;
  const void* mpGroundGrid = nullptr;
  const void* mpEdgeGrid = nullptr;
  const void* mpSetupParams = nullptr;
  // The parsed circuit files and setup parameters (first frame until Clean).
  CircuitCollision mCollision;
  CarSetupParams mSetupParams;
  PlayerCarSlot mPlayers[kPlayerCount];
  DerivedCarSetup mDerivedSetup[kPlayerCount];
  AICarSlot mAICars[kCarCount];
  s32 mSlotType[kCarCount] = {};
  s32 mCarToSlot[kCarCount] = {};
  s32 mSlotToCar[kCarCount] = {};
  s32 mUnslottedCar = -1;
  u32 mFirstFrameDone = 0;
  u32 mCarSetupsReady = 0;
  cRESOURCE mResources[4];
  // The mailboxes.
  AICarMoveHandler mAICarMove;
  PhysicsCarInputHandler mCarInput;
  PhysicsLocalInputHandler mLocalInput;
  PhysicsCarTypeHandler mCarType;
  PhysicsCarSetupHandler mCarSetup;
  PhysicsCarPositionHandler mCarPosition;
  PhysicsCarActiveHandler mCarActive;
  PhysicsCarTransitionHandler mCarTransition;
  PhysicsGripFudgeHandler mGripFudge;
  PhysicsCarDistancesHandler mCarDistances;
  PhysicsCarFailureHandler mCarFailure;
  PhysicsCarTeleportHandler mCarTeleport;
  PhysicsCarInHandler mCarIn;
  PhysicsCarOutOfRaceHandler mCarOutOfRace;
  PhysicsAICarLostControlHandler mAICarLostControl;
  PhysicsCreateTyreSmokeHandler mTyreSmoke;
  PhysicsNoseOnHandler mNoseOn;
  PhysicsNoseOffHandler mNoseOff;
  PhysicsNoseFixHandler mNoseFix;
  PhysicsPittingHandler mPitting;
  PhysicsRefuelHandler mRefuel;
  PhysicsSessionStartedHandler mSessionStarted;
  MarkerBoardHandler mMarkerBoard;
  PhysicsAnimHandler mAnim;
  PhysicsCarLoseFrontWingHandler mLoseFrontWing;
  PhysicsTrackGripHandler mTrackGrip;
  PhysicsCarWeatherHandler mWeather;
  TyreChangeDelayHandler mTyreChangeDelay;

  CarPoseRecord mPoses[kCarCount] = {};
  TyreDirt mTyreDirt[kCarCount][kWheelsPerCar] = {};
  DebrisPiece mDebris[kCarCount][kDebrisPieces];
  u8 mDebrisFlags[kCarCount][12] = {};
  PlayerRuleState mRules[kPlayerCount];
  u32 mRulesStarted = 0;
  PhysicsCuboid mMarkerBoardBody;
  s32 mMarkerBoardObject = -1;
  s32 mMarkerBoardHit = -1;
  f32 mMarkerBoardAge = 0.0f;
  // The track wetness (0 dry, 1 wet), registered in the settings store. Static so that the store's
  // pointer stays valid whatever the manager's lifetime (tests build several managers).
  static f32 CircuitWetness;
  f32 mLapDistance = 0.0f;
  f32 mTrackLength = 0.0f;  // the ground grid's track length (set from CAR_TRACK_DISTANCES)
  u32 mWet = 0;
  u32 mCleared[kCarCount] = {};
  u32 mStartPickSeed = 0;
  s32 mStartPickIndex = 0;

  // The handlers with their message ids, in the chaining order.
  struct Chained {
    s32 mId;
    MESSAGE_HANDLER* mpHandler;
  };
  Chained mChain[kPhysicsHandlerCount];

 private:
  void PublishPlayerCar(PlayerCarSlot& slot, s32 slotIndex);
  void PublishAICar(AICarSlot& slot, s32 slotIndex);
  // The steps of ProcessMailboxes that take more than a line, in their order.
  void ApplyCarSetups();
  void ApplyCarPositions();
  void ApplyTypeTransitions();
  void ApplyGripFudge();
  void ApplyPlayerControls();
  void ApplyAIMoves();
  void ApplyPitLaneEntries();
  void ApplyTrackDistances();
  void ApplyFailures();
  void ApplyNoseChanges();
  void ApplySessionStart();
  void ApplyMarkerBoardHit();
  void Refit(s32 car);
  bool Recover(s32 car, s32 second, s32 request);
  // Launches the pieces whose parts broke; returns how many.
  s32 LaunchPieces(s32 car, PhysicsChassis& chassis, u32 (&attached)[kCarElementCount]);
  void PublishDamage(s32 car, PhysicsChassis& chassis, const PhysicsCar* playerCar, f32 failure, u32& damageChanged,
                     u32& partEvent);
  // The first frame's parse of the data files; false while one is still missing (retried).
  bool ParseDataFiles();
  bool mChained = false;
};

// The game singleton's member. Construct builds the one manager in static storage (it is large, and
// the console keeps it inside the singleton, not in a heap) and is a no-op when it exists.
extern PhysicsGame* gpPhysicsGame;
void PhysicsGameConstruct();

// The program's answers to the manager's queries, filled where the program wires its modules; the
// game singleton copies them into the manager as it builds it.
extern PhysicsGameQueries gProgramPhysicsQueries;

// The manager's heap ("PhysicsHeap", 16-byte aligned, 64 KB from Init to Clean).
extern CHeap PhysicsHeap;

// Written by PublishCars for the bridge and the display (declared in bridge/bridge_main.h).
extern s32 PlayerSpeedMph;
extern u8 PlayerGear;
