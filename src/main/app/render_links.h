// The picture's links between the modules: what the camera scripts set of the screen effects,
// what the television director asks of the AI, and the picture-in-picture window's words.
#pragma once

// The script player's depth of field behind the focus blur; the director's pit-lane test; the
// render flags word and the picture-captured word.
void InstallRenderLinks();
