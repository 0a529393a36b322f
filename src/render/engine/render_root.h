// The render system top: the render world, its modules and the kernel's four render entry points.
//
// The kernel calls RenderInit, RenderReinit, RenderClean and RenderUpdate with the render world,
// once per displayed frame for the update. The render world is the root object of every render
// module of the race: 45 module members in a fixed order (and a few further modules the orders
// name), each called by name in the fixed Init, Reinit, Clean, Update and draw orders. There is no
// common base class: a member is a table of entry points that the module's own library fills in
// place (the engine's modules here, the scene's through InstallSceneRenderModules, called where the
// program wires its modules); an empty entry does nothing, so a module without an entry keeps its
// place in every order and is skipped there.
//
// The main draw list runs once per race frame: the screen-pass module builds the frame's passes,
// every pass is completed (view, matrices, lights, cells), and the scene modules file their
// packets pass by pass, module by module.
//
// Lifetime: RenderInit takes RenderHeap and the display lists, RenderClean gives them back; the
// kernel runs Clean then Init between two game states. Main thread only.
#pragma once

#include "core/link_table.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"

struct ScreenPass;
struct ScreenPassList;

// Which call of the main draw list a module's draw entry receives.
enum class RenderCall : s32 {
  kFrameStart,   // step 1: before the passes are prepared
  kPassSetUp,    // step 2: a pass is being prepared (lights, cells, reflections, shadow texture)
  kCloudFirst,   // step 2: the first pass's first cloud layer
  kCloudSecond,  // step 3: each pass's second cloud layer
  kScenery,      // step 4: the circuit modules, per pass (wet passes skipped)
  kCars,         // step 5: cars and the modules drawn with them, per pass
  kPanels,       // step 6: panels and flares, per pass (wet passes skipped)
  kPassEffects,  // step 7: the per-pass effects (wet passes skipped)
  kFrame,        // step 9: once per frame
  kFlareFirst,   // step 6: the flare's two calls
  kFlareSecond,
};

// One member of the render world.
struct RenderModule {
  const char* mpName = "";
  void (*mInit)(const char* folder) = nullptr;
  void (*mReinit)() = nullptr;
  void (*mClean)() = nullptr;
  void (*mUpdate)() = nullptr;
  void (*mDraw)(RenderCall call, ScreenPass* pass, ScreenPassList* list) = nullptr;
};

// The 45 members in their order, then the further modules the orders call.
enum class RenderModuleId : s32 {
  kScreenPassList,
  kLights,
  kCarRender,
  kScreenRender,
  kRenderViews,
  kCloudRender,
  kTrackRender,
  kBarrierRender,
  kObjectRender,
  kTreeRender,
  kFiaPanelRender,
  kSuspensionRender,
  kBigBoy,
  kHeliRender,
  kCrowdRender,
  kDriverPuppets,
  kDecalRender,
  kFadeRender,
  kPlainFxRender,
  kGravelMarkRender,
  kInfoPanelRender,
  kMirrorWindow,
  kOsdPanelRender2002,
  kCarMapRender,
  kParticleRender,
  kPipRender,
  kPitBoardRender,
  kInGameMenuRender,
  kAnimModuleLoader,
  kUnusedSlot1,
  kRainRender,
  kWetTrackRender,
  kRenderDebugGraph,
  kDebugInputHandler,
  kShadowRender,
  kCarShadow,
  kSkidMarkRender,
  kInactiveRender,
  kStartLightRender,
  kUnusedSlot2,
  kUnsupportedControllerRender,
  kWipRender,
  kWheelRender,
  kGlowTagRender,
  kFlareRender,
  kWorldMembers,  // the 45 members end here
  kDebugTextRender = kWorldMembers,
  kTrackIndex,
  kNoControllerRender,
  kHeatHazeRender,
  kBlurRender,
  kScreenTint,
  kEmptyRender,
  kFfbOutput,
  kGroundColours,
  kSkinSlots,
  kCount
};
constexpr s32 kRenderWorldMembers = static_cast<s32>(RenderModuleId::kWorldMembers);
constexpr s32 kRenderModuleCount = static_cast<s32>(RenderModuleId::kCount);

class RENDERWORLD;

// GAME_PAUSED: the screen-alpha byte goes back to 0x80.
class PAUSE_HANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
// QUIT_GAME and the session end: set their flag; RenderUpdate then stops controller feedback.
class RenderQuitHandler : public MESSAGE_HANDLER {
 public:
  explicit RenderQuitHandler(RENDERWORLD* world) : mpWorld(world) {}
  void Handle(void* record) override;
  RENDERWORLD* mpWorld;
};
class RumbleSessionEndHandler : public MESSAGE_HANDLER {
 public:
  explicit RumbleSessionEndHandler(RENDERWORLD* world) : mpWorld(world) {}
  void Handle(void* record) override;
  RENDERWORLD* mpWorld;
};

class RENDERWORLD {
 public:
  RENDERWORLD();

  RenderModule& Module(RenderModuleId id) { return mModules[static_cast<s32>(id)]; }
  // The OR of this frame's pass kinds.
  static s32 GetPassFlags(const RENDERWORLD* world);

  RenderModule mModules[kRenderModuleCount];
  PAUSE_HANDLER mPauseHandler;
  u32 mStateWords[15] = {};
  RenderQuitHandler mQuitHandler{this};
  s32 mQuitFlag = 0;
  RumbleSessionEndHandler mSessionEndHandler{this};
  // One handler object sits in one chain: the second message has its own.
  RumbleSessionEndHandler mPlayerSessionEndHandler{this};
  s32 mSessionEndFlag = 0;
  bool mChained = false;
  bool mFirstInitDone = false;
  // The game state the last RenderInit ran for (0 race, 1 frontend, 2 start-up preload).
  s32 mState = 1;
  u32 mFramesBuilt = 0;
  u32 mLargestList = 0;
  u32 mFramesOverOneList = 0;
  u32 mLargestEntryCount = 1;
};

// The one render world of the program (constructed on first use).
RENDERWORLD* GetRenderWorld();

// What the render system reads of the modules above it; empty entries read as nothing.
struct RenderWorldQueries {
  // The gameplay-mode module's render hook (first Init only) and its glow-tag hand-over.
  void (*mGameplayRenderHook)() = nullptr;
  void (*mHandOverGlowTags)() = nullptr;
  // The cameras' motion-blur amount of the tick and whether it was overridden.
  f32 (*mCameraBlurAmount)() = nullptr;
  bool (*mCameraBlurOverridden)() = nullptr;
  // The camera scripts' blur byte (0x80 when no script blurs).
  u8 (*mScriptBlur)() = nullptr;
  // The replay capture: whether it runs, its sub-frame count and the current sub-frame index.
  bool (*mReplayCapture)() = nullptr;
  s32 (*mCaptureSubFrames)() = nullptr;
  s32 (*mCaptureSubFrame)() = nullptr;
  // The track cells a pass's view sees.
  u64 (*mVisibleCells)(const ScreenPass* pass) = nullptr;
  // The frontend's render side while `GameState` is 1: its life cycle, and its frame step, which
  // draws the frontend into the frame between the frame's begin and end.
  void (*mFrontendInit)() = nullptr;
  void (*mFrontendReinit)() = nullptr;
  void (*mFrontendClean)() = nullptr;
  void (*mFrontendUpdate)() = nullptr;
  // The audio debug overlay: its material made at the race's render start-up, and its drawing
  // once in a single full-screen pass (which draws nothing while the overlay is off).
  void (*mAudioDebugMaterial)() = nullptr;
  void (*mAudioDebugDraw)(ScreenPass* pass) = nullptr;
  QZ_LINK_ENTRIES(mGameplayRenderHook, mHandOverGlowTags, mCameraBlurAmount, mCameraBlurOverridden, mScriptBlur,
                  mReplayCapture, mCaptureSubFrames, mCaptureSubFrame, mVisibleCells, mFrontendInit, mFrontendReinit,
                  mFrontendClean, mFrontendUpdate, mAudioDebugMaterial, mAudioDebugDraw)
};
extern RenderWorldQueries gRenderWorldQueries;

// Render settings.
constexpr s32 kRenderScreenWidth = 512, kRenderScreenHeight = 512;
constexpr u32 kRacePresentColour = 0x80808080u;
constexpr u32 kCapturePresentColour = 0x60808080u;
constexpr s32 kForceFeedbackBlurCap = 48;
// The screen-alpha byte (the car physics writes it; GAME_PAUSED puts it back to 0x80).
extern u8 gRenderScreenAlpha;
// The present colour setting whose alpha caps the race's.
extern u32 gRenderPresentSetting;
// The statistics overlay's switch.
extern bool gRenderStatistics;

// The race present colour of this frame (exposed for tests).
u32 RenderRacePresentColour(const ScreenPassList* list);

// Render system set-up for the current `GameState`: RenderHeap, the scene and its display lists.
// Prints "Can't find mode in RenderInit\n" and takes the frontend (1) when the key is missing.
void RenderInit(RENDERWORLD* world);
// Clears the two handler flags and re-initialises the modules of the current state.
void RenderReinit(RENDERWORLD* world);
// Cleans the previous state's modules, frees the display lists and closes RenderHeap.
void RenderClean(RENDERWORLD* world);
// One render step: updates the modules and builds and kicks one frame (nothing in state 2).
void RenderUpdate(RENDERWORLD* world);
// printf-style text into the debug text grid.
void RenderDebugPrintf(s32 column, s32 row, const char* format, ...) __attribute__((format(printf, 3, 4)));
