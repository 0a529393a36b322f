/*
 * Turns a commentary request into a list of samples: the phrase's own recording plus the names,
 * numbers, positions or laps spoken around it. QrnEvent and KedoEvent map a request's phrase to an
 * event number. Stitch takes an event number, has a CFreebaseParser pick one recording for it, and
 * lets that recording's type bits choose the parts that go before and after. The lookups between
 * them turn each part into a sample number by arithmetic on the bank's layout, and answer -1 for a
 * value or category they do not cover. Several steps draw from std::rand, so adding or removing a
 * draw shifts the later ones.
 */
#include <cstdlib>

#include "core/debug_output.h"
#include "core/game_limits.h"
#include "gameaudio/commentary_playback.h"

namespace GameAudio {

CCommentaryStitcher gCommentaryStitcher;

namespace StitchBank {
const s32 kCircuitRowIds[18] = {0, 1, 3, 4, 10, 5, 9, 7, 8, 11, 6, 12, 13, 14, 15, 16, 17, 2};
// Circuits 4, 9 and 16 lie inside the range but have no samples, and 0 fails as well.
// CircuitSample and CountrySample answer 0 for these, not -1.
bool CircuitHasSamples(s32 circuit) {
  return circuit >= 1 && circuit <= 17 && circuit != 4 && circuit != 9 && circuit != 16;
}
}  // namespace StitchBank

namespace {

using GameUpdateCommentary::CommentaryRequest;

struct PhraseEvent {
  s32 mPhrase;
  s32 mEvent;
};
// Names the request field that selects an event in a FieldEvents row; FieldOf does the reading.
enum class Field : s32 { mNumber, mVariant, mPosition, mCircuit };
struct FieldValue {
  s32 mValue;
  s32 mEvent;
  s32 mOddEvent;  // -1: the same event for every draw
};
// Entries of mValues that a row does not fill are zeroed by its initialiser, and the search in
// LookUp stops at the first zero mValue. So 0 cannot be a selecting value. The row for phrase 454
// fills all 22 entries; a longer row needs a larger array.
struct FieldEvents {
  bool mQrn;
  s32 mPhrase;
  Field mField;
  FieldValue mValues[22];
};

// Searched from the top, so the first row wins if a phrase is listed twice. A phrase whose event
// depends on a request field belongs in kFieldEvents, which is searched before this table.
constexpr PhraseEvent kQrnEvents[] = {
    {8, 265},   {15, 168},  {16, 160},  {20, 169},  {24, 66},   {28, 222},  {30, 253},  {45, 68},   {48, 211},
    {49, 212},  {50, 213},  {53, 182},  {54, 182},  {56, 182},  {57, 182},  {59, 182},  {61, 217},  {62, 218},
    {63, 186},  {64, 186},  {65, 187},  {66, 188},  {67, 188},  {70, 190},  {71, 191},  {72, 191},  {81, 164},
    {82, 153},  {83, 154},  {85, 162},  {86, 166},  {88, 165},  {89, 215},  {90, 215},  {91, 216},  {92, 192},
    {94, 193},  {95, 194},  {101, 86},  {102, 87},  {116, 85},  {119, 88},  {122, 89},  {124, 121}, {125, 92},
    {126, 83},  {127, 82},  {128, 99},  {129, 78},  {130, 90},  {131, 91},  {135, 103}, {143, 103}, {166, 63},
    {167, 64},  {168, 65},  {170, 69},  {172, 70},  {174, 71},  {175, 72},  {178, 75},  {179, 128}, {180, 127},
    {181, 142}, {190, 93},  {193, 95},  {197, 86},  {198, 87},  {205, 59},  {206, 1},   {207, 2},   {208, 3},
    {210, 8},   {213, 9},   {216, 10},  {217, 11},  {218, 13},  {222, 12},  {223, 21},  {226, 25},  {227, 26},
    {238, 39},  {247, 24},  {248, 44},  {250, 38},  {252, 40},  {254, 254}, {255, 255}, {260, 55},  {261, 174},
    {262, 170}, {263, 172}, {264, 175}, {265, 171}, {266, 173}, {267, 57},  {268, 58},  {269, 47},  {270, 48},
    {276, 56},  {277, 97},  {278, 98},  {279, 84},  {285, 67},  {289, 159}, {290, 60},  {291, 61},  {295, 79},
    {296, 78},  {297, 159}, {298, 161}, {299, 158}, {300, 163}, {307, 129}, {308, 130}, {309, 131}, {310, 132},
    {311, 133}, {312, 176}, {316, 167}, {319, 46},  {320, 45},  {322, 226}, {323, 225}, {324, 228}, {325, 227},
    {326, 224}, {327, 223}, {328, 219}, {330, 261}, {331, 254}, {332, 255}, {333, 262}, {334, 260}, {338, 263},
    {339, 258}, {340, 259}, {344, 264}, {351, 0},   {352, 2},   {353, 4},   {356, 229}, {357, 230}, {358, 231},
    {359, 232}, {360, 234}, {361, 235}, {362, 236}, {363, 237}, {364, 238}, {365, 239}, {366, 240}, {367, 241},
    {368, 242}, {369, 243}, {370, 244}, {371, 244}, {372, 245}, {373, 246}, {374, 247}, {376, 250}, {377, 251},
    {383, 266}, {384, 267}, {385, 268},
};
// Event numbers overlap with those in kQrnEvents (88 appears in both), so an event number has a
// meaning only together with the table it came from. Phrases may share an event, as 438 and 530
// do.
constexpr PhraseEvent kKedoEvents[] = {
    {436, 96},  {438, 88},  {439, 90},  {441, 93},  {442, 94},  {469, 6},   {474, 145}, {475, 143}, {476, 144},
    {477, 142}, {478, 146}, {480, 134}, {481, 132}, {482, 133}, {483, 131}, {484, 135}, {485, 157}, {486, 158},
    {487, 152}, {488, 153}, {489, 148}, {490, 150}, {491, 151}, {492, 140}, {493, 138}, {494, 139}, {495, 137},
    {496, 141}, {498, 136}, {516, 156}, {517, 154}, {518, 155}, {523, 122}, {524, 123}, {525, 126}, {526, 127},
    {527, 128}, {528, 129}, {529, 130}, {530, 88},  {531, 89},  {532, 90},  {533, 91},  {534, 92},  {535, 93},
    {536, 94},  {537, 95},  {538, 96},  {539, 97},  {540, 98},  {541, 159}, {542, 160}, {543, 161}, {544, 162},
    {545, 163}, {546, 164}, {552, 149}, {553, 147},
};

// A phrase whose event follows the circuit (1-17): `events[c - 1]` for circuit c.
constexpr FieldEvents CircuitEvents(bool qrn, s32 phrase, const s32 (&events)[17]) {
  // The empty braces zero all 22 values. The loop sets 17 of them, which leaves five zero entries
  // to end the list.
  FieldEvents e{qrn, phrase, Field::mCircuit, {}};
  // Circuits count from 1 and the array from 0: for phrase 456, circuit 2 takes events[1], which
  // is 13.
  for (s32 c = 1; c <= 17; ++c) e.mValues[c - 1] = {c, events[c - 1], -1};
  return e;
}
// Phrases 461, 462, 463 take the same event for each circuit.
constexpr s32 kCircuitEvents461[17] = {53, 65, 56, 67, 68, 54, 66, 58, 59, 57, 60, 61, 62, 55, 63, 69, 64};

// Values are matched exactly, and a gap in a row means there is no event. Phrase 96 has events for
// variants 1, 3, 5 and 6, so variant 2 gives -1.
constexpr FieldEvents kFieldEvents[] = {
    {true, 84, Field::mNumber, {{1, 155, -1}, {2, 156, -1}, {3, 157, -1}}},
    {true, 202, Field::mNumber, {{1, 106, -1}, {2, 108, -1}, {3, 110, -1}}},
    {true, 203, Field::mNumber, {{1, 107, -1}, {2, 109, -1}, {3, 111, -1}}},
    {true, 204, Field::mNumber, {{1, 112, -1}, {2, 113, -1}, {3, 114, -1}}},
    {true, 209, Field::mNumber, {{1, 5, -1}, {2, 6, -1}, {3, 7, -1}}},
    {true, 219, Field::mNumber, {{1, 14, -1}, {2, 15, -1}}},
    {true, 220, Field::mNumber, {{1, 16, -1}, {2, 17, -1}, {3, 18, -1}}},
    {true, 221, Field::mNumber, {{1, 19, -1}, {2, 20, -1}}},
    {true, 224, Field::mNumber, {{1, 22, -1}, {2, 23, -1}}},
    {true, 228, Field::mNumber, {{1, 27, -1}, {2, 28, -1}, {3, 29, -1}}},
    {true, 229, Field::mNumber, {{1, 30, -1}, {2, 31, -1}}},
    {true, 96, Field::mVariant, {{1, 196, -1}, {3, 197, -1}, {5, 198, -1}, {6, 205, -1}}},
    {true, 100, Field::mVariant, {{3, 209, -1}, {5, 210, -1}}},
    {true, 163, Field::mVariant, {{3, 209, -1}, {5, 210, -1}}},
    {true, 160, Field::mVariant, {{1, 115, -1}, {3, 116, -1}, {4, 120, -1}, {5, 117, -1}, {6, 120, -1}}},
    {true, 164, Field::mVariant, {{1, 122, -1}, {3, 126, -1}, {4, 123, -1}, {5, 124, -1}, {6, 123, -1}}},
    {true, 256, Field::mPosition, {{1, 54, -1}, {2, 49, -1}, {3, 50, -1}, {4, 51, -1}, {5, 52, -1}, {6, 53, -1}}},
    CircuitEvents(true, 182, {136, 148, 139, 150, 151, 137, 149, 140, 135, 144, 141, 143, 145, 138, 146, 152, 147}),
    CircuitEvents(false, 456, {0, 13, 3, 15, 16, 1, 14, 4, 12, 8, 5, 7, 9, 2, 10, 17, 11}),
    CircuitEvents(false, 457, {18, 30, 21, 32, 33, 19, 31, 23, 24, 22, 25, 26, 27, 20, 28, 34, 29}),
    CircuitEvents(false, 460, {36, 48, 39, 50, 51, 37, 49, 41, 42, 40, 43, 44, 45, 38, 46, 52, 47}),
    CircuitEvents(false, 461, kCircuitEvents461),
    CircuitEvents(false, 462, kCircuitEvents461),
    CircuitEvents(false, 463, kCircuitEvents461),
    {false, 454, Field::mPosition, {{1, 104, 107}, {2, 110, -1},  {3, 116, -1},  {4, 106, -1},  {5, 103, -1},
                                    {6, 114, -1},  {7, 112, -1},  {8, 100, -1},  {9, 109, -1},  {10, 115, -1},
                                    {11, 101, -1}, {12, 118, -1}, {13, 117, -1}, {14, 105, -1}, {15, 102, -1},
                                    {16, 113, -1}, {17, 111, -1}, {18, 99, -1},  {19, 108, -1}, {20, 119, -1},
                                    {21, 120, -1}, {22, 121, -1}}},
};

constexpr s32 kDriverCount = kCarCount;
// Running positions count from 1, so the last row equals the car count.
constexpr s32 kLastRunningRow = kCarCount;

s32 FieldOf(const CommentaryRequest& r, Field f) {
  switch (f) {
    case Field::mNumber:
      return r.mNumber;
    case Field::mVariant:
      return r.mVariant;
    case Field::mPosition:
      return r.mPosition;
    default:
      return r.mCircuit;
  }
}

// A phrase with a row in kFieldEvents is settled there: a field value missing from the row gives
// -1, and the plain table is not tried. Phrase 84 with number 2 gives event 156, with number 4 it
// gives -1. Phrase 316 has no such row and is found in kQrnEvents as event 167.
s32 LookUp(bool qrn, const CommentaryRequest& r, const PhraseEvent* table, size_t count) {
  for (const FieldEvents& f : kFieldEvents) {
    if (f.mQrn != qrn || f.mPhrase != r.mPhraseId) continue;
    const s32 v = FieldOf(r, f.mField);
    for (const FieldValue& e : f.mValues) {
      // Must come before the comparison. A request field of 0 would otherwise match the zeroed
      // padding and return event 0, which is a real event (phrase 351 uses it).
      if (e.mValue == 0) break;
      if (e.mValue != v) continue;
      // The draw is made just for entries that have a second event, so other phrases leave the
      // random sequence alone. Phrase 454 at position 1 gives 107 on an odd draw and 104 on an
      // even one.
      if (e.mOddEvent >= 0 && (std::rand() & 1)) return e.mOddEvent;
      return e.mEvent;
    }
    return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    if (table[i].mPhrase == r.mPhraseId) return table[i].mEvent;
  }
  return -1;
}

}  // namespace

// Accepts phrases 2 to 387, while KedoEvent accepts 388 to 554. The ranges do not meet, so at most
// one of the two functions finds an event for a request.
s32 QrnEvent(const CommentaryRequest& r) {
  if (r.mPhraseId < 2 || r.mPhraseId > 387) return -1;
  return LookUp(true, r, kQrnEvents, sizeof kQrnEvents / sizeof kQrnEvents[0]);
}

s32 KedoEvent(const CommentaryRequest& r) {
  if (r.mPhraseId < 388 || r.mPhraseId > 554) return -1;
  return LookUp(false, r, kKedoEvents, sizeof kKedoEvents / sizeof kKedoEvents[0]);
}

// --- Lookups -------------------------------------------------------------------------------------

s32 CCommentaryStitcher::FullNameSample(s32 d, u32 c, bool before) const {
  if (d < 0 || d >= kDriverCount) return -1;
  // Six samples per driver in this category: full, first and short name, each as a before and
  // after pair. Driver 3 starts at base + 18, so the full name is at +18 and +19, the first name
  // at +20 and +21, the short name at +22 and +23.
  if (c == mQrnStitch) return StitchBank::kQrnDriverBase + 6 * d + (before ? 0 : 1);
  // Four samples per driver here, with no first name. Driver 3 has the full name at base + 12 and
  // + 13, the short name at + 14 and + 15.
  if (c == mKedoStitch) return StitchBank::kKedoDriverBase + 4 * d + (before ? 0 : 1);
  return -1;
}

// Reads the same driver blocks as FullNameSample, so the strides of 6 and 4 must stay equal in
// both.
s32 CCommentaryStitcher::ShortNameSample(s32 d, u32 c, bool before) const {
  if (d < 0 || d >= kDriverCount) return -1;
  if (c == mQrnStitch) return StitchBank::kQrnDriverBase + 6 * d + 4 + (before ? 0 : 1);
  if (c == mKedoStitch) return StitchBank::kKedoDriverBase + 4 * d + 2 + (before ? 0 : 1);
  return -1;
}

// Gives -1 for the mKedoStitch category, which is why nameOrSurname in Stitch tests the category
// before it asks for a first name.
s32 CCommentaryStitcher::FirstNameSample(s32 d, u32 c, bool before) const {
  if (c != mQrnStitch || d < 0 || d >= kDriverCount) return -1;
  return StitchBank::kQrnDriverBase + 6 * d + 2 + (before ? 0 : 1);
}

s32 CCommentaryStitcher::TeamSample(s32 t, u32 c, bool before) const {
  if (t < 0 || t >= kTeamCount) return -1;
  // Two samples per team: team 2 is at base + 4 before the phrase and base + 5 after it.
  if (c == mQrnStitch) return StitchBank::kQrnTeamBase + 2 * t + (before ? 0 : 1);
  if (c == mKedoStitch) return StitchBank::kKedoTeamBase + 2 * t + (before ? 0 : 1);
  return -1;
}

s32 CCommentaryStitcher::LapsSample(s32 i, u32 c, bool before) const {
  if (c != mQrnStitch || i < 1 || i > 19) return -1;
  // The pairs run downwards as the laps go up: 1 lap is 212 and 213, 19 laps are 176 and 177.
  return before ? 214 - 2 * i : 215 - 2 * i;
}

s32 CCommentaryStitcher::PositionPhraseSample(s32 i, u32 c, bool before) const {
  if (c != mQrnStitch || i < 1 || i > 24) return -1;
  // 23 and 24 lie apart from the two runs for 1 to 22 (378 to 399 before, 404 to 425 after). They
  // have to be tested first, since the general formula would give 400 and 401 for them.
  if (i == 23) return before ? 496 : 497;
  if (i == 24) return before ? 500 : 501;
  return before ? 377 + i : 403 + i;
}

s32 CCommentaryStitcher::OrdinalSample(s32 i, u32 c, bool before) const {
  if (c == mQrnStitch) {
    // 1 to 22 are 332 to 353 before and 354 to 375 after. 26 to 35 are interleaved pairs from 312
    // to 331, so 27 is 314 and 315. 25 has no sample and falls through to -1.
    if (i >= 1 && i <= 22) return before ? 331 + i : 353 + i;
    if (i == 23) return before ? 498 : 499;
    if (i == 24) return before ? 502 : 503;
    if (i >= 26 && i <= 35) return before ? 312 + 2 * (i - 26) : 313 + 2 * (i - 26);
    return -1;
  }
  if (c == mKedoStitch) {
    // 1 needs its own case because the formula for the after form would give 339 instead of 338. 8
    // answers 0 and must be tested ahead of the range that contains it.
    if (i == 1) return before ? 315 : 338;
    if (i == 8) return 0;
    if (i >= 2 && i <= 22) return before ? 314 + i : 338 + i;
  }
  return -1;
}

// There is one recording per value, so the before flag has no effect. 1 to 22 are samples 127 to
// 148 and 25 is 149, while 23 and 24 sit apart at 512 and 513.
s32 CCommentaryStitcher::RunningPositionSample(s32 i, u32 c, bool) const {
  if (c != mQrnStitch || i < 1 || i > 25) return -1;
  if (i == 23) return 512;
  if (i == 24) return 513;
  if (i == 25) return 149;
  return 126 + i;
}

s32 CCommentaryStitcher::NumberSample(s32 i, u32 c, bool before) const {
  if (c != mQrnStitch || i < 1 || i > 26) return -1;
  // Two runs of 26: number 1 is 250 before and 276 after, number 26 is 275 and 301.
  return before ? 249 + i : 275 + i;
}

s32 CCommentaryStitcher::GapAheadSample(s32 i, u32 c, bool) const {
  if (c != mQrnStitch || i < 0 || i > 16) return -1;
  // A gap of 0 is valid and has its own sample, so gaps 0 to 16 are samples 1 to 17.
  // GapBehindSample has the same range at 34 to 50.
  return i + 1;
}

s32 CCommentaryStitcher::GapBehindSample(s32 i, u32 c, bool) const {
  if (c != mQrnStitch || i < 0 || i > 16) return -1;
  return i + 34;
}

s32 CCommentaryStitcher::RoundSample(s32 i, u32 c, bool before) const {
  if (c != mKedoStitch || i < 0 || i > 19) return -1;
  // Both variants (with and without the year) carry the same numbers; the draw is still made.
  (void)std::rand();
  if (before) return 0;
  // 0 and 1 share sample 371, 2 to 17 give 372 to 387, and 18 and 19 stay at 387.
  if (i <= 1) return 371;
  if (i <= 17) return 370 + i;
  return 387;
}

s32 CCommentaryStitcher::CircuitSample(s32 circuit, u32 c, bool before) const {
  if (c != mKedoStitch || circuit < 0 || circuit > 17) return -1;
  if (!StitchBank::CircuitHasSamples(circuit)) return 0;
  // Four samples per circuit, circuit pair first and country pair second. Circuits without samples
  // still take up their four places in the numbering. Circuit 3 is at base + 12 and + 13, and its
  // country at base + 14 and + 15.
  return StitchBank::kKedoCircuitBase + 4 * circuit + (before ? 0 : 1);
}

s32 CCommentaryStitcher::CountrySample(s32 circuit, u32 c, bool before) const {
  if (c != mKedoStitch || circuit < 0 || circuit > 17) return -1;
  if (!StitchBank::CircuitHasSamples(circuit)) return 0;
  return StitchBank::kKedoCircuitBase + 4 * circuit + 2 + (before ? 0 : 1);
}

s32 CCommentaryStitcher::GetPoints(u32 c) const {
  if (c == mQrnStitch) DebugPrintf("GetPoints():unknown\n");
  return -1;
}

// --- Stitch --------------------------------------------------------------------------------------

s32 CCommentaryStitcher::WalkthroughSamples(StitchItem* items, s32 count, const s32* numbers) {
  // There is no room argument: both arrays must hold count entries. A number outside the
  // walkthrough range keeps its place with sample -1, so items[i] always belongs to numbers[i].
  for (s32 i = 0; i < count; ++i) {
    const s32 n = numbers[i];
    items[i].mCategory = mInstructor;
    items[i].mSample = n >= 0 && n < StitchBank::kWalkthroughCount ? StitchBank::kWalkthroughBase + n : -1;
  }
  return count;
}

// Writes at most room entries and returns how many are valid. Parts are appended as the tests
// below are reached, so moving a test changes the order of the list. A name that cannot be found
// returns 0 even when entries were already written, so the caller must go by the count and not by
// the contents.
s32 CCommentaryStitcher::Stitch(StitchItem* items, s32 room, s32 event, const CommentaryRequest& r,
                                CFreebaseParser& parser, u32 mainCategory, u32 stitchCategory, bool other) {
  s32 n = 0;
  auto add = [&](s32 sample, u32 category) {
    // Once the list is full, further parts are dropped without notice, and n cannot pass room.
    if (n < room) items[n++] = StitchItem{category, sample};
  };
  auto part = [&](s32 sample) { add(sample, stitchCategory); };
  u32 type = 0;
  s32 main = -1;
  // These two phrases bypass the parser: the event argument is not used and main stays -1. Their
  // types equal the values of PHRASE_SN_ISRUNNINGX_AHEAD and PHRASE_SN_ISRUNNINGX_BEHIND in
  // kPhraseTypes and must stay in step with them.
  if (r.mPhraseId == 254) {
    type = 0x280080;
  } else if (r.mPhraseId == 255) {
    type = 0x300080;
  } else {
    const s32 pick = parser.PickSample(event, other);
    // A failed pick leaves the type at 0, so none of the tests below match and the result is an
    // empty list.
    type = pick >= 0 ? parser.SampleType(pick) : 0;
    // PickSample counts from 0 and the list from 1: pick 4 is stored as sample 5.
    main = pick + 1;
  }
  // Set when an opening part has taken mDriver or mTeam, so that a closing part of the same kind
  // moves on to the second driver or team.
  bool driverUsed = false, teamUsed = false;
  // A position outside the grid, 0 included, is spoken as the last row. LookUp works on the
  // request's own value, without this replacement.
  const s32 position = r.mPosition >= 1 && r.mPosition <= kLastRunningRow ? r.mPosition : kLastRunningRow;
  // A name or a surname: the first name where it may be used, else a full name on an odd draw
  // (always for drivers 0 and 4), else the surname.
  auto nameOrSurname = [&](s32 driver, s32 firstNameFlag, bool before, const char* fullText,
                           const char* shortText) -> s32 {
    // This path makes no random draw, unlike the two below it.
    if (firstNameFlag && stitchCategory == mQrnStitch) {
      DebugPrintf("STITCH: first name\n");
      return FirstNameSample(driver, stitchCategory, before);
    }
    const s32 draw = std::rand();
    // Drivers 0 and 4 get the full name whatever the draw says, but the draw is still consumed.
    if ((draw & 1) || driver == 0 || driver == 4) {
      DebugPrintf("STITCH: random1 %d\n", driver);
      const s32 s = FullNameSample(driver, stitchCategory, before);
      if (s < 0) DebugPrintf("%s", fullText);
      return s;
    }
    DebugPrintf("STITCH: random2 %d\n", driver);
    const s32 s = ShortNameSample(driver, stitchCategory, before);
    if (s < 0) DebugPrintf("%s", shortText);
    return s;
  };

  // One opening at most: the first matching bit wins. When the main recording opens, no driver has
  // been used, so a closing name still speaks mDriver.
  if (type & Phrase::kMainFirst) {
    DebugPrintf("--- STITCH: first main event\n");
    add(main, mainCategory);
  } else if (type & Phrase::kPrefixNumber) {
    DebugPrintf("--- STITCH: prefix number\n");
    // Numbers, laps, teams and positions are added without a check, so a failed lookup becomes an
    // entry with sample -1. A failed driver name gives up the whole phrase instead.
    part(NumberSample(r.mNumber, stitchCategory, true));
  } else if (type & Phrase::kPrefixFullName) {
    DebugPrintf("--- STITCH: prefix name\n");
    const s32 s = FullNameSample(r.mDriver, stitchCategory, true);
    if (s < 0) {
      DebugPrintf("--- STITCH: prefix bad driver name\n");
      return 0;
    }
    part(s);
    driverUsed = true;
  } else if (type & Phrase::kPrefixNameOrSurname) {
    DebugPrintf("--- STITCH: prefix name or surname\n");
    const s32 s =
        nameOrSurname(r.mDriver, r.mDriverFirstName, true, "--- STITCH: PrefixNameOrSurname bad driver name name\n",
                      "--- STITCH: PrefixNameOrSurname bad driver name\n");
    if (s < 0) return 0;
    part(s);
    driverUsed = true;
  } else if (type & Phrase::kPrefixSurname) {
    DebugPrintf("--- STITCH: prefix surname\n");
    const s32 s = ShortNameSample(r.mDriver, stitchCategory, true);
    if (s < 0) {
      DebugPrintf("--- STITCH: PrefixSurname bad driver name\n");
      return 0;
    }
    part(s);
    driverUsed = true;
  } else if (type & Phrase::kPrefixTeam) {
    DebugPrintf("--- STITCH: prefix name\n");
    part(TeamSample(r.mTeam, stitchCategory, true));
    teamUsed = true;
  }
  // Separate tests from here to the main recording, so laps and a running position can follow
  // whichever opening was chosen.
  if (type & Phrase::kLapsBefore) {
    DebugPrintf("--- STITCH: PrefixLaps\n");
    part(LapsSample(r.mLaps, stitchCategory, true));
  }
  if (type & Phrase::kRunningPosition) {
    DebugPrintf("--- STITCH: prefix running pos\n");
    part(RunningPositionSample(position, stitchCategory, true));
  }
  if (type & Phrase::kMainMiddle) {
    DebugPrintf("--- STITCH: middle event main\n");
    add(main, mainCategory);
  }
  // A main recording in last place shuts out the whole chain of closing parts; laps and trailing
  // positions can still follow.
  const bool mainLast = (type & Phrase::kMainLast) != 0;
  if (mainLast) {
    DebugPrintf("--- STITCH: last event main\n");
    add(main, mainCategory);
  } else if (type & Phrase::kPostfixFullName) {
    DebugPrintf(driverUsed ? "--- STITCH 1\n" : "--- STITCH 2\n");
    if (driverUsed) DebugPrintf("STITCH: driver 1 used...\n");
    const s32 s = FullNameSample(driverUsed ? r.mSecondDriver : r.mDriver, stitchCategory, false);
    if (s < 0) {
      DebugPrintf("--- STITCH: PostfixName bad driver name\n");
      return 0;
    }
    DebugPrintf("--- STITCH: postfix name\n");
    part(s);
  } else if (type & Phrase::kPostfixNameOrSurname) {
    DebugPrintf("--- STITCH: postfix name or surname\n");
    // The driver and the first-name flag must switch together, or the flag of one driver would
    // decide how the other is named.
    const s32 d = driverUsed ? r.mSecondDriver : r.mDriver;
    const s32 first = driverUsed ? r.mSecondDriverFirstName : r.mDriverFirstName;
    const s32 s = nameOrSurname(d, first, false, "--- STITCH: PostfixNameOrSurname bad driver name\n",
                                "--- STITCH: PostfixNameOrSurname bad driver name\n");
    if (s < 0) return 0;
    part(s);
  } else if (type & Phrase::kPostfixGapAhead) {
    DebugPrintf("--- STITCH: postfix ahead\n");
    part(GapAheadSample(r.mGap, stitchCategory, false));
  } else if (type & Phrase::kPostfixGapBehind) {
    DebugPrintf("--- STITCH: postfix behind\n");
    part(GapBehindSample(r.mGap, stitchCategory, false));
  } else if (type & Phrase::kPostfixNumber) {
    DebugPrintf("--- STITCH: postfix number\n");
    part(NumberSample(r.mNumber, stitchCategory, false));
  } else if (type & Phrase::kPostfixTeam) {
    DebugPrintf("--- STITCH: postfix team\n");
    // After an opening team this speaks the second one; without an opening team it speaks mTeam.
    part(TeamSample(teamUsed ? r.mSecondTeam : r.mTeam, stitchCategory, false));
  } else if (type & Phrase::kPostfixCircuit) {
    DebugPrintf("--- STITCH: postfix circuit\n");
    part(CircuitSample(r.mCircuit, stitchCategory, false));
  } else if (type & Phrase::kPostfixCountry) {
    DebugPrintf("--- STITCH: postfix country\n");
    part(CountrySample(r.mCircuit, stitchCategory, false));
  } else if (type & Phrase::kPostfixRound) {
    DebugPrintf("--- STITCH: postfix round\n");
    part(RoundSample(r.mNumber, stitchCategory, false));
  } else if (type & Phrase::kPostfixPoints) {
    DebugPrintf("--- STITCH: PostfixPoints round\n");
    part(GetPoints(stitchCategory));
  }
  if (type & Phrase::kLapsAfter) {
    DebugPrintf("--- STITCH: PrefixLaps\n");
    part(LapsSample(r.mLaps, stitchCategory, false));
  }
  // Outside the chain above, so a position can follow the main recording or a closing part. An
  // earlier bit wins over the random choice.
  if (type & Phrase::kTrailingPosition) {
    part(PositionPhraseSample(position, stitchCategory, false));
  } else if (type & Phrase::kTrailingOrdinal) {
    part(OrdinalSample(position, stitchCategory, false));
  } else if (type & Phrase::kTrailingRandom) {
    // One draw decides: odd takes the position phrase, even the ordinal. Both use the after form.
    part((std::rand() & 1) ? PositionPhraseSample(position, stitchCategory, false)
                           : OrdinalSample(position, stitchCategory, false));
  }
  return n;
}

}  // namespace GameAudio
