// The eight file-system slots.
//
// Each slot (cFileSystem) serves files either out of a pack that was unpacked whole into one
// block of FileSystemHeap (mode 1), or out of a directory on the current device (mode 2). A
// resource (core/resource.h) is looked up in the slots in a fixed order; the kernel decides what
// each slot holds for the current game state, circuit and team (SetFileSystemSource), and before
// a new game state empties FileSystemHeap (ResetFileSystemHeap) and clears every slot
// (ResetFileSystemSlots).
//
// A pack entry carries an open count that every open raises. A second open of the same entry is
// reported through a separate "opened before" flag (the console marked bit 31 of the data
// pointer, which a host pointer cannot spare).
//
// All messages go to debug channel 2. Main thread only.
#pragma once

#include "core/pack.h"
#include "platform/ee/types.h"

// Slots in lookup order.
enum class FileSystemSlot : s32 {
  kTrack = 0,        // the circuit pack, or the frontend pack in the frontend
  kTeam = 1,         // the player's team pack
  kCommon = 2,       // the pack shared by all circuits
  kFont = 3,         // the font pack of the language
  kCars = 4,         // the car pack
  kAnimSide = 5,     // the left- or right-hand animation pack
  kAnimSession = 6,  // the grid or qualifying animation pack
  kNcdata = 7,       // the non-circuit data pack
};
constexpr int kFileSystemSlotCount = 8;

// ResourceSource codes a resource records: 0 not open, 1 read whole from the device, 2 to 9 the
// slot it came from.
constexpr s32 kResourceSourceNone = 0;
constexpr s32 kResourceSourceDevice = 1;
constexpr s32 kSlotResourceSource[kFileSystemSlotCount] = {2, 6, 3, 4, 5, 7, 8, 9};
// The slot of a source code 2 to 9, or -1.
int SlotOfResourceSource(s32 source);

// What a slot handed out.
constexpr u16 kEntryKindNone = 0;
constexpr u16 kEntryKindPack = 1;       // memory owned by the pack
constexpr u16 kEntryKindDirectory = 2;  // a block of FileSystemHeap owned by the resource

class cFileSystem {
 public:
  static constexpr int kPathSize = 512;
  enum Mode : u8 { kUnset = 0, kPack = 1, kDirectory = 2 };

  cFileSystem() { Clear(); }
  // Forgets everything without freeing (FileSystemHeap has been emptied).
  void Clear();
  // 1 when the slot now serves files: the pack when it loads, else the directory when given.
  int SetSource(const char* packPath, const char* directoryPath);
  // Unpacks the pack into FileSystemHeap and relocates it; 1 on success.
  int LoadCCD(const char* packPath);
  int SetDirectory(const char* directoryPath);
  // Frees the pack block (if any) and unsets the slot; returns 1.
  int Drop();
  // The file's data or null; size and kind are set (0 first). `reopened` tells a pack entry that
  // was opened before (may be null).
  void* openFile(const char* path, s32* size, u16* kind, bool* reopened);
  void closeFile(void* data, u16 kind);
  // The pack's file entry for a path, or null (pack mode only).
  PackFileEntry* FindFile(const char* path);

  char mSourcePath[kPathSize];
  u8 mMode;
  u8* mpPackBlock;
  PackDirEntry* mpRoot;
  u32 mPackSize;  // bytes of the unpacked image
};

extern cFileSystem gFileSystemSlots[kFileSystemSlotCount];

inline cFileSystem& FileSystemSlotRef(FileSystemSlot slot) { return gFileSystemSlots[static_cast<int>(slot)]; }

// CHeap::Reset of FileSystemHeap: every pack and every resource read from the device is gone.
void ResetFileSystemHeap();
// Clears all eight slots without freeing anything.
void ResetFileSystemSlots();
// Drop, then SetSource: how the kernel fills every slot.
int SetFileSystemSource(FileSystemSlot slot, const char* packPath, const char* directoryPath);
// Turns every "/" into "\" in place.
void ConvertSlashes(char* path);
