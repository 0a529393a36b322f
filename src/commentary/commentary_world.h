// What the commentary director reads of the rest of the game.
//
// The director sits above the AI, the race rules, the sessions and the replay but is built and
// called by the game module, so it reaches them only through the query table below. The game
// module fills the table when it builds the director; an empty entry gives the neutral answer
// stated beside it, so the topics run in tests with only the entries a case needs.
//
// The numbering of gameplay modes, session kinds and panel types is the game module's; the
// director names the values it tests here. Main thread only.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/settings.h"

namespace GameUpdateCommentary {

// Gameplay modes (GetGameplayMode): 0-7 multiplayer, 8-17 single player.
enum CommGameplayMode : int32_t {
  kModeNone = 0,
  kModeSplitScreen = 1,
  kModeAdvantage = 3,
  kModeLastManStanding = 4,
  kModeTagTeam = 5,
  kModeTimeChallenge = 6,
  kModeQuickRace = 8,
  kModeOvertakingOnslaught = 9,
  kModeQuickRaceSeason = 10,
  kModeChallenge = 11,
  kModeSingleGp = 12,
  kModeFullGp = 13,
  kModeCustomGp = 14,
  kModeTeamMateChallenge = 15,
  kModeTeamDual = 16,
  kModeDomination = 17,
};

// SessionType values.
enum CommSessionType : int32_t {
  kSessionPresentation = 0,
  kSessionTraining = 1,
  kSessionFreePractice = 2,
  kSessionQualifying = 3,
  kSessionWarmUp = 4,
  kSessionRace = 5,
  kSessionTimeTrial = 6,
  kSessionDemoLoop = 7,
  kSessionChallenge = 8,
};

// InfoPanelType: the first word of an INFO_PANEL_GENERATED record.
enum CommPanelType : int32_t {
  kPanelGrid = 2,
  kPanelCircuitOpening = 4,
  kPanelQualifyingPositions = 5,
  kPanelGridLineUp = 6,
  kPanelGridWeather = 7,
  kPanelEndOfSession = 8,
  kPanelGridIntro = 9,
  kPanelSessionResults = 13,
  kPanelRaceResults = 14,
  kPanelCardAwards = 15,
  kPanelDriverStandings = 16,
  kPanelConstructorStandings = 17,
  kPanelTrainingResults = 19,
  kPanelPracticeInfo = 20,
  kPanelWeekendSaved = 22,
  kPanelWeekendOver = 23,
  kPanelChallengeResult = 25,
  kPanelCardCollection = 32,
  kPanelCardGallery = 33,
};

// GameState values as the director keeps them.
enum CommGameState : int32_t { kStateRace = 0, kStateFrontend = 1, kStatePreload = 2 };

// Language numbers of the locale text and of the game audio.
constexpr int32_t kLanguageEnglish = 0;
constexpr int32_t kLanguageItalian = 4;

// Ends of one split line on the ground plane and its kind.
struct CommSplitLine {
  int32_t mKind = 0;
  float mAX = 0, mAZ = 0, mBX = 0, mBZ = 0;
};

struct CommentaryQueries {
  // AI (the track's centre line).
  bool (*mCarInPitLane)(int32_t car) = nullptr;  // false for a car without AI record
  // Car b's distance along the track minus car a's, wrapped by the track length; 0 unknown.
  float (*mGapBetweenCars)(int32_t a, int32_t b) = nullptr;
  float (*mTrackLength)() = nullptr;                   // 0
  int32_t (*mCarRacePosition)(int32_t car) = nullptr;  // 1-based; 22
  bool (*mCarMoving)(int32_t car) = nullptr;           // false
  bool (*mCarOnDryTyres)(int32_t car) = nullptr;       // true
  int32_t (*mPlannedPitStops)(int32_t car) = nullptr;  // 0
  // Distance along the track of a ground-plane point; false when it does not project.
  bool (*mProjectToTrack)(float x, float z, float* distance) = nullptr;
  // Race rules: the weather forecast (null when there is no weather manager).
  void (*mSetForecastCertainty)(float certainty) = nullptr;
  const WeatherRecord* (*mForecast)(float minutes) = nullptr;
  // Race rules: the split lines of the circuit (none).
  int32_t (*mSplitLineCount)() = nullptr;
  bool (*mSplitLine)(int32_t index, CommSplitLine* out) = nullptr;
  // Sessions: the gameplay mode (0), the running session's classification position of a car
  // (1-based, 0 not classified; null when there is no classification), the custom
  // championship's number of rounds (17).
  int32_t (*mGameplayMode)() = nullptr;
  bool (*mHasClassification)() = nullptr;
  int32_t (*mClassificationPosition)(int32_t car) = nullptr;
  int32_t (*mCustomChampionshipRounds)() = nullptr;
  // Replay: the replay manager's mode word (0).
  int32_t (*mReplayMode)() = nullptr;
  // Sessions: the three-letter line-up code of team 0..10 in the roster's team order (null:
  // none); a car's code adds its seat digit, 1 or 2.
  const char* (*mTeamCode)(int32_t team) = nullptr;
  // Core: the Japanese region flag (false); the language of the in-game text (English) and of
  // the game audio (the "Language" setting).
  bool (*mJapaneseRegion)() = nullptr;
  int32_t (*mTextLanguage)() = nullptr;
  int32_t (*mAudioLanguage)() = nullptr;
  QZ_LINK_ENTRIES(mCarInPitLane, mGapBetweenCars, mTrackLength, mCarRacePosition, mCarMoving, mCarOnDryTyres,
                  mPlannedPitStops, mProjectToTrack, mSetForecastCertainty, mForecast, mSplitLineCount, mSplitLine,
                  mGameplayMode, mHasClassification, mClassificationPosition, mCustomChampionshipRounds, mReplayMode,
                  mTeamCode, mJapaneseRegion, mTextLanguage, mAudioLanguage)
};
extern CommentaryQueries gCommentaryQueries;

// The table's answers with their neutral defaults.
namespace World {
bool CarInPitLane(int32_t car);
float GapBetweenCars(int32_t a, int32_t b);
float TrackLength();
int32_t CarRacePosition(int32_t car);
bool CarMoving(int32_t car);
bool CarOnDryTyres(int32_t car);
int32_t PlannedPitStops(int32_t car);
bool ProjectToTrack(float x, float z, float* distance);
// Sets the certainty to 1 first; null without a weather manager.
const WeatherRecord* Forecast(float minutes);
int32_t SplitLineCount();
bool SplitLine(int32_t index, CommSplitLine* out);
int32_t GameplayMode();
bool HasClassification();
int32_t ClassificationPosition(int32_t car);
int32_t CustomChampionshipRounds();
const char* TeamCode(int32_t team);
int32_t ReplayMode();
bool JapaneseRegion();
int32_t TextLanguage();
int32_t AudioLanguage();

// Game task clock.
int32_t Tick();
float Now();
float TimeStep();
// The standard generator's next value (never negative).
int32_t Random();
}  // namespace World

inline bool IsCar(int32_t car) { return car >= 0 && car < kCarCount; }

}  // namespace GameUpdateCommentary

// Program-wide words shared with other subsystems.
// Set by the weather remarks when the player waits in the pit lane at a session start; the
// focus-car engine sound reads and clears it.
extern int32_t PlayerStoppedInPits;
// Set by the race session when the start procedure begins; the grid remarks clear it.
extern int32_t RaceStartFlag;
