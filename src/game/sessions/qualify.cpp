/*
 * Runs qualifying and produces the starting grid. Lap, fastest-lap and disqualification messages
 * update lap counts, best times and flags as they arrive; Classify ranks the times and marks the
 * result dirty, and BuildGrid turns the ranks into the results panel and a QUALIFY_GRID message.
 * Update rebuilds a dirty grid before it steps and displays the state. At the end of the session
 * CompleteTimes fills in times for the other cars before the final grid is built, and mClosed
 * keeps later laps from changing it.
 */
#include "game/sessions/qualify.h"

#include <cstring>

#include "ai/ai_queries.h"
#include "ai/race_control.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_messages.h"
#include "game/circuit_info.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/flags.h"
#include "game/settings_access.h"

// Repeats the object's mDisqualified flags for code outside the class; Reset clears both together.
int32_t DisqualifiedCars[kCarCount] = {};
QualifyPositionEntry* gpQualifyPositions = nullptr;

// The row is the round minus 1, the column the grid slot from the front, and the value a car
// index: kGrid2001[0][2] is 3, so car 3 takes the third slot in round 1.
const int32_t kGrid2001[kGrid2001Rows][kCarCount] = {
    {0, 1, 3, 10, 4, 2, 11, 9, 8, 14, 5, 16, 15, 20, 12, 7, 6, 13, 18, 21, 17, 19},
    {0, 1, 4, 3, 11, 5, 9, 2, 10, 8, 14, 16, 20, 15, 17, 6, 7, 12, 21, 19, 18, 13},
    {0, 4, 3, 5, 2, 1, 11, 10, 14, 15, 8, 9, 16, 17, 20, 13, 12, 6, 18, 7, 21, 19},
    {2, 3, 4, 0, 11, 1, 5, 8, 10, 15, 9, 14, 16, 20, 17, 13, 12, 18, 6, 21, 7, 19},
    {0, 3, 2, 1, 4, 11, 9, 10, 15, 14, 8, 5, 16, 21, 20, 13, 12, 18, 6, 17, 7, 19},
    {0, 5, 4, 1, 11, 14, 2, 3, 15, 8, 10, 9, 16, 17, 13, 12, 21, 18, 6, 20, 7, 19},
    {2, 0, 3, 1, 4, 16, 5, 11, 9, 6, 20, 8, 10, 17, 15, 14, 7, 18, 12, 13, 21, 19},
    {0, 4, 2, 11, 1, 8, 15, 3, 9, 5, 14, 10, 12, 17, 16, 20, 13, 6, 21, 7, 19, 18},
    {0, 4, 5, 1, 2, 3, 11, 10, 15, 14, 9, 16, 8, 20, 6, 17, 21, 13, 12, 7, 18, 19},
    {0, 3, 2, 11, 10, 1, 15, 5, 14, 4, 8, 9, 17, 20, 16, 21, 12, 7, 6, 13, 18, 19},
    {4, 0, 2, 3, 11, 5, 10, 1, 14, 9, 8, 16, 15, 17, 21, 6, 7, 12, 20, 13, 18, 19},
    {5, 4, 3, 0, 2, 1, 14, 15, 17, 11, 16, 9, 8, 20, 10, 21, 6, 7, 13, 12, 18, 19},
    {0, 2, 1, 4, 11, 3, 14, 5, 15, 9, 8, 10, 17, 16, 6, 20, 7, 18, 21, 13, 12, 19},
    {5, 4, 0, 20, 1, 9, 3, 6, 2, 17, 8, 15, 10, 14, 7, 11, 16, 21, 12, 18, 13, 19},
    {5, 1, 0, 4, 11, 2, 3, 14, 15, 17, 7, 20, 16, 6, 9, 10, 8, 13, 12, 21, 19, 18},
    {0, 4, 5, 3, 1, 14, 2, 11, 10, 7, 15, 6, 8, 16, 20, 17, 19, 9, 13, 12, 21, 18},
    {0, 5, 4, 1, 3, 6, 2, 11, 7, 14, 10, 15, 16, 9, 20, 17, 8, 19, 21, 13, 12, 18},
};

namespace {

int32_t gQuitPending = 0;
float gCardClock = 0.0f;

constexpr ClosingStates kClosingStates{kQualifyResults, kQualifyCardAwards, kQualifyCardCollection,
                                       kQualifyEndMenu, kQualifyFadeOut,    kQualifyLeave};

// The handlers answer only while qualifying runs (a missing SessionType counts as qualifying).
bool IsQualifying() { return CurrentSessionType(SessionType::QUALIFY) == SessionType::QUALIFY; }

void SendResults(void* kind) {
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &static_cast<Qualify*>(kind)->mResultsPanel);
}

void SaveWeekend(void* kind) {
  // The stage is saved first; completing the times afterwards means the grid handed to the save
  // has no gaps that simulated or reference times could fill.
  SaveWeekendStage(2, nullptr);
  static_cast<Qualify*>(kind)->CompleteGridAndSave();
}

}  // namespace

// Mixes the seed in wrapping 32-bit arithmetic, then swaps its halves. CompleteTimes uses just the
// low 8 bits, which therefore come from the upper half of the mix.
uint32_t Qualify::NextSeed(uint32_t seed) {
  const uint32_t x = seed + 75467663u;
  const uint32_t y = (3u * x - 1u) ^ (x >> 2);
  return (y << 16) | (y >> 16);
}

void Qualify::QualifyLapHandler::Handle(void* record) {
  if (!record || !IsQualifying()) return;
  const CarLapRecord r = ReadRecord<CarLapRecord>(record);
  const int32_t car = r.mCar, lap = r.mLapNumber;
  if (!ValidCarNumber(car)) return;
  Qualify& q = *mpOwner;
  // Just a note here; the running state acts on it and clears it on its next step.
  if (lap == kQualifyGarageLap) q.mLap11[car] = 1;
  // A car on its way in through the pit lane may reach the limit without penalty. The deletion
  // depends on the Penalties setting, the disqualification does not.
  if (lap >= kQualifyLapLimit && !AIIsCarInPitLane(car)) {
    if (SettingU8("Penalties", 0) != 0) {
      LapDeletionRecord deletion{car, 1, lap};
      SendRecord(ADMINISTER_LAP_DELETION, deletion);
    }
    // The flag is not set here: the event goes out on the chain QualifyDisqualifiedCarsHandler
    // listens to, which sets it. The return leaves mLaps at the last permitted lap.
    EventOccuredRecord event{kEventDisqualified, car};
    SendRecord(EVENT_OCCURED, event);
    return;
  }
  q.mLaps[car] = lap;
}

void Qualify::QualifyDisqualifiedCarsHandler::Handle(void* record) {
  if (!record || !IsQualifying()) return;
  const EventOccuredRecord e = ReadRecord<EventOccuredRecord>(record);
  if ((e.mCode != kEventDisqualified && e.mCode != kEventDisqualifiedToo) || !ValidCarNumber(e.mCar)) return;
  mpOwner->mDisqualified[e.mCar] = 1;
  DisqualifiedCars[e.mCar] = 1;
  DebugPrintf("Car %d has been disqualified in qualifying\n", e.mCar);
}

// Decides whether a reported personal best counts. A null record skips the checks and just ranks
// the cars again; once mClosed is set, reported laps are ignored.
void Qualify::QualifyFastestLapHandler::Handle(void* record) {
  Qualify& q = *mpOwner;
  if (record) {
    if (!IsQualifying() || q.mClosed) return;
    // A lap that does not count is vetoed: the clock keeps the car's previous best.
    CarFastestLapRecord r = ReadRecord<CarFastestLapRecord>(record);
    const int32_t car = r.mCar;
    if (!ValidCarNumber(car)) return;
    DebugPrintf("Checking for Penalty\n");
    const bool inLap = r.mPitEntry != 0, outLap = r.mNotCounted != 0;
    // In-laps and out-laps are thrown out further down anyway, so a short cut on one of them costs
    // no extra penalty.
    if (r.mShortCut != 0 && !inLap && !outLap && SettingU8("Penalties", 0) != 0) {
      // r is a copy, so the veto has to be written back into the sender's record to have any
      // effect there.
      r.mVeto = 1;
      WriteBackRecord(record, r);
      LapDeletionRecord deletion{car, 0, r.mLineCrossings};
      SendRecord(ADMINISTER_LAP_DELETION, deletion);
      DebugPrintf("Penalty Administered\n");
      return;
    }
    if (r.mLineCrossings > kQualifyLapLimit - 1 && !inLap) {
      r.mVeto = 1;
      WriteBackRecord(record, r);
      DebugPrintf("Too many laps BLACK FLAG!\n");
      return;
    }
    if (inLap || outLap) {
      r.mVeto = 1;
      WriteBackRecord(record, r);
      DebugPrintf("Don't include outlaps/inlaps\n");
      return;
    }
    QualifyPositionEntry& e = q.mPositions[car];
    e.mPreviousGridPosition = e.mGridPosition;
    e.mPreviousBestLap = e.mBestLap;
    // Stored without a comparison, because the message already announces the car's personal best.
    // The old time and position were saved just above.
    e.mBestLap = static_cast<uint32_t>(r.mLapTime);
  }
  q.Classify();
}

// Picks the fastest unranked car for each position in turn. Times of 90000, 0, 89000 and 90000 for
// cars 0 to 3 rank car 2 first, car 0 second and car 3 third: a tie goes to the lower index, and a
// car without a time keeps position 0.
void Qualify::Classify() {
  for (auto& e : mPositions) e.mGridPosition = 0;
  for (int32_t position = 1; position <= kCarCount; ++position) {
    int32_t pick = -1;
    for (int32_t c = 0; c < kCarCount; ++c) {
      const QualifyPositionEntry& e = mPositions[c];
      if (e.mGridPosition != 0 || e.mBestLap == 0) continue;
      if (pick < 0 || e.mBestLap < mPositions[pick].mBestLap) pick = c;
    }
    if (pick < 0) break;
    mPositions[pick].mGridPosition = position;
  }
  // The next Update sees this and sends the new grid.
  mDirty = 1;
}

Qualify::Qualify() {
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = SessionInputHandler::kBelowPlayerCount;
  mLapHandler.mpOwner = this;
  mClassificationHandler.mpOwner = this;
  mDisqualifiedHandler.mpOwner = this;
  mClosing.Configure(this, kClosingStates, SendResults, SaveWeekend, &mEndMenu, &gQuitPending, &gCardClock);
  gpDataLog->Register("TIME_QUALIFY", &mLength, DataLogType::Int32);
  gpDataLog->Register("QUALIFY_POSITIONS", mPositions, DataLogType::Record);
  // Both the log and this pointer refer to the member array itself, so the object has to outlive
  // their readers.
  gpQualifyPositions = mPositions;
}

void Qualify::PrepareMenus() {
  // Practice and qualifying are behind the player: warm-up is offered first.
  PrepareEndMenu(mEndMenu, EndMenuPage(EndMenuOwner::kQualify), kEndMenuWarmup, 0, kEndMenuWarmup);
}

// Init and Clean both walk this list, so a handler added here is chained and unchained in step;
// the array size has to grow with it.
std::array<ChainedHandler, 10> Qualify::Handlers() {
  return {{{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {CLOCK_SINCE_REINIT, &mClock},
           {READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady},
           {PERSONAL_FASTEST_LAP, &mClassificationHandler},
           {LAP_COMPLETED, &mLapHandler},
           {EVENT_OCCURED, &mDisqualifiedHandler},
           {DRIVER_LINEUP, &mLineup},
           {READY_FOR_COMMENTARY, &mCommentaryReady},
           {CAR_IN_THE_PIT_LANE, &mPitted},
           {QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit}}};
}

void Qualify::Init() {
  ChainHandlers(Handlers());
  mPreSessionMenu.SetPage(QualifyPreSessionPage());
  PrepareMenus();
  Reset();
}

void Qualify::Clean() { UnchainHandlers(Handlers()); }

void Qualify::Reset() {
  mPanelClock = 0.0f;
  mStartMark = 0;
  mState = kQualifyIntro;
  for (auto& e : mPositions) e.mGridPosition = 0, e.mBestLap = 0;
  for (int32_t c = 0; c < kCarCount; ++c) {
    mLaps[c] = 0;
    mLap11[c] = 0;
    mDisqualified[c] = 0;
    DisqualifiedCars[c] = 0;
  }
  // Even the emptied classification is sent on the next Update; with no times the cars fill the
  // slots in index order.
  mDirty = 1;
  mPreSessionMenu.Reset();
  for (int code = 0; code < 5; ++code) mPreSessionMenu.mActions[code] = 0;
  PrepareMenus();
  mQuit.mData = 0;
  mCommentaryReady.mValue = 0;
  mPitted.mMask = 0;
  mClosing.Reset();
}

void Qualify::Start() {
  const int32_t player = SessionPlayerCar();
  CarPlacement cars[kCarCount];
  for (int32_t c = 0; c < kCarCount; ++c) {
    const GridPlacement* place = nullptr;
    if (c == player) {
      place = GridSlot(kLastGridSlot);
    } else {
      const RosterRecord* r = LineupRecordOf(c);
      // A car missing from the lineup uses the pit box numbered like the car.
      place = PitBox(r ? r->mPitBox : c);
    }
    cars[c] = {c, place};
    mHuman[c] = c == player ? 1 : -1;
    DebugChannelPrintf(0, "Qualify Assigning %d as %d and the player is %d\n", c, mHuman[c], player);
  }
  BroadcastCarSetup(cars, kCarCount, player, true);
  mStartMark = 0;
  mState = kQualifyIntro;
  mPitted.mMask = 0;
  mInput.Clear();
  // Reset does not touch mClosed, so this is where laps begin to count again.
  mClosed = 0;
  mReady.mReady = 0;
  mClosing.Reset();
}

// Gives the cars other than the player's a time where they have none or a slower one. The player
// is left out, so a player who set no lap stays unclassified.
void Qualify::CompleteTimes() {
  const bool hasPlayer = SettingExists("PlayerDriverNums");
  // With -1 no car matches and all of them are filled in.
  const int32_t human = hasPlayer ? SessionPlayerCar() : -1;
  if (const int32_t* simulated = AIGetSimulatedLapTimes()) {
    for (int32_t c = 0; c < kCarCount; ++c) {
      if (c == human || simulated[c] == 0) continue;
      const uint32_t t = static_cast<uint32_t>(simulated[c]);
      if (mPositions[c].mBestLap == 0 || t < mPositions[c].mBestLap) mPositions[c].mBestLap = t;
    }
  } else {
    for (int32_t c = 0; c < kCarCount; ++c) {
      // Cars with ten or more laps keep what they drove. For the rest, a reference of 80000 and a
      // low seed byte of 37 give 80037, which replaces 80500 but not 79900.
      if (c == human || mLaps[c] >= 10) continue;
      const RosterRecord* r = LineupRecordOf(c);
      const uint32_t t = static_cast<uint32_t>(r ? r->mReferenceTime : 0) + (mSeed & 255u);
      if (mPositions[c].mBestLap == 0 || t < mPositions[c].mBestLap) mPositions[c].mBestLap = t;
      // Advanced for each car, so cars with the same reference time draw separate offsets.
      mSeed = NextSeed(mSeed);
    }
  }
  Classify();
}

// Rebuilds panel and grid from the current ranks and sends the grid each time it is called. save
// matters just for a grid taken from the times: the 2001 table is never passed to SaveWeekendGrid.
void Qualify::BuildGrid(int32_t save) {
  InfoPanelData& panel = mResultsPanel;
  panel.mWord1108 = 0;
  panel.mType = 5;
  panel.mClock = mPanelClock;
  mPanelClock += 0.45f / GameRate();

  bool used[kCarCount] = {};
  for (auto& slot : panel.mGrid) slot.mTime = 0;
  bool anyDisqualified = false;
  for (int32_t c = 0; c < kCarCount; ++c)
    if (mDisqualified[c]) {
      mPositions[c].mBestLap = 0;
      anyDisqualified = true;
    }
  // Disqualified cars have just lost their times, so ranking again closes the gaps they would
  // leave.
  if (anyDisqualified) Classify();

  for (int32_t p = 1; p <= kCarCount; ++p) {
    InfoPanelData::GridSlot& slot = panel.mGrid[p - 1];
    slot.mCar = -1;
    slot.mTime = 0;
    for (int32_t c = 0; c < kCarCount; ++c) {
      if (mPositions[c].mGridPosition != p) continue;
      if (mDisqualified[c]) {
        DebugPrintf("Car %d was disqualified in qualifying\n", c);
        break;
      }
      slot.mCar = c;
      slot.mTime = mPositions[c].mBestLap;
      used[c] = true;
      break;
    }
  }
  // Unclassified and disqualified cars fill the back in car index order: every car holds one slot.
  for (auto& slot : panel.mGrid) {
    // A zero time marks a slot that no classified car took.
    if (slot.mTime != 0) continue;
    for (int32_t c = 0; c < kCarCount; ++c)
      if (!used[c]) {
        slot.mCar = c;
        used[c] = true;
        break;
      }
  }
  const int32_t player = SessionPlayerCar();
  panel.mPlayerSlot = 0;
  for (int32_t i = 0; i < kCarCount; ++i)
    if (panel.mGrid[i].mCar == player) panel.mPlayerSlot = i;

  // The limit is 107 percent of the first slot's time, truncated: 80000 gives 85600, so 85601 is
  // slow. A car without a time counts as slow too.
  const uint32_t cutOff = static_cast<uint32_t>(static_cast<double>(panel.mGrid[0].mTime) * 1.07);
  std::memset(&mGrid, 0, sizeof mGrid);
  for (int32_t i = 0; i < kCarCount; ++i) {
    const uint32_t t = panel.mGrid[i].mTime;
    mGrid.mTimes[i] = t;
    mGrid.mSlow[i] = (t > cutOff || t == 0) ? 1 : 0;
    mGrid.mCars[i] = static_cast<uint8_t>(panel.mGrid[i].mCar);
  }
  // The 2001 grid has a row for rounds 1-17 only (round 1's when RoundNumber is missing); any
  // other round qualifies by its own times.
  const int32_t round = SettingExists("RoundNumber") ? SettingU8("RoundNumber", 1) : 1;
  if (SettingU8("2001Grid", 0) != 0 && round >= 1 && round <= kGrid2001Rows) {
    // Replaces the cars alone; times and slow flags keep the slot order of the session's own
    // classification.
    for (int32_t i = 0; i < kCarCount; ++i) mGrid.mCars[i] = static_cast<uint8_t>(kGrid2001[round - 1][i] & 0xFF);
    mGrid.mInResults = 0;
  } else {
    mGrid.mInResults = mState == kQualifyResults ? 1 : 0;
    if (save) SaveWeekendGrid(&mGrid);
  }
  if (GetGameplayMode() == GAMEPLAYMODE_TEAMDUAL) {
    const int32_t mate = GetTeamMateCarNumber();
    // A slot index counted from 0, held to the last slot when the setting is larger.
    int32_t target = SettingExists("TeamDualStartPos") ? SettingU8("TeamDualStartPos", 20) : 20;
    if (target >= kCarCount) target = kCarCount - 1;
    for (int32_t i = 0; i < kCarCount; ++i)
      if (mGrid.mCars[i] == mate && i != target) {
        // The displaced car takes the team mate's slot, so no car is lost or doubled. The swap
        // comes after SaveWeekendGrid, so that call gets the grid without it.
        mGrid.mCars[i] = mGrid.mCars[target];
        mGrid.mCars[target] = static_cast<uint8_t>(mate);
        break;
      }
  }
  gpMessageChains->ExecuteChain(QUALIFY_GRID, &mGrid);
}

void Qualify::CompleteGrid() {
  CompleteTimes();
  BuildGrid(0);
}

void Qualify::CompleteGridAndSave() {
  CompleteTimes();
  BuildGrid(1);
}

void Qualify::StateStep(int32_t now) {
  const bool press = mInput.mSelect || mInput.mStart;
  switch (mState) {
    case kQualifyIntro:
      mStartMark = now;
      // A press skips the intro at once; otherwise it waits for both the time and the commentary.
      // The tyre menu appears just with tyre wear on.
      if (press || (now > 10000 && mCommentaryReady.mValue != 0))
        mState = SettingU8("TyreWear", 0) != 0 ? kQualifyPreSessionMenu : kQualifyRunning;
      break;
    case kQualifyPreSessionMenu:
      mPreSessionMenu.SetPage(QualifyPreSessionPage());
      mPreSessionMenu.Update(MenuInputOf(mInput), static_cast<float>(now));
      if (mPreSessionMenu.Action(kSessionActionChoose)) {
        mPreSessionMenu.ClearAction(kSessionActionChoose);
        mState = kQualifyRunning;
      }
      mStartMark = now;
      break;
    case kQualifyRunning:
      gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
      for (int32_t c = 0; c < kCarCount; ++c) {
        if (!mLap11[c]) continue;
        // Just the player's car has a value other than -1, yet the note is cleared for the others
        // as well.
        if (mHuman[c] != -1) SendTeleportToGarage(c);
        mLap11[c] = 0;
      }
      if (mReady.mReady) {
        gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
        mReady.mReady = 0;
        // Set before the times are completed, so that a late fastest lap cannot alter the final
        // order.
        mClosed = 1;
        // The state changes before BuildGrid, which reads it to set mInResults.
        mState = kQualifyResults;
        CompleteTimes();
        BuildGrid(0);
        mStartMark = -1000;
        SendFreezeTime();
      }
      break;
    default:
      if (mClosing.Owns(mState)) mClosing.Step(&mState, mInput, now);
      break;
  }
}

void Qualify::Display(int32_t now) {
  switch (mState) {
    case kQualifyIntro:
      SendInfoPanelHead(8, 237, 236, 0);
      OpeningFade(now);
      break;
    case kQualifyPreSessionMenu:
      SendPitLaneMenu(kPitLanePreSession, mPreSessionMenu.GetCurrentPage());
      SendInfoPanelHead(10, 237, 236, 0);
      break;
    case kQualifyRunning:
      break;
    default:
      mClosing.Display(mState, now);
      break;
  }
}

void Qualify::Update() {
  const int32_t now = mClock.mCurrent;
  MaybeSendSessionStart(mClock.mPrevious, now, mStartMark, 1000);
  // Stepping the seed on each update makes the offsets in CompleteTimes depend on how long the
  // session has run.
  mSeed = NextSeed(mSeed);
  // During the results the grid is rebuilt on each update, which also moves the panel clock on.
  if (mDirty || mState == kQualifyResults) {
    BuildGrid(0);
    // Cleared after the build, because BuildGrid may call Classify for disqualified cars and set
    // the flag again.
    mDirty = 0;
  }
  if (mQuit.mData) {
    mClosing.QuitToCards(&mState, mInput);
    mQuit.mData = 0;
  }
  // The step comes before the display, so a new state is shown in the update that enters it; the
  // input is cleared after both.
  StateStep(now);
  Display(now);
  mInput.Clear();
  mPitted.mMask = 0;
}
