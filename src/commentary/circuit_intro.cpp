/*
 * Queues the welcome once per showing of an opening panel and stops the speech once when the
 * conditions lapse. welcomeMade is all that is remembered between ticks, and Init must supply the
 * director before the first Update.
 */
#include "commentary/circuit_intro.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

namespace {
// The four welcome phrases, queued in this order.
constexpr int32_t kWelcomePhrases[4] = {461, 456, 460, 457};
constexpr int32_t kSilentWelcome = 10;

bool OpeningPanel(int32_t p) {
  return p == kPanelCircuitOpening || p == kPanelGridWeather || p == kPanelEndOfSession || p == kPanelGridIntro;
}
}  // namespace

// Update only tells 0, the silent kind and the rest apart; kinds 1 to 3 queue the same phrases and
// differ just in the debug line.
int32_t CCircuitIntro::WelcomeKind(int32_t s, int32_t g, int32_t playerCount) {
  if (s == kSessionPresentation) {
    if (g == kModeSingleGp || g == kModeTeamMateChallenge || g == kModeTeamDual || g == kModeDomination) return 2;
    if (g == kModeFullGp || g == kModeCustomGp) return 3;
    return 0;
  }
  if (s == kSessionRace) {
    // A range test, so it relies on the quick race modes having consecutive values.
    if (g >= kModeQuickRace && g <= kModeQuickRaceSeason) return playerCount < 2 ? 1 : 0;
    if (g == kModeDomination) return kSilentWelcome;
  }
  return 0;
}

void CCircuitIntro::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Reset();
}

void CCircuitIntro::Update() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t s = d.mSessionType, g = d.mGameplayMode, p = d.PanelType();
  const int32_t k = WelcomeKind(s, g, SettingU8("PlayerCount", 1));
  if (!(d.PanelFresh() && k != 0 && OpeningPanel(p))) {
    if (welcomeMade) {
      DebugPrintf("*********** COMM: CIRCUIT WELCOME STOPPING ...\n");
      d.StopCommentary();
      welcomeMade = 0;
    }
    return;
  }
  if (welcomeMade) return;
  DebugPrintf("*********** COMM: CIRCUIT %d (sess %d, game %d, panel %d)...\n", k, s, g, p);
  // Returns with welcomeMade still 0, so no stop follows when the panel goes, and the debug line
  // above repeats on each tick.
  if (k == kSilentWelcome) return;
  CommentaryRequest r = MakeRequest(kNoPhrase);
  r.mCircuit = d.mRoundNumber;
  for (int32_t phrase : kWelcomePhrases) {
    r.mPhraseId = phrase;
    d.RequestPhrase(&r, 0);
  }
  DebugPrintf("*********** COMM: CIRCUIT WELCOME ETC ...\n");
  welcomeMade = 1;
}

}  // namespace GameUpdateCommentary
