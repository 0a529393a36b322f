// The remarks over the starting grid.
//
// The first tick the grid panel is shown before a race, CGridPositions remarks on the weather and
// on how the season has gone; when the panel goes, or the start procedure begins, it stops the
// speech and hands over to the race with one phrase.
#pragma once

#include <cstdint>

namespace GameUpdateCommentary {

class CCommentaryUpdate;

// The expected season place of a seat (seat -1 or unknown: 17).
int32_t ExpectedSeasonPlace(int32_t seat, bool* known);

class CGridPositions {
 public:
  virtual ~CGridPositions() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean() {}
  void Update();

  CCommentaryUpdate* mpDirector = nullptr;
  int32_t gridTalk = 0;  // the grid remarks were made; the hand-over is due
};

}  // namespace GameUpdateCommentary
