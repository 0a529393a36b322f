// Fixtures shared by the file, pack, slot and disc tests: a host folder served as "host0:", an
// opened FileSystemHeap, and blocks of the arena for images that must lie below 4 GB.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/heap.h"
#include "platform/ee/arena.h"
#include "platform/hostfs/hostfs.h"

namespace testsupport {

inline void EnsureFileSystemHeap(u32 size = 8u * 1024u * 1024u) {
  if (!FileSystemHeap.mOwnsMemory) FileSystemHeap.Open(size, "FileSystemHeap");
  FileSystemHeap.Reset();
}

// A fresh folder served by the host device while the object lives.
class HostFolder {
 public:
  HostFolder() {
    char pattern[] = "/tmp/qz-host-XXXXXX";
    mPath = ::mkdtemp(pattern);
    hostfs::SetHostRoot(mPath);
  }
  ~HostFolder() {
    hostfs::SetHostRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  const std::string& Path() const { return mPath; }
  void Write(const std::string& relative, const std::vector<u8>& bytes) const {
    const std::filesystem::path p = std::filesystem::path(mPath) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& relative, const std::string& text) const {
    Write(relative, std::vector<u8>(text.begin(), text.end()));
  }

 private:
  std::string mPath;
};

// A block of the arena holding a copy of the bytes (freed with the object).
class ArenaCopy {
 public:
  explicit ArenaCopy(const std::vector<u8>& bytes, u32 alignment = 128) : mSize(static_cast<u32>(bytes.size())) {
    mpData = static_cast<u8*>(ee::ArenaAlloc(mSize == 0 ? 1 : mSize, alignment));
    if (!bytes.empty()) std::memcpy(mpData, bytes.data(), bytes.size());
  }
  ~ArenaCopy() { ee::ArenaFree(mpData); }
  ArenaCopy(const ArenaCopy&) = delete;
  ArenaCopy& operator=(const ArenaCopy&) = delete;
  u8* Data() const { return mpData; }
  u32 Size() const { return mSize; }

 private:
  u8* mpData;
  u32 mSize;
};

inline std::vector<u8> Pattern(size_t n, u32 seed) {
  std::vector<u8> out(n);
  u32 x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<u8>(x >> 16);
  }
  return out;
}

}  // namespace testsupport
