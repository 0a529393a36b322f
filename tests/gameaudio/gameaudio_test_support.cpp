/*
 * Gives game audio a controlled world and logs what it asks of the engine. SetUp hands the data
 * log addresses inside mSettings, points the query table at gpWorld and lends the module a
 * RecordingBody, whose overrides append to mCalls for Of to search. Tick then steps the clock and
 * the module together. The log, clock, query table and module outlive a test, so SetUp sets them
 * up again and TearDown detaches the module and the queries from the fixture's memory.
 */
#include "tests/gameaudio/gameaudio_test_support.h"

#include <cstring>
#include <typeinfo>

#include "audio/ddlayer/system_commands.h"
#include "audio/engine/mem_alloc.h"
#include "core/data_log.h"
#include "core/heap.h"
#include "core/kernel.h"
#include "core/launcher_args.h"
#include "core/platform_system.h"
#include "platform/ee/arena.h"

namespace gatest {

// The query callbacks capture nothing and reach the running fixture's world through this pointer;
// it is null outside SetUp to TearDown.
FakeWorld* gpWorld = nullptr;

namespace {

constexpr u32 kEngineBlock = 256 * 1024;

// A null vector leaves out untouched, so a Call keeps its default zeros.
void Copy3(const QvVector* v, f32* out) {
  if (!v) return;
  out[0] = v->x, out[1] = v->y, out[2] = v->z;
}

// A command's name without its namespace: the last component of the mangled name.
std::string NameOf(const QvSysCommand::Command& c) {
  // Relies on the Itanium name mangling, where each component is preceded by its length:
  // "N12QvSysCommand15SetGroupVolume3E" skips the N, reads 12 characters, then 15, and stops at E
  // with "SetGroupVolume3" in last.
  const std::string n = typeid(c).name();
  std::string last;
  size_t i = n.size() > 0 && n[0] == 'N' ? 1 : 0;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9') {
    size_t length = 0;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') length = length * 10 + static_cast<size_t>(n[i++] - '0');
    last = n.substr(i, length);
    i += length;
  }
  return last;
}

}  // namespace

s32 RecordingBody::RegisterCategory(const char* folder, const char* name, u32* out) {
  Call c;
  c.mWhat = "register";
  c.mFolder = folder;
  c.mName = name;
  mCalls.push_back(c);
  // The attempt is already logged when the bank fails, and a failure uses up no category number.
  if (mFailingBanks.count(name)) {
    *out = 0;
    return 0;
  }
  *out = mNextCategory++;
  return 1;
}

// The log keeps the handle passed in as mHandle and the new one as mValue, so a test can see which
// sound was replaced. New handles count up from 100 and are not reused.
u32 RecordingBody::PlayEvent(u32 handle, const QvAudioEvent& event) {
  Call c;
  c.mWhat = "play";
  c.mHandle = handle;
  c.mCategory = event.GetCategory();
  c.mSound = event.GetSound();
  Copy3(event.GetPosition(), c.mPosition);
  if (event.IsList()) {
    // The cast is valid only after IsList; the pairs are copied so the log does not depend on the
    // event's lifetime.
    const auto& list = static_cast<const QvAudioEventList&>(event);
    c.mItems.assign(list.mpPairs, list.mpPairs + list.mCount);
  }
  // An event with category 0 starts nothing new: the caller gets its own handle back and mValue
  // stays 0.
  if (!c.mCategory) {
    mCalls.push_back(c);
    return handle;
  }
  c.mValue = mNextHandle++;
  mCalls.push_back(c);
  return c.mValue;
}

s32 RecordingBody::SetListener(const QvVector* p, const QvVector*, const QvVector*, const QvVector*) {
  Call c;
  c.mWhat = "listener";
  Copy3(p, c.mPosition);
  mCalls.push_back(c);
  return 1;
}

s32 RecordingBody::SetListenerAt(u32 index, u32 count, const QvVector* p, const QvVector*, const QvVector*,
                                 const QvVector*) {
  Call c;
  c.mWhat = "listenerAt";
  c.mHandle = index;
  c.mValue = count;
  Copy3(p, c.mPosition);
  mCalls.push_back(c);
  return 1;
}

// Handle 0 returns at once and leaves no log entry. A handle in mEndedHandles is still logged, but
// the 0 returned tells the caller that its sound is over.
u32 RecordingBody::UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity) {
  if (!handle) return 0;
  Call c;
  c.mWhat = "move";
  c.mHandle = handle;
  Copy3(position, c.mPosition);
  Copy3(velocity, c.mFloats);
  mCalls.push_back(c);
  return mEndedHandles.count(handle) ? 0 : handle;
}

u32 RecordingBody::UpdateParameter(u32 handle, u32 parameter, u32 value) {
  Call c;
  c.mWhat = "param";
  c.mHandle = handle;
  c.mParameter = parameter;
  c.mValue = value;
  mCalls.push_back(c);
  return handle;
}

s32 RecordingBody::StopHandle(u32 handle) {
  Call c;
  c.mWhat = "stophandle";
  c.mHandle = handle;
  mCalls.push_back(c);
  return 1;
}

s32 RecordingBody::ExecuteCommand(QvSysCommand::Command& command) {
  using namespace QvSysCommand;
  Call c;
  c.mWhat = NameOf(command);
  // The casts pick out the payload by base type, so a command matching none of them is still
  // logged by name alone. Signed values are stored as u32, and tests cast them back.
  if (auto* s = dynamic_cast<StopSound*>(&command)) c.mHandle = s->mHandle;
  if (auto* g = dynamic_cast<SetValueX<u32>*>(&command)) c.mValue = g->mValue;
  if (auto* f = dynamic_cast<SetValueX<f32>*>(&command)) c.mFloat = f->mValue;
  if (auto* v = dynamic_cast<SetHandleValue<s32>*>(&command)) {
    c.mHandle = v->mHandle;
    c.mValue = static_cast<u32>(v->mValue);
  }
  if (auto* v = dynamic_cast<SetHandleValue<u32>*>(&command)) {
    c.mHandle = v->mHandle;
    c.mValue = v->mValue;
  }
  if (auto* v = dynamic_cast<SetHandleValue<f32>*>(&command)) {
    c.mHandle = v->mHandle;
    c.mFloat = v->mValue;
  }
  if (auto* v = dynamic_cast<SetHandleValue<const TFilterInfo*>*>(&command)) {
    c.mHandle = v->mHandle;
    // The targets are stored in the order 3, 2, 0, 1, which is how a test must index mFloats.
    c.mFloats[0] = v->mValue->mTarget3;
    c.mFloats[1] = v->mValue->mTarget2;
    c.mFloats[2] = v->mValue->mTarget0;
    c.mFloats[3] = v->mValue->mTarget1;
  }
  // The 16 bytes fill the four floats of mFloats exactly.
  if (auto* r = dynamic_cast<SetValueX<TReverbAttributes>*>(&command)) std::memcpy(c.mFloats, r->mValue.mValues, 16);
  mCalls.push_back(c);
  return 1;
}

// The pointers aim into mCalls, so another logged call or Clear can invalidate them; read them
// before ticking again.
std::vector<const Call*> RecordingBody::Of(const std::string& what) const {
  std::vector<const Call*> out;
  for (const Call& c : mCalls) {
    if (c.mWhat == what) out.push_back(&c);
  }
  return out;
}

void GameAudioTest::SetUp() {
  gpDataLog->Reset();
  Settings& s = mSettings;
  gpDataLog->Register("GameState", &s.mGameState, DataLogType::State);
  gpDataLog->Register("SessionType", &s.mSessionType, DataLogType::State);
  gpDataLog->Register("GameType", &s.mGameType, DataLogType::UInt8);
  gpDataLog->Register("PlayerCount", &s.mPlayerCount, DataLogType::UInt8);
  gpDataLog->Register("Language", &s.mLanguage, DataLogType::UInt8);
  gpDataLog->Register("CommentaryMusic", &s.mCommentaryMusic, DataLogType::UInt8);
  gpDataLog->Register("MusicTrack", &s.mMusicTrack, DataLogType::UInt8);
  gpDataLog->Register("EffectVolume", &s.mEffectVolume, DataLogType::UInt8);
  gpDataLog->Register("MusicVolume", &s.mMusicVolume, DataLogType::UInt8);
  gpDataLog->Register("CommentaryVolume", &s.mCommentaryVolume, DataLogType::UInt8);
  // The heaps stay open across tests, as TearDown does not close them, hence the IsOpen checks.
  if (!AudioHeap.IsOpen()) AudioHeap.Open(kAudioHeapSize, "AudioHeap");
  if (!FileSystemHeap.IsOpen()) FileSystemHeap.Open(4 * 1024 * 1024, "FileSystemHeap");
  // Task numbers start at 1, the clock's arrays at 0.
  gKernelClock.mTimes[kKernelTaskAudio - 1] = 10.0f;
  gKernelClock.mTimes[kKernelTaskGame - 1] = 10.0f;
  gKernelClock.mRates[kKernelTaskGame - 1] = 24.0f;
  gKernelClock.mCurrentTask = kKernelTaskAudio;
  BootDevice = kBootDeviceDisc;
  DemoMode = 0;
  FocusCarStartDelay = 0;
  PlayerStoppedInPits = 0;
  // The body's own constructor takes its place-holder list from an engine heap.
  mpEngineBlock = ee::ArenaAlloc(kEngineBlock, 64);
  MemAllocInit(mpEngineBlock, kEngineBlock);
  mpBody = std::make_unique<RecordingBody>();
  for (auto& car : mWorld.mCars) car = GameAudio::CarState{};
  for (auto& cam : mWorld.mCameras) cam = PlayerCameraData{};
  gpWorld = &mWorld;
  // Starting from an empty table drops any callback left by earlier code before the four below are
  // set.
  GameAudio::gGameAudioQueries = GameAudio::GameAudioQueries{};
  GameAudio::gGameAudioQueries.mCarState = [](s32 car, GameAudio::CarState* out) {
    *out = gpWorld->mCars[car];
    return out->mValid != 0;
  };
  GameAudio::gGameAudioQueries.mCameraRecord = [](s32 player) -> const PlayerCameraData* {
    return gpWorld->mCameraValid[player] ? &gpWorld->mCameras[player] : nullptr;
  };
  GameAudio::gGameAudioQueries.mCarViewIndex = [](s32) { return gpWorld->mViewIndex; };
  GameAudio::gGameAudioQueries.mCarPlayerControlled = [](s32) { return gpWorld->mPlayerControlled; };
  CAudioMain& m = Module();
  // The module borrows this pointer while mpBody keeps ownership, so TearDown must null it before
  // the body is destroyed.
  m.mpBody = mpBody.get();
  m.mFlags |= CAudioMain::kFlagSystemActive;
  m.mVolumesSeeded = 0;
}

// Separate from SetUp so that a test can change mSettings or mFailingBanks first. The flag tells
// TearDown that Clean is due.
void GameAudioTest::InitModule() {
  Module().Init();
  mInitialised = true;
}

// Order matters: the module cleans up and drops its emitters while the body can still answer, and
// the body goes before the arena block that holds its list. gpWorld is cleared after the callbacks
// that read it.
void GameAudioTest::TearDown() {
  CAudioMain& m = Module();
  if (mInitialised) m.Clean();
  m.DestroyAllEmitters();
  m.mpBody = nullptr;
  m.mFlags = 0;
  m.mCategoriesRegistered = m.mCommentaryRegistered = 0;
  std::memset(m.mCategories, 0, sizeof m.mCategories);
  mpBody.reset();
  MemAllocReport();
  ee::ArenaFree(mpEngineBlock);
  GameAudio::gGameAudioQueries = GameAudio::GameAudioQueries{};
  gpWorld = nullptr;
}

void GameAudioTest::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    // The clock moves before Update, so 250 ticks bring the module to 5 s. The game task's time
    // stays at 10.
    gKernelClock.mTimes[kKernelTaskAudio - 1] += 0.02f;
    Module().Update();
  }
}

// Scans the module's emitters in order and returns the first match for the descriptor.
GameAudio::CEmitter* GameAudioTest::Find(s32 kind, s32 car) {
  const GameAudio::EmitterDesc d = GameAudio::MakeDesc(kind, car);
  for (s32 i = 0; i < Module().EmitterCount(); ++i) {
    if (Module().Emitter(i)->IsKind(d)) return Module().Emitter(i);
  }
  return nullptr;
}

// Writes just the z of Direction and the y of Up, relying on SetUp's reset for zeros elsewhere.
// The camera query returns null for this player until the valid flag is set here.
void GameAudioTest::SetCamera(s32 player, f32 x, f32 y, f32 z, s32 subjectCar) {
  PlayerCameraData& c = mWorld.mCameras[player];
  c.Position[0] = x, c.Position[1] = y, c.Position[2] = z, c.Position[3] = 1.0f;
  c.Direction[2] = 1.0f;
  c.Up[1] = 1.0f;
  c.ViewIndex = player;
  c.SubjectCar = subjectCar;
  mWorld.mCameraValid[player] = true;
}

}  // namespace gatest
