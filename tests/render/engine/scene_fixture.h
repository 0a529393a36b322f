// Shared set-up of the render engine tests: a fresh platform, a PAL or NTSC video mode and the
// scene on a heap carved from the arena.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/heap.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"
#include "render/engine/gs_setup.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"

class SceneFixture : public ::testing::Test {
 public:
  static constexpr u32 kListBytes = 256 * 1024;

  void SetUp() override { Start(false, kListBytes); }
  void TearDown() override { Stop(); }

  void Start(bool ntsc, u32 listBytes) {
    ee::ClockResetForTest();
    Scene::ResetForTest();
    dma::ResetForTest();
    vu::Vu1Instance().Reset();
    gs::GsInstance().Reset();
    gif::GifReset();
    ASSERT_EQ(GsSetVideoMode(512, ntsc ? 448 : 512, kGsPsmct32, kGsZ32, 1, 0, ntsc ? kGsNtsc : kGsPal, 0, 1, 1), 0);
    mMemory = ee::ArenaAlloc(2 * listBytes + 4096, 128);
    ASSERT_NE(mMemory, nullptr);
    mHeap.OpenOnMemory(mMemory, 2 * listBytes + 4096);
    SceneMaterialHooks hooks;
    hooks.primAttributes = [](s16) -> u32 { return 0; };  // untextured, unblended draws
    Scene::SetMaterialHooks(hooks);
    Scene::Init(&mHeap, 2 * listBytes, 2);
    UploadVuMicrocode();
  }

  void Stop() {
    Scene::WaitIdle();
    Scene::FreeDisplayLists();
    Scene::ResetForTest();
    if (mMemory) ee::ArenaFree(mMemory);
    mMemory = nullptr;
  }

  // Host pointer of a physical list address.
  static u64* At(u32 physical) { return static_cast<u64*>(ee::PhysicalToHost(physical & ~0xFu, 16)); }

  CHeap mHeap;
  void* mMemory = nullptr;
};
