/*
 * Copies a player's camera record to an engine listener, and turns the race-start messages into
 * sounds at player 0's camera. RaceStartAudio::Update takes a pending beat before a pending light
 * change, and both steps share one handle and the main audio object's start-sequence flag. That
 * flag goes to 1 on each beat taken and back to 0 when the lights go out.
 */
#include "gameaudio/listeners.h"

#include <algorithm>

#include "audio/ddlayer/audio_body.h"
#include "core/messages.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"

namespace GameAudio {

namespace {
constexpr s32 kAllLightsOn = 31;
constexpr s32 kLightsOut = 0;
}  // namespace

void CListener::Update() {
  if (Paused()) return;
  const PlayerCameraData* r = Links::CameraRecord(mPlayer);
  if (!r) return;
  // Stored before the body check, so the player and car numbers stay current even when there is no
  // audio body.
  mCameraPlayer = r->ViewIndex;
  mFollowedCar = r->SubjectCar;
  QvAudioBody* body = Body();
  if (!body) return;
  const QvVector position{r->Position[0], r->Position[1], r->Position[2]};
  const QvVector direction{r->Direction[0], r->Direction[1], r->Direction[2]};
  const QvVector up{r->Up[0], r->Up[1], r->Up[2]};
  const QvVector velocity{r->Velocity[0], r->Velocity[1], r->Velocity[2]};
  body->SetListenerAt(static_cast<u32>(mEngineListener), PlayerCount(), &position, &direction, &up, &velocity);
}

void FirstCameraPosition(f32* position) {
  position[0] = position[1] = position[2] = 0.0f;
  if (const PlayerCameraData* r = Links::CameraRecord(0)) std::copy(r->Position, r->Position + 3, position);
}

void PlayAtFirstCamera(u32& handle, u32 sample) {
  StopSound(handle);
  f32 at[3];
  FirstCameraPosition(at);
  handle = PlayAt(handle, Category(kSlotGrid), sample, at);
}

void RaceStartAudio::Chain() {
  GameAudio::Chain(START_AUDIO_DEGUG4, &mBeat);
  GameAudio::Chain(START_LIGHT_UPDATE, &mLights);
}

void RaceStartAudio::Unchain() {
  GameAudio::Unchain(START_AUDIO_DEGUG4, &mBeat);
  GameAudio::Unchain(START_LIGHT_UPDATE, &mLights);
}

void RaceStartAudio::ReInit() {
  StopSound(mHandleB);
  StopSound(mHandleA);
  mBeatCount = 0;
  // 999 is not 31, so the first light state after a reset cannot pass for the lights going out.
  mLastLights = 999;
}

void RaceStartAudio::Update() {
  if (mBeat.Take()) {
    const u32 word = mBeat.mValue;
    if (word == 1 || word == 2) {
      ++mBeatCount;
      // Counted beats: the first is silent, the second plays 106, the third and fourth play 249 or
      // 250 plus 219, later ones 249 or 250 alone.
      if (mBeatCount >= 3) PlayAtFirstCamera(mHandleA, word == 1 ? 249 : 250);
    }
    if (mBeatCount == 2) {
      u32 once = 0;
      PlayAtFirstCamera(once, 106);
    } else if (mBeatCount == 3 || mBeatCount == 4) {
      PlayAtFirstCamera(mHandleB, 219);
    }
    TheAudioMain().GetStartSequenceFlag() = 1;
  }
  if (mLights.Take()) {
    const s32 state = mLights.mValue;
    // Needs a direct step from 31 to 0; a sequence such as 31, 15, 0 does not match.
    if (mLastLights == kAllLightsOn && state == kLightsOut) {
      TheAudioMain().GetStartSequenceFlag() = 0;
      const s32 mode = Links::GameplayMode();
      if (Links::HumanPlayerCount() == 1 || mode == 2 || mode == 7) PlayAtFirstCamera(mHandleB, 187);
    }
    mLastLights = state;
  }
}

}  // namespace GameAudio
