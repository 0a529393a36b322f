// The info panel's tables: race classification and result, qualifying with the 107 % line, the
// starting grid, the championship standings, the overtaking-onslaught verdict, and the
// time-format table every page prints times with. Rows are revealed by the record's display
// clock, worked out again every frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/engine/gs_setup.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

// Each index must take the same arguments in the same order in both tables, because GetTimeFormat
// swaps one table for the other by language while its callers pass a fixed list. Index 0 wants
// hours as well, 1 and 3 start at minutes, 2 and 4 at seconds; 2 and 3 carry the plus sign used
// for gaps.
constexpr const char* kTimeFormats[7] = {"%d:%02d:%02d.%03d", "%d:%02d.%03d", "+%d.%03d", "+%d:%02d.%03d",
                                         "%d.%03d",           "%d:%02d:%02d", "%d.%02d"};
constexpr const char* kFrenchTimeFormats[7] = {"%dh%02d'%02d\"%03d", "%d'%02d\"%03d", "+%d\"%03d", "+%d'%02d\"%03d",
                                               "%d\"%03d",           "%d'%02d'%02d",  "%d'%02d"};
constexpr int32_t kLanguageFrench = 2, kLanguageGerman = 3, kLanguageItalian = 4, kLanguageDutch = 10;
constexpr int32_t kHour = 3600000, kMinute = 60000;
constexpr int32_t kRows = kCarCount, kRowsPerPage = 6;
constexpr float kTableTop = 0.31f;
constexpr int32_t kGameplayModeQuickRace = 8, kGameplayModeOnslaught = 9;
constexpr const char* kNoLapTime = "--.--.---";
constexpr const char* kNoQualifyingTime = "--:--.---";
constexpr const char* kNoQualifyingGap = "-.---";

float W() { return static_cast<float>(gScreenSpaceWidth); }
float H() { return static_cast<float>(gScreenSpaceHeight); }

struct TimeParts {
  int32_t h, m, s, ms;
};
// Takes out the largest unit first: 3723004 ms gives 1 h with 123004 left, then 2 min with 3004
// left, then 3 s and 4 ms. Hours aren't folded into the minutes, so printing without p.h needs a
// time below kHour.
TimeParts Split(int32_t t) {
  TimeParts p;
  p.h = t / kHour;
  int32_t rest = t - kHour * p.h;
  p.m = rest / kMinute;
  rest -= kMinute * p.m;
  p.s = rest / 1000;
  p.ms = rest % 1000;
  return p;
}

// Rows first to last - 1 of a table revealed by the clock.
struct Reveal {
  int32_t first, last;
};
// pageSpan is the clock time of one whole cycle through `pages` pages, after which the reveal
// starts again; it must not be 0. Each page uncovers its rows in the first half of its turn and
// holds them in the second. With perPage 6, pageSpan 8 and pages 4, t = 2.5 gives q = 1.25, so
// page 1 with floor(0.25 * 12) = 3 rows: first 6, last 9.
Reveal RevealRows(float t, int32_t n, int32_t perPage, float pageSpan, float pages) {
  const float p = t / pageSpan;
  const float q = pages * (p - std::floor(p));
  const int32_t k = static_cast<int32_t>(std::floor(q));
  const int32_t revealed = std::min(
      static_cast<int32_t>(std::floor((q - static_cast<float>(k)) * 2.0f * static_cast<float>(perPage))), perPage);
  Reveal r;
  r.first = k * perPage;
  r.last = std::min(r.first + revealed, n);
  // A page that starts past the end shows the whole table from row 0, since last was already
  // capped at n; last must therefore be worked out before first is reset. This keeps a short table
  // standing: with n and perPage 3, page 1 starts at row 3 and becomes rows 0 to 2.
  if (r.first > n - 1) r.first = 0;
  return r;
}

int32_t Language() { return OSDSettingU8("Language", 0); }

const char* NotClassifiedLabel() {
  switch (Language()) {
    case kLanguageGerman:
      return "AUSGESCH";
    case kLanguageFrench:
      return "NC";
    case kLanguageItalian:
      return "NF";
    default:
      return "DNF";
  }
}
const char* DisqualifiedLabel() { return Language() == kLanguageFrench ? "NC" : "DQ"; }

bool Disqualified(int32_t car) { return gInfoPanelLinks.mDisqualified && gInfoPanelLinks.mDisqualified(car) != 0; }

}  // namespace

// Returns a buffer inside the object, so the next call overwrites it: use the format before asking
// for another. An index outside 0 to 6 falls back to 1.
const char* INFOPANELRENDER::GetTimeFormat(int32_t index) {
  if (index < 0 || index > 6) index = 1;
  const char* const* table = Language() == kLanguageFrench ? kFrenchTimeFormats : kTimeFormats;
  std::snprintf(mTimeFormat, sizeof mTimeFormat, "%s", table[index]);
  return mTimeFormat;
}

// Zero, negative times and times of an hour or more give the placeholder. Minutes are dropped when
// there are none: with the default table 83456 prints as 1:23.456 and 59999 as 59.999.
void INFOPANELRENDER::FormatLapTime(char* out, size_t room, int32_t ms) {
  if (ms <= 0 || ms >= kHour) {
    std::snprintf(out, room, "%s", kNoLapTime);
    return;
  }
  const TimeParts p = Split(ms);
  if (p.m != 0)
    std::snprintf(out, room, GetTimeFormat(1), p.m, p.s, p.ms);
  else
    std::snprintf(out, room, GetTimeFormat(4), p.s, p.ms);
}

// Gives null both for a missing line-up and for a car number outside the field, such as -1. The
// name getters below turn that null into an empty string, so callers can draw a row without
// checking its car.
const InfoPanelLineupEntry* INFOPANELRENDER::Lineup(int32_t car) const {
  if (!mLineupHandler.mpLineup || car < 0 || car >= kCarCount) return nullptr;
  return &mLineupHandler.mpLineup[car];
}
const char* INFOPANELRENDER::DriverName(int32_t car) const {
  const InfoPanelLineupEntry* e = Lineup(car);
  return e ? e->mSurname : "";
}
const char* INFOPANELRENDER::TeamName(int32_t car) const {
  const InfoPanelLineupEntry* e = Lineup(car);
  return e ? e->mTeamName : "";
}
// Cuts the code to three letters in a buffer of the object that the next call overwrites. The
// French swaps can run one after another on it because none of the replacements is itself a code
// to be replaced.
const char* INFOPANELRENDER::Nationality(int32_t car) {
  const InfoPanelLineupEntry* e = Lineup(car);
  std::snprintf(mNationality, sizeof mNationality, "%.3s", e ? e->mNationality : "");
  if (Language() == kLanguageFrench) {
    static constexpr const char* kSwaps[3][2] = {{"BRA", "BRE"}, {"SPA", "ESP"}, {"GER", "ALL"}};
    for (const auto& s : kSwaps)
      if (std::strcmp(mNationality, s[0]) == 0) std::snprintf(mNationality, sizeof mNationality, "%s", s[1]);
  }
  return mNationality;
}
// This build's line-up carries no tyre supplier: every team runs on supplier 0.
int32_t INFOPANELRENDER::Supplier(int32_t car) const { return Lineup(car) ? 0 : -1; }

void INFOPANELRENDER::DrawPositionCell(float x0, float y, int32_t position) {
  const float h = LineHeight(2) / H();
  if (mpPlain)
    OSDSubmitRect(mBoxMaterial, x0 * W(), (y - 0.1f * h) * H(), (x0 + h) * W(), (y + h) * H(), 0, 0, 4096, 4096,
                  ipc::kYellow);
  char text[8];
  std::snprintf(text, sizeof text, "%d", position);
  Print(2, ipc::kBlack, x0 + h / 2.0f, y, 1, text);
}

// Starts 1.1 h from x0, which leaves a gap of 0.1 h after the position cell of width h. Both need
// the same x0 and y to line up.
void INFOPANELRENDER::DrawRowBand(float x0, float y) {
  const float h = LineHeight(2) / H();
  DrawBand(x0 + 1.1f * h, y - 0.1f * h, 0.9f, y + h, ipc::kTranslucentBlack, 0);
}

// The result text of classification row `row` (DrawResultTable step 3). lapsDown > 0 asks for
// the laps-down text in place of `out`.
void INFOPANELRENDER::ResultText(int32_t row, int32_t rows, bool humanRule, char* out, size_t room, int32_t* lapsDown) {
  *lapsDown = 0;
  // Emptied first because a car without a result that isn't found in mOrder gets no text, and
  // DrawResult then prints nothing for it.
  out[0] = '\0';
  const auto results = PanelBody<PanelResultsRecord>();
  const PanelClassificationRow& entry = results.mClassification[row];
  const int32_t car = entry.mCar, time = entry.mTime, laps = entry.mLaps, classified = entry.mClassified;
  const bool dq = Disqualified(car);
  // Writes the label as a default for a car listed in the first `rows` entries of mOrder. The code
  // below overwrites it with a time or a gap when the car has one; for unclassified and
  // disqualified cars the early return leaves it in place.
  for (int32_t i = 0; i < rows && i < kRows; ++i)
    if (results.mOrder[i].mCar == car) {
      std::snprintf(out, room, "%s", dq ? DisqualifiedLabel() : NotClassifiedLabel());
      break;
    }
  if (!classified || dq) return;
  const int32_t leaderTime = results.mClassification[0].mTime, leaderLaps = results.mClassification[0].mLaps;
  if (row == 0) {
    const TimeParts p = Split(time);
    if (time >= kHour)
      std::snprintf(out, room, GetTimeFormat(0), p.h, p.m, p.s, p.ms);
    else
      std::snprintf(out, room, GetTimeFormat(1), p.m, p.s, p.ms);
  } else if (laps == leaderLaps) {
    // Same laps as the first row, so the gap is a time: 5412345 against 5400000 leaves 12345,
    // printed as +12.345 by the default table.
    const TimeParts p = Split(time - leaderTime);
    if (p.m != 0)
      std::snprintf(out, room, GetTimeFormat(3), p.m, p.s, p.ms);
    else
      std::snprintf(out, room, GetTimeFormat(2), p.s, p.ms);
    const int32_t humans =
        gInfoPanelLinks.mPlayerCount ? gInfoPanelLinks.mPlayerCount() : OSDSettingU8("PlayerCount", 0);
    // With three or more players, a car whose finish slot is -1 has its gap replaced by the label.
    // DrawClassificationPage switches this off through humanRule. The range check has to come
    // before mSlots is indexed.
    if (humanRule && humans >= 3 && car >= 0 && car < kCarCount && mFinishHandler.mSlots[car] == -1)
      std::snprintf(out, room, "%s", NotClassifiedLabel());
  } else {
    *lapsDown = leaderLaps - laps;
  }
}

namespace {
// lapsDown is looked at before the text because ResultText can leave its default label in the
// buffer when it asks for laps down. The number goes into parameter 5 before the string is drawn,
// with text 320 for exactly one lap and 321 for more.
void DrawResult(INFOPANELRENDER& p, const char* text, int32_t lapsDown, float y) {
  if (lapsDown > 0) {
    SetTextParamNumber(5, lapsDown);
    p.Text(lapsDown == 1 ? 320 : 321, 2, ipc::kWhite, 0.8f, y, 2);
  } else if (text[0]) {
    p.Print(2, ipc::kWhite, 0.8f, y, 2, text);
  }
}
}  // namespace

void INFOPANELRENDER::DrawResultTable() {
  const bool full = gOSDQueries.mHasFullField ? gOSDQueries.mHasFullField() != 0 : true;
  const int32_t players =
      gInfoPanelLinks.mPlayerCount ? gInfoPanelLinks.mPlayerCount() : OSDSettingU8("PlayerCount", 0);
  const int32_t n = full ? kRows : std::clamp(players, 0, kRows);
  const int32_t perPage = full ? kRowsPerPage : n;
  // Leaves before RevealRows, whose pageSpan would be 0 with no rows.
  if (n <= 0) return;
  // Each of the four turns lasts perPage / 3 on the clock, so a row appears every sixth of a unit
  // whatever the page size. With 3 rows the span is 4: the first turn builds the table and the
  // other three hold it whole.
  const Reveal r = RevealRows(Clock(), n, perPage, static_cast<float>(perPage) * 4.0f / 3.0f, 4.0f);
  const float h = LineHeight(2) / H();
  const auto results = PanelBody<PanelResultsRecord>();
  float y = kTableTop;
  for (int32_t i = r.first; i < r.last; ++i, y += 1.2f * h) {
    const int32_t car = results.mClassification[i].mCar;
    DrawPositionCell(0.2f, y, i + 1);
    DrawRowBand(0.2f, y);
    Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, DriverName(car));
    char text[32];
    int32_t down = 0;
    ResultText(i, n, true, text, sizeof text, &down);
    DrawResult(*this, text, down, y);
  }
}

void INFOPANELRENDER::DrawClassificationPage() {
  const float h = LineHeight(2) / H();
  Text(85, 2, ipc::kYellow, 0.55f, kTableTop, 0);
  Text(84, 2, ipc::kYellow, Language() == kLanguageItalian ? 0.9f : 0.8f, kTableTop, 2);
  const Reveal r = RevealRows(Clock(), kRows, kRowsPerPage, 8.0f, 4.0f);
  float y = kTableTop + 1.2f * h;
  // Starts false every frame, so the caption appears above the first unclassified row of whichever
  // page is showing, not once for the whole table. It takes a line of its own, which pushes the
  // rows after it down.
  bool captionDrawn = false;
  const auto results = PanelBody<PanelResultsRecord>();
  for (int32_t i = r.first; i < r.last; ++i, y += 1.2f * h) {
    const int32_t car = results.mClassification[i].mCar, classified = results.mClassification[i].mClassified;
    if (classified) {
      DrawPositionCell(0.2f, y, i + 1);
    } else if (!captionDrawn) {
      captionDrawn = true;
      Text(86, 2, ipc::kYellow, 0.5f, y, 1);
      y += 1.2f * h;
    }
    DrawRowBand(0.2f, y);
    Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, DriverName(car));
    Print(2, ipc::kWhite, 0.55f, y, 0, Nationality(car));
    DrawTyreLogo(0.85f, y, Supplier(car));
    char text[32];
    int32_t down = 0;
    ResultText(i, kRows, false, text, sizeof text, &down);
    DrawResult(*this, text, down, y);
  }
  DrawFooter(71, ConfirmIcon());
  if (mCurrent.mMode != 0) {
    DrawPadIcon(0.1f, 0.854f, kIconTriangle, ipc::kWhite, 0);
    Text(173, 1, ipc::kYellow, 0.165f, 0.86f, 0);
  }
}

// Row 0 of the order holds the pole time, from which both the 107 % limit and the gaps are
// measured. The headings move with the language while the columns below them stay put.
void INFOPANELRENDER::DrawQualifyingTable() {
  const int32_t language = Language();
  const float h = LineHeight(2) / H();
  const float timeHead = language == kLanguageGerman || language == kLanguageItalian ? 0.45f
                         : language == kLanguageDutch                                ? 0.475f
                                                                                     : 0.55f;
  const float gapHead = language == kLanguageItalian ? 0.86f : language == kLanguageDutch ? 0.85f : 0.8f;
  Text(127, 2, ipc::kYellow, timeHead, kTableTop, 0);
  Text(81, 2, ipc::kYellow, gapHead, kTableTop, 2);
  const auto list = PanelBody<PanelOrderRecord>();
  const PanelOrderEntry* order = list.mOrder;
  const int32_t pole = static_cast<int32_t>(order[0].mTime);
  // A pole time of 80000 gives a limit of 85600: that time still lies above the line and 85601
  // below it. Without a pole time the limit is 0, which switches the line off.
  const int32_t cutOff = static_cast<int32_t>(static_cast<float>(pole) * 1.07f);
  const Reveal r = RevealRows(Clock(), kRows, kRowsPerPage, 8.0f, 4.0f);
  float y = kTableTop + 1.2f * h;
  bool lineDrawn = false;
  for (int32_t i = r.first; i < r.last; ++i, y += 1.2f * h) {
    const int32_t car = order[i].mCar, time = static_cast<int32_t>(order[i].mTime);
    float x0 = i % 2 == 0 && time > 0 ? 0.15f : 0.2f;
    // A row without a time counts as past the limit. lineDrawn starts false every frame, so a
    // later page wholly past the limit carries the caption above its first row too.
    if (cutOff != 0 && (time == 0 || time > cutOff) && !lineDrawn) {
      lineDrawn = true;
      Text(82, 2, ipc::kYellow, 0.5f, y, 1);
      y += 1.2f * h;
    }
    if (lineDrawn) x0 = 0.2f;
    DrawPositionCell(x0, y, i + 1);
    DrawRowBand(x0, y);
    Print(2, ipc::kWhite, x0 + 1.5f * h, y, 0, DriverName(car));
    char text[32];
    if (time > 0) {
      const TimeParts p = Split(time);
      std::snprintf(text, sizeof text, GetTimeFormat(1), p.m, p.s, p.ms);
    } else {
      std::snprintf(text, sizeof text, "%s", kNoQualifyingTime);
    }
    Print(2, ipc::kWhite, 0.55f, y, 0, text);
    DrawTyreLogo(0.85f, y, Supplier(car));
    // The pole row has no gap; continue still runs the loop's step, so y moves on.
    if (i == 0) continue;
    if (time > 0) {
      const TimeParts p = Split(time - pole);
      if (p.m == 0)
        std::snprintf(text, sizeof text, GetTimeFormat(4), p.s, p.ms);
      else
        std::snprintf(text, sizeof text, GetTimeFormat(1), p.m, p.s, p.ms);
    } else {
      std::snprintf(text, sizeof text, "%s", kNoQualifyingGap);
    }
    Print(2, ipc::kWhite, 0.8f, y, 2, text);
  }
}

void INFOPANELRENDER::DrawGridPage() {
  DrawLogo(0.2f, 0.7f - 20.0f / H());
  DrawBand(0.2f, 0.7f, 0.9f, 0.7f + 88.0f / H(), ipc::kTranslucentBlack, 0);
  const float t = Clock();
  // Shows the grid two places at a time, twelve pairs per clock unit. At t = 0.2, 12 t is 2.4:
  // pair 2, first = 4 and f = 0.4, so positions 5 and 6 are both up.
  const int32_t pair = static_cast<int32_t>(std::floor(12.0f * t));
  const int32_t first = std::max(0, 2 * pair);
  // Both first and first + 1 are read below, so first must stay under kRows - 1. Once the grid has
  // run out, the logo and the empty band drawn above remain.
  if (first >= kRows - 1) return;
  const float f = 12.0f * t - static_cast<float>(pair);
  const float h = LineHeight(2) / H();
  const float y = 0.7f + 44.0f / H() - (h - 4.0f / H());
  const auto list = PanelBody<PanelOrderRecord>();
  const PanelOrderEntry* order = list.mOrder;
  // The first name waits for 0.15 of the pair's turn and the second for 0.3. The pause before the
  // first is where a demo race shows text 257 instead.
  if (f > 0.15f) {
    DrawPositionCell(0.3f, y, first + 1);
    Print(2, ipc::kWhite, 0.3f + 1.5f * h, y, 0, DriverName(order[first].mCar));
  } else if (gOSDQueries.mDemoRace && gOSDQueries.mDemoRace()) {
    Text(257, 1, ipc::kWhite, 0.5f, y, 1);
  }
  if (f > 0.3f) {
    const float y2 = y + h + 8.0f / H();
    DrawPositionCell(0.4f, y2, first + 2);
    Print(2, ipc::kWhite, 0.4f + 1.5f * h, y2, 0, DriverName(order[first + 1].mCar));
  }
}

void INFOPANELRENDER::DrawStandingsTable(bool drivers) {
  Text(93, 2, ipc::kYellow, 0.8f, kTableTop, 2);
  const auto standings = PanelBody<PanelStandingsRecord>();
  const PanelStandingsEntry* entries = standings.mEntries;
  int32_t n = 0;
  for (int32_t i = 0; i < kRows; ++i)
    if (entries[i].mEntry != -1) n = i + 1;
  // An empty table has no pages to turn.
  if (n == 0) return;
  // Rounds up, so 13 entries need 3 pages, each with 2 clock units. At t = 2.6 with 3 pages, q is
  // 1.3, so page 1 shows floor(12 * 0.3) = 3 rows, entries 6 to 8. Unused entries before the last
  // used one count towards n as well.
  const int32_t pages = (n + 5) / 6;
  const float p = Clock() / (2.0f * static_cast<float>(pages));
  const float q = static_cast<float>(pages) * (p - std::floor(p));
  const int32_t k = static_cast<int32_t>(std::floor(q));
  const int32_t revealed = std::min(static_cast<int32_t>(std::floor(12.0f * (q - static_cast<float>(k)))), 6);
  int32_t first = 6 * k;
  const int32_t last = std::min(first + revealed, n);
  if (first > n - 1) first = 0;
  const float h = LineHeight(2) / H();
  float y = kTableTop + 1.2f * h;
  for (int32_t i = first; i < last; ++i) {
    const int32_t car = entries[i].mEntry, points = entries[i].mPoints;
    // Skipped without moving y, so the rows close up while the printed position still follows the
    // entry's index.
    if (car == -1) continue;
    DrawPositionCell(0.2f, y, i + 1);
    DrawRowBand(0.2f, y);
    Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, drivers ? DriverName(car) : TeamName(car));
    char text[16];
    std::snprintf(text, sizeof text, "%d", points);
    Print(2, ipc::kWhite, 0.8f, y, 2, text);
    if (!drivers) DrawTyreLogo(0.85f, y, Supplier(car));
    y += 1.2f * h;
  }
}

// Type 15: the race result table, or the sheet of the party mode being played (when the
// gameplay modes' tables can be read; the race table otherwise).
void INFOPANELRENDER::DrawResultPage() {
  const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
  const int32_t title = mode == 3 ? 260 : mode == 4 ? 258 : mode == 5 ? 259 : 83;
  DrawHeader(title, 80);
  OSDPartyTables tables{};
  // The order of the tests asks for the tables just in modes 3, 4 and 5. The title was chosen from
  // the mode alone, so a mode whose tables can't be read keeps its own title above the race table.
  const bool party =
      (mode == 3 || mode == 4 || mode == 5) && gOSDQueries.mPartyTables && gOSDQueries.mPartyTables(&tables);
  if (!party)
    DrawResultTable();
  else if (mode == 3)
    DrawAdvantageResultPage(tables);
  else if (mode == 4)
    DrawLastManStandingResultPage(tables);
  else
    DrawTagTeamResultPage(tables);
  DrawFooter(71, ConfirmIcon());
}

namespace {

// A sheet's time cell: minutes when there are any, the placeholder for none or an hour or more.
void SheetTime(const char* const* formats, int32_t ms, char* out, size_t room) {
  if (ms <= 0 || ms >= kHour) {
    std::snprintf(out, room, "%s", kNoLapTime);
    return;
  }
  const TimeParts p = Split(ms);
  if (p.m != 0)
    std::snprintf(out, room, formats[1], p.m, p.s, p.ms);
  else
    std::snprintf(out, room, formats[4], p.s, p.ms);
}

constexpr float kSheetColumns[2] = {0.2f, 0.55f};  // left edges of the two players' columns

}  // namespace

// The two players' head lines (texts 61 and 63 with the slots' driver and team names); returns
// the y of the next line.
static float SheetHeads(INFOPANELRENDER& p, const OSDPartyTables& t, float h) {
  float y = kTableTop;
  p.DrawRowBand(0.2f, y);
  p.Text(61, 2, ipc::kYellow, 0.2f, y, 2);
  for (int j = 0; j < 2; ++j) p.Print(2, ipc::kWhite, kSheetColumns[j] + 1.5f * h, y, 0, p.DriverName(t.mHumanCars[j]));
  y += 1.2f * h;
  p.DrawRowBand(0.2f, y);
  p.Text(63, 2, ipc::kYellow, 0.2f, y, 2);
  for (int j = 0; j < 2; ++j) p.Print(2, ipc::kWhite, kSheetColumns[j] + 1.5f * h, y, 0, p.TeamName(t.mHumanCars[j]));
  return y + 1.2f * h;
}

void INFOPANELRENDER::DrawAdvantageResultPage(const OSDPartyTables& t) {
  const char* const* formats = Language() == kLanguageFrench ? kFrenchTimeFormats : kTimeFormats;
  const float h = LineHeight(2) / H();
  float y = SheetHeads(*this, t, h);
  DrawRowBand(0.2f, y);
  Text(261, 2, ipc::kYellow, 0.2f, y, 2);
  for (int j = 0; j < 2; ++j) {
    char score[16];
    std::snprintf(score, sizeof score, "%d", t.mScores[j]);
    Print(2, ipc::kWhite, kSheetColumns[j] + 1.5f * h, y, 0, score);
  }
  y += 1.2f * h;
  Text(102, 2, ipc::kYellow, kSheetColumns[0] + 1.5f * h, y, 0);
  y += 1.2f * h;
  // mAdvantageRound counts from 0, so 2 means three rows. The clamp keeps at least one row and no
  // more than the mode's rounds.
  const int32_t rounds = std::clamp(t.mAdvantageRound + 1, 1, kOSDAdvantageRounds);
  constexpr int32_t kPerPage = 5;  // the advantage mode's rounds
  // Two turns of 5 / 3 clock units: the first uncovers a round every sixth of a unit, the second
  // starts at row 5, past the end, and so holds all of them.
  const Reveal r = RevealRows(Clock(), rounds, kPerPage, kPerPage * 2.0f / 3.0f, 2.0f);
  for (int32_t i = r.first; i < r.last; ++i, y += 1.2f * h) {
    DrawRowBand(0.2f, y);
    SetTextParamNumber(1, i + 1);
    Text(262, 2, ipc::kYellow, 0.2f, y, 2);
    for (int j = 0; j < 2; ++j) {
      char text[32];
      SheetTime(formats, t.mAdvantageTimes[j][i], text, sizeof text);
      Print(2, ipc::kWhite, kSheetColumns[j] + 1.5f * h, y, 0, text);
    }
  }
}

void INFOPANELRENDER::DrawTagTeamResultPage(const OSDPartyTables& t) {
  const char* const* formats = Language() == kLanguageFrench ? kFrenchTimeFormats : kTimeFormats;
  const float h = LineHeight(2) / H();
  float y = SheetHeads(*this, t, h);
  DrawRowBand(0.2f, y);
  for (float x : kSheetColumns) Text(69, 2, ipc::kYellow, x + 1.5f * h, y, 0);
  y += 1.2f * h;
  const int32_t legs = std::clamp(std::max(t.mTagLegs[0], t.mTagLegs[1]), 0, kOSDTagTeamLegs);
  const int32_t rows = legs + 1;  // the legs and the totals
  // The totals are the last row, so they are uncovered last. Three legs make four rows and a cycle
  // of 4 clock units, of which the first third builds the table.
  const Reveal r = RevealRows(Clock(), rows, rows, static_cast<float>(rows), 3.0f);
  const int32_t players =
      std::clamp(gInfoPanelLinks.mPlayerCount ? gInfoPanelLinks.mPlayerCount() : OSDSettingU8("PlayerCount", 0), 0, 2);
  for (int32_t i = r.first; i < r.last; ++i) {
    const bool totals = i == legs;
    if (totals) y += 1.2f * h;
    DrawRowBand(0.2f, y);
    if (totals) {
      Text(84, 2, ipc::kYellow, 0.2f, y, 2);
    } else {
      SetTextParamNumber(4, i + 1);
      Text(318, 2, ipc::kYellow, 0.2f, y, 2);
    }
    for (int32_t j = 0; j < players; ++j) {
      char text[32] = "";
      if (!totals) {
        // The longer of the two leg counts sets the table's length, so the other player's cells
        // stay blank after his last leg.
        if (i < t.mTagLegs[j])
          SheetTime(formats, t.mTagLegTimes[j][std::min(i, kOSDTagTeamLegs - 1)], text, sizeof text);
      } else {
        const int32_t car = t.mHumanCars[j];
        const bool dq = Disqualified(car);
        // The label is the default, replaced by the total only when mResultSwitch is set, the car
        // isn't disqualified, has covered the race laps and has a total between 0 and an hour.
        // Testing the range here keeps the label where SheetTime would print its placeholder.
        std::snprintf(text, sizeof text, "%s", dq ? DisqualifiedLabel() : NotClassifiedLabel());
        const int32_t total = t.mTagTotals[j];
        if (t.mResultSwitch != 0 && !dq && t.mCarLaps[j] >= t.mRaceLaps && total > 0 && total < kHour)
          SheetTime(formats, total, text, sizeof text);
      }
      if (text[0]) Print(2, ipc::kWhite, kSheetColumns[j] + 1.5f * h, y, 0, text);
    }
    y += 1.2f * h;
  }
}

void INFOPANELRENDER::DrawLastManStandingResultPage(const OSDPartyTables& t) {
  const float h = LineHeight(2) / H();
  Text(61, 2, ipc::kYellow, 0.2f + 1.5f * h, kTableTop, 0);
  Text(85, 2, ipc::kYellow, 0.55f, kTableTop, 0);
  Text(87, 2, ipc::kYellow, 0.8f, kTableTop, 2);
  const int32_t n = std::clamp(t.mStartingPlayers, 0, kRows);
  if (n <= 0) return;
  const Reveal r = RevealRows(Clock(), n, n, static_cast<float>(n), 3.0f);
  const auto results = PanelBody<PanelResultsRecord>();
  const PanelClassificationRow* classification = results.mClassification;
  float y = kTableTop + 1.2f * h;
  for (int32_t i = r.first; i < r.last; ++i, y += 1.2f * h) {
    const int32_t car = classification[i].mCar;
    DrawPositionCell(0.2f, y, i + 1);
    DrawRowBand(0.2f, y);
    Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, DriverName(car));
    Print(2, ipc::kWhite, 0.55f, y, 0, Nationality(car));
    char text[16];
    // Stays in place until mLastStanding is set, and afterwards, below the first row, for a car
    // that maps to no player.
    std::snprintf(text, sizeof text, "%s", NotClassifiedLabel());
    if (t.mLastStanding) {
      const int32_t player = car >= 0 && car < kCarCount ? t.mPlayerIndexOfCar[car] : -1;
      if (i == 0)
        std::snprintf(text, sizeof text, "-");
      else if (player >= 0 && player < kPlayerCount)
        std::snprintf(text, sizeof text, "%d", t.mEliminationLap[player]);
    }
    Print(2, ipc::kWhite, 0.8f, y, 2, text);
  }
}

// Chooses the sheet by gameplay mode; a missing query counts as mode 0 and gets the full
// classification. The classification and onslaught pages draw their own footer, so only the quick
// race branch adds one.
void INFOPANELRENDER::DrawQuickRaceResult() {
  const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
  if (mode == kGameplayModeQuickRace) {
    DrawHeader(180, 80);
    DrawResultTable();
    DrawFooter(71, ConfirmIcon());
  } else if (mode == kGameplayModeOnslaught) {
    DrawOnslaughtResultPage();
  } else {
    DrawHeader(83, 80);
    DrawClassificationPage();
  }
}

// Outcome 0 shows the result table, 1 and 2 show text 407 or 408 in a band, and any other value
// leaves only the header and footer.
void INFOPANELRENDER::DrawOnslaughtResultPage() {
  const int32_t outcome = PanelBody<PanelResultsRecord>().mOnslaughtOutcome;
  if (outcome == 0) {
    DrawHeader(398, 409);
    DrawResultTable();
  } else {
    DrawHeader(398, 399);
    if (outcome == 1 || outcome == 2) {
      const int32_t id = outcome == 1 ? 407 : 408;
      // The zeros matter when there is no string to measure: the band then has no height.
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      if (const uint16_t* text = gpCurrentLocaleText ? GetLocaleString(id) : nullptr)
        FONT::GetWideTextBlockExtent(&mFonts[2], text, &x0, &y0, &x1, &y1);
      DrawBand(0.10625f, 0.32f, 0.9f, 0.32f + y1 / 1024.0f, ipc::kTranslucentBlack, 0);
      Text(id, 2, ipc::kWhite, 0.10625f, 0.32f, 0);
    }
  }
  DrawFooter(71, ConfirmIcon());
}
