// The animation modules of the game side: the animation manager, which owns every animated person
// around the cars, and the driver puppets, both members of the Game singleton.
//
// AnimationManager opens AnimationHeap, runs the pit crews, the chequered-flag waver and the
// marshals, and itself animates the pit board an engineer holds out to the player's car and the
// grid crews around the front cars and the player's car before a race start. The game module calls
// Init at race load, Reset at each session start, Update every game tick and Clean at the end.
#pragma once

#include <cstdint>

#include "anim/anim_cheq_flag.h"
#include "anim/anim_ids.h"
#include "anim/anim_marshal.h"
#include "anim/anim_pit_stop.h"
#include "anim/anim_player.h"
#include "anim/anim_race_reads.h"
#include "anim/anim_requests.h"
#include "anim/driver_puppet.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "core/vector4.h"

constexpr const char* kPitBoardModulePath = "gfx/anim/modules/Pitboard.iam";
constexpr const char* kPitBoardPlacementPath = "pitboards.pmt";
constexpr const char* kQuickRaceGridModulePath = "gfx/anim/modules/quickrace_grid.iam";
constexpr const char* kGrandPrixGridModulePath = "gfx/anim/modules/grandprix_grid.iam";
constexpr s32 kGridInstanceCount = kCarCount;
constexpr s32 kGridTrackPlayerCount = 200;
constexpr s32 kRacePhaseStarted = 4;

// "pitboards.pmt": one placement per team, row-major 4x4, row 3 the translation.
struct PitBoardPlacements {
  f32 mTeams[kTeamCount][4][4];
};
static_assert(sizeof(PitBoardPlacements) == 704);

// The pit board's states for one pass of the player's car.
enum class PitBoardState : s32 { kIdle = 0, kReady = 3, kShowing = 4, kShown = 5 };
// One tick of the pit board: d is the player's distance to the board (wrapped into half a lap),
// playerWord the player's per-car word of the track distances. Returns the new state.
PitBoardState PitBoardStep(PitBoardState state, f32 d, s32 playerWord, f32 dt, f32 clipDuration, f32* clipTime);
// The grid start delays by grid position (0 at the player's driver number).
void GridStartDelays(s32 playerDriver, f32 out[kCarCount]);

// CAR_TRACK_DISTANCES: lap length, the 22 distances and the 22 per-car words (lap counts).
class AnimTrackDistanceHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  AnimTrackDistances mTrack;
};
class AnimRaceSessionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mPhase = 0;
};
// QUALIFY_GRID: the cars at grid positions 0-21.
class AnimQualifyPositionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  u8 mGrid[kCarCount] = {};
  s32 mNewGrid = 0;
  s32 mGridKnown = 0;
};

class AnimationManager {
 public:
  AnimationManager();
  void Init();
  void Reset();
  void Update();
  void Clean();
  void UpdateGrid();
  void PlayCarScript(const char* name, s32 car, f32 delay);
  // Sends an inactive request for every id 0-255 when the mode changes, then keeps it.
  void SetAnimationMode(s32 mode);
  s32 AnimationModeNow() const { return mMode; }

  AnimTrackDistanceHandler mTrackDistances;
  AnimRaceSessionHandler mRaceSession;
  AnimQualifyPositionHandler mQualify;
  AnimPitStop mPitStop;
  cAnimCheqFlagMan mCheqFlag;
  cAnimMarshall mMarshals;

  // Pit board.
  cRESOURCE mPitBoardModuleFile;
  cRESOURCE mPitBoardPlacementFile;
  AnimModuleHeader* mpPitBoardModule = nullptr;
  const AnimClip* mpEngineerClip = nullptr;
  const AnimClip* mpBoardClip = nullptr;
  s32 mEngineerActor = -1;
  s32 mBoardActor = -1;
  const PitBoardPlacements* mpPitBoardPlacements = nullptr;
  void* mpDefaultPlacements = nullptr;
  f32 mBoardDistance = 0.0f;
  s32 mPitBoardEnabled = 0;
  PitBoardState mPitBoardState = PitBoardState::kIdle;
  f32 mPitBoardClipTime = 0.0f;
  s32 mPitBoardIds[2] = {-1, -1};

  // Grid crews.
  AnimModulePlayer mGrid;
  s32 mGridLoaded = 0;
  Mat4 mCarPlacement[kCarCount];
  s32 mCarInstance[kCarCount];
  s32 mGridRunning = 0;
  s32 mGridEnabled = 0;
  f32 mGridDelays[kCarCount] = {};
  s32 mPlayerGridPosition = 0;

  s32 mGameType = 0;
  s32 mPlayerDriver = 0;
  u8 mPlayerCount = 1;
  s32 mAnnounce[kAnimModuleSlotCount] = {};
  s32 mMode = kAnimModeIdle;

 private:
  void UpdatePitBoard();
  void StopGridCar(s32 car);
  bool StartGridScript(const char* name, s32 car, f32 offset);
};
