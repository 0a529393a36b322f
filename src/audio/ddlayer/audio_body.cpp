/*
 * Implements the body's calls: start-up and teardown, category registration, playing, listeners
 * and handle updates. A registered category gets its number from the map streamer; PlayEvent uses
 * it to find the sound record and passes both to the place holder list, whose handles the update
 * and stop calls take back. Playing, listener and command calls need the sound manager that Init
 * creates. Listener vectors live in the body's arrays, which the manager also points to.
 */
#include "audio/ddlayer/audio_body.h"

#include <cstdio>
#include <cstring>

#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/engine/mem_alloc.h"

namespace {
constexpr char kQvSource[] = "shared/DDLayer/Dev/AudioBody";
constexpr u32 kGroupEnableMask = 0xF;
// Sounds with either flag skip the group test in PlayEvent, so a disabled group does not hold them
// back.
constexpr u16 kGroupCheckExempt = qvmap::kSoundMulti | qvmap::kSoundLooping;
}  // namespace

u32 gEngineHandleBit = 0x80000000u;
QvAudioBody* gpAudioBody = nullptr;

// The tests run left to right and stop early, so a folder shorter than three characters is not
// read past its terminator. "c:/snd/" passes unchanged, "snd/" gets the prefix. Until Init sets
// gpSoundManager the prefix is empty, and a result too long for `room` is cut.
void ApplyPrefix(const char* folder, char* out, u32 room) {
  folder = folder ? folder : "";
  auto slash = [](char c) { return c == '/' || c == '\\'; };
  const bool drive = ((folder[0] >= 'a' && folder[0] <= 'z') || (folder[0] >= 'A' && folder[0] <= 'Z')) &&
                     folder[1] == ':' && slash(folder[2]);
  const bool absolute = drive || (slash(folder[0]) && slash(folder[1]));
  const char* prefix = gpSoundManager && !absolute ? gpSoundManager->mPrefix : "";
  std::snprintf(out, room, "%s%s", prefix, folder);
}

void QvAudioBody::SetFileCallbacks(QvFileHandle (*open)(const char*, s32), void (*close)(QvFileHandle),
                                   s32 (*read)(QvFileHandle, void*, s32, s32), s32 (*seek)(QvFileHandle, s32, s32),
                                   s32 (*size)(QvFileHandle), s32 (*tell)(QvFileHandle), s32 option,
                                   s32 (*reset)(QvFileHandle)) {
  gQvFileCallbacks.mOpen = open;
  gQvFileCallbacks.mClose = close;
  gQvFileCallbacks.mRead = read;
  gQvFileCallbacks.mSeek = seek;
  gQvFileCallbacks.mSize = size;
  gQvFileCallbacks.mTell = tell;
  gQvFileCallbacks.mOption = option;
  gQvFileCallbacks.mReset = reset;
}

QvAudioBody::QvAudioBody() {
  for (u32 i = 0; i < kListenerSlots; ++i)
    mListenerOrientation1[i] = mListenerOrientation2[i] = mListenerVelocity[i] = mListenerPosition[i] = QvVector{};
  mpPlaceHolderList = AudioNew<CAudioPlaceHolderList>("QvAudioBody::mpPlaceHolderList", kBodyChannelCount);
}

QvAudioBody::~QvAudioBody() {
  // A body destroyed without Release (a derived body the game owns) still frees its list.
  if (mpPlaceHolderList) AudioDestroy(mpPlaceHolderList);
  mpPlaceHolderList = nullptr;
  // Chains still on channels hold their banks, and the banks the sound manager: they go first, so
  // the manager is not kept alive by its own channels (a chain whose voice never opened stays on
  // its channel until then).
  if (mpSoundManager && mpSoundManager->GetSampleStore()) mpSoundManager->GetSampleStore()->ReleaseAll();
  if (mpSoundManager) mpSoundManager->Release();
  mpSoundManager = nullptr;
  if (mpRoot) mpRoot->Release();
  mpRoot = nullptr;
  // The streamer is a static object that outlives the body, so its containers have to go here,
  // before Release frees the body's block and counts what is left.
  QvMapStreamer::Instance().ReleaseAll();
  if (gpAudioBody == this) gpAudioBody = nullptr;
}

void QvAudioBody::CreateSoundManager(const QvAudioConfig&) {
  mpRoot = CreateAudioComponent();
  mpSoundManager = AudioNew<QvSoundManager>("QvAudioBody::mpSoundManager");
  if (mpRoot && mpSoundManager) mpRoot->Insert(mpSoundManager);
}

s32 QvAudioBody::Init(const char* prefix, const QvAudioConfig& config) {
  CreateSoundManager(config);
  SystemConfig system;
  std::memset(&system, 0, sizeof system);
  system.Init();
  system.SetActiveChannels(kBodyChannelCount);
  system.SetOption4(config.mOption4);
  if (config.mOption5) system.SetOption5(config.mOption5);
  system.mFlags |= 0xC;
  if (config.mUseSoftware) system.mFlags |= kSysUseSoftware;
  if (config.mOption1) system.mFlags |= 0x100;
  if (config.mOption2) system.mFlags |= 0x1000;
  if (config.mOption3) system.SetOption3(config.mOption3);
  if (!mpRoot || !mpRoot->Init(system)) {
    // A core that failed to start was dropped from the chain and destroyed with its sound manager.
    if (mpRoot && mpRoot->mDroppedComponent) mpSoundManager = nullptr;
    return 0;
  }
  if (!mpSoundManager || !mpSoundManager->SetPrefix(prefix)) return 0;
  mpSoundManager->mpRoot = mpRoot;
  mpSoundManager->mDistanceRatio = config.mDistanceRatio;
  // The manager gets pointers into the body's arrays, not copies, so the arrays must stay in place
  // as long as it uses them.
  mpSoundManager->mpListenerPositions = mListenerPosition;
  mpSoundManager->mpListenerVelocities = mListenerVelocity;
  QvMapStreamer::Instance();
  // Set last, so a failed Init leaves both globals as they were.
  gpSoundManager = gpSoundManagerCopy = mpSoundManager;
  return 1;
}

// Ends the object's life: the caller must not touch the body afterwards. The list goes first, and
// its pointer is nulled so that the destructor does not destroy it again.
s32 QvAudioBody::Release() {
  {
    AUDIO_GUARD();
    if (mpPlaceHolderList) AudioDestroy(mpPlaceHolderList);
    mpPlaceHolderList = nullptr;
  }
  void* memory = AudioObjectStart(this);
  {
    AUDIO_GUARD();
    this->~QvAudioBody();
  }
  AudioFreeGuarded(memory);
  const u32 unfreed = gAudioHeap.mAllocCount - gAudioHeap.mFreeCount;
  if (unfreed) gQvPrint("QvAudioBody::Release() : Memeory Leak! - %d unfreed allocations\n", unfreed);
  MemAllocReport();
  return 1;
}

// `out` holds 0 after any failure, a number that PlayEvent and UnloadCategory take as no category.
s32 QvAudioBody::RegisterCategory(const char* folder, const char* name, u32* out) {
  if (out) *out = 0;
  char path[kPrefixSize + kContainerNameSize];
  ApplyPrefix(folder, path, sizeof path);
  u32 index = 0;
  if (!QvMapStreamer::Instance().RegisterCatagory(path, name, &index)) return 0;
  if (out) *out = index;
  return 1;
}

// Each early exit and the throwaway path return the incoming handle, so a caller can store the
// result every time without losing a sound that still plays.
u32 QvAudioBody::PlayEvent(u32 handle, const QvAudioEvent& event) {
  if (!mpPlaceHolderList || !mpSoundManager) return handle;
  const u32 categoryNumber = event.GetCategory();
  if (categoryNumber == 0) return handle;
  CCategoryContainer* category = QvMapStreamer::Instance().Category(categoryNumber);
  if (!category || !category->HasSounds()) {
    QV_ASSERT(false, "");
    return handle;
  }
  qvmap::SoundRecord* sound = category->FindSound(event);
  if (!sound) return handle;
  if (!(sound->mFlags & kGroupCheckExempt)) {
    // Each of the low four bits that is set needs its group enabled: a group word of 0x5 needs
    // groups 0 and 2.
    const u32 mask = category->GroupWord() & kGroupEnableMask;
    for (u32 g = 0; g < 4; ++g)
      if ((mask & (1u << g)) && !mpSoundManager->mGroupEnables[g]) return handle;
  }
  if (CAudioPlaceHolder* previous = mpPlaceHolderList->Resolve(handle)) {
    if (!(previous->mState & PHState::kFinished)) {
      // Only a strictly higher priority takes over. An mImportance of 0x00050000 gives 5, so a
      // sound of priority 6 sets kRestart on the old place holder and goes on, while one of
      // priority 5 returns and leaves it as it is.
      const u32 priority = previous->mImportance >> 16;
      if (priority < sound->mPriority) {
        previous->mState |= PHState::kRestart;
      } else {
        return handle;
      }
    }
  }
  if (sound->mFlags & qvmap::kSoundThrowaway) {
    mpPlaceHolderList->PlayThrowaway(category, sound, event);
    return handle;
  }
  return mpPlaceHolderList->CreatePlaceHolder(category, sound, event);
}

// Returns 1 only when something was stored. Null vectors count as zero, and 0 covers an index past
// the slots as well as four unchanged vectors. `given` and `stored` are matched by position, so
// their order must agree.
s32 QvAudioBody::StoreListener(u32 index, const QvVector* position, const QvVector* orientation1,
                               const QvVector* orientation2, const QvVector* velocity) {
  if (index >= kListenerSlots) return 0;
  const QvVector zero{};
  const QvVector* given[4] = {position ? position : &zero, orientation1 ? orientation1 : &zero,
                              orientation2 ? orientation2 : &zero, velocity ? velocity : &zero};
  QvVector* stored[4] = {&mListenerPosition[index], &mListenerOrientation1[index], &mListenerOrientation2[index],
                         &mListenerVelocity[index]};
  bool changed = false;
  for (int i = 0; i < 4; ++i) changed = changed || QvVec::IsDifferent(*given[i], *stored[i]);
  if (!changed) return 0;
  for (int i = 0; i < 4; ++i) *stored[i] = *given[i];
  return 1;
}

s32 QvAudioBody::SetListener(const QvVector* position, const QvVector* orientation1, const QvVector* orientation2,
                             const QvVector* velocity) {
  if (!mpSoundManager) return 0;
  if (!StoreListener(0, position, orientation1, orientation2, velocity)) return 1;
  mpSoundManager->SetListener(&mListenerPosition[0], &mListenerOrientation1[0], &mListenerOrientation2[0],
                              &mListenerVelocity[0]);
  return 1;
}

s32 QvAudioBody::SetListenerAt(u32 index, u32 count, const QvVector* position, const QvVector* orientation1,
                               const QvVector* orientation2, const QvVector* velocity) {
  if (!mpSoundManager) return 0;
  if (!StoreListener(index, position, orientation1, orientation2, velocity)) return 1;
  const u32 n = count < kListenerSlots ? count : kListenerSlots;
  // The arrays go over from slot 0, not just the changed slot, with `count` cut to the slots there
  // are: 6 becomes 4.
  mpSoundManager->SetListeners(n, mListenerPosition, mListenerOrientation1, mListenerOrientation2, mListenerVelocity);
  return 1;
}

u32 QvAudioBody::UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity) {
  if (handle == 0 || !mpPlaceHolderList) return 0;
  const QvVector zero{};
  return mpPlaceHolderList->UpdateHandle(handle, position ? *position : zero, velocity ? *velocity : zero);
}

// Numbers wrap at 256 and 0 means no parameter: 257 acts as 1, 256 returns the handle with nothing
// changed. Values above 100 go on as 100.
u32 QvAudioBody::UpdateParameter(u32 handle, u32 parameter, u32 value) {
  if (handle == 0 || !mpPlaceHolderList) return 0;
  parameter %= 256;
  if (parameter == 0) return handle;
  return mpPlaceHolderList->UpdateParameter(handle, parameter, value > 100 ? 100 : value);
}

// Both pointers are tested here, so a command's Execute can rely on them.
s32 QvAudioBody::ExecuteCommand(QvSysCommand::Command& command) {
  if (!mpSoundManager || !mpPlaceHolderList) return 0;
  return command.Execute(*this);
}

s32 QvAudioBody::StopHandle(u32 handle) {
  if (handle == 0 || !mpPlaceHolderList) return 0;
  CAudioPlaceHolder* p = mpPlaceHolderList->Resolve(handle);
  return p ? p->StopAndFinish() : 0;
}

s32 QvAudioBody::UnloadCategory(u32 category) {
  if (category == 0) return 0;
  return QvMapStreamer::Instance().UnloadCategory(category);
}
