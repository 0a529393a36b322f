// Compressed packs (".ccd", the CCD format): one compressed stream that unpacks into one image,
// and the image is a directory tree of files whose offsets become pointers in place.
//
// A pack file starts with a two-byte big-endian magic (0x10FB, 0x11FB, 0x15FB or 0x16FB) and the
// unpacked size; commands follow, each appending up to 112 literal bytes and then a copy from
// earlier output (see docs/formats/ccd.md). A file-system slot unpacks a whole pack into one
// block of FileSystemHeap and relocates the tree there (CCDRelocateEntry); entries are handed
// out as pointers into that block and never copied.
//
// Packs are outside input. The unpacker refuses a stream that copies from before the start of
// the output, writes past the unpacked size or ends without an end command; the relocation
// refuses an offset outside the image, an unterminated name, an entry array or node that is not
// 4-byte aligned (the console would take an address error), a directory node reached twice and
// a tree deeper than a path can name. Refusals print a message on debug channel 2.
#pragma once

#include <cstddef>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

class CPagedPtrMem;

struct PackNode;
struct PackFileEntry;

// A directory entry: the root entry (image offset 16) and every subdirectory entry.
struct PackDirEntry {
  Addr32<char> name;
  Addr32<PackNode> node;
};
static_assert(sizeof(PackDirEntry) == 8);
static_assert(offsetof(PackDirEntry, node) == 4);

struct PackNode {
  Addr32<PackFileEntry> files;
  Addr32<PackDirEntry> subdirectories;
  u32 fileCount;
  u32 subdirectoryCount;
};
static_assert(sizeof(PackNode) == 16);
static_assert(offsetof(PackNode, fileCount) == 8);

struct PackFileEntry {
  Addr32<char> name;  // the file's own name, no path
  Addr32<u8> data;
  u32 size;
  u32 openCount;  // raised by every open; 0 after loading
};
static_assert(sizeof(PackFileEntry) == 16);
static_assert(offsetof(PackFileEntry, size) == 8);
static_assert(offsetof(PackFileEntry, openCount) == 12);

constexpr u32 kPackImageHeaderSize = 16;
constexpr u32 kPackRootEntryOffset = 16;
constexpr u32 kPackGapOffset = 32768;  // 0x16FB files carry 512 foreign bytes here
constexpr u32 kPackGapSize = 512;
// Larger images cannot be loaded into the arena; such a header is refused as malformed.
constexpr u32 kPackMaxUnpackedSize = 32u * 1024u * 1024u;
// Directory and file counts are below this (the console's loader uses 16-bit indices).
constexpr u32 kPackMaxCount = 65536;
// A path of 512 characters names at most this many directories.
constexpr int kPackMaxDepth = 256;

// A read position in a stream: every byte is fetched through the paged reader.
struct CCDPosition {
  s32 offset = 0;
  CPagedPtrMem* reader = nullptr;
};

// The value of n bytes (1 to 4) at the position, most significant first; the position is not
// advanced. Bytes beyond the stream read as 0.
u32 ReadBigEndian(CCDPosition position, int n);
// 1 when the two bytes at the position form one of the four magics.
int CCDIsCompressed(CCDPosition position);
// The unpacked size from the header at the position.
u32 CCDGetUncompressedSize(CCDPosition position);
// Unpacks the whole stream into output, which must hold CCDGetUncompressedSize bytes. Returns
// that size, or 0 when there is no reader or the stream is malformed (message on channel 2).
// Bytes the stream leaves unwritten are zeroed, so a short stream gives a defined image.
u32 CCDDecompress(CCDPosition position, u8* output);

// The stream in memory, as it stands after the file-level rules (first byte, 0x16FB gap).
enum class PackStreamError {
  kNone,
  kNotCompressed,    // no pack magic
  kTruncatedHeader,  // the stream ends inside the header
  kTooLarge,         // the unpacked size is above kPackMaxUnpackedSize
  kCopyBeforeStart,  // a copy reaches before the first output byte
  kOutputOverflow,   // a command would write past the unpacked size
  kMissingEnd,       // the stream ends without an end command
};
const char* PackStreamErrorText(PackStreamError error);

struct PackStreamResult {
  PackStreamError error = PackStreamError::kNone;
  u32 unpackedSize = 0;  // from the header
  u32 bytesWritten = 0;  // produced by the commands
  u32 streamBytesRead = 0;
};

// Header of a stream in memory: magic check and size. error is kNone, kNotCompressed,
// kTruncatedHeader or kTooLarge; streamBytesRead is where the commands start.
PackStreamResult CCDReadStreamHeader(const u8* stream, u32 streamSize);
// Unpacks a stream held in memory into output (capacity bytes; at least the unpacked size).
PackStreamResult CCDDecompressMemory(const u8* stream, u32 streamSize, u8* output, u32 capacity);

// Fixes up the tree below the entry in place: every offset += the image's address, open counts
// 0, depth first. The entry must lie in the image. Returns false (and prints why) when the tree
// does not fit the image; the image is then partly relocated and must not be used.
bool CCDRelocateEntry(PackDirEntry* entry, u8* image, u32 imageSize);

// The subdirectory of the node whose name equals the given name, compared after upper-casing
// both in place (ASCII a to z only), or null.
PackNode* CCDFindSubdirectory(char* name, PackNode* node);

// Upper-cases ASCII letters in place; the comparison rule of pack names.
void PackUpperCase(char* text);
