// The on-screen display's members of the render world: registers the OSD renderers built here in
// their slots, and follows the fade's draw with the screen-covered word (set while a fade is up,
// cleared when none is). Called where the program wires its modules, after the scene's modules.
#pragma once

class RENDERWORLD;
struct ScreenPass;
struct ScreenPassList;

void InstallOSDRenderModules(RENDERWORLD* world);

// The player view a pass shows (its index among the frame's player passes), or -1 for a pass that
// is no player view (mirrors, the picture-in-picture source).
int OSDPlayerViewOfPass(const ScreenPass* pass, const ScreenPassList* list);
