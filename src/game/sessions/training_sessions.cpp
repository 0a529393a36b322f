/*
 * Runs the time trial as a state machine stepped by Update, next to the much smaller training
 * session. Chained handlers record the clock, laps, presses and quit request; Update acts on them,
 * takes mState from model choice through running to results, and leaves the later states to
 * SessionClosing, which works on the same state word. Init chains the handlers and resets, Start
 * places the car for a run, and Clean unchains. Start also sets mHasRun, which makes the next
 * Reset hand the drive to another player. The press count, fade flag, quit flag and card clock are
 * file statics, not members.
 */
#include "game/sessions/training_sessions.h"

#include <cstring>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"

namespace {

// The -1 in the end-menu place makes SessionClosing::TimeTrials() true.
constexpr ClosingStates kClosingStates{kTimeTrialsResults, kTimeTrialsCardAwards, kTimeTrialsCardCollection, -1,
                                       kTimeTrialsFadeOut, kTimeTrialsLeave};

// Static storage of the kind.
int32_t gPressCount = 0;
// Set by Start and consumed by the next Update, which sends one fully black fade.
int32_t gFadeBlack = 0;
// This flag and the card clock are reached by SessionClosing through the addresses given to
// Configure.
int32_t gQuitPending = 0;
float gCardClock = 0.0f;

// Adapts the member function to the ResultsSender signature; kind must be the TimeTrials object
// passed to Configure.
void SendResultsOf(void* kind) { static_cast<TimeTrials*>(kind)->SendResults(); }

}  // namespace

TrainingSession::TrainingSession() { gpDataLog->Register("TIME_TRAINING", &mLength, DataLogType::Int32); }

void TrainingSession::Start() {
  SendCarPair(GAME_STATE_CAR_TYPE, 0, 1);
  if (const GridPlacement* garage = Garage(0)) SendCarPosition(0, *garage);
  SendCarPair(GAME_STATE_CAR_ACTIVE, 0, 1);
  SendCarPair(GAME_STATE_CAR_VISIBLE, 0, 1);
  SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, 0, 0);
}

void TrainingSession::Update() { gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr); }

// The car number is checked before it is used as an index and a shift count. Car 3 stores its lap
// number in mLaps[3] and sets bit value 8, which Update takes as the signal to end the session.
void TimeTrials::TIMETRIALSLapHandler::Handle(void* record) {
  if (!record) return;
  const CarLapRecord lap = ReadRecord<CarLapRecord>(record);
  if (lap.mCar < 0 || lap.mCar >= kCarCount) return;
  mLaps[lap.mCar] = lap.mLapNumber;
  mLapBits |= 1u << lap.mCar;
}

TimeTrials::TimeTrials() {
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = SessionInputHandler::kEveryRecord;
  mClosing.Configure(this, kClosingStates, SendResultsOf, nullptr, nullptr, &gQuitPending, &gCardClock);
  gpDataLog->Register("TIME_TIMETRIALS", &mLength, DataLogType::Int32);
}

// Init and Clean both build their list here, so what is chained is also what gets unchained.
std::array<ChainedHandler, 7> TimeTrials::Handlers() {
  return {{{LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {CLOCK_SINCE_REINIT, &mClock},
           {SESSION_TIME_ELAPSED, &mElapsed},
           {READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady},
           {LAP_COMPLETED, &mLap},
           {READY_FOR_COMMENTARY, &mCommentaryReady},
           {QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit}}};
}

void TimeTrials::Init() {
  ChainHandlers(Handlers());
  mState = kTimeTrialsModelChoice;
  mStartMark = 0;
  // Must be cleared before Reset below; otherwise Reset would skip the model choice and rotate the
  // drivers before the first run.
  mHasRun = 0;
  mRunCount = 0;
  gPressCount = 0;
  Reset();
}

void TimeTrials::Clean() { UnchainHandlers(Handlers()); }

void TimeTrials::Reset() {
  for (int32_t& l : mLap.mLaps) l = 0;
  mLap.mLapBits = 0;
  mStartMark = 0;
  if (mHasRun) {
    // A repeat run skips the model choice and keeps the DrivingModel setting from the first run.
    mState = kTimeTrialsRunning;
    // The next human player drives: the first PlayerCount car numbers rotate by one.
    if (auto* nums = static_cast<int32_t*>(gpDataLog->Get("PlayerDriverNums"))) {
      const int32_t count = SettingU8("PlayerCount", 1);
      if (count > 1) {
        // The rotation is done in place in the published array. With PlayerCount 3, numbers {4, 7,
        // 9} become {7, 9, 4}, so SessionPlayerCar then finds 7 in entry 0.
        const int32_t first = nums[0];
        for (int32_t i = 0; i + 1 < count && i + 1 < kCarCount; ++i) nums[i] = nums[i + 1];
        nums[count <= kCarCount ? count - 1 : kCarCount - 1] = first;
      }
    }
  }
  mQuit.mData = 0;
  mCommentaryReady.mValue = 0;
  mElapsed.mCurrent = mElapsed.mPrevious = 0;
  mPanelClock = 0.0f;
  mClosing.Reset();
}

void TimeTrials::Start() {
  gFadeBlack = 1;
  if (SettingExists("PlayerDriverNums")) ++mRunCount;
  const int32_t player = SessionPlayerCar();
  // Without a grid file GridSlot returns null, and the set-up broadcast leaves out the position
  // message.
  const CarPlacement car{player, GridSlot(kLastGridSlot)};
  BroadcastCarSetup(&car, 1, player, false);
  mStartMark = 0;
  mInput.Clear();
  mHasRun = 1;
  mReady.mReady = 0;
  mClosing.Reset();
}

// The player qualifies when the session clock names their car as fastest and their best lap
// matches the session best in both splits and the lap time. If a timing record is missing, nothing
// is sent.
void TimeTrials::Celebrate() {
  const int32_t player = SessionPlayerCar();
  if (!gpSessionClockRecord || player < 0 || player >= kCarCount || !gpCarTimingRecords[player]) return;
  const LapTimes& best = gpCarTimingRecords[player]->mBestLap;
  const LapTimes& session = gpSessionClockRecord->mSessionBest;
  if (gpSessionClockRecord->mFastestCar != player || best.mSplit1 != session.mSplit1 ||
      best.mSplit2 != session.mSplit2 || best.mLapTime != session.mLapTime)
    return;
  for (int32_t c = 0; c < kCarCount; ++c) {
    struct {
      int32_t mCar, mAnimation, mZero;
      float mTime;
    } msg{c, 3, 0, 100.0f};
    gpMessageChains->ExecuteChain(DRIVER_ANIMATION_BEGIN, &msg);
  }
}

void TimeTrials::ReleaseCars() {
  for (int32_t c = 0; c < kCarCount; ++c) {
    CarTypeTransitionRecord msg{c, 1, -1, 4};
    SendRecord(CAR_TYPE_TRANSITION, msg);
  }
}

void TimeTrials::SendResults() {
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = 19;
  panel.mTextA = 246;
  panel.mTextB = 236;
  const int32_t player = SessionPlayerCar();
  // The words are the player's car, the fastest car, three sector times of the player's lap and
  // three of the session best. Unset entries stay 0, so a missing timing record shows as zeros.
  int32_t words[8] = {player, gpSessionClockRecord ? gpSessionClockRecord->mFastestCar : -1};
  if (player >= 0 && player < kCarCount && gpCarTimingRecords[player]) {
    const LapTimes& last = gpCarTimingRecords[player]->mCurrentLap;
    words[2] = last.mSplit1;
    // Splits count from the start of the lap, so sectors are differences: splits 30000 and 65000
    // with lap time 92000 give 30000, 35000 and 27000. A second split of 0 gives 0 here instead of
    // a negative time.
    words[3] = last.mSplit2 != 0 ? last.mSplit2 - last.mSplit1 : 0;
    words[4] = mLap.mLaps[player] != 0 ? last.mLapTime - last.mSplit2 : 0;
  }
  if (gpSessionClockRecord) {
    const LapTimes& best = gpSessionClockRecord->mSessionBest;
    words[5] = best.mSplit1;
    words[6] = best.mSplit2 - best.mSplit1;
    words[7] = best.mLapTime - best.mSplit2;
  }
  PanelLapSheetRecord sheet{};
  sheet.mCar = words[0];
  sheet.mSecondCar = words[1];
  for (int i = 0; i < 3; ++i) {
    sheet.mLapA[i] = words[2 + i];
    sheet.mLapB[i] = words[5 + i];
  }
  WritePanelBody(panel, sheet);
  panel.mClock = mPanelClock;
  // Raised after being stored, so the first panel after a Reset carries 0. At 24 ticks a second
  // each call adds about 0.042.
  mPanelClock += 1.0f / GameRate();
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}

void TimeTrials::Update() {
  const int32_t now = mClock.mCurrent;
  if (gFadeBlack) {
    SendFade(1.0f);
    gFadeBlack = 0;
  }
  GetTimeChallengeTurn();
  // The mark follows the clock during the model choice, which holds the start back. If the choice
  // is confirmed at 8000, the message goes out when the clock passes 11000.
  MaybeSendSessionStart(mClock.mPrevious, now, mStartMark, 3000);
  // A completed lap ends the session but leaves mState alone; the running state moves on once
  // mReady is set, by message or by the time limit.
  if (mLap.mLapBits) {
    Celebrate();
    ReleaseCars();
    gpMessageChains->ExecuteChain(END_OF_SESSION, nullptr);
    mLap.mLapBits = 0;
    DebugPrintf("The chequered flag is out, the race is over\n");
  }
  // Handled before the switch, so a state set by QuitToCards is already stepped and displayed in
  // this update.
  if (mQuit.mData) {
    mClosing.QuitToCards(&mState, mInput);
    mQuit.mData = 0;
  }
  switch (mState) {
    case kTimeTrialsModelChoice: {
      DrivingModelSettled = 1;
      if (mInput.mSelect || mInput.mStart) ++gPressCount;
      // The first press opens the menu, and a second one confirms. The selection is read before
      // menu.Update, so the choice taken is the one that stood before this update's input.
      if (gPressCount > 0) {
        DrivingModelSettled = 0;
        InGameMenu& menu = DrivingModelMenu();
        const InGameMenuPage* page = menu.GetCurrentPage();
        const int32_t choice = page ? page->mSelection : -1;
        if ((choice == 0 || choice == 1) && gPressCount >= 2) {
          SetSettingS32("DrivingModel", choice);
          mState = kTimeTrialsRunning;
          RestoreDrivingAids();
        }
        menu.Update(MenuInputOf(mInput), static_cast<float>(now));
        SendPitLaneMenu(kPitLaneDrivingModel, menu.GetCurrentPage());
      }
      // Renewed on each update of this state, including the confirming one, so the start delay
      // counts from the confirmation.
      mStartMark = now;
      break;
    }
    case kTimeTrialsRunning:
      DrivingModelSettled = 1;
      gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
      // Minutes to milliseconds: a length of 5 gives 300000, and the run ends once the elapsed
      // time exceeds that. The 64-bit product keeps a long session length from overflowing.
      if (static_cast<int64_t>(mLength) * 60000 < mElapsed.mCurrent) mReady.mReady = 1;
      if (mReady.mReady) {
        ReleaseCars();
        gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
        mReady.mReady = 0;
        mState = kTimeTrialsResults;
        // Puts the start threshold at 0, which a running clock has already passed, so no further
        // start message is sent.
        mStartMark = -3000;
        SendFreezeTime();
      }
      break;
    default:
      mClosing.Step(&mState, mInput, now);
      break;
  }
  // Reads mState again after the step above, so a new state is displayed in the update that enters
  // it.
  switch (mState) {
    case kTimeTrialsModelChoice:
      SendInfoPanelHead(8, 117, 236, 0);
      OpeningFade(now);
      break;
    case kTimeTrialsRunning:
      break;
    default:
      mClosing.Display(mState, now);
      break;
  }
  // Cleared last, after the menu and the closing sequence have read the presses, so a press counts
  // for one update.
  mInput.Clear();
}
