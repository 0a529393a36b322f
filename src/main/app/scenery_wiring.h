// The circuit's scenery where the other modules need it: the marker boards of the placed objects
// as the physics' board table and placed-object queries, and the computer drivers' centre line for
// the start-light camera.
#pragma once

struct PhysicsGameQueries;

// Fills the physics' queries of the scene's markers (the object renderer's marker table).
void InstallSceneryPhysicsQueries(PhysicsGameQueries& queries);
// Fills the start-light camera's centre-line queries.
void InstallSceneryRenderQueries();
// The camera scripts' effects on the render side: screen tint, visible cars, lighting and sky.
void InstallScriptEffectLinks();
