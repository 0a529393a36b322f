// Centre lines: the two curves every AI track distance and lateral offset is measured along.
//
// Line 0 is the closed track, line 1 the open pit lane. Both come from one file image
// ("game/centre_raceline.ai"); the lines keep pointers into that image (which stays loaded while
// the world lives) and one arc table each from AIHeap. A line is a chain of cubic Bezier sections
// with per-metre tables of driving limits and track edges. A line with no sections answers every
// projection with an invalid entry. docs/formats/centre_line.md describes the file.
//
// Lateral offsets are positive towards side = tangent x (0, -1, 0); GetPosition and the projection
// use the same side, so a position rebuilt from a projection lands where it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector4.h"

class CHeap;

constexpr int kCentreLineMaxSections = 200;
constexpr int kCentreLineLookupSize = 1024;
constexpr float kCentreLineLookupStep = 16.0f;

// One section as the file holds it.
struct cAI_CentreLineSection {
  float mPoints[4][4];  // control points P0..P3 (x, y, z, w)
  float mLength;        // metres
  float mStart;         // distance of P0 along the line
  int32_t mKind;        // 1 marks a corner; above 3 becomes 0 at load
  float mEnd;           // start + length, computed at load
};
static_assert(sizeof(cAI_CentreLineSection) == 80);
static_assert(offsetof(cAI_CentreLineSection, mLength) == 64);
static_assert(offsetof(cAI_CentreLineSection, mStart) == 68);
static_assert(offsetof(cAI_CentreLineSection, mKind) == 72);
static_assert(offsetof(cAI_CentreLineSection, mEnd) == 76);

// One of the two 48-byte headers at the start of the file.
struct cAI_CentreLineFileHeader {
  uint32_t mSectionCount;
  uint32_t mSectionOffset;
  float mLength;
  uint32_t mSampleCount;
  uint32_t mArrayOffset[6];  // per-metre arrays; 2..5: lower/upper driving limit, lower/upper edge
  uint32_t mUnused[2];
};
static_assert(sizeof(cAI_CentreLineFileHeader) == 48);
static_assert(offsetof(cAI_CentreLineFileHeader, mSampleCount) == 12);
static_assert(offsetof(cAI_CentreLineFileHeader, mArrayOffset) == 16);

// Where one position lies relative to one centre line.
struct cAI_TrackPosEntry {
  float mDistance = 0.0f;  // metres along the line
  float mLateral = 0.0f;   // metres towards the line's side
  float mHeading = 0.0f;   // angle from the line's tangent to the given direction, -pi..pi
  int32_t mSection = 0;
  float mT = 0.0f;  // curve parameter inside the section
  int32_t mValid = 0;
};
static_assert(sizeof(cAI_TrackPosEntry) == 24);

class cAI_CentreLine {
 public:
  // Points the line at header `index` (0 track, looped; 1 pit lane, open) of a file image. Every
  // offset and count is checked against the image; a malformed header leaves the line empty and
  // returns false.
  bool Attach(uint8_t* image, uint32_t size, int index);
  // Planes, next-section and lookup tables, edge conversion, arc table (from heap), edge smoothing.
  void Prepare(CHeap& heap);
  // Returns the arc table to the heap and empties the line.
  void Unload(CHeap& heap);
  void Clear();

  bool IsEmpty() const { return mSectionCount == 0; }
  // Section holding distance d (wrapped or clamped first).
  int LookupSection(float distance) const;
  float WrapDistance(float distance) const;
  float CurveParameterAt(int section, float distance) const;
  Vec4 GetCurvePoint(int section, float t) const;
  Vec4 GetCurveTangent(int section, float t) const;
  Vec4 GetPosition(float distance, float lateral) const;
  Vec4 GetDirection(float distance) const;

  // Per-metre values (index = integer distance clamped to the table); 0 with no table.
  float LowerLimit(float distance) const { return PerMetre(mpLowerLimit, distance); }
  float UpperLimit(float distance) const { return PerMetre(mpUpperLimit, distance); }
  float LowerEdge(float distance) const { return PerMetre(mpLowerEdge, distance); }
  float UpperEdge(float distance) const { return PerMetre(mpUpperEdge, distance); }

  // Projects a position onto one section: distance, lateral, heading and t into the entry.
  void ProjectOnSection(int section, const Vec4& position, const Vec4* direction, cAI_TrackPosEntry& entry) const;
  // Full projection over every section; hint -1 prefers lower, +1 higher distances, 0 the
  // position inside the edges nearest the line.
  void Project(const Vec4& position, const Vec4* direction, cAI_TrackPosEntry& entry, bool anyDistance, int hint) const;
  // Projection from the entry's section, moving on when the position has passed its end.
  void ProjectIncremental(const Vec4& position, const Vec4* direction, cAI_TrackPosEntry& entry) const;

  float* mpArcs = nullptr;  // 10 chords per section, from AIHeap
  uint32_t mSpare0 = 0;
  float* mpArray0 = nullptr;
  float* mpArray1 = nullptr;
  uint32_t mSpare1 = 0;
  float* mpLowerLimit = nullptr;
  float* mpUpperLimit = nullptr;
  float* mpLowerEdge = nullptr;
  float* mpUpperEdge = nullptr;
  int32_t mLoop = 0;
  cAI_CentreLineSection* mpSections = nullptr;
  uint32_t mSpare2 = 0;
  float mPlanes[kCentreLineMaxSections][4] = {};  // horizontal normal, constant in [3]
  uint32_t mSectionCount = 0;
  uint32_t mSpare3[2] = {};
  float mLength = 0.0f;
  uint32_t mSampleCount = 0;
  int32_t mLookup[kCentreLineLookupSize] = {};
  int32_t mNext[kCentreLineMaxSections] = {};

 private:
  // An x-z box round every section's reach (twice its length about either end, with room to
  // spare for rounding): a position outside it is near no section, so a projection that needs
  // the reach can end at once. Made by Prepare; without it every section is tried.
  float mReachBox[4] = {};  // min x, max x, min z, max z
  bool mReachBoxMade = false;
  void MakeReachBox();
  float PerMetre(const float* table, float distance) const;
  int LookupIndex(float distance) const;
  void SmoothEdges();
};

// The track position of one object against both centre lines.
class cAI_TrackPos {
 public:
  // Both lines from scratch (hint 0).
  void Project(const cAI_CentreLine lines[2], int hint = 0);
  // Incremental on a valid entry, else from scratch.
  void Update(const cAI_CentreLine lines[2]);
  // Position and direction from the entry of line n.
  void ToWorld(const cAI_CentreLine lines[2], int n, Vec4& position, Vec4& direction) const;

  const Vec4* mpPosition = nullptr;
  const Vec4* mpDirection = nullptr;
  cAI_TrackPosEntry mEntry[2];
};
