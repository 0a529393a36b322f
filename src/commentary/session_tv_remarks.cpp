/*
 * Requests one-off phrases while a closing panel of a practice, qualifying or warm-up session is
 * up, and stops the speech when it goes. Each tick the base class asks the derived module whether
 * it is active and, if so, lets it hand its requests to the director. One state word carries the
 * active bit and the once-flags, so a remark goes out on one tick and is then held back until
 * Reset. Init has to run before the first Update, because the activity tests read session, mode
 * and panel through the director.
 */
#include "commentary/session_tv_remarks.h"

#include "commentary/commentary_update.h"

namespace GameUpdateCommentary {

namespace {

enum TvPhrase : int32_t {
  kTeamOneSeason = 418,
  kTeamTwoSeason = 419,
  kDriverToWatch = 430,
  kSeasonFinaleDrivers = 470,
  kSeasonOpenerDrivers1 = 471,
  kSeasonOpenerDrivers2 = 472,
  kSeasonFinaleTeams = 473,
  kSetUpRemark = 479,
  kQualifyingSecondToEighth = 485,
  kQualifyingPole = 486,
  kQualifyingOutsideTwenty = 487,
  kQualifyingNinthToTwentieth = 488,
  kQualifyingBehind1 = 489,
  kQualifyingBehind2 = 490,
  kQualifyingTopEight = 491,
  kWarmUp1 = 497,
  kWarmUp2 = 498,
  kWarmUp3 = 499,
  kSeasonOpenerDrivers3 = 519,
  kMateAheadInChallenge = 552,
};

constexpr int32_t kFirstRound = 1, kLastRound = 17;
// The drivers the season-opener remark may name.
constexpr int32_t kDriversToWatch[4] = {5, 15, 13, 18};

// Weather phrases per module: dry, condition 1 (two), condition 2 (two).
constexpr int32_t kPractiseWeather[5] = {474, 476, 477, 478, 475};
constexpr int32_t kQualifyingWeather[5] = {480, 482, 483, 484, 481};
constexpr int32_t kWarmupWeather[5] = {492, 494, 495, 496, 493};

}  // namespace

// The range test counts on the enumerators from single grand prix to team-mate challenge being
// contiguous; a mode inserted between them would count as a grand-prix mode here.
bool IsGrandPrixMode(int32_t g) { return (g >= kModeSingleGp && g <= kModeTeamMateChallenge) || g == kModeDomination; }

void CSessionTV::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Reset();
}

void CSessionTV::Update() {
  if (!Active()) {
    if (mBits & kActive) {
      mpDirector->StopCommentary();
      // Only the active bit goes. The once-flags stay, so a panel that closes and reopens before
      // the next Reset does not bring its remark back.
      mBits &= ~kActive;
    }
    return;
  }
  mBits |= kActive;
  Remarks();
}

// The table is read by position: condition 1 draws index 1 or 2, condition 2 draws index 3 or 4. A
// condition outside 0 to 2 leaves kNoPhrase in the request, which is still sent.
void CSessionTV::WeatherRemark(const int32_t (&phrases)[5], int32_t kind) const {
  const int32_t condition = SettingU8("WeatherCondition", 0);
  CommentaryRequest r = MakeRequest(kNoPhrase, kind);
  if (condition == 0) r.mPhraseId = phrases[0];
  if (condition == 1) r.mPhraseId = phrases[1 + World::Random() % 2];
  if (condition == 2) r.mPhraseId = phrases[3 + World::Random() % 2];
  mpDirector->RequestPhrase(&r, 0);
}

// The end-of-session panel has no remark of its own in this module, but counting it as active lets
// speech run on when the display moves between these four panels.
bool CPractiseTV::Active() const {
  const CCommentaryUpdate& d = *mpDirector;
  const int32_t p = d.PanelType();
  return d.mSessionType == kSessionFreePractice && IsGrandPrixMode(d.mGameplayMode) &&
         (p == kPanelEndOfSession || p == kPanelDriverStandings || p == kPanelConstructorStandings ||
          p == kPanelPracticeInfo);
}

void CPractiseTV::Remarks() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t p = d.PanelType();
  const bool ready = d.CommentaryReady() != 0;
  // The request kind of this module is the session type.
  CommentaryRequest r = MakeRequest(kNoPhrase, d.mSessionType);
  if (d.mGameplayMode == kModeFullGp || d.mGameplayMode == kModeCustomGp) {
    if (!(mBits & kOnce1) && ready && p == kPanelDriverStandings) {
      if (d.mRoundNumber == kLastRound) {
        r.mPhraseId = kSeasonFinaleDrivers;
      } else if (d.mRoundNumber == kFirstRound) {
        switch (World::Random() % 4) {
          case 0:
            r.mPhraseId = kSeasonOpenerDrivers1;
            break;
          case 1:
            r.mPhraseId = kDriverToWatch;
            r.mDriver = kDriversToWatch[World::Random() % 4];
            break;
          case 2:
            r.mPhraseId = kSeasonOpenerDrivers2;
            break;
          default:
            r.mPhraseId = kSeasonOpenerDrivers3;
            break;
        }
      }
      // From round 2 to 16 no branch sets a phrase, so the request carries kNoPhrase and the
      // once-flag is still set.
      d.RequestPhrase(&r, 0);
      mBits |= kOnce1;
    }
    if (!(mBits & kOnce2) && ready && p == kPanelConstructorStandings) {
      r = MakeRequest(kNoPhrase, d.mSessionType);
      if (d.mRoundNumber == kLastRound) {
        r.mPhraseId = kSeasonFinaleTeams;
      } else if (d.mRoundNumber == kFirstRound) {
        const bool second = World::Random() % 2 == 1;
        // Phrase and team index go together: 419 with team 1, 418 with team 0.
        r.mPhraseId = second ? kTeamTwoSeason : kTeamOneSeason;
        r.mTeam = second ? 1 : 0;
      }
      d.RequestPhrase(&r, 0);
      mBits |= kOnce2;
    }
  }
  if (!(mBits & kOnce3) && ready && p == kPanelPracticeInfo) {
    WeatherRemark(kPractiseWeather, d.mSessionType);
    r = MakeRequest(kSetUpRemark, d.mSessionType);
    d.RequestPhrase(&r, 0);
    mBits |= kOnce3;
  }
}

bool CQualifyingTV::Active() const {
  const CCommentaryUpdate& d = *mpDirector;
  const int32_t p = d.PanelType();
  return d.mSessionType == kSessionQualifying && (p == kPanelEndOfSession || p == kPanelQualifyingPositions) &&
         d.PanelFresh() && IsGrandPrixMode(d.mGameplayMode);
}

void CQualifyingTV::Remarks() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t p = d.PanelType();
  if (p == kPanelEndOfSession && !(mBits & kOnce3)) {
    WeatherRemark(kQualifyingWeather, kKindOrdinary);
    mBits |= kOnce3;
  }
  if (p != kPanelQualifyingPositions || (mBits & kOnce1)) return;
  const int32_t seat = d.PlayerStartSeat();
  CommentaryRequest r = MakeRequest(kNoPhrase);
  // Until the qualifying result is stored, domination matches neither branch and leaves kOnce1
  // clear, so the test is repeated on later ticks while the module stays active.
  if (d.mGameplayMode == kModeDomination && d.QualifyingStored()) {
    // A seat outside the car range gives -1, which fails the three tests below and ends at
    // kQualifyingOutsideTwenty; place 12 gives kQualifyingNinthToTwentieth.
    const int32_t place = seat >= 0 && seat < kCarCount ? d.mQualifyingPlace[seat] : -1;
    r.mPhraseId = place == 1                  ? kQualifyingPole
                  : place >= 2 && place <= 8  ? kQualifyingSecondToEighth
                  : place >= 9 && place <= 20 ? kQualifyingNinthToTwentieth
                                              : kQualifyingOutsideTwenty;
    r.mDriver = seat;
    d.RequestPhrase(&r, 0);
    mBits |= kOnce1;
  } else if (d.mGameplayMode == kModeTeamMateChallenge) {
    const int32_t mate = d.TeamMateSeat(seat);
    r.mDriver = seat;
    r.mSecondDriver = mate;
    const int32_t player = d.LatestResult(d.CarOfSeat(seat));
    const int32_t other = d.LatestResult(d.CarOfSeat(mate));
    // Only a player result below the team-mate's draws at random, and a 1 then leads to
    // kMateAheadInChallenge. An equal or higher result gives 0 and the remark by place.
    const int32_t choice = player < other ? World::Random() % 2 : 0;
    if (choice == 0) {
      const int32_t place = seat >= 0 && seat < kCarCount ? d.mQualifyingPlace[seat] : -1;
      if (place < 9)
        r.mPhraseId = kQualifyingTopEight;
      else
        r.mPhraseId = World::Random() % 2 == 0 ? kQualifyingBehind1 : kQualifyingBehind2;
    } else {
      r.mPhraseId = kMateAheadInChallenge;
    }
    d.RequestPhrase(&r, 0);
    mBits |= kOnce1;
  }
}

bool CWarmupTV::Active() const {
  const CCommentaryUpdate& d = *mpDirector;
  return d.PanelType() == kPanelEndOfSession && d.mSessionType == kSessionWarmUp && IsGrandPrixMode(d.mGameplayMode);
}

void CWarmupTV::Remarks() {
  CCommentaryUpdate& d = *mpDirector;
  // The flag is still clear on this return, so the remark waits for CommentaryReady instead of
  // being lost.
  if (d.CommentaryReady() == 0 || d.PanelType() != kPanelEndOfSession || (mBits & kOnce3)) return;
  WeatherRemark(kWarmupWeather, kKindOrdinary);
  constexpr int32_t kWarmUp[3] = {kWarmUp1, kWarmUp2, kWarmUp3};
  const CommentaryRequest r = MakeRequest(kWarmUp[World::Random() % 3]);
  d.RequestPhrase(&r, 0);
  mBits |= kOnce3;
}

}  // namespace GameUpdateCommentary
