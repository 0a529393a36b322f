/*
 * Turns the platform's asynchronous memory card library into steps that wait for their answer,
 * builds the save's files and record from them, and runs the card operations of the save dialogue.
 * Most requests go through Call, which waits; RequestCardInfo, ReadCardFile and WriteCardFile
 * leave theirs outstanding, and GetCardStatus must collect the answer before the next request.
 * gCard keeps what was last learnt about the card and the handle of the open data file. The CardOp
 * functions act only in kCardPhaseRun and report by posting an outcome number, whose meaning
 * differs from one operation to the next.
 */
#include "frontend/save/memory_card.h"

#include <cstdio>
#include <cstring>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/resource.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/save/save_record.h"
#include "frontend/screens/autosave_dialog.h"
#include "platform/mc/mc.h"

// Outcome number of the last operation. 0 is a real outcome too, so it counts only together with
// gFECardOutcomePosted.
int32_t gFECardPendingResult = 0;
int32_t gFECardOutcomePosted = 0;
// Raised when a loaded save brings another language than the live one; this layer does not lower
// it.
int32_t gFELanguageChanged = 0;

namespace {

constexpr int32_t kIconCount = 3;
// Must be a power of two, because Aligned rounds with a mask. Blocks are allocated this much
// larger to leave room for the rounding.
constexpr uintptr_t kCardAlign = 128;
// An info answer with this card type is reported as no card.
constexpr int32_t kOtherCardType = 3;
constexpr int32_t kIconSysMode = kMcCreate | kMcReadWrite;  // 0x203
constexpr int32_t kCreateMode = kMcCreate | kMcWrite;       // 0x202
// Room for a path or one component with its closing zero. WalkPath refuses a longer component;
// snprintf cuts a longer path.
constexpr int32_t kPathRoom = 96;

// Variables a loaded save sets back to their defaults.
struct VariableReset {
  int32_t mIndex, mValue;
};
// Applied after the whole table has been copied from the record, so the values saved in these
// slots do not survive a load.
constexpr VariableReset kLoadResets[] = {{465, 1}, {466, 3}, {467, 2}, {468, 2}, {477, 2}, {478, 2}};

struct CardLayer {
  // mFormat is tested only for zero, which means unformatted. The starting -1 therefore passes as
  // formatted until an info request fills it in.
  int32_t mType = SCE_MC_TYPE_CONSOLE, mFree = 0, mFormat = -1;
  // Set when RequestCardInfo could not issue its request; file opens and writes then answer
  // kCardNoCard.
  bool mInfoFailed = false;
  // Makes the next RequestCardInfo fetch type, free space and format again instead of only
  // polling.
  bool mRefresh = true;
  int32_t mHandle = -1;
  // Calls of CardOpWaitForCard still to skip before the card is polled again.
  int32_t mCountdown = 0;
  // Set when the card could not be read again after an incomplete save was removed, so mFree may
  // be out of date.
  bool mCleanupInfo = false;
  int32_t mRegion = 0;
  char mDataPath[kPathRoom] = {};
};
CardLayer gCard;
cRESOURCE gIcons[kIconCount];
// Runs parallel to gIcons; 0 marks an icon that is not loaded.
int32_t gIconSizes[kIconCount] = {};
FEDisplayOffsetHook gDisplayOffsetHook = nullptr;

// One library call and its completion: refused when the call was not issued.
struct Answer {
  // A refused answer carries mResult -1, so a test for a negative result catches it as well.
  bool mRefused;
  int32_t mCmd, mResult;
};

// Waits for the outstanding request by polling. An idle library has nothing to finish, so that
// case leaves the loop as refused instead of spinning for ever.
Answer Collect() {
  Answer a{false, 0, 0};
  // The library completes a request when issued; the loop stands for the wait on the console.
  while (true) {
    const s32 r = sceMcSync(SCE_MC_SYNC_NOWAIT, &a.mCmd, &a.mResult);
    if (r == SCE_MC_EXEC_FINISH) return a;
    if (r == SCE_MC_EXEC_IDLE) return Answer{true, 0, -1};
  }
}

// The argument is the return value of a library call already made: 0 means the request was
// accepted and has an answer to collect, anything else that there is none.
Answer Call(s32 issued) {
  if (issued != 0) return Answer{true, 0, -1};
  return Collect();
}

// Rounds up to the next multiple of kCardAlign: address 1000 gives 1127 with the low seven bits
// cleared, 1024, and 1024 stays as it is. The result points inside the block, so FEFree must be
// given the original pointer.
void* Aligned(void* block) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(block);
  return block ? reinterpret_cast<void*>((p + kCardAlign - 1) & ~(kCardAlign - 1)) : nullptr;
}

// Accepts both slash kinds: "a/b\c" gives "c". The result points into the given string, and is
// empty when the name ends in a slash.
const char* LastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return last;
}

// An index past count or a null entry falls back to the first name, so several icon slots can end
// up with the same file name.
const char* IconName(int32_t i, int32_t count, const char* const* names) {
  const char* n = i < count && names && names[i] ? names[i] : (names && names[0] ? names[0] : "");
  return LastComponent(n);
}

// Fetches the card's details at once and waits, whatever mRefresh says.
void RereadInfo(int32_t port, Answer* out = nullptr) {
  const Answer a = Call(sceMcGetInfo(port, 0, &gCard.mType, &gCard.mFree, &gCard.mFormat));
  if (out) *out = a;
}

// Chdir to the root and into each directory of the path; the last component, or null.
const char* WalkPath(int32_t port, const char* path, char* component) {
  // Starting at the root makes the walk independent of the directory an earlier call left current.
  Answer a = Call(sceMcChdir(port, 0, "/", nullptr));
  if (a.mRefused || a.mResult != 0) return nullptr;
  const char* p = path;
  while (const char* slash = std::strchr(p, '/')) {
    const size_t n = static_cast<size_t>(slash - p);
    // Refuses an empty component, as a leading or doubled slash would give, and one that would not
    // fit with its closing zero.
    if (n == 0 || n >= static_cast<size_t>(kPathRoom)) return nullptr;
    std::memcpy(component, p, n);
    component[n] = 0;
    a = Call(sceMcChdir(port, 0, component, nullptr));
    if (a.mRefused || a.mResult != 0) return nullptr;
    p = slash + 1;
  }
  // For "A/B" the walk has entered A and this points at "B" inside the caller's path; a path
  // without a slash comes back whole, with the root current.
  return p;
}

// One complete poll: the info request and the wait for its answer.
int32_t Status() {
  RequestCardInfo(kCardPort);
  int32_t status = kCardNone;
  GetCardStatus(kCardPort, &status);
  return status;
}

// The answer of the read or write left outstanding.
int32_t Collected() {
  int32_t status = kCardNone;
  GetCardStatus(kCardPort, &status);
  return status;
}

// Judges by the free space last fetched, so it belongs after CheckSave, which reads the card
// again.
bool BelowThreshold() { return gCard.mFree < SaveFreeClusterThreshold(gCard.mRegion); }

// The startup screen depends on the region; with no current screen the answer is false.
bool AtStartupScreen() {
  const FEScreen* current = gFENav.mpCurrent;
  const FEScreenSlot startup = gFEJapaneseRegion ? kFEScreenLanguageSelect : kFEScreenMain;
  return current && current == gFEScreenSlots[startup];
}

bool AtOptionsScreen() {
  const FEScreen* current = gFENav.mpCurrent;
  return current && current == gFEScreenSlots[kFEScreenOptions];
}

// Not a mere test: an incomplete save found on the card is deleted.
int32_t CheckSave() { return CheckMemCardSave(kCardPort, SaveDirectory(), kIconCount, kFESaveIcons); }

}  // namespace

// Holds a single outcome, so a second post replaces one that has not been read yet.
void PostCardOutcome(int32_t outcome) {
  gFECardPendingResult = outcome;
  gFECardOutcomePosted = 1;
}

void SetFEDisplayOffsetHook(FEDisplayOffsetHook hook) { gDisplayOffsetHook = hook; }

// An index outside the table becomes region 0. The region is stored before SaveDirectory is
// called, since that reads it. The data file bears its directory's name, so the path has the form
// "name/name".
void SetMemoryCardRegion(int32_t region) {
  gCard.mRegion = region >= 0 && region < kSaveRegionCount ? region : 0;
  const char* d = SaveDirectory();
  std::snprintf(gCard.mDataPath, sizeof gCard.mDataPath, "%s/%s", d, d);
}
int32_t MemoryCardRegion() { return gCard.mRegion; }
const char* SaveDirectory() { return RegionProfileTable[gCard.mRegion].mSaveDirectory; }
const char* SaveDataPath() {
  if (!gCard.mDataPath[0]) SetMemoryCardRegion(gCard.mRegion);
  return gCard.mDataPath;
}

// Returns everything but the region to its starting state. An open file is closed first, because
// its handle is lost with the old state, and the data path is built again because the fresh state
// has it empty.
void ResetMemoryCardLayer() {
  const int32_t region = gCard.mRegion;
  if (gCard.mHandle >= 0) CloseCardFile();
  gCard = CardLayer{};
  SetMemoryCardRegion(region);
  gFECardPendingResult = gFECardOutcomePosted = 0;
}

FECardInfo LastCardInfo() { return {gCard.mType, gCard.mFree, gCard.mFormat}; }

// Returns 1 only if each icon opened. A failure does not stop the loop, so the remaining icons are
// still loaded; entries beyond kIconCount are ignored.
int32_t LoadSaveIcons(int32_t count, const char* const* names) {
  int32_t all = 1;
  for (int32_t i = 0; i < count && i < kIconCount; ++i) {
    // Loading again over an earlier set closes the old resource first.
    if (gIcons[i].IsLoaded()) gIcons[i].Close();
    const s32 size = gIcons[i].Open(names[i], "frontend", "save icon");
    gIconSizes[i] = size > 0 ? size : 0;
    if (size <= 0) all = 0;
  }
  return all;
}

void ReleaseSaveIcons(int32_t count) {
  for (int32_t i = 0; i < count && i < kIconCount; ++i) {
    if (gIcons[i].IsLoaded()) gIcons[i].Close();
    gIconSizes[i] = 0;
  }
}

// Returns true when the request could not be issued. Otherwise the answer is outstanding, and
// GetCardStatus has to collect it.
bool RequestCardInfo(int32_t port) {
  s32 issued;
  if (gCard.mRefresh) {
    issued = sceMcGetInfo(port, 0, &gCard.mType, &gCard.mFree, &gCard.mFormat);
    // The details are fetched once; later polls pass null and leave the stored values alone until
    // something sets mRefresh again.
    gCard.mRefresh = false;
  } else {
    issued = sceMcGetInfo(port, 0, nullptr, nullptr, nullptr);
  }
  gCard.mInfoFailed = issued != 0;
  return gCard.mInfoFailed;
}

// Collects the outstanding answer and translates it into a card status, by the command it belongs
// to. Answers to commands other than info, read and write leave the status at kCardReady.
void GetCardStatus(int32_t port, int32_t* status) {
  const Answer a = Collect();
  int32_t s = kCardReady;
  if (!a.mRefused) {
    if (a.mCmd == kMcFuncGetInfo) {
      // Comes before the result codes, so this type counts as no card even on success, and the
      // next poll asks for the details anew.
      if (gCard.mType == kOtherCardType) {
        gCard.mRefresh = true;
        s = kCardNone;
      } else if (a.mResult == kMcResChangedCard) {
        // The stored details describe the card that was there before, so they are fetched again
        // before the change is reported.
        RereadInfo(port);
        s = kCardChanged;
      } else if (a.mResult == kMcResNoFormat) {
        RereadInfo(port);
        s = kCardUnformatted;
      } else if (a.mResult == kMcResSucceed) {
        // Success alone is not enough: the card must have the console's type, and with mFormat 0
        // it still counts as unformatted.
        s = gCard.mType != SCE_MC_TYPE_CONSOLE ? kCardNone : (gCard.mFormat ? kCardReady : kCardUnformatted);
      } else {
        RereadInfo(port);
        s = kCardNone;
      }
    } else if (a.mCmd == kMcFuncRead || a.mCmd == kMcFuncWrite) {
      switch (a.mResult) {
        case kMcResNoEntry:
          s = kCardNoFileSpace;
          break;
        case kMcResDeniedPermit:
          s = kCardRefused;
          break;
        case kMcResChangedCard:
          s = kCardChanged;
          break;
        case kMcResNoFormat:
          s = kCardUnformatted;
          break;
        default:
          // A read or write answers with a byte count, so zero and above is ready and other
          // negative codes count as no card.
          s = a.mResult < 0 ? kCardNone : kCardReady;
      }
    }
  }
  // A request that was never issued outranks whatever was collected.
  if (gCard.mInfoFailed) s = kCardNone;
  *status = s;
}

// The checks and the directory walk before a data file is opened: the last component, or null
// with the layer result in *result.
const char* PrepareFileOpen(int32_t port, const char* path, char* component, int32_t* result) {
  *result = gCard.mInfoFailed ? kCardNoCard : (!gCard.mFormat ? kCardNotFormatted : kCardNotFound);
  // If only the walk fails, *result already holds kCardNotFound.
  if (gCard.mInfoFailed || !gCard.mFormat) return nullptr;
  return WalkPath(port, path, component);
}

// Returns a layer result; the handle goes into gCard.mHandle only on kCardDone, and a failed open
// leaves the old value there.
int32_t OpenCardFile(int32_t port, const char* path, int32_t mode) {
  char component[kPathRoom];
  int32_t refused = kCardDone;
  const char* last = PrepareFileOpen(port, path, component, &refused);
  if (!last) return refused;
  const Answer a = Call(sceMcOpen(port, 0, last, mode));
  if (a.mRefused) return kCardNotFound;
  switch (a.mResult) {
    case kMcResUpLimitHandle:
    case kMcResDeniedPermit:
    case kMcResFull:
      return kCardFull;
    case kMcResNoEntry:
      return kCardNotFound;
    case kMcResNoFormat:
      return kCardNotFormatted;
    default:
      // Negative codes not listed above count as no card; zero or more is the handle.
      if (a.mResult < 0) return kCardNoCard;
  }
  gCard.mHandle = a.mResult;
  return kCardDone;
}

// Opens the data file, creating it if needed, and leaves it at offset 0 ready for WriteCardFile. A
// failure after the open leaves the handle in gCard.mHandle, so the caller has to close the file
// on failure too.
int32_t CreateCardFile(int32_t port, const char* path, int32_t bytes) {
  char component[kPathRoom];
  int32_t refused = kCardDone;
  const char* last = PrepareFileOpen(port, path, component, &refused);
  if (!last) return refused;
  const Answer open = Call(sceMcOpen(port, 0, last, kCreateMode));
  if (open.mRefused || open.mResult < 0) return kCardCannotCreate;
  gCard.mHandle = open.mResult;
  // A file there already keeps its record until the new one is committed whole at the close.
  const Answer end = Call(sceMcSeek(gCard.mHandle, 0, kMcSeekEnd));
  if (end.mRefused || end.mResult < 0) return kCardFailed;
  // An end offset of 0 means the file is new or empty.
  if (end.mResult == 0) {
    // The bytes only make the file; the record is written over them from offset 0.
    alignas(kCardAlign) static const uint8_t kFill[32] = {};
    // Writes at most the fill's 32 bytes: a request for 20 writes 20, one for 4096 writes 32.
    const int32_t n = bytes < static_cast<int32_t>(sizeof kFill) ? bytes : static_cast<int32_t>(sizeof kFill);
    const Answer w = Call(sceMcWrite(gCard.mHandle, kFill, n));
    if (w.mRefused || w.mResult < 0) {
      if (w.mResult == kMcResFull) return kCardFull;
      if (w.mResult == kMcResNoFormat) return kCardNotFormatted;
      return kCardFailed;
    }
    const Answer flushed = Call(sceMcFlush(gCard.mHandle));
    if (flushed.mRefused || flushed.mResult != kMcResSucceed) return kCardFailed;
  }
  // The seek to the end moved the file position, and the record has to start at 0.
  const Answer start = Call(sceMcSeek(gCard.mHandle, 0, kMcSeekSet));
  return start.mRefused || start.mResult != 0 ? kCardFailed : kCardDone;
}

// Only starts the read. The buffer must stay allocated until Collected has returned.
void ReadCardFile(void* buffer, int32_t size) { sceMcRead(gCard.mHandle, buffer, size); }

// kCardDone means the request was made, not that it succeeded; Collected gives the write's own
// result, and the buffer must live until then.
int32_t WriteCardFile(const void* buffer, int32_t size) {
  if (gCard.mInfoFailed) return kCardNoCard;
  if (!gCard.mFormat) return kCardNotFormatted;
  sceMcWrite(gCard.mHandle, buffer, size);
  return kCardDone;
}

// Returns the library's code, not a layer result, so callers compare it with kMcResSucceed. The
// handle is forgotten even if the close fails.
int32_t CloseCardFile() {
  const Answer a = Call(sceMcClose(gCard.mHandle));
  gCard.mHandle = -1;
  return a.mResult;
}

// Takes the offset of the file's end as its size, then returns to the start so that the next read
// begins at 0.
int32_t GetCardFileSize(int32_t* size) {
  const Answer end = Call(sceMcSeek(gCard.mHandle, 0, kMcSeekEnd));
  Call(sceMcSeek(gCard.mHandle, 0, kMcSeekSet));
  *size = end.mResult;
  return end.mRefused || end.mResult < 0 ? kCardFailed : kCardDone;
}

int32_t MakeCardDirectory(int32_t port, const char* name) {
  const Answer a = Call(sceMcMkdir(port, 0, name));
  if (a.mRefused) return kCardFailed;
  // kMcResNoEntry passes as done as well; if the directory cannot be used after all, the file
  // writes that follow fail.
  if (a.mResult == kMcResSucceed || a.mResult == kMcResNoEntry) return kCardDone;
  return a.mResult == kMcResFull ? kCardFull : kCardFailed;
}

int32_t DeleteCardPath(int32_t port, const char* path) {
  // A deletion changes the free space, so the next RequestCardInfo has to fetch the details again.
  gCard.mRefresh = true;
  char component[kPathRoom];
  const char* last = WalkPath(port, path, component);
  if (!last) return kCardNotFound;
  const Answer a = Call(sceMcDelete(port, 0, last));
  // Nothing deleted (not there, or refused) counts as not found.
  return a.mRefused || a.mResult < 0 ? kCardNotFound : kCardDone;
}

// Returns 0 or -1, not a layer result.
int32_t FormatCard(int32_t port) {
  s32 issued;
  // An answer of 1 means try again; only 0 has started the format.
  while ((issued = sceMcFormat(port, 0)) == 1) {
  }
  if (issued != 0) return -1;
  int32_t status = kCardNone;
  GetCardStatus(port, &status);
  if (status != kCardReady) return -1;
  // The stored format and free space date from before the format, so they are read again, and a
  // failure here fails the whole operation.
  if (sceMcGetInfo(port, 0, &gCard.mType, &gCard.mFree, &gCard.mFormat) != 0) {
    DebugPrintf("Post Format sceMcGetInfo error ecountered\n");
    return -1;
  }
  const Answer a = Collect();
  if (a.mRefused || a.mResult != 0) {
    DebugPrintf("Post Format sceMcSync error ecountered\n");
    return -1;
  }
  return 0;
}

namespace {

// Writes one file of the save set whole; false when the open, the write or the commit at the
// close failed.
bool WriteSetFile(int32_t port, const char* path, const void* data, int32_t size) {
  const Answer open = Call(sceMcOpen(port, 0, path, kIconSysMode));
  if (open.mRefused || open.mResult < 0) return false;
  const Answer written = Call(sceMcWrite(open.mResult, data, size));
  // Closed before the write is judged, so a failed write does not leave the handle open.
  const Answer closed = Call(sceMcClose(open.mResult));
  return !written.mRefused && written.mResult == size && !closed.mRefused && closed.mResult == kMcResSucceed;
}

}  // namespace

// Writes icon.sys and the icon files into a directory that must already exist; the data file is
// left to CreateCardFile. Stops at the first failure and leaves the files written so far on the
// card.
int32_t WriteMemCardSave(int32_t port, const char* directory, int32_t count, const char* const* names) {
  // The paths below are relative to the root.
  Call(sceMcChdir(port, 0, "/", nullptr));
  char path[kPathRoom];
  void* block = FEAlloc(kSaveIconSysSize + kCardAlign);
  if (!block) return kCardFailed;
  auto* icon = static_cast<SaveIconSys*>(Aligned(block));
  FillSaveIconSys(icon, count, names);
  std::snprintf(path, sizeof path, "%s/icon.sys", directory);
  const bool iconSys = WriteSetFile(port, path, icon, static_cast<int32_t>(kSaveIconSysSize));
  // Freed before the result is tested, so both outcomes release the block.
  FEFree(block);
  if (!iconSys) {
    DebugPrintf("Unable to write MemCardFile = %s\n", path);
    return kCardFailed;
  }
  // Runs over all kIconCount slots even if count is smaller; the extra slots take the first name.
  for (int32_t i = 0; i < kIconCount; ++i) {
    const int32_t size = gIconSizes[i];
    void* copy = FEAlloc(static_cast<size_t>(size) + kCardAlign);
    if (!copy) return kCardFailed;
    void* data = Aligned(copy);
    if (size > 0 && gIcons[i].mpData) std::memcpy(data, gIcons[i].mpData, static_cast<size_t>(size));
    const char* listed = i < count && names[i] ? names[i] : names[0];
    std::snprintf(path, sizeof path, "%s/%s", directory, IconName(i, count, names));
    const bool written = WriteSetFile(port, path, data, size);
    FEFree(copy);
    if (!written) {
      DebugPrintf("Unable to write MemCardFile = %s, from loaded file = %s\n", path, listed);
      return kCardFailed;
    }
  }
  return kCardDone;
}

// Tests only that each file of the set can be opened and closed, not what it contains. The first
// one that cannot causes the whole set to be deleted, and kCardNotFound is returned.
int32_t CheckMemCardSave(int32_t port, const char* directory, int32_t count, const char* const* names) {
  Call(sceMcChdir(port, 0, "/", nullptr));
  // Slot 0 is icon.sys, slots 1 to 3 are the icons and slot 4 is the data file.
  char paths[kIconCount + 2][kPathRoom];
  std::snprintf(paths[0], kPathRoom, "%s/icon.sys", directory);
  for (int32_t i = 0; i < kIconCount; ++i)
    std::snprintf(paths[1 + i], kPathRoom, "%s/%s", directory, IconName(i, count, names));
  std::snprintf(paths[kIconCount + 1], kPathRoom, "%s/%s", directory, directory);
  for (const char* path : paths) {
    const Answer open = Call(sceMcOpen(port, 0, path, kCardOpenRead));
    bool missing = open.mRefused || open.mResult < 0;
    if (!missing) {
      const Answer close = Call(sceMcClose(open.mResult));
      missing = close.mRefused || close.mResult < 0;
    }
    if (!missing) continue;
    DebugPrintf("Unable to read MemCardFile = %s\n", path);
    // An incomplete set is removed: the icons, "icon.sys", the data file, the directory.
    for (int32_t i = 1; i <= kIconCount; ++i) DeleteCardPath(port, paths[i]);
    DeleteCardPath(port, paths[0]);
    DeleteCardPath(port, paths[kIconCount + 1]);
    // Last, because the library deletes a directory only once it is empty.
    DeleteCardPath(port, directory);
    Answer info;
    // The deletions may have freed space, and callers compare mFree with the threshold next.
    RereadInfo(port, &info);
    if (info.mResult < 0) gCard.mCleanupInfo = true;
    return kCardNotFound;
  }
  RereadInfo(port);
  return kCardDone;
}

// The record lies inside *block, and the caller frees *block, not the returned pointer. On failure
// both are null, though *size is already set.
void* BuildSaveRecord(int32_t* size, void** block) {
  const uint32_t bytes = SaveDataFileSize(gCard.mRegion);
  *block = FEAlloc(bytes + kCardAlign);
  *size = static_cast<int32_t>(bytes);
  if (!*block) return nullptr;
  auto* record = static_cast<SaveRecord*>(Aligned(*block));
  // Without a data log the record is filled with a null pointer for this part.
  const uint8_t* zeth = gpDataLog ? static_cast<const uint8_t*>(gpDataLog->Get("ZethSaveGame")) : nullptr;
  FillSaveRecord(record, GetFEVariableTable(), zeth, FEVariableImage());
  return record;
}

// Returns 1 when the record was taken over and 0 when it was refused. The record and the live
// table are checked before anything is copied, so a refusal leaves the game's state untouched.
int32_t ParseSaveRecord(const void* record, int32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  // A negative size becomes 0 rather than a huge unsigned number.
  const SaveRecordCheck check = CheckSaveRecord(bytes, size > 0 ? static_cast<size_t>(size) : 0);
  if (check != SaveRecordCheck::kAccepted) {
    DebugPrintf("Save record refused: %s\n", SaveRecordCheckText(check));
    return 0;
  }
  int32_t* live = GetFEVariableTable();
  if (!live) {
    DebugPrintf("Save record refused: no variable table\n");
    return 0;
  }
  // Read before the copy below overwrites it, for the comparison further down.
  const int32_t language = GetFEVariable(kFEVarLanguage);
  std::memcpy(live, bytes + offsetof(SaveRecord, mVariables), sizeof(int32_t) * kFEVariableCount);
  if (gpDataLog)
    if (auto* zeth = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame")))
      std::memcpy(zeth, bytes + offsetof(SaveRecord, mZethSaveGame), kZethSaveGameSize);
  // Runs after the copy, so the hook receives the offsets from the save.
  if (gDisplayOffsetHook) gDisplayOffsetHook(GetFEVariable(kFEVarDisplayOffsetX), GetFEVariable(kFEVarDisplayOffsetY));
  if (GetFEVariable(kFEVarLanguage) != language) gFELanguageChanged = 1;
  for (const VariableReset& r : kLoadResets) SetFEVariable(r.mIndex, r.mValue);
  return 1;
}

// Posts 0 for no card, 1 for unformatted, 4 for no complete save and 5 when there is too little
// space for one as well. With a save present it posts 2 on the startup screen, 3 on the options
// screen and 6 elsewhere.
void CardOpStartupCheck(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  const int32_t status = Status();
  if (status == kCardNone) return PostCardOutcome(0);
  if (status == kCardUnformatted) return PostCardOutcome(1);
  // Cleared first, so that only a failure during this check keeps outcome 5 from being posted on
  // an old free-space figure.
  gCard.mCleanupInfo = false;
  if (CheckSave() != kCardDone) return PostCardOutcome(BelowThreshold() && !gCard.mCleanupInfo ? 5 : 4);
  PostCardOutcome(AtStartupScreen() ? 2 : (AtOptionsScreen() ? 3 : 6));
}

void CardOpWaitForCard(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  // Skips as many calls as the countdown holds: from 2 it goes to 1 and 0, and the third call
  // polls. A fresh layer starts at 0 and polls at once.
  if (--gCard.mCountdown >= 0) return;
  gCard.mCountdown = kCardWaitPollCalls;
  // An unformatted card also ends the wait.
  if (Status() != kCardNone) PostCardOutcome(7);
}

// Polls on each call and posts only once no card answers; a changed card does not count as
// removed.
void CardOpWatchRemoval(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  if (Status() == kCardNone) PostCardOutcome(7);
}

void CardOpFormat(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  const int32_t status = Status();
  // A card reported as changed is not formatted; the operation fails instead.
  if (status != kCardReady && status != kCardUnformatted) return PostCardOutcome(1);
  PostCardOutcome(FormatCard(kCardPort) == 0 ? 0 : 1);
}

// Posts 0 for no card, 1 for unformatted, 3 when a complete save exists, 2 when there is none but
// enough space, and 4 when the space is short.
void CardOpCheckBeforeSave(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  const int32_t status = Status();
  if (status == kCardNone) return PostCardOutcome(0);
  if (status == kCardUnformatted) return PostCardOutcome(1);
  if (CheckSave() != kCardDone) return PostCardOutcome(BelowThreshold() ? 4 : 2);
  PostCardOutcome(3);
}

// Posts 2 when saved, 0 when the card is full and 1 for other failures. The record is built before
// the card is touched, so a failed allocation leaves the card as it was.
void CardOpSaveNew(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  int32_t size = 0;
  void* block = nullptr;
  void* record = BuildSaveRecord(&size, &block);
  if (!record) return PostCardOutcome(1);
  const int32_t made = MakeCardDirectory(kCardPort, SaveDirectory());
  if (made != kCardDone) {
    PostCardOutcome(made == kCardFull ? 0 : 1);
  } else if (WriteMemCardSave(kCardPort, SaveDirectory(), kIconCount, kFESaveIcons) != kCardDone) {
    PostCardOutcome(1);
  } else {
    const int32_t created =
        CreateCardFile(kCardPort, SaveDataPath(), static_cast<int32_t>(SaveCreateBytes(gCard.mRegion)));
    if (created == kCardFull) {
      PostCardOutcome(0);
    } else if (created != kCardDone) {
      PostCardOutcome(1);
    } else {
      WriteCardFile(record, size);
      // The write is still outstanding and must be collected before the close issues another
      // request.
      const bool written = Collected() == kCardReady;
      // The record reaches the card at the close: only a committed record is saved.
      const bool committed = CloseCardFile() == kMcResSucceed;
      PostCardOutcome(written && committed ? 2 : 1);
    }
    // CreateCardFile can fail with the file already open; the successful path has closed it above.
    if (created != kCardDone) CloseCardFile();
  }
  FEFree(block);
}

// Overwrites an existing save without asking. Posts 3 when saved, 0 for no card, 1 for a changed
// card or no complete save, 2 for unformatted, 4 when the open reports a full card and 5 for other
// failures.
void CardOpAutosave(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  const int32_t status = Status();
  if (status == kCardNone) return PostCardOutcome(0);
  if (status == kCardUnformatted) return PostCardOutcome(2);
  // The new card may hold a different save, so it is not written to.
  if (status == kCardChanged) return PostCardOutcome(1);
  if (CheckSave() != kCardDone) return PostCardOutcome(1);
  int32_t size = 0;
  void* block = nullptr;
  void* record = BuildSaveRecord(&size, &block);
  if (!record) return PostCardOutcome(5);
  const int32_t opened = OpenCardFile(kCardPort, SaveDataPath(), kCardOpenWrite);
  if (opened == kCardDone) {
    WriteCardFile(record, size);
    const bool written = Collected() == kCardReady;
    const bool committed = CloseCardFile() == kMcResSucceed;
    PostCardOutcome(written && committed ? 3 : 5);
  } else {
    PostCardOutcome(opened == kCardFull ? 4 : 5);
    CloseCardFile();
  }
  FEFree(block);
}

// Posts 2 when loaded, 1 when the record was refused and 0 when it could not be read. It does not
// poll the card itself but relies on the state left by the last info request.
void CardOpLoad(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  int32_t size = 0;
  if (OpenCardFile(kCardPort, SaveDataPath(), kCardOpenRead) != kCardDone || GetCardFileSize(&size) != kCardDone) {
    PostCardOutcome(0);
  } else if (void* block = FEAlloc(static_cast<size_t>(size) + kCardAlign)) {
    void* data = Aligned(block);
    ReadCardFile(data, size);
    if (Collected() != kCardReady)
      PostCardOutcome(0);
    else
      PostCardOutcome(ParseSaveRecord(data, size) ? 2 : 1);
    FEFree(block);
  } else {
    PostCardOutcome(0);
  }
  CloseCardFile();
}

// The contents go before the directory, and a missing file does not stop the rest.
void CardOpDeleteSave(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  int32_t sum = DeleteCardPath(kCardPort, SaveDataPath());
  char path[kPathRoom];
  for (int32_t i = 0; i < kIconCount; ++i) {
    std::snprintf(path, sizeof path, "%s/%s", SaveDirectory(), IconName(i, kIconCount, kFESaveIcons));
    sum += DeleteCardPath(kCardPort, path);
  }
  std::snprintf(path, sizeof path, "%s/icon.sys", SaveDirectory());
  sum += DeleteCardPath(kCardPort, path);
  sum += DeleteCardPath(kCardPort, SaveDirectory());
  // Six paths were tried: the data file, three icons, icon.sys and the directory. Only if all were
  // missing is the sum six times kCardNotFound, giving 0; a single deletion changes it and gives
  // 1.
  PostCardOutcome(sum == 6 * kCardNotFound ? 0 : 1);
}

// Changes the live variable only; nothing is written to the card.
void CardOpDisableAutosave(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  SetFEVariable(kFEVarAutosave, 0);
  DebugPrintf("AUTOSAVE : DISABLED\n");
  PostCardOutcome(0);
}

void CardOpEnableAutosave(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  SetFEVariable(kFEVarAutosave, 1);
  DebugPrintf("AUTOSAVE : ENABLED\n");
  PostCardOutcome(0);
}

// Posts at once without touching the card.
void CardOpAcknowledge(int32_t phase) {
  if (phase != kCardPhaseRun) return;
  PostCardOutcome(0);
}
