// The on-screen display's query table and render modules, filled by InstallModuleWiring after the
// scene's modules (the display wraps the fade's draw to follow the screen-covered word).
#pragma once

void InstallOSDWiring();
