// The OSD print functions (printf-style text drawn with a FONT, left, right or centred on a pixel,
// with an optional one-colour drop shadow) and OSDPANELRENDER, the base of the in-race panel
// renderer: the view's panel record, the panel font, the "noise" overlay of an upside-down car,
// the lap-time formats by language and the blinking lap-event notice.
//
// The print functions format into one shared 256-byte buffer (bounded: longer text is cut); the
// time-format buffer is single too. Main thread only.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/message_kernel.h"
#include "render/engine/font.h"

struct EngineTexture;
struct ScreenPass;

constexpr int kOSDTextBuffer = 256;

void OSDPrint(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
              const char* format, ...) __attribute__((format(printf, 7, 8)));
void OSDPrintRight(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
                   const char* format, ...) __attribute__((format(printf, 7, 8)));
void OSDPrintCentred(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
                     const char* format, ...) __attribute__((format(printf, 7, 8)));

// Time-format table indexes.
enum OSDTimeFormat : int32_t {
  kFormatNoTimeLong = 0,  // "--:--.---"
  kFormatThousandths = 1,
  kFormatNoTimeShort = 2,  // "--:--.-"
  kFormatTenths = 3,
  kFormatSignedMinutesTenths = 4,
  kFormatSignedSecondsTenths = 5,
  kFormatSignedMinutesThousandths = 6,
  kFormatSignedSecondsThousandths = 7,
};
constexpr int32_t kFrenchLanguage = 2;

// The width of a text in a font (x1 - x0 of its extent, 0 for an empty text).
float OSDTextWidth(FONT* font, const char* text);
float OSDWideTextRight(FONT* font, const uint16_t* text);

class OSDPANELRENDER;
class OSDPanelRenderLineupDetailsHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mpLineup = record; }
  const void* mpLineup = nullptr;
};

class OSDPANELRENDER {
 public:
  OSDPANELRENDER() = default;
  virtual ~OSDPANELRENDER();
  virtual void Init();
  virtual void Reinit() {}
  virtual void Clean();
  virtual void Render(int32_t view, const ScreenPass* pass) { (void)view, (void)pass; }

  const char* GetTimeFormat(int32_t index);
  void DrawNoise(const ScreenPass* pass);
  void DrawLapEventText(const ScreenPass* pass);

  OSDPanelData mPanel = {};
  uint8_t mPlayerCount = 0;
  EngineTexture* mpNoise = nullptr;  // null when missing
  int16_t mNoiseMaterial = -1;
  FONT mPanelFont;
  char mTimeFormat[32] = {};
  OSDPanelRenderLineupDetailsHandler mLineupHandler;
  int32_t mFieldSize = 0;
  EngineTexture* mpPlain = nullptr;
  int16_t mPlainMaterial = -1;
  int32_t mFontLoaded = 0;
};

// The context size of a pass's view in pixels.
void OSDViewSize(const ScreenPass* pass, int32_t* width, int32_t* height);
// The render time's blink phases: truncate(2 t) and truncate(4 t).
int32_t OSDBlinkHalf();
int32_t OSDBlinkQuarter();
