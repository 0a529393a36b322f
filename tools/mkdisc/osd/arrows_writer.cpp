/*
 * Turns the sample circuit's centre line into the text of the braking-arrow points and adds it to
 * a pack. A first pass gathers the corners in lap order; a second writes a warning and an end
 * point for each, joining two close corners of opposite sides into one chicane. Distances are
 * counted in samples, so they are metres only where samples lie one metre apart.
 */
#include "tools/mkdisc/osd/arrows_writer.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

constexpr float kCornerCurvature = 1.0f / 400.0f;  // tighter than a 400 m radius
constexpr float kWarningDistance = 120.0f;
constexpr float kChicaneGap = 60.0f;  // a corner turning the other way within this is a chicane

struct Corner {
  size_t start, end;
  float minRadius;
  bool right;
};

}  // namespace

std::string SampleArrowsText(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  const std::vector<CircuitSample>& line = c.mCentre;
  std::vector<Corner> corners;
  for (size_t i = 0; i < line.size();) {
    if (std::fabs(line[i].mCurvature) <= kCornerCurvature) {
      ++i;
      continue;
    }
    // The sample that opens a corner also passes the inner loop's test, so i moves on; a change of
    // side ends this corner and opens the next.
    Corner k{i, i, 1e9f, line[i].mCurvature > 0};
    for (; i < line.size() && std::fabs(line[i].mCurvature) > kCornerCurvature && (line[i].mCurvature > 0) == k.right;
         ++i) {
      k.minRadius = std::fmin(k.minRadius, 1.0f / std::fabs(line[i].mCurvature));
      k.end = i;
    }
    corners.push_back(k);
  }
  std::string out;
  int number = 1;
  auto point = [&](size_t index, const char* code) {
    const CircuitSample& s = line[index % line.size()];
    char row[96];
    std::snprintf(row, sizeof row, "%d\t%.2f\t%.2f\t%.2f\t%s\n", number++, static_cast<double>(s.mX),
                  static_cast<double>(s.mY), static_cast<double>(s.mZ), code);
    out += row;
  };
  for (size_t n = 0; n < corners.size(); ++n) {
    const Corner& k = corners[n];
    const bool chicane = n + 1 < corners.size() && corners[n + 1].right != k.right &&
                         static_cast<float>(corners[n + 1].start - k.end) < kChicaneGap;
    // A corner starting at sample 300 is warned at 180; one starting within the first 120 is
    // warned at sample 0, since size_t can't go negative.
    const size_t before = k.start > kWarningDistance ? k.start - static_cast<size_t>(kWarningDistance) : 0;
    // Points must follow the lap order: skip a warning that would fall before the last end.
    std::string code = k.right ? "r" : "l";
    // The chicane letter wins over the radius; otherwise 25 m gives "u", 60 m "n" and 200 m
    // nothing.
    code += chicane ? "c" : k.minRadius < 30.0f ? "u" : k.minRadius < 90.0f ? "n" : "";
    point(before, code.c_str());
    const size_t end = chicane ? corners[n + 1].end : k.end;
    point(end, "o");
    if (chicane) ++n;
  }
  return out;
}

void AddArrowsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kArrowsFile, SampleArrowsText(pitsOnLeft));
}

}  // namespace mkdisc
