/*
 * Parses the text table that describes a commentary bank and picks recordings from it. Parse reads
 * a format file whose lines supply the section markers and scan formats, then uses them to fill
 * two arrays: event start indices, and one type per sample. PickSample draws a sample from an
 * event's index range and SampleType returns its type bits, so Parse must have succeeded before
 * either gives a useful answer. Both arrays belong to the parser and are released by Clear.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/debug_output.h"
#include "core/kernel.h"
#include "gameaudio/commentary_playback.h"

namespace GameAudio {

// Values are sets of bits that Stitch tests. PHRASE_PREFIX_NAME_POSTFIX_NAME, 0x2A, is 0x2 | 0x8 |
// 0x20; 0x8 also occurs in PHRASE_PREFIX_NAME (0xC) and 0x20 in PHRASE_POSTFIX_NAME (0x21). Names
// are compared whole and case-sensitively with those in the parsed table.
const PhraseTypeName kPhraseTypes[45] = {
    {"PHRASE_ALONE", 0x1},
    {"PHRASE_POSTFIX_COUNTRY", 0x2001},
    {"PHRASE_POSTFIX_CIRCUIT", 0x4001},
    {"PHRASE_PREFIX_NSN", 0x14},
    {"PHRASE_POSTFIX_NSN", 0x41},
    {"PHRASE_PREFIX_NSN_POSTFIX_POS_XPOS", 0x400012},
    {"PHRASE_PREFIX_NSN_POSTFIX_POS", 0x412},
    {"PHRASE_PREFIX_NAME_POS", 0x4},
    {"PHRASE_PREFIX_POS_POSTFIX_NSN", 0x242},
    {"PHRASE_PREFIX_NSN_POSTFIX_NSN", 0x52},
    {"PHRASE_PREFIX_NUMBER", 0x20004},
    {"PHRASE_PREFIX_NSN_POSTFIX_SURNAME", 0x2},
    {"PHRASE_POSTFIX_NUMBER", 0x40001},
    {"PHRASE_PREFIX_POSITION", 0x4},
    {"PHRASE_POSTFIX_POS", 0x401},
    {"PHRASE_PREFIX_SURNAME", 0x0},
    {"PHRASE_PREFIX_SURNAME_ISRUNNINGX", 0x200082},
    {"PHRASE_PREFIX_TEAM", 0x804},
    {"PHRASE_POSTFIX_TEAM", 0x1000},
    {"PHRASE_PREFIX_NSN_POSTFIX_NUMBER", 0x40012},
    {"PHRASE_POSTFIX_ROUNDX", 0x10001},
    {"PHRASE_PREFIX_NAME", 0xC},
    {"PHRASE_POSTFIX_NAME", 0x21},
    {"PHRASE_PREFIX_NSN_POSTFIX_CIRCUIT", 0x400A},
    {"PHRASE_PREFIX_NSN_POSTFIX_XPOS", 0x8012},
    {"PHRASE_PREFIX_NSN_POSTFIX_COUNTRY", 0x2012},
    {"PHRASE_PREFIX_TEAM_POSTFIX_COUNTRY", 0x2802},
    {"PHRASE_PREFIX_TEAM_POSTFIX_CIRCUIT", 0x4802},
    {"PHRASE_PREFIX_TEAM_POSTFIX_POSITION", 0x802},
    {"PHRASE_PREFIX_NAME_POSTFIX_NAME", 0x2A},
    {"PHRASE_PREFIX_TEAM_POSTFIX_POS", 0x802},
    {"PHRASE_PREFIX_TEAM_POSTFIX_TEAM", 0x1802},
    {"PHRASE_PREFIX_SURNAME_POSTFIX_AHEAD", 0x80082},
    {"PHRASE_PREFIX_SURNAME_POSTFIX_BEHIND", 0x100082},
    {"PHRASE_PREFIX_POS", 0x4},
    {"PHRASE_POSTFIX_XPOS", 0x8001},
    {"PHRASE_POSTFIX_POS_XPOS", 0x400001},
    {"PHRASE_SN_ISRUNNINGX_AHEAD", 0x280080},
    {"PHRASE_SN_ISRUNNINGX_BEHIND", 0x300080},
    {"PHRASE_POSTFIX_POINTS", 0x800001},
    {"PHRASE_PREFIX_NAMELIST", 0x4},
    {"PHRASE_PREFIX_LAPS", 0x1000002},
    {"PHRASE_POSTFIX_LAPS", 0x2000002},
    {"PHRASE_PREFIX_NUMBER_POSTFIX_CHRISTIANNAME", 0x20022},
    {"PHRASE_PREFIX_NAME_POSTFIX_POS_XPOS", 0x40000A},
};

// Both hooks are optional: PickSample treats a null hook as a no and leaves its draw unchanged.
s32 (*gCommentaryTextLanguage)() = nullptr;
bool (*gCommentaryJapaneseRegion)() = nullptr;

namespace {

constexpr s32 kFrenchText = 2;
constexpr s32 kQrnSecondSampleEvent = 167;
constexpr s32 kOtherSecondSampleEvent = 107;
constexpr s32 kNameRoom = 96;  // the sample format's strings: 95 characters at most

// Cuts a text into its non-empty lines in place. At most `room` lines are kept.
s32 SplitLines(char* text, u32 size, char** lines, s32 room) {
  // The returned pointers point into text, so text must outlive them. Empty lines vanish, which
  // also makes a CR LF pair count as one break: "a", CR, LF, LF, "b", LF gives two lines.
  s32 n = 0;
  char* start = nullptr;
  for (u32 i = 0; i < size; ++i) {
    char& c = text[i];
    if (c == '\n' || c == '\r' || c == 0) {
      c = 0;
      if (start && *start && n < room) lines[n++] = start;
      start = nullptr;
    } else if (!start) {
      start = &c;
    }
  }
  // A last line without a line break has no room for its terminator and is not kept: callers
  // pass texts that end with one.
  return n;
}

// A scan format from the disc is checked before it is used: only the conversions that its role
// takes (integers, and strings of at most 95 characters), no assignment-suppressed, counted
// or pointer conversions; anything else refuses the format.
bool FormatIsSafe(const char* format, s32 wantInts, s32 wantStrings) {
  s32 ints = 0, strings = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    // If the text ends right after the percent sign, p is on the terminator and the last branch
    // refuses the format, so the loop does not run past the end.
    ++p;
    if (*p == '%') continue;
    s32 width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == 'd' || *p == 'i' || *p == 'u') {
      // Integers have to come before strings, matching the order in which Parse passes its
      // arguments to sscanf.
      if (ints >= wantInts || strings) return false;
      ++ints;
    } else if (*p == 's') {
      // The width is required and leaves one byte of the 96 for the terminator: %95s passes, %s
      // and %96s do not.
      if (width < 1 || width > kNameRoom - 1 || strings >= wantStrings) return false;
      ++strings;
    } else {
      return false;
    }
  }
  // Too few conversions are refused as well, since Parse compares the sscanf result with an exact
  // count.
  return ints == wantInts && strings == wantStrings;
}

}  // namespace

void* PhraseAlloc(u32 size) { return AudioHeap.Alloc(size); }
void PhraseFree(void* block) {
  if (block) AudioHeap.Free(block);
}

CFreebaseParser::~CFreebaseParser() { Clear(); }

void CFreebaseParser::Clear() {
  if (mpSamples) {
    // The samples were built with placement new in a raw block, so each destructor is called by
    // hand before the block is freed.
    for (s32 i = 0; i < mSampleCount; ++i) mpSamples[i].~CSample();
    PhraseFree(mpSamples);
  }
  mpSamples = nullptr;
  mSampleCount = 0;
  PhraseFree(mpEventIdx);
  mpEventIdx = nullptr;
  // With a count of 0, PickSample rejects every event, so a cleared parser can still be asked.
  mEventCount = 0;
}

void CFreebaseParser::LookupPhraseType(CSample& sample, const char* name) {
  // An unknown name keeps type 0, for which Stitch adds no parts; the parse itself goes on.
  sample.mType = 0;
  for (const PhraseTypeName& t : kPhraseTypes) {
    if (std::strcmp(t.mName, name) == 0) {
      sample.mType = t.mValue;
      return;
    }
  }
  DebugPrintf("Unrecognised phrase type: %s\n", name);
}

// Both buffers are cut up in place, so they cannot be parsed a second time. Returns 1 on success
// and 0 on failure.
s32 CFreebaseParser::Parse(char* table, u32 tableSize, char* format, u32 formatSize, s32 eventCount) {
  constexpr s32 kMaxFormatLines = 64;
  char* formatLines[kMaxFormatLines];
  const s32 formatCount = SplitLines(format, formatSize, formatLines, kMaxFormatLines);
  const char* roles[7];
  s32 roleCount = 0;
  // The first line of the format file is passed over, as are lines that begin with a dollar sign.
  // The next seven are the roles, in the fixed order unpacked below.
  for (s32 i = 1; i < formatCount && roleCount < 7; ++i) {
    if (formatLines[i][0] == '$') continue;
    roles[roleCount++] = formatLines[i];
  }
  if (roleCount < 7 || !FormatIsSafe(roles[1], 1, 0) || !FormatIsSafe(roles[3], 1, 0) ||
      !FormatIsSafe(roles[5], 1, 2)) {
    DebugPrintf("bad: format file, event_count %d\n", eventCount);
    return 0;
  }
  const char* eventsTrigger = roles[0];
  const char* eventFormat = roles[1];
  const char* eventsEnd = roles[2];
  const char* countFormat = roles[3];
  const char* samplesTrigger = roles[4];
  const char* sampleFormat = roles[5];
  const char* samplesEnd = roles[6];

  // Comes after the format check, so a bad format file leaves the earlier contents in place, while
  // a later failure leaves the parser empty.
  Clear();
  // One index more than there are events: the last one closes the range of the last event. Three
  // events need four values.
  mEventCount = eventCount + 1;
  mpEventIdx = static_cast<s32*>(PhraseAlloc(static_cast<u32>(sizeof(s32) * static_cast<u32>(mEventCount))));
  // Lines are counted first so that one array of pointers fits any table.
  s32 lineRoom = 1;
  for (u32 i = 0; i < tableSize; ++i) lineRoom += table[i] == '\n' || table[i] == '\r';
  char** lines = static_cast<char**>(PhraseAlloc(static_cast<u32>(sizeof(char*) * static_cast<u32>(lineRoom))));
  const s32 lineCount = SplitLines(table, tableSize, lines, lineRoom);
  // Does not touch mpSamples, which is null on every path that gets here.
  auto fail = [&]() {
    PhraseFree(lines);
    PhraseFree(mpEventIdx);
    mpEventIdx = nullptr;
    mEventCount = 0;
    return 0;
  };
  s32 at = 1;
  while (at < lineCount && std::strcmp(lines[at], eventsTrigger) != 0) ++at;
  if (at >= lineCount) {
    DebugPrintf("can't find the trigger to begin parsing events\n");
    return fail();
  }
  ++at;
  s32 found = 0;
  for (; at < lineCount; ++at) {
    int value = 0;
    if (std::sscanf(lines[at], eventFormat, &value) == 1) {
      // A surplus value resets found, so the count check below fails the parse instead of
      // accepting a shortened table.
      if (found >= mEventCount) {
        found = 0;
        break;
      }
      mpEventIdx[found++] = value;
    }
    if (std::strcmp(lines[at], eventsEnd) == 0) {
      ++at;
      break;
    }
  }
  if (found != mEventCount) {
    DebugPrintf("didn't find enough events to fill the array (needed %d found %d)\n", mEventCount, found);
    return fail();
  }
  s32 samples = -1;
  for (; at < lineCount; ++at) {
    int value = 0;
    if (std::sscanf(lines[at], countFormat, &value) == 1) {
      samples = value;
      ++at;
      break;
    }
  }
  if (samples < 1) {
    DebugPrintf("can't find the line telling us the number of samples, or there are in fact no sample\n");
    return fail();
  }
  // Each sample takes one line of the table, so a count beyond the table's lines is refused
  // instead of taking a block the heap cannot give.
  if (samples > lineCount) {
    DebugPrintf("can't find the line telling us the number of samples, or there are in fact no sample\n");
    return fail();
  }
  mpSamples = static_cast<CSample*>(PhraseAlloc(static_cast<u32>(sizeof(CSample) * static_cast<u32>(samples))));
  // Every element is constructed before parsing goes on, so the failure path can destroy all of
  // them, filled or not.
  for (s32 i = 0; i < samples; ++i) new (&mpSamples[i]) CSample;
  mSampleCount = samples;
  bool ok = true;
  while (at < lineCount && std::strcmp(lines[at], samplesTrigger) != 0) ++at;
  if (at >= lineCount) {
    DebugPrintf("can't find the trigger to begin parsing for samples\n");
    ok = false;
  } else {
    ++at;
    s32 filled = 0;
    for (; at < lineCount; ++at) {
      int value = 0;
      char name[kNameRoom] = {}, other[kNameRoom] = {};
      // All three fields must be present for a line to count, but just the name is used. A
      // sample's index comes from its place in the table, not from the number on the line.
      if (std::sscanf(lines[at], sampleFormat, &value, name, other) == 3) {
        if (filled >= mSampleCount) {
          filled = 0;
          break;
        }
        LookupPhraseType(mpSamples[filled++], name);
      }
      if (std::strcmp(lines[at], samplesEnd) == 0) break;
    }
    if (filled != mSampleCount) {
      DebugPrintf("didn't find enough samples to fill the array\n");
      ok = false;
    }
  }
  if (!ok) {
    DebugPrintf("failed to create the samples array so free the memory\n");
    for (s32 i = 0; i < mSampleCount; ++i) mpSamples[i].~CSample();
    PhraseFree(mpSamples);
    mpSamples = nullptr;
    mSampleCount = 0;
    return fail();
  }
  PhraseFree(lines);
  return 1;
}

u32 CFreebaseParser::SampleType(s32 sample) const {
  // Also covers the -1 of a failed pick and an event index that points beyond the samples.
  if (sample < 0 || sample >= mSampleCount) return 0;
  return mpSamples[sample].mType;
}

s32 CFreebaseParser::PickSample(s32 event, bool otherSpeaker) {
  DebugPrintf("FB: event_id %d, mEventCount %d\n", event, mEventCount);
  // The last index is an end mark and not an event, hence the minus one.
  if (event < 0 || event >= mEventCount - 1) {
    DebugPrintf("FB: Event out of range...\n");
    return -1;
  }
  // An event owns the samples from its own index up to the next one. With indices 0, 2, 5, event 1
  // has three samples, 2 to 4. Equal or falling indices mean it has none.
  const s32 n = mpEventIdx[event + 1] - mpEventIdx[event];
  if (n <= 0) {
    DebugPrintf("FB: No samples...\n");
    return -1;
  }
  s32 r = std::rand() % n;
  const bool frenchText = gCommentaryTextLanguage && gCommentaryTextLanguage() == kFrenchText;
  const bool japanese = gCommentaryJapaneseRegion && gCommentaryJapaneseRegion();
  // For these two events a draw of the first sample is moved to the second. With three samples,
  // draws 0, 1, 2 become 1, 1, 2.
  if (r == 0 && ((!otherSpeaker && event == kQrnSecondSampleEvent && frenchText) ||
                 (otherSpeaker && event == kOtherSecondSampleEvent && japanese)))
    r = 1;
  DebugPrintf("FB: num_samples (%d) = mEventIdx[event_id+1] (%d) - mEventIdx[event_id] (%d)\n", n,
              mpEventIdx[event + 1], mpEventIdx[event]);
  DebugPrintf("FB: Playing phrase (%d)\n", r);
  return mpEventIdx[event] + r;
}

}  // namespace GameAudio
