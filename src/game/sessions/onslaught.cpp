/*
 * Judges whether the player keeps gaining places in time, by polling five message handlers that
 * each store their latest payload and raise a flag. Init opens the handlers, Reset prepares a run,
 * and Update turns the flags into pause, replay and race position, then compares the position with
 * that of the previous update. A lost place or an expired countdown ends the session through two
 * messages, sent once.
 */
#include "game/sessions/onslaught.h"

#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "core/game_messages.h"
#include "core/heap.h"
#include "core/kernel.h"
#include "game/settings_access.h"

int32_t OnslaughtCountdownMs = 0;

namespace {
enum BindingIndex { kPaused = 0, kUnpaused, kDistances, kSessionStart, kReplay };
}  // namespace

// A size of 0 leaves the handler without a buffer, so it only raises its flag. Close must come
// before another Open, which would overwrite the buffer pointer.
void OO_MessageHandler::Open(int32_t id, int32_t size) {
  mSize = size;
  mId = id;
  gpMessageChains->ChainHandler(id, this);
  mpBuffer = size > 0 ? static_cast<uint8_t*>(GameSystemHeap.Alloc(static_cast<u32>(size))) : nullptr;
  Clear();
}

// Copies mSize bytes whatever the sender holds, so the size given to Open must not exceed the real
// payload. Several messages between two polls leave only the last one.
void OO_MessageHandler::Handle(void* payload) {
  if (mpBuffer && payload) std::memcpy(mpBuffer, payload, static_cast<size_t>(mSize));
  mReceived = 1;
}

void OO_MessageHandler::Clear() {
  if (mpBuffer) std::memset(mpBuffer, 0, static_cast<size_t>(mSize));
  mReceived = 0;
}

void OO_MessageHandler::Close() {
  if (mpBuffer) GameSystemHeap.Free(mpBuffer);
  mpBuffer = nullptr;
  gpMessageChains->UnchainHandler(mId, this);
}

void OnslaughtController::Init() {
  mBindings[kPaused] = {&mHandlers[kPaused], GAME_PAUSED, 0};
  mBindings[kUnpaused] = {&mHandlers[kUnpaused], GAME_UNPAUSED, 0};
  mBindings[kDistances] = {&mHandlers[kDistances], CAR_TRACK_DISTANCES,
                           static_cast<int32_t>(sizeof(CarTrackDistancesRecord))};
  mBindings[kSessionStart] = {&mHandlers[kSessionStart], START_OF_SESSION, 0};
  mBindings[kReplay] = {&mHandlers[kReplay], REPLAY_STATE_CHANGE, static_cast<int32_t>(sizeof(ReplayStateRecord))};
  mBindingCount = kBindings;
  for (const Binding& b : mBindings) b.mpHandler->Open(b.mId, b.mSize);
}

void OnslaughtController::Clean() {
  for (const Binding& b : mBindings) b.mpHandler->Close();
}

void OnslaughtController::Reset() {
  mPlayerCar = PlayerDriverNum(0, 0);
  mPaused = mReplaying = mDone = mLeadReached = mStarted = 0;
  mResult = kNone;
  mCountdown = kCountdown;
  mStep = Kernel::GetTimeStep(kKernelTaskGame) * 0.5f;
  mPosition = mReferencePosition = kCarCount;
  mHaveDistances = 0;
  for (OO_MessageHandler& h : mHandlers) h.Clear();
}

void OnslaughtController::Update() {
  if (mHandlers[kPaused].mReceived) {
    mHandlers[kPaused].Clear();
    mPaused = 1;
  }
  // Tested after the pause flag, so a pause and an unpause that arrive between two updates leave
  // the game running.
  if (mHandlers[kUnpaused].mReceived) {
    mHandlers[kUnpaused].Clear();
    mPaused = 0;
  }
  if (mHandlers[kReplay].mReceived) {
    // The state is read before Clear, which zeroes the buffer.
    const int32_t state = ReadRecord<ReplayStateRecord>(mHandlers[kReplay].mpBuffer).mState;
    mHandlers[kReplay].Clear();
    mReplaying = state == 2 || state == 3 ? 1 : 0;
  }
  // This flag is not cleared here: the buffer keeps the latest race order and is read again on
  // each update.
  if (mHandlers[kDistances].mReceived) mHaveDistances = 1;
  if (mHaveDistances) {
    const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(mHandlers[kDistances].mpBuffer);
    mPosition = kCarCount;
    for (int32_t i = 0; i < kCarCount; ++i)
      if (r.mRaceOrder[i] == mPlayerCar) {
        mPosition = i;
        break;
      }
  }
  // The start flag stays raised too, so the countdown waits until the player really controls the
  // car.
  if (mHandlers[kSessionStart].mReceived && AIIsCarPlayerControlled(mPlayerCar)) mStarted = 1;
  if (mStarted && !mPaused && !mDone && !mReplaying) {
    mCountdown -= mStep;
    // A gained place refills the countdown before the failure tests: from position 5 to 4 it
    // returns to 15 seconds.
    if (mPosition < mReferencePosition) mCountdown = kCountdown;
    if (mPosition > mReferencePosition) {
      mResult = kPlaceLost;
    } else if (mPosition == 0) {
      // Once the lead has been reached the countdown can no longer fail the player, but dropping
      // from 0 to 1 still counts as a lost place.
      mLeadReached = 1;
    } else if (mCountdown < 0.0f && !mLeadReached) {
      mResult = kCountdownExpired;
    }
    if (mResult != kNone) {
      mDone = 1;
      gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
      gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
    }
  }
  // Frozen during a replay, so the first update after it compares with the place held before. It
  // also follows the position before the start, which makes the place held then the first
  // reference.
  if (!mReplaying) mReferencePosition = mPosition;
  const float ms = mCountdown * 1000.0f;
  OnslaughtCountdownMs = ms > 0.0f ? static_cast<int32_t>(ms) : 0;
}
