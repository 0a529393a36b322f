// The particle systems (least form): a member of the Game singleton; Update also runs during
// replays. Nothing is emitted until the scene issue builds the particles.
#pragma once

class ParticleManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};
