/*
 * Serves the game's file calls from one folder of the PC. sceOpen strips the device prefix, has
 * ResolveHostPath turn the rest into a path under the root, and returns the system's own file
 * descriptor, which the other calls use directly. The root is the shared state: it is guarded by a
 * mutex and copied for each resolve, so a change affects later opens but not handles already open.
 */
#include "platform/hostfs/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/host.h"

namespace hostfs {
namespace {

using ee::HostString;

std::mutex gLock;
bool gRootSet = false;
HostString& Root() {
  static HostString* root = ee::HostNew<HostString>();
  return *root;
}

// Returns a copy made under the lock, so a new root set meanwhile cannot disturb the caller. Once
// SetHostRoot has run, --host is ignored, even if the folder set is empty.
HostString CurrentRoot() {
  std::lock_guard<std::mutex> guard(gLock);
  return gRootSet ? Root() : HostOptions().hostDir;
}

bool EqualNoCase(const HostString& a, const char* b) {
  const size_t n = a.size();
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of folder that matches component: exact first, then the first case-insensitive
// match in byte order (so the choice does not depend on the directory's order).
bool MatchEntry(const HostString& folder, const HostString& component, HostString& match) {
  // lstat sees the link itself, so a link whose target is missing still matches and Inside then
  // refuses it. With stat it would seem absent, and a write open could create a file through it.
  struct stat st;
  if (::lstat((folder + "/" + component).c_str(), &st) == 0) {
    match = component;
    return true;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  ee::HostVector<HostString> candidates;
  while (dirent* e = ::readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (EqualNoCase(component, e->d_name)) candidates.emplace_back(e->d_name);
  }
  ::closedir(dir);
  if (candidates.empty()) return false;
  std::sort(candidates.begin(), candidates.end());
  match = candidates.front();
  return true;
}

// realpath resolves links, so real locations are compared; a path that does not exist counts as
// outside. The slash test keeps a root of /data from accepting /database.
bool Inside(const HostString& rootReal, const HostString& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  const HostString real(buffer);
  return real == rootReal || (real.size() > rootReal.size() && real.compare(0, rootReal.size(), rootReal) == 0 &&
                              real[rootReal.size()] == '/');
}

}  // namespace

void SetHostRoot(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gLock);
  Root().assign(folder.data(), folder.size());
  gRootSet = true;
}

std::string HostRoot() {
  const HostString root = CurrentRoot();
  return std::string(root.data(), root.size());
}

// Splits the whole name before making anything, so a name with ".." leaves no folders behind. It
// then goes down one component at a time, matching each in the folder reached so far. hostPath is
// written only on success.
bool ResolveHostPath(const char* name, bool forWriting, bool createFolders, HostString& hostPath) {
  const HostString root = CurrentRoot();
  if (root.empty() || name == nullptr) return false;
  char rootBuffer[PATH_MAX];
  if (::realpath(root.c_str(), rootBuffer) == nullptr) return false;
  const HostString rootReal(rootBuffer);

  ee::HostVector<HostString> components;
  HostString current;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (current == "..") return false;
      if (!current.empty() && current != ".") components.push_back(current);
      current.clear();
      if (*p == 0) break;
    } else {
      current += *p;
    }
  }
  if (components.empty()) return false;

  HostString path = rootReal;
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    HostString match;
    if (MatchEntry(path, components[i], match)) {
      path += "/" + match;
      // Checked at each level, so a link leading out is refused before anything beyond it is
      // listed or created.
      if (!Inside(rootReal, path)) return false;
      continue;
    }
    if (!forWriting) return false;
    path += "/" + components[i];
    if (!last) {
      // EEXIST is accepted because another thread or program may have made the folder since the
      // lookup. A missing last component is not made here; the open creates it.
      if (!createFolders || (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)) return false;
    }
  }
  hostPath = path;
  return true;
}

}  // namespace hostfs

namespace {

// The name after its device prefix, or null for any other device.
const char* StripHostDevice(const char* name) {
  if (name == nullptr) return nullptr;
  if (!std::strncmp(name, "host0:", 6)) return name + 6;
  if (!std::strncmp(name, "snfile:", 7)) return name + 7;
  return nullptr;
}

}  // namespace

s32 sceOpen(const char* name, s32 flags) {
  const char* rest = StripHostDevice(name);
  if (rest == nullptr) return -ENODEV;
  const s32 access = flags & SCE_RDWR;
  const bool writing = access == SCE_WRONLY || access == SCE_RDWR;
  // SCE_RDWR alone needs an existing file, while SCE_WRONLY, or SCE_RDWR with SCE_CREAT, may
  // create one. On a read-only open SCE_CREAT has no effect.
  const bool creating = (flags & SCE_CREAT) != 0 || access == SCE_WRONLY;
  ee::HostString path;
  if (!hostfs::ResolveHostPath(rest, writing && creating, writing && creating, path)) return -ENOENT;
  int hostFlags = access == SCE_RDONLY ? O_RDONLY : access == SCE_WRONLY ? O_WRONLY : O_RDWR;
  if (writing && creating) hostFlags |= O_CREAT;
  if (flags & SCE_TRUNC) hostFlags |= O_TRUNC;
  if (flags & SCE_APPEND) hostFlags |= O_APPEND;
  // A plain write-only open creates the file too (the game's writes name new files that way);
  // truncation stays explicit.
  // Opened without waiting, so a pipe or a device in the folder cannot block; only a plain file
  // is kept, and it is read and written blocking.
  const int fd = ::open(path.c_str(), hostFlags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -EIO;
  }
  return fd;
}

s32 sceClose(s32 fd) { return ::close(fd) == 0 ? 0 : -errno; }

// Reads on until length bytes or the end of the file. An error after some data gives the count so
// far, so a short result can mean either.
s32 sceRead(s32 fd, void* buffer, s32 length) {
  if (length < 0) return -EINVAL;
  s32 total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < length) {
    const ssize_t n = ::read(fd, out + total, static_cast<size_t>(length - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? total : -errno;
    }
    if (n == 0) break;
    total += static_cast<s32>(n);
  }
  return total;
}

// Retries interrupted calls as sceRead does. An error after a partial write returns the bytes
// written, so the caller must compare the result with length.
s32 sceWrite(s32 fd, const void* buffer, s32 length) {
  if (length < 0) return -EINVAL;
  s32 total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < length) {
    const ssize_t n = ::write(fd, in + total, static_cast<size_t>(length - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? total : -errno;
    }
    total += static_cast<s32>(n);
  }
  return total;
}

// A whence other than set or current counts from the end. A position past INT32_MAX does not fit
// the result, so it is reported as -EOVERFLOW.
s32 sceLseek(s32 fd, s32 offset, s32 whence) {
  const int w = whence == SCE_SEEK_SET ? SEEK_SET : whence == SCE_SEEK_CUR ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd, offset, w);
  if (r < 0) return -errno;
  if (r > INT32_MAX) return -EOVERFLOW;
  return static_cast<s32>(r);
}

s32 sceFsStatus(s32 fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? 0 : -EBADF;
}
