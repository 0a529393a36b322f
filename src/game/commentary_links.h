// Fills the commentary director's query table with the game's AI, race rules, sessions and
// replay state, and gives the slipstream manager the director's boost remark. Called once when
// the Game object is built.
#pragma once

class Game;

void InstallCommentaryQueries(Game* game);
