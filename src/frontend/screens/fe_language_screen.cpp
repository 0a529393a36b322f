/*
 * Builds a short list of game languages from a table indexed by console region and applies the
 * picked one on the way out. Update only records the pick in mChosen; OnLeave switches the
 * language and writes its variable, so mChosen must be right before the screen is left. An empty
 * screen history marks the first start, where confirm leads to the main menu and back does
 * nothing; otherwise both return to the previous screen.
 */
#include "frontend/screens/fe_language_screen.h"

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/fe_screen_common.h"

namespace {

constexpr int32_t kStyle = 4;
constexpr int kListFontSlot = 4, kCaptionFontSlot = 2;
constexpr int32_t kSpeedUnitsVariable = 1291;
constexpr int32_t kLanguageJapanese = 11, kLanguageAmerican = 1;
constexpr int32_t kRegionCount = 4;

// Three separate numberings: the console's language to match, the text id shown in the list, and
// the game language that is applied. An mSystem of -1 ends a region's offers early.
struct Offer {
  int32_t mSystem, mName, mGame;
};
// One console language can lead to different game languages: 1 gives 0 in regions 0 and 1, but 1
// in region 2. Region 0 fills all four places and has no end mark, so loops must check the bound
// as well.
constexpr Offer kOffers[kRegionCount][kFELanguageRows] = {
    {{1, 16, 0}, {2, 18, 2}, {4, 19, 3}, {6, 26, 10}},
    {{1, 16, 0}, {5, 20, 4}, {-1, -1, -1}, {-1, -1, -1}},
    {{1, 16, 1}, {2, 18, 2}, {4, 19, 3}, {-1, -1, -1}},
    {{0, 4, 11}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}},
};

// The hints and title in each language (cancel, confirm, up/down, title).
struct LanguageTexts {
  int32_t mLanguage, mCancel, mConfirm, mMove, mTitle;
};
constexpr LanguageTexts kTexts[] = {
    {0, 831, 843, 837, 825}, {1, 836, 848, 842, 830}, {2, 832, 844, 838, 826},
    {3, 833, 845, 839, 827}, {4, 835, 847, 841, 829}, {10, 834, 846, 840, 828},
};

// A language without its own entry, such as 11, falls back to the texts of language 0.
const LanguageTexts& TextsOf(int32_t language) {
  for (const LanguageTexts& t : kTexts)
    if (t.mLanguage == language) return t;
  return kTexts[0];
}

// The static item list the selector reads (ends with -1).
int32_t gItemIds[kFELanguageRows + 1] = {-1, -1, -1, -1, -1};

bool Pressed(const FEPadRecord* e, uint16_t button) { return e && (e->mPressed & button); }

}  // namespace

// The entry matching the console's language is put first and the rest follow in table order.
// Region 0 with console language 4 gives languages 3, 0, 2, 10 and names 19, 16, 18, 26. Without a
// match the table order stands, and an unknown region is treated as 0.
int32_t FELanguageOffer(int32_t region, int32_t systemLanguage, int32_t languages[kFELanguageRows],
                        int32_t names[kFELanguageRows]) {
  if (region < 0 || region >= kRegionCount) region = 0;
  const Offer* row = kOffers[region];
  int32_t n = 0, first = -1;
  for (int i = 0; i < kFELanguageRows && row[i].mSystem != -1; ++i)
    if (first < 0 && row[i].mSystem == systemLanguage) first = i;
  auto put = [&](const Offer& o) {
    languages[n] = o.mGame;
    names[n] = o.mName;
    ++n;
  };
  if (first >= 0) put(row[first]);
  for (int i = 0; i < kFELanguageRows && row[i].mSystem != -1; ++i)
    if (i != first) put(row[i]);
  return n;
}

void ApplyFESpeedUnits(int32_t language) {
  if (language < 0) return;
  SetFEVariable(kSpeedUnitsVariable, language <= kLanguageAmerican ? 0 : 1);
}

int32_t FELanguageSelectScreen::Init() {
  mStyle = kStyle;
  mpRoot = CreateFEScreenRoot();
  mpPanel = mpRoot ? CreateFEScreenPanel(mpRoot) : nullptr;
  int32_t names[kFELanguageRows] = {};
  mItemCount = FELanguageOffer(gFEConsoleRegion, gFESystemLanguage, mItemLanguage, names);
  // Runs one past the last row so that the list always ends with -1; with three items, places 3
  // and 4 both get it.
  for (int i = 0; i <= kFELanguageRows; ++i) gItemIds[i] = i < mItemCount ? names[i] : -1;
  mpList = mpRoot ? CreateMenuWidget(mpRoot, 120, 130, 150, 270, gItemIds, gFEFonts[kListFontSlot]) : nullptr;
  mpCaption = mpRoot ? CreateTextElement(mpRoot, 256, 100, kFEBlankText, gFEFonts[kCaptionFontSlot], 0, -1) : nullptr;
  if (gFEJapaneseRegion) {
    mTitle = kFEBlankText;
    if (mpList && mpList->mpBar) SendElementMessage(mpList->mpBar, FEMSG_SETALPHA, 0);
    if (mpList) mpList->mBarShown = 0;
  } else {
    mTitle = TextsOf(gFELanguage).mTitle;
  }
  return mpRoot && mpPanel && mpList && mpCaption;
}

void FELanguageSelectScreen::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
  DestroyFEScreenRoot(mpRoot);
  mpPanel = mpCaption = nullptr;
}

void FELanguageSelectScreen::OnEnter() {
  // Starting from the current language means that leaving without a pick changes nothing.
  mChosen = gFELanguage;
  if (!FEDemoMode()) gFENav.mIdleTimer = kFEIdleFrames;
  ShowFEHint(kFEHintCancel, gFENav.mHistoryCount != 0);
  ShowFEHint(kFEHintLeftRight, false);
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  ShowFEHint(kFEHintUpDown, true);
  ShowFEHint(kFEHintConfirm, true);
  if (!gFEJapaneseRegion) {
    ShowRowHints();
    return;
  }
  mChosen = kLanguageJapanese;
  ApplyFESpeedUnits(mChosen);
  // A switch asked for while this one is still being made would be lost: the next frame leaves.
  mLeaveAtOnce = true;
}

void FELanguageSelectScreen::Update(FEPadRecord* event) {
  if (mLeaveAtOnce) {
    // Cleared first so that the switch is requested only once.
    mLeaveAtOnce = false;
    FEScreen* main = gFEScreenSlots[kFEScreenMain];
    if (!FEDemoMode())
      BeginStartupCardCheck(gFEScreenSlots[kFEScreenAutosaveAPleasewait], mpRoot, main);
    else
      GotoScreen(main, true);
    return;
  }
  const bool firstStart = gFENav.mHistoryCount == 0;
  if (event && mpList) {
    if (Pressed(event, kFEButtonUp)) SelectorPrevious(mpList, false);
    if (Pressed(event, kFEButtonDown)) SelectorNext(mpList, false);
    if (Pressed(event, kFEButtonConfirm)) {
      const int32_t row = mpList->mCurrent;
      // A cursor outside the offered items keeps the current language.
      mChosen = row >= 0 && row < mItemCount ? mItemLanguage[row] : gFELanguage;
      if (firstStart) {
        // Speed units follow the language only at a first start; a later change of language leaves
        // that setting alone.
        ApplyFESpeedUnits(mChosen);
        GotoScreen(gFEScreenSlots[kFEScreenMain], true);
      } else {
        GoBackScreen(true);
      }
    } else if (Pressed(event, kFEButtonBack) && !firstStart) {
      mChosen = gFELanguage;
      GoBackScreen(true);
    }
  }
  if (firstStart) StepFEIdleTimeout(event);
  // Repeated each frame because the cursor may just have moved to another language.
  if (!gFEJapaneseRegion) ShowRowHints();
  KeepFEHints();
  UpdateMenuWidget(mpList);
}

// The hints read in the language under the cursor.
void FELanguageSelectScreen::ShowRowHints() {
  const int32_t row = mpList ? mpList->mCurrent : 0;
  const LanguageTexts& t = TextsOf(row >= 0 && row < mItemCount ? mItemLanguage[row] : gFELanguage);
  SetFEHint(kFEHintCancel, t.mCancel);
  SetFEHint(kFEHintConfirm, t.mConfirm);
  SetFEHint(kFEHintUpDown, t.mMove);
}

// The variable is written even when the text language stays: at a first start the restored table
// holds the kept copy's language, not the one the console's language chose.
void FELanguageSelectScreen::OnLeave() {
  if (mChosen != gFELanguage) SetLanguage(mChosen);
  SetFEVariable(kFEVarLanguage, mChosen);
  // ShowRowHints put in texts tied to one language, so the general ones have to be restored for
  // the next screen.
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  SetFEHint(kFEHintConfirm, kFETextSelect);
  SetFEHint(kFEHintCancel, kFETextBack);
}

FEScreen* CreateFELanguageSelectScreen() { return new FELanguageSelectScreen; }
