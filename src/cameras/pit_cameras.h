// The pit-lane cameras of the presentation set: they follow the focus car every tick without
// smoothing, from the shared pit data (the cars' poses, the focus car, the line-up's garages and the
// cars' pit-lane distances: one copy for all pit cameras). Every pit camera's Start chains the car
// and focus handlers and every spline camera's also the distances handler; the message kernel
// refuses a handler that is already chained, so each is chained once. The first Stop unchains
// whatever is chained, for all.
//
// The fixed kind stands at its record position; the car kind rides with the focus car; the
// fixed-relative kind stands in the frame of the focus car's garage. Those three aim at a point on
// the car given by the record's first reference point. The rail kind runs along the pit lane's
// centre line level with the car, offset in the frame of the pit lane at the middle garage (built
// once, not every tick: the garages and the pit lane stay put for the session); the
// racing-line kind stands on the pit lane's centre line a fixed distance from the car. Both look at
// the car itself. Vectors as the out-of-play cameras': file axes.
#pragma once

#include "cameras/camera_queries.h"
#include "cameras/oop_cameras.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"

// The garage whose place on the pit lane gives the rail cameras their frame (the middle of 11).
constexpr s32 kRailGarage = 5;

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
  // Each car's garage from the last line-up; a null payload keeps the table.
  struct LineUpHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mGarage[kCarCount] = {};
    s32 mHeld = 0;
  };
  // Each car's distance along the pit lane; the AI sends 0 for a car outside it.
  struct DistancesHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    f32 mPitLane[kCarCount] = {};
    s32 mValid = 0;
  };
  PitCameraData();
  // The car and focus handlers, and the distances handler when asked (a spline camera's Start).
  void Chain(bool distances);
  // The line-up handler, unless it is chained already (a fixed-relative camera's Load).
  void ChainLineUp();
  // Whatever is chained.
  void Unchain();
  bool AnyChained() const;
  void ForgetLineUp();
  // The focus car's distance along the pit lane: 0 before the first distances and for a car
  // outside the lane.
  f32 FocusPitLaneDistance() const;

  CarHandler mCars;
  FocusHandler mFocus;
  LineUpHandler mLineUp;
  DistancesHandler mDistances;
};
extern PitCameraData gPitCameraData;

class cPitOOPCam : public cStaticOOPCam {
 public:
  void Start() override { gPitCameraData.Chain(false); }
  void Stop() override { gPitCameraData.Unchain(); }
  s32 IsValid(const Vec4&, s32, s32, s32) override { return 1; }
  void Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) override;

 protected:
  // The camera position (file axes) for the focus car's pose (game axes).
  virtual Vec4 Place(const Vec4& car, const Mat4& rows) = 0;
  // The point it looks at: the record's first reference point on the car, raised.
  virtual Vec4 Aim(const Vec4& car, const Mat4& rows) const;
};

class cPitFixedOOPCam : public cPitOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override;

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) override;
};

class cPitCarOOPCam : public cPitOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override;

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) override;
};

class cPitFixedRelOOPCam : public cPitOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override;
  // Also forgets the line-up and the garage: the next DRIVER_LINEUP brings them back.
  void Restart() override;

  // The garage frame (game axes): rows right, up, forward and the garage's position. It is rebuilt
  // every tick while a line-up is held; without one the last frame stays.
  Mat4 mGarageFrame = Identity4();
  s32 mGarage = -1;

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) override;
};

class cPitSplineOOPCam : public cPitOOPCam {
 public:
  void Start() override { gPitCameraData.Chain(true); }

 protected:
  Vec4 Aim(const Vec4& car, const Mat4& rows) const override;
  // The pit lane's centre-line point (game axes) at a distance; false when there is no pit lane.
  static bool PitLanePoint(f32 distance, Vec4* point);
};

class cPitRailOOPCam : public cPitSplineOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override;
  // Also asks for the rail frame again: the next update builds it anew.
  void Restart() override;

  // The pit lane's frame at the middle garage (rows right, up, forward, game axes). It is built at
  // the first update the garage table and the pit lane answer, and again after Restart or when
  // another garage table is installed; the last one stays while the garage or the pit lane is
  // unknown.
  Mat4 mRailFrame = Identity4();
  bool mRailFrameBuilt = false;

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) override;

 private:
  void BuildRailFrame();
  // The garage table the frame was built from.
  decltype(CameraQueries::mGarage) mRailFrameTable = nullptr;
};

class cPitRacelineOOPCam : public cPitSplineOOPCam {
 public:
  void Load(const TVCameraRecord& record, s32 index) override;

 protected:
  Vec4 Place(const Vec4& car, const Mat4& rows) override;
};
