// TYREMARK: the dark skid marks sliding tyres leave on the tarmac and the marks wheels leave on
// gravel, sand and grass.
//
// Two kinds share one machinery: cSKIDMARKRENDER lays a mark while a wheel on tarmac slides at 2.5
// m/s or more, cGRAVELMARKRENDER while a wheel runs on a gravel-type surface (types 3 to 8). Each
// kind owns a guarded heap ("SkidMarkHeap", "GravelMarkHeap") holding up to 14 live marks of 72
// points (32 bytes a point, drawn from the floats) and a circular store of 1024 cells of 16 bytes
// into which a mark is packed ("baked") when it ends: two cells of bounds, one of track cells, then
// one cell per point scaled into the bounds. A baked mark stays until the store wraps over it.
// Marks are not recorded for replays and none are laid while a replay plays back.
//
// Both kinds are members of CARRENDER: the render system calls Init, Reinit, Clean and Draw; the
// car draw calls UpdateCar for every car of a player's main pass. The car handler (CAR_UPDATED)
// and the replay handler (REPLAY_STATE_CHANGE) are shared, chained once by the first kind to
// initialise and unchained by the last to clean. Main thread only.
#pragma once

#include <cstddef>

#include "core/game_limits.h"
#include "core/heap.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct CarUpdateData;

namespace TYREMARK {

constexpr u32 kHeapSize = 0xC400;
constexpr char kSkidHeapName[] = "SkidMarkHeap";
constexpr char kGravelHeapName[] = "GravelMarkHeap";
constexpr s32 kStoreCells = 1024;
constexpr u32 kStoreBlockBytes = 0x4020;  // a guard cell, the cells, a guard cell
constexpr u32 kGuardWord = 0xF0F0F0F0u;
constexpr u8 kGuardByte = 0xF0;
constexpr s32 kLiveSlots = 14;
constexpr s32 kSlotPoints = 72;
constexpr s32 kMarkHeaderCells = 3;  // minimum, maximum, track cells
constexpr f32 kMarkHeight = 0.05f;
constexpr f32 kLiveLift = 0.01f;
constexpr f32 kFrontWidth = 0.34f, kRearWidth = 0.38f;
constexpr f32 kSkidThreshold = 2.5f;
constexpr f32 kSkidAlphaScale = 10.0f;
constexpr s32 kGravelFirstSurface = 3, kGravelLastSurface = 8;
constexpr u8 kGravelFirstAlpha = 25, kGravelSecondAlpha = 35;
constexpr s32 kTarmac = 0;
// A new point is a new segment when it lies this far from the last one, when its intensity differs
// by more, or when the mark bends by more than kBendAngle at the last point.
constexpr f32 kJoinDistance = 1.0f;
constexpr s32 kIntensityStep = 5;
constexpr f32 kBendAngle = 0.35f;
// A strip segment longer than this is not drawn (a wheel put back on the track, a recovery).
constexpr f32 kGapLimit = 4.0f;
// A mark-surface flag counts only for contact points this close to the ground plane's origin height.
constexpr f32 kContactHeightLimit = 1000.0f;
// Both layers' materials on the last sort layer of the circuit: after the track and the decals,
// before the car shadow texture clears the frame's alpha (layers 16 and 17); the second layer's
// material is made after the first, so it draws after it.
constexpr s32 kFirstLayer = 15, kSecondLayer = 15;
constexpr u32 kTextureFlags = 0x1C0000;
constexpr u32 kMarkColour = 0x808080u;
constexpr u32 kMarkVuOptions = 0x1FC20;
// The display's background colours of the broken-guard stop, 0x00BBGGRR: (255, 128, 0), (0, 128, 128).
constexpr u32 kGuardStopColours[2] = {0x000080FFu, 0x00808000u};
// Live edges are stored in units of 1/254 m (the strip widths stay well inside a signed byte).
constexpr f32 kLiveEdgeUnits = 254.0f;
// The packed edge offset is in the packed position's units divided by 65535 / 254.
constexpr f32 kPackedEdgeUnits = 254.0f;

// One cell of the finished-mark store.
struct StoreCell {
  u32 mWords[4];
};
static_assert(sizeof(StoreCell) == 16);

// The bounds cells (0 and 1) of a finished mark.
struct BoundsCell {
  f32 mCorner[4];
};
static_assert(sizeof(BoundsCell) == 16);

// The track-cell cell (2) of a finished mark.
struct CellsCell {
  u64 mCells;
  u64 mUnused;
};
static_assert(sizeof(CellsCell) == 16);

// A packed point of a finished mark; the first carries the mark's point count.
struct PackedPoint {
  u16 mPosition[3];  // scaled into the bounds, 0 .. 65535
  s8 mEdge[2];       // the second edge's offset along x and z (scaled by 65535 / 254)
  u8 mFirstAlpha;    // first layer
  u8 mSecondAlpha;   // second layer
  u16 mCount;        // the mark's point count (first point only)
  f32 mDistance;     // distance along the mark from its first point (m)
};
static_assert(sizeof(PackedPoint) == 16);
static_assert(offsetof(PackedPoint, mFirstAlpha) == 8);
static_assert(offsetof(PackedPoint, mCount) == 10);
static_assert(offsetof(PackedPoint, mDistance) == 12);

// A point of a live mark.
struct LivePoint {
  f32 mPosition[4];  // the strip's first edge (w = 1)
  u8 mFirstAlpha;
  u8 mSecondAlpha;
  u16 mPad0;
  f32 mDistance;  // distance along the mark from its first point (m)
  s8 mEdge[2];    // the second edge's offset along x and z, in 1/254 m
  u8 mPad1[6];
};
static_assert(sizeof(LivePoint) == 32);
static_assert(offsetof(LivePoint, mDistance) == 20);
static_assert(offsetof(LivePoint, mEdge) == 24);

// A live slot's header. No file or DMA reads it, so the storage link is a host pointer (8 bytes
// where the console's is 4; the header stays 64 bytes).
struct LiveSlot {
  s8 mCar;  // -1: free
  u8 mWheel;
  u8 mPiece;  // 0 for a new mark, counting up as a mark continues into another slot
  u8 mCount;
  u8 mPad0[12];
  f32 mFirst[4];
  f32 mLast[4];
  LivePoint* mpPoints;
  u8 mPad1[8];
};
static_assert(sizeof(LiveSlot) == 64);
static_assert(offsetof(LiveSlot, mFirst) == 16);
static_assert(offsetof(LiveSlot, mpPoints) == 48);

// What the marks ask of others; empty entries read as: the ground is the point itself with +y and
// tarmac, and every mark lies in every track cell.
struct TyreMarkQueries {
  // The physics' ground point under `position` (its normal and surface type), for the car's kept
  // shadow-state byte. False when there is no ground.
  bool (*mGroundPoint)(const f32 position[4], f32 point[4], f32 normal[4], u8* surface, u8 shadowByte) = nullptr;
  // The track index's cells of a box (minimum, maximum corner).
  u64 (*mBoxMask)(const f32 min[4], const f32 max[4]) = nullptr;
  QZ_LINK_ENTRIES(mGroundPoint, mBoxMask)
};
extern TyreMarkQueries gTyreMarkQueries;

// CAR_UPDATED: keeps what the marks need of each car between the bridge's frames.
class cTYREMARKMESSAGEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
// REPLAY_STATE_CHANGE: the replay state word (0 when the record is null).
class cTYREMARKREPLAYMESSAGEHANDLER : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};

// The state both kinds share.
struct SharedState {
  bool mCarDataSeen = false;
  s32 mReplayState = 0;
  u8 mShadowByte[kCarCount] = {};
  f32 mContact[kCarCount][kWheelsPerCar][4] = {};
  s32 mOnGround[kCarCount][kWheelsPerCar] = {};
  s32 mMarkSurface[kCarCount][kWheelsPerCar] = {};
  cTYREMARKMESSAGEHANDLER mCarHandler;
  cTYREMARKREPLAYMESSAGEHANDLER mReplayHandler;
  s32 mUsers = 0;  // kinds initialised; the handlers are chained while above 0
};
SharedState& Shared();
void ResetCarData();

// A point about to be added, before the alphas are taken from it.
struct PointInput {
  f32 mPosition[4];
  f32 mEdge[2];
  f32 mSlipAlong, mSlipAcross;  // the slip along the wheel's two ground axes
};

class cTYREMARKRENDER : public RenderModule {
 public:
  cTYREMARKRENDER(const char* heapName, const char* firstTexture, const char* secondTexture);
  virtual ~cTYREMARKRENDER();
  cTYREMARKRENDER(const cTYREMARKRENDER&) = delete;
  cTYREMARKRENDER& operator=(const cTYREMARKRENDER&) = delete;

  virtual s32 IsReady() const { return 1; }
  virtual void UpdateCar(const ScreenPass* pass, const CarUpdateData& record, s32 car) = 0;
  virtual void Draw(const ScreenPass* pass);
  virtual u8 FirstAlpha(const PointInput& point) const = 0;
  virtual u8 SecondAlpha(const PointInput& point) const = 0;
  virtual void DrawFinished(const ScreenPass* pass) = 0;
  virtual void DrawLive(const ScreenPass* pass) = 0;

  void Init();
  void Reinit() override;
  void Clean() override;
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kCars) Draw(pass);
  }

  // The machinery both kinds run.
  bool Usable() const { return mpSlots && mpStore; }
  // The ground point under the wheel; false when the query has none or a coordinate is not finite.
  bool GroundPoint(s32 car, const f32 position[4], f32 point[4], f32 normal[4], u8* surface) const;
  // Builds the point at a ground point and adds it to the wheel's live mark.
  void AddWheelPoint(s32 car, s32 wheel, const CarUpdateData& record, const f32 ground[4], const f32 normal[4]);
  void AddPoint(s32 car, s32 wheel, const LivePoint& point);
  // Bakes every piece of the wheel's mark into the store and frees them.
  void FinishMark(s32 car, s32 wheel);
  // n cells of the store (the wrap and the drop of older marks as they come); null without a store.
  StoreCell* TakeCells(s32 n);
  bool GuardsIntact() const;
  void DrawLiveMarks(const ScreenPass* pass);
  void DrawFinishedMarks(const ScreenPass* pass);

  // The store's cells, slots and counts (the tests read them).
  StoreCell* Cells() const { return mpStore ? mpStore + 1 : nullptr; }
  LiveSlot* Slot(s32 i) const { return mpSlots ? mpSlots + 1 + i : nullptr; }
  s32 LiveSlotsUsed() const;
  // The number of finished marks in the store and the cells of the i-th.
  s32 FinishedMarks() const;
  const StoreCell* FinishedMark(s32 i) const;
  static s32 MarkCells(const StoreCell* mark) {
    return reinterpret_cast<const PackedPoint*>(mark + kMarkHeaderCells)->mCount + kMarkHeaderCells;
  }

  const char* mpHeapName;
  const char* mpTextures[2];
  cDebugHeap mHeap;
  StoreCell* mpStore = nullptr;  // the whole block, guard cells included
  LiveSlot* mpSlots = nullptr;   // the slot table, guard headers included
  s32 mCapacity = 0;
  s32 mCursor = 0;
  s32 mUsed = 0;
  s32 mSlotCount = 0;
  s32 mSlotPoints = 0;
  s16 mMaterials[2] = {-1, -1};
  s32 mEnabled = 1;
  s32 mMarking[kCarCount][kWheelsPerCar] = {};
  f32 mLastValue[kCarCount][kWheelsPerCar] = {};
  s32 mMarksBaked = 0;
  s32 mStripsDrawn = 0;

 protected:
  LiveSlot* HighestPiece(s32 car, s32 wheel) const;
  LiveSlot* FreeSlot();
  // A free slot, finishing a victim's mark when all are in use.
  LiveSlot* TakeSlot(s32 car, s32 wheel);
  void FreeSlotPoints(LiveSlot* slot);
};

class cSKIDMARKRENDER : public cTYREMARKRENDER {
 public:
  cSKIDMARKRENDER() : cTYREMARKRENDER(kSkidHeapName, "skid_mark_groove", "skid_mark_solid") {}
  const char* ModuleName() const override { return "TYREMARK::cSKIDMARKRENDER"; }
  s32 IsReady() const override { return Usable() ? 1 : 0; }
  void UpdateCar(const ScreenPass* pass, const CarUpdateData& record, s32 car) override;
  u8 FirstAlpha(const PointInput& point) const override;
  u8 SecondAlpha(const PointInput& point) const override;
  void DrawFinished(const ScreenPass* pass) override { DrawFinishedMarks(pass); }
  void DrawLive(const ScreenPass* pass) override { DrawLiveMarks(pass); }
};

class cGRAVELMARKRENDER : public cTYREMARKRENDER {
 public:
  cGRAVELMARKRENDER() : cTYREMARKRENDER(kGravelHeapName, "gravel_mark_groove", "gravel_mark_solid") {}
  const char* ModuleName() const override { return "TYREMARK::cGRAVELMARKRENDER"; }
  s32 IsReady() const override { return Usable() ? 1 : 0; }
  void UpdateCar(const ScreenPass* pass, const CarUpdateData& record, s32 car) override;
  u8 FirstAlpha(const PointInput&) const override { return kGravelFirstAlpha; }
  u8 SecondAlpha(const PointInput&) const override { return kGravelSecondAlpha; }
  void DrawFinished(const ScreenPass* pass) override { DrawFinishedMarks(pass); }
  void DrawLive(const ScreenPass* pass) override { DrawLiveMarks(pass); }
};

// True when the gravel marks take surface type t.
constexpr bool GravelSurface(s32 t) { return t >= kGravelFirstSurface && t <= kGravelLastSurface; }

// Whether a new point opens a segment after the last one (the others overwrite the last point):
// `previous` is the point before the last, `count` the slot's points.
bool NewSegment(const LivePoint& point, const LivePoint& last, const LivePoint* previous, s32 count);

}  // namespace TYREMARK
