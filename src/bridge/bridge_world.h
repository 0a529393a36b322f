// The world components: animated actors (BRIDGE_Anim), weather (BRIDGE_Weather), the race clock
// (BRIDGE_RaceTime), marker boards (BRIDGE_Marker), helicopters (BRIDGE_Chopper), props
// (BRIDGE_Prop) and particle emissions (BRIDGE_ParticleX).
//
// The particle tables are the only storage allocated at run time: from the render heap (or the
// heap given by BridgeSetParticleHeap) in Init, freed in Clean. Static storage, main thread only.
#pragma once

#include "bridge/bridge_component.h"
#include "bridge/bridge_records.h"
#include "core/session_messages.h"

class CHeap;

constexpr s32 kBridgeActorCount = 256;
constexpr s32 kBridgeMarkerCount = 64;
constexpr s32 kBridgeChopperCount = 6;
constexpr s32 kBridgePropCount = 2;
constexpr s32 kBridgeParticleTypes = 18;
constexpr s32 kBridgeParticleSlotType = 11;  // the type that takes free slots and drops when full

BRIDGE_HANDLER(cAnimBridgeHandler, BRIDGE_Anim, OnAnimation);
BRIDGE_HANDLER(WeatherBridgeHandler, BRIDGE_Weather, OnWeather);
BRIDGE_HANDLER(cRaceTimeBridgeHandler, BRIDGE_RaceTime, OnRaceTime);
BRIDGE_HANDLER(MarkerBridgeHandler, BRIDGE_Marker, OnMarker);
BRIDGE_HANDLER(ChopperBridgeHandler, BRIDGE_Chopper, OnChopper);
BRIDGE_HANDLER(cPropBridgeHandler, BRIDGE_Prop, OnProp);
BRIDGE_HANDLER(cParticleXBridgeHandler, BRIDGE_ParticleX, OnParticle);

// The animation's blend routines, installed by the animation module (null: no pose is blended,
// the hand-overs still answer whether the actor is active).
struct BridgeAnimBlendRequest {
  const void* mpAnimationA;
  const void* mpAnimationB;
  f32 mTimeA;
  f32 mTimeB;
  const f32 (*mpPlacementA)[4];
  const f32 (*mpPlacementB)[4];
  f32 mBlend;
  f32 mPassFloat;  // the newest request's pass-through value
};
using BridgeBlendPoseFn = void (*)(const BridgeAnimBlendRequest& request, void* out);
extern BridgeBlendPoseFn gpAnimBlendSkeletonPose;
extern BridgeBlendPoseFn gpAnimBlendRootPose;

// The shared pose buffer a skeleton hand-over writes (valid until the next hand-over). The
// skeleton itself is the animation module's; the bridge appends the pass-through values.
struct BridgePoseBuffer {
  f32 mBones[64][4][4];
  f32 mPassFloat;
  s16 mPassShorts[4];
  s32 mPassWord;
};

class BRIDGE_Anim {
 public:
  struct Entry {
    BridgeAnimationRequest mRequest;
    f32 mStamp;
  };
  BRIDGE_Anim() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnAnimation(void* record);
  // Actor's newest entry active: blends into the shared buffer and returns 1; *pose always gets
  // the buffer. Not active (or actor outside 0-255): 0.
  s32 GetSkeleton(s32 actor, BridgePoseBuffer** pose);
  // Newest entry active: evaluates the root transform into *root and returns 1; else 0.
  s32 GetRoot(s32 actor, f32 (*root)[4]);

  cAnimBridgeHandler mHandler{this};
  Entry mEntries[kBridgeActorCount][2];
  s32 mIndex[kBridgeActorCount];
  f32 mFactor[kBridgeActorCount];

 private:
  const Entry& BlendSource(s32 actor) const;
};

class BRIDGE_Weather {
 public:
  struct Sample {
    WeatherRecord mRecord;
    f32 mStamp;
  };
  BRIDGE_Weather() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnWeather(void* record);
  // *record = the output; returns the valid word.
  s32 GetWeather(WeatherRecord** record);

  WeatherBridgeHandler mHandler{this};
  Sample mSamples[4];
  s32 mIndex;
  WeatherRecord mOutput;
  s32 mValid;
};

// The RACE_TIME_UPDATED record, sampled for the render-time clock.
using BridgeRaceTimeRecord = RaceTimeRecord;

class BRIDGE_RaceTime {
 public:
  struct Sample {
    BridgeRaceTimeRecord mValues;
    f32 mStamp;
    s32 mValid;
  };
  BRIDGE_RaceTime() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnRaceTime(void* record);
  // 0 when the output is not valid (*record untouched); else *record = the output and 1.
  s32 GetRaceTime(BridgeRaceTimeRecord** record);

  cRaceTimeBridgeHandler mHandler{this};
  Sample mSamples[4];
  s32 mIndex;
  BridgeRaceTimeRecord mOutput;
  s32 mValid;
};

// MARKER_BOARD_UPDATE payload and a board's output.
struct BridgeMarkerRecord {
  s32 mId;  // -1 in an output: not valid this frame
  s32 mPad[3];
  f32 mPosition[4];
  f32 mOrientation[4];
};

class BRIDGE_Marker {
 public:
  struct Sample {
    BridgeMarkerRecord mRecord;
    f32 mStamp;
  };
  BRIDGE_Marker() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnMarker(void* record);
  // Board 0-63 whose output id equals board: *record = the output, 1. Else 0.
  s32 GetMarker(s32 board, BridgeMarkerRecord** record);

  MarkerBridgeHandler mHandler{this};
  Sample mSamples[kBridgeMarkerCount][4];
  s32 mIndex[kBridgeMarkerCount];
  BridgeMarkerRecord mOutputs[kBridgeMarkerCount];
};

// CHOPPER_UPDATED payload: position, orientation, helicopter index 0-5.
struct BridgeChopperRecord {
  f32 mPosition[4];
  f32 mOrientation[4];
  s32 mIndex;
};

class BRIDGE_Chopper {
 public:
  struct Sample {
    BridgeChopperRecord mRecord;
    f32 mStamp;
  };
  struct Output {
    f32 mPosition[4];
    f32 mOrientation[4];
  };
  BRIDGE_Chopper() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnChopper(void* record);
  s32 GetChopper(s32 helicopter, Output** record);

  ChopperBridgeHandler mHandler{this};
  Sample mSamples[kBridgeChopperCount][4];
  s32 mIndex[kBridgeChopperCount];
  Output mOutputs[kBridgeChopperCount];
  s32 mValid[kBridgeChopperCount];
};

// ANIMPROP_UPDATE payload.
struct BridgePropRecord {
  f32 mOrientation[4];
  f32 mPosition[4];
  s32 mIndex;  // 0 or 1
  s32 mWord;
  s32 mActive;
};

class BRIDGE_Prop {
 public:
  struct Sample {
    BridgePropRecord mRecord;
    f32 mStamp;
  };
  struct Output {
    f32 mOrientation[4];
    f32 mPosition[4];
    s32 mWord;
    s32 mValid;
  };
  BRIDGE_Prop() { Reset(); }
  void Init();
  void Reset();
  void Clean();
  void Update();
  void OnProp(void* record);

  cPropBridgeHandler mHandler{this};
  Sample mSamples[kBridgePropCount][4];
  s32 mIndex[kBridgePropCount];
  Output mOutputs[kBridgePropCount];
};

struct BridgeParticleTable {
  u8* mpData;
  u64* mpMask;  // bit set = slot taken
  s32 mRecordSize;
  s32 mCapacity;
  s32 mMaskWords;
  s32 mCount;
  s32 mCursor;
};

class BRIDGE_ParticleX {
 public:
  static const s32 kRecordSize[kBridgeParticleTypes];
  static const s32 kCapacity[kBridgeParticleTypes];

  void Init();
  void Reset() { ClearSlots(); }
  void Clean();
  void OnParticle(void* record);
  // *tables = the 18 tables; returns the render time.
  f32 GetTables(BridgeParticleTable** tables);
  // Empties every table (count, cursor, mask words).
  void ClearSlots();

  cParticleXBridgeHandler mHandler{this};
  BridgeParticleTable mTables[kBridgeParticleTypes] = {};
  CHeap* mpHeap = nullptr;  // the heap the tables came from
};

// The heap the particle tables come from (null: RenderHeap). Tests give their own.
void BridgeSetParticleHeap(CHeap* heap);
