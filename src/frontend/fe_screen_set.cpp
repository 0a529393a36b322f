// The program's screens, one factory per slot. A new screen is added here.
#include "frontend/fe_screen.h"
#include "frontend/screens/audio_options_screen.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/challenge_screens.h"
#include "frontend/screens/championship_screens.h"
#include "frontend/screens/controller_assignment_screen.h"
#include "frontend/screens/controller_screens.h"
#include "frontend/screens/credits_screen.h"
#include "frontend/screens/custom_gp_track_select_screen.h"
#include "frontend/screens/fe_driver_select_screen.h"
#include "frontend/screens/fe_event_options_screen.h"
#include "frontend/screens/fe_language_screen.h"
#include "frontend/screens/fe_menu_screens.h"
#include "frontend/screens/multiplayer_setup_screens.h"
#include "frontend/screens/options_screens.h"
#include "frontend/screens/sports_cards_screen.h"
#include "frontend/screens/standings_screens.h"
#include "frontend/screens/team_dual_screen.h"
#include "frontend/screens/track_select_screen.h"

namespace {

// Gives a function without parameters whose address fits FEScreenFactory, so a screen with a
// default constructor needs no factory of its own. The object comes from new and is the caller's
// to delete; FEScreen's constructor has linked it into the screen list before this returns.
template <typename T>
FEScreen* Make() {
  return new T();
}

}  // namespace

// CurrentFEScreenSet hands this out when no other set is installed. The set is filled on the first
// call and lives until the program ends, so callers may hold on to the reference.
const FEScreenSet& ProgramFEScreenSet() {
  // FEScreenSet starts with null factories, so a slot whose line is taken out below would stay
  // empty. Each factory is stored under its slot's enumerator, which makes the order of the lines
  // free.
  static const FEScreenSet set = [] {
    FEScreenSet s;
    // Landing, menus.
    s.mFactories[kFEScreenLanguageSelect] = CreateFELanguageSelectScreen;
    // These are plain functions with the factory signature, so they are stored directly instead of
    // through Make.
    s.mFactories[kFEScreenMain] = CreateFEMainScreen;
    s.mFactories[kFEScreenSinglePlayer] = CreateFESinglePlayerScreen;
    s.mFactories[kFEScreenQuickRace] = CreateFEQuickRaceScreen;
    s.mFactories[kFEScreenMultiplayer] = CreateFEMultiplayerScreen;
    // The event's choices.
    s.mFactories[kFEScreenDriverSelect] = CreateFEDriverSelectScreen;
    s.mFactories[kFEScreenEventOptions] = CreateFEEventOptionsScreen;
    // Options, controllers, challenge, cards and credits.
    s.mFactories[kFEScreenOptions] = Make<FEOptionsScreen>;
    s.mFactories[kFEScreenVisualOptions] = Make<FEVisualOptionsScreen>;
    // LayOutFurniture tests for this slot and for kFEScreenLoading: with either as the current
    // screen the bars keep their shut positions and fade.
    s.mFactories[kFEScreenScreenOptions] = Make<FEScreenOptionsScreen>;
    s.mFactories[kFEScreenAudioOptions] = Make<FEAudioOptionsScreen>;
    s.mFactories[kFEScreenControllerOptions] = Make<FEControllerOptionsScreen>;
    s.mFactories[kFEScreenControllerConfig] = Make<FEControllerConfigScreen>;
    s.mFactories[kFEScreenControllerButtons] = Make<FEControllerButtonsScreen>;
    s.mFactories[kFEScreenControllerWheel] = Make<FEControllerWheelScreen>;
    s.mFactories[kFEScreenControllerAssignment] = Make<FEControllerAssignmentScreen>;
    s.mFactories[kFEScreenChallengeSelectLevel] = Make<FEChallengeSelectLevelScreen>;
    s.mFactories[kFEScreenChallengeSelect] = Make<FEChallengeSelectScreen>;
    s.mFactories[kFEScreenChallengeDesc] = Make<FEChallengeDescScreen>;
    s.mFactories[kFEScreenCredits] = Make<FECreditsScreen>;
    s.mFactories[kFEScreenSportsCards] = Make<FESportsCardsScreen>;
    // Circuit choice, championships, standings, multiplayer set-ups and the team dual.
    s.mFactories[kFEScreenTrackSelect] = Make<FETrackSelectScreen>;
    s.mFactories[kFEScreenCustomGPTrackSelect] = Make<FECustomGPTrackSelectScreen>;
    s.mFactories[kFEScreenChampionshipNewContinue] = Make<FEChampionshipNewContinueScreen>;
    s.mFactories[kFEScreenRaceReview] = Make<FERaceReviewScreen>;
    // UpdateFrontend goes to this screen when the demo build's idle timer runs out; with the slot
    // empty it starts the event directly.
    s.mFactories[kFEScreenLoading] = Make<FELoadingScreen>;
    s.mFactories[kFEScreenDriverStandings] = Make<FEDriverStandingsScreen>;
    s.mFactories[kFEScreenConstructorStandings] = Make<FEConstructorStandingsScreen>;
    s.mFactories[kFEScreenMultiplayerSplitScreenSetup] = Make<FEMultiplayerSplitScreenSetup>;
    s.mFactories[kFEScreenMultiplayerTimeChallenge] = Make<FEMultiplayerTimeChallengeScreen>;
    s.mFactories[kFEScreenMultiplayerTagTeam] = Make<FEMultiplayerTagTeamScreen>;
    s.mFactories[kFEScreenMultiplayerSplitScreenLap] = Make<FEMultiplayerSplitScreenLap>;
    s.mFactories[kFEScreenTeamDual] = Make<FETeamDualScreen>;
    // The memory-card wait dialog.
    s.mFactories[kFEScreenAutosaveAPleasewait] = CreateAutosaveDialog;
    // With the dialog above, all 34 slots are filled.
    return s;
  }();
  return set;
}
