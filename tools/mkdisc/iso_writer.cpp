/*
 * Builds a whole ISO 9660 image in memory from files and directories given by path. AddFile and
 * AddDirectory only fill two maps; Build reads them without changing them and does the layout. It
 * first gives the path tables, directories and file contents their sectors, and only then
 * allocates the image and writes into it, because records point to sectors that come later and to
 * each other. Sizing and writing walk the same child order with the same record lengths, so a
 * change to one must be made to the other.
 */
#include "tools/mkdisc/iso_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "core/iso9660_records.h"

namespace mkdisc {
namespace {

constexpr u32 kSector = 2048;
// Build copies the descriptor into the image as one block, so the struct must fill its sector
// exactly.
static_assert(sizeof(IsoPrimaryVolumeDescriptor) == kSector);

// Joins the first count components, so a smaller count names an ancestor: {A, B, C} with 2 gives
// "A/B".
std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// Little-endian first, then big-endian: 2048 (0x0800) becomes 00 08 08 00.
void Both16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
  p[2] = static_cast<u8>(v >> 8);
  p[3] = static_cast<u8>(v);
}

void Both32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<u8>(v >> (8 * (3 - i)));
}

void Le32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

void Be32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * (3 - i)));
}

void Le16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v);
  p[1] = static_cast<u8>(v >> 8);
}

void Be16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}

// A text field padded with blanks.
template <size_t N>
void Text(char (&field)[N], const std::string& s) {
  std::memset(field, ' ', N);
  // Longer text is cut at N, and the field gets no terminating zero.
  std::memcpy(field, s.data(), std::min(N, s.size()));
}

// The standard's fixed part is 33 bytes, so an even name length needs a pad byte to keep the
// record even: a name of 1 gives 34, one of 10 gives 44.
u32 RecordLength(size_t nameLength) {
  return static_cast<u32>(sizeof(IsoDirectoryRecord) + nameLength + ((nameLength % 2) == 0 ? 1 : 0));
}

// A fixed date, so the same content always gives the same image.
void RecordDate(u8* p) {
  // The year counts from 1900, and the last byte is the offset from GMT.
  const u8 date[7] = {102, 1, 1, 0, 0, 0, 0};
  std::memcpy(p, date, 7);
}

void VolumeDate(u8* p) {
  // Sixteen digits without the literal's terminator; the byte after them is a binary GMT offset,
  // not a digit.
  std::memcpy(p, "2002010100000000", 16);
  p[16] = 0;
}

// Links are indexes and not pointers, since the list grows while it is built. The root's parent
// stays 0, its own index, so its ".." record points back to itself.
struct DirNode {
  std::string path;  // "" for the root
  std::string name;
  int parent = 0;  // index into the directory list
  std::vector<int> subdirs;
  std::vector<std::string> files;  // full paths
  u32 extent = 0;
  u32 size = 0;    // bytes (whole sectors)
  int number = 0;  // path table number, 1-based
};

}  // namespace

// Upper-casing here makes the map keys independent of case: "a/B" and "A/b" meet in one entry.
std::vector<std::string> IsoComponents(const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  for (std::string& part : parts) part = UpperCase(part);
  return parts;
}

// Registers each ancestor as well as the file: "A/B/C.BIN" adds "A" and "A/B". Build relies on
// this to find the file's directory. A path without components is ignored.
void IsoBuilder::AddFile(const std::string& path, std::vector<u8> bytes) {
  const auto parts = IsoComponents(path);
  if (parts.empty()) return;
  for (size_t i = 1; i < parts.size(); ++i) mDirs[Join(parts, i)] = true;
  mFiles[Join(parts, parts.size())] = std::move(bytes);
}

// The loop includes the full length, since here the last component is a directory too.
void IsoBuilder::AddDirectory(const std::string& path) {
  const auto parts = IsoComponents(path);
  for (size_t i = 1; i <= parts.size(); ++i) mDirs[Join(parts, i)] = true;
}

std::vector<u8> IsoBuilder::Build(const std::string& volumeId) const {
  // Directory list in breadth-first order, children sorted by name (as the standard orders them).
  std::vector<DirNode> dirs(1);
  dirs[0].number = 1;
  // The empty path is seeded so that top-level names find the root as their parent.
  std::map<std::string, int> index{{"", 0}};
  {
    std::vector<std::string> paths;
    for (const auto& d : mDirs) paths.push_back(d.first);
    // Depth, counted in slashes, comes first, so a parent is already in index when its children
    // look it up.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
      const auto da = std::count(a.begin(), a.end(), '/');
      const auto db = std::count(b.begin(), b.end(), '/');
      return da != db ? da < db : a < b;
    });
    for (const std::string& p : paths) {
      const size_t slash = p.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : p.substr(0, slash);
      DirNode node;
      node.path = p;
      node.name = slash == std::string::npos ? p : p.substr(slash + 1);
      node.parent = index[parent];
      // dirs.size() is the position the node takes at the push_back below.
      index[p] = static_cast<int>(dirs.size());
      dirs[static_cast<size_t>(node.parent)].subdirs.push_back(static_cast<int>(dirs.size()));
      dirs.push_back(node);
    }
  }
  for (const auto& f : mFiles) {
    const size_t slash = f.first.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : f.first.substr(0, slash);
    dirs[static_cast<size_t>(index[parent])].files.push_back(f.first);
  }
  auto baseName = [](const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
  };
  // Re-number breadth first (parents before children, siblings by name).
  {
    // The sort by full path is not yet the right order: "A-B/X" comes before "A/Y" because '-'
    // precedes '/', yet "A" comes before "A-B", so its children must too. The list serves as a
    // queue that grows while it is walked, hence the loop by index.
    std::vector<int> order{0};
    for (size_t i = 0; i < order.size(); ++i) {
      auto subs = dirs[static_cast<size_t>(order[i])].subdirs;
      std::sort(subs.begin(), subs.end(), [&](int a, int b) { return dirs[a].name < dirs[b].name; });
      dirs[static_cast<size_t>(order[i])].subdirs = subs;
      for (int s : subs) order.push_back(s);
    }
    for (size_t i = 0; i < order.size(); ++i) dirs[static_cast<size_t>(order[i])].number = static_cast<int>(i) + 1;
  }
  std::vector<int> bfs(dirs.size());
  // Inverts the numbering: bfs[number - 1] is the list index. The root keeps index 0, which the i
  // == 0 tests below rely on.
  for (size_t i = 0; i < dirs.size(); ++i) bfs[static_cast<size_t>(dirs[i].number - 1)] = static_cast<int>(i);

  // Records of one directory, in order: ".", "..", then children by name.
  struct Child {
    std::string name;  // as stored
    bool dir;
    int dirIndex;
    std::string file;
  };
  auto childrenOf = [&](const DirNode& d) {
    std::vector<Child> out;
    for (int s : d.subdirs) out.push_back({dirs[static_cast<size_t>(s)].name, true, s, ""});
    for (const std::string& f : d.files) out.push_back({baseName(f) + ";1", false, -1, f});
    // Files are compared with their ";1" attached and mixed with the directories, as the records
    // will be stored.
    std::sort(out.begin(), out.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
    return out;
  };
  auto directoryBytes = [&](const DirNode& d) {
    // A dry run of the packing: a record may not cross a sector boundary, so one that does not fit
    // opens a new sector. With 10-character stored names, two records of 34 and 45 of 44 bytes
    // fill 2048 exactly; the 46th starts sector two.
    u32 used = 0, sectors = 1;
    auto add = [&](size_t nameLength) {
      const u32 len = RecordLength(nameLength);
      if (used + len > kSector) {
        ++sectors;
        used = 0;
      }
      used += len;
    };
    add(1);
    add(1);
    for (const Child& c : childrenOf(d)) add(c.name.size());
    return sectors * kSector;
  };

  // Path tables.
  u32 pathTableSize = 0;
  for (int i : bfs) {
    const DirNode& d = dirs[static_cast<size_t>(i)];
    // The root's name counts as one byte, so its record takes 8 + 1 + 1 = 10 bytes; "TRACKS" takes
    // 14. The 8 must match sizeof(IsoPathTableRecord), by which the writing loop advances.
    const size_t n = i == 0 ? 1 : d.name.size();
    pathTableSize += static_cast<u32>(8 + n + (n % 2));
  }
  const u32 pathSectors = (pathTableSize + kSector - 1) / kSector;
  u32 next = kIsoPrimaryDescriptorSector + 2;  // after the descriptor and the terminator
  const u32 lTable = next;
  next += pathSectors;
  const u32 mTable = next;
  next += pathSectors;
  // All extents and sizes must be known before a record is written, since a directory describes
  // both its parent and its children.
  for (int i : bfs) {
    DirNode& d = dirs[static_cast<size_t>(i)];
    d.extent = next;
    d.size = directoryBytes(d);
    next += d.size / kSector;
  }
  // File extents; identical bytes share one.
  std::map<std::string, u32> fileExtent;
  std::unordered_map<std::string, u32> byContent;
  for (const auto& f : mFiles) {
    // The whole content is the key, so a mere hash collision cannot merge different files.
    const std::string key(f.second.begin(), f.second.end());
    auto it = byContent.find(key);
    if (it != byContent.end()) {
      fileExtent[f.first] = it->second;
      continue;
    }
    fileExtent[f.first] = next;
    byContent.emplace(key, next);
    // Rounds up, 2049 bytes to two sectors, and gives even an empty file a sector of its own.
    next += std::max<u32>(1, static_cast<u32>((f.second.size() + kSector - 1) / kSector));
  }
  const u32 totalSectors = next;
  // The zero fill supplies the padding: record pad bytes, sector tails and unused sectors are not
  // written later.
  std::vector<u8> image(static_cast<size_t>(totalSectors) * kSector, 0);

  // Writes one record at p and leaves its pad byte alone. With nameIsByte the name is the single
  // given byte, as the standard wants for ".", ".." and the root.
  auto writeRecord = [&](u8* p, const std::string& name, bool nameIsByte, u8 byte, u32 extent, u32 size, bool dir) {
    const size_t nameLength = nameIsByte ? 1 : name.size();
    const u32 len = RecordLength(nameLength);
    IsoDirectoryRecord r{};
    r.mLength = static_cast<u8>(len);
    Both32(r.mExtent, extent);
    Both32(r.mDataLength, size);
    RecordDate(r.mDate);
    r.mFlags = dir ? kIsoDirectoryFlag : 0;
    Both16(r.mVolumeSequence, 1);
    r.mNameLength = static_cast<u8>(nameLength);
    std::memcpy(p, &r, sizeof r);
    if (nameIsByte)
      p[sizeof r] = byte;
    else
      std::memcpy(p + sizeof r, name.data(), name.size());
    return len;
  };

  // Directories.
  for (int i : bfs) {
    const DirNode& d = dirs[static_cast<size_t>(i)];
    const DirNode& parent = dirs[static_cast<size_t>(d.parent)];
    u8* base = image.data() + static_cast<size_t>(d.extent) * kSector;
    u32 sector = 0, used = 0;
    // Must break sectors exactly where directoryBytes did, or records would run past the
    // directory's extent.
    auto place = [&](size_t nameLength) {
      const u32 len = RecordLength(nameLength);
      if (used + len > kSector) {
        ++sector;
        used = 0;
      }
      u8* p = base + sector * kSector + used;
      used += len;
      return p;
    };
    writeRecord(place(1), "", true, 0, d.extent, d.size, true);
    writeRecord(place(1), "", true, 1, parent.extent, parent.size, true);
    for (const Child& c : childrenOf(d)) {
      if (c.dir) {
        const DirNode& s = dirs[static_cast<size_t>(c.dirIndex)];
        writeRecord(place(c.name.size()), c.name, false, 0, s.extent, s.size, true);
      } else {
        // A file's record holds its exact byte count, while a directory's holds whole sectors.
        const auto& bytes = mFiles.at(c.file);
        writeRecord(place(c.name.size()), c.name, false, 0, fileExtent.at(c.file), static_cast<u32>(bytes.size()),
                    false);
      }
    }
  }
  // Files.
  std::map<u32, bool> written;
  for (const auto& f : mFiles) {
    const u32 extent = fileExtent.at(f.first);
    // Files that share an extent hold the same bytes, so the first copy is enough.
    if (written[extent]) continue;
    written[extent] = true;
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!f.second.empty())
      std::memcpy(image.data() + static_cast<size_t>(extent) * kSector, f.second.data(), f.second.size());
  }
  // Path tables (L little-endian, M big-endian).
  {
    u8* l = image.data() + static_cast<size_t>(lTable) * kSector;
    u8* m = image.data() + static_cast<size_t>(mTable) * kSector;
    // One offset serves both tables, whose records differ in byte order but not in length.
    size_t at = 0;
    for (int i : bfs) {
      const DirNode& d = dirs[static_cast<size_t>(i)];
      const std::string name = i == 0 ? std::string(1, '\0') : d.name;
      // The table refers to parents by breadth-first number, not by list index; the root names
      // itself, 1.
      const u16 parentNumber = static_cast<u16>(dirs[static_cast<size_t>(d.parent)].number);
      for (int table = 0; table < 2; ++table) {
        IsoPathTableRecord r{};
        r.mNameLength = static_cast<u8>(name.size());
        if (table == 0) {
          Le32(r.mExtent, d.extent);
          Le16(r.mParent, parentNumber);
        } else {
          Be32(r.mExtent, d.extent);
          Be16(r.mParent, parentNumber);
        }
        u8* p = (table == 0 ? l : m) + at;
        std::memcpy(p, &r, sizeof r);
        std::memcpy(p + sizeof r, name.data(), name.size());
      }
      at += sizeof(IsoPathTableRecord) + name.size() + (name.size() % 2);
    }
  }
  // Primary volume descriptor and terminator.
  {
    IsoPrimaryVolumeDescriptor d{};
    d.mType = kIsoPrimaryDescriptorType;
    std::memcpy(d.mStandardId, kIsoStandardId, sizeof d.mStandardId);
    d.mVersion = 1;
    Text(d.mSystemId, "PLAYSTATION");
    Text(d.mVolumeId, UpperCase(volumeId));
    Both32(d.mVolumeSpaceSize, totalSectors);
    Both16(d.mVolumeSetSize, 1);
    Both16(d.mVolumeSequenceNumber, 1);
    Both16(d.mLogicalBlockSize, static_cast<u16>(kSector));
    Both32(d.mPathTableSize, pathTableSize);
    Le32(d.mLPathTable, lTable);
    Be32(d.mMPathTable, mTable);
    // Repeats the root's own "." record, so a reader can start from the descriptor alone.
    writeRecord(d.mRootRecord, "", true, 0, dirs[0].extent, dirs[0].size, true);
    Text(d.mVolumeSetId, "");
    Text(d.mPublisherId, "QZ2002 PROJECT");
    Text(d.mPreparerId, "MKDISC");
    Text(d.mApplicationId, "MKDISC");
    Text(d.mCopyrightFile, "");
    Text(d.mAbstractFile, "");
    Text(d.mBibliographicFile, "");
    VolumeDate(d.mCreationDate);
    VolumeDate(d.mModificationDate);
    // Sixteen '0' digits and a zero byte are the standard's form for a date not given.
    std::memset(d.mExpirationDate, '0', 16);
    d.mExpirationDate[16] = 0;
    VolumeDate(d.mEffectiveDate);
    d.mFileStructureVersion = 1;
    std::memcpy(image.data() + kIsoPrimaryDescriptorSector * kSector, &d, sizeof d);
    u8* t = image.data() + (kIsoPrimaryDescriptorSector + 1) * kSector;
    t[0] = kIsoTerminatorType;
    std::memcpy(t + 1, kIsoStandardId, sizeof kIsoStandardId);
    // The version follows the type byte and the five identifier characters.
    t[6] = 1;
  }
  return image;
}

}  // namespace mkdisc
