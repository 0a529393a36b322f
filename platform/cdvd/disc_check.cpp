/*
 * Reads an ISO 9660 image's primary volume descriptor and directory records, either to judge the
 * whole tree or to look up one root folder. ReadRoot supplies the root extent and ForEachRecord
 * parses a directory, calling a visitor for each record. Walker uses both to recurse through
 * folders, writing counts and the first problem into the caller's DiscCheck. The file check adds
 * host-side tests before opening the image, then joins the same path. File contents are never
 * read, only their extents compared with the image length.
 */
#include "platform/cdvd/disc_check.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cdvd {
namespace {

// ISO 9660 layout facts used here.
constexpr u32 kPrimaryDescriptorSector = 16;
constexpr u8 kPrimaryDescriptorType = 1;
constexpr u32 kRootRecordOffset = 156;
constexpr u32 kRecordMinimum = 33;  // the fixed part before the name
constexpr u32 kRecordExtent = 2;
constexpr u32 kRecordLength = 10;
constexpr u32 kRecordFlags = 25;
constexpr u32 kRecordNameLength = 32;
constexpr u32 kRecordName = 33;
constexpr u8 kFlagDirectory = 0x02;

// Each byte is widened before shifting, so a top byte of 0x80 or more does not shift into an int's
// sign. ISO 9660 stores these numbers little-endian first, then big-endian; only the first copy is
// read.
u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Rounds up: 2048 bytes take 1 sector, 2049 take 2, 0 take none. The 64-bit sum keeps sizes near 4
// GiB from wrapping.
u64 SectorsFor(u32 bytes) { return (u64{bytes} + kCdSectorSize - 1) / kCdSectorSize; }

struct Extent {
  u32 sector;
  u32 bytes;
};

// Uses `sector` as scratch and copies the root extent out, so the caller may reuse the buffer.
// `root` is untouched on failure.
bool ReadRoot(DiscImage& image, u8* sector, Extent& root) {
  if (image.SectorCount() <= kPrimaryDescriptorSector) return false;
  image.ReadSectors(kPrimaryDescriptorSector, 1, sector);
  if (sector[0] != kPrimaryDescriptorType || std::memcmp(sector + 1, "CD001", 5) != 0) return false;
  const u8* record = sector + kRootRecordOffset;
  root = {Le32(record + kRecordExtent), Le32(record + kRecordLength)};
  return true;
}

// One directory record as the walk sees it.
struct Record {
  Extent extent;
  bool directory;
  // Points into the sector buffer without a terminator: use it with nameLength, and only during
  // the visit.
  const char* name;
  u32 nameLength;
  bool self;  // "." or ".."
};

// Walks the records of one directory sector by sector; `visit` returns false to stop. Returns
// false when a record is damaged.
template <typename Visit>
bool ForEachRecord(DiscImage& image, const Extent& dir, u8* sector, u32& sectorsRead, Visit visit) {
  const u64 sectors = SectorsFor(dir.bytes);
  for (u64 s = 0; s < sectors; ++s) {
    // Running out of budget counts as a normal end, not as damage. The counter belongs to the
    // caller, so one budget can span many directories.
    if (sectorsRead >= kDiscCheckMaxDirectorySectors) return true;
    ++sectorsRead;
    image.ReadSectors(static_cast<u32>(dir.sector + s), 1, sector);
    // A 5000-byte directory has 3 sectors, and its last one is parsed only up to byte 904.
    const u32 end = s + 1 == sectors && dir.bytes % kCdSectorSize ? dir.bytes % kCdSectorSize : kCdSectorSize;
    for (u32 at = 0; at < end;) {
      const u32 length = sector[at];
      if (length == 0) break;  // the rest of the sector is padding
      // Must precede the field reads below: it keeps the record's 33 fixed bytes inside the
      // buffer.
      if (length < kRecordMinimum || at + length > kCdSectorSize) return false;
      const u8* r = sector + at;
      const u32 nameLength = r[kRecordNameLength];
      if (kRecordName + nameLength > length) return false;
      Record rec;
      rec.extent = {Le32(r + kRecordExtent), Le32(r + kRecordLength)};
      rec.directory = (r[kRecordFlags] & kFlagDirectory) != 0;
      rec.name = reinterpret_cast<const char*>(r + kRecordName);
      rec.nameLength = nameLength;
      rec.self = nameLength == 1 && (r[kRecordName] == 0 || r[kRecordName] == 1);
      if (!visit(rec)) return true;
      at += length;
    }
  }
  return true;
}

class Walker {
 public:
  Walker(DiscImage& image, DiscCheck& out) : mImage(image), mOut(out) {}

  void Run(const Extent& root) {
    if (!InImage(root)) {
      PastTheEnd("the root folder", root);
      return;
    }
    Walk(root, "", 0);
  }

 private:
  // An empty file has nothing to read, wherever its extent points.
  bool InImage(const Extent& e) const {
    // Measured in bytes, so a partial last sector counts: in a 5000-byte image, sector 2 may hold
    // 904 bytes but not 905.
    return e.bytes == 0 || u64{e.sector} * kCdSectorSize + e.bytes <= mImage.ByteCount();
  }

  void PastTheEnd(const char* what, const Extent& e) {
    mOut.problem = DiscProblem::PastTheEnd;
    char line[768];
    std::snprintf(line, sizeof line,
                  "is cut short: %s lies past the end of the image (it ends at byte %llu, the image has %llu)", what,
                  static_cast<unsigned long long>(u64{e.sector} * kCdSectorSize + e.bytes),
                  static_cast<unsigned long long>(mImage.ByteCount()));
    mOut.detail = line;
  }

  void Walk(const Extent& dir, const ee::HostString& path, u32 depth) {
    // Once a problem is set, the remaining sibling folders return here, so the first finding
    // stands.
    if (!mOut.Ok() || depth > kDiscCheckMaxDepth) return;
    // Directories are recognised by their first sector, which stops loops between folders.
    for (u32 seen : mVisited)
      if (seen == dir.sector) return;
    mVisited.push_back(dir.sector);
    ++mOut.directories;
    u8 sector[kCdSectorSize];
    // Children are collected first: the walk reuses the sector buffer.
    ee::HostVector<std::pair<Extent, ee::HostString>> folders;
    const bool intact = ForEachRecord(mImage, dir, sector, mSectorsRead, [&](const Record& r) {
      if (r.self) return true;
      ee::HostString name(r.name, r.nameLength);
      // Drops the version suffix: "README.TXT;1" is reported as "README.TXT".
      if (const size_t version = name.find(';'); version != ee::HostString::npos) name.erase(version);
      const ee::HostString child = path + "/" + name;
      if (!InImage(r.extent)) {
        PastTheEnd(((r.directory ? "the folder " : "the file ") + child).c_str(), r.extent);
        // Stopping this way still leaves `intact` true; the problem is already recorded.
        return false;
      }
      if (r.directory)
        folders.emplace_back(r.extent, child);
      else
        ++mOut.files;
      return true;
    });
    if (!intact && mOut.Ok()) {
      mOut.problem = DiscProblem::DamagedFolder;
      mOut.detail = "is not a readable ISO 9660 image: a damaged directory record in the folder " +
                    (path.empty() ? ee::HostString("/") : path);
      return;
    }
    for (const auto& [extent, child] : folders) Walk(extent, child, depth + 1);
  }

  DiscImage& mImage;
  DiscCheck& mOut;
  ee::HostVector<u32> mVisited;
  // Shared by the whole recursion, so the sector limit covers the tree, not one folder.
  u32 mSectorsRead = 0;
};

}  // namespace

DiscCheck CheckDiscImage(DiscImage& image) {
  DiscCheck out;
  if (image.ByteCount() == 0) {
    out.problem = DiscProblem::Empty;
    out.detail = "is empty";
    return out;
  }
  u8 sector[kCdSectorSize];
  Extent root{};
  if (!ReadRoot(image, sector, root)) {
    out.problem = DiscProblem::NotIso9660;
    out.detail = "is not an ISO 9660 disc image (no volume descriptor at sector 16)";
    return out;
  }
  Walker(image, out).Run(root);
  return out;
}

DiscCheck CheckDiscImageFile(const char* path) {
  DiscCheck out;
  struct stat st;
  if (!path || ::stat(path, &st) != 0) {
    // errno is saved before any later call can change it; a null path counts as missing.
    const int error = path ? errno : ENOENT;
    out.problem = error == ENOENT || error == ENOTDIR ? DiscProblem::Missing : DiscProblem::Unreadable;
    out.detail = out.problem == DiscProblem::Missing ? ee::HostString("does not exist")
                                                     : ee::HostString("cannot be read: ") + std::strerror(error);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.problem = DiscProblem::NotAFile;
    out.detail = S_ISDIR(st.st_mode) ? "is a folder, not a disc image file" : "is not a regular file";
    return out;
  }
  auto image = OpenImageFile(path);
  if (!image) {
    out.problem = DiscProblem::Unreadable;
    out.detail = ee::HostString("cannot be read: ") + std::strerror(errno);
    return out;
  }
  return CheckDiscImage(*image);
}

bool DiscHasRootFolder(DiscImage& image, const char* name) {
  if (!name) return false;
  u8 sector[kCdSectorSize];
  Extent root{};
  if (!ReadRoot(image, sector, root)) return false;
  const size_t length = std::strlen(name);
  bool found = false;
  u32 sectorsRead = 0;
  ForEachRecord(image, root, sector, sectorsRead, [&](const Record& r) {
    // Lengths are compared first because the record's name is unterminated and a prefix must not
    // match: "DATA" does not find "DATA2". The walk stops at the first match, so a later record
    // cannot overwrite `found`.
    found = r.directory && !r.self && r.nameLength == length && strncasecmp(r.name, name, length) == 0;
    return !found;
  });
  return found;
}

}  // namespace cdvd
