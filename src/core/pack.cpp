#include "core/pack.h"

#include <cstdlib>
#include <cstring>

#include "core/debug_output.h"
#include "core/paged_window.h"

namespace {

constexpr int kPackChannel = 2;

// Bytes of a stream held in memory.
struct MemorySource {
  const u8* mpNext;
  const u8* mpEnd;

  bool Fetch(u8* destination, u32 n) {
    if (static_cast<u32>(mpEnd - mpNext) < n) return false;
    std::memcpy(destination, mpNext, n);
    mpNext += n;
    return true;
  }
  // The bytes that follow in one piece, and a step over n of them.
  u32 Span(const u8*& at) {
    at = mpNext;
    return static_cast<u32>(mpEnd - mpNext);
  }
  void Skip(u32 n) { mpNext += n; }
};

// Bytes of a stream fetched through the paged window, a window's worth at a time.
struct PagedSource {
  CPagedPtrMem* mpReader;
  s32 mOffset;
  s32 mSize;

  bool Fetch(u8* destination, u32 n) {
    if (mOffset < 0 || static_cast<u32>(mSize - mOffset) < n) return false;
    while (n > 0) {
      const u8* window = mpReader->GetByte(mOffset);
      const s32 available = mpReader->WindowStart() + CPagedPtrMem::kWindowSize - mOffset;
      const u32 take = n < static_cast<u32>(available) ? n : static_cast<u32>(available);
      std::memcpy(destination, window, take);
      destination += take;
      mOffset += static_cast<s32>(take);
      n -= take;
    }
    return true;
  }
  u32 Span(const u8*& at) {
    if (mOffset < 0 || mOffset >= mSize) return 0;
    at = mpReader->GetByte(mOffset);
    if (!at) return 0;
    const s32 window = mpReader->WindowStart() + CPagedPtrMem::kWindowSize - mOffset;
    return static_cast<u32>(window < mSize - mOffset ? window : mSize - mOffset);
  }
  void Skip(u32 n) { mOffset += static_cast<s32>(n); }
};

// The header: magic, then the size field whose width the magic gives. Returns the size or sets
// error; `consumed` is where the commands start.
template <typename Source>
PackStreamError ReadHeader(Source& source, u32& size, u32& consumed) {
  u8 magic[2];
  if (!source.Fetch(magic, 2)) return PackStreamError::kTruncatedHeader;
  if (magic[1] != 0xFB || (magic[0] != 0x10 && magic[0] != 0x11 && magic[0] != 0x15 && magic[0] != 0x16))
    return PackStreamError::kNotCompressed;
  u8 field[4];
  int width = 4;
  consumed = 2;
  if (magic[0] == 0x11) {
    if (!source.Fetch(field, 3)) return PackStreamError::kTruncatedHeader;  // unused field
    consumed += 3;
  }
  if (magic[0] == 0x10 || magic[0] == 0x11) width = 3;
  if (!source.Fetch(field, static_cast<u32>(width))) return PackStreamError::kTruncatedHeader;
  consumed += static_cast<u32>(width);
  size = 0;
  for (int i = 0; i < width; ++i) size = (size << 8) | field[i];
  if (size > kPackMaxUnpackedSize) return PackStreamError::kTooLarge;
  return PackStreamError::kNone;
}

// Copies n bytes from `from` to `to` (from < to) in chunks of `step` bytes, which may write up to
// step - 1 bytes past to + n: each chunk reads only bytes written before it while to - from >= step.
template <u32 step>
inline void CopyChunks(u8* to, const u8* from, u32 n) {
  for (u32 i = 0; i < n; i += step) std::memcpy(to + i, from + i, step);
}

// The commands of `bytes` of stream in one piece while they hold any command and the output has
// room for the command at hand: literals and copies then move in whole chunks. Stops before the
// end command, or where room runs short, for the checked loop to go on; kNone or an error.
// A chunk may write past the command's last byte (never past the unpacked size): those bytes are
// written again by the commands after, or zeroed at the end; a stream refused on the way may leave
// such bytes behind the last whole command.
PackStreamError FastCommands(const u8* const start, u32 bytes, u32& consumed, u8* output, u8*& out, u8* end) {
  constexpr u32 kInputRoom = 4 + 112 + 16;  // a command, its literals and a chunk's over-read
  constexpr u32 kChunkRoom = 16;            // past a command's output, for its last chunk
  const u8* in = start;
  const u8* const inEnd = start + bytes;
  while (inEnd - in >= kInputRoom) {
    const u32 c0 = in[0];
    u32 literals;
    u32 length;
    u32 distance;
    u32 size;
    if (c0 < 0x80) {
      literals = c0 & 3u;
      length = ((c0 >> 2) & 7u) + 3u;
      distance = ((c0 & 0x60u) << 3) + in[1] + 1u;
      size = 2;
    } else if (c0 < 0xC0) {
      literals = static_cast<u32>(in[1]) >> 6;
      length = (c0 & 0x3Fu) + 4u;
      distance = ((in[1] & 0x3Fu) << 8) + in[2] + 1u;
      size = 3;
    } else if (c0 < 0xE0) {
      literals = c0 & 3u;
      length = ((c0 & 0x0Cu) << 6) + in[3] + 5u;
      distance = ((c0 & 0x10u) << 12) + (static_cast<u32>(in[1]) << 8) + in[2] + 1u;
      size = 4;
    } else if (c0 < 0xFC) {
      literals = ((c0 & 0x1Fu) + 1u) * 4u;
      if (static_cast<u32>(end - out) < literals + kChunkRoom) break;
      CopyChunks<16>(out, in + 1, literals);
      out += literals;
      in += 1 + literals;
      continue;
    } else {
      break;
    }
    if (static_cast<u32>(end - out) < literals + length + kChunkRoom) break;
    std::memcpy(out, in + size, 4);
    out += literals;
    in += size + literals;
    if (distance > static_cast<u32>(out - output)) {
      consumed = static_cast<u32>(in - start);
      return PackStreamError::kCopyBeforeStart;
    }
    const u8* from = out - distance;
    if (distance >= 16) {
      CopyChunks<16>(out, from, length);
    } else if (distance >= 8) {
      CopyChunks<8>(out, from, length);
    } else if (distance == 1) {
      std::memset(out, *from, length);
    } else {
      for (u32 i = 0; i < length; ++i) out[i] = from[i];
    }
    out += length;
  }
  consumed = static_cast<u32>(in - start);
  return PackStreamError::kNone;
}

// The command loop. Every write is checked against the unpacked size and every copy against the
// start of the output before a byte moves.
template <typename Source>
PackStreamError DecodeCommands(Source& source, u8* output, u32 limit, u32& written) {
  u8* out = output;
  u8* const end = output + limit;
  for (;;) {
    // As many commands as can go the fast way, then one the checked way.
    const u8* at = nullptr;
    const u32 span = source.Span(at);
    if (span > 0) {
      u32 consumed = 0;
      const PackStreamError error = FastCommands(at, span, consumed, output, out, end);
      source.Skip(consumed);
      if (error != PackStreamError::kNone) {
        written = static_cast<u32>(out - output);
        return error;
      }
    }
    u8 c[4];
    if (!source.Fetch(c, 1)) {
      written = static_cast<u32>(out - output);
      return PackStreamError::kMissingEnd;
    }
    const u32 c0 = c[0];
    u32 literals;
    u32 length = 0;
    u32 distance = 0;
    bool last = false;
    if (c0 < 0x80) {
      if (!source.Fetch(c + 1, 1)) break;
      literals = c0 & 3u;
      length = ((c0 >> 2) & 7u) + 3u;
      distance = ((c0 & 0x60u) << 3) + c[1] + 1u;
    } else if (c0 < 0xC0) {
      if (!source.Fetch(c + 1, 2)) break;
      literals = static_cast<u32>(c[1]) >> 6;
      length = (c0 & 0x3Fu) + 4u;
      distance = ((c[1] & 0x3Fu) << 8) + c[2] + 1u;
    } else if (c0 < 0xE0) {
      if (!source.Fetch(c + 1, 3)) break;
      literals = c0 & 3u;
      length = ((c0 & 0x0Cu) << 6) + c[3] + 5u;
      distance = ((c0 & 0x10u) << 12) + (static_cast<u32>(c[1]) << 8) + c[2] + 1u;
    } else if (c0 < 0xFC) {
      literals = ((c0 & 0x1Fu) + 1u) * 4u;
    } else {
      literals = c0 & 3u;
      last = true;
    }
    if (literals > 0) {
      if (static_cast<u32>(end - out) < literals) {
        written = static_cast<u32>(out - output);
        return PackStreamError::kOutputOverflow;
      }
      if (!source.Fetch(out, literals)) break;
      out += literals;
    }
    if (last) {
      written = static_cast<u32>(out - output);
      return PackStreamError::kNone;
    }
    if (length > 0) {
      if (distance > static_cast<u32>(out - output)) {
        written = static_cast<u32>(out - output);
        return PackStreamError::kCopyBeforeStart;
      }
      if (static_cast<u32>(end - out) < length) {
        written = static_cast<u32>(out - output);
        return PackStreamError::kOutputOverflow;
      }
      const u8* from = out - distance;
      if (distance >= length) {
        std::memcpy(out, from, length);
      } else if (distance == 1) {
        std::memset(out, *from, length);
      } else {
        // A distance below the length repeats the most recent bytes: one byte at a time.
        for (u32 i = 0; i < length; ++i) out[i] = from[i];
      }
      out += length;
    }
  }
  written = static_cast<u32>(out - output);
  return PackStreamError::kMissingEnd;
}

void ReportRefusal(PackStreamError error) {
  DebugChannelPrintf(kPackChannel, "CCD stream refused: %s\n", PackStreamErrorText(error));
}

}  // namespace

const char* PackStreamErrorText(PackStreamError error) {
  switch (error) {
    case PackStreamError::kNone:
      return "no error";
    case PackStreamError::kNotCompressed:
      return "not a compressed stream";
    case PackStreamError::kTruncatedHeader:
      return "the stream ends inside its header";
    case PackStreamError::kTooLarge:
      return "the unpacked size is too large";
    case PackStreamError::kCopyBeforeStart:
      return "a copy reaches before the start of the output";
    case PackStreamError::kOutputOverflow:
      return "the output runs past the unpacked size";
    case PackStreamError::kMissingEnd:
      return "the stream ends without an end command";
  }
  return "unknown error";
}

u32 ReadBigEndian(CCDPosition position, int n) {
  if (position.reader == nullptr || n < 1 || n > 4) return 0;
  const s32 size = position.reader->StreamSize();
  u32 value = 0;
  for (int i = 0; i < n; ++i) {
    const s32 offset = position.offset + i;
    const u32 byte = (offset >= 0 && offset < size) ? *position.reader->GetByte(offset) : 0u;
    value = (value << 8) | byte;
  }
  return value;
}

int CCDIsCompressed(CCDPosition position) {
  const u32 magic = ReadBigEndian(position, 2);
  return (magic == 0x10FB || magic == 0x11FB || magic == 0x15FB || magic == 0x16FB) ? 1 : 0;
}

u32 CCDGetUncompressedSize(CCDPosition position) {
  const u32 magic = ReadBigEndian(position, 2);
  if (magic == 0x10FB) return ReadBigEndian({position.offset + 2, position.reader}, 3);
  if (magic == 0x11FB) return ReadBigEndian({position.offset + 5, position.reader}, 3);
  return ReadBigEndian({position.offset + 2, position.reader}, 4);
}

u32 CCDDecompress(CCDPosition position, u8* output) {
  if (position.reader == nullptr) return 0;
  PagedSource source{position.reader, position.offset, position.reader->StreamSize()};
  u32 size = 0;
  u32 consumed = 0;
  PackStreamError error = ReadHeader(source, size, consumed);
  if (error != PackStreamError::kNone) {
    ReportRefusal(error);
    return 0;
  }
  u32 written = 0;
  error = DecodeCommands(source, output, size, written);
  if (error != PackStreamError::kNone) {
    ReportRefusal(error);
    return 0;
  }
  if (written < size) std::memset(output + written, 0, size - written);
  return size;
}

PackStreamResult CCDReadStreamHeader(const u8* stream, u32 streamSize) {
  PackStreamResult result;
  MemorySource source{stream, stream + streamSize};
  result.error = ReadHeader(source, result.unpackedSize, result.streamBytesRead);
  return result;
}

PackStreamResult CCDDecompressMemory(const u8* stream, u32 streamSize, u8* output, u32 capacity) {
  PackStreamResult result;
  MemorySource source{stream, stream + streamSize};
  result.error = ReadHeader(source, result.unpackedSize, result.streamBytesRead);
  if (result.error != PackStreamError::kNone) return result;
  if (capacity < result.unpackedSize) {
    result.error = PackStreamError::kOutputOverflow;
    return result;
  }
  result.error = DecodeCommands(source, output, result.unpackedSize, result.bytesWritten);
  result.streamBytesRead = static_cast<u32>(source.mpNext - stream);
  if (result.error == PackStreamError::kNone && result.bytesWritten < result.unpackedSize)
    std::memset(output + result.bytesWritten, 0, result.unpackedSize - result.bytesWritten);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Relocation

namespace {

// The image's structure words (nodes and entry arrays), one bit per 4-byte word, with a count of
// marked words per 64-word block so that a range query is quick. Structures may not overlap one
// another, nor a name or file data: a later write through a name (upper-casing) or into file data
// (loaders relocate their own files in place) must never change a count or an offset.
// Host scratch memory, taken with malloc: it has no counterpart on the console and must not eat
// into the game's heaps.
class StructureMap {
 public:
  explicit StructureMap(u32 imageSize)
      : mWords((imageSize + 3) / 4),
        mBlocks((mWords + 63) / 64),
        mpBits(static_cast<u64*>(std::calloc(mBlocks + 1, sizeof(u64)))),
        mpPrefix(static_cast<u32*>(std::calloc(mBlocks + 1, sizeof(u32)))) {}
  ~StructureMap() {
    std::free(mpBits);
    std::free(mpPrefix);
  }
  StructureMap(const StructureMap&) = delete;
  StructureMap& operator=(const StructureMap&) = delete;
  bool Ok() const { return mpBits != nullptr && mpPrefix != nullptr; }

  // Marks [offset, offset + bytes) (4-byte aligned); false when any word was marked already.
  bool Mark(u32 offset, u64 bytes) {
    for (u64 w = offset / 4; w < (offset + bytes) / 4; ++w) {
      u64& word = mpBits[w / 64];
      const u64 bit = u64{1} << (w % 64);
      if (word & bit) return false;
      word |= bit;
    }
    return true;
  }
  void Seal() {
    u32 total = 0;
    for (u32 b = 0; b < mBlocks; ++b) {
      mpPrefix[b] = total;
      total += static_cast<u32>(__builtin_popcountll(mpBits[b]));
    }
    mpPrefix[mBlocks] = total;
  }
  // Whether [offset, offset + bytes) touches a structure word.
  bool Touches(u32 offset, u64 bytes) const {
    if (bytes == 0) return false;
    const u64 first = offset / 4;
    const u64 last = (offset + bytes - 1) / 4;  // inclusive
    return Count(last + 1) - Count(first) != 0;
  }

 private:
  // Marked words below w.
  u32 Count(u64 w) const {
    const u64 block = w / 64;
    const u64 bits = w % 64;
    u32 n = mpPrefix[block];
    if (bits) n += static_cast<u32>(__builtin_popcountll(mpBits[block] & ((u64{1} << bits) - 1)));
    return n;
  }

  u64 mWords;
  u64 mBlocks;
  u64* mpBits;
  u32* mpPrefix;
};

struct Relocator {
  u8* mpImage;
  u32 mSize;
  u32 mBase;
  StructureMap* mpMap;

  bool Refuse(const char* what, u32 value) {
    DebugChannelPrintf(kPackChannel, "CCD tree refused: %s (0x%X)\n", what, value);
    return false;
  }

  // An offset into the image for `bytes` bytes. A field relocated before holds an address above
  // any offset (the image lies at 0x20000000 or higher), so it fails here too.
  bool Range(u32 offset, u64 bytes, u32 alignment, const char* what) {
    if (offset > mSize || bytes > mSize - offset) return Refuse(what, offset);
    if ((offset & (alignment - 1)) != 0) return Refuse(what, offset);
    return true;
  }

  bool Structure(u32 offset, u64 bytes) {
    if (!mpMap->Mark(offset, bytes)) return Refuse("structures overlap (a node reached twice?)", offset);
    return true;
  }

  bool Name(u32 offset) {
    if (offset >= mSize) return Refuse("name outside the image", offset);
    if (std::memchr(mpImage + offset, 0, mSize - offset) == nullptr) return Refuse("unterminated name", offset);
    return true;
  }

  // Pass 1: check every offset and count, mark the structures, relocate.
  bool Entry(PackDirEntry* entry, int depth) {
    if (depth > kPackMaxDepth) return Refuse("directory tree too deep", static_cast<u32>(depth));
    const u32 nameOffset = entry->name.mValue;
    const u32 nodeOffset = entry->node.mValue;
    if (!Name(nameOffset)) return false;
    if (!Range(nodeOffset, sizeof(PackNode), 4, "directory node outside the image")) return false;
    if (!Structure(nodeOffset, sizeof(PackNode))) return false;
    entry->name = Addr32<char>::FromRaw(mBase + nameOffset);
    entry->node = Addr32<PackNode>::FromRaw(mBase + nodeOffset);

    PackNode* node = reinterpret_cast<PackNode*>(mpImage + nodeOffset);
    const u32 filesOffset = node->files.mValue;
    const u32 subdirsOffset = node->subdirectories.mValue;
    const u32 fileCount = node->fileCount;
    const u32 subdirCount = node->subdirectoryCount;
    if (fileCount >= kPackMaxCount) return Refuse("too many files in a directory", fileCount);
    if (subdirCount >= kPackMaxCount) return Refuse("too many subdirectories", subdirCount);
    const u64 fileBytes = u64{fileCount} * sizeof(PackFileEntry);
    const u64 subdirBytes = u64{subdirCount} * sizeof(PackDirEntry);
    if (!Range(filesOffset, fileBytes, 4, "file entries outside the image")) return false;
    if (!Range(subdirsOffset, subdirBytes, 4, "subdirectory entries outside the image")) return false;
    if (!Structure(filesOffset, fileBytes) || !Structure(subdirsOffset, subdirBytes)) return false;
    node->files = Addr32<PackFileEntry>::FromRaw(mBase + filesOffset);
    node->subdirectories = Addr32<PackDirEntry>::FromRaw(mBase + subdirsOffset);

    PackFileEntry* files = reinterpret_cast<PackFileEntry*>(mpImage + filesOffset);
    for (u32 i = 0; i < fileCount; ++i) {
      PackFileEntry& file = files[i];
      const u32 fileName = file.name.mValue;
      const u32 data = file.data.mValue;
      if (!Name(fileName)) return false;
      if (!Range(data, file.size, 1, "file data outside the image")) return false;
      file.name = Addr32<char>::FromRaw(mBase + fileName);
      file.data = Addr32<u8>::FromRaw(mBase + data);
      file.openCount = 0;
    }
    PackDirEntry* subdirs = reinterpret_cast<PackDirEntry*>(mpImage + subdirsOffset);
    for (u32 i = 0; i < subdirCount; ++i)
      if (!Entry(&subdirs[i], depth + 1)) return false;
    return true;
  }

  u32 OffsetOf(const void* p) const { return static_cast<u32>(static_cast<const u8*>(p) - mpImage); }

  bool Clear(const char* text) {
    const u32 offset = OffsetOf(text);
    if (mpMap->Touches(offset, std::strlen(text) + 1)) return Refuse("a name overlaps the directory tree", offset);
    return true;
  }

  // Pass 2, over the relocated tree (structures no longer change): names and data must keep off
  // the structures.
  bool Check(const PackDirEntry* entry) {
    if (!Clear(entry->name)) return false;
    const PackNode* node = entry->node;
    const PackFileEntry* files = node->files;
    for (u32 i = 0; i < node->fileCount; ++i) {
      if (!Clear(files[i].name)) return false;
      if (mpMap->Touches(OffsetOf(files[i].data.Get()), files[i].size))
        return Refuse("file data overlaps the directory tree", OffsetOf(files[i].data.Get()));
    }
    const PackDirEntry* subdirs = node->subdirectories;
    for (u32 i = 0; i < node->subdirectoryCount; ++i)
      if (!Check(&subdirs[i])) return false;
    return true;
  }
};

bool NamesEqualUpper(char* a, char* b) {
  PackUpperCase(a);
  PackUpperCase(b);
  return std::strcmp(a, b) == 0;
}

}  // namespace

bool CCDRelocateEntry(PackDirEntry* entry, u8* image, u32 imageSize) {
  Relocator relocator{image, imageSize, ee::PointerToAddr32(image), nullptr};
  const u8* e = reinterpret_cast<const u8*>(entry);
  if (e < image || static_cast<u32>(e - image) > imageSize ||
      imageSize - static_cast<u32>(e - image) < sizeof(PackDirEntry))
    return relocator.Refuse("root entry outside the image", imageSize);
  if (u64{relocator.mBase} + imageSize > 0xFFFFFFFFu) return relocator.Refuse("image above 4 GB", relocator.mBase);
  const u32 entryOffset = static_cast<u32>(e - image);
  if ((entryOffset & 3) != 0) return relocator.Refuse("root entry misaligned", entryOffset);
  StructureMap map(imageSize);
  if (!map.Ok()) return relocator.Refuse("no memory to check the tree", imageSize);
  relocator.mpMap = &map;
  if (!map.Mark(entryOffset, sizeof(PackDirEntry))) return false;
  if (!relocator.Entry(entry, 0)) return false;
  map.Seal();
  return relocator.Check(entry);
}

PackNode* CCDFindSubdirectory(char* name, PackNode* node) {
  if (name == nullptr || node == nullptr) return nullptr;
  PackDirEntry* subdirs = node->subdirectories;
  for (u32 i = 0; i < node->subdirectoryCount; ++i)
    if (NamesEqualUpper(subdirs[i].name, name)) return subdirs[i].node;
  return nullptr;
}

void PackUpperCase(char* text) {
  for (; *text != 0; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
