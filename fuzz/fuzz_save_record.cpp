// Fuzz target: the bytes of a memory card's data file as the frontend's load takes them, checked
// and, when accepted, copied into the live variable table and the ZethSaveGame entry. Nothing may
// be read outside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "game/progress_block.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}

int32_t gValues[kFEVariableCount];
uint8_t gZeth[kZethSaveGameSize];
DataLog gLog;
FEVariableTable gTable{gValues, kFEVariableCount};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 20)) return 0;
  if (!gpDataLog) {
    gpDataLog = &gLog;
    gLog.Register("ZethSaveGame", gZeth, DataLogType::Record);
  }
  gpFEVariables = &gTable;
  // An exact copy, so a read past the end is one past the fuzzer's bytes.
  std::vector<uint8_t> bytes(data, data + size);
  ParseSaveRecord(bytes.data(), static_cast<int32_t>(bytes.size()));
  return 0;
}
