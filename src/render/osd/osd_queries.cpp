/*
 * Defines the shared display words and the query table, whose entries start empty.
 */
#include "render/osd/osd_queries.h"

OSDQueries gOSDQueries;
int32_t OSDPanelDrawn = 0;
int32_t ScreenCovered = 0;
int32_t PipCaptured = 0;
int32_t RevLightLevels[kCarCount] = {};
int32_t InfoPanelPageShown = 0;
float CarLateralOffsets[kCarCount] = {};
