#include "tools/mkdisc/pack_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace mkdisc {
namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> out;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

void Put32(Bytes& b, size_t at, u32 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
  b[at + 2] = static_cast<u8>(v >> 16);
  b[at + 3] = static_cast<u8>(v >> 24);
}

size_t Align(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Image

PackImageBuilder::Dir& PackImageBuilder::DirFor(const std::vector<std::string>& components, size_t count) {
  Dir* dir = &mRoot;
  for (size_t i = 0; i < count; ++i) {
    auto it =
        std::find_if(dir->subdirs.begin(), dir->subdirs.end(), [&](const Dir& d) { return d.name == components[i]; });
    if (it == dir->subdirs.end()) {
      dir->subdirs.push_back(Dir{components[i], {}, {}});
      dir = &dir->subdirs.back();
    } else {
      dir = &*it;
    }
  }
  return *dir;
}

void PackImageBuilder::AddFile(const std::string& path, Bytes bytes) {
  const auto components = SplitPath(path);
  if (components.empty()) return;
  Dir& dir = DirFor(components, components.size() - 1);
  for (auto& file : dir.files)
    if (file.first == components.back()) {
      file.second = std::move(bytes);
      return;
    }
  dir.files.emplace_back(components.back(), std::move(bytes));
}

void PackImageBuilder::AddDirectory(const std::string& path) {
  const auto components = SplitPath(path);
  DirFor(components, components.size());
}

size_t PackImageBuilder::FileCount() const {
  std::function<size_t(const Dir&)> count = [&](const Dir& d) {
    size_t n = d.files.size();
    for (const Dir& s : d.subdirs) n += count(s);
    return n;
  };
  return count(mRoot);
}

Bytes PackImageBuilder::Build() const {
  // Layout in passes: structures first (nodes and entry arrays, 4-byte aligned), then names, then
  // file data (16-byte aligned). Directory entries are written where their parent's array lies.
  constexpr size_t kHeaderSize = 16;
  Bytes image(kHeaderSize + 8, 0);
  std::memcpy(image.data(), "QZCCD\0\0\0", 8);
  u32 files = 0, dirs = 0;

  struct Pending {
    const Dir* dir;
    size_t entryAt;  // where this directory's entry (name, node) is written
  };
  std::vector<Pending> queue{{&mRoot, kHeaderSize}};
  struct NameFix {
    size_t at;
    std::string text;
  };
  struct DataFix {
    size_t at;
    const Bytes* bytes;
  };
  std::vector<NameFix> names;
  std::vector<DataFix> data;
  for (size_t q = 0; q < queue.size(); ++q) {
    const Dir& dir = *queue[q].dir;
    ++dirs;
    const size_t node = Align(image.size(), 4);
    const size_t fileEntries = node + 16;
    const size_t subdirEntries = fileEntries + dir.files.size() * 16;
    image.resize(subdirEntries + dir.subdirs.size() * 8, 0);
    names.push_back({queue[q].entryAt, dir.name});
    Put32(image, queue[q].entryAt + 4, static_cast<u32>(node));
    Put32(image, node, static_cast<u32>(fileEntries));
    Put32(image, node + 4, static_cast<u32>(subdirEntries));
    Put32(image, node + 8, static_cast<u32>(dir.files.size()));
    Put32(image, node + 12, static_cast<u32>(dir.subdirs.size()));
    for (size_t i = 0; i < dir.files.size(); ++i) {
      const size_t e = fileEntries + i * 16;
      names.push_back({e, dir.files[i].first});
      data.push_back({e + 4, &dir.files[i].second});
      Put32(image, e + 8, static_cast<u32>(dir.files[i].second.size()));
      ++files;
    }
    for (size_t i = 0; i < dir.subdirs.size(); ++i) queue.push_back({&dir.subdirs[i], subdirEntries + i * 8});
  }
  for (const NameFix& n : names) {
    const size_t at = image.size();
    image.insert(image.end(), n.text.begin(), n.text.end());
    image.push_back(0);
    Put32(image, n.at, static_cast<u32>(at));
  }
  for (const DataFix& d : data) {
    const size_t at = Align(image.size(), 16);
    image.resize(at, 0);
    image.insert(image.end(), d.bytes->begin(), d.bytes->end());
    Put32(image, d.at, static_cast<u32>(at));
  }
  image.resize(Align(image.size(), 16), 0);
  Put32(image, 8, files);
  Put32(image, 12, dirs);
  return image;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool PackStreamWriter::Copy(int form, const u8* literals, u32 literalCount, u32 length, u32 distance) {
  if (literalCount > 3 || distance < 1) return false;
  const u32 d = distance - 1;
  switch (form) {
    case 1:
      if (length < 3 || length > 10 || distance > 1024) return false;
      mOut.push_back(static_cast<u8>(((d >> 8) << 5) | ((length - 3) << 2) | literalCount));
      mOut.push_back(static_cast<u8>(d));
      break;
    case 2:
      if (length < 4 || length > 67 || distance > 16384) return false;
      mOut.push_back(static_cast<u8>(0x80 | (length - 4)));
      mOut.push_back(static_cast<u8>((literalCount << 6) | (d >> 8)));
      mOut.push_back(static_cast<u8>(d));
      break;
    case 3:
      if (length < 5 || length > 1028 || distance > 131072) return false;
      mOut.push_back(static_cast<u8>(0xC0 | ((d >> 16) << 4) | (((length - 5) >> 8) << 2) | literalCount));
      mOut.push_back(static_cast<u8>(d >> 8));
      mOut.push_back(static_cast<u8>(d));
      mOut.push_back(static_cast<u8>(length - 5));
      break;
    default:
      return false;
  }
  mOut.insert(mOut.end(), literals, literals + literalCount);
  return true;
}

bool PackStreamWriter::LiteralRun(const u8* literals, u32 count) {
  if (count < 4 || count > 112 || count % 4 != 0) return false;
  mOut.push_back(static_cast<u8>(0xE0 | (count / 4 - 1)));
  mOut.insert(mOut.end(), literals, literals + count);
  return true;
}

bool PackStreamWriter::End(const u8* literals, u32 count) {
  if (count > 3) return false;
  mOut.push_back(static_cast<u8>(0xFC | count));
  mOut.insert(mOut.end(), literals, literals + count);
  return true;
}

namespace {

constexpr u32 kWindow = 131072;
constexpr u32 kMaxMatch = 1028;
constexpr int kHashBits = 16;
constexpr int kChainDepth = 48;

u32 Hash3(const u8* p) { return ((u32{p[0]} << 16 | u32{p[1]} << 8 | p[2]) * 2654435761u) >> (32 - kHashBits); }

// Whether a match can be written by some form.
bool Encodable(u32 length, u32 distance) {
  if (length >= 5) return distance <= 131072;
  if (length == 4) return distance <= 16384;
  if (length == 3) return distance <= 1024;
  return false;
}

// The cheapest form for a match (the caller keeps length <= 1028).
int FormFor(u32 length, u32 distance) {
  if (length <= 10 && distance <= 1024) return 1;
  if (length <= 67 && distance <= 16384) return 2;
  return 3;
}

class Compressor {
 public:
  explicit Compressor(const Bytes& in) : mIn(in), mHead(1u << kHashBits, -1), mPrev(kWindow, -1) {}

  Bytes Run() {
    const u32 n = static_cast<u32>(mIn.size());
    u32 pos = 0;
    u32 literalStart = 0;
    while (pos < n) {
      InsertUpTo(pos);
      u32 length = 0, distance = 0;
      FindMatch(pos, length, distance);
      if (length >= 3 && length < 32 && pos + 1 < n) {
        // One step of lazy matching: a clearly longer match one byte later wins.
        InsertUpTo(pos + 1);
        u32 length2 = 0, distance2 = 0;
        FindMatch(pos + 1, length2, distance2);
        if (length2 > length + 1) {
          ++pos;
          length = length2;
          distance = distance2;
        }
      }
      if (length >= 3) {
        EmitLiterals(literalStart, pos);
        mWriter.Copy(FormFor(length, distance), mIn.data() + pos - mCarry, mCarry, length, distance);
        mCarry = 0;
        pos += length;
        literalStart = pos;
      } else {
        ++pos;
      }
    }
    EmitLiterals(literalStart, n);
    mWriter.End(mIn.data() + n - mCarry, mCarry);
    return mWriter.Commands();
  }

 private:
  // Enters every position below `pos` into the hash chains.
  void InsertUpTo(u32 pos) {
    const u32 limit = mIn.size() >= 3 ? static_cast<u32>(mIn.size()) - 2 : 0;
    for (; mNextInsert < pos && mNextInsert < limit; ++mNextInsert) {
      const u32 h = Hash3(mIn.data() + mNextInsert);
      mPrev[mNextInsert % kWindow] = mHead[h];
      mHead[h] = static_cast<s32>(mNextInsert);
    }
    if (mNextInsert < pos) mNextInsert = pos;
  }

  void FindMatch(u32 pos, u32& bestLength, u32& bestDistance) {
    bestLength = 0;
    bestDistance = 0;
    const u32 n = static_cast<u32>(mIn.size());
    if (pos + 3 > n) return;
    const u32 maxLength = std::min(kMaxMatch, n - pos);
    s32 candidate = mHead[Hash3(mIn.data() + pos)];
    for (int depth = 0; depth < kChainDepth && candidate >= 0; ++depth) {
      const u32 c = static_cast<u32>(candidate);
      if (c >= pos || pos - c > kWindow) break;
      const u8* a = mIn.data() + c;
      const u8* b = mIn.data() + pos;
      if (bestLength < maxLength && a[bestLength] == b[bestLength]) {
        u32 l = 0;
        while (l < maxLength && a[l] == b[l]) ++l;
        if (l > bestLength && Encodable(l, pos - c)) {
          bestLength = l;
          bestDistance = pos - c;
          if (l == maxLength) break;
        }
      }
      const s32 next = mPrev[c % kWindow];
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
  }

  // Literals [from, to): runs of four for all but the last 0-3, which ride on the next command.
  void EmitLiterals(u32 from, u32 to) {
    u32 count = to - from;
    const u8* p = mIn.data() + from;
    while (count >= 4) {
      const u32 run = std::min<u32>(112, count & ~3u);
      mWriter.LiteralRun(p, run);
      p += run;
      count -= run;
    }
    mCarry = count;
  }

  const Bytes& mIn;
  std::vector<s32> mHead;
  std::vector<s32> mPrev;
  PackStreamWriter mWriter;
  u32 mCarry = 0;
  u32 mNextInsert = 0;
};

}  // namespace

Bytes CompressPackCommands(const Bytes& image) { return Compressor(image).Run(); }

Bytes WritePackFile(u32 unpackedSize, const Bytes& commands, PackForm form, u8 gapFill) {
  Bytes out;
  out.reserve(commands.size() + 6 + 512);
  out.push_back(form == PackForm::k16FB ? 0x16 : 0x15);
  out.push_back(0xFB);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(unpackedSize >> shift));
  out.insert(out.end(), commands.begin(), commands.end());
  if (form == PackForm::k16FB && out.size() > 32768) out.insert(out.begin() + 32768, 512, gapFill);
  return out;
}

Bytes PackImage(const Bytes& image, PackForm form, u8 gapFill) {
  return WritePackFile(static_cast<u32>(image.size()), CompressPackCommands(image), form, gapFill);
}

}  // namespace mkdisc
