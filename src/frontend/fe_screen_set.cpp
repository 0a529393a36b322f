// The program's screens, one factory per slot. A new screen is added here.
#include "frontend/fe_screen.h"
#include "frontend/screens/audio_options_screen.h"
#include "frontend/screens/challenge_screens.h"
#include "frontend/screens/controller_assignment_screen.h"
#include "frontend/screens/controller_screens.h"
#include "frontend/screens/credits_screen.h"
#include "frontend/screens/options_screens.h"
#include "frontend/screens/sports_cards_screen.h"

namespace {
template <typename T>
FEScreen* Make() {
  return new T();
}
}  // namespace

const FEScreenSet& ProgramFEScreenSet() {
  static const FEScreenSet set = [] {
    FEScreenSet s;
    // Options, controllers, challenge, cards and credits.
    s.mFactories[kFEScreenOptions] = Make<FEOptionsScreen>;
    s.mFactories[kFEScreenVisualOptions] = Make<FEVisualOptionsScreen>;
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
    return s;
  }();
  return set;
}
