// Racing lines: the speed, lateral offset and time a computer driver aims for along the lap.
//
// A line is a chain of 32-byte records of eight samples each: the record's first sample in full,
// then step words holding the small changes to the next sample. A packed file ("%s.dat") is used
// in place; a text file ("%s.txt") is converted into records from AIHeap; without either, the base
// line and the pit line are made up (constant speed along the centre line). Every distance and
// lateral offset is measured along the line's centre line (centre_line.h).
// docs/formats/raceline.md describes both files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/centre_line.h"
#include "core/resource.h"

class CHeap;

// One record, also the record of the packed file.
struct cAI_RacelineSample {
  uint16_t mSteps[8];    // step k leads from sample k to sample k + 1 (7: to the next record)
  int16_t mDistance;     // sample 0, metres
  int16_t mLateral;      // sample 0, 0.01 m
  int16_t mSpeed;        // sample 0, m/s
  int16_t mTime;         // sample 0, ticks of 1/24 s from the start of the lap
  int16_t mHeadings[4];  // samples 0, 2, 4, 6, 0.001 rad
};
static_assert(sizeof(cAI_RacelineSample) == 32);
static_assert(offsetof(cAI_RacelineSample, mDistance) == 16);
static_assert(offsetof(cAI_RacelineSample, mTime) == 22);
static_assert(offsetof(cAI_RacelineSample, mHeadings) == 24);

// Step word fields.
constexpr uint16_t MakeRacelineStep(int distance, int lateral, int speed, int time) {
  return static_cast<uint16_t>((lateral + 128) | (distance << 8) | ((speed + 8) << 11) | ((time - 1) << 15));
}
constexpr uint16_t kRacelineStepOneMetre = 0x4180;
constexpr uint16_t kRacelineStepTwoMetres = 0x4280;
static_assert(MakeRacelineStep(1, 0, 0, 1) == kRacelineStepOneMetre);

constexpr int kRacelineTextRecords = 500;
constexpr int kRacelineBuckets = 500;
constexpr uint32_t kRacelinePackedHeaderSize = 12;

// The packed file's header: "AIv1.001" (the version in three digits) and the record count; the
// records and kRacelineBuckets bucket words (u16 record indices) follow.
struct cAI_RacelineFileHeader {
  char mMagic[8];
  uint32_t mRecordCount;
};
static_assert(sizeof(cAI_RacelineFileHeader) == kRacelinePackedHeaderSize);

// The decoded sample at or past a distance.
struct cAI_RacelinePoint {
  float mDistance = 0.0f;
  float mLateral = 0.0f;
  float mHeading = 0.0f;
  float mSpeed = 0.0f;
  float mTime = 0.0f;
  int32_t mRecord = 0;
  int32_t mStep = 0;
};

class cAI_Raceline {
 public:
  // Clears the line, then tries "<base>.dat", "<base>.txt" and the made-up lines in that order.
  // roundNumber 7 slows the made-up pit line.
  void Load(const char* baseName, const cAI_CentreLine lines[2], CHeap& heap, int roundNumber);
  // The steps of Load on data already in memory; each returns whether the line is now present.
  // The packed image must stay alive while the line is used (records are read in place).
  bool AttachPacked(uint8_t* image, uint32_t size, const cAI_CentreLine lines[2]);
  bool BuildFromText(const char* text, uint32_t size, const cAI_CentreLine lines[2], CHeap& heap);
  bool BuildSynthetic(const char* baseName, const cAI_CentreLine lines[2], CHeap& heap, int roundNumber);
  // Returns heap memory and closes the resource.
  void Unload(CHeap& heap);
  void Clear();

  bool IsPresent() const { return mPresent != 0; }
  // False (and point untouched) when the line is absent.
  bool GetSample(float distance, cAI_RacelinePoint& point) const;
  float GetSpeed(float distance) const;
  float GetTime(float distance) const;
  // 0 when centreIndex is not the line's centre line.
  float GetLateral(int centreIndex, float distance) const;
  // Time of the last record's first sample, seconds.
  float GetLapTime() const;
  // World position and unit direction of the sample at the distance.
  bool PlaceOnLine(float distance, Vec4& position, Vec4& direction) const;

  cRESOURCE mResource;
  cAI_RacelineSample* mpRecords = nullptr;
  int32_t mAllocated = 0;
  int32_t mCount = 0;
  int32_t mCentreIndex = 0;
  float mMinusOne = -1.0f;
  int32_t mPresent = 0;
  uint16_t* mpBuckets = nullptr;
  const cAI_CentreLine* mpLines = nullptr;  // the world's two centre lines

 private:
  void BuildBuckets();
  bool Allocate(CHeap& heap, int records);
  static bool NoRoom(uint32_t bytes);
};

// Bucket rule shared by the loader and the file writer: entry i is the lowest record index a
// lookup in the 16 m band from 16 i may return.
void BuildRacelineBuckets(const cAI_RacelineSample* records, int count, float centreLength, uint16_t* buckets,
                          int bucketCount);
// Validates a packed file image: magic, version "001", and that the records and 500 buckets fit.
bool IsValidPackedRaceline(const uint8_t* image, uint32_t size);
