// The animation's reads of the race (AnimQueries), filled from the sessions' grid and pits, the
// physics' ground, the AI world's centre lines, the weather, the cut-scene player, the bridge's
// car and clock records, the track index and the kernel's game task.
#pragma once

void InstallAnimQueries();
