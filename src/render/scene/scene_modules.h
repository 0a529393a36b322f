// The scene's members of the render world: registers the scene renderers built here (the
// lighting, the track index and circuit, the sky, the cars, the fade, the car glow tags, the
// ground colours, the animation-module announcer and the empty modules) in their slots, and fills
// the model loader's lighting-bake hooks, the track index's links and the render system's
// visible-cell query. The program calls it where it wires its modules.
#pragma once

class RENDERWORLD;

void InstallSceneRenderModules(RENDERWORLD* world);
