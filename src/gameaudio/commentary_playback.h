// Commentary playback: the phrase tables (CFreebaseParser), the phrase stitcher and the
// commentary emitter (CCommentary, kind 3).
//
// Each voice (Qrn the lead commentator, Kedo the second, the driving instructor) has a phrase
// table on the disc: for every event the range of recorded samples that say it and for every
// sample a phrase type, which tells the stitcher what to say around it (a name, a position, a
// number...). The table's syntax is described by "Sound/freebase_format.txt" (marker lines and
// scan formats; docs/formats/phrase_tables.md). The emitter turns each COMMENTARY_SOUND request
// into a list of samples, queues the lists and plays each as one sound, answering
// READY_FOR_COMMENTARY (1 idle, 0 a phrase just started).
#pragma once

#include "audio/ddlayer/audio_event.h"
#include "commentary/commentary_request.h"
#include "core/resource.h"
#include "gameaudio/audio_handlers.h"
#include "gameaudio/emitter.h"

namespace GameAudio {

// Phrase-type bits: what the stitcher adds around a main sample.
namespace Phrase {
constexpr u32 kMainFirst = 0x1;
constexpr u32 kMainMiddle = 0x2;
constexpr u32 kMainLast = 0x4;
constexpr u32 kPrefixFullName = 0x8;
constexpr u32 kPrefixNameOrSurname = 0x10;
constexpr u32 kPostfixFullName = 0x20;
constexpr u32 kPostfixNameOrSurname = 0x40;
constexpr u32 kPrefixSurname = 0x80;
constexpr u32 kTrailingOrdinal = 0x400;
constexpr u32 kPrefixTeam = 0x800;
constexpr u32 kPostfixTeam = 0x1000;
constexpr u32 kPostfixCountry = 0x2000;
constexpr u32 kPostfixCircuit = 0x4000;
constexpr u32 kTrailingPosition = 0x8000;
constexpr u32 kPostfixRound = 0x10000;
constexpr u32 kPrefixNumber = 0x20000;
constexpr u32 kPostfixNumber = 0x40000;
constexpr u32 kPostfixGapAhead = 0x80000;
constexpr u32 kPostfixGapBehind = 0x100000;
constexpr u32 kRunningPosition = 0x200000;
constexpr u32 kTrailingRandom = 0x400000;
constexpr u32 kPostfixPoints = 0x800000;
constexpr u32 kLapsBefore = 0x1000000;
constexpr u32 kLapsAfter = 0x2000000;
}  // namespace Phrase

struct PhraseTypeName {
  const char* mName;
  u32 mValue;
};
extern const PhraseTypeName kPhraseTypes[45];

// Plain allocation from AudioHeap for the phrase tables.
void* PhraseAlloc(u32 size);
void PhraseFree(void* block);

class CSample {
 public:
  virtual ~CSample() = default;
  u32 mType = 0;
};

class CFreebaseParser {
 public:
  CFreebaseParser() = default;
  virtual ~CFreebaseParser();
  CFreebaseParser(const CFreebaseParser&) = delete;
  CFreebaseParser& operator=(const CFreebaseParser&) = delete;

  // Both texts are cut into lines in place; the caller passes a private copy of the format.
  // 1 on success, 0 (and an empty parser) on failure.
  s32 Parse(char* table, u32 tableSize, char* format, u32 formatSize, s32 eventCount);
  // A random sample of the event, or -1.
  s32 PickSample(s32 event, bool otherSpeaker);
  u32 SampleType(s32 sample) const;
  static void LookupPhraseType(CSample& sample, const char* name);
  void Clear();

  CSample* mpSamples = nullptr;
  s32* mpEventIdx = nullptr;
  s32 mSampleCount = 0;
  s32 mEventCount = 0;
};

// The language of the current text table and the Japanese region flag (PickSample's two
// exclusions); empty entries read as English and false.
extern s32 (*gCommentaryTextLanguage)();
extern bool (*gCommentaryJapaneseRegion)();

struct StitchItem {
  u32 mCategory;
  s32 mSample;
};

class CCommentaryStitcher {
 public:
  virtual ~CCommentaryStitcher() = default;
  void SetCategories(u32 qrnStitch, u32 kedoStitch, u32 instructor) {
    mQrnStitch = qrnStitch;
    mKedoStitch = kedoStitch;
    mInstructor = instructor;
  }
  // Fills at most `room` items; returns the count (0: say nothing).
  s32 Stitch(StitchItem* items, s32 room, s32 event, const GameUpdateCommentary::CommentaryRequest& request,
             CFreebaseParser& parser, u32 mainCategory, u32 stitchCategory, bool otherSpeaker);
  s32 WalkthroughSamples(StitchItem* items, s32 count, const s32* itemNumbers);

  // Lookups: (index, stitch category, before) -> sample or -1.
  s32 FullNameSample(s32 driver, u32 category, bool before) const;
  s32 ShortNameSample(s32 driver, u32 category, bool before) const;
  s32 FirstNameSample(s32 driver, u32 category, bool before) const;
  s32 TeamSample(s32 team, u32 category, bool before) const;
  s32 LapsSample(s32 row, u32 category, bool before) const;
  s32 PositionPhraseSample(s32 row, u32 category, bool before) const;
  s32 OrdinalSample(s32 row, u32 category, bool before) const;
  s32 RunningPositionSample(s32 row, u32 category, bool before) const;
  s32 NumberSample(s32 row, u32 category, bool before) const;
  s32 GapAheadSample(s32 row, u32 category, bool before) const;
  s32 GapBehindSample(s32 row, u32 category, bool before) const;
  s32 RoundSample(s32 row, u32 category, bool before) const;
  s32 CircuitSample(s32 circuit, u32 category, bool before) const;
  s32 CountrySample(s32 circuit, u32 category, bool before) const;
  s32 GetPoints(u32 category) const;

  char mText[256] = {};
  u32 mQrnStitch = 0, mKedoStitch = 0, mInstructor = 0;
};
extern CCommentaryStitcher gCommentaryStitcher;

// The stitch banks' own sample numbers (shared with the sample disc's writer): drivers, teams,
// circuits and countries, walkthrough items. 0 means no sample.
namespace StitchBank {
constexpr s32 kQrnDriverBase = 520;    // + 6 x driver: full, first, surname (pre, post each)
constexpr s32 kQrnTeamBase = 660;      // + 2 x team (pre, post)
constexpr s32 kKedoDriverBase = 400;   // + 4 x driver: full, short (pre, post each)
constexpr s32 kKedoTeamBase = 500;     // + 2 x team
constexpr s32 kKedoCircuitBase = 530;  // + 4 x row: circuit, country (pre, post each)
constexpr s32 kWalkthroughBase = 1;    // + item
constexpr s32 kWalkthroughCount = 182;
// Circuit ids of the circuit rows, in row order.
extern const s32 kCircuitRowIds[18];
// Whether a circuit id has circuit and country samples.
bool CircuitHasSamples(s32 circuit);
}  // namespace StitchBank

// The phrase-to-event tables: the event of a phrase id for the Qrn or Kedo voice, or -1.
s32 QrnEvent(const GameUpdateCommentary::CommentaryRequest& request);
s32 KedoEvent(const GameUpdateCommentary::CommentaryRequest& request);

enum class CommentaryVoice : s32 { kQrn = 0, kKedo = 1, kInstructor = 2 };
constexpr s32 kVoiceEventCounts[3] = {269, 182, 100};
constexpr const char* kFormatFileName = "Sound/freebase_format.txt";
constexpr const char* kPhraseTableNames[3] = {"Sound/Qrn_generic.h", "Sound/Kedo_generic.h", "Sound/INSTR_generic.h"};

struct CommentaryQueueEntry {
  QvAudioEventPair mItems[10] = {};
  s32 mCount = 0;
  s32 mKind = 0;
  char mText[512] = {};
};

class CCommentary : public CEmitter {
 public:
  static constexpr s32 kQueueSize = 10;
  static constexpr u32 kReady = 0x001, kFormatOpened = 0x002, kFormatLoaded = 0x020, kDebugText = 0x200;

  ~CCommentary() override;
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_COMMENTARY; }

  bool Push(const CommentaryQueueEntry& entry);
  bool QueueEmpty() const { return mRead == mWrite; }
  void Stop();

  CHandler_CommentarySound mRequests;
  CHandler_StopCommentary mStop;
  CHandler_InstructorComm mWalkthrough;
  cRESOURCE mFormat;
  cRESOURCE mTables[3];
  CFreebaseParser mParsers[3];
  char mDebugText[256] = {};
  u32 mHandle = 0;
  f32 mDebugExpiry = 0.0f, mDebugTimer = 0.0f;
  CommentaryQueueEntry mQueue[kQueueSize];
  s32 mRead = 0, mWrite = 0;
  u32 mCategories[6] = {};  // slots 18 to 23
  u32 mLoadFlags = 0;
  s32 mSubscribed = 0;

 private:
  void LoadStep();
  void ParseTable(s32 voice);
  void ProcessRequest(const GameUpdateCommentary::CommentaryRequest& r);
  void SendReady(s32 ready);
};

}  // namespace GameAudio
