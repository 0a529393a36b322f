#include "tools/mkdisc/tvc_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cameras/pit_cameras.h"

namespace mkdisc {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCornerCurvature = 1e-4f;  // 1/m: less is straight
constexpr float kCornerMargin = 40.0f;     // metres of the zone before and after a corner
constexpr float kMaxCornerTurn = kPi / 2;  // a longer corner gets more cameras
constexpr float kMinStraight = 80.0f;
constexpr float kStraightTrim = 10.0f;  // a travelling camera's path leaves this much at each end
constexpr float kCornerCameraHeight = 6.0f;
constexpr float kCornerCameraBeyond = 8.0f;  // metres outside the barrier
constexpr float kTravelHeight = 3.0f;
constexpr float kTravelBeyond = 4.0f;

void SetName(char* out, size_t size, const std::string& name) {
  std::memset(out, 0, size);
  std::strncpy(out, name.c_str(), size - 1);
}

// File axes: z the other way from the world's.
void FilePoint(float x, float y, float z, float* out) {
  out[0] = x;
  out[1] = y;
  out[2] = -z;
  out[3] = 1.0f;
}

// A plane through the centre-line point at a distance, facing along the lap (forward) or against.
void LapPlane(const CircuitGeometry& c, float distance, bool forward, float* plane) {
  const CircuitSample s = c.At(distance);
  const float sign = forward ? 1.0f : -1.0f;
  const float nx = s.DirX() * sign, nz = -s.DirZ() * sign, pz = -s.mZ;
  plane[0] = nx;
  plane[1] = 0.0f;
  plane[2] = nz;
  plane[3] = -(nx * s.mX + nz * pz);
}

TVCameraRecord BaseCamera(const std::string& name) {
  TVCameraRecord r{};
  SetName(r.mName, sizeof r.mName, name);
  r.mZoneAZoom[0] = r.mZoneBZoom[0] = 8.0f;
  r.mZoneAZoom[1] = r.mZoneBZoom[1] = 50.0f;
  r.mZoneAPitch[0] = r.mZoneBPitch[0] = -1.2f;
  r.mZoneAPitch[1] = r.mZoneBPitch[1] = 1.2f;
  // Beyond a half turn either way: the camera may pan all round.
  r.mZoneAYaw[0] = r.mZoneBYaw[0] = -kPi - 0.1f;
  r.mZoneAYaw[1] = r.mZoneBYaw[1] = kPi + 0.1f;
  r.mStartFov = 30.0f;
  r.mFlags = kTvcHeldWhileValid;
  r.mPathIndex = -1;
  return r;
}

float Wrap(const CircuitGeometry& c, float d) {
  while (d < 0.0f) d += c.mLength;
  while (d >= c.mLength) d -= c.mLength;
  return d;
}

struct Run {
  float start, end;  // distances, end may exceed the lap length
  bool corner;
};

// Corners and straights in lap order, starting with the run that holds distance 0.
std::vector<Run> Runs(const CircuitGeometry& c) {
  std::vector<Run> runs;
  const size_t n = c.mCentre.size();
  for (size_t i = 0; i < n; ++i) {
    const bool corner = std::fabs(c.mCentre[i].mCurvature) > kCornerCurvature;
    if (runs.empty() || runs.back().corner != corner) {
      runs.push_back({c.mCentre[i].mDistance, c.mCentre[i].mDistance + 1.0f, corner});
    } else {
      runs.back().end = c.mCentre[i].mDistance + 1.0f;
    }
  }
  if (runs.size() > 1 && runs.front().corner == runs.back().corner) {
    runs.front().start = runs.back().start - c.mLength;
    runs.pop_back();
  }
  return runs;
}

// A static camera on the outside of the corner stretch [s, e], its zone reaching margin beyond.
TVCameraRecord CornerCamera(const CircuitGeometry& c, float s, float e, float margin, const std::string& name) {
  const float apex = Wrap(c, (s + e) * 0.5f);
  const CircuitSample a = c.At(apex);
  // Outside of the bend: left of a right-hand bend.
  const bool right = a.mCurvature > 0.0f;
  const float runOff = right ? a.mRunOffLeft : a.mRunOffRight;
  const float lateral =
      (kCircuitTrackHalfWidth + kCircuitKerbWidth + runOff + kCornerCameraBeyond) * (right ? -1.0f : 1.0f);
  TVCameraRecord r = BaseCamera(name);
  float x, z;
  c.ToWorld(apex, lateral, &x, &z);
  FilePoint(x, kCornerCameraHeight, z, r.mPosition);
  LapPlane(c, Wrap(c, s - margin), true, r.mZoneA[0]);
  LapPlane(c, Wrap(c, e + margin), false, r.mZoneA[1]);
  std::memcpy(r.mZoneB, r.mZoneA, sizeof r.mZoneB);
  return r;
}

// How many separate stretches of the lap lie inside a zone (in front of both planes).
int ZoneStretches(const CircuitGeometry& c, const float (*zone)[4]) {
  auto inside = [&](const CircuitSample& p) {
    for (int i = 0; i < 2; ++i)
      if (!(zone[i][0] * p.mX + zone[i][2] * -p.mZ + zone[i][3] > 0.0f)) return false;
    return true;
  };
  int stretches = 0;
  const size_t n = c.mCentre.size();
  bool prev = inside(c.mCentre[n - 1]);
  for (size_t i = 0; i < n; ++i) {
    const bool in = inside(c.mCentre[i]);
    if (in && !prev) ++stretches;
    prev = in;
  }
  return stretches;
}

// The pit lane's direction at the middle garage, level (game axes x, z).
void RailDirection(const CircuitGeometry& c, float* fx, float* fz) {
  const CircuitPlacement& g = c.mGarages[kRailGarage];
  const CircuitSample* nearest = &c.mPitLane.front();
  float best = 1e30f;
  for (const CircuitSample& s : c.mPitLane) {
    const float dx = s.mX - g.mPosition[0], dz = s.mZ - g.mPosition[2];
    if (dx * dx + dz * dz < best) {
      best = dx * dx + dz * dz;
      nearest = &s;
    }
  }
  *fx = nearest->DirX();
  *fz = nearest->DirZ();
}

// The pit cameras, in the order the pit-stop script's camera switch counts them: the garage
// camera, the rail and racing-line cameras along the pit lane, the camera on the car and a fixed
// one over the middle garage's box.
void AddSamplePitCameras(const CircuitGeometry& c, TvcContent* t) {
  if (c.mPitLane.empty() || static_cast<int>(c.mGarages.size()) <= kRailGarage) return;
  auto pit = [](const char* name, u32 flags, float fov) {
    TVCameraRecord r = BaseCamera(name);
    r.mFlags = flags;
    r.mStartFov = fov;
    return r;
  };
  // Side means towards the driver's right, as the game's frames count x.
  const float side = c.mPitsOnLeft ? -1.0f : 1.0f;
  {
    // In the garage's frame (x right, y up, z out towards the pit lane): out in front of the
    // garage and to one side, above the box.
    TVCameraRecord r = pit("pitgarage", kTvcPitFixedRelative, 45.0f);
    FilePoint(4.0f, 2.5f, 7.0f, r.mPosition);
    t->cameras.push_back(r);
  }
  {
    // Level with the car on the pit wall side of the lane, 3 m up. The offset goes through the
    // lane's frame as stored: it holds the file-axes offset's parts along the frame's rows.
    TVCameraRecord r = pit("pitrail", kTvcPitRail, 50.0f);
    float fx, fz;
    RailDirection(c, &fx, &fz);
    const float right[3] = {fz, 0.0f, -fx}, forward[3] = {fx, 0.0f, fz};
    const float lateral = -5.0f * side;                                         // game axes, towards the pit wall
    const float offset[3] = {right[0] * lateral, 3.0f, -(right[2] * lateral)};  // file axes
    r.mPosition[0] = offset[0] * right[0] + offset[2] * right[2];
    r.mPosition[1] = offset[1];
    r.mPosition[2] = offset[0] * forward[0] + offset[2] * forward[2];
    r.mPosition[3] = 1.0f;
    t->cameras.push_back(r);
  }
  {
    // On the pit lane's centre line 15 m ahead of the car, 1.5 m up, looking back at it.
    TVCameraRecord r = pit("pitraceline", kTvcPitRaceline, 40.0f);
    r.mPosition[0] = 15.0f;
    r.mPosition[1] = 1.5f;
    r.mPosition[3] = 1.0f;
    t->cameras.push_back(r);
  }
  {
    // Riding with the car: ahead of it and to one side, low (car frame x right, y up, z forward).
    TVCameraRecord r = pit("pitcar", kTvcPitCar, 55.0f);
    FilePoint(-2.0f * side, 1.2f, 4.0f, r.mPosition);
    t->cameras.push_back(r);
  }
  {
    // High over the pit wall opposite the middle garage.
    TVCameraRecord r = pit("pitfixed", kTvcPitFixed, 35.0f);
    const CircuitPlacement& g = c.mGarages[kRailGarage];
    float fx, fz;
    RailDirection(c, &fx, &fz);
    const float toWall = -(kPitLaneHalfWidth + 12.0f) * side;
    FilePoint(g.mPosition[0] + fz * toWall, 7.0f, g.mPosition[2] - fx * toWall, r.mPosition);
    t->cameras.push_back(r);
  }
}

}  // namespace

Bytes WriteTvc(const TvcContent& content) {
  TvcFileHeader h{};
  h.mCameraCount = static_cast<u32>(content.cameras.size());
  h.mPathCount = static_cast<u32>(content.paths.size());
  h.mMagic = kTvcMagic;
  h.mVersion = kTvcVersion;
  Bytes out;
  PutRecord(out, h);
  PutRecords(out, content.cameras.data(), content.cameras.size());
  PutRecords(out, content.paths.data(), content.paths.size());
  return out;
}

TvcContent SampleTrackCameras(const CircuitGeometry& c) {
  TvcContent t;
  // The default camera: high beside the grid, looking down the straight.
  {
    TVCameraRecord r = BaseCamera("gridcam");
    float x, z;
    c.ToWorld(Wrap(c, -60.0f), -(kCircuitTrackHalfWidth + 10.0f), &x, &z);
    FilePoint(x, 10.0f, z, r.mPosition);
    r.mFlags |= kTvcDefaultCamera;
    t.cameras.push_back(r);
  }
  int corners = 0, straights = 0;
  for (const Run& run : Runs(c)) {
    if (run.corner) {
      // A zone's two planes also hold far parts of a winding lap: try shorter margins and then
      // more cameras on the corner until every zone holds one stretch of the lap.
      const float turn = std::fabs(c.At(run.start + (run.end - run.start) * 0.5f).mCurvature) * (run.end - run.start);
      const int least = std::max(1, static_cast<int>(std::ceil(turn / kMaxCornerTurn)));
      std::vector<TVCameraRecord> made;
      for (int parts = least; parts <= least + 3 && made.empty(); ++parts) {
        for (float margin : {kCornerMargin, 25.0f, 10.0f, 0.0f}) {
          std::vector<TVCameraRecord> tried;
          const float step = (run.end - run.start) / static_cast<float>(parts);
          for (int p = 0; p < parts; ++p) {
            const float s = run.start + step * static_cast<float>(p);
            TVCameraRecord r = CornerCamera(c, s, s + step, margin, "corner" + std::to_string(corners + p));
            if (ZoneStretches(c, r.mZoneA) != 1) break;
            tried.push_back(r);
          }
          if (static_cast<int>(tried.size()) == parts) {
            made = tried;
            break;
          }
        }
      }
      corners += static_cast<int>(made.size());
      t.cameras.insert(t.cameras.end(), made.begin(), made.end());
    } else if (run.end - run.start >= kMinStraight) {
      const std::string name = "straight" + std::to_string(straights++);
      TVCameraRecord r = BaseCamera(name);
      r.mFlags |= kTvcTravelling;
      SetName(r.mPathName, sizeof r.mPathName, name);
      TvcPathRecord path{};
      SetName(path.mName, sizeof path.mName, name);
      path.mSegmentCount = 1;
      path.mKeyCount = 2;
      const float from = run.start + kStraightTrim, to = run.end - kStraightTrim;
      for (int i = 0; i < 4; ++i) {
        const float d = Wrap(c, from + (to - from) * static_cast<float>(i) / 3.0f);
        const CircuitSample s = c.At(d);
        float x, z;
        c.ToWorld(d, -(kCircuitTrackHalfWidth + kCircuitKerbWidth + s.mRunOffLeft + kTravelBeyond), &x, &z);
        FilePoint(x, kTravelHeight, z, path.mSegments[0][i]);
      }
      std::memcpy(path.mKeyPoints[0], path.mSegments[0][0], 16);
      std::memcpy(path.mKeyPoints[1], path.mSegments[0][3], 16);
      path.mKeyParameter[0] = 0.0f;
      path.mKeyParameter[1] = 1.0f;
      path.mKeyFov[0] = path.mKeyFov[1] = 25.0f;
      std::memcpy(r.mPosition, path.mKeyPoints[0], 16);
      r.mStartFov = 25.0f;
      t.cameras.push_back(r);
      t.paths.push_back(path);
    }
  }
  return t;
}

TvcContent SamplePresentationCameras(const CircuitGeometry& c) {
  TvcContent t;
  for (int i = 0; i < 2; ++i) {
    TVCameraRecord r = BaseCamera(i == 0 ? "presgrid" : "presfinish");
    float x, z;
    c.ToWorld(Wrap(c, i == 0 ? -40.0f : 30.0f), -(kCircuitTrackHalfWidth + 12.0f), &x, &z);
    FilePoint(x, 8.0f, z, r.mPosition);
    r.mFlags = 0;
    t.cameras.push_back(r);
  }
  AddSamplePitCameras(c, &t);
  return t;
}

void AddTelevisionCamerasToPack(PackImageBuilder& pack, bool pitsOnLeft, const std::string& shortName) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  pack.AddFile("Cameras/" + shortName + ".tvc", WriteTvc(SampleTrackCameras(c)));
  pack.AddFile("Cameras/prescams.tvc", WriteTvc(SamplePresentationCameras(c)));
}

}  // namespace mkdisc
