/*
 * Holds the shared query table and reads two settings by key.
 */
#include "cameras/camera_queries.h"

#include "core/settings.h"

CameraQueries gCameraQueries;

s32 CameraSessionType() { return SettingS32("SessionType"); }

s32 CameraPlayerCount() { return SettingU8("PlayerCount", 1); }
