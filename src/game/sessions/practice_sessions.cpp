/*
 * Drives a session for the player's car alone from intro through running to results and the
 * closing sequence. FreePractise and Warmup each configure one PractiseCore in their constructor
 * with their own texts, saver and end menu, and forward their calls to it. Messages fill the
 * core's handlers between updates; Update then steps the state, displays the state it ended in and
 * clears the input. Start has to follow Init, since it places the car and drops whatever arrived
 * earlier.
 */
#include "game/sessions/practice_sessions.h"

#include <cstring>

#include "core/data_log.h"
#include "game/game_clock.h"
#include "game/settings_access.h"

namespace {

constexpr ClosingStates kClosingStates{kPractiseResults, kPractiseCardAwards, kPractiseCardCollection,
                                       kPractiseEndMenu, kPractiseFadeOut,    kPractiseLeave};

// Each kind hands its own pair to the closing through Configure, so practice and warm-up do not
// share a quit flag or card clock.
int32_t gPractiseQuitPending = 0, gWarmupQuitPending = 0;
float gPractiseCardClock = 0.0f, gWarmupCardClock = 0.0f;

void SendResultsOf(void* kind) { static_cast<PractiseCore*>(kind)->SendResults(); }

void SavePractice(void*) { SaveWeekendStage(1, nullptr); }

// Configure gives the closing a PractiseCore, which holds no grid, so the saver reaches the
// warm-up's copy through this pointer, set by the constructor.
Warmup* gpWarmup = nullptr;
void SaveWarmup(void*) {
  if (gpWarmup) SaveWeekendStage(3, &gpWarmup->mGridCopy.mGrid);
}

}  // namespace

void PractiseCore::Configure(const Texts& texts, SessionClosing::WeekendSaver saver, int32_t* quitPending,
                             float* cardClock) {
  mTexts = texts;
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = SessionInputHandler::kBelowPlayerCount;
  mClosing.Configure(this, kClosingStates, SendResultsOf, saver, &mEndMenu, quitPending, cardClock);
}

void PractiseCore::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->ChainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
  gpMessageChains->ChainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
  gpMessageChains->ChainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
}

void PractiseCore::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->UnchainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
  gpMessageChains->UnchainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
  gpMessageChains->UnchainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  // FreePractise and Warmup chain this handler in their own Init, but the core unchains it for
  // both.
  gpMessageChains->UnchainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit);
}

void PractiseCore::Reset() {
  mQuit.mData = 0;
  mPanelClock = 0.0f;
  mStartMark = 0;
  mState = kPractiseIntro;
  mCommentaryReady.mValue = 0;
  mPitted.mMask = 0;
  mClosing.Reset();
}

void PractiseCore::Start() {
  const int32_t player = SessionPlayerCar();
  const CarPlacement car{player, GridSlot(kLastGridSlot)};
  BroadcastCarSetup(&car, 1, player, true);
  mStartMark = 0;
  mState = kPractiseIntro;
  mPitted.mMask = 0;
  mInput.Clear();
  mClosing.Reset();
  // A ready message left from before the start would end the session on its first running update.
  mReady.mReady = 0;
}

void PractiseCore::SendResults() {
  // Static storage keeps the pointer sent below valid after the return; the memset zeroes fields
  // that an earlier call filled.
  static InfoPanelData panel;
  std::memset(&panel, 0, sizeof panel);
  panel.mType = 13;
  panel.mTextA = mTexts.mResultsTitle;
  panel.mTextB = 236;
  const int32_t player = SessionPlayerCar();
  // Lap A: the sectors of the best lap; lap B: the best sectors.
  int32_t sectors[6] = {};
  if (player >= 0 && player < kCarCount && gpCarTimingRecords[player]) {
    const CarTimingRecord& r = *gpCarTimingRecords[player];
    // Splits are cumulative from the start of the lap, so sectors are differences: splits 30 and
    // 62 with a lap of 95 give 30, 32 and 33. Without a timing record all six stay 0.
    sectors[0] = r.mBestLap.mSplit1;
    sectors[1] = r.mBestLap.mSplit2 - r.mBestLap.mSplit1;
    sectors[2] = r.mBestLap.mLapTime - r.mBestLap.mSplit2;
    // Best sectors are read from index 1, not 0.
    sectors[3] = r.mBestSectors[1];
    sectors[4] = r.mBestSectors[2];
    sectors[5] = r.mBestSectors[3];
  }
  PanelLapSheetRecord sheet{};
  sheet.mCar = player;
  for (int i = 0; i < 3; ++i) {
    sheet.mLapA[i] = sectors[i];
    sheet.mLapB[i] = sectors[3 + i];
  }
  WritePanelBody(panel, sheet);
  panel.mClock = mPanelClock;
  mPanelClock += 1.0f / GameRate();
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}

void PractiseCore::Update() {
  const int32_t now = mClock.mCurrent;
  MaybeSendSessionStart(mClock.mPrevious, now, mStartMark, 1000);
  if (now > 10000 && mCommentaryReady.mValue != 0 && mState == kPractiseIntro) mState = kPractiseRunning;
  if (mQuit.mData) {
    // Quitting is handled before the switch, so the state it sets is stepped in this same update.
    mClosing.QuitToCards(&mState, mInput);
    mQuit.mData = 0;
  }
  switch (mState) {
    case kPractiseIntro:
      if (mInput.mSelect || mInput.mStart) mState = kPractiseRunning;
      // The mark follows the clock until the intro ends and then keeps the time of the last intro
      // update.
      mStartMark = now;
      break;
    case kPractiseRunning:
      gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
      if (mReady.mReady) {
        gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
        mState = kPractiseResults;
        SendFreezeTime();
        mReady.mReady = 0;
        mStartMark = -1000;
      }
      break;
    default:
      mClosing.Step(&mState, mInput, now);
      break;
  }
  // A second switch, because the first may have changed the state: the display shows the new one
  // without a tick's delay.
  switch (mState) {
    case kPractiseIntro:
      SendInfoPanelHead(8, mTexts.mIntroTitle, 236, 0);
      OpeningFade(now);
      break;
    case kPractiseRunning:
      break;
    default:
      mClosing.Display(mState, now);
      break;
  }
  mPitted.mMask = 0;
  // Input lasts one update, so the press that ends the intro cannot also act on a later state.
  mInput.Clear();
}

FreePractise::FreePractise() {
  // Stage 1 here is the stage SavePractice writes; the warm-up pairs 3 with SaveWarmup in the same
  // way.
  mCore.Configure({243, 244, 1, EndMenuOwner::kPractice}, SavePractice, &gPractiseQuitPending, &gPractiseCardClock);
  gpDataLog->Register("TIME_FREE_PRACTISE", &mLength, DataLogType::Int32);
}

void FreePractise::Init() {
  mCore.Init();
  gpMessageChains->ChainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mCore.mQuit);
  Reset();
}

void FreePractise::Reset() {
  mCore.Reset();
  // The mask has one bit per menu item, at the item's own index.
  const uint32_t qualifyOff = SettingU8("2001Grid", 0) != 0 ? 1u << kEndMenuQualify : 0u;
  PrepareEndMenu(mCore.mEndMenu, EndMenuPage(EndMenuOwner::kPractice), kEndMenuQualify, qualifyOff, kEndMenuQualify);
}

Warmup::Warmup() {
  gpWarmup = this;
  mCore.Configure({242, 245, 3, EndMenuOwner::kWarmup}, SaveWarmup, &gWarmupQuitPending, &gWarmupCardClock);
  gpDataLog->Register("TIME_WARMUP", &mLength, DataLogType::Int32);
}

void Warmup::WarmupQualifyClassificationHandler::Handle(void* record) {
  // A null record leaves the last grid in place for the weekend save.
  if (record) std::memcpy(&mGrid, record, sizeof mGrid);
}

void Warmup::Init() {
  mCore.Init();
  gpMessageChains->ChainHandler(QUALIFY_GRID, &mGridCopy);
  gpMessageChains->ChainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mCore.mQuit);
  Reset();
}

void Warmup::Reset() {
  mCore.Reset();
  PrepareEndMenu(mCore.mEndMenu, EndMenuPage(EndMenuOwner::kWarmup), kEndMenuRace, 0, kEndMenuRace);
}

void Warmup::Clean() {
  gpMessageChains->UnchainHandler(QUALIFY_GRID, &mGridCopy);
  mCore.Clean();
}
