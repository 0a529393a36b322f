// FIAManager: the game-side module behind the television-style timing and penalty panels of a
// single-player screen. Each game tick it picks the panel type (split and lap times against the
// session's best or the driver's own laps, the pit-lane session notice, qualifying position
// changes, a deleted lap, stop-go notices, the race's rotating position, interval, top-eight and
// fastest-lap panels, and card awards), fills the one FIAPanelData record it keeps and sends it
// with PANEL_UPDATED. Fields a tick does not write keep what an earlier tick wrote.
//
// A member of the game object: Init chains and resets at race Init, Reset alone at a session
// restart, Update once per game tick (not while paused or replaying), Clean unchains. With more
// than one player (a time trial counts as one) it sends nothing. Main thread.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "render/osd/osd_queries.h"

// FIAPanelData word indexes (names, teams and positions are 8 words each).
enum FIAPanelField : int32_t {
  kFIAType = 0,
  kFIANames = 1,
  kFIATeams = 9,
  kFIAPositions = 17,
  kFIATime1 = 25,
  kFIATime2 = 26,
  kFIATime3 = 27,
  kFIATime4 = 28,
  kFIATimingPoint = 33,
  kFIAUnusedFloat = 34,
  kFIAUnused = 35,
  kFIALaps = 37,
  kFIASessionCode = 38,
  kFIAQualifyingPosition = 39,
  kFIAPenaltyKind = 41,
  kFIAAlpha = 42,
  kFIACard = 43,
  kFIATier = 44,
};
constexpr int kFIANameSlots = 8;

enum FIAPanelType : int32_t {
  kFIARunningTime = 0,
  kFIASplitNoReference = 1,
  kFIARunningWithReference = 2,
  kFIASplitWithReference = 3,
  kFIAPitLaneSession = 5,
  kFIANone = 6,
  kFIANewQualifyingPosition = 7,
  kFIALapDeleted = 8,
  kFIAStopGo = 10,
  kFIAInterval = 12,
  kFIATopEight = 13,
  kFIALeaderLaps = 14,
  kFIARacePosition = 15,
  kFIAFastestLap = 16,
  kFIALastLapComparison = 17,
  kFIACardAward = 18,
};
// Timing point words: the finish line, split 1, split 2.
constexpr int32_t kFIAPointLine = 0, kFIAPointSplit1 = 1, kFIAPointSplit2 = 2;
// Interval kinds of panel 12: nothing refilled, to the leader, to the car ahead, to the car behind.
enum FIAIntervalKind : int32_t { kIntervalKeep = 0, kIntervalLeader = 1, kIntervalAhead = 2, kIntervalBehind = 3 };
constexpr int kFIACardQueue = 10;
constexpr int32_t kFIAPenaltyKindReset = 5;

// The session code of a SessionType (words outside 0-8 give 0).
int32_t FIASessionCode(int32_t sessionType);

class FIAManager;
class FIAManagerHandler : public MESSAGE_HANDLER {
 public:
  explicit FIAManagerHandler(FIAManager* manager) : mpManager(manager) {}

 protected:
  FIAManager* mpManager;
};
#define FIA_HANDLER(NAME)                       \
  class NAME final : public FIAManagerHandler { \
   public:                                      \
    using FIAManagerHandler::FIAManagerHandler; \
    void Handle(void* record) override;         \
  }
FIA_HANDLER(ZETH_SPORTS_CARD_AWARDED_Handler);
FIA_HANDLER(FIALapDeletedHandler);
FIA_HANDLER(FIAFocusHandler);
FIA_HANDLER(FIADetailsHandler);
FIA_HANDLER(FIAStopGoHandler);
FIA_HANDLER(FIAStopGoHandled);
FIA_HANDLER(FIAManagerInPitsHandler);
#undef FIA_HANDLER

class FIAManager {
 public:
  // Registers "FIAPanels" as an int32 of its own (refused: the frontend glue's byte wins).
  FIAManager();
  void Init();
  void Reset();
  void Update();
  void Clean();

  struct CardAward {
    int32_t mCard, mTier;
  };

  int32_t mPanels = 0;
  ZETH_SPORTS_CARD_AWARDED_Handler mCardHandler{this};
  FIALapDeletedHandler mLapDeletedHandler{this};
  FIAFocusHandler mFocusHandler{this};
  FIADetailsHandler mDetailsHandler{this};
  FIAStopGoHandler mStopGoHandler{this};
  FIAStopGoHandled mStopGoHandled{this};
  FIAManagerInPitsHandler mInPitsHandler{this};

  FIAPanelData mRecord = {};
  int32_t mFocus[kPlayerCount] = {};
  const void* mpLineup = nullptr;
  int32_t mStopGoIssued[kCarCount] = {};
  int32_t mStopGoKind[kCarCount] = {};
  int32_t mStopGoServed[kCarCount] = {};
  int32_t mDeletedLap[kCarCount] = {};
  CardAward mCards[kFIACardQueue] = {};
  int32_t mCardCount = 0;
  float mCardNoticeTime = 0.0f;
  uint32_t mInPitMask = 0;
  int32_t mFocusInPit = 0;
  int32_t mLastType = kFIANone;
  int32_t mChangeTime = 0;  // session clock, ms
  int32_t mRestart = 0;
  float mAlpha = 1.0f;
  int32_t mLastPosition = 0;
  float mPositionNoticeTime = 0.0f;
  int32_t mLastTrigger = 0;
  float mPreviousSplitAge = 0.0f;
  int32_t mIntervalKind = kIntervalKeep;

 private:
  int32_t BuildQualifying(int32_t car);
  int32_t BuildPractice(int32_t car);
  int32_t BuildRace(int32_t car);
  int32_t FirstLapPanel(const OSDCarTiming& r, float q);
  int32_t LapTimedTests(const OSDCarTiming& r, int32_t type);
  int32_t PitLanePanel(const OSDSessionTiming& s);
  int32_t StopGoPanel(int32_t car, int32_t position);
  void SetCar(int slot, int32_t car, int32_t position);
};
