// The program's wiring: what connects the modules to the kernel and to each other. The kernel's
// module table, the game singleton's members that other subsystems build, the services core's
// platform object calls in the graphics engine and the input, the frontend's entry points the
// game calls, and the words one module reads of another. Every subsystem reaches the ones above
// it only through these tables, so each builds and is tested without them.
#pragma once

// Fills every table and link. Run once, before the game singleton is built and before the
// platform start-up.
void InstallModuleWiring();
