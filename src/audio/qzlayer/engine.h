// Car-engine sounds: a car's engine is a set of recorded layers, each good for a band of engine
// speed, started, crossfaded, pitched and filtered as the speed and the other driving values
// change (CEngine, loaded from a ".eng" file, see engine_format.h). Each layer plays as an
// ordinary sound event of the engine's category through the body.
#pragma once

#include "audio/ddlayer/audio_event.h"
#include "audio/engine/ref_count.h"
#include "audio/qzlayer/engine_format.h"

class QvDerivedAudioBody;
class CPlayingEngine;

constexpr u32 kMaxEngines = 32;
constexpr u32 kRememberedParameters = 10;
constexpr s32 kLowestEngineSpeed = 5;
constexpr u32 kEngineFileNameSize = 256;

struct EngineLayer {
  s32 mFrom;
  s32 mTo;
  s32 mVolumeFrom;
  s32 mVolumeTo;
  s32 mPitchFrom;
  s32 mPitchTo;
  u32 mSound;
  u32 mCategory;
  u32 mIndex;
  u8 mSlot;
};

struct EngineParameter {
  u32 mId = 0;
  u8* mpBlob = nullptr;
  u8* mpFirstWord = nullptr;
  u32 mCurveCount = 0;
  u32* mpCurveTable = nullptr;  // 32-bit addresses of the curves in the blob
};

class CEngine {
 public:
  ~CEngine();
  // 0 when the file cannot be read as a definition (or fromMemory is set).
  s32 Load(const char* path, s32 fromMemory);
  void SetCategory(u32 category);
  s32 FindParameter(u32 id) const;
  void Update(CPlayingEngine& engine);
  void StopVoiceSet(CPlayingEngine& engine, u32 slot);
  void Free();
  // A curve's value at v (see the file format), and the summed target t of a playing engine.
  static f32 CurveValue(const qveng::EngineCurveHeader* curve, u32 v);
  f32 Target(const CPlayingEngine& engine, u32 target) const;

  EngineLayer* mpLayers = nullptr;
  EngineLayer* mpLayersEnd = nullptr;
  qveng::EngineCrossfadeFile* mpCrossfades = nullptr;
  qveng::EngineCrossfadeFile* mpCrossfadesEnd = nullptr;
  u8 mCrossfadeVolume[2] = {100, 100};
  u32 mLayerCount = 0;
  u32 mCrossfadeCount = 0;
  u32 mParameterCount = 0;
  EngineParameter* mpParameters = nullptr;
  u32 mCurvesEnabled = 0;
  u32 mFilterFlagA = 1;
  u32 mFilterFlagB = 1;

 private:
  void VoiceUpdate(EngineLayer& layer, CPlayingEngine& engine, s32 speed);
};

class CEngineContainer : public CRefCount {
 public:
  ~CEngineContainer() override;
  u32 mCategory = 0;
  char mFileName[kEngineFileNameSize] = {};
  CEngine* mpEngine = nullptr;
};

struct EngineVoiceSet {
  u32 mHandle = 0;
  EngineLayer* mpLayer = nullptr;
  s32 mWord = -1;
  CPlayingEngine* mpOwner = nullptr;
  u32 mParameterIds[kRememberedParameters] = {};
  u32 mParameterValues[kRememberedParameters] = {};
  void Remember(u32 id, u32 value);
};

class CPlayingEngine {
 public:
  CPlayingEngine();
  ~CPlayingEngine();
  EngineVoiceSet mSets[2];
  QvVector mPosition;
  QvVector mVelocity;
  u32 mDefinition = 0;
  u32 mHandle = 0;
  u32 mEventFlag = 0;
  s32* mpFilterValues = nullptr;
  f32 mMasterVolume = 1.0f;
  f32 mTarget2 = 0.0f;
  f32 mTarget3 = 1.0f;
  f32 mTarget0 = 0.0f;
  f32 mTarget1 = 0.0f;
  f32 mTarget4 = 1.0f;
  u32 mDirty = 0;
};

// The engine-wide switch that lets car engines send filter values to their place holders.
extern u32 gEngineFilterSwitch;
