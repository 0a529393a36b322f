// The render system's four kernel entry points.
//
// The kernel calls them as its fourth module, once per displayed frame for the update, each with
// the render world. The render world is the root object of every render module of the race; until
// the render modules exist it holds only the render system's own flags, and an update builds one
// frame: it begins the frame, adds the main context (whose clear fills the screen), and ends and
// kicks it, so the program shows frames.
//
// Lifetime: RenderInit takes RenderHeap and the display lists, RenderClean gives them back; the
// kernel runs Clean then Init between two game states. Main thread only.
#pragma once

#include "platform/ee/types.h"

class RENDERWORLD {
 public:
  RENDERWORLD() = default;

  // Set by the QUIT_GAME handler; RenderUpdate then turns controller feedback off every frame.
  s32 mQuitFlag = 0;
  // Set on ADVANCE_TO_NEXT_SESSION and END_OF_SESSION_FOR_PLAYER; same effect.
  s32 mSessionEndFlag = 0;
  // The game state the last RenderInit ran for (0 race, 1 frontend, 2 start-up preload).
  s32 mState = 1;
  // Frames built since RenderInit (the least form's statistics).
  u32 mFramesBuilt = 0;
};

// The one render world of the program (constructed on first use).
RENDERWORLD* GetRenderWorld();

// Render system set-up for the current `GameState`: RenderHeap, the scene and its display lists.
// Prints "Can't find mode in RenderInit\n" and takes the frontend (1) when the key is missing.
void RenderInit(RENDERWORLD* world);
// Clears the two handler flags and re-initialises the modules of the current state.
void RenderReinit(RENDERWORLD* world);
// Cleans the previous state's modules, frees the display lists and closes RenderHeap.
void RenderClean(RENDERWORLD* world);
// One render step: builds and kicks one frame (nothing in state 2).
void RenderUpdate(RENDERWORLD* world);
