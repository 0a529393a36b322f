// The replay's links into the program: the physics world's ground and centre point for recorded
// positions, the race's words the replay manager reads and sets, the game breakers' and the
// penalty referee's calls into the replay manager, and the bridge's feed of the car trails.
// Filled by InstallModuleWiring.
#pragma once

void InstallReplayWiring();
