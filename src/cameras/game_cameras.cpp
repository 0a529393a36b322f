#include "cameras/game_cameras.h"

ScriptPlayer gScriptPlayer;
int32_t CameraFocusCar = 0;
