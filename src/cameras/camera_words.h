// The plain words the cameras share with the rest of the game. The camera manager owns them; the
// readers and the other writers are named beside each. Main thread only.
#pragma once

#include "core/game_limits.h"
#include "platform/ee/types.h"

// 1 puts every view on the television director (race sessions, game breakers); Reinit clears it.
extern s32 ForceTVDirector;
// 1 when a view used the television director or the development camera this tick (frame clock,
// render system).
extern s32 TVDirectorActive;
// 1 when a view used the development camera this tick; while set the game module keeps updating
// the manager during a pause.
extern s32 DebugCameraActive;
// 1 while the manager keeps view 0 on a camera of its own (television, presentation, override or
// development shots) instead of the player's game camera; written every update (on-screen
// direction indicators and arrows, which pause while it is set).
extern s32 CameraView0Held;
// The focus car of view 0 (particle manager, challenge session).
extern s32 PlayFocusCar;
// 1 while the focus car of view 0 is in the pit lane (on-screen direction indicators).
extern s32 FirstViewCarInPitLane;
// Toggled from the second controller while car cycling is on (on-screen display).
extern s32 PanelsHidden;
// The car chosen by the development car cycling, 0-21.
extern s32 DebugFocusCar;
// Set by the race session when the player wins; while set every view shows the television
// director. The camera director's reset clears it.
extern s32 PlayerWonRaceFlag;
// The motion-blur amount of the tick (the chase camera writes it) and whether an override set it
// (render system).
extern f32 CameraBlurAmount;
extern s32 CameraBlurOverridden;
// Development switches: car cycling and the forced development view. Nothing in the program sets
// them.
extern s32 CarCycleEnabled;
extern s32 DebugViewForced;
// Development switch: 1 leaves the views on the game view in the sessions that are otherwise filmed
// on television (the circuit preview and the demo loop), so a demo race shows the player camera.
// Nothing in the program sets it.
extern s32 GameViewKept;

// The preset index each car's game view shows this tick; 2 for a car no game view shows (game
// audio). LastCameraMode is the mode of the last game view served.
extern s32 CarCameraMode[kCarCount];
extern s32 LastCameraMode;
