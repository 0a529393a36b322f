// CROWDRENDER: the spectators in the grandstands. The stands are quads of the circuit's crowd file;
// each visible stand goes to the crowd programs of VU1 as one batch, which lays its rows and
// columns of people over the quad from the animated crowd page: 16 cells of 32 x 64 pixels that
// the module copies from the frames of the crowd frame textures as the race clock runs, turning
// people into umbrellas as the rain gets heavier. Above the stands flags and banners wave in the
// round's country mix, or mostly the team of the player's theme.
//
// The tables the module runs on (frames, phases, rounds, the theme banners) are docs/formats/
// crowds.md's. Init at every race start, Reinit at session restarts, Clean at the end. One static
// object; main thread only.
#pragma once

#include <array>

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/crowd_file.h"

struct ScreenPass;
struct EngineTexture;
struct SceneLighting;

constexpr int kCrowdPageCells = 16;
constexpr u32 kCrowdCellWidth = 32, kCrowdCellHeight = 64;
constexpr int kCrowdFramePictures = 32;  // in a frame texture: 8 across, 4 down
constexpr int kCrowdFlagSlots = 6;
constexpr int kCrowdDistribution = 128;
constexpr int kCrowdCountryFlags = 25, kCrowdTeamBanners = 13;
constexpr int kCrowdNameCount = kCrowdCountryFlags + kCrowdTeamBanners;
constexpr int kCrowdRounds = 18;
constexpr int kCrowdThemes = 11;
constexpr int kCrowdMaxFlags = 7;
constexpr s32 kCrowdLayer = 29, kCrowdCopyLayer = 31;
constexpr f32 kCrowdLift = 0.85f;
// Stands farther from the camera than this go out as row bands.
constexpr f32 kCrowdBandDistance = 150.0f;
constexpr u32 kCrowdTextureFlags = 0x1C0000;
constexpr s32 kSessionPractice = 2, kSessionWarmUp = 4, kSessionPresentation = 0, kSessionRace = 5;
constexpr s32 kReplayPlaybackMode = 6;

extern const char* const kCrowdTextureNames[kCrowdNameCount];
extern const char kCrowdPageTexture[];
extern const char* const kCrowdFrameTextures[2];  // people, umbrellas

struct CrowdRoundRow {
  struct Pair {
    s16 mName;   // index into kCrowdTextureNames
    s16 mShare;  // percent
  } mPairs[kCrowdFlagSlots];
  u16 mWord;
  u16 mRound;
};
extern const CrowdRoundRow kCrowdRoundTable[kCrowdRounds];

// A frame of the crowd animation: a frame texture (0 people, 1 umbrellas) and its picture.
struct CrowdFrame {
  u8 mTexture;
  u8 mPicture;
};
extern const std::array<CrowdFrame, 32> kCrowdNormalFrames;
extern const std::array<CrowdFrame, 32> kCrowdUmbrellaFrames;
extern const std::array<CrowdFrame, 128> kCrowdUmbrellaMixFrames;
extern const f32 kCrowdPhases[32];
// The cells 2, 5, 6, 9, 11 and 12 follow the weather.
bool CrowdWeatherCell(int cell);
// The team banner (a name-table index) of a theme 0-10.
s32 CrowdThemeBanner(s32 theme);

// One flag or banner above a stand.
struct CrowdFlag {
  s32 mSlot;   // 1-6, or 0 none
  f32 mAlong;  // 0..1 along the stand's top edge
  f32 mPhase;  // radians
  f32 mSize;   // 1 a flag, 2 a banner (twice as long)
};
// A stand's flag record: the top edge and its flags.
struct CrowdFlagRecord {
  f32 mBase[4];  // the back-left top corner
  f32 mEdge[4];  // from there to the back-right one
  CrowdFlag mFlags[kCrowdMaxFlags];
};
static_assert(sizeof(CrowdFlagRecord) == 144);

struct CrowdBlockState {
  f32 mMin[4];
  f32 mMax[4];
  u64 mMask;
  s32 mVisible;
  s32 mPad;
  CrowdFlagRecord mFlags;
};

class CROWDRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "CROWDRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kCars) Draw(pass);
  }
  // Textures and materials, the round's row, the theme, the flag slots and the distribution,
  // the crowd file opened; then Reinit.
  void Init();
  // Page time and rain level 0; the animation switch from the game type and session.
  void Reinit() override;
  // Frees the block buffers and closes the crowd file.
  void Clean() override;
  // One pass: the visible stands as one crowd block, the page brought to the race time, the flags.
  void Draw(ScreenPass* pass);

  // 0 below 0.1, 255 above 0.7, else (rain - 0.1) x 425.
  static u32 RainLevel(f32 rain);
  // The light at the crowd: the ambient and the sun as it falls on the ground, x 128 a channel
  // clamped to 255 (R in the low byte), alpha 0x80.
  static u32 CrowdColour(const SceneLighting& light);
  // The flag slots' distribution of a round row with a theme (-1 none).
  void MakeDistribution(const CrowdRoundRow& row, s32 theme);
  // The first draw with the file loaded: boxes, masks, phases, start frames, flag levels, flags.
  bool PrepareBlocks();
  // Picks each cell's frame for the race time and rain, and copies the cells that changed.
  void UpdatePage(f32 raceTime, f32 rain);

  // Textures and materials.
  EngineTexture* mpPage = nullptr;
  EngineTexture* mpFrames[2] = {};
  s16 mCrowdMaterial = -1;
  s16 mCopyMaterial = -1;
  EngineTexture* mpFlagTextures[kCrowdFlagSlots] = {};
  s16 mFlagMaterials[kCrowdFlagSlots] = {-1, -1, -1, -1, -1, -1};
  s32 mFlagNames[kCrowdFlagSlots] = {};
  u8 mDistribution[kCrowdDistribution] = {};
  const CrowdRoundRow* mpRound = nullptr;
  s32 mTheme = -1;
  // The file and its blocks.
  cRESOURCE mResource;
  s32 mOpenResult = 0;
  CrowdBlock* mpBlocks = nullptr;
  u32 mBlockCount = 0;
  CrowdBlockState* mpStates = nullptr;
  bool mPrepared = false;
  bool mRefused = false;
  // The page.
  bool mAnimate = true;
  f32 mLastPageTime = 0.0f;
  u16 mCellFrames[kCrowdPageCells] = {};    // texture x 256 + picture
  s32 mCopiedFrames[kCrowdPageCells] = {};  // -1: nothing copied yet
  u32 mRainLevel = 0;
  s32 mCellsCopied = 0;  // by the last page update
  // Tables made at Init.
  f32 mCircle[8][2] = {};
  f32 mCellUv[kCrowdPageCells][2] = {};
  bool mOn = true;
  // What the last draw sent.
  s32 mBatches = 0;
  s32 mBandBatches = 0;
  s32 mFlagsDrawn = 0;
  u32 mColour = 0;
};

CROWDRENDER& TheCrowdRender();
