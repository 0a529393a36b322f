// The graphics side of the loading screen: the picture area of video memory, the decode of a
// shape's image into it (through the IPU for still images, as a plain transfer for uncompressed
// 32-bit images) and the immediate draws the loading screen makes straight to the display.
#pragma once

#include "core/loading_screen.h"
#include "platform/ee/types.h"
#include "render/engine/shape.h"

// The picture area: 512 x 512 32-bit pixels in the top megabyte of video memory, above the display
// buffers and their Z buffer.
constexpr u32 kLoadingPictureBase = 0x3000;  // GS block address
constexpr u32 kLoadingPictureSize = 512;

// The table the program installs with SetLoadingScreenGraphics.
extern const LoadingScreenGraphics kRenderLoadingScreenGraphics;

// Decodes the first image of a parsed shape into the picture area; false when it holds no image
// that can be shown.
bool LoadingPictureFromShape(const cSHAPE& shape, void* workBlock, u32 workBytes);
