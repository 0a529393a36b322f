/*
 * Turns race events into flags that each cover a stretch of the lap, and publishes what is left
 * once overlaps are resolved. The message handlers just store what arrives; Update does the work
 * in a fixed order: chequered and black flag rules, event rules, expiry, then the geometry (follow
 * the cars, add greens, wrap at the line, merge, drop short stretches). mActive keeps the raised
 * flags in unwrapped metres from tick to tick, while mWork and mCoverage are rebuilt from it.
 * FlagHumanSlots and FlagsOn are module globals that Reset fills and the rules change.
 */
#include "game/rules/flags.h"

#include <algorithm>
#include <climits>

#include "ai/ai_queries.h"
#include "core/car_messages.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/sessions/qualify.h"
#include "game/settings_access.h"

const char* const kFlagTypeNames[FLAG_TYPE_COUNT] = {
    "RED FLAG",
    "YELLOW FLAG",
    "DOUBLE YELLOW FLAG",
    "YELLOW FLAG WITH RED STRIPES",
    "WHITE FLAG",
    "CHEQUERED FLAG",
    "BLUE FLAG",
    "BLACK AND WHITE FLAG",
    "BLACK FLAG",
    "GREEN FLAG",
    "BLACK FLAG WITH ORANGE DISK",
    "SC BOARD",
};

// Indexed by FlagType, so the row order must follow the enum. A yellow for a car at 1000 m covers
// 750 to 1500 for 7 s and moves with the car; it outranks a blue (6 against 4) and yields to a
// double yellow (7).
const FlagTypeRow FlagTypeTable[FLAG_TYPE_COUNT] = {
    {-1, -1, 10, 8, 0},     // red
    {250, 500, 7, 6, 1},    // yellow
    {250, 500, 7, 7, 1},    // double yellow
    {150, 20, 1000, 2, 0},  // yellow with red stripes
    {150, 0, 2, 5, 1},      // white
    {-1, -1, -1, 12, 0},    // chequered
    {0, 100, 2, 4, 1},      // blue
    {5, 30, 2, 10, 1},      // black and white
    {5, 30, 1, 11, 1},      // black
    {1, 100, 5, 1, 1},      // green
    {5, 30, 2, 3, 1},       // black with orange disc
    {-1, -1, 1, 9, 0},      // safety-car board
};

int32_t FlagsOn = 0;
uint8_t FlagHumanCount = 0;
int32_t FlagHumanSlots[kPlayerCount] = {-1, -1, -1, -1};

// An empty slot holds -1, so the slot >= 0 test keeps a car number of -1 from matching it. A
// driver removed by BlackFlagRule stops counting as a player at once.
bool IsPlayerCar(int32_t car) {
  for (int32_t slot : FlagHumanSlots)
    if (slot >= 0 && slot == car) return true;
  return false;
}

namespace {

constexpr int32_t kAcceptedForAnyCar = EVENT_DOUBLE_YELLOW_A | EVENT_YELLOW_A | EVENT_NO_FLAG_4 | EVENT_YELLOW_B |
                                       EVENT_DOUBLE_YELLOW_B | EVENT_STRIPED_YELLOW | EVENT_NO_FLAG_64 |
                                       EVENT_NO_FLAG_256 | EVENT_DOUBLE_YELLOW_C | EVENT_BLACK_FLAG |
                                       EVENT_NO_FLAG_2048 | EVENT_NO_FLAG_4096 | EVENT_STOP_GO_IGNORED;
constexpr int32_t kBlackFlagBits = EVENT_BLACK_FLAG | EVENT_STOP_GO_IGNORED;
// The comparison is strict: a black flag first shown at tick 100 still stands at 112 and
// disqualifies at 113.
constexpr int32_t kBlackFlagTicks = 12;  // a human car is disqualified once more have passed

// Power-of-two test: 0x8 & 0x7 is 0 and passes, 0x6 & 0x5 leaves 0x4 and is refused.
bool SingleEventCode(int32_t code) { return code != 0 && (code & (code - 1)) == 0; }

bool FlaggedSession(int32_t session) {
  const SessionType s = FromStateWord<SessionType>(session);
  return s == SessionType::FREE_PRACTISE || s == SessionType::QUALIFY || s == SessionType::WARMUP ||
         s == SessionType::RACE || s == SessionType::CHALLENGE;
}

FlagEntry EmptyEntry() { return FlagEntry{FLAG_NONE, -1, 0, 0, 0, 0}; }

// An unknown type ranks 0, below the lowest row of the table (green, 1).
int32_t Priority(int32_t type) { return type >= 0 && type < FLAG_TYPE_COUNT ? FlagTypeTable[type].mPriority : 0; }

}  // namespace

// Collects bits until the rules consume them: different events of one car add up, and the same
// event twice counts once.
void CFLAGEventHandler::Handle(void* record) {
  if (!record) return;
  const EventOccuredRecord e = ReadRecord<EventOccuredRecord>(record);
  const int32_t code = e.mCode, car = e.mCar;
  if (!IsCarIndex(car) || !SingleEventCode(code)) return;
  const bool accepted = (code & kAcceptedForAnyCar) != 0 || (code == EVENT_BLUE && IsPlayerCar(car));
  if (accepted) mOwner.mEvents[car] |= code;
}

void CFLAGCarPosHandler::Handle(void* record) {
  if (record) CopyTrackDistances(record, mOwner.mDistance, mOwner.mLap, &mOwner.mLapLength);
}

void CFLAGTimeHandler::Handle(void* record) {
  if (record) mOwner.mClock = ReadRecord<ClockSinceResetRecord>(record).mClock;
}

// A set mFinishingCar brings out the chequered flag on the next Update; mRaceOver keeps
// ChequeredFlagRule from naming the leader itself.
void CFLAGRaceOver::Handle(void* record) {
  if (!record) return;
  mOwner.mFinishingCar = ReadRecord<CarNumberRecord>(record).mCar;
  mOwner.mRaceOver = 1;
}

void CFLAGSession::Handle(void* record) {
  if (record) mOwner.mTimeRemaining = ReadRecord<SessionTimeRemainingRecord>(record).mRemaining;
}

void CFLAG_MANAGER::Chains(bool chain) {
  const RuleChain rows[] = {{EVENT_OCCURED, &mEventHandler},
                            {CAR_TRACK_DISTANCES, &mCarPosHandler},
                            {CLOCK_SINCE_REINIT, &mTimeHandler},
                            {CAR_FINISHED_RACE, &mRaceOverHandler},
                            {SESSION_TIME_REMAINING, &mSessionHandler}};
  SetRuleChains(rows, &mChained, chain);
}

void CFLAG_MANAGER::Init() {
  Chains(true);
  mRaceLength = SettingU8("RaceLength", 0);
  Reset();
}

void CFLAG_MANAGER::Clean() { Chains(false); }

void CFLAG_MANAGER::Reset() {
  // With either setting missing the old slots stay. Otherwise this refills slots that
  // BlackFlagRule emptied.
  if (SettingExists("PlayerCount") && SettingExists("PlayerDriverNums")) {
    FlagHumanCount = SettingU8("PlayerCount", 0);
    for (int slot = 0; slot < kPlayerCount; ++slot)
      FlagHumanSlots[slot] = slot < FlagHumanCount ? PlayerDriverNum(slot, -1) : -1;
  }
  for (int car = 0; car < kCarCount; ++car) {
    mBlackFlag[car] = mEvents[car] = mBlackFlagStart[car] = 0;
    mDistance[car] = mLap[car] = -1;
  }
  mLapLength = 0;
  for (FlagEntry& e : mActive) e = EmptyEntry();
  for (FlagEntry& e : mWork) e = EmptyEntry();
  for (FlagEntry& e : mCoverage.mEntries) e = EmptyEntry();
  mActiveCount = mWorkCount = mCoverage.mCount = 0;
  mClock = 0;
  mRaceOver = 0;
  mFinishingCar = -1;
  const int32_t mode = GetGameplayMode();
  // The range test depends on the order of the gameplay mode enum; modes inside it force the flags
  // on whatever the setting says.
  if (mode >= GAMEPLAYMODE_MULTIPLAYERSEASON && mode <= GAMEPLAYMODE_CHALLENGE)
    FlagsOn = 1;
  else
    FlagsOn = SettingU8("Flags", 0);
}

// Shifts instead of moving the last entry into the gap, because order counts: Merge favours the
// earlier entry on equal priority and ChequeredFlagRule looks at entry 0. Index i then holds the
// next entry, so a calling loop must not advance.
void CFLAG_MANAGER::RemoveActive(int i) {
  for (int k = i; k + 1 < mActiveCount; ++k) mActive[k] = mActive[k + 1];
  --mActiveCount;
  mActive[mActiveCount] = EmptyEntry();
}

// Compares the new flag with those the car already has: the same type gets new times but keeps its
// stretch, a weaker one is removed, and an equal or stronger one makes the new flag be dropped. A
// flag of no car skips the comparison.
void CFLAG_MANAGER::AddFlag(int32_t type, int32_t car) {
  if (type < 0 || type >= FLAG_TYPE_COUNT) return;
  const FlagTypeRow& row = FlagTypeTable[type];
  const int32_t d = row.mBefore == -1 || !IsCarIndex(car) ? -1 : mDistance[car];
  // The table is in seconds and the clock in milliseconds: a yellow raised at 10000 expires at
  // 17000 and has mRaisedUntil 13000.
  const int32_t expiry = row.mDuration == -1 ? -1 : mClock + row.mDuration * 1000;
  const int32_t raisedUntil = expiry - row.mDuration * 1000 + 3000;
  const int32_t start = d == -1 ? 0 : d - row.mBefore;
  // The whole-lap stretch runs 2 m past the line and is folded back later: on a 5000 m lap [0,
  // 5002] wraps to [0, 5000] and [0, 2], which Merge joins into [0, 5000].
  const int32_t end = d == -1 ? mLapLength + 2 : d + row.mAfter;
  if (car != -1) {
    for (int i = 0; i < mActiveCount;) {
      FlagEntry& e = mActive[i];
      if (e.mCar != car) {
        ++i;
        continue;
      }
      if (e.mType == type) {
        e.mExpiry = expiry;
        e.mRaisedUntil = raisedUntil;
        return;
      }
      if (e.mType == FLAG_YELLOW_RED_STRIPES) {  // stays, and never blocks a new flag
        ++i;
        continue;
      }
      if (Priority(e.mType) < row.mPriority) {
        RemoveActive(i);  // the entry that moves into place is examined next
        continue;
      }
      return;
    }
  }
  // With ten flags up a new one is dropped; a car that replaced its own weaker flag has just freed
  // a slot.
  if (mActiveCount >= kFlagActiveSlots) return;
  mActive[mActiveCount++] =
      FlagEntry{static_cast<int16_t>(type), static_cast<int16_t>(car), start, end, expiry, raisedUntil};
}

// Once mFinishingCar is set, each further tick empties the list and puts the chequered flag back
// alone. Clearing FlagsOn stops EventRules in the same tick, because Update tests it afterwards.
void CFLAG_MANAGER::ChequeredFlagRule() {
  if (mActiveCount > 0 && mActive[0].mType == FLAG_CHEQUERED) {
    // Already out: keep it alone on the lap.
  } else {
    const SessionType session = FromStateWord<SessionType>(mSessionType);
    if (session == SessionType::FREE_PRACTISE || session == SessionType::QUALIFY || session == SessionType::WARMUP) {
      if (mTimeRemaining < 5000) mFinishingCar = 1;  // any car index marks the session finished
    } else if (session == SessionType::RACE) {
      const int32_t leader = AIGetCarAtRacePosition(0);
      // A human leader must be on lap mRaceLength and past the given fraction of it: with 0.9 and
      // a 5000 m lap, beyond 4500 m. The lap length test prevents a division by zero before the
      // first distances arrive.
      if (IsCarIndex(leader) && IsPlayerCar(leader) && mRaceOver == 0 && mLap[leader] == mRaceLength &&
          mLapLength > 0 &&
          static_cast<float>(mDistance[leader]) / static_cast<float>(mLapLength) >
              GetChequeredFlagFraction(GetRoundNumber()))
        mFinishingCar = leader;
    }
  }
  if (mFinishingCar != -1) {
    mActiveCount = 0;
    AddFlag(FLAG_CHEQUERED, -1);
    FlagsOn = 0;
  }
}

// A black-flagged car keeps its flag; its first tick clears the lap of every other flag (the
// marshals show nothing else), later ticks only keep the black flag raised. Clearing the list
// on every tick would wipe every other driver's flags for the rest of the session. The session
// is ready to advance once, when the last human driver has been removed.
void CFLAG_MANAGER::BlackFlagRule() {
  const int32_t now = Kernel::GetTickCount(kKernelTaskNone);
  for (int car = 0; car < kCarCount; ++car) {
    if ((mEvents[car] & kBlackFlagBits) == 0 && mBlackFlag[car] == 0) continue;
    if (mBlackFlag[car] == 0) {
      mActiveCount = 0;
      mBlackFlagStart[car] = now;
      mBlackFlag[car] = 1;
    }
    AddFlag(FLAG_BLACK, car);
    if (now - mBlackFlagStart[car] > kBlackFlagTicks) {
      // A computer car matches no slot, so it keeps its black flag and is not removed here.
      for (int slot = 0; slot < kPlayerCount; ++slot) {
        if (FlagHumanSlots[slot] != car) continue;
        DisqualifiedCars[car] = 1;
        CarTypeTransitionRecord t{car, 1, -1, kTransitionDisqualified};
        SendRule(CAR_TYPE_TRANSITION, t);
        CarNumberRecord retired{car};
        SendRule(CAR_RETIRED, retired);
        FlagHumanSlots[slot] = -1;
        if (FlagHumanCount > 0) --FlagHumanCount;
        // Together with clearing the event bits below, this ends the rule for the car; otherwise
        // the next tick would raise the flag again.
        mBlackFlag[car] = 0;
        if (FlagHumanCount == 0) SendRule(READY_TO_ADVANCE_TO_NEXT_SESSION);
        break;
      }
    }
    mEvents[car] &= ~kBlackFlagBits;
  }
}

// One pass over the cars per flag type, so double yellows take the free slots first when the list
// is nearly full. Order also matters within a car: a yellow raised first refuses the striped flag,
// while the other way round both would stay. The bits are cleared even when AddFlag drops the
// flag.
void CFLAG_MANAGER::EventRules() {
  constexpr int32_t kDouble = EVENT_DOUBLE_YELLOW_C | EVENT_DOUBLE_YELLOW_A | EVENT_DOUBLE_YELLOW_B;
  constexpr int32_t kYellow = EVENT_YELLOW_A | EVENT_YELLOW_B;
  for (int car = 0; car < kCarCount; ++car) {
    if (mEvents[car] & kDouble) AddFlag(FLAG_DOUBLE_YELLOW, car);
    mEvents[car] &= ~kDouble;
  }
  for (int car = 0; car < kCarCount; ++car) {
    if (mEvents[car] & kYellow) AddFlag(FLAG_YELLOW, car);
    mEvents[car] &= ~kYellow;
  }
  for (int car = 0; car < kCarCount; ++car) {
    if (mEvents[car] & EVENT_STRIPED_YELLOW) AddFlag(FLAG_YELLOW_RED_STRIPES, car);
    mEvents[car] &= ~EVENT_STRIPED_YELLOW;
  }
  for (int car = 0; car < kCarCount; ++car) {
    if ((mEvents[car] & EVENT_BLUE) && FromStateWord<SessionType>(mSessionType) == SessionType::RACE)
      AddFlag(FLAG_BLUE, car);
    mEvents[car] &= ~EVENT_BLUE;
  }
}

// Recomputes the stretch from the car's present position: a yellow for a car at 100 m becomes
// [-150, 600]. A striped yellow does not follow and stays where it was raised.
void CFLAG_MANAGER::FollowCars() {
  for (int i = 0; i < mActiveCount; ++i) {
    FlagEntry& e = mActive[i];
    const FlagTypeRow& row = FlagTypeTable[e.mType];
    if (!row.mFollowsCar || row.mBefore == -1 || !IsCarIndex(e.mCar)) continue;
    e.mStart = mDistance[e.mCar] - row.mBefore;
    e.mEnd = mDistance[e.mCar] + row.mAfter;
  }
}

// Adds a green behind a yellow unless an active flag already covers part of that ground. With
// yellows over [0, 600] and [300, 650], metre 601 lies in the second, so a single green starts at
// 651. It compares unwrapped metres and therefore runs before WrapIntoLap.
void CFLAG_MANAGER::AddGreenFlags() {
  const int32_t greenLength = FlagTypeTable[FLAG_GREEN].mAfter;
  for (int i = 0; i < mActiveCount; ++i) {
    const FlagEntry yellow = mActive[i];
    if (yellow.mType != FLAG_YELLOW && yellow.mType != FLAG_DOUBLE_YELLOW) continue;
    bool covered = false;
    for (int32_t p = yellow.mEnd + 1; p < yellow.mEnd + greenLength && !covered; ++p)
      for (int k = 0; k < mActiveCount && !covered; ++k) covered = mActive[k].mStart <= p && p <= mActive[k].mEnd;
    if (covered || mActiveCount >= kFlagActiveSlots) continue;
    mActive[mActiveCount++] = FlagEntry{
        FLAG_GREEN, yellow.mCar, yellow.mEnd + 1, yellow.mEnd + 1 + greenLength, yellow.mExpiry, yellow.mRaisedUntil};
  }
}

// Brings stretches back into the lap and cuts those that cross the line: with 5000 m, [4800, 5300]
// becomes [4800, 5000] and [0, 300], and [-150, 0] becomes [4850, 5000]. It shifts by one lap at
// most. A flag gives no more than two pieces, which is why the twenty coverage slots suffice for
// ten active flags.
void CFLAG_MANAGER::WrapIntoLap() {
  const int32_t L = mLapLength;
  mCoverage.mCount = 0;
  auto put = [&](const FlagEntry& e, int32_t start, int32_t end) {
    if (mCoverage.mCount >= kFlagCoverageSlots) return;
    FlagEntry c = e;
    c.mStart = start;
    c.mEnd = end;
    mCoverage.mEntries[mCoverage.mCount++] = c;
  };
  for (int i = 0; i < mActiveCount; ++i) {
    const FlagEntry& e = mActive[i];
    if (e.mStart < 0 && e.mEnd <= 0) {
      put(e, e.mStart + L, e.mEnd + L);
    } else if (e.mStart >= L && e.mEnd > L) {
      put(e, e.mStart - L, e.mEnd - L);
    } else if (e.mStart < 0 && e.mEnd > 0) {
      put(e, e.mStart + L, L);
      put(e, 0, e.mEnd);
    } else if (e.mStart < L && e.mEnd > L) {
      put(e, e.mStart, L);
      put(e, 0, e.mEnd - L);
    } else {
      put(e, e.mStart, e.mEnd);
    }
  }
}

// Each whole metre of the lap goes to the highest-priority stretch covering it (the earlier one on
// equal priority); runs of metres with the same winner become one published stretch. The winners
// are found at the stretches' own boundaries, so every published stretch keeps exact ends (a
// yellow over [0, 600] is published as [0, 600], its green as [601, 701]).
void CFLAG_MANAGER::Merge() {
  mWorkCount = mCoverage.mCount;
  for (int i = 0; i < mWorkCount; ++i) mWork[i] = mCoverage.mEntries[i];
  mCoverage.mCount = 0;
  if (mWorkCount == 0) return;
  int32_t points[2 * kFlagCoverageSlots];
  int n = 0;
  for (int i = 0; i < mWorkCount; ++i) {
    points[n++] = mWork[i].mStart;
    // Using the end plus one makes each point the first metre of a run. A yellow [0, 600] and a
    // double yellow [500, 900] give 0, 500, 601, 901, hence the runs [0, 499], [500, 600] and
    // [601, 900].
    points[n++] = mWork[i].mEnd + 1;
  }
  std::sort(points, points + n);
  n = static_cast<int>(std::unique(points, points + n) - points);
  int previous = -1;
  for (int k = 0; k + 1 < n; ++k) {
    const int32_t from = points[k], to = points[k + 1] - 1;  // one run of metres with one winner
    int winner = -1;
    for (int i = 0; i < mWorkCount; ++i) {
      const FlagEntry& e = mWork[i];
      if (e.mStart > from || e.mEnd < from) continue;
      if (winner < 0 || Priority(e.mType) > Priority(mWork[winner].mType)) winner = i;
    }
    // In that example the last two runs share a winner and join into [500, 900]. The test compares
    // entries, not types, so touching yellows of two cars stay separate and keep their own mCar.
    if (winner >= 0 && winner == previous && mCoverage.mCount > 0) {
      mCoverage.mEntries[mCoverage.mCount - 1].mEnd = to;
    } else if (winner >= 0 && mCoverage.mCount < kFlagCoverageSlots) {
      FlagEntry c = mWork[winner];
      c.mStart = from;
      c.mEnd = to;
      mCoverage.mEntries[mCoverage.mCount++] = c;
    }
    previous = winner;
  }
}

void CFLAG_MANAGER::DropShortStretches() {
  int kept = 0;
  for (int i = 0; i < mCoverage.mCount; ++i) {
    const FlagEntry& e = mCoverage.mEntries[i];
    // [100, 120] is kept and [100, 119] dropped. Compacting in place works because kept never runs
    // ahead of i.
    if (e.mEnd - e.mStart >= kFlagShortestStretch) mCoverage.mEntries[kept++] = e;
  }
  for (int i = kept; i < mCoverage.mCount; ++i) mCoverage.mEntries[i] = EmptyEntry();
  mCoverage.mCount = kept;
}

// Relies on Merge having removed overlaps: a driver is then in one stretch at most and gets no
// more than one message per tick.
void CFLAG_MANAGER::WaveFlags() {
  for (int i = 0; i < mCoverage.mCount; ++i) {
    const FlagEntry& e = mCoverage.mEntries[i];
    for (int slot = 0; slot < kPlayerCount; ++slot) {
      const int32_t car = FlagHumanSlots[slot];
      if (!IsCarIndex(car) || mDistance[car] < e.mStart || mDistance[car] > e.mEnd) continue;
      WaveMarshalFlagRecord w{e.mType, e.mStart, e.mEnd, e.mCar, slot};
      SendRule(WAVE_MARSHALL_FLAG, w);
    }
  }
}

void CFLAG_MANAGER::Update() {
  mSessionType = SettingS32("SessionType", StateWord(SessionType::CIRCUIT_PREVIEW));
  if (!FlaggedSession(mSessionType)) return;
  if (UsesChequeredFinish()) ChequeredFlagRule();
  // Does not depend on FlagsOn, so black flags work with the Flags setting off.
  BlackFlagRule();
  if (UsesFlagRules() && FlagsOn) EventRules();
  // Last tick's greens must go before AddGreenFlags, where they would count as cover and keep the
  // new ones out.
  for (int i = 0; i < mActiveCount;) {
    if (mActive[i].mType == FLAG_GREEN)
      RemoveActive(i);
    else
      ++i;
  }
  for (int i = 0; i < mActiveCount;) {
    // The comparison is strict, so a flag that expires at 17000 is still shown at clock 17000.
    if (mActive[i].mExpiry != -1 && mActive[i].mExpiry < mClock)
      RemoveActive(i);
    else
      ++i;
  }
  FollowCars();
  AddGreenFlags();
  WrapIntoLap();
  Merge();
  DropShortStretches();
  SendRule(FLAG_COVERAGE_UPDATED, mCoverage);
  WaveFlags();
}
