/*
 * Named pointers live in one fixed array and are chained by array index into 256 hash buckets, so
 * Register and Get walk the same chain and compare whole names.
 */
#include "core/data_log.h"

#include <cstring>

#include "core/debug_output.h"

namespace {
constinit DataLog gDataLogStore;
}  // namespace

DataLog* gpDataLog = &gDataLogStore;

int DataLog::Hash(const char* name) {
  int sum = 0;
  for (const char* c = name; *c; ++c) sum += static_cast<signed char>(*c);
  return sum & 0xFF;
}

// Index 0 is a real entry, so the zero-initialised buckets must become -1 before a chain is
// walked; Register and Get see to that on first use.
void DataLog::Reset() {
  for (auto& head : mBuckets) head = -1;
  mEntryCount = 0;
  mInitialised = 1;
}

void DataLog::Register(const char* name, void* value, DataLogType type) {
  if (!name) name = "";
  if (mLocked) {
    DebugPrintf("###DATA '%s' NOT LOGGED, DATA BASE IS LOCKED###\n", name);
    return;
  }
  if (!mInitialised) Reset();
  const int bucket = Hash(name);
  for (int32_t i = mBuckets[bucket]; i >= 0; i = mEntries[i].mNext) {
    if (std::strcmp(mEntries[i].mName, name) != 0) continue;
    if (mEntries[i].mpValue != value) DebugPrintf("DATA '%s' LOGGED WITH DIFFERENT POINTER\n", name);
    return;
  }
  // Checked after the duplicate search, so repeating a known name stays silent even when the store
  // is full.
  if (mEntryCount >= kMaxEntries) {
    DebugPrintf("DATA LOG OUT OF SPACE\n");
    return;
  }
  if (std::strlen(name) > static_cast<size_t>(kMaxNameLength)) {
    DebugPrintf("DATA '%s' IS TOO LONG TO ADD TO LOG\n", name);
    return;
  }
  Entry& entry = mEntries[mEntryCount];
  std::strcpy(entry.mName, name);
  entry.mpValue = value;
  entry.mType = type;
  // New entries go to the head: with the bucket at 4 and the count at 9, entry 9 links to 4 and
  // the bucket becomes 9.
  entry.mNext = mBuckets[bucket];
  mBuckets[bucket] = mEntryCount;
  ++mEntryCount;
}

void* DataLog::Get(const char* name, DataLogType* typeOut) {
  if (!name || !*name) {
    DebugPrintf("BAD CALL TO DATALOG GET ENTRY\n");
    return nullptr;
  }
  if (!mInitialised) Reset();
  for (int32_t i = mBuckets[Hash(name)]; i >= 0; i = mEntries[i].mNext) {
    if (std::strcmp(mEntries[i].mName, name) != 0) continue;
    if (typeOut) *typeOut = mEntries[i].mType;
    return mEntries[i].mpValue;
  }
  return nullptr;
}
