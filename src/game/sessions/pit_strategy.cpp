/*
 * Keeps a plan of up to three stints in mPlan and turns it into messages. The handlers store
 * input, clock, grid and per-car words as messages arrive; BuildPlan fills the plan, EditStep
 * moves its laps from the menus, and Update reads plan and words to send the schedule, pit
 * requests, stop time and fuel. Init and Reset both clear the car and the stint count, so
 * SetPlayerCar and BuildPlan have to come after them; without a car Update returns at once.
 */
#include "game/sessions/pit_strategy.h"

#include <algorithm>
#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/session_messages.h"
#include "game/game.h"
#include "game/rules/race_rules.h"
#include "game/sessions/session_common.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "render/osd/osd_managers.h"

void SendDelayTyreChange(int32_t tyreSet, uint8_t release) {
  TyreChangeDelayRecord record{tyreSet, release, {}};
  SendRecord(DELAY_TYRE_CHANGE, record);
}

void TyreChoiceStep(InGameMenu& menu, const SessionInput& input, int32_t now) {
  menu.SetPage(TyreChoicePage());
  menu.Update(MenuInputOf(input), static_cast<float>(now));
  const InGameMenuPage* page = menu.GetCurrentPage();
  // Selection 1 sends set 3; any other selection, or no page at all, sends set 0.
  SendDelayTyreChange(page && page->mSelection == 1 ? 3 : 0, 0);
}

void PitStrategy::PitStrategyInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (r.mPlayer == 0) mInput.Add(r);
}

void PitStrategy::PitStrategyClockHandler::Handle(void* record) {
  if (!record) return;
  mPrevious = mCurrent;
  mCurrent = ReadRecord<SessionTimeElapsedRecord>(record).mElapsed;
}

void PitStrategy::PitStrategyCarHandler::Handle(void* record) {
  if (!record) return;
  // The pit-crew requests carry the request kind; the other messages only the car.
  if (mSecondWord) {
    // Storing the kind lets a withdrawn request, kind 0, clear the car's word. The other branch
    // can just set 1, so those words stay up until code in this class zeroes them.
    const CarValueRecord r = ReadRecord<CarValueRecord>(record);
    if (ValidCarNumber(r.mCar)) mWords[r.mCar] = r.mValue;
  } else {
    const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
    if (ValidCarNumber(car)) mWords[car] = 1;
  }
}

void PitStrategy::PitStrategyStoppedHandler::Handle(void* record) {
  if (!record) return;
  const CarStoppedInPitRecord r = ReadRecord<CarStoppedInPitRecord>(record);
  if (ValidCarNumber(r.mCar)) mWords[r.mCar] = 1;
}

void PitStrategy::PitStrategyLineupDetailsHandler::Handle(void* record) {
  if (!record) return;
  std::memcpy(&mGrid, record, sizeof mGrid);
  // The time in the first grid slot becomes the lap time that FuelStep scales a stint by; it is 0
  // until a grid arrives.
  mReferenceLap = static_cast<int32_t>(mGrid.mTimes[0]);
}

PitStrategy::PitStrategy() { mRequests.mSecondWord = 1; }

std::array<ChainedHandler, 8> PitStrategy::Handlers() {
  return {{{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {SESSION_TIME_ELAPSED, &mClock},
           {PLAYER_CAR_ENTERED_PITLANE, &mEntered},
           {DRIVER_TO_LEAVE_PITS, &mLeave},
           {CAR_STOPPED_IN_PIT, &mStopped},
           {PIT_CREW_PIT_REQUEST, &mRequests},
           {QUALIFY_GRID, &mGrid},
           {ADMINISTER_STOP_GO_PENALTY, &mStopGo}}};
}

void PitStrategy::Init() {
  ChainHandlers(Handlers());
  mRaceLength = 45;
  mLongestStint = kPitLongestStint;
  mStep = kPitShortestStint;
  mCar = -1;
  mRequestOut = 0;
  Reset();
}

void PitStrategy::Clean() { UnchainHandlers(Handlers()); }

void PitStrategy::Reset() {
  mLongestStint = kPitLongestStint;
  mStep = kPitShortestStint;
  mCar = -1;
  mStintCount = 0;
  mEditIndex = 0;
  mRequestOut = 0;
  for (int32_t c = 0; c < kCarCount; ++c)
    mEntered.mWords[c] = mLeave.mWords[c] = mStopped.mWords[c] = mRequests.mWords[c] = mStopGo.mWords[c] = 0;
  // Without the setting the length already held stays: 45 after Init.
  if (SettingExists("RaceLength")) mRaceLength = SettingU8("RaceLength", 45);
  mPitMenu = 0;
  mFuel = SettingU8("FuelDepletion", 0) != 0 ? 1 : 0;
  mReevaluated = 0;
  mStintStart = 0;
}

// An unused entry starts and stops at the finish and has mNext -1, which EditStep tests before it
// moves to an entry or edits it.
void PitStrategy::Unused(int32_t entry) { mPlan[entry] = {mRaceLength, mRaceLength, -1}; }

// Divides the race evenly and gives the remainder to the last stint. For 50 laps there are two
// stops and a stint of 16, so the entries run 0-16, 16-32 and 32-50. mNext is the following index,
// 0 on a last stint, or -1 when that is the final entry.
void PitStrategy::BuildPlan() {
  const int32_t r = mRaceLength;
  const int32_t stops = r > kPitLongestStint ? 2 : r >= 3 ? 1 : 0;
  const int32_t stint = r / (stops + 1);
  for (int32_t i = 0; i < kPitStintEntries; ++i) Unused(i);
  for (int32_t i = 0; i <= stops; ++i) {
    const bool last = i == stops;
    mPlan[i] = {std::min(r, i * stint), last ? r : std::min(r, (i + 1) * stint),
                last ? (i == kPitStintEntries - 1 ? -1 : 0) : i + 1};
  }
  mStintCount = stops + 1;
}

// Acts on one direction per call, down before up before right before left. Neighbouring stints
// share a boundary lap, so moving a stop always changes two entries.
void PitStrategy::EditStep() {
  SessionInput& in = mInputHandler.mInput;
  const int32_t r = mRaceLength;
  int32_t& k = mEditIndex;
  if (in.mDown) {
    if (k + 1 < kPitStintEntries && mPlan[k + 1].mNext != -1) ++k;
    return;
  }
  if (in.mUp) {
    if (k > 0) --k;
    return;
  }
  if (!(in.mLeft || in.mRight) || mPlan[k].mNext == -1) return;
  PitStint& e = mPlan[k];
  const bool last = e.mStopLap == r;
  if (in.mRight) {
    if (last || k + 1 >= kPitStintEntries) return;
    PitStint& f = mPlan[k + 1];
    if (f.mStopLap == r && e.mStopLap >= r - 1) {
      // Pushing the last stop past the lap before the finish removes it. With 20 laps, 0-19 and
      // 19-20 merge into 0-20 and the second entry becomes unused.
      e = {e.mFirstLap, r, 0};
      Unused(k + 1);
      --mStintCount;
    } else if (f.mStopLap - (e.mStopLap + 1) >= kPitShortestStint && e.mStopLap - e.mFirstLap < kPitLongestStint) {
      // The next stint must keep at least one lap and this one may grow to 40 at most.
      ++e.mStopLap;
      ++f.mFirstLap;
    }
    return;
  }
  if (last) {
    // Moving left on the last stint adds a stop at the lap before the finish, the reverse of the
    // merge above. The stint must start by r - 2 so that both halves have a lap.
    if (e.mFirstLap > r - 2 || k + 1 >= kPitStintEntries) return;
    e.mNext = k == 0 ? 1 : mPlan[k - 1].mNext + 1;
    mPlan[k + 1] = {r - 1, r, k + 1 == kPitStintEntries - 1 ? -1 : 0};
    e.mStopLap = r - 1;
    ++mStintCount;
    return;
  }
  if (k + 1 >= kPitStintEntries) return;
  PitStint& f = mPlan[k + 1];
  if ((e.mStopLap - 1) - e.mFirstLap >= kPitShortestStint && f.mStopLap - f.mFirstLap < kPitLongestStint) {
    --e.mStopLap;
    --f.mFirstLap;
  }
}

void PitStrategy::SendMenu() {
  mRecord.mKind = 7;
  std::memcpy(mRecord.mPlan, mPlan, sizeof mPlan);
  mRecord.mSelectedNext = mPlan[mEditIndex].mNext;
  mRecord.mStintCount = mStintCount;
  mRecord.mStep = mStep;
  gpMessageChains->ExecuteChain(PIT_LANE_INTERACTION, &mRecord);
}

void PitStrategy::MenuStep() {
  EditStep();
  if (mMenuState == 1) SendMenu();
  mInputHandler.mInput.Clear();
  for (int32_t& f : mStopGo.mWords) f = 0;
}

void PitStrategy::MenuStepInPits() {
  if (mPitMenu == 0) return;
  EditStep();
  if (mInputHandler.mInput.mSelect || mInputHandler.mInput.mStart) mPitMenu = 2;
  SendMenu();
  mInputHandler.mInput.Clear();
}

void PitStrategy::DropFirst() {
  mPlan[0] = mPlan[1];
  mPlan[1] = mPlan[2];
  Unused(2);
  --mStintCount;
  // The old third entry can carry mNext -1, which would keep the cursor from reaching it in its
  // new place, so the new last stint gets 0.
  if (mStintCount > 0) mPlan[mStintCount - 1].mNext = 0;
}

// Fits the plan to a pit visit on the given lap. With a stop planned on lap 15, a visit on laps 14
// to 16 counts as that stop and the next stint starts there. Up to lap 13 the stop stays planned
// and the stint restarts from the visit. From lap 17 on, stints whose stop has passed are dropped
// first.
void PitStrategy::Reevaluate(int32_t lap) {
  DebugPrintf("STRATEGY RE-EVALUATION\n");
  if (mStintCount == 0) {
    mPlan[0].mFirstLap = lap;
    return;
  }
  const int32_t planned = mPlan[0].mStopLap;
  // Without a planned stop (entry 0 is the last) the stop lap is the finish: a visit only
  // restarts the stint.
  if (mStintCount == 1) {
    mPlan[0].mFirstLap = lap;
  } else if (lap > planned - 2 && lap < planned + 2) {
    mPlan[0].mStopLap = lap;
    mPlan[1].mFirstLap = lap;
    DropFirst();
  } else if (lap <= planned - 2) {
    mPlan[0].mFirstLap = lap;
  } else {
    while (mPlan[0].mStopLap < lap && mStintCount > 1) DropFirst();
    mPlan[0].mFirstLap = lap;
  }
}

// Fuel falls with time rather than distance. A stint 0-15 counts 16 laps and 40 units; with a
// reference lap of 80000 it is expected to take 1344000, so after 672000 there are 20 units left.
void PitStrategy::FuelStep(int32_t car) {
  if (!mFuel) return;
  const int32_t laps = mPlan[0].mStopLap - mPlan[0].mFirstLap + 1;
  const float stintFuel = static_cast<float>(laps) * kPitFuelPerLap;
  int32_t expected = TruncateToInt(static_cast<double>(mGrid.mReferenceLap) * laps * 1.05);
  // A reference lap of 0 would otherwise divide by zero below.
  if (expected < 1) expected = 1;
  const float elapsed = static_cast<float>(mClock.mCurrent - mStintStart);
  float left = stintFuel - elapsed / static_cast<float>(expected) * stintFuel;
  if (left < 0.0f) left = 0.0f;
  CarRefuelRecord refuel{car, left};
  SendRecord(REFUEL_CAR, refuel);
  if (left < kPitFuelPerLap) {
    mRequestOut = 1;
    SendCarPair(PIT_CREW_PIT_REQUEST, car, kPitRequestFuelLow);
  }
}

void PitStrategy::Update(int32_t car, int32_t lap) {
  if (car != mCar || !ValidCarNumber(car)) return;
  // The planner hears its own requests through this handler, so the word also covers those it sent
  // on earlier ticks.
  mRequestOut = mRequests.mWords[car] != 0 ? 1 : 0;
  PitScheduleRecord schedule{car, mStintCount, {}, mPlan[0].mStopLap - lap};
  for (int32_t i = 0; i < mStintCount && i < kPitStintEntries && i < kPitScheduleSlots; ++i)
    schedule.mStopLaps[i] = mPlan[i].mStopLap;
  SendRecord(PIT_SCHEDULE_UPDATE, schedule);
  mPitMenu = 0;
  if (mRequestOut && mEntered.mWords[car]) {
    SendCarPair(PIT_CREW_PIT_REQUEST, car, kPitRequestWithdrawn);
    mRequestOut = 0;
  }
  if (mEntered.mWords[car]) {
    if (!mReevaluated) {
      Game* game = PeekGame();
      const AnimPitStop* pit = game ? &game->mpAnimationManager->mPitStop : nullptr;
      const bool servedStopGo = pit && pit->IsStopGoGiven(car) && pit->IsStopGoServed(car);
      // A visit that served a stop-and-go is not a planned stop, so plan and stint clock stay as
      // they are. mReevaluated limits this to once per visit.
      if (!servedStopGo) {
        Reevaluate(lap);
        mStintStart = mClock.mCurrent;
      }
      mReevaluated = 1;
    }
    if (!mStopped.mWords[car]) {
      if (!StopGoVisit[car]) {
        SendInfoPanelHead(21, 0, 0, 0);
        PitPanelFlag = 1;
        if (mInputHandler.mInput.mStart) {
          // The press is dropped before the pause, or MenuStepInPits would take the same start as
          // a confirmation.
          mInputHandler.mInput.Clear();
          // Reevaluate may have shifted the plan, so the cursor returns to the current stint.
          mEditIndex = 0;
          gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
          mPitMenu = 1;
        }
        return;
      }
    } else {
      mStopGo.mWords[car] = mStopped.mWords[car] = mEntered.mWords[car] = 0;
      mReevaluated = 0;
      // Reevaluate has already run for this visit, so entry 0 is the stint ahead. Each of its laps
      // adds 150: 15 laps give 6500 + 2250 = 8750.
      int32_t stop[2] = {6500 + (mPlan[0].mStopLap - mPlan[0].mFirstLap) * (6000 / kPitLongestStint), car};
      gpMessageChains->ExecuteChain(PIT_STOP_TIME, stop);
      SendDelayTyreChange(0, 1);
    }
  } else if (lap >= mPlan[0].mStopLap && !mStopped.mWords[car] && mPlan[0].mStopLap != mRaceLength && !mRequestOut) {
    // A stop lap equal to the race length is the finish, so it raises no request; neither does a
    // lap reached while another request is open.
    mRequestOut = 1;
    SendCarPair(PIT_CREW_PIT_REQUEST, car, kPitRequestStopDue);
  }
  FuelStep(car);
}
