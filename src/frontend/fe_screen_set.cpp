// The program's screens, one factory per slot. A new screen is added here.
#include "frontend/fe_screen.h"
#include "frontend/screens/fe_driver_select_screen.h"
#include "frontend/screens/fe_event_options_screen.h"
#include "frontend/screens/fe_language_screen.h"
#include "frontend/screens/fe_menu_screens.h"

namespace {

FEScreenSet MakeProgramSet() {
  FEScreenSet set{};
  // Landing, menus.
  set.mFactories[kFEScreenLanguageSelect] = CreateFELanguageSelectScreen;
  set.mFactories[kFEScreenMain] = CreateFEMainScreen;
  set.mFactories[kFEScreenSinglePlayer] = CreateFESinglePlayerScreen;
  set.mFactories[kFEScreenQuickRace] = CreateFEQuickRaceScreen;
  set.mFactories[kFEScreenMultiplayer] = CreateFEMultiplayerScreen;
  // The event's choices.
  set.mFactories[kFEScreenDriverSelect] = CreateFEDriverSelectScreen;
  set.mFactories[kFEScreenEventOptions] = CreateFEEventOptionsScreen;
  return set;
}

}  // namespace

const FEScreenSet& ProgramFEScreenSet() {
  static const FEScreenSet set = MakeProgramSet();
  return set;
}
