// The frontend's entry points as the game module and the render system reach them.
#pragma once

// Fills gFrontendLinks (game/temp_fe.h): the frontend's life cycle, its variable table and the
// attract demo's race set-up.
void InstallFrontendLinks();
// Puts the frontend's render side into the render system's frontend state (its life cycle and
// frame step) and makes the graphics engine the frontend's renderer.
void InstallFrontendRenderLinks();
