// The crowds: the crowd file's checks and its writer, the rain level and the crowd page's frames,
// the flag distribution, and the stands drawn by the VU1 crowd programs through the whole render
// system (a golden frame of a stand on the main straight).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "render/engine/light_set.h"
#include "render/scene/crowd_file.h"
#include "render/scene/crowd_render.h"
#include "render/scene/scenery_links.h"
#include "render_world_fixture.h"
#include "scene_camera.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/scenery_sky/crowd_writer.h"

namespace scenetest {
namespace {

// Builds crowd files from the sample circuit's stands and holds the crowd renderer to them, from
// raw bytes up to pixels. The planned stands serve twice, as the writer's input and as the
// expected result. The page and flag tests work on a bare CROWDRENDER and read its fields. The
// CrowdFrames fixtures set up the file and the data log entries in Customise; Run then sends two
// ticks of messages and draws three frames, after which the tests read TheCrowdRender. Blocks are
// prepared by the first draw, so tests that need them call Run first.
mkdisc::Bytes SampleCrowdFile() {
  return mkdisc::WriteCrowdFile(mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false)));
}

// ---------------------------------------------------------------------------------------------
// The file.

TEST(CrowdFile, TheWriterRoundTripsEveryStand) {
  const std::vector<mkdisc::CrowdStand> stands = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false));
  ASSERT_GE(stands.size(), 3u);
  mkdisc::Bytes file = mkdisc::WriteCrowdFile(stands);
  const CrowdBlock* blocks = nullptr;
  u32 count = 0;
  const mkdisc::Bytes before = file;
  ASSERT_TRUE(CrowdFileCheck(file.data(), static_cast<u32>(file.size()), &blocks, &count));
  ASSERT_EQ(count, stands.size());
  // The blocks are not copied out: the pointer leads into the caller's buffer right behind the
  // header, so the buffer has to outlive it.
  EXPECT_EQ(reinterpret_cast<const u8*>(blocks), file.data() + sizeof(CrowdFileHeader));
  EXPECT_EQ(file, before);  // only read
  for (u32 i = 0; i < count; ++i) {
    EXPECT_EQ(blocks[i].mColumns, stands[i].columns);
    EXPECT_EQ(blocks[i].mRows, stands[i].rows);
    EXPECT_GT(blocks[i].mColumns, 0u);
    for (int c = 0; c < 4; ++c) {
      // The file keeps the corners in reverse order, its corner 0 being the stand's corner 3, and
      // the heights lower by kCrowdLift. Taking the lift off and adding it again rounds, so only y
      // gets a tolerance.
      EXPECT_EQ(blocks[i].mCorners[c][0], stands[i].corners[3 - c][0]);
      EXPECT_NEAR(blocks[i].mCorners[c][1] + kCrowdLift, stands[i].corners[3 - c][1], 1e-5f);
      EXPECT_EQ(blocks[i].mCorners[c][3], 1.0f);
    }
  }
}

TEST(CrowdFile, TheMirroredCircuitPutsTheStraightsStandsOnTheOtherSide) {
  const auto right = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false));
  const auto left = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(true));
  ASSERT_EQ(right.size(), left.size());
  // The straight runs along z; its stands sit away from the pit lane: -x with the pits on the
  // right, +x with them on the left.
  EXPECT_LT(right[0].corners[0][0], 0.0f);
  EXPECT_GT(left[0].corners[0][0], 0.0f);
}

TEST(CrowdFile, EveryStandStandsBeyondTheRunOffAndClearOfThePitLane) {
  for (bool pitsOnLeft : {false, true}) {
    const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(pitsOnLeft);
    for (const mkdisc::CrowdStand& s : mkdisc::SampleCrowdStands(circuit)) {
      // Five steps each way give 25 points a stand, edges included, because a stand with clear
      // corners could still cut across a bend.
      for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
          const f32 a = static_cast<f32>(i) / 4.0f, b = static_cast<f32>(j) / 4.0f;
          f32 p[2];
          for (int k = 0; k < 2; ++k) {
            const int axis = k * 2;
            // Interpolates along the front edge (corner 0 to 1) and the back edge (corner 3 to 2),
            // then between them. Corner 3 lies behind corner 0, so starting the back at corner 2
            // would cross the edges. With a 0.25 and b 0.5 the point is a quarter along and
            // halfway back.
            const f32 front = s.corners[0][axis] + (s.corners[1][axis] - s.corners[0][axis]) * a;
            const f32 back = s.corners[3][axis] + (s.corners[2][axis] - s.corners[3][axis]) * a;
            p[k] = front + (back - front) * b;
          }
          f32 lateral = 0.0f;
          const f32 d = circuit.Nearest(p[0], p[1], &lateral);
          const mkdisc::CircuitSample at = circuit.At(d);
          // A negative lateral lies left of the track, and the run-off can differ between the two
          // sides.
          const f32 runOff = lateral < 0.0f ? at.mRunOffLeft : at.mRunOffRight;
          EXPECT_GT(std::fabs(lateral), mkdisc::kCircuitTrackHalfWidth + mkdisc::kCircuitKerbWidth + runOff)
              << pitsOnLeft << " at " << d;
          for (const mkdisc::CircuitSample& pit : circuit.mPitLane) {
            const f32 dx = p[0] - pit.mX, dz = p[1] - pit.mZ;
            ASSERT_GT(dx * dx + dz * dz, mkdisc::kPitLaneHalfWidth * mkdisc::kPitLaneHalfWidth) << pitsOnLeft;
          }
        }
    }
  }
}

TEST(CrowdFile, MalformedFilesAreRefusedWithAMessage) {
  const mkdisc::Bytes good = SampleCrowdFile();
  // Returns a copy of the good file with four bytes replaced, so each case carries a single fault
  // and the good bytes stay intact for the next.
  auto withWord = [&](size_t at, u32 value) {
    mkdisc::Bytes b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  const f32 nan = std::nanf("");
  u32 nanBits;
  std::memcpy(&nanBits, &nan, 4);
  // Byte 8 holds the count and byte 12 the offset of the blocks, so a 12-byte file ends just
  // before the offset. A count of 0x10000000 times a block size divisible by 16 wraps to 0 in 32
  // bits, which would slip past a size test done in u32.
  const struct {
    const char* name;
    mkdisc::Bytes bytes;
  } cases[] = {
      {"short header", mkdisc::Bytes(good.begin(), good.begin() + 12)},
      {"block past the end", mkdisc::Bytes(good.begin(), good.end() - 4)},
      {"huge count", withWord(8, 0x10000000u)},
      {"offset past the end", withWord(12, static_cast<u32>(good.size()))},
      {"offset into the header", withWord(12, 4)},
      {"misaligned blocks", withWord(12, 18)},
      {"corner not a number", withWord(sizeof(CrowdFileHeader) + 4, nanBits)},
  };
  for (const auto& c : cases) {
    mkdisc::Bytes b = c.bytes;
    ScopedDebugCapture capture;
    // Both results start with values that a refusal must not leave standing, so the checks below
    // show that they are cleared and not merely untouched.
    const CrowdBlock* blocks = reinterpret_cast<const CrowdBlock*>(1);
    u32 count = 7;
    EXPECT_FALSE(CrowdFileCheck(b.data(), static_cast<u32>(b.size()), &blocks, &count)) << c.name;
    EXPECT_EQ(blocks, nullptr) << c.name;
    EXPECT_EQ(count, 0u) << c.name;
    EXPECT_NE(capture.Text().find("crowd file refused"), std::string::npos) << c.name;
  }
  // No stands at all is a file without crowds, not a fault.
  mkdisc::Bytes empty = mkdisc::WriteCrowdFile({});
  const CrowdBlock* blocks = nullptr;
  u32 count = 1;
  EXPECT_TRUE(CrowdFileCheck(empty.data(), static_cast<u32>(empty.size()), &blocks, &count));
  EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------------------------------------
// The page and the flags.

TEST(CrowdPage, RainLevelRampsBetweenTheTwoThresholds) {
  // The expected levels fit a line from 0.1 to 0.7, scaled to 255 and cut to a whole number: 0.2
  // gives 0.1 / 0.6 * 255 = 42.5, so 42. Rain of 0.7 is expected at 254, and from 0.71 on the
  // level is held at 255.
  const struct {
    f32 rain;
    u32 level;
  } cases[] = {{0.0f, 0},   {0.05f, 0},  {0.0999f, 0}, {0.2f, 42}, {0.4f, 127},
               {0.5f, 170}, {0.7f, 254}, {0.71f, 255}, {0.8f, 255}};
  for (const auto& c : cases) EXPECT_EQ(CROWDRENDER::RainLevel(c.rain), c.level) << c.rain;
}

TEST(CrowdPage, TheCrowdColourIsTheAmbientAndTheSunOnTheGround) {
  // A brightness of 1.0 is 0x80 in a channel. Ambient 0.5 plus sun 1.0 at height 1.0 makes 1.5 *
  // 128 = 192, or 0xC0; height 0.5 halves the sun's part and gives 0x80. A negative height or a
  // light count of 0 adds no sun, and 2.5 * 128 = 320 stops at 0xFF. The top byte stays 0x80.
  const struct {
    f32 ambient, sun, sunHeight;
    s32 lights;
    u32 colour;
  } cases[] = {
      {0.5f, 0.0f, 1.0f, 1, 0x80404040u},  {0.5f, 1.0f, 1.0f, 1, 0x80C0C0C0u}, {0.5f, 1.0f, 0.5f, 1, 0x80808080u},
      {0.5f, 1.0f, -0.7f, 1, 0x80404040u}, {0.5f, 1.0f, 1.0f, 0, 0x80404040u}, {2.5f, 0.0f, 1.0f, 1, 0x80FFFFFFu},
  };
  for (const auto& c : cases) {
    SceneLighting l{};
    l.mCount = c.lights;
    l.mDirections[0][1] = c.sunHeight;
    for (int k = 0; k < 3; ++k) {
      l.mAmbient[k] = c.ambient;
      l.mColours[0][k] = c.sun;
    }
    EXPECT_EQ(CROWDRENDER::CrowdColour(l), c.colour) << c.ambient << " " << c.sun << " " << c.sunHeight;
  }
}

// A cell's frame is one 16-bit word with the source texture in the high byte and the picture in
// the low byte, so 0x0101 is picture 1 of texture 1.
int Texture(const CROWDRENDER& r, int cell) { return r.mCellFrames[cell] >> 8; }
int Picture(const CROWDRENDER& r, int cell) { return r.mCellFrames[cell] & 0xFF; }

TEST(CrowdPage, LightRainKeepsEverySpectatorWithoutAnUmbrella) {
  CROWDRENDER r;
  r.UpdatePage(2.0f, 0.05f);
  EXPECT_EQ(r.mRainLevel, 0u);
  for (int c = 0; c < kCrowdPageCells; ++c) {
    EXPECT_EQ(Texture(r, c), 0) << c;
    // At race time 2.0 the counter stands at 20, and each cell runs 19 pictures ahead of the one
    // before in a cycle of 32: cell 0 shows 20, cell 1 shows 39 % 32 = 7.
    EXPECT_EQ(Picture(r, c), (20 + 19 * c) % 32) << c;
  }
}

TEST(CrowdPage, HeavyRainGivesTheSixWeatherCellsTheFullUmbrellaFrames) {
  CROWDRENDER r;
  r.UpdatePage(2.0f, 0.8f);
  EXPECT_EQ(r.mRainLevel, 255u);
  int umbrellas = 0;
  for (int c = 0; c < kCrowdPageCells; ++c) {
    // Full rain changes only the texture; the picture follows the same formula as in the dry, so
    // the umbrella pictures run in the same cycle.
    EXPECT_EQ(Texture(r, c), CrowdWeatherCell(c) ? 1 : 0) << c;
    EXPECT_EQ(Picture(r, c), (20 + 19 * c) % 32) << c;
    umbrellas += Texture(r, c);
  }
  EXPECT_EQ(umbrellas, 6);
}

TEST(CrowdPage, MiddleRainMixesUmbrellasIntoTheWeatherCells) {
  CROWDRENDER r;
  r.UpdatePage(2.0f, 0.5f);  // level 170
  for (int c = 0; c < kCrowdPageCells; ++c) {
    // Weather cells index the mix table by the rain level plus four entries a cell, wrapped at
    // 128, so level 170 starts from entry 42. The other cells ignore the rain.
    const CrowdFrame expected =
        CrowdWeatherCell(c) ? kCrowdUmbrellaMixFrames[(170 + 4 * c) % 128] : kCrowdNormalFrames[(20 + 19 * c) % 32];
    EXPECT_EQ(Texture(r, c), expected.mTexture) << c;
    EXPECT_EQ(Picture(r, c), expected.mPicture) << c;
  }
  // The mix table holds more umbrellas towards its end.
  int early = 0, late = 0;
  for (int i = 0; i < 64; ++i) early += kCrowdUmbrellaMixFrames[i].mTexture;
  for (int i = 64; i < 128; ++i) late += kCrowdUmbrellaMixFrames[i].mTexture;
  EXPECT_LT(early, late);
}

TEST(CrowdPage, TimeTrialAndSplitGamesFreezeTheOtherCellsOutsideTheRace) {
  // The log is given the addresses of these two, so assigning to them in the loop is enough for
  // each Reinit to see the new case.
  s32 session = 3;
  u8 gameType = 2;
  gpDataLog->Reset();
  gpDataLog->Register("SessionType", &session, DataLogType::State);
  gpDataLog->Register("GameType", &gameType, DataLogType::UInt8);
  // Types 2 and 3 freeze in the sessions listed except kSessionRace; types 0 and 4 animate outside
  // the race as well.
  const struct {
    u8 type;
    s32 session;
    bool animate;
  } cases[] = {{2, 3, false},           {3, 1, false}, {2, kSessionRace, true},
               {3, kSessionRace, true}, {0, 3, true},  {4, 1, true}};
  for (const auto& c : cases) {
    gameType = c.type;
    session = c.session;
    // A new renderer for each case, so no race time or cell frames carry over from the one before.
    CROWDRENDER r;
    r.Reinit();
    EXPECT_EQ(r.mAnimate, c.animate) << int(c.type) << " " << c.session;
    r.UpdatePage(1.0f, 0.8f);
    const std::vector<u16> before(r.mCellFrames, r.mCellFrames + kCrowdPageCells);
    r.UpdatePage(1.5f, 0.8f);
    for (int cell = 0; cell < kCrowdPageCells; ++cell) {
      const bool moves = CrowdWeatherCell(cell) || c.animate;
      // The weather cells have to move even in a frozen case; a frozen cell must keep exactly the
      // same word after half a second.
      EXPECT_EQ(r.mCellFrames[cell] != before[cell], moves) << int(c.type) << " cell " << cell;
    }
  }
  // The entries point at locals of this test, so they are dropped before those go out of scope.
  gpDataLog->Reset();
}

TEST(CrowdPage, AnUnchangedRaceTimeLeavesThePageAlone) {
  CROWDRENDER r;
  r.UpdatePage(3.0f, 0.0f);
  // A marker planted in one cell: it survives only if the second call leaves the cells alone. The
  // heavier rain passed with the same time must not reach mRainLevel either.
  r.mCellFrames[4] = 0x0101;
  r.UpdatePage(3.0f, 0.8f);
  EXPECT_EQ(r.mCellFrames[4], 0x0101);
  EXPECT_EQ(r.mRainLevel, 0u);
}

// Counts the distribution entries that hold the given slot. Slots are numbered from 1, and 0
// stands for an entry without a flag.
int Count(const CROWDRENDER& r, int slot) {
  int n = 0;
  for (u8 e : r.mDistribution) n += e == slot;
  return n;
}

TEST(CrowdFlags, TheDistributionFollowsTheSharesWithEightEmptyEntries) {
  CROWDRENDER r;
  const CrowdRoundRow& row = kCrowdRoundTable[3];
  // Theme -1 means no team theme, so the row's shares alone decide.
  r.MakeDistribution(row, -1);
  EXPECT_EQ(Count(r, 0), 8);
  // Every seventeenth entry is emptied: 0, 17, 34, 51, 68, 85, 102 and 119 are the eight counted
  // above.
  for (int i = 0; i < kCrowdDistribution; i += 17) EXPECT_EQ(r.mDistribution[i], 0) << i;
  // Slots 2-6 take their shares in order from the first entry, minus the entries emptied among
  // them; slot 1 takes its share and what is left.
  int cursor = 0;
  // Walks the pairs from the last to the second, because the highest slot takes the first entries.
  // Pair s is stored as slot s + 1, which keeps 0 free for the empty entries.
  for (int s = kCrowdFlagSlots - 1; s >= 1; --s) {
    // The division drops fractions, so these slots can take less than their exact shares; the
    // entries left over fall to slot 1.
    const int n = row.mPairs[s].mShare * kCrowdDistribution / 100;
    int emptied = 0;
    // A range loses one flag for each multiple of 17 in it: entries 0 to 19 contain 0 and 17, so a
    // slot with 20 entries there keeps 18.
    for (int i = cursor; i < cursor + n; ++i) emptied += i % 17 == 0;
    EXPECT_EQ(Count(r, s + 1), n - emptied) << s;
    cursor += n;
  }
  int shares = 0;
  for (const auto& p : row.mPairs) shares += p.mShare;
  EXPECT_EQ(shares, 100);
}

TEST(CrowdFlags, ATeamThemeGivesAtLeastNinetySixEntriesItsBanner) {
  for (s32 theme = 0; theme < kCrowdThemes; ++theme) {
    CROWDRENDER r;
    r.MakeDistribution(kCrowdRoundTable[0], theme);
    EXPECT_GE(Count(r, 1), 96 - 6) << theme;  // six of the emptied entries fall in the first 96
    int banner = 0;
    // An entry passes if it holds the banner or is one of the emptied ones, so no other flag may
    // turn up among the first 96.
    for (int i = 0; i < 96; ++i) banner += r.mDistribution[i] == 1 || i % 17 == 0;
    EXPECT_EQ(banner, 96) << theme;
    EXPECT_GE(CrowdThemeBanner(theme), kCrowdCountryFlags);
    EXPECT_LT(CrowdThemeBanner(theme), kCrowdNameCount);
  }
}

TEST(CrowdFlags, EveryRoundHasItsRowAndTheSharesAddUpToAHundred) {
  // A set drops repeats, so its size is the number of different rounds. With the largest at
  // kCrowdRounds - 1 and none negative, that size leaves no gap in the numbering.
  std::set<int> rounds;
  for (const CrowdRoundRow& row : kCrowdRoundTable) {
    rounds.insert(row.mRound);
    int shares = 0;
    for (const auto& p : row.mPairs) {
      shares += p.mShare;
      EXPECT_GE(p.mName, 0);
      EXPECT_LT(p.mName, kCrowdNameCount);
    }
    EXPECT_EQ(shares, 100) << row.mRound;
  }
  EXPECT_EQ(rounds.size(), static_cast<size_t>(kCrowdRounds));
  EXPECT_EQ(*rounds.rbegin(), kCrowdRounds - 1);
}

// ---------------------------------------------------------------------------------------------
// Through the render system.

constexpr u64 kAllCells = ~0ull;

// Sets up a render world with one crowd file and fixed answers from the scenery hooks. Derived
// fixtures change the fields below in their constructors, which run before Customise reads them.
class CrowdFrames : public RenderWorldTest {
 public:
  void Customise() override {
    mWorld.Register(RenderModuleId::kRenderDebugGraph, nullptr);
    // Each box is reported as lying in all 64 cells, so visibility by cell never hides a stand
    // unless a test clears its mask itself.
    gSceneryLinks.GetBoxMask = [](const f32*, const f32*) { return kAllCells; };
    // The test circuit has no track index: every cell counts as seen.
    gRenderWorldQueries.mVisibleCells = [](const ScreenPass*) { return kAllCells; };
    gpDataLog->Register("RoundNumber", &mRound, DataLogType::Int32);
    gpDataLog->Register("ThemedFE", &mTheme, DataLogType::Int8);
    if (mWriteFile) WriteCrowdFile(SampleCrowdFile());
  }
  // The hooks are globals that outlive the fixture, so they are cleared for the tests that follow,
  // after the base class has shut the world down. ReplayMode is set by a single test but cleared
  // here for all.
  void TearDown() override {
    RenderWorldTest::TearDown();
    gSceneryLinks.GetBoxMask = nullptr;
    gSceneryLinks.ReplayMode = nullptr;
    gRenderWorldQueries.mVisibleCells = nullptr;
  }
  void WriteCrowdFile(const mkdisc::Bytes& bytes) {
    // Binary mode keeps bytes that happen to equal a newline from being translated on some
    // platforms.
    std::ofstream out(mFolder + "/gfx/objects/crowds.crd", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Sends weather and camera for two ticks, then draws three frames at one time. The default time
  // lies halfway between tick 1 and tick 2, so there is a state on either side of it. No race time
  // is sent.
  void Run(const f32 eye[3], const f32 target[3], f32 time = kTick * 1.5f) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      WeatherRecord w{};
      w.mLightLevel = 1.0f;
      Send(DYNAMIC_WEATHER_UPDATED, &w);
      PlayerCameraData c = Camera(eye, target, 1);
      Send(PLAYER_CAMERA_UPDATED, &c);
    }
    for (int i = 0; i < 3; ++i) Frame(time, i + 1);
  }
  std::vector<u32> Pixels() const {
    std::vector<u32> p;
    // Row by row, so the pixel at x, y is entry y * 512 + x, which the comparisons rely on.
    for (u32 y = 0; y < 512; ++y)
      for (u32 x = 0; x < 512; ++x) p.push_back(Pixel(0, x, y));
    return p;
  }
  // A camera 30 m in front of the first stand of the straight, 6 m up, looking at its middle.
  void FacingTheStand(f32 eye[3], f32 target[3], f32 distance = 30.0f) const {
    const mkdisc::CrowdStand s = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false))[0];
    f32 front[3], back[3];
    for (int k = 0; k < 3; ++k) {
      front[k] = (s.corners[0][k] + s.corners[1][k]) / 2.0f;
      back[k] = (s.corners[2][k] + s.corners[3][k]) / 2.0f;
      target[k] = (front[k] + back[k]) / 2.0f;
    }
    // The view direction is the level line from the back edge to the front edge, scaled to length
    // 1. With dx 6 and dz 8, l is 10 and a distance of 30 moves the eye by 18 and 24. The two
    // edges must not coincide in plan, or l would be 0.
    const f32 dx = front[0] - back[0], dz = front[2] - back[2], l = std::sqrt(dx * dx + dz * dz);
    eye[0] = front[0] + dx / l * distance;
    eye[1] = 6.0f;
    eye[2] = front[2] + dz / l * distance;
  }

  // Registered with the data log by address, so the values have to be set before the renderer's
  // Init reads them. A theme of -1 stands for none.
  s32 mRound = 5;
  s8 mTheme = -1;
  bool mWriteFile = true;
};

TEST_F(CrowdFrames, InitPicksTheRoundsRowAndOpensTheFile) {
  CROWDRENDER& crowd = TheCrowdRender();
  ASSERT_NE(crowd.mpRound, nullptr);
  EXPECT_EQ(crowd.mpRound->mRound, 5);
  EXPECT_EQ(crowd.mTheme, -1);
  for (int s = 0; s < kCrowdFlagSlots; ++s) EXPECT_EQ(crowd.mFlagNames[s], kCrowdRoundTable[5].mPairs[s].mName);
  EXPECT_GT(crowd.mOpenResult, 0);
  EXPECT_GE(crowd.mCrowdMaterial, 0);
  for (s16 m : crowd.mFlagMaterials) EXPECT_GE(m, 0);
}

TEST_F(CrowdFrames, TheFirstDrawPreparesTheBlocksFromTheFile) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  Run(eye, target);
  CROWDRENDER& crowd = TheCrowdRender();
  ASSERT_TRUE(crowd.mPrepared);
  const auto stands = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false));
  ASSERT_EQ(crowd.mBlockCount, stands.size());
  for (u32 i = 0; i < crowd.mBlockCount; ++i) {
    const CrowdBlock& b = crowd.mpBlocks[i];
    // Lifted and reversed back into the planned order: front left, front right, back right, back left.
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.mCorners[c][k], stands[i].corners[c][k], 1e-4f) << i;
    // Neighbouring stands start 13 steps apart in a cycle of 32, so they don't move together:
    // stand 3 gets 39 % 32 = 7.
    const u32 turn = (13 * i) % 32;
    EXPECT_EQ(b.mPhase, kCrowdPhases[turn]);
    // For a turn of 31 this equals mRows and is taken back a whole cycle of 32. The sum is
    // unsigned and may wrap: 10 rows and turn 0 give -21, which the cast to u16 keeps as 65515.
    u32 start = b.mRows - 31 + turn;
    if (start == b.mRows) start -= 32;
    EXPECT_EQ(b.mStartFrame, static_cast<u16>(start));
    // One level for each full 32 places plus one, at most 7: 20 columns by 8 rows make 160 / 32 +
    // 1 = 6, and 24 by 8 already reach 7.
    EXPECT_EQ(b.mFlagLevel, std::min<s32>(static_cast<s32>(b.mColumns * b.mRows / 32 + 1), 7));
    const CrowdBlockState& st = crowd.mpStates[i];
    EXPECT_EQ(st.mMask, kAllCells);
    for (int k = 0; k < 3; ++k) EXPECT_LE(st.mMin[k], st.mMax[k]);
  }
  // The loaded file is left as it came: the next race that finds it loaded prepares it again the
  // same way.
  const mkdisc::Bytes file = SampleCrowdFile();
  ASSERT_EQ(crowd.mResource.GetSize(), static_cast<s32>(file.size()));
  EXPECT_EQ(std::memcmp(crowd.mResource.mpData, file.data(), file.size()), 0);
  // Copied out, because Clean and the second PrepareBlocks come before the comparison and mpBlocks
  // can't be relied on to keep the first result.
  std::vector<CrowdBlock> first(crowd.mpBlocks, crowd.mpBlocks + crowd.mBlockCount);
  crowd.mPrepared = false;
  crowd.Clean();
  crowd.mOpenResult = crowd.mResource.Open("gfx/objects/crowds.crd", "CROWDRENDER", "crowds", 3);
  ASSERT_TRUE(crowd.PrepareBlocks());
  ASSERT_EQ(crowd.mBlockCount, first.size());
  EXPECT_EQ(std::memcmp(crowd.mpBlocks, first.data(), first.size() * sizeof(CrowdBlock)), 0);
}

TEST_F(CrowdFrames, AStandIsDrawnByTheCrowdProgramsOnItsQuad) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  Run(eye, target);
  SaveFrame("golden_crowd_stand.png");
  CROWDRENDER& crowd = TheCrowdRender();
  ASSERT_GE(crowd.mBatches, 1);
  EXPECT_EQ(crowd.mBandBatches, 0);  // near: the people grid
  EXPECT_GT(crowd.mFlagsDrawn, 0);
  const std::vector<u32> with = Pixels();
  // The same view without the crowd: whatever differs between the two frames was drawn by the
  // crowd renderer.
  crowd.mOn = false;
  Frame(kTick * 1.5f, 4);
  crowd.mOn = true;
  const std::vector<u32> without = Pixels();

  // The stand's quad on the screen: people appear inside it and nothing appears below its front.
  const mkdisc::CrowdStand s = mkdisc::SampleCrowdStands(mkdisc::SampleCircuit(false))[0];
  ScreenPoint p[4];
  for (int c = 0; c < 4; ++c) p[c] = Project(eye, target, 70.0f, s.corners[c]);
  // Screen y grows downwards, so the larger value is the lowest point of the front edge.
  const f32 frontY = std::max(p[0].y, p[1].y);
  auto inside = [&](f32 x, f32 y) {
    // Convex quad: on the same side of every edge.
    int sign = 0;
    for (int c = 0; c < 4; ++c) {
      const ScreenPoint &a = p[c], &b = p[(c + 1) % 4];
      // The sign tells on which side of the edge the point lies: for an edge from (0, 0) to (10,
      // 0), the point (5, 3) gives 30 and (5, -3) gives -30. A point exactly on an edge counts as
      // negative.
      const f32 cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      const int sg = cross > 0 ? 1 : -1;
      if (sign && sg != sign) return false;
      sign = sg;
    }
    return true;
  };
  int area = 0, covered = 0, below = 0;
  std::set<u32> colours;
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) {
      const bool changed = with[y * 512 + x] != without[y * 512 + x];
      const f32 fx = static_cast<f32>(x) + 0.5f, fy = static_cast<f32>(y) + 0.5f;
      if (inside(fx, fy)) {
        ++area;
        covered += changed;
        if (changed) colours.insert(with[y * 512 + x]);
      }
      // Three pixels of slack allow for rounding at the front edge.
      if (changed && fy > frontY + 3.0f) ++below;
    }
  // Guards the ratios below: with a tiny or off-screen quad they would say little.
  ASSERT_GT(area, 5000);
  EXPECT_GT(covered, area / 3) << covered << " of " << area;
  EXPECT_LT(covered, area);  // gaps between the people show what lies behind
  EXPECT_GT(colours.size(), 4u);
  EXPECT_EQ(below, 0);
}

TEST_F(CrowdFrames, HeavyRainCopiesTheUmbrellaFramesIntoTheWeatherCellsOfThePage) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  for (s32 tick = 1; tick <= 2; ++tick) {
    AtGameTick(tick, kTick * static_cast<f32>(tick));
    WeatherRecord w{};
    w.mLightLevel = 1.0f;
    w.mRain = 0.8f;
    Send(DYNAMIC_WEATHER_UPDATED, &w);
    BridgeRaceTimeRecord t{};
    // The time differs from tick to tick, because the page is left alone while the race time
    // stands still.
    t.mTime = 12.0f + static_cast<f32>(tick);
    Send(RACE_TIME_UPDATED, &t);
    PlayerCameraData c = Camera(eye, target, 1);
    Send(PLAYER_CAMERA_UPDATED, &c);
  }
  Frame(kTick * 1.5f, 1);
  CROWDRENDER& crowd = TheCrowdRender();
  ASSERT_EQ(crowd.mRainLevel, 255u);
  EXPECT_EQ(crowd.mCellsCopied, kCrowdPageCells);
  const EngineTexture* page = crowd.mpPage;
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->mpPixels, nullptr);
  for (int c = 0; c < kCrowdPageCells; ++c) {
    EXPECT_EQ(crowd.mCopiedFrames[c], crowd.mCellFrames[c]) << c;
    const int texture = crowd.mCellFrames[c] >> 8, picture = crowd.mCellFrames[c] & 0xFF;
    EXPECT_EQ(texture, CrowdWeatherCell(c) ? 1 : 0) << c;
    const EngineTexture* source = crowd.mpFrames[texture];
    ASSERT_NE(source, nullptr);
    int wrong = 0;
    for (u32 y = 0; y < kCrowdCellHeight; ++y)
      for (u32 x = 0; x < kCrowdCellWidth; ++x) {
        // Page and frame textures are both laid out eight cells to a row: cell 10 sits in column 2
        // of row 1, and picture 20 in column 4 of row 2.
        const u32 px = kCrowdCellWidth * (c % 8) + x, py = kCrowdCellHeight * (c / 8) + y;
        const u32 sx = kCrowdCellWidth * (picture % 8) + x, sy = kCrowdCellHeight * (picture / 8) + y;
        wrong += page->mpPixels[py * page->mWidth + px] != source->mpPixels[sy * source->mWidth + sx];
      }
    EXPECT_EQ(wrong, 0) << "cell " << c;
  }
  // The same race time again copies nothing.
  Frame(kTick * 1.5f, 2);
  EXPECT_EQ(crowd.mCellsCopied, 0);
}

TEST_F(CrowdFrames, AFarStandGoesOutAsRowBands) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target, kCrowdBandDistance + 40.0f);
  Run(eye, target);
  SaveFrame("golden_crowd_far.png");
  EXPECT_GE(TheCrowdRender().mBandBatches, 1);
  // Band batches are counted in mBatches too, so equal numbers mean that no stand went out as a
  // people grid.
  EXPECT_EQ(TheCrowdRender().mBandBatches, TheCrowdRender().mBatches);
}

TEST_F(CrowdFrames, AStandBehindTheCameraOrOutsideTheVisibleCellsIsNotSent) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  // Mirrors the target through the eye in plan, which turns the camera right round: eye x 30 and
  // target x 0 give 60.
  const f32 away[3] = {2 * eye[0] - target[0], eye[1], 2 * eye[2] - target[2]};
  Run(eye, away);
  const s32 behind = TheCrowdRender().mBatches;
  // Only fewer than all, since other stands of the circuit may lie in the opposite direction.
  EXPECT_LT(behind, static_cast<s32>(TheCrowdRender().mBlockCount));
  // The masks are worked out when the blocks are prepared, so clearing them here lasts through the
  // next Run, although the camera faces the stand again.
  for (u32 i = 0; i < TheCrowdRender().mBlockCount; ++i) TheCrowdRender().mpStates[i].mMask = 0;
  Run(eye, target);
  EXPECT_EQ(TheCrowdRender().mBatches, 0);
  EXPECT_EQ(TheCrowdRender().mFlagsDrawn, 0);
}

TEST_F(CrowdFrames, PracticeWarmUpAndThePresentationOutsideReplayShowNoCrowd) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  s32 session = 0;
  gpDataLog->Register("SessionType", &session, DataLogType::State);
  // Static because the hook is a plain function pointer: the lambda may not capture, but it can
  // reach a static.
  static s32 replay = 0;
  gSceneryLinks.ReplayMode = [] { return replay; };
  const struct {
    s32 session, replay;
    bool drawn;
  } cases[] = {{2, 0, false}, {4, 6, false}, {0, 0, false}, {0, kReplayPlaybackMode, true}, {kSessionRace, 0, true}};
  for (const auto& c : cases) {
    session = c.session;
    replay = c.replay;
    Run(eye, target);
    EXPECT_EQ(TheCrowdRender().mBatches > 0, c.drawn) << c.session << " " << c.replay;
  }
}

class CrowdFramesThemed : public CrowdFrames {
 public:
  CrowdFramesThemed() {
    mTheme = 4;
    mRound = 40;  // no row: the first row's mix
  }
};

TEST_F(CrowdFramesThemed, TheThemesBannerTakesTheFirstSlot) {
  CROWDRENDER& crowd = TheCrowdRender();
  EXPECT_EQ(crowd.mTheme, 4);
  EXPECT_EQ(crowd.mpRound, &kCrowdRoundTable[0]);
  EXPECT_EQ(crowd.mFlagNames[0], CrowdThemeBanner(4));
  // The banner gets at least the first 96 entries, less the six emptied among them.
  EXPECT_GE(Count(crowd, 1), 90);
}

class CrowdFramesWithoutFile : public CrowdFrames {
 public:
  CrowdFramesWithoutFile() { mWriteFile = false; }
};

TEST_F(CrowdFramesWithoutFile, AMissingFileDrawsNoCrowd) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  Run(eye, target);
  EXPECT_FALSE(TheCrowdRender().mPrepared);
  EXPECT_EQ(TheCrowdRender().mBatches, 0);
}

class CrowdFramesRefused : public CrowdFrames {
 public:
  void Customise() override {
    // Keeps the base class from writing the good file; the shortened one is written after its
    // Customise instead.
    mWriteFile = false;
    CrowdFrames::Customise();
    mkdisc::Bytes bad = SampleCrowdFile();
    // The header stays whole, but the last block now runs past the end of the file.
    bad.resize(bad.size() - 10);
    WriteCrowdFile(bad);
  }
};

TEST_F(CrowdFramesRefused, ARefusedFileDrawsNoCrowdAndSaysWhy) {
  f32 eye[3], target[3];
  FacingTheStand(eye, target);
  // Opened before Run, since the file is checked in the first draw and the message appears there.
  ScopedDebugCapture capture;
  Run(eye, target);
  EXPECT_TRUE(TheCrowdRender().mRefused);
  EXPECT_EQ(TheCrowdRender().mBatches, 0);
  EXPECT_NE(capture.Text().find("crowd file refused"), std::string::npos);
}

}  // namespace
}  // namespace scenetest
