/*
 * Lists the teams in a menu with an award image beside each row that has earned one, and tints the
 * frontend in the colours of the team under the cursor. Confirm stores that team in an FE variable
 * and opens the event options. The images are separate elements, so each update first runs the
 * menu and then lays them over its rows. Rows are turned into team indices with TeamOfRow wherever
 * a theme or variable is needed.
 */
#include "frontend/screens/team_dual_screen.h"

#include "frontend/fe_element.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/race_setup_flow.h"

namespace {

constexpr int32_t kTitle = 298;
constexpr int32_t kRowTexts[kFETeamCount] = {299, 300, 301, 303, 304, 305, 306, 307, 308, 309, 310};
constexpr const char* kAwardNames[kFEAwardKinds] = {"New/awd_bronze", "New/awd_silver", "New/awd_gold"};
constexpr int32_t kAwardFlags = 0x3E, kAwardDepth = 0x4000FFFF;
constexpr int32_t kAwardDX = -14, kAwardDY = 13;

}  // namespace

int32_t FETeamDualScreen::Init() {
  bool ok = FEMakeRootAndPanel(this, &mpPanel);
  for (auto& row : mpAward)
    for (int k = 0; k < kFEAwardKinds; ++k) {
      // Created at 0, 0 because StepAwards places the images on each update. They have to exist
      // before the list, which hangs from the first of them.
      row[k] = CreateRotatedImageElement(mpPanel, kAwardNames[k], 0, 0, 33, 18, 16, 9, 0, kAwardFlags, -1);
      FEMsg(row[k], FEMSG_SETDEPTH, kAwardDepth);
      ok = ok && row[k];
    }
  int32_t rows[kFETeamCount + 1];
  for (int r = 0; r < kFETeamCount; ++r) rows[r] = kRowTexts[r];
  // The menu is given no row count, so -1 ends the list.
  rows[kFETeamCount] = -1;
  // Under row 0's bronze image: children are drawn whatever their parent's alpha, so the list
  // stays visible whichever award row 0 shows.
  mpList = CreateMenuWidget(mpAward[0][0], 120, 130, 150, 270, rows, FEFontIn(kFEFontList));
  mTitle = kTitle;
  mStyle = 0;
  return ok && mpList;
}

void FETeamDualScreen::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
}

void FETeamDualScreen::OnEnter() {
  mSavedTheme = gFENav.mTheme;
  // The cursor outlives a visit, so the tint follows the row last chosen, or row 0 without a list.
  gFENav.mTheme = TeamOfRow(mpList ? mpList->mCurrent : 0);
  FEShowHint(kFEHintLeftRight, false);
}

void FETeamDualScreen::OnLeave() { gFENav.mTheme = mSavedTheme; }

void FETeamDualScreen::Update(FEPadRecord* event) {
  event = FEKeptEvent(event, 0, [] { FEUnwindTo(kFEScreenSinglePlayer); });
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & (kFEButtonUp | kFEButtonDown)) {
    if (pressed & kFEButtonUp) SelectorPrevious(mpList, false);
    if (pressed & kFEButtonDown) SelectorNext(mpList, false);
    gFENav.mTheme = TeamOfRow(mpList ? mpList->mCurrent : 0);
  }
  if (pressed & kFEButtonBack) GoBackScreen(true);
  if ((pressed & kFEButtonConfirm) && mpList) {
    // Stored before the screen change, so the choice is already in place when the event options
    // open.
    SetFEVariable(kFEVarTeamDualTeam, TeamOfRow(mpList->mCurrent));
    GotoScreen(FEScreenIn(kFEScreenEventOptions), true);
  }
  UpdateMenuWidget(mpList);
  // Runs after the menu's update so that the images take the rows' positions and alpha as that
  // update leaves them.
  StepAwards();
}

void FETeamDualScreen::StepAwards() {
  if (!mpList) return;
  for (int32_t r = 0; r < kFETeamCount; ++r) {
    FEElement* row = mpList->mpRows[r];
    const auto x = static_cast<int32_t>(FEMsg(row, FEMSG_GETX));
    const auto y = static_cast<int32_t>(FEMsg(row, FEMSG_GETY));
    const auto alpha = static_cast<int32_t>(FEMsg(row, FEMSG_GETALPHA));
    // Awards are stored by team but images are kept by row, hence the conversion here only. A
    // value outside 0 to 2 matches no image and hides all three.
    const int32_t award = GetFEVariable(kFEVarTeamDualAwardFirst + TeamOfRow(r));
    for (int32_t k = 0; k < kFEAwardKinds; ++k) {
      FEElement* image = mpAward[r][k];
      if (k == award) {
        // A row at 120, 130 puts its image at 106, 143. Copying the row's alpha makes the image
        // fade with it.
        FESetPos(image, x + kAwardDX, y + kAwardDY);
        FESetAlpha(image, alpha);
      } else {
        FESetAlpha(image, 0);
      }
    }
  }
}
