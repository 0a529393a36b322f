/*
 * Routes sound calls by handle: those without gEngineHandleBit go to the generic body, the rest to
 * car engines kept in two tables of kMaxEngines slots. One table holds reference-counted
 * definitions, filled when a category with an engine file is registered; the other holds playing
 * instances, each naming its definition by slot number. PlayEvent creates an instance, and a
 * parameter the definition knows runs its Update on that instance. An instance goes away when it
 * is stopped, or when a handle or parameter update finds none of its voices alive.
 */
#include "audio/qzlayer/derived_audio_body.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/text.h"

namespace {

constexpr char kQvSource[] = "shared/QzLayer/Dev/DerivedAudioBody";
constexpr char kEngineSuffix[] = ".eng";

// A tag value with no object behind it: code that follows a container pointer has to rule it out
// first, as DefinitionOf and PlayEvent do.
CEngineContainer* MarkerContainer() { return reinterpret_cast<CEngineContainer*>(std::uintptr_t{kUnusedSlotMarker}); }

}  // namespace

QvDerivedAudioBody::QvDerivedAudioBody() {
  // Occupying slot 0 makes engine categories start at 1, which leaves 0 free to mean "no
  // definition" in mDefinition.
  mContainers[0] = MarkerContainer();
  gpAudioBody = this;
}

QvDerivedAudioBody::~QvDerivedAudioBody() {
  mContainers[0] = nullptr;
  for (u32 i = 1; i < kMaxEngines; ++i) {
    if (mContainers[i]) mContainers[i]->Release();
    mContainers[i] = nullptr;
  }
  AUDIO_GUARD();
  for (u32 i = 0; i < kMaxEngines; ++i) {
    if (mPlaying[i]) AudioDestroy(mPlaying[i]);
    mPlaying[i] = nullptr;
  }
}

// UnloadCategory can empty a container slot while an instance still refers to it, so callers have
// to cope with null.
CEngine* QvDerivedAudioBody::DefinitionOf(const CPlayingEngine& engine) {
  const u32 d = engine.mDefinition;
  if (d == 0 || d >= kMaxEngines || !mContainers[d] || mContainers[d] == MarkerContainer()) return nullptr;
  return mContainers[d]->mpEngine;
}

CPlayingEngine* QvDerivedAudioBody::LiveEngine(u32 handle) {
  if (!(handle & gEngineHandleBit)) return nullptr;
  const u32 index = handle & ~gEngineHandleBit;
  if (index >= kMaxEngines || !mPlaying[index]) return nullptr;
  return DefinitionOf(*mPlaying[index]) ? mPlaying[index] : nullptr;
}

// Frees the instance only. Voices that still sound are not stopped here, which is why StopHandle
// stops them before calling this.
void QvDerivedAudioBody::DestroyEngine(u32 index) {
  AUDIO_GUARD();
  if (index < kMaxEngines && mPlaying[index]) AudioDestroy(mPlaying[index]);
  if (index < kMaxEngines) mPlaying[index] = nullptr;
}

s32 QvDerivedAudioBody::RegisterCategory(const char* folder, const char* name, u32* out) {
  u32 category = 0;
  // The generic registration comes first because its category number is the one the definition's
  // layers later play from.
  if (!QvAudioBody::RegisterCategory(folder, name, &category)) {
    if (out) *out = 0;
    return 0;
  }
  char path[kEngineFileNameSize];
  char prefixed[kEngineFileNameSize];
  ApplyPrefix(folder, prefixed, sizeof prefixed);
  JoinText(path, sizeof path, prefixed, name, kEngineSuffix);
  AUDIO_GUARD();
  {
    QvFile probe;
    // Opening the file is only an existence test. A folder without one is an ordinary category, so
    // the call succeeds with the generic number.
    const bool exists = probe.OpenDisc(path, 0) != nullptr;
    probe.Close();
    if (!exists) {
      if (out) *out = category;
      return 1;
    }
  }
  u32 slot = 0;
  // The path identifies a definition: registering it again shares the loaded container and adds a
  // reference instead of loading a second copy.
  for (u32 i = 1; i < kMaxEngines && !slot; ++i)
    if (mContainers[i] && std::strcmp(mContainers[i]->mFileName, path) == 0) slot = i;
  if (slot) {
    mContainers[slot]->AddRef();
  } else {
    for (u32 i = 1; i < kMaxEngines && !slot; ++i)
      if (!mContainers[i]) slot = i;
    if (!slot) {
      gQvPrint("SOUND - Unable to store new engine - no more free elements\n");
      return 0;
    }
    CEngineContainer* container = AudioNew<CEngineContainer>("CEngineContainer");
    if (!container) return 0;
    container->mCategory = category;
    mContainers[slot] = container;
    container->mpEngine = AudioNew<CEngine>("CEngine");
    CopyText(container->mFileName, kEngineFileNameSize, path);
    if (!container->mpEngine || !container->mpEngine->Load(path, 0)) {
      container->Release();
      // The slot is cleared too, so that no later search finds the released container.
      mContainers[slot] = nullptr;
      return 0;
    }
    container->mpEngine->SetCategory(category);
  }
  if (out) *out = slot | gEngineHandleBit;
  return 1;
}

u32 QvDerivedAudioBody::PlayEvent(u32 handle, const QvAudioEvent& event) {
  const u32 category = event.GetCategory();
  if (!(category & gEngineHandleBit)) return QvAudioBody::PlayEvent(handle, event);
  if (event.GetSound() != 0) {
    const QvAudioEvent plain(category & ~gEngineHandleBit, event.GetSound(), *event.GetPosition(), event.mFlags);
    return QvAudioBody::PlayEvent(handle, plain);
  }
  // Playing again with the handle of a running engine returns that handle unchanged, so repeated
  // calls do not start a second instance.
  if (handle & gEngineHandleBit) {
    const u32 index = handle & ~gEngineHandleBit;
    if (index < kMaxEngines && mPlaying[index] && mPlaying[index]->mHandle == handle) return handle;
  }
  const u32 index = category & ~gEngineHandleBit;
  if (index >= kMaxEngines) {
    gQvPrint("ERROR index (%d) from cat %d out of range\n", index, category);
    return 0;
  }
  if (index == 0 || !mContainers[index] || mContainers[index] == MarkerContainer()) return 0;
  // kMaxEngines stands for "none found", since 0 is a usable slot among the playing engines,
  // unlike among the containers.
  u32 slot = kMaxEngines;
  for (u32 i = 0; i < kMaxEngines && slot == kMaxEngines; ++i)
    if (!mPlaying[i]) slot = i;
  if (slot == kMaxEngines) {
    gQvPrint("SOUND - Unable to play engine - no more free elements\n");
    return 0;
  }
  CEngine* definition = mContainers[index]->mpEngine;
  CPlayingEngine* engine = nullptr;
  {
    AUDIO_GUARD();
    engine = AudioNew<CPlayingEngine>("CPlayingEngine");
    if (!engine) {
      gQvPrint("Failed to allocate CPlayingEngine * playingEngine size (%d)\n",
               static_cast<s32>(sizeof(CPlayingEngine)));
      return 0;
    }
    const u32 bytes = definition->mParameterCount * static_cast<u32>(sizeof(s32));
    engine->mpFilterValues = static_cast<s32*>(AudioAlloc(bytes ? bytes : 4, "playingEngine->mpFilterValues"));
    if (!engine->mpFilterValues) {
      gQvPrint("Failed to allocate playingEngine->mpFilterValues size(%d)\n", bytes);
      AudioDestroy(engine);
      return 0;
    }
    // Zeroed values make the first Update see speed 0, which it raises to kLowestEngineSpeed.
    std::memset(engine->mpFilterValues, 0, bytes ? bytes : 4);
  }
  engine->mPosition = *event.GetPosition();
  engine->mEventFlag = event.mFlags & 1;
  engine->mDefinition = index;
  mPlaying[slot] = engine;
  engine->mHandle = slot | gEngineHandleBit;
  // Starts the voices at once, where a layer covers the lowest speed; UpdateHandle destroys an
  // engine that has none.
  definition->Update(*engine);
  return engine->mHandle;
}

u32 QvDerivedAudioBody::UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity) {
  if (!(handle & gEngineHandleBit)) return QvAudioBody::UpdateHandle(handle, position, velocity);
  CPlayingEngine* engine = LiveEngine(handle);
  if (!engine) return 0;
  if (position) engine->mPosition = *position;
  if (velocity) engine->mVelocity = *velocity;
  bool any = false;
  for (auto& set : engine->mSets) {
    // The qualified call goes straight to the generic version. The stored position and velocity
    // also serve voices that VoiceUpdate starts later.
    if (set.mHandle) set.mHandle = QvAudioBody::UpdateHandle(set.mHandle, &engine->mPosition, &engine->mVelocity);
    any = any || set.mHandle != 0;
  }
  if (!any) {
    DestroyEngine(handle & ~gEngineHandleBit);
    return 0;
  }
  return handle;
}

u32 QvDerivedAudioBody::UpdateParameter(u32 handle, u32 parameter, u32 value) {
  if (!(handle & gEngineHandleBit)) return QvAudioBody::UpdateParameter(handle, parameter, value);
  // Only the low eight bits count: 261 becomes 5, while 256 becomes 0 and changes nothing.
  parameter %= 256;
  if (parameter == 0) return handle;
  CPlayingEngine* engine = LiveEngine(handle);
  if (!engine) {
    gQvPrint("QvDerivedAudioBody::UpdateParameter bad handle\n");
    return 0;
  }
  CEngine* definition = DefinitionOf(*engine);
  const s32 index = definition->FindParameter(parameter);
  // A parameter listed in the definition is stored and the whole engine recomputed, which may
  // change layers. One it does not list goes directly to the sounding voices.
  if (index >= 0) {
    engine->mpFilterValues[index] = static_cast<s32>(value);
    definition->Update(*engine);
    return handle;
  }
  bool any = false;
  for (auto& set : engine->mSets) {
    if (!set.mHandle) continue;
    set.mHandle = QvAudioBody::UpdateParameter(set.mHandle, parameter, value);
    if (set.mHandle) {
      // Kept so that VoiceUpdate can send the value again when this set starts another layer's
      // sound.
      set.Remember(parameter, value);
      any = true;
    }
  }
  if (!any) {
    DestroyEngine(handle & ~gEngineHandleBit);
    return 0;
  }
  return handle;
}

s32 QvDerivedAudioBody::StopHandle(u32 handle) {
  if (!(handle & gEngineHandleBit)) return QvAudioBody::StopHandle(handle);
  const u32 index = handle & ~gEngineHandleBit;
  if (index >= kMaxEngines) {
    gQvPrint("QvDerivedAudioBody::StopHandle : Would have crashed here. (index = %d)\n", index);
    return 0;
  }
  CPlayingEngine* engine = mPlaying[index];
  if (!engine) return 0;
  if (CEngine* definition = DefinitionOf(*engine)) {
    definition->StopVoiceSet(*engine, 0);
    definition->StopVoiceSet(*engine, 1);
  } else {
    // With the definition unloaded there is no CEngine to stop the sets, so their voices are
    // stopped through the generic body.
    for (auto& set : engine->mSets)
      if (set.mHandle) QvAudioBody::StopHandle(set.mHandle);
  }
  DestroyEngine(index);
  return 1;
}

s32 QvDerivedAudioBody::UnloadCategory(u32 category) {
  if (!(category & gEngineHandleBit)) return QvAudioBody::UnloadCategory(category);
  const u32 index = category & ~gEngineHandleBit;
  if (index == 0 || index >= kMaxEngines || !mContainers[index]) return 0;
  QvAudioBody::UnloadCategory(mContainers[index]->mCategory);
  AUDIO_GUARD();
  // The slot stays occupied while other registrations of the same path still hold the container.
  if (mContainers[index]->Release() == 0) mContainers[index] = nullptr;
  return 1;
}

u32 QvDerivedAudioBody::UpdateHandleAtOrigin(u32 handle, const QvVector* position) {
  // An explicit zero is needed, because a null velocity would keep the engine's previous one.
  const QvVector zero{};
  return UpdateHandle(handle, position, &zero);
}

// ---------------------------------------------------------------------------------------------
// The product layer's commands.

namespace QvSysCommand {

namespace {
// Another kind of body gives null, and the commands built on this then do nothing and still return
// 1.
CPlayingEngine* Live(QvAudioBody& body, u32 handle) {
  auto* derived = dynamic_cast<QvDerivedAudioBody*>(&body);
  return derived ? derived->LiveEngine(handle) : nullptr;
}
CEngine* Definition(QvAudioBody& body, CPlayingEngine* engine) {
  auto* derived = dynamic_cast<QvDerivedAudioBody*>(&body);
  return derived && engine ? derived->DefinitionOf(*engine) : nullptr;
}
}  // namespace

s32 SetEngineFilterSwitch::Execute(QvAudioBody&) {
  gEngineFilterSwitch = mValue;
  return 1;
}

s32 SetEngineCurves::Execute(QvAudioBody& body) {
  // The flag sits in the shared definition, so it affects every playing engine of that category,
  // not just the one named by the handle.
  if (CEngine* d = Definition(body, Live(body, mHandle))) d->mCurvesEnabled = mValue;
  return 1;
}

s32 SetEngineFilterFlagB::Execute(QvAudioBody& body) {
  if (CEngine* d = Definition(body, Live(body, mHandle))) d->mFilterFlagB = mValue;
  return 1;
}

s32 SetEngineFilter::Execute(QvAudioBody& body) {
  CPlayingEngine* engine = Live(body, mHandle);
  if (!engine || !mValue) return 1;
  // The order here must match that of the target pointers below. Update overwrites these fields
  // while the definition's curves are enabled.
  const f32 values[4] = {mValue->mTarget3, mValue->mTarget2, std::clamp(mValue->mTarget0, 0.0f, 1.0f),
                         mValue->mTarget1};
  f32* targets[4] = {&engine->mTarget3, &engine->mTarget2, &engine->mTarget0, &engine->mTarget1};
  for (int i = 0; i < 4; ++i) {
    if (*targets[i] != values[i]) engine->mDirty = 1;
    *targets[i] = values[i];
  }
  return 1;
}

s32 SetEngineVolume::Execute(QvAudioBody& body) {
  // Only stored here; VoiceUpdate multiplies it in the next time the engine is updated.
  if (CPlayingEngine* engine = Live(body, mHandle)) engine->mMasterVolume = mValue;
  return 1;
}

}  // namespace QvSysCommand
