/*
 * Checks a loaded camera file in place and hands back typed pointers into that image, so the image
 * must outlive the view. The header is tested first, then the room both record arrays need, then
 * each path's counts. Names are terminated and path indices written after the last refusal, so a
 * refused image is left unchanged.
 */
#include "cameras/tvc_file.h"

#include <cstring>

namespace {

bool NamesEqual(const char* a, size_t aSize, const char* b, size_t bSize) {
  // Path names are not terminated by the loader, so the field size bounds the scan.
  const size_t la = strnlen(a, aSize), lb = strnlen(b, bSize);
  return la == lb && std::memcmp(a, b, la) == 0;
}

}  // namespace

const char* ParseTvcFile(u8* image, u32 size, u32 maxCameras, TvcFileView* out) {
  *out = TvcFileView{};
  if (!image || size < sizeof(TvcFileHeader)) return "shorter than its header";
  TvcFileHeader h;
  std::memcpy(&h, image, sizeof h);
  if (h.mMagic != kTvcMagic) return "bad magic";
  if (h.mVersion != kTvcVersion) return "unsupported version";
  if (h.mCameraCount > maxCameras) return "too many cameras";
  // Summed in 64 bits so that huge counts cannot wrap: 2 cameras and 1 path need 32 + 544 + 912 =
  // 1488 bytes.
  const u64 need = sizeof h + u64{h.mCameraCount} * sizeof(TVCameraRecord) + u64{h.mPathCount} * sizeof(TvcPathRecord);
  if (need > size) return "records run past the end of the file";
  auto* cameras = reinterpret_cast<TVCameraRecord*>(image + sizeof h);
  auto* paths = reinterpret_cast<TvcPathRecord*>(image + sizeof h + h.mCameraCount * sizeof(TVCameraRecord));
  for (u32 p = 0; p < h.mPathCount; ++p) {
    const TvcPathRecord& path = paths[p];
    if (path.mSegmentCount < 1 || path.mSegmentCount > kTvcMaxSegments) return "path with a bad segment count";
    if (path.mKeyCount < 2 || path.mKeyCount > kTvcMaxKeys) return "path with a bad key count";
  }
  for (u32 c = 0; c < h.mCameraCount; ++c) {
    TVCameraRecord& cam = cameras[c];
    cam.mName[sizeof cam.mName - 1] = 0;
    cam.mPathName[sizeof cam.mPathName - 1] = 0;
    cam.mPathIndex = -1;
    // A travelling camera whose path name matches nothing also keeps -1 and the file is still
    // accepted; among duplicate names the first path wins.
    if (!(cam.mFlags & kTvcTravelling)) continue;
    for (u32 p = 0; p < h.mPathCount; ++p) {
      if (NamesEqual(cam.mPathName, sizeof cam.mPathName, paths[p].mName, sizeof paths[p].mName)) {
        cam.mPathIndex = static_cast<s32>(p);
        break;
      }
    }
  }
  out->mCameras = cameras;
  out->mCameraCount = h.mCameraCount;
  out->mPaths = paths;
  out->mPathCount = h.mPathCount;
  return nullptr;
}
