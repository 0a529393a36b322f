// The welcome to the circuit.
//
// While the opening panel of a grand-prix weekend's circuit presentation, or of a single-player
// quick race, is on screen, CCircuitIntro queues four circuit phrases; when the panel stops
// being sent it cuts the speech off.
#pragma once

#include <cstdint>

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CCircuitIntro {
 public:
  virtual ~CCircuitIntro() = default;
  void Init(CCommentaryUpdate* director);
  void Reset() { welcomeMade = 0; }
  void Clean() {}
  void Update();

  // The welcome kind of a session and gameplay mode: 0 none, 1-3 spoken, 10 silent.
  static int32_t WelcomeKind(int32_t sessionType, int32_t gameplayMode, int32_t playerCount);

  CCommentaryUpdate* mpDirector = nullptr;
  int32_t welcomeMade = 0;
};

}  // namespace GameUpdateCommentary
