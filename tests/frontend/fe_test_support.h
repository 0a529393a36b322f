// Fixtures of the frontend tests: a recording renderer that keeps every quad and reassembles the
// text runs drawn, a bitmap font built in memory, the frontend's "FE" text table from the sample
// disc's writer attached to the frontend's text object, and a scripted pad source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/fe_draw.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "tests/support/file_test_support.h"

struct FEScreenSet;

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
// empty data services and a first start outside the demo. Restore puts the defaults back.
class FrontendSurroundings {
 public:
  void Prepare(const FEScreenSet* set);
  void Restore();

  testsupport::HostFolder mHost;

 private:
  std::string mPrefix;
  int32_t mDemo = 0;
};

}  // namespace fetest
