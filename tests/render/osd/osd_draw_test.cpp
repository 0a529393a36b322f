// The OSD's quads and triangles as the GS draws them: over a frame whose passes drew scenery that
// wrote depth, every OSD shape with its renderers' material settings (greater-or-equal depth test,
// the panels' and the car map's blend modes) shows over it.
#include <gtest/gtest.h>

#include "platform/gs/gs.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "tests/render/osd/osd_fixture.h"

namespace {

constexpr u32 kSceneryColour = 0x80406080u;  // opaque, drawn over the whole frame
constexpr u32 kSceneryOptions = 0x1FC00 | vu::option::kClip;
constexpr s32 kSceneryLayer = 5;
constexpr u32 kGreaterOrEqual = 2;

class OsdShapes : public osdtest::OsdFixture {
 public:
  s16 Untextured(s32 layer, u32 blend) {
    const s16 m = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), layer, 0);
    EngineMaterialManager::SetBlendMode(m, blend);
    EngineMaterialManager::SetZTestMethod(m, kGreaterOrEqual);
    return m;
  }

  // A full-frame quad at world depth `z` on a material that tests and writes depth, as the
  // circuit's materials do.
  void Scenery(f32 z) {
    const s16 m = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kSceneryLayer, 0);
    PrimitivePacket p;
    PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
    PrimVertex v[4] = {};
    const f32 xs[4] = {0, 512, 512, 0}, ys[4] = {0, 0, 512, 512};
    for (int i = 0; i < 4; ++i) {
      v[i].pos.f[0] = xs[i];
      v[i].pos.f[1] = ys[i];
      v[i].pos.f[2] = z;
      v[i].pos.f[3] = 1.0f;
      v[i].colour = kSceneryColour;
    }
    PrimitivePacket::AddQuadArray(&p, v);
    Scene::Submit(m, PrimitivePacket::End(&p), kSceneryOptions);
  }

  s32 Begin() {
    Scene::BeginFrame();
    const s32 c =
        Scene::AddContext(0, 0, 512, 512, kContextClearZ | kContextClearColour | kContextPresent, 0, 0, 0x30, 0, 0);
    Scene::SetCurrentContext(c);
    return c;
  }

  static void End() {
    Scene::EndFrame(1);
    Scene::WaitIdle();
  }

  // A pixel of the frame just drawn (0x00BBGGRR).
  static u32 Pixel(s32 context, u32 x, u32 y) {
    const SceneContext& c = Scene::State().mContexts[context];
    return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, c.mFramePage * 32u, c.mFrameWidthUnits, x, y) &
           0xFFFFFFu;
  }
};

TEST_F(OsdShapes, QuadsAndTrianglesShowOverSceneryThatWroteDepth) {
  struct Case {
    const char* name;
    s32 layer;
    u32 blend;
    bool triangles;
    u32 sortKey;
  };
  // The race panels' and FIA panels' boxes, the car map's window cells, its markers.
  const Case cases[] = {{"panel box", kOSDLayer, 2, false, kOSDSortKey},
                        {"FIA band", 60, 2, false, kOSDSortKey},
                        {"map cell", kOSDLayer + 1, 3, false, kOSDSortKey},
                        {"marker", kOSDLayer + 3, 3, true, kOSDMarkerSortKey}};
  for (const Case& c : cases) {
    for (f32 z : {-0.5f, 0.0f, 0.9f}) {
      SCOPED_TRACE(testing::Message() << c.name << " over scenery at depth " << z);
      const s32 context = Begin();
      Scenery(z);
      const s16 m = Untextured(c.layer, c.blend);
      constexpr u32 kRed = 0x80000080u;
      if (c.triangles) {
        const PrimVertex t[3] = {OSDVertex(100, 100, 0, 0, kRed), OSDVertex(300, 100, 0, 0, kRed),
                                 OSDVertex(100, 300, 0, 0, kRed)};
        OSDSubmitTriangles(m, t, 1, c.sortKey);
      } else {
        OSDSubmitRect(m, 100, 100, 300, 300, 0, 0, 4096, 4096, kRed, c.sortKey);
      }
      End();
      const u32 shape = Pixel(context, 150, 150);
      EXPECT_GT(shape & 0xFF, 0xC0u) << std::hex << shape;
      EXPECT_LT((shape >> 8) & 0xFF, 0x10u) << std::hex << shape;
      EXPECT_LT((shape >> 16) & 0xFF, 0x10u) << std::hex << shape;
      EXPECT_EQ(Pixel(context, 400, 400), Pixel(context, 20, 20)) << "the scenery around the shape";
      EXPECT_NE(Pixel(context, 400, 400), 0u);
    }
  }
}

}  // namespace
