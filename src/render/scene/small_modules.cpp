/*
 * Picks the round's ground colours, passes loaded animation data on to a message chain and creates
 * two untextured materials. The two colours live in globals that are written only after the round
 * number has passed its range check. The animation data is announced from the draw, not from Init,
 * so each draw looks again until the resource has data.
 */
#include "render/scene/small_modules.h"

#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/settings.h"
#include "render/engine/material.h"
#include "render/scene/scenery_links.h"

u32 gGrassColour = 0;
u32 gGravelColour = 0;

const GroundColourRow kGrassColours[kGroundColourRows] = {
    {0, 0x14302F},  {1, 0x1E3228},  {2, 0x1E3C3C},  {3, 0x19322D},  {4, 0x1E3C2D},  {5, 0x1E3C3C},
    {6, 0x1E3228},  {7, 0x28615E},  {8, 0x1E3435},  {9, 0x1E3C37},  {10, 0x14302F}, {11, 0x1E413C},
    {12, 0x143232}, {13, 0x19322D}, {14, 0x1E3C37}, {15, 0x1E413C}, {16, 0x1E3C32}, {17, 0x1E3935},
};
const GroundColourRow kGravelColours[kGroundColourRows] = {
    {0, 0x2A3438},  {1, 0x203F4D},  {2, 0x1C282F},  {3, 0x1F2930},  {4, 0x334244},  {5, 0x2D3B45},
    {6, 0x212C31},  {7, 0x697D8C},  {8, 0x363C3F},  {9, 0x2A343C},  {10, 0x2A3438}, {11, 0x333F49},
    {12, 0x1E292E}, {13, 0x323D48}, {14, 0x2A3438}, {15, 0x2A3438}, {16, 0x354143}, {17, 0x323737},
};

namespace {

// The search goes by mRound, not by position, so rows may be reordered; with no match the colour
// stays as it was. Round 7 in the grass table gives 0x28615E: red 0x5E, green 0x61, blue 0x28.
void Pick(const GroundColourRow* rows, s32 round, u32& colour) {
  for (int i = 0; i < kGroundColourRows; ++i)
    if (rows[i].mRound == round) {
      colour = rows[i].mColour;
      return;
    }
}

}  // namespace

void SetGrassAndGravelColours() {
  // A missing round keeps the colours as they are.
  const s32 round = SettingAsWord("RoundNumber", -1);
  if (round < 0 || round >= kGroundColourRows) return;
  Pick(kGrassColours, round, gGrassColour);
  Pick(kGravelColours, round, gGravelColour);
}

void ANIMMODULELOADER::Draw() {
  // A non-null mpAnnounced doubles as the done flag; Init clears it to allow another announcement.
  if (mpAnnounced || !mResource.mpData) return;
  // Once per Init, even when the check refuses the data.
  mpAnnounced = mResource.mpData;
  if (!gSceneryLinks.CheckAnimationModule || !gSceneryLinks.CheckAnimationModule(mpAnnounced)) return;
  // The record is a local, so a handler must not keep its address once the chain returns.
  AnimationModuleRecord record{mpAnnounced, 0};
  if (gpMessageChains) gpMessageChains->ExecuteChain(ANIMATION_MODULE_LOADED, &record);
}

void PLAINFXRENDER::Init() {
  for (int i = 0; i < 2; ++i) {
    const s16 m = EngineMaterialManager::Create(nullptr, kPlainFxLayers[i], 0);
    EngineMaterialManager::SetTextured(m, 0);
    EngineMaterialManager::SetBlendMode(m, 3);
    EngineMaterialManager::SetZWrite(m, 0);
    EngineMaterialManager::SetZTestMethod(m, 2);
    mMaterials[i] = m;
  }
}

ANIMMODULELOADER& TheAnimModuleLoader() {
  static ANIMMODULELOADER loader;
  return loader;
}

PLAINFXRENDER& ThePlainFxRender() {
  static PLAINFXRENDER render;
  return render;
}
