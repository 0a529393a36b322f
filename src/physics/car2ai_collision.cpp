#include "physics/car2ai_collision.h"

#include <cmath>

#include "core/debug_output.h"
#include "core/messages.h"

void GameCar2AIColHandler::Init() {
  if (!mChained) {
    gpMessageChains->ChainHandler(GAMEPLAY_COLL_CAR_AICAR, this);
    mChained = true;
  }
  Reinit();
}

void GameCar2AIColHandler::Clean() {
  if (mChained) {
    gpMessageChains->UnchainHandler(GAMEPLAY_COLL_CAR_AICAR, this);
    mChained = false;
  }
}

void GameCar2AIColHandler::Handle(void* record) {
  if (record == nullptr) return;
  auto* r = static_cast<GameplayCollCarAICar*>(record);
  const float* a = r->FirstPosition();
  const float* b = r->SecondPosition();
  const float dx = b[0] - a[0];
  const float dy = b[1] - a[1];
  const float dz = b[2] - a[2];
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Two bodies at one point have no line between them; dividing would write NaNs the sender then
  // applies, so the record's response is left alone.
  if (len > 0.0f && std::isfinite(len)) {
    float* out = r->Response();
    out[0] = -kCar2AIResponse * (dx / len);
    out[1] = -kCar2AIResponse * (dy / len);
    out[2] = -kCar2AIResponse * (dz / len);
  }
  DebugPrintf("Collision\n");
}

GameCar2AIColHandler& TheGameCar2AIColHandler() {
  static GameCar2AIColHandler handler;
  return handler;
}
