// The game's sound banks on the sample disc: every category that game audio registers, in its
// folder and by its name, with the sound numbers the emitters play, all synthesised here (engine
// layers per car class, backfires, tyres on tarmac and the other surfaces, crashes and crowds,
// ambience, rain and thunder, pit tools, interface clicks, music loops), the spoken commentary
// (commentary_sounds.h) and the circuit's ambience file "sound/enviro.dat".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/mkdisc/audio/audio_writers.h"

#include "gameaudio/ambience_file.h"

namespace mkdisc::gameaudio {

using SoundFiles = std::vector<std::pair<std::string, Bytes>>;

// Volume groups of the categories' maps: the master bus and the category's own bus.
constexpr u16 kGroupEffects = 0x9;
constexpr u16 kGroupMusic = 0x3;
constexpr u16 kGroupCommentary = 0x5;
// The scripted sequences' banks (the introduction, the game breaker, the breakaway's tension bed):
// the master bus only. They set their own levels from the effect volume, and the hero shot and the
// breakaway duck the effects bus to 0 under them, so on the effects bus they would be silenced by
// their own duck.
constexpr u16 kGroupSequences = 0x1;

// One sound of a category: its number, its samples and how it plays.
struct GameSound {
  GameSound(u32 number, audio::Pcm samples, u16 soundFlags) : id(number), pcm(std::move(samples)), flags(soundFlags) {}
  u32 id;
  audio::Pcm pcm;
  u16 flags;  // qvmap sound flags (looping, non-positional)
  bool adpcm = true;
  u16 parameter = 0;  // an element parameter that sets volume (and pitch) in percent
  s8 pitchMax = 0;
  float distance = 400.0f;
  u32 priority = 40;
  // A list (flags with qvmap::kSoundMulti): the elements after the first, one sample each, and
  // for a parameter-selected list each element's links (its parameter is also the list's).
  std::vector<audio::Pcm> more;
  std::vector<std::vector<audio::LinkDesc>> links;
};
constexpr u32 kGameSoundRate = 22050;

// Writes a category's bank, bank map and sound map into files.
void AddCategory(SoundFiles& files, const std::string& folder, const std::string& name,
                 const std::vector<GameSound>& sounds, u16 group);

// The engine categories' timbre: the harmonic amplitudes of a car class (1-7) seen from inside
// (interior) or outside, and of the computer cars' bank.
std::vector<double> EngineHarmonics(int carClass, char view);

// Every game sound file of the sample disc (engines, effects, interface, music and, unless left
// out, the commentary of every language).
SoundFiles GameSoundFiles(bool withCommentary = true);

// "sound/enviro.dat" with the records given, and the sample circuit's records (stands along the
// main straight and banks round the lap, swish points beside the main straight, the pit building
// as a covered stretch).
Bytes WriteAmbienceFile(const std::vector<AmbienceRecord>& records);
std::vector<AmbienceRecord> SampleAmbienceRecords(bool pitsOnLeft);
// The swish points: distances past the start line and the lateral offset (the pit side).
constexpr float kSwishDistances[] = {60.0f, 120.0f};
constexpr float kSwishLateral = 7.0f;
AmbienceRecord MakeAmbienceRecord(const char* tag, float x, float y, float z, float x2, float z2, float inner,
                                  float outer);

}  // namespace mkdisc::gameaudio
