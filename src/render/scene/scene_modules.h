// The scene's members of the render world: fills the entry points of the scene modules built here
// (the lighting, the track index and circuit, the sky, the cars, the fade, the car glow tags, the
// ground colours, the animation-module announcer and the empty modules) in the render world's
// table, the model loader's lighting-bake hooks and the render system's visible-cell query. The
// program calls it where it wires its modules.
#pragma once

class RENDERWORLD;

void InstallSceneRenderModules(RENDERWORLD* world);
