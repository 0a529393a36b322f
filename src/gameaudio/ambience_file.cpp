/*
 * Counts the whole ambience records in a loaded file, copying the header out so the data needs no
 * alignment; 100 bytes allow at most one.
 */
#include "gameaudio/ambience_file.h"

#include <cstring>

u32 AmbienceRecordCount(const void* data, u32 size) {
  if (!data || size < sizeof(AmbienceFileHeader)) return 0;
  AmbienceFileHeader h;
  std::memcpy(&h, data, sizeof h);
  const u32 room = (size - static_cast<u32>(sizeof h)) / static_cast<u32>(sizeof(AmbienceRecord));
  return h.mRecordCount < room ? h.mRecordCount : room;
}
