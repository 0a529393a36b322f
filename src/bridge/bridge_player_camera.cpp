/*
 * Turns the camera records that arrive as messages into one blended camera per view, mirror and
 * picture-in-picture window for the current bridge time. The message handlers put each record in a
 * four-slot ring with its arrival stamp, and Update reads the two newest slots of each ring and
 * writes an output record and a valid flag. The getters read only those outputs, so they show
 * nothing new until Update has run. A stamp of 0.0 marks an empty slot throughout. The game camera
 * at the end of the file only records its samples in a ring of its own.
 */
#include "bridge/bridge_player_camera.h"

#include <cstring>

#include "bridge/bridge_interp.h"

BRIDGE_HANDLER_BODY(BridgePlayerCameraHandler, OnPlayerCamera)
BRIDGE_HANDLER_BODY(BridgePlayerMirrorHandler, OnMirror)
BRIDGE_HANDLER_BODY(BridgePlayerPIPCameraHandler, OnPIP)
BRIDGE_HANDLER_BODY(CameraBridgeHandler, OnCamera)

namespace {
void Set4(f32* d, f32 x, f32 y, f32 z, f32 w) {
  d[0] = x;
  d[1] = y;
  d[2] = z;
  d[3] = w;
}
void Copy4(const f32* s, f32* d) { std::memcpy(d, s, 16); }

// The fields of the first `bytes` of the record: the vectors and the field of view, then the words.
void CopyPrefix(const PlayerCameraData& s, PlayerCameraData& d, u32 bytes) { std::memcpy(&d, &s, bytes); }

// Extrapolation from N alone (a cut or the first record): position from N's velocity.
void Extrapolate(const BridgeCameraSample& n, f32 now, PlayerCameraData& o) {
  const PlayerCameraData& r = n.mRecord;
  const f32 dt = now - n.mStamp;
  // Moves x, y and z only; the fourth float of the output keeps its value. With position 100,
  // velocity 50 and a record 0.02 s old, the result is 101.
  for (int i = 0; i < 3; ++i) o.Position[i] = r.Position[i] + r.Velocity[i] * dt;
  BridgeRebuildFrame(r.Direction, r.Up, o.Direction, o.Up);
}
}  // namespace

// SubjectDistance, ViewFlags and NearClip are left as they are, and so is SubjectCar unless the
// record is a mirror's. Mirror slots 0 to 3 get SubjectCar 0, 1, 0, 1.
void BridgeResetCameraRecord(PlayerCameraData& r, s32 slot, bool mirror) {
  Set4(r.Position, 0, 0, 0, 0);
  Set4(r.Direction, 0, 0, 1, 0);
  Set4(r.Up, 0, 1, 0, 0);
  Set4(r.Velocity, 0, 0, 0, 0);
  r.FieldOfView = 70.0f;
  r.SourceMode = 0;
  r.ShotId = 0;
  r.ViewIndex = 0;
  if (mirror) r.SubjectCar = slot % 2;
}

// The rings are zeroed before Reset because Reset leaves some record fields alone. Reset does not
// touch the output records either, it only clears their valid flags.
BRIDGE_PlayerCamera::BRIDGE_PlayerCamera() {
  std::memset(mCameraSamples, 0, sizeof(mCameraSamples));
  std::memset(mMirrorSamples, 0, sizeof(mMirrorSamples));
  std::memset(mPIPSamples, 0, sizeof(mPIPSamples));
  std::memset(mCameraOut, 0, sizeof(mCameraOut));
  std::memset(mMirrorOut, 0, sizeof(mMirrorOut));
  std::memset(mPIPOut, 0, sizeof(mPIPOut));
  Reset();
}

// Clean must unchain the same three message and handler pairs.
void BRIDGE_PlayerCamera::Init() {
  BridgeChain(PLAYER_CAMERA_UPDATED, &mCameraHandler);
  BridgeChain(PLAYER_MIRROR_UPDATED, &mMirrorHandler);
  BridgeChain(PLAYER_PIPCAMERA_UPDATED, &mPIPHandler);
  Reset();
}

void BRIDGE_PlayerCamera::Reset() {
  for (s32 v = 0; v < kPlayerCount; ++v) {
    for (s32 e = 0; e < kBridgeCameraRing; ++e) {
      BridgeResetCameraRecord(mCameraSamples[v][e].mRecord, v, false);
      BridgeResetCameraRecord(mMirrorSamples[v][e].mRecord, v, true);
      BridgeResetCameraRecord(mPIPSamples[v][e].mRecord, v, false);
      mCameraSamples[v][e].mStamp = 0.0f;
      mMirrorSamples[v][e].mStamp = 0.0f;
      mPIPSamples[v][e].mStamp = 0.0f;
    }
    // With the index at 0 the first record goes to slot 1, and slot 0, still stamped 0.0, then
    // counts as a missing previous record.
    mCameraIndex[v] = mMirrorIndex[v] = mPIPIndex[v] = 0;
    mCameraValid[v] = mMirrorValid[v] = mPIPValid[v] = 0;
  }
}

void BRIDGE_PlayerCamera::Clean() {
  BridgeUnchain(PLAYER_CAMERA_UPDATED, &mCameraHandler);
  BridgeUnchain(PLAYER_MIRROR_UPDATED, &mMirrorHandler);
  BridgeUnchain(PLAYER_PIPCAMERA_UPDATED, &mPIPHandler);
}

void BRIDGE_PlayerCamera::OnPlayerCamera(void* record) {
  if (record == nullptr) return;
  const PlayerCameraData& r = *static_cast<const PlayerCameraData*>(record);
  // Dropped before the ring index moves, so the two newest good records stay in place for
  // blending.
  if (r.Direction[0] == 0.0f && r.Direction[1] == 0.0f && r.Direction[2] == 0.0f) return;
  // The remainder of a negative number is negative in C++, hence the added 4: -1 gives -1, then 3,
  // and lands in view 3.
  const s32 v = ((r.ViewIndex % 4) + 4) % 4;  // a negative view index lands in 0-3 as well
  mCameraIndex[v] = (mCameraIndex[v] + 1) % kBridgeCameraRing;
  BridgeCameraSample& s = mCameraSamples[v][mCameraIndex[v]];
  PlayerCameraData& d = s.mRecord;
  // Only bits 0-6 come from the sender; the higher bits stay as the ring slot had them. The copy
  // below therefore stops just before ViewFlags, and NearClip, which lies after it, is copied
  // separately.
  const u32 keptFlags = d.ViewFlags & ~kViewFlagsCarried;
  std::memcpy(&d, &r, offsetof(PlayerCameraData, ViewFlags));
  d.ViewFlags = keptFlags | (r.ViewFlags & kViewFlagsCarried);
  d.NearClip = r.NearClip;
  if (d.FieldOfView < kBridgeMinFieldOfView) d.FieldOfView = kBridgeMinFieldOfView;
  s.mStamp = BridgeNow();
}

void BRIDGE_PlayerCamera::OnMirror(void* record) {
  if (record == nullptr) return;
  const PlayerCameraData& r = *static_cast<const PlayerCameraData*>(record);
  // The low bit of the car number picks the ring, so car 5 feeds mirror 1. Rings 2 and 3 receive
  // no samples here and their mirrors stay invalid.
  const s32 m = r.SubjectCar & 1;
  mMirrorIndex[m] = (mMirrorIndex[m] + 1) % kBridgeCameraRing;
  BridgeCameraSample& s = mMirrorSamples[m][mMirrorIndex[m]];
  // The message carries no more than this prefix, so copying the whole record would read past its
  // end.
  CopyPrefix(r, s.mRecord, kPlayerCameraMirrorBytes);
  s.mStamp = BridgeNow();
}

void BRIDGE_PlayerCamera::OnPIP(void* record) {
  if (record == nullptr) return;
  const PlayerCameraData& r = *static_cast<const PlayerCameraData*>(record);
  // Every picture-in-picture record goes to window 0; the other windows keep their empty rings and
  // stay invalid.
  mPIPIndex[0] = (mPIPIndex[0] + 1) % kBridgeCameraRing;
  BridgeCameraSample& s = mPIPSamples[0][mPIPIndex[0]];
  CopyPrefix(r, s.mRecord, kPlayerCameraPIPBytes);
  s.mStamp = BridgeNow();
}

void BRIDGE_PlayerCamera::UpdateView(s32 v, f32 now) {
  // Cleared first, so that each early return below without a result leaves the view invalid.
  mCameraValid[v] = 0;
  const s32 i = mCameraIndex[v];
  const BridgeCameraSample& sn = mCameraSamples[v][i];
  // Adding the ring size less one steps back one slot without going negative: index 0 gives slot
  // 3.
  const BridgeCameraSample& sp = mCameraSamples[v][(i + kBridgeCameraRing - 1) % kBridgeCameraRing];
  if (sn.mStamp == 0.0f) return;
  const PlayerCameraData& n = sn.mRecord;
  const PlayerCameraData& p = sp.mRecord;
  PlayerCameraData& o = mCameraOut[v];
  auto carried = [&o](u32 flags) { o.ViewFlags = (o.ViewFlags & ~kViewFlagsCarried) | (flags & kViewFlagsCarried); };
  // Blending across a cut would sweep the camera from one shot to the other, so the newest record
  // is used alone.
  if (sp.mStamp == 0.0f || p.ShotId != n.ShotId) {
    Extrapolate(sn, now, o);
    Copy4(n.Velocity, o.Velocity);
    o.FieldOfView = n.FieldOfView;
    o.ShotId = n.ShotId;
    o.ViewIndex = n.ViewIndex;
    o.SubjectCar = n.SubjectCar;
    o.SubjectDistance = n.SubjectDistance;
    carried(n.ViewFlags);
    o.NearClip = n.NearClip;
    mCameraValid[v] = 1;
    return;
  }
  const f32 a = BridgeCameraFactor(now, sp.mStamp, sn.mStamp);
  if (a < 0.0f) return;
  // Past the newest record the view holds that record's position, without extrapolating, until
  // another arrives.
  if (a > 1.0f) {
    Copy4(n.Position, o.Position);
    BridgeRebuildFrame(n.Direction, n.Up, o.Direction, o.Up);
    Copy4(n.Velocity, o.Velocity);
    o.FieldOfView = n.FieldOfView;
    o.ShotId = n.ShotId;
    o.ViewIndex = n.ViewIndex;
    o.SubjectCar = n.SubjectCar;
    o.SubjectDistance = n.SubjectDistance;
    mCameraValid[v] = 1;
    return;
  }
  BridgeLerp3(p.Position, n.Position, a, o.Position);
  f32 disp[3];
  for (int k = 0; k < 3; ++k) disp[k] = n.Position[k] - p.Position[k];
  const f32 dt = sn.mStamp - sp.mStamp;
  // Two records with the same or nearly the same stamp would divide by zero or blow the velocity
  // up, so the bare displacement is used then. Normally a move of 2 units in 0.04 s gives 50 units
  // per second.
  const bool divide = static_cast<double>(sn.mStamp) - static_cast<double>(sp.mStamp) > 0.000001;
  for (int k = 0; k < 3; ++k) o.Velocity[k] = divide ? disp[k] / dt : disp[k];
  f32 dir[4];
  f32 up[4];
  BridgeLerp3(p.Direction, n.Direction, a, dir);
  BridgeLerp3(p.Up, n.Up, a, up);
  // Blending two directions component by component generally leaves them neither unit length nor
  // perpendicular, so both pass through the frame rebuild before they are output.
  BridgeRebuildFrame(dir, up, o.Direction, o.Up);
  o.FieldOfView = BridgeLerp(p.FieldOfView, n.FieldOfView, a);
  o.SubjectDistance = BridgeLerp(p.SubjectDistance, n.SubjectDistance, a);
  o.ShotId = n.ShotId;
  o.SubjectCar = n.SubjectCar;
  o.NearClip = n.NearClip;
  carried(n.ViewFlags);
  mCameraValid[v] = 1;
}

// Works like UpdateView with three differences: a cut is a change of SourceMode, a time outside
// the two samples makes the result invalid instead of holding the newest record, and
// SubjectDistance, ViewFlags and NearClip of the output are not written.
void BRIDGE_PlayerCamera::UpdateMirrorOrPIP(BridgeCameraSample (&ring)[kBridgeCameraRing], s32 index,
                                            PlayerCameraData& o, s32& valid, bool mirror, f32 now) {
  valid = 0;
  const BridgeCameraSample& sn = ring[index];
  const BridgeCameraSample& sp = ring[(index + kBridgeCameraRing - 1) % kBridgeCameraRing];
  if (sn.mStamp == 0.0f) return;
  const PlayerCameraData& n = sn.mRecord;
  const PlayerCameraData& p = sp.mRecord;
  auto words = [&]() {
    o.SourceMode = n.SourceMode;
    o.ShotId = n.ShotId;
    o.ViewIndex = n.ViewIndex;
    if (mirror) o.SubjectCar = n.SubjectCar;
  };
  if (sp.mStamp == 0.0f || p.SourceMode != n.SourceMode) {
    Extrapolate(sn, now, o);
    for (int k = 0; k < 4; ++k) o.Velocity[k] = 0.0f;
    o.FieldOfView = n.FieldOfView;
    words();
    valid = 1;
    return;
  }
  const f32 a = BridgeCameraFactor(now, sp.mStamp, sn.mStamp);
  if (a < 0.0f || a > 1.0f) return;
  BridgeLerp3(p.Position, n.Position, a, o.Position);
  // This is the displacement between the two samples, not divided by the time between them; after
  // a cut the velocity is zero.
  for (int k = 0; k < 3; ++k) o.Velocity[k] = n.Position[k] - p.Position[k];
  words();
  f32 dir[4];
  f32 up[4];
  BridgeLerp3(p.Direction, n.Direction, a, dir);
  BridgeLerp3(p.Up, n.Up, a, up);
  BridgeRebuildFrame(dir, up, o.Direction, o.Up);
  o.FieldOfView = BridgeLerp(p.FieldOfView, n.FieldOfView, a);
  valid = 1;
}

void BRIDGE_PlayerCamera::Update() {
  // The time is read once so that all views, mirrors and windows are evaluated at the same moment.
  const f32 now = BridgeNow();
  for (s32 v = 0; v < kPlayerCount; ++v) UpdateView(v, now);
  for (s32 m = 0; m < kPlayerCount; ++m)
    UpdateMirrorOrPIP(mMirrorSamples[m], mMirrorIndex[m], mMirrorOut[m], mMirrorValid[m], true, now);
  for (s32 w = 0; w < kPlayerCount; ++w)
    UpdateMirrorOrPIP(mPIPSamples[w], mPIPIndex[w], mPIPOut[w], mPIPValid[w], false, now);
}

s32 BRIDGE_PlayerCamera::GetCamera(s32 view, f32* position, f32* direction, f32* up, f32* velocity, f32* fov) {
  // The unsigned cast also rejects negative views, since -1 becomes 4294967295. Callers may pass
  // null for any value they do not need.
  if (static_cast<u32>(view) > 3u || mCameraValid[view] == 0) return 0;
  const PlayerCameraData& o = mCameraOut[view];
  if (position) Copy4(o.Position, position);
  if (direction) Copy4(o.Direction, direction);
  if (up) Copy4(o.Up, up);
  if (velocity) Copy4(o.Velocity, velocity);
  if (fov) *fov = o.FieldOfView;
  return 1;
}

namespace {
s32 GetRecord(s32 i, const s32* valid, PlayerCameraData* outs, PlayerCameraData** record) {
  if (static_cast<u32>(i) > 3u || valid[i] == 0) return 0;
  // Hands out the address of the output record itself, not a copy, so the next Update may change
  // what the caller sees. On failure *record is left untouched.
  if (record) *record = &outs[i];
  return 1;
}
}  // namespace

s32 BRIDGE_PlayerCamera::GetCameraRecord(s32 view, PlayerCameraData** record) {
  return GetRecord(view, mCameraValid, mCameraOut, record);
}
s32 BRIDGE_PlayerCamera::GetMirrorRecord(s32 mirror, PlayerCameraData** record) {
  return GetRecord(mirror, mMirrorValid, mMirrorOut, record);
}
s32 BRIDGE_PlayerCamera::GetPIPRecord(s32 window, PlayerCameraData** record) {
  return GetRecord(window, mPIPValid, mPIPOut, record);
}

// The game camera record's first three floats.
void BRIDGE_Camera::OnCamera(void* record) {
  if (record == nullptr) return;
  mIndex = (mIndex + 1) % 4;
  // The size is that of the three stored floats, so 12 bytes are read from the record whatever its
  // full length.
  std::memcpy(mSamples[mIndex].mValues, record, sizeof(mSamples[mIndex].mValues));
  mSamples[mIndex].mStamp = BridgeNow();
}

void BRIDGE_Camera::Init() {
  BridgeChain(CAMERA_UPDATED, &mHandler);
  Reset();
}
void BRIDGE_Camera::Reset() {
  for (Sample& s : mSamples) {
    s.mValues[0] = 0.0f;
    s.mValues[1] = 0.0f;
    s.mValues[2] = 1.0f;
    s.mStamp = 0.0f;
  }
  mIndex = 0;
}
void BRIDGE_Camera::Clean() { BridgeUnchain(CAMERA_UPDATED, &mHandler); }
