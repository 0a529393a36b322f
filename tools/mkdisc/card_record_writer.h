// Writer of the card areas of the ZethSaveGame record (game/rules/card_records.h): the cards the
// player holds and the card progress, for tests and tools that make save records.
#pragma once

#include <cstdint>
#include <vector>

#include "game/rules/card_records.h"

namespace mkdisc {

// Marks the tier of the card as held once (count 1, ever awarded); the record is grown to its
// full size first. Cards outside 0-71 and tiers outside 0-2 are not written.
void PutCardTier(std::vector<uint8_t>& record, int32_t card, int32_t tier);
// The card record and the progress area (zeros where the record is short).
KavroCardRecord GetCardRecord(const std::vector<uint8_t>& record);
void PutCardProgress(std::vector<uint8_t>& record, const KavroProgressArea& progress);
KavroProgressArea GetCardProgress(const std::vector<uint8_t>& record);

}  // namespace mkdisc
