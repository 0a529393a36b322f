/*
 * Gives storage and zero start values to state the OSD shares.
 */
#include "render/osd/osd_managers.h"

#include <cstring>

#include "core/data_log.h"
#include "core/launcher_args.h"
#include "core/message_kernel.h"

int32_t InfoPanelSingleView = 0;
int32_t PitPanelFlag = 0;
float OSDBaseDragFactor[kCarCount] = {};
