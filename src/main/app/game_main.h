// The game's main as the launcher calls it, and its main loop.
#pragma once

// The kernel loop until the platform poll ends it: the platform start-up, the kernel's Init, one
// kernel frame per poll, then the kernel's and the platform's shutdown. loopEnded, when given,
// runs after the last frame and before the shutdown.
void MainLoop(int argc, char** argv, void (*loopEnded)() = nullptr);

// The start of GameMain up to its main loop: the launcher's arguments, the boot name, the debug
// channels, the platform object (which gpPlatformSystem then points at), the wiring, the frame
// metrics, the switch words and the two long-lived heaps.
class PlatformSystem;
void StartGame(int argc, char** argv, PlatformSystem& platform);
