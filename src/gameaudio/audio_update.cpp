/*
 * Turns car types, car positions, pit lane events and weather into sound. The handlers chained at
 * Init hold what arrives between ticks, and Update acts on it. Type changes come before the engine
 * selection, because the selection reads the stored types and a request's emitter kind depends on
 * them. mHasEmitter keeps the last selection, so an engine request goes out only when a car enters
 * or leaves it or changes type. Engines, pit crew and ambience groups are requested by message,
 * while rain and thunder are played directly through handles kept here.
 */
#include "gameaudio/audio_update.h"

#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "core/settings.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/emitter.h"

using namespace GameAudio;

namespace GameAudioUpdate {

namespace {
constexpr u32 kFileOpenFlags = 9;
constexpr f32 kNotNear = -1.0f;
constexpr s32 kWantedNearCars = 2;
constexpr u32 kRainSample = 233;
constexpr u32 kThunderSample = 217;

void SendDesc(int message, s32 kind, s32 car = 0) {
  EmitterDesc d = MakeDesc(kind, car);
  gpMessageChains->ExecuteChain(message, &d);
}
}  // namespace

u32 AmbienceRecordCountOf(const cRESOURCE& file) {
  return AmbienceRecordCount(file.mpData, file.mpData ? static_cast<u32>(file.GetSize()) : 0);
}

// --- Ambient manager ----------------------------------------------------------------------------

void CAmbientManager::GroupAndRequest(AmbienceRecord* records, u32 count) {
  struct Group {
    const char* mTag;
    s32 mKind;
  };
  static constexpr Group kGroups[3] = {
      {kAmbienceSwish, EMITTER_SWISH}, {kAmbienceCrowd, EMITTER_CROWD}, {kAmbienceReverb, EMITTER_REVERB}};
  // Each pass swaps the matching records to the front of the unsorted part: crowd, swish, crowd,
  // swish becomes swish, swish, crowd, crowd after the first pass, with end at 2. Later passes
  // start at that end, so a range already requested is not reordered. Records with no known tag
  // stay at the tail and belong to no emitter.
  u32 start = 0;
  for (const Group& g : kGroups) {
    u32 end = start;
    for (u32 i = start; i < count; ++i) {
      if (std::memcmp(records[i].mTag, g.mTag, 4) != 0) continue;
      if (i != end) {
        AmbienceRecord t = records[end];
        records[end] = records[i];
        records[i] = t;
      }
      ++end;
    }
    if (end > start) {
      EmitterDesc d = MakeDesc(g.mKind);
      // The range points into the caller's records and is half open, so it is valid only as long
      // as the file data stays loaded.
      d.mpAmbienceBegin = records + start;
      d.mpAmbienceEnd = records + end;
      gpMessageChains->ExecuteChain(CREATE_SOUND_EMITTER, &d);
    }
    start = end;
  }
}

void CAmbientManager::Load() {
  mRain = 0;
  mThunder = 0;
  mRecordCount = 0;
  if (mFile.Open(kAmbienceFileName, "CAmbientManager", "enviro", kFileOpenFlags) <= 0 || !mFile.mpData) {
    DebugPrintf("File %s will not load.\n", kAmbienceFileName);
  } else {
    mRecordCount = AmbienceRecordCountOf(mFile);
    if (mRecordCount)
      GroupAndRequest(reinterpret_cast<AmbienceRecord*>(static_cast<u8*>(mFile.mpData) + sizeof(AmbienceFileHeader)),
                      mRecordCount);
  }
  // Chained even when the file did not load, since rain and thunder do not depend on the ambience
  // records.
  Chain(DYNAMIC_WEATHER_UPDATED, &mWeather);
}

void CAmbientManager::Clean() {
  Unchain(DYNAMIC_WEATHER_UPDATED, &mWeather);
  StopSound(mRain);
  StopSound(mThunder);
  if (mFile.mpData) mFile.Close();
  mRecordCount = 0;
}

void CAmbientManager::Update() {
  if (!mWeather.mFlag) return;
  // Clearing the flag makes the rest run once per weather message, not once per tick; if rain
  // could not be started, the next message tries again.
  mWeather.mFlag = 0;
  const f32 r = mWeather.mRecord.mRain;
  const u32 env = Category(kSlotEnvironment);
  const f32 origin[3] = {};
  if (r > 0.0f) {
    if (!mRain && env) mRain = PlayAt(0, env, kRainSample, origin);
    // Full volume is reached at half rain: 0.3 gives 0.6, and 0.5 or more gives 1.
    if (mRain) SetHandleVolumeScale(mRain, 2.0f * r < 1.0f ? 2.0f * r : 1.0f);
  } else if (mRain) {
    StopSound(mRain);
  }
  if (mWeather.mRecord.mFlash != 0.0f && env) mThunder = PlayAt(mThunder, env, kThunderSample, origin);
}

// --- Handlers -----------------------------------------------------------------------------------

void CHandler_GameStateCarType::Handle(void* record) {
  // A full list drops further records until TypeChanges empties it.
  if (!record || mCount >= kListSize) return;
  std::memcpy(&mList[mCount], record, sizeof mList[0]);
  ++mCount;
}

void CHandler_SOUND_TOGGLE::Handle(void* record) {
  if (!record) return;
  const s32 word = ReadRecord<SoundToggleRecord>(record).mToggle;
  // Only a flag is set, so two toggles before SelectEngines reads it count as one.
  if (word == 3) mFlag = 1;
}

// --- Driver -------------------------------------------------------------------------------------

s32 CAudioUpdate::KindOf(s32 type) {
  // With SessionType 0 each car gets the focus kind, whatever its type. Otherwise 1 and above is a
  // focus car, a negative type is a near car, and 0 has no engine emitter.
  if (SettingExists("SessionType") && SettingU8("SessionType", 0) == 0) return EMITTER_FOCUS_CAR;
  if (type >= 1) return EMITTER_FOCUS_CAR;
  if (type < 0) return EMITTER_NEAR_CAR;
  return -1;
}

void CAudioUpdate::SendEngine(int message, s32 car, s32 type) {
  const s32 kind = KindOf(type);
  if (kind >= 0) SendDesc(message, kind, car);
}

void CAudioUpdate::DestroyEngines() {
  for (s32 car = 0; car < kCarCount; ++car) {
    // The destroy request must name the kind the emitter was created with, so the types are
    // cleared only after this loop.
    if (mHasEmitter[car]) SendEngine(DESTROY_SOUND_EMITTER, car, mCarTypes[car]);
  }
  std::memset(mCarTypes, 0, sizeof mCarTypes);
  std::memset(mHasEmitter, 0, sizeof mHasEmitter);
}

void CAudioUpdate::Init() {
  Chain(GAME_STATE_CAR_TYPE, &mTypes);
  Chain(PLAYER_CAR_ENTERED_PITLANE, &mEntered);
  Chain(PLAYER_CAR_LEFT_PITLANE, &mLeft);
  Chain(SOUND_TOGGLE, &mToggle);
  mAmbient.Load();
}

void CAudioUpdate::Reinit() {
  DestroyEngines();
  mAmbient.ReInit();
}

void CAudioUpdate::Clean() {
  mAmbient.Clean();
  Unchain(PLAYER_CAR_LEFT_PITLANE, &mLeft);
  Unchain(PLAYER_CAR_ENTERED_PITLANE, &mEntered);
  Unchain(GAME_STATE_CAR_TYPE, &mTypes);
  Unchain(SOUND_TOGGLE, &mToggle);
  DestroyEngines();
  mAmbient.ReInit();
}

void CAudioUpdate::TypeChanges() {
  for (s32 i = 0; i < mTypes.mCount; ++i) {
    const s32 car = mTypes.mList[i].mCar, type = mTypes.mList[i].mType;
    // An unchanged type is skipped, so a repeated record does not restart a sounding engine.
    if (car < 0 || car >= kCarCount || type == mCarTypes[car]) continue;
    // The old type is needed to address the old emitter, so the destroy goes out before the type
    // is overwritten and the create after it.
    if (mHasEmitter[car]) SendEngine(DESTROY_SOUND_EMITTER, car, mCarTypes[car]);
    mCarTypes[car] = type;
    if (mHasEmitter[car]) SendEngine(CREATE_SOUND_EMITTER, car, type);
  }
  mTypes.mCount = 0;
}

void CAudioUpdate::SelectEngines() {
  f32 positions[kCarCount][4] = {};
  s32 present[kCarCount] = {};
  f32 distance[kCarCount];
  bool focus[kCarCount] = {};
  s32 focusCount = 0;
  for (s32 car = 0; car < kCarCount; ++car) {
    CarState s;
    Links::GetCarState(car, &s);
    present[car] = s.mValid;
    std::memcpy(positions[car], s.mPosition, sizeof positions[car]);
    distance[car] = kNotNear;
    if (mCarTypes[car] >= 1) {
      focus[car] = true;
      ++focusCount;
    }
  }
  // In a demo race with no focus car by type, the car that camera 0 watches serves as the focus.
  if (!focusCount && Links::DemoRace()) {
    if (const PlayerCameraData* cam = Links::CameraRecord(0)) {
      if (cam->SubjectCar >= 0 && cam->SubjectCar < kCarCount) {
        focus[cam->SubjectCar] = true;
        ++focusCount;
      }
    }
  }
  // Without a focus car the current emitters stay as they are, and a pending toggle waits for a
  // later tick.
  if (!focusCount) return;
  for (s32 car = 0; car < kCarCount; ++car) {
    if (focus[car] || !present[car]) continue;
    for (s32 f = 0; f < kCarCount; ++f) {
      if (!focus[f]) continue;
      const f32 dx = positions[car][0] - positions[f][0], dy = positions[car][1] - positions[f][1],
                dz = positions[car][2] - positions[f][2];
      const f32 d2 = dx * dx + dy * dy + dz * dz;
      // Keeps the squared distance to the closest focus car: with focus cars 30 and 50 units away,
      // 900 is kept. The negative start value marks a car not yet measured, and it remains for
      // focus cars and absent cars.
      if (distance[car] < 0.0f || d2 < distance[car]) distance[car] = d2;
    }
  }
  if (mToggle.mFlag) {
    mToggle.mFlag = 0;
    mEngineSoundsOn = !mEngineSoundsOn;
  }
  bool wanted[kCarCount] = {};
  for (s32 car = 0; car < kCarCount; ++car) {
    if (focus[car]) {
      wanted[car] = true;
      continue;
    }
    if (!mEngineSoundsOn || distance[car] == kNotNear) continue;
    // Counts the measured cars that are closer. For squared distances 100, 400 and 900 the counts
    // are 0, 1 and 2, so the first two are wanted. Equal distances do not count against each
    // other, so a tie can let more than two through.
    s32 nearer = 0;
    for (s32 o = 0; o < kCarCount; ++o) {
      if (o != car && distance[o] > 0.0f && distance[o] < distance[car]) ++nearer;
    }
    wanted[car] = nearer < kWantedNearCars;
  }
  // All destroy requests go out before the first create request, so a car leaving the selection is
  // released before its replacement is asked for.
  for (s32 car = 0; car < kCarCount; ++car) {
    if (mHasEmitter[car] && !wanted[car]) SendEngine(DESTROY_SOUND_EMITTER, car, mCarTypes[car]);
  }
  for (s32 car = 0; car < kCarCount; ++car) {
    if (wanted[car] && !mHasEmitter[car]) SendEngine(CREATE_SOUND_EMITTER, car, mCarTypes[car]);
    // Records the choice even if the car's type has no emitter kind; if the type changes later,
    // TypeChanges then sends the create.
    mHasEmitter[car] = wanted[car] ? 1 : 0;
  }
}

void CAudioUpdate::PitLaneSounds() {
  LimiterSoundRecord limiter{};
  // Leaving is checked first. If both events are pending, entering stays pending for the next
  // Update, so the pit emitter and limiter end up on.
  if (mLeft.Take()) {
    limiter.mOn = 0;
    SendRecord(LIMITER_SOUND, limiter);
    SendDesc(DESTROY_SOUND_EMITTER, EMITTER_PITS);
  } else if (mEntered.Take()) {
    limiter.mOn = 1;
    SendRecord(LIMITER_SOUND, limiter);
    SendDesc(CREATE_SOUND_EMITTER, EMITTER_PITS);
  }
}

void CAudioUpdate::Update() {
  TypeChanges();
  SelectEngines();
  PitLaneSounds();
  mAmbient.Update();
}

}  // namespace GameAudioUpdate
