// Writer of television camera files (".tvc", docs/formats/tvc.md) on the reader's own records
// (cameras/tvc_file.h).
//
// The sample circuit's set: a default camera over the grid, a static camera on the outside of
// every corner (at most a quarter turn each) whose zone covers the corner and 40 m either side,
// and a travelling camera along every straight of 80 m or more, behind the left barrier. The
// presentation set holds two static cameras over the pit straight and one pit camera of each
// pit kind at the pits. Track cameras are in lap order, so the first valid one is the one the cars
// reach first.
#pragma once

#include <string>
#include <vector>

#include "cameras/tvc_file.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct TvcContent {
  std::vector<TVCameraRecord> cameras;
  std::vector<TvcPathRecord> paths;
};

Bytes WriteTvc(const TvcContent& content);

TvcContent SampleTrackCameras(const CircuitGeometry& circuit);
TvcContent SamplePresentationCameras(const CircuitGeometry& circuit);

// "Cameras/<shortName>.tvc" and "Cameras/prescams.tvc" in a circuit pack.
void AddTelevisionCamerasToPack(PackImageBuilder& pack, bool pitsOnLeft, const std::string& shortName);

}  // namespace mkdisc
