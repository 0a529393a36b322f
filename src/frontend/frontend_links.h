// The frontend's entry points as the game module reaches them.
#pragma once

// Fills gFrontendLinks (game/temp_fe.h): the frontend's life cycle, its variable table and the
// attract demo's race set-up.
void InstallFrontendLinks();
