// Frontend screens and navigation: the screen base class and its 34 fixed slots, the 64-entry
// history, the shutter transition between screens, the title bar and its furniture, team themes
// and banners, and the frontend's frame step.
//
// A screen is added by writing its class and naming its factory in the screen set
// (fe_screen_set.cpp); a slot without a factory stays empty and is left out of the set-up.
//
// Main thread only.
#pragma once

#include <cstdint>

struct FEElement;
struct FEPadRecord;

enum FEScreenSlot : int32_t {
  kFEScreenLanguageSelect,
  kFEScreenMain,
  kFEScreenDriverSelect,
  kFEScreenTrackSelect,
  kFEScreenSinglePlayer,
  kFEScreenAutosaveAPleasewait,
  kFEScreenMultiplayer,
  kFEScreenMultiplayerSplitScreenSetup,
  kFEScreenMultiplayerSplitScreenLap,
  kFEScreenMultiplayerTimeChallenge,
  kFEScreenMultiplayerTagTeam,
  kFEScreenQuickRace,
  kFEScreenChampionshipNewContinue,
  kFEScreenChallengeSelect,
  kFEScreenChallengeSelectLevel,
  kFEScreenRaceReview,
  kFEScreenDriverStandings,
  kFEScreenConstructorStandings,
  kFEScreenEventOptions,
  kFEScreenTeamDual,
  kFEScreenCustomGPTrackSelect,
  kFEScreenSportsCards,
  kFEScreenCredits,
  kFEScreenChallengeDesc,
  kFEScreenLoading,
  kFEScreenOptions,
  kFEScreenAudioOptions,
  kFEScreenVisualOptions,
  kFEScreenScreenOptions,
  kFEScreenControllerOptions,
  kFEScreenControllerAssignment,
  kFEScreenControllerConfig,
  kFEScreenControllerButtons,
  kFEScreenControllerWheel,
  kFEScreenSlotCount,
};
static_assert(kFEScreenSlotCount == 34);

constexpr int32_t kFEBlankText = 4;
constexpr int kFEHistorySize = 64;
constexpr int kFETeamCount = 11;
constexpr int32_t kFENoTheme = -1;

enum class FETransition : int32_t { kSwitch = 0, kOpening = 1, kIdle = 2, kClosing = 3 };

// Frontend sound numbers the core plays.
enum FESound : int32_t { kFESoundForward = 0, kFESoundBack = 1, kFESoundShutter = 12 };

class FEScreen {
 public:
  // Links the screen at the head of the screen list.
  FEScreen();
  // Unlinks it.
  virtual ~FEScreen();
  virtual int32_t Init() = 0;
  virtual void Shutdown() = 0;
  virtual void Update(FEPadRecord* event) = 0;
  virtual void OnEnter() {}
  virtual void OnLeave() {}

  FEElement* mpRoot = nullptr;
  FEScreen* mpNextScreen = nullptr;
  FEScreen* mpPreviousScreen = nullptr;
  int32_t mReserved = 0;
  int32_t mTitle = 0;  // 0: no title
  int32_t mStyle = 0;
  FEScreen** mpSlot = nullptr;
};

using FEScreenFactory = FEScreen* (*)();
// The screen set: one factory per slot (null: the slot stays empty).
struct FEScreenSet {
  FEScreenFactory mFactories[kFEScreenSlotCount] = {};
};
// The program's screen set (fe_screen_set.cpp); tests install their own.
const FEScreenSet& ProgramFEScreenSet();
void SetFEScreenSet(const FEScreenSet* set);
const FEScreenSet& CurrentFEScreenSet();

extern FEScreen* gFEScreenSlots[kFEScreenSlotCount];
FEScreen* FEScreenList();  // head: the last created
FEScreen* FEScreenIn(FEScreenSlot slot);

// The shared furniture the navigation moves (made by the set-up).
struct FEFurniture {
  FEElement* mpRoot = nullptr;
  FEElement* mpTop = nullptr;  // "New/TOP", head of the title-bar chain
  FEElement* mpWideTop = nullptr;
  FEElement* mpFillerTop = nullptr;
  FEElement* mpHorizontTop = nullptr;
  FEElement* mpBottom = nullptr;
  FEElement* mpFillerBottom = nullptr;
  FEElement* mpHorizontRaised = nullptr;  // at x 89, lifted by the help ticker
  FEElement* mpHorizontLow = nullptr;
  FEElement* mpVertical = nullptr;
  FEElement* mpTitle = nullptr;
  FEElement* mpBanners[kFETeamCount] = {};  // by team number; the chain's head is team 10
  FEElement* mpBannerChain = nullptr;
};
extern FEFurniture gFEFurniture;

// Navigation state.
struct FENavigation {
  FEScreen* mpCurrent = nullptr;
  FEScreen* mpNext = nullptr;
  FETransition mState = FETransition::kIdle;
  float mShutter = 0.0f;
  FEScreen* mpHistory[kFEHistorySize] = {};
  int32_t mHistorySlots[kFEHistorySize] = {};  // the history kept by slot over a race
  int32_t mHistoryCount = 0;
  int32_t mCurrentSlot = -1;
  bool mKeptBySlot = false;
  int32_t mTheme = kFENoTheme;
  bool mBannersEnabled = true;
  int32_t mBannerFade[kFETeamCount] = {};
  uint32_t mColourOverride = 0;
  int32_t mWideScreen = 0;
  float mHorizontalScale = 0.75f;
  int32_t mPads = 0, mWheels = 0, mLeading = 0, mPlayers = 1;
  FEElement* mpActiveTop = nullptr;
  int32_t mTitleShown = kFEBlankText;
  float mTitleSlide = 0.0f;
  int32_t mTitleRest = 0;
  int32_t mTickerRise = 0;
  bool mTickerScrolling = false;
  bool mInputBlocked = false;
  int32_t mIdleTimer = 0;
  FEPadRecord* mpPads[4] = {};
};
extern FENavigation gFENav;
void ResetFENavigation();

extern const uint32_t kFEStyleColours[8];
extern const uint32_t kFETeamColours[kFETeamCount];

void GotoScreen(FEScreen* target, bool sound);
void GoBackScreen(bool sound);
void PushScreenHistory(FEScreen* screen);
FEScreen* PopScreenHistory();
FEScreen* PeekScreenHistory();
FEScreen* PeekScreenHistoryAt(int32_t depth);
uint32_t GetThemeColour(int32_t style);
void UpdateFrontend(FEPadRecord* const pads[], int32_t count);
void SwitchScreen();

// Over a race: the current screen pushed, every entry kept by its slot.
void KeepScreenHistoryBySlot();
// After the screens are made again: entries and the current screen from their slots, the top
// entry dropped, the transition idle and open.
void RestoreScreenHistoryFromSlots();

// Lays the furniture out for the aspect ratio in FE variable 1289.
void ApplyFEWideScreen(bool force);
