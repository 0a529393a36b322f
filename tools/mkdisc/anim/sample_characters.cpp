#include "tools/mkdisc/anim/sample_characters.h"

#include <cstdlib>
#include <cstring>

#include "tools/mkdisc/anim/anim_module_writer.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {
namespace {

// Texture regions along u: the main colour, skin, and the dark parts (hands, feet, visor).
enum class Region { kMain, kSkin, kDark };
constexpr f32 kRegionU[3][2] = {{0.02f, 0.48f}, {0.52f, 0.73f}, {0.77f, 0.98f}};

struct Box {
  u32 bone;
  f32 min[3], max[3];
  Region region;
};

// One box per bone of the sample figure, in the bone's frame (its joint at the origin, the child
// along the offsets of the figure's table: arms along +-x, legs down, the trunk up).
constexpr Box kPerson[] = {
    {0, {-0.16f, -0.10f, -0.10f}, {0.16f, 0.15f, 0.10f}, Region::kMain},    // pelvis
    {1, {-0.15f, 0.0f, -0.10f}, {0.15f, 0.20f, 0.10f}, Region::kMain},      // spine
    {2, {-0.20f, 0.0f, -0.12f}, {0.20f, 0.22f, 0.12f}, Region::kMain},      // chest
    {3, {-0.05f, 0.0f, -0.05f}, {0.05f, 0.10f, 0.05f}, Region::kSkin},      // neck
    {4, {-0.11f, 0.0f, -0.12f}, {0.11f, 0.25f, 0.12f}, Region::kSkin},      // head
    {5, {0.0f, -0.06f, -0.06f}, {0.10f, 0.06f, 0.06f}, Region::kMain},      // right shoulder
    {6, {0.0f, -0.05f, -0.05f}, {0.28f, 0.05f, 0.05f}, Region::kMain},      // upper arm
    {7, {0.0f, -0.045f, -0.045f}, {0.25f, 0.045f, 0.045f}, Region::kMain},  // forearm
    {8, {0.0f, -0.04f, -0.04f}, {0.10f, 0.04f, 0.04f}, Region::kDark},      // hand
    {9, {-0.10f, -0.06f, -0.06f}, {0.0f, 0.06f, 0.06f}, Region::kMain},     // left shoulder
    {10, {-0.28f, -0.05f, -0.05f}, {0.0f, 0.05f, 0.05f}, Region::kMain},
    {11, {-0.25f, -0.045f, -0.045f}, {0.0f, 0.045f, 0.045f}, Region::kMain},
    {12, {-0.10f, -0.04f, -0.04f}, {0.0f, 0.04f, 0.04f}, Region::kDark},
    {13, {-0.16f, -0.08f, -0.10f}, {0.16f, 0.0f, 0.10f}, Region::kMain},  // hip
    {16, {-0.07f, -0.45f, -0.07f}, {0.07f, 0.0f, 0.07f}, Region::kMain},  // right thigh
    {17, {-0.055f, -0.45f, -0.055f}, {0.055f, 0.0f, 0.055f}, Region::kMain},
    {18, {-0.05f, -0.06f, -0.04f}, {0.05f, 0.0f, 0.16f}, Region::kDark},  // foot
    {20, {-0.07f, -0.45f, -0.07f}, {0.07f, 0.0f, 0.07f}, Region::kMain},  // left thigh
    {21, {-0.055f, -0.45f, -0.055f}, {0.055f, 0.0f, 0.055f}, Region::kMain},
    {22, {-0.05f, -0.06f, -0.04f}, {0.05f, 0.0f, 0.16f}, Region::kDark},
};
// The props stand on the figure's first bone, whose joint is a metre above the root.
constexpr Box kWheel[] = {{0, {-0.18f, -1.0f, -0.33f}, {0.18f, -0.34f, 0.33f}, Region::kDark}};
constexpr Box kNose[] = {{0, {-0.3f, -0.9f, -0.4f}, {0.3f, -0.75f, 0.4f}, Region::kMain}};
constexpr Box kUmbrella[] = {{0, {-0.02f, -0.2f, -0.02f}, {0.02f, 1.0f, 0.02f}, Region::kDark},
                             {0, {-0.8f, 1.0f, -0.8f}, {0.8f, 1.08f, 0.8f}, Region::kMain}};
constexpr Box kPitBoard[] = {{8, {0.05f, -0.05f, -0.02f}, {0.10f, 0.55f, 0.02f}, Region::kDark},
                             {8, {0.06f, 0.25f, -0.45f}, {0.09f, 0.75f, 0.45f}, Region::kMain}};
constexpr Box kFlag[] = {{1, {-0.02f, -0.4f, -0.02f}, {0.02f, 1.0f, 0.02f}, Region::kDark},
                         {1, {0.02f, 0.55f, -0.01f}, {0.72f, 1.0f, 0.01f}, Region::kMain}};

template <size_t N>
SkinContent SkinOf(const Box (&boxes)[N], bool legs = true) {
  SkinContent c;
  SkinMeshContent m;
  for (const Box& b : boxes) {
    if (!legs && b.bone >= 13) continue;
    const f32* u = kRegionU[static_cast<int>(b.region)];
    const f32 uv0[2] = {u[0], 0.02f}, uv1[2] = {u[1], 0.98f};
    m.AddBox(b.bone, b.min, b.max, uv0, uv1);
  }
  c.meshes = {m};
  return c;
}

// Colours as the GS stores them: red in the low byte.
constexpr u32 kSkinTone = 0x6090D0, kDark = 0x202020, kWhite = 0xE0E0E0;

u32 MainColour(const std::string& name, u32* second) {
  *second = kDark;
  int number = -1;
  const size_t digits = name.find_last_not_of("0123456789");
  if (digits != std::string::npos && digits + 1 < name.size()) number = std::atoi(name.c_str() + digits + 1);
  if (name.rfind("crew_t", 0) == 0 && number >= 0) return SampleTeamColour(number);
  if (name.rfind("driver_", 0) == 0 && number >= 0) {
    *second = kWhite;
    return SampleTeamColour(number / 2);
  }
  if (name == "Team_gridgirl") return 0xA040E0;
  if (name == "official") return 0x303030;
  if (name == "marshal") return 0x1070F0;
  if (name == "yellow_flag") return 0x10E0F0;
  if (name == "chequered") {
    *second = 0x101010;
    return 0xF0F0F0;
  }
  if (name == "umbrella") {
    *second = 0xF0F0F0;
    return 0x2020C0;
  }
  if (name == "wheel") return 0x282828;
  if (name == "pitboard") return 0xF0F0F0;
  return 0x909090;
}

void PutColour(u8* p, u32 c) {
  p[0] = static_cast<u8>(c);
  p[1] = static_cast<u8>(c >> 8);
  p[2] = static_cast<u8>(c >> 16);
  p[3] = 0xFF;
}

}  // namespace

SkinContent MakeSampleSkin(const std::string& name) {
  if (name == "driver") return SkinOf(kPerson, false);  // seated: the car hides the legs
  if (name == "wheel") return SkinOf(kWheel);
  if (name == "nose") return SkinOf(kNose);
  if (name == "umbrella") return SkinOf(kUmbrella);
  if (name == "pitboard") return SkinOf(kPitBoard);
  if (name == "flag") return SkinOf(kFlag);
  return SkinOf(kPerson);
}

Bytes MakeCharacterTexture(const std::string& name) {
  constexpr u32 n = kCharacterTextureSize;
  u32 second = 0;
  const u32 main = MainColour(name, &second);
  Bytes rgba(n * n * 4);
  for (u32 y = 0; y < n; ++y)
    for (u32 x = 0; x < n; ++x) {
      u32 c = main;
      if (x >= n * 3 / 4)
        c = kDark;
      else if (x >= n / 2)
        c = kSkinTone;
      else if (name == "chequered" && ((x / 4 + y / 4) & 1))
        c = second;
      else if (second != kDark && y >= n / 2)
        c = second;  // a two-coloured texture: the second colour below (a driver's white stripe)
      PutColour(&rgba[(y * n + x) * 4], c);
    }
  return rgba;
}

void WriteSampleCharacters(DiscTree& tree) {
  for (const std::string& skin : SampleAnimSkinNames())
    tree.AddFile("gfx/anim/skins/" + skin + ".ckn", WriteSkin(MakeSampleSkin(skin)));
  std::vector<std::string> textures = SampleAnimTextureNames();
  // The renderer loads the grid girls' texture by the team's name; its driver-update texture and
  // the helmet reflection are preloaded at start.
  for (std::string& t : textures)
    if (t == "Gen_gridgirl") t = "Team_gridgirl";
  textures.push_back("PR_Grelm_driver_update");
  for (const std::string& t : textures)
    tree.AddFile("gfx/anim/textures/" + t + ".ssh",
                 WriteShape({MakeImage32(kCharacterTextureSize, kCharacterTextureSize, MakeCharacterTexture(t))}));
  tree.AddFile("gfx/cars/helmet_reflection.ssh",
               WriteShape({MakeImage32(kCharacterTextureSize, kCharacterTextureSize, MakeCharacterTexture("white"))}));
}

}  // namespace mkdisc
