/*
 * Keeps the in-race menu pages as static tables and hands out pointers to them, so an edit made
 * through one pointer shows wherever the page is used next. To open an end menu, a caller fetches
 * its page with EndMenuPage and passes it to PrepareEndMenu, which marks the items and installs
 * the page in the menu object. MenuInputOf then converts the session's input record for the menu's
 * updates.
 */
#include "game/sessions/session_pages.h"

#include "game/session_input.h"

namespace {

// The item is zero-initialised, so mCount starts at 0, the value SetMenuItemEnabled writes for an
// enabled item.
InGameMenuItem Action(int32_t label, int32_t code = kSessionActionChoose) {
  InGameMenuItem item{};
  item.mKind = kMenuItemAction;
  item.mAction = code;
  item.mLabel = label;
  return item;
}

// The driving-model and tyre pages' texts are this build's own ids (448-453): the ids beside the
// session names and the pause menu's belong to the FIA panels and the pause menu.
constexpr int32_t kDrivingModelTitle = 448;
constexpr int32_t kDrivingModelTexts[2] = {449, 450};  // models 0 and 1
constexpr int32_t kTyreTitle = 451;
constexpr int32_t kTyreTexts[2] = {452, 453};  // dry, wet

// Rows and pages are matched by position: the order here, in gEndMenuPages and in EndMenuOwner
// must stay the same. Separate rows let one weekend kind disable items without changing another's
// menu.
InGameMenuItem gEndMenuItems[static_cast<int>(EndMenuOwner::kCount)][kEndMenuItemCount] = {
    {Action(188), Action(189), Action(190), Action(191), Action(410)},
    {Action(188), Action(189), Action(190), Action(191), Action(410)},
    {Action(188), Action(189), Action(190), Action(191), Action(410)},
};
InGameMenuPage gEndMenuPages[static_cast<int>(EndMenuOwner::kCount)] = {
    {0, kEndMenuItemCount, 0, 187, gEndMenuItems[0]},
    {0, kEndMenuItemCount, 0, 187, gEndMenuItems[1]},
    {0, kEndMenuItemCount, 0, 187, gEndMenuItems[2]},
};

InGameMenuItem gSessionChoiceItems[4] = {Action(188), Action(189), Action(190), Action(191)};
InGameMenuPage gSessionChoicePage{0, 4, 0, 187, gSessionChoiceItems};

InGameMenuItem gPreSessionItems[2] = {Action(192), Action(193)};
InGameMenuPage gPreSessionPage{0, 2, 0, 194, gPreSessionItems};

InGameMenuItem gDrivingModelItems[2] = {Action(kDrivingModelTexts[0]), Action(kDrivingModelTexts[1])};
InGameMenuPage gDrivingModelPage{0, 2, 0, kDrivingModelTitle, gDrivingModelItems};

InGameMenuItem gTyreItems[2] = {Action(kTyreTexts[0]), Action(kTyreTexts[1])};
InGameMenuPage gTyrePage{0, 2, 0, kTyreTitle, gTyreItems};

InGameMenuItem gRaceResultsItems[2] = {Action(185), Action(184, kSessionActionRestart)};
InGameMenuPage gRaceResultsPage{0, 2, 0, 238, gRaceResultsItems};

// Restart is item 0 here but item 1 on the race results page, so an item index does not carry over
// between the two.
InGameMenuItem gChallengeEndItems[2] = {Action(184, kSessionActionRestart), Action(185, kSessionActionLeave)};
InGameMenuPage gChallengeEndPage{0, 2, 1, 301, gChallengeEndItems};

InGameMenu gSharedMenus[2];

}  // namespace

InGameMenu& DrivingModelMenu() { return gSharedMenus[0]; }
// An index other than 1 falls back to the first menu, the one DrivingModelMenu returns, so the
// array is not read out of bounds.
InGameMenu& SharedMenu(int index) { return gSharedMenus[index == 1 ? 1 : 0]; }

InGameMenuPage* EndMenuPage(EndMenuOwner owner) { return &gEndMenuPages[static_cast<int>(owner)]; }

// A disabled item is marked by mCount -1. A null page or an index outside the page is ignored.
void SetMenuItemEnabled(InGameMenuPage* page, int32_t item, bool enabled) {
  if (!page || item < 0 || item >= page->mItemCount) return;
  page->mpItems[item].mCount = enabled ? 0 : -1;
}

// The page must not be null. With firstEnabled 1 and alsoDisabled 0x10, items 1 to 3 are enabled
// while 0 and 4 are disabled.
void PrepareEndMenu(InGameMenu& menu, InGameMenuPage* page, int32_t firstEnabled, uint32_t alsoDisabled,
                    int32_t selection) {
  for (int32_t i = 0; i < page->mItemCount; ++i)
    SetMenuItemEnabled(page, i, i >= firstEnabled && ((alsoDisabled >> i) & 1u) == 0);
  menu.SetPage(page);
  menu.Reset();
  // Written after Reset, so the requested selection replaces whatever Reset leaves in the menu.
  menu.mSelection = selection;
  page->mSelection = selection;
}

InGameMenuPage* SessionChoicePage() { return &gSessionChoicePage; }
InGameMenuPage* QualifyPreSessionPage() { return &gPreSessionPage; }
InGameMenuPage* DrivingModelPage() { return &gDrivingModelPage; }
InGameMenuPage* TyreChoicePage() { return &gTyrePage; }
InGameMenuPage* RaceResultsMenuPage() { return &gRaceResultsPage; }
InGameMenuPage* ChallengeEndMenuPage() { return &gChallengeEndPage; }

InGameMenuInput MenuInputOf(const SessionInput& input) {
  return {input.mUp, input.mDown, input.mLeft, input.mRight, input.mSelect || input.mStart ? 1 : 0, input.mBack};
}
