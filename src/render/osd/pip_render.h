// PIPRENDER: the picture-in-picture window. The render system renders the second camera into a
// pass of its own; this module points the "PIP" render texture at that pass and draws it as a
// framed quad, centred across the display, at the top or in the middle. PITBOARDRENDER has a
// handler on a message nothing sends and never draws.
//
// Render modules: Init at race Init; the capture runs per pass, the draw once per frame, both only
// while the render flags word has its picture-in-picture bit. Main thread.
#pragma once

#include <cstdint>

#include "core/message_kernel.h"
#include "render/engine/render_root.h"

struct EngineTexture;
struct ScreenPass;

constexpr uint32_t kPipFrameColour = 0x26421305u;

class PIPRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "PIPRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init();
  void Reinit() override {}
  void Clean() override {}
  // Points the texture at a picture pass's context; marks the frame captured either way.
  void CaptureFrame(const ScreenPass* pass);
  void Draw(int32_t renderFlags);
  void DrawFrameStrip(float x0, float y0, float x1, float y1, uint32_t colour);

  EngineTexture* mpTexture = nullptr;
  int16_t mMaterial = -1;
  int16_t mPlainMaterial = -1;
};
PIPRENDER& ThePipRender();

class cPitBoardHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {}
};
class PITBOARDRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "PITBOARDRENDER"; }
  void Init(const char*) override { Init(); }
  void Init();
  void Reinit() override {}
  void Clean() override;
  cPitBoardHandler mHandler;
};
PITBOARDRENDER& ThePitBoardRender();
