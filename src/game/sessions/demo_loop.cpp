/*
 * Films a race through messages: handlers store the cars' distances, camera transitions and input,
 * and Update turns them into camera focus and script overrides. The finish shot is armed when the
 * race leader enters the last stretch, starts just before the line and plays on into the next lap.
 * Its progress is held in mApproach and in the global flags that the cameras read. Reset returns
 * these to their idle values, and a select press ends the program through QUIT_GAME.
 */
#include "game/sessions/demo_loop.h"

#include <bit>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "bridge/bridge_records.h"
#include "cameras/tv_cam.h"
#include "core/data_log.h"
#include "core/game_messages.h"
#include "core/launcher_args.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "gameaudio/audio_main.h"
#include "movie/in_game_movie.h"

int32_t FinishShotActive = 0;
int32_t LeaderRefocused = 0;
int32_t CloseFramingRequest = 0;

namespace {
const char* const kDemoMovies[2] = {"movies\\INTRO.mpc", ""};
constexpr const char* kFinishScript = "take_chequered_flag";
}  // namespace

DemoLoop::DemoLoop() {
  // The handlers keep raw pointers into this object, so it must stay at the same address while
  // they are chained.
  mTrackPos.mpOwner = this;
  mInputHandler.mpInput = &mInput;
  gpDataLog->Register("TIME_DEMOLOOP", &mLength, DataLogType::Int32);
}

void DemoLoop::DEMOLOOP_TRACKPOSHANDLER::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  for (int32_t c = 0; c < kCarCount; ++c) {
    mpOwner->mDistance[c] = TruncateToInt(r.mTrackDistance[c]);
    mpOwner->mLaps[c] = r.mLaps[c];
  }
  mpOwner->mTrackLength = TruncateToInt(r.mTrackLength);
}

void DemoLoop::DEMOLOOP_PLAYERCAMHANDLER::Handle(void* record) {
  if (!record) return;
  // The first two words of the camera's position, kept as they stand.
  const PlayerCameraData camera = ReadRecord<PlayerCameraData>(record);
  // The last word keeps the previous update's first word, so it has to be saved before that one is
  // overwritten.
  mWords[2] = mWords[0];
  mWords[0] = std::bit_cast<int32_t>(camera.Position[0]);
  mWords[1] = std::bit_cast<int32_t>(camera.Position[1]);
}

void DemoLoop::DEMOLOOP_TVCAMHANDLER::Handle(void* record) {
  // The first transition is latched and later ones are ignored until Update or Reset clears the
  // flag.
  if (!record || mFlag) return;
  mFlag = 1;
  mValue = ReadRecord<TVCameraTransition>(record).mCamera;
}

void DemoLoop::DemoLoopInputHandler::Handle(void* record) {
  if (record && mpInput && static_cast<const LocalInputRecord*>(record)->mMenuPress28) mpInput->mSelect = 1;
}

// Init and Clean both take this one list, so each handler is unchained from the same message it
// was chained to.
std::array<ChainedHandler, 6> DemoLoop::Handlers() {
  return {{{CAR_TRACK_DISTANCES, &mTrackPos},
           {LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {CLOCK_SINCE_REINIT, &mClock},
           {READY_FOR_COMMENTARY, &mCommentaryReady},
           {PLAYER_CAMERA_UPDATED, &mPlayerCam},
           {TV_CAMERA_TRANSITION, &mTvCam}}};
}

void DemoLoop::Init() {
  ChainHandlers(Handlers());
  Reset();
}

void DemoLoop::Clean() { UnchainHandlers(Handlers()); }

void DemoLoop::Reset() {
  mClock.mCurrent = 0;
  mClock.mPrevious = -1;
  mMenu.Reset();
  mCommentaryReady.mValue = 0;
  mApproach = 0;
  FinishShotActive = 0;
  LeaderRefocused = 0;
  CloseFramingRequest = 0;
  // The value -1 marks data that has not arrived; Update needs a positive track length and a lap
  // count above 0 before it arms the shot.
  for (int32_t c = 0; c < kCarCount; ++c) mDistance[c] = mLaps[c] = -1;
  mTrackLength = -1;
  mTvCam.mValue = -1;
  mTvCam.mFlag = 0;
  for (int32_t& w : mPlayerCam.mWords) w = 99999;
  SetInGameMoviePlaylist(1, kDemoMovies, 1);
}

void DemoLoop::SendOverride(float scriptTime) {
  PresentationCameraOverride o{};
  // The struct starts zeroed and at most 31 characters are copied, so both names stay terminated.
  std::strncpy(o.mScript, kFinishScript, sizeof o.mScript - 1);
  std::strncpy(o.mSecondScript, kFinishScript, sizeof o.mSecondScript - 1);
  o.mScriptTime = scriptTime;
  o.mSecondValue = 1.0f;
  o.mThirdValue = 16;
  gpMessageChains->ExecuteChain(OVERIDE_PRES_CAMERAS, &o);
}

void DemoLoop::Update() {
  SendInfoPanelHead(3, 200, 201, 0);
  const float frac = GetChequeredFlagFraction(GetRoundNumber());
  const int32_t leader = AIGetCarAtRacePosition(0);
  const bool known = leader >= 0 && leader < kCarCount;
  // Before the first distances arrive (length -1) nothing is in the last stretch.
  const float progress =
      known && mTrackLength > 0 ? static_cast<float>(mDistance[leader]) / static_cast<float>(mTrackLength) : -1.0f;
  const int32_t laps = known ? mLaps[leader] : -1;
  // The stretch begins a tenth of a lap before the circuit's flag fraction: for 0.95 that is
  // progress 0.85. The lap test leaves out the opening lap and the -1 of an unknown leader.
  const bool lastStretch = progress >= frac - 0.1f && laps > 0;
  if (lastStretch) mApproach = 1;
  // While the leader is in the final 1% this repeats on each update and holds the script at time
  // 0. On a track of length 5000, a distance of 4960 gives 0.992 and qualifies.
  if (static_cast<double>(progress) >= 0.99 && mApproach == 1) {
    SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, leader, 0);
    FinishShotActive = 1;
    CloseFramingRequest = 1;
    SendOverride(0.0f);
  } else if (FinishShotActive == 1) {
    // The leader has crossed the line: the script runs over the first 5% of the next lap.
    SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, leader, 0);
    // Progress has wrapped to the start of the lap, so 0.025 gives script time 0.5 and 0.05 gives
    // 1.0.
    SendOverride(progress * 20.0f);
    // Disarmed here, so the shot cannot start again until the leader reaches the last stretch once
    // more.
    mApproach = 0;
    if (progress > 0.05f) FinishShotActive = 0;
  } else if (mTvCam.mFlag == 1) {
    // In the last stretch each TV camera change sends the focus back to the leader, while
    // LeaderRefocused stays 1 until the next reset.
    if (lastStretch) {
      if (LeaderRefocused == 0) LeaderRefocused = 1;
      SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, leader, 0);
    }
    mTvCam.mFlag = 0;
  }
  if (mInput.mSelect) {
    // The engine's level 3 (the value over 100) goes to 0 before the program quits.
    if (QvAudioBody* body = GameAudio::Body()) {
      QvSysCommand::SetGroupVolume3 level(0);
      body->ExecuteCommand(level);
    }
    mTvCam.mFlag = 0;
    DemoExitRequested = 1;
    gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
  }
  mInput.Clear();
}
