// The AI world: everything the computer drivers need, in one statically allocated object.
//
// It holds a car and a driver record per car, the 13 racing lines and the 2 centre lines, and one
// mailbox handler per message it listens to. The game module calls Init at game Init (lines are
// loaded, handlers chained), Reinit at every session start, Update once per 24 Hz game tick and
// Clean at game Clean. Handlers only record; Update acts on what they recorded.
//
// Lifetime: gAIWorld is constructed at start-up and never destroyed at run time; its variable
// data (arc tables, text and made-up racing lines) comes from AIHeap, opened by Init and closed
// by Clean.
#pragma once

#include <cstdint>

#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_links.h"
#include "ai/ai_session_types.h"
#include "ai/ai_team.h"
#include "ai/centre_line.h"
#include "ai/raceline.h"
#include "bridge/bridge_records.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/flag_messages.h"
#include "core/game_limits.h"
#include "core/heap.h"
#include "core/message_kernel.h"
#include "core/resource.h"

constexpr int kAIRacelineCount = 13;
constexpr int kAIHandlerCount = 25;
constexpr int kAITeamCount = kTeamCount;
constexpr int kAITimerCount = 20;
constexpr u32 kAIHeapSize = 20480;
constexpr int32_t kAICarOutOfRace = 9999;
constexpr float kAINoPlayerDistance = 100000.0f;
// Racing-line names by index: 0 base, 1 pit, 2/3 early/late turn-in, 4-6 wet, 7-12 spare.
extern const char* const kAIRacelineNames[kAIRacelineCount];

// CAR_MAP_POSITIONS payload. The labels are host pointers (8 bytes here; nothing reads the record
// as bytes), so the kinds and labels sit where a 64-bit build puts them.
struct CarMapPositionsRecord {
  int32_t mLastCar;
  int32_t mCount;  // at most 5
  float mPositions[5][4];
  float mDirections[5][4];
  int32_t mKinds[5];  // 0-3 player entries, 4 leader, 5 car ahead, 6 car behind, 7 team-mate
  const char* mLabels[5];
};

class cAI_World {
 public:
  // A mailbox: a message handler that calls back into the world to record.
  class cMailbox : public MESSAGE_HANDLER {
   public:
    using Record = void (*)(cAI_World&, const void*);
    cMailbox(cAI_World& world, Record record) : mWorld(world), mRecord(record) {}
    void Handle(void* payload) override {
      if (mRecord) mRecord(mWorld, payload);
    }

   private:
    cAI_World& mWorld;
    Record mRecord;
  };

  cAI_World();
  void Init();
  void Reinit();
  void Update();
  void Clean();

  cAI_Car* GetCar(int i) { return i >= 0 && i < kCarCount ? &mCars[i] : nullptr; }
  const cAI_Car* GetCar(int i) const { return i >= 0 && i < kCarCount ? &mCars[i] : nullptr; }
  // Line n; for n = 0 with wet set, the wet base line when present (else a warning and dry).
  const cAI_Raceline* GetRaceline(int n, bool wet = false) const;
  const cAI_CentreLine& GetCentreLine(int n) const { return mCentreLines[n == 1 ? 1 : 0]; }
  const cAI_CentreLine* CentreLines() const { return mCentreLines; }
  AISessionPhase Phase() const { return mPhase; }
  const cAI_FlagLimit& FlagLimit(int car) const { return mFlagLimits[car]; }
  // No flag limit is active for the car (its hold counter is below 1).
  bool NoFlagLimit(int car) const { return mFlagLimits[car].mHold < 1; }
  bool IsGameTypeRaceOnly() const { return mpGameType && *mpGameType == 0; }
  int32_t GameType() const { return mpGameType ? *mpGameType : 0; }
  // Interactive pit stops are on (IPS non-zero in phases 5 and 6).
  bool InteractivePitStops() const;
  bool IsStuck(int car) const { return mStuck[car] > 4; }
  // Time since the session started is counted (START_OF_SESSION arrived since the last Reinit).
  bool SessionRunning() const { return mSessionStarted != 0; }
  float GetTrackWetness() const;
  int GetSectionKind(float distance, int line) const;
  bool GetNextCorner(float distance, float* start, float* end, float* turn) const;
  float GetPlayerProximity(float distance) const;
  const cAI_Raceline* GetEarlyRaceline(int n, bool wet) const;
  const cAI_Raceline* GetLateRaceline(int n, bool wet) const;
  float GetFlagMarshalLateral();
  // Box timers: occupy sets -24, mark sets 24 unless negative.
  void OccupyBox(int box);
  void MarkBox(int box);
  bool BoxNotOccupied(int box) const;
  bool BoxFree(int box) const;
  void SetUpPitGeometry();
  // Pit entry and exit on the track: the pit line's ends projected on the track line.
  void FindPitEnds();
  void DetectRaceEvents();
  int32_t SessionTimeMs() const { return mSessionTimeElapsed; }
  int32_t CarsOutOnCircuit() const;
  int32_t RaceOrderEntry(int i) const { return i >= 0 && i < kCarCount ? mRaceOrder[i] : -1; }
  bool IsActive() const { return mActive != 0; }
  // The nearest active car ahead of (behind) car along the line, -1 for none.
  int GetNextCarAhead(int car, int line) const;
  int GetNextCarBehind(int car, int line) const;
  // One step of a walk car by car from `origin`: the next car ahead of (behind) `from`, or -1 when
  // the walk ends or comes back to the origin.
  int GetNextCarAheadOf(int from, int origin, int line) const;
  int GetNextCarBehindOf(int from, int origin, int line) const;
  // The whole walk ahead from `origin` (at most kCarCount steps) into cars; returns its length.
  // Nothing the walk reads changes while a driver weighs the traffic, so a driver that walks
  // several times takes the walk once.
  int CarsAheadOf(int origin, int line, int cars[kCarCount]) const;
  // Loads "game/centre_raceline.ai" (or "game/raceline.ai"); 0 when neither opens.
  int LoadCentreLines();
  // Attaches and prepares both lines from a file image already in memory (kept while in use).
  bool AttachCentreLines(uint8_t* image, uint32_t size);
  void SortRaceOrder();
  void SendTrackDistances();
  // Sends CAR_MAP_POSITIONS when it has at least one entry; returns the count.
  int SendMapPositions();

  cAI_Driver mDrivers[kCarCount];
  cAI_Car mCars[kCarCount];
  AISessionPhase mPhase = AISessionPhase::kPreview;
  int32_t mTrackOrder[kCarCount] = {};
  int32_t mRaceOrder[kCarCount] = {};
  int32_t mOrderCount = 0;
  int32_t mRoundRobin = 0;
  cAI_Raceline mRacelines[kAIRacelineCount];
  cRESOURCE mCentreLineResource;
  cAI_CentreLine mCentreLines[2];
  int32_t mActive = 0;
  const uint8_t* mpWeatherState = nullptr;
  const uint8_t* mpFuelDepletion = nullptr;
  const uint8_t* mpDrivingModel = nullptr;
  const uint8_t* mpGameType = nullptr;
  uint8_t* mpIPS = nullptr;
  cAI_FlagLimit mFlagLimits[kCarCount];
  int32_t mStuck[kCarCount] = {};
  int32_t mRecoverRequest[kCarCount] = {};
  int32_t mTimers[kAITimerCount] = {};
  cAI_Team mTeams[kAITeamCount];
  cAI_PitGeometry mPit;
  int32_t mTeamsStarted = 0;
  int32_t mSavedSwitch = 0, mSwitchSaved = 0;
  int32_t mPitControl = 0;  // the world's pit control switch
  float mFlagMarshalLateral = -9999.0f;
  int32_t mFlagMarshalFound = 0;
  uint8_t mSavedIPS = 0;
  int32_t mIPSOverridden = 0;
  int32_t mReplayJustEnded = 0;
  int32_t mChallengeStartRequest = -1;  // a car the challenge session asks to start, -1 none
  float mWrongWayStart[kCarCount] = {};
  int32_t mWrongWayActive[kCarCount] = {};
  int32_t mLapping[kCarCount] = {};
  float mPlayerDistances[4] = {};
  int32_t mTicksSinceStart = 0;
  int32_t mSessionStarted = 0;
  int32_t mReplayPlaying = 0;
  int32_t mReplaySeen = 0;
  int32_t mRunningCountdown[kCarCount] = {};
  float mComparison = -99999.0f;
  // The gameplay mode's car-contact switch (the game sets it; on unless told otherwise).
  int32_t mCarContact = 1;
  int32_t mRetireRequest[kCarCount] = {};  // set once a failure made the car retire
  float mPitEntryDistance = 0.0f;
  float mPitExitDistance = 0.0f;
  cDebugHeap mHeap;

  // What the mailboxes recorded since the last tick.
  struct PerCar {
    int32_t mActiveChanged = 0, mActiveValue = 0;
    int32_t mTypeChanged = 0, mTypeValue = 0;
    int32_t mPlaceChanged = 0;
    Vec4 mPlacePosition, mPlaceDirection;
    int32_t mTeleportChanged = 0;
    Vec4 mTeleportPosition, mTeleportDirection;
    CPhysicsCarEngine* mpEngine = nullptr;
    int32_t mUpdatedValid = 0;
    int32_t mUpdatedOnTrack = 0;  // a wheel of the physics car touches the ground
    int32_t mUpdatedState3 = 0;
    int32_t mUpdatedWheelSurface = 0;  // a wheel is on a surface below 2 (tarmac)
    float mUpdatedFuel = 0.0f, mUpdatedEngineDamage = 0.0f;
    Vec4 mUpdatedPosition, mUpdatedForward, mUpdatedVelocity;
    int32_t mRaceControlChanged = 0, mTargetLapMs = 0;
    int32_t mTransitionChanged = 0, mTransitionPlayer = 0, mTransitionPitLane = 0, mTransitionRetire = 0,
            mTransitionFourth = 0;
    int32_t mGarageTeleport = 0;
    int32_t mLeaveRequest = 0;
    int32_t mFlyingLapChanged = 0;
    float mFlyingLapStart = 0.0f, mFlyingLapDelay = 0.0f;
    int32_t mAccelerate = 0;
    float mDamage = 0.0f;
    int32_t mDamageFlags = 0;
    int32_t mBridgeChanged = 0, mBridgeLevel = 0;
    int32_t mFailureChanged = 0, mFailureBits = 0;
  };
  PerCar mIn[kCarCount];
  int32_t mNewEngines = 0;
  int32_t mDamageArrived = 0;
  int32_t mStartOfSession = 0;
  FlagCoverageRecord mFlagCoverage{};
  const uint8_t* mpLineup = nullptr;
  int32_t mLineupChanged = 0;
  int32_t mSessionTimeElapsed = 0;
  float mRaceTime = 0.0f;  // s
  int32_t mPlayerInput = 0;
  WeatherRecord mWeather{};  // the last DYNAMIC_WEATHER_UPDATED record
  int32_t mWeatherReceived = 0;

 private:
  struct Chained {
    int32_t mMessage = 0;
    MESSAGE_HANDLER* mpHandler = nullptr;
  };
  Chained mChained[kAIHandlerCount];
  int mChainedCount = 0;
  void ChainHandlers();
  void UnchainHandlers();
  int NearestCar(int car, int line, bool ahead) const;
  // What the nearest-car search reads of every car on one line, gathered once for a whole walk.
  // No padding: two gatherings are compared byte for byte.
  struct LineGaps {
    int32_t mLine;  // 0 the closed track line, 1 the pit-lane line
    float mLength;
    uint32_t mCounts;  // bit i: car i takes part
    float mDistance[kCarCount];
  };
  static_assert(sizeof(LineGaps) == 12 + 4 * kCarCount && kCarCount <= 32);
  // The answers of the search on one gathering: the search is a function of the gathering alone,
  // and the cars do not move while the drivers weigh the traffic, so most drivers ask about the
  // same gathering. 0 is not worked out yet, otherwise the car index + 2 (1 for none).
  struct NearestCache {
    LineGaps mGaps;
    uint8_t mNext[2][kCarCount];
  };
  void GatherGaps(int line, LineGaps* gaps) const;
  static int Nearest(const LineGaps& gaps, int car, bool ahead);
  int CachedNearest(const LineGaps& gaps, int car, bool ahead) const;
  mutable NearestCache mNearestCache[2] = {};
  void UpdateMailboxes();
  void ApplyFlagLimits();
  void PlaceCar(cAI_Car& car, const Vec4& position, const Vec4& direction);
  void ApplyPhysicsEntries();
  void ApplyTransitions();
  void ApplyFlyingLaps();
  void ApplyGarageTeleports();

  cMailbox mDriverToLeavePits, mTeleportToGarage, mCarTransition, mCarActive, mCarPosition, mEngineCreated, mCarUpdated,
      mRaceControlUpdated, mCarType, mCarTeleport, mDriverLineUp, mSplitCrossed, mStartOfSessionHandler,
      mStartFlyingLap, mReplayState, mFailure, mSessionTimeHandler, mFlagCoverageHandler, mPlayerInputHandler,
      mCarToAICarCollision, mIPSAccelerate, mWeatherHandler, mCarDamage, mCheatActivation, mRaceTimeHandler;
};

extern cAI_World gAIWorld;
