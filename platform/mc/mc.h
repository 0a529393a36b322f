// The memory-card library: card information, format, directories, open, read, write, seek,
// flush, close and delete, each issued as a request whose completion sceMcSync reports.
//
// Each card slot is a host folder under the card root (the --memcard folder): "<root>/port<p>".
// The folder is the card's root directory; a folder that is missing is a slot without a card.
// Beside it, "<root>/port<p>.card" may describe the card (one line: "QZMC <id> <clusters> <type>
// <formatted>"); without it the card is the console's own type (2), 8000 clusters of 1 KB,
// formatted, with id 1. A different id is a different card.
// While a file "<root>/port<p>.out" exists the card is out of its slot (its folder is kept).
//
// Requests do their work when issued; only one is outstanding at a time, and a call made while
// one is outstanding is refused. Files are held in host memory while open and reach the host
// folder on flush and close: the whole file goes to a temporary file, which is synced and renamed
// over the old one, and the folder is synced, so a process ended at any point leaves either the
// old file or the new one. A flush or close that could not do so answers kMcResNoEntry.
// Names on the card are plain: 1-31 printable characters without "/", "\", "*", "?" or a
// leading "."; only a change of directory takes "..", and never above the card's root, so no path
// leaves the card's folder. Inside the card's folder no link is followed: a link, a device or a
// pipe is an entry that cannot be opened, and counts as one cluster. A file larger than the card
// is refused unread.
#pragma once

#include "platform/ee/types.h"

// Open modes.
constexpr s32 kMcRead = 0x1, kMcWrite = 0x2, kMcReadWrite = 0x3, kMcCreate = 0x200, kMcTruncate = 0x400;
// Seek origins.
constexpr s32 kMcSeekSet = 0, kMcSeekCur = 1, kMcSeekEnd = 2;
// sceMcSync modes and answers.
constexpr s32 SCE_MC_SYNC_BLOCK = 0, SCE_MC_SYNC_NOWAIT = 1;
constexpr s32 SCE_MC_EXEC_IDLE = -1, SCE_MC_EXEC_RUN = 0, SCE_MC_EXEC_FINISH = 1;
// The card type of the console's own card.
constexpr s32 SCE_MC_TYPE_CONSOLE = 2;
// Room a caller gives sceMcChdir for the current directory it writes back.
constexpr int kMcPwdRoom = 1024;

// The request kinds sceMcSync reports.
enum McFunction : s32 {
  kMcFuncGetInfo = 0x01,
  kMcFuncOpen = 0x02,
  kMcFuncClose = 0x03,
  kMcFuncSeek = 0x04,
  kMcFuncRead = 0x05,
  kMcFuncWrite = 0x06,
  kMcFuncFlush = 0x0A,
  kMcFuncMkdir = 0x0B,
  kMcFuncChdir = 0x0C,
  kMcFuncFormat = 0x10,
  kMcFuncDelete = 0x0F,
};

// Completion results.
enum McResult : s32 {
  kMcResSucceed = 0,
  kMcResChangedCard = -1,    // info: another card than at the last request
  kMcResNoFormat = -2,       // the card is not formatted
  kMcResFull = -3,           // no room for a new entry
  kMcResNoEntry = -4,        // no such file or directory; on a write: no room for the data
  kMcResDeniedPermit = -5,   // the file is not open for this, or the name is not allowed
  kMcResNotEmpty = -6,       // a directory with entries cannot be deleted
  kMcResUpLimitHandle = -7,  // every handle is in use, or the file is open already
  kMcResNoCard = -10,        // no card in the slot
};

// 0 when the card server module (MCSERV) is loaded, negative otherwise, as the console library
// fails without its server.
s32 sceMcInit();
// Each call answers 0 when its request was issued and non-zero when it was refused (the library
// not started, a request outstanding, a bad port or handle).
s32 sceMcGetInfo(s32 port, s32 slot, s32* type, s32* free, s32* format);
s32 sceMcOpen(s32 port, s32 slot, const char* name, s32 mode);
s32 sceMcClose(s32 fd);
s32 sceMcSeek(s32 fd, s32 offset, s32 origin);
s32 sceMcRead(s32 fd, void* buffer, s32 size);
s32 sceMcWrite(s32 fd, const void* buffer, s32 size);
s32 sceMcFlush(s32 fd);
s32 sceMcMkdir(s32 port, s32 slot, const char* name);
s32 sceMcChdir(s32 port, s32 slot, const char* name, char* pwd);
s32 sceMcDelete(s32 port, s32 slot, const char* name);
s32 sceMcFormat(s32 port, s32 slot);
// SCE_MC_EXEC_FINISH with the request kind and its result, SCE_MC_EXEC_IDLE when none is
// outstanding. The results: info 0 or a McResult; open the handle (0 or more) or a McResult;
// read and write the bytes moved; seek the new position; the others 0 or a McResult.
s32 sceMcSync(s32 mode, s32* cmd, s32* result);

namespace mc {

constexpr int kPorts = 2;
constexpr int kMaxOpenFiles = 8;
constexpr int kMaxNameLength = 31;
constexpr s32 kClusterBytes = 1024;
constexpr s32 kDefaultClusters = 8000;

// The module start and unload (the I/O processor's module loader calls them).
void StartCardServer();
void StopCardServer();
bool LibraryStarted();
// Back to the state before the module start; open files are dropped unwritten.
void ResetForTest();

// The folder holding the card slots; without one set, the --memcard option's folder. An empty
// root means no card in any slot.
void SetCardRoot(const char* folder);
// The host folder of a port's card ("" without a root).
bool CardFolder(s32 port, char* out, int room);

// The steps of writing a file to the host folder. A test hook is called before each; answering
// false fails that step as a full disk would (tests also end the process from it).
enum class CommitStep { kCreate, kWrite, kFileSync, kRename, kFolderSync };
using CommitHook = bool (*)(CommitStep step);
void SetCommitHookForTest(CommitHook hook);

}  // namespace mc
