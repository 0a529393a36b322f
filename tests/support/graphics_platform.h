// Puts the platform units that pictures pass through (field clock, interrupts, DMA, GS, GIF, IPU)
// back to their start, with the virtual field clock: the set-up of tests and benchmarks that
// decode still images.
#pragma once

#include "platform/dma/dmac.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/ipu/ipu.h"

inline void ResetGraphicsPlatformForTest() {
  ee::ClockResetForTest();
  ee::ClockSetVirtual(true);
  ee::IntcResetForTest();
  dma::ResetForTest();
  gs::GsInstance().Reset();
  gif::GifReset();
  ipu::Reset();
}
