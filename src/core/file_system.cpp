/*
 * Finds files by path in the source a slot was given and hands out their bytes. SetSource tries
 * the pack first and falls back to the directory, and mMode then picks the branch openFile takes.
 * The kind openFile reports must travel with the data to closeFile, because only directory files
 * are heap blocks of their own. Pack data belongs to the slot's single image and dies with it.
 */
#include "core/file_system.h"

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/heap.h"
#include "core/paged_window.h"

namespace {

constexpr int kChannel = 2;

bool Given(const char* path) { return path != nullptr && path[0] != 0; }

void CopyPath(char* to, const char* from) {
  std::strncpy(to, from ? from : "", cFileSystem::kPathSize - 1);
  to[cFileSystem::kPathSize - 1] = 0;
}

}  // namespace

cFileSystem gFileSystemSlots[kFileSystemSlotCount];

// The table is not in numeric order, so it is searched: source 6 sits at index 1, the team slot.
// Sources 0 and 1 belong to no slot and give -1.
int SlotOfResourceSource(s32 source) {
  for (int i = 0; i < kFileSystemSlotCount; ++i)
    if (kSlotResourceSource[i] == source) return i;
  return -1;
}

void cFileSystem::Clear() {
  mSourcePath[0] = 0;
  mMode = kUnset;
  mpPackBlock = nullptr;
  mpRoot = nullptr;
  mPackSize = 0;
}

int cFileSystem::SetSource(const char* packPath, const char* directoryPath) {
  const bool pack = Given(packPath);
  const bool directory = Given(directoryPath);
  // A different pack is dropped before loading, which returns its room to the heap. The same path
  // keeps its old image until LoadCCD has a new one ready.
  if (mMode == kPack && (!pack || std::strcmp(packPath, mSourcePath) != 0)) Drop();
  if (pack && LoadCCD(packPath)) return 1;
  if (directory) return SetDirectory(directoryPath);
  if (mMode == kPack) Drop();
  return 0;
}

int cFileSystem::LoadCCD(const char* packPath) {
  CPagedPtrMem reader;
  if (!reader.Open(packPath, CPagedPtrMem::kRead)) return 0;
  CCDPosition position{0, &reader};
  if (!CCDIsCompressed(position)) {
    DebugChannelPrintf(kChannel, "Error The CCD File Is Not Compressed.\n");
    reader.Close();
    return 0;
  }
  const u32 size = CCDGetUncompressedSize(position);
  if (size < kPackRootEntryOffset + sizeof(PackDirEntry) || size > kPackMaxUnpackedSize ||
      FileSystemHeap.BlockSizeFor(size) > FileSystemHeap.LargestFreeBlock()) {
    // A header that no image fits, or one the heap cannot hold: refused, not fatal (the header is
    // outside input; a heap stop here would let one corrupt byte end the program).
    DebugChannelPrintf(kChannel, "Error The CCD File %s has an unusable size %u.\n", packPath, size);
    reader.Close();
    return 0;
  }
  u8* block = static_cast<u8*>(FileSystemHeap.Alloc(size, 0, 0));
  if (CCDDecompress(position, block) == 0) {
    DebugChannelPrintf(kChannel, "Error The CCD File %s is malformed.\n", packPath);
    FileSystemHeap.Free(block);
    reader.Close();
    return 0;
  }
  reader.Close();
  PackDirEntry* root = reinterpret_cast<PackDirEntry*>(block + kPackRootEntryOffset);
  if (!CCDRelocateEntry(root, block, size)) {
    DebugChannelPrintf(kChannel, "Error The CCD File %s has a broken directory tree.\n", packPath);
    FileSystemHeap.Free(block);
    return 0;
  }
  // The slot changes only from here on, after unpacking and relocation have succeeded, so a failed
  // load leaves it as it was. On a reload the heap must hold both images for a moment.
  if (mMode == kPack && mpPackBlock != nullptr) FileSystemHeap.Free(mpPackBlock);
  mpPackBlock = block;
  mpRoot = root;
  mPackSize = size;
  CopyPath(mSourcePath, packPath);
  DebugChannelPrintf(kChannel, "set to load files from ccd %s\n", packPath);
  mMode = kPack;
  return 1;
}

// The directory is not checked here; a missing one shows only when openFile fails.
int cFileSystem::SetDirectory(const char* directoryPath) {
  mMode = kDirectory;
  CopyPath(mSourcePath, directoryPath);
  DebugChannelPrintf(kChannel, "set to load files from directory %s\n", directoryPath);
  return 1;
}

int cFileSystem::Drop() {
  if (mMode == kPack)
    DebugChannelPrintf(kChannel, "Dropping ccd file %s\n", mSourcePath);
  else if (mMode == kDirectory)
    DebugChannelPrintf(kChannel, "Dropping dir file %s\n", mSourcePath);
  else
    DebugChannelPrintf(kChannel, "Drop CCD files called on un-init-ed class\n");
  if (mpPackBlock != nullptr) {
    FileSystemHeap.Free(mpPackBlock);
    mpPackBlock = nullptr;
  }
  mpRoot = nullptr;
  mPackSize = 0;
  mSourcePath[0] = 0;
  mMode = kUnset;
  return 1;
}

void* cFileSystem::openFile(const char* path, s32* size, u16* kind, bool* reopened) {
  *size = 0;
  *kind = kEntryKindNone;
  if (reopened) *reopened = false;
  if (mMode == kPack) {
    PackFileEntry* entry = FindFile(path);
    if (entry == nullptr) return nullptr;
    *size = static_cast<s32>(entry->size);
    *kind = kEntryKindPack;
    // closeFile never lowers this count, so an entry that was opened, closed and opened again
    // still reports reopened.
    entry->openCount += 1;
    if (entry->openCount >= 2) {
      DebugChannelPrintf(kChannel, "********** WARNING File %s opened %d times\n", path,
                         static_cast<int>(entry->openCount));
      if (reopened) *reopened = true;
    }
    return entry->data.Get();
  }
  // Room for a 511-character source, a 512-character path and the terminator. No separator is put
  // between the two, so one of them has to bring it.
  char fullName[kPathSize * 2];
  std::snprintf(fullName, sizeof fullName, "%s%s", mSourcePath, path);
  ConvertSlashes(fullName);
  cFILEIO file;
  if (!file.Open(fullName)) return nullptr;
  file.SeekSet(0);
  const s32 fileSize = file.GetSize();
  if (fileSize <= 0) {
    if (fileSize == 0) DebugChannelPrintf(kChannel, "Zero Length file %s\n", fullName);
    file.Close();
    return nullptr;
  }
  void* block = FileSystemHeap.Alloc(static_cast<u32>(fileSize), 0, 0);
  const s32 got = file.Read(block, fileSize);
  if (got != fileSize) {
    DebugChannelPrintf(kChannel, "Warning, filelength and file bytes read differ\n");
    // The caller still gets the full fileSize, so the tail must not hold old heap bytes: with 60
    // of 100 bytes read, bytes 60 to 99 become zero.
    if (got >= 0 && got < fileSize) std::memset(static_cast<u8*>(block) + got, 0, static_cast<size_t>(fileSize - got));
  }
  file.Close();
  *kind = kEntryKindDirectory;
  *size = fileSize;
  return block;
}

void cFileSystem::closeFile(void* data, u16 kind) {
  if (kind == kEntryKindPack) return;
  if (kind == kEntryKindDirectory) {
    FileSystemHeap.Free(data);
    return;
  }
  DebugChannelPrintf(kChannel, "incorrect use of cFileSystem::closeFile( void* )\n");
}

PackFileEntry* cFileSystem::FindFile(const char* path) {
  if (mMode != kPack || mpRoot == nullptr || path == nullptr) return nullptr;
  char buffer[kPathSize];
  std::strncpy(buffer, path, kPathSize - 1);
  buffer[kPathSize - 1] = 0;
  // A 511-character path of one-letter names holds at most 256 components, so 257 places are
  // enough.
  char* components[kPathSize / 2 + 1];
  int count = 0;
  // Each separator becomes a terminator for the name before it, and leading or doubled ones
  // vanish: "/cars//a.bin" gives "cars" and "a.bin".
  for (char* p = buffer; *p;) {
    while (*p == '\\' || *p == '/') *p++ = 0;
    if (*p == 0) break;
    components[count++] = p;
    while (*p && *p != '\\' && *p != '/') ++p;
  }
  if (count == 0) return nullptr;
  PackNode* node = mpRoot->node;
  // The last component is the file, so a single name is looked up directly in the root's node.
  for (int i = 0; i + 1 < count; ++i) {
    node = CCDFindSubdirectory(components[i], node);
    if (node == nullptr) return nullptr;
  }
  char* last = components[count - 1];
  PackUpperCase(last);
  PackFileEntry* files = node->files;
  for (u32 i = 0; i < node->fileCount; ++i) {
    char* name = files[i].name;
    PackUpperCase(name);
    if (std::strcmp(name, last) == 0) return &files[i];
  }
  return nullptr;
}

// Every slot's block pointer is stale after this, so ResetFileSystemSlots must run before any
// Drop, which would free a block the heap no longer has.
void ResetFileSystemHeap() { FileSystemHeap.Reset(); }

void ResetFileSystemSlots() {
  for (cFileSystem& slot : gFileSystemSlots) slot.Clear();
}

int SetFileSystemSource(FileSystemSlot slot, const char* packPath, const char* directoryPath) {
  cFileSystem& fs = FileSystemSlotRef(slot);
  // Dropping first means the old and new packs never need heap room together, even when the path
  // is the same.
  fs.Drop();
  return fs.SetSource(packPath, directoryPath);
}

void ConvertSlashes(char* path) {
  for (; *path; ++path)
    if (*path == '/') *path = '\\';
}
