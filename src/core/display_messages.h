// The records of the messages the display, the cameras, the bridge and the commentary listen to
// that carry no car-state or clock record of their own: shared by their senders and every reader.
// Handlers read them with ReadRecord (core/car_messages.h) and keep copies, never the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/race_event_messages.h"
#include "core/replay_messages.h"

// The small records the sessions exchange as well.
//
// One local player (0-3): LOCAL_INPUT_NO_CONTROLLER, LOCAL_INPUT_UNSUPPORTED_CONTROLLER.
struct PlayerNumberRecord {
  int32_t mPlayer;
};
static_assert(sizeof(PlayerNumberRecord) == 4);

// ADMINISTER_LAP_DELETION: the car, the kind (0 an infringement lap, 1 a lap beyond the lap limit)
// and the lap number.
struct LapDeletionRecord {
  int32_t mCar;
  int32_t mKind;
  int32_t mLap;
};
static_assert(sizeof(LapDeletionRecord) == 12);
static_assert(offsetof(LapDeletionRecord, mKind) == 4 && offsetof(LapDeletionRecord, mLap) == 8);

// START_LIGHT_UPDATE: the start lights' state, a bit a lamp lit (31 all on, 0 lights out).
struct StartLightRecord {
  int32_t mLight;
};
static_assert(sizeof(StartLightRecord) == 4);

// The display's own records.
//
// PLAYER_CAR_ENTERED_PITLANE: the car, its pit box and whether the pit lane hands the car over to
// the computer (non-zero: the screen passes ignore the entry).
struct PitLaneEntryRecord {
  int32_t mCar;
  int32_t mPitBox;
  int32_t mHandOver;
  int32_t mPad;
};
static_assert(sizeof(PitLaneEntryRecord) == 16);
static_assert(offsetof(PitLaneEntryRecord, mPitBox) == 4 && offsetof(PitLaneEntryRecord, mHandOver) == 8);

// SCREEN_CONFIG.
struct ScreenConfigRecord {
  int32_t mPlayers;
  int32_t mLayout;  // 0 stacked halves, 1 side-by-side halves, 2 quarters
  int32_t mWide;    // non-zero for 16:9
};
static_assert(sizeof(ScreenConfigRecord) == 12);
static_assert(offsetof(ScreenConfigRecord, mLayout) == 4 && offsetof(ScreenConfigRecord, mWide) == 8);

// EVENT_OCCURED {code, car}.
struct EventOccuredRecord {
  int32_t mCode;
  int32_t mCar;
};
static_assert(sizeof(EventOccuredRecord) == 8 && offsetof(EventOccuredRecord, mCar) == 4);

// ADMINISTER_STOP_GO_PENALTY and ADMINISTER_25SEC_PENALTY.
struct PenaltyRecord {
  int32_t mCar;
  uint16_t mReason;
  uint16_t mZero;
  int32_t mLap;  // the car's lap count at the penalty
};
static_assert(sizeof(PenaltyRecord) == 12);
static_assert(offsetof(PenaltyRecord, mReason) == 4 && offsetof(PenaltyRecord, mLap) == 8);

// ZETH_SPORTS_CARD_AWARDED {card 0-71, tier 0-2}.
struct CardAwardedRecord {
  int32_t mCard, mTier;
};
static_assert(sizeof(CardAwardedRecord) == 8 && offsetof(CardAwardedRecord, mTier) == 4);

// FADE_GENERATED: how far the screen is faded, 0 clear to 1 black.
struct FadeRecord {
  float mLevel;
};
static_assert(sizeof(FadeRecord) == 4);

// PIT_CAMERA_SWITCH: the pit-stop script asks for (on 1) or releases (on 0) a pit camera's shot.
struct PitCameraSwitchRecord {
  int32_t mCamera;
  int32_t mOn;
};
static_assert(sizeof(PitCameraSwitchRecord) == 8 && offsetof(PitCameraSwitchRecord, mOn) == 4);

// INFORM_PLAYER_NO_CONTROL and INFORM_PLAYER_UNSUPPORTED_CONTROL: the lowest player whose pad is
// missing (or not usable) and the number of players.
struct InformPlayerRecord {
  int32_t mPlayer;
  int32_t mPlayers;
};
static_assert(sizeof(InformPlayerRecord) == 8 && offsetof(InformPlayerRecord, mPlayers) == 4);

// WAVE_MARSHALL_FLAG: the flag's type, the stretch of the lap it covers (whole metres), the car the
// flag belongs to (-1 none) and the human player slot (0-3) of the driver who sees it.
struct WaveMarshalFlagRecord {
  int32_t mType, mStart, mEnd, mCar, mSlot;
};
static_assert(sizeof(WaveMarshalFlagRecord) == 20 && offsetof(WaveMarshalFlagRecord, mSlot) == 16);

// PARTICLE_X: one particle as its birth state. The bridge stores 48, 60 or 80 bytes of it by type,
// so a reader of any particle reads no more than its head.
struct ParticleXHead {
  uint16_t mType;
  uint16_t mVariant;
};
static_assert(sizeof(ParticleXHead) == 4 && offsetof(ParticleXHead, mVariant) == 2);

struct ParticleXRecord {
  uint16_t mType;
  uint16_t mVariant;  // sprite quadrant 0-3; the car index for follow smoke (type 16)
  float mBirth;       // race seconds
  float mDeath;
  uint32_t mColour;  // 0x00BBGGRR
  float mX, mVx, mY, mVy;
  float mAccel;  // y at age t = y + vy t + mAccel t^2
  float mZ, mVz;
  float mSpin;  // turns per second
  union {
    struct {
      float mFade;  // the time the particle starts to fade
      float mSizeA;
      float mSizeB;
    } mSprite;
    struct {
      float mAxis[3];
      float mRate;
      int32_t mCar;
    } mDebris;
    struct {
      float mRates[3];
      uint32_t mColour;
    } mPieces;
    uint32_t mWords[8];
  };
};
static_assert(sizeof(ParticleXRecord) == 80);
static_assert(offsetof(ParticleXRecord, mColour) == 12);
static_assert(offsetof(ParticleXRecord, mSpin) == 44);
static_assert(offsetof(ParticleXRecord, mSprite.mSizeB) == 56);
static_assert(offsetof(ParticleXRecord, mDebris.mCar) == 64);
static_assert(offsetof(ParticleXRecord, mType) == offsetof(ParticleXHead, mType) &&
              offsetof(ParticleXRecord, mVariant) == offsetof(ParticleXHead, mVariant));
