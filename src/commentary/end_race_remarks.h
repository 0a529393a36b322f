// The closing remark of a grand-prix race.
//
// Once the race results panel has been on screen for a while and the commentators are silent,
// CEndRace makes one closing remark; when the panel goes it cuts the speech off.
#pragma once

#include <cstdint>

namespace GameUpdateCommentary {

class CCommentaryUpdate;

// Qualifying ticks counted towards the closing remark (one counter for the program).
extern int32_t EndRaceWaitTicks;

class CEndRace {
 public:
  static constexpr int32_t kWaitTicks = 21;

  virtual ~CEndRace() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean() {}
  void Update();

  CCommentaryUpdate* mpDirector = nullptr;
  int32_t endRaceTalk = 0;
};

}  // namespace GameUpdateCommentary
