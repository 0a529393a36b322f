#include "cameras/camera_queries.h"

#include <cstring>

#include "core/data_log.h"

CameraQueries gCameraQueries;

s32 CameraSessionType() {
  const void* p = gpDataLog->Get("SessionType");
  if (!p) return 0;
  s32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

s32 CameraPlayerCount() {
  const u8* p = gpDataLog->GetAs<u8>("PlayerCount");
  return p ? *p : 1;
}
