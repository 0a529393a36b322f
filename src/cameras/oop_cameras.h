// Out-of-play cameras: the television cameras placed round the circuit. A static camera stands
// still and pans and zooms after the subject inside its zones; a travelling camera moves along a
// path record beside the track; the helicopter camera hangs ahead of the focus car looking back.
// Every vector here is in the camera files' axes (z the other way from the world's); the
// centre-line queries take game axes, so z is negated for them.
//
// Objects live on the camera heap; the television director creates, prepares, tests, moves and
// destroys them. Main thread only.
#pragma once

#include "cameras/tvc_file.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

enum class OopCameraKind : s32 {
  kStatic = 0,
  kTravelling = 1,
  kHelicopter = 2,
  kPitCar = 3,
  kPitFixed = 4,
  kPitFixedRelative = 5,
  kPitRail = 6,
  kPitRaceline = 7,
};

struct CameraQuat {
  f32 x = 0, y = 0, z = 0, w = 1;
};

class COOPCameraBase {
 public:
  virtual ~COOPCameraBase() = default;
  virtual void Start() {}
  virtual void Load(const TVCameraRecord& record, s32 index);
  virtual void LoadWithPath(const TVCameraRecord& record, const TvcPathRecord& path, s32 index);
  virtual void Restart();
  virtual void Stop() {}
  // 1 when the camera can show the subject now; leaves the ranking value.
  virtual s32 IsValid(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company) = 0;
  virtual void Prepare() {}
  virtual void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) = 0;

  // The motion time scale, shared by every camera (the television director sets it).
  static f32 sTimeScale;

  Vec4 mRight = V4(1, 0, 0), mUp = V4(0, 1, 0), mBack = V4(0, 0, 1);
  Vec4 mPosition = V4(0, 0, 0, 1);
  f32 mFieldOfView = 40.0f;
  f32 mRanking = 0.0f;
  s32 mIndex = -1;
  OopCameraKind mKind = OopCameraKind::kStatic;
  s32 mNewShot = 0;
  f32 mTimeOnCamera = 0.0f;
  TVCameraRecord mRecord{};

 protected:
  void SetAxesFromQuat(const CameraQuat& q);
  void LookAt(const Vec4& aim);
};

class cStaticOOPCam : public COOPCameraBase {
 public:
  void Restart() override;
  s32 IsValid(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company) override;
  void Prepare() override;
  void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) override;

  CameraQuat mOrientation;
  f32 mZoomRate = 0.0f;
  f32 mZoomError = 0.0f;
  s32 mAligned = 0;
  s32 mInZone = 0;
  f32 mTrackDistance = 0.0f;

 private:
  bool InZone(const Vec4& p, s32 zoneB) const;
  CameraQuat TargetOrientation(const Vec4& aim, s32 zoneB, bool limits) const;
  f32 FramingValue(const Vec4& aim, f32 framing) const;
  // Close framing (after the demo's chequered flag): the field of view that holds half a metre
  // round the aim point, and the tick's step toward it.
  f32 CloseFov(const Vec4& aim) const;
  void CloseFraming(const Vec4& subject, const Vec4& velocity, const Vec4& aim, s32 zoneB);
};

class CTravelOOPCam : public COOPCameraBase {
 public:
  void LoadWithPath(const TVCameraRecord& record, const TvcPathRecord& path, s32 index) override;
  s32 IsValid(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company) override;
  void Prepare() override;
  void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) override;
  // The path point and field of view at a centre-line distance; false when no key pair encloses it.
  bool Sample(f32 distance, Vec4* point, f32* fov) const;

  TvcPathRecord mPath{};
  f32 mSubjectDistance = 0.0f;
  Vec4 mVelocity = V4(0, 0, 0);
  f32 mTrackLength = 0.0f;
  s32 mInRange = 0;
  CameraQuat mOrientation;
  s32 mAligned = 0;

 private:
  bool InRange(f32 distance) const;
};

class CHeliOOPCam : public COOPCameraBase {
 public:
  CHeliOOPCam() {
    mKind = OopCameraKind::kHelicopter;
    mIndex = -1;
  }
  s32 IsValid(const Vec4&, s32, s32, s32) override { return 1; }
  void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) override;
};

// Subject distance along centre line 0 of a file-axes point; false when there is no line.
bool OopProjectFilePoint(const Vec4& p, f32* distance, f32* lateral = nullptr);
f32 WrapAngle(f32 a);
void ClampCameraAngles(f32* pitch, f32* yaw, f32* roll, const f32* pitchLimits, const f32* yawLimits,
                       const f32* rollLimits);
