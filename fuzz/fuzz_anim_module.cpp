// Fuzz target: an animation module (".iam") as the check and fix-up accept it, then everything its
// users read: the look-ups, every clip sampled and posed, every script started on a player and
// played for a few seconds of ticks, and the fixed-up image checked again. Nothing may be read
// outside the module's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/anim_player.h"
#include "core/debug_output.h"
#include "platform/ee/arena.h"

namespace {
// Copies an input into an arena block and goes on to Exercise when CheckImage returns null, its
// accepting answer. Exercise reads clips, actors and scripts in place from that block. One player,
// built on first use with its heap, serves all inputs, so it is reset before and after each module
// and must not start with state from the last one.
void Quiet(int, const char*, size_t, void*) {}

AnimModulePlayer& Player() {
  static AnimModulePlayer* player = [] {
    AnimationHeap.Open(kAnimationHeapSize, "AnimationHeap");
    static AnimModulePlayer p;
    p.Create(4, 120);
    return &p;
  }();
  return *player;
}

void Exercise(AnimModuleHeader* m) {
  static const AnimMatrix kPlace = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 4, 1}};
  for (s32 c = 0; c < m->mClipCount; ++c) {
    const AnimClip* clip = AnimModule::GetAnimation(m, c);
    if (!clip) break;
    AnimModule::FindAnimation(m, clip->mName);
    // A negative time and 1000 seconds stand beside the clip's own duration, so times outside an
    // ordinary clip are sampled too. The blend partner is clip 0 at half the time: 0.3 is paired
    // with 0.15, and clip 0 is blended with itself.
    for (f32 t : {-1.0f, 0.0f, 0.3f, clip->mDuration, 1000.0f}) {
      AnimPose pose;
      AnimBlendInput in{clip, AnimModule::GetAnimation(m, 0), t, t * 0.5f, kPlace, kPlace, 0.0f, 0.0f};
      AnimBlendSkeletonPose(in, &pose);
      in.mBlend = 0.4f;
      AnimBlendSkeletonPose(in, &pose);
      AnimBlendRootPose(in, pose.mRoot);
      AnimBlendMaskedPose(in, 0x5555, &pose);
    }
  }
  for (s32 a = 0; a < m->mActorCount; ++a) {
    const AnimActor* actor = AnimModule::GetActor(m, a);
    if (!actor) break;
    for (s32 l = 0; l < actor->mLevelCount; ++l)
      if (const AnimVariant* v = AnimModule::GetVariants(actor, l))
        for (u32 i = 0; i < actor->mVariantCount; ++i)
          for (u32 p = 0; p < v[i].mPartCount; ++p) {
            AnimModule::GetSkinName(m, v[i].mParts[p].mSkin);
            if (const AnimTextureSet* set = AnimModule::GetTextureSet(m, v[i].mParts[p].mTextureSet))
              for (u32 t = 0; t < set->mIndexCount; ++t)
                AnimModule::GetTextureName(m, static_cast<s32>(set->mpTextureIndices.Get()[t]));
          }
  }
  AnimModulePlayer& player = Player();
  player.Reset();
  player.mpModule = m;
  // Each track player holds a module pointer of its own, so setting the player's alone would leave
  // these without this module.
  for (s32 i = 0; i < player.mTrackPlayerCount; ++i) player.mpTrackPlayers[i].mpModule = m;
  AnimIdPool pool;
  // The cap of 8 bounds the cost of one input: at most 8 times 120, or 960, calls to Advance.
  for (s32 s = 0; s < m->mScriptCount && s < 8; ++s) {
    const AnimScript* script = AnimModule::GetScript(m, s);
    if (!script) break;
    s32 instance = -1;
    if (!player.StartScript(script->mName, kPlace, &instance, 1, 2, &pool, -0.5f)) continue;
    player.SetInstanceTime(instance, 0.0f);
    for (int tick = 0; tick < 120; ++tick) {
      // Thirty steps of 1/24 second put this at 1.25 seconds into a 5 second run. Bits 0, 3, 6 and
      // so on to 63 are set, so scripts play both without and with events.
      if (tick == 30)
        for (s32 bit = 0; bit < 64; bit += 3) player.SetEventBit(instance, bit, true);
      player.Advance(1.0f / 24.0f);
    }
    player.StopInstance(instance, &pool);
  }
  player.Reset();
  player.mpModule = nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 262144) return 0;
  u8* block = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  if (AnimModule::CheckImage(block, static_cast<u32>(size)) == nullptr) {
    auto* m = reinterpret_cast<AnimModuleHeader*>(block);
    Exercise(m);
    // The fix-up has already changed the block, and the result must still pass the same check. The
    // trap turns a refusal into a crash that the fuzzer reports.
    if (AnimModule::CheckImage(block, static_cast<u32>(size)) != nullptr) __builtin_trap();
  }
  ee::ArenaFree(block);
  return 0;
}
