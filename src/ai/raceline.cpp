/*
 * Turns a racing line into delta-coded records and looks up offset, speed and time for a distance
 * along the lap. Load sets up the records and a table of 16 m buckets; GetSample goes from
 * distance to bucket to record, then adds up steps until it reaches the distance, and the other
 * getters for a distance build on it. The records lie in the packed file's own memory or in heap
 * blocks, and mAllocated tells Unload which. Unload must come before another Load, because Load
 * begins by dropping the pointers.
 */
#include "ai/raceline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/heap.h"

namespace {

// Which centre line a line runs along: the pit line on the pit lane, every other on the track.
// Neither file says; the name does.
int CentreIndexFor(const char* baseName) { return std::strcmp(baseName, "game/pl") == 0 ? 1 : 0; }

struct StepFields {
  int distance, lateral, speed, time;
};
// Undoes MakeRacelineStep: bits 0-7 hold lateral + 128, bits 8-10 distance, bits 11-14 speed + 8
// and bit 15 time - 1. 0x4180 gives distance 1, lateral 0, speed 0 and time 1.
StepFields DecodeStep(uint16_t w) {
  return {(w >> 8) & 7, static_cast<int>(w & 0xFF) - 128, static_cast<int>((w >> 11) & 0xF) - 8,
          static_cast<int>(w >> 15) + 1};
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Needs records in rising distance, since the scan for a band starts from the entry of the band
// before. An entry is a starting point: GetSample still walks back or forward from it.
void BuildRacelineBuckets(const cAI_RacelineSample* records, int count, float centreLength, uint16_t* buckets,
                          int bucketCount) {
  if (count <= 0) {
    for (int i = 0; i < bucketCount; ++i) buckets[i] = 0;
    return;
  }
  int j = 1;
  for (int i = 0; i < bucketCount; ++i) {
    const float band = 16.0f * static_cast<float>(i);
    if (band > centreLength + 32.0f) {
      for (int k = i; k < bucketCount; ++k) buckets[k] = static_cast<uint16_t>(count - 1);
      return;
    }
    // Looks from record j + 1 on for the first one at or past the band and stores the one before
    // it. With records every 16 m, band 3 (48 m) comes in with j = 1, passes record 2 at 32 m,
    // stops at record 3 and stores 2.
    ++j;
    while (j < count && records[j].mDistance < band) ++j;
    if (j >= count) j = count - 1;
    const int entry = j - 1 < 0 ? 0 : j - 1;
    buckets[i] = static_cast<uint16_t>(entry);
    j = entry;
  }
}

bool IsValidPackedRaceline(const uint8_t* image, uint32_t size) {
  if (!image || size < kRacelinePackedHeaderSize) return false;
  if (std::memcmp(image, "AIv1.", 5) != 0) return false;
  for (int i = 5; i < 8; ++i)
    if (image[i] < '0' || image[i] > '9') return false;
  const int version = (image[5] - '0') * 100 + (image[6] - '0') * 10 + (image[7] - '0');
  if (version != 1) return false;
  uint32_t count;
  std::memcpy(&count, image + offsetof(cAI_RacelineFileHeader, mRecordCount), sizeof count);
  if (count < 2 || count > 0xFFFFu) return false;
  // Counted in 64 bits, so the sum cannot wrap. The smallest file, with 2 records, needs 12 + 64 +
  // 1000 = 1076 bytes.
  const uint64_t records = uint64_t{count} * sizeof(cAI_RacelineSample);
  const uint64_t need = kRacelinePackedHeaderSize + records + kRacelineBuckets * sizeof(uint16_t);
  if (need > size) return false;
  // The buckets index the records in place: one out of range would read past them.
  const uint8_t* buckets = image + kRacelinePackedHeaderSize + records;
  for (int i = 0; i < kRacelineBuckets; ++i) {
    uint16_t b;
    std::memcpy(&b, buckets + 2 * i, 2);
    if (b >= count) return false;
  }
  return true;
}

// Forgets the line without freeing or closing anything; Unload does that first and then calls
// this. mpLines and mResource keep their values.
void cAI_Raceline::Clear() {
  mpRecords = nullptr;
  mAllocated = 0;
  mCount = 0;
  mCentreIndex = 0;
  mMinusOne = -1.0f;
  mPresent = 0;
  mpBuckets = nullptr;
}

// Points straight into image and leaves mAllocated alone, so that after Clear it is 0 and Unload
// does not hand file memory to the heap. mCentreIndex is not set here; Load chooses it beforehand.
bool cAI_Raceline::AttachPacked(uint8_t* image, uint32_t size, const cAI_CentreLine lines[2]) {
  if (!IsValidPackedRaceline(image, size)) return false;
  // Records are 32-byte aligned structs read in place; the loader's buffers are 16-aligned.
  if (reinterpret_cast<uintptr_t>(image) % 4 != 0) return false;
  uint32_t count;
  std::memcpy(&count, image + offsetof(cAI_RacelineFileHeader, mRecordCount), sizeof count);
  mpLines = lines;
  mpRecords = reinterpret_cast<cAI_RacelineSample*>(image + kRacelinePackedHeaderSize);
  mCount = static_cast<int32_t>(count);
  mpBuckets = reinterpret_cast<uint16_t*>(image + kRacelinePackedHeaderSize + sizeof(cAI_RacelineSample) * count);
  mPresent = 1;
  return true;
}

// AIHeap is sized for the arc tables and packed lines used in place; a line built from text or
// made up takes 1000 bytes of buckets and 32 bytes a record, which need not fit. A line that does
// not fit is left absent with a message (the drivers fall back to the base line) instead of
// running the heap out, which would stop the program.
bool cAI_Raceline::Allocate(CHeap& heap, int records) {
  const uint32_t recordBytes = static_cast<uint32_t>(records) * 32u;
  const uint32_t bucketBytes = kRacelineBuckets * 2u;
  if (!heap.IsOpen() || heap.LargestFreeBlock() < heap.BlockSizeFor(recordBytes)) return NoRoom(recordBytes);
  mpRecords = static_cast<cAI_RacelineSample*>(heap.Alloc(recordBytes));
  // Asked again because the first allocation may have used up the block meant for the buckets. On
  // failure the records go back and mAllocated stays 0.
  if (heap.LargestFreeBlock() < heap.BlockSizeFor(bucketBytes)) {
    heap.Free(mpRecords);
    mpRecords = nullptr;
    return NoRoom(recordBytes + bucketBytes);
  }
  mpBuckets = static_cast<uint16_t*>(heap.Alloc(bucketBytes));
  mAllocated = 1;
  return true;
}

bool cAI_Raceline::NoRoom(uint32_t bytes) {
  DebugPrintf("AI: no room in AIHeap for a racing line of %u bytes - the line is left out\n", bytes);
  return false;
}

void cAI_Raceline::BuildBuckets() {
  const float length = mpLines ? mpLines[mCentreIndex].mLength : 0.0f;
  BuildRacelineBuckets(mpRecords, mCount, length, mpBuckets, kRacelineBuckets);
}

// Projects the text's points onto the centre line and packs those it keeps. mCentreIndex must be
// set before, and lines must not be null. If no point is kept, the line still counts as present,
// but after Clear mCount is 0 and GetSample returns false.
bool cAI_Raceline::BuildFromText(const char* text, uint32_t size, const cAI_CentreLine lines[2], CHeap& heap) {
  mpLines = lines;
  // As many records as the text can fill (eight samples each), at most 500.
  uint32_t textLines = 1;
  for (uint32_t i = 0; i < size; ++i) textLines += text[i] == '\n' ? 1u : 0u;
  const int capacity = static_cast<int>(std::min<uint32_t>(kRacelineTextRecords, textLines / 8 + 1));
  if (!Allocate(heap, capacity)) return false;
  for (int r = 0; r < capacity; ++r) {
    cAI_RacelineSample& rec = mpRecords[r];
    rec.mDistance = rec.mLateral = rec.mSpeed = rec.mTime = 0;
    for (auto& h : rec.mHeadings) h = 0;
    for (auto& s : rec.mSteps) s = kRacelineStepOneMetre;
  }
  const cAI_CentreLine& centre = lines[mCentreIndex];
  int n = 0;
  int prevDistance = -1;
  int prevLateral = 0, prevSpeed = 0, prevTime = 0;
  Vec4 prevPos{};
  bool havePrev = false;
  uint32_t at = 0;
  while (at < size && n < capacity * 8) {
    char line[256];
    uint32_t len = 0;
    while (at < size && text[at] != '\n') {
      if (len < sizeof line - 1) line[len++] = text[at];
      ++at;
    }
    ++at;
    line[len] = '\0';
    int index;
    float x, y, z, speed, time;
    if (std::sscanf(line, "%i %f %f %f %f %f", &index, &x, &y, &z, &speed, &time) != 6) continue;
    const Vec4 pos{x, y, z, 0.0f};
    // The direction comes from the previous parsed point, even one that was skipped; the first
    // point has none and gets a zero vector.
    const Vec4 dir = havePrev ? Normalised(pos - prevPos) : Vec4{};
    prevPos = pos;
    havePrev = true;
    cAI_TrackPosEntry e;
    centre.Project(pos, &dir, e, false, 0);
    const int d = static_cast<int>(e.mDistance);
    // A point more than 100 m from the last sample either way is skipped. The further projections,
    // with -1 and 1, feed only the debug output.
    if (d - prevDistance > 100 || prevDistance - d > 100) {
      DebugPrintf("i:%i, old:%i  - ", d, prevDistance);
      cAI_TrackPosEntry under;
      centre.Project(pos, &dir, under, false, -1);
      const int du = static_cast<int>(under.mDistance);
      DebugPrintf("UNDER?(i:%i, old:%i)", du, prevDistance);
      if (du - prevDistance <= 100 && prevDistance - du <= 100) {
        DebugPrintf(" UNDER\n");
      } else {
        cAI_TrackPosEntry over;
        centre.Project(pos, &dir, over, false, 1);
        DebugPrintf(" OVER(i:%i, old:%i)\n", static_cast<int>(over.mDistance), prevDistance);
      }
      continue;
    }
    // Turns distance and lateral back into a position; if that is 0.1 m or more off in x and z,
    // the point is skipped.
    const Vec4 rebuilt = centre.GetPosition(e.mDistance, e.mLateral);
    const float ex = rebuilt.x - x;
    const float ez = rebuilt.z - z;
    const float err = std::sqrt(ex * ex + ez * ez);
    if (d > prevDistance && err >= 0.1f) {
      DebugPrintf("d:%i, e:%f\n", d, static_cast<double>(err));
      continue;
    }
    // Catches points that do not advance, and also a NaN error, which the test above lets through.
    if (!(d > prevDistance && err < 0.1f)) continue;
    const int lateral = static_cast<int>(e.mLateral * 100.0f);
    const int speedI = static_cast<int>(speed);
    const int timeI = static_cast<int>(time * 24.0f + 0.5f);
    cAI_RacelineSample& rec = mpRecords[n / 8];
    const int pos8 = n % 8;
    if (n > 0) {
      // The step into this sample, against what the decoder will have reached.
      const int dd = Clamp(d - prevDistance, 0, 7);
      const int dl = Clamp(lateral - prevLateral, -128, 127);
      const int ds = Clamp(speedI - prevSpeed, -8, 7);
      const int dt = Clamp(timeI - prevTime, 1, 2);
      // The step into a record's first sample belongs to the record before it, as step 7.
      uint16_t& step = pos8 == 0 ? mpRecords[n / 8 - 1].mSteps[7] : rec.mSteps[pos8 - 1];
      step = MakeRacelineStep(dd, dl, ds, dt);
      prevDistance += dd;
      prevLateral += dl;
      prevSpeed += ds;
      prevTime += dt;
    }
    if (pos8 == 0) {
      // A record starts from the text's own values; the step into it above stays as close as it can.
      rec.mDistance = static_cast<int16_t>(d);
      rec.mLateral = static_cast<int16_t>(lateral);
      rec.mSpeed = static_cast<int16_t>(speedI);
      rec.mTime = static_cast<int16_t>(timeI);
      prevDistance = d;
      prevLateral = lateral;
      prevSpeed = speedI;
      prevTime = timeI;
      mCount = n / 8 + 1;
    }
    if (pos8 % 2 == 0) rec.mHeadings[pos8 / 2] = static_cast<int16_t>(static_cast<int>(e.mHeading * 1000.0f));
    ++n;
  }
  // The first point had no direction to take a heading from, so it borrows that of sample 2.
  mpRecords[0].mHeadings[0] = mpRecords[0].mHeadings[1];
  BuildBuckets();
  mPresent = 1;
  return true;
}

bool cAI_Raceline::BuildSynthetic(const char* baseName, const cAI_CentreLine lines[2], CHeap& heap, int roundNumber) {
  mpLines = lines;
  int records;
  int speed;
  if (std::strcmp(baseName, "game/pl") == 0) {
    records = 200;
    mCentreIndex = 1;
    speed = roundNumber == 7 ? 16 : 22;
  } else if (std::strcmp(baseName, "game/rl") == 0) {
    records = 500;
    mCentreIndex = 0;
    speed = 28;
  } else {
    return false;
  }
  // Records past the end of the centre line are never read (lookups wrap or clamp to it): only
  // those that cover the line and the 32 m past it are made, so both made-up lines fit AIHeap.
  const float length = lines ? lines[mCentreIndex].mLength : 0.0f;
  if (length > 0.0f) records = std::min(records, static_cast<int>((length + 32.0f) / 16.0f) + 2);
  if (!Allocate(heap, records)) return false;
  for (int r = 0; r < records; ++r) {
    cAI_RacelineSample& rec = mpRecords[r];
    // Eight steps of 2 m and one tick lead exactly to the next record, 16 m and 8 ticks on,
    // whatever speed was chosen.
    rec.mDistance = static_cast<int16_t>(16 * r);
    rec.mLateral = 0;
    rec.mSpeed = static_cast<int16_t>(speed);
    rec.mTime = static_cast<int16_t>(8 * r);
    for (auto& h : rec.mHeadings) h = 0;
    for (auto& s : rec.mSteps) s = kRacelineStepTwoMetres;
  }
  mCount = records;
  BuildBuckets();
  mPresent = 1;
  return true;
}

// mCentreIndex is set after Clear, which zeroes it, and before a source is tried, as building and
// lookups depend on it. A text file that opens with data settles the matter: if its records do not
// fit the heap, the made-up line is not tried.
void cAI_Raceline::Load(const char* baseName, const cAI_CentreLine lines[2], CHeap& heap, int roundNumber) {
  Clear();
  mpLines = lines;
  mCentreIndex = CentreIndexFor(baseName);
  char path[128];
  std::snprintf(path, sizeof path, "%s.dat", baseName);
  const s32 size = mResource.Open(path);
  if (size > 0 && mResource.mpData &&
      AttachPacked(static_cast<uint8_t*>(mResource.mpData), static_cast<uint32_t>(size), lines))
    return;
  if (mResource.mLoadedSize != 0) mResource.Close();
  mResource = cRESOURCE{};
  std::snprintf(path, sizeof path, "%s.txt", baseName);
  cRESOURCE text;
  const s32 textSize = text.Open(path);
  if (textSize > 0 && text.mpData) {
    BuildFromText(static_cast<const char*>(text.mpData), static_cast<uint32_t>(textSize), lines, heap);
    text.Close();
    return;
  }
  if (text.mLoadedSize != 0) text.Close();
  BuildSynthetic(baseName, lines, heap, roundNumber);
}

// Needs the heap that Load was given. The pointers and mAllocated are used first, and Clear wipes
// them last.
void cAI_Raceline::Unload(CHeap& heap) {
  if (mAllocated) {
    if (mpRecords) heap.Free(mpRecords);
    if (mpBuckets) heap.Free(mpBuckets);
  }
  if (mResource.mLoadedSize != 0) mResource.Close();
  mResource = cRESOURCE{};
  Clear();
}

// Returns a stored sample, not an interpolated one. For made-up records and x = 40.7, ix is 40,
// bucket 2 gives record 1, the forward walk moves to record 2 at 32 m, and four steps of 2 m end
// at 40 with mStep 4.
bool cAI_Raceline::GetSample(float x, cAI_RacelinePoint& point) const {
  if (!mPresent || mCount <= 0) return false;
  const float length = mpLines ? mpLines[mCentreIndex].mLength : 0.0f;
  const bool loop = mpLines ? mpLines[mCentreIndex].mLoop != 0 : false;
  // Wraps by one length, so on a 1000 m loop -5 becomes 995; x should lie within a lap either
  // side. An open line is held between 0 and half a metre before its end.
  if (x < 0.0f) x = loop ? x + length : 0.0f;
  if (x >= length) x = loop ? x - length : length - 0.5f;
  int ix = static_cast<int>(x);
  if (ix < 0) ix = 0;
  int bucket = ix / 16;
  if (bucket >= kRacelineBuckets) bucket = kRacelineBuckets - 1;
  // The record whose samples reach the distance: the last one starting before it.
  int r = mpBuckets[bucket];
  if (r >= mCount) r = mCount - 1;
  while (r > 0 && mpRecords[r].mDistance >= ix) --r;
  while (r + 1 < mCount && mpRecords[r + 1].mDistance < ix) ++r;
  const cAI_RacelineSample& rec = mpRecords[r];
  int16_t d = rec.mDistance, l = rec.mLateral, s = rec.mSpeed, t = rec.mTime;
  int q = 0;
  // At least one step is taken, so a later record's first sample is reached through step 7 of the
  // record before; at distance 0 the result is sample 1 of record 0.
  do {
    const StepFields f = DecodeStep(rec.mSteps[q]);
    d = static_cast<int16_t>(d + f.distance);
    l = static_cast<int16_t>(l + f.lateral);
    s = static_cast<int16_t>(s + f.speed);
    t = static_cast<int16_t>(t + f.time);
    ++q;
  } while (d < ix && q < 8);
  point.mDistance = static_cast<float>(d);
  point.mLateral = static_cast<float>(l) * 0.01f;
  point.mSpeed = static_cast<float>(s);
  point.mTime = static_cast<float>(t) * 0.041666668f;
  // Headings exist for even samples, so q = 5 uses slot 2, that of sample 4; the mask keeps q = 8
  // within the four slots.
  point.mHeading = static_cast<float>(rec.mHeadings[(q / 2) & 3]) * 0.001f;
  point.mRecord = r;
  point.mStep = q;
  return true;
}

float cAI_Raceline::GetSpeed(float distance) const {
  cAI_RacelinePoint p;
  return GetSample(distance, p) ? p.mSpeed : 0.0f;
}

float cAI_Raceline::GetTime(float distance) const {
  cAI_RacelinePoint p;
  return GetSample(distance, p) ? p.mTime : 0.0f;
}

float cAI_Raceline::GetLateral(int centreIndex, float distance) const {
  if (centreIndex != mCentreIndex) return 0.0f;
  cAI_RacelinePoint p;
  return GetSample(distance, p) ? p.mLateral : 0.0f;
}

float cAI_Raceline::GetLapTime() const {
  if (!mPresent || mCount <= 0) return 0.0f;
  return static_cast<float>(mpRecords[mCount - 1].mTime) / 24.0f;
}

bool cAI_Raceline::PlaceOnLine(float distance, Vec4& position, Vec4& direction) const {
  cAI_RacelinePoint p;
  if (!mpLines || !GetSample(distance, p)) return false;
  const cAI_CentreLine& centre = mpLines[mCentreIndex];
  position = centre.GetPosition(p.mDistance, p.mLateral);
  const Vec4 t = centre.GetDirection(p.mDistance);
  const Vec4 side{t.z, 0.0f, -t.x, 0.0f};
  direction = t * std::cos(p.mHeading) + side * std::sin(p.mHeading);
  return true;
}
