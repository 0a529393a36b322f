// Television camera files (".tvc"): the out-of-play cameras of a circuit ("Cameras\<short>.tvc")
// and of the presentation set ("Cameras\prescams.tvc"). Loaded whole; the reader checks the header
// and every record against the file's size, terminates the names it reads and writes each
// camera's matched path index into the loaded image. These structs serve the loader and the
// sample-disc writer alike (docs/formats/tvc.md). Axes are the file's: z the other way from the
// world's.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr u32 kTvcMagic = 0x4F5Au;
constexpr f32 kTvcVersion = 2.4f;
constexpr u32 kTvcMaxTrackCameras = 100;
constexpr u32 kTvcMaxPresentationCameras = 100;
constexpr s32 kTvcMaxSegments = 10;
constexpr s32 kTvcMaxKeys = 8;

// Record flags.
enum TvcCameraFlag : u32 {
  kTvcHeldWhileValid = 0x1,
  kTvcStartAimOutsideZone = 0x4,
  kTvcNeedsCompany = 0x10,
  kTvcNeedsNoCompany = 0x20,
  kTvcDefaultCamera = 0x100,
  kTvcTravelling = 0x200,
  kTvcPitRaceline = 0x800,
  kTvcProjectReferences = 0x1000,
  kTvcPitCar = 0x2000,
  kTvcPitFixed = 0x4000,
  kTvcPitRail = 0x8000,
  kTvcHeldFirstSeconds = 0x10000,
  kTvcPitLaneTravel = 0x20000,
  // The project's own flag for the presentation set's fixed-relative pit camera (docs/formats/tvc.md).
  kTvcPitFixedRelative = 0x40000,
};

struct TvcFileHeader {
  u32 mCameraCount;
  u32 mPathCount;
  u32 mMagic;
  f32 mVersion;
  u8 mUnused[16];
};
static_assert(sizeof(TvcFileHeader) == 32);

// A plane (x, y, z, d): a point p is in front when x*px + y*py + z*pz + d > 0.
struct TVCameraRecord {
  char mName[32];
  f32 mPosition[4];
  f32 mStartAim[4];  // pitch, yaw, roll (radians)
  f32 mReference[2][4];
  f32 mZoneA[2][4];
  f32 mZoneB[2][4];
  f32 mZoneAZoom[2];  // smallest, largest field of view (degrees)
  f32 mZoneAPitch[2];
  f32 mZoneAYaw[2];
  f32 mRoll[2];
  f32 mZoneBZoom[2];
  f32 mZoneBPitch[2];
  f32 mZoneBYaw[2];
  f32 mStartFov;
  u8 mUnused0[8];
  s32 mZoneAInverted;
  s32 mZoneBInverted;
  u32 mFlags;
  char mPathName[24];
  s32 mPathIndex;  // written at load, -1 none
  u8 mUnused1[4];
};
static_assert(sizeof(TVCameraRecord) == 272);
static_assert(offsetof(TVCameraRecord, mPosition) == 32);
static_assert(offsetof(TVCameraRecord, mStartAim) == 48);
static_assert(offsetof(TVCameraRecord, mReference) == 64);
static_assert(offsetof(TVCameraRecord, mZoneA) == 96);
static_assert(offsetof(TVCameraRecord, mZoneB) == 128);
static_assert(offsetof(TVCameraRecord, mZoneAZoom) == 160);
static_assert(offsetof(TVCameraRecord, mRoll) == 184);
static_assert(offsetof(TVCameraRecord, mZoneBYaw) == 208);
static_assert(offsetof(TVCameraRecord, mStartFov) == 216);
static_assert(offsetof(TVCameraRecord, mZoneAInverted) == 228);
static_assert(offsetof(TVCameraRecord, mFlags) == 236);
static_assert(offsetof(TVCameraRecord, mPathName) == 240);
static_assert(offsetof(TVCameraRecord, mPathIndex) == 264);

struct TvcPathRecord {
  char mName[32];
  f32 mSegments[kTvcMaxSegments][4][4];  // cubic Bezier control points
  f32 mKeyPoints[kTvcMaxKeys][4];
  f32 mKeyDistance[kTvcMaxKeys];  // filled when the camera is prepared
  f32 mKeyFov[kTvcMaxKeys];
  f32 mKeyParameter[kTvcMaxKeys];  // 0 to 1 along the whole chain of segments
  s32 mSegmentCount;
  s32 mKeyCount;
  u8 mUnused[8];
};
static_assert(sizeof(TvcPathRecord) == 912);
static_assert(offsetof(TvcPathRecord, mKeyPoints) == 672);
static_assert(offsetof(TvcPathRecord, mKeyDistance) == 800);
static_assert(offsetof(TvcPathRecord, mKeyFov) == 832);
static_assert(offsetof(TvcPathRecord, mKeyParameter) == 864);
static_assert(offsetof(TvcPathRecord, mSegmentCount) == 896);

// The records of a checked file image (pointers into it).
struct TvcFileView {
  TVCameraRecord* mCameras = nullptr;
  u32 mCameraCount = 0;
  TvcPathRecord* mPaths = nullptr;
  u32 mPathCount = 0;
};

// Checks a loaded image and matches every travelling camera's path by name. Returns nullptr and
// fills the view, or the reason the file is refused (the view then stays empty).
const char* ParseTvcFile(u8* image, u32 size, u32 maxCameras, TvcFileView* out);
