// The records of the race session's messages: the car-only notices of the pits and the sessions,
// lap timing, the kernel's state requests, the replay's state and times, and the small one-word
// notices the sessions exchange. Senders send them with SendRecord and handlers read copies with
// ReadRecord (core/car_messages.h); a handler never keeps the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/car_messages.h"

// A copy of a handler's record written back to its sender, for the fields a receiver may set (a
// fastest lap's veto).
template <typename Record>
void WriteBackRecord(void* payload, const Record& record) {
  if (payload) std::memcpy(payload, &record, sizeof record);
}

// One car: TELEPORT_TO_GARAGE, CAR_IN_THE_PIT_LANE, CAR_RETIRED, CAR_OUT_OF_RACE,
// DRIVER_TO_LEAVE_PITS, PLAYER_CAR_ENTERED_PITLANE, PLAYER_CAR_LEFT_PITLANE, IPS_ACCELERATE,
// NOSE_FIXED, ADMINISTER_STOP_GO_PENALTY, ADMINISTER_25SEC_PENALTY and the other notices of a car.
struct CarNumberRecord {
  int32_t mCar;
};
static_assert(sizeof(CarNumberRecord) == 4);

// One local player (0-3): LOCAL_INPUT_NO_CONTROLLER, LOCAL_INPUT_UNSUPPORTED_CONTROLLER.
struct PlayerNumberRecord {
  int32_t mPlayer;
};
static_assert(sizeof(PlayerNumberRecord) == 4);

// LAP_COMPLETED: the car, its lap number (line crossings before this one), the lap time (ms) and
// the session time elapsed at the crossing (ms).
struct CarLapRecord {
  int32_t mCar;
  int32_t mLapNumber;
  int32_t mLapTime;
  int32_t mElapsed;
};
static_assert(sizeof(CarLapRecord) == 16);
static_assert(offsetof(CarLapRecord, mLapNumber) == 4 && offsetof(CarLapRecord, mLapTime) == 8 &&
              offsetof(CarLapRecord, mElapsed) == 12);

// PERSONAL_FASTEST_LAP and SESSION_FASTEST_LAP: the lap's times (ms), its flags (each the masked
// bit: a short cut, the pit entry, not counted), the line crossings, a veto a receiver may set
// non-zero (the personal lap then does not count) and the injected word (a lap the AI simulated).
struct CarFastestLapRecord {
  int32_t mCar;
  int32_t mSplit1;
  int32_t mSplit2;
  int32_t mLapTime;
  int32_t mShortCut;
  int32_t mPitEntry;
  int32_t mNotCounted;
  int32_t mLineCrossings;
  int32_t mVeto;
  int32_t mInjected;
};
static_assert(sizeof(CarFastestLapRecord) == 40);
static_assert(offsetof(CarFastestLapRecord, mLapTime) == 12 && offsetof(CarFastestLapRecord, mShortCut) == 16 &&
              offsetof(CarFastestLapRecord, mLineCrossings) == 28 && offsetof(CarFastestLapRecord, mVeto) == 32 &&
              offsetof(CarFastestLapRecord, mInjected) == 36);

// ADMINISTER_LAP_DELETION: the car, the kind (0 an infringement lap, 1 a lap beyond the lap limit)
// and the lap number.
struct LapDeletionRecord {
  int32_t mCar;
  int32_t mKind;
  int32_t mLap;
};
static_assert(sizeof(LapDeletionRecord) == 12);
static_assert(offsetof(LapDeletionRecord, mKind) == 4 && offsetof(LapDeletionRecord, mLap) == 8);

// NON_STANDARD_SESSION_CLOCK_UPDATE_TIME: milliseconds the session clock adds on its next tick.
struct ClockExtensionRecord {
  int32_t mMilliseconds;
};
static_assert(sizeof(ClockExtensionRecord) == 4);

// REINIT_GAMESTATE: the GameState to run after the kernel's clean-and-init cycle.
struct GameStateRequestRecord {
  int32_t mGameState;
};
static_assert(sizeof(GameStateRequestRecord) == 4);

// ADVANCE_TO_NEXT_SESSION: the next SessionType, or 0 for the one the weekend's order gives.
struct SessionAdvanceRecord {
  int32_t mSessionType;
};
static_assert(sizeof(SessionAdvanceRecord) == 4);

// READY_FOR_COMMENTARY: the commentary's ready word.
struct CommentaryReadyRecord {
  int32_t mReady;
};
static_assert(sizeof(CommentaryReadyRecord) == 4);

// START_LIGHT_UPDATE: the start lights' state (0 before the lights).
struct StartLightRecord {
  int32_t mLight;
};
static_assert(sizeof(StartLightRecord) == 4);

// REPLAY_STATE_CHANGE: the replay state (0 off, 1 recording, 2 and up playing back).
struct ReplayStateRecord {
  int32_t mState;
};
static_assert(sizeof(ReplayStateRecord) == 4);

// REPLAY_CURRENT_TIME: the replay's play time and its recording's length, seconds.
struct ReplayTimesRecord {
  float mTime;
  float mLength;
};
static_assert(sizeof(ReplayTimesRecord) == 8 && offsetof(ReplayTimesRecord, mLength) == 4);

// TEAM_DUAL_WON: the winning team (0-10; -1 none) and the card tier (0-2) to award at.
struct TeamDualWonRecord {
  int32_t mTeam;
  int32_t mTier;
};
static_assert(sizeof(TeamDualWonRecord) == 8 && offsetof(TeamDualWonRecord, mTier) == 4);

// BREAKAWAY_UPDATE, PLAYER_ON_FINAL_STRAIGHT, PLAYER_ON_START_GRID and PLAYER_OVERTAKE_TOP3: the
// event code, then two words (the player's car and -1, or the cars of an attack on the top three).
struct BreakawayEventRecord {
  int32_t mCode;
  int32_t mFirst;
  int32_t mSecond;
};
static_assert(sizeof(BreakawayEventRecord) == 12);
static_assert(offsetof(BreakawayEventRecord, mFirst) == 4 && offsetof(BreakawayEventRecord, mSecond) == 8);
