// FIAPANELRENDER: draws the timing and penalty panel that FIAManager publishes (read through the
// bridge's interpolated copy) as a dark band across the lower screen: names, positions and times
// in the television timing style, the session and its time remaining, penalty and lap-deletion
// notices, the top-eight order and the card-award card. Times print in the colon forms, or in the
// apostrophe forms with French; each text goes through the bounded OSD print buffer.
//
// A render module: constructed with the render world, Init at render Init (layout, fonts,
// textures), its draw called once per player view. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/bridge_records.h"
#include "render/engine/font.h"
#include "render/engine/render_root.h"

struct EngineTexture;

// The time forms the panel prints.
enum class FIATimeForm : int32_t {
  kLap,           // m:ss.mmm
  kRunning,       // m:ss.t and two spaces
  kSignedDelta,   // +m:ss.mmm
  kSignedSecond,  // +s.mmm
  kSeconds,       // s.mmm
  kHours,         // h:mm:ss
};
// Formats `ms` (or the difference time2 - time1 for the signed forms, given as ms) into out.
void FIAFormatTime(char* out, size_t room, FIATimeForm form, int32_t ms, bool french);
// The sign character of a difference: '-', '+' or a space.
char FIASignOf(int32_t difference);
// The penalty notice text of a stop-go kind.
int32_t FIAPenaltyText(int32_t kind);
// Card-award texts: the tier's name and the category text of a card index.
int32_t FIATierText(int32_t tier);
inline int32_t FIACategoryText(int32_t card) { return 2 + ((card % 6) + 6) % 6; }
// Every in-game text id the panels draw.
std::vector<int32_t> FIAPanelTextIds();
// The team card of a team index ("sc_fer" for any index outside 0-10).
const char* FIATeamCardName(int32_t team);

class FIAPANELRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "FIAPANELRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  FIAPANELRENDER() = default;
  ~FIAPANELRENDER();
  void Init();
  void Reinit() override {}
  void Clean() override {}
  void Draw(int32_t view);

  // Layout in pixels of the display.
  int32_t mTop = 0, mBottom = 0, mLeft = 0, mRight = 0, mCentreX = 0, mCentreY = 0;
  int32_t mWidth = 0, mHeight = 0;
  FONT mTimeFont, mNameFont, mLargeFont;
  int32_t mFontsLoaded = 0;
  int16_t mLogoMaterial = -1, mPlainMaterial = -1, mBandMaterial = -1, mTagMaterial = -1;
  int16_t mTierMaterials[3] = {-1, -1, -1};
  int16_t mCategoryMaterials[6] = {-1, -1, -1, -1, -1, -1};
  int16_t mTeamCardMaterial = -1;
  uint32_t mTeamColour = 0;
  const uint8_t* mpPanels = nullptr;  // the FIAPanels setting
  int32_t mTextStep = 0;
  float mTextStepFraction = 0.0f;
  FIAPanelData mPanel = {};

 private:
  void DrawType(int32_t type, float alpha);
  void DrawCardAward(float alpha);
  void DrawCard(int16_t material, int32_t x, int32_t y, uint32_t colour);
  void DrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
  const char* Text(int field) const;
  const char* Name(int slot) const { return Text(kNameField + slot); }
  const char* Team(int slot) const { return Text(kTeamField + slot); }
  static constexpr int kNameField = 1, kTeamField = 9;
};

FIAPANELRENDER& TheFIAPanelRender();
