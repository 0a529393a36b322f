// The Game singleton's members that other subsystems build: the physics game, the player's car
// control, the player-car/AI-car collision handler, the force feedback, the car setup store
// (built inside the pit-lane interaction) and the AI world.
//
// Each is reached through a table of entry points that its owner installs before the Game is
// built (the program's main, or a test). A slot left empty does nothing, so the game module runs
// with whichever of them exist. `mConstruct` runs at the member's place in the construction
// order (where the member's constructor registers its settings keys).
#pragma once

enum class GameForeignId : int {
  PhysicsGame = 0,
  CarPosition,
  GameCar2AIColHandler,
  ForceFeedbackManager,
  CarSetupStore,
  AIWorld,
  Count
};

struct GameForeignMember {
  const char* mName = "";
  void (*mConstruct)() = nullptr;
  void (*mInit)() = nullptr;
  void (*mReinit)() = nullptr;
  void (*mUpdate)() = nullptr;
  void (*mClean)() = nullptr;
};

// The slot of a member (its name is set; the entries are the owner's to fill).
GameForeignMember& GameForeign(GameForeignId id);
