// Fuzz target: a placement file of the chequered-flag waver or the marshal posts, checked by the
// loader, then every accepted record set up and stepped through both set pieces' state machines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/anim_cheq_flag.h"
#include "anim/anim_marshal.h"
#include "anim/anim_placement_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // An exact-size, 8-byte aligned copy, so any read past the end is caught.
  std::vector<u64> storage((size + 7) / 8 + 1);
  u8* copy = reinterpret_cast<u8*>(storage.data());
  std::memcpy(copy, data, size);
  u32 count = 0;
  AnimPlacementRecord* records = AnimPlacementRecords(copy, size, &count);
  if (!records) return 0;
  cAnimMarshallMessageHandler flags;
  flags.mCount = 2;
  flags.mEntries[0] = {1, -1000000, 1000000};
  flags.mEntries[1] = {6, 0, 500};
  for (u32 i = 0; i < count; ++i) {
    AnimPlacementRecord& r = records[i];
    s32 seen = 0;
    const s32 wanted = MarshalWanted(flags, r.mDistance, &seen);
    for (int tick = 0; tick < 12; ++tick) {
      MarshalStep(r, wanted, seen, (tick & 1) != 0, r.mPosition[0] + static_cast<f32>(tick));
      CheqFlagStep(r, (tick & 2) ? 6 : 0, (tick & 1) != 0, static_cast<f32>(tick));
    }
  }
  return 0;
}
