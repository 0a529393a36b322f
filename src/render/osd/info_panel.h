// INFOPANELRENDER: the full-screen and boxed pages shown between and around driving (title cards,
// message boxes, grid and qualifying lists, classifications, standings, lap sheets, challenge
// results, card awards, pit-stop guidance, the replay strip and the prompt bars). A sender
// re-sends its InfoPanelData every game tick for as long as the page stays; every Draw copies the
// bridge's newest record and calls the page function of its type. While a page is drawn
// InfoPanelPageShown is set and the other overlays stay hidden.
//
// A render module: one global instance; Init at race start, Reinit at each session restart,
// Draw once per player view. Stateless between frames except for the record copies, the line-up
// pointer, the finish slots and the replay-control items. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "render/engine/font.h"
#include "render/engine/render_root.h"

struct EngineTexture;

// The page types.
enum InfoPanelType : int32_t {
  kIpNone = 0,
  kIpMessageBox = 1,
  kIpTitleOrLetterbox = 2,
  kIpDemoBar = 3,
  kIpContinueBar = 4,
  kIpQualifying = 5,
  kIpGrid = 6,
  kIpGrid2 = 7,
  kIpTitleCard = 8,
  kIpTitleCard2 = 9,
  kIpLetterbox = 10,
  kIpLetterbox2 = 11,
  kIpLetterbox3 = 12,
  kIpDriverLaps = 13,
  kIpClassificationPage = 14,
  kIpRaceResult = 15,
  kIpDriversStandings = 16,
  kIpConstructorsStandings = 17,
  kIpReplayControls = 18,
  kIpLapComparison = 19,
  kIpPromptBar = 20,
  kIpBlinkPrompt = 21,
  kIpQualifyingRemaining = 22,
  kIpQuickRaceResult = 23,
  kIpChallengeResult = 24,
  kIpChallengeSummary = 25,
  kIpEmpty = 26,
  kIpEmpty2 = 27,
  kIpHidden = 28,
  kIpPitGuidance = 29,
  kIpHidden2 = 30,
  kIpChallengeTitle = 31,
  kIpCardAwards = 32,
  kIpUnlocks = 33,
};

// One line-up entry as DRIVER_LINEUP publishes it (108 bytes a car, in car order).
struct InfoPanelLineupEntry {
  int32_t mDriverNumber;
  int32_t mTeam;
  char mCarCode[8];
  char mSurname[32];
  char mNationality[8];
  int32_t mReferenceTime;
  int32_t mSeat;
  char mTeamName[32];
  int32_t mGarage;
  int32_t mPitBox;
  int32_t mTeamGroup;
};
static_assert(sizeof(InfoPanelLineupEntry) == 108);
static_assert(offsetof(InfoPanelLineupEntry, mSurname) == 16);
static_assert(offsetof(InfoPanelLineupEntry, mNationality) == 48);
static_assert(offsetof(InfoPanelLineupEntry, mTeamName) == 64);

// What the pages read of the modules above the display, filled where the program wires its
// modules; an empty entry answers the neutral value beside it.
struct InfoPanelLinks {
  int32_t (*mChallengeReplay)() = nullptr;          // ChallengeReplayFlag [0]
  int32_t (*mChallengeClock)() = nullptr;           // ms [0]
  int32_t (*mSessionTitleSwitch)() = nullptr;       // [1]
  int32_t (*mPromptBar)() = nullptr;                // PromptBarFlag [0]
  int32_t (*mDisqualified)(int32_t car) = nullptr;  // [0]
  int32_t (*mPlayerCount)() = nullptr;              // the human players [PlayerCount]
  int32_t (*mSessionRemaining)() = nullptr;         // ms [0]
  int32_t (*mPitsOnLeft)() = nullptr;               // [0]
  int32_t (*mWheelOnPlayer1)() = nullptr;           // [0]
  int32_t (*mOldReplayControls)() = nullptr;        // [0]
  int32_t (*mBreakerReplayPlaying)() = nullptr;     // a game-breaker replay plays [0]
  int32_t (*mHasBreakaway)() = nullptr;             // [0]
  float (*mBreakerReplayEnded)() = nullptr;         // render time its last replay ended [-1: never]
  void (*mRequestFadeReset)() = nullptr;            // raises the fade's reset request [nothing]
  // The interactive pit stop: active flag, speeds A and B (m/s), per speed page the progress and
  // 100 samples, the five phase results and times (ms), the total (ms).
  bool (*mPitStop)(struct InfoPanelPitStop* out) = nullptr;
  QZ_LINK_ENTRIES(mChallengeReplay, mChallengeClock, mSessionTitleSwitch, mPromptBar, mDisqualified, mPlayerCount,
                  mSessionRemaining, mPitsOnLeft, mWheelOnPlayer1, mOldReplayControls, mBreakerReplayPlaying,
                  mHasBreakaway, mBreakerReplayEnded, mRequestFadeReset, mPitStop)
};
struct InfoPanelPitStop {
  int32_t mActive;
  float mSpeedA, mSpeedB;
  float mProgress[2];
  float mSamples[2][100];
  int32_t mPhaseResult[5];
  float mPhaseTime[5];
  int32_t mTotal;
};
extern InfoPanelLinks gInfoPanelLinks;

class INFOPANELRENDER;

class InfoPanelRenderLineupDetailsHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mpLineup = static_cast<const InfoPanelLineupEntry*>(record); }
  const InfoPanelLineupEntry* mpLineup = nullptr;
};
class CCARFINISHEDHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mSlots[kCarCount] = {};
};
class CReplayStateHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mValue = 4;
};

enum InfoPanelIcon : int32_t {
  kIconTriangle,
  kIconSquare,
  kIconCircle,
  kIconCross,
  kIconR1,
  kIconR2,
  kIconL1,
  kIconL2,
  kIconLogo,
  kIconCount
};
constexpr int kCardTextureCount = 10;

// Colours of the pages (red in the low byte, 0x80 full).
namespace ipc {
constexpr uint32_t kWhite = 0x80808080, kYellow = 0x80008080, kPaleYellow = 0x80408080, kCyan = 0x80808000,
                   kGrey = 0x80404040, kRed = 0x80000080, kDarkRed = 0x80000040, kBlack = 0x80000000,
                   kTranslucentBlack = 0x40000000, kShade = 0x40101010, kTextShadow = 0x50000000;
}

class INFOPANELRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "INFOPANELRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  INFOPANELRENDER();
  ~INFOPANELRENDER();
  void Init();
  void Reinit() override;
  void Clean() override;
  void Draw();

  // Record access: the current record's head, its body as one panel type's view, its clock.
  const InfoPanelData& Current() const { return mCurrent; }
  template <typename Body>
  Body PanelBody() const {
    return ReadPanelBody<Body>(mCurrent);
  }
  float Clock() const { return mCurrent.mClock; }

  // Shared helpers (x and y are display fractions).
  void DrawShadeBox(float x0, float y0, float x1, float y1);
  void DrawBand(float x0, float y0, float x1, float y1, uint32_t left, uint32_t right);
  void DrawLogo(float x, float y);
  void DrawSmallLogo(float x, float y, uint32_t colour);
  void DrawPadIcon(float x, float y, int32_t icon, uint32_t colour, int32_t mirrored);
  void DrawCardImage(float x, float y, int32_t card, uint32_t colour);
  void DrawTyreLogo(float x, float y, int32_t supplier);
  void DrawHeader(int32_t title, int32_t subtitle);
  void DrawWideHeader(int32_t title, int32_t subtitle);
  void DrawFooter(int32_t text, int32_t icon);
  int32_t ConfirmIcon() const;
  // Text at a display fraction: 0 left, 1 centred, 2 right.
  void Text(int32_t id, int32_t font, uint32_t colour, float x, float y, int align, int32_t shadow = 0);
  void Print(int32_t font, uint32_t colour, float x, float y, int align, const char* text);
  float LineHeight(int32_t font) const;  // in pixels

  // Result and timing pages.
  const char* GetTimeFormat(int32_t index);
  // A time in ms by the table's rule: format 1 with minutes, 4 without; "--.--.---" for 0 or an
  // hour or more.
  void FormatLapTime(char* out, size_t room, int32_t ms);
  void DrawPositionCell(float x0, float y, int32_t position);
  void DrawRowBand(float x0, float y);
  const InfoPanelLineupEntry* Lineup(int32_t car) const;
  const char* DriverName(int32_t car) const;
  const char* TeamName(int32_t car) const;
  const char* Nationality(int32_t car);
  int32_t Supplier(int32_t car) const;
  void ResultText(int32_t row, int32_t rows, bool humanRule, char* out, size_t room, int32_t* lapsDown);
  void DrawResultTable();
  void DrawClassificationPage();
  void DrawQualifyingTable();
  void DrawGridPage();
  void DrawStandingsTable(bool drivers);
  void DrawResultPage();
  void DrawAdvantageResultPage(const struct OSDPartyTables& t);
  void DrawTagTeamResultPage(const struct OSDPartyTables& t);
  void DrawLastManStandingResultPage(const struct OSDPartyTables& t);
  void DrawQuickRaceResult();
  void DrawOnslaughtResultPage();

  // Message, prompt, replay and guidance pages.
  void DrawMessageBoxPage();
  void DrawLetterboxPage();
  void DrawPromptBarPage();
  void DrawBlinkPromptPage();
  void DrawContinueBarPage();
  void DrawDemoBarPage();
  void DrawReplayControlsPage();
  void DrawPitStopGuidancePage();
  void DrawSampleGraph(float progress, float x0, float x1, float y0, float level, const float* samples);
  void DrawPitSpeedPage(int32_t page, float scale, const InfoPanelPitStop& stop);
  void DrawCaptionBand();
  void DrawPitSummary(const InfoPanelPitStop& stop);

  // Title, lap-sheet, challenge and award pages.
  void DrawTitleCardPage();
  void DrawDriverLapsPage();
  void DrawLapComparisonPage();
  void DrawChallengeTitlePage();
  void DrawChallengeResultPage();
  void DrawChallengeSummaryPage();
  void DrawCardAwardsPage();
  void DrawUnlocksPage();

  void Dispatch();

  InfoPanelRenderLineupDetailsHandler mLineupHandler;
  CCARFINISHEDHANDLER mFinishHandler;
  CReplayStateHandler mHighlight;
  CReplayStateHandler mSelect;
  FONT mFonts[3];
  EngineTexture* mpPlain = nullptr;
  int16_t mBoxMaterial = -1;
  int16_t mPlainOSDMaterial = -1;
  EngineTexture* mpIcons[kIconCount] = {};
  int16_t mIconMaterials[kIconCount] = {};
  EngineTexture* mpReplay = nullptr;
  EngineTexture* mpHilite = nullptr;
  int16_t mReplayMaterial = -1, mHiliteMaterial = -1;
  EngineTexture* mpCards[kCardTextureCount] = {};
  int16_t mCardMaterials[kCardTextureCount] = {};
  uint32_t mCardColour = 0;
  EngineTexture* mpTyres[2] = {};
  int16_t mTyreMaterials[2] = {};
  int32_t mFontsLoaded = 0;

  InfoPanelData mCurrent = {};
  InfoPanelData mPrevious = {};
  char mTimeFormat[24] = {};
  char mNationality[8] = {};
  float mLastBreakerEnd = -1.0f;
};

INFOPANELRENDER& TheInfoPanelRender();

// The team card textures ("sc_" and the team's code) by team index 0-10.
extern const char* const kTeamCardNames[11];
extern const uint32_t kTeamCardColours[11];
