// What game audio reads of the rest of the game.
//
// Game audio sits above the audio engine and the bridge but below the sessions, the race rules,
// the AI, the cameras and the scene, so it reaches them only through the query table below; the
// program's wiring fills it. An empty entry gives the neutral answer stated beside it, so every
// emitter runs in tests with only the entries a case needs. The car state and the camera records
// come from the bridge unless a test puts its own in the table.
//
// The program-wide words that cross subsystems (the start delay of the focus-car emitters, the
// player's win, the under-cover flag, the audio debug switch) live here too. Main thread only.
#pragma once

#include "bridge/bridge_records.h"
#include "commentary/commentary_world.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "platform/ee/types.h"

namespace GameAudio {

// The car record's fields that game audio reads (BRIDGE_Car::GetCarState).
struct CarState {
  s32 mValid = 0;
  f32 mPosition[4] = {};
  f32 mVelocity[4] = {};
  f32 mRevs = 0.0f;
  f32 mLoad = 0.0f;  // the engine load value; -500 .. 500 maps onto the volume parameter
  s8 mGear = 0;
  f32 mFailure = 0.0f;  // engine failure amount
};

// Which of the pit-interaction module's per-car flags.
enum class PitFlag : s32 { kEnteredPitLane = 0, kStoppedInPitBox = 1, kLeavingPits = 2 };

struct GameAudioQueries {
  // Sessions: the gameplay mode (0), whether it is a single-player mode (false), the human
  // player count of the mode (1), a human player's team (-1) and car (-1), the elimination word
  // of a player (0) and the last-player-standing test (false), the demo-race flag (false).
  s32 (*mGameplayMode)() = nullptr;
  bool (*mSinglePlayerMode)() = nullptr;
  s32 (*mHumanPlayerCount)() = nullptr;
  s32 (*mPlayerTeam)(s32 player) = nullptr;
  s32 (*mPlayerCar)(s32 player) = nullptr;
  s32 (*mPlayerEliminated)(s32 player) = nullptr;
  bool (*mLastPlayerStanding)() = nullptr;
  bool (*mDemoRace)() = nullptr;
  // The race session's player-won flag (false).
  bool (*mPlayerWonRace)() = nullptr;
  // AI: a car driven by a player while no replay plays (false); the first player's car over a
  // bridge (false).
  bool (*mCarPlayerControlled)(s32 car) = nullptr;
  bool (*mPlayerCarOverBridge)() = nullptr;
  // Race rules: a pit-interaction flag of a car (0).
  s32 (*mPitFlag)(s32 car, PitFlag flag) = nullptr;
  // Replay and sessions: at unpause, a replay plays back (state other than 0 and 7) while the
  // session state machine's flag is clear (false).
  bool (*mReplayDucksAtUnpause)() = nullptr;
  // Cameras: the camera view index 0-3 of a car (see CarViewIndex for the default).
  s32 (*mCarViewIndex)(s32 car) = nullptr;
  // Scene: the position of a placed track object by its index in the object table (false when
  // there is no table or no such object).
  bool (*mPlacedObjectPosition)(s32 index, f32* position) = nullptr;
  // Frontend: an FE variable (0).
  s32 (*mFrontendVariable)(s32 number) = nullptr;
  // Bridge overrides for tests: a car's state and a player's camera record.
  bool (*mCarState)(s32 car, CarState* out) = nullptr;
  const PlayerCameraData* (*mCameraRecord)(s32 player) = nullptr;
  QZ_LINK_ENTRIES(mGameplayMode, mSinglePlayerMode, mHumanPlayerCount, mPlayerTeam, mPlayerCar, mPlayerEliminated,
                  mLastPlayerStanding, mDemoRace, mPlayerWonRace, mCarPlayerControlled, mPlayerCarOverBridge, mPitFlag,
                  mReplayDucksAtUnpause, mCarViewIndex, mPlacedObjectPosition, mFrontendVariable, mCarState,
                  mCameraRecord)
};
extern GameAudioQueries gGameAudioQueries;

namespace Links {
s32 GameplayMode();
bool SinglePlayerMode();
s32 HumanPlayerCount();
s32 PlayerTeam(s32 player);
s32 PlayerCar(s32 player);
s32 PlayerEliminated(s32 player);
bool LastPlayerStanding();
bool DemoRace();
bool PlayerWonRace();
bool CarPlayerControlled(s32 car);
bool PlayerCarOverBridge();
s32 PitFlagOf(s32 car, PitFlag flag);
bool ReplayDucksAtUnpause();
// Without a query: the view index of the first player camera that follows the car, 3 (the
// farthest view) when none does.
s32 CarViewIndex(s32 car);
bool PlacedObjectPosition(s32 index, f32* position);
s32 FrontendVariable(s32 number);
// The car's state; false (and a zero state) for a car outside 0-21 or without a record.
bool GetCarState(s32 car, CarState* out);
// Player 0-3's interpolated camera record, or null.
const PlayerCameraData* CameraRecord(s32 player);
}  // namespace Links

// The standard generator's draw of an integer 0 to n-1 (rand x n x 2^-31, truncated).
s32 RandomBelow(s32 n);

// The draws whose count follows the listener (sounds in range of the camera) come from this
// generator of game audio's own, so what the cameras film never moves the program-wide generator
// the race reads. Non-negative, 31 bits.
s32 ListenerRandom();

}  // namespace GameAudio

// Program-wide words of game audio.
// Set by the audio module's re-initialisation; each focus-car emitter counts it down.
extern s32 FocusCarStartDelay;
// The reverb emitter's under-cover flag (no rain is drawn while it is set).
extern s32 AudioUnderCover;
// The audio debug overlay's switch (0 off).
extern s32 AudioDebugSwitch;
// The crowd emitters' start token: at most one new crowd sound per audio tick.
extern s32 CrowdStartToken;
// Set when the frontend music starts, cleared at each activation of the frontend emitter.
extern s32 FrontendMusicPlaying;
// The commentary switch: commentary requests are dropped while it is 0.
extern s32 CommentarySwitch;
// The commentary's debug-text switch (0 off).
extern s32 CommentaryDebugText;
