#include "ai/ai_world.h"

#include "ai/race_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_driver_messages.h"
#include "bridge/car_update_data.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/settings.h"
#include "platform/ee/clock.h"

cAI_World gAIWorld;
u32 gAIRandomSeed = 0;

// A linear congruential generator that relies on unsigned wrap at 32 bits. From a seed of 0 it
// gives 41, then 2831870. Multiplier and increment are both odd, so the lowest bit simply
// alternates; take random choices from the higher bits.
u32 AIRandom() {
  gAIRandomSeed = gAIRandomSeed * 69069u + 41u;
  return gAIRandomSeed;
}

// The order is fixed by index elsewhere: 0 is the dry base line, 1 the pit line, 2 and 3 the dry
// early and late turn-in lines, and 4 to 6 the wet versions of 0, 2 and 3. Moving a name changes
// which file those lookups use.
const char* const kAIRacelineNames[kAIRacelineCount] = {
    "game/rl",   "game/pl",    "game/rl1",   "game/rl2",  "game/wl",    "game/wl1",  "game/wl2",
    "game/s_rl", "game/s_rl1", "game/s_rl2", "game/s_wl", "game/s_wl1", "game/s_wl2"};

namespace {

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
    // Time trials and the demo loop share the race phase, so every test for kRace, such as the
    // blue flag check, holds for them too.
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

}  // namespace

const cAI_Raceline* cAI_World::GetRaceline(int n, bool wet) const {
  if (n < 0 || n >= kAIRacelineCount) return nullptr;
  if (n == 0 && wet) {
    if (mRacelines[4].IsPresent()) return &mRacelines[4];
    DebugPrintf("WARNING - no wet base raceline found, so using dry data\n");
  }
  return &mRacelines[n];
}

// Handles each line on its own, so a refused pit lane does not cost the track line. A refused line
// is left empty, with its loop flag set by hand (track closed, pit lane open), and still goes
// through Prepare.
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
    // The resource is closed only if something was loaded, and the handle is then made fresh so
    // that the second Open does not start from leftovers of the first.
    if (mCentreLineResource.mLoadedSize != 0) mCentreLineResource.Close();
    mCentreLineResource = cRESOURCE{};
    size = mCentreLineResource.Open("game/raceline.ai");
  }
  if (size <= 0 || !mCentreLineResource.mpData) {
    // With neither file available both lines stay empty. Later code tests IsEmpty before it reads
    // sections or edges.
    for (int i = 0; i < 2; ++i) {
      mCentreLines[i].Clear();
      mCentreLines[i].mLoop = i == 0;
    }
    return 0;
  }
  // The result is not passed on: a return of 1 says that a file was opened, not that both lines
  // were accepted. The resource stays open until Clean.
  AttachCentreLines(static_cast<uint8_t*>(mCentreLineResource.mpData), static_cast<uint32_t>(size));
  return 1;
}

// The order matters: the racing lines are loaded against the centre lines and from the heap, so
// both must exist first, and the drivers are set up once the lines are in place. mActive stays 0
// until everything, Reinit included, is done.
void cAI_World::Init() {
  // 1. The heap; 2. the settings pointers.
  mHeap.Open(kAIHeapSize, "AIHeap");
  mpWeatherState = SettingPointer<const uint8_t>("WeatherState");
  mpGameType = SettingPointer<const uint8_t>("GameType");
  mpFuelDepletion = SettingPointer<const uint8_t>("FuelDepletion");
  mpDrivingModel = SettingPointer<const uint8_t>("DrivingModel");
  mpIPS = SettingPointer<uint8_t>("IPS");
  // 3. Drivers, cars and teams.
  for (int i = 0; i < kCarCount; ++i) {
    mCars[i].mpDriver = &mDrivers[i];
    mCars[i].mpEngine = nullptr;
    mCars[i].Reset(i);
    mIn[i].mpEngine = nullptr;
  }
  for (int t = 0; t < kAITeamCount; ++t) mTeams[t].Init(this, t);
  mActive = 0;
  // 4. Centre lines; 5. racing lines.
  LoadCentreLines();
  const int32_t round = AILinkRoundNumber();
  for (int i = 0; i < kAIRacelineCount; ++i) {
    // Lines 7-12 are spares no driver selects: without their files nothing is made up for them,
    // and a base or pit line that would not fit the heap leaves that line absent (the drivers fall
    // back to what is there) instead of stopping the program.
    mRacelines[i].Load(kAIRacelineNames[i], mCentreLines, mHeap, round);
  }
  for (int i = 0; i < kCarCount; ++i) mDrivers[i].Init(this, i);
  FindPitEnds();
  // 6. Engines and the order count.
  mNewEngines = 0;
  mOrderCount = 0;
  // Clearing the pit geometry makes Update call SetUpPitGeometry on each tick until the grid and
  // pit data can be had.
  mPit = cAI_PitGeometry{};
  // 7. Handlers; 8. race control, Reinit, active.
  ChainHandlers();
  gRaceControl.Init();
  Reinit();
  mActive = 1;
}

// Returns the world to the start of a session while keeping loaded lines, heap and handlers. Init
// ends with it, so state that must be fresh in each session belongs here rather than in Init.
void cAI_World::Reinit() {
  // Without the setting, or with a session PhaseOf does not map, the previous phase carries on.
  if (SettingExists("SessionType")) PhaseOf(SettingS32("SessionType"), &mPhase);
  mOrderCount = 0;
  mRoundRobin = 0;
  for (int i = 0; i < kCarCount; ++i) {
    // The engine pointer is carried across the wipe of the per-car input, since nothing in this
    // method would set it again.
    CPhysicsCarEngine* engine = mIn[i].mpEngine;
    mIn[i] = PerCar{};
    mIn[i].mpEngine = engine;
    mStuck[i] = 0;
    mRecoverRequest[i] = 0;
    mRetireRequest[i] = 0;
    mRunningCountdown[i] = 75;
    mWrongWayStart[i] = 0.0f;
    mWrongWayActive[i] = 0;
    mLapping[i] = 0;
    mFlagLimits[i] = cAI_FlagLimit{};
    mDrivers[i].Reset();
    mCars[i].Reset(i);
    // Both orders start as car 0, 1, 2 and so on. The sort only swaps entries, so it needs each
    // car listed once from the beginning.
    mTrackOrder[i] = mRaceOrder[i] = i;
  }
  for (cAI_Team& team : mTeams) team.ResetSession();
  for (int32_t& t : mTimers) t = 0;
  mReplayPlaying = mReplaySeen = mReplayJustEnded = 0;
  mStartOfSession = mSessionStarted = 0;
  mTeamsStarted = 0;
  mTicksSinceStart = 0;
  mDamageArrived = 0;
  mFlagCoverage = FlagCoverageRecord{};
  mComparison = -99999.0f;
  mFlagMarshalFound = 0;
  mCarContact = AILinkCarContact();
  gRaceControl.Reinit();
  // Seeding from the cycle counter lets AIRandom give a different sequence each session. To repeat
  // a session exactly, the seed would have to be fixed after this point.
  gAIRandomSeed = ee::GetCpuCycleCount();
}

// Handlers go first, so that no message reaches the world while it is being taken apart. The lines
// hand their memory back to mHeap and therefore have to be unloaded before it is closed.
void cAI_World::Clean() {
  UnchainHandlers();
  mActive = 0;
  for (int i = 0; i < kCarCount; ++i) {
    mDrivers[i].Reset();
    mCars[i].mpEngine = nullptr;
    mCars[i].Reset(i);
    mIn[i].mpEngine = nullptr;
  }
  for (cAI_Raceline& line : mRacelines) line.Unload(mHeap);
  for (cAI_CentreLine& line : mCentreLines) line.Unload(mHeap);
  mpLineup = nullptr;
  gRaceControl.Clean();
  // Puts back the player's IPS setting if it was overridden during the event. Clearing the flag
  // afterwards keeps a second Clean from writing the old value again.
  if (mIPSOverridden && mpIPS) *mpIPS = mSavedIPS;
  mIPSOverridden = 0;
  mCentreLines[0].mLoop = 1;
  if (mCentreLineResource.mLoadedSize != 0) mCentreLineResource.Close();
  mCentreLineResource = cRESOURCE{};
  mPit = cAI_PitGeometry{};
  // The event is over: the next one starts from the preview phase.
  mPhase = AISessionPhase::kPreview;
  mHeap.Close();
}

// Rebuilds the limits from nothing every tick: 999 and a factor of 1 mean no restriction. Only
// mHold carries over. It is set to 25 on each tick inside a zone and then counts 24, 23 and so on
// down to 0 once the car has left.
void cAI_World::ApplyFlagLimits() {
  for (cAI_FlagLimit& f : mFlagLimits) {
    f.mMaxSpeed = 999.0f;
    f.mFactor = 1.0f;
    f.mHold = f.mHold > 0 ? f.mHold - 1 : 0;
    f.mBlueFlag = 0;
  }
  // The return comes after the reset, so limits from an earlier phase do not linger when flags do
  // not apply.
  if (!mpGameType || *mpGameType == 0 || (mPhase != AISessionPhase::kRace && mPhase != AISessionPhase::kQualify))
    return;
  // Zones are applied in list order, so where two speed zones overlap the later one decides the
  // factor and top speed.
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
        // A zone of this kind concerns just the car it names; other cars inside it are unaffected.
        f.mHold = 25;
      } else if (zone.mKind == 6 && zone.mCar == i) {
        f.mBlueFlag = 1;
      }
    }
  }
}

// Sorts the first mOrderCount entries in place. The orders hardly change between ticks, so the
// bubble sort usually ends after a pass or two, and the strict comparisons leave equal cars where
// they are. It counts on those entries being the activated cars; the rest are filled in behind
// them.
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
    // Race order goes by total distance, not place on the lap. With a lap of 5000, a car with 2
    // laps at 100 has 10100 and leads one with 1 lap at 4900, which has 9900.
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
  // Stores the inverse on each car: from car number to place, counted from 0, so the leader has
  // race position 0.
  for (int i = 0; i < kCarCount; ++i) {
    mCars[mTrackOrder[i]].mTrackOrder = i;
    mCars[mRaceOrder[i]].mRacePosition = i;
  }
}

int cAI_World::GetNextCarAhead(int car, int line) const { return NearestCar(car, line, true); }

int cAI_World::GetNextCarBehind(int car, int line) const { return NearestCar(car, line, false); }

// A step of a walk round the cars: from is the car reached so far and origin the one the walk
// began at. Coming back to origin gives -1, which ends the walk just as finding nobody does.
int cAI_World::GetNextCarAheadOf(int from, int origin, int line) const {
  const int c = NearestCar(from, line, true);
  return c == origin ? -1 : c;
}

int cAI_World::GetNextCarBehindOf(int from, int origin, int line) const {
  const int c = NearestCar(from, line, false);
  return c == origin ? -1 : c;
}

// The active car with the smallest positive gap along the line, ahead of or behind `car`; on the
// closed track line the gap wraps round the lap. On the pit-lane line only the cars driving on it
// count. Cars at exactly the same distance are told apart by their index, so a walk car by car
// meets every one of them.
int cAI_World::Nearest(const LineGaps& g, int car, bool ahead) {
  int best = -1;
  float bestGap = 1e30f;
  const float from = g.mDistance[car];
  const bool wraps = g.mLine == 0;
  // Selects rather than branches: which car wins is data the branch predictor cannot learn.
  for (int i = 0; i < kCarCount; ++i) {
    const float d = g.mDistance[i] - from;
    float gap = ahead ? d : -d;
    // With a lap of 5000, a car at 100 seen from 4900 has a difference of -4800 and so a gap of
    // 200 ahead. On the open pit lane the negative gap stays and rules the car out.
    gap = wraps && gap < 0.0f ? gap + g.mLength : gap;
    // If cars 3 and 7 share a distance, 7 counts as just ahead of 3 and 3 as just behind 7. In the
    // other direction the gap stays 0 and fails the test below, so the two never both lead each
    // other.
    gap = gap == 0.0f && (ahead ? i > car : i < car) ? 1e-6f : gap;
    // The single & evaluates every term, which keeps the loop free of branches; && would bring
    // them back.
    const bool take = (i != car) & (((g.mCounts >> i) & 1u) != 0) & (gap > 0.0f) & (gap < bestGap);
    bestGap = take ? gap : bestGap;
    best = take ? i : best;
  }
  return best;
}

// Fills cars nearest first and returns how many. All steps use one snapshot of the distances. The
// walk ends at the front car in the pit lane or on returning to origin on the track; the count
// limit stops it when origin is not itself an active car and so is never met again.
int cAI_World::CarsAheadOf(int origin, int line, int cars[kCarCount]) const {
  if (origin < 0 || origin >= kCarCount) return 0;
  LineGaps g;
  GatherGaps(line, &g);
  int count = 0;
  for (int c = origin; count < kCarCount;) {
    c = CachedNearest(g, c, true);
    if (c < 0 || c == origin) break;
    cars[count++] = c;
  }
  return count;
}

// Any line number other than 1 is taken as the track. Distances are stored even for cars that do
// not count, because the car being asked about may be one of them; mCounts alone decides who can
// be found.
void cAI_World::GatherGaps(int line, LineGaps* g) const {
  const int n = line == 1 ? 1 : 0;
  g->mLine = n;
  g->mLength = mCentreLines[n].mLength;
  g->mCounts = 0;
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_TrackPosEntry& entry = mCars[i].mTrackPos.mEntry[n];
    if (mDrivers[i].mActive && (n == 0 || (mDrivers[i].InPitLane() && entry.mValid))) g->mCounts |= 1u << i;
    g->mDistance[i] = entry.mDistance;
  }
}

// Remembers answers for as long as the snapshot is byte for byte the same, with a separate cache
// per line. Entries hold the car plus 2: 0 means not worked out yet, 1 means no car, and car 5 is
// kept as 7. These const queries therefore write to shared state.
int cAI_World::CachedNearest(const LineGaps& g, int car, bool ahead) const {
  NearestCache& cache = mNearestCache[g.mLine];
  if (std::memcmp(&cache.mGaps, &g, sizeof g) != 0) {
    cache.mGaps = g;
    std::memset(cache.mNext, 0, sizeof cache.mNext);
  }
  uint8_t& next = cache.mNext[ahead ? 1 : 0][car];
  if (next == 0) next = static_cast<uint8_t>(Nearest(g, car, ahead) + 2);
  return next - 2;
}

int cAI_World::NearestCar(int car, int line, bool ahead) const {
  if (car < 0 || car >= kCarCount) return -1;
  LineGaps g;
  GatherGaps(line, &g);
  return CachedNearest(g, car, ahead);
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
    // These two arrays are indexed by place, not by car as the others are. Places past the
    // activated cars hold -1.
    r.mRaceOrder[i] = i < mOrderCount ? mRaceOrder[i] : -1;
    r.mTrackOrder[i] = i < mOrderCount ? mTrackOrder[i] : -1;
    r.mHeight[i] = car.mPosition.y;
    r.mLateral[i] = car.mLateral;
    r.mLaps[i] = car.mLaps;
    r.mBridgeLevel[i] = car.mBridgeLevel;
    const cAI_TrackPosEntry& pit = car.mTrackPos.mEntry[1];
    // A projection that is invalid or far outside the range is sent as 0, so receivers cannot tell
    // it from the start of the pit lane by this value alone.
    r.mPitLaneDistance[i] = pit.mValid && pit.mDistance > -5000.0f && pit.mDistance < 10000.0f ? pit.mDistance : 0.0f;
    // A car is reported as running only after 75 ticks in a row that meet every condition. One
    // tick that fails any of them, such as a dip to a speed of 5, starts the count again.
    const bool running = car.mEventFlags[0] == 0 && car.mEventFlags[1] == 0 && driven && car.mSpeed > 5.0f &&
                         car.mTrackState == 1 && !mDrivers[i].InPitLane();
    if (!running)
      mRunningCountdown[i] = 75;
    else if (mRunningCountdown[i] > 0)
      --mRunningCountdown[i];
    r.mRunning[i] = mRunningCountdown[i] == 0 ? 1 : 0;
  }
  SendRecord(CAR_TRACK_DISTANCES, r);
}

// Lists at most five cars for the map, and returns how many; with none, nothing is sent. The
// neighbours, leader and paired car are added only when there is exactly one active player.
int cAI_World::SendMapPositions() {
  CarMapPositionsRecord r{};
  r.mLastCar = -1;
  // Static because the record carries a pointer to it rather than a copy of the text.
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
    const int32_t mode = AILinkGameplayMode();
    // Flipping the lowest bit gives the other car of a pair: 0 and 1, 2 and 3.
    if ((mode == 15 || mode == 16) && mPhase == AISessionPhase::kRace) add(player ^ 1, 7);
    if (mPhase == AISessionPhase::kRace && mOrderCount > 0 && mRaceOrder[0] != player) add(mRaceOrder[0], 4);
    add(GetNextCarAhead(player, 0), 5);
    add(GetNextCarBehind(player, 0), 6);
  }
  if (r.mCount > 0) gpMessageChains->ExecuteChain(CAR_MAP_POSITIONS, &r);
  return r.mCount;
}

// One tick. Each stage reads what earlier ones wrote, so the stages cannot be reordered freely:
// ApplyFlagLimits clears the blue flags that DetectRaceEvents may then raise, and the drivers run
// after the sort so that they see this tick's order.
void cAI_World::Update() {
  // 1. Countdown timers; 2. pit geometry; 3. race control.
  for (int32_t& t : mTimers) t += t > 0 ? -1 : (t < 0 ? 1 : 0);
  if (!mPit.mSetUp) SetUpPitGeometry();
  gRaceControl.Update();
  // 4. Team planners: the session start once, then every tick.
  if (mStartOfSession && !mTeamsStarted) {
    for (cAI_Team& team : mTeams) team.StartSession();
    mTeamsStarted = 1;
  }
  for (cAI_Team& team : mTeams) team.Update();
  // 5.-7. Mailboxes, flag limits, race events.
  UpdateMailboxes();
  ApplyFlagLimits();
  DetectRaceEvents();
  // 8. Track positions (one car in full per tick).
  mRoundRobin = mRoundRobin >= kCarCount - 1 ? 0 : mRoundRobin + 1;
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].RefreshTrackPosition(*this, i == mRoundRobin);
  // 9. Car states and the player distances; 10. the race order.
  int slot = 0;
  for (float& d : mPlayerDistances) d = kAINoPlayerDistance;
  for (int i = 0; i < kCarCount; ++i) {
    mCars[i].UpdateState();
    if (mCars[i].mPlayer && slot < 4) mPlayerDistances[slot++] = mCars[i].mTrackDistance;
  }
  SortRaceOrder();
  // 11. Drivers; 12. motion; 13. contact separation; 14. moves; 15. distances and map.
  for (cAI_Driver& d : mDrivers) d.Update();
  // Motion, separation and sending are separate loops so that every car has moved before contacts
  // are resolved, and contacts are resolved for all before any move goes out.
  for (int i = 0; i < kCarCount; ++i) {
    if (mDrivers[i].mActive) mCars[i].MotionStep();
    mIn[i].mAccelerate = 0;
  }
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].SeparateContacts(*this, mCarContact != 0);
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive) mCars[i].SendMove(*this);
  SendTrackDistances();
  SendMapPositions();
}

// Finds where the pit lane leaves and rejoins the track by projecting both its ends onto the track
// line. The pit racing line, if present, supplies the end points in place of the centre line. A
// distance stays 0 when a line is empty or the projection fails.
void cAI_World::FindPitEnds() {
  mPitEntryDistance = mPitExitDistance = 0.0f;
  if (mCentreLines[1].IsEmpty() || mCentreLines[0].IsEmpty()) return;
  const cAI_Raceline& pitLine = mRacelines[1];
  Vec4 entry = mCentreLines[1].GetPosition(0.0f, 0.0f);
  Vec4 exit = mCentreLines[1].GetPosition(mCentreLines[1].mLength, 0.0f);
  Vec4 dir;
  if (pitLine.IsPresent()) {
    pitLine.PlaceOnLine(0.0f, entry, dir);
    pitLine.PlaceOnLine(mCentreLines[1].mLength, exit, dir);
  }
  cAI_TrackPosEntry e;
  mCentreLines[0].Project(entry, nullptr, e, true, 0);
  if (e.mValid) mPitEntryDistance = e.mDistance;
  // Reset so that a failed second projection cannot pass off the entry distance as the exit.
  e = {};
  mCentreLines[0].Project(exit, nullptr, e, true, 0);
  if (e.mValid) mPitExitDistance = e.mDistance;
}

// Turns the pit and grid placements into distances along the centre lines. If the data cannot be
// had it returns before setting mSetUp, and Update tries again next tick.
void cAI_World::SetUpPitGeometry() {
  AIGridAndPits data;
  if (!gAIWorldLinks.mGridAndPits || !gAIWorldLinks.mGridAndPits(&data)) return;
  cAI_PitGeometry& g = mPit;
  g = cAI_PitGeometry{};
  g.mSetUp = 1;
  // 1. Boxes, garages and grid slots on both centre lines.
  auto place = [this](const AIPlacement* from, int count, int max, cAI_TrackPos* pos, Vec4* p, Vec4* d) {
    // The count is clamped to the size of the arrays in mPit. Each track position keeps pointers
    // into those arrays, so a copy of mPit would still point into the original.
    const int n = std::clamp(count, 0, max);
    for (int i = 0; i < n && from; ++i) {
      p[i] = Vec4{from[i].mPosition[0], from[i].mPosition[1], from[i].mPosition[2], 0.0f};
      d[i] = Normalised(Vec4{from[i].mDirection[0], 0.0f, from[i].mDirection[2], 0.0f});
      pos[i].mpPosition = &p[i];
      pos[i].mpDirection = &d[i];
      pos[i].Project(mCentreLines, 0);
    }
    return n;
  };
  g.mBoxCount = place(data.mpPitBoxes, data.mPitBoxCount, kAIMaxPitBoxes, g.mBoxes, g.mBoxPosition, g.mBoxDirection);
  g.mGarageCount =
      place(data.mpGarages, data.mGarageCount, kAIMaxGarages, g.mGarages, g.mGaragePosition, g.mGarageDirection);
  g.mGridCount = place(data.mpGrid, data.mGridCount, kAIMaxGridSlots, g.mGrid, g.mGridPosition, g.mGridDirection);
  // 2. The pit lane's edge widened around every garage.
  cAI_CentreLine& pit = mCentreLines[1];
  for (int i = 0; i < g.mGarageCount && !pit.IsEmpty(); ++i) {
    const cAI_TrackPosEntry& e = g.mGarages[i].mEntry[1];
    if (!e.mValid) continue;
    // Edge samples are indexed by whole distance. A garage at 120.7 with a lateral of 6 sets
    // samples 110 to 129 of the upper edge to 16; at -6 the lower edge becomes -16. Samples beyond
    // either end of the lane are skipped.
    for (int m = static_cast<int>(e.mDistance) - 10; m < static_cast<int>(e.mDistance) + 10; ++m) {
      if (m < 0 || m >= static_cast<int>(pit.mSampleCount)) continue;
      if (e.mLateral > 0.0f && pit.mpUpperEdge)
        pit.mpUpperEdge[m] = e.mLateral + 10.0f;
      else if (e.mLateral <= 0.0f && pit.mpLowerEdge)
        pit.mpLowerEdge[m] = e.mLateral - 10.0f;
    }
  }
  // 3. Pit entry and exit on the track.
  FindPitEnds();
  // 4. The speed-limit zone and the split distances.
  AISplitLine splits[32];
  const int32_t count = gAIWorldLinks.mSplitLines ? gAIWorldLinks.mSplitLines(splits, 32) : 0;
  for (int i = 0; i < std::min(count, 32); ++i) {
    const Vec4 mid{(splits[i].mAX + splits[i].mBX) * 0.5f, 0.0f, (splits[i].mAZ + splits[i].mBZ) * 0.5f, 0.0f};
    // Kinds 4 and 5 bound the zone in the pit lane and are measured along it; the rest are
    // measured on the track.
    const int line = splits[i].mKind == 4 || splits[i].mKind == 5 ? 1 : 0;
    cAI_TrackPosEntry e;
    mCentreLines[line].Project(mid, nullptr, e, true, 0);
    if (!e.mValid) continue;
    if (splits[i].mKind == 4) g.mZoneStart = e.mDistance;
    if (splits[i].mKind == 5) g.mZoneEnd = e.mDistance;
    if (splits[i].mKind == 1) g.mSplit1 = e.mDistance;
    if (splits[i].mKind == 2) g.mSplit2 = e.mDistance;
  }
  // 5. Approach marks, the first box and the box order.
  g.mApproachStart = g.mZoneStart + 90.0f;
  g.mSecondMark = g.mZoneStart + 20.0f;
  g.mMargin = 45.0f;
  float nearest = 1e30f;
  for (int i = 0; i < g.mBoxCount; ++i) {
    const cAI_TrackPosEntry& e = g.mBoxes[i].mEntry[1];
    if (e.mValid && e.mDistance < nearest) {
      nearest = e.mDistance;
      // The nearest box gives this point, set back by its sideways offset plus 15: a box at 200
      // with a lateral of -5 gives 180.
      g.mFirstBoxDistance = e.mDistance - (std::fabs(e.mLateral) + 15.0f);
    }
  }
  // -1 when box 0 lies further along the lane than box 1, so box numbers run against the direction
  // of travel.
  g.mBoxOrder = g.mBoxCount >= 2 && g.mBoxes[0].mEntry[1].mDistance > g.mBoxes[1].mEntry[1].mDistance ? -1 : 1;
  g.mFirstBoxBeyondZone = 0;
  for (int i = 0; i < g.mBoxCount; ++i)
    if (g.mBoxes[i].mEntry[1].mDistance > g.mZoneStart + 155.0f) {
      g.mFirstBoxBeyondZone = i;
      break;
    }
  // 6. The pit speed limit.
  g.mSpeedLimit = AILinkRoundNumber() == 7 ? 16.6667f : 22.2222f;
}

// Checks each active car for damage, driving the wrong way and lapping. Events are sent again on
// every tick their condition holds.
void cAI_World::DetectRaceEvents() {
  const cAI_CentreLine& track = mCentreLines[0];
  const float length = track.mLength;
  for (int i = 0; i < kCarCount; ++i) {
    cAI_Car& car = mCars[i];
    cAI_Driver& driver = mDrivers[i];
    if (!driver.mActive) continue;
    if (!car.mPlayer && (car.mDamage > 0.2f || (car.mEngineWear > 0.2f && car.mEngineWear < 0.6f))) {
      AISendEvent(kAIEventDamaged, i);
    }
    // Wrong way.
    if (car.mPlayer && car.mType != 0 && !track.IsEmpty()) {
      const Vec4 dir = track.GetDirection(car.mTrackDistance);
      const bool facing = Dot(car.mDirection, dir) <= 0.0f;
      const Vec4 velocity = car.mDirection * car.mMotionSpeed;
      const bool moving = car.mMotionSpeed * car.mMotionSpeed >= 1.0f;
      // Two cases count: pointing at least 90 degrees away from the track while more than 1.8 off
      // the centre line, or moving in the pit lane more than about 18 degrees off the track
      // direction. The second uses velocity, so reversing counts as well.
      const bool against = (std::fabs(car.mLateral) > 1.8f && facing) ||
                           (moving && driver.InPitLane() && Dot(Normalised(velocity), dir) < 0.95f);
      if (against) {
        if (!mWrongWayActive[i]) {
          mWrongWayActive[i] = 1;
          mWrongWayStart[i] = car.mTrackDistance;
        }
        float back = mWrongWayStart[i] - car.mTrackDistance;
        // Corrects for backing over the start line: from 20 to 4980 on a lap of 5000 gives -4960,
        // which becomes 40.
        if (back < -length * 0.5f) back += length;
        if (back > 10.0f) {
          AISendEvent(kAIEventWrongWay, i);
        }
        // Moves the start back by 100, so the event pauses until the car has gone another 10 or so
        // the wrong way.
        if (back > 100.0f) mWrongWayStart[i] = track.WrapDistance(mWrongWayStart[i] - 100.0f);
      } else {
        mWrongWayActive[i] = 0;
      }
    }
    // Blue flags.
    if (mPhase == AISessionPhase::kRace && !driver.InPitLane()) {
      const int ahead = GetNextCarAhead(i, 0);
      bool raise = false;
      if (ahead >= 0 && car.mLaps >= 1) {
        const cAI_Car& other = mCars[ahead];
        const float gap = driver.GetGap(other, 0);
        raise = gap >= 4.0f && gap <= 30.0f && other.mLaps <= car.mLaps - 1 && car.mSpeed > other.mSpeed;
      }
      // The counter rises by 3 and falls by 1, so short interruptions hardly matter. From 0, a
      // player lapping a non-player gets the flag shown on the 4th tick (12); other pairs need 34
      // ticks (102).
      if (raise)
        mLapping[i] += 3;
      else if (mLapping[i] > 0)
        --mLapping[i];
      // Testing raise first also protects the index, since ahead is -1 when no car was found.
      if (raise && mLapping[i] > 10 && (mLapping[i] > 100 || (car.mPlayer && !mCars[ahead].mPlayer))) {
        AISendEvent(kAIEventBlueFlag, ahead);
        mFlagLimits[ahead].mBlueFlag = 1;
      }
    }
  }
}

bool cAI_World::InteractivePitStops() const {
  return mpIPS && *mpIPS != 0 && (mPhase == AISessionPhase::kRace || mPhase == AISessionPhase::kChallenge);
}

// 0 is dry and 1 fully wet. Other weather states read the received curve, inverted. -1 means not
// known yet, so callers must check for a negative value before using it.
float cAI_World::GetTrackWetness() const {
  if (!mpWeatherState) return -1.0f;
  if (*mpWeatherState == 0) return 0.0f;
  if (*mpWeatherState == 1) return 1.0f;
  return mWeatherReceived ? 1.0f - mWeather.mCurve6 : -1.0f;
}

int cAI_World::GetSectionKind(float distance, int line) const {
  const cAI_CentreLine& c = mCentreLines[line == 1 ? 1 : 0];
  if (c.IsEmpty()) return 0;
  return c.mpSections[c.LookupSection(distance)].mKind;
}

// Follows the section links from the one holding distance to the first of kind 1. If distance is
// already inside such a section, that one is returned and start is zero or negative. When none is
// found, start and end are 0 but turn is left untouched.
bool cAI_World::GetNextCorner(float distance, float* start, float* end, float* turn) const {
  const cAI_CentreLine& c = mCentreLines[0];
  if (start) *start = 0.0f;
  if (end) *end = 0.0f;
  if (c.IsEmpty()) return false;
  const int first = c.LookupSection(distance);
  int s = first;
  const float length = c.mLength;
  // Takes the shorter way round: on a lap of 5000, a start at 100 seen from 4900 is 200, not
  // -4800.
  auto wrap = [length](float v) {
    if (v > length * 0.5f) v -= length;
    if (v < -length * 0.5f) v += length;
    return v;
  };
  for (uint32_t n = 0; n <= c.mSectionCount; ++n) {
    const cAI_CentreLineSection& sec = c.mpSections[s];
    if (sec.mKind == 1) {
      if (start) *start = wrap(sec.mStart - distance);
      if (end) *end = wrap(sec.mEnd - distance);
      if (turn) {
        Vec4 t0 = Normalised(Vec4{sec.mPoints[1][0] - sec.mPoints[0][0], 0.0f, sec.mPoints[1][2] - sec.mPoints[0][2]});
        Vec4 t1 = Normalised(Vec4{sec.mPoints[3][0] - sec.mPoints[2][0], 0.0f, sec.mPoints[3][2] - sec.mPoints[2][2]});
        // One tangent turned a quarter and dotted with the other gives the sine of the angle
        // between them: near 0 for a slight bend, with the sign telling the side.
        const Vec4 quarter{-t0.z, 0.0f, t0.x, 0.0f};
        *turn = Dot(quarter, t1);
      }
      return true;
    }
    s = c.mNext[s];
    if (s == first) break;
  }
  return false;
}

// The signed distance to the nearest player, positive when the given point is ahead of that
// player, or 10000 with no player. It uses the distances gathered by the last Update.
float cAI_World::GetPlayerProximity(float distance) const {
  const float length = mCentreLines[0].mLength;
  float best = 10000.0f;
  for (float p : mPlayerDistances) {
    if (p >= kAINoPlayerDistance) continue;
    float v = distance - p;
    if (v > length * 0.5f) v -= length;
    if (v < -length * 0.5f) v += length;
    if (std::fabs(v) < std::fabs(best)) best = v;
  }
  return best;
}

namespace {

// Unlike GetRaceline, this returns only lines that are present: wet first if asked for, then dry,
// then null. Line numbers other than 0 have no turn-in variants.
const cAI_Raceline* TurnLine(const cAI_Raceline lines[], int n, bool wet, int wetIndex, int dryIndex,
                             const char* wetWarning, const char* dryWarning) {
  if (n != 0) return nullptr;
  if (wet) {
    if (lines[wetIndex].IsPresent()) return &lines[wetIndex];
    DebugPrintf("%s", wetWarning);
  }
  if (lines[dryIndex].IsPresent()) return &lines[dryIndex];
  DebugPrintf("%s", dryWarning);
  return nullptr;
}

}  // namespace

const cAI_Raceline* cAI_World::GetEarlyRaceline(int n, bool wet) const {
  return TurnLine(mRacelines, n, wet, 5, 2, "WARNING - no wet early turnin raceline found, so using dry data\n",
                  "WARNING - no early turnin line found\n");
}

const cAI_Raceline* cAI_World::GetLateRaceline(int n, bool wet) const {
  return TurnLine(mRacelines, n, wet, 6, 3, "WARNING - no wet LATE turnin raceline found, so using dry data\n",
                  "WARNING - no LATE turnin line found\n");
}

// Worked out once and kept, failures included, until Reinit clears the flag. -9999 means no
// marshal; otherwise the result lies 2 nearer the centre line, so 6 gives 4 and -6 gives -4.
float cAI_World::GetFlagMarshalLateral() {
  if (mFlagMarshalFound) return mFlagMarshalLateral;
  mFlagMarshalFound = 1;
  mFlagMarshalLateral = -9999.0f;
  Vec4 p;
  if (!gAIWorldLinks.mFlagMarshalPosition || !gAIWorldLinks.mFlagMarshalPosition(&p)) return mFlagMarshalLateral;
  cAI_TrackPosEntry e;
  mCentreLines[0].Project(p, nullptr, e, true, 0);
  if (e.mValid) mFlagMarshalLateral = e.mLateral > 0.0f ? e.mLateral - 2.0f : e.mLateral + 2.0f;
  return mFlagMarshalLateral;
}

// The sign of a box timer is its state: negative occupied, positive marked, 0 free. Occupying
// overrides a mark, but MarkBox leaves an occupied box alone. Both lapse after 24 ticks, so a car
// that stays has to call again.
void cAI_World::OccupyBox(int box) {
  if (box >= 0 && box < kAIMaxPitBoxes) mTimers[box] = -24;
}

void cAI_World::MarkBox(int box) {
  if (box >= 0 && box < kAIMaxPitBoxes && mTimers[box] >= 0) mTimers[box] = 24;
}

bool cAI_World::BoxNotOccupied(int box) const { return box >= 0 && box < kAIMaxPitBoxes && mTimers[box] >= 0; }

bool cAI_World::BoxFree(int box) const { return box >= 0 && box < kAIMaxPitBoxes && mTimers[box] == 0; }

int32_t cAI_World::CarsOutOnCircuit() const {
  int32_t n = 0;
  for (int i = 0; i < kCarCount; ++i)
    if (mDrivers[i].mActive && mDrivers[i].mBehaviour != kAIBehaviourParked && !mDrivers[i].InPitLane()) ++n;
  return n;
}
