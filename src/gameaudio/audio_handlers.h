// The message handlers of game audio.
//
// No sound starts inside a message send: each handler only stores the payload (or the part of it
// that matters) and raises a flag, and its owner acts on it in its next audio tick. The create
// and destroy handlers of the emitter registry are the exceptions (audio_main.h). Every handler
// runs on the sender's thread, the main thread, and takes no lock.
#pragma once

#include <cstddef>
#include <cstring>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "commentary/commentary_request.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "core/replay_messages.h"
#include "platform/ee/types.h"

namespace GameAudio {

// A flag and the payload's first word; a later message before the owner looks overwrites it.
template <typename T>
class CHandler_SingleValue : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    mNew = 1;
    if (record) std::memcpy(&mValue, record, sizeof mValue);
  }
  // True once, when a value arrived since the last look.
  bool Take() {
    if (!mNew) return false;
    mNew = 0;
    return true;
  }
  s32 mNew = 0;
  T mValue{};
};

class CHandler_SET_STEREO : public CHandler_SingleValue<unsigned int> {};
class CHandler_SET_HEADPHONES : public CHandler_SingleValue<unsigned int> {};
class CHandler_SET_SFX_VOL : public CHandler_SingleValue<unsigned int> {};
class CHandler_SET_COMMENTARY_VOL : public CHandler_SingleValue<unsigned int> {};
class CHandler_SET_MUSIC_VOL : public CHandler_SingleValue<unsigned int> {};
class CHandler_BEAT1_SOUND : public CHandler_SingleValue<unsigned int> {};
class CHandler_HEROSHOT_SOUND : public CHandler_SingleValue<unsigned int> {};
class CHandler_CHALLENGE_SOUND : public CHandler_SingleValue<unsigned int> {};
class CHandler_FRONTEND_SOUND : public CHandler_SingleValue<unsigned int> {};
// START_LIGHT_UPDATE: a flag and the lamps' state.
class CHandler_StartLights : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    mNew = 1;
    if (record) mValue = ReadRecord<StartLightRecord>(record).mLight;
  }
  bool Take() {
    if (!mNew) return false;
    mNew = 0;
    return true;
  }
  s32 mNew = 0;
  s32 mValue = 0;
};
class CHandler_AudioTraceOn : public CHandler_SingleValue<u32> {};

// A raised flag.
class CHandler_Flag : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  bool Take() {
    if (!mFlag) return false;
    mFlag = 0;
    return true;
  }
  s32 mFlag = 0;
};
class CHandler_ActivateAudioSystem : public CHandler_Flag {};
class CHandler_ActivateMixer : public CHandler_Flag {};
class CHandler_SessionStart : public CHandler_Flag {};
class CHandler_SessionEnd : public CHandler_Flag {};
class CHandler_SessionAdvance : public CHandler_Flag {};
class CHandler_SessionRestart : public CHandler_Flag {};
class CHandler_Pause : public CHandler_Flag {};
class CHandler_Unpause : public CHandler_Flag {};
// QUIT_GAME's flag; the sessions embed it too, for the card-award quits, and clear it themselves.
class CHandler_Quit : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mData = 1; }
  s32 mData = 0;
};
class CHandler_PitLaneHandler : public CHandler_Flag {};
class CHandler_StartMusic : public CHandler_Flag {};
class CHandler_StopCommentary : public CHandler_Flag {};

// REPLAY_STATE_CHANGE: the last state, no flag.
class CHandler_ReplayState : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mValue = ReadRecord<ReplayStateRecord>(record).mState;
  }
  s32 mValue = 0;
};
// READY_FOR_COMMENTARY's state, no flag; 1 (idle) until the first message.
class CHandler_Commentary : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mValue = ReadRecord<CommentaryReadyRecord>(record).mReady;
  }
  s32 mValue = 1;
};
// LIMITER_SOUND's state, no flag.
class CHandler_LimiterSound : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mValue = ReadRecord<LimiterSoundRecord>(record).mOn;
  }
  s32 mValue = 0;
};

// CAR_FAILURE: kept only when it is not a repair.
class CHandler_Failure : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  CarFailureRecord mRecord{};
  s32 mFlag = 0;
};

// A ring: Handle copies into entry n and moves n on modulo N; the owner takes 0 .. n-1.
template <typename Record, s32 N>
class CRingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) std::memcpy(&mRecords[mCount], record, sizeof(Record));
    mCount = (mCount + 1) % N;
  }
  Record mRecords[N] = {};
  s32 mCount = 0;
};
class CHandler_Damages : public CRingHandler<CarDamageUpdateRecord, 4> {};

// PIT_SOUND's record as far as it is carried: the position, the event code, the car, the actor
// identity (its animation id).
struct PitSoundRecord {
  f32 mPosition[4];
  s32 mEvent;
  s32 mCar;
  s32 mActor;
  s32 mRest[3];
};
static_assert(sizeof(PitSoundRecord) == 40);
static_assert(offsetof(PitSoundRecord, mActor) == 24);
class CHandler_PitSound : public CRingHandler<PitSoundRecord, 6> {};

// COMMENTARY_SOUND: at most ten requests between two ticks.
class CHandler_CommentarySound : public MESSAGE_HANDLER {
 public:
  static constexpr s32 kListSize = 10;
  CHandler_CommentarySound();
  void Handle(void* record) override;
  GameUpdateCommentary::CommentaryRequest mList[kListSize];
  s32 mListSize = 0;
};

// INSTRUCTOR_COMM_WALKTHROUGH: a flag and the record.
class CHandler_InstructorComm : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mRecord = ReadRecord<InstructorCommRecord>(record);
    mFlag = 1;
  }
  s32 mFlag = 0;
  InstructorCommRecord mRecord{};
};

// SOUND_TOGGLE: a bit per word (see the .cpp).
class CHandler_SoundToggle : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  u32 mBits = 0;
};

// CAR_UPDATED for one watched car: per wheel the slip and contact vectors and two words, and
// the engine revs.
struct WheelCopy {
  f32 mSlip[4];
  f32 mContact[4];
  s32 mSurface;
  s32 mMarkFlag;
  s32 mPad[2];
};
static_assert(sizeof(WheelCopy) == 48);
class CHandler_CarUpdated : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mCar = -1;
  WheelCopy mWheels[kWheelsPerCar] = {};
  f32 mRevs = 0.0f;
  s32 mFlag = 0;
};

// PLAYER_INPUT_PROCESSED for one watched player: the record's third and fourth words.
class CHandler_PlayerInputProcessed : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mPlayer = -1;
  f32 mInputA = 0.0f;
  f32 mInputB = 0.0f;
};

// PHYSICS_COLLISION: at most two records between two ticks.
class CHandler_PhysicsCollision : public MESSAGE_HANDLER {
 public:
  static constexpr s32 kListSize = 2;
  void Handle(void* record) override;
  PhysicsCollisionRecord mList[kListSize] = {};
  s32 mListSize = 0;
};

// MARKER_BOARD_HIT: the struck board's position from the placed-object table.
class CHandler_MarkerBoardCollision : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  f32 mPosition[4] = {};
  s32 mFlag = 0;
};

// DYNAMIC_WEATHER_UPDATED: a flag and the record.
class CHandler_DynamicWeather : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) std::memcpy(&mRecord, record, sizeof mRecord);
    mFlag = 1;
  }
  s32 mFlag = 0;
  WeatherRecord mRecord{};
};

// Chains or unchains a handler (the kernel reports misuse).
inline void Chain(int id, MESSAGE_HANDLER* h) { gpMessageChains->ChainHandler(id, h); }
inline void Unchain(int id, MESSAGE_HANDLER* h) { gpMessageChains->UnchainHandler(id, h); }

}  // namespace GameAudio
