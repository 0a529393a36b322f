/*
 * Runs the options menu and two of its screens, the display options and the screen position. The
 * menu is driven by kOptionsRows, which gives each row its text, ticker and target. The two
 * screens load FE variables in OnEnter and store them again on confirm. Some edits take effect at
 * once, the theme in gFENav.mTheme and the position in the GS video state, so OnEnter also keeps
 * the old values and back restores them.
 */
#include "frontend/screens/options_screens.h"

#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/screen_kit.h"
#include "render/engine/gs_setup.h"

namespace {

constexpr int32_t kListX = 120, kListY = 130, kListW = 150, kListH = 270, kValueX = 300;

struct OptionsRow {
  int32_t mText, mTicker;
  FEScreenSlot mTarget;  // the memory-card row opens a dialog instead
};
// Sits before the language row, so this index is the same in both regions.
constexpr int32_t kCardRow = 3;
constexpr OptionsRow kOptionsRows[] = {
    {331, 371, kFEScreenAudioOptions}, {332, 372, kFEScreenVisualOptions},  {333, 373, kFEScreenControllerOptions},
    {52, 374, kFEScreenSlotCount},     {334, 375, kFEScreenLanguageSelect}, {335, 817, kFEScreenScreenOptions},
};
constexpr int kLanguageRow = 4;

// The rows of this region: the Japanese one leaves the language row out.
const OptionsRow& OptionsRowAt(int32_t row) {
  // With the language row left out, shown row 4 is table entry 5, while rows 0 to 3 are unchanged.
  // Texts, tickers and targets are all looked up through here, which keeps them in step.
  if (gFEJapaneseRegion && row >= kLanguageRow) ++row;
  return kOptionsRows[row < 0 ? 0 : (row > 5 ? 5 : row)];
}

constexpr int32_t kThemeTexts[kFETeamCount] = {522, 523, 524, 529, 527, 526, 530, 525, 528, 531, 533};
constexpr int32_t kNoThemeText = 521, kThemeLabel = 520;
constexpr int32_t kMapTexts[3] = {7, 11, 10};
constexpr int32_t kAspectTexts[2] = {347, 348};

// Any theme outside the team range, kFENoTheme included, reads as the no-theme text rather than
// indexing past the table.
int32_t ThemeText(int32_t theme) { return theme >= 0 && theme < kFETeamCount ? kThemeTexts[theme] : kNoThemeText; }

// Screen position limits and steps.
constexpr int32_t kXLimit = 128, kYLimit = 40, kXStep = 8, kYStep = 2;
constexpr int32_t kShowFrames = 150;

}  // namespace

// Changes only the live video state. The FE variables that keep the position are written
// separately by the screen.
void SetFEDisplayOffset(int32_t x, int32_t y) {
  GsVideoState& v = GsVideo();
  v.displayX = x;
  v.displayY = y;
}

// Options menu.
int32_t FEOptionsScreen::Init() {
  BeginScreen(this, 51, kFEOptionsStyle);
  const int rows = gFEJapaneseRegion ? 5 : 6;
  // Room for six rows and the -1 that ends the list.
  int32_t ids[7];
  for (int i = 0; i < rows; ++i) ids[i] = OptionsRowAt(i).mText;
  ids[rows] = -1;
  mpList = CreateScreenList(mpRoot, kListX, kListY, kListH, ids);
  if (gDemoBuild) SetSelectorRowDisabled(mpList, kCardRow, true);
  return mpRoot && mpList;
}

void FEOptionsScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextSelect, true);
  RestartHelpTicker(OptionsRowAt(mpList ? mpList->mCurrent : 0).mTicker);
  ShowHint(kFEHintLeftRight, false, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEOptionsScreen::Update(FEPadRecord* event) {
  // Done every frame because hints can be shown again from outside the screen, as when the shutter
  // opens.
  KeepHintHidden(kFEHintLeftRight);
  if (!mpList) return;
  if (gDemoBuild) ShowHint(kFEHintConfirm, mpList->mCurrent != kCardRow, false);
  if (event) {
    if (MoveSelectorUpDown(mpList, event)) {
      SetHelpTickerText(OptionsRowAt(mpList->mCurrent).mTicker);
    } else if (Pressed(event, kFEButtonConfirm)) {
      const OptionsRow& row = OptionsRowAt(mpList->mCurrent);
      // kFEScreenSlotCount is no real slot. It marks the card row, which opens a dialog over this
      // screen's root instead of going to another screen.
      if (row.mTarget != kFEScreenSlotCount) {
        GotoScreen(FEScreenIn(row.mTarget), true);
      } else if (gDemoBuild) {
        PlayFESound(kFESoundRefused);
      } else {
        PlayFESound(kFESoundForward);
        BeginOptionsCardMenu(gFEScreenSlots[kFEScreenAutosaveAPleasewait], mpRoot);
      }
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    }
  }
  UpdateMenuWidget(mpList);
}

// Display options.
int32_t FEVisualOptionsScreen::StepTheme(int32_t t0, int32_t d, int32_t bronzeSets) {
  // Steps in direction d to the next theme on offer, skipping teams whose bit is clear in
  // bronzeSets and passing through kFENoTheme between the last team and the first. With bits 0 and
  // 2 set, right from team 0 gives 2, and right again runs past the last team to kFENoTheme. Left
  // from there wraps to the last team and comes down to 2.
  int32_t t = t0;
  do {
    t += d;
    if (t < kFENoTheme) t = kFETeamCount - 1;
    if (t > kFETeamCount - 1) t = kFENoTheme;
  } while (t != kFENoTheme && !(bronzeSets & (1 << t)) && t != t0);
  return t;
}

int32_t FEVisualOptionsScreen::Init() {
  BeginScreen(this, 332, kFEOptionsStyle);
  if (!mpRoot) return 0;
  static constexpr int32_t kLabels[] = {633, 343, 344, 345, 346, kFEBlankText, -1};
  // Starting texts only; OnEnter replaces them through ShowValues once the variables are read.
  static constexpr int32_t kValues[] = {2, 2, 347, 11, 1, kFEBlankText, -1};
  FEFont* font = FEFontIn(kFEListFontSlot);
  mpLabels = CreateMenuWidget(mpRoot, kListX, kListY, kListW, kListH, kLabels, font);
  mpValues = CreateMenuWidget(mpRoot, kValueX, kListY, kListW, kListH, kValues, font);
  SetSelectorBarShown(mpValues, true);
  SetSelectorBarShown(mpLabels, false);
  SetSelectorLeftPadding(mpValues, -1);
  SetSelectorAllToggles(mpValues, 1);
  return mpLabels && mpValues;
}

void FEVisualOptionsScreen::ShowValues() {
  if (!mpValues) return;
  mpValues->SetItemText(kRowOSD, mOSD ? kFETextOn : kFETextOff);
  mpValues->SetItemText(kRowPanels, mPanels ? kFETextOn : kFETextOff);
  mpValues->SetItemText(kRowAspect, kAspectTexts[mAspect ? 1 : 0]);
  // A stored map value outside 0 to 2 shows the first text instead of reading past the table.
  mpValues->SetItemText(kRowMap, kMapTexts[mMap >= 0 && mMap < 3 ? mMap : 0]);
  mpValues->SetItemText(kRowSpeed, mSpeed ? 1 : 0);
}

void FEVisualOptionsScreen::OnEnter() {
  mOSD = GetFEVariable(kFEVarOSDLevel) != 0;
  mPanels = GetFEVariable(kFEVarFIAPanels) != 0;
  mAspect = GetFEVariable(kFEVarAspectRatio);
  mMap = GetFEVariable(kFEVarMapDisplay);
  mSpeed = GetFEVariable(kFEVarSpeedDisplay);
  ShowValues();
  SetHintText(kFEHintConfirm, kFETextAccept, true);
  // The theme row is offered once at least one bronze set is complete. Until then its texts are
  // blank and the lists are one row shorter, so the highlight can't reach it.
  const bool themes = GetFEVariable(kFEVarBronzeSets) != 0;
  if (mpLabels && mpValues) {
    mpLabels->SetItemText(kRowTheme, themes ? kThemeLabel : kFEBlankText);
    mpValues->SetItemText(kRowTheme, themes ? ThemeText(gFENav.mTheme) : kFEBlankText);
    SelectorSetCount(mpLabels, themes ? kRowCount : kRowCount - 1);
    SelectorSetCount(mpValues, themes ? kRowCount : kRowCount - 1);
  }
  // Left and right change gFENav.mTheme directly, so back needs this copy.
  mSavedTheme = gFENav.mTheme;
  SetHintText(kFEHintLeftRight, kFETextLeftRight, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintLeftRight, true, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEVisualOptionsScreen::Update(FEPadRecord* event) {
  if (!mpLabels || !mpValues) return;
  if (event) {
    const int32_t d = PressedLeftRight(event);
    // The highlight moves on the labels list here, so the switch below must read the row from
    // mpLabels too.
    if (MoveSelectorUpDown(mpLabels, event)) {
      // only the highlight moves
    } else if (d != 0) {
      bool sound = true;
      switch (mpLabels->mCurrent) {
        case kRowOSD:
          mOSD = !mOSD;
          break;
        case kRowPanels:
          mPanels = !mPanels;
          break;
        case kRowAspect:
          mAspect = !mAspect;
          break;
        case kRowSpeed:
          mSpeed = !mSpeed;
          break;
        case kRowMap:
          // Adding 3 keeps the remainder from going negative: from 0, left gives (0 - 1 + 3) % 3 =
          // 2, and from 2, right gives 0.
          mMap = (mMap + d + 3) % 3;
          break;
        case kRowTheme: {
          const int32_t before = gFENav.mTheme;
          gFENav.mTheme = StepTheme(before, d, GetFEVariable(kFEVarBronzeSets));
          sound = gFENav.mTheme != before;
          mpValues->SetItemText(kRowTheme, ThemeText(gFENav.mTheme));
          break;
        }
        default:
          sound = false;
      }
      if (sound) PlayFESound(kFESoundValueChange);
      ShowValues();
    } else if (Pressed(event, kFEButtonConfirm)) {
      SetFEVariable(kFEVarOSDLevel, mOSD);
      SetFEVariable(kFEVarFIAPanels, mPanels);
      SetFEVariable(kFEVarAspectRatio, mAspect);
      SetFEVariable(kFEVarMapDisplay, mMap);
      SetFEVariable(kFEVarSpeedDisplay, mSpeed);
      SetFEVariable(kFEVarTeamTheme, gFENav.mTheme);
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonBack)) {
      // Only the theme needs undoing. The other choices are still in members, which OnEnter
      // reloads from the variables.
      gFENav.mTheme = mSavedTheme;
      GoBackScreen(true);
    }
  }
  UpdateLabelAndValueLists(mpLabels, mpValues);
}

// Runs whichever way the screen is left. A confirm stores the aspect ratio before it asks to go
// back.
void FEVisualOptionsScreen::OnLeave() { ApplyFEWideScreen(false); }

// Screen position. The pad reader passes no shoulder button with a direction or a face button, so
// the sequence is made of the rear shoulder buttons, pressed while a front one (L1 or R1) is held.
const uint16_t FEScreenOptionsScreen::kSequence[kSequenceLength] = {kFEButtonL2, kFEButtonR2, kFEButtonL2, kFEButtonL2,
                                                                    kFEButtonR2, kFEButtonR2, kFEButtonL2, kFEButtonR2};

int32_t FEScreenOptionsScreen::Init() {
  mTitle = 0;
  mStyle = 2;
  mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  mpAdjust = CreateImageElement(mpRoot, fe_pictures::kDisplayAdjust, 0, 0, 512, 512, 0, -1);
  // Each element is the child of the one before, so mpPosition lies inside mpAdjust and both texts
  // hang below mpPosition.
  mpPosition = CreateImageElement(mpAdjust, fe_pictures::kDisplayPosition, 0, 0, 512, 512, 0, -1);
  FEFont* font = FEFontIn(kFEFontTitleSlot);
  mpFirstText = CreateTextBox(mpPosition, 64, 70, 384, 500, 58, font, kFEFlagCentreLines, -1);
  mpSecondText = CreateTextBox(mpFirstText, 64, 200, 384, 500, 350, font, kFEFlagCentreLines, -1);
  return mpRoot && mpAdjust && mpPosition && mpFirstText && mpSecondText;
}

void FEScreenOptionsScreen::OnEnter() {
  SendElementMessage(mpPosition, FEMSG_SETALPHA, 32);
  SendElementMessage(mpAdjust, FEMSG_SETALPHA, kFEAlphaFull);
  SetHintText(kFEHintConfirm, kFETextAccept, true);
  mX = mSavedX = GetFEVariable(kFEVarDisplayX);
  mY = mSavedY = GetFEVariable(kFEVarDisplayY);
  // Cleared on each entry, so a half-entered sequence doesn't carry over from an earlier visit.
  mProgress = 0;
  mShowTimer = 0;
  SetHintText(kFEHintUpDown, 621, true);
  SetHintText(kFEHintLeftRight, 622, true);
  ShowHint(kFEHintUpDown, true, true);
  ShowHint(kFEHintLeftRight, true, true);
}

void FEScreenOptionsScreen::OnLeave() {
  // The hints belong to gFEWidgets and are shared, so their place and colours are set here for the
  // screens that follow.
  SetButtonHintPosition(gFEWidgets.mpHints[kFEHintConfirm], 454, 426);
  SetButtonHintPosition(gFEWidgets.mpHints[kFEHintCancel], 35, 426);
  SetButtonHintColours(gFEWidgets.mpHints[kFEHintConfirm], 0, kFEColourWhite);
  SetButtonHintColours(gFEWidgets.mpHints[kFEHintCancel], 0, kFEColourWhite);
}

void FEScreenOptionsScreen::Update(FEPadRecord* event) {
  if (event) {
    constexpr uint16_t kDirections = kFEButtonUp | kFEButtonDown | kFEButtonLeft | kFEButtonRight;
    const uint16_t pressed = event->mPressed;
    // Each direction press restarts the 150 frames during which the position picture stays bright
    // and the shoulder sequence is accepted.
    if (pressed & kDirections) mShowTimer = kShowFrames;
    auto step = [](int32_t& v, int32_t by, int32_t limit) {
      // Holds the value within plus or minus limit and sounds only for a full step: from 120, a
      // step of 8 reaches 128 with a sound, while another stays at 128 in silence.
      const int32_t next = v + by < -limit ? -limit : (v + by > limit ? limit : v + by);
      if (next == v + by) PlayFESound(kFESoundStep);
      v = next;
    };
    if (pressed & kFEButtonLeft) step(mX, -kXStep, kXLimit);
    if (pressed & kFEButtonRight) step(mX, kXStep, kXLimit);
    if (pressed & kFEButtonUp) step(mY, -kYStep, kYLimit);
    if (pressed & kFEButtonDown) step(mY, kYStep, kYLimit);
    if (pressed & kFEButtonConfirm) {
      SetFEVariable(kFEVarDisplayX, mX);
      SetFEVariable(kFEVarDisplayY, mY);
      GoBackScreen(true);
      return;
    }
    if (pressed & kFEButtonBack) {
      // Both the variables and the live offset go back, since every step so far has already moved
      // the picture.
      SetFEVariable(kFEVarDisplayX, mSavedX);
      SetFEVariable(kFEVarDisplayY, mSavedY);
      SetFEDisplayOffset(mSavedX, mSavedY);
      GoBackScreen(true);
      return;
    }
    // Applied on each event, so the player sees the picture move before confirming.
    SetFEDisplayOffset(mX, mY);
    constexpr uint16_t kWatched = kFEButtonL2 | kFEButtonR2;
    const bool shoulder = event->mHeld & (kFEButtonL1 | kFEButtonR1);
    // Counts only while the position picture is bright and L1 or R1 is held. The length test keeps
    // the index inside kSequence and stops a finished sequence from being counted again until
    // OnEnter.
    if (mShowTimer && shoulder && (pressed & kWatched) && mProgress < kSequenceLength) {
      // A wrong button drops the progress to 0 and is not itself taken as a new first press. L2
      // and R2 arriving in one event match neither entry, so they reset it too.
      mProgress = (pressed & kWatched) == kSequence[mProgress] ? mProgress + 1 : 0;
      if (mProgress == kSequenceLength) {
        SendElementMessage(mpFirstText, FEMSG_SETTEXT, -1);
        SendElementMessage(mpSecondText, FEMSG_SETTEXT, kFEBlankText);
      }
    }
  }
  // The element itself holds the fade level from frame to frame. The fade sits outside the event
  // test, so it goes on without pad input.
  int32_t a = static_cast<int32_t>(SendElementMessage(mpPosition, FEMSG_GETALPHA));
  if (mShowTimer) {
    --mShowTimer;
    if (a < kFEAlphaFull) a = a + 8 > kFEAlphaFull ? kFEAlphaFull : a + 8;
  } else if (a >= 17) {
    // Fades by 8 a frame down to a floor of 16, so the picture stays faintly visible: 32 goes to
    // 24, then 16, and then rests.
    a = a - 8 < 16 ? 16 : a - 8;
  }
  SendElementMessage(mpPosition, FEMSG_SETALPHA, a);
  // The two pictures cross-fade with a constant sum of 144: at rest mpPosition has 16 and mpAdjust
  // 128. The second text runs against mpPosition as well, with 112 at rest.
  SendElementMessage(mpAdjust, FEMSG_SETALPHA, 144 - a);
  SendElementMessage(mpSecondText, FEMSG_SETALPHA, 128 - a);
}
