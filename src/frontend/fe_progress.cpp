/*
 * Rebuilds the frontend's variables from a stored image and derives the unlocks and progress
 * figures from the save game. RestoreFrontendState prepares the image on a first start, copies it
 * over the live table, and only then lays the current options, race results and cards on top. The
 * challenge checks and the quick race update read scores or points from the save and open things
 * by writing 0 to lock variables; no function here sets a lock again. Each challenge check ends in
 * UpdateOverallProgress, which averages the disciplines. Without a save game, scores and points
 * read as 0.
 */
#include "frontend/fe_progress.h"

#include <array>
#include <initializer_list>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_limits.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_results.h"
#include "game/game_data.h"
#include "game/settings_access.h"

bool (*gFEDisplayOffsetQuery)(int32_t* x, int32_t* y) = nullptr;

namespace {

using Image = std::array<int32_t, kFEVariableCount>;

// The last index is included: Fill(v, 7, 20, 1) sets fourteen entries.
constexpr void Fill(Image& v, int32_t first, int32_t last, int32_t value) {
  for (int32_t i = first; i <= last; ++i) v[i] = value;
}

// Entries not named here stay 0. The image is built at compile time, so an index outside it stops
// the build instead of overwriting memory.
constexpr Image MakeInitialImage() {
  Image v{};
  v[2] = 11;
  Fill(v, 7, 20, 1);
  v[42] = 9;
  for (int32_t i : {44, 182, 184, 220, 238, 284, 355}) v[i] = 1;
  Fill(v, 123, 150, -1);
  Fill(v, 151, 164, 1);
  for (int32_t i : {169, 178, 179, 181}) v[i] = 1;
  // The list is not simply ascending: 10 comes before 9, so entry 196 holds 10 and entry 197 holds
  // 9.
  constexpr int32_t kRoundList[16] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13, 14, 15, 16};
  for (int32_t i = 0; i < 16; ++i) v[188 + i] = kRoundList[i];
  for (int32_t i : {206, 215, 216, 218, 224, 233, 234, 236, 241, 250, 251, 253, 258, 267, 268, 270, 288, 297, 298, 300})
    v[i] = 1;
  v[255] = 21;
  Fill(v, 272, 283, -1);
  for (int32_t i : {302, 308, 344, 351, 357, 439, 447, 448, 450}) v[i] = 1;
  for (int32_t i : {309, 339, 346, 352}) v[i] = 2;
  v[310] = v[353] = 3;
  for (int32_t i = 0; i < 21; ++i) v[314 + i] = i + 1;
  v[335] = 20;
  v[336] = 21;
  v[kFEVarFirstStart] = 1;
  v[455] = 1;
  v[462] = v[463] = 4;
  v[465] = 99;
  v[466] = 256;
  v[469] = 28;
  v[598] = 22;
  v[599] = 11;
  v[1258] = v[1259] = 1;
  v[kFEVarMusicVolume] = 50;
  v[kFEVarEffectVolume] = 70;
  v[kFEVarCommentaryVolume] = 80;
  v[kFEVarSpeakerSetup] = 1;
  v[kFEVarOSDLevel] = 2;
  v[1292] = 1;
  v[kFEVarDisplayX] = 16;
  v[kFEVarDisplayY] = 64;
  v[kFEVarTeamTheme] = -1;
  v[1311] = v[1312] = 1;
  Fill(v, 1325, 1330, 1);
  Fill(v, 1313, 1324, 2);
  v[1331] = 0xABCD;
  return v;
}

constexpr Image kInitialImage = MakeInitialImage();
Image gImage = kInitialImage;

// The language set of each region (mask of language numbers) and its two language-screen flags.
struct RegionLanguages {
  // Bit k stands for language number k: 0x40D holds languages 0, 2, 3 and 10.
  uint32_t mMask;
  int32_t mFlagA, mFlagB;
};
constexpr RegionLanguages kRegionLanguages[4] = {{0x40D, 1, 1}, {0x131, 1, 1}, {0x00E, 0, 1}, {0x800, 0, 0}};
constexpr int32_t kLanguageCount = 12;
constexpr int32_t kLanguageListLength = 5;
constexpr int32_t kLanguageTextBase[3] = {15, 16, 28};

// Writes four parallel lists of five slots: three of text numbers, each a base plus the language
// number, and one of the language numbers themselves. Region 0 gives 15, 17, 18, 25, 0 in the
// first list and 0, 2, 3, 10, 0 in the last. There 0 may be language 0 or an unused slot; in the
// other three a used slot is at least 15. A region out of range counts as 0.
void BuildLanguageLists(int32_t* image) {
  const int32_t region = gFEConsoleRegion >= 0 && gFEConsoleRegion < 4 ? gFEConsoleRegion : 0;
  const RegionLanguages& r = kRegionLanguages[region];
  image[kFEVarLanguageFlagA] = r.mFlagA;
  image[kFEVarLanguageFlagB] = r.mFlagB;
  // No region fills all five slots, so old entries would remain behind the new ones without this.
  for (int32_t list = 0; list < 4; ++list)
    for (int32_t i = 0; i < kLanguageListLength; ++i) image[kFEVarLanguageLists + list * kLanguageListLength + i] = 0;
  int32_t n = 0;
  for (int32_t k = 0; k < kLanguageCount && n < kLanguageListLength; ++k) {
    if (!(r.mMask & (1u << k))) continue;
    for (int32_t list = 0; list < 3; ++list)
      image[kFEVarLanguageLists + list * kLanguageListLength + n] = kLanguageTextBase[list] + k;
    image[kFEVarLanguageLists + 3 * kLanguageListLength + n] = k;
    ++n;
  }
}

void ResetProgress(uint8_t* save) {
  for (uint32_t record : {zeth::kSeasonSingleGP, zeth::kSeasonCustomGP, zeth::kSeasonFullGP, zeth::kSeasonTeamMate,
                          zeth::kSeasonDomination})
    ClearSeasonRecord(save + record);
  std::memset(save + zeth::kCarRaceStats, 0, zeth::kCarRaceStatsSize);
  std::memset(save + zeth::kCarChampionshipRows, 0, zeth::kCarChampionshipRowSize);
  std::memset(save + zeth::kDriverPicks, 0, zeth::kPickCountersSize);
  // Every challenge starts as never run: the race stores a rating only above what is there, and
  // a zero would read as a bronze medal won by an attempt that won nothing.
  const int32_t notRun = kFEChallengeNotRun;
  // Results are four-byte words at byte offsets in the save; memcpy writes them without relying on
  // alignment.
  for (uint32_t i = 0; i < 2 * zeth::kChallengeDisciplines; ++i)
    std::memcpy(save + zeth::kChallengeResults + 4 * i, &notRun, sizeof notRun);
}

// The fallback is cut to a byte, so this suits only options that stay within 0 to 255.
int32_t KeyByte(const char* name, int32_t fallback) { return SettingU8(name, static_cast<uint8_t>(fallback)); }

void TakeBackOptions() {
  // The query starts from the present position, and its answer is taken only when it returns true.
  int32_t x = GetFEVariable(kFEVarDisplayX), y = GetFEVariable(kFEVarDisplayY);
  if (gFEDisplayOffsetQuery && gFEDisplayOffsetQuery(&x, &y)) {
    SetFEVariable(kFEVarDisplayX, x);
    SetFEVariable(kFEVarDisplayY, y);
  }
  struct KeptOption {
    int32_t mVariable;
    const char* mKey;
  };
  static constexpr KeptOption kKept[] = {
      {kFEVarStereo, "StereoMode"},
      {kFEVarSpeakerSetup, "SpeakerSetup"},
      {kFEVarOSDLevel, "OSDLevel"},
      {kFEVarFIAPanels, "FIAPanels"},
      {kFEVarWideScreen, "AspectRatio"},
      {kFEVarMapDisplay, "MapDisplay"},
      {kFEVarSpeedDisplay, "SpeedDisplay"},
      {kFEVarEffectVolume, "EffectVolume"},
      {kFEVarCommentaryVolume, "CommentaryVolume"},
      {kFEVarMusicVolume, "MusicVolume"},
  };
  // A key that is missing leaves the kept value.
  for (const KeptOption& k : kKept) SetFEVariable(k.mVariable, KeyByte(k.mKey, GetFEVariable(k.mVariable)));
  const auto* control = static_cast<const uint8_t*>(gpDataLog->Get("ControlConfigs"));
  const auto* controller = static_cast<const uint8_t*>(gpDataLog->Get("ControllerConfigs"));
  // Control configurations are one byte per port, while controller configurations are whole
  // records of which byte 1 is taken. A missing block leaves its variables alone.
  for (int32_t p = 0; p < kFEPortCount; ++p) {
    if (control) SetFEVariable(kFEVarControlConfigs + p, control[p]);
    if (controller) SetFEVariable(kFEVarControllerOptions + p, controller[p * kControllerConfigRecordSize + 1]);
  }
}

// Converts the three award sets from roster team bits to frontend team bits: roster bit 7 becomes
// bit 3. The third variable also carries the number of teams in its set from bit 11 up, so teams
// 0, 1 and 2 give 7 + 3 * 2048 = 6151. Without a save all three become 0.
void TakeCardCollection(const uint8_t* save) {
  int32_t masks[3] = {};
  int32_t third = 0;
  for (int32_t set = 0; set < 3; ++set) {
    const uint32_t bits =
        save ? LoadField<uint32_t>(save, zeth::kCardAwardRecord + zeth::kCardTeamSetsInAward + 4 * set) : 0;
    for (int32_t t = 0; t < kTeamCount; ++t)
      if (bits & (1u << FETeamToRosterTeam(t))) {
        masks[set] |= 1 << t;
        if (set == 2) ++third;
      }
  }
  SetFEVariable(kFEVarCardMasks, masks[0]);
  SetFEVariable(kFEVarCardMasks + 1, masks[1]);
  SetFEVariable(kFEVarCardMasks + 2, masks[2] | (third * 2048));
}

// Challenge scores: each discipline's tasks, then its overall byte.
struct Discipline {
  const char* mName;
  uint32_t mOffset;
  // Also the index of the overall byte, which directly follows the task scores.
  int32_t mTasks;
};
// Five task bytes and one overall byte make each block six long, hence the offsets 6, 12, 18 and
// 24. The last block has seventeen tasks, with its overall byte at 24 + 17 = 41.
constexpr Discipline kBasics{"Basics", zeth::kChallengeScores, 5};
constexpr Discipline kWeather{"Weather", zeth::kChallengeScores + 6, 5};
constexpr Discipline kPitting{"Pitting", zeth::kChallengeScores + 12, 5};
constexpr Discipline kRaceCraft{"RaceCraft", zeth::kChallengeScores + 18, 5};
constexpr Discipline kExperience{"Experience", zeth::kChallengeScores + 24, 17};
constexpr int32_t kPassScore = 60;

// The task counts from 0 here, whereas the task lists given to Passed count from 1.
int32_t Score(const Discipline& d, int32_t task) {
  const uint8_t* save = FEZethSaveGame();
  return save ? save[d.mOffset + task] : 0;
}
int32_t Overall(const Discipline& d) { return Score(d, d.mTasks); }
bool Passed(const Discipline& d, std::initializer_list<int32_t> tasks) {
  for (int32_t t : tasks)
    if (Score(d, t - 1) < kPassScore) return false;
  return true;
}

struct Opening {
  // The list does not own its numbers; they last only as long as the call that was given the
  // braces, so an Opening must not be stored.
  std::initializer_list<int32_t> mTasks;
  int32_t mLock;
  const char* mLine;
};

// The locks are opened before the overall update because that update counts the open ones for its
// options percentage.
void RunDisciplineCheck(const Discipline& d, std::initializer_list<Opening> openings) {
  DebugPrintf("%s : %d, %d, %d, %d, %d, Overall : %d\n", d.mName, Score(d, 0), Score(d, 1), Score(d, 2), Score(d, 3),
              Score(d, 4), Overall(d));
  for (const Opening& o : openings)
    if (Passed(d, o.mTasks)) {
      SetFEVariable(o.mLock, 0);
      DebugPrintf("%s", o.mLine);
    }
  UpdateOverallProgress();
}

struct QuickRaceStep {
  int32_t mPoints, mRound;
};
// Points must keep rising: StepsReached counts the entries passed and the count less one is taken
// as the newest step. The first three cost nothing, so they are reached with a total of 0.
constexpr QuickRaceStep kQuickRaceSteps[17] = {{0, 12},  {0, 15},  {0, 10},  {2, 4},   {5, 1},  {8, 6},
                                               {12, 5},  {17, 16}, {23, 9},  {30, 11}, {38, 8}, {45, 2},
                                               {53, 13}, {61, 3},  {70, 14}, {80, 17}, {100, 7}};

// A total of 10 passes 0, 0, 0, 2, 5 and 8, which makes 6 steps.
int32_t StepsReached(int32_t total) {
  int32_t n = 0;
  for (const QuickRaceStep& s : kQuickRaceSteps)
    if (total >= s.mPoints) ++n;
  return n;
}

// The position is the grade, and 255 only ends the list.
constexpr uint8_t kGradeThresholds[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 100, 255};

}  // namespace

int32_t* FEVariableImage() { return gImage.data(); }
// This also brings back the first-start flag, so the next RestoreFrontendState resets the save's
// progress as well.
void ResetFEVariableImage() { gImage = kInitialImage; }

uint8_t* FEZethSaveGame() { return gpDataLog ? static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame")) : nullptr; }

// The table is its own inverse (3 gives 7 and 7 gives 3), so the same call converts back. A number
// out of range gives 0, which is also a real team.
int32_t FETeamToRosterTeam(int32_t feTeam) {
  static constexpr int32_t kOrder[kTeamCount] = {0, 1, 2, 7, 5, 4, 8, 3, 6, 9, 10};
  return feTeam >= 0 && feTeam < kTeamCount ? kOrder[feTeam] : 0;
}

// Takes the last threshold reached: 65 gives grade 6, 99 gives 10, 100 gives 11. Anything below 10
// is grade 0.
int32_t ScoreGrade(int32_t score) {
  int32_t grade = 0;
  for (int32_t i = 0; kGradeThresholds[i] != 255; ++i)
    if (score >= kGradeThresholds[i]) grade = i;
  return grade;
}

// Packs both choices into one byte, track in the high four bits and commentary music in the low
// four: track 3 with commentary 2 is 50. Larger values lose their upper bits.
void StoreMusicChoice(int32_t gameMode) {
  if (gameMode < 0 || gameMode > 20) return;
  const int32_t track = SettingU8("MusicTrack", 0), commentary = SettingU8("CommentaryMusic", 0);
  SetFEVariable(kFEVarMusicChoices + gameMode, (track * 16 + (commentary & 15)) & 255);
}

void RestoreFrontendState() {
  int32_t* image = FEVariableImage();
  uint8_t* save = FEZethSaveGame();
  // These changes go into the image, so they must come before the copy that carries them to the
  // live table.
  if (image[kFEVarFirstStart] != 0) {
    BuildLanguageLists(image);
    if (save) ResetProgress(save);
    image[kFEVarGameMode] = kFEModeDemo;
  }
  if (int32_t* live = GetFEVariableTable()) {
    // The smaller count bounds the copy, so neither the live table nor the image is overrun.
    const int32_t count = gpFEVariables->mCount < kFEVariableCount ? gpFEVariables->mCount : kFEVariableCount;
    std::memcpy(live, image, static_cast<size_t>(count) * sizeof(int32_t));
  }
  // Must follow the copy, which would otherwise put the image's older options back over the
  // current ones.
  TakeBackOptions();
  StoreMusicChoice(GetFEVariable(kFEVarGameMode));
  // Race results are processed only when this is not a first start, so the test has to come before
  // the flag is cleared below.
  if (GetFEVariable(kFEVarFirstStart) == 0) RunAfterRaceStep(GetFEVariable(kFEVarGameMode));
  SetFEVariable(kFEVarFirstStart, 0);
  for (int32_t i : {477, 478, 480}) SetFEVariable(i, 0);
  TakeCardCollection(save);
}

void CheckBasicsUnlocks() {
  RunDisciplineCheck(kBasics, {{{1, 2, 3, 4, 5}, kFEVarLockSingleGP, "  All 5 tasks complete - Opening Single GP\n"}});
}
void CheckWeatherUnlocks() {
  RunDisciplineCheck(kWeather, {{{1, 2, 3}, kFEVarLockWetWeather, "  Opening Wet Weather\n"},
                                {{4, 5}, kFEVarLockVariableWeather, "  Opening Variable Weather\n"}});
}
// The groups are independent: passing task 3 alone opens interactive pitting even if tasks 1 and 2
// are below 60.
void CheckPittingUnlocks() {
  RunDisciplineCheck(kPitting, {{{1, 2}, kFEVarLockFuelUse, "  Opening Fuel Use\n"},
                                {{3}, kFEVarLockInteractivePits, "  Opening Interactive Pitting\n"},
                                {{4, 5}, kFEVarLockTyreWear, "  Opening Tyre Wear\n"}});
}
void CheckRaceCraftUnlocks() {
  RunDisciplineCheck(kRaceCraft, {{{1}, kFEVarLockManualGears, "  Opening Manual Gears\n"},
                                  {{4, 5}, kFEVarLockFIARules, "  Opening FIA Rules\n"},
                                  {{2}, kFEVarLockDamage, "  Opening Damage\n"},
                                  {{3}, kFEVarLockFailures, "  Opening Failures\n"}});
}
// No lock hangs on these tasks directly; they count through the overall average.
void ReportExperience() {
  DebugPrintf("Experience : Overall : %d\n", Overall(kExperience));
  UpdateOverallProgress();
}

// The average is rounded down: overalls of 80, 80, 80, 80 and 0 give 64, which opens the first
// three game types but not Domination.
void UpdateOverallProgress() {
  const Discipline* disciplines[5] = {&kBasics, &kWeather, &kPitting, &kRaceCraft, &kExperience};
  int32_t sum = 0;
  for (const Discipline* d : disciplines) sum += Overall(*d);
  const int32_t overall = sum / 5;
  DebugPrintf("Overall Percentage = %d%%\n", overall);
  struct GameTypeOpening {
    bool mReached;
    int32_t mLock;
    const char* mLine;
  };
  const GameTypeOpening openings[4] = {{overall > 19, kFEVarLockCustomGP, "  Opening Custom GP\n"},
                                       {overall > 29, kFEVarLockFullGP, "  Opening FULL GP\n"},
                                       {overall > 54, kFEVarLockTeamMate, "  Opening Teammate Challenge\n"},
                                       {overall >= 80, kFEVarLockDomination, "  Opening Domination\n"}};
  for (const GameTypeOpening& o : openings)
    if (o.mReached) {
      SetFEVariable(o.mLock, 0);
      DebugPrintf("%s", o.mLine);
    }
  SetFEVariable(kFEVarOverall, overall);
  for (int32_t i = 0; i < 5; ++i) SetFEVariable(kFEVarDisciplineOverall + i, Overall(*disciplines[i]));
  // Read before the new grade is stored at the end, as the task grade block below is filled with
  // it.
  const int32_t previousGrade = GetFEVariable(kFEVarOverallGrade);
  for (int32_t n = 0; n < 5; ++n)
    for (int32_t d = 0; d < 4; ++d) {
      // Scores are stored by discipline, five to each: the third task of the third discipline
      // lands at offset 5 * 2 + 2 = 12.
      const int32_t score = Score(*disciplines[d], n);
      SetFEVariable(kFEVarTaskScores + 5 * d + n, score);
      SetFEVariable(kFEVarTaskGrades + 5 * d + n, ScoreGrade(score));
    }
  // The task grades of the first four disciplines end up holding the overall grade before this
  // update: the whole grade block takes it before the Experience grades are written again.
  for (int32_t i = kFEVarTaskGrades; i <= 563; ++i) SetFEVariable(i, previousGrade);
  // The seventeen tasks fill 510 to 526 and 547 to 563, the ends of the score and grade ranges
  // that the loops before and after this run to.
  for (int32_t j = 0; j < kExperience.mTasks; ++j) {
    const int32_t score = Score(kExperience, j);
    SetFEVariable(510 + j, score);
    SetFEVariable(547 + j, ScoreGrade(score));
  }
  SetFEVariable(kFEVarOverallGrade, ScoreGrade(overall));
  // Relies on the nine option locks being consecutive variables. Multiplying first keeps the
  // percentage from dropping to 0: four open give 400 / 9 = 44.
  int32_t open = 0;
  for (int32_t i = kFEVarLockWetWeather; i <= kFEVarLockFailures; ++i) open += GetFEVariable(i) == 0;
  SetFEVariable(kFEVarOptionsOpen, open * 100 / 9);
  // Counts the stored scores, so both score loops must have run; above 59 is the same limit as
  // kPassScore.
  int32_t passed = 0;
  for (int32_t i = kFEVarTaskScores; i <= 526; ++i) passed += GetFEVariable(i) > 59;
  SetFEVariable(kFEVarTasksPassed, passed);
}

void UpdateQuickRaceProgress() {
  const uint8_t* save = FEZethSaveGame();
  // Taken from the stored total before it is replaced below; otherwise no newly reached step would
  // be noticed.
  const int32_t before = StepsReached(GetFEVariable(kFEVarQuickRaceTotal));
  const int32_t a = save ? LoadField<int32_t>(save, zeth::kQuickRacePointsA) : 0;
  const int32_t b = save ? LoadField<int32_t>(save, zeth::kQuickRacePointsB) : 0;
  SetFEVariable(kFEVarQuickRaceThird, save ? LoadField<int32_t>(save, zeth::kQuickRaceThird) : 0);
  SetFEVariable(kFEVarQuickRacePointsA, a);
  SetFEVariable(kFEVarQuickRacePointsB, b);
  const int32_t total = a + b;
  SetFEVariable(kFEVarQuickRaceTotal, total);
  const int32_t after = StepsReached(total);
  for (int32_t step = 0; step < 17; ++step)
    if (total >= kQuickRaceSteps[step].mPoints) SetFEVariable(kFEVarQuickRaceLocks + step, 0);
  // Selects the circuit of the newest step only, even when several open at once. Going from 4
  // points to 12 moves from 4 steps to 7, so the step {12, 5} is chosen and round 5 becomes the
  // circuit.
  if (after != before && after > 0)
    SetFEVariable(kFEVarQuickRaceCircuit, RoundToFETrack(kQuickRaceSteps[after - 1].mRound));
  // The save keeps best results by round, counted from 1, while the variables follow the step
  // order: step 0 is round 12 and reads the word at offset 44.
  for (int32_t step = 0; step < 17; ++step) {
    const int32_t round = kQuickRaceSteps[step].mRound;
    SetFEVariable(kFEVarQuickRaceBest + step,
                  save ? LoadField<int32_t>(save, zeth::kQuickRaceBest + 4 * (round - 1)) : 0);
  }
  UpdatePlayerStatistics();
}
