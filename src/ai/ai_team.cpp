/*
 * Turns the wetness forecast and random draws into start times for qualifying runs and laps for
 * race stops, then acts on them tick by tick. StartSession fills mRuns or mPits according to the
 * phase, and Update works through them while the session runs. Init has to come first, because it
 * sets the world pointer that planning and updating read; ResetSession clears the progress made
 * but keeps the planned times and laps. When the clock jumps in qualifying, the laps skipped are
 * made up from raceline times and sent as records. The planners share one session best, so
 * resetting one team resets it for them all.
 */
#include "ai/ai_team.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "core/settings.h"

// In milliseconds, like the laps compared with it. The starting value 999999 stands for no lap
// yet, so the first lap below it becomes the best.
int32_t gAISessionBestLap = kAINoBestLap;

namespace {

// A draw in 0 .. n - 1 of the shared generator.
int32_t Draw(u32 n) { return n == 0 ? 0 : static_cast<int32_t>(AIRandom() % n); }

// Accepts a null driver and a driver without a car, answering false for both. Callers can
// therefore read mpCar freely once this returns true.
bool IsAIDriver(const cAI_Driver* d) { return d && d->mpCar && !d->mpCar->mPlayer; }

}  // namespace

// Empties both driver slots, so AddDriver has to be called after it. The start times ten minutes
// apart stand until PlanQualifyingRuns replaces them.
void cAI_Team::Init(cAI_World* world, int index) {
  mpWorld = world;
  mIndex = index;
  mpDrivers[0] = mpDrivers[1] = nullptr;
  for (RunPlan& r : mRuns) {
    r = RunPlan{};
    r.mStarts[0] = 0.0f;
    r.mStarts[1] = 600.0f;
    r.mStarts[2] = 1200.0f;
    r.mStarts[3] = 1800.0f;
    r.mFlag = 1;
  }
  for (PitPlan& p : mPits) p = PitPlan{};
  ResetSession();
}

// Clears only what was achieved. The run starts and stop laps stay until StartSession plans the
// phase that uses them.
void cAI_Team::ResetSession() {
  for (RunPlan& r : mRuns) {
    r.mRunsMade = 0;
    r.mBestPosition = 0;
    r.mBestLap = kAINoBestLap;
  }
  for (PitPlan& p : mPits) {
    p.mIndex = 0;
    p.mLastLapSeen = 0;
  }
  gAISessionBestLap = kAINoBestLap;
  // May come back null; WantsRun and QualifyingUpdate test it before indexing by car.
  mpQualifyPositions = SettingPointer<const QualifyPositionEntry>("QUALIFY_POSITIONS");
}

// Adding the same driver again changes nothing, and a third driver is ignored. The order matters:
// slot 0 is planned first, and slot 1 then avoids its stop laps.
void cAI_Team::AddDriver(cAI_Driver* driver) {
  if (mpDrivers[0] == driver || mpDrivers[1] == driver) return;
  if (!mpDrivers[0])
    mpDrivers[0] = driver;
  else if (!mpDrivers[1])
    mpDrivers[1] = driver;
}

void cAI_Team::StartSession() {
  const AISessionPhase phase = mpWorld->Phase();
  if (phase == AISessionPhase::kQualify) PlanQualifyingRuns();
  if (phase == AISessionPhase::kRace || phase == AISessionPhase::kChallenge) PlanRacePitStops();
  // The first Update after this measures its clock step from zero.
  mPreviousSessionTime = 0;
}

void cAI_Team::Update() {
  const AISessionPhase phase = mpWorld->Phase();
  if (mpWorld->SessionRunning()) {
    if (phase == AISessionPhase::kQualify) QualifyingUpdate();
    if (phase == AISessionPhase::kRace || phase == AISessionPhase::kChallenge) RacePitUpdate();
  }
  // Stored after the updates, since QualifyingUpdate needs the old value for its difference. It is
  // stored while the session is not running too, so time passed then does not show up as a jump.
  mPreviousSessionTime = mpWorld->SessionTimeMs();
}

// Q falls from 1 for team 0 to 0 for team 10. Each run is drawn between the earliest and latest
// time that still leaves room for the runs after it.
void cAI_Team::PlanQualifyingRuns() {
  const float Q = 1.0f - 0.1f * static_cast<float>(mIndex);
  const float spread = (1.0f + Q) * 0.5f;
  const float w0 = AILinkForecastWetness(0.0f, spread);
  const float w1 = AILinkForecastWetness(30.0f, spread);
  const float w2 = AILinkForecastWetness(60.0f, spread);
  // A grows with the change in wetness around the 30-minute mark, and B is 1 for the middle team
  // and 0 at both ends. Together they set the spacing: F = 0 gives 360 s between runs, F = 1 gives
  // 720 s.
  const float A = std::min(1.0f, (w0 - w1) * (w0 - w1) + (w2 - w1) * (w2 - w1));
  const float B = 1.0f - 2.0f * std::fabs(Q - 0.5f);
  const float F = std::min(1.0f, A + B);
  const float gap = 360.0f * (F + 1.0f);
  for (RunPlan& plan : mRuns) {
    for (int k = 0; k < kAITeamRuns; ++k) {
      const float earliest = k == 0 ? 0.0f : plan.mStarts[k - 1] + gap;
      // Leaves one gap for this run and each later one before 3600 s. With a gap of 360 s the
      // first run may start up to 2160 s and the fourth up to 3240 s. As the previous start is at
      // or before its own latest time, earliest cannot pass latest.
      const float latest = 3600.0f - gap * static_cast<float>(4 - k);
      // A higher bias means later runs. If the start of the session is the driest of the three
      // samples the order of the teams is reversed, so team 0 goes from latest to earliest.
      float bias = Q;
      if (w0 < w1 && w0 < w2)
        bias = 1.0f - Q;
      else if (w1 < w2 && (mIndex & 1))
        bias = 1.0f - Q * 0.5f;
      const float r = static_cast<float>(Draw(10000));
      // The weights of draw and bias add up to 3, so u stays between 0 and 0.999. For team 0 in
      // steady weather (F = 0, bias = 1) a draw of 5000 gives 0.333 * (0.5 + 2) = 0.8325, and the
      // first run starts at about 1798 s.
      const float u = 0.333f * (r * 0.0001f * (1.0f + F) + bias * (2.0f - F));
      plan.mStarts[k] = earliest * (1.0f - u) + latest * u;
    }
  }
}

bool cAI_Team::WantsRun(int slot, float seconds) const {
  const cAI_Driver* d = mpDrivers[slot];
  if (!d || !d->mpCar) return false;
  const RunPlan& plan = mRuns[slot];
  // mRunsMade also indexes mStarts, so the run after the last planned one has to be refused here.
  if (d->mpCar->mLaps > 10 || plan.mRunsMade >= kAITeamRuns) return false;
  if (seconds >= plan.mStarts[std::min(plan.mRunsMade, kAITeamRuns - 1)]) return true;
  // A run can go ahead of its planned time when the car has slipped more than three places from
  // its best: a best of 4th triggers at 8th, not at 7th. Zero means no position has been seen yet.
  if (plan.mBestPosition > 0 && mpQualifyPositions) {
    const int32_t now = mpQualifyPositions[d->mpCar->mCarIndex].mGridPosition;
    if (now > plan.mBestPosition + 3) return true;
  }
  return false;
}

void cAI_Team::ReportSimulatedLap(int slot, int32_t split1, int32_t split2, int32_t lap) {
  cAI_Driver* d = mpDrivers[slot];
  if (!d || !d->mpCar) return;
  RunPlan& plan = mRuns[slot];
  // Only a real improvement is reported; an equal lap is dropped.
  if (lap >= plan.mBestLap) return;
  plan.mBestLap = lap;
  CarFastestLapRecord r{};
  r.mCar = d->mpCar->mCarIndex;
  r.mSplit1 = split1;
  r.mSplit2 = split2;
  r.mLapTime = lap;
  r.mLineCrossings = d->mpCar->mLaps + 1;
  r.mInjected = 1;
  // Laps of one second or less are kept as bests but not announced. The personal record goes out
  // before the session record, both with the same contents.
  if (lap > 1000) SendRecord(PERSONAL_FASTEST_LAP, r);
  if (lap < gAISessionBestLap) {
    gAISessionBestLap = lap;
    if (lap > 1000) SendRecord(SESSION_FASTEST_LAP, r);
  }
}

namespace {

// The simulated lap of a driver: the pace time of its line, with fixed margins on the splits.
void SimulatedLap(const cAI_World& world, const cAI_Driver& d, int32_t* split1, int32_t* split2, int32_t* lap) {
  const cAI_Raceline* line = d.CurrentLine();
  const float lineLap = line ? line->GetLapTime() : 0.0f;
  // A speed factor below 1 lengthens the lap, and the floor of 0.01 keeps the division finite. An
  // 80 s line at factor 0.8 gives 100 s, reported as 101200 ms with the margin.
  const float pace = lineLap / std::max(0.01f, d.GetSpeedFactor());
  *lap = static_cast<int32_t>(pace * 1000.0f) + 1200;
  const float t1 = line ? line->GetTime(world.mPit.mSplit1) : 0.0f;
  const float t2 = line ? line->GetTime(world.mPit.mSplit2) : 0.0f;
  // Stretches the split times by the same ratio as the lap. In the example above it is 1.25, so a
  // split at 30 s on the line becomes 37500 + 700 = 38200 ms. Without a line time it is zero,
  // which avoids dividing by zero.
  const float share = lineLap > 0.0f ? pace / lineLap : 0.0f;
  *split1 = static_cast<int32_t>(t1 * share * 1000.0f) + 700;
  *split2 = static_cast<int32_t>(t2 * share * 1000.0f) + 400;
}

}  // namespace

// Works in two passes: the first finishes the runs that were under way when the clock jumped, the
// second makes up a run that fell due by the new time.
void cAI_Team::SimulateTimeJump() {
  for (int slot = 0; slot < 2; ++slot) {
    cAI_Driver* d = mpDrivers[slot];
    if (!IsAIDriver(d) || d->mBehaviour == kAIBehaviourParked) continue;
    const int32_t left = d->GetRunLapsLeft();
    if (left <= 0) continue;
    int32_t s1, s2, lap;
    // A car with just one lap of its run left gets no made-up time and only goes back to the
    // garage.
    if (left > 1) {
      SimulatedLap(*mpWorld, *d, &s1, &s2, &lap);
      ReportSimulatedLap(slot, s1, s2, lap);
    }
    // Added after the report, because ReportSimulatedLap derives the line crossing from mLaps.
    d->mpCar->mLaps += left;
    CarNumberRecord garage{d->mpCar->mCarIndex};
    SendRecord(TELEPORT_TO_GARAGE, garage);
  }
  const float seconds = static_cast<float>(mpWorld->SessionTimeMs()) * 0.001f;
  for (int slot = 0; slot < 2; ++slot) {
    cAI_Driver* d = mpDrivers[slot];
    if (!IsAIDriver(d)) continue;
    d->ChooseTyres(false, d->mpCar->mTyreType);
    // At most one run per driver is made up for each jump, however many start times were passed.
    if (WantsRun(slot, seconds)) {
      ++mRuns[slot].mRunsMade;
      int32_t s1, s2, lap;
      SimulatedLap(*mpWorld, *d, &s1, &s2, &lap);
      ReportSimulatedLap(slot, s1, s2, lap);
      d->mpCar->mLaps += 3;
    }
  }
}

void cAI_Team::QualifyingUpdate() {
  const int32_t now = mpWorld->SessionTimeMs();
  const int32_t jump = now - mPreviousSessionTime;
  // The whole tick is given up after any jump, including the 5 s one. Update then stores the new
  // time, so the next tick is measured normally.
  if (jump > 1000) {
    // The pit menu's clock addition of exactly 5 s is not a jump.
    if (jump != 5000) {
      DebugPrintf("time advanced by %i - ACC_TIME\n", jump);
      SimulateTimeJump();
    }
    return;
  }
  const float s = static_cast<float>(now) * 0.001f;
  for (int slot = 0; slot < 2; ++slot) {
    const cAI_Driver* d = mpDrivers[slot];
    if (!d || !d->mpCar || !mpQualifyPositions) continue;
    const QualifyPositionEntry& q = mpQualifyPositions[d->mpCar->mCarIndex];
    RunPlan& plan = mRuns[slot];
    // Remembers the best position held, which WantsRun compares with the current one. Player cars
    // are recorded here too, so simulated laps have to beat theirs for the session best.
    if (q.mGridPosition > 0 && (plan.mBestPosition == 0 || q.mGridPosition < plan.mBestPosition))
      plan.mBestPosition = q.mGridPosition;
    // A lap time is at most a few minutes, well inside int32.
    const int32_t best = static_cast<int32_t>(q.mBestLap);
    if (best > 0 && best < plan.mBestLap) plan.mBestLap = best;
    if (best > 0 && best < gAISessionBestLap) gAISessionBestLap = best;
  }
  for (int slot = 0; slot < 2; ++slot) {
    cAI_Driver* d = mpDrivers[slot];
    if (!IsAIDriver(d) || d->mBehaviour != kAIBehaviourParked || !WantsRun(slot, s)) continue;
    // Normally a car waits until fewer than eight are on the circuit. After 3300 s this limit and
    // the team-mate rule below are lifted, so late runs still get out.
    if (!(mpWorld->CarsOutOnCircuit() < 8 || s > 3300.0f)) continue;
    if (!d->IsPitExitClear()) continue;
    const cAI_Driver* mate = mpDrivers[slot ^ 1];
    // A team-mate told to leave this tick is out already.
    const bool mateOut = mate && mate->mpCar &&
                         (mate->mBehaviour != kAIBehaviourParked || mpWorld->mIn[mate->mpCar->mCarIndex].mLeaveRequest);
    if (s <= 3300.0f && mateOut) continue;
    CarNumberRecord leave{d->mpCar->mCarIndex};
    SendRecord(DRIVER_TO_LEAVE_PITS, leave);
    // Counted on release, so WantsRun already looks at the next start time while the car is out.
    ++mRuns[slot].mRunsMade;
  }
}

// Places fuel stops first, then fits tyre changes around them. The plans are emptied before any
// early return, so a race that needs none leaves only the -1 marks behind.
void cAI_Team::PlanRacePitStops() {
  for (PitPlan& p : mPits) {
    for (int32_t& stop : p.mStops) stop = -1;
    p.mIndex = 0;
  }
  const bool fuel = mpWorld->mpFuelDepletion && *mpWorld->mpFuelDepletion != 0;
  if (!fuel && SettingU8("TyreWear") == 0) return;
  const int32_t R = SettingU8("RaceLength");
  const cAI_Raceline* base = mpWorld->GetRaceline(0);
  const float T = base ? base->GetLapTime() : 0.0f;
  // Written this way round so that a NaN is refused as well; T is divided by below.
  if (!(T > 0.0f)) return;
  // 2. Fuel range.
  const float tank = 3000.0f - 60.0f * static_cast<float>(mIndex & 7);
  // The tank is counted in seconds of running. Team 0 with 3000 s and an 80 s lap gets a range of
  // 37 laps, and 60 laps need 1.6 tanks: s0 = 1, f = 0.6.
  const int32_t range = std::max(1, static_cast<int32_t>(tank / T));
  const float need = static_cast<float>(R) * T / tank;
  const int32_t s0 = static_cast<int32_t>(need);
  const float f = need - static_cast<float>(s0);
  if ((s0 == 0 && f < 0.5f && mIndex < 2) || R < 15) return;
  // 3. Stops per driver.
  for (int slot = 0; slot < 2; ++slot) {
    if (!IsAIDriver(mpDrivers[slot])) continue;
    const float r = static_cast<float>(Draw(1000));
    // Reduces to 0.5 * f + r * 0.0005, so the rounding below adds a stop with a chance of about f.
    // With f = 0.6 and s0 = 1, r = 500 gives 0.55 and two stops, r = 200 gives 0.4 and one.
    const float p = std::clamp(0.5f - ((1.0f - f) * 0.5f - 0.25f) + (r * 0.0005f - 0.25f), 0.0f, 1.0f);
    const int32_t stops = std::min(kAIPitPlanStops, static_cast<int32_t>(p + static_cast<float>(s0) + 0.5f));
    int32_t previous = 0;
    int n = 0;
    for (int k = 0; k < stops; ++k) {
      // A stop may not come so early that the remaining stints exceed the tank range. For 60 laps,
      // two stops and a range of 37, a first stop on lap 20 puts the second between laps 25 and
      // 57.
      const int32_t earliest =
          k == 0 ? std::max(3, R - stops * range) : std::max(previous + 5, R - (stops - k) * range);
      const int32_t latest = k == 0 ? std::min(R - 3, range) : std::min(R - 3, previous + range);
      if (earliest >= R - 1) break;
      int32_t lap = earliest;
      if (latest > earliest) {
        const u32 window = static_cast<u32>(latest - earliest + 1);
        // The mean of two draws favours the middle of the window. Dividing first drops low bits,
        // which repeat quickly in a generator of this kind.
        const int32_t a = static_cast<int32_t>((AIRandom() / 8u) % window);
        const int32_t b = static_cast<int32_t>((AIRandom() / 4u) % window);
        lap = earliest + (a + b) / 2;
      }
      // Keeps the two cars off the same fuel-stop lap. Slot 0's laps are still in rising order
      // here, so one walk also catches a lap moved onto the next stop.
      if (slot == 1)
        for (int32_t other : mPits[0].mStops)
          if (other == lap) ++lap;
      mPits[slot].mStops[n++] = lap;
      previous = lap;
    }
  }
  // 4.-6. Tyre changes from the forecast, merged into the plans.
  const float spread = (100.0f - static_cast<float>(mIndex)) * 0.01f;
  float wet[256];
  // Keeps the lap index inside wet[256].
  const int32_t laps = std::clamp(R, 0, 255);
  for (int32_t l = 0; l <= laps; ++l) wet[l] = AILinkForecastWetness(static_cast<float>(l) * T / 60.0f, spread);
  int32_t startTyres = kAITyresDry;
  if (IsAIDriver(mpDrivers[0]))
    startTyres = mpDrivers[0]->mpCar->mTyreType;
  else if (mpDrivers[1] && mpDrivers[1]->mpCar)
    startTyres = mpDrivers[1]->mpCar->mTyreType;
  for (int slot = 0; slot < 2; ++slot) {
    if (!IsAIDriver(mpDrivers[slot])) continue;
    // The step by which this driver's chance of changing tyres grows per lap, from 0.2 to just
    // under 0.7.
    const float g = static_cast<float>(Draw(1000)) * 0.0005f + 0.2f;
    float accumulator = 0.0f;
    bool onWet = startTyres == kAITyresWet;
    int32_t changes[kAIPitPlanStops];
    int changeCount = 0;
    for (int32_t l = 1; l < laps && changeCount < kAIPitPlanStops; ++l) {
      // The chance builds up while the track keeps moving away from the fitted tyre and drops to
      // zero as soon as the trend pauses. Between 0.24 and 0.64 the step is scaled: at 0.44 it is
      // half of g. With g = 0.3 and a full step, the chances on successive laps are 0.3, 0.6 and
      // 0.9.
      const float w = wet[l], before = wet[l - 1];
      if (onWet && w < before && w < 0.64f)
        accumulator += w < 0.24f ? g : g * (1.0f - (w - 0.24f) * 2.5f);
      else if (!onWet && w > before && w > 0.24f)
        accumulator += w > 0.64f ? g : g * 2.5f * (w - 0.24f);
      else
        accumulator = 0.0f;
      if (static_cast<float>(Draw(1000)) * 0.001f < accumulator) {
        changes[changeCount++] = l;
        accumulator = 0.0f;
        onWet = !onWet;
      }
    }
    int32_t* stops = mPits[slot].mStops;
    for (int c = 0; c < changeCount; ++c) {
      const int32_t lap = changes[c];
      bool merged = false;
      // A tyre change within eight laps of a planned stop moves that stop instead of adding one: a
      // stop on lap 20 with a change on lap 26 becomes lap 26.
      for (int k = 0; k < kAIPitPlanStops && stops[k] > 0; ++k)
        if (std::abs(stops[k] - lap) <= 8) {
          stops[k] = lap;
          merged = true;
          break;
        }
      if (merged) continue;
      int used = 0;
      bool close = false;
      for (; used < kAIPitPlanStops && stops[used] > 0; ++used)
        if (std::abs(stops[used] - lap) <= 2) close = true;
      if (close || used >= kAIPitPlanStops) continue;
      stops[used] = std::min(lap, R - 3);
      // RacePitUpdate works through the stops by index, so a new one has to be sorted in. Only the
      // used part is sorted, which leaves the -1 marks at the end.
      std::sort(stops, stops + used + 1);
    }
  }
}

// Brings the plan forward for a damaged car, then sends the car in when it nears the pit entry on
// or after the planned lap.
void cAI_Team::RacePitUpdate() {
  for (int slot = 0; slot < 2; ++slot) {
    cAI_Driver* d = mpDrivers[slot];
    if (!IsAIDriver(d) || d->mBehaviour == kAIBehaviourRetired) continue;
    cAI_Car& car = *d->mpCar;
    PitPlan& plan = mPits[slot];
    const int32_t lap = car.mLaps;
    // An extra stop for a damaged car.
    const bool hurt = car.mDamageFlags != 0 || car.mDamage > 0.1f || (car.mEngineWear > 0.2f && car.mEngineWear < 0.6f);
    if (hurt && plan.mIndex < kAIPitPlanStops) {
      // A used-up or empty entry takes the current lap, and a stop due within four laps is pulled
      // forward. A later one is kept and the extra stop goes in front: on lap 10, a plan of 13
      // becomes 10, while 20 becomes 10, 20.
      int32_t& next = plan.mStops[plan.mIndex];
      if (next < lap || next <= 0) {
        next = lap;
      } else if (next - lap <= 4) {
        next = lap;
      } else if (plan.mStops[kAIPitPlanStops - 1] <= 0) {
        // Shifting needs a free last entry, or a planned stop would be pushed out of the array.
        std::memmove(&plan.mStops[plan.mIndex + 1], &plan.mStops[plan.mIndex],
                     sizeof(int32_t) * static_cast<size_t>(kAIPitPlanStops - 1 - plan.mIndex));
        plan.mStops[plan.mIndex] = lap;
      }
    }
    while (plan.mIndex < kAIPitPlanStops && plan.mStops[plan.mIndex] >= 0 && plan.mStops[plan.mIndex] < 1)
      ++plan.mIndex;
    if (plan.mIndex >= kAIPitPlanStops || plan.mStops[plan.mIndex] <= 0) continue;
    const float entry = mpWorld->mPitEntryDistance;
    const float d100 = entry - car.mTrackDistance;
    // The car spends several ticks in these last 100 m, so the lap is remembered to send it in
    // only once. Storing lap + 1 keeps lap 0 distinct from the initial zero. A stop missed on its
    // lap is still taken on a later one.
    if (d100 >= 0.0f && d100 <= 100.0f && plan.mLastLapSeen != lap + 1 && lap >= plan.mStops[plan.mIndex]) {
      plan.mLastLapSeen = lap + 1;
      ++plan.mIndex;
      d->EnterPits(0, false);
    }
  }
}
