// The spoken commentary of the sample disc: phrases said by the speech synthesiser (espeak-ng)
// in each language a commentary folder names, in the project's own words; the two voices' main
// and stitch banks per language; the phrase tables of the three voices and the format file that
// describes their syntax (docs/formats/phrase_tables.md). The tables agree with game audio's
// phrase-to-event and stitch tables: every event has its samples, and every stitch lookup's
// sample number is a sound of the stitch bank.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/mkdisc/audio/audio_writers.h"
#include "tools/mkdisc/gameaudio/game_sounds.h"

namespace mkdisc::gameaudio {

struct CommentaryLanguage {
  const char* mFolder;  // "Sound/COMM_ENG/"
  const char* mVoice;   // the synthesiser's voice
};
extern const CommentaryLanguage kCommentaryLanguages[6];

// Speech in one of the synthesiser's voices, at the game sounds' rate (empty when the
// synthesiser is not there: the tool then writes silence of a tenth of a second).
audio::Pcm Speak(const std::string& text, const char* voice);

// The phrase tables' texts (their first line is a comment) and the format file.
std::string FormatFileText();
std::string PhraseTableText(int voice);  // 0 Qrn, 1 Kedo, 2 instructor
// The phrase type names of a voice's samples in table order, and the number of samples of each
// event (kept beside the tables for the tests).
std::vector<std::string> PhraseTableTypes(int voice);
std::vector<int> PhraseTableEventSizes(int voice);

// A spoken bank: its distinct utterances (11025 Hz) and, per sound number, the utterance it says.
constexpr u32 kCommentaryRate = 11025;
struct SpokenBankData {
  std::string mName;
  std::vector<audio::Pcm> mUtterances;
  std::vector<std::pair<u32, u32>> mSounds;  // (sound number, utterance index)
};
// The four commentary banks of a language: "QrnM", "QrnS", "TV_M", "TV_S".
std::vector<SpokenBankData> CommentaryBanks(const CommentaryLanguage& language);
// The sound numbers of a voice's stitch bank ("QrnS" or "TV_S") in the English texts, with the
// text each says (tests read them).
std::vector<std::pair<u32, std::string>> StitchTexts(bool qrn, int language);

// Every commentary file: the format file, the three tables, and the banks of every language.
SoundFiles CommentaryFiles();
// Its two parts: the format file and the tables, and the four banks of one language.
SoundFiles CommentaryTableFiles();
SoundFiles CommentaryLanguageFiles(const CommentaryLanguage& language);
// The frontend's spoken language names (SPVL, sounds 271-278).
std::vector<GameSound> LanguageNameSounds();

}  // namespace mkdisc::gameaudio
