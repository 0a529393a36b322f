/*
 * Reads the split-screen view count afresh from the settings at each call.
 */
#include "cameras/player_views.h"

#include "core/settings.h"

s32 GetPlayerViewCount() {
  const u8 players = SettingU8("PlayerCount");
  if (players < 2 || SettingU8("GameType") == 4) return 1;
  return players;
}
