// Camera data files (".pc"): the named cameras and camera groups a camera script cuts and moves
// between. The file is loaded whole and used in place: the loader checks the header, the arrays
// and the relocation table against the file's size, then turns every relocated word (a file
// offset) into an address in place. These structs serve the loader and the sample-disc writer
// alike (docs/formats/pc.md).
#pragma once

#include <cstddef>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

constexpr s32 kScriptGroupMaxCameras = 43;
// More than any camera file needs (three header words and a few per camera); the loader refuses more.
constexpr u32 kScriptMaxRelocations = 4096;

// Camera frame kinds.
enum ScriptCameraFrame : s32 { kScriptFrameScript = 1, kScriptFrameGrid = 2, kScriptFramePlayerCar = 3 };

struct ScriptCamera {
  char mName[32];
  f32 mPosition[4];
  f32 mTarget[4];    // a point when mTargetIsPoint, else a look direction
  f32 mFieldOfView;  // degrees
  f32 mFocusDistance;
  s32 mFrameKind;  // ScriptCameraFrame; any other value: world
  s32 mTargetIsPoint;
};
static_assert(sizeof(ScriptCamera) == 80);
static_assert(offsetof(ScriptCamera, mTarget) == 48 && offsetof(ScriptCamera, mFrameKind) == 72);

struct ScriptCameraGroup {
  char mName[32];
  u8 mUnread[20];
  s8 mCount;
  u8 mCameras[kScriptGroupMaxCameras];  // indices into the camera array, in path order
};
static_assert(sizeof(ScriptCameraGroup) == 96);
static_assert(offsetof(ScriptCameraGroup, mCount) == 52 && offsetof(ScriptCameraGroup, mCameras) == 53);

struct ScriptCameraFileHeader {
  u32 mCameraCount;
  u32 mGroupCount;
  u32 mRelocationCount;
  Addr32<ScriptCamera> mCameras;  // file offsets until relocated
  Addr32<ScriptCameraGroup> mGroups;
  Addr32<u32> mRelocations;  // each entry the file offset of a word to relocate
};
static_assert(sizeof(ScriptCameraFileHeader) == 24);

// Checks and relocates a camera data image in place (the image must lie in the console arena).
// Null when accepted, else why not; a refused image is not used. The three header offsets must be
// among the relocated words; every relocated word must be aligned and hold an offset inside the
// file; every group's count and camera indices must fit the camera array. Names are terminated.
// An image relocated already (a pack's file opened again) is checked as it stands and kept.
const char* RelocateScriptCameraFile(u8* image, u32 size);
