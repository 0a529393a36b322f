#include "platform/mc/mc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/ee/host_memory.h"
#include "platform/host/host.h"

namespace mc {
namespace {

using ee::HostString;
using Bytes = ee::HostVector<u8>;

constexpr s32 kDirectoryClusters = 2;  // a directory's own entry table
constexpr s32 kRefused = -1;
constexpr s32 kMaxFileBytes = kDefaultClusters * kClusterBytes * 4;
constexpr const char* kTempName = ".qzmc-write";

struct CardDescription {
  bool mPresent = false;
  u32 mId = 1;
  s32 mClusters = kDefaultClusters;
  s32 mType = SCE_MC_TYPE_CONSOLE;
  s32 mFormatted = 1;
};

struct OpenFile {
  bool mUsed = false;
  s32 mPort = 0;
  s32 mMode = 0;
  HostString mHostPath;
  Bytes mData;
  s32 mOnDiskClusters = 0;
  s32 mPosition = 0;
  bool mDirty = false;
};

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
bool gBusy = false;
s32 gPendingCmd = 0, gPendingResult = 0;

const HostString& Root() { return gRootSet ? gRoot : HostOptions().memcard; }

HostString PortFolder(s32 port) {
  if (Root().empty()) return HostString();
  return Root() + "/port" + static_cast<char>('0' + port);
}

bool IsFolder(const HostString& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const HostString& path, s64* size = nullptr) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}

CardDescription Describe(s32 port) {
  CardDescription d;
  const HostString folder = PortFolder(port);
  if (folder.empty() || !IsFolder(folder)) return d;
  d.mPresent = true;
  if (FILE* f = std::fopen((folder + ".card").c_str(), "r")) {
    unsigned id = 1;
    int clusters = kDefaultClusters, type = SCE_MC_TYPE_CONSOLE, formatted = 1;
    if (std::fscanf(f, "QZMC %u %d %d %d", &id, &clusters, &type, &formatted) == 4 && clusters >= 0) {
      d.mId = id;
      d.mClusters = clusters;
      d.mType = type;
      d.mFormatted = formatted ? 1 : 0;
    }
    std::fclose(f);
  }
  return d;
}

bool WriteDescription(s32 port, const CardDescription& d) {
  const HostString path = PortFolder(port) + ".card";
  const HostString temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fprintf(f, "QZMC %u %d %d %d\n", d.mId, d.mClusters, d.mType, d.mFormatted) > 0;
  if (std::fclose(f) != 0 || !ok) return false;
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

s32 ClustersOf(s64 bytes) { return static_cast<s32>((bytes + kClusterBytes - 1) / kClusterBytes); }
// A file takes at least one cluster, even when empty.
s32 FileClusters(s64 bytes) { return ClustersOf(bytes) > 0 ? ClustersOf(bytes) : 1; }

// Clusters the files and directories under a host folder take (the folder itself not counted).
s32 UsedClusters(const HostString& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  s32 used = 0;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const HostString path = folder + "/" + e->d_name;
    s64 size = 0;
    if (IsFolder(path))
      used += kDirectoryClusters + UsedClusters(path);
    else if (IsFile(path, &size))
      used += FileClusters(size);
  }
  ::closedir(dir);
  return used;
}

s32 FreeClusters(s32 port, const CardDescription& d) {
  if (!d.mPresent || !d.mFormatted) return 0;
  const s32 free = d.mClusters - UsedClusters(PortFolder(port));
  return free > 0 ? free : 0;
}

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
  HostString path = name[0] == '/' ? HostString("/") : gPorts[port].mDirectory;
  const char* p = name;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '/');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (allowParent && length == 2 && p[0] == '.' && p[1] == '.') {
      const size_t cut = path.rfind('/');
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

HostString HostPathOf(s32 port, const HostString& cardPath) {
  return cardPath == "/" ? PortFolder(port) : PortFolder(port) + cardPath;
}

HostString ParentOf(const HostString& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

// Writes a file by a temporary file and a rename.
bool CommitFile(const HostString& hostPath, const Bytes& data) {
  const HostString temp = ParentOf(hostPath) + "/" + kTempName;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = ::close(fd) == 0 && done == data.size();
  if (!ok || ::rename(temp.c_str(), hostPath.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool LoadFile(const HostString& hostPath, Bytes& data) {
  data.clear();
  const int fd = ::open(hostPath.c_str(), O_RDONLY);
  if (fd < 0) return false;
  u8 chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  ::close(fd);
  return n == 0;
}

void RemoveTree(const HostString& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    const HostString path = folder + "/" + e->d_name;
    if (IsFolder(path)) {
      RemoveTree(path);
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }
  ::closedir(dir);
}

void DropFile(OpenFile& f) {
  f.mUsed = false;
  f.mData.clear();
  f.mData.shrink_to_fit();
  f.mHostPath.clear();
  f.mDirty = false;
}

bool CanIssue() { return gStarted && !gBusy; }
bool ValidPort(s32 port, s32 slot) { return port >= 0 && port < kPorts && slot == 0; }
OpenFile* FileOf(s32 fd) {
  if (fd < 0 || fd >= kMaxOpenFiles || !gFiles[fd].mUsed) return nullptr;
  return &gFiles[fd];
}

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

// The host path of a file or directory named on a ready card (not its root); 0 or a McResult.
s32 ResolveEntry(s32 port, const char* name, CardDescription& d, HostString& hostPath) {
  if (const s32 r = CardCheck(port, d)) return r;
  HostString cardPath;
  if (!ResolveCardPath(port, name, false, cardPath) || cardPath == "/") return kMcResDeniedPermit;
  hostPath = HostPathOf(port, cardPath);
  return kMcResSucceed;
}

s32 Flush(OpenFile& f) {
  if (!f.mDirty) return kMcResSucceed;
  if (!IsFolder(PortFolder(f.mPort))) return kMcResNoCard;
  if (!CommitFile(f.mHostPath, f.mData)) return kMcResNoEntry;
  f.mOnDiskClusters = FileClusters(static_cast<s64>(f.mData.size()));
  f.mDirty = false;
  return kMcResSucceed;
}

s32 DoOpen(s32 port, const char* name, s32 mode) {
  CardDescription d;
  HostString hostPath;
  if (const s32 r = ResolveEntry(port, name, d, hostPath)) return r;
  if (!IsFolder(ParentOf(hostPath))) return kMcResNoEntry;
  if (IsFolder(hostPath)) return kMcResDeniedPermit;
  int slot = -1;
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (gFiles[i].mUsed && gFiles[i].mHostPath == hostPath) return kMcResUpLimitHandle;
    if (!gFiles[i].mUsed && slot < 0) slot = i;
  }
  if (slot < 0) return kMcResUpLimitHandle;
  OpenFile& f = gFiles[slot];
  s64 size = 0;
  const bool exists = IsFile(hostPath, &size);
  if (!exists) {
    if (!(mode & kMcCreate)) return kMcResNoEntry;
    if (FreeClusters(port, d) < 1) return kMcResFull;
    if (!CommitFile(hostPath, Bytes())) return kMcResDeniedPermit;
  } else if (!(mode & kMcTruncate) && !LoadFile(hostPath, f.mData)) {
    return kMcResDeniedPermit;
  }
  f.mUsed = true;
  f.mPort = port;
  f.mMode = mode;
  f.mHostPath = hostPath;
  f.mPosition = 0;
  f.mOnDiskClusters = FileClusters(exists ? size : 0);
  if (mode & kMcTruncate) f.mData.clear();
  f.mDirty = (mode & kMcTruncate) != 0;
  return slot;
}

s32 DoWrite(OpenFile& f, const void* buffer, s32 size) {
  if (!(f.mMode & kMcWrite)) return kMcResDeniedPermit;
  CardDescription d;
  if (const s32 r = CardCheck(f.mPort, d)) return r;
  const s64 end = static_cast<s64>(f.mPosition) + size;
  if (end > kMaxFileBytes) return kMcResNoEntry;
  const s32 more = FileClusters(end) - f.mOnDiskClusters;
  if (more > 0 && end > static_cast<s64>(f.mData.size()) && more > FreeClusters(f.mPort, d)) return kMcResNoEntry;
  if (static_cast<size_t>(end) > f.mData.size()) f.mData.resize(static_cast<size_t>(end));
  if (size > 0) std::memcpy(f.mData.data() + f.mPosition, buffer, static_cast<size_t>(size));
  f.mPosition = static_cast<s32>(end);
  f.mDirty = true;
  return size;
}

s32 DoMkdir(s32 port, const char* name) {
  CardDescription d;
  HostString hostPath;
  if (const s32 r = ResolveEntry(port, name, d, hostPath)) return r;
  if (IsFolder(hostPath) || IsFile(hostPath)) return kMcResNoEntry;
  if (!IsFolder(ParentOf(hostPath))) return kMcResNoEntry;
  if (FreeClusters(port, d) < kDirectoryClusters) return kMcResFull;
  return ::mkdir(hostPath.c_str(), 0755) == 0 ? kMcResSucceed : kMcResDeniedPermit;
}

s32 DoChdir(s32 port, const char* name) {
  CardDescription d;
  if (const s32 r = CardCheck(port, d)) return r;
  HostString cardPath;
  if (!ResolveCardPath(port, name, true, cardPath)) return kMcResNoEntry;
  if (!IsFolder(HostPathOf(port, cardPath))) return kMcResNoEntry;
  gPorts[port].mDirectory = cardPath;
  return kMcResSucceed;
}

s32 DoDelete(s32 port, const char* name) {
  CardDescription d;
  HostString hostPath;
  if (const s32 r = ResolveEntry(port, name, d, hostPath)) return r;
  for (const OpenFile& f : gFiles)
    if (f.mUsed && f.mHostPath == hostPath) return kMcResUpLimitHandle;
  if (IsFolder(hostPath)) {
    if (UsedClusters(hostPath) > 0) return kMcResNotEmpty;
    RemoveTree(hostPath);  // only our own temporary files can be left in it
    return ::rmdir(hostPath.c_str()) == 0 ? kMcResSucceed : kMcResDeniedPermit;
  }
  if (!IsFile(hostPath)) return kMcResNoEntry;
  return ::unlink(hostPath.c_str()) == 0 ? kMcResSucceed : kMcResDeniedPermit;
}

s32 DoFormat(s32 port) {
  CardDescription d = Describe(port);
  if (!d.mPresent) return kMcResNoCard;
  for (OpenFile& f : gFiles)
    if (f.mUsed && f.mPort == port) DropFile(f);
  RemoveTree(PortFolder(port));
  d.mFormatted = 1;
  if (!WriteDescription(port, d)) return kMcResDeniedPermit;
  gPorts[port].mDirectory = "/";
  return kMcResSucceed;
}

}  // namespace

void StartCardServer() { gServer = true; }
void StopCardServer() {
  gServer = false;
  gStarted = false;
}
bool LibraryStarted() { return gStarted; }

void ResetForTest() {
  gServer = gStarted = false;
  gBusy = false;
  for (OpenFile& f : gFiles) DropFile(f);
  for (PortState& p : gPorts) p = PortState{};
}

void SetCardRoot(const char* folder) {
  gRootSet = folder != nullptr;
  gRoot = folder ? folder : "";
}

bool CardFolder(s32 port, char* out, int room) {
  if (port < 0 || port >= kPorts || room <= 0) return false;
  const HostString folder = PortFolder(port);
  std::snprintf(out, static_cast<size_t>(room), "%s", folder.c_str());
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
    result = d.mFormatted ? kMcResChangedCard : kMcResNoFormat;
    p.mSeen = true;
    p.mLastId = d.mId;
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
  const s32 result = Flush(*f);
  DropFile(*f);
  return Complete(kMcFuncClose, result);
}

s32 sceMcSeek(s32 fd, s32 offset, s32 origin) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f) return kRefused;
  s64 base = origin == kMcSeekSet ? 0 : origin == kMcSeekCur ? f->mPosition : static_cast<s64>(f->mData.size());
  const s64 to = base + offset;
  if (origin < kMcSeekSet || origin > kMcSeekEnd || to < 0 || to > kMaxFileBytes)
    return Complete(kMcFuncSeek, kMcResDeniedPermit);
  f->mPosition = static_cast<s32>(to);
  return Complete(kMcFuncSeek, f->mPosition);
}

s32 sceMcRead(s32 fd, void* buffer, s32 size) {
  OpenFile* f = FileOf(fd);
  if (!CanIssue() || !f || size < 0 || (size > 0 && !buffer)) return kRefused;
  if (!(f->mMode & kMcRead)) return Complete(kMcFuncRead, kMcResDeniedPermit);
  if (!IsFolder(PortFolder(f->mPort))) return Complete(kMcFuncRead, kMcResNoCard);
  const s64 left = static_cast<s64>(f->mData.size()) - f->mPosition;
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
  gBusy = false;
  if (cmd) *cmd = gPendingCmd;
  if (result) *result = gPendingResult;
  return SCE_MC_EXEC_FINISH;
}
