// STARTLIGHTRENDER: the five lamps of the start-light gantry ("gfx/objects/startlights.stl",
// magic "STL1"), lit and put out by START_LIGHT_UPDATE with a fade-in over half a second and a
// fade-out over one, and the start-light camera that looks at the gantry from the track behind it.
// One static object; main thread only.
#pragma once

#include "core/link_table.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/engine/render_view.h"
#include "render/scene/placement_file.h"

struct ScreenPass;

constexpr u32 kStartLightOpenFlags = 5 | 13;
constexpr const char* kStartLightFile = "gfx/objects/startlights.stl";
constexpr const char* kStartLampTexture = "GEN_dorv_red_start_light_on";
constexpr s32 kStartLampLayer = 46;
constexpr f32 kLampOnTime = 0.5f, kLampOffTime = 1.0f;
constexpr f32 kLampGrey = 192.0f;
constexpr f32 kStartCameraBack = 10.0f;  // metres along the centre line behind the gantry

// What the start-light camera asks of the computer drivers' centre line (the program fills it;
// empty entries leave the camera unbuilt).
struct StartLightLineQueries {
  // The distance along centre line 0 of the point nearest to a position; false when none.
  bool (*mProject)(const f32 position[4], f32* distance) = nullptr;
  // The world point of a distance along centre line 0.
  void (*mToWorld)(f32 distance, f32 out[4]) = nullptr;
  f32 (*mLength)() = nullptr;
  QZ_LINK_ENTRIES(mProject, mToWorld, mLength)
};
extern StartLightLineQueries gStartLightLineQueries;

class STARTLIGHTRENDER;

class StartLightsHandler : public MESSAGE_HANDLER {
 public:
  explicit StartLightsHandler(STARTLIGHTRENDER* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  STARTLIGHTRENDER* mpOwner;
};

class STARTLIGHTRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "STARTLIGHTRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kPassEffects && pass) Draw(*pass);
  }
  void Init();
  void Reinit() override;
  void Clean() override;
  void Update() override;
  void Draw(const ScreenPass& pass);

  // A new lamp mask (bit i: lamp i lit) at render time `now`: each lamp that changes records it.
  void SetLamps(u32 mask, f32 now);
  // Lamp i's intensity at render time `now`.
  f32 Intensity(u32 lamp, f32 now) const;
  // Checks a loaded file: the magic and the size word against the loaded size.
  static bool Check(const void* data, u32 loaded);
  // The camera that looks at the gantry (null until built).
  const RenderView* CameraView() const { return mCameraBuilt ? &mView : nullptr; }

  f32 mMin[4] = {}, mMax[4] = {};
  u64 mCells = 0;
  bool mCellsBuilt = false;
  cRESOURCE mResource;
  StartLightsHandler mHandler{this};
  bool mChained = false;
  s16 mMaterial = -1;
  u32 mLamps = 0;
  s32 mOpenResult = 0;
  const StartLightFile* mpFile = nullptr;
  bool mDropped = false;
  f32 mChangeTime[kStartLamps] = {};
  f32 mIntensity[kStartLamps] = {};
  // The start-light camera: the matrix published for the camera scripts and the static view the
  // picture-in-picture pass takes.
  bool mCameraBuilt = false;
  f32 mCameraMatrix[4][4] = {};
  RenderView mView;
  s32 mLampsDrawn = 0;

 private:
  void BuildCamera();
};

STARTLIGHTRENDER& TheStartLightRender();
