/*
 * Draws the stands' spectators as batches of textured quads, with waving flags along each stand's
 * top edge. Init picks the round's flag mix, loads the textures and opens the crowd file. Draw
 * calls PrepareBlocks until the file has loaded; that makes a working copy of the blocks with
 * bounds, start frames and flag placements. Each Draw then culls the stands, writes their batches,
 * lets UpdatePage refresh the shared picture page from the race time and rain, and adds flags to
 * the stands found visible. Clean releases the copy and the file, after which Init is needed
 * again.
 */
#include "render/scene/crowd_render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "core/heap.h"
#include "core/settings.h"
#include "platform/gif/gif.h"
#include "platform/vu/vu.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/pass_state.h"
#include "render/scene/scenery_links.h"

const char* const kCrowdTextureNames[kCrowdNameCount] = {
    "australi", "austria", "belgium", "brazil",  "canada",  "columbia", "denmark",  "euro",    "finland",  "france",
    "germany",  "hungary", "ireland", "italy",   "japan",   "luxembou", "malaysia", "monaco",  "netherla", "portugal",
    "sanmarin", "spain",   "sweden",  "uk",      "us",      "ban_riv",  "ban_mak",  "ban_wil", "ban_ben",  "ban_jad",
    "ban_sau",  "ban_arr", "ban_bra", "ban_pro", "ban_min", "ban_jag",  "ban_gp",   "ban_tyre"};
const char kCrowdPageTexture[] = "crowd_page";
const char* const kCrowdFrameTextures[2] = {"crowd_norm", "crowd_umb"};

namespace {

// Name-table indices.
enum : s16 {
  kAus = 0,
  kAut,
  kBel,
  kBra,
  kCan,
  kCol,
  kDen,
  kEuro,
  kFin,
  kFra,
  kGer,
  kHun,
  kIre,
  kIta,
  kJap,
  kLux,
  kMal,
  kMon,
  kNed,
  kPor,
  kSmr,
  kEsp,
  kSwe,
  kUk,
  kUs,
  kBanner = 25,
  kBannerGp = 36,
  kBannerTyre = 37
};

// Calls make with each index from 0 to N - 1 while compiling; N must be given by the caller, as it
// cannot be deduced from the callable.
template <size_t N, typename F>
constexpr std::array<CrowdFrame, N> FrameTable(F make) {
  std::array<CrowdFrame, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = make(static_cast<int>(i));
  return t;
}

// One four-bit register descriptor per vertex step, lowest first; the NOP fills the fourth place.
constexpr u32 kCrowdRegisters = gif::desc::kSt | gif::desc::kRgbaq << 4 | gif::desc::kXyz2 << 8 | gif::desc::kNop << 12;
constexpr u32 kFlagVuOptions = 0x1FC20;
constexpr f32 kFlagPole = 3.5f, kFlagLength = 1.5f, kFlagHeight = 1.0f, kPoleWidth = 0.08f;
constexpr int kFlagColumns = 5;

u32 U(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }

// A small generator of the flag draws, seeded per stand so every run places the same flags.
u32 NextDraw(u32& state) {
  state = state * 1103515245u + 12345u;
  // The low bits of such a generator repeat after short periods, so the draw takes bits 16 to 30,
  // giving 0 to 32767.
  return (state >> 16) & 0x7FFF;
}

// The VU0 box test of a box against the pass's world-to-clip matrix.
bool InFrustum(const ScreenPass& pass, const f32 min[4], const f32 max[4]) {
  // The matrix and the box are loaded into VU0 data memory before the program starts, and the
  // answer is read back from there. Any result other than kOutside counts as visible, so a box
  // that straddles the view's edge is kept.
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  for (int r = 0; r < 4; ++r) std::memcpy(vu0.Data(vu::vu0::kMatrix + r).f, pass.mWorldToClip[r], 16);
  std::memcpy(vu0.Data(vu::vu0::kBoxMin).f, min, 16);
  std::memcpy(vu0.Data(vu::vu0::kBoxMax).f, max, 16);
  vu0.Start(vu::vu0::kBoxTest, 0, 0);
  return vu0.Data(vu::vu0::kBoxResult).u[0] != vu::vu0::kOutside;
}

}  // namespace

const std::array<CrowdFrame, 32> kCrowdNormalFrames = FrameTable<32>([](int i) {
  return CrowdFrame{0, static_cast<u8>(i)};
});
const std::array<CrowdFrame, 32> kCrowdUmbrellaFrames = FrameTable<32>([](int i) {
  return CrowdFrame{1, static_cast<u8>(i)};
});
// The share of umbrellas grows with the entry: entry k is an umbrella when (41 k mod 128) < k.
const std::array<CrowdFrame, 128> kCrowdUmbrellaMixFrames = FrameTable<128>([](int i) {
  // Entry 100 gives 4100 mod 128 = 4, which is below 100, so it is an umbrella; entry 1 gives 41
  // and is not. As 41 is odd, the umbrellas are scattered rather than bunched together.
  return CrowdFrame{static_cast<u8>((i * 41) % 128 < i ? 1 : 0), static_cast<u8>(i % kCrowdFramePictures)};
});
// The stands' phases: fractions of the golden ratio's steps, so neighbouring stands differ.
const f32 kCrowdPhases[32] = {0.000f, 0.618f, 0.236f, 0.854f, 0.472f, 0.090f, 0.708f, 0.326f, 0.944f, 0.562f, 0.180f,
                              0.798f, 0.416f, 0.034f, 0.652f, 0.270f, 0.888f, 0.506f, 0.124f, 0.742f, 0.360f, 0.978f,
                              0.596f, 0.214f, 0.832f, 0.450f, 0.068f, 0.686f, 0.304f, 0.922f, 0.540f, 0.158f};

// Each round: the host's flag first, its neighbours', then two banners; the shares add up to 100.
#define ROW(round, a, b, c, d, e, f) \
  { {{a, 40}, {b, 15}, {c, 10}, {d, 10}, {e, 15}, {f, 10}}, 0, round }
const CrowdRoundRow kCrowdRoundTable[kCrowdRounds] = {
    ROW(0, kUk, kIre, kGer, kIta, kBanner + 0, kBannerGp),
    ROW(1, kAus, kUk, kJap, kMal, kBanner + 1, kBannerGp),
    ROW(2, kMal, kJap, kAus, kUk, kBanner + 2, kBannerTyre),
    ROW(3, kBra, kCol, kPor, kIta, kBanner + 3, kBannerGp),
    ROW(4, kSmr, kIta, kGer, kEuro, kBanner + 4, kBannerGp),
    ROW(5, kEsp, kPor, kFra, kEuro, kBanner + 5, kBannerTyre),
    ROW(6, kAut, kGer, kHun, kEuro, kBanner + 6, kBannerGp),
    ROW(7, kMon, kFra, kIta, kGer, kBanner + 7, kBannerGp),
    ROW(8, kCan, kUs, kFra, kUk, kBanner + 8, kBannerTyre),
    ROW(9, kGer, kLux, kNed, kEuro, kBanner + 9, kBannerGp),
    ROW(10, kUk, kIre, kFin, kGer, kBanner + 10, kBannerGp),
    ROW(11, kFra, kBel, kEsp, kEuro, kBanner + 0, kBannerTyre),
    ROW(12, kGer, kAut, kNed, kDen, kBanner + 1, kBannerGp),
    ROW(13, kHun, kAut, kGer, kFin, kBanner + 2, kBannerGp),
    ROW(14, kBel, kNed, kLux, kFra, kBanner + 3, kBannerTyre),
    ROW(15, kIta, kSmr, kGer, kEuro, kBanner + 4, kBannerGp),
    ROW(16, kUs, kCan, kCol, kBra, kBanner + 5, kBannerGp),
    ROW(17, kJap, kAus, kMal, kSwe, kBanner + 6, kBannerTyre),
};
#undef ROW

// These cells can switch to umbrellas, and they are the ones UpdatePage still refreshes when the
// crowd is not animated.
bool CrowdWeatherCell(int cell) { return cell == 2 || cell == 5 || cell == 6 || cell == 9 || cell == 11 || cell == 12; }

// The caller checks that the theme is in range; nothing is checked here.
s32 CrowdThemeBanner(s32 theme) { return kBanner + theme; }

// Maps rain from 0.1 to 0.7 onto 0 to 255, as 255 / 0.6 = 425: rain of 0.4 gives 127. The umbrella
// mix in UpdatePage starts at 128, so just above that.
u32 CROWDRENDER::RainLevel(f32 rain) {
  if (rain < 0.1f) return 0;
  if (rain > 0.7f) return 255;
  return U((rain - 0.1f) * 425.0f);
}

// Fills a table of slot numbers from which PrepareBlocks draws at random, so a slot's number of
// entries is its chance. Entries are one-based, and 0 means no flag. A valid theme first gives 96
// entries to slot 1, which then carries the theme's banner.
void CROWDRENDER::MakeDistribution(const CrowdRoundRow& row, s32 theme) {
  int cursor = 0;
  if (theme >= 0 && theme < kCrowdThemes)
    for (; cursor < 96; ++cursor) mDistribution[cursor] = 1;
  // The slots are filled from last to first, so when a theme has taken most of the table the later
  // slots are served first and the loop stops once it is full.
  for (int s = kCrowdFlagSlots - 1; s >= 0; --s) {
    const int n = row.mPairs[s].mShare * kCrowdDistribution / 100;
    for (int i = 0; i < n && cursor < kCrowdDistribution; ++i) mDistribution[cursor++] = static_cast<u8>(s + 1);
  }
  // The shares are rounded down, so some entries can be left over; they go to slot 1.
  for (; cursor < kCrowdDistribution; ++cursor) mDistribution[cursor] = 1;
  // This runs last because it overwrites: every 17th entry becomes a gap without a flag, whichever
  // slot held it.
  for (int i = 0; i < kCrowdDistribution; i += 17) mDistribution[i] = 0;
}

void CROWDRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/objects/");
  // The page and its frames keep their natural pixel order: the page update copies rectangles.
  mpPage = EngineTextureManager::Load(kCrowdPageTexture, 0);
  for (int i = 0; i < 2; ++i) mpFrames[i] = EngineTextureManager::Load(kCrowdFrameTextures[i], 0);
  mCrowdMaterial = EngineMaterialManager::Create(mpPage, kCrowdLayer, 0);
  EngineMaterialManager::SetAlphaTest(mCrowdMaterial, 1);
  EngineMaterialManager::SetWrap(mCrowdMaterial, 1);
  mCopyMaterial = EngineMaterialManager::Create(mpPage, kCrowdCopyLayer, 0);
  EngineMaterialManager::SetBlendMode(mCopyMaterial, 7);
  EngineMaterialManager::SetZWrite(mCopyMaterial, 0);

  // A round without a row (or no round) shows the first row's mix.
  const bool haveRound = SettingExists("RoundNumber");
  const s32 round = SettingAsWord("RoundNumber");
  mpRound = &kCrowdRoundTable[0];
  for (const CrowdRoundRow& r : kCrowdRoundTable)
    if (haveRound && r.mRound == round) mpRound = &r;
  mTheme = SettingAsWord("ThemedFE", -1);
  for (int s = 0; s < kCrowdFlagSlots; ++s) {
    s32 name = mpRound->mPairs[s].mName;
    // A theme replaces the host's flag in the first slot; the other slots keep the round's names.
    if (s == 0 && mTheme >= 0 && mTheme < kCrowdThemes) name = CrowdThemeBanner(mTheme);
    mFlagNames[s] = name;
    mpFlagTextures[s] = nullptr;
    mFlagMaterials[s] = -1;
    if (name < 0 || name >= kCrowdNameCount) continue;
    EngineTexture* t = EngineTextureManager::Load(kCrowdTextureNames[name], kCrowdTextureFlags);
    // A slot without its texture keeps material -1, and Draw skips the flags that chose it.
    if (t == EngineTextureManager::NullTexture()) continue;
    mpFlagTextures[s] = t;
    mFlagMaterials[s] = EngineMaterialManager::Create(t, kCrowdLayer, 0);
    EngineMaterialManager::SetAlphaTest(mFlagMaterials[s], 1);
  }
  EngineTextureManager::SetFolder("gfx/");
  // The table has to be ready before PrepareBlocks runs, which draws the flags from it once.
  MakeDistribution(*mpRound, mTheme);

  mOpenResult = mResource.Open("gfx/objects/crowds.crd", "CROWDRENDER", "crowds", 3);
  mpBlocks = nullptr;
  mBlockCount = 0;
  mpStates = nullptr;
  mPrepared = mRefused = false;
  for (int i = 0; i < 8; ++i) {
    const f32 a = static_cast<f32>(i) * 2.0f * 3.14159265f / 8.0f;
    mCircle[i][0] = 2.0f * std::cos(a);
    mCircle[i][1] = 2.0f * std::sin(a);
  }
  // The cells lie eight to a row in two rows: cell 11 is column 3 of row 1, at 0.375 and 0.5.
  for (int c = 0; c < kCrowdPageCells; ++c) {
    mCellUv[c][0] = static_cast<f32>(c % 8) / 8.0f;
    mCellUv[c][1] = static_cast<f32>(c / 8) / 2.0f;
  }
  // No packed frame number is negative, so -1 makes the first update copy any cell it reaches.
  for (s32& f : mCopiedFrames) f = -1;
  Reinit();
}

void CROWDRENDER::Reinit() {
  mLastPageTime = 0.0f;
  mRainLevel = 0;
  // Without both settings the stands animate.
  const bool known = SettingExists("GameType") && SettingExists("SessionType");
  const s32 type = SettingAsWord("GameType"), session = SettingAsWord("SessionType");
  // With both settings present, game types 2 and 3 animate the crowd in the race session alone.
  mAnimate = !known || type < 2 || type > 3 || session == kSessionRace;
}

void CROWDRENDER::Clean() {
  // The block copies share the allocation of the states, so this one call frees both.
  if (mpStates) {
    if (CHeap* heap = EngineTextureManager::Heap()) heap->Free(mpStates);
    mpStates = nullptr;
  }
  if (mOpenResult > 0) mResource.Close();
  mOpenResult = 0;
  mpBlocks = nullptr;
  mBlockCount = 0;
  mPrepared = false;
}

bool CROWDRENDER::PrepareBlocks() {
  if (mPrepared) return true;
  // A file still loading is simply tried again at the next draw. A refused one is remembered, so
  // the check and its message are not repeated for each pass.
  if (mRefused || mOpenResult <= 0 || !mResource.IsLoaded() || !mResource.mpData) return false;
  const CrowdBlock* file = nullptr;
  if (!CrowdFileCheck(mResource.mpData, static_cast<u32>(mResource.GetSize()), &file, &mBlockCount)) {
    mRefused = true;
    return false;
  }
  // The blocks are worked on in a copy beside their states: the loaded file stays as it came, so
  // a later race that finds the same file loaded reads it afresh.
  CHeap* heap = EngineTextureManager::Heap();
  if (mBlockCount) {
    // One allocation holds all the states, then all the block copies; mpBlocks points just past
    // the last state.
    const u32 bytes = mBlockCount * (sizeof(CrowdBlockState) + sizeof(CrowdBlock));
    mpStates = heap ? static_cast<CrowdBlockState*>(heap->Alloc(bytes)) : nullptr;
    if (!mpStates) {
      mBlockCount = 0;
      mRefused = true;
      return false;
    }
    mpBlocks = reinterpret_cast<CrowdBlock*>(mpStates + mBlockCount);
    std::memcpy(mpBlocks, file, mBlockCount * sizeof(CrowdBlock));
  }
  for (u32 i = 0; i < mBlockCount; ++i) {
    CrowdBlock& b = mpBlocks[i];
    CrowdBlockState& st = mpStates[i];
    st = CrowdBlockState{};
    // The bounds start inverted, so the first corner sets both ends.
    for (int k = 0; k < 3; ++k) {
      st.mMin[k] = 3.4028235e38f;
      st.mMax[k] = -3.4028235e38f;
    }
    for (auto& corner : b.mCorners) {
      // The lift comes before the bounds are taken, so the culling box encloses the stand as it is
      // drawn.
      corner[1] += kCrowdLift;
      for (int k = 0; k < 3; ++k) {
        st.mMin[k] = corner[k] < st.mMin[k] ? corner[k] : st.mMin[k];
        st.mMax[k] = corner[k] > st.mMax[k] ? corner[k] : st.mMax[k];
      }
    }
    // Swaps corner 0 with 3 and 1 with 2, turning the file's order into front left, front right,
    // back right, back left. The flag code below relies on the new order.
    for (int c = 0; c < 2; ++c) {
      f32 t[4];
      std::memcpy(t, b.mCorners[c], 16);
      std::memcpy(b.mCorners[c], b.mCorners[3 - c], 16);
      std::memcpy(b.mCorners[3 - c], t, 16);
    }
    // 13 shares no factor with 32, so any 32 consecutive stands get different phases: stands 1, 2
    // and 3 take entries 13, 26 and 7.
    const u32 turn = (13u * i) % 32u;
    b.mPhase = kCrowdPhases[turn];
    // The start lies up to 31 before the row count, and a start equal to it moves back by 32.
    // Negative values wrap, and Draw passes on just the low byte: 20 rows with turn 0 give -11,
    // sent as 245.
    u32 start = (b.mRows % 65536u) - 31u + turn;
    if (start == b.mRows) start -= 32u;
    b.mStartFrame = static_cast<u16>(start);
    // One flag per 32 people and one more, up to the cap: 8 columns by 8 rows give 64 / 32 + 1 =
    // 3. The product is taken in 64 bits so that large counts cannot wrap.
    const u64 people = u64(b.mColumns) * b.mRows / 32u + 1u;
    b.mFlagLevel = static_cast<s16>(people < kCrowdMaxFlags ? people : kCrowdMaxFlags);
    st.mMask = SceneryBoxMask(st.mMin, st.mMax);
    // The flags stand on the stand's top edge: corners 3 (back left) and 2 (back right).
    CrowdFlagRecord& f = st.mFlags;
    for (int k = 0; k < 4; ++k) {
      f.mBase[k] = b.mCorners[3][k];
      f.mEdge[k] = b.mCorners[2][k] - b.mCorners[3][k];
    }
    u32 seed = 0x9E3779B9u * (i + 1);
    for (int n = 0; n < kCrowdMaxFlags; ++n) {
      CrowdFlag& flag = f.mFlags[n];
      // An unused flag takes no draw for its slot but still takes one for its phase. Adding or
      // reordering calls to NextDraw would change the stand's later flags.
      flag.mSlot = n < b.mFlagLevel ? mDistribution[NextDraw(seed) % kCrowdDistribution] : 0;
      // Puts each flag in the middle of an equal share of the edge: three flags stand at 1/6, 1/2
      // and 5/6.
      flag.mAlong = (static_cast<f32>(n) + 0.5f) / static_cast<f32>(b.mFlagLevel > 0 ? b.mFlagLevel : 1);
      // Hundredths of a radian from 0 to 6.27, about one full turn, so the flags do not wave in
      // step.
      flag.mPhase = static_cast<f32>(NextDraw(seed) % 628) / 100.0f;
      // Names from kCrowdCountryFlags on get a cloth twice as long.
      flag.mSize = flag.mSlot > 0 && mFlagNames[flag.mSlot - 1] >= kCrowdCountryFlags ? 2.0f : 1.0f;
    }
  }
  mPrepared = true;
  return true;
}

void CROWDRENDER::UpdatePage(f32 raceTime, f32 rain) {
  mCellsCopied = 0;
  // Further passes at the same race time find the page already up to date. While the clock stands
  // still, a change in the rain is not picked up either.
  if (raceTime == mLastPageTime) return;
  mLastPageTime = raceTime;
  mRainLevel = RainLevel(rain);
  const u32 clock = U(raceTime * 10.0f);
  for (int c = 0; c < kCrowdPageCells; ++c) {
    const bool weather = CrowdWeatherCell(c);
    if (!weather && !mAnimate) continue;
    // The pictures advance ten times a second, and each cell runs 19 pictures ahead of the one
    // before: at 2 seconds cell 0 shows picture 20 and cell 1 shows 39 mod 32 = 7.
    const u32 animated = (clock + 19u * static_cast<u32>(c)) % 32u;
    CrowdFrame frame = kCrowdNormalFrames[animated];
    // Above 192 the weather cells show umbrellas alone; from 128 to 192 they use the mix. There
    // level 128 starts at entry 0 and 192 at entry 64, and cell 12 adds 48 at most, so the index
    // grows with the rain without wrapping.
    if (weather && mRainLevel > 192)
      frame = kCrowdUmbrellaFrames[animated];
    else if (weather && mRainLevel >= 128)
      frame = kCrowdUmbrellaMixFrames[(mRainLevel + 4u * static_cast<u32>(c)) % 128u];
    mCellFrames[c] = static_cast<u16>(frame.mTexture << 8 | frame.mPicture);
    if (mCopiedFrames[c] == mCellFrames[c]) continue;
    const EngineTexture* source = mpFrames[frame.mTexture];
    // A skipped copy leaves mCopiedFrames as it was, so the cell is tried again at the next
    // update.
    if (!mpPage || !source || !source->mpPixels || !mpPage->mpPixels) continue;
    // The source pictures also lie eight to a row: picture 11 is column 3 of row 1.
    const u32 sx = kCrowdCellWidth * (frame.mPicture % 8u), sy = kCrowdCellHeight * (frame.mPicture / 8u);
    const u32 dx = static_cast<u32>(mCellUv[c][0] * static_cast<f32>(mpPage->mWidth));
    const u32 dy = static_cast<u32>(mCellUv[c][1] * static_cast<f32>(mpPage->mHeight));
    EngineTexture::CopyRect(mpPage, source, sx, sy, kCrowdCellWidth, kCrowdCellHeight, dx, dy, false);
    mCopiedFrames[c] = mCellFrames[c];
    ++mCellsCopied;
  }
}

u32 CROWDRENDER::CrowdColour(const SceneLighting& light) {
  u32 colour = 0x80u << 24;
  // A sun below the horizon adds nothing.
  const f32 sunHeight = light.mCount > 0 && light.mDirections[0][1] > 0.0f ? light.mDirections[0][1] : 0.0f;
  for (int k = 0; k < 3; ++k) {
    const f32 sun = sunHeight > 0.0f ? light.mColours[0][k] * sunHeight : 0.0f;
    // A value of 1.0 becomes 128: ambient 0.4 plus a sun of 0.8 at height 0.5 gives 0.8 x 128, cut
    // to 102.
    const u32 c = U((light.mAmbient[k] + sun) * 128.0f);
    colour |= (c > 255 ? 255 : c) << (8 * k);
  }
  return colour;
}

void CROWDRENDER::Draw(ScreenPass* pass) {
  mBatches = mBandBatches = mFlagsDrawn = 0;
  if (!mOn || !pass) return;
  // No session setting draws the stands.
  const s32 session = SettingAsWord("SessionType", kSessionRace);
  if (session == kSessionPractice || session == kSessionWarmUp) return;
  // The presentation shows the stands only while a replay is played back.
  if (session == kSessionPresentation && SceneryReplayMode() != kReplayPlaybackMode) return;
  if (!PrepareBlocks()) return;

  const u32 colour = CrowdColour(pass->mLights);
  mColour = colour;

  const void* state = SceneStateBlock(pass->mWorldToScreen);
  if (!state) return;
  // The slot is taken before the batch headers are written and handed over after them, so these
  // calls must stay around the loop.
  u64* slot = Scene::ReserveCrowdBlock();
  for (u32 i = 0; i < mBlockCount; ++i) {
    CrowdBlockState& st = mpStates[i];
    // The mask test comes first and spares the VU0 run for stands in cells the pass cannot see.
    // The result is kept for the flag loop below.
    st.mVisible = (st.mMask & pass->mVisibleCells) && InFrustum(*pass, st.mMin, st.mMax);
    if (!st.mVisible) continue;
    const CrowdBlock& b = mpBlocks[i];
    f32 d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const f32 c = (st.mMin[k] + st.mMax[k]) / 2.0f - pass->mView.mPosition[k];
      d2 += c * c;
    }
    // Squared distances avoid a square root. Stands whose box centre lies beyond the band distance
    // get kind 0, the nearer ones kind 1.
    const u32 kind = d2 > kCrowdBandDistance * kCrowdBandDistance ? 0 : 1;
    Scene::WriteCrowdBatchHeader(b.mPhase, b.mCorners, b.mColumns < 255 ? b.mColumns : 255,
                                 b.mRows < 255 ? b.mRows : 255, b.mStartFrame & 0xFF, kind, colour);
    ++mBatches;
    if (kind == 0) ++mBandBatches;
  }
  Scene::SubmitCrowdBlock(mCrowdMaterial, slot, state, kCrowdRegisters);

  BridgeRaceTimeRecord* time = nullptr;
  const bool timed = gpBridgeMain && gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&time) && time;
  const f32 now = timed ? time->mTime : 0.0f;
  WeatherRecord* weather = nullptr;
  const bool wet = gpBridgeMain && gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather;
  // Without a race time, now is 0 and equals the value set by Reinit, so the page is left alone.
  UpdatePage(now, wet ? weather->mRain : 0.0f);

  // Flags and banners over the visible stands: a pole and a cloth waving from its top.
  for (u32 i = 0; i < mBlockCount; ++i) {
    const CrowdBlockState& st = mpStates[i];
    if (!st.mVisible || mpBlocks[i].mFlagLevel <= 0) continue;
    const CrowdFlagRecord& f = st.mFlags;
    f32 along[3];
    const f32 edge = std::sqrt(f.mEdge[0] * f.mEdge[0] + f.mEdge[1] * f.mEdge[1] + f.mEdge[2] * f.mEdge[2]);
    // A stand whose top corners coincide gets a zero direction instead of a division by zero.
    for (int k = 0; k < 3; ++k) along[k] = edge > 0.0f ? f.mEdge[k] / edge : 0.0f;
    // Across: the horizontal normal of the top edge, the way the cloth swings.
    const f32 across[3] = {-along[2], 0.0f, along[0]};
    for (int n = 0; n < mpBlocks[i].mFlagLevel && n < kCrowdMaxFlags; ++n) {
      const CrowdFlag& flag = f.mFlags[n];
      if (flag.mSlot <= 0 || flag.mSlot > kCrowdFlagSlots || mFlagMaterials[flag.mSlot - 1] < 0) continue;
      f32 foot[3];
      for (int k = 0; k < 3; ++k) foot[k] = f.mBase[k] + f.mEdge[k] * flag.mAlong;
      const f32 top = foot[1] + kFlagPole;
      const f32 length = kFlagLength * flag.mSize;
      // The circle table turns the wave: the free end swings along a circle of the cloth's plane.
      const f32* swing = mCircle[U(now * 8.0f + flag.mPhase * 8.0f / 6.28f) % 8u];
      PrimitivePacket p;
      PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
      PrimVertex pole[4] = {};
      for (int v = 0; v < 4; ++v) {
        // Bit 0 of v picks the side of the pole and bit 1 its top or foot, which is why the quad
        // below takes the corners as 0, 1, 3, 2 to go round the outline.
        const f32 side = (v & 1) ? kPoleWidth : 0.0f;
        for (int k = 0; k < 3; ++k) pole[v].pos.f[k] = foot[k] + along[k] * side;
        pole[v].pos.f[1] = (v & 2) ? foot[1] : top;
        pole[v].pos.f[3] = 1.0f;
        // The pole has no texture of its own; it samples the left edge of the flag's picture at
        // half height.
        pole[v].uv.f[0] = 0.0f;
        pole[v].uv.f[1] = 0.5f;
        pole[v].colour = colour;
      }
      PrimitivePacket::AddQuad(&p, &pole[0], &pole[1], &pole[3], &pole[2]);
      PrimVertex cloth[2 * (kFlagColumns + 1)] = {};
      for (int c = 0; c <= kFlagColumns; ++c) {
        const f32 s = static_cast<f32>(c) / kFlagColumns;
        // Both terms grow with s, so the cloth stays fixed at the pole and swings most at the free
        // end, by up to 0.25 + 0.05 x 2 = 0.35.
        const f32 wave = 0.25f * s * std::sin(now * 4.0f + flag.mPhase + 3.0f * s) + 0.05f * s * swing[1];
        for (int r = 0; r < 2; ++r) {
          PrimVertex& v = cloth[2 * c + r];
          for (int k = 0; k < 3; ++k) v.pos.f[k] = foot[k] + along[k] * length * s + across[k] * wave;
          // The lower edge moves with the circle table, whose radius is 2: at the free end the
          // cloth is between 0.8 and 1.0 high, and at the pole it stays at 0.9.
          v.pos.f[1] = top - (r ? kFlagHeight * (0.9f + 0.05f * s * swing[0]) : 0.0f);
          v.pos.f[3] = 1.0f;
          v.uv.f[0] = s;
          v.uv.f[1] = r ? 1.0f : 0.0f;
          v.colour = colour;
        }
      }
      PrimitivePacket::AddStrip(&p, 2 * (kFlagColumns + 1), cloth);
      // Each flag is submitted on its own, because its material depends on its slot.
      Scene::SubmitWithState(mFlagMaterials[flag.mSlot - 1], PrimitivePacket::End(&p), state, kFlagVuOptions);
      ++mFlagsDrawn;
    }
  }
}

CROWDRENDER& TheCrowdRender() {
  static CROWDRENDER render;
  return render;
}
