/*
 * Speaks over the starting grid once when it appears and once more when it goes. Update works out
 * from the director's panel, session type and game mode whether the grid is showing, and gridTalk
 * remembers whether the remarks were made. The change to showing brings a weather phrase and a
 * season phrase; the change away brings the hand-over. The season phrase rests on how far the
 * cars' standings places lie from a fixed expectation for their seats. Init has to store the
 * director before Update can run.
 */
#include "commentary/grid_remarks.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

namespace {

enum GridPhrase : int32_t {
  kRaceHandOver = 437,
  kSeasonAsExpected = 523,
  kSeasonGoodDriver = 524,
  kWeatherWet2 = 541,
  kWeatherWet1 = 543,
  kWeatherDry = 544,
  kWeatherWet3 = 546,
};

// {seat, expected season place}, in the stored order; the first pair stands for unknown seats.
constexpr int32_t kExpectedPlaces[kCarCount][2] = {
    {10, 17}, {1, 4},   {7, 8},   {3, 3}, {17, 14}, {6, 6},   {20, 9},  {2, 2}, {14, 17}, {16, 13}, {0, 2},
    {4, 5},   {11, 10}, {12, 12}, {9, 7}, {15, 12}, {21, 12}, {13, 13}, {5, 5}, {19, 14}, {18, 15}, {8, 8},
};

constexpr int32_t kGoodSeasonMargin = -3;  // d below this: better than expected
constexpr int32_t kBadSeasonMargin = 4;    // d at least this: worse

bool GridPanel(int32_t p) {
  return p == kPanelGrid || p == kPanelGridLineUp || p == kPanelGridWeather || p == kPanelGridIntro;
}

bool QuietMode(int32_t g) {
  switch (g) {
    case kModeSplitScreen:
    case kModeAdvantage:
    case kModeLastManStanding:
    case kModeTagTeam:
    case kModeTimeChallenge:
    case kModeQuickRace:
    case kModeOvertakingOnslaught:
    case kModeQuickRaceSeason:
    case kModeTeamDual:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Searches the table pair by pair. An unlisted seat still gets a usable number, so the caller can
// subtract without a check; known may be null when the caller does not care which case applied.
int32_t ExpectedSeasonPlace(int32_t seat, bool* known) {
  for (const auto& pair : kExpectedPlaces) {
    if (pair[0] == seat) {
      if (known) *known = true;
      return pair[1];
    }
  }
  if (known) *known = false;
  return kExpectedPlaces[0][1];
}

void CGridPositions::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Reset();
}

void CGridPositions::Reset() {
  gridTalk = 0;
  RaceStartFlag = 0;
}

void CGridPositions::Update() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t p = d.PanelType();
  const int32_t s = d.mSessionType;
  const int32_t g = d.mGameplayMode;
  const bool grid = RaceStartFlag == 0 && GridPanel(p) && s == kSessionRace && !QuietMode(g);
  if (!grid) {
    if (!gridTalk) return;
    // Stopping comes before the request, so the stop cuts off a leftover grid remark and not the
    // hand-over itself. Clearing gridTalk keeps the next tick from handing over again.
    d.StopCommentary();
    gridTalk = 0;
    const CommentaryRequest r = MakeRequest(kRaceHandOver);
    d.RequestPhrase(&r, 0);
    DebugPrintf("*********** COMM: GRID HAND-OVER\n");
    DebugPrintf("***** PANEL STATUS = %d *****\n", p);
    DebugPrintf("***** SESSION TYPE = %d *****\n", s);
    DebugPrintf("***** GAME TYPE = %d *****\n", g);
    return;
  }
  if (gridTalk) return;
  // Set before the remarks are built, so later ticks with the grid still up return at the test
  // above.
  gridTalk = 1;

  const int32_t weather = SettingU8("WeatherCondition", 0);
  if (weather != 2) {
    int32_t phrase = kNoPhrase;
    if (weather == 0) {
      phrase = kWeatherDry;
    } else if (weather == 1) {
      constexpr int32_t kWet[3] = {kWeatherWet1, kWeatherWet2, kWeatherWet3};
      phrase = kWet[World::Random() % 3];
    }
    DebugPrintf("Weather event ID = %d\n", phrase);
    const CommentaryRequest r = MakeRequest(phrase);
    d.RequestPhrase(&r, 0);
  }

  // Holds car indexes, not seats. A car is added at most once, so kCarCount entries are enough.
  int32_t good[kCarCount];
  int32_t goodCount = 0;
  for (int car = 0; car < kCarCount; ++car) {
    const int32_t seat = d.mLineupSeat[car];
    const int32_t place = d.mStandingsPlace[car];
    // A car without a standings place has no season to judge.
    if (place < 1) continue;
    bool known = false;
    const int32_t expected = ExpectedSeasonPlace(seat, &known);
    const int32_t diff = place - expected;
    if (known) DebugPrintf("--SEASON--: (pos %d - expec %d) = %d\n", place, expected, diff);
    // Lower places are better, so a negative difference is good. Seat 7 is expected 8th: 4th gives
    // -4 and counts as good, 5th gives -3 and is average, 12th gives 4 and is bad.
    if (diff < kGoodSeasonMargin) {
      DebugPrintf("--SEASON--: GOOD SEASON\n");
      good[goodCount++] = car;
    } else if (diff >= kBadSeasonMargin) {
      DebugPrintf("--SEASON--: BAD SEASON\n");
    } else {
      DebugPrintf("--SEASON--: AVG SEASON\n");
    }
  }
  // With one choice the remainder below is 0, so the good-driver branch is not entered and
  // goodCount is not used as a divisor while it is zero. With two choices a good driver is named
  // about half the time.
  const int32_t choices = goodCount > 0 && d.mChampionshipRound != 0 ? 2 : 1;
  CommentaryRequest r = MakeRequest(kSeasonAsExpected);
  if (World::Random() % choices == 1) {
    r.mPhraseId = kSeasonGoodDriver;
    r.mDriver = d.mLineupSeat[good[World::Random() % goodCount]];
  }
  d.RequestPhrase(&r, 0);
}

}  // namespace GameUpdateCommentary
