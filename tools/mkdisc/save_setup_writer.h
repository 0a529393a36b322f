// Writer of the car setup areas of the ZethSaveGame record (physics/car_setups.h): one
// CarSetupBlock and 25 menu positions per round and weather, for tests and tools that make save
// records.
#pragma once

#include <cstdint>
#include <vector>

#include "game/progress_block.h"
#include "physics/car_setups.h"

namespace mkdisc {

constexpr uint32_t kZethSaveGameRecordSize = kZethSaveGameSize;

// Writes the setup and (when given) the menu positions into the slot of round and weather; the
// record is grown to its full size first. A round outside 1-17 writes round 1's slot, as the
// reader takes it.
void PutSaveSetup(std::vector<uint8_t>& record, int32_t round, int wet, const CarSetupBlock& setup,
                  const uint8_t* menu = nullptr);
// The setup stored in the slot (zeros when the record is short).
CarSetupBlock GetSaveSetup(const std::vector<uint8_t>& record, int32_t round, int wet);

}  // namespace mkdisc
