// The game module: the kernel module that simulates and referees the race.
//
// One Game object (static storage, built on the first GetGame) holds every in-game manager. The
// kernel calls the four entry points with that object: GameInit after it switched GameState,
// GameUpdate once per 24 Hz game tick, GameReinit for a restart of the same state (a new or
// restarted session), GameClean when the state is left (PreviousGameState names the state being
// cleaned). Each calls the managers' own operations in the fixed order of its GameState
// (0 race, 1 frontend, 2 start-up preload).
//
// Building the Game registers most settings keys; the first GameInit locks the settings store.
// Main thread only.
#pragma once

class Game;

// The game singleton, constructed on the first call (the kernel's first module init makes it).
Game* GetGame();

void GameInit(Game* game);
void GameReinit(Game* game);
void GameClean(Game* game);
void GameUpdate(Game* game);
