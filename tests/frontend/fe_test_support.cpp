/*
 * Runs the frontend inside tests with its outer edges replaced: drawing goes to a recorder, pads
 * read from static arrays, and text and font come from memory. Prepare installs the replacements
 * in the frontend's globals and Restore takes them out again. A test then writes button state,
 * steps FERenderUpdate, and compares the text runs collected from the glyph quads.
 */
#include "tests/frontend/fe_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/file_device.h"
#include "core/file_system.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace fetest {

namespace {
// Backs gFELocaleText after AttachFETable, which holds pointers into these bytes, so the table
// must be detached before this is reassigned.
mkdisc::Bytes gTable;
}

RecordingRenderer::RecordingRenderer() { SetFERenderBackend(this); }
RecordingRenderer::~RecordingRenderer() { SetFERenderBackend(nullptr); }

bool RecordingRenderer::LoadTexture(const char* name, int32_t, FETexture* out) {
  const std::string n = name ? name : "";
  // Logged before the missing check, so a name that fails to load is still recorded.
  mLoaded.push_back(n);
  for (const std::string& m : mMissing)
    if (m == n) return false;
  out->mWidth = out->mHeight = mTextureSize;
  return true;
}

void RecordingRenderer::ReleaseTexture(FETexture*) { ++mReleased; }

void RecordingRenderer::DrawQuad(const FEQuad& quad) {
  mQuads.push_back(quad);
  // Shadow quads are kept in mQuads but add no letters; otherwise shadowed text would read
  // doubled.
  if (quad.mGlyph && !quad.mShadow) {
    // Glyphs drawn before the first BeginTextRun still need a run to land in.
    if (mRuns.empty()) mRuns.emplace_back();
    mRuns.back().push_back(static_cast<char>(quad.mGlyph));
  }
}

void RecordingRenderer::BeginTextRun() { mRuns.emplace_back(); }

std::vector<std::string> RecordingRenderer::Texts() const {
  std::vector<std::string> out;
  for (const std::string& r : mRuns)
    if (!r.empty()) out.push_back(r);
  return out;
}

bool RecordingRenderer::Drew(const std::string& text) const {
  for (const std::string& r : mRuns)
    if (r == text) return true;
  return false;
}

// Load names and the release count survive, since they cover the recorder's whole life.
void RecordingRenderer::Clear() {
  mQuads.clear();
  mRuns.clear();
}

MemoryFont::MemoryFont() {
  for (int c = 32; c <= 126; ++c) {
    FontGlyph g{};
    g.mCode = static_cast<u16>(c);
    g.mWidth = 6;
    g.mHeight = 9;
    // Sixteen cells a row, each 8 by 10: 'A' (65) lands at x = 1 * 8 = 8, y = 4 * 10 = 40.
    g.mImageX = static_cast<u16>((c % 16) * 8);
    g.mImageY = static_cast<u16>((c / 16) * 10);
    g.mAdvance = c == 'W' ? 9 : (c == ':' ? 3 : 7);
    mGlyphs.push_back(g);
  }
  // Taken only after the loop, because push_back may move the array.
  mFont.mpGlyphs = mGlyphs.data();
  mFont.mGlyphCount = static_cast<uint32_t>(mGlyphs.size());
  mFont.mLineHeight = 10;
  mFont.mTexture.mWidth = mFont.mTexture.mHeight = 128;
  mFont.mLoaded = 1;
}

void AttachFETable(const char* folder, int32_t language) {
  testsupport::EnsureFileSystemHeap();
  DetachFETable();
  gTable = mkdisc::WriteStringTable(mkdisc::SampleFETable(folder));
  gFELocaleText.mpTable = gTable.data();
  gFELocaleText.mTableView.Attach(gTable.data(), static_cast<int32_t>(gTable.size()));
  gFELocaleText.mLanguage = language;
  gFELanguage = language;
}

// Leaves gTable and both language settings as they were.
void DetachFETable() {
  gFELocaleText.mpTable = nullptr;
  gFELocaleText.mTableView.Detach();
}

namespace {
// A table a test's life cycle loaded from the disc is closed while FileSystemHeap still exists
// (the globals' destruction order across files is not fixed).
class CloseFETable : public ::testing::Environment {
 public:
  void TearDown() override { gFELocaleText.UnloadTable(); }
};
[[maybe_unused]] ::testing::Environment* const kCloseFETable = ::testing::AddGlobalTestEnvironment(new CloseFETable);
}  // namespace

std::vector<uint16_t> Wide(const char* text) {
  std::vector<uint16_t> s;
  // Through unsigned char, so byte 0xE9 widens to 0x00E9 and not to 0xFFE9 where char is signed.
  for (; *text; ++text) s.push_back(static_cast<unsigned char>(*text));
  s.push_back(0);
  return s;
}

FEFont* LoadMemoryFont(const char*, int32_t) {
  // Static because every returned copy shares this font's glyph array.
  static MemoryFont font;
  FEFont* f = FENew<FEFont>();
  if (f) *f = font.mFont;
  return f;
}

void FrontendSurroundings::Prepare(const FEScreenSet* set) {
  testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
  ResetFileSystemSlots();
  // Saved before being overridden, as is gDemoBuild below; a second Prepare without a Restore
  // between would save the test values instead.
  mPrefix = GetFileDevicePrefix();
  SetFileDevicePrefix("host0:");
  mHost.Write("locale/ENGLISH/FE.str", mkdisc::WriteStringTable(mkdisc::SampleFETable("ENGLISH")));
  SetFEScreenSet(set);
  SetFEFontLoader(LoadMemoryFont);
  ScriptedPads::Reset();
  // Must follow Reset, which sets every port's type to -1.
  ScriptedPads::sPadType[0] = 5;
  SetFEPadSource(ScriptedPads::Source());
  mDemo = gDemoBuild;
  gDemoBuild = 0;
  gFEFirstStart = 1;
  gFEFirstDemoRun = 1;
  ResetFEVariableImage();  // what the frontend's start restores: a first start's table
  // A test of the program's own links may have left its frontend running.
  if (GetFEVariableTable()) {
    FERenderClean();
    FEGameClean();
  }
  ResetFENavigation();
}

void FrontendSurroundings::Restore() {
  ResetFENavigation();
  SetFEScreenSet(nullptr);
  SetFEFontLoader(nullptr);
  SetFEPadSource(DefaultFEPadSource());
  // Prepare does not set the scale or the region flag; they are reset here in case a test changed
  // them.
  SetFEHorizontalScale(0.75f);
  gFEJapaneseRegion = false;
  gDemoBuild = mDemo;
  SetFileDevicePrefix(mPrefix.c_str());
}

int32_t StandInScreen::Init() {
  // A title of 0 leaves mTitle untouched.
  if (mStandInTitle) mTitle = mStandInTitle;
  mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 480, 0, -1);
  return mpRoot != nullptr;
}

void StandInScreen::Shutdown() {
  DetachElement(mpRoot);
  DestroyElement(mpRoot);
  mpRoot = nullptr;
}

void StandInScreen::Update(FEPadRecord* event) {
  if (mBack && event && (event->mPressed & kFEButtonBack)) GoBackScreen(true);
}

void FrontendTest::Frames(int n) {
  for (int i = 0; i < n; ++i) FERenderUpdate();
}

// The released frame lets a repeated Press of the same button register as a new press.
void FrontendTest::Press(uint16_t buttons, int port) {
  ScriptedPads::sButtons[port] = buttons;
  Frames(1);
  ScriptedPads::sButtons[port] = 0;
  Frames(1);
}

std::vector<std::string> FrontendTest::TextsOfNextFrame() {
  mRenderer.Clear();
  Frames(1);
  return mRenderer.Texts();
}

// Steps a frame per call, so two calls in a row look at different frames.
bool FrontendTest::Shows(const std::string& text) {
  for (const std::string& t : TextsOfNextFrame())
    if (t == text) return true;
  return false;
}

uint16_t ScriptedPads::sButtons[4] = {};
int32_t ScriptedPads::sPadType[4] = {-1, -1, -1, -1};
int32_t ScriptedPads::sWheel[4] = {-1, -1, -1, -1};

FEPadSource ScriptedPads::Source() {
  FEPadSource s;
  // The arrays are read at each call, so a change made after the source is installed still takes
  // effect.
  s.mButtons = [](int p) { return sButtons[p]; };
  s.mPadType = [](int p) { return sPadType[p]; };
  s.mWheelKind = [](int p) { return sWheel[p]; };
  s.mMultitap = [] { return 0; };
  return s;
}

void ScriptedPads::Reset() {
  for (int p = 0; p < 4; ++p) {
    sButtons[p] = 0;
    sPadType[p] = -1;
    sWheel[p] = -1;
  }
}

}  // namespace fetest
