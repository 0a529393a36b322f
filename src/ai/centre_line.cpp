/*
 * Turns world positions into distance along a line, sideways offset and heading, and turns these
 * back into world positions. Attach checks a file image and points the line into it, and Prepare
 * then builds the tables the queries rely on, rewriting the limit and edge arrays inside that
 * image. Going from distance to position, a coarse lookup finds the section, the chord table gives
 * the curve parameter and the Bezier gives the point. The other way, Project searches the sections
 * from scratch, while ProjectIncremental carries on from the section stored in the entry. Unload
 * returns the chord table to the heap and empties the line.
 */
#include "ai/centre_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/heap.h"

namespace {

constexpr float kPi = 3.14159265f;

Vec4 Horizontal(const Vec4& v) { return {v.x, 0.0f, v.z, 0.0f}; }

// The four weights sum to 1, so t = 0 gives P0 and t = 1 gives P3. The fourth component of the
// control points is ignored and the result's is 0.
Vec4 Bezier(const float p[4][4], float t) {
  const float u = 1.0f - t;
  const float b0 = u * u * u;
  const float b1 = 3.0f * t * u * u;
  const float b2 = 3.0f * t * t * u;
  const float b3 = t * t * t;
  return {b0 * p[0][0] + b1 * p[1][0] + b2 * p[2][0] + b3 * p[3][0],
          b0 * p[0][1] + b1 * p[1][1] + b2 * p[2][1] + b3 * p[3][1],
          b0 * p[0][2] + b1 * p[1][2] + b2 * p[2][2] + b3 * p[3][2], 0.0f};
}

// Derivative of the curve by t, not normalised: its length depends on the spacing of the control
// points, so callers that need a unit vector normalise it themselves.
Vec4 BezierTangent(const float p[4][4], float t) {
  const float u = 1.0f - t;
  const float a = 3.0f * u * u;
  const float b = 6.0f * t * u;
  const float c = 3.0f * t * t;
  Vec4 r;
  r.x = a * (p[1][0] - p[0][0]) + b * (p[2][0] - p[1][0]) + c * (p[3][0] - p[2][0]);
  r.y = a * (p[1][1] - p[0][1]) + b * (p[2][1] - p[1][1]) + c * (p[3][1] - p[2][1]);
  r.z = a * (p[1][2] - p[0][2]) + b * (p[2][2] - p[1][2]) + c * (p[3][2] - p[2][2]);
  return r;
}

float HorizontalDistSq(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Whether a section's curve could come within `lateral` of the position across the ground. The
// search's points lie in the hull of the control points (its weights are all positive), so none is
// nearer than their x-z box; the slack is far wider than the rounding of the search's distances, so
// a section ruled out here could not have given a lateral below `lateral`.
bool MayComeWithin(const float p[4][4], const Vec4& position, float lateral) {
  double minX = p[0][0], maxX = p[0][0], minZ = p[0][2], maxZ = p[0][2];
  double far = std::max({std::fabs(double{position.x}), std::fabs(double{position.z})});
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, double{p[i][0]});
    maxX = std::max(maxX, double{p[i][0]});
    minZ = std::min(minZ, double{p[i][2]});
    maxZ = std::max(maxZ, double{p[i][2]});
    far = std::max({far, std::fabs(double{p[i][0]}), std::fabs(double{p[i][2]})});
  }
  const double dx = std::max({minX - position.x, 0.0, position.x - maxX});
  const double dz = std::max({minZ - position.z, 0.0, position.z - maxZ});
  // With a lateral of 5 m and coordinates up to 2000 m the slack is 0.001 + 0.005 + 0.02 = 0.026
  // m. It grows with the coordinates because float rounding does.
  const double slack = 1e-3 + 1e-3 * std::fabs(double{lateral}) + 1e-5 * far;
  // Written as a negated comparison so that a NaN keeps the section in the search instead of
  // ruling it out.
  return !(std::sqrt(dx * dx + dz * dz) > std::fabs(double{lateral}) + slack);
}

// The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round and appear to
// fit. The multiple of 4 matters because the data is later read in place as floats and sections.
bool RangeFits(uint32_t offset, uint64_t bytes, uint32_t size) {
  return (offset & 3u) == 0 && static_cast<uint64_t>(offset) + bytes <= size;
}

}  // namespace

// Resets every member but the loop flag, which belongs to the line's role and not to its data. It
// drops the arc table pointer without freeing it, so a prepared line must go through Unload.
void cAI_CentreLine::Clear() {
  const int32_t loop = mLoop;
  *this = cAI_CentreLine{};
  mLoop = loop;
}

// The data members are set only after every check has passed, so a rejected image changes nothing
// but the loop flag. The image must stay writable and in memory afterwards, since the line points
// into it and Prepare edits it.
bool cAI_CentreLine::Attach(uint8_t* image, uint32_t size, int index) {
  mLoop = index == 0 ? 1 : 0;
  const uint32_t headerAt = static_cast<uint32_t>(index) * sizeof(cAI_CentreLineFileHeader);
  if (!image || index < 0 || index > 1 || headerAt + sizeof(cAI_CentreLineFileHeader) > size) return false;
  cAI_CentreLineFileHeader h;
  std::memcpy(&h, image + headerAt, sizeof h);
  if (h.mSectionCount == 0) return true;  // an empty line: every projection stays invalid
  // The plane and next-section tables have a fixed size of kCentreLineMaxSections, and Prepare
  // indexes them by section without a further check.
  if (h.mSectionCount > kCentreLineMaxSections) return false;
  // The 16000 m ceiling keeps every distance on the line within the 1024 x 16 = 16384 m that the
  // lookup table spans.
  if (!std::isfinite(h.mLength) || h.mLength <= 0.0f || h.mLength > 16000.0f) return false;
  if (!RangeFits(h.mSectionOffset, uint64_t{h.mSectionCount} * sizeof(cAI_CentreLineSection), size)) return false;
  if (h.mSampleCount == 0 || h.mSampleCount > 20000) return false;
  for (uint32_t off : h.mArrayOffset)
    if (!RangeFits(off, uint64_t{h.mSampleCount} * 4u, size)) return false;
  auto* sections = reinterpret_cast<cAI_CentreLineSection*>(image + h.mSectionOffset);
  for (uint32_t s = 0; s < h.mSectionCount; ++s) {
    const cAI_CentreLineSection& sec = sections[s];
    // Sections with non-finite values are refused here because the projections compare and add
    // these numbers without testing them again.
    if (!std::isfinite(sec.mLength) || !std::isfinite(sec.mStart) || sec.mLength < 0.0f) return false;
    for (const auto& p : sec.mPoints)
      for (float c : p)
        if (!std::isfinite(c)) return false;
  }
  mpSections = sections;
  mSectionCount = h.mSectionCount;
  mReachBoxMade = false;
  mLength = h.mLength;
  mSampleCount = h.mSampleCount;
  auto array = [&](int i) { return reinterpret_cast<float*>(image + h.mArrayOffset[i]); };
  mpArray0 = array(0);
  mpArray1 = array(1);
  mpLowerLimit = array(2);
  mpUpperLimit = array(3);
  mpLowerEdge = array(4);
  mpUpperEdge = array(5);
  return true;
}

float cAI_CentreLine::PerMetre(const float* table, float distance) const {
  if (!table || mSampleCount == 0) return 0.0f;
  int i = static_cast<int>(distance);
  if (i < 0) i = 0;
  if (i > static_cast<int>(mSampleCount) - 1) i = static_cast<int>(mSampleCount) - 1;
  return table[i];
}

// Expects a distance already wrapped or clamped. The mask keeps the slot within 0..1023: distance
// 100 gives 96 / 16 = slot 6. The slot names the section at its own start, so the right section is
// that one or a later one.
int cAI_CentreLine::LookupIndex(float distance) const {
  if (mSectionCount == 0) return 0;
  const int slot = (static_cast<int>(distance) & 0x3FF0) / 16;
  int s = mLookup[slot];
  if (s < 0 || s >= static_cast<int>(mSectionCount)) s = 0;
  // The table is 16 m coarse; step on to the section that holds the distance.
  for (uint32_t guard = 0; guard < mSectionCount && distance > mpSections[s].mEnd; ++guard) {
    const int next = mNext[s];
    // The last section of an open line is its own successor, which ends the walk there.
    if (next == s) break;
    s = next;
  }
  return s;
}

// On the loop the result lies in 0 up to but not including the length; on an open line both ends
// are allowed. With a length of 5000, -30 becomes 4970 on the loop and 0 on an open line.
float cAI_CentreLine::WrapDistance(float d) const {
  if (mLength <= 0.0f) return 0.0f;
  if (mLoop) {
    if (d < 0.0f) d += mLength;
    if (d >= mLength) d -= mLength;
    // One addition or subtraction covers a single lap; this handles anything further off. With a
    // length of 5000, 12000 first becomes 7000 and then 2000.
    if (d < 0.0f || d >= mLength) d = std::fmod(std::fmod(d, mLength) + mLength, mLength);
  } else {
    if (d < 0.0f) d = 0.0f;
    if (d > mLength) d = mLength;
  }
  return d;
}

int cAI_CentreLine::LookupSection(float distance) const { return LookupIndex(WrapDistance(distance)); }

// The flag is raised only once every section has gone in. An early return on a non-finite value
// leaves it down, and Project then tries the sections one by one.
void cAI_CentreLine::MakeReachBox() {
  mReachBoxMade = false;
  float box[4] = {1e30f, -1e30f, 1e30f, -1e30f};
  for (uint32_t s = 0; s < mSectionCount; ++s) {
    const cAI_CentreLineSection& sec = mpSections[s];
    // The reach test compares a squared distance with 4 x length^2; a tenth of a per cent and a
    // metre more than its root leave no doubt after rounding.
    const float r = 2.0f * std::fabs(sec.mLength) * 1.001f + 1.0f;
    if (!std::isfinite(r)) return;
    for (int end : {0, 3}) {
      const float x = sec.mPoints[end][0], z = sec.mPoints[end][2];
      if (!std::isfinite(x) || !std::isfinite(z)) return;
      box[0] = std::min(box[0], x - r);
      box[1] = std::max(box[1], x + r);
      box[2] = std::min(box[2], z - r);
      box[3] = std::max(box[3], z + r);
    }
  }
  std::copy(box, box + 4, mReachBox);
  mReachBoxMade = true;
}

// The order matters: the lookup table needs the section ends and successors, and the smoothing
// needs the mirrored edges. Because the mirroring is done in the image itself, a second run on the
// same image would flip the tables back.
void cAI_CentreLine::Prepare(CHeap& heap) {
  mReachBoxMade = false;
  if (mSectionCount == 0) return;
  const int n = static_cast<int>(mSectionCount);
  for (int s = 0; s < n; ++s) {
    cAI_CentreLineSection& sec = mpSections[s];
    sec.mEnd = sec.mStart + sec.mLength;
    // The plane stands upright through P3, facing along the curve's end direction. A position
    // whose dot product with the normal exceeds the constant in [3] has passed the section's end.
    const float nx = sec.mPoints[3][0] - sec.mPoints[2][0];
    const float nz = sec.mPoints[3][2] - sec.mPoints[2][2];
    mPlanes[s][0] = nx;
    mPlanes[s][1] = 0.0f;
    mPlanes[s][2] = nz;
    mPlanes[s][3] = nx * sec.mPoints[3][0] + nz * sec.mPoints[3][2];
    if (sec.mKind > 3) sec.mKind = 0;
  }
  for (int s = 0; s < kCentreLineMaxSections; ++s) mNext[s] = s < n ? s + 1 : 0;
  mNext[n - 1] = mLoop ? 0 : n - 1;
  MakeReachBox();

  // Lookup: the forward walk over the line, then what lies past either end.
  int k = 0;
  // The section index carries over from slot to slot, since distances only grow. The walk stops at
  // the line's length, or earlier if the sections run out, and k is then the first slot still to
  // fill.
  for (int s = 0; k < kCentreLineLookupSize; ++k) {
    float d = kCentreLineLookupStep * static_cast<float>(k);
    if (d >= mLength) break;
    while (s < n && d >= mpSections[s].mEnd) ++s;
    if (s >= n) break;
    mLookup[k] = s;
  }
  // The spare slots are split in half: the lower ones stand for distances past the end, the upper
  // ones for distances before the start. A 5000 m line fills slots 0 to 312, so k = 313 and m =
  // 313 + 711 / 2 = 668; slot 1023 stands for -16 m.
  const int m = k + (kCentreLineLookupSize - k) / 2;
  for (int i = k; i < kCentreLineLookupSize; ++i) {
    if (mLoop) {
      const float d = i < m ? kCentreLineLookupStep * static_cast<float>(i)
                            : kCentreLineLookupStep * static_cast<float>(i - kCentreLineLookupSize);
      mLookup[i] = 0;  // filled before it is read: LookupIndex only reads slots below k here
      mLookup[i] = LookupIndex(WrapDistance(d));
    } else {
      mLookup[i] = i < m ? n - 1 : 0;
    }
  }

  // The file holds the lateral axis mirrored.
  for (uint32_t i = 0; i < mSampleCount; ++i) {
    // All four values are read before any is written, because each new lower value comes from the
    // old upper one and the reverse. Edges of -6 and 8 become -8 and 6. Limits of -5 and 7 become
    // -6 and 4, one metre further in than a plain mirror image.
    const float lowerLimit = mpLowerLimit[i];
    const float upperLimit = mpUpperLimit[i];
    const float lowerEdge = mpLowerEdge[i];
    const float upperEdge = mpUpperEdge[i];
    mpLowerLimit[i] = 1.0f - upperLimit;
    mpUpperLimit[i] = -lowerLimit - 1.0f;
    mpLowerEdge[i] = -upperEdge;
    mpUpperEdge[i] = -lowerEdge;
  }

  // 40 bytes are ten floats per section: the straight-line lengths between curve points at steps
  // of 0.1 in t. They let t and metres be converted both ways although the curve does not run at
  // constant speed.
  mpArcs = static_cast<float*>(heap.Alloc(static_cast<uint32_t>(n) * 40u));
  for (int s = 0; s < n; ++s) {
    for (int j = 0; j < 10; ++j) {
      const Vec4 a = Bezier(mpSections[s].mPoints, 0.1f * static_cast<float>(j));
      const Vec4 b = Bezier(mpSections[s].mPoints, 0.1f * static_cast<float>(j + 1));
      mpArcs[s * 10 + j] = Length(b - a);
    }
  }
  SmoothEdges();
}

// Works in three stages: remove lone spikes, limit widening while walking forwards, then do the
// same walking backwards. Tables with fewer than three samples are left alone, as no sample there
// has two neighbours.
void cAI_CentreLine::SmoothEdges() {
  const int n = static_cast<int>(mSampleCount);
  if (n < 3) return;
  // Spikes: a value more than 4 m beyond both neighbours takes their average (with its partner).
  auto despike = [n](float* edge, float* limit) {
    for (int i = 1; i <= n - 2; ++i) {
      auto spike = [&](const float* v) {
        return (v[i] < v[i - 1] - 4.0f && v[i] < v[i + 1] - 4.0f) || (v[i] > v[i - 1] + 4.0f && v[i] > v[i + 1] + 4.0f);
      };
      // A spike in either table repairs both, so edge and limit stay paired. Edges of -6, -12, -7
      // turn the middle value into -6.5. The repaired value then serves as the left neighbour of
      // the next sample.
      if (spike(edge) || spike(limit)) {
        edge[i] = (edge[i - 1] + edge[i + 1]) * 0.5f;
        limit[i] = (limit[i - 1] + limit[i + 1]) * 0.5f;
      }
    }
  };
  despike(mpLowerEdge, mpLowerLimit);
  despike(mpUpperEdge, mpUpperLimit);

  float* ll = mpLowerLimit;
  float* ul = mpUpperLimit;
  float* le = mpLowerEdge;
  float* ue = mpUpperEdge;
  for (int i = 1; i <= n - 1; ++i) {
    // Limits may widen by at most 0.3 m per metre in this direction, while narrowing passes
    // unchanged. Only the wider sample is pulled in, never the narrow one pushed out.
    if (ll[i] < ll[i - 1] - 0.3f) ll[i] = ll[i - 1] - 0.3f;
    if (ul[i] > ul[i - 1] + 0.3f) ul[i] = ul[i - 1] + 0.3f;
    if (mLoop) {
      // On the closed track an edge nearer than 3 m to the line is replaced over a 40-sample
      // stretch. Each sample copies the one before, so a hit at 100 gives samples 80 to 119 the
      // value of sample 79. The open line keeps its narrow edges.
      const int from = i - 20 > 1 ? i - 20 : 1;
      if (le[i] > -3.0f)
        for (int j = from; j <= i + 19 && j < n; ++j) {
          le[j] = le[j - 1];
          ll[j] = ll[j - 1];
        }
      if (ue[i] < 3.0f)
        for (int j = from; j <= i + 19 && j < n; ++j) {
          ue[j] = ue[j - 1];
          ul[j] = ul[j - 1];
        }
    }
    if (le[i] < le[i - 1] - 1.0f) le[i] = le[i - 1] - 1.0f;
    if (ue[i] > ue[i - 1] + 1.0f) ue[i] = ue[i - 1] + 1.0f;
  }
  // The same rates seen from the other side make the limits start narrowing ahead of a tight spot.
  for (int i = n - 2; i >= 1; --i) {
    if (ll[i] < ll[i + 1] - 0.3f) ll[i] = ll[i + 1] - 0.3f;
    if (ul[i] > ul[i + 1] + 0.3f) ul[i] = ul[i + 1] + 0.3f;
    if (le[i] < le[i + 1] - 1.0f) le[i] = le[i + 1] - 1.0f;
    if (ue[i] > ue[i + 1] + 1.0f) ue[i] = ue[i + 1] + 1.0f;
    // Keeps the driving limit at least 1 m inside the edge. It follows the edge's own correction
    // so that it uses the final edge, and the next step of the walk carries the tightened limit to
    // earlier samples.
    if (ll[i] < le[i] + 1.0f) ll[i] = le[i] + 1.0f;
    if (ul[i] > ue[i] - 1.0f) ul[i] = ue[i] - 1.0f;
  }
}

void cAI_CentreLine::Unload(CHeap& heap) {
  if (mpArcs) heap.Free(mpArcs);
  Clear();
}

// Walks the chords until the remaining distance falls inside one. With 5 m chords, 12 m into the
// section leaves 2 m in the third, so t = 0.2 + 0.1 x 2 / 5 = 0.24. Distances before the section
// give 0 and distances beyond it give 1.
float cAI_CentreLine::CurveParameterAt(int section, float distance) const {
  if (mSectionCount == 0 || !mpArcs) return 0.0f;
  float r = distance - mpSections[section].mStart;
  if (r < 0.0f) return 0.0f;
  const float* chord = mpArcs + section * 10;
  int j = 0;
  while (j < 9 && r >= chord[j]) {
    r -= chord[j];
    ++j;
  }
  float t = 0.1f * static_cast<float>(j);
  // A chord of zero length adds nothing, which also avoids dividing by zero.
  if (chord[j] > 0.0f) t += 0.1f * r / chord[j];
  return t < 1.0f ? t : 1.0f;
}

Vec4 cAI_CentreLine::GetCurvePoint(int section, float t) const { return Bezier(mpSections[section].mPoints, t); }
Vec4 cAI_CentreLine::GetCurveTangent(int section, float t) const {
  return BezierTangent(mpSections[section].mPoints, t);
}

Vec4 cAI_CentreLine::GetPosition(float distance, float lateral) const {
  if (mSectionCount == 0) return {};
  const float d = WrapDistance(distance);
  const int s = LookupIndex(d);
  const float t = CurveParameterAt(s, d);
  const Vec4 point = GetCurvePoint(s, t);
  // The side vector is level whatever the gradient, so the height comes from the curve alone.
  // Where the line runs towards +z, a positive lateral moves the point towards +x.
  const Vec4 side = Normalised(Cross(GetCurveTangent(s, t), Vec4{0.0f, -1.0f, 0.0f, 0.0f}));
  return point + side * lateral;
}

Vec4 cAI_CentreLine::GetDirection(float distance) const {
  if (mSectionCount == 0) return {0.0f, 0.0f, 1.0f, 0.0f};
  const float d = WrapDistance(distance);
  const int s = LookupIndex(d);
  Vec4 dir = Normalised(GetCurveTangent(s, CurveParameterAt(s, d)));
  // Height is dropped after normalising, so on a gradient the result is slightly shorter than 1.
  dir.y = 0.0f;
  return dir;
}

// Finds t by halving steps from the middle: 0.5, then 0.25 either way, then 0.125, ten times in
// all. The steps add up to just under 0.5, so t stays strictly between 0 and 1. All distances are
// measured on the ground plane, so height plays no part.
void cAI_CentreLine::ProjectOnSection(int section, const Vec4& position, const Vec4* direction,
                                      cAI_TrackPosEntry& entry) const {
  const cAI_CentreLineSection& sec = mpSections[section];
  float t = 0.5f;
  float step = 0.5f;
  float best = HorizontalDistSq(position, Bezier(sec.mPoints, t));
  for (int i = 0; i < 10; ++i) {
    step *= 0.5f;
    const float up = HorizontalDistSq(position, Bezier(sec.mPoints, t + step));
    const float down = HorizontalDistSq(position, Bezier(sec.mPoints, t - step));
    if (up < best && up <= down) {
      t += step;
      best = up;
    } else if (down < best) {
      t -= step;
      best = down;
    }
  }
  const Vec4 point = Bezier(sec.mPoints, t);
  const Vec4 tangent = Horizontal(BezierTangent(sec.mPoints, t));
  const Vec4 offset = Horizontal(position - point);
  // The sign tells which side of the line the position is on, matching the side vector in
  // GetPosition.
  const float side = Cross(tangent, offset).y;
  float lateral = std::sqrt(best);
  if (side < 0.0f) lateral = -lateral;
  float heading = 0.0f;
  if (direction) {
    const Vec4 dir = Horizontal(*direction);
    heading = std::atan2(Cross(tangent, dir).y, Dot(tangent, dir));
    if (heading > kPi) heading -= 2.0f * kPi;
    if (heading < -kPi) heading += 2.0f * kPi;
  }
  float distance = sec.mStart;
  // Reverse of CurveParameterAt: whole chords first, then a share of the current one. With 5 m
  // chords, t = 0.24 gives 5 + 5 + 0.4 x 5 = 12 m past the section's start. Without an arc table
  // the section's length is simply scaled by t.
  const int j = static_cast<int>(t * 10.0f);
  if (j >= 10 || !mpArcs) {
    distance += sec.mLength * t;
  } else {
    const float* chord = mpArcs + section * 10;
    for (int i = 0; i < j; ++i) distance += chord[i];
    distance += chord[j] * (t * 10.0f - static_cast<float>(j));
  }
  entry.mDistance = distance;
  entry.mLateral = lateral;
  entry.mHeading = heading;
  entry.mSection = section;
  entry.mT = t;
}

// When no section qualifies, a looped line keeps a previously valid entry untouched, so the last
// known place on the track survives; the open line's entry becomes invalid. With anyDistance set,
// finding nothing makes the entry invalid on either line.
void cAI_CentreLine::Project(const Vec4& position, const Vec4* direction, cAI_TrackPosEntry& entry, bool anyDistance,
                             int hint) const {
  const bool wasValid = entry.mValid != 0;
  if (!anyDistance && mReachBoxMade &&
      (position.x < mReachBox[0] || position.x > mReachBox[1] || position.z < mReachBox[2] ||
       position.z > mReachBox[3])) {
    if (!(mLoop && wasValid)) entry.mValid = 0;  // as when no section is near
    return;
  }
  bool won = false;
  bool insideFound = false;
  float bestOutside = 10000.0f;
  cAI_TrackPosEntry best;
  best.mLateral = 100000.0f;
  for (uint32_t s = 0; s < mSectionCount; ++s) {
    const float* plane = mPlanes[s];
    // Sections whose end the position has already passed are skipped.
    if (plane[0] * position.x + plane[2] * position.z > plane[3]) continue;
    const cAI_CentreLineSection& sec = mpSections[s];
    if (!anyDistance) {
      // Squared reach of twice the section's length around either end: a 50 m section takes
      // positions within 100 m of P0 or P3. A section of zero length is reached only with
      // anyDistance.
      const float reach = 4.0f * sec.mLength * sec.mLength;
      const Vec4 p0{sec.mPoints[0][0], sec.mPoints[0][1], sec.mPoints[0][2], 0.0f};
      const Vec4 p3{sec.mPoints[3][0], sec.mPoints[3][1], sec.mPoints[3][2], 0.0f};
      if (!(LengthSq(position - p0) < reach) && !(LengthSq(position - p3) < reach)) continue;
    }
    // Once a section inside the edges is found only a nearer one can win, so a section that
    // cannot come as near is not projected at all.
    if (hint == 0 && insideFound && !MayComeWithin(sec.mPoints, position, best.mLateral)) continue;
    cAI_TrackPosEntry c;
    ProjectOnSection(static_cast<int>(s), position, direction, c);
    bool wins = false;
    if (hint < 0) {
      wins = !won || sec.mStart < mpSections[best.mSection].mStart;
    } else if (hint > 0) {
      wins = !won || sec.mStart > mpSections[best.mSection].mStart;
    } else {
      const float lower = LowerEdge(c.mDistance);
      const float upper = UpperEdge(c.mDistance);
      // The first section with the position between its edges beats any found outside, and after
      // that the smallest offset wins. Until one is found, the section whose edge is overstepped
      // least leads.
      if (c.mLateral >= lower && c.mLateral <= upper) {
        wins = !insideFound || std::fabs(c.mLateral) < std::fabs(best.mLateral);
        insideFound = true;
      } else if (!insideFound) {
        const float outside = c.mLateral < lower ? lower - c.mLateral : c.mLateral - upper;
        if (outside < bestOutside) {
          bestOutside = outside;
          wins = true;
        }
      }
    }
    if (wins) {
      best = c;
      won = true;
    }
  }
  if (!won) {
    if (!(mLoop && wasValid && !anyDistance)) entry.mValid = 0;
    return;
  }
  entry = best;
  entry.mValid = 1;
  if (std::fabs(entry.mLateral) >= 10000.0f) {
    entry.mLateral = 0.0f;
    entry.mValid = 0;
  }
  // The open line applies only near its own lane. With edges at -4 and 4, an offset of 4.8 is
  // still valid and 5.2 is not.
  if (!mLoop &&
      (entry.mLateral < LowerEdge(entry.mDistance) - 1.0f || entry.mLateral > UpperEdge(entry.mDistance) + 1.0f))
    entry.mValid = 0;
  // The distance is summed from chords, not taken from the stated length, so it can come out
  // beyond the line's end.
  if (entry.mDistance < 0.0f || entry.mDistance > mLength) entry.mDistance = 0.0f;
}

// Cheaper than Project, but it trusts the entry's section and only ever walks forwards. It does
// not test the edges, so a valid entry on the open line stays valid until the position passes the
// end of the last section.
void cAI_CentreLine::ProjectIncremental(const Vec4& position, const Vec4* direction, cAI_TrackPosEntry& entry) const {
  if (mSectionCount == 0) {
    entry.mValid = 0;
    return;
  }
  if (!mLoop && !entry.mValid) {
    Project(position, direction, entry, false, 0);
    return;
  }
  entry.mValid = 1;
  int s = entry.mSection;
  if (s < 0 || s >= static_cast<int>(mSectionCount)) s = 0;
  // The count limits the walk to one lap, as a looped line has no last section to stop at.
  for (uint32_t guard = 0; guard < mSectionCount; ++guard) {
    const float* plane = mPlanes[s];
    if (plane[0] * position.x + plane[2] * position.z < plane[3]) break;
    if (!mLoop && s == static_cast<int>(mSectionCount) - 1) {
      entry.mValid = 0;
      return;
    }
    s = mNext[s];
  }
  ProjectOnSection(s, position, direction, entry);
}

// Without a position both entries keep their old contents; without a direction the heading becomes
// 0.
void cAI_TrackPos::Project(const cAI_CentreLine lines[2], int hint) {
  if (!mpPosition) return;
  for (int n = 0; n < 2; ++n) {
    lines[n].Project(*mpPosition, mpDirection, mEntry[n], false, hint);
  }
}

// Each line is decided separately, so a car on the track can be followed step by step there while
// the pit lane is searched afresh on every call until it yields a valid entry.
void cAI_TrackPos::Update(const cAI_CentreLine lines[2]) {
  if (!mpPosition) return;
  for (int n = 0; n < 2; ++n) {
    if (mEntry[n].mValid)
      lines[n].ProjectIncremental(*mpPosition, mpDirection, mEntry[n]);
    else
      lines[n].Project(*mpPosition, mpDirection, mEntry[n], false, 0);
  }
}

// Undoes the projection: the heading turns the line's direction towards its side vector, so a
// heading of 0 runs along the line and a quarter turn points straight to the positive side. The
// entry's valid flag is not consulted, so callers must check it.
void cAI_TrackPos::ToWorld(const cAI_CentreLine lines[2], int n, Vec4& position, Vec4& direction) const {
  const cAI_TrackPosEntry& e = mEntry[n];
  position = lines[n].GetPosition(e.mDistance, e.mLateral);
  const Vec4 t = lines[n].GetDirection(e.mDistance);
  const Vec4 side{t.z, 0.0f, -t.x, 0.0f};
  direction = t * std::cos(e.mHeading) + side * std::sin(e.mHeading);
}
