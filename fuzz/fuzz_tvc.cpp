// Fuzz target: a television camera file (".tvc") read by the director's reader, then every
// camera it gives made, tested and moved once against an empty centre line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cameras/oop_cameras.h"
#include "cameras/tvc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 262144) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<u8> copy(data, data + size);
  TvcFileView view;
  if (ParseTvcFile(copy.data(), static_cast<u32>(copy.size()), kTvcMaxTrackCameras, &view)) return 0;
  const Vec4 subject = V4(1.0f, 0.5f, -2.0f, 1.0f), velocity = V4(0.0f, 0.0f, -10.0f);
  for (u32 i = 0; i < view.mCameraCount; ++i) {
    const TVCameraRecord& r = view.mCameras[i];
    if ((r.mFlags & kTvcTravelling) && r.mPathIndex >= 0) {
      CTravelOOPCam cam;
      cam.LoadWithPath(r, view.mPaths[r.mPathIndex], static_cast<s32>(i));
      cam.Prepare();
      cam.IsValid(subject, 0, 0, 0);
      cam.Update(subject, velocity, 0, 5.0f);
      Vec4 point;
      f32 fov;
      cam.Sample(0.0f, &point, &fov);
    } else {
      cStaticOOPCam cam;
      cam.Load(r, static_cast<s32>(i));
      cam.Prepare();
      cam.IsValid(subject, 1, 0, 1);
      cam.Update(subject, velocity, 0, 5.0f);
      cam.Update(subject, velocity, 1, 5.0f);
    }
  }
  return 0;
}
