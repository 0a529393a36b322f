// The graphics engine's part of the platform object's services: the video mode and the display
// buffer the platform start-up sets, the vector-unit microcode it uploads and the screen dump the
// poll's screen grab writes.
#pragma once

// Fills the graphics entries of gPlatformServices (core/platform_system.h).
void InstallRenderPlatformServices();
