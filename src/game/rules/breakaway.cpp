/*
 * Turns race events into two excitement levels and sends audio messages from them. The handlers
 * only keep a record and raise mNew; Update then has Events consume those flags, moves the levels
 * by the clock and sends the output when it changes. Init must chain the handlers before anything
 * is heard, and Clean unchains them. The enabled word and the last value sent are shared by all
 * managers and are not touched by Reset.
 */
#include "game/rules/breakaway.h"

#include <algorithm>
#include <cstring>

#include "core/debug_output.h"
#include "core/messages.h"
#include "game/rules/game_breakers.h"
#include "game/settings_access.h"

float gBreakawayLastSent = 1.0f;
int32_t BreakawayActive = 1;
float (*CBREAKAWAY_MANAGER::sNow)() = nullptr;
bool (*CBREAKAWAY_MANAGER::sGameBreakersOn)() = nullptr;

// Only the newest record is kept, so a later event replaces one that Update has not yet consumed.
// A null record still raises mNew and leaves mEvent as it was.
void CHandler_BREAKAWAY::Handle(void* record) {
  mNew = 1;
  if (record) mEvent = ReadRecord<BreakawayEventRecord>(record);
}

void CBA_GameBreakerStageHandler::Handle(void* record) {
  if (record == nullptr) return;
  const GameBreakerStageRecord r = ReadRecord<GameBreakerStageRecord>(record);
  mActive = r.mActive;
  mStage = r.mStage;
  mNew = 1;
}

CBREAKAWAY_MANAGER::CBREAKAWAY_MANAGER() { BreakawayActive = 1; }
CBREAKAWAY_MANAGER::~CBREAKAWAY_MANAGER() = default;

namespace {
void SendTopSix(int32_t kind, float value) {
  TopSixPositionAudioRecord r{kind, value};
  gpMessageChains->ExecuteChain(TOPSIX_POSITION_AUDIO, &r);
}
}  // namespace

void CBREAKAWAY_MANAGER::Init() {
  if (!mChained) {
    gpMessageChains->ChainHandler(PLAYER_ON_FINAL_STRAIGHT, &mFinalStraight);
    gpMessageChains->ChainHandler(PLAYER_OVERTAKE_TOP3, &mOvertake);
    gpMessageChains->ChainHandler(PLAYER_ON_START_GRID, &mStartGrid);
    gpMessageChains->ChainHandler(BREAKAWAY_UPDATE, &mBreakawayUpdate);
    gpMessageChains->ChainHandler(GAMEBREAKER_STAGE_UPDATE, &mStageHandler);
    mChained = 1;
  }
  Reset();
}

// Leaves gBreakawayLastSent alone, so if the audio was ducked, the next Update sees 1.0 as a
// change and sends it.
void CBREAKAWAY_MANAGER::Reset() {
  mFinal = mGrid = mGameBreaker = mAvailable = 0;
  mLevel1 = mLevel2 = 0.0f;
  mMax1 = mMax2 = 1.0f;
  mRise1 = mRise2 = mFall1 = mFall2 = 0.0f;
  for (CHandler_BREAKAWAY* h : {&mFinalStraight, &mOvertake, &mStartGrid, &mBreakawayUpdate}) h->mNew = 0;
  mStageHandler.mNew = 0;
}

void CBREAKAWAY_MANAGER::Clean() {
  if (!mChained) return;
  gpMessageChains->UnchainHandler(PLAYER_ON_FINAL_STRAIGHT, &mFinalStraight);
  gpMessageChains->UnchainHandler(PLAYER_OVERTAKE_TOP3, &mOvertake);
  gpMessageChains->UnchainHandler(PLAYER_ON_START_GRID, &mStartGrid);
  gpMessageChains->UnchainHandler(BREAKAWAY_UPDATE, &mBreakawayUpdate);
  gpMessageChains->UnchainHandler(GAMEBREAKER_STAGE_UPDATE, &mStageHandler);
  mChained = 0;
}

void CBREAKAWAY_MANAGER::Events(float now) {
  if (mBreakawayUpdate.mNew) {
    mBreakawayUpdate.mNew = 0;
    if (mBreakawayUpdate.mEvent.mCode == 14) {
      DebugPrintf("*** Player car has crossed sector split - more breakaway excitement available ***\n");
      mAvailable = 1;
    }
  }
  if (mFinalStraight.mNew) {
    mFinalStraight.mNew = 0;
    switch (mFinalStraight.mEvent.mCode) {
      case 5:
        DebugPrintf("*** Player started final straight in the points ***\n");
        mFinal = 5;
        mRise1 = mRise2 = now;
        SendTopSix(1, 1.0f);
        break;
      case 6:
        DebugPrintf("*** Player finished final straight in the points ***\n");
        // Caps the fall at the level reached, so an early finish causes no jump upwards. From 0.6,
        // level 1 holds for 0.8 s and then follows the two-second ramp down.
        mMax1 = mLevel1;
        mMax2 = mLevel2;
        mFinal = 6;
        mFall1 = mFall2 = now;
        SendTopSix(-1, 0.0f);
        break;
      case 7:
        DebugPrintf("*** Abort finished final ***\n");
        mFinal = 7;
        SendTopSix(-1, 0.0f);
        break;
      default:
        break;
    }
  }
  mOvertake.mNew = 0;  // heard, not acted on
  if (mStartGrid.mNew) {
    mStartGrid.mNew = 0;
    switch (mStartGrid.mEvent.mCode) {
      case 8:
        DebugPrintf("*** Started Grid Tension ***\n");
        mGrid = 8;
        // Grid tension starts at full, and the rise in Update leaves a level of 1 alone. With no
        // other state active it holds through code 9 until code 10 starts the fall.
        mLevel1 = mLevel2 = 1.0f;
        mRise1 = mRise2 = now;
        break;
      case 9:
        DebugPrintf("*** Last Light for  Grid Tension ***\n");
        mGrid = 9;
        break;
      case 10:
        DebugPrintf("*** Passed Start Line for  Grid Tension ***\n");
        mGrid = 10;
        mFall1 = mFall2 = now;
        break;
      case 11:
        DebugPrintf("*** Aborting Grid Tension ***\n");
        mGrid = 11;
        break;
      default:
        mGrid = 0;
        break;
    }
  }
  // Handled last, so a starting game breaker overrides a final straight or grid event consumed in
  // the same call. It raises level 1 only, so the output returns to 1.0.
  if (mStageHandler.mNew) {
    mStageHandler.mNew = 0;
    if (mStageHandler.mActive != 0 && mStageHandler.mStage == 0) {
      mGameBreaker = 12;
      mFinal = mGrid = 0;
      mLevel1 = mLevel2 = 0.0f;
      mRise1 = now;
    } else if (mStageHandler.mActive == 0 && mStageHandler.mStage == kGameBreakerStageCount - 1) {
      mGameBreaker = 13;
      mFall1 = now;
    } else {
      mGameBreaker = 0;
    }
  }
}

void CBREAKAWAY_MANAGER::Update() {
  const float now = sNow ? sNow() : 0.0f;
  const bool on = sGameBreakersOn ? sGameBreakersOn() : SettingU8("GameBreakers", 0) == 1;
  // Events is not called while the manager is off, so latched events wait for the first Update
  // that finds it on.
  if (mEnabled == 0 || !on) {
    mLevel1 = mLevel2 = 0.0f;
    mFinal = mGrid = 0;
  } else {
    Events(now);
    // Taken before the first chain clears mFinal, so the second chain can still clear level 2 in
    // the same call.
    const bool aborted = mFinal == 7 || mGrid == 11;
    if (mGameBreaker == 12 || mFinal == 5 || mGrid == 8) {
      if (mLevel1 < 1.0f) mLevel1 = now - mRise1;
    } else if (mGameBreaker == 13 || mFinal == 6 || mGrid == 10) {
      if (mLevel1 > 0.0f) mLevel1 = std::min((mFall1 + 2.0f - now) * 0.5f, mMax1);
    } else if (aborted && now > mRise1 + 2.0f) {
      mLevel1 = 0.0f;
      mFinal = 0;
    }
    if (mFinal == 5 || mGrid == 8) {
      if (mLevel2 < 1.0f) mLevel2 = now - mRise2;
    } else if (mFinal == 6 || mGrid == 10) {
      if (mLevel2 > 0.0f) mLevel2 = std::min(mFall2 + 1.0f - now, mMax2);
    } else if (aborted && now > mRise2 + 2.0f) {
      mLevel2 = 0.0f;
    }
    // A long tick can carry a ramp past its end, for example from 0.9 to 1.05.
    mLevel1 = std::clamp(mLevel1, 0.0f, 1.0f);
    mLevel2 = std::clamp(mLevel2, 0.0f, 1.0f);
  }
  // Only the final straight ducks. Started at 10.0 and read at 10.25, mLevel2 is 0.25 and 0.75 is
  // sent. An abort gives 1.0 at once, before the levels are cleared.
  const float output = mEnabled != 0 && (mFinal == 5 || mFinal == 6) ? 1.0f - mLevel2 : 1.0f;
  if (output != gBreakawayLastSent) {
    gBreakawayLastSent = output;
    SendTopSix(2, output);
  }
}
