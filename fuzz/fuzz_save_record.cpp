// Fuzz target: the bytes of a memory card's data file as the frontend's load takes them, checked
// and, when accepted, copied into the live variable table and the ZethSaveGame entry. Nothing may
// be read outside the bytes given.
//
// A mutated record almost never keeps a matching CRC, so the accepted path would go unexplored:
// unless the input's last byte is odd, the target writes the payload's CRC and the size word into
// the record first (the last byte still belongs to the record when it is long enough), and such
// a record must then be accepted. The first acceptance is told once on standard error, so a run
// shows it reached that path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "frontend/save/save_record.h"
#include "game/progress_block.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}

int32_t gValues[kFEVariableCount];
uint8_t gZeth[kZethSaveGameSize];
DataLog gLog;
FEVariableTable gTable{gValues, kFEVariableCount};
bool gToldAccepted = false;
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
  const bool fixUp = size >= kSaveRecordSize && (data[size - 1] & 1) == 0;
  if (fixUp) {
    const uint32_t recordSize = kSaveRecordSize;
    const uint32_t crc = SaveCrc32(bytes.data() + kSaveRecordPayloadOffset, kSaveRecordPayloadSize);
    std::memcpy(bytes.data(), &crc, 4);
    std::memcpy(bytes.data() + 4, &recordSize, 4);
  }
  const int32_t accepted = ParseSaveRecord(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (fixUp && !accepted) __builtin_trap();  // a record whose CRC and size are right is taken
  if (accepted && !gToldAccepted) {
    gToldAccepted = true;
    std::fprintf(stderr, "fuzz_save_record: a record was accepted\n");
  }
  return 0;
}
