/*
 * Produces the sounds and reverb that belong to places and events in the world, plus the menu
 * sounds. The swish, reverb and crowd emitters compare camera positions with ambience records on
 * each Update. The collision, pit and frontend emitters work through what their message handlers
 * have collected since the last one. Activate chains those handlers and Deactivate unchains them,
 * so the two have to be paired. AudioUnderCover and CrowdStartToken are shared state that outlives
 * a single call.
 */
#include "gameaudio/world_emitters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/heap.h"
#include "core/messages.h"
#include "core/settings.h"
#include "gameaudio/audio_debug.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"

namespace GameAudio {

namespace {

constexpr f32 kSwishSpeed = 45.0f;
constexpr u32 kSwishSample = 202;

f32 Length3(const f32* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Tests a square on the ground, not a circle, and ignores height. With an outer radius of 10, an
// offset of 9 on both axes is inside although it is about 12.7 away. Points exactly on the edge
// are outside.
bool InsideOnGround(const f32* point, const AmbienceRecord& r) {
  const f32 dx = point[0] - r.mPosition[0], dz = point[2] - r.mPosition[2];
  return dx > -r.mOuterRadius && dx < r.mOuterRadius && dz > -r.mOuterRadius && dz < r.mOuterRadius;
}

}  // namespace

// --- Swish -------------------------------------------------------------------------------------

void CSwish::Update() {
  if (Paused()) return;
  const s32 n = std::min<s32>(static_cast<s32>(PlayerCount()), 4);
  for (s32 p = 0; p < n; ++p) {
    const PlayerCameraData* cam = Links::CameraRecord(p);
    // A missing camera or one at or below the speed limit makes no swish, so standing inside an
    // area stays silent.
    if (!cam || Length3(cam->Velocity) <= kSwishSpeed) continue;
    for (const AmbienceRecord* r = mpBegin; r < mpEnd; ++r) {
      // There is one handle per player, so where areas overlap the later record in the list
      // supplies the handle that is kept.
      if (InsideOnGround(cam->Position, *r))
        mHandles[p] = PlayAt(mHandles[p], Category(kSlotEnvironment), kSwishSample, r->mPosition);
    }
  }
}

void CSwish::Deactivate() {
  for (u32& h : mHandles) StopSound(h);
}

void CSwish::DebugDraw() {
  for (const AmbienceRecord* r = mpBegin; r < mpEnd; ++r) {
    // The discs sit at slightly different heights so the inner one shows above the outer. The area
    // that triggers the sound is the square around the outer disc.
    const f32 outer[3] = {r->mPosition[0], r->mPosition[1] + 0.1f, r->mPosition[2]};
    const f32 inner[3] = {r->mPosition[0], r->mPosition[1] + 0.2f, r->mPosition[2]};
    DrawDisc(outer, 0xff0000, r->mOuterRadius);
    DrawDisc(inner, 0x00ff00, r->mInnerRadius);
  }
}

// --- Reverb ------------------------------------------------------------------------------------

void ApplyReverb(bool zone) {
  QvAudioBody* body = Body();
  if (!body) return;
  QvSysCommand::TReverbAttributes a;
  if (zone) {
    // The two settings differ in the first two values alone; the last two are the same inside and
    // outside a zone.
    a.mValues[0] = 9.0f, a.mValues[1] = 1.5f, a.mValues[2] = 10.0f, a.mValues[3] = 0.05f;
  } else {
    a.mValues[0] = 0.0f, a.mValues[1] = 1.0f, a.mValues[2] = 10.0f, a.mValues[3] = 0.05f;
  }
  QvSysCommand::SetReverb reverb(a);
  body->ExecuteCommand(reverb);
}

s32 CReverbPoint::Activate() {
  Chain(READY_FOR_COMMENTARY, &mCommentary);
  // Update looks at camera 0 alone, so zones work with exactly one player. The handler is chained
  // in either case, which is why Deactivate unchains it without testing mActive.
  mActive = PlayerCount() == 1 ? 1 : 0;
  ApplyReverb(false);
  // Has to agree with the reverb just sent, because Update sends a command when this flag and the
  // new state differ.
  AudioUnderCover = 0;
  return 1;
}

void CReverbPoint::Deactivate() {
  if (mActive) ApplyReverb(false);
  Unchain(READY_FOR_COMMENTARY, &mCommentary);
}

void CReverbPoint::Update() {
  if (!mActive || Paused()) return;
  // While the commentary value is 0 the reverb is held off, wherever the camera is.
  if (mCommentary.mValue == 0) {
    ApplyReverb(false);
    AudioUnderCover = 0;
    return;
  }
  const PlayerCameraData* cam = Links::CameraRecord(0);
  if (!cam) return;
  s32 inside = 0;
  for (const AmbienceRecord* r = mpBegin; r < mpEnd; ++r) {
    // Records whose two radii are practically equal are not reverb zones: outer 20 with inner 20
    // is skipped.
    if (!(r->mOuterRadius - r->mInnerRadius > 0.01f)) continue;
    // The square ignores height, so a car on top of the bridge would count as inside without the
    // second test.
    if (InsideOnGround(cam->Position, *r)) inside = Links::PlayerCarOverBridge() ? 0 : 1;
  }
  // Commands go out on entering and on leaving, not on each tick spent inside or outside.
  if (!inside) {
    if (AudioUnderCover) ApplyReverb(false);
  } else if (!AudioUnderCover) {
    ApplyReverb(true);
  }
  AudioUnderCover = inside;
}

// --- Crowd -------------------------------------------------------------------------------------

namespace {
constexpr u32 kCrowdLoop = 102;
constexpr u32 kCrowdCheer = 122;
constexpr f32 kLoopVolume = 50.0f;
constexpr f32 kCheerVolume = 75.0f;
// Equals 100 units. A zone with a radius of 30 is still heard up to 100 units from its middle.
constexpr f32 kMinRangeSquared = 10000.0f;
}  // namespace

// Builds one zone per record, treating the record's two points as the ends of a line of
// spectators. mZoneCount is set after the allocation succeeds, so without memory the loops over
// the zones have nothing to do.
CCrowd::CCrowd(const EmitterDesc& d) {
  const s32 count = d.mpAmbienceBegin ? static_cast<s32>(d.mpAmbienceEnd - d.mpAmbienceBegin) : 0;
  if (count <= 0) return;
  void* block = FileSystemHeap.Alloc(static_cast<u32>(sizeof(CrowdZone) * static_cast<u32>(count)));
  if (!block) return;
  mpZones = static_cast<CrowdZone*>(block);
  mZoneCount = count;
  for (s32 i = 0; i < count; ++i) {
    // The heap returns raw memory, so each zone is constructed in place to get its initial values.
    CrowdZone& z = *new (&mpZones[i]) CrowdZone;
    const AmbienceRecord& r = d.mpAmbienceBegin[i];
    // Points into the caller's records, which must therefore stay alive as long as this emitter.
    z.mpRecord = &r;
    const f32 p[3] = {r.mPosition[0], 0.0f, r.mPosition[2]};
    // Worked on the ground plane. From (0, 0) to (60, 80) the length is 100, the axis (0.6, 0.8)
    // and the middle (30, 40). An outer radius of 20 then gives a zone radius of 70, whose square
    // 4900 is raised to the minimum of 10000.
    const f32 dx = r.mSecondPoint[0] - p[0], dz = r.mSecondPoint[2] - p[2];
    z.mLength = std::sqrt(dx * dx + dz * dz);
    z.mStart[0] = p[0], z.mStart[1] = 0.0f, z.mStart[2] = p[2];
    z.mMid[0] = p[0] + dx * 0.5f, z.mMid[1] = 0.0f, z.mMid[2] = p[2] + dz * 0.5f;
    if (z.mLength > 0.0f) {
      z.mAxis[0] = dx / z.mLength;
      z.mAxis[1] = dz / z.mLength;
    } else {
      // Two equal points would divide by zero. Any direction will do here, as SoundPosition clamps
      // the distance along the axis to 0.
      z.mAxis[0] = 1.0f;
    }
    z.mRadius = z.mLength * 0.5f + r.mOuterRadius;
    z.mRangeSquared = std::max(z.mRadius * z.mRadius, kMinRangeSquared);
  }
}

CCrowd::~CCrowd() {
  // Frees the zones without stopping their sounds. Deactivate does that and reads the zones, so it
  // has to run first.
  if (mpZones) FileSystemHeap.Free(mpZones);
}

void CCrowd::Deactivate() {
  mActive = 0;
  for (s32 i = 0; i < mZoneCount; ++i) {
    StopSound(mpZones[i].mLoop);
    StopSound(mpZones[i].mCheer);
    mpZones[i].mInRange = 0;
  }
}

// Places the crowd at the point of the line nearest the listener, then moves it towards the
// listener by at most the inner radius. For a line from (0, 0) to (100, 0), inner radius 10 and a
// listener at (40, 30), the sound lies at (40, 10). A listener closer than the inner radius gets
// the sound at their own ground position.
void CCrowd::SoundPosition(CrowdZone& z, const f32* l, f32* out) {
  // Into the zone's frame (a rotation about the vertical axis), clamp along the axis, back.
  const f32 rx = l[0] - z.mStart[0], rz = l[2] - z.mStart[2];
  const f32 along = std::clamp(rx * z.mAxis[0] + rz * z.mAxis[1], 0.0f, z.mLength);
  const f32 a[3] = {z.mStart[0] + along * z.mAxis[0], z.mStart[1], z.mStart[2] + along * z.mAxis[1]};
  std::copy(a, a + 3, z.mNearestPoint);
  f32 off[3] = {l[0] - a[0], 0.0f, l[2] - a[2]};
  const f32 len = std::sqrt(off[0] * off[0] + off[2] * off[2]);
  const f32 inner = z.mpRecord->mInnerRadius;
  if (len > inner && len > 0.0f) {
    off[0] *= inner / len;
    off[2] *= inner / len;
  }
  out[0] = a[0] + off[0];
  out[1] = z.mpRecord->mPosition[1] + 1.0f;
  out[2] = a[2] + off[2];
}

// Turns what Update summed for the zone into one loop and occasional cheers. It must run after all
// players have been added, since position and loudness come from the totals.
void CCrowd::ZoneSound(CrowdZone& z) {
  if (Paused()) return;
  // The start sequence and a won race silence the crowd even when a camera is in range.
  if (!z.mInRange || TheAudioMain().GetStartSequenceFlag() || Links::PlayerWonRace()) {
    StopSound(z.mLoop);
    StopSound(z.mCheer);
    z.mInRange = 0;
    return;
  }
  f32 at[3] = {};
  // Average of the positions wanted by the counted players, so one loop serves a split screen. The
  // lower limit of 1 guards the division.
  for (int i = 0; i < 3; ++i) at[i] = z.mSum[i] / static_cast<f32>(std::max(z.mCount, 1));
  std::copy(at, at + 3, z.mSound);
  const u32 category = Category(kSlotCrowd);
  const f32 zero[3] = {};
  if (!z.mLoop) {
    // The first zone to find the token clear sets it and starts its loop. Others in range stay
    // without a loop and try again on later updates.
    if (!CrowdStartToken) {
      CrowdStartToken = 1;
      z.mLoop = PlayAt(0, category, kCrowdLoop, at);
    }
  } else {
    z.mLoop = MoveSound(z.mLoop, at, zero);
  }
  // Both values are squared distances, so loudness falls slowly at first. At 50 units with a range
  // of 100 this is 1 - 2500 / 10000 = 0.75, giving a loop volume of 37 and a cheer volume of 56.
  const f32 nearness = 1.0f - z.mNearest / z.mRangeSquared;
  if (z.mLoop) SetHandleVolume(z.mLoop, static_cast<s32>(kLoopVolume * nearness));
  if (--z.mCheerCountdown > 0) return;
  z.mCheer = PlayAt(z.mCheer, category, kCrowdCheer, at);
  // With a non-negative random number, cheers come 20 to 79 updates apart.
  z.mCheerCountdown = 20 + ListenerRandom() % 60;
  if (z.mCheer) SetHandleVolume(z.mCheer, static_cast<s32>(kCheerVolume * nearness));
}

void CCrowd::Update() {
  if (!mActive) return;
  const s32 session = SettingU8("SessionType", 0);
  // Sessions 1, 3 and 5 upwards have a crowd; 0, 2 and 4 return before any zone is touched.
  if (!(session == 1 || session == 3 || session >= 5)) return;
  const s32 n = std::min<s32>(static_cast<s32>(PlayerCount()), 4);
  const bool paused = Paused();
  // During a pause the totals of the last running tick are left as they are, and ZoneSound returns
  // early too.
  if (!paused) {
    for (s32 i = 0; i < mZoneCount; ++i) {
      CrowdZone& z = mpZones[i];
      z.mInRange = 0;
      z.mSum[0] = z.mSum[1] = z.mSum[2] = 0.0f;
      z.mCount = 0;
      // The square of 1000 units, a starting value for the minimum taken over the players below.
      z.mNearest = 1000000.0f;
    }
  }
  for (s32 l = 0; l < n; ++l) {
    const PlayerCameraData* cam = Links::CameraRecord(l);
    if (!cam || paused) continue;
    for (s32 i = 0; i < mZoneCount; ++i) {
      CrowdZone& z = mpZones[i];
      const f32 dx = cam->Position[0] - z.mMid[0], dz = cam->Position[2] - z.mMid[2];
      // Measured to the middle of the zone, not to the line, and left squared to match
      // mRangeSquared. SoundPosition uses the line itself.
      z.mNearest = std::min(z.mNearest, dx * dx + dz * dz);
      if (z.mNearest < z.mRangeSquared) z.mInRange = 1;
      if (!z.mInRange) continue;
      f32 at[3];
      SoundPosition(z, cam->Position, at);
      for (int k = 0; k < 3; ++k) z.mSum[k] += at[k];
      ++z.mCount;
    }
  }
  for (s32 i = 0; i < mZoneCount; ++i) ZoneSound(mpZones[i]);
}

void CCrowd::DebugDraw() {
  for (s32 i = 0; i < mZoneCount; ++i) {
    const CrowdZone& z = mpZones[i];
    const AmbienceRecord& r = *z.mpRecord;
    const f32 mid[3] = {z.mMid[0], z.mMid[1] + 12.0f, z.mMid[2]};
    // Shows the computed radius, without the 100-unit minimum that the range test applies to small
    // zones.
    DrawCircle(mid, 0xff0000, z.mRadius);
    if (z.mInRange) {
      const f32 near[3] = {z.mNearestPoint[0], z.mNearestPoint[1] + 12.0f, z.mNearestPoint[2]};
      const f32 sound[3] = {z.mSound[0], z.mSound[1] + 12.0f, z.mSound[2]};
      DrawCircle(near, 0x00ff00, 3.0f);
      DrawCircle(sound, 0xf0ff0f, 3.0f);
    }
    const f32 a[3] = {r.mPosition[0], r.mPosition[1] + 12.0f, r.mPosition[2]};
    const f32 b[3] = {r.mSecondPoint[0], r.mSecondPoint[1] + 12.0f, r.mSecondPoint[2]};
    DrawThickLine(a, b, 0x0000ff);
    DrawCircle(a, 0x0f0f0f, r.mInnerRadius);
    DrawCircle(b, 0x0000ff, r.mInnerRadius);
    DrawCircle(a, 0x0f0f0f, r.mOuterRadius);
    DrawCircle(b, 0x0000ff, r.mOuterRadius);
  }
}

// --- Crunch ------------------------------------------------------------------------------------

s32 CCrunch::Activate() {
  for (u32& h : mScrape) h = 0;
  // Both early returns come before Chain, so a failed activation leaves no handler linked.
  if (!SystemActive()) {
    DebugPrintf("*** AUDIO SYSTEM NOT ACTIVE, TELL Tobrin ***\n");
    return 0;
  }
  mCategory = Category(kSlotCrash);
  if (!mCategory) return 0;
  Chain(PHYSICS_COLLISION, &mCollisions);
  Chain(MARKER_BOARD_HIT, &mMarkerBoard);
  DebugPrintf("Activating crunch emitter\n");
  return 1;
}

void CCrunch::Deactivate() {
  for (u32& h : mScrape) StopSound(h);
  Unchain(PHYSICS_COLLISION, &mCollisions);
  Unchain(MARKER_BOARD_HIT, &mMarkerBoard);
  DebugPrintf("Deactivating crunch emitter\n");
}

// Reduces the two colliding kinds to a bit mask, picks an impact sample from it and keeps one
// scrape sound per slot. Kind 0 is bit 0 and supplies the slot from its index: index 6 uses slot
// 2. If both sides are kind 0, the first one decides.
void CCrunch::HandleCollision(const PhysicsCollisionRecord& r) {
  u32 mask = 0;
  s32 slot = 0;
  if (r.mKind[0] == 0) {
    slot = r.mIndex[0] % 4;
    mask |= 1;
  } else if (r.mKind[1] == 0) {
    slot = r.mIndex[1] % 4;
    mask |= 1;
  }
  // A negative index leaves a negative remainder, which would fall outside the slot arrays.
  if (slot < 0) slot = 0;
  // Bit number for each kind. Kinds 0 and 6 set none here, and from kind 7 on the bit is one lower
  // than the kind, so the mask 0xC0 below means kinds 7 and 8.
  static constexpr s32 kBit[11] = {-1, 1, 2, 3, 4, 5, -1, 6, 7, 8, 9};
  for (const s32 kind : r.mKind) {
    if (kind >= 1 && kind <= 10 && kBit[kind] >= 0) mask |= 1u << kBit[kind];
  }
  const f32 impulse = Length3(r.mRelativeVelocity);
  // Full volume is reached at a relative speed of 37.5. A speed of 15 gives a factor of 0.4 and a
  // volume of 50.
  s32 v = static_cast<s32>(127.0f * std::min(impulse * 0.013333334f * 2.0f, 1.0f));
  s32 sample = -1;
  const bool car = (mask & 1) != 0;
  // The first match wins, so the order of these tests decides collisions that set several bits.
  if (mask == 1) {
    sample = 207;
  } else if (car && (mask & 0x4)) {
    mTouched[slot] = 1;
    mCountdown[slot] = 5;
    // While a scrape is running in this slot, continued contact yields no new impact and just
    // updates the scrape below.
    if (!mScrape[slot]) sample = 206;
  } else if (car && (mask & 0x8)) {
    sample = 209;
  } else if (car && (mask & 0x10)) {
    sample = 208;
  } else if (car && (mask & 0xC0)) {
    // Kinds 7 and 8 keep a running scrape alive but choose no sample, so on their own they never
    // start one.
    mTouched[slot] = 1;
    mCountdown[slot] = 5;
  } else if ((mask & 0x2) && (mask & 0x40)) {
    sample = 194;
    // Fixed at full volume, so this pair is heard however gentle the contact.
    v = 127;
  } else if ((mask & 0x2) && (mask & 0x10)) {
    sample = 194;
  }
  const f32 zero[3] = {};
  // Comes before the early return, so contacts without an impact sample still move the scrape and
  // change its volume.
  if (mScrape[slot]) {
    mScrape[slot] = MoveSound(mScrape[slot], r.mContact, zero);
    if (mScrape[slot]) SetHandleVolume(mScrape[slot], v);
  }
  if (sample < 0) return;
  if (mTouched[slot] && !mScrape[slot]) {
    mScrape[slot] = PlayAt(0, mCategory, 75, r.mContact);
    SetHandleVolume(mScrape[slot], v);
  }
  // Impacts below a relative speed of about 3.25 are dropped. The scrape above has no such limit.
  if (v >= 11) {
    mImpact = PlayAt(0, mCategory, static_cast<u32>(sample), r.mContact);
    SetHandleVolume(mImpact, v);
  }
}

void CCrunch::Update() {
  // Touch marks last for one update: cleared here, set by the collisions, then read by the
  // countdown at the end.
  for (s32& t : mTouched) t = 0;
  for (s32 i = 0; i < mCollisions.mListSize; ++i) HandleCollision(mCollisions.mList[i]);
  // Empties the queue so the same collisions are not played again next tick.
  mCollisions.mListSize = 0;
  if (mMarkerBoard.mFlag) {
    mMarkerBoard.mFlag = 0;
    PlayAt(0, mCategory, 209, mMarkerBoard.mPosition);
  }
  for (s32 s = 0; s < 4; ++s) {
    if (mTouched[s] || !mScrape[s]) continue;
    // A contact sets the countdown to 5, so the scrape ends on the fifth update in a row without
    // one and short gaps do not cut it.
    if (--mCountdown[s] <= 0) StopSound(mScrape[s]);
  }
}

// --- Pit crews ---------------------------------------------------------------------------------

namespace {
// File-wide so that CPitActor can reach it. CPitEmit::Activate sets it before any event is
// handled.
u32 gPitsCategory = 0;
s32 gPitGunTurn = 0;
constexpr u32 kPitGunSamples[3] = {101, 101, 101};
}  // namespace

// Maps an event to a sample played at the given position. An event that leaves the sample at -1
// stops the actor's current sound instead.
void CPitEmit::CPitActor::HandleEvent(s32 event, const f32* position) {
  s32 sample = -1;
  switch (event) {
    case 0:
      sample = static_cast<s32>(kPitGunSamples[gPitGunTurn]);
      // The turn is shared by all actors. The three entries are equal at present, so the rotation
      // makes no audible difference.
      gPitGunTurn = (gPitGunTurn + 1) % 3;
      break;
    case 2:
      StopSound(mHandle);
      sample = 240;
      break;
    case 4:
    case 5:
      sample = 165;
      break;
    case 6:
      sample = 242;
      break;
    case 11:
      sample = 170;
      break;
    case 12:
      sample = 171;
      break;
    case 13:
      sample = 166;
      break;
    // Accepted events without a sample: they silence the actor and do not reach the assertion in
    // the default case.
    case 1:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
      break;
    case 99:
      // Identity 0 marks a free entry, so this gives the actor's place back to CPitEmit::Update.
      mIdentity = 0;
      break;
    default:
      AudioAssert("gameaudio/PitEmit", 212, "CPitEmit::CPitActor::HandleEvent() : invalid pit sound event!");
      break;
  }
  if (sample >= 0) {
    mHandle = PlayAt(mHandle, gPitsCategory, static_cast<u32>(sample), position);
  } else {
    StopSound(mHandle);
  }
}

CPitEmit::~CPitEmit() {
  for (s32 i = 9; i >= 0; --i) StopSound(mActors[i].mHandle);
}

s32 CPitEmit::Activate() {
  const u32 category = Category(kSlotPits);
  if (category) {
    mActive = 1;
    Chain(PIT_SOUND, &mHandler);
    gPitsCategory = category;
    const f32 origin[3] = {};
    PlayAt(0, category, 106, origin);
  }
  return mActive;
}

void CPitEmit::Deactivate() {
  // The handler was chained only if activation found a category, so there is nothing to undo
  // otherwise.
  if (!mActive) return;
  Unchain(PIT_SOUND, &mHandler);
  for (CPitActor& a : mActors) {
    a.mIdentity = 0;
    StopSound(a.mHandle);
  }
  mActive = 0;
}

void CPitEmit::Update() {
  if (!mActive) return;
  const s32 n = mHandler.mCount;
  mHandler.mCount = 0;
  for (s32 i = 0; i < n; ++i) {
    const PitSoundRecord& r = mHandler.mRecords[i];
    // Filtered before the search so such an event does not occupy an actor.
    if (r.mEvent >= 100) continue;
    CPitActor* actor = nullptr;
    for (CPitActor& a : mActors) {
      if (a.mIdentity == r.mActor) {
        actor = &a;
        break;
      }
    }
    // An unknown identity takes the first free entry. When all are occupied the event is dropped.
    if (!actor) {
      for (CPitActor& a : mActors) {
        if (a.mIdentity == 0) {
          actor = &a;
          break;
        }
      }
    }
    if (!actor) continue;
    actor->mIdentity = r.mActor;
    actor->HandleEvent(r.mEvent, r.mPosition);
  }
}

// --- Frontend ----------------------------------------------------------------------------------

namespace {
// Indexed by the low 16 bits of the message word. Entries 4 and 5 are placeholders, because those
// numbers take their sample from kLanguageSamples.
constexpr u32 kMenuSamples[16] = {264, 265, 263, 263, 0, 0, 266, 266, 266, 266, 262, 262, 267, 269, 270, 268};
constexpr u32 kLanguageSamples[12] = {271, 271, 272, 273, 274, 276, 271, 271, 271, 271, 278, 275};
constexpr u32 kChallengeCue = 266;
constexpr u32 kFrontendMusic = 253;
constexpr u32 kMusicVolumeBit = 0x80000000u;
}  // namespace

s32 CFrontend2::Activate() {
  FrontendMusicPlaying = 0;
  if (SystemActive() && Category(kSlotInterface)) {
    mActive = 1;
    Chain(FRONTEND_SOUND, &mFrontendSound);
    Chain(START_AUDIO_DEGUG3, &mChallengeSound);
    // Music is optional: without its category the menu sounds still work and FrontendMusicPlaying
    // stays 0.
    if (const u32 music = Category(kSlotFrontendMusic)) {
      mMusic = TheAudioMain().PlayAt(0, music, kFrontendMusic, 0.0f, 0.0f, 0.0f);
      FrontendMusicPlaying = 1;
    }
  }
  return mActive;
}

void CFrontend2::Deactivate() {
  if (!mActive) return;
  mActive = 0;
  StopSound(mMenuSound);
  StopSound(mMusic);
  Unchain(FRONTEND_SOUND, &mFrontendSound);
  Unchain(START_AUDIO_DEGUG3, &mChallengeSound);
}

void CFrontend2::Update() {
  if (!mActive) return;
  const bool frontend = SettingS32("GameState", 0) == static_cast<s32>(GameState::kFrontend);
  if (frontend && Body()) {
    const QvVector zero{};
    // Puts the listener at the origin, where the menu sounds are played, so no camera position
    // affects them in the frontend.
    Body()->SetListener(&zero, &zero, &zero, &zero);
  }
  if (mFrontendSound.Take()) {
    const u32 word = mFrontendSound.mValue;
    // The low half is the sound number and the top bit asks for the music volume. 0x80000006 is
    // number 6, sample 266, and a MusicVolume of 50 scales it by 0.5. Numbers from 16 up are
    // ignored.
    const u32 number = word & 0xFFFFu;
    if (number < 16) {
      StopSound(mMenuSound);
      f32 factor = 1.0f;
      u32 category, sample;
      if (number == 4 || number == 5) {
        // Read in the frontend alone; in other game states the last known language is kept. The
        // clamp below keeps it inside the 12-entry table.
        if (frontend) mLanguage = Links::FrontendVariable(0);
        category = Category(kSlotLanguageNames);
        sample = kLanguageSamples[std::clamp(mLanguage, 0, 11)];
      } else {
        category = Category(kSlotInterface);
        sample = kMenuSamples[number];
        if (word & kMusicVolumeBit) factor = static_cast<f32>(SettingU8("MusicVolume", 100)) * 0.01f;
      }
      const f32 origin[3] = {};
      mMenuSound = PlayAt(0, category, sample, origin);
      if (factor != 1.0f) SetHandleVolumeScale(mMenuSound, factor);
    }
  }
  // Take() is called first, so a message with a value above 1 is used up without a sound. The cue
  // shares mMenuSound and so replaces a menu sound started just above.
  if (mChallengeSound.Take() && mChallengeSound.mValue <= 1) {
    StopSound(mMenuSound);
    const f32 origin[3] = {};
    mMenuSound = PlayAt(0, Category(kSlotInterface), kChallengeCue, origin);
  }
}

}  // namespace GameAudio
