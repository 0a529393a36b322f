/*
 * Compares the program's link tables with the written list of deliberately empty entries and
 * counts every disagreement. WalkAll hands each table to a Walker, which pairs the table's
 * pointers with their names and judges each pair in Entry; problems go to a counter and to the
 * caller's callback. CheckModuleWiring is the plain pass, and CheckModuleWiringAtStartUp runs it
 * once with a callback that prints or stops. The walk reads the tables as they stand, so the links
 * must be installed before it runs.
 */
#include "main/app/link_check.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "ai/ai_links.h"
#include "ai/race_control.h"
#include "anim/anim_queries.h"
#include "bridge/bridge_car.h"
#include "cameras/camera_queries.h"
#include "cameras/script_player.h"
#include "commentary/commentary_world.h"
#include "core/kernel.h"
#include "core/platform_system.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_progress.h"
#include "game/game_clock.h"
#include "game/game_trace.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "game/rules/breakaway.h"
#include "game/rules/failures.h"
#include "game/rules/game_breakers.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/penalties.h"
#include "game/rules/pit_interaction.h"
#include "game/rules/pit_manager.h"
#include "game/rules/slipstream.h"
#include "game/temp_fe.h"
#include "gameaudio/audio_debug.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/commentary_playback.h"
#include "input/ffb_output.h"
#include "movie/in_game_movie.h"
#include "physics/physics_game.h"
#include "physics/physics_handlers.h"
#include "physics/player_control.h"
#include "platform/ee/fatal.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_queries.h"
#include "render/osd/pause_menu.h"
#include "render/scene/car_render.h"
#include "render/scene/particle_manager.h"
#include "render/scene/scenery_links.h"
#include "render/scene/screen_effects.h"
#include "render/scene/start_light_render.h"
#include "render/scene/trail_render.h"
#include "render/scene/tyre_marks.h"
#include "render/scene/wet_track_render.h"
#include "replay/replay_channels.h"
#include "replay/replay_manager.h"
#include "replay/trails/trails.h"

namespace {

// Carries the callback, the running count and a single name buffer through one pass. Since there
// is only one buffer, each entry name has to be used up before the next is read.
class Walker {
 public:
  Walker(WiringProblemReport report, void* user) : mReport(report), mUser(user) {}

  // An unlisted entry must be filled and a kAlways entry must be empty. A kRunTime entry passes
  // either way, because its owner may or may not have set it by the time of the walk.
  void Entry(const char* table, const char* entry, bool filled) {
    const WrittenEmptyLink* written = Written(table, entry);
    if (!filled && !written) Report(table, entry, "empty");
    if (filled && written && written->mKind == WrittenEmpty::kAlways) Report(table, entry, "listed but filled");
  }

  // A table that holds nothing but its entries: a member added without being named fails here.
  template <class T>
  void Table(const char* table, const T& t) {
    // The entry sizes must add up to the whole struct: three 8-byte pointers give 24, and a fourth
    // member missing from the entry list makes sizeof 32, which stops the build.
    static_assert(EntryBytes<T>() == sizeof(T), "a member of the table is not among its QZ_LINK_ENTRIES");
    Part(table, t);
  }

  // A table that holds other words beside its entries.
  template <class T>
  void Part(const char* table, const T& t) {
    const char* names = T::kLinkEntryNames;
    // The comma fold runs left to right, so the names are taken in the same order as the tuple's
    // pointers. The names string and LinkEntries must therefore list the members in one order, or
    // problems are reported under the wrong name.
    std::apply([&](const auto&... e) { (Entry(table, NextName(&names), e != nullptr), ...); }, t.LinkEntries());
  }

  int mProblems = 0;

 private:
  template <class T>
  static constexpr size_t EntryBytes() {
    using Entries = decltype(std::declval<const T&>().LinkEntries());
    // The index sequence only serves to unpack the tuple's element types; the closing + 0 gives a
    // table without entries a size of 0 instead of a compile error.
    return []<size_t... I>(std::index_sequence<I...>) {
      return (sizeof(std::remove_cvref_t<std::tuple_element_t<I, Entries>>) + ... + 0);
    }
    (std::make_index_sequence<std::tuple_size_v<Entries>>{});
  }

  // The next name of "mA, mB, mC", copied into the walker's buffer.
  const char* NextName(const char** names) {
    // From "mA, mB" the first call yields "mA" and leaves the cursor at ", mB"; the second skips
    // the comma and space and yields "mB".
    const char* p = *names;
    while (*p == ' ' || *p == ',') ++p;
    // One byte is kept for the terminator, so a name may have at most 63 characters; the rest of a
    // longer one would be read as the next name.
    size_t n = 0;
    while (p[n] && p[n] != ',' && p[n] != ' ' && n + 1 < sizeof mName) ++n;
    std::memcpy(mName, p, n);
    mName[n] = '\0';
    *names = p + n;
    return mName;
  }

  // Both names are compared by content, since the entry name is usually a copy in mName. An
  // unlisted entry gives null.
  static const WrittenEmptyLink* Written(const char* table, const char* entry) {
    for (int i = 0; i < kWrittenEmptyLinkCount; ++i)
      if (!std::strcmp(kWrittenEmptyLinks[i].mTable, table) && !std::strcmp(kWrittenEmptyLinks[i].mEntry, entry))
        return &kWrittenEmptyLinks[i];
    return nullptr;
  }

  // The count goes up even without a callback. The entry string may lie in mName, which the next
  // name overwrites, so a callback that wants to keep it must copy it.
  void Report(const char* table, const char* entry, const char* problem) {
    ++mProblems;
    if (mReport) mReport(table, entry, problem, mUser);
  }

  WiringProblemReport mReport;
  void* mUser;
  char mName[64] = {};
};

// A single link that is a global of its own.
template <class F>
void Global(Walker& w, const char* name, F* entry) {
  // Lone links share the table name "globals", so a written-list record for one of them must use
  // that word as its table.
  w.Entry("globals", name, entry != nullptr);
}

// The strings here are the keys that the written list is matched against, so a table renamed here
// must be renamed there too. A new table needs its own line: the size check guards only members of
// tables already walked.
void WalkAll(Walker& w) {
  w.Table("KernelModules", Kernel::Modules());
  w.Table("PlatformSystemServices", gPlatformServices);
  w.Table("PlatformSystemLinks", gPlatformLinks);
  w.Table("GameFrontendLinks", gFrontendLinks);
  w.Part("FEMessageDialog", gFEMessageDialog);
  w.Table("GameClockQueries", gGameClockQueries);
  w.Table("AIWorldLinks", gAIWorldLinks);
  w.Table("AnimQueries", gAnimQueries);
  w.Table("CameraQueries", gCameraQueries);
  w.Table("ScriptPlayerQueries", gScriptPlayerQueries);
  w.Table("ScriptEffectLinks", gScriptEffectLinks);
  w.Table("CommentaryQueries", GameUpdateCommentary::gCommentaryQueries);
  w.Table("FailureQueries", gFailureQueries);
  w.Part("GameBreakerQueries", gGameBreakerQueries);
  // The nested replay table is walked under its own name, which gives it the size check that Part
  // leaves out for the struct around it.
  w.Table("GameBreakerReplay", gGameBreakerQueries.mReplay);
  w.Table("InteractivePitsQueries", gInteractivePitsQueries);
  w.Table("PenaltyQueries", gPenaltyQueries);
  w.Table("PitInteractionQueries", gPitInteractionQueries);
  w.Table("PitManagerQueries", gPitManagerQueries);
  w.Table("SlipstreamQueries", gSlipstreamQueries);
  w.Table("GameAudioQueries", GameAudio::gGameAudioQueries);
  w.Table("AudioDebugSink", GameAudio::gAudioDebugSink);
  w.Table("FfbOutputQueries", FFBOUTPUT::mQueries);
  w.Table("InGameMovieLinks", gInGameMovieLinks);
  w.Part("PhysicsGameQueries", gProgramPhysicsQueries);
  w.Table("MarkerBoardTable", gProgramPhysicsQueries.mMarkerBoards);
  w.Table("PlayerControlQueries", gProgramCarControlQueries);
  w.Table("ModelLightingHooks", gModelLightingHooks);
  w.Table("RenderWorldQueries", gRenderWorldQueries);
  w.Table("ScreenPassQueries", gScreenPassQueries);
  w.Table("InfoPanelLinks", gInfoPanelLinks);
  w.Table("OSDQueries", gOSDQueries);
  w.Table("PauseMenuLinks", gPauseMenuLinks);
  w.Table("ParticleQueries", gParticleQueries);
  w.Table("SceneryLinks", gSceneryLinks);
  w.Table("BlurQueries", gBlurQueries);
  w.Table("StartLightLineQueries", gStartLightLineQueries);
  w.Table("CarTrailLinks", gCarTrailLinks);
  w.Table("TyreMarkQueries", TYREMARK::gTyreMarkQueries);
  w.Table("RainQueries", gRainQueries);
  w.Table("ReplayWorldQueries", gReplayWorldQueries);
  w.Table("ReplayLinks", gReplayLinks);
  w.Table("TrailsLinks", gTrailsLinks);
  // Every slot of the render world holds its registered renderer.
  const RENDERWORLD* world = GetRenderWorld();
  // Each slot is looked up by number and reported under its slot name. The render world must exist
  // by now, since its slots are read directly.
  for (s32 id = 0; id < kRenderModuleCount; ++id) {
    const RenderModuleId slot = static_cast<RenderModuleId>(id);
    w.Entry("RenderWorld", RenderModuleSlotName(slot), world->Module(slot) != nullptr);
  }
  Global(w, "gRaceControlDriverReference", gRaceControlDriverReference);
  Global(w, "gRaceControlPitPlan", gRaceControlPitPlan);
  Global(w, "gRaceControlCanStillQualify", gRaceControlCanStillQualify);
  Global(w, "gRaceControlSlipstreamTuning", gRaceControlSlipstreamTuning);
  Global(w, "gCommentaryTextLanguage", GameAudio::gCommentaryTextLanguage);
  Global(w, "gCommentaryJapaneseRegion", GameAudio::gCommentaryJapaneseRegion);
  Global(w, "gFEDisplayOffsetQuery", gFEDisplayOffsetQuery);
  Global(w, "gFEPlatformLanguageQuery", gFEPlatformLanguageQuery);
  Global(w, "gpGameTraceSink", gpGameTraceSink);
  Global(w, "gSlipstreamInputControls", gSlipstreamInputControls);
  Global(w, "gpFirstHumanCarPlayerControlled", gpFirstHumanCarPlayerControlled);
  Global(w, "gpMarkCarPartsFitted", gpMarkCarPartsFitted);
  Global(w, "gCarDriverDraw", gCarDriverDraw);
  Global(w, "gpBridgeCarTrail", gpBridgeCarTrail);
  Global(w, "CBREAKAWAY_MANAGER::sNow", CBREAKAWAY_MANAGER::sNow);
  Global(w, "CBREAKAWAY_MANAGER::sGameBreakersOn", CBREAKAWAY_MANAGER::sGameBreakersOn);
  Global(w, "TyreChangeDelayHandler::sInTyreChoicePhase", TyreChangeDelayHandler::sInTyreChoicePhase);
}

}  // namespace

// Returns 0 when the wiring agrees with the list; two unlisted empty entries and one filled
// kAlways entry give 3. The callback may be null when only the count is wanted.
int CheckModuleWiring(WiringProblemReport report, void* user) {
  Walker w(report, user);
  WalkAll(w);
  return w.mProblems;
}

void CheckModuleWiringAtStartUp() {
  static bool checked = false;
  if (checked) return;
  // Set before the walk, so later calls return at once whatever the first one found.
  checked = true;
  CheckModuleWiring(
      [](const char* table, const char* entry, const char* problem, void*) {
        char line[160];
        // Gives lines such as "wiring: OSDQueries.mCarTiming empty"; text past 159 characters is
        // cut off.
        std::snprintf(line, sizeof line, "wiring: %s.%s %s", table, entry, problem);
#if defined(QZ_VALIDATE)
        ee::FatalStop(line);
#else
        std::fprintf(stderr, "%s\n", line);
#endif
      },
      nullptr);
}
