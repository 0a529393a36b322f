// The frontend's memory-card layer: a synchronous file layer over the memory-card library (every
// request issued and waited for at once, port 0, slot 0), the save set (a directory per region
// with "icon.sys", three icon files and the data file holding the save record), and the card
// operations the memory-card wait dialog runs, each posting an outcome number to the dialog.
//
// Render side of the frontend only.
#pragma once

#include <cstdint>

// Card status as the layer sees it.
enum FECardStatus : int32_t {
  kCardReady = 0,
  kCardNone = 1,         // none inserted, another kind of card, or the info request failed
  kCardNoFileSpace = 2,  // a read or write found no room
  kCardChanged = 3,      // a different card since the last request
  kCardUnformatted = 4,
  kCardRefused = 5,  // a read or write was refused
};

// Results of the file operations.
enum FECardResult : int32_t {
  kCardDone = 0,
  kCardNoCard = 1,
  kCardFailed = 3,
  kCardNotFormatted = 4,
  kCardNotFound = 5,
  kCardCannotCreate = 6,
  kCardFull = 7,
};

constexpr int32_t kCardPort = 0;
constexpr int32_t kCardPhaseRun = 2;  // the phase in which a card operation acts
constexpr int32_t kCardOpenRead = 1, kCardOpenWrite = 2;
constexpr int32_t kCardWaitPollCalls = 50;

// FE variables the save layer and the dialog read and reset.
constexpr int32_t kFEVarAutosave = 455;
constexpr int32_t kFEVarDisplayOffsetX = 1285, kFEVarDisplayOffsetY = 1286;

// The outcome the last card operation posted and the flag saying it has not been acted on yet;
// the wait dialog reads and clears them.
extern int32_t gFECardPendingResult;
extern int32_t gFECardOutcomePosted;
void PostCardOutcome(int32_t outcome);

// Raised when a loaded save changed FE variable 0 (the language).
extern int32_t gFELanguageChanged;
// Receives FE variables 1285 and 1286 from a loaded save (the display's position offsets).
using FEDisplayOffsetHook = void (*)(int32_t x, int32_t y);
void SetFEDisplayOffsetHook(FEDisplayOffsetHook hook);

// Region (0-3; anything else is 0): the directory, the data file's size and the room a save needs.
void SetMemoryCardRegion(int32_t region);
int32_t MemoryCardRegion();
const char* SaveDirectory();
// "<directory>/<directory>" of the current region.
const char* SaveDataPath();

// The icon files, loaded once when the frontend starts; 1 when all loaded.
int32_t LoadSaveIcons(int32_t count, const char* const* names);
void ReleaseSaveIcons(int32_t count);

// The file layer.
bool RequestCardInfo(int32_t port);  // the info-failed flag
void GetCardStatus(int32_t port, int32_t* status);
int32_t OpenCardFile(int32_t port, const char* path, int32_t mode);
int32_t CreateCardFile(int32_t port, const char* path, int32_t bytes);
void ReadCardFile(void* buffer, int32_t size);
int32_t WriteCardFile(const void* buffer, int32_t size);
int32_t CloseCardFile();
int32_t GetCardFileSize(int32_t* size);
int32_t MakeCardDirectory(int32_t port, const char* name);
int32_t DeleteCardPath(int32_t port, const char* path);
int32_t FormatCard(int32_t port);
int32_t WriteMemCardSave(int32_t port, const char* directory, int32_t count, const char* const* names);
int32_t CheckMemCardSave(int32_t port, const char* directory, int32_t count, const char* const* names);

// The save record: built from the live tables into an FEAlloc block (the record at its 128-byte
// aligned start; null when the heap cannot serve it), and parsed back into them.
void* BuildSaveRecord(int32_t* size, void** block);
int32_t ParseSaveRecord(const void* record, int32_t size);

// The card operations (each acts only in phase kCardPhaseRun).
void CardOpStartupCheck(int32_t phase);
void CardOpWaitForCard(int32_t phase);
void CardOpWatchRemoval(int32_t phase);
void CardOpFormat(int32_t phase);
void CardOpCheckBeforeSave(int32_t phase);
void CardOpSaveNew(int32_t phase);
void CardOpAutosave(int32_t phase);
void CardOpLoad(int32_t phase);
void CardOpDeleteSave(int32_t phase);
void CardOpDisableAutosave(int32_t phase);
void CardOpEnableAutosave(int32_t phase);
void CardOpAcknowledge(int32_t phase);

// Back to the start-up state (type 2, free 0, format unknown, refresh due, nothing open).
void ResetMemoryCardLayer();
struct FECardInfo {
  int32_t mType, mFree, mFormat;
};
FECardInfo LastCardInfo();
