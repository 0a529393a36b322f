/*
 * Builds a pack file in two stages: a directory tree is laid out as one flat image, and the image
 * is compressed into a stream of copy and literal commands behind a short header. PackImageBuilder
 * collects files by path and Build fixes their offsets. Compressor searches the image for repeats
 * and hands them to PackStreamWriter, which encodes the commands and refuses values that do not
 * fit. WritePackFile adds the signature, the unpacked size and, in one form, a gap. Addresses in
 * the image are offsets from its start, so they hold for the unpacked data and not for the
 * compressed file.
 */
#include "tools/mkdisc/pack_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "core/pack.h"

namespace mkdisc {
namespace {

// The image header: the loader does not read it; the tool writes a tag and the two counts.
struct PackImageHeader {
  char mTag[8];
  u32 mFileCount;
  u32 mDirectoryCount;
};
// The root's directory entry follows the header directly, so a change of size here would overlap
// it or leave a hole.
static_assert(sizeof(PackImageHeader) == kPackImageHeaderSize);

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which it does not allow.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Image

PackImageBuilder::Dir& PackImageBuilder::DirFor(const std::vector<std::string>& components, size_t count) {
  Dir* dir = &mRoot;
  for (size_t i = 0; i < count; ++i) {
    // The loader matches names without regard to case and takes the first: one directory for
    // every spelling, or a file under a second spelling could never be found.
    auto it = std::find_if(dir->subdirs.begin(), dir->subdirs.end(),
                           [&](const Dir& d) { return SameNameIgnoringCase(d.name, components[i]); });
    if (it == dir->subdirs.end()) {
      // The first spelling of a name is the one that is stored.
      dir->subdirs.push_back(Dir{components[i], {}, {}});
      dir = &dir->subdirs.back();
    } else {
      dir = &*it;
    }
  }
  return *dir;
}

// A path given again, in any case, replaces the earlier bytes but keeps the file's place and its
// first spelling. A path without components is ignored.
void PackImageBuilder::AddFile(const std::string& path, Bytes bytes) {
  const auto components = SplitPath(path);
  if (components.empty()) return;
  Dir& dir = DirFor(components, components.size() - 1);
  for (auto& file : dir.files)
    if (SameNameIgnoringCase(file.first, components.back())) {
      file.second = std::move(bytes);
      return;
    }
  dir.files.emplace_back(components.back(), std::move(bytes));
}

// Lets a directory exist without files. One that is already there is left as it is.
void PackImageBuilder::AddDirectory(const std::string& path) {
  const auto components = SplitPath(path);
  DirFor(components, components.size());
}

size_t PackImageBuilder::FileCount() const {
  // A std::function, because the lambda has to call itself by name.
  std::function<size_t(const Dir&)> count = [&](const Dir& d) {
    size_t n = d.files.size();
    for (const Dir& s : d.subdirs) n += count(s);
    return n;
  };
  return count(mRoot);
}

Bytes PackImageBuilder::Build() const {
  // Layout in passes, breadth first: each directory's node with its file entries and its
  // subdirectory entries (4-byte aligned), then every name, then the file data (16-byte aligned).
  // A directory's entry lies in its parent's array, the root's at offset 16. The records are kept
  // here while their offsets are worked out and stored into the image at the end.
  Bytes image(kPackRootEntryOffset + sizeof(PackDirEntry), 0);
  std::vector<const Dir*> dirs{&mRoot};
  std::vector<std::pair<size_t, PackDirEntry>> dirEntries{{kPackRootEntryOffset, PackDirEntry{}}};  // of dirs[i]
  std::vector<std::pair<size_t, PackNode>> nodes;
  std::vector<std::pair<size_t, PackFileEntry>> files;
  std::vector<const Bytes*> data;  // of files[i]
  struct Name {
    bool file;
    size_t index;  // into files or dirEntries
    const std::string* text;
  };
  std::vector<Name> names;
  // The list grows while it is walked: a directory's children go to the end, which gives the
  // breadth-first order. An entry pushed to dirs is matched by one pushed to dirEntries, so index
  // q means the same directory in both.
  for (size_t q = 0; q < dirs.size(); ++q) {
    const Dir& dir = *dirs[q];
    const size_t nodeAt = AlignUp(image.size(), 4);
    const size_t fileAt = nodeAt + sizeof(PackNode);
    const size_t subdirAt = fileAt + dir.files.size() * sizeof(PackFileEntry);
    // The resize adds zeroed room for the node and both arrays in one block, so the children's
    // entries have known offsets before their own nodes are placed.
    image.resize(subdirAt + dir.subdirs.size() * sizeof(PackDirEntry), 0);
    names.push_back({false, q, &dir.name});
    // The entry was made while the parent was handled (the root's before the loop) and learns its
    // node's offset only now.
    dirEntries[q].second.node = Addr32<PackNode>::FromRaw(static_cast<u32>(nodeAt));
    PackNode node{};
    node.files = Addr32<PackFileEntry>::FromRaw(static_cast<u32>(fileAt));
    node.subdirectories = Addr32<PackDirEntry>::FromRaw(static_cast<u32>(subdirAt));
    node.fileCount = static_cast<u32>(dir.files.size());
    node.subdirectoryCount = static_cast<u32>(dir.subdirs.size());
    nodes.emplace_back(nodeAt, node);
    for (size_t i = 0; i < dir.files.size(); ++i) {
      PackFileEntry entry{};
      entry.size = static_cast<u32>(dir.files[i].second.size());
      names.push_back({true, files.size(), &dir.files[i].first});
      data.push_back(&dir.files[i].second);
      files.emplace_back(fileAt + i * sizeof(PackFileEntry), entry);
    }
    for (size_t i = 0; i < dir.subdirs.size(); ++i) {
      dirs.push_back(&dir.subdirs[i]);
      dirEntries.emplace_back(subdirAt + i * sizeof(PackDirEntry), PackDirEntry{});
    }
  }
  // The names follow the last node, each closed by a zero byte, and their offsets go into the
  // records still held outside the image.
  for (const Name& n : names) {
    const auto at = Addr32<char>::FromRaw(static_cast<u32>(image.size()));
    image.insert(image.end(), n.text->begin(), n.text->end());
    image.push_back(0);
    (n.file ? files[n.index].second.name : dirEntries[n.index].second.name) = at;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // Pads before taking the offset, so the recorded address is the aligned one. An empty file
    // gets an address too, with size 0.
    PadTo(image, 16);
    files[i].second.data = Addr32<u8>::FromRaw(static_cast<u32>(image.size()));
    image.insert(image.end(), data[i]->begin(), data[i]->end());
  }
  PadTo(image, 16);
  // The records go in only now that their name, node and data offsets are known. They overwrite
  // the zeroed room and do not change the image's size.
  for (const auto& [at, entry] : dirEntries) StoreAt(image, at, entry);
  for (const auto& [at, node] : nodes) StoreAt(image, at, node);
  for (const auto& [at, entry] : files) StoreAt(image, at, entry);
  // The directory count includes the root.
  const PackImageHeader header{
      {'Q', 'Z', 'C', 'C', 'D', 0, 0, 0}, static_cast<u32>(files.size()), static_cast<u32>(dirs.size())};
  StoreAt(image, 0, header);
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
      // Length 5, distance 300 and two literals give d = 299 = 0x12B, and so the bytes 2A 2B.
      mOut.push_back(static_cast<u8>(((d >> 8) << 5) | ((length - 3) << 2) | literalCount));
      mOut.push_back(static_cast<u8>(d));
      break;
    case 2:
      if (length < 4 || length > 67 || distance > 16384) return false;
      // Length 20, distance 5000 and one literal give d = 0x1387, and so the bytes 90 53 87.
      mOut.push_back(static_cast<u8>(0x80 | (length - 4)));
      mOut.push_back(static_cast<u8>((literalCount << 6) | (d >> 8)));
      mOut.push_back(static_cast<u8>(d));
      break;
    case 3:
      if (length < 5 || length > 1028 || distance > 131072) return false;
      // Length 600, distance 70000 and no literals give d = 0x1116F and a stored length of 595 =
      // 0x253, and so the bytes D8 11 6F 53.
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

// The count is stored in fours, less one. 112 is the limit because it gives 0xFB, and the values
// from 0xFC up mean the end command.
bool PackStreamWriter::LiteralRun(const u8* literals, u32 count) {
  if (count < 4 || count > 112 || count % 4 != 0) return false;
  mOut.push_back(static_cast<u8>(0xE0 | (count / 4 - 1)));
  mOut.insert(mOut.end(), literals, literals + count);
  return true;
}

// Closes the stream and carries the last 0-3 literals, which no run of four can hold.
bool PackStreamWriter::End(const u8* literals, u32 count) {
  if (count > 3) return false;
  mOut.push_back(static_cast<u8>(0xFC | count));
  mOut.insert(mOut.end(), literals, literals + count);
  return true;
}

namespace {

// The window and the longest match are the limits of copy form 3. Raising either would produce
// matches that Copy refuses.
constexpr u32 kWindow = 131072;
constexpr u32 kMaxMatch = 1028;
constexpr int kHashBits = 16;
// Bounds the candidates tried at one position, trading compression for time on data that repeats a
// lot.
constexpr int kChainDepth = 48;

// Three bytes, because that is the shortest match. Different bytes can share a hash, so FindMatch
// still compares the data.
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

// Finds repeats with hash chains: mHead holds the newest position of each hash and mPrev, a ring
// of one window, the position before it. Ten equal bytes become one literal with a copy of length
// 9 at distance 1, then the end command. It keeps a reference to the input, which must outlive it.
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
      // Matches of 32 bytes or more are taken without looking further.
      if (length >= 3 && length < 32 && pos + 1 < n) {
        // One step of lazy matching: a clearly longer match one byte later wins.
        InsertUpTo(pos + 1);
        u32 length2 = 0, distance2 = 0;
        FindMatch(pos + 1, length2, distance2);
        // The next match must be at least two bytes longer, since waiting costs a literal: 6 after
        // 5 is not enough, 7 is. The skipped byte joins the pending literals because literalStart
        // stays.
        if (length2 > length + 1) {
          ++pos;
          length = length2;
          distance = distance2;
        }
      }
      if (length >= 3) {
        EmitLiterals(literalStart, pos);
        // The carried literals are the bytes just before pos. EmitLiterals must run first, as it
        // sets mCarry.
        mWriter.Copy(FormFor(length, distance), mIn.data() + pos - mCarry, mCarry, length, distance);
        mCarry = 0;
        pos += length;
        literalStart = pos;
      } else {
        ++pos;
      }
    }
    // Flushes what follows the last match. Empty input comes straight here and gives the end
    // command alone.
    EmitLiterals(literalStart, n);
    mWriter.End(mIn.data() + n - mCarry, mCarry);
    return mWriter.Commands();
  }

 private:
  // Enters every position below `pos` into the hash chains.
  void InsertUpTo(u32 pos) {
    // A hash needs three bytes, so the last two positions are never entered.
    const u32 limit = mIn.size() >= 3 ? static_cast<u32>(mIn.size()) - 2 : 0;
    for (; mNextInsert < pos && mNextInsert < limit; ++mNextInsert) {
      const u32 h = Hash3(mIn.data() + mNextInsert);
      // The old head must be saved in the ring before the next line replaces it.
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
      // The chain runs from newer to older positions, so once one is out of reach the rest are
      // too.
      if (c >= pos || pos - c > kWindow) break;
      const u8* a = mIn.data() + c;
      const u8* b = mIn.data() + pos;
      // A longer match has to agree at the byte where the best one ended, so one comparison rules
      // out many candidates. The match may run past pos into its own output, which is how runs of
      // one byte are found.
      if (bestLength < maxLength && a[bestLength] == b[bestLength]) {
        u32 l = 0;
        while (l < maxLength && a[l] == b[l]) ++l;
        // Only a strictly longer match replaces the best, so among equal lengths the nearest one
        // stays.
        if (l > bestLength && Encodable(l, pos - c)) {
          bestLength = l;
          bestDistance = pos - c;
          if (l == maxLength) break;
        }
      }
      const s32 next = mPrev[c % kWindow];
      // Links must lead to ever older positions; this also ensures that the walk ends.
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
  }

  // Literals [from, to): runs of four for all but the last 0-3, which ride on the next command.
  void EmitLiterals(u32 from, u32 to) {
    u32 count = to - from;
    const u8* p = mIn.data() + from;
    while (count >= 4) {
      // For 118 literals this writes runs of 112 and 4 and leaves 2 to carry.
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
  out.reserve(commands.size() + 6 + kPackGapSize);
  // Two signature bytes and the size, high byte first, make up the 6 bytes allowed for in the
  // reserve.
  out.push_back(form == PackForm::k16FB ? 0x16 : 0x15);
  out.push_back(0xFB);
  PutBigU32(out, unpackedSize);
  out.insert(out.end(), commands.begin(), commands.end());
  // The gap goes in after the whole file is put together, so its offset counts from the signature.
  // It splits the commands without being part of them, and a file that does not reach past that
  // offset gets none.
  if (form == PackForm::k16FB && out.size() > kPackGapOffset)
    out.insert(out.begin() + kPackGapOffset, kPackGapSize, gapFill);
  return out;
}

// The size recorded is that of the image before compression.
Bytes PackImage(const Bytes& image, PackForm form, u8 gapFill) {
  return WritePackFile(static_cast<u32>(image.size()), CompressPackCommands(image), form, gapFill);
}

}  // namespace mkdisc
