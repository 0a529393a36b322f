#include "ai/ai_queries.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_world.h"
#include "core/debug_output.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"

namespace {
const cAI_Car* Car(int32_t car) { return gAIWorld.GetCar(car); }
}  // namespace

bool AIIsWorldActive() { return gAIWorld.IsActive(); }

bool AIIsPositionInPitLane(const Vec4& p) {
  if (!gAIWorld.IsActive()) return false;
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const cAI_CentreLine& pit = gAIWorld.GetCentreLine(1);
  const Vec4 reference{0.0f, 0.0f, 1.0f, 0.0f};
  cAI_TrackPosEntry e0, e1;
  track.Project(p, &reference, e0, true, 0);
  pit.Project(p, &reference, e1, true, 0);
  if (!e1.mValid) return false;
  if (!(pit.LowerEdge(e1.mDistance) < e1.mLateral && e1.mLateral < pit.UpperEdge(e1.mDistance))) return false;
  // Where the track and the pit lane overlap, the nearer centre line decides. A point 2 m from the
  // pit line and 5 m from the track's counts as in the lane; at equal distances it does not.
  if (track.LowerEdge(e0.mDistance) < e0.mLateral && e0.mLateral < track.UpperEdge(e0.mDistance) &&
      !(std::fabs(e1.mLateral) < std::fabs(e0.mLateral)))
    return false;
  return e1.mDistance > 50.0f && e1.mDistance < 800.0f;
}

// Walks the base racing line in steps of 2 m and adds up the time differences until they reach the
// wanted time. A negative time walks backwards with a negative sum. At most 1000 steps are made,
// so the reach is 2000 m.
float AIGetDistanceFromTime(float start, float time) {
  const cAI_Raceline* base = gAIWorld.GetRaceline(0);
  float d = start;
  float previous = base ? base->GetTime(d) : 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    d += time >= 0.0f ? 2.0f : -2.0f;
    cAI_RacelinePoint s;
    if (!base || !base->GetSample(d, s)) break;
    if (time >= 0.0f) {
      // Past the start line the time falls back from a full lap to nearly zero. Such a step adds
      // nothing, since counting it would take a whole lap off the sum.
      if (s.mTime >= previous) sum += s.mTime - previous;
      previous = s.mTime;
      if (sum >= time) return s.mDistance;
    } else {
      if (s.mTime <= previous) sum += s.mTime - previous;
      previous = s.mTime;
      if (sum <= time) return s.mDistance;
    }
  }
  DebugPrintf("AIGetDistanceFromTime failed\n");
  // Reached when there is no base line, a sample fails or the steps run out. The result is then
  // just how far the walk got.
  return d;
}

bool AIProjectToCentreLine(const Vec4& position, const Vec4* reference, cAI_TrackPosEntry& out, int anyDistance,
                           int hint, int line) {
  out.mValid = 0;
  gAIWorld.GetCentreLine(line).Project(position, reference, out, anyDistance != 0, hint);
  return out.mValid != 0;
}

void AITrackToWorld(Vec4& out, int line, float distance, float lateral) {
  out = gAIWorld.GetCentreLine(line).GetPosition(distance, lateral);
}

void AIGetCentreLineDirection(Vec4& out, int line, float distance) {
  out = gAIWorld.GetCentreLine(line).GetDirection(distance);
}

float AIGetTrackLength() { return gAIWorld.GetCentreLine(0).mLength; }

int32_t AIGetCarRacePosition(int32_t car) {
  const cAI_Car* c = Car(car);
  return c ? c->mRacePosition + 1 : 0;
}

int32_t AIGetCarAtRacePosition(int32_t position) { return gAIWorld.RaceOrderEntry(position); }

float AIGetGapBetweenCars(int32_t a, int32_t b, int line) {
  const cAI_Car* ca = Car(a);
  const cAI_Car* cb = Car(b);
  if (!ca || !cb) return 0.0f;
  const int n = line == 1 ? 1 : 0;
  const float length = AIGetTrackLength();
  float gap = cb->mTrackPos.mEntry[n].mDistance - ca->mTrackPos.mEntry[n].mDistance;
  // Takes the shorter way round: on a 5000 m track, with car a at 4900 and car b at 100, the
  // difference of -4800 becomes 200, so b is 200 m ahead.
  if (gap > length * 0.5f) gap -= length;
  if (gap < -length * 0.5f) gap += length;
  return gap;
}

float AIGetRacelineSpeed(float distance) {
  const cAI_Raceline* base = gAIWorld.GetRaceline(0);
  cAI_RacelinePoint p;
  return base && base->GetSample(distance, p) ? p.mSpeed : 150.0f;
}

bool AIIsCarOnWetTyres(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->mTyreType == 0;
}

bool AIIsCarDamaged(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->mDamage > 0.1f;
}

bool AIIsCarPlayerControlled(int32_t car) {
  const cAI_Car* c = Car(car);
  // While a replay plays no car counts as controlled by a player, whatever its type.
  return c && gAIWorld.mDrivers[car].mActive && c->mType == 1 && !gAIWorld.mReplayPlaying;
}

bool AIIsCarNotPlayerType(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->mType != 1;
}

void AISetCarPosition(int32_t car, const Vec4& position) {
  if (cAI_Car* c = gAIWorld.GetCar(car)) c->mPosition = position;
}

Vec4 AIGetCarPosition(int32_t car) {
  const cAI_Car* c = Car(car);
  return c ? c->mPosition : Vec4{};
}

void AISetCarLapCount(int32_t car, int32_t laps) {
  if (cAI_Car* c = gAIWorld.GetCar(car)) c->mLaps = laps;
}

int32_t AIGetCarLapCount(int32_t car) {
  const cAI_Car* c = Car(car);
  return c ? c->mLaps : 0;
}

bool AIIsCarInPitLane(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->mpDriver && c->mpDriver->InPitLane();
}

bool AIIsCarOverlapping(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->OverlapsAnotherCar(gAIWorld);
}

float AIGetBaseLineLapTime() {
  const cAI_Raceline* base = gAIWorld.GetRaceline(0);
  return base ? base->GetLapTime() : 0.0f;
}

float AIGetFirstPlayerLapFraction() {
  const float length = AIGetTrackLength();
  // The length is tested before dividing, so an empty track line gives 0.
  for (int i = 0; i < kCarCount; ++i)
    if (gAIWorld.mCars[i].mPlayer && length > 0.0f) return gAIWorld.mCars[i].mTrackDistance / length;
  return 0.0f;
}

// Puts a car back on the track at its present distance, or with request set only leaves a mark in
// the world. Without a request it refuses a stuck car, an empty track line and a spot that another
// car blocks, and moves nothing in those cases.
bool AIAutoRecoverCar(int32_t car, int32_t, int32_t request) {
  if (car < 0 || car > kCarCount) return false;
  cAI_Car* c = gAIWorld.GetCar(car);
  if (!c) return false;
  if (request) {
    gAIWorld.mRecoverRequest[car] = 1;
    return true;
  }
  if (gAIWorld.IsStuck(car)) return false;
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  if (track.IsEmpty()) return false;
  const float d = c->mTrackPos.mEntry[0].mDistance;
  // Keeps the car's side of the centre line, 5 m out or at the edge if that is nearer: an upper
  // edge of 4 m gives 4, one of 7 m gives 5.
  const float lateral = c->mTrackPos.mEntry[0].mLateral >= 0.0f ? std::min(5.0f, track.UpperEdge(d))
                                                                : std::max(-5.0f, track.LowerEdge(d));
  for (int i = 0; i < kCarCount; ++i) {
    if (i == car || !gAIWorld.mDrivers[i].mActive) continue;
    const cAI_Car& o = gAIWorld.mCars[i];
    float gap = o.mTrackPos.mEntry[0].mDistance - d;
    if (gap > track.mLength * 0.5f) gap -= track.mLength;
    if (gap < -track.mLength * 0.5f) gap += track.mLength;
    // The window reaches further back because cars come from there: one 30 m behind in the same
    // lane blocks the spot, one 10 m ahead does not.
    if (gap <= 8.0f && gap >= -50.0f && std::fabs(o.mTrackPos.mEntry[0].mLateral - lateral) < 3.5f) {
      DebugPrintf("Car %i detected - blocking autorecover\n", i);
      return false;
    }
  }
  const Vec4 forward = Normalised(track.GetDirection(d));
  Vec4 p = track.GetPosition(d, lateral);
  // Raised by 1 m so that the car is set down from above the surface.
  p.y += 1.0f;
  c->mpDriver->SendTeleport(p, forward, Vec4{}, kAITeleportInPlace);
  return true;
}

bool AICarCanStillQualify(int32_t car) {
  const cAI_Car* c = Car(car);
  if (!c || !c->mpDriver || !c->mpDriver->mpTeam) return false;
  const cAI_Team& team = *c->mpDriver->mpTeam;
  // A driver who is not the team's second one is taken to be in slot 0.
  const int slot = team.mpDrivers[1] == c->mpDriver ? 1 : 0;
  return team.mRuns[slot].mRunsMade < 4 && c->mLaps <= 10;
}

bool AIIsAnyCarInRound7Stretch() {
  if (AILinkRoundNumber() != 7) return false;
  for (int i = 0; i < kCarCount; ++i) {
    if (!gAIWorld.mDrivers[i].mActive) continue;
    const cAI_TrackPosEntry& e = gAIWorld.mCars[i].mTrackPos.mEntry[0];
    if (e.mValid && e.mDistance >= 1500.0f && e.mDistance <= 1876.0f) return true;
  }
  return false;
}

// The pointer leads into the team's own record, so it is not the caller's to free and shows later
// changes to the plan. The count is optional and is left untouched when null is returned.
const int32_t* AIGetCarPitPlan(int32_t car, int32_t* count) {
  const cAI_Car* c = Car(car);
  if (!c || !c->mpDriver || !c->mpDriver->mpTeam) return nullptr;
  const cAI_Team& team = *c->mpDriver->mpTeam;
  const int slot = team.mpDrivers[1] == c->mpDriver ? 1 : 0;
  if (count) *count = kAIPitPlanStops;
  return team.mPits[slot].mStops;
}

int32_t AIGetPlannedPitStopCount(int32_t car) {
  const int32_t* plan = AIGetCarPitPlan(car, nullptr);
  int32_t n = 0;
  // A null plan ends the loop before its first step, which gives 0.
  for (int i = 0; plan && i < 4; ++i) n += plan[i] > 0 ? 1 : 0;
  return n;
}

bool AIIsPlayerCarOverBridge() {
  for (int i = 0; i < kCarCount; ++i)
    if (gAIWorld.mCars[i].mPlayer) return gAIWorld.mCars[i].mBridgeLevel == 1;
  return false;
}

// The switch word holds the challenge's pit control: while it is 1 a player car entering the pit
// lane is handed to the AI as in practice (see the pit-lane transition in the world).
void AISetWorldSwitch(int32_t mode) {
  if (mode == 1 || mode == -1) {
    // Only the first change saves the old value, so 1 followed by -1 and then 0 brings back the
    // setting from before both. A 0 with nothing saved does nothing.
    if (!gAIWorld.mSwitchSaved) {
      gAIWorld.mSavedSwitch = gAIWorld.mPitControl;
      gAIWorld.mSwitchSaved = 1;
    }
    gAIWorld.mPitControl = mode == 1 ? 1 : 0;
  } else if (mode == 0 && gAIWorld.mSwitchSaved) {
    gAIWorld.mPitControl = gAIWorld.mSavedSwitch;
    gAIWorld.mSwitchSaved = 0;
  }
}

bool AIIsCarInGarage(int32_t car) {
  const cAI_Car* c = Car(car);
  return c && c->mpDriver && c->mpDriver->mBehaviour == kAIBehaviourParked;
}
