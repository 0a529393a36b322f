#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "scene_fixture.h"

namespace {

// Frames drawn with the engine's own managers open.
class Frames : public SceneFixture {
 public:
  void SetUp() override {
    SceneFixture::SetUp();
    OpenManagers(256 * 1024);
  }
};

void FillQuad(s16 material, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
  Scene::QuadVertex q[4];
  const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) {
    q[i].x = xs[i];
    q[i].y = ys[i];
    q[i].colour = colour;
  }
  Scene::SubmitQuad(material, q);
}

struct Rgb {
  int r, g, b;
};

// The expected picture: the previous frame (red 0xC0 everywhere) with the new one blended over it
// at alpha 0x40: a blue sprite at 100..200, a green quad at 300..400, black (cleared) elsewhere.
Rgb Expected(int x, int y) {
  auto blend = [](int now, int before) { return before + (((now - before) * 0x40) >> 7); };
  int r = 0, g = 0, b = 0;
  if (x >= 100 && x < 200 && y >= 100 && y < 200) b = 0xC0;
  if (x >= 300 && x < 400 && y >= 300 && y < 400) g = 0xC0;
  return {blend(r, 0xC0), blend(g, 0), blend(b, 0)};
}

bool NearEdge(int x, int y) {
  for (int e : {100, 200, 300, 400})
    if (std::abs(x - e) <= 1 || std::abs(y - e) <= 1) return true;
  return false;
}

TEST_F(Frames, PresentBlendsTheNewFrameOverThePreviousOne) {
  const std::string dir = std::string(QZ_BINARY_DIR) + "/test_frames_out";
  std::filesystem::remove_all(dir);
  display::PngBackend png(dir.c_str());
  ASSERT_TRUE(png.Ok());
  display::DisplayAddBackend(&png);

  const s16 red = PlainMaterial(1), blue = PlainMaterial(2), green = PlainMaterial(3);
  // Frame 1: the whole screen red.
  Scene::BeginFrame();
  Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
  FillQuad(red, 0, 0, 512, 512, 0x800000C0);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  // Frame 2: a sprite and a quad, presented at alpha 0x40.
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  Scene::SubmitSprite(blue, 100, 100, 200, 200, 0, 0, 1, 1, 0, 0x80C00000);
  FillQuad(green, 300, 300, 400, 400, 0x8000C000);
  Scene::SetContextColour(c, 0x40808080);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  display::DisplayRemoveBackend(&png);
  EXPECT_EQ(Scene::State().mListsFinished, 2u);

  const std::string tga = std::string(QZ_BINARY_DIR) + "/test_frame.tga";
  ASSERT_EQ(Scene::ScreenDump(tga.c_str()), 1);
  FILE* f = std::fopen(tga.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<u8> bytes(18 + 512 * 512 * 3 + 1);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(got, 18u + 512u * 512u * 3u);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 512);
  EXPECT_EQ(bytes[16], 24);
  int edgeMisses = 0;
  for (int y = 0; y < 512; y += 3) {
    for (int x = 0; x < 512; x += 3) {
      const u8* p = &bytes[18 + (static_cast<size_t>(511 - y) * 512 + x) * 3];  // rows bottom up, BGR
      const Rgb e = Expected(x, y);
      const bool same = p[2] == e.r && p[1] == e.g && p[0] == e.b;
      if (NearEdge(x, y)) {
        edgeMisses += !same;
      } else {
        ASSERT_TRUE(same) << x << "," << y << " got " << int(p[2]) << " " << int(p[1]) << " " << int(p[0]);
      }
    }
  }
  EXPECT_LT(edgeMisses, 200);

  // The PNG of the last presented frame shows the same picture (the display's merge circuit
  // may round by one level).
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  ASSERT_GE(files.size(), 2u);
  std::sort(files.begin(), files.end());
  display::Picture picture;
  ASSERT_TRUE(display::ReadPng(files.back().c_str(), picture));
  ASSERT_EQ(picture.Width(), 512u);
  ASSERT_EQ(picture.Height(), 512u);
  for (int y = 2; y < 510; y += 7) {
    for (int x = 0; x < 512; x += 7) {
      if (NearEdge(x, y) || NearEdge(x, y - 1)) continue;
      const u32 bgr = picture.Pixel(x, y);
      const Rgb e = Expected(x, y);
      ASSERT_NEAR(static_cast<int>(bgr & 0xFF), e.r, 1) << x << "," << y;
      ASSERT_NEAR(static_cast<int>((bgr >> 8) & 0xFF), e.g, 1) << x << "," << y;
      ASSERT_NEAR(static_cast<int>((bgr >> 16) & 0xFF), e.b, 1) << x << "," << y;
    }
  }
}

TEST_F(Frames, ClearOfZAloneLeavesTheColourInTheFrameBuffer) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  FillQuad(PlainMaterial(1), 0, 0, 512, 512, 0x80306090);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const u32 page = Scene::State().mContexts[c].mFramePage;
  Scene::BeginFrame();
  const s32 d = Scene::AddContext(0, 0, 512, 512, kContextClearZ | kContextPresent, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(d);
  ASSERT_EQ(Scene::State().mContexts[d].mFramePage, page);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  alignas(16) static u32 pixel[4];
  GsReadback(pixel, page * 32u, 512, 0, 256, 256, 4, 1);
  EXPECT_EQ(pixel[0] & 0xFFFFFF, 0x306090u);
}

TEST_F(Frames, PrimitivePacketQuadIsTransformedByTheContextStateBlock) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
  PrimVertex v[4] = {};
  const f32 xs[4] = {100, 300, 300, 100}, ys[4] = {120, 120, 220, 220};
  for (int i = 0; i < 4; ++i) {
    v[i].pos.f[0] = xs[i];
    v[i].pos.f[1] = ys[i];
    v[i].pos.f[3] = 1.0f;
    v[i].colour = 0x80C04020;
  }
  PrimitivePacket::AddQuadArray(&p, v);
  Scene::Submit(1, PrimitivePacket::End(&p), 0x1FC00 | vu::option::kCullBack);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  alignas(16) static u32 row[512];
  struct Probe {
    s32 x, y;
    u32 rgb;
  } probes[] = {{102, 122, 0xC04020}, {298, 218, 0xC04020}, {200, 170, 0xC04020}, {97, 170, 0},
                {303, 170, 0},        {200, 117, 0},        {200, 223, 0}};
  for (const Probe& pr : probes) {
    GsReadback(row, 0, 512, 0, 0, pr.y, 512, 1);
    EXPECT_EQ(row[pr.x] & 0xFFFFFF, pr.rgb) << pr.x << "," << pr.y;
  }
  EXPECT_EQ(vu::Vu1Instance().UnknownStarts(), 0u);
}

// A frame built while the GS draws nothing files no payload: each material's bucket is one link,
// in the room its first payload takes (the list fills as a drawn frame's does), that runs program
// 0x120 to send the material's state block. The GS gets the same state registers as from the
// drawn frame, without the quads; the next drawn frame draws the same pixels and leaves the same
// drawing registers as after a drawn frame.
TEST_F(Frames, AFrameTheGsDoesNotDrawFilesNoPayloadAndTheNextDrawnFrameIsUnchanged) {
  struct Outcome {
    u64 kicked[3] = {};     // quadwords the VU1 programs of each frame sent
    u32 listBytes[3] = {};  // the list's size as each frame closed
    u64 afterSecond[gs::reg::kCount] = {};
    u64 registers[gs::reg::kCount] = {};
    u32 pixels[3] = {};
  };
  const auto run = [&](bool drawSecond) {
    Outcome o;
    const s16 red = PlainMaterial(1), blue = PlainMaterial(2);
    const u32 colours[3][2] = {{0x800000C0, 0x80C00000}, {0x8000C000, 0x80C0C000}, {0x80C000C0, 0x8000C0C0}};
    u32 page = 0;
    for (int frame = 0; frame < 3; ++frame) {
      const bool drawing = frame != 1 || drawSecond;
      gs::GsInstance().SetDrawingEnabled(drawing);
      const u64 before = vu::Vu1Instance().QwordsKicked();
      Scene::BeginFrame();
      const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
      Scene::SetCurrentContext(c);
      FillQuad(red, 100, 100, 200, 200, colours[frame][0]);
      FillQuad(blue, 300, 100, 400, 200, colours[frame][1]);
      FillQuad(blue, 300, 300, 400, 400, colours[frame][1]);
      const SceneState& s = Scene::State();
      if (!drawing) {
        const SceneContext& ctx = s.mContexts[c];
        for (s16 m : {red, blue}) {
          const u64* link = At(ctx.mHeads[m]);
          EXPECT_EQ(dma::TagId(link[0]), dma::tag::kCnt) << m;
          EXPECT_EQ(dma::TagQwc(link[0]), 0u) << m;
          EXPECT_EQ(link[1] >> 32, u64{vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8)}) << m;
          EXPECT_EQ(Scene::Physical(ctx.mTails[m]), ctx.mHeads[m] + 16) << m;
          EXPECT_EQ(s.mUseFlags[m], 1u) << m;
        }
      }
      page = s.mContexts[c].mFramePage;
      Scene::EndFrame(1);
      Scene::WaitIdle();
      o.kicked[frame] = vu::Vu1Instance().QwordsKicked() - before;
      o.listBytes[frame] = s.mLastListBytes;
      if (frame == 1)
        for (u32 r = 0; r < gs::reg::kCount; ++r) o.afterSecond[r] = gs::GsInstance().Register(r);
    }
    for (u32 r = 0; r < gs::reg::kCount; ++r) o.registers[r] = gs::GsInstance().Register(r);
    alignas(16) static u32 row[512];
    GsReadback(row, page * 32u, 512, 0, 0, 150, 512, 1);
    o.pixels[0] = row[150];
    o.pixels[1] = row[350];
    o.pixels[2] = row[250];
    EXPECT_EQ(Scene::State().mListsFinished, 3u);
    return o;
  };
  const Outcome drawn = run(true);
  Stop();
  Start(false, kListBytes);
  OpenManagers(256 * 1024);
  const Outcome leftOut = run(false);
  gs::GsInstance().SetDrawingEnabled(true);

  // Each quad is a GIF packet of 14 quadwords sent by program 0x80; the state blocks go either way.
  EXPECT_EQ(drawn.kicked[1] - leftOut.kicked[1], 3u * 14u);
  EXPECT_EQ(leftOut.kicked[0], drawn.kicked[0]);
  EXPECT_EQ(leftOut.kicked[2], drawn.kicked[2]);
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(leftOut.listBytes[frame], drawn.listBytes[frame]) << frame;
  // The present sprite ends every frame, so even the vertex registers end alike.
  for (u32 r = 0; r < gs::reg::kCount; ++r) {
    EXPECT_EQ(leftOut.afterSecond[r], drawn.afterSecond[r]) << "register " << r << " after the second frame";
    EXPECT_EQ(leftOut.registers[r], drawn.registers[r]) << "register " << r;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(leftOut.pixels[i], drawn.pixels[i]) << i;
  EXPECT_EQ(drawn.pixels[0] & 0xFFFFFF, 0xC000C0u);
  EXPECT_EQ(drawn.pixels[1] & 0xFFFFFF, 0x00C0C0u);
}

// Flip release from the VIF1 handler at the flip point, by the time since the vertical blank.
TEST_F(Frames, FlipPointReleaseByThresholds) {
  struct Case {
    bool ntsc;
    u64 dt;
    bool releasedThisBlank;
    u32 sinceLastFlip, framesPerFlip;
    bool released;
    u32 lastFlipOffset;  // from the current blank count
  } cases[] = {
      {false, 294912, false, 1, 1, true, 0},   // 1 ms after the blank
      {false, 294912, false, 1, 2, false, 0},  // not enough blanks yet
      {false, 700000, true, 1, 1, false, 0},   // this blank already decided
      {false, 790000, false, 5, 1, false, 0},  // between the thresholds: wait for the blank
      {false, 5700000, false, 1, 2, true, 1},  // a whole field missed: counts the next blank
      {false, 5500000, false, 1, 1, false, 0}, {true, 690000, false, 1, 1, true, 0},
      {true, 720000, false, 1, 1, false, 0},   {true, 4800000, false, 1, 2, true, 1},
      {true, 4600000, false, 1, 2, false, 0},
  };
  for (const Case& c : cases) {
    SceneState& s = Scene::State();
    Scene::ThresholdsFor(c.ntsc, s.mThreshold1, s.mThreshold2);
    s.mVBlankCount = 100;
    s.mLastFlipVBlank = 100 - c.sinceLastFlip;
    s.mFramesPerFlip = c.framesPerFlip;
    s.mReleasedThisBlank = c.releasedThisBlank;
    const u32 flips = s.mFlipsReleased;
    dma::WriteRegister(dma::addr::kVif1Mark, kMarkFlip);
    s.mVBlankStartTime = ee::ClockCycles() - c.dt;
    Scene::OnVif1(ee::kIntcVif1);
    EXPECT_EQ(s.mFlipsReleased - flips, c.released ? 1u : 0u) << c.ntsc << " " << c.dt;
    if (c.released) {
      EXPECT_EQ(s.mLastFlipVBlank, 100 + c.lastFlipOffset);
      EXPECT_EQ(dma::ReadRegister(dma::addr::kVif1Mark), kMarkReleased);
    }
  }
  u64 t1, t2;
  Scene::ThresholdsFor(false, t1, t2);
  EXPECT_EQ(t1, 780000u);
  EXPECT_EQ(t2, 5600000u);
  Scene::ThresholdsFor(true, t1, t2);
  EXPECT_EQ(t1, 700000u);
  EXPECT_EQ(t2, 4700000u);
}

// A list that ends while the next one is pending starts it from the VIF1 handler: the main thread
// only queued it.
TEST_F(Frames, ListEndStartsThePendingListFromTheHandler) {
  SceneState& s = Scene::State();
  Scene::SetFramesPerFlip(1, 2);
  Scene::BeginFrame();
  Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
  Scene::EndFrame(0);
  const u32 first = s.mRunningList;
  ASSERT_NE(first, 0u);
  ASSERT_EQ(dma::ReadRegister(dma::addr::kVif1Mark), kMarkFlip);  // waits for its blank
  Scene::BeginFrame();
  Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
  Scene::EndFrame(0);
  const u32 second = s.mPendingList;
  ASSERT_NE(second, 0u);
  EXPECT_EQ(s.mRunningList, first);
  const u32 frames = s.mFrameCounter;
  for (int i = 0; i < 4 && s.mListsFinished == 0; ++i) ee::ClockWaitVBlank();
  EXPECT_EQ(s.mListsFinished, 1u);
  EXPECT_EQ(s.mRunningList, second);
  EXPECT_EQ(s.mPendingList, 0u);
  EXPECT_EQ(s.mFrameCounter, frames + 1);
  Scene::WaitIdle();
  EXPECT_EQ(s.mListsFinished, 2u);
}

std::vector<u32> gReleaseBlanks;
u32 gSeenFlips = 0;
int RecordFlips(int) {
  const SceneState& s = Scene::State();
  if (s.mFlipsReleased != gSeenFlips) {
    gSeenFlips = s.mFlipsReleased;
    gReleaseBlanks.push_back(s.mLastFlipVBlank);
  }
  return 0;
}

class FlipPacing : public SceneFixture, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    Start(GetParam(), kListBytes);
    ee::ClockSetFieldRate(GetParam() ? ee::kNtscFieldHz : ee::kPalFieldHz);
  }
};

TEST_P(FlipPacing, TwoFramesPerFlipReleaseOnEveryOtherBlank) {
  gReleaseBlanks.clear();
  gSeenFlips = Scene::State().mFlipsReleased;
  ee::AddIntcHandler(ee::kIntcVblankStart, RecordFlips, 0);
  ee::AddIntcHandler(ee::kIntcVif1, RecordFlips, 0);
  Scene::SetFramesPerFlip(1, 2);
  for (int frame = 0; frame < 12; ++frame) {
    Scene::BeginFrame();
    Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x36, 0, 0, 0x30, 512, 512));
    Scene::EndFrame(0);
    // The game's frame takes less than a field of work here; the display runs on.
    ee::ClockWaitVBlank();
  }
  Scene::WaitIdle();
  ASSERT_GE(gReleaseBlanks.size(), 10u);
  for (size_t i = 1; i < gReleaseBlanks.size(); ++i)
    EXPECT_EQ(gReleaseBlanks[i] - gReleaseBlanks[i - 1], 2u) << "flip " << i;
}

INSTANTIATE_TEST_SUITE_P(PalAndNtsc, FlipPacing, ::testing::Values(false, true));

}  // namespace
