// Display and video modes: the thin layer that programs the graphics synthesizer directly.
//
// It chooses the video mode and the frame and Z buffer layout in video memory, writes the display
// registers (the frame system rewrites them at every vertical-blank start), builds the 25-quadword
// drawing-environment packet, and offers immediate operations that bypass the display lists:
// clear, flat rectangle, one textured sprite, texture flush, VRAM-to-VRAM copy, read-back into main
// memory and the wait for vertical sync. Platform start-up sets the mode once; the boot splash and
// the loading screens use the immediate operations while no display list runs.
//
// Main thread only, while no display list is being built, except GsSetDisplay (vertical blank).
#pragma once

#include "platform/ee/types.h"

// GS pixel formats of the frame buffer and the Z codes as this layer keeps them.
constexpr s32 kGsPsmct32 = 0, kGsPsmct24 = 1, kGsPsmct16 = 2;
constexpr s32 kGsZ32 = 0x30, kGsZ24 = 0x31, kGsZ16 = 0x32, kGsZ16S = 0x3A;
// Video standards.
constexpr s32 kGsNtsc = 2, kGsPal = 3;
constexpr u32 kGsVramBlocks = 0x4000;  // 4 MB in 256-byte blocks

struct GsRect {
  s32 x = 0, y = 0, w = 0, h = 0;
};

// The video state of this layer (read by the frame system and the screen dump).
struct GsVideoState {
  s32 width = 512, height = 512;
  s32 framePsm = kGsPsmct32;
  s32 zPsm = kGsZ32;  // Z code 0x30..0x3A
  s32 interlace = 1;
  s32 fieldFrame = 0;  // 0 field mode, 1 frame mode (SMODE2 FFMD)
  s32 videoMode = kGsPal;
  s32 frameMode = 0;
  s32 bufferCount = 1;
  // Derived layout (pages of 8 KB, blocks of 256 bytes).
  s32 widthUnits = 8;  // frame-buffer width in 64-pixel units
  s32 framePages = 0;
  s32 zPages = 0;
  s32 layout16 = 0;
  s32 bufferPage[2] = {0, 0};
  s32 zPage = 0;
  u32 firstFreeBlock = 0;
  s32 magH = 5;  // horizontal magnification (register field holds magH - 1)
  s32 displayX = 0, displayY = 0;
  s32 displayShift = 0;  // NTSC: x offset -24 in place of 10
  s32 circuitMerge = 1;
  s32 oddField = 0;  // the field the XYOFFSET of a field-mode environment is built for
};

GsVideoState& GsVideo();

// Panels' coordinate space: the two screen-size words (640 at start-up, 512 x 512 per render init).
extern s32 gScreenSpaceWidth;
extern s32 gScreenSpaceHeight;

// Checks bufferCount (1..3) and the format pair, resets the GS, stores the state and computes the
// VRAM layout; with `apply` waits for the channels, sends the drawing environment of buffer 0 and
// writes the display registers. 0, or -1 (and no change) for a bad count or pair.
s32 GsSetVideoMode(s32 width, s32 height, s32 framePixelFormat, s32 zFormat, s32 interlace, s32 fieldFrame,
                   s32 videoMode, s32 frameMode, s32 bufferCount, s32 apply);
// 32- and 24-bit frames take Z 0x30, 0x31 and 0x3A; the 16-bit frame only 0x32. 0 or -1.
s32 GsCheckPixelFormats(s32 zFormat, s32 framePixelFormat);
// Horizontal magnification for a frame width (0 for a width the display cannot show).
s32 GsMagnificationForWidth(s32 width);
// Pages a buffer of this size takes: 32-bit layout (height in 32-line pages) or 16-bit (64-line).
s32 GsPagesFor(s32 width, s32 height, bool layout16);

// Writes PMODE, SMODE2, DISPFB1/2, DISPLAY1/2 and BGCOLOR for buffer 0 or 1.
void GsSetDisplay(s32 buffer);
// Fills `packet` (25 quadwords, 64-bit words low first) with the drawing environment; returns 25.
s32 GsBuildDrawEnvPacket(u64* packet, s32 buffer);
// Waits for the VIF1 and GIF channels and the GIF, then sends the environment by GIF DMA.
void GsSetDrawEnv(s32 buffer);
void GsFlip(s32 buffer);
// Clears the vertical-sync event, waits for the next one, returns the field (CSR bit 13).
s32 GsWaitVSync();

// Fill packet (8 quadwords) for `rect` (null: the whole screen) at offset x, y; returns 8.
s32 GsBuildFillPacket(u64* packet, u32 colour, const GsRect* rect, s32 x, s32 y);
// Sends a fill of the rectangle (null: the whole screen) and waits for FINISH.
void GsClear(u32 colour, const GsRect* rect = nullptr);
void GsFillRect(u32 colour, s32 x, s32 y, s32 width, s32 height);
// The texture is modulated by (brightness, brightness, brightness); 0x80 shows it as it is.
void GsDrawTexturedSprite(const GsRect& destination, const GsRect& texture, u32 textureBase, u32 textureWidth,
                          u32 textureFormat, u32 alpha, u32 brightness = 0x80);
void GsTexFlush();
// Wait flag: 1 waits for the VIF1 channel first.
void GsCopyRect(u32 sourceBase, u32 sourceWidth, u32 sourceFormat, s32 sx, s32 sy, u32 destinationBase,
                u32 destinationWidth, u32 destinationFormat, s32 dx, s32 dy, s32 width, s32 height, u32 waitFlags);
// Reads a rectangle of VRAM into main memory (width x height pixels of the format's size). The
// destination is a DMA target: 16-byte aligned, with room for the size rounded up to 16 bytes.
void GsReadback(void* destination, u32 base, u32 width, u32 format, s32 x, s32 y, s32 w, s32 h);
