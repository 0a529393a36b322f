#include "tools/mkdisc/sample_disc.h"

#include "tools/mkdisc/ai_lines.h"
#include "tools/mkdisc/anim/anim_module_writer.h"
#include "tools/mkdisc/anim/anim_placements.h"
#include "tools/mkdisc/anim/sample_characters.h"
#include "tools/mkdisc/audio/audio_writers.h"
#include "tools/mkdisc/camera_script_writer.h"
#include "tools/mkdisc/car_setup_writer.h"
#include "tools/mkdisc/cars/car_parts.h"
#include "tools/mkdisc/cars/effect_textures.h"
#include "tools/mkdisc/challenge_writer.h"
#include "tools/mkdisc/collision_writer.h"
#include "tools/mkdisc/frontend/fe_models.h"
#include "tools/mkdisc/frontend/fe_textures.h"
#include "tools/mkdisc/frontend/save_icons.h"
#include "tools/mkdisc/gameaudio/game_sounds.h"
#include "tools/mkdisc/grid_and_pits.h"
#include "tools/mkdisc/movie/movie_writer.h"
#include "tools/mkdisc/osd/arrows_writer.h"
#include "tools/mkdisc/osd/sample_osd.h"
#include "tools/mkdisc/render/sample_graphics.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/scenery/scenery_writers.h"
#include "tools/mkdisc/scenery_sky/scenery_sky.h"
#include "tools/mkdisc/splits_writer.h"
#include "tools/mkdisc/tvc_writer.h"
#include "tools/mkdisc/weather_writer.h"

namespace mkdisc {

const char* const kSampleTrackFolders[] = {
    "TRACKS/S_STONE",  "TRACKS/MELBORNE", "TRACKS/SEPANG",   "TRACKS/INTERLAG", "TRACKS/IMOLA",    "TRACKS/BARCELON",
    "TRACKS/A1RING",   "TRACKS/MONACO",   "TRACKS/MONTREAL", "TRACKS/NURBURG",  "TRACKS/MAGNYCOR", "TRACKS/HOCKHIM",
    "TRACKS/HUNGRING", "TRACKS/SPA",      "TRACKS/MONZA",    "TRACKS/INDY",     "TRACKS/SUZUKA",
};
const int kSampleTrackFolderCount = static_cast<int>(sizeof kSampleTrackFolders / sizeof kSampleTrackFolders[0]);
// The circuit table's pit side of each folder above: those rounds get the circuit mirrored.
const bool kSampleTrackPitsOnLeft[] = {false, false, false, true,  false, false, false, false, true,
                                       false, true,  false, false, false, false, false, false};
static_assert(sizeof kSampleTrackPitsOnLeft / sizeof kSampleTrackPitsOnLeft[0] ==
              sizeof kSampleTrackFolders / sizeof kSampleTrackFolders[0]);
// The circuit table's short name of each folder above (it names the television camera file).
const char* const kSampleTrackShortNames[] = {"S_stone",  "Melborne", "Sepang",   "Interlag", "Imola",    "Barcelon",
                                              "A1ring",   "Monaco",   "Montreal", "Nurburg",  "Magnycor", "Hockhim",
                                              "Hungring", "Spa",      "Monza",    "Indy",     "Suzuka"};
static_assert(sizeof kSampleTrackShortNames / sizeof kSampleTrackShortNames[0] ==
              sizeof kSampleTrackFolders / sizeof kSampleTrackFolders[0]);

// The team names of the roster (src/game/roster_data.cpp), which name the team packs.
const char* const kSampleTeamNames[] = {"Rivale",  "Makara",  "Wildon",  "Benetti", "Jadeon", "Saurib",
                                        "Arrowin", "Brakton", "Prostel", "Minar",   "Jagara"};
const int kSampleTeamCount = static_cast<int>(sizeof kSampleTeamNames / sizeof kSampleTeamNames[0]);

namespace {

// A pack holding one small text file that names it, so a mounted slot can be seen to work.
PackImageBuilder Placeholder(const std::string& name) {
  PackImageBuilder b;
  b.AddFile("pack.txt", "sample pack " + name + "\n");
  return b;
}

// Content writers, in order. Each later format adds its writer here.
const SampleWriter kSampleWriters[] = {
    WriteStartupPacks,
    WriteSampleCarSetups,  // rewrites the team packs with their car's base setup
    WriteSampleGraphics,
    [](DiscTree& tree) {
      for (auto& [path, bytes] : gameaudio::GameSoundFiles()) tree.AddFile(path, std::move(bytes));
    },
    WriteSampleModels, WriteSampleChallenges, WriteSampleOsd, WriteSampleScenerySky, WriteSampleScenery,
    [](DiscTree& tree) {
      for (auto& [path, bytes] : movie::SampleMovieFiles()) tree.AddFile(path, std::move(bytes));
    },
    WriteEffectTextures, WriteSampleCarParts, WriteSampleAnimModules, WriteSampleSaveIcons,
    // The frontend's pictures and its model scene's models.
    WriteSampleFETextures, WriteSampleFEModels,
    WriteSampleCharacters,  // the skins and textures the modules name
};

}  // namespace

void WriteStartupPacks(DiscTree& tree) {
  // The frontend pack (the track slot in the frontend).
  tree.AddPack("ps2fe.CCD", Placeholder("ps2fe"));
  // Race packs: shared, fonts, cars, animation.
  for (const char* name : {"common", "fontw", "fonte", "cars", "animl", "animr", "AnimQ", "AnimG"})
    tree.AddPack(std::string("tracks/") + name + ".ccd", Placeholder(name));
  for (int i = 0; i < kSampleTrackFolderCount; ++i) {
    PackImageBuilder circuit = Placeholder(kSampleTrackFolders[i]);
    AddGridAndPitsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddSplitsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddArrowsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddWeatherToPack(circuit);
    AddAiLinesToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddCollisionFilesToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddTelevisionCamerasToPack(circuit, kSampleTrackPitsOnLeft[i], kSampleTrackShortNames[i]);
    AddCameraScriptsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    circuit.AddFile("sound/enviro.dat",
                    gameaudio::WriteAmbienceFile(gameaudio::SampleAmbienceRecords(kSampleTrackPitsOnLeft[i])));
    AddCrowdsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddSceneryToPack(circuit, kSampleTrackPitsOnLeft[i]);
    AddAnimPlacementsToPack(circuit, kSampleTrackPitsOnLeft[i]);
    tree.AddPack(std::string(kSampleTrackFolders[i]) + ".ccd", circuit);
  }
  for (int i = 0; i < kSampleTeamCount; ++i)
    tree.AddPack(std::string("teams/") + kSampleTeamNames[i] + ".ccd", Placeholder(kSampleTeamNames[i]));
}

void BuildSampleDisc(DiscTree& tree) {
  for (SampleWriter writer : kSampleWriters) writer(tree);
}

}  // namespace mkdisc
