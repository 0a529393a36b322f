/*
 * Loads engine definitions from disc and turns engine speed and other driving values into the
 * volume, pitch and filter of up to two sound layers. Update picks the layers whose range holds
 * the current speed, works out crossfade volumes and curve targets, stops voices whose layer
 * dropped out, then calls VoiceUpdate for each chosen layer. A definition is shared by its playing
 * engines, while voices, parameter values and targets belong to each CPlayingEngine. Load has to
 * succeed before a definition is used.
 */
#include "audio/qzlayer/engine.h"

#include <algorithm>
#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/qv_file.h"
#include "platform/ee/addr32.h"

namespace {

constexpr char kQvSource[] = "shared/QzLayer/Dev/CEngine";
constexpr u32 kMaxParameterEntries = 127;
constexpr u32 kMaxCurveParameter = 1000;

bool ReadExact(QvFile& file, void* buffer, u32 bytes) { return file.Read(buffer, bytes, 0) == static_cast<s32>(bytes); }

bool ReadWord(QvFile& file, u32& out) { return ReadExact(file, &out, 4); }

// Passes over n bytes with a relative seek; false when the file is shorter.
bool Skip(QvFile& file, u32 n) {
  if (n == 0) return true;
  // Summed in 64 bits so that a huge n from the file cannot wrap around and pass the size test.
  const s64 target = static_cast<s64>(file.Tell()) + n;
  if (target > file.Size()) return false;
  return file.Seek(static_cast<s32>(n), kSeekCur) == static_cast<s32>(target);
}

// Linear between (a, from) and (b, to), with the product in 64 bits. From 40 to 100 over speeds
// 1000 to 3000, speed 1500 gives 40 + 60 * 500 / 2000 = 55. An empty or reversed range gives from.
s32 Interpolate(s32 from, s32 to, s32 a, s32 b, s32 speed) {
  if (b <= a || from == to) return from;
  return from + static_cast<s32>(static_cast<s64>(to - from) * (speed - a) / (b - a));
}

}  // namespace

u32 gEngineFilterSwitch = 0;

// Id 0 marks a free entry, and entries fill from the front without gaps, so readers may stop at
// the first 0. A known id has its value replaced; when the table is full, a new id is dropped.
void EngineVoiceSet::Remember(u32 id, u32 value) {
  for (u32 i = 0; i < kRememberedParameters; ++i) {
    if (mParameterIds[i] == id || mParameterIds[i] == 0) {
      mParameterIds[i] = id;
      mParameterValues[i] = value;
      return;
    }
  }
}

CPlayingEngine::CPlayingEngine() {
  // Each voice set points back to the engine that contains it.
  for (auto& set : mSets) set.mpOwner = this;
}

CPlayingEngine::~CPlayingEngine() {
  AudioFree(mpFilterValues);
  mpFilterValues = nullptr;
}

CEngineContainer::~CEngineContainer() {
  if (mpEngine) AudioDestroy(mpEngine);
  mpEngine = nullptr;
}

CEngine::~CEngine() { Free(); }

// Also clears up after a load that stopped halfway, so it relies on mParameterCount covering only
// entries that have been initialised. The blobs are freed before the array that holds their
// pointers.
void CEngine::Free() {
  AudioFree(mpLayers);
  AudioFree(mpCrossfades);
  mpLayers = mpLayersEnd = nullptr;
  mpCrossfades = mpCrossfadesEnd = nullptr;
  if (mpParameters) {
    const u32 entries = std::min(mParameterCount, kMaxParameterEntries);
    for (u32 i = 0; i < entries; ++i) {
      RequireAudioLock();
      AudioFree(mpParameters[i].mpBlob);
    }
    AudioFree(mpParameters);
  }
  mpParameters = nullptr;
  mLayerCount = mCrossfadeCount = mParameterCount = 0;
}

s32 CEngine::Load(const char* path, s32 fromMemory) {
  if (fromMemory) return 0;
  AUDIO_GUARD();
  QvFile file;
  if (!file.OpenDisc(path, 0)) return 0;
  // Whatever an earlier load left is released only once the new file has opened; a missing file
  // leaves the definition as it was.
  Free();
  auto refuse = [&](const char* what) {
    gQvPrint("CEngine::Load : %s: %s\n", path, what);
    Free();
    file.Close();
    return 0;
  };
  u32 header = 0;
  if (!ReadWord(file, header)) return refuse("no header");
  // The header packs two values: 0x00050003 means 3 layers, with parameter 5 as the engine speed.
  const u32 layers = header & 0xFFFF;
  const u32 speedParameter = header >> 16;
  const s32 size = file.Size();
  // A count that could not fit in the file is refused before it sizes an allocation.
  if (static_cast<s64>(layers) * static_cast<s64>(sizeof(qveng::EngineLayerFile)) > size)
    return refuse("layers past the end");
  mpLayers = static_cast<EngineLayer*>(
      AudioAlloc(std::max(layers, 1u) * static_cast<u32>(sizeof(EngineLayer)), "CEngine::mpLayers"));
  if (!mpLayers) return refuse("out of memory");
  for (u32 i = 0; i < layers; ++i) {
    qveng::EngineLayerFile f;
    if (!ReadExact(file, &f, sizeof f)) return refuse("a layer is cut short");
    // The slot is cut to its lowest bit because it indexes the two voice sets and the two
    // crossfade volumes.
    mpLayers[i] = {f.mFrom,    f.mTo,    f.mVolumeFrom, f.mVolumeTo, f.mPitchFrom,
                   f.mPitchTo, f.mSound, f.mCategory,   i,           static_cast<u8>(f.mSlot & 1)};
  }
  mLayerCount = layers;
  mpLayersEnd = mpLayers + layers;
  u32 crossfades = 0;
  if (!ReadWord(file, crossfades)) return refuse("no crossfade count");
  if (static_cast<s64>(crossfades) * static_cast<s64>(sizeof(qveng::EngineCrossfadeFile)) > size)
    return refuse("crossfades past the end");
  mpCrossfades = static_cast<qveng::EngineCrossfadeFile*>(AudioAlloc(
      std::max(crossfades, 1u) * static_cast<u32>(sizeof(qveng::EngineCrossfadeFile)), "CEngine::mpCrossfades"));
  if (!mpCrossfades) return refuse("out of memory");
  for (u32 i = 0; i < crossfades; ++i) {
    if (!ReadExact(file, &mpCrossfades[i], sizeof(qveng::EngineCrossfadeFile)))
      return refuse("a crossfade is cut short");
    // Update uses mLayer as an index into mpLayers without a further test, so it has to be proved
    // in range here.
    if (mpCrossfades[i].mLayer >= layers) return refuse("a crossfade names no layer");
  }
  mCrossfadeCount = crossfades;
  mpCrossfadesEnd = mpCrossfades + crossfades;
  u32 skipped = 0;
  if (!ReadWord(file, skipped)) return refuse("no skipped-block count");
  // Each of these blocks is a flag word, followed when nonzero by two runs of bytes, each with its
  // length in front. They are read only to reach the parameters.
  for (u32 i = 0; i < skipped; ++i) {
    u32 flag = 0;
    if (!ReadWord(file, flag)) return refuse("a skipped block is cut short");
    if (!flag) continue;
    for (int b = 0; b < 2; ++b) {
      u32 n = 0;
      if (!ReadWord(file, n) || !Skip(file, n)) return refuse("a skipped block is cut short");
    }
  }
  u32 parameters = 0;
  // A file that ends here is accepted and has the speed parameter alone.
  if (!ReadWord(file, parameters)) parameters = 0;
  if (parameters >= kMaxParameterEntries) return refuse("too many parameters");
  mpParameters = static_cast<EngineParameter*>(
      AudioAlloc((parameters + 1) * static_cast<u32>(sizeof(EngineParameter)), "CEngine::mpParameters"));
  if (!mpParameters) return refuse("out of memory");
  // Entries are emptied and counted before the first blob is read, so that refuse can free exactly
  // the blobs loaded so far.
  for (u32 i = 0; i <= parameters; ++i) mpParameters[i] = EngineParameter{};
  mParameterCount = parameters + 1;
  // Entry 0 is the speed, which has no curves; the file's own parameters start at 1. Filter values
  // use the same numbering.
  mpParameters[0].mId = speedParameter;
  for (u32 i = 1; i <= parameters; ++i) {
    EngineParameter& p = mpParameters[i];
    u32 s1 = 0, s2 = 0, s3 = 0;
    // A parameter is its id, then three runs of bytes each preceded by a length. Only the middle
    // one, the curve blob, is kept.
    if (!ReadWord(file, p.mId) || !ReadWord(file, s1) || !Skip(file, s1) || !ReadWord(file, s2))
      return refuse("a parameter is cut short");
    if (s2) {
      if (s2 < 4 || s2 > static_cast<u32>(size)) return refuse("a curve blob does not fit");
      p.mpBlob = static_cast<u8*>(AudioAlloc(s2, "CEngine::mpBlob"));
      if (!p.mpBlob) return refuse("out of memory");
      if (!ReadExact(file, p.mpBlob, s2)) return refuse("a curve blob is cut short");
      u32 n = 0;
      std::memcpy(&n, p.mpBlob, 4);
      if (static_cast<u64>(n) * 4 + 4 > s2) return refuse("a curve table does not fit");
      p.mpFirstWord = p.mpBlob;
      p.mpCurveTable = reinterpret_cast<u32*>(p.mpBlob + 4);
      // The table's words become the curves' addresses, each curve after the one before.
      u64 at = 4 + static_cast<u64>(n) * 4;
      for (u32 c = 0; c < n; ++c) {
        qveng::EngineCurveHeader h;
        if (at + sizeof h > s2) return refuse("a curve does not fit");
        std::memcpy(&h, p.mpBlob + at, sizeof h);
        if (at + sizeof h + static_cast<u64>(h.mPoints) * 4 > s2) return refuse("a curve does not fit");
        const u32 address = Addr32<u8>(p.mpBlob + at).mValue;
        // The table words are four bytes wide, so each curve is stored as a 32-bit address, which
        // Target turns back into a pointer.
        std::memcpy(p.mpBlob + 4 + c * 4, &address, 4);
        at += sizeof h + static_cast<u64>(h.mPoints) * 4;
      }
      // Set only when every table word has become an address, because Target follows that many of
      // them unchecked.
      p.mCurveCount = n;
    }
    if (!ReadWord(file, s3) || !Skip(file, s3)) return refuse("a parameter is cut short");
  }
  file.Close();
  return 1;
}

// Replaces the category read from the file for each layer with the number given at registration.
void CEngine::SetCategory(u32 category) {
  for (EngineLayer* l = mpLayers; l && l != mpLayersEnd; ++l) l->mCategory = category;
}

s32 CEngine::FindParameter(u32 id) const {
  for (u32 i = 0; i < mParameterCount; ++i)
    if (mpParameters[i].mId == id) return static_cast<s32>(i);
  return -1;
}

// Finds the first point beyond v and interpolates from the one before it, then negates and divides
// by 1000. With points (0, 0) and (100, -1000), v = 25 gives -250 and so 0.25. The search expects
// points in ascending x. Values above kMaxCurveParameter give 0.
f32 CEngine::CurveValue(const qveng::EngineCurveHeader* curve, u32 v) {
  if (!curve || v > kMaxCurveParameter || curve->mPoints == 0) return 0.0f;
  const u8* points = reinterpret_cast<const u8*>(curve + 1);
  auto point = [&](u32 i, u16& x, s16& y) {
    u32 word = 0;
    std::memcpy(&word, points + i * 4, 4);
    x = static_cast<u16>(word & 0xFFFF);
    y = static_cast<s16>(word >> 16);
  };
  s32 y = 0;
  bool found = false;
  for (u32 i = 0; i < curve->mPoints; ++i) {
    u16 x1;
    s16 y1;
    point(i, x1, y1);
    if (x1 <= v) continue;
    // Below the first point the curve keeps the first point's value.
    if (i == 0) {
      y = y1;
    } else {
      u16 x0;
      s16 y0;
      point(i - 1, x0, y0);
      y = x1 == x0 ? y0 : y0 + static_cast<s32>((static_cast<s64>(y1 - y0) * (static_cast<s32>(v) - x0)) / (x1 - x0));
    }
    found = true;
    break;
  }
  // At or beyond the last point the curve holds that point's value.
  if (!found) {
    u16 x;
    s16 last;
    point(curve->mPoints - 1, x, last);
    y = last;
  }
  return -static_cast<f32>(y) / 1000.0f;
}

// Adds up what every parameter except the speed contributes to one target, then limits the sum to
// 0..1. Only the first curve for that target counts within a parameter.
f32 CEngine::Target(const CPlayingEngine& engine, u32 target) const {
  f32 sum = 0.0f;
  for (u32 e = 1; e < mParameterCount; ++e) {
    const EngineParameter& p = mpParameters[e];
    for (u32 c = 0; c < p.mCurveCount; ++c) {
      u32 address = 0;
      std::memcpy(&address, p.mpBlob + 4 + c * 4, 4);
      const auto* curve = reinterpret_cast<const qveng::EngineCurveHeader*>(static_cast<std::uintptr_t>(address));
      if (curve->mTarget != target) continue;
      // A negative value becomes a very large unsigned one, which CurveValue answers with 0.
      sum += CurveValue(curve, static_cast<u32>(engine.mpFilterValues[e]));
      break;
    }
  }
  return std::clamp(sum, 0.0f, 1.0f);
}

// Clearing mpLayer as well makes the next VoiceUpdate on this set start its sound afresh. The
// remembered parameters stay for that restart.
void CEngine::StopVoiceSet(CPlayingEngine& engine, u32 slot) {
  EngineVoiceSet& set = engine.mSets[slot];
  if (gpAudioBody && set.mHandle) gpAudioBody->StopHandle(set.mHandle);
  set.mHandle = 0;
  set.mpLayer = nullptr;
}

void CEngine::Update(CPlayingEngine& engine) {
  if (!gpAudioBody || !engine.mpFilterValues) return;
  s32 speed = engine.mpFilterValues[0];
  if (speed <= kLowestEngineSpeed - 1) speed = kLowestEngineSpeed;
  EngineLayer* first = nullptr;
  EngineLayer* second = nullptr;
  for (EngineLayer* l = mpLayers; l && l != mpLayersEnd; ++l) {
    // Both ends of the range are included, so layers that share a boundary speed both match there.
    // The first two matches in file order are taken.
    if (speed < l->mFrom || speed > l->mTo || l->mSound == 0 || l->mCategory == 0) continue;
    if (!first) {
      first = l;
    } else {
      second = l;
      break;
    }
  }
  // These volumes live in the shared definition but are worked out again in each Update, before
  // VoiceUpdate reads them. A slot without a matching crossfade plays at 100 percent.
  mCrossfadeVolume[0] = mCrossfadeVolume[1] = 100;
  u32 matched = 0;
  for (auto* c = mpCrossfades; c && c != mpCrossfadesEnd && matched < 2; ++c) {
    if (static_cast<u32>(speed) < c->mFrom || static_cast<u32>(speed) > c->mTo) continue;
    u32 k = c->mTo == c->mFrom ? 0 : (static_cast<u32>(speed) - c->mFrom) * qveng::kCurveLength / (c->mTo - c->mFrom);
    // At the upper end of the range the division gives kCurveLength itself, one past the last
    // entry.
    k = std::min<u32>(k, qveng::kCurveLength - 1);
    mCrossfadeVolume[mpLayers[c->mLayer].mSlot] = static_cast<u8>(std::clamp<s32>(c->mCurve[k], 0, 100));
    ++matched;
  }
  if (mCurvesEnabled) {
    // These defaults hold when the definition has no parameter besides the speed.
    f32 targets[qveng::kTargetCount] = {0, 0, 0, 1.0f, 0};
    if (mParameterCount >= 2)
      for (u32 t = 0; t < qveng::kTargetCount; ++t) targets[t] = Target(engine, t);
    f32* stored[qveng::kTargetCount] = {&engine.mTarget0, &engine.mTarget1, &engine.mTarget2, &engine.mTarget3,
                                        &engine.mTarget4};
    for (u32 t = 0; t < qveng::kTargetCount; ++t) {
      if (*stored[t] != targets[t]) engine.mDirty = 1;
      *stored[t] = targets[t];
    }
  }
  for (u32 slot = 0; slot < 2; ++slot) {
    EngineVoiceSet& set = engine.mSets[slot];
    // Done before any layer starts, so that a set is free when a new layer takes it over.
    if (set.mpLayer && set.mpLayer != first && set.mpLayer != second) StopVoiceSet(engine, slot);
  }
  if (first) VoiceUpdate(*first, engine, speed);
  if (second) VoiceUpdate(*second, engine, speed);
}

void CEngine::VoiceUpdate(EngineLayer& layer, CPlayingEngine& engine, s32 speed) {
  QvAudioBody* body = gpAudioBody;
  EngineVoiceSet& set = engine.mSets[layer.mSlot];
  // A different layer means a new sound; the same layer only has its volume, pitch and position
  // refreshed.
  if (set.mpLayer != &layer) {
    set.mpLayer = &layer;
    const QvAudioEvent event(layer.mCategory, layer.mSound, engine.mPosition, engine.mEventFlag ? 1u : 0u);
    const u32 handle = body->PlayEvent(set.mHandle, event);
    if (handle) {
      set.mHandle = handle;
      engine.mDirty = 1;
      // A newly started voice knows nothing of parameters sent earlier, so they are replayed to
      // it.
      for (u32 i = 0; i < kRememberedParameters && set.mParameterIds[i]; ++i)
        set.mHandle = body->UpdateParameter(set.mHandle, set.mParameterIds[i], set.mParameterValues[i]);
    } else {
      set.mHandle = 0;
      // Forgetting the layer lets the next Update try to start it again.
      set.mpLayer = nullptr;
    }
  }
  const s32 volume = Interpolate(layer.mVolumeFrom, layer.mVolumeTo, layer.mFrom, layer.mTo, speed);
  const s32 pitch = Interpolate(layer.mPitchFrom, layer.mPitchTo, layer.mFrom, layer.mTo, speed);
  const f32 boosted = (1.0f + engine.mTarget4) * static_cast<f32>(volume);
  // A negative float must not be converted to unsigned, so it is cut to 0 first. A volume of 80
  // with mTarget4 at 0.25 gives 100, a crossfade of 50 halves it to 50, and the master volume
  // scales that. The result is capped at 127.
  u32 v = boosted > 0.0f ? static_cast<u32>(boosted) : 0u;
  v = v * mCrossfadeVolume[layer.mSlot] / 100;
  const f32 scaled = static_cast<f32>(v) * engine.mMasterVolume;
  v = scaled > 0.0f ? static_cast<u32>(scaled) : 0u;
  if (v >= 128) v = 127;
  if (!set.mHandle) return;
  QvSysCommand::SetHandleVolumePitch command(set.mHandle, static_cast<s32>(v), pitch);
  body->ExecuteCommand(command);
  set.mHandle = body->UpdateHandle(set.mHandle, &engine.mPosition, &engine.mVelocity);
  // While the switch is off mDirty stays set, so changed targets wait and are sent once it is
  // turned on.
  if (gEngineFilterSwitch && engine.mDirty) {
    engine.mDirty = 0;
    if (CAudioPlaceHolder* p = QvSysCommand::ResolveHandle(*body, set.mHandle)) {
      if (mFilterFlagA) p->mState |= PHState::kBoost;
      if (mFilterFlagB) p->mState |= PHState::kFilter;
      p->SetBoostFilter(engine.mTarget2, engine.mTarget3, engine.mTarget0, engine.mTarget1);
    }
  }
}
