// The info panel with a recorder: page dispatch (the types that hide the panel, the empty pages
// that still count as shown, type 2 by game type), the finish slots, the time formats of the
// result pages in both columns, the result texts, the 107 % line, the standings pages, the
// message box prompts and the card scan that stops at the array's end.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/data_log.h"
#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"
#include "render/engine/gs_setup.h"
#include "render/osd/info_panel.h"
#include "render/osd/menu_renderer.h"
#include "render/osd/osd_managers.h"
#include "render/osd/osd_queries.h"
#include "tests/render/osd/osd_fixture.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace {

using osdtest::OsdFixture;

class InfoPanel : public OsdFixture {
 public:
  void SetUp() override {
    OsdFixture::SetUp();
    gpDataLog->Reset();
    gpDataLog->Register("Language", &mLanguage, DataLogType::UInt8);
    gpDataLog->Register("GameType", &mGameType, DataLogType::UInt8);
    gOSDQueries = {};
    gInfoPanelLinks = {};
    mScreen[0] = gScreenSpaceWidth;
    mScreen[1] = gScreenSpaceHeight;
    gScreenSpaceWidth = 512;
    gScreenSpaceHeight = 512;
    std::vector<std::string> wording(420, "");
    for (int id : {73, 74, 75, 76, 79, 80, 82, 83, 86, 320})
      wording[static_cast<size_t>(id)] = "T" + std::to_string(id);
    wording[321] = "+{5} LAPS";
    UseTable(wording);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(FONT::Load(&mPanel.mFonts[i], "box.sfn", 0, kOSDLayer + 1), 1);
    mPanel.Reinit();
    WriteFile("gfx/fonts/plain.ssh", mkdisc::WriteShape({mkdisc::MakeImage32(8, 8, mkdisc::Bytes(8 * 8 * 4, 0xFF))}));
    EngineTextureManager::SetFolder("gfx/fonts/");
    mPanel.mpPlain = EngineTextureManager::Load("plain", 0x1C0000);
    ASSERT_NE(mPanel.mpPlain, nullptr);
    mPanel.mBoxMaterial = EngineMaterialManager::Create(mPanel.mpPlain, 60, 0);
    for (int car = 0; car < kCarCount; ++car) {
      InfoPanelLineupEntry& e = mLineup[car];
      e = {};
      std::snprintf(e.mSurname, sizeof e.mSurname, "D%d", car);
      std::snprintf(e.mTeamName, sizeof e.mTeamName, "TEAM%d", car / 2);
      std::snprintf(e.mNationality, sizeof e.mNationality, "%s", car == 1 ? "GER" : "ITA");
    }
    mPanel.mLineupHandler.mpLineup = mLineup;
    gpBridgeMain->mpInfoPanel->Init();
  }
  void TearDown() override {
    gScreenSpaceWidth = mScreen[0];
    gScreenSpaceHeight = mScreen[1];
    InfoPanelPageShown = 0;
    InfoPanelSingleView = 0;
    InGameMenuShown = 0;
    PauseMenuShown = 0;
    gOSDQueries = {};
    gpBridgeMain->mpInfoPanel->Clean();
    for (FONT& f : mPanel.mFonts) FONT::Destroy(&f, 0);
    OsdFixture::TearDown();
  }
  // Changes the record's body as the panel type's typed view.
  template <typename Body, typename Edit>
  void EditBody(Edit edit) {
    Body body = ReadPanelBody<Body>(mRecord);
    edit(body);
    WritePanelBody(mRecord, body);
  }
  void SetClock(float t) { mRecord.mClock = t; }
  // Sends the record through the bridge and draws one frame.
  void Draw() {
    gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &mRecord);
    mRecorder.Clear();
    mPanel.Draw();
  }
  void Classify(int row, int32_t car, int32_t time, int32_t laps, int32_t classified) {
    EditBody<PanelResultsRecord>([&](PanelResultsRecord& b) {
      b.mClassification[row] = {car, time, laps, classified};
      b.mOrder[row].mCar = car;
    });
  }
  std::string Result(int row) {
    char text[32];
    int32_t down = 0;
    mPanel.mCurrent = mRecord;
    mPanel.ResultText(row, kCarCount, true, text, sizeof text, &down);
    return down > 0 ? "down " + std::to_string(down) : text;
  }
  uint8_t mLanguage = 0, mGameType = 1;
  InfoPanelLineupEntry mLineup[kCarCount];
  InfoPanelData mRecord = {};
  INFOPANELRENDER mPanel;
  int32_t mScreen[2] = {};
};

TEST_F(InfoPanel, DispatchHidesOrShowsByType) {
  struct Case {
    int32_t type;
    int32_t shown;
    bool draws;
  };
  const Case cases[] = {{0, 0, false},  {28, 0, false}, {30, 0, false}, {34, 0, false}, {-3, 0, false},
                        {26, 1, false}, {27, 1, false}, {1, 1, true},   {14, 1, true},  {10, 1, true}};
  for (const Case& c : cases) {
    mRecord = {};
    mRecord.mType = c.type;
    Draw();
    EXPECT_EQ(InfoPanelPageShown, c.shown) << "type " << c.type;
    EXPECT_EQ(InfoPanelSingleView, c.shown) << "a shown page makes the split screen one view";
    // The one empty quad of every Draw is not a page.
    EXPECT_EQ(mRecorder.mShapes.size() > 1 || !mRecorder.mTexts.empty(), c.draws) << "type " << c.type;
  }
}

TEST_F(InfoPanel, TypeTwoWithGameTypeZeroDrawsNothingButCountsAsShown) {
  mGameType = 0;
  mRecord.mType = kIpTitleOrLetterbox;
  Draw();
  EXPECT_EQ(InfoPanelPageShown, 1);
  EXPECT_TRUE(mRecorder.mTexts.empty());
  gOSDQueries.mGameplayMode = [] { return 16; };
  Draw();
  EXPECT_GT(mRecorder.mShapes.size(), 1u) << "team duel shows the letterbox";
}

TEST_F(InfoPanel, DisplayOffDrawsOnlyTheEmptyQuadAndKeepsTheRecord) {
  mRecord.mType = kIpMessageBox;
  Draw();
  gOSDQueries.mDisplayOff = [] { return 1; };
  mRecord.mType = kIpClassificationPage;
  Draw();
  EXPECT_TRUE(mRecorder.mTexts.empty());
  EXPECT_LE(mRecorder.mShapes.size(), 1u);
  EXPECT_EQ(mPanel.mCurrent.mType, kIpMessageBox);
}

TEST_F(InfoPanel, FinishSlotsFillAndReinitClearsThem) {
  int32_t record[2] = {21, 7};
  mPanel.mFinishHandler.Handle(record);
  EXPECT_EQ(mPanel.mFinishHandler.mSlots[21], 7);
  mPanel.Reinit();
  for (int32_t s : mPanel.mFinishHandler.mSlots) EXPECT_EQ(s, -1);
  EXPECT_EQ(mPanel.mHighlight.mValue, 4);
}

TEST_F(InfoPanel, TimesFollowTheLanguageColumn) {
  struct Case {
    uint8_t language;
    int32_t leader, second;
    const char* leaderText;
    const char* gapText;
  };
  const Case cases[] = {
      {0, 3600000, 3600999, "1:00:00.000", "+0.999"},
      {0, 3599999, 3660999, "59:59.999", "+1:01.000"},
      {2, 83456, 84456, "1'23\"456", "+1\"000"},
      {2, 3600000, 3661000, "1h00'00\"000", "+1'01\"000"},
  };
  for (const Case& c : cases) {
    mLanguage = c.language;
    mRecord = {};
    Classify(0, 0, c.leader, 10, 1);
    Classify(1, 1, c.second, 10, 1);
    EXPECT_EQ(Result(0), c.leaderText);
    EXPECT_EQ(Result(1), c.gapText);
  }
}

TEST_F(InfoPanel, ResultTextsForLapsDownAndRetirements) {
  gInfoPanelLinks.mDisqualified = [](int32_t car) { return car == 3 ? 1 : 0; };
  Classify(0, 0, 90000, 10, 1);
  Classify(1, 1, 95000, 9, 1);
  Classify(2, 2, 99000, 7, 1);
  Classify(3, 3, 91000, 10, 1);
  Classify(4, 4, 0, 4, 0);
  EXPECT_EQ(Result(1), "down 1");
  EXPECT_EQ(Result(2), "down 3");
  EXPECT_EQ(Result(3), "DQ");
  EXPECT_EQ(Result(4), "DNF");
  mLanguage = 2;
  EXPECT_EQ(Result(3), "NC");
  EXPECT_EQ(Result(4), "NC");
  mLanguage = 3;
  EXPECT_EQ(Result(4), "AUSGESCH");
  // With three human players a car on the leader's lap that has not finished is not classified.
  mLanguage = 0;
  gInfoPanelLinks.mPlayerCount = [] { return 3; };
  Classify(1, 1, 95000, 10, 1);
  EXPECT_EQ(Result(1), "DNF");
  int32_t finished[2] = {1, 2};
  mPanel.mFinishHandler.Handle(finished);
  EXPECT_EQ(Result(1), "+5.000");
}

TEST_F(InfoPanel, TheQualifyingLineFallsAtOneHundredAndSevenPercent) {
  struct Case {
    int32_t pole, time;
    bool line;
  };
  // Pole 100000 ms: the cut-off is 107000.
  const Case cases[] = {{100000, 107000, false}, {100000, 107001, true}, {100000, 0, true}, {0, 0, false}};
  for (const Case& c : cases) {
    mRecord = {};
    mRecord.mType = kIpQualifying;
    EditBody<PanelOrderRecord>([&](PanelOrderRecord& b) {
      b.mOrder[0] = {0, static_cast<uint32_t>(c.pole), 0};
      b.mOrder[1] = {1, static_cast<uint32_t>(c.time), 0};
      for (int i = 2; i < kCarCount; ++i) b.mOrder[i] = {i, static_cast<uint32_t>(c.pole == 0 ? 0 : c.pole + i), 0};
    });
    SetClock(1.5f);  // the first page, every row revealed
    Draw();
    EXPECT_EQ(mRecorder.Find("T82") != nullptr, c.line) << c.pole << " / " << c.time << ": " << mRecorder.All();
  }
}

TEST_F(InfoPanel, StandingsOfSevenTakeTwoPages) {
  mRecord.mType = kIpDriversStandings;
  EditBody<PanelStandingsRecord>([](PanelStandingsRecord& b) {
    for (int i = 0; i < kCarCount; ++i) b.mEntries[i] = {i < 7 ? i : -1, 70 - i};
  });
  // Two pages over a span of 4: the first half of each page reveals its rows.
  SetClock(1.9f);
  Draw();
  EXPECT_NE(mRecorder.Find("D5"), nullptr);
  EXPECT_EQ(mRecorder.Find("D6"), nullptr);
  SetClock(2.9f);
  Draw();
  EXPECT_NE(mRecorder.Find("D6"), nullptr);
  EXPECT_EQ(mRecorder.Find("D0"), nullptr);
  // An empty table draws its heading alone.
  EditBody<PanelStandingsRecord>([](PanelStandingsRecord& b) {
    for (int i = 0; i < kCarCount; ++i) b.mEntries[i].mEntry = -1;
  });
  Draw();
  EXPECT_EQ(mRecorder.Find("D0"), nullptr);
}

TEST_F(InfoPanel, MessageBoxPromptsByVariant) {
  struct Case {
    int32_t variant;
    const char* first;
    const char* second;
  };
  const Case cases[] = {{0, "T73", nullptr}, {1, "T73", "T74"}, {2, "T75", "T76"}, {3, nullptr, nullptr}};
  for (const Case& c : cases) {
    mRecord = {};
    mRecord.mType = kIpMessageBox;
    mRecord.mMode = c.variant;
    Draw();
    for (const char* t : {"T73", "T74", "T75", "T76"}) {
      const bool expected = (c.first && std::string(c.first) == t) || (c.second && std::string(c.second) == t);
      EXPECT_EQ(mRecorder.Find(t) != nullptr, expected) << "variant " << c.variant << " " << t;
    }
  }
}

TEST_F(InfoPanel, CardAwardsShowAtMostFourAndStopAtTheArraysEnd) {
  auto* flags = static_cast<int32_t*>(ee::ArenaAlloc(216 * sizeof(int32_t), 16));
  for (int i = 0; i < 216; ++i) flags[i] = i % 20 == 0 ? 1 : 0;
  std::vector<std::string> wording(420, "");
  for (int id = 2; id < 8; ++id) wording[static_cast<size_t>(id)] = "K" + std::to_string(id);
  UseTable(wording);
  mRecord.mType = kIpCardAwards;
  EditBody<PanelCardListRecord>([&](PanelCardListRecord& b) {
    b.mFlags = Addr32<int32_t>(flags).mValue;
    b.mFlagCount = 5;
  });
  Draw();
  int kinds = 0;
  for (const osdtest::DrawnText& t : mRecorder.mTexts) kinds += t.text[0] == 'K';
  EXPECT_EQ(kinds, 4);
  // A count above the set flags draws every set one (11) and reads nothing past the array.
  EditBody<PanelCardListRecord>([](PanelCardListRecord& b) { b.mFlagCount = 0xFFFF; });
  mRecord.mType = kIpUnlocks;
  Draw();
  EXPECT_EQ(InfoPanelPageShown, 1);
  ee::ArenaFree(flags);
}

// The three challenge pages from the body the challenge sends: the title and subtitle by the
// challenge and its level, the target rows by the display clock, the verdict by the outcome.
TEST_F(InfoPanel, TheChallengePagesShowTheChallengesTitleTargetsAndVerdict) {
  std::vector<std::string> wording(420, "");
  for (int id : {36, 37, 54, 59, 296, 297, 300, 303, 306, 307, 308})
    wording[static_cast<size_t>(id)] = "W" + std::to_string(id);
  UseTable(wording);
  PanelChallengeRecord body{};
  body.mChallenge = 5;
  body.mLevel = 1;
  body.mTargets[0] = 83456;
  body.mTargets[1] = 90000;
  body.mTargets[2] = 95000;
  WritePanelBody(mRecord, body);
  for (const int32_t type : {kIpChallengeTitle, kIpChallengeResult, kIpChallengeSummary}) {
    SCOPED_TRACE(type);
    mRecord.mType = type;
    SetClock(0.9f);  // every target row revealed
    Draw();
    EXPECT_NE(mRecorder.Find("W54"), nullptr) << "the title of challenge 5: " << mRecorder.All();
    EXPECT_NE(mRecorder.Find("W37"), nullptr) << "the second level's subtitle";
    EXPECT_EQ(mRecorder.Find("W59"), nullptr) << "challenge 0's title";
    const bool targets = type == kIpChallengeResult;
    for (const char* time : {"1:23.456", "1:30.000", "1:35.000", "1:35.000+"})
      EXPECT_EQ(mRecorder.Find(time) != nullptr, targets) << time;
  }
  // The result: gold and the time when completed; the failure's caption when not.
  body.mOutcome = 1;
  body.mResultCode = 3;
  body.mTime = 84000;
  WritePanelBody(mRecord, body);
  Draw();
  for (const char* text : {"W296", "W300", "W306", "1:24.000", "W297"})
    EXPECT_NE(mRecorder.Find(text), nullptr) << text;
  EXPECT_EQ(mRecorder.Find("W303"), nullptr);
  body.mOutcome = 0;
  body.mResultCode = 1;  // overshot
  WritePanelBody(mRecord, body);
  Draw();
  for (const char* text : {"W303", "W307", "W308"}) EXPECT_NE(mRecorder.Find(text), nullptr) << text;
  EXPECT_EQ(mRecorder.Find("W300"), nullptr);
}

}  // namespace

namespace {

// A race classification page as drawn: the header, the headings, three classified rows and one
// retirement under its caption, every text at its pixel.
TEST_F(InfoPanel, TheClassificationPageDrawsItsRowsWhereTheLayoutPutsThem) {
  mRecord.mType = kIpClassificationPage;
  Classify(0, 4, 83456, 10, 1);
  Classify(1, 1, 84456, 10, 1);
  Classify(2, 7, 99000, 9, 1);
  Classify(3, 9, 0, 3, 0);
  for (int row = 4; row < kCarCount; ++row) Classify(row, row + 2, 0, 0, 0);
  SetClock(1.5f);  // the first page, all six rows revealed
  Draw();
  std::string drawn;
  for (const osdtest::DrawnText& t : mRecorder.mTexts) {
    if (t.text.empty()) continue;
    char line[96];
    std::snprintf(line, sizeof line, "%s@%d,%d ", t.text.c_str(), static_cast<int>(t.x), static_cast<int>(t.y));
    drawn += line;
  }
  // Line height 12 of 512: the header's title one line above its rule at 0.1 + 44 px and the
  // subtitle 4 px below it; rows 14.4 px apart from 0.31 + 1.2 lines (173.1), position cells from
  // x 0.2 W, names 18 px right of it, results right-aligned on 0.8 W (409), the retirement
  // caption on a line of its own. Headings without wording in this table draw nothing.
  EXPECT_EQ(drawn.substr(0, drawn.find(" D10@")),
            "T83@153,83 T80@153,99 "
            "1@104,173 D4@120,173 ITA@281,173 1:23.456@345,173 "
            "2@104,187 D1@120,187 GER@281,187 +1.000@361,187 "
            "3@104,201 D7@120,201 ITA@281,201 T320@377,201 "
            "T86@244,216 D9@120,230 ITA@281,230 DNF@385,230 D6@120,245 ITA@281,245 DNF@385,245 D7@120,259 ITA@281,259 "
            "DNF@385,259 ");
}

}  // namespace

namespace {

InfoPanelPitStop gStop;

// The speed page warns only while speed B is below speed A; other sessions than practice and
// warm-up only; page 5 keeps the blinking bar away and page 13 shows it without the header.
TEST_F(InfoPanel, PitGuidanceWarnsBelowTheTargetSpeed) {
  std::vector<std::string> wording(420, "");
  for (int id : {248, 322, 331}) wording[static_cast<size_t>(id)] = "G" + std::to_string(id);
  UseTable(wording);
  static int32_t session;  // outlives the test: the settings keep its address until the next reset
  session = 5;
  gpDataLog->Register("SessionType", &session, DataLogType::Int32);
  gInfoPanelLinks.mPitStop = [](InfoPanelPitStop* out) {
    *out = gStop;
    return true;
  };
  gStop = {};
  gStop.mActive = 1;
  gStop.mSpeedA = 20.0f;
  mRecord.mType = kIpPitGuidance;
  mRecord.mMode = 2;
  struct Case {
    float speedB;
    int32_t session;
    bool warning;
    bool header;
  };
  const Case cases[] = {
      {10.0f, 5, true, true}, {20.0f, 5, false, true}, {10.0f, 2, false, false}, {10.0f, 4, false, false}};
  for (const Case& c : cases) {
    gStop.mSpeedB = c.speedB;
    session = c.session;
    Draw();
    EXPECT_EQ(mRecorder.Find("G322", 0x80000080) != nullptr || mRecorder.Find("G322", 0x80000040) != nullptr, c.warning)
        << c.speedB << " in session " << c.session << ": " << mRecorder.All();
    EXPECT_EQ(mRecorder.Find("G331") != nullptr, c.header) << "session " << c.session;
  }
  session = 5;
  gInfoPanelLinks.mPromptBar = [] { return 1; };
  for (int32_t page : {5, 13}) {
    mRecord.mMode = page;
    Draw();
    EXPECT_EQ(mRecorder.Find("G248") != nullptr, page == 13) << "page " << page;
    EXPECT_EQ(mRecorder.Find("G331") != nullptr, page != 13) << "page " << page;
  }
  mRecord.mMode = 9;
  Draw();
  EXPECT_NE(mRecorder.Find("G248"), nullptr) << "the blinking bar over the shoulder page";
}

}  // namespace

namespace {

// The party modes' tables: two players in cars 4 and 7 (and a third in car 9 for last man
// standing).
OSDPartyTables gParty;

}  // namespace

// Type 15 in the advantage, last-man-standing and tag-team modes shows that mode's sheet; without
// the modes' tables it falls back to the race result table.
TEST_F(InfoPanel, PartyModeResultSheetsShowTheirModesTables) {
  mRecord.mType = kIpRaceResult;
  Classify(0, 9, 90000, 1, 1);
  Classify(1, 4, 91000, 1, 1);
  Classify(2, 7, 92000, 1, 1);
  gParty = {};
  gParty.mHumanCars[0] = 4;
  gParty.mHumanCars[1] = 7;
  gParty.mHumanCars[2] = 9;
  static int32_t mode = 0;
  gOSDQueries.mGameplayMode = [] { return mode; };
  gInfoPanelLinks.mPlayerCount = [] { return 2; };

  // No tables: the race result table under the mode's header.
  mode = 3;
  SetClock(0.9f);
  Draw();
  EXPECT_NE(mRecorder.Find("D9"), nullptr);
  EXPECT_EQ(mRecorder.Find("TEAM2"), nullptr);
  gOSDQueries.mPartyTables = [](OSDPartyTables* out) {
    *out = gParty;
    return true;
  };

  // Advantage: names, teams, scores and each round's times (none, an hour or more: the placeholder).
  gParty.mScores[0] = 2;
  gParty.mScores[1] = 1;
  gParty.mAdvantageRound = 1;
  gParty.mAdvantageTimes[0][0] = 83456;
  gParty.mAdvantageTimes[1][0] = 0;
  gParty.mAdvantageTimes[0][1] = 61000;
  gParty.mAdvantageTimes[1][1] = 59999;
  SetClock(1.6f);
  Draw();
  for (const char* text : {"D4", "D7", "TEAM2", "TEAM3", "2", "1", "1:23.456", "--.--.---", "1:01.000", "59.999"})
    EXPECT_NE(mRecorder.Find(text), nullptr) << text;

  // Tag team: two legs and one; the first team finished (its total), the second did not.
  mode = 5;
  gParty.mTagLegs[0] = 2;
  gParty.mTagLegs[1] = 1;
  gParty.mTagLegTimes[0][0] = 70000;
  gParty.mTagLegTimes[0][1] = 71000;
  gParty.mTagLegTimes[1][0] = 72500;
  gParty.mTagTotals[0] = 141000;
  gParty.mTagTotals[1] = 72500;
  gParty.mResultSwitch = 1;
  gParty.mRaceLaps = 2;
  gParty.mCarLaps[0] = 2;
  gParty.mCarLaps[1] = 1;
  SetClock(0.45f);  // two of the three rows revealed
  Draw();
  EXPECT_NE(mRecorder.Find("1:10.000"), nullptr);
  EXPECT_NE(mRecorder.Find("1:11.000"), nullptr);
  EXPECT_EQ(mRecorder.Find("2:21.000"), nullptr);
  SetClock(0.9f);
  Draw();
  EXPECT_NE(mRecorder.Find("2:21.000"), nullptr);
  EXPECT_NE(mRecorder.Find("DNF"), nullptr) << "the unfinished team keeps its label";
  gParty.mResultSwitch = 0;
  Draw();
  EXPECT_EQ(mRecorder.Find("2:21.000"), nullptr) << "no totals before the result switch";

  // Last man standing: the winner's dash and the others' laps of elimination.
  mode = 4;
  gParty.mStartingPlayers = 3;
  gParty.mLastStanding = 0;
  for (int32_t& p : gParty.mPlayerIndexOfCar) p = -1;
  gParty.mPlayerIndexOfCar[9] = 2;
  gParty.mPlayerIndexOfCar[4] = 0;
  gParty.mPlayerIndexOfCar[7] = 1;
  gParty.mEliminationLap[0] = 3;
  gParty.mEliminationLap[1] = 1;
  Draw();
  EXPECT_NE(mRecorder.Find("DNF"), nullptr) << "before the last one stands";
  gParty.mLastStanding = 1;
  Draw();
  for (const char* text : {"D9", "D4", "D7", "-", "3", "1"}) EXPECT_NE(mRecorder.Find(text), nullptr) << text;
  EXPECT_EQ(mRecorder.Find("DNF"), nullptr);
  mode = 0;
}
