// The placement containers of the circuit's scenery: "ROO3" (placed objects and trees), "SHD1"
// (static track shadows, the same header with textures in place of models) and "BAR1"
// (barriers, with a third table of texture names).
//
// A container is loaded whole and relocated in place: its name and record tables hold offsets
// from the first byte of the file, which become addresses. The check (PlacementRelocate) refuses,
// with a message, any table, record, name or tree node that does not lie wholly inside the file,
// tables that overlap each other or the header (relocating one would change another), and a name
// whose terminator is not in the file. After a successful check nothing in the image is written
// again: the modules keep what they derive (squared distances, run-time flags, cell masks) in
// arrays of their own.
//
// The record structs below are the files' layout; the sample-disc writers use the same ones
// (docs/formats/placements.md).
#pragma once

#include <cstddef>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

constexpr char kPlacementMagic[4] = {'R', 'O', 'O', '3'};
constexpr char kShadowMagic[4] = {'S', 'H', 'D', '1'};
constexpr char kBarrierMagic[4] = {'B', 'A', 'R', '1'};

// The placement tree: relocated and kept, never walked.
struct PlacementTreeNode {
  u8 mUnread[40];
  Addr32<PlacementTreeNode> mChildren[2];
};
static_assert(sizeof(PlacementTreeNode) == 48);

// ROO3 and SHD1.
struct PlacementFileHeader {
  char mMagic[4];
  u32 mSize;
  u32 mNameCount;  // models (ROO3) or textures (SHD1)
  Addr32<Addr32<char>> mNames;
  u32 mRecordCount;
  Addr32<Addr32<u8>> mRecords;
  u32 mTreeCount;
  u32 mTreeSecondCount;
  Addr32<PlacementTreeNode> mTree;
  Addr32<u8> mTreeSecond;
};
static_assert(sizeof(PlacementFileHeader) == 40);
static_assert(offsetof(PlacementFileHeader, mRecords) == 20);
static_assert(offsetof(PlacementFileHeader, mTreeSecond) == 36);

// objects.loc: the class bits of the model word (bits 0-28 the model index).
constexpr u32 kPlacementModelMask = 0x1FFFFFFFu;
constexpr u32 kPlacementVideoWall = 1u << 29;  // set at run time
constexpr u32 kPlacementMarker = 1u << 30;
constexpr u32 kPlacementBarrier = 1u << 31;

struct PlacementRecord {
  f32 mMatrix[4][4];  // rows x axis, y axis, z axis, translation
  f32 mMin[4];        // local bounds
  f32 mMax[4];
  f32 mPosition[4];  // world position of the level-of-detail distance
  u32 mUnread[2];
  f32 mLabelDistance;
  f32 mLodDistance;
  u32 mModel;  // objects.loc: index and class bits; trees.loc: the model index
  u32 mNode;   // into the model's node-matrix table
  u32 mPart;   // into the model's part table
  u32 mUnread2;
};
static_assert(sizeof(PlacementRecord) == 144);
static_assert(offsetof(PlacementRecord, mPosition) == 96);
static_assert(offsetof(PlacementRecord, mLabelDistance) == 120);
static_assert(offsetof(PlacementRecord, mModel) == 128);
static_assert(offsetof(PlacementRecord, mPart) == 136);

struct ShadowRecord {
  f32 mProjection[4][4];  // world space into the shadow texture
  f32 mMin[4];            // world bounds
  f32 mMax[4];
  u64 mCells;  // not read: the module keeps the masks it computes
  u32 mTexture;
  u32 mUnread;
};
static_assert(sizeof(ShadowRecord) == 112);
static_assert(offsetof(ShadowRecord, mCells) == 96);
static_assert(offsetof(ShadowRecord, mTexture) == 104);

struct BarrierFileHeader {
  char mMagic[4];
  u32 mSize;
  u32 mModelCount;
  Addr32<Addr32<char>> mModels;
  u32 mBarrierCount;
  Addr32<Addr32<u8>> mBarriers;
  u32 mTextureCount;
  Addr32<Addr32<char>> mTextures;
};
static_assert(sizeof(BarrierFileHeader) == 32);

struct BarrierRecord {
  f32 mMatrix[4][4];
  f32 mPosition[4];
  u32 mUnread[2];
  f32 mLabelDistance;
  f32 mLodDistance;
  u32 mModel;
  u32 mNode;
  u32 mPart;
  u32 mTexture;
  f32 mTextureA;  // the texture transform's second row
  f32 mTextureB;  // the texture transform's first row
};
static_assert(sizeof(BarrierRecord) == 120);
static_assert(offsetof(BarrierRecord, mLabelDistance) == 88);
static_assert(offsetof(BarrierRecord, mModel) == 96);
static_assert(offsetof(BarrierRecord, mTextureB) == 116);

// The start-light file: five lamp quads, each four corners (x, y, z, w).
constexpr char kStartLightMagic[4] = {'S', 'T', 'L', '1'};
constexpr u32 kStartLamps = 5;
struct StartLightFile {
  char mMagic[4];
  u32 mSize;  // must equal the loaded size
  u32 mUnread[2];
  f32 mLamps[kStartLamps][4][4];
};
static_assert(sizeof(StartLightFile) == 336);

// A checked table of the image: `count` offsets at table, each naming a record of recordBytes or
// (recordBytes 0) a zero-terminated name.
struct PlacementTable {
  u32* mField;  // the header field holding the table's offset (its Addr32's value)
  u32 mCount;
  u32 mRecordBytes;
};

// Checks and relocates a container in place. `headerBytes` bytes of header; the tables as given;
// `tree` non-null for the ROO3/SHD1 tree fields. False, with a message naming `what`, when a
// check fails (the image may then be partly relocated and must not be used).
bool PlacementRelocate(void* data, u32 loaded, u32 headerBytes, PlacementTable* tables, u32 tableCount,
                       PlacementFileHeader* tree, const char* what);

// ROO3 or SHD1 (the magic decides) with records of `recordBytes`.
bool PlacementFileRelocate(void* data, u32 loaded, const char magic[4], u32 recordBytes, const char* what);
// BAR1.
bool BarrierFileRelocate(void* data, u32 loaded, const char* what);
