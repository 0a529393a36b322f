// The module check and fix-up, the look-ups, and the writer's round trip.
#include <cstring>
#include <functional>

#include "tests/anim/anim_test_support.h"

namespace {

using animtest::ModuleImage;
using animtest::SmallModule;
using mkdisc::Bytes;

template <typename T>
T Get(const Bytes& b, u32 at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <typename T>
void Put(Bytes& b, u32 at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// Where the writer put records (file offsets of the unfixed image).
u32 TableEntry(const Bytes& b, u32 headerField, u32 i) { return Get<u32>(b, Get<u32>(b, headerField) + 4 * i); }
u32 ClipAt(const Bytes& b, u32 i) { return TableEntry(b, offsetof(AnimModuleHeader, mpClips), i); }
u32 ScriptAt(const Bytes& b, u32 i) { return TableEntry(b, offsetof(AnimModuleHeader, mpScripts), i); }
u32 ActorAt(const Bytes& b, u32 i) { return TableEntry(b, offsetof(AnimModuleHeader, mpActors), i); }
u32 TrackAt(const Bytes& b, u32 script, u32 t) {
  const u32 s = ScriptAt(b, script);
  return s + Get<u32>(b, s + Get<u32>(b, s + offsetof(AnimScript, mpTracks)) + 4 * t);
}
u32 KeyAt(const Bytes& b, u32 script, u32 t, u32 k) {
  const u32 track = TrackAt(b, script, t);
  return track + Get<u32>(b, track + offsetof(AnimScriptTrack, mpKeys)) + k * sizeof(AnimScriptKey);
}
u32 BoneAt(const Bytes& b, u32 clip, u32 bone) {
  const u32 c = ClipAt(b, clip);
  return c + Get<u32>(b, c + Get<u32>(b, c + offsetof(AnimClip, mpBones)) + 4 * bone);
}
u32 VariantAt(const Bytes& b, u32 actor, u32 level, u32 v) {
  const u32 a = ActorAt(b, actor);
  return a + Get<u32>(b, a + Get<u32>(b, a + offsetof(AnimActor, mpLevels)) + 4 * level) + v * sizeof(AnimVariant);
}

TEST(AnimModuleCheck, WriterRoundTripFixesUpEveryOffset) {
  ModuleImage image(SmallModule());
  ASSERT_EQ(image.Why(), nullptr);
  const AnimModuleHeader* m = image.Header();
  const uintptr_t lo = reinterpret_cast<uintptr_t>(image.Data()), hi = lo + image.Size();
  auto inside = [&](const void* p) {
    return reinterpret_cast<uintptr_t>(p) >= lo && reinterpret_cast<uintptr_t>(p) < hi;
  };
  ASSERT_EQ(m->mClipCount, 2);
  const AnimClip* wave = AnimModule::GetAnimation(m, 1);
  ASSERT_TRUE(inside(wave));
  EXPECT_STREQ(wave->mName, "wave");
  EXPECT_EQ(wave->mBoneCount, 3u);
  EXPECT_FLOAT_EQ(wave->mDuration, 0.5f);
  ASSERT_TRUE(inside(wave->mpRoot.Get()) && inside(wave->mpRoot->mpFrames.Get()) &&
              inside(wave->mpRoot->mpValues.Get()));
  for (u32 b = 0; b < wave->mBoneCount; ++b) {
    const AnimBoneTrack* t = wave->mpBones.Get()[b].Get();
    ASSERT_TRUE(inside(t) && inside(t->mpFrames.Get()) && inside(t->mpRotations.Get()));
    EXPECT_EQ(t->mKeyCount, 2u);
  }
  const AnimEventTrack* e = wave->mpEvents.Get();
  ASSERT_TRUE(inside(e));
  ASSERT_EQ(e->mEventCount, 2u);
  EXPECT_EQ(e->mpFrames.Get()[1], 6);
  EXPECT_EQ(e->mpCodes.Get()[0], 7);
  EXPECT_EQ(AnimModule::GetAnimation(m, 0)->mpEvents.Get(), nullptr);

  const AnimScript* s = AnimModule::GetScript(m, 0);
  ASSERT_TRUE(inside(s));
  const AnimScriptTrack* ghost = AnimModule::GetTrack(s, 1);
  ASSERT_TRUE(inside(ghost));
  EXPECT_EQ(ghost->mActor, 1);
  ASSERT_EQ(ghost->mKeyCount, 2u);
  EXPECT_EQ(ghost->mpKeys.Get()[1].mClip, 0u);
  EXPECT_FLOAT_EQ(ghost->mpKeys.Get()[1].mHeading, 1.0f);
  EXPECT_EQ(AnimModule::GetTrack(s, 2), nullptr);

  const AnimActor* man = AnimModule::GetActor(m, 0);
  const AnimVariant* variants = AnimModule::GetVariants(man, 1);
  ASSERT_TRUE(inside(variants));
  EXPECT_EQ(variants[1].mParts[0].mTextureSet, 1);
  EXPECT_EQ(AnimModule::GetVariants(man, 2), nullptr);
  EXPECT_EQ(man->mDisplayWord[0], 5);
  const AnimTextureSet* set = AnimModule::GetTextureSet(m, 1);
  ASSERT_EQ(set->mIndexCount, 1u);
  EXPECT_STREQ(AnimModule::GetTextureName(m, static_cast<s32>(set->mpTextureIndices.Get()[0])), "man_t01");
  EXPECT_STREQ(AnimModule::GetSkinName(m, 0), "man");
  EXPECT_STREQ(AnimModule::GetLabelName(m, 1), "DONE");
  EXPECT_EQ(AnimModule::GetLabelName(m, 2), nullptr);
}

TEST(AnimModuleCheck, LookupsFindTheFirstExactName) {
  mkdisc::AnimModuleContent c = SmallModule();
  c.clips.push_back(animtest::SmallClip("walk"));  // a second "walk" at index 2
  c.clips.push_back(animtest::SmallClip("Walk"));
  ModuleImage image(c);
  ASSERT_TRUE(image.Check());
  const AnimModuleHeader* m = image.Header();
  EXPECT_EQ(AnimModule::FindAnimation(m, "walk"), 0);
  EXPECT_EQ(AnimModule::FindAnimation(m, "Walk"), 3);
  EXPECT_EQ(AnimModule::FindAnimation(m, "wal"), -1);
  EXPECT_EQ(AnimModule::FindScript(m, "greet"), 0);
  EXPECT_EQ(AnimModule::FindScript(m, "Greet"), -1);
  EXPECT_EQ(AnimModule::FindActor(m, "Ghost"), 1);
  EXPECT_EQ(AnimModule::FindLabel(m, "DONE"), 1);
  EXPECT_EQ(AnimModule::FindLabel(m, "NONE"), -1);
  EXPECT_EQ(AnimModule::FindAnimation(nullptr, "walk"), -1);
  EXPECT_EQ(AnimModule::FindAnimation(m, nullptr), -1);
  // The index is compared unsigned: -1 is far past the count.
  EXPECT_EQ(AnimModule::GetAnimation(m, -1), nullptr);
  EXPECT_EQ(AnimModule::GetAnimation(m, 4), nullptr);
  EXPECT_NE(AnimModule::GetAnimation(m, 3), nullptr);
  EXPECT_EQ(AnimModule::GetActor(m, -1), nullptr);
  EXPECT_EQ(AnimModule::GetScript(m, 1), nullptr);
}

TEST(AnimModuleCheck, WrongMagicOrVersionIsRefusedAndChangesNothing) {
  for (u32 version : {2u, 4u, 0u}) {
    Bytes b = mkdisc::WriteAnimModule(SmallModule());
    Put<u32>(b, offsetof(AnimModuleHeader, mVersion), version);
    ModuleImage image(b);
    EXPECT_STREQ(image.Why(), "wrong version") << version;
    EXPECT_TRUE(image.Unchanged());
  }
  Bytes b = mkdisc::WriteAnimModule(SmallModule());
  b[4] = 'X';
  ModuleImage image(b);
  EXPECT_STREQ(image.Why(), "not an animation module");
  EXPECT_TRUE(image.Unchanged());
  EXPECT_FALSE(AnimModule::Check(nullptr, 100));
  Bytes shortFile(b.begin(), b.begin() + 40);
  EXPECT_NE(ModuleImage(shortFile).Why(), nullptr);
}

TEST(AnimModuleCheck, AbsentTableWithACountIsAcceptedAndStaysAbsent) {
  mkdisc::AnimModuleContent c;
  c.clips = {animtest::SmallClip("only")};
  Bytes b = mkdisc::WriteAnimModule(c);
  Put<u16>(b, offsetof(AnimModuleHeader, mScriptCount), 5);
  Put<u16>(b, offsetof(AnimModuleHeader, mLabelCount), 3);
  ModuleImage image(b);
  ASSERT_EQ(image.Why(), nullptr);
  EXPECT_EQ(image.Header()->mpScripts.mValue, 0u);
  EXPECT_EQ(image.Header()->mpLabels.mValue, 0u);
  EXPECT_EQ(AnimModule::GetScript(image.Header(), 0), nullptr);
  EXPECT_EQ(AnimModule::FindScript(image.Header(), "x"), -1);
  EXPECT_EQ(AnimModule::FindLabel(image.Header(), "x"), -1);
  EXPECT_EQ(AnimModule::FindAnimation(image.Header(), "only"), 0);
}

TEST(AnimModuleCheck, FixedUpModuleIsCheckedAsItStandsAndKept) {
  ModuleImage image(SmallModule());
  ASSERT_TRUE(image.Check());
  const Bytes fixed(image.Data(), image.Data() + image.Size());
  EXPECT_EQ(image.Why(), nullptr);
  EXPECT_EQ(std::memcmp(fixed.data(), image.Data(), fixed.size()), 0);
  EXPECT_STREQ(AnimModule::GetAnimation(image.Header(), 1)->mName, "wave");
}

// A module damaged in one place; each must be refused with a reason, before it is used.
struct Damage {
  const char* name;
  const char* why;
  std::function<void(Bytes&)> apply;
};

TEST(AnimModuleCheck, DamagedModulesAreRefused) {
  const Damage cases[] = {
      {"clip table past the end", "an offset points outside the module",
       [](Bytes& b) { Put<u32>(b, offsetof(AnimModuleHeader, mpClips), b.size()); }},
      {"clip count past the table", "an offset points outside the module",
       [](Bytes& b) { Put<u16>(b, offsetof(AnimModuleHeader, mClipCount), 60000); }},
      {"misaligned clip", "a record is misaligned",
       [](Bytes& b) { Put<u32>(b, Get<u32>(b, offsetof(AnimModuleHeader, mpClips)), ClipAt(b, 0) + 2); }},
      {"clip name unterminated", "a name is not terminated",
       [](Bytes& b) { std::memset(b.data() + ClipAt(b, 0) + offsetof(AnimClip, mName), 'a', kAnimClipNameSize); }},
      {"too many bones", "a clip has too many bones",
       [](Bytes& b) { Put<u32>(b, ClipAt(b, 0) + offsetof(AnimClip, mBoneCount), kAnimMaxBones + 1); }},
      {"bones without a bone table", "a clip has bones but no bone table",
       [](Bytes& b) { Put<u32>(b, ClipAt(b, 0) + offsetof(AnimClip, mpBones), 0); }},
      {"bone parent after the bone", "a bone's parent does not come first",
       [](Bytes& b) { Put<s32>(b, BoneAt(b, 0, 0) + offsetof(AnimBoneTrack, mParent), 1); }},
      {"bone parent is itself", "a bone's parent does not come first",
       [](Bytes& b) { Put<s32>(b, BoneAt(b, 1, 2) + offsetof(AnimBoneTrack, mParent), 2); }},
      {"bone track without keys", "a track has no keys",
       [](Bytes& b) { Put<u32>(b, BoneAt(b, 0, 1) + offsetof(AnimBoneTrack, mKeyCount), 0); }},
      {"bone keys past the end", "an offset points outside the module",
       [](Bytes& b) { Put<u32>(b, BoneAt(b, 0, 1) + offsetof(AnimBoneTrack, mKeyCount), 0x40000000u); }},
      {"frames descending", "frames are not ascending",
       [](Bytes& b) {
         const u32 t = BoneAt(b, 0, 0);
         Put<u16>(b, t + Get<u32>(b, t + offsetof(AnimBoneTrack, mpFrames)), 100);
       }},
      {"event count past the end", "an offset points outside the module",
       [](Bytes& b) {
         const u32 c = ClipAt(b, 1);
         Put<u32>(b, c + Get<u32>(b, c + offsetof(AnimClip, mpEvents)), 0xFFFFFFF0u);
       }},
      {"duration not a number", "a number is not finite",
       [](Bytes& b) { Put<u32>(b, ClipAt(b, 0) + offsetof(AnimClip, mDuration), 0x7FC00000u); }},
      {"script with too many tracks", "a script has too many tracks",
       [](Bytes& b) { Put<u32>(b, ScriptAt(b, 0) + offsetof(AnimScript, mTrackCount), kAnimMaxScriptTracks + 1); }},
      {"script tracks without a table", "a script has tracks but no track table",
       [](Bytes& b) { Put<u32>(b, ScriptAt(b, 0) + offsetof(AnimScript, mpTracks), 0); }},
      {"script name unterminated", "a name is not terminated",
       [](Bytes& b) { std::memset(b.data() + ScriptAt(b, 0), 'g', kAnimScriptNameSize); }},
      {"track actor outside the table", "a script track names no actor",
       [](Bytes& b) { Put<s32>(b, TrackAt(b, 0, 0) + offsetof(AnimScriptTrack, mActor), 2); }},
      {"track actor negative", "a script track names no actor",
       [](Bytes& b) { Put<s32>(b, TrackAt(b, 0, 0) + offsetof(AnimScriptTrack, mActor), -1); }},
      {"attach point 5", "a script track has no such attach point",
       [](Bytes& b) { Put<u32>(b, TrackAt(b, 0, 1) + offsetof(AnimScriptTrack, mAttachPoint), 5); }},
      {"track without keys", "a script track has no keys",
       [](Bytes& b) { Put<u32>(b, TrackAt(b, 0, 1) + offsetof(AnimScriptTrack, mKeyCount), 0); }},
      {"key clip outside the table", "a script key names no clip",
       [](Bytes& b) { Put<u32>(b, KeyAt(b, 0, 1, 1) + offsetof(AnimScriptKey, mClip), 2); }},
      {"key heading infinite", "a number is not finite",
       [](Bytes& b) { Put<u32>(b, KeyAt(b, 0, 1, 0) + offsetof(AnimScriptKey, mHeading), 0x7F800000u); }},
      {"actor kind 5", "an actor has no such kind",
       [](Bytes& b) { Put<s32>(b, ActorAt(b, 1) + offsetof(AnimActor, mKind), 5); }},
      {"actor name unterminated", "a name is not terminated",
       [](Bytes& b) { std::memset(b.data() + ActorAt(b, 0), 'M', kAnimNameSize); }},
      {"variant with four parts", "a variant has too many parts",
       [](Bytes& b) { Put<u32>(b, VariantAt(b, 0, 1, 0), 4); }},
      {"part skin outside the list", "a part names no skin",
       [](Bytes& b) { Put<u16>(b, VariantAt(b, 0, 0, 1) + 4, 1); }},
      {"part texture set outside the table", "a part names no texture set",
       [](Bytes& b) { Put<u16>(b, VariantAt(b, 0, 1, 1) + 6, 2); }},
      {"variant count past the end", "an offset points outside the module",
       [](Bytes& b) { Put<u16>(b, ActorAt(b, 0) + offsetof(AnimActor, mVariantCount), 60000); }},
      {"texture index outside the list", "a texture set names no texture",
       [](Bytes& b) {
         const u32 set = TableEntry(b, offsetof(AnimModuleHeader, mpTextureSets), 1);
         Put<u32>(b, set + Get<u32>(b, set + 4), 2);
       }},
      {"texture set counts indices it lacks", "a texture set counts indices it does not have",
       [](Bytes& b) {
         const u32 set = TableEntry(b, offsetof(AnimModuleHeader, mpTextureSets), 0);
         Put<u32>(b, set + offsetof(AnimTextureSet, mpTextureIndices), 0);
       }},
      {"label name unterminated", "a name is not terminated",
       [](Bytes& b) { std::memset(b.data() + Get<u32>(b, offsetof(AnimModuleHeader, mpLabels)), 'L', kAnimNameSize); }},
      {"label count past the end", "an offset points outside the module",
       [](Bytes& b) { Put<u16>(b, offsetof(AnimModuleHeader, mLabelCount), 1000); }},
      {"two clip entries share a clip with tracks", "an offset points outside the module",
       [](Bytes& b) { Put<u32>(b, Get<u32>(b, offsetof(AnimModuleHeader, mpClips)) + 4, ClipAt(b, 0)); }},
      {"header partly fixed up", "module partly fixed up",
       [](Bytes& b) { Put<u32>(b, offsetof(AnimModuleHeader, mpLabels), 0x7FFFFFF0u); }},
  };
  for (const Damage& d : cases) {
    Bytes b = mkdisc::WriteAnimModule(SmallModule());
    d.apply(b);
    ModuleImage image(b);
    EXPECT_STREQ(image.Why(), d.why) << d.name;
  }
}

TEST(AnimModuleCheck, RefusalsFoundBeforeTheFixUpChangeNothing) {
  Bytes b = mkdisc::WriteAnimModule(SmallModule());
  Put<u32>(b, KeyAt(b, 0, 1, 1) + offsetof(AnimScriptKey, mClip), 9);
  ModuleImage image(b);
  EXPECT_STREQ(image.Why(), "a script key names no clip");
  EXPECT_TRUE(image.Unchanged());
}

TEST(AnimModuleCheck, EverySampleModuleChecksAndHoldsWhatItsOwnersLookUp) {
  for (auto& [path, content] : mkdisc::SampleAnimModules()) {
    ModuleImage image(content);
    ASSERT_EQ(image.Why(), nullptr) << path;
  }
  struct Lookup {
    const char* module;
    std::vector<const char*> clips, scripts, actors, labels;
  };
  const Lookup lookups[] = {
      {"gfx/anim/modules/Pitboard.iam",
       {"Qzppbmbaa", "Qzppbzbaa", "Qzppbmbaa_m", "Qzppbzbaa_m"},
       {},
       {"Pit_engineer", "Pit_board"},
       {}},
      {"gfx/anim/modules/quickrace_grid.iam", {}, {"quickrace_grid_wet1", "quickrace_grid_dry1"}, {}, {}},
      {"gfx/anim/modules/grandprix_grid.iam", {}, {"grandprix_grid_wet1", "grandprix_grid_dry1"}, {}, {}},
      {"gfx/anim/modules/Pitstop.iam",
       {},
       {"pit_default", "pit_normal_21", "pit_normal_22", "pit_gunfail_22", "pit_nose_21_nonose",
        "pit_nose_22_left_nonose", "pit_fuelfumble_21_left", "pit_wheelfumble_21", "pit_normal_10sec", "pit_nonstop",
        "pit_nonstop_left"},
       {"None", "Car", "WheelOff_RearRight", "WheelOn_FrontLeft", "Nose_Off", "Nose_On"},
       {"CARSTOP", "CARUP", "CARDOWN", "STALL", "CARDOWN_STALL", "NOSEON", "NOSEOFF", "FLWDONE", "RRWDONE",
        "PIT_CAMERA_LEFT", "PIT_CAMERA_END"}},
      {"gfx/anim/modules/Cheqflag.iam", {"Qznostfaa", "Qznostfaaa_m", "Qznflagmaa_m", "Qznowavcaa"}, {}, {"Flag"}, {}},
      {"gfx/anim/modules/Marshal.iam", {"Qzestfgaaa", "Qzestfgaaa_m", "Qzeflagjaa_m"}, {}, {"Marshal", "Flag"}, {}},
      {"gfx/anim/modules/Driver.iam", {"F0dsteraaa", "F0dpitlaaa", "F0dswhlaaa", "Qzdgchraaa"}, {}, {"Driver"}, {}},
  };
  const auto modules = mkdisc::SampleAnimModules();
  for (const Lookup& l : lookups) {
    const mkdisc::AnimModuleContent* content = nullptr;
    for (auto& [path, c] : modules)
      if (path == l.module) content = &c;
    ASSERT_NE(content, nullptr) << l.module;
    ModuleImage image(*content);
    ASSERT_TRUE(image.Check());
    for (const char* n : l.clips) EXPECT_GE(AnimModule::FindAnimation(image.Header(), n), 0) << l.module << " " << n;
    for (const char* n : l.scripts) EXPECT_GE(AnimModule::FindScript(image.Header(), n), 0) << l.module << " " << n;
    for (const char* n : l.actors) EXPECT_GE(AnimModule::FindActor(image.Header(), n), 0) << l.module << " " << n;
    for (const char* n : l.labels) EXPECT_GE(AnimModule::FindLabel(image.Header(), n), 0) << l.module << " " << n;
  }
}

TEST(AnimModuleCheck, SampleDriverAndCrewActorsHaveAVariantPerCarAndTeam) {
  for (auto& [path, content] : mkdisc::SampleAnimModules()) {
    ModuleImage image(content);
    ASSERT_TRUE(image.Check());
    const AnimModuleHeader* m = image.Header();
    for (s32 a = 0; a < m->mActorCount; ++a) {
      const AnimActor* actor = AnimModule::GetActor(m, a);
      if (AnimActorTakesLivery(actor->mKind)) {
        EXPECT_GE(actor->mVariantCount, 11) << path << " " << actor->mName;
      }
      // The roaming marshals ask for level 2 at least.
      EXPECT_GE(actor->mLevelCount, 3) << path;
    }
    if (path == "gfx/anim/modules/Driver.iam") {
      const AnimActor* driver = AnimModule::GetActor(m, AnimModule::FindActor(m, "Driver"));
      EXPECT_EQ(driver->mVariantCount, 22);
      EXPECT_GE(AnimModule::GetAnimation(m, 0)->mBoneCount, 24u);  // the gesture masks reach bone 23
    }
  }
}

}  // namespace
