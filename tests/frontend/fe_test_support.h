// Fixtures of the frontend tests: a recording renderer that keeps every quad and reassembles the
// text runs drawn, a bitmap font built in memory, the frontend's "FE" text table from the sample
// disc's writer attached to the frontend's text object, and a scripted pad source.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_draw.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_screen.h"
#include "tests/support/file_test_support.h"

namespace fetest {

class RecordingRenderer : public FERenderBackend {
 public:
  RecordingRenderer();
  ~RecordingRenderer();
  bool LoadTexture(const char* name, int32_t layer, FETexture* out) override;
  void ReleaseTexture(FETexture* texture) override;
  void DrawQuad(const FEQuad& quad) override;
  void BeginTextRun() override;

  // The texts drawn since the last Clear (glyph codes of the text colour, one string a run).
  std::vector<std::string> Texts() const;
  bool Drew(const std::string& text) const;
  void Clear();

  std::vector<FEQuad> mQuads;
  std::vector<std::string> mLoaded;   // names asked for ("" the movie picture)
  std::vector<std::string> mMissing;  // names that do not load
  int mReleased = 0;
  int mTextureSize = 64;

 private:
  std::vector<std::string> mRuns;
};

// A font of the printable ASCII codes (32-126): each glyph 6 by 9, advance 7, line height 10;
// 'W' advances 9 and ':' 3.
struct MemoryFont {
  MemoryFont();
  FEFont mFont;
  std::vector<FontGlyph> mGlyphs;
};

// Opens FileSystemHeap; attaches the sample "FE" table of a folder to the frontend's text object.
void AttachFETable(const char* folder, int32_t language);
void DetachFETable();
// A 16-bit string with its terminator.
std::vector<uint16_t> Wide(const char* text);

// Scripted ports: buttons in the controller's bits, pad type and wheel kind per port.
struct ScriptedPads {
  static uint16_t sButtons[4];
  static int32_t sPadType[4];
  static int32_t sWheel[4];
  static FEPadSource Source();
  static void Reset();
};

// A font loader that gives every font slot a copy of one memory font.
FEFont* LoadMemoryFont(const char* name, int32_t slot);

// What a test of the whole frontend life cycle runs in: FileSystemHeap, the host device holding
// the English "FE" table, its screen set, the memory font, scripted pads with a pad in port 0,
// and a first start outside the demo with the first start's kept table (a frontend left running
// by an earlier test is closed first). Restore puts the defaults back.
class FrontendSurroundings {
 public:
  void Prepare(const FEScreenSet* set);
  void Restore();

  testsupport::HostFolder mHost;

 private:
  std::string mPrefix;
  int32_t mDemo = 0;
};

// The controller's own button bits, as the scripted pads take them.
enum PadBit : uint16_t {
  kPadL2 = 0x1,
  kPadR2 = 0x2,
  kPadL1 = 0x4,
  kPadR1 = 0x8,
  kPadTriangle = 0x10,
  kPadCross = 0x40,
  kPadSquare = 0x80,
  kPadUp = 0x1000,
  kPadRight = 0x2000,
  kPadDown = 0x4000,
  kPadLeft = 0x8000,
};
constexpr int kSwitchFrames = 30;  // a whole close and open, with room

// A screen of another part of the frontend: an empty root (and a title when one is given); back
// goes back unless it is told to stand still.
class StandInScreen : public FEScreen {
 public:
  explicit StandInScreen(int32_t title = 0, bool backGoesBack = true) : mStandInTitle(title), mBack(backGoesBack) {}
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;

 private:
  int32_t mStandInTitle;
  bool mBack;
};

// A fixture that runs the frontend's life cycle in its surroundings, drawing to a recording
// renderer; the derived fixture prepares and restores the surroundings.
class FrontendTest : public ::testing::Test {
 protected:
  void Frames(int n);
  // One press of controller buttons on a port, held for one frame, then one frame released.
  void Press(uint16_t buttons, int port = 0);
  FEScreen* Current() const { return gFENav.mpCurrent; }
  FEScreen* Slot(FEScreenSlot s) const { return gFEScreenSlots[s]; }
  // The texts drawn in one more frame.
  std::vector<std::string> TextsOfNextFrame();
  // Whether a text was drawn in one more frame.
  bool Shows(const std::string& text);

  FrontendSurroundings mSurroundings;
  RecordingRenderer mRenderer;
};

}  // namespace fetest
