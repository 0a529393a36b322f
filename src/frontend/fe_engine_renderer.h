// The frontend's renderer on the graphics engine: pictures through the engine's texture manager
// with one material per picture and layer, quads as sprites of the frame being built.
//
// Installed where the program wires the frontend; the frontend's frame step then draws into the
// render system's frontend frame (between its begin and end).
#pragma once

// Makes the engine renderer the frontend's backend.
void InstallFEEngineRenderer();
