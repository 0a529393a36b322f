/*
 * Lays tyre marks behind the wheels and draws them in two material layers. UpdateCar decides for
 * each wheel whether a mark starts, goes on or ends; its points collect in live slots through
 * AddPoint, and FinishMark packs them into a ring of store cells and clears the slots. Finished
 * marks are culled by cell mask and live ones by a box test against the view. All renderers of
 * this kind share one set of message handlers and car flags, chained by the first Init and
 * unchained by the last Clean, so each Init needs its own Clean.
 */
#include "render/scene/tyre_marks.h"

#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"
#include "platform/ee/fatal.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/scene_draw.h"

namespace TYREMARK {

TyreMarkQueries gTyreMarkQueries;

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr u32 kFormat = kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat;
// Texture corners of the strip's vertices, taken in turn.
constexpr f32 kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
// Vertex pairs per strip batch (a batch holds 72 vertices; the next starts at its last pair).
constexpr s32 kPairsPerBatch = kPrimBatchVertices / 2;

f32 Length3(const f32 v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
f32 Dot3(const f32 a[3], const f32 b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool ValidCar(s32 car) { return car >= 0 && car < kCarCount; }

// The range is kept symmetric at -127 to 127, so an edge and its mirror image pack to the same
// size.
s8 EdgeByte(f32 v) {
  const f32 r = std::round(v);
  return static_cast<s8>(r < -127.0f ? -127.0f : (r > 127.0f ? 127.0f : r));
}

u16 PackAxis(f32 v, f32 lo, f32 extent) {
  if (extent <= 0.0f) return 0;
  const f32 s = (v - lo) / extent * 65535.0f;
  return static_cast<u16>(s < 0.0f ? 0.0f : (s > 65535.0f ? 65535.0f : std::round(s)));
}

// v along the ground plane with normal n, unit length; false when it has none.
bool OnGround(const f32 v[3], const f32 n[3], f32 out[3]) {
  // Removing the part along n leaves the part in the plane, which holds only when n has unit
  // length.
  const f32 d = Dot3(v, n);
  for (int k = 0; k < 3; ++k) out[k] = v[k] - d * n[k];
  const f32 l = Length3(out);
  // Written as a negated test so that a NaN length is refused along with a near-zero one.
  if (!(l > 1e-4f)) return false;
  for (int k = 0; k < 3; ++k) out[k] /= l;
  return true;
}

// A strip point: its first edge, its second edge and its alpha byte.
struct StripPoint {
  f32 mA[3], mB[3];
  f32 mDistance;
  u8 mAlpha;
};

// Draws the points as strips in `material`: one vertex pair a point, split at long gaps.
s32 DrawStrip(s16 material, const ScreenPass* pass, const StripPoint* points, s32 count) {
  if (material < 0 || count < 2) return 0;
  PrimitivePacket packet;
  PrimitivePacket::Begin(&packet, kFormat, 0);
  PrimVertex v[kPrimBatchVertices];
  s32 pairs = 0, strips = 0;
  // A run of a single pair makes no triangle and is dropped.
  auto flush = [&] {
    if (pairs >= 2) {
      PrimitivePacket::AddStrip(&packet, static_cast<u32>(pairs * 2), v);
      ++strips;
    }
  };
  for (s32 i = 0; i < count; ++i) {
    const StripPoint& p = points[i];
    // Distances run on along a mark, so their difference is the gap between neighbours. A non-zero
    // pair count implies an earlier point, which keeps the i - 1 index valid.
    if (pairs > 0 && p.mDistance - points[i - 1].mDistance > kGapLimit) {
      flush();
      pairs = 0;
    }
    // Repeating the last pair joins the batches without a hole. With 36 pairs a batch, 40 unbroken
    // points give one strip of pairs 0 to 35 and a second of pairs 35 to 39.
    if (pairs == kPairsPerBatch) {
      flush();
      v[0] = v[2 * pairs - 2];
      v[1] = v[2 * pairs - 1];
      pairs = 1;
    }
    const u32 colour = kMarkColour | static_cast<u32>(p.mAlpha) << 24;
    // Even points take the corners (0,0) and (1,0), odd ones (0,1) and (1,1): u runs across the
    // mark, and the texture is mirrored from one segment to the next.
    const f32* c0 = kCorners[(2 * i) % 4];
    const f32* c1 = kCorners[(2 * i + 1) % 4];
    v[2 * pairs] = SceneWorldVertex(p.mA, c0[0], c0[1], colour);
    v[2 * pairs + 1] = SceneWorldVertex(p.mB, c1[0], c1[1], colour);
    ++pairs;
  }
  flush();
  const u32 address = PrimitivePacket::End(&packet);
  if (!address) return 0;
  const void* state = ScenePassState(pass);
  if (!state) return 0;
  Scene::SubmitWithState(material, address, state, kMarkVuOptions);
  return strips;
}

// The box against the pass's clip volume: false when all eight corners lie beyond one plane.
bool BoxInView(const ScreenPass* pass, const f32 lo[3], const f32 hi[3]) {
  // Each of the six bits stands for one clip plane and survives only if every corner lies beyond
  // that plane. A box that is out of view but not wholly beyond a single plane still counts as
  // visible, so the test may draw too much but does not drop a box that reaches into view.
  u32 outside = 0x3F;
  for (int c = 0; c < 8; ++c) {
    const f32 p[3] = {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]};
    f32 q[4];
    for (int k = 0; k < 4; ++k)
      q[k] = p[0] * pass->mWorldToClip[0][k] + p[1] * pass->mWorldToClip[1][k] + p[2] * pass->mWorldToClip[2][k] +
             pass->mWorldToClip[3][k];
    u32 code = 0;
    for (int k = 0; k < 3; ++k) {
      if (q[k] > q[3]) code |= 1u << (2 * k);
      if (q[k] < -q[3]) code |= 2u << (2 * k);
    }
    outside &= code;
  }
  return outside == 0;
}

}  // namespace

SharedState& Shared() {
  static SharedState shared;
  return shared;
}

void ResetCarData() {
  SharedState& s = Shared();
  std::memset(s.mShadowByte, 0, sizeof s.mShadowByte);
  std::memset(s.mContact, 0, sizeof s.mContact);
  std::memset(s.mOnGround, 0, sizeof s.mOnGround);
  std::memset(s.mMarkSurface, 0, sizeof s.mMarkSurface);
  // Laying stops until the next car message sets this again. The data is shared, so a Reinit or
  // Clean of one renderer holds back the others as well. The replay state is left alone.
  s.mCarDataSeen = false;
}

void cTYREMARKMESSAGEHANDLER::Handle(void* record) {
  SharedState& s = Shared();
  s.mCarDataSeen = true;
  const CarUpdateData* r = static_cast<const CarUpdateData*>(record);
  if (!r || !ValidCar(r->mCarIndex)) return;
  const s32 car = r->mCarIndex;
  s.mShadowByte[car] = static_cast<u8>(r->mShadowState & 0xFF);
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& wheel = r->mWheelsA[w];
    std::memcpy(s.mContact[car][w], wheel.mVectorB, sizeof s.mContact[car][w]);
    s.mOnGround[car][w] = wheel.mWord2 != 0;
    const f32 y = wheel.mVectorB[1];
    // A contact height outside the limit, or NaN, stores 0, which UpdateCar reads as a surface
    // that takes no mark.
    s.mMarkSurface[car][w] = (y >= -kContactHeightLimit && y <= kContactHeightLimit) ? wheel.mWord1 : 0;
  }
}

void cTYREMARKREPLAYMESSAGEHANDLER::Handle(void* record) {
  Shared().mReplayState = ReadRecord<ReplayStateRecord>(record).mState;
}

// True asks AddPoint to append the point, false to move the last point to it, so a straight run
// costs few points. With fewer than three points the answer is always to append.
bool NewSegment(const LivePoint& point, const LivePoint& last, const LivePoint* previous, s32 count) {
  if (count < 3 || !previous) return true;
  f32 ahead[3], back[3];
  for (int k = 0; k < 3; ++k) {
    ahead[k] = point.mPosition[k] - last.mPosition[k];
    back[k] = previous->mPosition[k] - last.mPosition[k];
  }
  const f32 la = Length3(ahead), lb = Length3(back);
  if (la > kJoinDistance) return true;
  // Only the first layer's alpha is compared; a change in the second alone does not open a
  // segment.
  if (std::abs(static_cast<s32>(point.mFirstAlpha) - static_cast<s32>(last.mFirstAlpha)) > kIntensityStep) return true;
  // The angle at the last point between the way on and the way back, from unit directions: a
  // straight run gives cos = -1 and moves the last point on; a bend of more than kBendAngle keeps
  // it and opens a segment.
  if (!(la > 0.0f) || !(lb > 0.0f)) return false;
  // The cosine rises from -1 as the path bends: a bend of 20 degrees gives about -0.94.
  return Dot3(ahead, back) / (la * lb) > std::cos(kPi - kBendAngle);
}

cTYREMARKRENDER::cTYREMARKRENDER(const char* heapName, const char* firstTexture, const char* secondTexture)
    : mpHeapName(heapName), mpTextures{firstTexture, secondTexture} {}

cTYREMARKRENDER::~cTYREMARKRENDER() = default;

void cTYREMARKRENDER::Init() {
  // An open heap means the blocks already exist, so a repeated Init does not allocate them twice.
  if (kHeapSize != 0 && !mHeap.IsOpen() && mHeap.Open(kHeapSize, mpHeapName)) {
    mCapacity = kStoreCells;
    mpStore = static_cast<StoreCell*>(mHeap.Alloc(kStoreBlockBytes));
    if (mpStore) {
      std::memset(mpStore, 0, kStoreBlockBytes);
      // The two words on each side of the cells.
      mpStore[0].mWords[2] = mpStore[0].mWords[3] = kGuardWord;
      mpStore[mCapacity + 1].mWords[0] = mpStore[mCapacity + 1].mWords[1] = kGuardWord;
    }
    mSlotCount = kLiveSlots;
    mSlotPoints = kSlotPoints;
    // Two extra slots, one at each end, are filled with the guard byte and hold no marks.
    mpSlots = static_cast<LiveSlot*>(mHeap.Alloc(sizeof(LiveSlot) * (kLiveSlots + 2)));
    if (mpSlots) {
      std::memset(mpSlots, 0, sizeof(LiveSlot) * (kLiveSlots + 2));
      std::memset(&mpSlots[0], kGuardByte, sizeof(LiveSlot));
      std::memset(&mpSlots[kLiveSlots + 1], kGuardByte, sizeof(LiveSlot));
      for (s32 i = 0; i < kLiveSlots; ++i) {
        LiveSlot* s = Slot(i);
        s->mpPoints = static_cast<LivePoint*>(mHeap.Alloc(sizeof(LivePoint) * kSlotPoints));
        if (!s->mpPoints) {
          // Either every slot has its points or there is no slot table at all; the other methods
          // therefore test only mpSlots before they use a slot's points.
          for (s32 j = 0; j < i; ++j) mHeap.Free(Slot(j)->mpPoints);
          mHeap.Free(mpSlots);
          mpSlots = nullptr;
          break;
        }
      }
    }
  }
  EngineTextureManager::SetFolder("gfx/Cars/");
  const s32 layers[2] = {kFirstLayer, kSecondLayer};
  for (int i = 0; i < 2; ++i) {
    mMaterials[i] =
        EngineMaterialManager::Create(EngineTextureManager::Load(mpTextures[i], kTextureFlags), layers[i], 0);
    // A material that could not be made keeps its negative handle, and DrawStrip then skips that
    // layer.
    if (mMaterials[i] < 0) continue;
    // A texel under the test's reference still blends into the frame; only depth is kept out.
    EngineMaterialManager::SetAlphaTest(mMaterials[i], 1);
    EngineMaterialManager::SetZWrite(mMaterials[i], 0);
    EngineMaterialManager::SetZTestMethod(mMaterials[i], 2);
  }
  SharedState& s = Shared();
  // Only the first user chains the handlers, as they fill shared data and need to see each message
  // once.
  if (s.mUsers++ == 0) {
    gpMessageChains->ChainHandler(CAR_UPDATED, &s.mCarHandler);
    gpMessageChains->ChainHandler(REPLAY_STATE_CHANGE, &s.mReplayHandler);
  }
  // The slots were zeroed above, which reads as car 0 and so as taken. Reinit sets them to -1, and
  // without it FreeSlot would find none.
  Reinit();
}

void cTYREMARKRENDER::Reinit() {
  std::memset(mMarking, 0, sizeof mMarking);
  std::memset(mLastValue, 0, sizeof mLastValue);
  if (mpStore) {
    mUsed = mCursor = 0;
    std::memset(Cells(), 0, sizeof(StoreCell) * static_cast<u32>(mCapacity));
  }
  if (mpSlots)
    for (s32 i = 0; i < mSlotCount; ++i) FreeSlotPoints(Slot(i));
  ResetCarData();
}

void cTYREMARKRENDER::Clean() {
  if (mpSlots) {
    // The point blocks go first because their addresses are held in the slot table, and the heap
    // closes only after everything in it has been given back.
    for (s32 i = 0; i < mSlotCount; ++i) mHeap.Free(Slot(i)->mpPoints);
    mHeap.Free(mpSlots);
  }
  if (mpStore) mHeap.Free(mpStore);
  mpSlots = nullptr;
  mpStore = nullptr;
  mCapacity = mUsed = mCursor = mSlotCount = 0;
  if (mHeap.IsOpen()) mHeap.Close();
  SharedState& s = Shared();
  if (s.mUsers > 0 && --s.mUsers == 0) {
    gpMessageChains->UnchainHandler(CAR_UPDATED, &s.mCarHandler);
    gpMessageChains->UnchainHandler(REPLAY_STATE_CHANGE, &s.mReplayHandler);
    s.mReplayState = 0;
  }
  ResetCarData();
}

// Empties a slot for reuse but keeps its point block allocated. Car -1 is what marks the slot as
// free.
void cTYREMARKRENDER::FreeSlotPoints(LiveSlot* slot) {
  slot->mCar = -1;
  slot->mWheel = slot->mPiece = slot->mCount = 0;
  std::memset(slot->mFirst, 0, sizeof slot->mFirst);
  std::memset(slot->mLast, 0, sizeof slot->mLast);
  if (slot->mpPoints) std::memset(slot->mpPoints, 0, sizeof(LivePoint) * static_cast<u32>(mSlotPoints));
}

bool cTYREMARKRENDER::GuardsIntact() const {
  if (!mpStore) return true;
  const StoreCell& front = mpStore[0];
  const StoreCell& back = mpStore[mCapacity + 1];
  return front.mWords[2] == kGuardWord && front.mWords[3] == kGuardWord && back.mWords[0] == kGuardWord &&
         back.mWords[1] == kGuardWord;
}

s32 cTYREMARKRENDER::LiveSlotsUsed() const {
  s32 n = 0;
  for (s32 i = 0; mpSlots && i < mSlotCount; ++i) n += Slot(i)->mCar >= 0;
  return n;
}

s32 cTYREMARKRENDER::FinishedMarks() const {
  s32 n = 0;
  // The store has no table of marks: each one starts where the cells of the one before it end, so
  // a walk has to begin at the first cell.
  for (s32 at = 0; mpStore && at < mUsed; at += MarkCells(Cells() + at)) ++n;
  return n;
}

// Gives null when i is negative or past the last mark. TakeCells may move marks, so the pointer
// should not be kept across a FinishMark.
const StoreCell* cTYREMARKRENDER::FinishedMark(s32 i) const {
  for (s32 at = 0; mpStore && at < mUsed; at += MarkCells(Cells() + at))
    if (i-- == 0) return Cells() + at;
  return nullptr;
}

// A long mark spans several slots numbered by piece; the highest number is the one still growing.
LiveSlot* cTYREMARKRENDER::HighestPiece(s32 car, s32 wheel) const {
  LiveSlot* best = nullptr;
  for (s32 i = 0; mpSlots && i < mSlotCount; ++i) {
    LiveSlot* s = Slot(i);
    if (s->mCar == car && s->mWheel == wheel && (!best || s->mPiece > best->mPiece)) best = s;
  }
  return best;
}

LiveSlot* cTYREMARKRENDER::FreeSlot() {
  for (s32 i = 0; mpSlots && i < mSlotCount; ++i)
    if (Slot(i)->mCar < 0) return Slot(i);
  return nullptr;
}

// With the table full, a mark is finished early to make room. The choice falls on this wheel's own
// mark, then on the first slot that is full of points, then on the last slot. FinishMark clears
// every piece of the chosen mark, so the second FreeSlot call has at least one to find.
LiveSlot* cTYREMARKRENDER::TakeSlot(s32 car, s32 wheel) {
  if (LiveSlot* s = FreeSlot()) return s;
  if (!mpSlots || mSlotCount == 0) return nullptr;
  LiveSlot* victim = nullptr;
  for (s32 i = 0; i < mSlotCount && !victim; ++i)
    if (Slot(i)->mCar == car && Slot(i)->mWheel == wheel) victim = Slot(i);
  for (s32 i = 0; i < mSlotCount && !victim; ++i)
    if (Slot(i)->mCount >= mSlotPoints) victim = Slot(i);
  if (!victim) victim = Slot(mSlotCount - 1);
  FinishMark(victim->mCar, victim->mWheel);
  return FreeSlot();
}

void cTYREMARKRENDER::AddPoint(s32 car, s32 wheel, const LivePoint& point) {
  if (!Usable()) return;
  if (!GuardsIntact()) ee::FatalStop("tyre mark store guard broken", kGuardStopColours[0], kGuardStopColours[1]);
  auto start = [&](LiveSlot* s, u8 piece, const LivePoint& p) {
    s->mCar = static_cast<s8>(car);
    s->mWheel = static_cast<u8>(wheel);
    s->mPiece = piece;
    s->mCount = 1;
    s->mpPoints[0] = p;
    std::memcpy(s->mFirst, p.mPosition, sizeof s->mFirst);
    std::memcpy(s->mLast, p.mPosition, sizeof s->mLast);
  };
  LiveSlot* slot = HighestPiece(car, wheel);
  if (!slot) {
    if (LiveSlot* s = TakeSlot(car, wheel)) {
      LivePoint p = point;
      p.mDistance = 0.0f;
      start(s, 0, p);
    }
    return;
  }
  const s32 count = slot->mCount;
  const LivePoint& last = slot->mpPoints[count - 1];
  const LivePoint* previous = count >= 2 ? &slot->mpPoints[count - 2] : nullptr;
  LivePoint p = point;
  // Adds the straight distance from an earlier point to that point's own running distance.
  auto along = [&](const LivePoint& from) {
    f32 d[3];
    for (int k = 0; k < 3; ++k) d[k] = p.mPosition[k] - from.mPosition[k];
    return from.mDistance + Length3(d);
  };
  if (NewSegment(point, last, previous, count) && count < mSlotPoints) {
    p.mDistance = along(last);
    slot->mpPoints[count] = p;
    slot->mCount = static_cast<u8>(count + 1);
    std::memcpy(slot->mLast, p.mPosition, sizeof slot->mLast);
    // The point that fills a slot also becomes the first point of the next piece, so the two
    // strips meet when they are drawn separately. FinishMark leaves the repeat out.
    if (slot->mCount == mSlotPoints) {
      // Read before TakeSlot, which may finish this very mark and reset the piece number in the
      // slot.
      const u8 piece = static_cast<u8>(slot->mPiece + 1);
      // A full table finishes another wheel's mark; finishing this wheel's own ends this mark, and
      // the new slot then starts a new one.
      LiveSlot* next = TakeSlot(car, wheel);
      if (next) start(next, HighestPiece(car, wheel) ? piece : 0, p);
    }
    return;
  }
  // The last point is about to be replaced, so the distance is measured from the one before it.
  // This path also takes points for a full slot that got no successor.
  p.mDistance = previous ? along(*previous) : 0.0f;
  slot->mpPoints[count - 1] = p;
  std::memcpy(slot->mLast, p.mPosition, sizeof slot->mLast);
  if (count == 1) std::memcpy(slot->mFirst, p.mPosition, sizeof slot->mFirst);
}

// Hands out n zeroed cells in ring order, overwriting the oldest marks once the store is full. The
// cursor stays on a mark boundary and never passes mUsed, so the used cells form one unbroken run
// of marks.
StoreCell* cTYREMARKRENDER::TakeCells(s32 n) {
  if (!mpStore || n <= 0 || n > mCapacity) return nullptr;
  s32 at = mCursor;
  if (mCursor + n <= mCapacity) {
    mCursor += n;
  } else {
    // A block is not split over the end: with a capacity of 100 and the cursor at 90, a request
    // for 20 starts again at 0 and leaves the cursor at 20.
    at = 0;
    mCursor = n;
  }
  StoreCell* cells = Cells();
  const s32 end = at + n;
  if (at < mUsed) {
    // Drop the marks the block covers, then move the ones behind them down to follow it.
    s32 kept = at;
    while (kept < end && kept < mUsed) {
      const s32 size = MarkCells(cells + kept);
      // A mark with no points gives no usable step to the next one, so everything from there on is
      // dropped, which also guarantees that the loop ends.
      kept += size > kMarkHeaderCells ? size : mUsed - kept;
    }
    if (kept < mUsed) {
      // Closes the hole left when a dropped mark reaches past the block. If 20 cells from 0 cover
      // two marks of 12, the marks from 24 on move down to 20, and a used count of 90 becomes 86.
      // The ranges can overlap, hence memmove.
      std::memmove(cells + end, cells + kept, sizeof(StoreCell) * static_cast<u32>(mUsed - kept));
      mUsed = end + (mUsed - kept);
    } else {
      mUsed = end;
    }
  } else {
    mUsed = end;
  }
  std::memset(cells + at, 0, sizeof(StoreCell) * static_cast<u32>(n));
  std::memset(cells + mUsed, 0, sizeof(StoreCell) * static_cast<u32>(mCapacity - mUsed));
  return cells + at;
}

void cTYREMARKRENDER::FinishMark(s32 car, s32 wheel) {
  if (!mpSlots) return;
  // The pieces in order; a piece after the first repeats the previous piece's last point.
  LiveSlot* pieces[kLiveSlots] = {};
  s32 count = 0;
  for (s32 i = 0; i < mSlotCount; ++i) {
    LiveSlot* s = Slot(i);
    if (s->mCar != car || s->mWheel != wheel) continue;
    s32 j = count++;
    // An insertion sort by piece number, needed because slots are reused in any order.
    while (j > 0 && pieces[j - 1]->mPiece > s->mPiece) {
      pieces[j] = pieces[j - 1];
      --j;
    }
    pieces[j] = s;
  }
  s32 n = 0;
  for (s32 i = 0; i < count; ++i) n += pieces[i]->mCount - (i > 0 ? 1 : 0);
  // A mark longer than the store keeps its first points.
  if (n > mCapacity - kMarkHeaderCells) n = mCapacity - kMarkHeaderCells;
  // A mark of fewer than two points has nothing to draw and is not stored, but its slots are still
  // cleared below.
  StoreCell* cells = n >= 2 ? TakeCells(n + kMarkHeaderCells) : nullptr;
  if (cells) {
    // Visits the points in order with a running index and stops at n. Both passes below use it, so
    // the box and the packed points cover the same points.
    auto each = [&](auto&& f) {
      s32 k = 0;
      for (s32 i = 0; i < count; ++i)
        for (s32 j = i > 0 ? 1 : 0; j < pieces[i]->mCount && k < n; ++j, ++k) f(pieces[i]->mpPoints[j], k);
    };
    // The box takes in both edges of each point and has to be complete before the second pass,
    // which stores positions as fractions of it.
    f32 lo[4] = {INFINITY, INFINITY, INFINITY, 0.0f}, hi[4] = {-INFINITY, -INFINITY, -INFINITY, 0.0f};
    each([&](const LivePoint& p, s32) {
      const f32 b[3] = {p.mPosition[0] + p.mEdge[0] / kLiveEdgeUnits, p.mPosition[1],
                        p.mPosition[2] + p.mEdge[1] / kLiveEdgeUnits};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], std::fmin(p.mPosition[k], b[k]));
        hi[k] = std::fmax(hi[k], std::fmax(p.mPosition[k], b[k]));
      }
    });
    std::memcpy(&cells[0], lo, sizeof lo);
    std::memcpy(&cells[1], hi, sizeof hi);
    // Without a query the mark gets every cell bit, so it is drawn in any pass that sees at least
    // one cell.
    CellsCell mask{gTyreMarkQueries.mBoxMask ? gTyreMarkQueries.mBoxMask(lo, hi) : ~0ull, 0};
    std::memcpy(&cells[2], &mask, sizeof mask);
    f32 extent[3];
    for (int k = 0; k < 3; ++k) extent[k] = hi[k] - lo[k];
    each([&](const LivePoint& p, s32 k) {
      PackedPoint q{};
      for (int a = 0; a < 3; ++a) q.mPosition[a] = PackAxis(p.mPosition[a], lo[a], extent[a]);
      const f32 edge[2] = {p.mEdge[0] / kLiveEdgeUnits, p.mEdge[1] / kLiveEdgeUnits};
      const f32 span[2] = {extent[0], extent[2]};
      // The edge is stored as a signed fraction of the box side. Both its ends lie in the box, so
      // the fraction stays within -1 to 1; a flat side stores 0.
      for (int a = 0; a < 2; ++a) q.mEdge[a] = span[a] > 0.0f ? EdgeByte(edge[a] / span[a] * kPackedEdgeUnits) : 0;
      q.mFirstAlpha = p.mFirstAlpha;
      q.mSecondAlpha = p.mSecondAlpha;
      // Only the first point carries the count of the whole mark.
      q.mCount = k == 0 ? static_cast<u16>(n) : 0;
      q.mDistance = p.mDistance;
      std::memcpy(&cells[kMarkHeaderCells + k], &q, sizeof q);
    });
    ++mMarksBaked;
  }
  for (s32 i = 0; i < count; ++i) FreeSlotPoints(pieces[i]);
}

bool cTYREMARKRENDER::GroundPoint(s32 car, const f32 position[4], f32 point[4], f32 normal[4], u8* surface) const {
  *surface = kTarmac;
  if (gTyreMarkQueries.mGroundPoint) {
    if (!gTyreMarkQueries.mGroundPoint(position, point, normal, surface, Shared().mShadowByte[car])) return false;
  } else {
    std::memcpy(point, position, sizeof(f32) * 4);
    const f32 up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(normal, up, sizeof up);
  }
  // A single infinite or NaN coordinate would spread into the mark's box and spoil every point
  // packed against it.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(point[k]) || !std::isfinite(normal[k])) return false;
  return true;
}

// The strip runs along the car's motion over the ground: its first edge half the width to one
// side of the ground point, the second edge across it; without motion, across the wheel's axle.
void cTYREMARKRENDER::AddWheelPoint(s32 car, s32 wheel, const CarUpdateData& record, const f32 ground[4],
                                    const f32 normal[4]) {
  const CarWheelState& w = record.mWheelsA[wheel];
  const f32 width = wheel < 2 ? kFrontWidth : kRearWidth;
  f32 along[3], across[3], forward[3], axle[3];
  const bool haveForward = OnGround(w.mRows[0], normal, forward);
  const bool haveAxle = OnGround(w.mRows[2], normal, axle);
  // A car at rest has no direction of motion, so the wheel's forward row stands in; if that has no
  // part in the ground plane either, no point is laid.
  if (!OnGround(record.mVelocity, normal, along)) {
    if (!haveForward) return;
    std::memcpy(along, forward, sizeof along);
  }
  // The normal crossed with the direction gives the sideways unit vector: up (0,1,0) and motion
  // (0,0,1) give (1,0,0). The first edge then lies half a width towards -x, and the stored edge
  // leads a full width back across.
  across[0] = normal[1] * along[2] - normal[2] * along[1];
  across[1] = normal[2] * along[0] - normal[0] * along[2];
  across[2] = normal[0] * along[1] - normal[1] * along[0];
  PointInput in{};
  for (int k = 0; k < 3; ++k) in.mPosition[k] = ground[k] - across[k] * width * 0.5f;
  in.mPosition[1] += kMarkHeight;
  in.mPosition[3] = 1.0f;
  // Only x and z of the edge are kept, so both sides of the mark share one height.
  in.mEdge[0] = across[0] * width;
  in.mEdge[1] = across[2] * width;
  in.mSlipAlong = haveForward ? Dot3(w.mVectorA, forward) : 0.0f;
  in.mSlipAcross = haveAxle ? Dot3(w.mVectorA, axle) : 0.0f;
  LivePoint p{};
  std::memcpy(p.mPosition, in.mPosition, sizeof p.mPosition);
  p.mFirstAlpha = FirstAlpha(in);
  p.mSecondAlpha = SecondAlpha(in);
  p.mEdge[0] = EdgeByte(in.mEdge[0] * kLiveEdgeUnits);
  p.mEdge[1] = EdgeByte(in.mEdge[1] * kLiveEdgeUnits);
  // Set only once a point goes to AddPoint, so a failed ground query leaves the wheel to start its
  // mark on a later frame.
  mMarking[car][wheel] = 1;
  AddPoint(car, wheel, p);
}

void cTYREMARKRENDER::Draw(const ScreenPass* pass) {
  if (!pass || !IsReady() || !mEnabled) return;
  DrawFinished(pass);
  DrawLive(pass);
}

void cTYREMARKRENDER::DrawFinishedMarks(const ScreenPass* pass) {
  const StoreCell* cells = Cells();
  StripPoint strip[kStoreCells];
  for (s32 at = 0; cells && at < mUsed; at += MarkCells(cells + at)) {
    const StoreCell* mark = cells + at;
    CellsCell mask;
    std::memcpy(&mask, &mark[2], sizeof mask);
    if (!(mask.mCells & pass->mVisibleCells)) continue;
    f32 lo[4], hi[4];
    std::memcpy(lo, &mark[0], sizeof lo);
    std::memcpy(hi, &mark[1], sizeof hi);
    s32 n = MarkCells(mark) - kMarkHeaderCells;
    // Keeps the read inside the used cells, whatever count the mark holds.
    if (n > mUsed - at - kMarkHeaderCells) n = mUsed - at - kMarkHeaderCells;
    const PackedPoint* points = reinterpret_cast<const PackedPoint*>(mark + kMarkHeaderCells);
    for (s32 i = 0; i < n; ++i) {
      StripPoint& s = strip[i];
      for (int k = 0; k < 3; ++k)
        s.mA[k] = lo[k] + (hi[k] - lo[k]) * static_cast<f32>(points[i].mPosition[k]) / 65535.0f;
      s.mB[0] = s.mA[0] + (hi[0] - lo[0]) * static_cast<f32>(points[i].mEdge[0]) / kPackedEdgeUnits;
      s.mB[1] = s.mA[1];
      s.mB[2] = s.mA[2] + (hi[2] - lo[2]) * static_cast<f32>(points[i].mEdge[1]) / kPackedEdgeUnits;
      s.mDistance = points[i].mDistance;
    }
    // The layers share their geometry, so the strip is unpacked once and only the alpha changes
    // between them.
    for (int layer = 0; layer < 2; ++layer) {
      for (s32 i = 0; i < n; ++i) strip[i].mAlpha = layer == 0 ? points[i].mFirstAlpha : points[i].mSecondAlpha;
      mStripsDrawn += DrawStrip(mMaterials[layer], pass, strip, n);
    }
  }
}

void cTYREMARKRENDER::DrawLiveMarks(const ScreenPass* pass) {
  StripPoint strip[kSlotPoints];
  for (s32 i = 0; mpSlots && i < mSlotCount; ++i) {
    const LiveSlot* slot = Slot(i);
    if (slot->mCar < 0 || slot->mCount < 2) continue;
    f32 lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (s32 j = 0; j < slot->mCount; ++j) {
      const LivePoint& p = slot->mpPoints[j];
      StripPoint& s = strip[j];
      for (int k = 0; k < 3; ++k) s.mA[k] = p.mPosition[k];
      // Live marks are drawn slightly higher than they are stored; the lift is not carried into
      // the packed copy.
      s.mA[1] += kLiveLift;
      s.mB[0] = s.mA[0] + p.mEdge[0] / kLiveEdgeUnits;
      s.mB[1] = s.mA[1];
      s.mB[2] = s.mA[2] + p.mEdge[1] / kLiveEdgeUnits;
      s.mDistance = p.mDistance;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], std::fmin(s.mA[k], s.mB[k]));
        hi[k] = std::fmax(hi[k], std::fmax(s.mA[k], s.mB[k]));
      }
    }
    // A live mark still changes and has no cell mask, so it is tested against the view by the box
    // just built.
    if (!BoxInView(pass, lo, hi)) continue;
    for (int layer = 0; layer < 2; ++layer) {
      for (s32 j = 0; j < slot->mCount; ++j)
        strip[j].mAlpha = layer == 0 ? slot->mpPoints[j].mFirstAlpha : slot->mpPoints[j].mSecondAlpha;
      mStripsDrawn += DrawStrip(mMaterials[layer], pass, strip, slot->mCount);
    }
  }
}

namespace {

// Whether marks may be laid for this car record now.
bool MayLay(const cTYREMARKRENDER& kind, const CarUpdateData& record, s32 car) {
  // Laying waits for the first car message after a reset and stops in replay states of 2 and
  // above.
  const SharedState& s = Shared();
  return ValidCar(car) && kind.IsReady() && kind.mEnabled && s.mCarDataSeen && s.mReplayState < 2 &&
         record.mNoMarks == 0;
}

}  // namespace

// The point is laid under the contact point of the bridge's record for this frame, so the mark
// follows the wheel as it is drawn; the car handler's flags (from the newest physics record) gate it.
void cSKIDMARKRENDER::UpdateCar(const ScreenPass*, const CarUpdateData& record, s32 car) {
  if (!MayLay(*this, record, car)) return;
  const SharedState& shared = Shared();
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& wheel = record.mWheelsA[w];
    const f32 slip = Length3(wheel.mVectorA);
    const bool marking = mMarking[car][w] != 0;
    const bool sliding = slip >= kSkidThreshold;
    const bool start = sliding && !marking, go = sliding && marking;
    // True only on the frame where the slip falls below the threshold, which is why last frame's
    // slip is kept per wheel.
    const bool stop = !sliding && mLastValue[car][w] >= kSkidThreshold && marking;
    mLastValue[car][w] = slip;
    const bool tarmac = wheel.mWord0 == kTarmac;
    // A sliding wheel that leaves the ground over tarmac takes neither branch: its mark stays open
    // without new points. If it lands further on than the gap limit, DrawStrip splits the strip
    // there.
    if (shared.mMarkSurface[car][w] && shared.mOnGround[car][w] && tarmac && (start || go)) {
      f32 ground[4], normal[4];
      u8 surface = 0;
      if (GroundPoint(car, wheel.mVectorB, ground, normal, &surface) && surface == kTarmac)
        AddWheelPoint(car, w, record, ground, normal);
    } else if ((tarmac && stop) || (!tarmac && go)) {
      // A skid mark also ends where the wheel leaves the tarmac.
      mMarking[car][w] = 0;
      FinishMark(car, w);
    }
  }
}

u8 cSKIDMARKRENDER::FirstAlpha(const PointInput& point) const {
  // The sign is dropped, so braking and wheelspin count alike. A purely sideways slide gives 0
  // here and shows only in the second layer.
  return static_cast<u8>(static_cast<s32>(kSkidAlphaScale * std::abs(point.mSlipAlong)) % 256);
}

u8 cSKIDMARKRENDER::SecondAlpha(const PointInput& point) const {
  return static_cast<u8>(static_cast<s32>(kSkidAlphaScale * std::abs(point.mSlipAcross)) % 256);
}

void cGRAVELMARKRENDER::UpdateCar(const ScreenPass*, const CarUpdateData& record, s32 car) {
  if (!MayLay(*this, record, car)) return;
  const SharedState& shared = Shared();
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& wheel = record.mWheelsA[w];
    const s32 type = wheel.mWord0;
    const bool marking = mMarking[car][w] != 0;
    // Here the last value holds the surface type of the frame before, not a slip speed; speed
    // plays no part in gravel marks.
    const bool on = GravelSurface(type), was = GravelSurface(static_cast<s32>(mLastValue[car][w]));
    const bool start = on && !marking, go = on && marking && was, stop = !on && was && marking;
    mLastValue[car][w] = static_cast<f32>(type);
    if (shared.mMarkSurface[car][w] && shared.mOnGround[car][w] && (start || go)) {
      f32 ground[4], normal[4];
      u8 surface = 0;
      // The surface found by the ground query must be gravel as well, not just the type in the
      // car's record.
      if (GroundPoint(car, wheel.mVectorB, ground, normal, &surface) && GravelSurface(surface))
        AddWheelPoint(car, w, record, ground, normal);
    } else if (stop) {
      mMarking[car][w] = 0;
      FinishMark(car, w);
    }
  }
}

}  // namespace TYREMARK
