// The pit-lane cameras of the presentation set: they follow the focus car every tick without
// smoothing, from the shared pit data (the cars' poses and the focus car, one copy for all pit
// cameras, chained by the first camera's Start and unchained by the first Stop). The fixed kind
// stands at its record position; the car kind rides with the focus car. Both aim at a point on the
// car given by the record's first reference point. Vectors as the out-of-play cameras': file axes.
#pragma once

#include "cameras/oop_cameras.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"

struct PitCameraData {
  struct CarHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    Vec4 mPosition[kCarCount] = {};       // game axes
    f32 mOrientation[kCarCount][4] = {};  // quaternions (x, y, z, w), game axes
  };
  struct FocusHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mCar = 0;
  };
  PitCameraData();
  void Chain();
  void Unchain();

  CarHandler mCars;
  FocusHandler mFocus;
  s32 mChained = 0;
};
extern PitCameraData gPitCameraData;

class cPitOOPCam : public cStaticOOPCam {
 public:
  void Start() override { gPitCameraData.Chain(); }
  void Stop() override { gPitCameraData.Unchain(); }
  s32 IsValid(const Vec4&, s32, s32, s32) override { return 1; }
  void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) override;

 protected:
  // The camera position for the focus car's pose (game axes).
  virtual Vec4 Place(const Vec4& car, const Mat4& rows) const = 0;
};

class cPitFixedOOPCam : public cPitOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override {
    cPitOOPCam::Load(record, index);
    mKind = OopCameraKind::kPitFixed;
  }

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) const override;
};

class cPitCarOOPCam : public cPitOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override {
    cPitOOPCam::Load(record, index);
    mKind = OopCameraKind::kPitCar;
  }

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) const override;
};
