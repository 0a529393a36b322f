// The commentary director: decides what the two race commentators and the driving instructor
// say. It never plays sound: every remark leaves as a COMMENTARY_SOUND request (and speech is cut
// with STOP_COMMENTARY) for the game audio's commentary playback, which answers with
// READY_FOR_COMMENTARY (1 idle, 0 busy).
//
// The director is a member of the Game object; the game module calls Init when the in-game module
// starts (race or frontend state), ReInit at every session (re)start, Update once per game tick
// (in a race only on unpaused, non-replay ticks) and Clean when the module ends. It listens to 14
// race messages through its own handlers and keeps the race facts every topic may read; it owns
// the 16 topic modules and runs them in a fixed order, the say-once table and the two request
// operations; and it makes the session-clock remarks of practice, qualifying and warm-up itself.
//
// Topics never talk to each other except through the few queries named in their headers; they
// read the facts below and send requests. Main thread only.
#pragma once

#include <cstdint>

#include "commentary/championship_remarks.h"
#include "commentary/circuit_intro.h"
#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"
#include "commentary/commentary_world.h"
#include "commentary/damage_remarks.h"
#include "commentary/end_race_remarks.h"
#include "commentary/formation_monitor.h"
#include "commentary/grid_remarks.h"
#include "commentary/instructor_remarks.h"
#include "commentary/milestone_remarks.h"
#include "commentary/pit_remarks.h"
#include "commentary/qrn_flags.h"
#include "commentary/qrn_qualifying.h"
#include "commentary/session_tv_remarks.h"
#include "commentary/weather_remarks.h"

namespace GameUpdateCommentary {

// Rows of the tables indexed by driver number or line-up entry (the line-up may name more
// drivers than the field holds).
constexpr int kDriverRows = 48;

// The seat of a line-up car code (team letters and seat digit); -1 for any other code.
int32_t SeatOfTeamCode(const char* code);

class CCommentaryUpdate {
 public:
  // mCollectorFlags
  static constexpr int32_t kLineupProcessed = 1, kStartSeatsTaken = 2, kRaceResultsStored = 4;
  static constexpr int32_t kDriverStandingsStored = 8, kConstructorStandingsStored = 16;
  // mClockRemarkFlags
  static constexpr int32_t kClockLengthKept = 1 << 0;

  CCommentaryUpdate();
  virtual ~CCommentaryUpdate() = default;
  CCommentaryUpdate(const CCommentaryUpdate&) = delete;
  CCommentaryUpdate& operator=(const CCommentaryUpdate&) = delete;

  void Init();
  void ReInit();
  void Clean();
  void Update();

  // Sends the request unless its phrase is not 0..654, or sayOnce is set and the phrase was
  // already said since the last clearing; every phrase sent is marked as said.
  void RequestPhrase(const CommentaryRequest* request, int32_t sayOnce);
  // The same, only while the playback side last reported itself idle.
  void RequestPhraseIfReady(const CommentaryRequest* request, int32_t sayOnce);
  void StopCommentary() const;

  // Services for the topics.
  static int32_t SeatToTeam(int32_t seat);
  static int32_t TeamToFirstSeat(int32_t team);
  int32_t CarOfStartSeat(int32_t seat) const;
  int32_t CarOfSeat(int32_t seat) const;
  // n 1 the rival ahead, 2 the rival behind: that car's start seat, -1 without one.
  int32_t RivalStartSeat(int32_t n) const;
  int32_t IsSessionWrappedUp() const;

  int32_t CommentaryReady() const { return mReadyHandler.mValue; }
  // The camera script's grid walk: it waits for the playback side to be idle before it starts,
  // then has the driver on each grid slot named as its camera reaches him.
  bool GridWalkReady() const { return CommentaryReady() != 0; }
  void AnnounceGridDriver(int32_t car);
  int32_t PanelType() const { return mPanelHandler.mData.mType; }
  bool PanelFresh() const { return mPanelHandler.FreshAt(World::Tick()); }
  const InfoPanelData& LatestPanel() const { return mPanelHandler.mData; }
  // Entries of the tables below, -1 (or 0 for mCarRunning) outside them.
  int32_t StartSeat(int32_t car) const { return Row(mStartSeat, car); }
  int32_t LineupSeat(int32_t car) const { return Row(mLineupSeat, car); }
  int32_t TeamMateSeat(int32_t seat) const { return Row(mTeamMateSeat, seat); }
  int32_t Running(int32_t car) const { return car >= 0 && car < kDriverRows ? mCarRunning[car] : 0; }
  int32_t Rival(int32_t car, int32_t which) const {
    return car >= 0 && car < kDriverRows && which >= 0 && which < 2 ? mRivals[car][which] : -1;
  }
  int32_t LatestResult(int32_t car) const { return car >= 0 && car < kDriverRows ? mResultsHistory[car][0] : -1; }
  int32_t PlayerStartSeat() const { return StartSeat(mPlayerCar); }
  // Whether the car's start seat is the player's team-mate's.
  bool IsPlayersTeamMate(int32_t car) const;
  bool IsRivalCar(int32_t car) const;
  // Names the car: mDriver its start seat, mDriverFirstName set for the player's team-mate.
  void NameCar(CommentaryRequest& request, int32_t car) const;
  // Championship points of a driver number at the last drivers' standings panel (0 unknown).
  int32_t StandingsPoints(int32_t driver) const {
    return driver >= 0 && driver < kDriverRows ? mStandingsPoints[driver] : 0;
  }

  int32_t mConstructorStandings[kCarCount][2];  // {team, points}
  int32_t mSessionType = kSessionDemoLoop;
  int32_t mGameplayMode = kModeNone;
  int32_t mRoundNumber = 1;
  int32_t mChampionshipRound = 1;
  int32_t mGamePaused = 0;
  CWeather mWeather;
  CMilestones mMilestones;
  int32_t mStandingsPlace[kDriverRows];
  int32_t mStandingsDriver[kDriverRows];
  int32_t mRaceSeconds = 0;
  int32_t mSessionElapsedSeconds = 0;
  CDamage mDamage;
  CFormationMonitor mFormation;
  uint64_t mFlagWord = 0;  // bit 0 mQualifyingStored
  CHandler_GAME_PAUSED mPauseHandler;
  CHandler_GAME_PAUSED mUnpauseHandler;
  CHandler_GAME_STATE_CAR_TYPE mCarTypeHandler;
  CHandler_INFO_PANEL_GENERATED mPanelHandler;
  CHandler_DRIVER_LINEUP mLineupHandler;
  CHandler_READY_FOR_COMMENTARY mReadyHandler;
  CHandler_END_OF_SESSION_FOR_PLAYER mSessionOverHandler;
  CHandler_CAR_RETIRED mRetiredHandler;
  CHandler_SESSION_TIME_REMAINING mTimeRemainingHandler;
  CHandler_RACE_TIME mRaceTimeHandler;
  CHandler_SPLIT_DIFFERENCE_INFO mSplitHandler;
  CHandler_READY_TO_ADVANCE_TO_NEXT_SESSION mSessionEndHandler;
  CHandler_PLAYER_CHALLENGE_CONTROL_BEGIN mControlBeginHandler;
  CCircuitIntro mCircuitIntro;
  CGridPositions mGridPositions;
  CPits mPits;
  CQrnQualifying mQrnQualifying;
  CQrnFlags mQrnFlags;
  CDrvChamp mDrvChamp;
  CConChamp mConChamp;
  CEndRace mEndRace;
  CPractiseTV mPractiseTV;
  CQualifyingTV mQualifyingTV;
  CWarmupTV mWarmupTV;
  CInstructor mInstructor;
  int32_t mResultsHistory[kDriverRows][3];  // latest, previous, earlier; -1 not classified
  int32_t mLineupSeat[kDriverRows];
  int32_t mTeamMateSeat[kDriverRows];
  int32_t mQualifyingPlace[kCarCount];
  int32_t mStartSeat[kDriverRows];
  int32_t mCarRunning[kDriverRows];
  int32_t mPlayerCar = 0;
  int32_t mCollectorFlags = 0;
  int32_t mClockRemarkFlags = 0;
  int32_t mSessionLengthAtStart = 0;
  int32_t mRivals[kDriverRows][2];  // {driver ahead, driver behind}
  int32_t mSaidFlags[kPhraseCount];
  int32_t mChallengeActive = 0;
  // The points column of the last drivers' standings panel, by driver number; kept until the
  // next such panel (the running order's projections start from it).
  int32_t mStandingsPoints[kDriverRows];

  bool QualifyingStored() const { return (mFlagWord & 1u) != 0; }
  void SetQualifyingStored(bool on) { mFlagWord = on ? (mFlagWord | 1u) : (mFlagWord & ~uint64_t{1}); }

 private:
  static int32_t Row(const int32_t (&table)[kDriverRows], int32_t i) {
    return i >= 0 && i < kDriverRows ? table[i] : -1;
  }
  void Send(const CommentaryRequest* request, int32_t sayOnce);
  void ClearSaidFlags();
  void ResetStandingsTables();
  void ReadSessionKeys();
  void SessionClockRemarks();
  void CollectRaceTime();
  void CollectPlayerCar();
  void CollectLineup();
  void CollectStartSeats();
  bool StoreOnce(bool panelShown, int32_t bit);
  void CollectRaceResults(bool fresh, int32_t type);
  void CollectDriverStandings(bool fresh, int32_t type);
  void CollectConstructorStandings(bool fresh, int32_t type);
  void CollectQualifyingPlaces(bool fresh, int32_t type);
  void GatedGroup();
};

// The GameState copied at the director's ReInit (1 until then).
extern int32_t CommentaryGameState;

}  // namespace GameUpdateCommentary
