// The input's part of the platform object's services: the pads, the steering wheel and the
// controller assignment that the platform start-up starts and the platform poll steps and reads.
#pragma once

// Fills the input entries of gPlatformServices (core/platform_system.h).
void InstallInputPlatformServices();
