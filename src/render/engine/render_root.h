// The render system top: the render world, its modules and the kernel's four render entry points.
//
// The kernel calls RenderInit, RenderReinit, RenderClean and RenderUpdate with the render world,
// once per displayed frame for the update. The render world is the root object of every render
// module of the race: 45 module members in a fixed order (and a few further modules the orders
// name), each called by its slot in the fixed Init, Reinit, Clean, Update and draw orders. Every
// module is a RenderModule: each library registers its renderers in their slots (the engine's
// here, the scene's, the on-screen display's and the animation's through their Register...
// functions, called where the program wires its modules).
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

// One member of the render world. A renderer derives from it, overrides the hooks it has and is
// registered in its slot of the world; a hook it leaves alone does nothing, so the module keeps its
// place in every order and is skipped there.
class RenderModule {
 public:
  virtual const char* ModuleName() const = 0;
  virtual void Init(const char* folder) { (void)folder; }
  virtual void Reinit() {}
  virtual void Clean() {}
  virtual void Update() {}
  virtual void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) { (void)call, (void)pass, (void)list; }

 protected:
  ~RenderModule() = default;
};

// A slot's module with no hooks: it holds its place and its name.
class NamedRenderModule final : public RenderModule {
 public:
  explicit constexpr NamedRenderModule(const char* name) : mpName(name) {}
  const char* ModuleName() const override { return mpName; }

 private:
  const char* mpName;
};

// The 45 members in their order, then the further modules the orders call.
#define QZ_RENDER_MODULE_SLOTS(X) \
  X(kScreenPassList)              \
  X(kLights)                      \
  X(kCarRender)                   \
  X(kScreenRender)                \
  X(kRenderViews)                 \
  X(kCloudRender)                 \
  X(kTrackRender)                 \
  X(kBarrierRender)               \
  X(kObjectRender)                \
  X(kTreeRender)                  \
  X(kFiaPanelRender)              \
  X(kSuspensionRender)            \
  X(kBigBoy)                      \
  X(kHeliRender)                  \
  X(kCrowdRender)                 \
  X(kDriverPuppets)               \
  X(kDecalRender)                 \
  X(kFadeRender)                  \
  X(kPlainFxRender)               \
  X(kGravelMarkRender)            \
  X(kInfoPanelRender)             \
  X(kMirrorWindow)                \
  X(kOsdPanelRender2002)          \
  X(kCarMapRender)                \
  X(kParticleRender)              \
  X(kPipRender)                   \
  X(kPitBoardRender)              \
  X(kInGameMenuRender)            \
  X(kAnimModuleLoader)            \
  X(kUnusedSlot1)                 \
  X(kRainRender)                  \
  X(kWetTrackRender)              \
  X(kRenderDebugGraph)            \
  X(kDebugInputHandler)           \
  X(kShadowRender)                \
  X(kCarShadow)                   \
  X(kSkidMarkRender)              \
  X(kInactiveRender)              \
  X(kStartLightRender)            \
  X(kUnusedSlot2)                 \
  X(kUnsupportedControllerRender) \
  X(kWipRender)                   \
  X(kWheelRender)                 \
  X(kGlowTagRender)               \
  X(kFlareRender)                 \
  X(kDebugTextRender)             \
  X(kTrackIndex)                  \
  X(kNoControllerRender)          \
  X(kHeatHazeRender)              \
  X(kBlurRender)                  \
  X(kScreenTint)                  \
  X(kEmptyRender)                 \
  X(kFfbOutput)                   \
  X(kGroundColours)               \
  X(kSkinSlots)

enum class RenderModuleId : s32 {
#define QZ_RENDER_MODULE_ID(name) name,
  QZ_RENDER_MODULE_SLOTS(QZ_RENDER_MODULE_ID)
#undef QZ_RENDER_MODULE_ID
      kCount,
  kWorldMembers = kDebugTextRender,  // the 45 members end here
};
// The slot's name as the enumerator spells it ("kCarRender").
const char* RenderModuleSlotName(RenderModuleId id);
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

  // The module in a slot (null while none is registered there).
  RenderModule* Module(RenderModuleId id) const { return mModules[static_cast<s32>(id)]; }
  // A renderer takes its slot; null empties the slot.
  void Register(RenderModuleId id, RenderModule* module) { mModules[static_cast<s32>(id)] = module; }
  // The OR of this frame's pass kinds.
  static s32 GetPassFlags(const RENDERWORLD* world);

  RenderModule* mModules[kRenderModuleCount] = {};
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
