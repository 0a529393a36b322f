// The commentary director (least form): a member of the Game singleton, called in every game
// state. It keeps the first word of READY_FOR_COMMENTARY for nobody yet; the commentary issue
// grows the topics behind it.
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
