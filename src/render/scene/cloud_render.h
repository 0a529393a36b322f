// CLOUDRENDER: the sky behind the scene. A dome of five coloured rings around the camera, whose
// blue fades to white as the cloud cover grows, and up to three scrolling cloud layers that appear
// one after another as the sky clouds over, lit by the scene brightness and by lightning flashes.
// It also publishes two sky colours for the model objects' reflections.
//
// The render system calls UpdateView for the first pass of a frame and Draw for every pass; the
// dome and the layers are drawn around the pass's camera with its rotation-only sky matrix, so
// they never come nearer. A layer's packet is built at the first draw after the update and reused
// by the later passes of the frame. One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;

constexpr int kCloudLayerCount = 3;
constexpr int kSkyRingCount = 5;
constexpr u32 kCloudAllLayers = (1u << kCloudLayerCount) - 1;

constexpr f32 kSkyDomeRadius = 4000.0f;
constexpr f32 kCloudHeight = 150.0f;
constexpr f32 kCloudTextureRepeat = 4.0f;  // texture repeats across one dome radius
constexpr int kSkySegments = 16;           // around the camera, pi / 8 apart
constexpr f32 kCloudScrollClock = 10.0f;
constexpr f32 kCloudScrollSpeed[kCloudLayerCount] = {0.0017f, 0.0011f, 0.0009f};
// The sky's colours (red, green, blue).
constexpr u8 kSkyBlue[3] = {0, 64, 255};
constexpr u8 kSkyWhite[3] = {255, 255, 255};
constexpr u8 kSkyDarkFloor = 16;
constexpr u8 kCloudGrey = 128;
// The rings from the top: elevation as a fraction of a right angle, and the weight of the blue.
constexpr f32 kSkyRingElevation[kSkyRingCount] = {0.5f, 0.15f, 0.05f, 0.0f, -0.1f};
constexpr f32 kSkyRingWeight[kSkyRingCount] = {1.0f, 0.8f, 0.5f, 0.0f, 0.0f};
// The cloud materials' sort layers (cloud layers 1, 2 and 3); the sky's is the render system's.
constexpr s32 kSkyLayer = 0;
constexpr s32 kCloudSortLayer[kCloudLayerCount] = {3, 2, 1};
constexpr u32 kCloudTextureFlags = 0x1C0000;
// ITOP of the sky's packets: clipped (they pass behind the camera), every mip level.
constexpr u32 kSkyVuOptions = 0x1FC20;

// Written by the camera script player; all off at start.
struct CloudOverrides {
  bool mOn = false;
  f32 mCloudCover = 0.0f;
  f32 mClockFactor = 1.0f;
  f32 mColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class CLOUDRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "CLOUDRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  // Materials, the drift direction (two draws of the shared random generator), then Reinit.
  void Init();
  // Sky colours to their defaults, per-layer values cleared.
  void Reinit() override;
  void Clean() override { Reinit(); }
  // This frame's ring colours and heights, layer colour, scroll and published sky colours.
  void UpdateView(const ScreenPass* pass);
  // The rings, then the cloud layers.
  void Draw(const ScreenPass* pass);

  // Per-channel helpers of the update (exposed for tests): a x s + b x (1 - s) with each part
  // converted to an unsigned integer first, the sum at most 255.
  static u32 MixChannel(f32 a, f32 b, f32 s);
  static u32 Mix(u32 a, u32 b, f32 s);  // colours 0x00BBGGRR, alpha byte 0x80
  // A colour's channels times a tint, each at most 255, alpha byte 0x80.
  static u32 Tint(u32 colour, const f32 tint[4]);

  s16 mSkyMaterial = -1;
  s16 mCloudMaterials[kCloudLayerCount] = {-1, -1, -1};
  f32 mScroll[kCloudLayerCount][2] = {};
  u32 mLayerPackets[kCloudLayerCount] = {};  // this frame's packet (physical), 0 none yet
  u32 mPacketFrame = 0;                      // the frame the packets were built in
  f32 mDrift[2] = {};                        // x and z, in [-1, 1)
  // Per view.
  u32 mRingColours[kSkyRingCount] = {};
  f32 mRingHeights[kSkyRingCount] = {};
  f32 mBrightness = 1.0f;
  f32 mCloudCover = 0.0f;
  u32 mLayerColour = 0;
  // Published for the reflections (red, green, blue, w).
  f32 mSkyColours[2][4] = {};
  CloudOverrides mOverrides;
  bool mCloudsOn = true;
  u32 mLayerMask = kCloudAllLayers;
  s32 mLayersDrawn = 0;  // layers submitted by the last draw
};

CLOUDRENDER& TheCloudRender();
