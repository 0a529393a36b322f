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
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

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
    // No materials and no textures: the scene's defaults, until a test makes its own.
    EngineMaterialManager::ResetForTest();
    EngineTextureManager::ResetForTest();
    Scene::Init(&mHeap, 2 * listBytes, 2);
    UploadVuMicrocode();
  }

  void Stop() {
    Scene::WaitIdle();
    Scene::FreeDisplayLists();
    Scene::ResetForTest();
    EngineMaterialManager::ResetForTest();
    EngineTextureManager::ResetForTest();
    if (mManagerMemory) ee::ArenaFree(mManagerMemory);
    mManagerMemory = nullptr;
    if (mMemory) ee::ArenaFree(mMemory);
    mMemory = nullptr;
  }

  // The engine's material and texture managers on a heap of their own, for tests that draw with
  // materials.
  void OpenManagers(u32 bytes) {
    mManagerMemory = ee::ArenaAlloc(bytes, 128);
    ASSERT_NE(mManagerMemory, nullptr);
    mManagerHeap.OpenOnMemory(mManagerMemory, bytes);
    EngineMaterialManager::Init(&mManagerHeap);
    EngineTextureManager::Init(&mManagerHeap);
  }

  // A material without a texture, flat and drawn at any depth: its sprites and quads are plain
  // colour (the managers must be open).
  static s16 PlainMaterial(s32 value) {
    const s16 m = EngineMaterialManager::Create(nullptr, 0, value);
    EngineMaterialManager::SetTextured(m, 0);
    EngineMaterialManager::SetGouraud(m, 0);
    EngineMaterialManager::SetZTestMethod(m, 1);  // always
    return m;
  }

  // Host pointer of a physical list address.
  static u64* At(u32 physical) { return static_cast<u64*>(ee::PhysicalToHost(physical & ~0xFu, 16)); }

  CHeap mHeap;
  void* mMemory = nullptr;
  CHeap mManagerHeap;
  void* mManagerMemory = nullptr;
};
