// The sample disc's models and the files the render system reads with them: a single-seater body
// model per roster car in its team's livery, the car textures, the shared environment textures,
// the fade's plain texture and the three lighting files.
#pragma once

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/cpm_writer.h"

namespace mkdisc {

// The body model of a single-seater in seven parts (0 nose, 1 front wing, 2 rear wing, 3 and 4
// the side pods, 5 the engine cover, 6 the tub with the cockpit and the driver), with
// three levels of detail for the tub and two for the rest. Car space: metres, x across, y up,
// z forward, the ground at y = kSampleCarGround.
// withHelmet: the driver's helmet in the tub (the frontend's cars; in the race the helmet is a
// model of its own).
CpmContent MakeSampleCar(const char* liveryTexture, bool withHelmet = false);
// The driver's rigid models beside each car: the helmet over the cockpit and the arms along it.
CpmContent MakeSampleHelmet(const char* liveryTexture);
CpmContent MakeSampleDriverArms(const char* liveryTexture);
constexpr f32 kSampleCarGround = 0.0f;

// A box of one material: six faces, each facing out, with the texture rectangle u0..u1, v0..v1.
void AddSampleBox(CpmStripContent& strip, const f32 min[3], const f32 max[3], f32 u0, f32 v0, f32 u1, f32 v1);

// A `size` square RGBA image of one colour (0x00BBGGRR) and alpha.
Bytes SolidTexture(u32 size, u32 colour, u8 alpha);
// The cars' cloud reflection map ("cloud_envmap"): sky, haze and ground from top to bottom.
Bytes CloudEnvironment();

// The livery texture name of a racing team (0-10) and its colours (0x00BBGGRR).
const char* SampleLiveryName(int team);
u32 SampleTeamColour(int team);

void WriteSampleModels(DiscTree& tree);

}  // namespace mkdisc
