/*
 * Answers game audio's questions about the rest of the game through one table of function
 * pointers, gGameAudioQueries, and holds the words and random draws that its parts share. Each
 * function in Links looks its entry up again on every call, so the table can be filled or changed
 * at any time, and an empty entry gives a fixed neutral answer. Car state and camera records
 * differ: with no entry they are read from the bridge, and fail quietly while the bridge or its
 * part is absent.
 */
#include "gameaudio/audio_links.h"

#include <cstdlib>
#include <cstring>

#include "bridge/bridge_car.h"
#include "bridge/bridge_main.h"
#include "bridge/bridge_player_camera.h"

s32 FocusCarStartDelay = 0;
s32 AudioUnderCover = 0;
// A developer build (QZ_AUDIO_DEBUG) starts with the overlay on; nothing in the program changes it.
#ifndef QZ_AUDIO_DEBUG
#define QZ_AUDIO_DEBUG 0
#endif
s32 AudioDebugSwitch = QZ_AUDIO_DEBUG;
s32 CrowdStartToken = 0;
s32 FrontendMusicPlaying = 0;
s32 CommentarySwitch = 0;
s32 CommentaryDebugText = 0;

namespace GameAudio {

GameAudioQueries gGameAudioQueries;

namespace {
const GameAudioQueries& Q() { return gGameAudioQueries; }
constexpr s32 kFarthestView = 3;
}  // namespace

namespace Links {

s32 GameplayMode() { return Q().mGameplayMode ? Q().mGameplayMode() : 0; }
bool SinglePlayerMode() { return Q().mSinglePlayerMode && Q().mSinglePlayerMode(); }
s32 HumanPlayerCount() { return Q().mHumanPlayerCount ? Q().mHumanPlayerCount() : 1; }
s32 PlayerTeam(s32 player) { return Q().mPlayerTeam ? Q().mPlayerTeam(player) : -1; }
s32 PlayerCar(s32 player) { return Q().mPlayerCar ? Q().mPlayerCar(player) : -1; }
s32 PlayerEliminated(s32 player) { return Q().mPlayerEliminated ? Q().mPlayerEliminated(player) : 0; }
bool LastPlayerStanding() { return Q().mLastPlayerStanding && Q().mLastPlayerStanding(); }
bool DemoRace() { return Q().mDemoRace && Q().mDemoRace(); }
bool PlayerWonRace() { return Q().mPlayerWonRace && Q().mPlayerWonRace(); }
bool CarPlayerControlled(s32 car) { return Q().mCarPlayerControlled && Q().mCarPlayerControlled(car); }
bool PlayerCarOverBridge() { return Q().mPlayerCarOverBridge && Q().mPlayerCarOverBridge(); }
s32 PitFlagOf(s32 car, PitFlag flag) { return Q().mPitFlag ? Q().mPitFlag(car, flag) : 0; }
bool ReplayDucksAtUnpause() { return Q().mReplayDucksAtUnpause && Q().mReplayDucksAtUnpause(); }

// A table entry's answer is passed on unchecked. Without one, players are searched from 0 upwards
// and a record whose view index lies outside 0 to 3 is passed over, so a later player following
// the same car can still supply the index.
s32 CarViewIndex(s32 car) {
  if (Q().mCarViewIndex) return Q().mCarViewIndex(car);
  for (s32 p = 0; p < kPlayerCount; ++p) {
    const PlayerCameraData* r = CameraRecord(p);
    if (r && r->SubjectCar == car && r->ViewIndex >= 0 && r->ViewIndex <= kFarthestView) return r->ViewIndex;
  }
  return kFarthestView;
}

bool PlacedObjectPosition(s32 index, f32* position) {
  return Q().mPlacedObjectPosition && Q().mPlacedObjectPosition(index, position);
}

s32 FrontendVariable(s32 number) { return Q().mFrontendVariable ? Q().mFrontendVariable(number) : 0; }

bool GetCarState(s32 car, CarState* out) {
  *out = CarState{};
  // The range test comes before both sources, so neither a table entry nor the bridge is asked
  // about a car outside the array.
  if (car < 0 || car >= kCarCount) return false;
  if (Q().mCarState) return Q().mCarState(car, out);
  if (!gpBridgeMain || !gpBridgeMain->GetCar()) return false;
  const BridgeCarState s = gpBridgeMain->GetCar()->GetCarState(car);
  out->mValid = s.mValid;
  std::memcpy(out->mPosition, s.mPosition, sizeof out->mPosition);
  std::memcpy(out->mVelocity, s.mVelocity, sizeof out->mVelocity);
  out->mRevs = s.mEngineSpeed;
  out->mLoad = s.mEngineLoad;
  out->mGear = s.mGear;
  out->mFailure = s.mFailure;
  return out->mValid != 0;
}

const PlayerCameraData* CameraRecord(s32 player) {
  if (player < 0 || player >= kPlayerCount) return nullptr;
  if (Q().mCameraRecord) return Q().mCameraRecord(player);
  if (!gpBridgeMain || !gpBridgeMain->mpPlayerCamera) return nullptr;
  PlayerCameraData* r = nullptr;
  return gpBridgeMain->mpPlayerCamera->GetCameraRecord(player, &r) ? r : nullptr;
}

}  // namespace Links

namespace {
u32 gListenerSeed = 1;
}  // namespace

s32 ListenerRandom() {
  // Unsigned arithmetic wraps modulo 2^32. The shift drops the lowest bit, which merely alternates
  // from draw to draw, and clears the sign bit. From seed 1 the first state is 1103527590 and the
  // first draw 551763795.
  gListenerSeed = gListenerSeed * 1103515245u + 12345u;
  return static_cast<s32>(gListenerSeed >> 1);
}

// The scale assumes a 31-bit rand(): a draw of 1073741824 with n = 10 gives 5, and the largest
// draw, 2147483647, still truncates to 9.
s32 RandomBelow(s32 n) { return static_cast<s32>(static_cast<double>(std::rand()) * n * (1.0 / 2147483648.0)); }

}  // namespace GameAudio
