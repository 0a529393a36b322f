// The game's product-layer body (QvDerivedAudioBody): the generic body plus car-engine sounds,
// addressed through category and sound handles that carry gEngineHandleBit. A category whose
// folder also holds a ".eng" definition gets an engine category number; PlayEvent with it and
// sound number 0 starts a playing engine, and UpdateParameter on the returned engine handle feeds
// it the driving values (engine speed and the curve parameters).
#pragma once

#include "audio/ddlayer/audio_body.h"
#include "audio/qzlayer/engine.h"

class QvDerivedAudioBody : public QvAudioBody {
 public:
  QvDerivedAudioBody();
  ~QvDerivedAudioBody() override;
  s32 RegisterCategory(const char* folder, const char* name, u32* out) override;
  u32 PlayEvent(u32 handle, const QvAudioEvent& event) override;
  u32 UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity) override;
  u32 UpdateParameter(u32 handle, u32 parameter, u32 value) override;
  s32 StopHandle(u32 handle) override;
  s32 UnloadCategory(u32 category) override;
  virtual u32 UpdateHandleAtOrigin(u32 handle, const QvVector* position);

  // The playing engine of a live engine handle (bit set, index below 32, slot occupied and its
  // definition loaded), or null.
  CPlayingEngine* LiveEngine(u32 handle);
  CEngine* DefinitionOf(const CPlayingEngine& engine);

  CPlayingEngine* mPlaying[kMaxEngines] = {};
  CEngineContainer* mContainers[kMaxEngines] = {};

 private:
  void DestroyEngine(u32 index);
};
