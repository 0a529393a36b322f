// The particle systems: a member of the Game singleton; Update also runs during replays. No
// particle is emitted.
#pragma once

class ParticleManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};
