/*
 * Runs the renderer from state to state and builds its frames. RenderInit opens the render heap,
 * sets up display lists, textures and materials for the current game state and, for a race,
 * initialises the modules in a fixed order; RenderReinit restarts them without touching the heap,
 * and RenderClean undoes the set-up. RenderUpdate builds one frame: in a race it updates the
 * modules, then MainDrawList builds the list of screen passes and walks it several times, one
 * drawing step after another. Modules are reached through the slots of RENDERWORLD and optional
 * game queries through gRenderWorldQueries, and an empty slot or query is passed over.
 */
#include "render/engine/render_root.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/heap.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/settings.h"
#include "input/ffb_output.h"
#include "platform/ee/clock.h"
#include "render/engine/debug_graph.h"
#include "render/engine/debug_text.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/mirror_window.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"

RenderWorldQueries gRenderWorldQueries;
// 0x80 means no override; another value replaces the alpha that RenderRacePresentColour has worked
// out, and a pause puts 0x80 back.
u8 gRenderScreenAlpha = 0x80;
u32 gRenderPresentSetting = kRacePresentColour;
bool gRenderStatistics = false;

namespace {

using Id = RenderModuleId;

// The console's size and a megabyte more: the sample disc's textures are mostly 32-bit and its
// car models unshared, larger than a disc of palettised art.
constexpr u32 kRenderHeapSize = 0x40D800 + 0x100000;
constexpr u32 kDisplayListBytes = 2764800;
constexpr u32 kMultiPlayerExtra = 1536000;
constexpr u32 kFrontendReduction = 1048576;
constexpr s32 kPalTestLayer = 63;
constexpr s32 kUntexturedValue = 14400193;
constexpr s32 kLayer60Value = 897744, kLayer0Value = 897745;
constexpr s32 kFullScreenValue = 14393850;
constexpr s32 kFullScreenLayers[2] = {14, 15};
constexpr u16 kRaceContextFlags = 0x36, kFrontendContextFlags = 0x16;
// The frame rate goes on row 6 or lower, so it stays put for up to four passes: one heading, four
// passes and one total fill rows 0 to 5.
constexpr s32 kStatisticsRows = 6;
constexpr s32 kGameTypeTimeTrial = 4;
const char kDebugFont[] = "Debug/Cour10.sfn";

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
    // Neither material tests or writes depth, so both draw over whatever is there and leave the
    // depth buffer as it was.
    EngineMaterialManager::SetAlphaTest(m, 0);
    EngineMaterialManager::SetDestAlphaTest(m, 0);
    EngineMaterialManager::SetZTest(m, 0);
    EngineMaterialManager::SetZWrite(m, 0);
  }
}

// Opened by RenderInit and closed at the end of RenderClean; the display lists, textures and
// materials are set up on it, so they must be released before it closes.
cDebugHeap gRenderHeap;

// A missing setting counts as the front end, so the callers print the message and carry on with
// that state instead of stopping.
GameState ReadState(const char* key, const char* missingMessage) {
  if (!SettingExists(key)) {
    DebugPrintf("%s", missingMessage);
    return GameState::kFrontend;
  }
  return FromStateWord<GameState>(SettingS32(key));
}

// Gives 1536000 for a race of two or more players outside the time trial, -1048576 for the front
// end and 0 otherwise. RenderInit adds it to the 5298176 bytes of the heap, so the front end gets
// 4249600.
s32 HeapAdjustment(GameState state) {
  s32 adjust = 0;
  // Both settings are needed for the larger heap: a missing count reads as one player.
  if (state == GameState::kRace && SettingU8("PlayerCount", 1) > 1 && SettingExists("GameType") &&
      SettingU8("GameType") != kGameTypeTimeTrial)
    adjust += static_cast<s32>(kMultiPlayerExtra);
  if (state == GameState::kFrontend) adjust -= static_cast<s32>(kFrontendReduction);
  return adjust;
}

// The fixed orders: each row is a list of module calls, made in turn.
enum class Step { kInit, kReinit, kClean, kUpdate };

// An empty slot is skipped, so the order lists may name modules that nobody registered. The folder
// reaches the module only on kInit.
void Call(RENDERWORLD* w, Id id, Step step, const char* folder = "") {
  RenderModule* m = w->Module(id);
  if (!m) return;
  switch (step) {
    case Step::kInit:
      m->Init(folder);
      break;
    case Step::kReinit:
      m->Reinit();
      break;
    case Step::kClean:
      m->Clean();
      break;
    case Step::kUpdate:
      m->Update();
      break;
  }
}

void CallAll(RENDERWORLD* w, std::initializer_list<Id> ids, Step step) {
  for (Id id : ids) Call(w, id, step);
}

void ClearPassRecords() {
  ScreenPassList& list = TheScreenPassList();
  list = ScreenPassList{};
}

// The order is part of the behaviour: the screen and the views come before the modules that draw,
// and mHandOverGlowTags runs between GlowTagRender's Init and FlareRender's.
void RaceInit(RENDERWORLD* w) {
  ClearPassRecords();
  Call(w, Id::kScreenRender, Step::kInit);
  Call(w, Id::kRenderViews, Step::kInit);
  CallAll(w, {Id::kLights, Id::kCloudRender}, Step::kInit);
  CallAll(w, {Id::kCarRender, Id::kTrackRender, Id::kBarrierRender, Id::kObjectRender, Id::kTreeRender}, Step::kInit);
  CallAll(w, {Id::kShadowRender, Id::kCarShadow, Id::kTrackIndex}, Step::kInit);
  CallAll(w, {Id::kHeliRender, Id::kFiaPanelRender, Id::kOsdPanelRender2002, Id::kCarMapRender}, Step::kInit);
  Call(w, Id::kDebugTextRender, Step::kInit, kDebugFont);
  Call(w, Id::kDebugInputHandler, Step::kInit);
  CallAll(w,
          {Id::kWheelRender, Id::kSkidMarkRender, Id::kGravelMarkRender, Id::kRainRender, Id::kSuspensionRender,
           Id::kParticleRender, Id::kDriverPuppets},
          Step::kInit);
  CallAll(w, {Id::kCrowdRender, Id::kInfoPanelRender, Id::kInGameMenuRender, Id::kFadeRender}, Step::kInit);
  Call(w, Id::kRenderDebugGraph, Step::kInit);
  FFBOUTPUT::PostInit();
  if (gRenderWorldQueries.mAudioDebugMaterial) gRenderWorldQueries.mAudioDebugMaterial();
  CallAll(w,
          {Id::kStartLightRender, Id::kPipRender, Id::kMirrorWindow, Id::kPlainFxRender, Id::kWetTrackRender,
           Id::kDecalRender, Id::kNoControllerRender},
          Step::kInit);
  Call(w, Id::kGlowTagRender, Step::kInit);
  if (gRenderWorldQueries.mHandOverGlowTags) gRenderWorldQueries.mHandOverGlowTags();
  CallAll(w, {Id::kFlareRender, Id::kUnsupportedControllerRender, Id::kWipRender}, Step::kInit);
  CallAll(w,
          {Id::kHeatHazeRender, Id::kGroundColours, Id::kBigBoy, Id::kAnimModuleLoader, Id::kPitBoardRender,
           Id::kSkinSlots, Id::kEmptyRender, Id::kFfbOutput, Id::kBlurRender, Id::kScreenTint},
          Step::kInit);
}

void RaceReinit(RENDERWORLD* w) {
  ClearPassRecords();
  CallAll(w, {Id::kScreenRender,     Id::kRenderViews,      Id::kLights,
              Id::kCloudRender,      Id::kCarRender,        Id::kTrackRender,
              Id::kBarrierRender,    Id::kObjectRender,     Id::kTreeRender,
              Id::kShadowRender,     Id::kCarShadow,        Id::kTrackIndex,
              Id::kHeliRender,       Id::kFiaPanelRender,   Id::kOsdPanelRender2002,
              Id::kCarMapRender,     Id::kDebugTextRender,  Id::kWheelRender,
              Id::kSkidMarkRender,   Id::kGravelMarkRender, Id::kRainRender,
              Id::kSuspensionRender, Id::kParticleRender,   Id::kDriverPuppets,
              Id::kCrowdRender,      Id::kInfoPanelRender,  Id::kInGameMenuRender,
              Id::kFadeRender,       Id::kRenderDebugGraph, Id::kStartLightRender,
              Id::kPipRender,        Id::kMirrorWindow,     Id::kPlainFxRender,
              Id::kWetTrackRender,   Id::kDecalRender,      Id::kNoControllerRender,
              Id::kGlowTagRender,    Id::kFlareRender,      Id::kUnsupportedControllerRender,
              Id::kWipRender,        Id::kHeatHazeRender,   Id::kBigBoy,
              Id::kAnimModuleLoader, Id::kPitBoardRender,   Id::kSkinSlots,
              Id::kEmptyRender,      Id::kFfbOutput,        Id::kBlurRender,
              Id::kScreenTint},
          Step::kReinit);
}

// The fade, the menu and the information panel are cleaned first, ahead of the screen and the
// views. A new module needs its own entry here, as nothing walks the slots by itself.
void RaceClean(RENDERWORLD* w) {
  CallAll(w,
          {Id::kFadeRender,
           Id::kInGameMenuRender,
           Id::kInfoPanelRender,
           Id::kScreenRender,
           Id::kRenderViews,
           Id::kLights,
           Id::kCloudRender,
           Id::kCarRender,
           Id::kTrackRender,
           Id::kBarrierRender,
           Id::kObjectRender,
           Id::kTreeRender,
           Id::kShadowRender,
           Id::kCarShadow,
           Id::kTrackIndex,
           Id::kHeliRender,
           Id::kOsdPanelRender2002,
           Id::kCarMapRender,
           Id::kFiaPanelRender,
           Id::kDebugTextRender,
           Id::kWheelRender,
           Id::kSkidMarkRender,
           Id::kGravelMarkRender,
           Id::kRainRender,
           Id::kSuspensionRender,
           Id::kParticleRender,
           Id::kDriverPuppets,
           Id::kRenderDebugGraph,
           Id::kCrowdRender,
           Id::kStartLightRender,
           Id::kPipRender,
           Id::kMirrorWindow,
           Id::kPlainFxRender,
           Id::kWetTrackRender,
           Id::kDecalRender,
           Id::kNoControllerRender,
           Id::kGlowTagRender,
           Id::kFlareRender,
           Id::kUnsupportedControllerRender,
           Id::kWipRender,
           Id::kBigBoy,
           Id::kAnimModuleLoader,
           Id::kPitBoardRender,
           Id::kSkinSlots,
           Id::kBlurRender,
           Id::kScreenTint,
           Id::kEmptyRender,
           Id::kFfbOutput},
          Step::kClean);
}

void RaceUpdate(RENDERWORLD* w) {
  CallAll(w,
          {Id::kRenderViews, Id::kBlurRender, Id::kLights, Id::kTrackIndex, Id::kCarRender, Id::kTrackRender,
           Id::kBarrierRender, Id::kObjectRender, Id::kTreeRender, Id::kSuspensionRender, Id::kShadowRender,
           Id::kCarMapRender, Id::kStartLightRender, Id::kRenderDebugGraph, Id::kHeliRender, Id::kWheelRender,
           Id::kSkinSlots},
          Step::kUpdate);
}

void Draw(RENDERWORLD* w, Id id, RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (RenderModule* m = w->Module(id)) m->Draw(call, pass, list);
}

void DrawAll(RENDERWORLD* w, std::initializer_list<Id> ids, RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  for (Id id : ids) Draw(w, id, call, pass, list);
}

// An empty list still counts as one pass, so the loops that use this count visit mPasses[0] in any
// case.
s32 PassLoopCount(const ScreenPassList& list) { return list.mPassCount > 0 ? list.mPassCount : 1; }

// The pass's 64-byte world-to-clip copy and its 176-byte vector-unit block, in the display list.
void WritePassBlocks(ScreenPass& p) {
  // Each block is reserved separately; when the list is full, its address in the pass keeps the
  // value it had.
  u64* matrix = Scene::Reserve(64);
  if (matrix) {
    std::memcpy(matrix, p.mWorldToClip, 64);
    p.mMatrixBlock = Scene::Physical(matrix);
  }
  u64* block = Scene::Reserve(176);
  if (!block) return;
  f32* f = reinterpret_cast<f32*>(block);
  f32 rotation[4][4];
  std::memcpy(rotation, p.mView.mWorldToCamera, sizeof(rotation));
  // Without the translation row the product turns directions into clip space and takes no account
  // of the camera's position.
  rotation[3][0] = rotation[3][1] = rotation[3][2] = 0.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      f32 sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += rotation[i][k] * p.mProjection[k][j];
      f[i * 4 + j] = sum;
    }
  // After the 64-byte matrix come seven quadwords, 64 + 112 = 176 bytes. They are cleared first
  // because only the first light is filled in below.
  std::memset(f + 16, 0, 7 * 16);
  // The direction is stored as a column: x, y and z go to floats 16, 20 and 24, and the columns
  // beside it stay zero. The colour follows at float 28 and the ambient light at float 40.
  for (int k = 0; k < 3; ++k) f[16 + 4 * k] = p.mLights.mDirections[0][k];
  std::memcpy(f + 28, p.mLights.mColours[0], 16);
  std::memcpy(f + 40, p.mLights.mAmbient, 16);
  p.mVuBlock = Scene::Physical(block);
}

// Reads the budgets that step 7 of MainDrawList fills, so it must run after that step.
void StatisticsOverlay(RENDERWORLD* w, const ScreenPassList& list) {
  DEBUGTEXTRENDER& text = TheDebugText();
  s32 row = 0;
  text.Print(0, row++, "V# Used LOD%% M%%\n");
  u32 total = 0;
  const s32 passes = PassLoopCount(list);
  for (s32 i = 0; i < passes; ++i) {
    const ScreenPass& p = list.mPasses[i];
    total += p.mBudgetSum;
    text.Print(0, row++, "%d %6.3f %3.0f %3d\n", i, static_cast<f64>(p.mBudgetSum) / 1e6, 100.0,
               static_cast<s32>(p.mBudgetCount * 100 / (w->mLargestEntryCount ? w->mLargestEntryCount : 1)));
  }
  const u32 listSize = Scene::State().mListSize ? Scene::State().mListSize : 1;
  // The total is widened to 64 bits because multiplying by 100 would overflow 32 bits above about
  // 42.9 million bytes. Half of a 2764800-byte list shows 50%.
  text.Print(0, row++, "= %6.3f %3d%%\n", static_cast<f64>(total) / 1e6, static_cast<s32>(u64(total) * 100 / listSize));
  while (row < kStatisticsRows) text.Print(0, row++, "\n");
  const f32 step = Kernel::GetTimeStep(kKernelTaskRender);
  // A step of 0.02 seconds shows 50.0fps; a zero or negative step shows 0.0 instead of dividing.
  text.Print(0, row, "%4.1ffps\n", step > 0.0f ? 1.0 / static_cast<f64>(step) : 0.0);
}

// Draw calls land in the current context, so each loop over the passes selects the pass's context
// before calling a module. Step 2 must come before the later steps, as it gives the passes the
// matrices, lights and blocks they are drawn with.
void MainDrawList(RENDERWORLD* w, s32 mainContext) {
  ScreenPassList& list = TheScreenPassList();
  // Step 1: frame set-up.
  TheScreenRender().BuildPasses(TheScreenRender().mConfig, mainContext, TheRenderViews(), &list);
  DrawAll(w, {Id::kObjectRender, Id::kHeatHazeRender, Id::kWheelRender, Id::kCarRender}, RenderCall::kFrameStart,
          nullptr, &list);
  const u32 present = RenderRacePresentColour(&list);
  const s32 passes = PassLoopCount(list);
  const SceneState& s = Scene::State();

  // Step 2: each pass is completed.
  for (s32 i = 0; i < passes; ++i) {
    ScreenPass& p = list.mPasses[i];
    Scene::SetCurrentContext(p.mContext);
    const SceneContext& c = s.mContexts[p.mContext];
    // The matrices depend on the context's size and must exist before they are handed to Scene, to
    // the visibility query and to the modules.
    ScreenPassBuildMatrices(&p, c.mWidth, c.mHeight);
    Scene::SetContextMatrices(p.mContext, p.mWorldToClip, p.mWorldToScreen, p.mWorldToPass);
    // Without a query, all 64 cell bits are set and nothing is culled.
    p.mVisibleCells = gRenderWorldQueries.mVisibleCells ? gRenderWorldQueries.mVisibleCells(&p) : ~0ull;
    Draw(w, Id::kLights, RenderCall::kPassSetUp, &p, &list);
    Scene::SetContextColour(p.mContext, present);
    RenderView::Build(&p.mView);
    // Copies the clip matrix and the lights, so it must follow ScreenPassBuildMatrices and the
    // Lights set-up above.
    WritePassBlocks(p);
    if (p.mKind == kPassWet) Draw(w, Id::kWetTrackRender, RenderCall::kPassSetUp, &p, &list);
    if (i == 0) Draw(w, Id::kCloudRender, RenderCall::kCloudFirst, &p, &list);
    TheCarShadow().StartFrame(&p);
    Draw(w, Id::kCarShadow, RenderCall::kPassSetUp, &p, &list);
  }
  // Step 3.
  for (s32 i = 0; i < passes; ++i) {
    Scene::SetCurrentContext(list.mPasses[i].mContext);
    Draw(w, Id::kCloudRender, RenderCall::kCloudSecond, &list.mPasses[i], &list);
  }
  // Step 4: the heaviest loops, with the material tables in the scratchpad.
  Scene::MaterialsToScratchpad();
  // The modules form the outer loop here, so one module finishes its passes before the next
  // starts. Wet passes get no scenery, and the track is left out of picture passes as well.
  for (Id id : {Id::kBarrierRender, Id::kTreeRender, Id::kTrackRender, Id::kObjectRender})
    for (s32 i = 0; i < passes; ++i) {
      ScreenPass& p = list.mPasses[i];
      if (p.mKind == kPassWet || (id == Id::kTrackRender && p.mKind == kPassPicture)) continue;
      Scene::SetCurrentContext(p.mContext);
      Draw(w, id, RenderCall::kScenery, &p, &list);
    }
  Scene::MaterialsFromScratchpad();
  // Step 5.
  for (s32 i = 0; i < passes; ++i) {
    ScreenPass& p = list.mPasses[i];
    Scene::SetCurrentContext(p.mContext);
    if (p.mKind != kPassPicture) Draw(w, Id::kCarRender, RenderCall::kCars, &p, &list);
    const bool wet = p.mKind == kPassWet, mirror = p.mKind & (kPassSingleMirror | kPassTwinMirror);
    if (!wet && !mirror)
      DrawAll(w, {Id::kBigBoy, Id::kAnimModuleLoader, Id::kPitBoardRender}, RenderCall::kCars, &p, &list);
    if (!wet) DrawAll(w, {Id::kCrowdRender, Id::kSkidMarkRender, Id::kGravelMarkRender}, RenderCall::kCars, &p, &list);
    DrawAll(w, {Id::kWetTrackRender, Id::kPlainFxRender, Id::kShadowRender}, RenderCall::kCars, &p, &list);
  }
  // Step 6.
  for (s32 i = 0; i < passes; ++i) {
    ScreenPass& p = list.mPasses[i];
    if (p.mKind == kPassWet) continue;
    Scene::SetCurrentContext(p.mContext);
    if (p.mKind != kPassNone)
      DrawAll(w, {Id::kInfoPanelRender, Id::kFiaPanelRender, Id::kOsdPanelRender2002}, RenderCall::kPanels, &p, &list);
    Draw(w, Id::kFlareRender, RenderCall::kFlareFirst, &p, &list);
    Draw(w, Id::kFlareRender, RenderCall::kFlareSecond, &p, &list);
  }
  // Step 7.
  for (s32 i = 0; i < passes; ++i) {
    ScreenPass& p = list.mPasses[i];
    if (p.mKind == kPassWet) continue;
    Scene::SetCurrentContext(p.mContext);
    // The budget covers only this step: the mark is subtracted from the list use at the end. If
    // the use goes from 500000 to 620000 bytes, the pass is charged 120000.
    const u32 mark = Scene::GetDisplayListUsed();
    p.mBudgetSum = 0;
    p.mBudgetCount = 0;
    if (p.mKind == kPassFullScreen) {
      // Only a full-screen pass sets these two terms of its projection, the ones that turn camera
      // depth into screen depth; in a frame without such a pass they keep their earlier values.
      gSceneDepthTerms[0] = p.mProjection[2][2];
      gSceneDepthTerms[1] = p.mProjection[3][2];
    }
    // The test reads the list's kinds, not this pass's, so when kPassPicture is set there
    // PipRender is called for each pass that is not wet.
    if (list.mKinds & kPassPicture) Draw(w, Id::kPipRender, RenderCall::kPassEffects, &p, &list);
    if (list.mKinds & kPassSingleMirror) TheMirrorWindow().PassStep(&p);
    DrawAll(w, {Id::kDecalRender, Id::kStartLightRender, Id::kParticleRender, Id::kRainRender, Id::kHeliRender},
            RenderCall::kPassEffects, &p, &list);
    if (p.mKind == kPassFullScreen && gRenderWorldQueries.mAudioDebugDraw) gRenderWorldQueries.mAudioDebugDraw(&p);
    DrawAll(w, {Id::kHeatHazeRender, Id::kGlowTagRender}, RenderCall::kPassEffects, &p, &list);
    p.AddBudgetEntry(Scene::GetDisplayListUsed() - mark);
    if (p.mBudgetCount > w->mLargestEntryCount) w->mLargestEntryCount = p.mBudgetCount;
  }
  // Step 8 and 9: once per frame, in the main context.
  Scene::SetCurrentContext(mainContext);
  if (gRenderStatistics) StatisticsOverlay(w, list);
  Draw(w, Id::kPipRender, RenderCall::kFrame, nullptr, &list);
  if (list.mKinds & kPassSingleMirror) TheMirrorWindow().Draw(&list);
  DrawAll(w, {Id::kCarMapRender, Id::kInGameMenuRender, Id::kDebugTextRender, Id::kRenderDebugGraph, Id::kEmptyRender},
          RenderCall::kFrame, nullptr, &list);
  FFBOUTPUT::Update(1);
  FfbPadVibration(1);
  // Added last, so they draw over the menus and the debug text.
  DrawAll(w, {Id::kFadeRender, Id::kUnsupportedControllerRender, Id::kNoControllerRender, Id::kWipRender},
          RenderCall::kFrame, nullptr, &list);
}

// The force-feedback output is a class of static operations: its module calls them.
class FfbOutputModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "FFBOUTPUT"; }
  void Init(const char*) override { FFBOUTPUT::Init(); }
  void Reinit() override { FFBOUTPUT::Reinit(); }
  void Clean() override { FFBOUTPUT::Clean(); }
};

NamedRenderModule gScreenPassListModule{"ScreenPassList"};
FfbOutputModule gFfbOutputModule;

// The engine's own members: the modules that live in this library.
void RegisterEngineModules(RENDERWORLD* w) {
  w->Register(Id::kScreenPassList, &gScreenPassListModule);
  w->Register(Id::kScreenRender, &TheScreenRender());
  w->Register(Id::kRenderViews, &TheRenderViews());
  w->Register(Id::kMirrorWindow, &TheMirrorWindow());
  w->Register(Id::kDebugTextRender, &TheDebugText());
  w->Register(Id::kCarShadow, &TheCarShadow());
  w->Register(Id::kRenderDebugGraph, &TheRenderDebugGraph());
  w->Register(Id::kFfbOutput, &gFfbOutputModule);
}

}  // namespace

// Ends the alpha override, so the picture goes back to the computed alpha.
void PAUSE_HANDLER::Handle(void*) { gRenderScreenAlpha = 0x80; }
void RenderQuitHandler::Handle(void*) { mpWorld->mQuitFlag = 1; }
void RumbleSessionEndHandler::Handle(void*) { mpWorld->mSessionEndFlag = 1; }

RENDERWORLD::RENDERWORLD() { RegisterEngineModules(this); }

// The names come from the slot list macro turned into strings, one for each slot in list order. An
// id outside the table gives an empty string, never null.
const char* RenderModuleSlotName(RenderModuleId id) {
  static constexpr const char* kNames[] = {
#define QZ_RENDER_MODULE_NAME(name) #name,
      QZ_RENDER_MODULE_SLOTS(QZ_RENDER_MODULE_NAME)
#undef QZ_RENDER_MODULE_NAME
  };
  const s32 i = static_cast<s32>(id);
  return i >= 0 && i < kRenderModuleCount ? kNames[i] : "";
}

s32 RENDERWORLD::GetPassFlags(const RENDERWORLD*) { return TheScreenPassList().mKinds; }

// Built on the first call, so callers need not depend on the order of static initialisers.
RENDERWORLD* GetRenderWorld() {
  static RENDERWORLD world;
  return &world;
}

// The alpha in the top byte sets how much the new picture replaces the old, 0x80 being all of it.
// Later rules win: a replay capture or the camera blur chooses the alpha, limits lower the blur's
// value, gRenderScreenAlpha replaces it, and the script's value comes last, over both branches.
u32 RenderRacePresentColour(const ScreenPassList* list) {
  const RenderWorldQueries& q = gRenderWorldQueries;
  const bool overridden = q.mCameraBlurOverridden && q.mCameraBlurOverridden();
  u32 colour;
  if (q.mReplayCapture && q.mReplayCapture() && !overridden) {
    const s32 n = q.mCaptureSubFrames ? q.mCaptureSubFrames() : 0;
    // With 4 sub-frames, indices 0 to 3 give alphas 128, 64, 42 and 32. An index below 0 or from 4
    // up gives a fixed colour with alpha 0x40 instead.
    if (n > 0) {
      const s32 i = q.mCaptureSubFrame ? q.mCaptureSubFrame() : 0;
      if (i < 0) {
        colour = 0x40008000u;
      } else if (i >= n) {
        colour = 0x40000080u;
      } else {
        // Blending sub-frame i over the picture the earlier ones left keeps their running average.
        colour = 0x00808080u | static_cast<u32>(128 / (i + 1)) << 24;
      }
    } else {
      colour = kCapturePresentColour;
    }
  } else {
    const f32 blur = q.mCameraBlurAmount ? q.mCameraBlurAmount() : 0.0f;
    // A blur of 0.5 gives 128 - 32 = 96, or 128 - 64 = 64 when the camera blur is overridden.
    s32 a = 0x80 - static_cast<s32>((overridden ? 128.0f : 64.0f) * blur);
    BRIDGE_ForceFeedback* ffb = gpBridgeMain ? gpBridgeMain->GetForceFeedback() : nullptr;
    s32 effect = 0;
    u8 level = 0;
    f32 value = 0.0f;
    // Feedback blur applies only when a single full-screen pass makes up the frame, so frames with
    // several passes do not get it. GetForceFeedback is tested last, so it runs only when the
    // other conditions hold.
    if (list && list->mPassCount == 1 && list->mPasses[0].mKind == kPassFullScreen && ffb &&
        ffb->GetForceFeedback(0, &effect, &level, &value)) {
      // A level of 100 gives 128 - 25 = 103, as long as kForceFeedbackBlurCap is at least 25. The
      // limit can lower the alpha but not raise it.
      const s32 cap = 0x80 - (level / 4 < kForceFeedbackBlurCap ? level / 4 : kForceFeedbackBlurCap);
      if (cap < a) a = cap;
    }
    const s32 setting = static_cast<s32>(gRenderPresentSetting >> 24);
    if (setting < a) a = setting;
    if (a > 0x80) a = 0x80;
    if (a < 0) a = 0;
    if (gRenderScreenAlpha != 0x80) a = gRenderScreenAlpha;
    colour = 0x00808080u | static_cast<u32>(a) << 24;
  }
  const u8 script = q.mScriptBlur ? q.mScriptBlur() : 0x80;
  if (script != 0x80) colour = (colour & 0x00FFFFFFu) | static_cast<u32>(script) << 24;
  return colour;
}

void RenderInit(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  // The flag outlasts RenderClean, so the hook is not run again each time a new state is
  // initialised.
  if (!world->mFirstInitDone) {
    world->mFirstInitDone = true;
    if (gRenderWorldQueries.mGameplayRenderHook) gRenderWorldQueries.mGameplayRenderHook();
  }
  // Guards against chaining the same handlers twice. If the chains do not exist yet, the flag
  // stays false and the next RenderInit tries again.
  if (!world->mChained && gpMessageChains) {
    gpMessageChains->ChainHandler(QUIT_GAME, &world->mQuitHandler);
    gpMessageChains->ChainHandler(ADVANCE_TO_NEXT_SESSION, &world->mSessionEndHandler);
    gpMessageChains->ChainHandler(END_OF_SESSION_FOR_PLAYER, &world->mPlayerSessionEndHandler);
    gpMessageChains->ChainHandler(GAME_PAUSED, &world->mPauseHandler);
    world->mChained = true;
  }
  world->mQuitFlag = 0;
  world->mSessionEndFlag = 0;
  const GameState state = ReadState("GameState", "Can't find mode in RenderInit\n");
  world->mState = StateWord(state);
  const s32 adjust = HeapAdjustment(state);
  // RenderHeap reserves its own block of the arena: the game system heap is far smaller than the
  // render heap here, so it cannot be carved from it.
  if (!gRenderHeap.IsOpen())
    gRenderHeap.Open(static_cast<u32>(static_cast<s32>(kRenderHeapSize) + adjust), "RenderHeap");
  // Only a race changes the list size: 2764800 bytes, or 4300800 with the multi-player extra. The
  // front end's cut comes out of the heap alone.
  const s32 lists = static_cast<s32>(kDisplayListBytes) + (state == GameState::kRace ? adjust : 0);
  Scene::Init(&gRenderHeap, static_cast<u32>(lists), 2);
  CheckHeap(&gRenderHeap);
  Scene::SetVramArea(SceneFirstFreeBlock(), kGsVramBlocks - SceneFirstFreeBlock());
  // Both managers and the texture folder must be ready before CreateGlobalMaterials, which loads a
  // texture and creates materials.
  EngineMaterialManager::Init(&gRenderHeap);
  EngineTextureManager::Init(&gRenderHeap);
  EngineTextureManager::SetFolder("gfx/");
  CreateGlobalMaterials();
  gScreenSpaceWidth = kRenderScreenWidth;
  gScreenSpaceHeight = kRenderScreenHeight;
  world->mFramesBuilt = 0;
  std::memset(world->mStateWords, 0, sizeof(world->mStateWords));
  if (state == GameState::kRace) {
    RaceInit(world);
  } else {
    FFBOUTPUT::Init();
    FFBOUTPUT::PostInit();
    if (state == GameState::kFrontend && gRenderWorldQueries.mFrontendInit) gRenderWorldQueries.mFrontendInit();
  }
}

// Heap, display lists, textures and materials are kept from RenderInit; only the flags, the state
// and the modules start again. For a state other than race or front end, nothing more is done.
void RenderReinit(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  world->mQuitFlag = 0;
  world->mSessionEndFlag = 0;
  const GameState state = ReadState("GameState", "Can't find mode in RenderReinit\n");
  world->mState = StateWord(state);
  if (state == GameState::kRace)
    RaceReinit(world);
  else if (state == GameState::kFrontend) {
    FFBOUTPUT::Reinit();
    if (gRenderWorldQueries.mFrontendReinit) gRenderWorldQueries.mFrontendReinit();
  }
}

void RenderClean(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  if (world->mChained && gpMessageChains) {
    gpMessageChains->UnchainHandler(QUIT_GAME, &world->mQuitHandler);
    gpMessageChains->UnchainHandler(ADVANCE_TO_NEXT_SESSION, &world->mSessionEndHandler);
    gpMessageChains->UnchainHandler(END_OF_SESSION_FOR_PLAYER, &world->mPlayerSessionEndHandler);
    gpMessageChains->UnchainHandler(GAME_PAUSED, &world->mPauseHandler);
    world->mChained = false;
  }
  // GameState may already name the state being entered, so what to clean is chosen by
  // PreviousGameState.
  const GameState previous = ReadState("PreviousGameState", "Can't find mode in RenderClean\n");
  if (previous == GameState::kRace) {
    RaceClean(world);
  } else {
    if (previous == GameState::kFrontend && gRenderWorldQueries.mFrontendClean) gRenderWorldQueries.mFrontendClean();
    FFBOUTPUT::Clean();
  }
  // The hardware may still be reading lists and textures, so it must be idle before they are
  // released; the heap beneath them is closed last.
  Scene::WaitIdle();
  Scene::ClearVramAreaFlag();
  EngineTextureManager::Clean();
  EngineMaterialManager::Clean();
  Scene::FreeDisplayLists();
  if (gRenderHeap.IsOpen()) gRenderHeap.Close();
  ReportHeaps();
}

void RenderUpdate(RENDERWORLD* world) {
  if (!world) world = GetRenderWorld();
  const GameState state = ReadState("GameState", "Can't find mode in RenderUpdate\n");
  if (state == GameState::kStartUp) {
    // Nothing is drawn before the first state, but the frame still lasts a field, as a shown frame
    // does: the start-up movie owns the screen meanwhile, and the loop keeps the display's pace.
    ee::ClockWaitVBlank();
    return;
  }
  const bool race = state == GameState::kRace;
  if (race) {
    gScreenSpaceWidth = kRenderScreenWidth;
    gScreenSpaceHeight = kRenderScreenHeight;
    RaceUpdate(world);
  }
  Scene::BeginFrame();
  const s32 context = race ? Scene::AddContext(0, 0, kRenderScreenWidth, kRenderScreenHeight, kRaceContextFlags, 0,
                                               kGsPsmct32, kGsZ32, kRenderScreenWidth, kRenderScreenHeight)
                           : Scene::AddContext(0, 0, kRenderScreenWidth, kRenderScreenHeight, kFrontendContextFlags, 0,
                                               kGsPsmct32, kGsZ32, 0, 0);
  Scene::SetCurrentContext(context);
  // A negative context means there is none to draw in; the drawing is skipped, but the frame is
  // still ended below.
  if (race) {
    Scene::SetFramesPerFlip(1, 2);
    if (context >= 0) MainDrawList(world, context);
  } else {
    Scene::SetFramesPerFlip(1, 1);
    if (state == GameState::kFrontend && context >= 0 && gRenderWorldQueries.mFrontendUpdate)
      gRenderWorldQueries.mFrontendUpdate();
    FFBOUTPUT::Update(1);
    FfbPadVibration(1);
  }
  const u32 used = Scene::GetDisplayListUsed();
  Scene::EndFrame(race ? 0 : 1);
  if (used > world->mLargestList) world->mLargestList = used;
  if (used > Scene::State().mListSize) ++world->mFramesOverOneList;
  ++world->mFramesBuilt;
  // Feedback stops while the game is being left.
  if (world->mQuitFlag || world->mSessionEndFlag) {
    // Comes after the Update(1) of the same frame, so the off call is the one that lasts.
    FFBOUTPUT::Update(0);
    FfbPadVibration(0);
  }
}

// Text longer than kDebugPrintBytes - 1 characters is cut, since vsnprintf keeps within the buffer
// and ends it with a null.
void RenderDebugPrintf(s32 column, s32 row, const char* format, ...) {
  char text[kDebugPrintBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed through %s so that a percent sign in the finished text is not read as a format again.
  TheDebugText().Print(column, row, "%s", text);
}
