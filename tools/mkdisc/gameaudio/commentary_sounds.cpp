/*
 * Turns tables of text into spoken commentary banks and the phrase tables that go with them.
 * VoiceEvents fixes the order of a voice's samples, and both the table text and the main banks are
 * generated from it, so their numbering agrees. StitchEntries asks the game's own stitcher which
 * sound number stands for a name, gap or position and pairs that number with words. SpokenBank
 * gathers such pairs and synthesises them in Build. All synthesis passes through Speak, whose lock
 * guards the single espeak-ng instance and the pointer its callback writes to.
 */
#include "tools/mkdisc/gameaudio/commentary_sounds.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "audio/ddlayer/map_format.h"
#include "game/roster_names.h"
#include "gameaudio/commentary_playback.h"

namespace mkdisc::gameaudio {

// The order must match the Lang enum and the first index of the text tables below, since
// CommentaryBanks derives the language from an entry's position here.
const CommentaryLanguage kCommentaryLanguages[6] = {
    {"Sound/COMM_ENG/", "en-gb"}, {"Sound/COMM_FRA/", "fr-fr"}, {"Sound/COMM_GER/", "de"},
    {"Sound/COMM_ITA/", "it"},    {"Sound/COMM_DUT/", "nl"},    {"Sound/COMM_JAP/", "ja"},
};

namespace {

namespace SB = GameAudio::StitchBank;

// --- The synthesiser -------------------------------------------------------------------------------

std::mutex gSpeechLock;
// Where Collect appends audio. It is set only inside Speak, under gSpeechLock, and points at a
// local there, so it must be null again before Speak returns.
audio::Pcm* gpSpeech = nullptr;

// The synthesiser calls this repeatedly with chunks of one utterance, so samples are appended
// rather than assigned. A null wav marks the end of synthesis and adds nothing. Returning 0 tells
// the synthesiser to carry on; 1 would abort it.
int Collect(short* wav, int samples, espeak_EVENT*) {
  if (wav && samples > 0 && gpSpeech) gpSpeech->insert(gpSpeech->end(), wav, wav + samples);
  return 0;
}

// The static initialiser runs once, on the first call, and its result is kept: a failed start is
// not tried again for the rest of the process.
bool SpeechReady() {
  static const bool ready = [] {
    // A successful start returns the sample rate in Hz and a failure returns a negative value,
    // hence the test. In synchronous mode the audio goes to the callback instead of a sound
    // device.
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) <= 0) return false;
    espeak_SetSynthCallback(Collect);
    // The final 0 makes 185 an absolute rate in words per minute, not a change to the current one.
    espeak_SetParameter(espeakRATE, 185, 0);
    return true;
  }();
  return ready;
}

// A voice by its file name ("de") or, failing that, by its language ("en-gb", "fr-fr"), as the
// synthesiser's own command line chooses them.
bool SelectVoice(const char* voice) {
  if (espeak_SetVoiceByName(voice) == EE_OK) return true;
  // Fields left at zero put no condition on the match, so the language alone decides.
  espeak_VOICE wanted{};
  wanted.languages = voice;
  return espeak_SetVoiceByProperties(&wanted) == EE_OK;
}

// --- The words of each language ----------------------------------------------------------------------

enum Lang { kEn, kFr, kDe, kIt, kNl, kJa };

// The three ordinal tables hold positions 1 to 24 at indices 0 to 23. German, Dutch and Japanese
// have none because Ordinal writes a number for them.
const char* const kOrdinalsEn[24] = {"first",        "second",        "third",        "fourth",       "fifth",
                                     "sixth",        "seventh",       "eighth",       "ninth",        "tenth",
                                     "eleventh",     "twelfth",       "thirteenth",   "fourteenth",   "fifteenth",
                                     "sixteenth",    "seventeenth",   "eighteenth",   "nineteenth",   "twentieth",
                                     "twenty first", "twenty second", "twenty third", "twenty fourth"};
const char* const kOrdinalsFr[24] = {
    "premier",      "deuxième",    "troisième",       "quatrième",      "cinquième",       "sixième",
    "septième",     "huitième",    "neuvième",        "dixième",        "onzième",         "douzième",
    "treizième",    "quatorzième", "quinzième",       "seizième",       "dix-septième",    "dix-huitième",
    "dix-neuvième", "vingtième",   "vingt et unième", "vingt-deuxième", "vingt-troisième", "vingt-quatrième"};
const char* const kOrdinalsIt[24] = {
    "primo",          "secondo",         "terzo",        "quarto",       "quinto",          "sesto",
    "settimo",        "ottavo",          "nono",         "decimo",       "undicesimo",      "dodicesimo",
    "tredicesimo",    "quattordicesimo", "quindicesimo", "sedicesimo",   "diciassettesimo", "diciottesimo",
    "diciannovesimo", "ventesimo",       "ventunesimo",  "ventiduesimo", "ventitreesimo",   "ventiquattresimo"};

// The format must hold a single int conversion. Results are cut at 95 bytes, and accented or
// Japanese letters take several bytes each in UTF-8.
std::string Fmt(const char* format, int n) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, n);
  return buffer;
}
// The overload for a %s format, cut at 159 bytes. The argument's type picks the overload, so a
// format has to be paired with the matching kind of value.
std::string Fmt(const char* format, const std::string& s) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, s.c_str());
  return buffer;
}

// For English, French and Italian n must be 1 to 24, as it indexes a table unchecked: n = 21 gives
// "twenty first". The other languages print the number, so 21 in German gives "Platz 21".
std::string Ordinal(Lang l, int n) {
  switch (l) {
    case kEn:
      return kOrdinalsEn[n - 1];
    case kFr:
      return kOrdinalsFr[n - 1];
    case kIt:
      return kOrdinalsIt[n - 1];
    case kDe:
      return Fmt("Platz %d", n);
    case kNl:
      return Fmt("plaats %d", n);
    default:
      return Fmt("%d位", n);
  }
}

// A phrase around a position: the languages with ordinal words (English, French, Italian) put the
// word in the format's %s, the others the number in its %d.
std::string AtPosition(Lang l, int n, const char* const (&formats)[6]) {
  return l == kEn || l == kFr || l == kIt ? Fmt(formats[l], Ordinal(l, n)) : Fmt(formats[l], n);
}

// For n = 3 French gives "en troisième position" through the ordinal word, while German gives "auf
// Platz 3" straight from the number.
std::string PositionPhrase(Lang l, int n) {
  static const char* const kFormats[6] = {"in %s position",  "en %s position", "auf Platz %d",
                                          "in %s posizione", "op plaats %d",   "%d位です"};
  return AtPosition(l, n, kFormats);
}

// Takes 1 to 25, where 25 is not a position but the phrase for running last. Handling it first
// also keeps it away from the ordinal tables, which end at 24.
std::string Running(Lang l, int n) {
  if (n == 25) {
    static const char* const kLast[6] = {"is running last", "est dernier",       "fährt als Letzter",
                                         "è ultimo",        "rijdt als laatste", "最後尾です"};
    return kLast[l];
  }
  static const char* const kFormats[6] = {
      "is running %s", "est %s", "fährt auf Platz %d", "è %s", "rijdt op plaats %d", "%d位を走っています"};
  return AtPosition(l, n, kFormats);
}

// Words for one row of the stitcher's gap table. Rows 0 and 1 are the closest gaps, 2 to 12 are
// counted in seconds, 13 and 14 in minutes, and 15 and up in laps.
std::string Gap(Lang l, int row, bool ahead) {
  // Seconds for rows 2 to 12, indexed by row - 2: row 2 says 3 seconds, row 4 says 10 and row 12
  // says 50.
  static const int kSeconds[11] = {3, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
  struct Words {
    const char *near, *under3, *seconds, *minute, *minuteHalf, *lap, *overLap;
  };
  static const Words kAhead[6] = {
      {"right in front", "less than three seconds ahead", "%d seconds ahead", "a minute ahead",
       "a minute and a half ahead", "a lap ahead", "more than a lap ahead"},
      {"juste devant", "moins de trois secondes devant", "%d secondes devant", "une minute devant",
       "une minute et demie devant", "un tour devant", "plus d'un tour devant"},
      {"direkt davor", "weniger als drei Sekunden voraus", "%d Sekunden voraus", "eine Minute voraus",
       "anderthalb Minuten voraus", "eine Runde voraus", "mehr als eine Runde voraus"},
      {"proprio davanti", "meno di tre secondi davanti", "%d secondi davanti", "un minuto davanti",
       "un minuto e mezzo davanti", "un giro davanti", "più di un giro davanti"},
      {"vlak voor", "minder dan drie seconden voor", "%d seconden voor", "een minuut voor", "anderhalve minuut voor",
       "een ronde voor", "meer dan een ronde voor"},
      {"すぐ前です", "三秒以内の差で前です", "%d秒前です", "一分前です", "一分半前です", "一周前です",
       "一周以上前です"},
  };
  static const Words kBehind[6] = {
      {"right behind", "less than three seconds behind", "%d seconds behind", "a minute behind",
       "a minute and a half behind", "a lap behind", "more than a lap behind"},
      {"juste derrière", "moins de trois secondes derrière", "%d secondes derrière", "une minute derrière",
       "une minute et demie derrière", "un tour derrière", "plus d'un tour derrière"},
      {"direkt dahinter", "weniger als drei Sekunden zurück", "%d Sekunden zurück", "eine Minute zurück",
       "anderthalb Minuten zurück", "eine Runde zurück", "mehr als eine Runde zurück"},
      {"proprio dietro", "meno di tre secondi dietro", "%d secondi dietro", "un minuto dietro",
       "un minuto e mezzo dietro", "un giro dietro", "più di un giro dietro"},
      {"vlak achter", "minder dan drie seconden achter", "%d seconden achter", "een minuut achter",
       "anderhalve minuut achter", "een ronde achter", "meer dan een ronde achter"},
      {"すぐ後ろです", "三秒以内の差で後ろです", "%d秒後ろです", "一分後ろです", "一分半後ろです", "一周後ろです",
       "一周以上後ろです"},
  };
  // Both tables share one layout, so the row tests below serve either direction. Only the seconds
  // entry holds a %d and goes through Fmt; the others are returned as they stand.
  const Words& w = ahead ? kAhead[l] : kBehind[l];
  if (row == 0) return w.near;
  if (row == 1) return w.under3;
  if (row <= 12) return Fmt(w.seconds, kSeconds[row - 2]);
  if (row == 13) return w.minute;
  if (row == 14) return w.minuteHalf;
  return row == 15 ? w.lap : w.overLap;
}

std::string Laps(Lang l, int laps) {
  static const char* const kFormats[6] = {"%d laps", "%d tours", "%d Runden", "%d giri", "%d ronden", "%d周"};
  return Fmt(kFormats[l], laps);
}
std::string Points(Lang l, int points) {
  static const char* const kFormats[6] = {"%d points", "%d points", "%d Punkte", "%d punti", "%d punten", "%dポイント"};
  return Fmt(kFormats[l], points);
}
// Rows 0 and 19 have wording of their own. The rows between say their own number, so row 5 is
// "round 5".
std::string Round(Lang l, int row) {
  static const char* const kOpening[6] = {"the opening round", "la première manche", "das erste Rennen",
                                          "la prima gara",     "de eerste race",     "開幕戦"};
  static const char* const kFinal[6] = {"the final round of the championship",   "la dernière manche du championnat",
                                        "das letzte Rennen der Meisterschaft",   "l'ultima gara del campionato",
                                        "de laatste race van het kampioenschap", "最終戦"};
  static const char* const kRound[6] = {"round %d", "la manche %d", "Rennen %d", "la gara %d", "race %d", "第%d戦"};
  if (row == 0) return kOpening[l];
  if (row == 19) return kFinal[l];
  return Fmt(kRound[l], row);
}

// The lead commentator's remarks: one sample of the bank says each; events take them in turn.
const char* const kQrnRemarks[6][12] = {
    {"What a move that was.", "He is really pushing now.", "The gap is coming down.", "A tidy lap there.",
     "That was close.", "He has taken the lead.", "The crowd loves this.", "Traffic ahead for him.",
     "Into the pits he comes.", "A great start.", "He is under pressure.", "A good recovery."},
    {"Quelle manoeuvre.", "Il attaque vraiment.", "L'écart se réduit.", "Un tour propre.", "C'était serré.",
     "Il prend la tête.", "Le public adore ça.", "Du trafic devant lui.", "Il rentre aux stands.",
     "Un excellent départ.", "Il est sous pression.", "Belle récupération."},
    {"Was für ein Manöver.", "Er gibt jetzt richtig Gas.", "Der Abstand schrumpft.", "Eine saubere Runde.",
     "Das war knapp.", "Er übernimmt die Führung.", "Das Publikum ist begeistert.", "Verkehr vor ihm.",
     "Er kommt an die Box.", "Ein toller Start.", "Er steht unter Druck.", "Gut gefangen."},
    {"Che manovra.", "Sta spingendo davvero.", "Il distacco si riduce.", "Un giro pulito.", "Era vicino.",
     "Passa in testa.", "Il pubblico adora tutto questo.", "Traffico davanti a lui.", "Entra ai box.",
     "Una partenza splendida.", "È sotto pressione.", "Un buon recupero."},
    {"Wat een inhaalactie.", "Hij geeft nu echt gas.", "Het gat wordt kleiner.", "Een nette ronde.",
     "Dat was op het nippertje.", "Hij neemt de leiding.", "Het publiek geniet.", "Verkeer voor hem.",
     "Hij komt de pits in.", "Een geweldige start.", "Hij staat onder druk.", "Mooi hersteld."},
    {"素晴らしい抜き方です。", "攻めていますね。", "差が縮まっています。", "きれいな周回です。", "危なかった。",
     "トップに立ちました。", "観客は大喜びです。", "前に遅い車がいます。", "ピットに入ります。",
     "素晴らしいスタートです。", "プレッシャーを受けています。", "うまく立て直しました。"},
};
// Six remarks per language against twelve in kQrnRemarks. VoiceEvents wraps its indices at these
// sizes, so its pool numbers must change together with either table.
const char* const kKedoRemarks[6][6] = {
    {"Conditions look good today.", "The track is getting quicker.", "Tyre wear will matter here.",
     "A demanding circuit.", "The weather could change.", "Strategy is the key today."},
    {"Les conditions sont bonnes.", "La piste devient plus rapide.", "L'usure des pneus comptera.",
     "Un circuit exigeant.", "La météo pourrait changer.", "La stratégie sera décisive."},
    {"Die Bedingungen sind gut.", "Die Strecke wird schneller.", "Der Reifenverschleiß zählt hier.",
     "Eine anspruchsvolle Strecke.", "Das Wetter könnte umschlagen.", "Die Strategie entscheidet."},
    {"Le condizioni sono buone.", "La pista diventa più veloce.", "L'usura delle gomme conterà.",
     "Un circuito impegnativo.", "Il tempo potrebbe cambiare.", "La strategia sarà decisiva."},
    {"De omstandigheden zijn goed.", "De baan wordt sneller.", "Bandenslijtage telt hier.", "Een zwaar circuit.",
     "Het weer kan omslaan.", "Strategie is vandaag de sleutel."},
    {"今日はコンディションが良いです。", "路面が速くなっています。", "タイヤの摩耗が重要です。",
     "難しいサーキットです。", "天気が変わるかもしれません。", "今日は戦略が鍵です。"},
};
// Remarks that name a driver before them.
const char* const kNamedRemark[6] = {
    "is on a flying lap.",  "est dans un tour rapide.", "ist auf einer schnellen Runde.",
    "è in un giro veloce.", "rijdt een snelle ronde.",  "がアタック中です。"};

// Index d goes with the surname in roster::kDrivers[d]; StitchEntries joins the two into a full
// name.
const char* const kFirstNames[kCarCount] = {"Adam",  "Bruno", "Carl", "Dario", "Emil",  "Felix", "Gus",  "Hugo",
                                            "Ivo",   "Jonas", "Karl", "Leon",  "Marco", "Nils",  "Otto", "Piet",
                                            "Quinn", "Rafe",  "Sven", "Timo",  "Ugo",   "Viktor"};
// Circuit and country names by circuit id (the circuit table's ids).
const char* const kCircuitNames[18] = {
    "Silverstone", "Melbourne",       "Sepang",   "Interlagos",      "Imola",        "Barcelona",
    "the A1 Ring", "Monte Carlo",     "Montreal", "the Nurburgring", "Silverstone",  "Magny Cours",
    "Hockenheim",  "the Hungaroring", "Spa",      "Monza",           "Indianapolis", "Suzuka"};
const char* const kCountryNames[18] = {"Britain", "Australia", "Malaysia", "Brazil", "",        "Spain",
                                       "Austria", "Monaco",    "Canada",   "",       "Britain", "France",
                                       "Germany", "Hungary",   "Belgium",  "Italy",  "",        "Japan"};

// --- Tables ------------------------------------------------------------------------------------------

constexpr int kQrnVoice = 0, kKedoVoice = 1;
// This event owns two samples, so later sample numbers run one ahead of the event numbers: event
// 167 has samples 167 and 168, and event 168 has sample 169.
constexpr int kQrnTwoSampleEvent = 167;
// The same for the voices other than Qrn: event 107 has samples 107 and 108.
constexpr int kOtherTwoSampleEvent = 107;

// The events that name a driver first (their remark is kNamedRemark).
bool NamedEvent(int voice, int event) { return voice == kQrnVoice && event >= 1 && event <= 3; }

// One sample line of a phrase table. The type goes into the table's text, while the remark chooses
// the words spoken in the main bank.
struct TableSample {
  std::string type;
  int remark;  // index into the voice's remarks, or -1 for the named remark
};

// The outer index is the event, the inner one its samples. The result depends on the voice alone,
// so callers that walk it separately, for the table text and for the bank, still number the
// samples alike. The voice must be 0, 1 or 2.
std::vector<std::vector<TableSample>> VoiceEvents(int voice) {
  const int events = GameAudio::kVoiceEventCounts[voice];
  std::vector<std::vector<TableSample>> out(static_cast<size_t>(events));
  // These are the lengths of the remark tables. The instructor voice also gets 12, but its indices
  // are never turned into speech because CommentaryBanks covers only Qrn and Kedo.
  const int pool = voice == kKedoVoice ? 6 : 12;
  for (int e = 0; e < events; ++e) {
    const int count =
        (voice == kQrnVoice && e == kQrnTwoSampleEvent) || (voice != kQrnVoice && e == kOtherTwoSampleEvent) ? 2 : 1;
    for (int s = 0; s < count; ++s) {
      // Named events take the shared remark, marked -1. Others cycle through the pool, and adding
      // s gives the two samples of a double event different words: for Qrn event 167, 167 % 12 =
      // 11 and 168 % 12 = 0.
      if (NamedEvent(voice, e))
        out[e].push_back({"PHRASE_PREFIX_NSN", -1});
      else
        out[e].push_back({"PHRASE_ALONE", (e + s) % pool});
    }
  }
  return out;
}

// The commentary banks are kept at 11025 Hz: every second frame, averaged with its neighbour.
audio::Pcm HalfRate(const audio::Pcm& in) {
  audio::Pcm out(in.size() / 2);
  // The two samples are added as int, so loud neighbours cannot overflow before the halving. An
  // odd last sample is dropped.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<s16>((in[2 * i] + in[2 * i + 1]) / 2);
  // A single input sample halves to nothing; a tenth of a second of silence, 1102 samples, stands
  // in so that no utterance is empty.
  if (out.empty()) out.assign(kCommentaryRate / 10, 0);
  return out;
}

// Wraps an utterance as plain PCM without a position in the world. LanguageNameSounds turns ADPCM
// back on for its own sounds.
GameSound Speech(u32 id, const std::string& text, const char* voice) {
  GameSound s{id, Speak(text, voice), qvmap::kSoundNonPositional};
  s.adpcm = false;
  s.priority = 70;
  s.distance = 1000.0f;
  return s;
}

// Says each distinct text once; every sound number names one of the said texts.
class SpokenBank {
 public:
  // Keeps the pointer and not a copy, so the voice name must outlive the bank. The names in
  // kCommentaryLanguages are literals and do.
  explicit SpokenBank(const char* voice) : mVoice(voice) {}
  // Records the pair without synthesising. Repeated texts are welcome here, since Build merges
  // them.
  void Add(u32 id, const std::string& text) { mIds.push_back({id, text}); }
  SpokenBankData Build(const std::string& name) const {
    SpokenBankData out;
    out.mName = name;
    // Maps a text to its index in mUtterances. If sounds 10 and 11 both say "first", the text is
    // synthesised once and both entries carry the same index, which saves synthesis time and disc
    // space.
    std::map<std::string, u32> said;
    for (const auto& [id, text] : mIds) {
      auto it = said.find(text);
      if (it == said.end()) {
        it = said.emplace(text, static_cast<u32>(out.mUtterances.size())).first;
        out.mUtterances.push_back(HalfRate(Speak(text, mVoice)));
      }
      out.mSounds.push_back({id, it->second});
    }
    return out;
  }
  // Kept in the order of the Add calls, which Build preserves in mSounds. StitchTexts reads it
  // directly to get the texts without any synthesis.
  std::vector<std::pair<u32, std::string>> mIds;
  const char* mVoice;
};

// Fills a stitch bank for Qrn or, when qrn is false, for Kedo. Most numbers come from the
// stitcher's own lookups, so the bank follows the game's tables without a second copy of them
// here.
void StitchEntries(bool qrn, Lang l, SpokenBank& b) {
  // Adds a text under up to two sound numbers. Zero or less means there is no such sample and is
  // skipped, and equal numbers are added once, so both(0, 7, text) and both(7, 7, text) each add a
  // single entry.
  const auto both = [&](s32 pre, s32 post, const std::string& text) {
    if (pre > 0) b.Add(static_cast<u32>(pre), text);
    if (post > 0 && post != pre) b.Add(static_cast<u32>(post), text);
  };
  for (int d = 0; d < kCarCount; ++d) {
    const std::string surname = roster::kDrivers[d].mSurname;
    const std::string full = std::string(kFirstNames[d]) + " " + surname;
    if (qrn) {
      // Six numbers per driver, in pairs for the full name, first name and surname: driver 2 takes
      // base + 12 to base + 17.
      both(SB::kQrnDriverBase + 6 * d, SB::kQrnDriverBase + 6 * d + 1, full);
      both(SB::kQrnDriverBase + 6 * d + 2, SB::kQrnDriverBase + 6 * d + 3, kFirstNames[d]);
      both(SB::kQrnDriverBase + 6 * d + 4, SB::kQrnDriverBase + 6 * d + 5, surname);
    } else {
      // Kedo has four numbers per driver, with no pair for the first name alone: driver 2 takes
      // base + 8 to base + 11.
      both(SB::kKedoDriverBase + 4 * d, SB::kKedoDriverBase + 4 * d + 1, full);
      both(SB::kKedoDriverBase + 4 * d + 2, SB::kKedoDriverBase + 4 * d + 3, surname);
    }
  }
  for (int t = 0; t < kTeamCount; ++t) {
    const s32 base = qrn ? SB::kQrnTeamBase : SB::kKedoTeamBase;
    both(base + 2 * t, base + 2 * t + 1, roster::kTeams[t].mName);
  }
  GameAudio::CCommentaryStitcher s;
  constexpr u32 kQ = 1, kK = 2;
  // The lookups below tell the voices apart by these category numbers, so c has to be one of the
  // values registered here.
  s.SetCategories(kQ, kK, 3);
  const u32 c = qrn ? kQ : kK;
  if (qrn) {
    // Rows 0 to 16 cover every case of Gap. Each gap has a single number, hence the 0 in the
    // second place.
    for (int i = 0; i <= 16; ++i) {
      both(s.GapAheadSample(i, c, true), 0, Gap(l, i, true));
      both(s.GapBehindSample(i, c, true), 0, Gap(l, i, false));
    }
    for (int i = 1; i <= 26; ++i) both(s.NumberSample(i, c, true), s.NumberSample(i, c, false), Fmt("%d", i));
    for (int i = 1; i <= 24; ++i) {
      both(s.OrdinalSample(i, c, true), s.OrdinalSample(i, c, false), Ordinal(l, i));
      both(s.PositionPhraseSample(i, c, true), s.PositionPhraseSample(i, c, false), PositionPhrase(l, i));
    }
    // Inputs 26 to 35 of the ordinal lookup stand for points, counting down: 26 says 10 points, 30
    // says 6 and 35 says 1.
    for (int i = 26; i <= 35; ++i) both(s.OrdinalSample(i, c, true), s.OrdinalSample(i, c, false), Points(l, 36 - i));
    // Runs to 25, one past the ordinals, to include the phrase for last place.
    for (int i = 1; i <= 25; ++i) both(s.RunningPositionSample(i, c, true), 0, Running(l, i));
    // Lap counts by lookup row. They match the row up to 12 and then jump: row 13 says 15 laps and
    // row 19 says 50. Entry 0 is there so that the row can index directly; the loop starts at 1.
    static const int kLaps[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 20, 25, 30, 35, 40, 50};
    for (int i = 1; i <= 19; ++i) both(s.LapsSample(i, c, true), s.LapsSample(i, c, false), Laps(l, kLaps[i]));
  } else {
    for (int i = 1; i <= 22; ++i) both(s.OrdinalSample(i, c, true), s.OrdinalSample(i, c, false), Ordinal(l, i));
    // Rounds have only the second of the two numbers, so the first is passed as 0.
    for (int i = 0; i <= 19; ++i) both(0, s.RoundSample(i, c, false), Round(l, i));
    for (int circuit = 0; circuit < 18; ++circuit) {
      // Circuits the stitch bank has no samples for are passed over before their numbers are
      // looked up.
      if (!SB::CircuitHasSamples(circuit)) continue;
      both(s.CircuitSample(circuit, c, true), s.CircuitSample(circuit, c, false), kCircuitNames[circuit]);
      both(s.CountrySample(circuit, c, true), s.CountrySample(circuit, c, false), kCountryNames[circuit]);
    }
  }
}

}  // namespace

// The lock is held for the whole utterance because the chosen voice and gpSpeech are shared by the
// process; another thread could otherwise switch the voice or mix its samples in. If the
// synthesiser or voice is missing, the result is silence and not an error.
audio::Pcm Speak(const std::string& text, const char* voice) {
  std::lock_guard<std::mutex> lock(gSpeechLock);
  audio::Pcm out;
  if (SpeechReady() && SelectVoice(voice)) {
    gpSpeech = &out;
    // The size counts the terminating zero. The flag declares the text as UTF-8, which the
    // accented and Japanese phrases need.
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    // Waits until the synthesiser has finished, so no callback can still be writing to out when
    // the pointer is cleared.
    espeak_Synchronize();
    gpSpeech = nullptr;
  }
  // The synthesiser speaks at 22050 Hz, the game sounds' rate. Its silent tail is cut.
  while (out.size() > 1 && std::abs(out.back()) < 8) out.pop_back();
  // The trimming above leaves at least one sample, so this is reached only when synthesis gave
  // nothing at all.
  if (out.empty()) out.assign(kGameSoundRate / 10, 0);
  return out;
}

// The literal lines here and those PhraseTableText writes, such as "// events" and "// end
// samples", describe the same syntax and must be changed together.
std::string FormatFileText() {
  return "QZ2002 phrase table format\n"
         "$ Lines beginning with a dollar are comments. The seven lines after them are, in order:\n"
         "$ the events trigger, the event format, the events end, the sample-count format,\n"
         "$ the samples trigger, the sample format and the samples end.\n"
         "// events\n"
         "  %d, // event\n"
         "// end events\n"
         "#define SAMPLE_COUNT %d\n"
         "// samples\n"
         "  {%d %95s %95s}\n"
         "// end samples\n";
}

// Flattens the events in order, so entry i is the type on the table line numbered i.
std::vector<std::string> PhraseTableTypes(int voice) {
  std::vector<std::string> out;
  for (const auto& event : VoiceEvents(voice)) {
    for (const TableSample& s : event) out.push_back(s.type);
  }
  return out;
}

std::vector<int> PhraseTableEventSizes(int voice) {
  std::vector<int> out;
  for (const auto& event : VoiceEvents(voice)) out.push_back(static_cast<int>(event.size()));
  return out;
}

// Writes two lists: for each event the number of its first sample, then the samples themselves.
// The voice must be 0 to 2, as it indexes kNames.
std::string PhraseTableText(int voice) {
  static const char* const kNames[3] = {"Qrn", "Kedo", "instructor"};
  const auto events = VoiceEvents(voice);
  std::string t = std::string("// ") + kNames[voice] + " phrase table of the sample disc\n// events\n";
  // Running total of the samples so far, which is also the first sample of the next event. For Qrn
  // it is 167 at event 167 and 169 at event 168.
  int first = 0;
  for (size_t e = 0; e < events.size(); ++e) {
    t += Fmt("  %d, // event ", first) + std::to_string(e) + "\n";
    first += static_cast<int>(events[e].size());
  }
  // One entry past the last event holds the total, so an event's size is the next entry minus its
  // own, for the last event too.
  t += Fmt("  %d, // end\n", first);
  t += "// end events\n";
  t += Fmt("#define SAMPLE_COUNT %d\n", first);
  t += "// samples\n";
  // Samples are numbered from 0 across all events, in the order in which the totals above were
  // counted.
  int n = 0;
  for (const auto& event : events) {
    for (const TableSample& s : event) t += Fmt("  {%d ", n++) + s.type + " said}\n";
  }
  t += "// end samples\n";
  return t;
}

// Lists the numbers and texts without calling Build, so it needs no working synthesiser. The
// language is an index from 0 to 5 into kCommentaryLanguages.
std::vector<std::pair<u32, std::string>> StitchTexts(bool qrn, int language) {
  SpokenBank b(kCommentaryLanguages[language].mVoice);
  StitchEntries(qrn, static_cast<Lang>(language), b);
  return b.mIds;
}

std::vector<SpokenBankData> CommentaryBanks(const CommentaryLanguage& language) {
  // The index comes from the address, so the argument must refer to an element of
  // kCommentaryLanguages itself; a copy of an entry would give a meaningless index.
  const Lang l = static_cast<Lang>(&language - kCommentaryLanguages);
  std::vector<SpokenBankData> out;
  for (int voice : {kQrnVoice, kKedoVoice}) {
    SpokenBank main(language.mVoice);
    // Sounds count from 1 and the table's samples from 0, in the same order, so table sample 169
    // is sound 170 of the main bank.
    u32 id = 1;
    for (const auto& event : VoiceEvents(voice)) {
      for (const TableSample& s : event) {
        // The -1 of a named remark has to be tested first, since it is no valid index into the
        // remark tables.
        const std::string text = s.remark < 0         ? kNamedRemark[l]
                                 : voice == kQrnVoice ? kQrnRemarks[l][s.remark]
                                                      : kKedoRemarks[l][s.remark];
        main.Add(id++, text);
      }
    }
    SpokenBank stitch(language.mVoice);
    StitchEntries(voice == kQrnVoice, l, stitch);
    // Speech is made here, in the two Build calls. Each bank merges repeats only within itself.
    out.push_back(main.Build(voice == kQrnVoice ? "QrnM" : "TV_M"));
    out.push_back(stitch.Build(voice == kQrnVoice ? "QrnS" : "TV_S"));
  }
  return out;
}

// These four files do not depend on the language, so they are written once beside the language
// folders' banks.
SoundFiles CommentaryTableFiles() {
  SoundFiles files;
  const std::string format = FormatFileText();
  files.emplace_back(GameAudio::kFormatFileName, Bytes(format.begin(), format.end()));
  // Covers the instructor as well, who has a phrase table but no bank from CommentaryBanks. The
  // file names must be in the same voice order as PhraseTableText's.
  for (int v = 0; v < 3; ++v) {
    const std::string t = PhraseTableText(v);
    files.emplace_back(GameAudio::kPhraseTableNames[v], Bytes(t.begin(), t.end()));
  }
  return files;
}

// Writes three files per bank, which share the folder and bank name and differ in their endings:
// the bank map, the sound map and the samples.
SoundFiles CommentaryLanguageFiles(const CommentaryLanguage& language) {
  SoundFiles files;
  for (const SpokenBankData& bank : CommentaryBanks(language)) {
    // Streamed from the disc while they play: the banks are too large to hold in memory.
    const std::string& name = bank.mName;
    std::vector<audio::BankSample> samples;
    // Names count from 1, like the sample numbers in the sound map: utterance 0 of QrnM becomes
    // "QrnM1".
    for (size_t i = 0; i < bank.mUtterances.size(); ++i)
      samples.push_back(audio::PcmSample(name + std::to_string(i + 1), kCommentaryRate, bank.mUtterances[i]));
    audio::SoundMapDesc map;
    map.groupWord = kGroupCommentary;
    // One map entry per sound number. Several may point at the same sample, which is how merged
    // texts keep their separate numbers.
    for (const auto& [id, utterance] : bank.mSounds) {
      audio::SoundDesc sound;
      sound.id = id;
      sound.flags = qvmap::kSoundNonPositional;
      sound.priority = 70;
      audio::ElementDesc e;
      audio::SampleDesc entry;
      // Utterance indices start at 0, the map's sample numbers at 1.
      entry.sample = utterance + 1;
      entry.duration = std::max<u32>(1, static_cast<u32>(bank.mUtterances[utterance].size() * 1000 / kCommentaryRate));
      e.samples.push_back(entry);
      sound.elements.push_back(e);
      map.sounds.push_back(sound);
    }
    const std::string folder = language.mFolder;
    files.emplace_back(folder + name + qvmap::kBankMapName, audio::WriteBankMap({{name, qvmap::kBankStreamed}}));
    files.emplace_back(folder + name + qvmap::kSoundMapName, audio::WriteSoundMap(map));
    files.emplace_back(folder + name + qvmap::kBankSuffix, audio::WriteConvertedBank(samples));
  }
  return files;
}

// Gives 76 files: four shared ones, then twelve for each of the six languages. Every distinct text
// is synthesised along the way, so this is the slow path.
SoundFiles CommentaryFiles() {
  SoundFiles files = CommentaryTableFiles();
  for (const CommentaryLanguage& language : kCommentaryLanguages) {
    for (auto& f : CommentaryLanguageFiles(language)) files.push_back(std::move(f));
  }
  return files;
}

// Each language's name is spoken by a voice of that language. Spanish and Swedish are included
// although they have no commentary folder.
std::vector<GameSound> LanguageNameSounds() {
  struct Name {
    u32 id;
    const char* text;
    const char* voice;
  };
  static const Name kNames[8] = {{271, "English", "en-gb"}, {272, "Français", "fr-fr"}, {273, "Deutsch", "de"},
                                 {274, "Italiano", "it"},   {275, "日本語", "ja"},      {276, "Español", "es"},
                                 {277, "Svenska", "sv"},    {278, "Nederlands", "nl"}};
  std::vector<GameSound> out;
  for (const Name& n : kNames) {
    GameSound s = Speech(n.id, n.text, n.voice);
    // Speech leaves ADPCM off; with it on, AddCategory stores these single-sample sounds as ADPCM.
    s.adpcm = true;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace mkdisc::gameaudio
