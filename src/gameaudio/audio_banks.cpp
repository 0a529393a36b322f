// The audio engine's start, the sample banks of each game state, the frontend music bank, the
// unloading and the file callbacks through which the engine reads every bank.
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/qzlayer/qv_audio.h"
#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/game_heaps.h"
#include "core/game_states.h"
#include "core/heap.h"
#include "core/launcher_args.h"
#include "core/loading_screen.h"
#include "core/platform_system.h"
#include "core/settings.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/commentary_playback.h"

using namespace GameAudio;

namespace {

constexpr u32 kEngineMemoryBytes = 1024000;
constexpr u32 kEngineOption5 = 0x200000;
constexpr f32 kEngineDistanceRatio = 64.0f;
constexpr u32 kStartChannelCount = 16;
constexpr s32 kStreamBufferBytes = 65536;
// Rounding the start up to a 64-byte boundary can cost 63 bytes: 65536 + 63 = 65599.
constexpr s32 kStreamGroupBufferBytes = 65599;  // room for the 64-byte rounding of the stream
constexpr s32 kStreamGroupCount = 2;
constexpr s32 kStreamGroupPlaces = 5;
// A race that still needs both its banks and its commentary has a total of 100, so each counts for
// half of the bar.
constexpr f32 kBankProgressShare = 50.0f;

// --- File callbacks ----------------------------------------------------------------------------

struct AudioFile;
// mOpen equals the number of filled places. mpLastServed is the file whose data the buffer holds,
// or null when no open file can claim it. The buffer is allocated at the group's first stream open
// and stays for later files.
struct StreamGroup {
  s32 mOpen = 0;
  AudioFile* mpLastServed = nullptr;
  char* mpBuffer = nullptr;
  AudioFile* mPlaces[kStreamGroupPlaces] = {};
};
StreamGroup gStreamGroups[kStreamGroupCount];
s32 gNextStreamGroup = 0;

// The engine's files: a cFILEIO with its own copy of the path (the file object keeps a pointer).
struct AudioFile {
  cFILEIO file;
  char path[256];
  StreamGroup* mpGroup = nullptr;
};

// The files of a group share one buffer: a file that the group did not serve last starts its
// stream halves afresh. The other file's refills have overwritten the buffer, so a read restarts
// the stream where the file stands; a seek restarts it at its target by itself.
void SwitchGroup(AudioFile* f, bool reading) {
  StreamGroup* g = f->mpGroup;
  // Plain files have no group, and the file served last still owns the buffer's contents, so
  // neither needs a restart.
  if (!g || g->mpLastServed == f) return;
  g->mpLastServed = f;
  f->file.ResetStreamHalves();
  // Seeking to the current position moves nothing for the caller, but makes the stream refill from
  // there instead of from the other file's bytes.
  if (reading) f->file.SeekSet(f->file.Tell());
}

// Bit 0 of the mode asks for a stream. Streams are dealt to the two groups in turn, so at most ten
// can be open; other modes open a plain file without a group. Every failure ends in a null handle.
QvFileHandle FileOpen(const char* name, s32 mode) {
  auto* f = new (std::nothrow) AudioFile;
  if (!f) return nullptr;
  // A null name becomes an empty path, and a path longer than 255 characters is cut.
  std::snprintf(f->path, sizeof f->path, "%s", name ? name : "");
  int ok = 0;
  if (mode & 1) {
    StreamGroup& g = gStreamGroups[gNextStreamGroup];
    // The turn passes on before the outcome is known, so a failed open also uses up its turn.
    gNextStreamGroup = (gNextStreamGroup + 1) % kStreamGroupCount;
    s32 place = -1;
    for (s32 i = 0; i < kStreamGroupPlaces; ++i) {
      if (!g.mPlaces[i]) {
        place = i;
        break;
      }
    }
    // A group with all five places taken has no buffer to share: the open fails.
    if (place >= 0) {
      if (!g.mpBuffer) g.mpBuffer = new (std::nothrow) char[kStreamGroupBufferBytes];
      if (g.mpBuffer) {
        g.mPlaces[place] = f;
        ++g.mOpen;
        // Set before the open, since opening hands the buffer to this file; its first read then
        // needs no restart.
        g.mpLastServed = f;
        f->mpGroup = &g;
        // Reads complete before they return: the engine's asynchronous reads are served the
        // same way, since the file object has no wait switch.
        ok = f->file.OpenStream(f->path, kStreamBufferBytes, cFILEIO::kStreamCallerBuffer, g.mpBuffer);
        // Undo the whole entry, because the file object is deleted below and the group must not
        // keep a pointer to it. With no last served file, the group's next user restarts its
        // stream.
        if (!ok) {
          g.mPlaces[place] = nullptr;
          --g.mOpen;
          g.mpLastServed = nullptr;
          f->mpGroup = nullptr;
        }
      }
    }
  } else {
    ok = f->file.Open(f->path);
  }
  if (!ok) {
    delete f;
    return nullptr;
  }
  return f;
}

// Takes the file out of its group before deleting it. A stale mpLastServed could match a later
// file allocated at the same address, which would then skip its restart.
void FileClose(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return;
  if (StreamGroup* g = f->mpGroup) {
    for (AudioFile*& p : g->mPlaces) {
      if (p == f) p = nullptr;
    }
    --g->mOpen;
    if (g->mpLastServed == f) g->mpLastServed = nullptr;
  }
  f->file.Close();
  delete f;
}

// Claims the group's buffer before reading. A null handle, a count of zero or less and a failed
// read all give 0, so the engine never sees a negative count.
s32 FileRead(QvFileHandle handle, void* buffer, s32 bytes, s32) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f || bytes <= 0) return 0;
  SwitchGroup(f, true);
  const s32 n = f->file.Read(buffer, bytes);
  return n > 0 ? n : 0;
}

// Claims the group's buffer first, without the extra seek that a read needs. A null handle or an
// unknown whence gives -1.
s32 FileSeek(QvFileHandle handle, s32 offset, s32 whence) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return -1;
  SwitchGroup(f, false);
  switch (whence) {
    case 0:
      return f->file.SeekSet(offset);
    case 1:
      return f->file.SeekCur(offset);
    case 2:
      return f->file.SeekEnd(offset);
    default:
      return -1;
  }
}

s32 FileSize(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  return f ? f->file.GetSize() : 0;
}

s32 FileTell(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  return f ? f->file.Tell() : 0;
}

// Restarts the file's own stream halves and leaves the group's last served file as it was.
s32 FileReset(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return 0;
  f->file.ResetStreamHalves();
  return 1;
}

// --- Bank tables -------------------------------------------------------------------------------

struct TeamEngineRow {
  s32 mTeam;
  // RegisterCategories puts the first name in the interior engine slot, the second in the exterior
  // slot and the third in the slot for other engines.
  const char* mFirst;
  const char* mSecond;
  const char* mThird;
};
// Used outside single player and for a team without a row; its banks are those of team 0.
constexpr TeamEngineRow kDefaultEngineRow = {11, "1CI", "1CE", "1CO"};
constexpr TeamEngineRow kTeamEngineRows[] = {
    {0, "1CI", "1CE", "1CO"}, {1, "7CI", "7CE", "1CO"}, {2, "5CI", "5CE", "1CO"},  {3, "7CI", "7CE", "1CO"},
    {4, "2CI", "2CE", "1CO"}, {5, "2CI", "2CE", "1CO"}, {6, "4CI", "4CE", "1CO"},  {7, "1CI", "1CE", "1CO"},
    {8, "4CI", "4CE", "1CO"}, {9, "6CI", "6CE", "1CO"}, {10, "3CI", "3CE", "1CO"},
};

struct SlotBank {
  s32 mSlot;
  const char* mName;
};
constexpr const char* kAuxFolder = "SOUND/TV/AUXIL/";
constexpr SlotBank kRaceAuxBanks[] = {
    {kSlotBackfire, "BCKF"}, {kSlotCrash, "CRSH"},   {kSlotFailure, "FAIL"},     {kSlotGrid, "GRID"},
    {kSlotTyresDry, "DRY"},  {kSlotTyresWet, "WET"}, {kSlotCrowd, "CRWD"},       {kSlotEnvironment, "ENV"},
    {kSlotPits, "PITS"},     {kSlotRain, "RAIN"},    {kSlotGameBreaker, "GBRK"}, {kSlotGrandPrixIntro, "GPI"},
};

// Looks up the row of player 0's team. In single player, team 5 gives 2CI, 2CE and 1CO; with more
// players the default row is used whatever the teams are.
const TeamEngineRow& EngineRow() {
  if (!Links::SinglePlayerMode()) return kDefaultEngineRow;
  const s32 team = Links::PlayerTeam(0);
  for (const TeamEngineRow& row : kTeamEngineRows) {
    if (row.mTeam == team) return row;
  }
  return kDefaultEngineRow;
}

// The engine writes the category's id into the slot, and UnloadBanks later releases the bank by
// that id. Without an audio body this returns false. Apart from the in-game music, callers ignore
// the result, so one missing bank does not stop the others from loading.
bool Register(CAudioMain& m, const char* folder, const char* name, s32 slot) {
  DebugPrintf("RegisterCategory(%s, %s, %u (%u))\n", folder, name, m.mCategories[slot], static_cast<u32>(slot));
  if (!m.mpBody || !m.mpBody->RegisterCategory(folder, name, &m.mCategories[slot])) {
    DebugPrintf("\n**** failed to load commentary file '%s'\n", folder);
    return false;
  }
  return true;
}

// With a step of 50 and a total of 100, a fraction of 0.5 sets the bar to 0.25. A total of 0 means
// nothing is to be loaded: the bar is left alone and the division avoided.
void Progress(CAudioMain& m, f32 fraction) {
  if (m.mProgressTotal > 0.0f) SetLoadingProgress(m.mProgressStep * fraction / m.mProgressTotal);
}

}  // namespace

namespace GameAudio {

// A code without a case, such as the default setting 0, gets the COMM_ENG folder.
const char* CommentaryFolder(u32 language) {
  switch (language) {
    case 2:
      return "Sound/COMM_FRA/";
    case 3:
      return "Sound/COMM_GER/";
    case 4:
      return "Sound/COMM_ITA/";
    case 10:
      return "Sound/COMM_DUT/";
    case 11:
      return "Sound/COMM_JAP/";
    default:
      return "Sound/COMM_ENG/";
  }
}

// The names point at constant strings, so the caller must not free them. All three output pointers
// must be valid.
void EngineRowNames(const char** first, const char** second, const char** third) {
  const TeamEngineRow& row = EngineRow();
  *first = row.mFirst;
  *second = row.mSecond;
  *third = row.mThird;
}

void InstallFileCallbacks() {
  QvAudioBody::SetFileCallbacks(FileOpen, FileClose, FileRead, FileSeek, FileSize, FileTell, 0, FileReset);
}

}  // namespace GameAudio

// Does nothing once the system is active. Otherwise it installs the file callbacks, creates the
// body in its own memory block, sends the set-up commands and sets the active flag. It must run
// before RegisterCategories, since its last step clears every category id.
void CAudioMain::StartEngine() {
  if (SystemActive()) return;
  InstallFileCallbacks();
  gStreamDeviceFlag = BootDevice == kBootDeviceDisc || BootDevice == kBootDeviceHostAndCd ? 1 : 0;
  QvAudioConfig config;
  config.mUseSoftware = 1;
  config.mDistanceRatio = kEngineDistanceRatio;
  config.mOption5 = kEngineOption5;
  config.mMemorySize = static_cast<s32>(kEngineMemoryBytes);
  // The block is kept when the start fails, so another attempt reuses it.
  if (!mpEngineMemory) mpEngineMemory = GameSystemAllocate(kEngineMemoryBytes, 16, nullptr);
  config.mpMemory = mpEngineMemory;
  QvAudioBody* body = nullptr;
  if (mpEngineMemory && CreateAudioBody(DevicePrefix, &body, config) && body) {
    mpBody = body;
    // The volume command goes first and StartOutput last, so every setting is in place when output
    // begins.
    QvSysCommand::SetGroupVolume0 silence(0);
    mpBody->ExecuteCommand(silence);
    QvSysCommand::SetChannelCount channels(kStartChannelCount);
    mpBody->ExecuteCommand(channels);
    QvSysCommand::SetDistanceScale scale(1.0f);
    mpBody->ExecuteCommand(scale);
    QvSysCommand::SetEngineFilterSwitch filters(1);
    mpBody->ExecuteCommand(filters);
    // Static because the command takes its address; the object must outlive this call.
    static const QvSpeaker::Stereo stereo;
    QvSysCommand::SetSpeakerConfig speakers(&stereo);
    mpBody->ExecuteCommand(speakers);
    QvSysCommand::StartOutput start;
    mpBody->ExecuteCommand(start);
    mFlags |= kFlagSystemActive;
  }
  // The console waits here for its hardware timer to settle the sound driver; the platform's
  // driver is ready at once, so no wait is made.
  if (!mpBody) {
    // A failed start is only reported. The game goes on without a body, which Register,
    // AllocMusicMem and UnloadBanks each check for.
    DebugPrintf("\n\n\nAUDIO ASSERT !!! ... \n");
    DebugPrintf("%s(%d) : %s\n", "gameaudio/AudioMain", 1314, "*** UNABLE TO INITIALISE AUDIO SYSTEM ***");
  }
  std::memset(mCategories, 0, sizeof mCategories);
}

// Loads the banks of a race or of the frontend. The registered flag is set on the first call
// whatever the state is, so UnloadBanks must run between two states or the second gets none of its
// own banks.
void CAudioMain::RegisterCategories(s32 gameState) {
  mLanguage = static_cast<u32>(SettingU8("Language", 0));
  const bool race = gameState == static_cast<s32>(GameState::kRace);
  const bool frontend = gameState == static_cast<s32>(GameState::kFrontend);
  // The total is fixed before loading starts, because the flags it depends on change further down.
  mProgressTotal = 0.0f;
  if (race && !mCategoriesRegistered) mProgressTotal += kBankProgressShare;
  if (race && !mCommentaryRegistered) mProgressTotal += kBankProgressShare;
  if (frontend) mProgressTotal += kBankProgressShare;
  mProgressStep = kBankProgressShare;
  if (!mCategoriesRegistered) {
    mCategoriesRegistered = 1;
    if (frontend) {
      Register(*this, "Sound/FE/", "GUI", kSlotInterface);
      Register(*this, "Sound/FE/", "SPVL", kSlotLanguageNames);
    } else if (race) {
      const char *first, *second, *third;
      EngineRowNames(&first, &second, &third);
      Register(*this, "SOUND/TV/CARS/", second, kSlotEngineExterior);
      Register(*this, "SOUND/TV/CARS/", first, kSlotEngineInterior);
      Register(*this, "SOUND/TV/CARS/", third, kSlotEngineOther);
      Progress(*this, 0.5f);
      for (const SlotBank& b : kRaceAuxBanks) Register(*this, kAuxFolder, b.mName, b.mSlot);
      Register(*this, "SOUND/FE/", "GUI", kSlotInterface);
      Register(*this, "SOUND/FE/", "SPVL", kSlotLanguageNames);
      Progress(*this, 0.8f);
      // A start from the host device loads neither commentary nor in-game music and leaves
      // mCommentaryRegistered clear.
      if (BootDevice != kBootDeviceHost) {
        if (!DemoMode) {
          const char* folder = CommentaryFolder(mLanguage);
          DebugPrintf("********************\n");
          DebugPrintf("REGISTERING Kedo COMM\n");
          Register(*this, folder, "TV_M", kSlotKedoMain);
          Register(*this, folder, "TV_S", kSlotKedoStitch);
          DebugPrintf("********************\n");
          DebugPrintf("REGISTERING Qrn COMM\n");
          Register(*this, folder, "QrnM", kSlotQrnMain);
          Register(*this, folder, "QrnS", kSlotQrnStitch);
          DebugPrintf("********************\n");
        }
        // Set in demo mode too, where the commentary is skipped, and also when a bank fails to
        // load.
        mCommentaryRegistered = 1;
        DebugPrintf("*************************\n");
        DebugPrintf("REGISTERING IN-GAME MUSIC\n");
        DebugPrintf("*************************\n");
        if (!Register(*this, "sound/FE/", "MUSC", kSlotMusic)) {
          DebugPrintf("*******\n");
          DebugPrintf("FAILED!\n");
          DebugPrintf("*******\n");
        }
      }
    }
  }
  // Stands outside the registered check, so the frontend music is set up on every frontend call.
  if (frontend) {
    AllocMusicMem();
    Progress(*this, 0.4f);
  } else {
    // When both race shares were counted, this leaves the bar at 50 / 100, or half.
    Progress(*this, 1.0f);
  }
}

// Reads the music bank's file into a heap block, gives that block to the engine as a preloaded
// bank and then registers the category. If the file can't be opened, no music is registered.
void CAudioMain::AllocMusicMem() {
  // Static because the preloaded bank's record keeps a pointer to it. The three name parts take 19
  // characters, within the 32 added to the prefix.
  static char path[sizeof DevicePrefix + 32];
  std::snprintf(path, sizeof path, "%s%s%s%s", DevicePrefix, "sound/fe/", "mufe", "hd.sdt");
  // Mode 0 opens a plain file, so no place in a stream group is used.
  QvFileHandle file = FileOpen(path, 0);
  if (!file) {
    Progress(*this, 0.4f);
    return;
  }
  const s32 size = FileSize(file);
  // mMusicBlockSize is the block's capacity, not the size of the last file: a 2000-byte file
  // reuses a 3000-byte block and the engine is told 2000.
  if (size > 0 && (!mpMusicBlock || mMusicBlockSize < static_cast<u32>(size))) {
    if (mpMusicBlock) FileSystemHeap.Free(mpMusicBlock);
    mpMusicBlock = FileSystemHeap.Alloc(static_cast<u32>(size));
    mMusicBlockSize = static_cast<u32>(size);
  }
  DebugPrintf("AllocMusicMem: Addr = %p  size = %p\n", mpMusicBlock,
              reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(size))));
  if (mpMusicBlock && size > 0) FileRead(file, mpMusicBlock, size, 0);
  FileClose(file);
  if (mpBody && mpMusicBlock) {
    static QvSysCommand::TPreloadedBankInfo info;
    info.mpName = path;
    info.mpAddress = mpMusicBlock;
    info.mSize = static_cast<u32>(size);
    QvSysCommand::AddPreloadedBank add(&info);
    mpBody->ExecuteCommand(add);
  }
  // Registered after the preloaded bank is added, so the engine already has the copy in memory.
  Register(*this, "Sound/FE/", "mufe", kSlotFrontendMusic);
}

// Lets go of the engine's hold before the memory: the music category is released, the preloaded
// banks are forgotten, and only then is the block freed. Reversed, the engine could still refer to
// freed memory.
void CAudioMain::UnloadBanks() {
  auto release = [this](s32 slot) {
    if (mpBody) {
      QvSysCommand::ReleaseCategory unload(mCategories[slot]);
      mpBody->ExecuteCommand(unload);
    }
    // Cleared even without a body, so no old id survives.
    mCategories[slot] = 0;
  };
  release(kSlotFrontendMusic);
  if (mpBody) {
    QvSysCommand::ClearPreloadedBanks forget;
    mpBody->ExecuteCommand(forget);
  }
  if (mpMusicBlock) FileSystemHeap.Free(mpMusicBlock);
  mpMusicBlock = nullptr;
  mMusicBlockSize = 0;
  // The frontend music is released above whatever this flag says; clearing both flags lets the
  // next RegisterCategories load again.
  if (mCategoriesRegistered) {
    for (s32 slot = 0; slot < kCategorySlotCount; ++slot) release(slot);
    mCategoriesRegistered = 0;
    mCommentaryRegistered = 0;
  }
}
