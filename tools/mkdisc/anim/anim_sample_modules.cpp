// The sample animation modules: the pit crews, the pit board, the two grid-crew modules, the
// chequered-flag waver, the marshals and the drivers. The clips are the sample figure's swings;
// the scripts set the event bits the game-side owners react to and fire clip events as pit sounds.
#include <algorithm>
#include <cstdio>

#include "tools/mkdisc/anim/anim_module_writer.h"

namespace mkdisc {

namespace {

constexpr f32 kPi = 3.14159265f;
// Team-livery actors get one variant per team (0 to 10) and the driver one per car (0 to 21). Each
// actor also gets kLevels detail levels.
constexpr u32 kTeams = 11;
constexpr u32 kCars = 22;
constexpr u32 kLevels = 3;

// Builds one module's content with names looked up as they are added.
class ModuleBuilder {
 public:
  // The base is a starting count, not the first identity: Clip increments before it assigns, so
  // base 100000 gives 100001 to the first clip. The modules' bases lie at least 10000 apart, which
  // keeps identities distinct between modules as long as none adds that many clips.
  explicit ModuleBuilder(u32 identityBase) : mIdentity(identityBase) {}

  // Overwrites whatever identity the clip came with, which is why Figure and Prop pass 0. The
  // result is the clip's position in the module, the number MakeAnimKey takes, and not its
  // identity.
  u32 Clip(AnimClipContent clip) {
    clip.identity = ++mIdentity;
    mContent.clips.push_back(std::move(clip));
    return static_cast<u32>(mContent.clips.size() - 1);
  }
  u32 Figure(const std::string& name, f32 duration, f32 amplitude, std::vector<std::pair<u16, u8>> events = {}) {
    return Clip(MakeSampleFigureClip(name, 0, duration, amplitude, 0.02f, 5, std::move(events)));
  }
  // A prop: the first bones of the figure only (a board, a flag, a wheel).
  u32 Prop(const std::string& name, f32 duration, f32 amplitude, u32 bones) {
    AnimClipContent c = MakeSampleFigureClip(name, 0, duration, amplitude, 0.0f, 3);
    // Keeps the leading bones and drops the rest. A count above kSampleFigureBones would instead
    // append default bones with no keys and parent -1.
    c.bones.resize(bones);
    return Clip(std::move(c));
  }
  // The returned position serves as the bit index in the wait and signal lists of MakeAnimKey.
  // Unlike Skin and Texture there is no search for an existing name, so adding a label twice would
  // give two separate bits.
  s32 Label(const std::string& name) {
    mContent.labels.push_back(name);
    return static_cast<s32>(mContent.labels.size() - 1);
  }
  u16 Skin(const std::string& name) { return Index(mContent.skins, name); }
  u16 Texture(const std::string& name) { return Index(mContent.textures, name); }
  // Returns the index of the set, not of the texture. Texture names are shared but sets are not:
  // in the pit module "Car" gets texture 0 in set 0, and the next actor using "wheel" gets texture
  // 0 again, in set 1.
  u16 TextureSet(const std::string& texture) {
    const u16 t = Texture(texture);
    mContent.textureSets.push_back({t});
    return static_cast<u16>(mContent.textureSets.size() - 1);
  }
  // An actor with one part per variant, the same at every detail level; textures[v] names
  // variant v's texture.
  s32 Actor(const std::string& name, s32 kind, const std::string& skin, const std::vector<std::string>& textures) {
    AnimActorContent a;
    a.name = name;
    a.kind = kind;
    // Has to equal the length of each level's variant list. Both come from textures, so they
    // agree.
    a.variantCount = static_cast<u16>(textures.size());
    std::vector<AnimVariant> variants;
    const u16 s = Skin(skin);
    for (const std::string& t : textures) {
      AnimVariant v{};
      v.mPartCount = 1;
      v.mParts[0] = {s, TextureSet(t)};
      variants.push_back(v);
    }
    // The variants are built once and then copied to each level, so the levels share their texture
    // sets instead of adding new ones per level.
    a.levels.assign(kLevels, variants);
    mContent.actors.push_back(a);
    return static_cast<s32>(mContent.actors.size() - 1);
  }
  void Script(AnimScriptContent s) { mContent.scripts.push_back(std::move(s)); }
  // Hands out a reference into the builder. The module functions return by value, so the content
  // is copied before their local builder is destroyed.
  AnimModuleContent& Content() { return mContent; }

 private:
  // Finds or appends, so the first use of a name fixes its index. The index is narrowed to 16
  // bits, which limits a list to 65536 names.
  static u16 Index(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) return static_cast<u16>(it - list.begin());
    list.push_back(name);
    return static_cast<u16>(list.size() - 1);
  }

  AnimModuleContent mContent;
  u32 mIdentity;
};

// The format must take exactly one unsigned value. Results are cut at 31 characters, so a long
// stem could lose its number and yield equal names. "driver_%02u" with 22 gives driver_00 to
// driver_21.
std::vector<std::string> Numbered(const char* format, u32 count) {
  std::vector<std::string> names;
  char text[32];
  for (u32 i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, format, i);
    names.push_back(text);
  }
  return names;
}

// The stem becomes part of the format string, so it must not contain a percent sign. "crew" gives
// crew_t00 to crew_t10.
std::vector<std::string> TeamTextures(const char* stem) {
  return Numbered((std::string(stem) + "_t%02u").c_str(), kTeams);
}

// ---------------------------------------------------------------------------------------------
// Pit crews

enum class PitKind { kNormal, kGunFail, kNose, kNoseLost, kFuelFumble, kWheelFumble, kStopGo, kNonStop };

// The label, clip and actor indices that PitScript puts into its keys. Apart from the builder the
// fields start uninitialised, so PitstopModule has to fill them before it builds the first script.
struct PitModule {
  ModuleBuilder b{100000};
  s32 carStop, carUp, carDown, stall, carDownStall, noseOn, noseOff, wheelDone[4], cameraJack, cameraLolly, cameraOut,
      cameraLeft;
  u32 idle, jackUp, jackDown, wheel, wheelGun, wheelFumble, wheelOff, wheelOn, fuel, fuelFumble, lolly, nose, starter,
      car, wait10;
  s32 actorCar, actorWheelOff[4], actorWheelOn[4], actorNoseOff, actorNoseOn, actorJack, actorWheelman, actorFuel,
      actorLolly, actorStarter;
};

// Wheel corners: front left, front right, rear left, rear right (x right, z forward).
constexpr f32 kWheelAt[4][2] = {{-0.85f, 1.55f}, {0.85f, 1.55f}, {-0.85f, -1.4f}, {0.85f, -1.4f}};

// Builds one stop as parallel tracks. Nearly all keys share the start time kOut, so the order
// comes from bits: carStop releases the jack, whose jackUp key signals carUp; that releases the
// wheels, whose wheelDone bits release jackDown. No track signals carStop or stall, so those have
// to be raised from outside the script.
AnimScriptContent PitScript(PitModule& m, const std::string& name, PitKind kind, bool left) {
  const f32 side = left ? -1.0f : 1.0f;
  AnimScriptContent s;
  s.name = name;
  // Positions below are written for the right-hand case. With left set, x and heading change sign:
  // the fuel man at x -1.3 with heading kPi/2 goes to 1.3 with -kPi/2. The keys are taken by
  // value, so the change stays local. Actor and attach point pass through unchanged.
  auto track = [&](const char* trackName, s32 actor, u32 attach, std::vector<AnimScriptKey> keys) {
    for (AnimScriptKey& k : keys) {
      k.mPosition[0] *= side;
      k.mHeading *= side;
    }
    s.tracks.push_back({trackName, actor, attach, std::move(keys)});
  };
  // The crew steps out three seconds before the car arrives.
  constexpr f32 kOut = -3.0f;
  // Only two idle tracks with no wait or signal bits, so this script neither depends on the car
  // nor reports anything.
  if (kind == PitKind::kNonStop) {
    track("lolly", m.actorLolly, 0, {MakeAnimKey(m.idle, 0.0f, 0.0f, 2.6f, kPi, kOut)});
    track("fuel", m.actorFuel, 0, {MakeAnimKey(m.idle, -1.3f, 0.0f, -0.4f, kPi / 2, kOut)});
    return s;
  }
  track("car", m.actorCar, 0, {MakeAnimKey(m.car, 0.0f, 0.0f, 0.0f, 0.0f, kOut, {m.carStop})});
  // Both keys have the same place and start time; the carStop wait on the second is what separates
  // idling from the lolly clip.
  track("lolly", m.actorLolly, 0,
        {MakeAnimKey(m.idle, 0.0f, 0.0f, 2.6f, kPi, kOut, {}, {m.cameraLeft}),
         MakeAnimKey(m.lolly, 0.0f, 0.0f, 2.6f, kPi, kOut, {m.carStop}, {m.cameraLolly})});
  // No jackUp key and no wheel tracks here, so nothing signals carUp or wheelDone. The ten-second
  // wait10 key therefore waits on carStop alone and carries carDown itself.
  if (kind == PitKind::kStopGo) {
    track("jack", m.actorJack, 1,
          {MakeAnimKey(m.idle, 0.0f, 0.0f, 0.8f, kPi, kOut),
           MakeAnimKey(m.wait10, 0.0f, 0.0f, 0.8f, kPi, kOut, {m.carStop}, {m.carDown, m.cameraOut})});
  } else {
    // The bits jackDown waits for. noseOn is added only for the two nose kinds, because only they
    // have a track that signals it; in another kind no track would release the jack.
    std::vector<s32> ready = {m.wheelDone[0], m.wheelDone[1], m.wheelDone[2], m.wheelDone[3]};
    if (kind == PitKind::kNose || kind == PitKind::kNoseLost) ready.push_back(m.noseOn);
    track("jack", m.actorJack, 1,
          {MakeAnimKey(m.idle, 0.0f, 0.0f, 0.8f, kPi, kOut),
           MakeAnimKey(m.jackUp, 0.0f, 0.0f, 0.8f, kPi, kOut, {m.carStop}, {m.carUp, m.cameraJack}),
           MakeAnimKey(m.jackDown, 0.0f, 0.0f, 0.8f, kPi, kOut, ready, {m.carDown, m.cameraOut})});
    static const char* const kWheelNames[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int w = 0; w < 4; ++w) {
      const f32 x = kWheelAt[w][0], z = kWheelAt[w][1];
      // The wheelman's place is 0.6 further out than the wheel: -0.85 becomes -1.45 and 0.85
      // becomes 1.45. The heading follows the sign of x too, so the two sides mirror each other.
      const f32 outX = x < 0 ? x - 0.6f : x + 0.6f;
      u32 clip = m.wheel;
      // A mishap affects one corner only: front left (0) for the gun, rear right (3) for the
      // fumble. The other three keep the normal clip, and all four still signal their own
      // wheelDone bit, so the jack's wait list needs no special case.
      if (w == 0 && kind == PitKind::kGunFail) clip = m.wheelGun;
      if (w == 3 && kind == PitKind::kWheelFumble) clip = m.wheelFumble;
      track(kWheelNames[w], m.actorWheelman, 0,
            {MakeAnimKey(m.idle, outX, 0.0f, z, x < 0 ? kPi / 2 : -kPi / 2, kOut),
             MakeAnimKey(clip, outX, 0.0f, z, x < 0 ? kPi / 2 : -kPi / 2, kOut, {m.carUp}, {m.wheelDone[w]})});
      track("wheel_off", m.actorWheelOff[w], 0, {MakeAnimKey(m.wheelOff, x, 0.0f, z, 0.0f, kOut, {m.carUp})});
      track("wheel_on", m.actorWheelOn[w], 0, {MakeAnimKey(m.wheelOn, x, 0.0f, z, 0.0f, kOut, {m.carUp})});
    }
  }
  // Refuelling starts on carStop, alongside the jack, and signals no bit of its own, so jackDown
  // does not wait for it.
  track("fuel", m.actorFuel, 0,
        {MakeAnimKey(m.idle, -1.3f, 0.0f, -0.4f, kPi / 2, kOut),
         MakeAnimKey(kind == PitKind::kFuelFumble ? m.fuelFumble : m.fuel, -1.3f, 0.0f, -0.4f, kPi / 2, kOut,
                     {m.carStop})});
  // Waits for stall, which no other track signals, so in a stop without a stall this track stays
  // on its idle key. carDownStall is separate from the jack's carDown, letting a listener tell the
  // two apart.
  track("starter", m.actorStarter, 3,
        {MakeAnimKey(m.idle, 0.0f, 0.0f, -0.6f, 0.0f, kOut),
         MakeAnimKey(m.starter, 0.0f, 0.0f, -0.6f, 0.0f, kOut, {m.stall}, {m.carDownStall})});
  if (kind == PitKind::kNose || kind == PitKind::kNoseLost) {
    // kNoseLost leaves out the removal track and is otherwise the same as kNose. Only nose_on
    // signals noseOn, so the jack is released the same way in both.
    if (kind == PitKind::kNose)
      track("nose_off", m.actorNoseOff, 1, {MakeAnimKey(m.nose, 0.0f, 0.0f, 0.0f, 0.0f, kOut, {m.carUp})});
    track("nose_on", m.actorNoseOn, 1, {MakeAnimKey(m.nose, 0.0f, 0.0f, 0.0f, 0.0f, kOut, {m.carUp}, {m.noseOn})});
  }
  return s;
}

// Fills the PitModule in the order labels, clips, actors, and only then builds scripts, since
// PitScript copies the stored indices into its keys.
AnimModuleContent PitstopModule() {
  PitModule m;
  ModuleBuilder& b = m.b;
  m.carStop = b.Label("CARSTOP");
  m.carUp = b.Label("CARUP");
  m.carDown = b.Label("CARDOWN");
  m.stall = b.Label("STALL");
  m.carDownStall = b.Label("CARDOWN_STALL");
  m.noseOn = b.Label("NOSEON");
  m.noseOff = b.Label("NOSEOFF");
  const char* const wheels[4] = {"FLWDONE", "FRWDONE", "RLWDONE", "RRWDONE"};
  for (int w = 0; w < 4; ++w) m.wheelDone[w] = b.Label(wheels[w]);
  const char* const cameras[] = {"PIT_CAMERA_LEFT",   "PIT_CAMERA_RIGHT",   "PIT_CAMERA_LOLLY", "PIT_CAMERA_STADIUM",
                                 "PIT_CAMERA_REFUEL", "PIT_CAMERA_JACK",    "PIT_CAMERA_OUT",   "PIT_CAMERA_EXIT",
                                 "PIT_CAMERA_TRAVEL", "PIT_CAMERA_TRAVEL2", "PIT_CAMERA_HELI",  "PIT_CAMERA_REAR",
                                 "PIT_CAMERA_FRONT",  "PIT_CAMERA_LOOKIN",  "PIT_CAMERA_END"};
  std::vector<s32> camera;
  for (const char* c : cameras) camera.push_back(b.Label(c));
  // Cameras are picked by position, so the array's order matters. Eleven labels come before them,
  // which makes camera[0] label 11 and camera[6] label 17.
  m.cameraLeft = camera[0];
  m.cameraLolly = camera[2];
  m.cameraJack = camera[5];
  m.cameraOut = camera[6];

  // Clip events are the pit sounds: 1 gun on, 2 gun off, 3 fuel in, 4 fuel out, 5 starter.
  m.idle = b.Figure("Qzpidle", 2.0f, 0.1f);
  m.jackUp = b.Figure("Qzpjackup", 1.0f, 0.5f, {{6, 6}});
  m.jackDown = b.Figure("Qzpjackdn", 1.0f, 0.5f, {{6, 6}});
  // Each pair is an event frame and a code, with frames ascending. At the default 1/30 s per event
  // frame, frame 70 falls at about 2.33 s, inside the 3 s clip; when shortening a clip, keep its
  // last event below duration times 30.
  m.wheel = b.Figure("Qzpwheel", 3.0f, 0.4f, {{10, 1}, {25, 2}, {55, 1}, {70, 2}});
  m.wheelGun = b.Figure("Qzpwheelgun", 5.0f, 0.6f, {{10, 1}, {25, 2}, {40, 1}, {60, 1}, {120, 2}});
  m.wheelFumble = b.Figure("Qzpwheelfum", 5.0f, 0.7f, {{10, 1}, {30, 2}, {100, 1}, {125, 2}});
  m.wheelOff = b.Prop("Qzpwheeloff", 1.5f, 0.3f, 1);
  m.wheelOn = b.Prop("Qzpwheelon", 1.5f, 0.3f, 1);
  m.fuel = b.Figure("Qzpfuel", 4.0f, 0.2f, {{15, 3}, {105, 4}});
  m.fuelFumble = b.Figure("Qzpfuelfum", 6.0f, 0.5f, {{15, 3}, {60, 4}, {90, 3}, {165, 4}});
  m.lolly = b.Figure("Qzplolly", 1.0f, 0.3f);
  m.nose = b.Prop("Qzpnose", 4.0f, 0.2f, 1);
  m.starter = b.Figure("Qzpstarter", 2.0f, 0.4f, {{20, 5}});
  m.car = b.Prop("Qzpcar", 1.0f, 0.0f, 1);
  m.wait10 = b.Figure("Qzpwait10", 10.0f, 0.1f);

  // Actor needs a skin and at least one texture to make a variant, even for a hidden actor.
  // Reusing "wheel" adds no new name to either list.
  m.actorCar = b.Actor("Car", kAnimActorHidden, "wheel", {"wheel"});
  const char* const offNames[4] = {"WheelOff_FrontLeft", "WheelOff_FrontRight", "WheelOff_RearLeft",
                                   "WheelOff_RearRight"};
  const char* const onNames[4] = {"WheelOn_FrontLeft", "WheelOn_FrontRight", "WheelOn_RearLeft", "WheelOn_RearRight"};
  for (int w = 0; w < 4; ++w) m.actorWheelOff[w] = b.Actor(offNames[w], kAnimActorPlain, "wheel", {"wheel"});
  for (int w = 0; w < 4; ++w) m.actorWheelOn[w] = b.Actor(onNames[w], kAnimActorPlain, "wheel", {"wheel"});
  m.actorNoseOff = b.Actor("Nose_Off", kAnimActorPlain, "nose", {"nose"});
  m.actorNoseOn = b.Actor("Nose_On", kAnimActorPlain, "nose", {"nose"});
  const std::vector<std::string> crew = TeamTextures("crew");
  m.actorJack = b.Actor("Crew_jack", kAnimActorTeamLivery, "crew", crew);
  m.actorWheelman = b.Actor("Crew_wheel", kAnimActorTeamLivery, "crew", crew);
  m.actorFuel = b.Actor("Crew_fuel", kAnimActorTeamLivery, "crew", crew);
  m.actorLolly = b.Actor("Crew_lolly", kAnimActorTeamLivery, "crew", crew);
  m.actorStarter = b.Actor("Crew_starter", kAnimActorTeamLivery2, "crew", crew);
  b.Actor("None", kAnimActorHidden, "wheel", {"wheel"});

  struct Named {
    PitKind kind;
    const char* names[2];
  };
  // A null second name means the kind has a single script. kNose and kNoseLost share their names
  // and are told apart by the suffix added below.
  const Named kinds[] = {
      {PitKind::kNormal, {"pit_normal_21", "pit_normal_22"}}, {PitKind::kGunFail, {"pit_gunfail_21", "pit_gunfail_22"}},
      {PitKind::kNose, {"pit_nose_21", "pit_nose_22"}},       {PitKind::kNoseLost, {"pit_nose_21", "pit_nose_22"}},
      {PitKind::kFuelFumble, {"pit_fuelfumble_21", nullptr}}, {PitKind::kWheelFumble, {"pit_wheelfumble_21", nullptr}},
      {PitKind::kStopGo, {"pit_normal_10sec", nullptr}},      {PitKind::kNonStop, {"pit_nonstop", nullptr}}};
  // Twelve names per side make 24 scripts, and pit_default brings the module to 25.
  for (bool left : {false, true}) {
    for (const Named& k : kinds) {
      for (const char* stem : k.names) {
        if (!stem) continue;
        // The side comes before the nose suffix, as in "pit_nose_21_left_nonose". Without that
        // suffix the kNoseLost scripts would repeat the names of the kNose ones.
        std::string name = std::string(stem) + (left ? "_left" : "");
        if (k.kind == PitKind::kNoseLost) name += "_nonose";
        b.Script(PitScript(m, name, k.kind, left));
      }
    }
  }
  // The idle crew at the garage.
  AnimScriptContent idle = PitScript(m, "pit_default", PitKind::kNonStop, false);
  b.Script(idle);
  return b.Content();
}

// ---------------------------------------------------------------------------------------------
// The pit board, the grid crews, the flag waver, the marshals, the drivers

AnimModuleContent PitboardModule() {
  ModuleBuilder b(200000);
  // Adds a full figure and a nine-bone prop for each suffix, giving clips 0 to 3 in the order man,
  // board, man_m, board_m. The module has no scripts, so nothing in it ties clips to actors.
  for (const char* suffix : {"", "_m"}) {
    b.Figure(std::string("Qzppbmbaa") + suffix, 4.0f, 0.6f);
    b.Prop(std::string("Qzppbzbaa") + suffix, 4.0f, 0.6f, 9);
  }
  b.Actor("Pit_engineer", kAnimActorTeamLivery, "crew", TeamTextures("crew"));
  b.Actor("Pit_board", kAnimActorPlain, "pitboard", {"pitboard"});
  return b.Content();
}

// Both grid modules have the same content; they differ in the prefix of the script names and in
// the clip identities. Each gets a dry script and a wet one, for example "grandprix_grid_dry1".
AnimModuleContent GridModule(const char* prefix, u32 identityBase) {
  ModuleBuilder b(identityBase);
  const u32 stand = b.Figure("Qzgstand", 3.0f, 0.1f);
  const u32 check = b.Figure("Qzgcheck", 3.0f, 0.4f);
  const u32 walk = b.Figure("Qzgwalk", 4.0f, 0.6f);
  const u32 umbrella = b.Prop("Qzgumbrella", 3.0f, 0.1f, 1);
  const std::vector<std::string> crew = TeamTextures("crew");
  const s32 mechanic = b.Actor("Grid_mechanic", kAnimActorTeamLivery, "crew", crew);
  const s32 engineer = b.Actor("Grid_engineer", kAnimActorTeamLivery, "crew", crew);
  // Repeats one texture for all eleven teams, so the actor has as many variants as the other
  // livery actors. The name is stored once, while each variant still gets its own texture set.
  const s32 girl =
      b.Actor("Grid_girl", kAnimActorTeamLivery2, "crew", std::vector<std::string>(kTeams, "Gen_gridgirl"));
  const s32 shade = b.Actor("Grid_umbrella", kAnimActorPlain, "umbrella", {"umbrella"});
  for (bool wet : {false, true}) {
    AnimScriptContent s;
    s.name = std::string(prefix) + (wet ? "_grid_wet1" : "_grid_dry1");
    // They stand by the car, look it over, then walk off the grid before the start.
    auto crewTrack = [&](const char* name, s32 actor, f32 x, f32 z, f32 heading) {
      // No wait bits here: the steps follow each other by start time alone, at 0, 2 and 6 s. The
      // walk key doubles x, so a mechanic at 1.3 starts it at 2.6, and adds a quarter turn to the
      // heading.
      s.tracks.push_back({name,
                          actor,
                          0,
                          {MakeAnimKey(stand, x, 0.0f, z, heading, 0.0f), MakeAnimKey(check, x, 0.0f, z, heading, 2.0f),
                           MakeAnimKey(walk, x * 2.0f, 0.0f, z, heading + kPi / 2, 6.0f)}});
    };
    crewTrack("mechanic_left", mechanic, -1.3f, 1.5f, kPi / 2);
    crewTrack("mechanic_right", mechanic, 1.3f, 1.5f, -kPi / 2);
    crewTrack("engineer", engineer, 1.3f, -1.2f, -kPi / 2);
    crewTrack("girl", girl, 0.0f, 3.2f, kPi);
    // The umbrella has the same place and heading as the girl's first two keys, so moving one
    // means moving the other. It has no walk key.
    if (wet) s.tracks.push_back({"umbrella", shade, 0, {MakeAnimKey(umbrella, 0.0f, 0.0f, 3.2f, kPi, 0.0f)}});
    b.Script(std::move(s));
  }
  return b.Content();
}

// The flag waver's and the marshals' clip names: man and flag per animation index.
const char* const kCheqManClips[13] = {"Qznostfaa",  "Qznostfbaa", "Qznostraaa", "Qznordyaaa", "Qznordybaa",
                                       "Qznodywaaa", "Qznowavaaa", "Qznowavbaa", "Qznodywbaa", "Qznodywdaa",
                                       "Qznodywcaa", "Qznowavcaa", "Qznostrbaa"};
// Entry i belongs with entry i of the man table. "Qznflagiaa" stands at both 2 and 10, so
// FlagClips writes it once, with the gentler swing of index 2.
const char* const kCheqFlagClips[13] = {"Qznflaggaa", "Qznflaghaa", "Qznflagiaa", "Qznflagaaa", "Qznflagbaa",
                                        "Qznflagcaa", "Qznflagdaa", "Qznflageaa", "Qznflagfaa", "Qznflaglaa",
                                        "Qznflagiaa", "Qznflagkaa", "Qznflagmaa"};
// Keep all 13 entries when editing. A shorter initialiser list would still compile and leave null
// pointers at the end, from which FlagClips would build strings.
const char* const kMarshalClips[13] = {"Qzestfgaaa", "Qzestfgbaa", "Qzestryaaa", "Qzemrdyaaa", "Qzemrdybaa",
                                       "Qzemdywaaa", "Qzemwavaaa", "Qzemwavbaa", "Qzemdywbaa", "Qzemdyhbaa",
                                       "Qzemdyhaaa", "Qzemhldaaa", "Qzestrybaa"};
const char* const kMarshalFlagClips[13] = {"Qzeflaggaa", "Qzeflaghaa", "Qzeflagiaa", "Qzeflagaaa", "Qzeflagbaa",
                                           "Qzeflagcaa", "Qzeflagdaa", "Qzeflageaa", "Qzeflagfaa", "Qzeflaglaa",
                                           "Qzeflagjaa", "Qzeflagkaa", "Qzeflagmaa"};

// Man and flag clips of an animation table, plain and mirrored; a name already written is kept.
void FlagClips(ModuleBuilder& b, const char* const (&man)[13], const char* const (&flag)[13],
               const char* mirroredFirst) {
  // Shared by the plain and the mirrored pass. A skipped repeat shifts later clips: in the
  // chequered-flag module man 11 lands at position 21 instead of 22, so positions cannot be worked
  // out from the animation index.
  std::vector<std::string> done;
  auto add = [&](const std::string& name, bool isFlag, u32 index) {
    if (std::find(done.begin(), done.end(), name) != done.end()) return;
    done.push_back(name);
    // Waving animations (indices 5-11) swing harder than standing and raising.
    const f32 amplitude = index >= 5 && index <= 11 ? 0.9f : 0.2f;
    if (isFlag)
      b.Prop(name, 1.5f, amplitude, 2);
    else
      b.Figure(name, 1.5f, amplitude);
  };
  // All plain clips come before the mirrored ones, with man and flag alternating. The
  // chequered-flag tables give 50 clips because of the repeated name, the marshal tables 52.
  for (u32 i = 0; i < 13; ++i) {
    add(man[i], false, i);
    add(flag[i], true, i);
  }
  // Mirrored clips get the same length and amplitude as the plain ones and differ by name.
  // mirroredFirst replaces the name of entry 0 where the suffix rule does not fit: the rule would
  // give "Qznostfaa_m", while the waver uses "Qznostfaaa_m". Null keeps the rule for all entries.
  for (u32 i = 0; i < 13; ++i) {
    add(i == 0 && mirroredFirst ? std::string(mirroredFirst) : std::string(man[i]) + "_m", false, i);
    add(std::string(flag[i]) + "_m", true, i);
  }
}

AnimModuleContent CheqflagModule() {
  ModuleBuilder b(400000);
  FlagClips(b, kCheqManClips, kCheqFlagClips, "Qznostfaaa_m");
  // The waver is actor 1; his flag is found by name.
  b.Actor("Flag", kAnimActorPlain, "flag", {"chequered"});
  b.Actor("Cheqflag_man", kAnimActorPlain, "crew", {"official"});
  return b.Content();
}

// The figure is actor 0 and the flag actor 1, the reverse of the chequered-flag module, so actor
// indices do not carry over between the two.
AnimModuleContent MarshalModule() {
  ModuleBuilder b(500000);
  FlagClips(b, kMarshalClips, kMarshalFlagClips, nullptr);
  b.Actor("Marshal", kAnimActorPlain, "crew", {"marshal"});
  b.Actor("Flag", kAnimActorPlain, "flag", {"yellow_flag"});
  return b.Content();
}

AnimModuleContent DriverModule() {
  ModuleBuilder b(600000);
  // The steering clip first: the puppet's reference pose is clip 0.
  for (const char* name :
       {"F0dsteraaa", "F0dvisraaa", "F0dvisrbaa", "F0cdtfpaax", "F0cdtfpbax", "Qzdgchlaaa", "Qzdgchraaa", "F0dpitlaaa"})
    b.Figure(name, 2.0f, 0.5f);
  // Comes after the eight figure clips, so it is clip 8, and keeps a single bone.
  b.Prop("F0dswhlaaa", 2.0f, 0.3f, 1);
  // One variant per car index, each in its driver's texture set.
  b.Actor("Driver", kAnimActorPlain, "driver", Numbered("driver_%02u", kCars));
  return b.Content();
}

}  // namespace

// Builds all the modules afresh on each call. The two grid modules need different identity bases,
// because their clips have the same names.
std::vector<std::pair<std::string, AnimModuleContent>> SampleAnimModules() {
  return {{"gfx/anim/modules/Pitstop.iam", PitstopModule()},
          {"gfx/anim/modules/Pitboard.iam", PitboardModule()},
          {"gfx/anim/modules/grandprix_grid.iam", GridModule("grandprix", 300000)},
          {"gfx/anim/modules/quickrace_grid.iam", GridModule("quickrace", 310000)},
          {"gfx/anim/modules/Cheqflag.iam", CheqflagModule()},
          {"gfx/anim/modules/Marshal.iam", MarshalModule()},
          {"gfx/anim/modules/Driver.iam", DriverModule()}};
}

namespace {
// Takes a pointer to member so that one loop serves both skins and textures. Names keep the order
// of first appearance across the modules, so a position here is not a module's own index: the skin
// "crew" is 2 in this list but 0 in the pit-board module.
std::vector<std::string> AllNames(std::vector<std::string> AnimModuleContent::*list) {
  std::vector<std::string> names;
  for (auto& [path, content] : SampleAnimModules())
    for (const std::string& n : content.*list)
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  return names;
}
}  // namespace

std::vector<std::string> SampleAnimSkinNames() { return AllNames(&AnimModuleContent::skins); }
std::vector<std::string> SampleAnimTextureNames() { return AllNames(&AnimModuleContent::textures); }

}  // namespace mkdisc
