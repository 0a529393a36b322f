// The render module's least form: until the render system top is built, every update builds one
// frame with the main context alone (its clear fills the screen and its present shows it).
#include "render/engine/render_root.h"

#include <utility>

#include "input/ffb_output.h"

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/heap.h"
#include "render/engine/debug_graph.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

constexpr u32 kRenderHeapSize = 0x40D800;
constexpr u32 kDisplayListBytes = 2764800;
constexpr u32 kMultiPlayerExtra = 1536000;
constexpr u32 kFrontendReduction = 1048576;
constexpr s32 kPalTestLayer = 63;
constexpr s32 kUntexturedValue = 14400193;
constexpr s32 kLayer60Value = 897744, kLayer0Value = 897745;
constexpr s32 kFullScreenValue = 14393850;
constexpr s32 kFullScreenLayers[2] = {14, 15};

// The global materials every state has: the test picture and the untextured full-screen ones.
void CreateGlobalMaterials() {
  const s16 paltest = EngineMaterialManager::Create(EngineTextureManager::Load("paltest", 0), kPalTestLayer, 0);
  EngineMaterialManager::SetWrap(paltest, 0);
  EngineMaterialManager::SetFilter(paltest, 0);
  for (const auto& [layer, value] :
       {std::pair{0, kUntexturedValue}, std::pair{60, kLayer60Value}, std::pair{0, kLayer0Value}}) {
    const s16 m = EngineMaterialManager::Create(nullptr, layer, value);
    EngineMaterialManager::SetTextured(m, 0);
  }
  for (int i = 0; i < 2; ++i) {
    const s16 m = EngineMaterialManager::Create(nullptr, kFullScreenLayers[i], kFullScreenValue);
    EngineMaterialManager::SetTextured(m, 0);
    if (i == 0) {
      EngineMaterialManager::SetBlendMode(m, 1);
      EngineMaterialManager::SetWriteMask(m, 0xFF000000u);
    } else {
      EngineMaterialManager::SetBlendMode(m, 6);
    }
    EngineMaterialManager::SetAlphaTest(m, 0);
    EngineMaterialManager::SetDestAlphaTest(m, 0);
    EngineMaterialManager::SetZTest(m, 0);
    EngineMaterialManager::SetZWrite(m, 0);
  }
}

cDebugHeap gRenderHeap;

GameState ReadState(const char* key, const char* missingMessage) {
  const s32* state = gpDataLog ? static_cast<const s32*>(gpDataLog->Get(key)) : nullptr;
  if (!state) {
    DebugPrintf("%s", missingMessage);
    return GameState::kFrontend;
  }
  return FromStateWord<GameState>(*state);
}

s32 HeapAdjustment(GameState state) {
  s32 adjust = 0;
  const u8* players = gpDataLog ? static_cast<const u8*>(gpDataLog->Get("PlayerCount")) : nullptr;
  const u8* type = gpDataLog ? static_cast<const u8*>(gpDataLog->Get("GameType")) : nullptr;
  if (state == GameState::kRace && players && type && *players > 1 && *type != 4)
    adjust += static_cast<s32>(kMultiPlayerExtra);
  if (state == GameState::kFrontend) adjust -= static_cast<s32>(kFrontendReduction);
  return adjust;
}

// One frame of the frame system with the force-feedback output of its drawing step.
void DrawFrame(GameState state);

}  // namespace

RENDERWORLD* GetRenderWorld() {
  static RENDERWORLD world;
  return &world;
}

void RenderInit(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  world->mQuitFlag = 0;
  world->mSessionEndFlag = 0;
  FFBOUTPUT::Init();
  const GameState state = ReadState("GameState", "Can't find mode in RenderInit\n");
  world->mState = StateWord(state);
  const s32 adjust = HeapAdjustment(state);
  // RenderHeap reserves its own block of the arena: the game system heap is far smaller than the
  // render heap here, so it cannot be carved from it.
  if (!gRenderHeap.IsOpen())
    gRenderHeap.Open(static_cast<u32>(static_cast<s32>(kRenderHeapSize) + adjust), "RenderHeap");
  const s32 lists = static_cast<s32>(kDisplayListBytes) + (state == GameState::kRace ? adjust : 0);
  Scene::Init(&gRenderHeap, static_cast<u32>(lists), 2);
  CheckHeap(&gRenderHeap);
  Scene::SetVramArea(SceneFirstFreeBlock(), kGsVramBlocks - SceneFirstFreeBlock());
  EngineMaterialManager::Init(&gRenderHeap);
  EngineTextureManager::Init(&gRenderHeap);
  EngineMaterialManager::InstallSceneHooks();
  EngineTextureManager::SetFolder("gfx/");
  CreateGlobalMaterials();
  if (state == GameState::kRace) TheRenderDebugGraph().Init("");
  gScreenSpaceWidth = 512;
  gScreenSpaceHeight = 512;
  world->mFramesBuilt = 0;
  FFBOUTPUT::PostInit();
}

void RenderReinit(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  world->mQuitFlag = 0;
  world->mSessionEndFlag = 0;
  world->mState = StateWord(ReadState("GameState", "Can't find mode in RenderReinit\n"));
  FFBOUTPUT::Reinit();
}

void RenderClean(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  const GameState previous = ReadState("PreviousGameState", "Can't find mode in RenderClean\n");
  if (previous == GameState::kRace) TheRenderDebugGraph().Clean();
  FFBOUTPUT::Clean();
  Scene::WaitIdle();
  Scene::ClearVramAreaFlag();
  EngineTextureManager::Clean();
  EngineMaterialManager::Clean();
  Scene::FreeDisplayLists();
  // The managers' records lived in RenderHeap: the frame system forgets them with it.
  Scene::SetMaterialHooks(SceneMaterialHooks{});
  if (gRenderHeap.IsOpen()) gRenderHeap.Close();
  ReportHeaps();
}

void RenderUpdate(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  const GameState state = ReadState("GameState", "Can't find mode in RenderUpdate\n");
  if (state != GameState::kStartUp) DrawFrame(state);
  // Feedback stops while the game is being left.
  if (world->mQuitFlag || world->mSessionEndFlag) {
    FFBOUTPUT::Update(0);
    FfbPadVibration(0);
  }
}

namespace {

void DrawFrame(GameState state) {
  RENDERWORLD* world = GetRenderWorld();
  Scene::BeginFrame();
  s32 context;
  if (state == GameState::kRace) {
    gScreenSpaceWidth = 512;
    gScreenSpaceHeight = 512;
    context = Scene::AddContext(0, 0, 512, 512, 0x36, 0, kGsPsmct32, kGsZ32, 512, 512);
    Scene::SetCurrentContext(context);
    Scene::SetFramesPerFlip(1, 2);
    TheRenderDebugGraph().Update();
    TheRenderDebugGraph().Draw();
  } else {
    context = Scene::AddContext(0, 0, 512, 512, 0x16, 0, kGsPsmct32, kGsZ32, 0, 0);
    Scene::SetCurrentContext(context);
    Scene::SetFramesPerFlip(1, 1);
  }
  FFBOUTPUT::Update(1);
  FfbPadVibration(1);
  Scene::EndFrame(state == GameState::kRace ? 0 : 1);
  ++world->mFramesBuilt;
}

}  // namespace
