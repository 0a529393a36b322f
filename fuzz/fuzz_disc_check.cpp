// Fuzz target: the disc image check the program runs before it starts, over arbitrary images.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cdvd/disc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<u8> bytes(data, data + size);
  auto image = cdvd::MemoryImage(bytes);
  const cdvd::DiscCheck check = cdvd::CheckDiscImage(*image);
  if (check.Ok() != check.detail.empty()) __builtin_trap();
  cdvd::DiscHasRootFolder(*image, "QZ2002");
  return 0;
}
