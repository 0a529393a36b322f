/*
 * Carries a timed session through opening, driving and closing, one state at a time, from the
 * messages its handlers collect between updates. Configure comes first, since it builds the end
 * menu page that Init sets and wires the input and closing objects. Update leaves driving when the
 * ready message arrives or a time trial's clock runs out, and a quit message jumps to closing from
 * whichever state is current. SessionClosing then does the rest.
 */
#include "game/sessions/driving_session.h"

#include "game/game_clock.h"

// Addresses of this object's own members are handed out here, so it must not be moved or copied
// afterwards.
void DrivingSessionCore::Configure(void* kind, int32_t delay, bool timeTrials, SessionInputHandler::Filter filter,
                                   SessionClosing::ResultsSender results, SessionClosing::WeekendSaver saver) {
  mDelay = delay;
  mTimeTrials = timeTrials;
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = filter;
  BuildEndMenuPage(&mEndMenuPage);
  mClosing.Configure(kind, results, saver, &mEndMenuPage, timeTrials, &mQuitPending);
}

void DrivingSessionCore::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->ChainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
  gpMessageChains->ChainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
  gpMessageChains->ChainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  gpMessageChains->ChainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit);
  mEndMenu.SetPage(&mEndMenuPage);
  Reset();
}

void DrivingSessionCore::Reset() {
  mPanelClock = 0.0f;
  mStartMark = 0;
  mState = kOpening;
  mReady.mReady = 0;
  mQuit.mData = 0;
  mCommentaryReady.mValue = 0;
  mPitted.mMask = 0;
  mClock.mPrevious = mClock.mCurrent = 0;
  mInput.Clear();
  mClosing.Reset();
  mEndMenu.Reset();
}

// Lighter than Reset: the clock, the closing sequence, the end menu and a pending quit are left as
// they are.
void DrivingSessionCore::Start() {
  mStartMark = 0;
  mState = kOpening;
  mPitted.mMask = 0;
  mInput.Clear();
  mReady.mReady = 0;
}

void DrivingSessionCore::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &mClock);
  gpMessageChains->UnchainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
  gpMessageChains->UnchainHandler(READY_FOR_COMMENTARY, &mCommentaryReady);
  gpMessageChains->UnchainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  gpMessageChains->UnchainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit);
}

void DrivingSessionCore::Update() {
  const int32_t now = mClock.mCurrent;
  // Handled before the switch, so the closing sequence gets its first update in this same call.
  if (mQuit.mData) {
    mClosing.QuitToCards(mInput);
    mState = kClosing;
    mQuit.mData = 0;
  }
  switch (mState) {
    case kOpening:
      OpeningFade(now);
      // The mark follows the clock until driving begins, so the start delay counts from there:
      // leaving at 1016 with a delay of 1000 puts the start message at 2016.
      mStartMark = now;
      if (now >= 1000) mState = kDriving;
      break;
    case kDriving: {
      MaybeSendSessionStart(mClock.mPrevious, now, mStartMark, mDelay);
      // Remaining time counts only once the clock has started; otherwise a clock still at zero
      // would end the session at once.
      const bool timeUp = mTimeTrials && gpSessionClockRecord && gpSessionClockRecord->mStarted &&
                          gpSessionClockRecord->mTimeRemaining <= 0;
      if (mReady.mReady || timeUp) {
        gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
        mReady.mReady = 0;
        mClosing.Begin();
        mState = kClosing;
        mStartMark = -mDelay;
        // The value travels in the pointer itself.
        gpMessageChains->ExecuteChain(FREEZE_TIME, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
      }
      break;
    }
    case kClosing:
      mClosing.Update(mInput, now, mTimeTrials ? nullptr : &mEndMenu);
      break;
    default:
      break;
  }
  // Pit lane bits and input last for one update, so a session kind that needs them must read them
  // before this call ends.
  mPitted.mMask = 0;
  mInput.Clear();
}
