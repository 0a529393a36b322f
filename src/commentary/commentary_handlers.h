// The commentary's message handlers: one small class per message it listens to.
//
// A handler copies (part of) the payload into its own record and raises its received word; the
// owning topic reads the copy and clears the word on its next tick, so only the newest record of
// a message is kept between two ticks. A null payload is ignored by every handler that copies.
// The handlers are members of the director and of its topics, chained at their Init and
// unchained at their Clean. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai/ai_world.h"
#include "bridge/bridge_records.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "core/session_messages.h"

namespace GameUpdateCommentary {

// Payload views. Only the fields named here are read; the rest of each record belongs to its
// sender.
struct LapCompletedRecord {
  int32_t mCar, mLapNumber, mLapTime, mSessionTime;
};
static_assert(sizeof(LapCompletedRecord) == 16);

// SESSION_FASTEST_LAP and LAP_RECORD.
struct FastestLapRecord {
  int32_t mCar, mSplit1, mSplit2, mLapTime;
  int32_t mFlags[3];
  int32_t mLapNumber;
  int32_t mSpare[2];
};
static_assert(sizeof(FastestLapRecord) == 40);

// The messages read for their leading car only (CAR_IN_THE_PIT_LANE, CAR_RETIRED, ...) use core's
// CarNumberRecord.
using ::CarNumberRecord;

// Two words led by the car (core's CarValueRecord): PIT_CREW_PIT_REQUEST,
// ADMINISTERED_STOP_GO_PENALTY, PIT_STOP_TIME.
using ::CarValueRecord;

// SPLIT_DIFFERENCE_INFO and PERSONAL_FASTEST_SPLIT_SET are core's records.
using ::SplitDifferenceRecord;
using ::SplitSetRecord;

// SPLIT_CROSSED is core's record.
using ::SplitCrossedRecord;

// CAR_TYPE_TRANSITION is core's record, read by field as every other listener reads it.
using ::CarTypeTransitionRecord;

// ADMINISTER_STOP_GO_PENALTY and ADMINISTER_25SEC_PENALTY are core's PenaltyRecord.
using ::PenaltyRecord;

// PIT_SCHEDULE_UPDATE is core's record.
using ::PitScheduleRecord;

// WAVE_MARSHALL_FLAG is core's record.
using ::WaveMarshalFlagRecord;

// FLAG_COVERAGE_UPDATED and CAR_TRACK_DISTANCES are the AI's records (ai/ai_world.h).
constexpr int kFlagCoverageEntries = 20;

// The instructor's messages are core's InstructorCommRecord.
using ::InstructorCommRecord;

struct PanelUpdatedRecord {
  int32_t mState;
  int32_t mWords[44];
};
static_assert(sizeof(PanelUpdatedRecord) == 180);

// EVENT_OCCURED is core's record.
using ::EventOccuredRecord;

// COLLISION_CAR_AICAR is core's record (the physics sends it); the other two collision messages,
// which no module sends, lead with the two cars.
using ::CollisionCarAICarRecord;
struct CollisionRecord {
  int32_t mCarA, mCarB;
  uint8_t mRest[72];
};
static_assert(sizeof(CollisionRecord) == 80);
struct AiCollisionRecord {
  int32_t mCarA, mCarB;
  uint8_t mRest[56];
};
static_assert(sizeof(AiCollisionRecord) == 64);

struct CameraRecord {
  uint8_t mBytes[96];
};
struct PitLaneInteractionRecord {
  uint8_t mBytes[60];
};
struct DynamicWeatherRecord {
  uint8_t mBytes[80];
};

// RACE_TIME_UPDATED is core's record.
using ::RaceTimeRecord;

// INFO_PANEL_GENERATED is the bridge's record, read through its panel-type views.
using ::InfoPanelData;

// The common handler: copies sizeof(Record) bytes of the payload and raises mReceived.
template <typename Record>
class CRecordHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (!record) return;
    mData = ReadRecord<Record>(record);
    mReceived = 1;
  }
  Record mData{};
  int32_t mReceived = 0;
};

// A handler that only raises its flag.
class CFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mReceived = 1; }
  int32_t mReceived = 0;
};

// One flag per car and an any-car flag; the car is the payload's first word. A car outside
// 0..21 is ignored whole.
class CPerCarFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void ClearAll();
  int32_t mCarFlags[kCarCount] = {};
  int32_t mAnyCar = 0;
};

class CHandler_PLAYER_CHALLENGE_CONTROL_BEGIN : public CFlagHandler {};
class CHandler_READY_TO_ADVANCE_TO_NEXT_SESSION : public CFlagHandler {};
class CHandler_START_OF_SESSION : public CFlagHandler {};
class CHandler_GAME_PAUSED : public CFlagHandler {};
class CHandler_END_OF_SESSION_FOR_PLAYER : public CFlagHandler {};
class CHandler_PLAYER_CAR_ENTERED_PITLANE : public CFlagHandler {};
class CHandler_PLAYER_CAR_LEFT_PITLANE : public CFlagHandler {};
class CHandler_END_OF_SESSION : public CFlagHandler {
 public:
  int32_t mSpare = 0;
};

class CHandler_PANEL_UPDATED : public CRecordHandler<PanelUpdatedRecord> {};
class CHandler_ANTICIPATED_QUALIFYING_POLE_TIME : public CRecordHandler<int32_t> {};
class CHandler_SESSION_TIME_REMAINING : public CRecordHandler<SessionTimeRemainingRecord> {};
class CHandler_CAR_STOPPED_IN_PIT : public CRecordHandler<CarStoppedInPitRecord> {};
class CHandler_INSTRUCTOR_COMM : public CRecordHandler<InstructorCommRecord> {};
class CHandler_PIT_CREW_PIT_REQUEST : public CRecordHandler<CarValueRecord> {};
class CHandler_PERSONAL_FASTEST_SPLIT_SET : public CRecordHandler<SplitSetRecord> {};
class CHandler_ADMINISTERED_STOP_GO_PENALTY : public CRecordHandler<CarValueRecord> {};
class CHandler_CAR_TYPE_TRANSITION : public CRecordHandler<CarTypeTransitionRecord> {};
class CHandler_CAR_IN_THE_PIT_LANE : public CRecordHandler<CarNumberRecord> {};
class CHandler_FLAG_COVERAGE_UPDATED : public CRecordHandler<::FlagCoverageRecord> {};
class CHandler_WAVE_MARSHALL_FLAG : public CRecordHandler<WaveMarshalFlagRecord> {};
class CHandler_PIT_LANE_INTERACTION : public CRecordHandler<PitLaneInteractionRecord> {};
class CHandler_ADMINISTER_STOP_GO_PENALTY : public CRecordHandler<PenaltyRecord> {};
class CHandler_ADMINISTER_25SEC_PENALTY : public CRecordHandler<PenaltyRecord> {};
class CHandler_SPLIT_DIFFERENCE_INFO : public CRecordHandler<SplitDifferenceRecord> {};
class CHandler_LAP_COMPLETED : public CRecordHandler<LapCompletedRecord> {};
class CHandler_SESSION_FASTEST_LAP : public CRecordHandler<FastestLapRecord> {};
class CHandler_PERSONAL_FASTEST_LAP : public CRecordHandler<CarNumberRecord> {};
class CHandler_LAP_RECORD : public CRecordHandler<FastestLapRecord> {};
class CHandler_CAR_TRACK_DISTANCES : public CRecordHandler<::CarTrackDistancesRecord> {};
class CHandler_PIT_SCHEDULE_UPDATE : public CRecordHandler<PitScheduleRecord> {};
class CHandler_SPLIT_CROSSED : public CRecordHandler<SplitCrossedRecord> {};
class CHandler_CAR_RETIRED : public CRecordHandler<CarNumberRecord> {};
class CHandler_CAR_OUT_OF_RACE : public CRecordHandler<CarNumberRecord> {};
class CHandler_EVENT_OCCURED : public CRecordHandler<EventOccuredRecord> {};
class CHandler_COLLISION_CAR_AICAR : public CRecordHandler<CollisionCarAICarRecord> {};
class CHandler_COLLISION_CAR_CAR : public CRecordHandler<CollisionRecord> {};
class CHandler_COLLISION_AICAR_AICAR : public CRecordHandler<AiCollisionRecord> {};
class CHandler_PLAYER_CAMERA_UPDATED : public CRecordHandler<CameraRecord> {};
class CHandler_PIT_STOP_TIME : public CRecordHandler<CarValueRecord> {};
class CHandler_DYNAMIC_WEATHER_UPDATED : public CRecordHandler<DynamicWeatherRecord> {};
class CHandler_RACE_TIME : public CRecordHandler<RaceTimeRecord> {};

class CHandler_TELEPORT_TO_GARAGE : public CPerCarFlagHandler {};
class CHandler_START_FLYING_LAP : public CPerCarFlagHandler {};

// {car, type} pairs collected since the owner last emptied the list; at most 22 a tick.
class CHandler_GAME_STATE_CAR_TYPE : public MESSAGE_HANDLER {
 public:
  struct Entry {
    int32_t mCar, mType;
  };
  ~CHandler_GAME_STATE_CAR_TYPE() override = default;
  void Handle(void* record) override;
  Entry mEntries[kCarCount] = {};
  int32_t mCount = 0;
};

class CHandler_CAR_ABOUT_TO_REACH_PIT : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;  // {car, f32 seconds to the pit box}
  float mSeconds[kCarCount] = {};
  int32_t mLastCar = -1;
  int32_t mReceived = 0;
};

// The per-car values the topics read of CAR_UPDATED.
class CHandler_CAR_UPDATED : public MESSAGE_HANDLER {
 public:
  struct Wheel {
    int32_t mSurface = 0;  // surface code; above 1 is off the track
    float mWear = 0.0f;
    float mDamage = 0.0f;  // suspension damage 0..1
    int32_t mOnCar = 0;    // the wheel flag: attached
  };
  struct Car {
    int32_t mUpdated = 0;
    float mFuel = 0.0f;
    Wheel mWheels[kWheelsPerCar];
  };
  void Handle(void* record) override;  // a CarUpdateData
  void ClearAll();
  Car mCars[kCarCount];
  int32_t mAnyCar = 0;
};

// CAR_DAMAGE_UPDATED: the records collected since the owner's last tick, each slot holding the car
// and the first seventeen values (the topic reads the seven part values).
class CHandler_CAR_DAMAGE_UPDATED : public MESSAGE_HANDLER {
 public:
  static constexpr int kSlots = kCarCount;
  static constexpr size_t kCopied = offsetof(CarDamageUpdateRecord, mValues) + 17 * sizeof(float);
  using Slot = CarDamageUpdateRecord;
  // Fills the slot at the index and moves on; with every slot used the last one is overwritten.
  void Handle(void* record) override;
  Slot mSlots[kSlots] = {};
  int32_t mSlotIndex = 0;
  int32_t mReceived = 0;
};

// Ignores a record whose fifth word is set.
class CHandler_CAR_FAILURE : public CRecordHandler<CarFailureRecord> {
 public:
  void Handle(void* record) override;
};

// Keeps the newest panel and the game tick at which it arrived (-1 before the first).
class CHandler_INFO_PANEL_GENERATED : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  // Arrived no more than two game ticks before `tick`.
  bool FreshAt(int32_t tick) const { return mArrivalTick >= 0 && mArrivalTick + 2 >= tick; }
  InfoPanelData mData{};
  int32_t mArrivalTick = -1;
};

// Keeps the sender's line-up table pointer (the table stays the sender's).
class CHandler_DRIVER_LINEUP : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    mpTable = record;
    mReceived = 1;
  }
  const void* mpTable = nullptr;
  int32_t mReceived = 0;
};

// The playback side's last word: 1 idle, 0 busy; 0 before the first message.
class CHandler_READY_FOR_COMMENTARY : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mValue = ReadRecord<CommentaryReadyRecord>(record).mReady;
  }
  int32_t mValue = 0;
};

// STATUS_REINIT: the director's next tick only stops the speech.
class CommMainReInitHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  int32_t mFlag = 0;
};
extern CommMainReInitHandler gCommReInitHandler;

// Chains or unchains a list of {message, handler} pairs in order.
struct HandlerBinding {
  int mMessage;
  MESSAGE_HANDLER* mpHandler;
};
void ChainAll(const HandlerBinding* bindings, int count);
void UnchainAll(const HandlerBinding* bindings, int count);
// A topic's handlers with their messages, in chaining order.
template <int N>
struct HandlerSet {
  HandlerBinding mItems[N];
  void Chain() const { ChainAll(mItems, N); }
  void Unchain() const { UnchainAll(mItems, N); }
};

}  // namespace GameUpdateCommentary
