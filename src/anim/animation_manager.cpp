/*
 * Runs the animated people around the cars and itself animates the pit board and the grid crews.
 * Message handlers only store the track distances, the session phase and the qualifying grid, and
 * the next Update reads them. Init opens the heap and the files and ends in Reset, which each new
 * session repeats, and Clean undoes Init. While the board or the crews are on show, Update sends
 * their requests again every tick. The mode is shared with the pit crews and the marshals, and a
 * change of it switches every animation id off.
 */
#include "anim/animation_manager.h"

#include <cstring>

#include "anim/anim_module_access.h"
#include "anim/anim_queries.h"
#include "anim/anim_race_reads.h"
#include "core/car_messages.h"
#include "core/game_messages.h"
#include "core/race_event_messages.h"
#include "core/settings.h"

AnimQueries gAnimQueries;

namespace {

constexpr const char* kEngineerClip = "Qzppbmbaa";
constexpr const char* kBoardClip = "Qzppbzbaa";
constexpr const char* kEngineerClipMirrored = "Qzppbmbaa_m";
constexpr const char* kBoardClipMirrored = "Qzppbzbaa_m";
constexpr const char* kEngineerActor = "Pit_engineer";
constexpr const char* kBoardActor = "Pit_board";
// The board shows to a car that was 500 to 1000 m before it and hides 1000 m after it.
constexpr f32 kBoardArmFar = -1000.0f;
constexpr f32 kBoardArmNear = -500.0f;
constexpr f32 kBoardHide = 1000.0f;
constexpr f32 kWetGrid = 0.1f;
constexpr s32 kFrontCrews = 4;

Mat4 MatFrom(const f32 m[4][4]) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) r.r[i] = V4(m[i][0], m[i][1], m[i][2], m[i][3]);
  return r;
}

// The manager whose mode the pit crews switch (one manager: the Game singleton's).
AnimationManager* gpManager = nullptr;
void SetMode(s32 mode) {
  if (gpManager) gpManager->SetAnimationMode(mode);
}

}  // namespace

void AnimTrackDistanceHandler::Handle(void* record) { ReadTrackDistances(record, &mTrack); }

void AnimRaceSessionHandler::Handle(void* record) {
  if (record) mPhase = ReadRecord<RaceSessionRecord>(record).mPhase;
}

// mNewGrid asks UpdateGrid to work out the car placements once and is cleared there. mGridKnown
// stays set, so a later session can start its crews without another message.
void AnimQualifyPositionHandler::Handle(void* record) {
  if (!record) return;
  std::memcpy(mGrid, ReadRecord<QualifyGridRecord>(record).mCars, sizeof mGrid);
  mNewGrid = 1;
  mGridKnown = 1;
}

// Ready already counts as on show, since UpdatePitBoard sends requests in every state but idle:
// the clip is held at time 0 until the car passes. With a clip of 2 s, d = -700 arms the board, d
// = 3 starts the clip, the time is clamped to 2 once it runs past that, and d = 1001 ends the
// pass. A car first seen at d = -300 does not arm it until it comes round again.
PitBoardState PitBoardStep(PitBoardState state, f32 d, s32 playerWord, f32 dt, f32 clipDuration, f32* clipTime) {
  switch (state) {
    case PitBoardState::kIdle:
      if (playerWord >= 0 && d > kBoardArmFar && d < kBoardArmNear) {
        *clipTime = 0.0f;
        return PitBoardState::kReady;
      }
      return state;
    case PitBoardState::kReady:
      return d > 0.0f ? PitBoardState::kShowing : state;
    case PitBoardState::kShowing:
      *clipTime += dt;
      if (clipDuration < *clipTime) {
        *clipTime = clipDuration;
        return PitBoardState::kShown;
      }
      return state;
    case PitBoardState::kShown:
      // The caller wraps d into half a lap, so this distance is reached only on a lap longer than
      // 2000 m.
      return d > kBoardHide ? PitBoardState::kIdle : state;
  }
  return state;
}

// The seed is fixed, so the same driver number gives the same delays on each call. Each draw adds
// 0.35 plus a fraction between 0 and 0.5, so the delays grow by 0.35 to 0.85 a step. The first one
// drawn is 0.75 + 0.35 + 22081 x 7.629511e-6, about 1.27.
void GridStartDelays(s32 playerDriver, f32 out[kCarCount]) {
  u32 s = 0x12345678u;
  f32 v = 0.75f;
  for (s32 k = 0; k < kCarCount; ++k) {
    if (k == playerDriver) {
      out[k] = 0.0f;
      continue;
    }
    // The generator relies on unsigned arithmetic wrapping at 32 bits; a signed type would
    // overflow here.
    s = s * 69069u + 41u;
    v = v + 0.35f + static_cast<f32>(s % 65536u) * 7.629511e-6f;
    out[k] = v;
  }
}

AnimationManager::AnimationManager() {
  for (Mat4& m : mCarPlacement) m = Identity4();
  for (s32& i : mCarInstance) i = -1;
}

// Within a tick the sweep has to come before the requests of the new mode, because it would switch
// off ids that had just been made active. Asking for the current mode sends nothing, so a caller
// may repeat it freely.
void AnimationManager::SetAnimationMode(s32 mode) {
  if (mode == mMode) return;
  for (s32 id = 0; id < kAnimIdCount; ++id) SendInactiveAnimation(id);
  mMode = mode;
}

// The order matters: the heap is open before the fallback placements are taken from it, the
// player's driver number is read before the pit stop and the grid delays use it, and Reset comes
// last because it works on what is created here.
void AnimationManager::Init() {
  gpManager = this;
  ClearAnimIdPools();
  mGameType = SettingU8("GameType", 0);
  if (!AnimationHeap.IsOpen()) AnimationHeap.Open(kAnimationHeapSize, kAnimationHeapName);
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mTrackDistances);
  gpMessageChains->ChainHandler(RACE_SESSION_UPDATE, &mRaceSession);
  gpMessageChains->ChainHandler(QUALIFY_GRID, &mQualify);
  mPitStop.mSetMode = SetMode;
  mPitStop.Init();
  mPlayerCount = SettingU8("PlayerCount", 1);
  mPlayerDriver = SettingS32("PlayerDriverNums", 0);
  mPitStop.mPlayerCar = mPlayerDriver;
  // Pit board: the module with both clips and both actors, and the team placements.
  const bool left = gAnimQueries.mPitsOnLeft && gAnimQueries.mPitsOnLeft();
  mpPitBoardModule = nullptr;
  if (mPitBoardModuleFile.Open(kPitBoardModulePath) > 0) {
    mpPitBoardModule = CheckAnimModule(mPitBoardModuleFile.mpData, mPitBoardModuleFile.GetSize());
    mpEngineerClip = FindAnimClip(mpPitBoardModule, left ? kEngineerClipMirrored : kEngineerClip);
    mpBoardClip = FindAnimClip(mpPitBoardModule, left ? kBoardClipMirrored : kBoardClip);
    mEngineerActor = FindAnimActor(mpPitBoardModule, kEngineerActor);
    mBoardActor = FindAnimActor(mpPitBoardModule, kBoardActor);
    // The board is all or nothing: with one clip or actor missing the module pointer is dropped,
    // and UpdatePitBoard then returns at once. The file itself stays open until Clean.
    if (!mpEngineerClip || !mpBoardClip || mEngineerActor < 0 || mBoardActor < 0) mpPitBoardModule = nullptr;
  }
  mpPitBoardPlacements = nullptr;
  // The file is used in place, so it has to hold all 11 teams of 64 bytes, 704 in total. A longer
  // file is accepted, a shorter one takes the fallback block.
  if (mPitBoardPlacementFile.Open(kPitBoardPlacementPath) >= static_cast<s32>(sizeof(PitBoardPlacements)) &&
      mPitBoardPlacementFile.mpData) {
    mpPitBoardPlacements = static_cast<const PitBoardPlacements*>(mPitBoardPlacementFile.mpData);
  } else {
    // A missing (or short) file puts every board at the world origin.
    if (mPitBoardPlacementFile.mpData) mPitBoardPlacementFile.Close();
    auto* block = static_cast<PitBoardPlacements*>(AnimationHeap.Alloc(sizeof(PitBoardPlacements)));
    for (auto& m : block->mTeams) {
      std::memset(m, 0, sizeof m);
      for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
    }
    mpDefaultPlacements = block;
    mpPitBoardPlacements = block;
  }
  // Grid crews.
  mGrid.Create(kGridInstanceCount, kGridTrackPlayerCount);
  mGridLoaded = mGrid.Load(mGameType == 0 ? kQuickRaceGridModulePath : kGrandPrixGridModulePath) ? 1 : 0;
  mGridRunning = 0;
  mCheqFlag.Init();
  mMarshals.Init();
  mQualify.mNewGrid = 0;
  mQualify.mGridKnown = 0;
  // The board's and the grid's modules are announced once per Init, not per session: Reset leaves
  // these flags alone.
  for (s32& a : mAnnounce) a = 1;
  GridStartDelays(mPlayerDriver, mGridDelays);
  Reset();
}

// Goes back to the start of a session but keeps the board's files and the stored qualifying grid.
// The id pools are cleared before the board takes its two ids, so the ids of the last session are
// not freed one by one.
void AnimationManager::Reset() {
  ClearAnimIdPools();
  mPitBoardIds[0] = AllocAnimId(kAnimPoolProps);
  mPitBoardIds[1] = AllocAnimId(kAnimPoolProps);
  mGrid.Reset();
  mRaceSession.mPhase = 0;
  mPitStop.Reset();
  // Only the race itself: the grid crews' start reads the weather forecast, which draws from the
  // program's one random generator, so the attract demo (session kind 7) keeps its own sequence.
  const bool race = SettingS32("SessionType", 0) == kSessionTypeRace;
  mGridEnabled = race ? 1 : 0;
  mPitBoardEnabled = race && SettingU8("PlayerCount", 1) == 1 ? 1 : 0;
  mPitBoardState = PitBoardState::kIdle;
  mCheqFlag.Reset();
  mMarshals.Reset();
  mGridRunning = 0;
  for (s32& i : mCarInstance) i = -1;
  SetAnimationMode(kAnimModeIdle);
}

// The fallback block goes back before the heap closes, and the placement pointer is cleared
// because it points into either the file or that block. The handlers are members of this object,
// so they have to leave the message chains before it is destroyed.
void AnimationManager::Clean() {
  mCheqFlag.Clean();
  mMarshals.Clean();
  mPitStop.Clean();
  mGrid.Free();
  mGridLoaded = 0;
  if (mPitBoardModuleFile.mpData) mPitBoardModuleFile.Close();
  if (mPitBoardPlacementFile.mpData) mPitBoardPlacementFile.Close();
  if (mpDefaultPlacements) AnimationHeap.Free(mpDefaultPlacements);
  mpDefaultPlacements = nullptr;
  mpPitBoardPlacements = nullptr;
  mpPitBoardModule = nullptr;
  gpMessageChains->UnchainHandler(QUALIFY_GRID, &mQualify);
  gpMessageChains->UnchainHandler(RACE_SESSION_UPDATE, &mRaceSession);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mTrackDistances);
  FreeAnimId(mPitBoardIds[0], kAnimPoolProps);
  FreeAnimId(mPitBoardIds[1], kAnimPoolProps);
  mPitBoardIds[0] = mPitBoardIds[1] = -1;
  if (AnimationHeap.IsOpen()) AnimationHeap.Close();
  if (gpManager == this) gpManager = nullptr;
}

// The pit stop goes first because it can change the mode through SetMode, and the sweep then falls
// before the requests sent further down. UpdateGrid goes last, so a mode set there reaches the
// marshals on the next tick.
void AnimationManager::Update() {
  mPitStop.Update();
  // In a race the grid crews' end at the start hands the pit crews' line-up mode back to idle, so
  // the marshals run for the race. A race start without grid crews (the attract demo, a race of
  // two players) ends the line-up mode at the same moment.
  if (!mGridRunning && mMode == kAnimModePitCrews && mRaceSession.mPhase >= kRacePhaseStarted)
    SetAnimationMode(kAnimModeIdle);
  UpdatePitBoard();
  mCheqFlag.Update();
  mMarshals.Update(mMode);
  UpdateGrid();
}

void AnimationManager::UpdatePitBoard() {
  if (!mPitBoardEnabled || !mpPitBoardModule || !mpPitBoardPlacements) return;
  const s32 team = mPlayerDriver / 2;
  // Both tests are needed: a driver number of -1 divides to team 0 and passes the first, and the
  // second rejects it. The casts turn negative numbers into large ones, so one comparison covers
  // both ends.
  if (static_cast<u32>(team) >= static_cast<u32>(kTeamCount) ||
      static_cast<u32>(mPlayerDriver) >= static_cast<u32>(kCarCount))
    return;
  const Mat4 placement = MatFrom(mpPitBoardPlacements->mTeams[team]);
  const s32 slot = static_cast<s32>(AnimModuleSlot::kPitBoard);
  // Done once per Init: the board's position is turned into a distance along the lap, which stays
  // 0 when no centre-line query is set.
  if (mAnnounce[slot]) {
    SendModuleLoaded(mpPitBoardModule, AnimModuleSlot::kPitBoard);
    const f32 p[4] = {placement.r[3].x, placement.r[3].y, placement.r[3].z, 1.0f};
    f32 lateral = 0.0f;
    mBoardDistance = 0.0f;
    if (gAnimQueries.mProjectToCentreLine) gAnimQueries.mProjectToCentreLine(0, p, &mBoardDistance, &lateral);
    mAnnounce[slot] = 0;
  }
  // On a lap of 5000 with the board at 100, a car at 4400 gives 4300, which wraps to -700, so the
  // board can arm across the start line.
  const f32 d =
      WrapHalfLap(mTrackDistances.mTrack.mDistance[mPlayerDriver] - mBoardDistance, mTrackDistances.mTrack.mLapLength);
  mPitBoardState = PitBoardStep(mPitBoardState, d, mTrackDistances.mTrack.mLaps[mPlayerDriver], AnimGameDt(),
                                AnimClipDuration(mpEngineerClip), &mPitBoardClipTime);
  if (mPitBoardState == PitBoardState::kIdle) return;
  // One builder serves both requests, so the engineer and the board share time and placement and
  // stay in step. Only the clip, actor, livery and id change between the two sends.
  AnimRequestBuilder f;
  f.mFields.mTime = mPitBoardClipTime;
  f.SetPlacement(placement);
  f.SetSlot(AnimModuleSlot::kPitBoard);
  f.mFields.mCar = mPlayerDriver;
  f.mFields.mpClip = mpEngineerClip;
  f.mFields.mActor = static_cast<u16>(mEngineerActor);
  f.mFields.mLivery = static_cast<u16>(team);
  f.mFields.mAnimId = mPitBoardIds[0];
  f.Send();
  f.mFields.mpClip = mpBoardClip;
  f.mFields.mActor = static_cast<u16>(mBoardActor);
  f.mFields.mLivery = 0;
  f.mFields.mAnimId = mPitBoardIds[1];
  f.Send();
}

// The ids are switched off while the instance still lists its tracks, and only then is it stopped.
// A car without a script is left alone, so this can be called for every car.
void AnimationManager::StopGridCar(s32 car) {
  const s32 instance = mCarInstance[car];
  if (instance < 0) return;
  const s32 tracks = AnimInstanceTrackCount(mGrid, instance);
  for (s32 i = 0; i < tracks; ++i) {
    AnimTrackView t;
    if (AnimInstanceTrack(mGrid, instance, i, &t)) SendInactiveAnimation(t.mId);
  }
  mGrid.StopInstance(instance, GetAnimIdPool(kAnimPoolGrid));
  mCarInstance[car] = -1;
}

// Two cars in a row share a team: cars 6 and 7 both give team 3. On success mCarInstance is
// overwritten, so a script still running for the car has to be stopped first, as PlayCarScript
// does.
bool AnimationManager::StartGridScript(const char* name, s32 car, f32 offset) {
  s32 instance = -1;
  AnimMatrix m;
  FromMat4(mCarPlacement[car], m);
  if (!mGrid.StartScript(name, m, &instance, static_cast<u16>(car / 2), static_cast<u16>(car),
                         GetAnimIdPool(kAnimPoolGrid), offset))
    return false;
  mCarInstance[car] = instance;
  mGrid.SetInstanceTime(instance, 0.0f);
  return true;
}

// A delay becomes a negative offset, 1.5 being passed on as -1.5. Before the race starts,
// mGridRunning makes UpdateGrid draw and advance the script, and also keeps it from starting the
// grid's own crews.
void AnimationManager::PlayCarScript(const char* name, s32 car, f32 delay) {
  if (static_cast<u32>(car) >= static_cast<u32>(kCarCount)) return;
  StopGridCar(car);
  StartGridScript(name, car, -delay);
  mGridRunning = 1;
  SetAnimationMode(kAnimModeGridCrews);
}

// Works in stages: a new grid is turned into car placements, the crews start and are drawn while
// the phase is below kRacePhaseStarted, and from that phase on they are stopped once.
void AnimationManager::UpdateGrid() {
  AnimSlotPlacement probe;
  if (!gAnimQueries.mGridSlot || !gAnimQueries.mGridSlot(0, &probe)) return;
  if (!mGridEnabled || mPlayerCount != 1 || !mGridLoaded) return;
  const s32 slot = static_cast<s32>(AnimModuleSlot::kGrid);
  if (mAnnounce[slot]) {
    SendModuleLoaded(AnimPlayerModule(mGrid), AnimModuleSlot::kGrid);
    mAnnounce[slot] = 0;
  }
  if (mQualify.mNewGrid) {
    for (s32 k = 0; k < kCarCount; ++k) {
      const s32 n = mQualify.mGrid[k];
      // A byte of 22 or more names no car and would index past mCarPlacement, so that grid
      // position is skipped.
      if (static_cast<u32>(n) >= static_cast<u32>(kCarCount)) continue;
      if (n == mPlayerDriver) mPlayerGridPosition = k;
      AnimSlotPlacement s;
      if (!gAnimQueries.mGridSlot(k, &s)) continue;
      f32 point[4] = {s.mPosition[0], s.mPosition[1], s.mPosition[2], 1.0f};
      // The slot's own position and a straight-up normal are used as they are when no ground query
      // is set.
      f32 normal[4] = {0.0f, 1.0f, 0.0f, 0.0f};
      if (gAnimQueries.mGround) gAnimQueries.mGround(s.mPosition, point, normal);
      mCarPlacement[n] = GroundPlacement(V4(point[0], point[1], point[2]), V4(normal[0], normal[1], normal[2]),
                                         V4(s.mDirection[0], s.mDirection[1], s.mDirection[2]));
    }
    mQualify.mNewGrid = 0;
  }
  if (mRaceSession.mPhase < kRacePhaseStarted) {
    if (!mGridRunning) {
      // Returning here leaves mGridRunning at 0, so the start is tried again every tick until the
      // grid is known and the cut scene is over.
      if (!mQualify.mGridKnown || (gAnimQueries.mCutScenePlaying && gAnimQueries.mCutScenePlaying())) return;
      // Read once when the crews start and not on each tick, because the reading draws from the
      // shared random generator.
      const bool wet = gAnimQueries.mCurrentWetness && gAnimQueries.mCurrentWetness() > kWetGrid;
      const char* script = mGameType == 0 ? (wet ? "quickrace_grid_wet1" : "quickrace_grid_dry1")
                                          : (wet ? "grandprix_grid_wet1" : "grandprix_grid_dry1");
      for (s32 k = 0; k < kCarCount; ++k) {
        const s32 n = mQualify.mGrid[k];
        if (static_cast<u32>(n) >= static_cast<u32>(kCarCount)) continue;
        // A player starting tenth adds a fifth crew to the front four; one starting second adds
        // none.
        if (k < kFrontCrews || n == mPlayerDriver) StartGridScript(script, n, -mGridDelays[k]);
      }
      mGridRunning = 1;
      SetAnimationMode(kAnimModeGridCrews);
    }
    if (mGridRunning) {
      const AnimModuleHeader* module = AnimPlayerModule(mGrid);
      for (s32 n = 0; n < kCarCount; ++n) {
        const s32 instance = mCarInstance[n];
        if (instance < 0 || !AnimInstancePlaying(mGrid, instance)) continue;
        const Mat4 base = OffsetPlacement(AnimInstancePlacement(mGrid, instance), AnimCarOffset());
        const u16 team = AnimInstanceTeam(mGrid, instance);
        const s32 tracks = AnimInstanceTrackCount(mGrid, instance);
        for (s32 i = 0; i < tracks; ++i) {
          AnimTrackView t;
          if (!AnimInstanceTrack(mGrid, instance, i, &t)) continue;
          const s32 kind = AnimActorKind(module, t.mActor);
          AnimRequestBuilder f;
          f.mFields.mpClip = t.mpClip;
          f.mFields.mTime = t.mClipTime;
          // The track's pose is on the left because row vectors meet the leftmost matrix first:
          // pose first, then the car's shifted placement.
          f.SetPlacement(MulPlacement(t.mPose, base));
          f.SetSlot(AnimModuleSlot::kGrid);
          f.mFields.mActor = static_cast<u16>(t.mActor);
          f.mFields.mLivery = AnimActorTakesLivery(kind) ? team : 0;
          GetAnimActorDisplay(module, t.mActor, f.mFields.mDisplayWords);
          f.mFields.mCar = n;
          f.mFields.mAnimId = t.mId;
          f.Send();
        }
      }
      // Time moves on once per tick, after the requests of all cars, so the first tick shows the
      // scripts before any time has passed.
      mGrid.Advance(AnimGameDt());
    }
  } else if (mGridRunning) {
    for (s32 n = 0; n < kCarCount; ++n) StopGridCar(n);
    SetAnimationMode(kAnimModeIdle);
    mGridRunning = 0;
  }
}
