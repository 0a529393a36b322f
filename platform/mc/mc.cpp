/*
 * Answers the sceMc* calls from host folders, one per port, with a one-line text file beside each
 * folder describing the card. A request checks its arguments, does its work at once and leaves the
 * outcome with Complete; until sceMcSync collects it, further requests are refused with -1. An
 * open file lives whole in gFiles: reads, writes and seeks work on that copy, and Flush sends it
 * to the host through CommitFile on sceMcFlush or sceMcClose. StartCardServer has to come before
 * sceMcInit, and sceMcInit before the requests.
 */
#include "platform/mc/mc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ee/host_memory.h"
#include "platform/host/host.h"

namespace mc {
namespace {

using ee::HostString;
using Bytes = ee::HostVector<u8>;

constexpr s32 kDirectoryClusters = 2;  // a directory's own entry table
// Returned when a call is not issued at all; a result already pending stays as it was.
constexpr s32 kRefused = -1;
// Bounds the memory one open file can take and keeps positions within s32.
constexpr s32 kMaxFileBytes = kDefaultClusters * kClusterBytes * 4;
// Starts with a dot, which ValidName refuses, so no name passed to a request can reach it.
constexpr const char* kTempName = ".qzmc-write";

// The defaults are a formatted card with id 1, so a port folder without a readable description
// file still works as a card.
struct CardDescription {
  bool mPresent = false;
  u32 mId = 1;
  s32 mClusters = kDefaultClusters;
  s32 mType = SCE_MC_TYPE_CONSOLE;
  s32 mFormatted = 1;
};

// mData is the whole file and mOnDiskClusters what its host copy takes, which DoWrite measures
// growth against. mDirty means Flush has to write the data out.
struct OpenFile {
  bool mUsed = false;
  s32 mPort = 0;
  s32 mMode = 0;
  HostString mCardPath;  // "/A/B"
  Bytes mData;
  s32 mOnDiskClusters = 0;
  s32 mPosition = 0;
  bool mDirty = false;
};

// mSeen and mLastId let sceMcGetInfo tell a swapped or reinserted card from the one it last
// reported.
struct PortState {
  HostString mDirectory = "/";  // the current directory on the card
  bool mSeen = false;           // a card answered an info request before
  u32 mLastId = 0;
};

bool gServer = false;
bool gStarted = false;
bool gRootSet = false;
HostString gRoot;
PortState gPorts[kPorts];
OpenFile gFiles[kMaxOpenFiles];
// Set by Complete and cleared by sceMcSync, so one request at a time can be outstanding.
bool gBusy = false;
s32 gPendingCmd = 0, gPendingResult = 0;
CommitHook gCommitHook = nullptr;

// Asks the test hook before each stage of CommitFile. A hook that returns false makes that stage
// fail as a full disk would; with no hook every stage goes ahead.
bool Step(CommitStep step) {
  if (gCommitHook && !gCommitHook(step)) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

const HostString& Root() { return gRootSet ? gRoot : HostOptions().memcard; }

// The port becomes one character, so it must be 0 to 9; the public calls check it first. With no
// root the path is empty, which OpenPortFolder reports as a failure.
HostString PortFolder(s32 port) {
  if (Root().empty()) return HostString();
  return Root() + "/port" + static_cast<char>('0' + port);
}

// A descriptor closed when it goes out of scope.
struct Fd {
  int mFd = -1;
  explicit Fd(int fd = -1) : mFd(fd) {}
  // Not copyable, as two owners would close the same number twice, the second time perhaps a
  // descriptor opened since.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (mFd >= 0) ::close(mFd);
  }
  bool Ok() const { return mFd >= 0; }
};

enum class Kind { kNone, kFile, kFolder, kOther };

// What an entry of a folder is, the entry itself and never what a link names.
Kind KindAt(int folder, const char* name, s64* size = nullptr) {
  struct stat st;
  // Any failure counts as absent, a denied permission as much as a missing name.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kNone;
  if (size) *size = st.st_size;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  return Kind::kOther;
}

// O_NOFOLLOW makes a link fail to open, so a walk cannot leave the card's folder through one. The
// caller owns the descriptor.
int OpenSubfolder(int folder, const char* name) {
  return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The port's folder is the one the user named (it may be a link); below it nothing is followed.
int OpenPortFolder(s32 port) {
  const HostString folder = PortFolder(port);
  if (folder.empty()) return -1;
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A file "<root>/port<p>.out" beside the folder holds the card out of its slot: the slot reads as
// empty while it is there, and the card is back, as it was, once it is removed.
bool CardOut(s32 port) {
  struct stat st;
  return ::lstat((PortFolder(port) + ".out").c_str(), &st) == 0;
}

bool CardPresent(s32 port) { return !CardOut(port) && Fd(OpenPortFolder(port)).Ok(); }

// The folder of a card path ("/" or "/A/B"), walked one directory at a time.
int OpenCardFolder(s32 port, const HostString& cardPath) {
  int fd = OpenPortFolder(port);
  // Skips the leading slash. For "/" the loop never runs and the port folder itself is returned.
  // For "/A/B" it opens A, closes the port folder, opens B and closes A; a failed step leaves -1
  // and ends the loop.
  size_t at = 1;
  while (fd >= 0 && at < cardPath.size()) {
    size_t end = cardPath.find('/', at);
    if (end == HostString::npos) end = cardPath.size();
    const HostString name = cardPath.substr(at, end - at);
    const int next = OpenSubfolder(fd, name.c_str());
    ::close(fd);
    fd = next;
    at = end + 1;
  }
  return fd;
}

// Expects a leading slash: "/A/B" gives "/A", and "/A" gives "/", since a cut at 0 would leave an
// empty string.
HostString ParentOf(const HostString& cardPath) {
  const size_t cut = cardPath.rfind('/');
  return cut == 0 ? HostString("/") : cardPath.substr(0, cut);
}
HostString LeafOf(const HostString& cardPath) { return cardPath.substr(cardPath.rfind('/') + 1); }

CardDescription Describe(s32 port) {
  CardDescription d;
  if (!CardPresent(port)) return d;
  d.mPresent = true;
  const HostString path = PortFolder(port) + ".card";
  // O_NONBLOCK keeps the open from hanging on a named pipe; the S_ISREG test then turns it away.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd.Ok() || ::fstat(fd.mFd, &st) != 0 || !S_ISREG(st.st_mode)) return d;
  char line[128] = {};
  const ssize_t n = ::read(fd.mFd, line, sizeof line - 1);
  if (n <= 0) return d;
  unsigned id = 1;
  int clusters = kDefaultClusters, type = SCE_MC_TYPE_CONSOLE, formatted = 1;
  // All four fields must parse and the size must not be negative. Otherwise the defaults stand
  // together and no half-read description is used.
  if (std::sscanf(line, "QZMC %u %d %d %d", &id, &clusters, &type, &formatted) == 4 && clusters >= 0) {
    d.mId = id;
    d.mClusters = clusters;
    d.mType = type;
    d.mFormatted = formatted ? 1 : 0;
  }
  return d;
}

// The line is written beside the old description, synced and renamed over it, so a reader finds
// the old one or the new one whole.
bool WriteDescription(s32 port, const CardDescription& d) {
  const HostString path = PortFolder(port) + ".card";
  const HostString temp = path + ".tmp";
  ::unlink(temp.c_str());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.Ok()) return false;
  char line[96];
  const int n = std::snprintf(line, sizeof line, "QZMC %u %d %d %d\n", d.mId, d.mClusters, d.mType, d.mFormatted);
  const bool ok = ::write(fd.mFd, line, static_cast<size_t>(n)) == n && ::fsync(fd.mFd) == 0;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Rounds up: 1 byte takes one cluster, kClusterBytes bytes still one, and a byte more takes two.
// Zero bytes give 0.
s32 ClustersOf(s64 bytes) { return static_cast<s32>((bytes + kClusterBytes - 1) / kClusterBytes); }
// A file takes at least one cluster, even when empty.
s32 FileClusters(s64 bytes) { return ClustersOf(bytes) > 0 ? ClustersOf(bytes) : 1; }

// Calls visit(name, kind, size) for every entry of a folder but "." and "..".
template <typename Visit>
void ForEachEntry(int folder, Visit visit) {
  // closedir closes the descriptor it works on, so the walk uses a copy and the caller keeps its
  // own. The copy shares the read position, so folder must be freshly opened: a second walk on it
  // would start at the end.
  const int copy = ::dup(folder);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    s64 size = 0;
    const Kind kind = KindAt(folder, e->d_name, &size);
    if (kind != Kind::kNone) visit(e->d_name, kind, size);
  }
  ::closedir(dir);
}

// Clusters the entries under a folder take (the folder itself not counted). Every entry counts,
// whatever its name: one that is neither a file nor a folder takes one cluster.
s32 UsedClusters(int folder) {
  s32 used = 0;
  ForEachEntry(folder, [&](const char* name, Kind kind, s64 size) {
    if (kind == Kind::kFolder) {
      Fd sub(OpenSubfolder(folder, name));
      // A folder holding one empty file costs 2 + 1 = 3 clusters. One that cannot be opened still
      // counts its own 2.
      used += kDirectoryClusters + (sub.Ok() ? UsedClusters(sub.mFd) : 0);
    } else {
      used += kind == Kind::kFile ? FileClusters(size) : 1;
    }
  });
  return used;
}

s32 FreeClusters(s32 port, const CardDescription& d) {
  if (!d.mPresent || !d.mFormatted) return 0;
  Fd folder(OpenPortFolder(port));
  if (!folder.Ok()) return 0;
  const s32 free = d.mClusters - UsedClusters(folder.mFd);
  // The host folder can hold more than the description allows; that reads as a full card, not as a
  // negative number.
  return free > 0 ? free : 0;
}

// The leading-dot rule shuts out ".", ".." and the temporary file. Otherwise printable ASCII
// passes, except both slashes, * and ?.
bool ValidName(const char* n, size_t length) {
  if (length == 0 || length > static_cast<size_t>(kMaxNameLength) || n[0] == '.') return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(n[i]);
    if (c < 0x20 || c > 0x7E || c == '/' || c == '\\' || c == '*' || c == '?') return false;
  }
  return true;
}

// The card path ("/A/B") of a name taken from the port's current directory; false for a name
// that is not allowed. With allowParent, ".." steps up (never above the root).
bool ResolveCardPath(s32 port, const char* name, bool allowParent, HostString& out) {
  if (!name) return false;
  // A leading slash starts at the root, any other name at the current directory. From "/A" the
  // name "B/C" gives "/A/B/C", and with allowParent "../B" gives "/B".
  HostString path = name[0] == '/' ? HostString("/") : gPorts[port].mDirectory;
  const char* p = name;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '/');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (allowParent && length == 2 && p[0] == '.' && p[1] == '.') {
      const size_t cut = path.rfind('/');
      // "/A/B" is cut to "/A". A cut at 0 keeps the slash, so ".." from "/A" and from "/" both end
      // at "/".
      path.resize(cut == 0 ? 1 : cut);
    } else {
      if (!ValidName(p, length)) return false;
      if (path.size() > 1) path += '/';
      path.append(p, length);
    }
    p += length;
  }
  out = path;
  return true;
}

// Writes a file whole: a temporary file written and synced, renamed over the old one, the folder
// synced. The old file stays as it was until the rename.
bool CommitFile(s32 port, const HostString& cardPath, const Bytes& data) {
  Fd folder(OpenCardFolder(port, ParentOf(cardPath)));
  if (!folder.Ok()) return false;
  const HostString leaf = LeafOf(cardPath);
  if (KindAt(folder.mFd, leaf.c_str()) == Kind::kFolder) return false;
  // A temporary file left by an ended process goes first; a link of that name is removed, never
  // followed.
  ::unlinkat(folder.mFd, kTempName, 0);
  if (!Step(CommitStep::kCreate)) return false;
  // O_EXCL fails if the name exists after all, so the data never goes into something already
  // there.
  Fd file(::openat(folder.mFd, kTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.Ok()) return false;
  bool ok = Step(CommitStep::kWrite);
  size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(file.mFd, data.data() + done, data.size() - done);
    // A write interrupted before its first byte is tried again; a short one is continued from
    // done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The sync has to come before the rename, or a power loss could leave the card's file name on
  // data that never reached the disk.
  ok = ok && done == data.size() && Step(CommitStep::kFileSync) && ::fsync(file.mFd) == 0;
  const int closed = ::close(file.mFd);
  // Closed by hand so that its result can be checked; -1 keeps the destructor from closing the
  // number again.
  file.mFd = -1;
  ok = ok && closed == 0 && Step(CommitStep::kRename) &&
       ::renameat(folder.mFd, kTempName, folder.mFd, leaf.c_str()) == 0;
  if (!ok) {
    ::unlinkat(folder.mFd, kTempName, 0);
    return false;
  }
  // A failure here comes after the rename: the result is false although the new contents already
  // carry the name.
  return Step(CommitStep::kFolderSync) && ::fsync(folder.mFd) == 0;
}

// Reads a card file whole; false for a link, a file that is not plain, or one larger than limit.
bool LoadFile(s32 port, const HostString& cardPath, s64 limit, Bytes& data) {
  data.clear();
  Fd folder(OpenCardFolder(port, ParentOf(cardPath)));
  if (!folder.Ok()) return false;
  Fd fd(::openat(folder.mFd, LeafOf(cardPath).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  // The limit is tested before the buffer is sized, so an oversized host file is refused without
  // taking memory for it.
  if (!fd.Ok() || ::fstat(fd.mFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) return false;
  data.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd.mFd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != data.size()) {
    data.clear();
    return false;
  }
  return true;
}

// Empties a folder of the card: folders are walked without following links, and a link is
// removed itself, so nothing outside the card is touched.
void RemoveTree(int folder) {
  // Goes depth first, since AT_REMOVEDIR removes a folder only once it is empty.
  ForEachEntry(folder, [&](const char* name, Kind kind, s64) {
    if (kind == Kind::kFolder) {
      Fd sub(OpenSubfolder(folder, name));
      if (sub.Ok()) RemoveTree(sub.mFd);
      ::unlinkat(folder, name, AT_REMOVEDIR);
    } else {
      ::unlinkat(folder, name, 0);
    }
  });
}

// Does not flush: a caller that wants unsaved changes kept has to call Flush before this.
void DropFile(OpenFile& f) {
  f.mUsed = false;
  f.mData.clear();
  f.mData.shrink_to_fit();
  f.mCardPath.clear();
  f.mDirty = false;
}

bool CanIssue() { return gStarted && !gBusy; }
bool ValidPort(s32 port, s32 slot) { return port >= 0 && port < kPorts && slot == 0; }
OpenFile* FileOf(s32 fd) {
  if (fd < 0 || fd >= kMaxOpenFiles || !gFiles[fd].mUsed) return nullptr;
  return &gFiles[fd];
}

// The 0 means only that the request was accepted. Its own result, good or bad, waits for
// sceMcSync, although the work is already done: callers pass in a finished result.
s32 Complete(s32 cmd, s32 result) {
  gBusy = true;
  gPendingCmd = cmd;
  gPendingResult = result;
  return 0;
}

// The card of a port as a request sees it: no card, unformatted, or ready.
s32 CardCheck(s32 port, CardDescription& d) {
  d = Describe(port);
  if (!d.mPresent) return kMcResNoCard;
  if (!d.mFormatted) return kMcResNoFormat;
  return kMcResSucceed;
}

// The card path of a file or directory named on a ready card (not its root); 0 or a McResult.
s32 ResolveEntry(s32 port, const char* name, CardDescription& d, HostString& cardPath) {
  if (const s32 r = CardCheck(port, d)) return r;
  // Neither ".." nor the root is accepted, so open, mkdir and delete cannot act on the card's
  // folder as a whole.
  if (!ResolveCardPath(port, name, false, cardPath) || cardPath == "/") return kMcResDeniedPermit;
  return kMcResSucceed;
}

// "/A/B" is within "/A" but "/AB" is not: the character after the prefix has to be a slash.
bool Within(const HostString& path, const HostString& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// After a failure the file stays dirty, so a later flush tries again. A file without changes
// succeeds without looking for the card.
s32 Flush(OpenFile& f) {
  if (!f.mDirty) return kMcResSucceed;
  if (!CardPresent(f.mPort)) return kMcResNoCard;
  if (!CommitFile(f.mPort, f.mCardPath, f.mData)) return kMcResNoEntry;
  f.mOnDiskClusters = FileClusters(static_cast<s64>(f.mData.size()));
  f.mDirty = false;
  return kMcResSucceed;
}

s64 CardBytes(const CardDescription& d) {
  // Multiplied in 64 bits, as the cluster count comes from a text file and the product could
  // overflow an s32.
  const s64 bytes = static_cast<s64>(d.mClusters) * kClusterBytes;
  return bytes < kMaxFileBytes ? bytes : kMaxFileBytes;
}

s32 DoOpen(s32 port, const char* name, s32 mode) {
  CardDescription d;
  HostString cardPath;
  if (const s32 r = ResolveEntry(port, name, d, cardPath)) return r;
  Fd folder(OpenCardFolder(port, ParentOf(cardPath)));
  if (!folder.Ok()) return kMcResNoEntry;
  s64 size = 0;
  const Kind kind = KindAt(folder.mFd, LeafOf(cardPath).c_str(), &size);
  if (kind == Kind::kFolder || kind == Kind::kOther) return kMcResDeniedPermit;
  int slot = -1;
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    // Each handle holds its own copy of the data, so a second one on the same file is refused: the
    // later flush would overwrite the other's changes.
    if (gFiles[i].mUsed && gFiles[i].mPort == port && gFiles[i].mCardPath == cardPath) return kMcResUpLimitHandle;
    if (!gFiles[i].mUsed && slot < 0) slot = i;
  }
  if (slot < 0) return kMcResUpLimitHandle;
  OpenFile& f = gFiles[slot];
  const bool exists = kind == Kind::kFile;
  if (!exists) {
    if (!(mode & kMcCreate)) return kMcResNoEntry;
    if (FreeClusters(port, d) < 1) return kMcResFull;
    // The empty file is made on the host right away, so it takes its cluster and its name before
    // anything is written.
    if (!CommitFile(port, cardPath, Bytes())) return kMcResDeniedPermit;
  } else if (size > CardBytes(d)) {
    return kMcResDeniedPermit;
  } else if (!(mode & kMcTruncate) && !LoadFile(port, cardPath, CardBytes(d), f.mData)) {
    return kMcResDeniedPermit;
  }
  // The slot is claimed only here, so every failure above leaves it free. Its index is the handle
  // returned.
  f.mUsed = true;
  f.mPort = port;
  f.mMode = mode;
  f.mCardPath = cardPath;
  f.mPosition = 0;
  // For a truncated file this is still the old size, because the host keeps the old contents until
  // the flush.
  f.mOnDiskClusters = FileClusters(exists ? size : 0);
  if (mode & kMcTruncate) f.mData.clear();
  // Truncating alone makes the file dirty, so closing it without a write still empties the host
  // copy.
  f.mDirty = (mode & kMcTruncate) != 0;
  return slot;
}

s32 DoWrite(OpenFile& f, const void* buffer, s32 size) {
  if (!(f.mMode & kMcWrite)) return kMcResDeniedPermit;
  CardDescription d;
  if (const s32 r = CardCheck(f.mPort, d)) return r;
  const s64 end = static_cast<s64>(f.mPosition) + size;
  if (end > kMaxFileBytes) return kMcResNoEntry;
  // Growth is counted against the host copy, not mData: a file with 3 clusters on disk that is
  // written up to 5 needs 2 free, and mOnDiskClusters stays 3 until a flush.
  const s32 more = FileClusters(end) - f.mOnDiskClusters;
  if (more > 0 && end > static_cast<s64>(f.mData.size()) && more > FreeClusters(f.mPort, d)) return kMcResNoEntry;
  // A seek may have put the position beyond the end, so the buffer has to grow over the gap as
  // well.
  if (static_cast<size_t>(end) > f.mData.size()) f.mData.resize(static_cast<size_t>(end));
  if (size > 0) std::memcpy(f.mData.data() + f.mPosition, buffer, static_cast<size_t>(size));
  f.mPosition = static_cast<s32>(end);
  f.mDirty = true;
  return size;
}

s32 DoMkdir(s32 port, const char* name) {
  CardDescription d;
  HostString cardPath;
  if (const s32 r = ResolveEntry(port, name, d, cardPath)) return r;
  Fd folder(OpenCardFolder(port, ParentOf(cardPath)));
  if (!folder.Ok()) return kMcResNoEntry;
  const HostString leaf = LeafOf(cardPath);
  if (KindAt(folder.mFd, leaf.c_str()) != Kind::kNone) return kMcResNoEntry;
  // Checked after the name, so an existing entry is reported as such even on a full card.
  if (FreeClusters(port, d) < kDirectoryClusters) return kMcResFull;
  if (::mkdirat(folder.mFd, leaf.c_str(), 0755) != 0) return kMcResDeniedPermit;
  return ::fsync(folder.mFd) == 0 ? kMcResSucceed : kMcResDeniedPermit;
}

s32 DoChdir(s32 port, const char* name) {
  CardDescription d;
  if (const s32 r = CardCheck(port, d)) return r;
  HostString cardPath;
  if (!ResolveCardPath(port, name, true, cardPath)) return kMcResNoEntry;
  // Opened only to prove that the folder exists, and closed at once. The current directory changes
  // after this test, so a failed call leaves it alone.
  if (!Fd(OpenCardFolder(port, cardPath)).Ok()) return kMcResNoEntry;
  gPorts[port].mDirectory = cardPath;
  return kMcResSucceed;
}

s32 DoDelete(s32 port, const char* name) {
  CardDescription d;
  HostString cardPath;
  if (const s32 r = ResolveEntry(port, name, d, cardPath)) return r;
  // Refuses an open file and a folder holding one: a later flush would bring the file back or find
  // its folder gone.
  for (const OpenFile& f : gFiles)
    if (f.mUsed && f.mPort == port && Within(f.mCardPath, cardPath)) return kMcResUpLimitHandle;
  Fd folder(OpenCardFolder(port, ParentOf(cardPath)));
  if (!folder.Ok()) return kMcResNoEntry;
  const HostString leaf = LeafOf(cardPath);
  const Kind kind = KindAt(folder.mFd, leaf.c_str());
  if (kind == Kind::kNone) return kMcResNoEntry;
  if (kind == Kind::kFolder) {
    Fd sub(OpenSubfolder(folder.mFd, leaf.c_str()));
    if (!sub.Ok()) return kMcResDeniedPermit;
    // Empty but for a temporary file an ended process left: anything else is an entry.
    bool empty = true;
    ForEachEntry(sub.mFd, [&](const char* entry, Kind k, s64) {
      if (k != Kind::kFile || std::strcmp(entry, kTempName) != 0) empty = false;
    });
    if (!empty) return kMcResNotEmpty;
    ::unlinkat(sub.mFd, kTempName, 0);
    if (::unlinkat(folder.mFd, leaf.c_str(), AT_REMOVEDIR) != 0) return kMcResDeniedPermit;
  } else if (::unlinkat(folder.mFd, leaf.c_str(), 0) != 0) {  // a link goes itself, never its target
    return kMcResDeniedPermit;
  }
  return ::fsync(folder.mFd) == 0 ? kMcResSucceed : kMcResDeniedPermit;
}

s32 DoFormat(s32 port) {
  // Uses Describe rather than CardCheck, since an unformatted card must be accepted here. The id,
  // size and type read now are written back below.
  CardDescription d = Describe(port);
  if (!d.mPresent) return kMcResNoCard;
  // Dropped without a flush, or their old contents would return to the emptied card.
  for (OpenFile& f : gFiles)
    if (f.mUsed && f.mPort == port) DropFile(f);
  {
    Fd folder(OpenPortFolder(port));
    if (!folder.Ok()) return kMcResNoCard;
    RemoveTree(folder.mFd);
    ::fsync(folder.mFd);
  }
  d.mFormatted = 1;
  if (!WriteDescription(port, d)) return kMcResDeniedPermit;
  gPorts[port].mDirectory = "/";
  return kMcResSucceed;
}

}  // namespace

void StartCardServer() { gServer = true; }
// Requests are refused from here on until the server is started and sceMcInit called again.
void StopCardServer() {
  gServer = false;
  gStarted = false;
}
bool LibraryStarted() { return gStarted; }

// Open files are dropped unsaved. The card root and the commit hook stay set.
void ResetForTest() {
  gServer = gStarted = false;
  gBusy = false;
  for (OpenFile& f : gFiles) DropFile(f);
  for (PortState& p : gPorts) p = PortState{};
}

void SetCommitHookForTest(CommitHook hook) { gCommitHook = hook; }

// Null goes back to the folder given by the memcard option.
void SetCardRoot(const char* folder) {
  gRootSet = folder != nullptr;
  gRoot = folder ? folder : "";
}

bool CardFolder(s32 port, char* out, int room) {
  if (port < 0 || port >= kPorts || room <= 0) return false;
  const HostString folder = PortFolder(port);
  std::snprintf(out, static_cast<size_t>(room), "%s", folder.c_str());
  // Also false when the path was cut: a room of 10 holds 9 characters and the terminator.
  return !folder.empty() && folder.size() < static_cast<size_t>(room);
}

}  // namespace mc

using namespace mc;

s32 sceMcInit() {
  if (!gServer) return -1;
  gStarted = true;
  // The --memcard folder holds a card in the first slot: a new one is made when it is missing.
  if (!gRootSet && !HostOptions().memcard.empty()) ::mkdir(PortFolder(0).c_str(), 0755);
  return 0;
}

s32 sceMcGetInfo(s32 port, s32 slot, s32* type, s32* free, s32* format) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  const CardDescription d = Describe(port);
  PortState& p = gPorts[port];
  s32 result;
  if (!d.mPresent) {
    p.mSeen = false;
    result = kMcResNoCard;
  } else if (!p.mSeen || p.mLastId != d.mId) {
    // The first request after a start, a reinsertion or a new id gets this answer. The next one
    // for the same card succeeds, even if it is still unformatted, so format has to be read for
    // that.
    result = d.mFormatted ? kMcResChangedCard : kMcResNoFormat;
    p.mSeen = true;
    p.mLastId = d.mId;
    // The old directory belonged to the previous card and may not exist on this one.
    p.mDirectory = "/";
  } else {
    result = kMcResSucceed;
  }
  if (type) *type = d.mPresent ? d.mType : 0;
  if (free) *free = FreeClusters(port, d);
  if (format) *format = d.mPresent ? d.mFormatted : 0;
  return Complete(kMcFuncGetInfo, result);
}

s32 sceMcOpen(s32 port, s32 slot, const char* name, s32 mode) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  return Complete(kMcFuncOpen, DoOpen(port, name, mode));
}

s32 sceMcClose(s32 fd) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f) return kRefused;
  // Flushed before the drop, which discards the data. The handle is gone even when the flush
  // fails, so the pending result is the only sign of it.
  const s32 result = Flush(*f);
  DropFile(*f);
  return Complete(kMcFuncClose, result);
}

s32 sceMcSeek(s32 fd, s32 offset, s32 origin) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f) return kRefused;
  // An unknown origin takes the end-of-file branch here but is refused below before the position
  // changes.
  s64 base = origin == kMcSeekSet ? 0 : origin == kMcSeekCur ? f->mPosition : static_cast<s64>(f->mData.size());
  const s64 to = base + offset;
  if (origin < kMcSeekSet || origin > kMcSeekEnd || to < 0 || to > kMaxFileBytes)
    return Complete(kMcFuncSeek, kMcResDeniedPermit);
  // May lie past the end: a read there gives 0 bytes and a write extends the file.
  f->mPosition = static_cast<s32>(to);
  return Complete(kMcFuncSeek, f->mPosition);
}

s32 sceMcRead(s32 fd, void* buffer, s32 size) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f || size < 0 || (size > 0 && !buffer)) return kRefused;
  if (!(f->mMode & kMcRead)) return Complete(kMcFuncRead, kMcResDeniedPermit);
  if (!CardPresent(f->mPort)) return Complete(kMcFuncRead, kMcResNoCard);
  const s64 left = static_cast<s64>(f->mData.size()) - f->mPosition;
  // At position 90 of a 100-byte file a request for 20 gives 10. Past the end left is negative and
  // the result is 0.
  const s32 n = left <= 0 ? 0 : (left < size ? static_cast<s32>(left) : size);
  if (n > 0) std::memcpy(buffer, f->mData.data() + f->mPosition, static_cast<size_t>(n));
  f->mPosition += n;
  return Complete(kMcFuncRead, n);
}

s32 sceMcWrite(s32 fd, const void* buffer, s32 size) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f || size < 0 || (size > 0 && !buffer)) return kRefused;
  return Complete(kMcFuncWrite, DoWrite(*f, buffer, size));
}

s32 sceMcFlush(s32 fd) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f) return kRefused;
  return Complete(kMcFuncFlush, Flush(*f));
}

s32 sceMcMkdir(s32 port, s32 slot, const char* name) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  return Complete(kMcFuncMkdir, DoMkdir(port, name));
}

s32 sceMcChdir(s32 port, s32 slot, const char* name, char* pwd) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  const s32 result = DoChdir(port, name);
  // Filled on failure too, then with the unchanged directory. A path longer than the room is cut.
  if (pwd) std::snprintf(pwd, kMcPwdRoom, "%s", gPorts[port].mDirectory.c_str());
  return Complete(kMcFuncChdir, result);
}

s32 sceMcDelete(s32 port, s32 slot, const char* name) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  return Complete(kMcFuncDelete, DoDelete(port, name));
}

s32 sceMcFormat(s32 port, s32 slot) {
  if (!CanIssue() || !ValidPort(port, slot)) return kRefused;
  return Complete(kMcFuncFormat, DoFormat(port));
}

s32 sceMcSync(s32 mode, s32* cmd, s32* result) {
  (void)mode;  // every request is complete when issued: both modes answer at once
  if (!gBusy) return SCE_MC_EXEC_IDLE;
  // Hands the result over once: another call reports idle until a new request is issued.
  gBusy = false;
  if (cmd) *cmd = gPendingCmd;
  if (result) *result = gPendingResult;
  return SCE_MC_EXEC_FINISH;
}
