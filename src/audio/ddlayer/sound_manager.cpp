/*
 * Serves the data layer's requests for banks, volumes, listeners and samples, mostly by filling a
 * description or command and handing it to the core. Banks are opened on first request and kept in
 * their container; memory images registered beforehand take the place of disc files for streamed
 * banks. Group volumes and listener settings are pushed to the core as soon as they are set.
 * Starting a sample first builds it through the root component, then plays it by the resulting
 * handle.
 */
#include "audio/ddlayer/sound_manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "audio/ddlayer/map_streamer.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/text.h"

namespace {
constexpr char kQvSource[] = "shared/DDLayer/Dev/QvSoundManager";
constexpr char kHostDevice[] = "host0:";
constexpr char kDiscDevice[] = "cdrom0:";
constexpr s32 kStreamedMode = 5;
}  // namespace

QvSoundManager* gpSoundManager = nullptr;
QvSoundManager* gpSoundManagerCopy = nullptr;
u32 gStreamDeviceFlag = 0;

QvSoundManager::QvSoundManager() {
  // The table points into this object's own array, so a bytewise copy of the manager would still
  // refer to the original's volumes.
  mGroupTable.mpVolumes = mGroupVolumes;
  mGroupTable.mCount = kVolumeGroupCount;
}

s32 QvSoundManager::SetPrefix(const char* prefix) {
  CopyText(mPrefix, kPrefixSize, prefix);
  return 1;
}

// Solves a + f * (b - a) = mDistanceRatio * a for f. With a ratio of 4, a = 2 and b = 8 this gives
// 3 * 2 / 6 = 1. Equal distances return 0 to avoid dividing by zero.
f32 QvSoundManager::GetRolloffFactor(f32 a, f32 b) {
  if (b == a) return 0.0f;
  return (mDistanceRatio - 1.0f) * a / (b - a);
}

Bank::CBank* QvSoundManager::GetBank(u32 index) {
  CBankContainer* container = QvMapStreamer::Instance().BankContainer(index);
  if (!container) return nullptr;
  if (container->mpBank) return container->mpBank;
  char path[kContainerNameSize + 16];
  std::snprintf(path, sizeof path, "%s%s", container->mName, qvmap::kBankSuffix);
  QvFile file;
  Bank::CBank* handle = nullptr;
  BankDescription description;
  description.mpPath = path;
  description.mpFile = &file;
  // The flags are tested in order, so a container with several set takes the first branch that
  // matches.
  if (container->mFlags & qvmap::kBankFileMapped) {
    DebugPrinter(3)("QvSoundManager::GetBank() : loading file mapped bank %s\n", container->mName);
    if (file.OpenDisc(path, 0)) {
      description.mType = kBankTypeStatic;
      handle = CreateBankHandle(description, this);
    }
  } else if (container->mFlags & qvmap::kBankStreamed) {
    // A preloaded image wins over the disc. Either way the result is an open file, so the IsOpen
    // test below covers both sources.
    if (FindPreloadedBank(path, file)) {
      DebugPrinter(3)("QvSoundManager::GetBank() : loading memory stream bank %s\n", container->mName);
    } else {
      // Swaps only the device prefix: "host0:a.sdt" becomes "cdrom0:a.sdt". The sizeof - 1 leaves
      // out the terminating zero, which would otherwise stop the prefix from matching.
      if (gStreamDeviceFlag && std::strncmp(path, kHostDevice, sizeof kHostDevice - 1) == 0) {
        char disc[sizeof path + 8];
        JoinText(disc, sizeof disc, kDiscDevice, path + sizeof kHostDevice - 1);
        CopyText(path, sizeof path, disc);
      }
      if (file.OpenDisc(path, kStreamedMode))
        DebugPrinter(3)("QvSoundManager::GetBank() : loading file stream bank %s\n", container->mName);
    }
    if (file.IsOpen()) {
      description.mType = kBankTypeFile;
      handle = CreateBankHandle(description, this);
    }
  } else if (container->mFlags & qvmap::kBankWhole) {
    if (file.OpenDisc(path, 0)) {
      description.mType = kBankTypeStatic;
      handle = CreateBankHandle(description, this);
    }
  }
  file.Close();
  if (!handle) {
    DebugPrinter(0)("\n\nQvSoundManager :: GetBank : failed to load %s", path);
    QV_ASSERT(false, "QvSoundManager :: GetBank : failed to load bank!");
    return nullptr;
  }
  // Stored only on success, so a failed load is tried again on the next call.
  container->mpBank = handle;
  return handle;
}

s32 QvSoundManager::SetGroupVolume(u32 group, f32 volume) {
  // An out-of-range group stores nothing, but the refresh is still sent and its result returned.
  if (group < kVolumeGroupCount) mGroupVolumes[group] = volume;
  CoreCommand::RefreshVolumes command;
  return ExecuteCommand(command);
}

s32 QvSoundManager::SetGroupEnable(u32 group, u8 flag) {
  if (group >= kVolumeGroupCount) return 0;
  mGroupEnables[group] = flag;
  return 1;
}

s32 QvSoundManager::SetListener(const QvVector* position, const QvVector* front, const QvVector* up,
                                const QvVector* velocity) {
  // The count is stored before the command runs and stays changed even if the command fails.
  mListenerCount = 1;
  SystemConfig config;
  std::memset(&config, 0, sizeof config);
  config.Init();
  config.SetListenerPosition(position);
  config.SetListenerOrientation(front, up);
  config.SetListenerVelocity(velocity);
  CoreCommand::SetSystemInfo command(&config);
  return ExecuteCommand(command);
}

s32 QvSoundManager::SetListeners(u32 count, const QvVector* positions, const QvVector* front, const QvVector* up,
                                 const QvVector* velocities) {
  mListenerCount = count;
  SystemConfig config;
  std::memset(&config, 0, sizeof config);
  config.Init();
  config.SetListenerPositions(count, positions);
  config.SetListenerOrientations(count, front, up);
  config.SetListenerVelocities(count, velocities);
  CoreCommand::SetSystemInfo command(&config);
  return ExecuteCommand(command);
}

u32 QvSoundManager::BuildSample(u32 handle, u32& out, SampleInfo& info) {
  CAudioComponent* root = mpRoot ? mpRoot : this;
  const bool wantsCompletion = (info.mSetMask & InfoBit::kCompletion) != 0;
  out = root->AddCompletedCallback(handle, info);
  // A caller that asked for completion gets no sample when the callback could not be added.
  // Without that request, out may be 0 and the given handle is used instead.
  if (wantsCompletion && out == 0) return 0;
  return root->CreateSample(out ? out : handle, info);
}

u32 QvSoundManager::StartSample(SampleInfo& info, u32& out) {
  if ((mOptions & 8) && (mOptions & 0x100)) info.mControlFlags |= ControlBit::kRequestOption;
  info.mControlFlags |= ControlBit::kNewSample;
  const u32 built = BuildSample(0, out, info);
  if (!built) return 0;
  // With no callback handle the sample's own handle is played: built = 7 and out = 0 makes out 7.
  // Callers must test the return value, since out keeps its handle when the play command fails.
  if (out == 0) out = built;
  CoreCommand::PlaySample command(out);
  return ExecuteCommandUnguarded(command) ? built : 0;
}

void QvSoundManager::AddPreloadedBank(const char* name, const void* address, u32 size) {
  if (mPreloadedCount >= kMaxPreloadedBanks) return;
  PreloadedBank& bank = mPreloaded[mPreloadedCount++];
  CopyText(bank.mName, sizeof bank.mName, name);
  // Only the address is kept, so the image must outlive any later lookup. A full table ignores the
  // call, and of two entries with the same name the earlier one is found.
  bank.mpAddress = address;
  bank.mSize = size;
}

namespace {

// Bank paths name the same file whatever their case, as the disc's own lookups do: the game
// preloads "sound/fe/mufehd.sdt" and registers "Sound/FE/" "mufe".
bool SamePath(const char* a, const char* b, size_t room) {
  for (size_t i = 0; i < room; ++i) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

}  // namespace

s32 QvSoundManager::FindPreloadedBank(const char* path, QvFile& file) {
  for (u32 i = 0; i < mPreloadedCount; ++i) {
    if (SamePath(mPreloaded[i].mName, path, sizeof mPreloaded[i].mName))
      return file.OpenMemory(mPreloaded[i].mpAddress, mPreloaded[i].mSize);
  }
  return 0;
}
