// The picture's links between the modules: what the camera scripts set of the screen effects,
// and what the television director asks of the AI.
#pragma once

// The script player's depth of field behind the focus blur; the director's pit-lane test.
void InstallRenderLinks();
