// The sample disc's string tables: the project's own short wording of every text id the race
// reads, in each language folder, written as "locale/<FOLDER>/INGAME.str"; the frontend's "FE" table
// beside it (tools/mkdisc/frontend/fe_strings.h).
//
// Wording is UTF-8 with "{N}" marking parameter slot N. Languages the sample fonts cannot show
// (the eastern folder) carry the English wording.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace mkdisc {

// Wording of one id by folder: English (also American and the eastern folder), French, German,
// Italian, Spanish, Swedish, Dutch. A null entry falls back to English.
struct SampleWording {
  int mId;
  const char* mEnglish;
  const char* mFrench;
  const char* mGerman;
  const char* mItalian;
  const char* mSpanish;
  const char* mSwedish;
  const char* mDutch;
};
// Languages in the wording's column order.
constexpr int kWordingLanguages = 7;
// The wording of a column (0-6); English where the column has none.
const char* WordingInLanguage(const SampleWording& w, int language);

// Rows of wording made while the tool runs; the store keeps their texts for the program's run.
class WordingStore {
 public:
  // An id worded in every language (texts in column order).
  SampleWording Row(int id, const std::string (&texts)[kWordingLanguages]);
  // An id worded in English only (the other languages fall back to it).
  SampleWording EnglishRow(int id, std::string text);

 private:
  const char* Keep(std::string text);
  std::deque<std::string> mTexts;
};

extern const SampleWording kSampleIngameWording[];
extern const int kSampleIngameWordingCount;
// The menus' and the info panel pages' block.
extern const SampleWording kSamplePagesWording[];
extern const int kSamplePagesWordingCount;

// The wording of an id of a wording table for a folder name ("" for an id without wording).
std::string SampleWordingIn(const SampleWording* table, int count, const char* folder, int id);
// A wording table parsed for a folder, ids 0 to the highest worded id (name: for messages).
std::vector<StringTableEntry> SampleTableOf(const SampleWording* table, int count, const char* folder,
                                            const char* name);
// The wording of an "INGAME" id for a folder name ("" for an id without wording).
std::string SampleWordingFor(const char* folder, int id);
// The parsed "INGAME" table of a folder, ids 0 to the highest worded id.
std::vector<StringTableEntry> SampleIngameTable(const char* folder);

void WriteSampleStringTables(DiscTree& tree);

}  // namespace mkdisc
