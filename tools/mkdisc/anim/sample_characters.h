// The sample disc's character skins ("gfx/anim/skins/<name>.ckn") and textures
// ("gfx/anim/textures/<name>.ssh") for every name the sample animation modules use: people built
// of one box per bone of the sample figure, and the props (wheel, nose, pit board, umbrella, flag)
// on their first bones; textures in the teams' colours.
#pragma once

#include <string>

#include "tools/mkdisc/anim/skin_writer.h"
#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

constexpr u32 kCharacterTextureSize = 32;

// The skin a module's skin name gets (a name this tool does not know gets a standing person).
SkinContent MakeSampleSkin(const std::string& name);
// A character texture's RGBA pixels (kCharacterTextureSize square): the main colour on the left
// half, skin on the third quarter, a dark colour on the last.
Bytes MakeCharacterTexture(const std::string& name);
void WriteSampleCharacters(DiscTree& tree);

}  // namespace mkdisc
