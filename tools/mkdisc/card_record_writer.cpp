/*
 * Edits card data inside a raw save record: reads and writes copy whole structs at fixed offsets,
 * so PutCardTier fetches the card record, changes one card and stores everything back.
 */
#include "tools/mkdisc/card_record_writer.h"

#include <cstring>

#include "game/progress_block.h"

namespace mkdisc {

namespace {

template <typename T>
T Read(const std::vector<uint8_t>& record, uint32_t at) {
  T value{};
  // A record that ends partway through the value gives all zeros, not a partial copy.
  if (record.size() >= at + sizeof value) std::memcpy(&value, &record[at], sizeof value);
  return value;
}

template <typename T>
void Write(std::vector<uint8_t>& record, uint32_t at, const T& value) {
  if (record.size() < kZethSaveGameSize) record.resize(kZethSaveGameSize, 0);
  std::memcpy(&record[at], &value, sizeof value);
}

}  // namespace

void PutCardTier(std::vector<uint8_t>& record, int32_t card, int32_t tier) {
  if (card < 0 || card >= kCardCount || tier < 0 || tier >= kCardTiers) return;
  KavroCardRecord r = GetCardRecord(record);
  // Each tier's count starts at bit 8 * tier, so tier 2 adds 0x10000; a nonzero count is left
  // alone, so repeated calls don't raise it.
  if (CardTierCount(r.mTierCounts[card], tier) == 0) r.mTierCounts[card] += 1u << (8 * tier);
  r.mEverAwarded[card][tier] = 1;
  Write(record, kCardRecordOffset, r);
}

KavroCardRecord GetCardRecord(const std::vector<uint8_t>& record) {
  return Read<KavroCardRecord>(record, kCardRecordOffset);
}

void PutCardProgress(std::vector<uint8_t>& record, const KavroProgressArea& progress) {
  Write(record, kCardProgressOffset, progress);
}

KavroProgressArea GetCardProgress(const std::vector<uint8_t>& record) {
  return Read<KavroProgressArea>(record, kCardProgressOffset);
}

}  // namespace mkdisc
