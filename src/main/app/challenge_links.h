// What the challenge session tells the modules that ask about the running challenge: the game
// breakers, the interactive pit stop, the car control, the info panel, the on-screen display and
// the replay. Filled by InstallModuleWiring.
#pragma once

void InstallChallengeLinks();
