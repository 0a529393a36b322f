// Fuzz target: a localised string table (".str") checked and, when accepted, every string
// expanded with every parameter slot filled.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/debug_output.h"
#include "render/osd/text/locale_text.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
const uint16_t kParam[] = {'P', 'A', 'R', 'A', 'M', 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 65536) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> copy(data, data + size);
  CBFTextTable table;
  table.Attach(copy.data(), static_cast<int32_t>(copy.size()));
  CLTMSPARAMTABLE<kTextParamSlots> params;
  for (auto& slot : params.mpSlots) slot = kParam;
  uint16_t out[64];
  const uint32_t count = table.Count();
  for (uint32_t id = 0; id < count && id < 4096; ++id) {
    table.Expand(static_cast<int32_t>(id), out, 64, &params);
    table.Expand(static_cast<int32_t>(id), out, 3, &params);
  }
  return 0;
}
