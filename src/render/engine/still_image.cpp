#include "render/engine/still_image.h"

#include <cstring>

bool IpuIsImage(const void* data) {
  u16 magic = 0;
  if (data) std::memcpy(&magic, data, sizeof magic);
  return magic == kStillImageMagic;
}

void IpuInit(bool) {}

int IpuDecodeImage(const void*, void*, u32, int, int, int, int, int, int, u32) { return 0; }

int IpuOnDmaDone(int) { return 0; }
