/*
 * Drives a race event from recorded messages: handlers store requests and car states, and Update
 * turns them into session changes, car retirements and the running session's tick. Init must come
 * first; it prepares the grid file, chains the handlers, initialises the sessions and ends in
 * Reset, which arms the start that the next Update carries out. Advance and restart requests stay
 * in progress, holding back Update's later steps, until Reset clears them. The grid tables are
 * shared through global pointers into the loaded file or into padded heap copies, so Clean drops
 * those pointers before releasing the storage.
 */
#include "game/mode_manager.h"

#include <cmath>
#include <cstring>

#include "cameras/game_cameras.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/heap.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"

void (*gpMarkCarPartsFitted)(int32_t car) = nullptr;

namespace {

// Column spacing used when a short grid gives fewer than two slots of a column to extend from.
constexpr float kGridRowSpacing = 8.0f;

void Send(int id, void* record) { gpMessageChains->ExecuteChain(id, record); }

// Unit vector of (to - from) in x, y, z; w taken from `w`. A zero vector leaves `fallback`.
void UnitFromTo(const float* from, const float* to, float w, const float* fallback, float* out) {
  const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length > 0.0f) {
    out[0] = d[0] / length, out[1] = d[1] / length, out[2] = d[2] / length;
  } else {
    out[0] = fallback[0], out[1] = fallback[1], out[2] = fallback[2];
  }
  out[3] = w;
}

// Fills entries count to length - 1 by repeating earlier ones, odd indices from entry 9 and even
// ones from entry 10. With count 12, entry 12 copies 10 and entry 13 copies 9. With count 0, entry
// 0 becomes a default placement at the origin and serves as the source for what follows.
void PadPlacements(GridPlacement* table, uint32_t count, uint32_t length) {
  for (uint32_t i = count; i < length; ++i) {
    uint32_t source = (i & 1u) ? 9u : 10u;
    // Entries 9 and 10 are not there yet in a table of fewer than 11: copy the file's last entry.
    if (source >= i || source >= length) source = count > 0 ? count - 1 : i;
    if (source == i)
      table[i] = GridPlacement{{0, 0, 0, 1}, {0, 0, 1, 0}};
    else
      table[i] = table[source];
  }
}

}  // namespace

// Works on the image itself, so the image must outlive the tables in *out. On any refusal *out is
// left empty, which makes a later FreeGridAndPits harmless.
bool PrepareGridAndPits(void* image, int32_t size, GridAndPitsTables* out) {
  *out = GridAndPitsTables{};
  if (!image || size < static_cast<int32_t>(sizeof(GridAndPitsHeader))) return false;
  // The tables are used in place as float records: an image that is not word aligned (packs
  // align their files to 16 bytes) is refused rather than read misaligned.
  if (reinterpret_cast<uintptr_t>(image) % alignof(GridPlacement) != 0) return false;
  auto* header = static_cast<GridAndPitsHeader*>(image);
  // Summed in 64 bits so that large 32-bit counts in a damaged file cannot wrap round and pass the
  // size test. Counts of 20, 10 and 10 need 16 + 32 * 40 = 1296 bytes.
  const uint64_t total =
      sizeof(GridAndPitsHeader) +
      sizeof(GridPlacement) * (static_cast<uint64_t>(header->mGridCount) + header->mGarageCount + header->mPitBoxCount);
  if (total > static_cast<uint64_t>(size)) return false;
  auto* placements = reinterpret_cast<GridPlacement*>(static_cast<uint8_t*>(image) + sizeof(GridAndPitsHeader));
  // The three tables lie back to back in the file, so each start depends on the counts before it.
  // They are copied here because the header is overwritten at the end.
  const uint32_t g = header->mGridCount, a = header->mGarageCount, b = header->mPitBoxCount;
  GridPlacement* grid = placements;
  GridPlacement* garages = placements + g;
  GridPlacement* boxes = placements + g + a;

  // Directions along each column, pointing forward (towards the pole).
  for (uint32_t i = 0; i < g; ++i) {
    GridPlacement& s = grid[i];
    // The first two slots have nobody ahead in their column, so they take the direction from the
    // slot two behind to themselves. With slot 2 at z = -16 and slot 0 at z = 0, slot 0 points
    // along +z. If there is no slot behind, the direction from the file stays.
    if (i < 2) {
      if (i + 2 < g) UnitFromTo(grid[i + 2].mPosition, s.mPosition, s.mPosition[3], s.mDirection, s.mDirection);
    } else {
      UnitFromTo(s.mPosition, grid[i - 2].mPosition, s.mPosition[3], s.mDirection, s.mDirection);
    }
  }

  out->mpHeader = header;
  out->mpGrid = grid;
  out->mpGarages = garages;
  out->mpPitBoxes = boxes;
  // A short grid is copied to the heap and extended there, because writing more slots in place
  // would run over the garages that follow it in the image.
  if (g < kGridSlotCount) {
    auto* t = static_cast<GridPlacement*>(GameSystemHeap.Alloc(kGridSlotCount * sizeof(GridPlacement)));
    std::memcpy(t, grid, g * sizeof(GridPlacement));
    for (uint32_t i = g; i < kGridSlotCount; ++i) {
      if (i == 0) {
        t[0] = GridPlacement{{0, 0, 0, 1}, {0, 0, 1, 0}};
        continue;
      }
      // Same column two places ahead; a grid of one slot extends the only column it has.
      const uint32_t ahead = i >= 2 ? i - 2 : 0;
      GridPlacement& s = t[i];
      // Continues the column by repeating its last step: with slot i - 4 at z = -16 and slot i - 2
      // at z = -32, the new slot lands at 2 * -32 + 16 = -48. Ascending order matters, since later
      // slots are built from ones made here.
      if (i >= 4) {
        const GridPlacement& p2 = t[i - 2];
        const GridPlacement& p4 = t[i - 4];
        for (int k = 0; k < 4; ++k) s.mPosition[k] = 2.0f * p2.mPosition[k] - p4.mPosition[k];
        UnitFromTo(p2.mPosition, p4.mPosition, s.mPosition[3], p2.mDirection, s.mDirection);
      } else {
        // Too few slots before this one to read i - 4: step back along the slot ahead.
        const GridPlacement& p = t[ahead];
        // For a grid of two slots, slot 2 goes 8 units behind slot 0 against its direction. Slot 4
        // can then use the extrapolation above and lands 16 units behind.
        for (int k = 0; k < 3; ++k) s.mPosition[k] = p.mPosition[k] - kGridRowSpacing * p.mDirection[k];
        s.mPosition[3] = p.mPosition[3];
        std::memcpy(s.mDirection, p.mDirection, sizeof s.mDirection);
      }
    }
    out->mpGrid = out->mpOwnedGrid = t;
  }
  if (a < kGarageCount) {
    auto* t = static_cast<GridPlacement*>(GameSystemHeap.Alloc(kGarageCount * sizeof(GridPlacement)));
    std::memcpy(t, garages, a * sizeof(GridPlacement));
    PadPlacements(t, a, kGarageCount);
    out->mpGarages = out->mpOwnedGarages = t;
  }
  if (b < kPitBoxCount) {
    auto* t = static_cast<GridPlacement*>(GameSystemHeap.Alloc(kPitBoxCount * sizeof(GridPlacement)));
    std::memcpy(t, boxes, b * sizeof(GridPlacement));
    PadPlacements(t, b, kPitBoxCount);
    out->mpPitBoxes = out->mpOwnedPitBoxes = t;
  }
  // From here the counts describe the padded tables, not the layout of the image. Preparing the
  // same image a second time would therefore look for the garages and pit boxes at the wrong
  // offsets.
  header->mGridCount = kGridSlotCount;
  header->mGarageCount = kGarageCount;
  header->mPitBoxCount = kPitBoxCount;
  return true;
}

// Frees only the padded copies; the other pointers refer to the file image, which belongs to the
// resource. Emptying the struct afterwards makes a second call do nothing.
void FreeGridAndPits(GridAndPitsTables* tables) {
  if (tables->mpOwnedGrid) GameSystemHeap.Free(tables->mpOwnedGrid);
  if (tables->mpOwnedGarages) GameSystemHeap.Free(tables->mpOwnedGarages);
  if (tables->mpOwnedPitBoxes) GameSystemHeap.Free(tables->mpOwnedPitBoxes);
  *tables = GridAndPitsTables{};
}

void ModeManager::ModeManagerInputHandler::Handle(void* record) {
  if (record) mInput.Add(*static_cast<const LocalInputRecord*>(record));
}

// Keeps just the latest line or pit-entry event for each car; other split kinds leave the entry
// unchanged.
void ModeManager::ModeManagerLapHandler::Handle(void* record) {
  if (!record) return;
  const SplitCrossedRecord r = ReadRecord<SplitCrossedRecord>(record);
  if (r.mCar < 0 || r.mCar >= kCarCount) return;
  if (r.mKind == 0) mEvents[r.mCar] = 1;
  if (r.mKind == 4) mEvents[r.mCar] = 2;
}

void ModeManager::ModeManagerTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (r.mCar >= 0 && r.mCar < kCarCount) mTypes[r.mCar] = r.mValue;
}

// The first request wins: later ones are ignored until Reset returns the state to kNone, so the
// target cannot change while a re-initialisation is under way.
void ModeManager::ModeManagerAdvanceHandler::Handle(void* record) {
  if (mState != ChangeState::kNone) return;
  mState = ChangeState::kRequested;
  mRequested = ReadRecord<SessionAdvanceRecord>(record).mSessionType;
}

void ModeManager::ModeManagerTypeChangeHandler::Handle(void* record) {
  if (!record) return;
  const CarTypeTransitionRecord r = ReadRecord<CarTypeTransitionRecord>(record);
  if (r.mCar >= 0 && r.mCar < kCarCount) mTargets[r.mCar] = r.mAfter;
}

void ModeManager::ModeManagerPittedCarsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (car >= 0 && car < kCarCount) mMask = 1u << car;
}

ModeManager::ModeManager() {
  mSessionType = SessionType::FREE_PRACTISE;
  WriteDefaultDrivingAids();
}

ModeManager::~ModeManager() {
  // Covers a manager destroyed without Clean. Clean nulls mpData after closing, so the file is not
  // closed twice.
  if (mGridFile.mpData) mGridFile.Close();
}

void ModeManager::Init() {
  const int32_t size = mGridFile.Open(kGridAndPitsPath);
  // Returning here leaves mInitialised at 0, which tells Clean that there are no handlers to
  // unchain and no sessions to clean.
  if (size <= 0 || !mGridFile.mpData) {
    DebugPrintf("GamePlayFileMissing:Grid:%s\n", kGridAndPitsPath);
    return;
  }
  while (!mGridFile.IsLoaded()) mGridFile.Sync();
  if (!PrepareGridAndPits(mGridFile.mpData, mGridFile.GetSize(), &mTables)) {
    // A file too short for its own counts is refused like a missing one.
    DebugPrintf("GamePlayFileMissing:Grid:%s\n", kGridAndPitsPath);
    mGridFile.Close();
    // Cleared so that neither Clean nor the destructor closes the file again.
    mGridFile.mpData = nullptr;
    return;
  }
  // Published only after preparation succeeds, so users of these globals see the padded tables and
  // the rewritten counts.
  gpGridHeader = mTables.mpHeader;
  gpGridSlots = mTables.mpGrid;
  gpGarages = mTables.mpGarages;
  gpPitBoxes = mTables.mpPitBoxes;

  gpMessageChains->ChainHandler(CAR_TYPE_TRANSITION, &mTypeChange);
  gpMessageChains->ChainHandler(ADVANCE_TO_NEXT_SESSION, &mAdvance);
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  gpMessageChains->ChainHandler(END_OF_SESSION, &mOver);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mType);
  gpMessageChains->ChainHandler(SPLIT_CROSSED, &mLap);
  gpMessageChains->ChainHandler(QUALIFY_GRID, &mQualify);
  gpMessageChains->ChainHandler(QUIT_GAME, &mQuit);
  gpMessageChains->ChainHandler(RESTART_CURRENT_SESSION, &mRestart);
  gpMessageChains->ChainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
  gpMessageChains->ChainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
  gpMessageChains->ChainHandler(START_OF_SESSION, &mStart);
  mInitialised = 1;

  // The second shared menu shows the same driving-model page.
  SharedMenu(0).SetPage(DrivingModelPage());
  SharedMenu(1).SetPage(DrivingModelPage());

  GameplayModesInit();
  mCircuitPreview.Init();
  mFreePractise.Init();
  mQualifySession.Init();
  mWarmup.Init();
  mRace.Init();
  mTimeTrials.Init();
  mDemoLoop.Init();
  mChallenge.Init();

  // Cleared here and not in Reset, so a qualifying grid received in one session is still known
  // after the re-initialisation that leads to the warm-up or the race.
  mQualify.mReceived = 0;
  mQuit.mQuit = 0;

  const bool wet = SettingS32("WeatherState", 0) != 0;
  const float w = wet ? 1.0f : 0.0f;
  // The record is seven words: six floats, the last two being 1 in the wet and 0 in the dry, then
  // an integer zero. It is built with memcpy because the words differ in type.
  uint32_t grip[7];
  const float values[6] = {5.0f, 0.02f, 0.85f, 3.0f, w, w};
  std::memcpy(grip, values, sizeof values);
  grip[6] = 0;
  Send(TRACK_GRIP_UPDATED, grip);
  if (auto* setup = static_cast<int32_t*>(gpDataLog->Get("DEFAULT_CAR_SETUP"))) setup[1] = wet ? 3 : 0;

  // Runs last because it resets the sessions initialised above and sets mStartPending, which the
  // first Update needs in order to start one.
  Reset();
}

// Prepares for a fresh start of whichever session SessionType now names. Clearing the advance and
// restart states is what lets Update get past its early returns again.
void ModeManager::Reset() {
  SharedMenu(0).Reset();
  GameplayModesStart();
  mCircuitPreview.Reset();
  mFreePractise.Reset();
  mQualifySession.Reset();
  mWarmup.Reset();
  mRace.Reinit();
  mTimeTrials.Reset();
  mDemoLoop.Reset();
  mChallenge.Reset();
  mOver.mOver = 0;
  mEndCount = 0;
  mEndStamp = 0;
  mEndStampSet = 0;
  mAdvance.mState = ChangeState::kNone;
  mAdvance.mRequested = 0;
  mRestart.mState = ChangeState::kNone;
  mPitted.mMask = 0;
  mReady.mReady = 0;
  mStartPending = 1;
  // Only a race begins with this at 0, so its cars cannot be parked before START_OF_SESSION
  // arrives; the other kinds count as started at once.
  mStart.mStarted = CurrentSessionType() == SessionType::RACE ? 0 : 1;
  for (auto& t : mTypeChange.mTargets) t = 0;
}

void ModeManager::BackToFrontend() {
  SetSettingS32("SessionType", StateWord(SessionType::CIRCUIT_PREVIEW));
  GameStateRequestRecord frontend{StateWord(GameState::kFrontend)};
  SendRecord(REINIT_GAMESTATE, frontend);
  const int32_t mode = GetGameplayMode();
  // Offset of the mode's block in the save record; the blocks are 0x1D4 bytes apart. Zero means
  // the mode has no block to clear, as for the challenge or a quick race.
  uint32_t block = 0;
  switch (mode) {
    case 12:
      block = 0x3FC;
      break;
    case 13:
      block = 0x7A4;
      break;
    case 14:
      block = 0x5D0;
      break;
    case 15:
      block = 0x978;
      break;
    case 17:
      block = 0xB4C;
      break;
    default:
      break;
  }
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  if (block && save) {
    save[block + 0x146] = 0;
    // Clears the tail of the block exactly: 0x14C + 136 = 0x1D4, the block spacing. For mode 12
    // that is 0x548 up to 0x5D0, where mode 14's block begins, so a larger size would spill into
    // it.
    std::memset(save + block + 0x14C, 0, 136);
  }
}

void ModeManager::StartKind(SessionType kind) {
  switch (kind) {
    case SessionType::CIRCUIT_PREVIEW:
      SessionMenuActive = 0;
      gScriptPlayer.LoadCircuitIntro();
      gScriptPlayer.Reset();
      gScriptPlayer.mIntroduction = 1;
      break;
    case SessionType::TRAINING:
      mTraining.Start();
      break;
    case SessionType::QUALIFY:
      mQualifySession.Start();
      break;
    case SessionType::WARMUP:
      // Without a QUALIFY_GRID message since Init, the grid is completed here first, before the
      // session that needs it starts. The race and the demo loop do the same.
      if (!mQualify.mReceived) mQualifySession.CompleteGrid();
      mWarmup.Start();
      break;
    case SessionType::RACE:
      if (!mQualify.mReceived) mQualifySession.CompleteGrid();
      mRace.Start();
      break;
    case SessionType::TIMETRIALS:
      mTimeTrials.Start();
      break;
    case SessionType::DEMOLOOP:
      if (!mQualify.mReceived) mQualifySession.CompleteGrid();
      // The demo loop runs on top of a race, so both are started and later both updated, the demo
      // loop first each time.
      mDemoLoop.Start();
      mRace.Start();
      break;
    case SessionType::CHALLENGE:
      mChallenge.Start();
      break;
    default:
      mFreePractise.Start();
      break;  // FREE_PRACTISE and any word outside the kinds
  }
}

void ModeManager::UpdateKind(SessionType kind) {
  switch (kind) {
    case SessionType::CIRCUIT_PREVIEW:
      mCircuitPreview.Update();
      break;
    case SessionType::TRAINING:
      mTraining.Update();
      break;
    case SessionType::QUALIFY:
      mQualifySession.Update();
      break;
    case SessionType::WARMUP:
      mWarmup.Update();
      break;
    case SessionType::RACE:
      mRace.Update();
      break;
    case SessionType::TIMETRIALS:
      mTimeTrials.Update();
      break;
    case SessionType::DEMOLOOP:
      mDemoLoop.Update();
      mRace.Update();
      break;
    case SessionType::CHALLENGE:
      mChallenge.Update();
      break;
    default:
      mFreePractise.Update();
      break;
  }
}

void ModeManager::Update() {
  // 1. Quit (stays pending without effect while SessionType is missing).
  if (mQuit.mQuit && SettingExists("SessionType")) {
    SetSettingS32("SessionType", StateWord(SessionType::CIRCUIT_PREVIEW));
    GameStateRequestRecord frontend{StateWord(GameState::kFrontend)};
    SendRecord(REINIT_GAMESTATE, frontend);
    mQuit.mQuit = 0;
    return;
  }
  // 2. Advance.
  if (mAdvance.mState == ChangeState::kRequested) {
    // Marked before anything is sent, so the request is acted on once; the following ticks return
    // early until Reset.
    mAdvance.mState = ChangeState::kInProgress;
    auto* sessionType = static_cast<int32_t*>(gpDataLog->Get("SessionType"));
    if (!sessionType) {
      Send(STATUS_REINIT, nullptr);
      return;
    }
    const SessionType current = FromStateWord<SessionType>(*sessionType);
    SessionType next = FromStateWord<SessionType>(mAdvance.mRequested);
    bool frontend = false;
    // Zero asks for the next session in order; any other word names the session directly and skips
    // this table, so it leads to a re-initialisation and not to the frontend.
    if (mAdvance.mRequested == 0) {
      switch (current) {
        case SessionType::CIRCUIT_PREVIEW:
          next = SessionType::FREE_PRACTISE;
          break;
        case SessionType::TRAINING:
          next = SessionType::CIRCUIT_PREVIEW;
          break;
        case SessionType::FREE_PRACTISE:
          // With 2001Grid set, qualifying is left out and practice leads straight to the warm-up.
          next = SettingU8("2001Grid", 0) != 0 ? SessionType::WARMUP : SessionType::QUALIFY;
          break;
        case SessionType::QUALIFY:
          next = SessionType::WARMUP;
          break;
        case SessionType::WARMUP:
          next = SessionType::RACE;
          break;
        case SessionType::RACE:
        case SessionType::CHALLENGE:
          frontend = true;
          break;
        default:
          next = current;  // time trials, the demo loop and any other word stay
          break;
      }
    }
    if (frontend) {
      BackToFrontend();
    } else {
      *sessionType = StateWord(next);
      Send(STATUS_REINIT, nullptr);
    }
    return;
  }
  if (mAdvance.mState == ChangeState::kInProgress) return;
  // 3. Restart.
  if (mRestart.mState == ChangeState::kRequested) {
    mRestart.mState = ChangeState::kInProgress;
    // Set before the message goes out, so that the re-initialisation it triggers already finds the
    // value for this restart.
    DrivingModelSettled = IsStandardRestart() ? 1 : 0;
    Send(STATUS_REINIT, nullptr);
    return;
  }
  if (mRestart.mState == ChangeState::kInProgress) return;
  // 4. End of session.
  const int32_t remaining = gpSessionClockRecord ? gpSessionClockRecord->mTimeRemaining : 0;
  // Once the stamp is set, the retirement loop below no longer runs. The clock counts down, so a
  // stamp of 10000 gives the ready message on ticks with less than 7000 remaining.
  if (mEndStampSet) {
    Send(END_OF_SESSION_FOR_PLAYER, nullptr);
    if (remaining < mEndStamp - 3000) Send(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  } else if (mOver.mOver) {
    int32_t count = 0;
    for (int32_t c = 0; c < kCarCount; ++c) {
      const int32_t type = mType.mTypes[c];
      // Skips cars already out, empty slots and cars whose last recorded transition already takes
      // them out, so none is retired twice.
      if (type == -1 || type == 0 || mTypeChange.mTargets[c] == -1) continue;
      if (mLap.mEvents[c] != 0) {
        // The last word gives the reason: 1 for pit entry, 4 for the finish line. The parking step
        // below sends 2.
        int32_t msg[4] = {c, 1, -1, mLap.mEvents[c] == 2 ? 1 : 4};
        Send(CAR_TYPE_TRANSITION, msg);
        mType.mTypes[c] = -1;
      }
      // A car in the pit lane is only marked as out in this table; no transition is sent for it
      // here.
      if ((mPitted.mMask >> c) & 1u) mType.mTypes[c] = -1;
      // A car retired in this pass is still counted, so the count reaches 0 one tick after the
      // last car goes.
      ++count;
    }
    mEndCount = count;
    // With two or more players the session need not wait for the final car: one left is enough,
    // except in time trials.
    const bool lastStanding =
        CurrentSessionType() != SessionType::TIMETRIALS && SettingU8("PlayerCount", 1) >= 2 && count == 1;
    if (count == 0 || lastStanding) {
      mEndStamp = remaining;
      mEndStampSet = 1;
    }
  } else {
    // Until the session is over, events are dropped every tick, so a crossing from an earlier lap
    // cannot retire a car when the clock runs out.
    for (auto& e : mLap.mEvents) e = 0;
  }
  // 5. Parking.
  if (mReady.mReady && mStart.mStarted) {
    for (int32_t c = 0; c < kCarCount; ++c) {
      const int32_t type = mType.mTypes[c];
      if (type == -1 || type == 0 || mTypeChange.mTargets[c] == -1) continue;
      if (gpMarkCarPartsFitted) gpMarkCarPartsFitted(c);
      int32_t msg[4] = {c, 1, -1, 2};
      Send(CAR_TYPE_TRANSITION, msg);
      mType.mTypes[c] = -1;
    }
  }
  // 6. Start of the session.
  mSessionType = CurrentSessionType(mSessionType);
  // The grid tables go out before the session starts, so that receivers have the positions by the
  // time StartKind runs.
  if (mStartPending) {
    void* details[4] = {gpGridHeader, gpGridSlots, gpGarages, gpPitBoxes};
    Send(GRID_POSITION_DETAILS, details);
    StartKind(mSessionType);
    mStartPending = 0;
  }
  // 7. The session's tick.
  mChallenge.TickHook();
  UpdateKind(mSessionType);
  // Pit-lane marks and input are cleared only after the session's update, so each tick works on
  // what arrived since the previous one.
  mPitted.mMask = 0;
  // 8.
  mInput.mInput.Clear();
  AccumulateSinglePlayerTime();
}

void ModeManager::LateUpdate() {
  mSessionType = CurrentSessionType(mSessionType);
  if (mSessionType == SessionType::RACE) mRace.LateUpdate();
  if (mSessionType == SessionType::CHALLENGE) mChallenge.LateUpdate();
}

// A reduced tick for replays: it uses the session kind found by the last update and handles no
// quit, advance, restart or end of session, so such requests stay recorded. No single-player time
// is added.
void ModeManager::UpdateReplay() {
  if (mSessionType == SessionType::RACE) mRace.UpdateReplay();
  if (mSessionType == SessionType::CHALLENGE) mChallenge.Update();
  mChallenge.TickHook();
  mPitted.mMask = 0;
  mInput.mInput.Clear();
}

void ModeManager::Clean() {
  // When Init stopped at the grid file nothing was chained and no session was initialised, so
  // only the gameplay mode is ended (it returns to mode 0 as after every event).
  if (mInitialised) {
    // Sessions are cleaned in the reverse of their order in Init, and the handlers below are
    // unchained in reverse as well.
    mChallenge.Clean();
    mDemoLoop.Clean();
    mTimeTrials.Clean();
    mRace.Clean();
    mWarmup.Clean();
    mQualifySession.Clean();
    mFreePractise.Clean();
    mCircuitPreview.Clean();
  }
  GameplayModesEnd();
  if (mInitialised) {
    gpMessageChains->UnchainHandler(START_OF_SESSION, &mStart);
    gpMessageChains->UnchainHandler(READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady);
    gpMessageChains->UnchainHandler(CAR_IN_THE_PIT_LANE, &mPitted);
    gpMessageChains->UnchainHandler(RESTART_CURRENT_SESSION, &mRestart);
    gpMessageChains->UnchainHandler(QUIT_GAME, &mQuit);
    gpMessageChains->UnchainHandler(QUALIFY_GRID, &mQualify);
    gpMessageChains->UnchainHandler(SPLIT_CROSSED, &mLap);
    gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mType);
    gpMessageChains->UnchainHandler(END_OF_SESSION, &mOver);
    gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
    gpMessageChains->UnchainHandler(ADVANCE_TO_NEXT_SESSION, &mAdvance);
    gpMessageChains->UnchainHandler(CAR_TYPE_TRANSITION, &mTypeChange);
  }
  mInitialised = 0;
  // These point into the file image or the padded tables, both released just below, so they must
  // not outlive them.
  gpGridHeader = nullptr;
  gpGridSlots = gpGarages = gpPitBoxes = nullptr;
  if (mGridFile.mpData) mGridFile.Close();
  mGridFile.mpData = nullptr;
  FreeGridAndPits(&mTables);
}
