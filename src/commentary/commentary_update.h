// The commentary director: a member of the Game singleton, called in every game state. It has no
// topics and sends no commentary.
#pragma once

namespace GameUpdateCommentary {

class CCommentaryUpdate {
 public:
  void Init() {}
  void ReInit() {}
  void Update() {}
  void Clean() {}
};

}  // namespace GameUpdateCommentary
