// The animation subsystem's render-side members of the render world: registers BigBoy (the skinned
// characters), the skin slots and the driver puppets in their slots, and fills the car renderer's
// driver draw.
// Called where the program wires its modules.
#pragma once

class RENDERWORLD;

void InstallAnimRenderModules(RENDERWORLD* world);
