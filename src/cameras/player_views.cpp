#include "cameras/player_views.h"

#include "core/data_log.h"

s32 GetPlayerViewCount() {
  const u8* players = gpDataLog->GetAs<u8>("PlayerCount");
  const u8* gameType = gpDataLog->GetAs<u8>("GameType");
  if (!players || *players < 2) return 1;
  if (gameType && *gameType == 4) return 1;
  return *players;
}
