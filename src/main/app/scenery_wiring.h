// The circuit's scenery where the other modules need it: the marker boards of the placed objects
// as the physics' board table and placed-object queries, and the computer drivers' centre line for
// the start-light camera.
#pragma once

#include "platform/ee/types.h"

struct PhysicsGameQueries;
struct Vec4;

// The centre of a placed object's box in the world (an index of the object renderer's table);
// false when there is no such object.
bool PlacedObjectCentre(s32 object, Vec4* position);

// Fills the physics' queries of the scene's markers (the object renderer's marker table).
void InstallSceneryPhysicsQueries(PhysicsGameQueries& queries);
// Fills the start-light camera's centre-line queries.
void InstallSceneryRenderQueries();
// The camera scripts' effects on the render side: screen tint, visible cars, lighting and sky.
void InstallScriptEffectLinks();
