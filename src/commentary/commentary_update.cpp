/*
 * Turns race messages into a table of current facts once per tick, then lets the topic modules
 * read those facts and ask for speech. Message handlers only record what arrived; Update consumes
 * those records, so the received flags and mCollectorFlags decide what is processed and how often.
 * In the race state the order is session settings, pause and split flags, clock remarks,
 * collectors, then topics, so topics see facts from the same tick. Requests converge on Send,
 * which shares one said table across all topics. Init must come before Update, and Clean must
 * unchain what Init chained.
 */
#include "commentary/commentary_update.h"

#include <cstdlib>
#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"

namespace GameUpdateCommentary {

// Assigned in ReInit and tested in Update, so a changed GameState setting has no effect on the
// director until the next ReInit.
int32_t CommentaryGameState = kStateFrontend;

namespace {

// Width in bytes of the car code field that is copied. Local buffers add one byte so that a
// completely filled field still ends in a terminator.
constexpr int kTeamCodeLength = 8;

// The session-clock remarks, tested in this order; a later one that fires in the same tick
// replaces the earlier one's phrase. The first two compare with fractions of the session length.
enum ClockTest : int32_t { kThreeQuartersLeft, kHalfLeft, kBelow };
// One remark that can fire once per session. The table order matters as well as the limits,
// because the last entry to fire in a tick supplies the phrase.
struct ClockRemark {
  // Bit number in mClockRemarkFlags, which must be unique in the table and must not be 0, since
  // bit 0 is kClockLengthKept.
  int32_t mBit;
  ClockTest mTest;
  int32_t mLimit;  // ms, for kBelow: remaining at most this
  int32_t mPhrase;
};
// The limits sit one millisecond under the full minute: 899999 fires just below 15 minutes, 599999
// just below 10.
constexpr ClockRemark kClockRemarks[] = {
    {9, kThreeQuartersLeft, 0, 319}, {2, kHalfLeft, 0, 320},   {4, kBelow, 899999, 322}, {5, kBelow, 599999, 323},
    {6, kBelow, 299999, 324},        {7, kBelow, 179999, 325}, {8, kBelow, 1999, 326},
};

// Panel types that count as the end of a session for IsSessionWrappedUp. A new panel type counts
// as not wrapped up until it is listed here.
bool WrapUpPanel(int32_t type) {
  switch (type) {
    case kPanelQualifyingPositions:
    case kPanelSessionResults:
    case kPanelRaceResults:
    case kPanelCardAwards:
    case kPanelDriverStandings:
    case kPanelTrainingResults:
    case kPanelWeekendSaved:
    case kPanelWeekendOver:
    case kPanelCardCollection:
    case kPanelCardGallery:
      return true;
    default:
      return false;
  }
}

// Takes the array by reference so that N is deduced and the whole table is covered, whatever its
// length.
template <typename T, int N>
void Fill(T (&table)[N], T value) {
  for (T& v : table) v = value;
}

}  // namespace

// A car code is its team's three letters and the seat digit: "1" the team's first seat 2t, "2"
// its second seat 2t + 1.
int32_t SeatOfTeamCode(const char* code) {
  // Accepts exactly four characters and compares letters case-sensitively. For team index 3, its
  // letters followed by 1 give seat 6, and followed by 2 give seat 7.
  if (!code) return -1;
  constexpr int kLetters = 3;
  char own[kTeamCodeLength + 1] = {};
  std::strncpy(own, code, kTeamCodeLength);
  if (std::strlen(own) != kLetters + 1 || (own[kLetters] != '1' && own[kLetters] != '2')) return -1;
  for (int32_t team = 0; team < kTeamCount; ++team) {
    const char* letters = World::TeamCode(team);
    if (letters && std::strlen(letters) == kLetters && std::strncmp(own, letters, kLetters) == 0)
      return 2 * team + (own[kLetters] - '1');
  }
  return -1;
}

// Gives values to the tables that have no initialiser in the class. Index tables use -1 for
// unknown because 0 is a real car, seat, team or driver; flags and points start at 0.
CCommentaryUpdate::CCommentaryUpdate() {
  for (auto& row : mConstructorStandings) row[0] = row[1] = -1;
  for (auto& row : mResultsHistory) row[0] = row[1] = row[2] = -1;
  Fill(mStandingsPlace, -1);
  Fill(mStandingsDriver, -1);
  Fill(mLineupSeat, -1);
  Fill(mTeamMateSeat, -1);
  Fill(mQualifyingPlace, -1);
  Fill(mStartSeat, -1);
  Fill(mCarRunning, 0);
  for (auto& row : mRivals) row[0] = row[1] = -1;
  Fill(mSaidFlags, 0);
  Fill(mStandingsPoints, 0);
}

// Leaves mStandingsDriver and mStandingsPoints alone, so both survive a ReInit. Init clears
// mStandingsDriver itself.
void CCommentaryUpdate::ResetStandingsTables() {
  Fill(mStandingsPlace, -1);
  Fill(mQualifyingPlace, -1);
  for (auto& row : mConstructorStandings) row[0] = row[1] = -1;
}

void CCommentaryUpdate::Init() {
  gCommReInitHandler.mFlag = 0;
  // The cast passes through a signed integer because converting a negative float straight to
  // unsigned is undefined.
  std::srand(static_cast<unsigned>(static_cast<int32_t>(World::Now() * 1000.0f)));
  // The chains are given addresses of this object's own handlers, so the director must stay alive
  // until Clean unchains them. Each line here needs its counterpart there.
  gpMessageChains->ChainHandler(STATUS_REINIT, &gCommReInitHandler);
  gpMessageChains->ChainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mControlBeginHandler);
  gpMessageChains->ChainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mSessionEndHandler);
  gpMessageChains->ChainHandler(SPLIT_DIFFERENCE_INFO, &mSplitHandler);
  gpMessageChains->ChainHandler(SESSION_TIME_REMAINING, &mTimeRemainingHandler);
  gpMessageChains->ChainHandler(GAME_PAUSED, &mPauseHandler);
  gpMessageChains->ChainHandler(GAME_UNPAUSED, &mUnpauseHandler);
  gpMessageChains->ChainHandler(CAR_RETIRED, &mRetiredHandler);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mCarTypeHandler);
  gpMessageChains->ChainHandler(INFO_PANEL_GENERATED, &mPanelHandler);
  gpMessageChains->ChainHandler(DRIVER_LINEUP, &mLineupHandler);
  gpMessageChains->ChainHandler(READY_FOR_COMMENTARY, &mReadyHandler);
  gpMessageChains->ChainHandler(END_OF_SESSION_FOR_PLAYER, &mSessionOverHandler);
  gpMessageChains->ChainHandler(RACE_TIME_UPDATED, &mRaceTimeHandler);
  // Cleared here and not in ReInit, so start seats taken once stay the same through session
  // restarts until the next Init.
  mCollectorFlags &= ~(kLineupProcessed | kStartSeatsTaken | kRaceResultsStored | kDriverStandingsStored |
                       kConstructorStandingsStored);
  SetQualifyingStored(false);
  mGridPositions.Init(this);
  mCircuitIntro.Init(this);
  mPractiseTV.Init(this);
  mQualifyingTV.Init(this);
  mInstructor.Init(this);
  mWarmupTV.Init(this);
  DebugPrintf("************* __Qrn_INCLUDED__ *************\n");
  mMilestones.Init(this);
  mPits.Init(this);
  mFormation.Init(this);
  mQrnQualifying.Init(this);
  mDamage.Init(this);
  mWeather.Init(this);
  mQrnFlags.Init(this);
  mDrvChamp.Init(this);
  mConChamp.Init(this);
  mEndRace.Init(this);
  Fill(mStandingsDriver, -1);
  ResetStandingsTables();
  DebugPrintf("************* COM INIT *************\n");
  ReInit();
}

// Brings the per-session state back to its start without touching the message chains. The line-up,
// its seat tables and the results history are kept, as they outlast a single session.
void CCommentaryUpdate::ReInit() {
  CommentaryGameState = SettingS32("GameState", kStateFrontend);
  mChallengeActive = 0;
  mGamePaused = 0;
  // Car 0 stands in as the player's car until CollectPlayerCar finds an entry that names one.
  mPlayerCar = 0;
  mSessionOverHandler.mReceived = 0;
  mRetiredHandler.mReceived = 0;
  mSessionEndHandler.mReceived = 0;
  mControlBeginHandler.mReceived = 0;
  for (int car = 0; car < kCarCount; ++car) mCarRunning[car] = 1;
  for (auto& row : mRivals) row[0] = row[1] = -1;
  ResetStandingsTables();
  mGridPositions.Reset();
  mCircuitIntro.Reset();
  mPractiseTV.Reset();
  mQualifyingTV.Reset();
  mInstructor.Reset();
  mWarmupTV.Reset();
  mMilestones.Reset();
  mPits.Reset();
  mFormation.Reset();
  mQrnQualifying.Reset();
  mDamage.Reset();
  mWeather.Reset();
  mQrnFlags.Reset();
  mDrvChamp.Reset();
  mConChamp.Reset();
  mEndRace.Reset();
  mSessionElapsedSeconds = 0;
  // Also drops kClockLengthKept, so the next time message defines the new session's length and the
  // clock remarks can fire again.
  mClockRemarkFlags = 0;
  mPauseHandler.mReceived = 0;
  mUnpauseHandler.mReceived = 0;
  mRaceTimeHandler.mReceived = 0;
  mTimeRemainingHandler.mReceived = 0;
  ClearSaidFlags();
  DebugPrintf("************* COM RE-INIT *************\n");
}

// Reverses Init: topics first, then the director's own handlers. A line-up still waiting is
// dropped here, whereas ReInit leaves it to be processed.
void CCommentaryUpdate::Clean() {
  mGridPositions.Clean();
  mCircuitIntro.Clean();
  mPractiseTV.Clean();
  mQualifyingTV.Clean();
  mInstructor.Clean();
  mWarmupTV.Clean();
  mMilestones.Clean();
  mPits.Clean();
  mFormation.Clean();
  mQrnQualifying.Clean();
  mDamage.Clean();
  mWeather.Clean();
  mQrnFlags.Clean();
  mDrvChamp.Clean();
  mConChamp.Clean();
  mEndRace.Clean();
  gpMessageChains->UnchainHandler(STATUS_REINIT, &gCommReInitHandler);
  gpMessageChains->UnchainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mControlBeginHandler);
  gpMessageChains->UnchainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mSessionEndHandler);
  gpMessageChains->UnchainHandler(SPLIT_DIFFERENCE_INFO, &mSplitHandler);
  gpMessageChains->UnchainHandler(SESSION_TIME_REMAINING, &mTimeRemainingHandler);
  gpMessageChains->UnchainHandler(GAME_PAUSED, &mPauseHandler);
  gpMessageChains->UnchainHandler(GAME_UNPAUSED, &mUnpauseHandler);
  gpMessageChains->UnchainHandler(CAR_RETIRED, &mRetiredHandler);
  gpMessageChains->UnchainHandler(READY_FOR_COMMENTARY, &mReadyHandler);
  gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mLineupHandler);
  gpMessageChains->UnchainHandler(INFO_PANEL_GENERATED, &mPanelHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mCarTypeHandler);
  gpMessageChains->UnchainHandler(END_OF_SESSION_FOR_PLAYER, &mSessionOverHandler);
  gpMessageChains->UnchainHandler(RACE_TIME_UPDATED, &mRaceTimeHandler);
  mLineupHandler.mReceived = 0;
  DebugPrintf("************* COM CLEAN *************\n");
}

void CCommentaryUpdate::Update() {
  // A reinit message cuts speech and gives up the whole tick, so no topic can request a phrase
  // between the stop and the next tick.
  if (gCommReInitHandler.mFlag) {
    StopCommentary();
    gCommReInitHandler.mFlag = 0;
    return;
  }
  // Outside a race only the instructor runs; the session keys and collected facts are not
  // refreshed in this state.
  if (CommentaryGameState == kStateFrontend) {
    mInstructor.Update();
    return;
  }
  if (CommentaryGameState != kStateRace) return;

  ReadSessionKeys();
  // Pause is handled before unpause, so if both arrived since the last tick the game ends up
  // marked as running, whichever came first.
  if (mPauseHandler.mReceived) {
    mPauseHandler.mReceived = 0;
    mGamePaused = 1;
  }
  if (mUnpauseHandler.mReceived) {
    mUnpauseHandler.mReceived = 0;
    mGamePaused = 0;
  }
  if (mSplitHandler.mReceived) {
    // A split for the player's car reopens every say-once phrase, so those remarks are limited to
    // once per split and not once per session. The comparison uses the player car known from
    // earlier ticks, because CollectPlayerCar runs further down.
    if (mSplitHandler.mData.mCar == mPlayerCar) ClearSaidFlags();
    mSplitHandler.mReceived = 0;
  }

  SessionClockRemarks();
  CollectRaceTime();
  CollectPlayerCar();
  CollectLineup();
  CollectStartSeats();
  // Read once and passed on, so the four panel collectors judge the same panel in the same way.
  const bool fresh = PanelFresh();
  const int32_t type = PanelType();
  CollectRaceResults(fresh, type);
  CollectDriverStandings(fresh, type);
  CollectConstructorStandings(fresh, type);
  CollectQualifyingPlaces(fresh, type);

  mGridPositions.Update();
  mCircuitIntro.Update();
  mPractiseTV.Update();
  mQualifyingTV.Update();
  mInstructor.Update();
  mWarmupTV.Update();
  GatedGroup();
  mWeather.Update();
  mEndRace.Update();
  mDrvChamp.Update();
  mConChamp.Update();

  // Placed after the topics so that anything they requested this tick is cut too. Only the type is
  // tested, so the stop repeats while this panel remains the latest.
  if (PanelType() == kPanelChallengeResult) {
    StopCommentary();
    DebugPrintf("STOPPING COMM INFO_PANEL_CHALLENGE_RESULT\n");
  }
}

// Runs before everything else in a race tick, because the clock remarks, the collectors and the
// gate below all choose by session type and mode.
void CCommentaryUpdate::ReadSessionKeys() {
  mSessionType = SettingS32("SessionType", kSessionDemoLoop);
  mRoundNumber = SettingS32("RoundNumber", 1);
  mChampionshipRound = SettingU8("ChampionshipRound", 1);
  mGameplayMode = World::GameplayMode();
}

// Runs the topics that are allowed only in single-player modes and, in a challenge, only while the
// player has control.
void CCommentaryUpdate::GatedGroup() {
  if (mGameplayMode == kModeChallenge) {
    // The end is handled before the beginning, so when both are pending the challenge is left
    // active.
    if (mSessionEndHandler.mReceived) {
      mSessionEndHandler.mReceived = 0;
      mChallengeActive = 0;
    }
    if (mControlBeginHandler.mReceived) {
      mControlBeginHandler.mReceived = 0;
      mChallengeActive = 1;
    }
  }
  // A range test, so it depends on the order of the mode enumerators: a mode inserted between
  // these two is admitted automatically.
  const bool singlePlayer = mGameplayMode >= kModeQuickRace && mGameplayMode <= kModeDomination;
  if (!singlePlayer || (mGameplayMode == kModeChallenge && mChallengeActive != 1)) return;
  mDamage.Update();
  mPits.Update();
  mMilestones.Update();
  constexpr int32_t kReplayPlayback = 2;
  // Only the formation monitor is held back during replay playback; the other topics in this group
  // still run.
  if (World::ReplayMode() < kReplayPlayback) mFormation.Update();
  mQrnQualifying.Update();
  mQrnFlags.Update();
}

// Works only when a new time message is waiting, and fires each remark at the first message past
// its threshold. With a length of 3600000 ms, phrase 319 needs less than 2700000 remaining and
// phrase 320 less than 1800000.
void CCommentaryUpdate::SessionClockRemarks() {
  if (!mTimeRemainingHandler.mReceived) return;
  if (mSessionType < kSessionFreePractice || mSessionType > kSessionWarmUp) return;
  const int32_t remaining = mTimeRemainingHandler.mData.mRemaining;
  // The first message after ReInit is taken as the full session length, so the fractions and the
  // elapsed time are measured from that moment.
  if (!(mClockRemarkFlags & kClockLengthKept)) {
    mSessionLengthAtStart = remaining;
    mClockRemarkFlags |= kClockLengthKept;
  }
  // 64 bits keep 3 * length from overflowing, which a 32-bit product would do above about 715
  // million ms.
  const int64_t length = mSessionLengthAtStart;
  int32_t phrase = kNoPhrase;
  for (const ClockRemark& c : kClockRemarks) {
    const int32_t bit = 1 << c.mBit;
    if (mClockRemarkFlags & bit) continue;
    bool fires = false;
    switch (c.mTest) {
      case kThreeQuartersLeft:
        fires = remaining < (3 * length) / 4;
        break;
      case kHalfLeft:
        fires = remaining < length / 2;
        break;
      case kBelow:
        fires = remaining <= c.mLimit;
        break;
    }
    if (!fires) continue;
    // The bit is set even if a later entry replaces this phrase, so the skipped remark does not
    // come up afterwards. A session starting at 250000 ms passes three limits at once and says
    // only 324.
    mClockRemarkFlags |= bit;
    phrase = c.mPhrase;
  }
  if (phrase != kNoPhrase) {
    const CommentaryRequest r = MakeRequest(phrase);
    RequestPhrase(&r, 1);
  }
  mTimeRemainingHandler.mReceived = 0;
  mSessionElapsedSeconds = static_cast<int32_t>((length - remaining) / 1000);
}

// Drops the fraction of a second. Outside a race the message is consumed without changing
// mRaceSeconds, so it cannot be picked up later as a race time.
void CCommentaryUpdate::CollectRaceTime() {
  if (!mRaceTimeHandler.mReceived) return;
  if (mSessionType == kSessionRace) mRaceSeconds = static_cast<int32_t>(mRaceTimeHandler.mData.mTime);
  mRaceTimeHandler.mReceived = 0;
}

// Goes through all queued entries, so the last valid one with a positive type wins. Without such
// an entry the previous player car is kept.
void CCommentaryUpdate::CollectPlayerCar() {
  for (int i = 0; i < mCarTypeHandler.mCount; ++i) {
    const auto& e = mCarTypeHandler.mEntries[i];
    if (e.mType > 0 && IsCar(e.mCar)) mPlayerCar = e.mCar;
  }
  mCarTypeHandler.mCount = 0;
}

// Translates the line-up's car codes into seats, one row per entry. Rows after the END record keep
// their earlier values, and a null table still counts as processed.
void CCommentaryUpdate::CollectLineup() {
  if (!mLineupHandler.mReceived) return;
  mLineupHandler.mReceived = 0;
  mCollectorFlags |= kLineupProcessed;
  const void* table = mLineupHandler.mpTable;
  if (!table) return;
  // A table without its "END" record is read no further than the rows kept here.
  for (int i = 0; i < kDriverRows; ++i) {
    char code[kTeamCodeLength + 1] = {};
    std::memcpy(code, LineupRecordAt(table, i).mCarCode, kTeamCodeLength);
    if (std::strcmp(code, "END") == 0) break;
    const int32_t seat = SeatOfTeamCode(code);
    // An unrecognised code stores -1, so the row reads as having no seat.
    mLineupSeat[i] = seat;
    // Flipping the lowest bit swaps the two seats of a team: 6 gives 7 and 7 gives 6.
    if (seat >= 0) mTeamMateSeat[seat] = seat ^ 1;
  }
}

// Freezes the seats on the first race tick after Init. It must follow CollectLineup so that a
// line-up arriving in that tick is included; later line-ups change mLineupSeat but not mStartSeat.
void CCommentaryUpdate::CollectStartSeats() {
  if (mCollectorFlags & kStartSeatsTaken) return;
  mCollectorFlags |= kStartSeatsTaken;
  for (int car = 0; car < kCarCount; ++car) mStartSeat[car] = mLineupSeat[car];
}

// The full grand prix race's panels are stored once per showing; the once-flag re-arms as soon
// as the panel is not the fresh one.
bool CCommentaryUpdate::StoreOnce(bool panelShown, int32_t bit) {
  if (!(mSessionType == kSessionRace && mGameplayMode == kModeFullGp && panelShown)) {
    mCollectorFlags &= ~bit;
    return false;
  }
  // Only reports that storing is due. The caller must set the bit after storing, or it would store
  // again on every tick the panel stays fresh.
  return (mCollectorFlags & bit) == 0;
}

void CCommentaryUpdate::CollectRaceResults(bool fresh, int32_t type) {
  if (!StoreOnce(fresh && type == kPanelRaceResults, kRaceResultsStored)) return;
  // Shifts the history before the new result is written: a car with 5, -1, -1 that now finishes
  // third ends with 3, 5, -1. The once-flag matters here, as a second pass would push the same
  // race down again.
  for (int car = 0; car < kCarCount; ++car) {
    mResultsHistory[car][2] = mResultsHistory[car][1];
    mResultsHistory[car][1] = mResultsHistory[car][0];
  }
  const auto results = ReadPanelBody<PanelResultsRecord>(LatestPanel());
  for (int row = 0; row < kCarCount; ++row) {
    const int32_t car = results.mClassification[row].mCar;
    if (car < 0 || car >= kDriverRows) continue;
    // The place is the row plus one, so row 2 is third. An unclassified car gets -1 whatever its
    // row.
    mResultsHistory[car][0] = results.mClassification[row].mClassified != 0 ? row + 1 : -1;
  }
  for (int i = 0; i < kCarCount; ++i)
    DebugPrintf("RACE RESULTS %i ((%d) (%d) (%d))\n", i, mResultsHistory[i][0], mResultsHistory[i][1],
                mResultsHistory[i][2]);
  mCollectorFlags |= kRaceResultsStored;
}

// Stores place, driver and points from the panel and links each driver to its neighbours. For
// entries 7, 3, 12, driver 3 gets 7 ahead and 12 behind.
void CCommentaryUpdate::CollectDriverStandings(bool fresh, int32_t type) {
  if (!StoreOnce(fresh && type == kPanelDriverStandings, kDriverStandingsStored)) return;
  for (auto& row : mRivals) row[0] = row[1] = -1;
  const auto standings = ReadPanelBody<PanelStandingsRecord>(LatestPanel());
  const bool teamMates = mGameplayMode == kModeTeamMateChallenge || mGameplayMode == kModeTeamDual;
  int32_t prev = -1;
  for (int i = 0; i < kPanelStandingsEntries; ++i) {
    const int32_t d = standings.mEntries[i].mEntry;
    if (d < 0 || d >= kDriverRows) {
      // An empty or out-of-range entry breaks the link, so drivers on either side of the gap do
      // not become rivals.
      prev = -1;
      continue;
    }
    mStandingsPlace[d] = i + 1;
    mStandingsDriver[i] = d;
    mStandingsPoints[d] = standings.mEntries[i].mPoints;
    // In the team-mate modes the ahead slot holds the team-mate instead, while the behind slot
    // still follows the standings.
    mRivals[d][0] = teamMates ? mTeamMateSeat[d] : prev;
    // The driver behind is known only one step later, so it is filled in from the next entry. The
    // first driver has none ahead and the last none behind.
    if (prev != -1) mRivals[prev][1] = d;
    prev = d;
  }
  mCollectorFlags |= kDriverStandingsStored;
}

void CCommentaryUpdate::CollectConstructorStandings(bool fresh, int32_t type) {
  if (!StoreOnce(fresh && type == kPanelConstructorStandings, kConstructorStandingsStored)) return;
  DebugPrintf("***** STORING CONSTRUCTOR TABLE *****\n");
  const auto standings = ReadPanelBody<PanelStandingsRecord>(LatestPanel());
  for (int i = 0; i < kCarCount; ++i) {
    // Rows keep the panel's order, so row i is place i + 1. The team number is stored unchecked,
    // and readers have to test it before using it as an index.
    mConstructorStandings[i][0] = standings.mEntries[i].mEntry;
    mConstructorStandings[i][1] = standings.mEntries[i].mPoints;
    DebugPrintf("***** CONSTRUCTOR DETAILS *****\n");
    DebugPrintf("I = %d   Points = %d     Team = %d\n", i, mConstructorStandings[i][1], mConstructorStandings[i][0]);
    DebugPrintf("***** CONSTRUCTOR DETAILS *****\n");
  }
  mCollectorFlags |= kConstructorStandingsStored;
}

// Follows the same once-per-showing pattern as StoreOnce, but with its own condition and flag,
// because it serves qualifying in two other modes.
void CCommentaryUpdate::CollectQualifyingPlaces(bool fresh, int32_t type) {
  const bool mode = mGameplayMode == kModeTeamMateChallenge || mGameplayMode == kModeDomination;
  if (!(mode && mSessionType == kSessionQualifying && fresh && type == kPanelQualifyingPositions)) {
    SetQualifyingStored(false);
    return;
  }
  if (QualifyingStored()) return;
  DebugPrintf("******************** QUALIFYING POSITIONS *********************\n");
  const auto grid = ReadPanelBody<PanelOrderRecord>(LatestPanel());
  for (int i = 0; i < kCarCount; ++i) {
    const int32_t car = grid.mOrder[i].mCar;
    if (!IsCar(car)) continue;
    mQualifyingPlace[car] = i + 1;
    DebugPrintf("POSITION = %d     DRIVER = %d\n", i + 1, car);
  }
  SetQualifyingStored(true);
}

void CCommentaryUpdate::ClearSaidFlags() { Fill(mSaidFlags, 0); }

// Callers must have checked the phrase id, since it indexes mSaidFlags directly.
void CCommentaryUpdate::Send(const CommentaryRequest* request, int32_t sayOnce) {
  const int32_t id = request->mPhraseId;
  if (sayOnce && mSaidFlags[id]) return;
  gpMessageChains->ExecuteChain(COMMENTARY_SOUND, const_cast<CommentaryRequest*>(request));
  // Marked even when sayOnce is 0, so a later say-once request for the same phrase stays silent
  // until the flags are cleared.
  mSaidFlags[id] = 1;
}

void CCommentaryUpdate::RequestPhrase(const CommentaryRequest* request, int32_t sayOnce) {
  if (!request || !IsValidPhrase(request->mPhraseId)) return;
  Send(request, sayOnce);
}

void CCommentaryUpdate::RequestPhraseIfReady(const CommentaryRequest* request, int32_t sayOnce) {
  if (!request || !IsValidPhrase(request->mPhraseId)) return;
  // A request made while playback is busy is dropped, not queued, and its phrase is not marked as
  // said, so a topic may try again on a later tick.
  if (CommentaryReady() == 0) return;
  Send(request, sayOnce);
}

// The grid walk's call of a driver: a phrase that names its driver first, sent at once (the walk
// names one grid slot after another) and kept apart from the ordinary remarks like the other
// scripted calls.
constexpr int32_t kGridWalkDriverPhrase = 1;

void CCommentaryUpdate::AnnounceGridDriver(int32_t car) {
  CommentaryRequest r = MakeRequest(kGridWalkDriverPhrase, kKindUrgent);
  NameCar(r, car);
  // sayOnce is 0 because every grid slot uses the same phrase id; otherwise only the first driver
  // would be named.
  RequestPhrase(&r, 0);
}

void CCommentaryUpdate::StopCommentary() const { gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr); }

// The range check comes first because -1 / 2 is 0 in C++, which would turn an unknown seat into
// team 0. Seats 6 and 7 both give team 3.
int32_t CCommentaryUpdate::SeatToTeam(int32_t seat) { return seat >= 0 && seat < kCarCount ? seat / 2 : -1; }

int32_t CCommentaryUpdate::TeamToFirstSeat(int32_t team) { return team >= 0 && team < kTeamCount ? 2 * team : -1; }

// Searches the seats frozen by CollectStartSeats, whereas CarOfSeat searches the latest line-up.
// The two can differ once a new line-up has arrived.
int32_t CCommentaryUpdate::CarOfStartSeat(int32_t seat) const {
  if (seat < 0 || seat >= kCarCount) return -1;
  for (int car = 0; car < kCarCount; ++car)
    if (mStartSeat[car] == seat) return car;
  return -1;
}

int32_t CCommentaryUpdate::CarOfSeat(int32_t seat) const {
  if (seat < 0 || seat >= kCarCount) return -1;
  for (int car = 0; car < kCarCount; ++car)
    if (mLineupSeat[car] == seat) return car;
  return -1;
}

// n counts from 1 while Rival counts from 0. Any n other than 1 or 2 yields -1 through Rival's own
// range check.
int32_t CCommentaryUpdate::RivalStartSeat(int32_t n) const {
  const int32_t rival = Rival(mPlayerCar, n - 1);
  return rival < 0 ? -1 : StartSeat(rival);
}

// True once the player's session has ended or the latest panel is a wrap-up panel, even if that
// panel is no longer fresh.
int32_t CCommentaryUpdate::IsSessionWrappedUp() const {
  return mSessionOverHandler.mReceived || WrapUpPanel(PanelType()) ? 1 : 0;
}

bool CCommentaryUpdate::IsPlayersTeamMate(int32_t car) const {
  const int32_t seat = StartSeat(car);
  // Without the test for a valid seat, an unknown car would match an unknown team-mate, as both
  // are -1.
  return seat >= 0 && seat == TeamMateSeat(PlayerStartSeat());
}

bool CCommentaryUpdate::IsRivalCar(int32_t car) const {
  const int32_t c = CarOfStartSeat(StartSeat(car));
  // Needed because an empty rival slot is also -1, and an unknown car would otherwise be taken for
  // a rival.
  if (c < 0) return false;
  return c == Rival(mPlayerCar, 0) || c == Rival(mPlayerCar, 1);
}

void CCommentaryUpdate::NameCar(CommentaryRequest& request, int32_t car) const {
  // A car without a start seat leaves -1 in mDriver, and the first-name flag then stays 0.
  request.mDriver = StartSeat(car);
  request.mDriverFirstName = IsPlayersTeamMate(car) ? 1 : 0;
}

}  // namespace GameUpdateCommentary
