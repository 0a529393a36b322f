/*
 * Holds the plumbing that the race set-up screens share over elements, hints, the ticker,
 * controllers and the screen history. A screen passes its pad event through FEKeptEvent, which
 * withholds it when the controller check fails and calls the screen's unwind function once the
 * dialog is dismissed. The unwind functions pop history entries first and finish with
 * GoBackScreen, so the entry left on top decides where the player lands.
 */
#include "frontend/screens/race_setup_flow.h"

#include <cstring>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "frontend/screens/fe_driver_select_screen.h"

int32_t FEGameType() { return GetFEVariable(kFEVarGameMode); }

intptr_t FEMsg(FEElement* e, int32_t message, intptr_t a, intptr_t b) { return SendElementMessage(e, message, a, b); }

intptr_t FEFloatArg(float value) {
  // The bits travel unchanged in the integer argument: 1.0f is sent as 0x3F800000, not as 1.
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<intptr_t>(bits);
}

void FESetPos(FEElement* e, int32_t x, int32_t y) { SendElementMessage(e, FEMSG_SETPOS, x, y); }
void FESetAlpha(FEElement* e, int32_t alpha) { SendElementMessage(e, FEMSG_SETALPHA, alpha); }

bool FEMakeRootAndPanel(FEScreen* screen, FEElement** panel) {
  screen->mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  *panel = CreateThemedImageElement(screen->mpRoot, 0, 0, 512, 512, 0, -1);
  return screen->mpRoot && *panel;
}

void FEShowHint(FEHintIndex hint, bool show, bool now) { ShowButtonHint(gFEWidgets.mpHints[hint], show, now); }
void FEHintText(FEHintIndex hint, int32_t text) { SetButtonHintText(gFEWidgets.mpHints[hint], text, false); }

void FEStartTicker(int32_t text) {
  FEHelpTicker* t = gFEWidgets.mpTicker;
  if (!t) return;
  t->mWantedText = text;
  t->mX = kFEScreenWidth;
  SetHelpTickerScrolling(t, true);
}

void FEStopTicker() { SetHelpTickerScrolling(gFEWidgets.mpTicker, false); }

FEControllerCheck FECheckControllers(int32_t last) {
  // A negative last counts as 0, so the check is still made.
  if (PlayersUpToEvent(&gFEMessageDialog, last < 0 ? 0 : last)) return FEControllerCheck::kKept;
  return DismissMessageDialog(&gFEMessageDialog) ? FEControllerCheck::kDismissed : FEControllerCheck::kMissing;
}

FEPadRecord* FEKeptEvent(FEPadRecord* event, int32_t last, void (*unwind)()) {
  const FEControllerCheck check = FECheckControllers(last);
  // A missing controller only withholds the event; unwinding waits for the dismissal, and a null
  // unwind is allowed.
  if (check == FEControllerCheck::kDismissed && unwind) unwind();
  return check == FEControllerCheck::kKept ? event : nullptr;
}

void FEUnwindTo(FEScreenSlot slot) {
  FEScreen* target = FEScreenIn(slot);
  bool held = false;
  // The target is looked for before anything is popped, because the pop loop below ends only on
  // reaching it. A target that is null or not in the history leaves the entries alone, and the
  // screen simply goes back.
  for (int32_t depth = 1; target && PeekScreenHistoryAt(depth); ++depth)
    if (PeekScreenHistoryAt(depth) == target) held = true;
  if (held)
    while (PeekScreenHistory() != target) PopScreenHistory();
  GoBackScreen(true);
}

void FEUnwindPastDriverSelect(int32_t extra) {
  FEScreen* driver = FEScreenIn(kFEScreenDriverSelect);
  while (driver && PeekScreenHistory() == driver) PopScreenHistory();
  for (int32_t i = 0; i < extra; ++i) PopScreenHistory();
  GoBackScreen(true);
}

FEScreenSlot FEChampionshipMenu() {
  switch (FEGameType()) {
    case kFEModeMultiplayerSeason:
      return kFEScreenMultiplayer;
    case kFEModeQuickRaceSeason:
      return kFEScreenQuickRace;
    default:
      return kFEScreenSinglePlayer;
  }
}

void FEUnwindToChampionshipMenu() { FEUnwindTo(FEChampionshipMenu()); }

int32_t FEPickedDriverCount() {
  const int32_t n = FEDriverSelectScreen::sPickerCount;
  return n > 0 ? n : 1;
}
