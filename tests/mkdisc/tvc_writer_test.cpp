// The television camera files of the sample circuit: written, read back by the director's reader,
// and the zones checked against the circuit they film.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cameras/oop_cameras.h"
#include "cameras/tvc_file.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/tvc_writer.h"

namespace {

TEST(TvcWriter, SampleCamerasRoundTrip) {
  for (bool left : {false, true}) {
    const mkdisc::TvcContent content = mkdisc::SampleTrackCameras(mkdisc::SampleCircuit(left));
    mkdisc::Bytes image = mkdisc::WriteTvc(content);
    // A 32-byte header, then 272 bytes for each camera and 912 for each path.
    ASSERT_EQ(image.size(), 32 + 272 * content.cameras.size() + 912 * content.paths.size());
    TvcFileView view;
    // ParseTvcFile reports success by returning null, so the view may be used only after this
    // assertion.
    ASSERT_EQ(ParseTvcFile(image.data(), static_cast<u32>(image.size()), kTvcMaxTrackCameras, &view), nullptr);
    ASSERT_EQ(view.mCameraCount, content.cameras.size());
    ASSERT_EQ(view.mPathCount, content.paths.size());
    int defaults = 0, travelling = 0, fixed = 0;
    for (u32 i = 0; i < view.mCameraCount; ++i) {
      const TVCameraRecord& r = view.mCameras[i];
      EXPECT_STREQ(r.mName, content.cameras[i].mName);
      EXPECT_EQ(std::memcmp(r.mPosition, content.cameras[i].mPosition, 16), 0);
      // The default flag is tested first, so each camera is counted in exactly one of the three
      // groups.
      if (r.mFlags & kTvcDefaultCamera) {
        ++defaults;
      } else if (r.mFlags & kTvcTravelling) {
        ++travelling;
        // The index must be checked before it is used on mPaths; the name held in the camera then
        // shows that it reaches the right path.
        ASSERT_GE(r.mPathIndex, 0) << r.mName;
        EXPECT_STREQ(view.mPaths[r.mPathIndex].mName, r.mPathName);
      } else {
        ++fixed;
      }
    }
    EXPECT_EQ(defaults, 1);
    EXPECT_GE(fixed, 4);
    EXPECT_GE(travelling, 2);
    const mkdisc::Bytes pres = mkdisc::WriteTvc(mkdisc::SamplePresentationCameras(mkdisc::SampleCircuit(left)));
    mkdisc::Bytes presCopy = pres;
    EXPECT_EQ(ParseTvcFile(presCopy.data(), static_cast<u32>(presCopy.size()), kTvcMaxPresentationCameras, &view),
              nullptr);
  }
}

// Every corner camera sees one stretch of the lap (never a far part of the circuit), and the
// cameras between them leave little of the lap to the helicopter.
TEST(TvcWriter, CornerZonesHoldOneStretchOfTheLap) {
  for (bool left : {false, true}) {
    const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(left);
    const mkdisc::TvcContent content = mkdisc::SampleTrackCameras(c);
    std::vector<bool> covered(c.mCentre.size(), false);
    for (const TVCameraRecord& r : content.cameras) {
      // The default camera and the travelling ones are left out here; the stretches filmed by the
      // travelling ones are marked from their paths further down.
      if (r.mFlags & (kTvcDefaultCamera | kTvcTravelling)) continue;
      cStaticOOPCam cam;
      cam.Load(r, 0);
      int entries = 0;
      bool prev = false;
      // The loop takes one step past the end, back to point 0, to close the lap. A zone already
      // active at point 0 is not counted there, only where it is entered later: one reaching from
      // the last points over the start to point 1 gives one entry, and so does one covering points
      // 0 to 5, counted at the closing step.
      for (size_t i = 0; i <= c.mCentre.size(); ++i) {
        const mkdisc::CircuitSample& s = c.mCentre[i % c.mCentre.size()];
        // The cameras work with z negated against the circuit's, so it is flipped here and flipped
        // back for the path points below.
        const bool in = cam.IsValid(V4(s.mX, 0.5f, -s.mZ, 1.0f), 0, 0, 0) != 0;
        if (in && !prev && i > 0) ++entries;
        // The closing step has no flag of its own in covered, hence the bound.
        if (in && i < c.mCentre.size()) covered[i] = true;
        prev = in;
      }
      EXPECT_LE(entries, 1) << r.mName << (left ? " mirrored" : "");
    }
    for (size_t p = 0; p < content.paths.size(); ++p) {
      const TvcPathRecord& path = content.paths[p];
      float fromLateral = 0.0f, toLateral = 0.0f;
      const float from = c.Nearest(path.mKeyPoints[0][0], -path.mKeyPoints[0][2], &fromLateral);
      const float to = c.Nearest(path.mKeyPoints[1][0], -path.mKeyPoints[1][2], &toLateral);
      // Both ends of the path must lie off the track surface, on either side.
      EXPECT_GT(std::fabs(fromLateral), mkdisc::kCircuitTrackHalfWidth) << path.mName;
      EXPECT_GT(std::fabs(toLateral), mkdisc::kCircuitTrackHalfWidth) << path.mName;
      for (size_t i = 0; i < c.mCentre.size(); ++i) {
        const float d = c.mCentre[i].mDistance;
        // When the path runs over the start line, from is greater than to. On a lap of 1000, from
        // 950 to 40 covers distances of at least 950 or at most 40.
        if (from <= to ? (d >= from && d <= to) : (d >= from || d <= to)) covered[i] = true;
      }
    }
    size_t seen = 0;
    for (bool b : covered) seen += b ? 1 : 0;
    EXPECT_GT(static_cast<float>(seen) / static_cast<float>(covered.size()), 0.9f) << (left ? "mirrored" : "");
  }
}

}  // namespace
