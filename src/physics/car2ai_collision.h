// The gameplay-level answer to a player car touching an AI car: `GameCar2AIColHandler` listens
// for `GAMEPLAY_COLL_CAR_AICAR` and writes a fixed-size separating impulse back into the record
// for the sender to apply.
//
// One object in static storage, a member of the Game singleton, which calls it directly: Init
// chains it, Clean unchains it, Update does nothing. Nothing in the
// race sends the message at present; the handler keeps the contract for a sender that does.
#pragma once

#include "core/message_kernel.h"

// The payload of `GAMEPLAY_COLL_CAR_AICAR`: quadwords of four f32. Only the two positions and the
// response are read or written here; the other quadwords belong to the sender.
struct GameplayCollCarAICar {
  float mQuad[11][4];

  float* FirstPosition() { return mQuad[3]; }
  float* SecondPosition() { return mQuad[7]; }
  float* Response() { return mQuad[10]; }
};
static_assert(sizeof(GameplayCollCarAICar) == 176);

// The strength of the response along the line between the two bodies.
constexpr float kCar2AIResponse = 0.1f;

class GameCar2AIColHandler : public MESSAGE_HANDLER {
 public:
  // Chains the handler (a second Init while chained is refused by the chain table) and reinits.
  void Init();
  void Reinit() {}
  void Update() {}
  void Clean();

  // Response xyz = -0.1 x unit(second - first); w unchanged; prints "Collision\n".
  // Coincident positions give no direction: the response is then left as it was.
  void Handle(void* record) override;

  bool mChained = false;
};

// The one handler.
GameCar2AIColHandler& TheGameCar2AIColHandler();
