/*
 * Copies a car setup, and optionally its menu positions, between plain structures and the slot of
 * a raw save record that round and weather select.
 */
#include "tools/mkdisc/save_setup_writer.h"

#include <cstring>

namespace mkdisc {

void PutSaveSetup(std::vector<uint8_t>& record, int32_t round, int wet, const CarSetupBlock& setup,
                  const uint8_t* menu) {
  if (record.size() < kZethSaveGameRecordSize) record.resize(kZethSaveGameRecordSize, 0);
  std::memcpy(&record[SaveSetupOffset(round, wet)], &setup, sizeof setup);
  if (menu) std::memcpy(&record[SaveSetupMenuOffset(round, wet)], menu, kSetupMenuItems);
}

CarSetupBlock GetSaveSetup(const std::vector<uint8_t>& record, int32_t round, int wet) {
  CarSetupBlock b{};
  const uint32_t at = SaveSetupOffset(round, wet);
  // Tests this slot's end, not the full record size, so a shorter record still yields any slot it
  // holds.
  if (record.size() >= at + sizeof b) std::memcpy(&b, &record[at], sizeof b);
  return b;
}

}  // namespace mkdisc
