/*
 * Turns a standings panel into a short run of queued phrases. On the first tick that the panel is
 * up and the playback side is ready, Update shifts the new table into the history, and Remarks
 * then compares the columns to choose the lead phrase. The history is filed by place, not by
 * competitor, and column 0 is the newest. The two fresh words live outside the objects and decide
 * at Init whether that history survives.
 */
#include "commentary/championship_remarks.h"

#include <utility>

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

int32_t DriverTableFresh = 1;
int32_t TeamTableFresh = 1;

namespace {

enum ChampionshipPhrase : int32_t {
  kTeamChampion1 = 388,
  kTeamChampion2 = 389,
  kDriverChampion1 = 390,
  kDriverChampion2 = 392,
  kChampionshipDecided = 393,
  kTeamsSecondThird = 394,
  kTeamTakesLead = 395,
  kTeamRegainsLead = 396,
  kTeamKeepsLead = 399,
  kDriverTakesLead = 400,
  kDriverRegainsLead = 401,
  kDriverKeepsLead = 404,
  kDriversSecondThird = 468,
  kDriverTableIntro1 = 514,
  kTeamTableIntro = 515,
  kDominationPerfect = 516,
  kDominationNearly = 517,
  kDominationNearlyFollowUp = 518,
  kDriverGapGrows = 548,
  kDriverGapShrinks = 549,
  kTeamGapGrows = 550,
  kTeamGapShrinks = 551,
  kMateAheadInChallenge = 552,
  kDriverTableIntro2 = 554,
};

constexpr int32_t kLastRound = 17;
constexpr int32_t kDominationMaxPoints = 170;
constexpr int32_t kDominationNearPoints = 160;

bool StandingsMode(int32_t g) {
  return g == kModeFullGp || g == kModeCustomGp || g == kModeTeamMateChallenge || g == kModeDomination;
}

// The condition both classes share, with the panel type each talks over.
bool TableShown(const CCommentaryUpdate& d, int32_t type) {
  return d.mSessionType == kSessionRace && d.PanelFresh() && d.PanelType() == type && StandingsMode(d.mGameplayMode);
}

// A custom championship ends with its own number of rounds: its last race is the one whose
// championship round reaches that number.
int32_t IsLastRace(const CCommentaryUpdate& d) {
  if (d.mGameplayMode == kModeCustomGp) return d.mChampionshipRound >= World::CustomChampionshipRounds() ? 1 : 0;
  return d.mRoundNumber == kLastRound ? 1 : 0;
}

void Say(CCommentaryUpdate& d, const CommentaryRequest& r) { d.RequestPhrase(&r, 0); }

// Lead remark phrases: keeps it (gap grows, shrinks, equal), regains it, takes it.
struct LeadPhrases {
  int32_t mGrows, mShrinks, mKeeps, mRegains, mTakes;
};

template <int N>
int32_t LeadPhrase(const int32_t (&top)[N][3], const int32_t (&points)[N][2], const LeadPhrases& p) {
  // Column 0 is the present leader, 1 the previous and 2 the one before. With the same leader, the
  // gap to second place decides: 60 to 50 now against 50 to 46 before is 10 after 4, so it grows.
  // Second place may have changed hands in between. A leader history of {A, B, A} is a regain and
  // {A, B, C} a take.
  if (top[0][0] == top[0][1]) {
    const int32_t now = points[0][0] - points[1][0];
    const int32_t before = points[0][1] - points[1][1];
    if (before < now) return p.mGrows;
    if (now < before) return p.mShrinks;
    return p.mKeeps;
  }
  if (top[0][0] == top[0][2]) return p.mRegains;
  return p.mTakes;
}

template <int N>
void ShiftHistory(int32_t (&top)[N][3], int32_t (&points)[N][2], int i) {
  // Oldest column first, or the middle value would be lost: {5, 3, 7} becomes {5, 5, 3}, and the
  // caller then overwrites column 0.
  top[i][2] = top[i][1];
  top[i][1] = top[i][0];
  points[i][1] = points[i][0];
}

template <int N>
void ForgetRows(int32_t (&top)[N][3], int32_t (&points)[N][2]) {
  // With -1 in the older columns, a leader with a seat or team of 0 or more is said to take the
  // lead at the first panel after a reset.
  for (auto& row : top) row[0] = row[1] = row[2] = -1;
  for (auto& row : points) row[0] = row[1] = -1;
}

}  // namespace

void CStandingsTalk::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  // Championship round 0 forces a forget at every Init. In later rounds the word is already 0, so
  // the table carries over from one session to the next.
  if (director->mChampionshipRound == 0) *mpFreshWord = 1;
  if (*mpFreshWord == 1) {
    ForgetTable();
    *mpFreshWord = 0;
  }
  Reset();
}

void CStandingsTalk::Update() {
  CCommentaryUpdate& d = *mpDirector;
  if (!TableShown(d, mPanelType)) {
    // The flag makes the stop happen once, on the first tick without the panel, and leaves the
    // commentary alone if this topic had not spoken.
    if (!standingsTalk) return;
    d.StopCommentary();
    standingsTalk = 0;
    DebugPrintf("%s", mpStopText);
    return;
  }
  // While playback is busy the start is put off to a later tick. Once started, the flag bars a
  // second pass during the same showing, which would shift the history again and make the leader
  // seem to keep the lead with an unchanged gap.
  if (d.CommentaryReady() == 0 || standingsTalk) return;
  standingsTalk = 1;
  lastRace = IsLastRace(d);
  // Must come before Remarks, which reads the new column 0.
  UpdateTable();
  Remarks();
}

CDrvChamp::CDrvChamp() : CStandingsTalk(kPanelDriverStandings, &DriverTableFresh, "STOPPING COM DRV CHAMP\n") {}

void CDrvChamp::ForgetTable() { ForgetRows(driverTop, driverPoints); }

void CDrvChamp::UpdateTable() {
  const auto standings = ReadPanelBody<PanelStandingsRecord>(mpDirector->LatestPanel());
  // Only the panel's first eight entries are kept, in the panel's own order.
  for (int i = 0; i < kPlaces; ++i) {
    ShiftHistory(driverTop, driverPoints, i);
    driverTop[i][0] = mpDirector->LineupSeat(standings.mEntries[i].mEntry);
    driverPoints[i][0] = standings.mEntries[i].mPoints;
  }
}

void CDrvChamp::Remarks() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t g = d.mGameplayMode;
  // One record serves all the requests below, so a field set for one phrase stays set for the
  // next: in the team-mate challenge mSecondDriver remains the mate until the second and third
  // places replace it.
  CommentaryRequest r = MakeRequest(kNoPhrase);
  const int32_t s = d.PlayerStartSeat();
  if (g == kModeTeamMateChallenge) {
    const int32_t m = d.TeamMateSeat(s);
    r.mDriver = s;
    r.mSecondDriver = m;
    // Said only when the mate's result is the strictly smaller number.
    if (d.LatestResult(d.CarOfSeat(m)) < d.LatestResult(d.CarOfSeat(s))) {
      r.mPhraseId = kMateAheadInChallenge;
      Say(d, r);
    }
  }
  if (lastRace) {
    DebugPrintf("LAST RACE\n");
    // Only for a player who tops the table. 170 points gives the perfect phrase; 165 gives the
    // near miss and its follow-up, but only if the player's latest result was not 1; 159 adds
    // nothing.
    if (g == kModeDomination && driverTop[0][0] == s) {
      r.mDriver = s;
      if (driverPoints[0][0] == kDominationMaxPoints) {
        r.mPhraseId = kDominationPerfect;
        Say(d, r);
      } else if (driverPoints[0][0] >= kDominationNearPoints && d.LatestResult(d.mPlayerCar) != 1) {
        r.mPhraseId = kDominationNearly;
        Say(d, r);
        r.mPhraseId = kDominationNearlyFollowUp;
        Say(d, r);
      }
    }
    r.mPhraseId = kChampionshipDecided;
    Say(d, r);
    r.mDriver = driverTop[0][0];
    r.mPhraseId = World::Random() % 2 == 1 ? kDriverChampion2 : kDriverChampion1;
    Say(d, r);
  } else {
    DebugPrintf("NOT RACE\n");
    if (g != kModeCustomGp) {
      r.mPhraseId = World::Random() % 2 == 0 ? kDriverTableIntro1 : kDriverTableIntro2;
      Say(d, r);
      DebugPrintf("Sending drv table intro to queue\n");
    }
    r.mDriver = driverTop[0][0];
    r.mPhraseId =
        LeadPhrase(driverTop, driverPoints,
                   {kDriverGapGrows, kDriverGapShrinks, kDriverKeepsLead, kDriverRegainsLead, kDriverTakesLead});
    if (r.mPhraseId == kDriverKeepsLead) DebugPrintf("DRV: Continues Lead\n");
    if (r.mPhraseId == kDriverRegainsLead) DebugPrintf("DRV: Regains Lead\n");
    if (r.mPhraseId == kDriverTakesLead) DebugPrintf("DRV: Takes Lead\n");
    Say(d, r);
    DebugPrintf("Sending drv table TAKES LEAD to queue\n");
  }
  DebugPrintf("DRV: 2nd & 3rd...\n");
  r.mPhraseId = kDriversSecondThird;
  r.mDriver = driverTop[1][0];
  r.mSecondDriver = driverTop[2][0];
  Say(d, r);
  DebugPrintf("Sending drv table 2ND and 3RD PLACE to queue\n");
}

CConChamp::CConChamp() : CStandingsTalk(kPanelConstructorStandings, &TeamTableFresh, "STOPPING COM CON CHAMP\n") {}

void CConChamp::ForgetTable() { ForgetRows(teamTop, teamPoints); }

void CConChamp::UpdateTable() {
  const auto standings = ReadPanelBody<PanelStandingsRecord>(mpDirector->LatestPanel());
  // A pair of cars missing from the panel keeps 0 points and team -1.
  for (auto& e : teamSums) {
    e[0] = 0;
    e[1] = -1;
  }
  // All entries are read, not just the leading ones, because a team's second car may stand far
  // down the table.
  for (int i = 0; i < kCarCount; ++i) {
    const int32_t car = standings.mEntries[i].mEntry;
    if (!IsCar(car)) continue;
    // Cars 2k and 2k + 1 share row k, so cars 6 and 7 both add to row 3.
    teamSums[car / 2][0] += standings.mEntries[i].mPoints;
    teamSums[car / 2][1] = CCommentaryUpdate::SeatToTeam(mpDirector->LineupSeat(car));
  }
  // Neighbour swaps, only for strictly more points, so equal teams keep their panel order.
  for (int pass = 0; pass < kPlaces - 1; ++pass) {
    bool swapped = false;
    // Each pass carries the smallest remaining sum to the end, so kPlaces - 1 passes are enough:
    // 4, 10, 6 becomes 10, 6, 4 in one pass, and the next finds nothing to swap and stops.
    for (int i = 0; i + 1 < kPlaces; ++i) {
      if (teamSums[i + 1][0] > teamSums[i][0]) {
        std::swap(teamSums[i], teamSums[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  for (int i = 0; i < kPlaces; ++i) {
    // The history is shifted only after the sort, because until then the rows stand for car pairs,
    // not places.
    ShiftHistory(teamTop, teamPoints, i);
    teamTop[i][0] = teamSums[i][1];
    teamPoints[i][0] = teamSums[i][0];
  }
}

void CConChamp::Remarks() {
  CCommentaryUpdate& d = *mpDirector;
  CommentaryRequest r = MakeRequest(kNoPhrase);
  // Set before the branch because the champion, table intro and lead phrases all carry the leading
  // team.
  r.mTeam = teamTop[0][0];
  if (lastRace) {
    r.mPhraseId = World::Random() % 2 == 1 ? kTeamChampion2 : kTeamChampion1;
    Say(d, r);
  } else {
    r.mPhraseId = kTeamTableIntro;
    Say(d, r);
    r.mPhraseId = LeadPhrase(teamTop, teamPoints,
                             {kTeamGapGrows, kTeamGapShrinks, kTeamKeepsLead, kTeamRegainsLead, kTeamTakesLead});
    if (r.mPhraseId == kTeamTakesLead) DebugPrintf("CON: Takes Lead\n");
    Say(d, r);
  }
  r.mPhraseId = kTeamsSecondThird;
  r.mTeam = teamTop[1][0];
  r.mSecondTeam = teamTop[2][0];
  Say(d, r);
}

}  // namespace GameUpdateCommentary
