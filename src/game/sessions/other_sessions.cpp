/*
 * Runs the circuit presentation as a single screen: chained handlers fill the input and the clock,
 * and Update draws the fade and asks for the next session. The demo loop and the challenge just
 * register their lengths.
 */
#include "game/sessions/other_sessions.h"

#include "core/data_log.h"

CircuitPreview::CircuitPreview() {
  mInputHandler.mpInput = &mInput;
  gpDataLog->Register("TIME_CIRCUIT_PREVIEW", &mLength, DataLogType::Int32);
}

void CircuitPreview::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->ChainHandler(CLOCK_SINCE_REINIT, &mClock);
  Reset();
}

void CircuitPreview::Reset() {
  mInput.Clear();
  mClock.mPrevious = mClock.mCurrent = 0;
  mLeaving = 0;
}

void CircuitPreview::Update() {
  OpeningFade(mClock.mCurrent);
  // mLeaving lets one press through, so further presses before the session changes send nothing
  // until Reset rearms it.
  if (!mLeaving && (mInput.mSelect || mInput.mStart)) {
    mLeaving = 1;
    gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, nullptr);
  }
  mInput.Clear();
}

void CircuitPreview::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
  gpMessageChains->UnchainHandler(CLOCK_SINCE_REINIT, &mClock);
}

DemoLoop::DemoLoop() { gpDataLog->Register("TIME_DEMOLOOP", &mLength, DataLogType::Int32); }

Challenge::Challenge() { gpDataLog->Register("TIME_CHALLENGE", &mLength, DataLogType::Int32); }
