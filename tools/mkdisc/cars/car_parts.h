// The sample disc's moving car parts: the front and rear wheel models (tread, side walls and rim in
// the materials the wheel renderer swaps by blur level), the brake discs, the suspension arm, the
// cockpit steering wheels (the default and one per racing team), the rim, side-wall and tread
// textures at their three blur levels and the driver-colours textures, all made in code.
#pragma once

#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/cpm_writer.h"

namespace mkdisc {

// A wheel about the x axis centred on the origin, its rim on the +x face.
CpmContent MakeSampleWheel(f32 radius, f32 width);
// The suspension arm: a unit-section box spanning x 0..1 (the renderer stretches it from the tub to the
// hub) in one texture.
CpmContent MakeSampleSuspensionArm(const char* texture);
// A steering wheel in the x-y plane, facing -z (the driver), the centre in `centreTexture`.
CpmContent MakeSampleSteeringWheel(const char* centreTexture);

// The colour of a rim, side-wall or tread texel at polar (angle, r 0..1), averaged over `blur`
// radians of turn, as the blurred textures are made.
u32 SampleWheelTexel(u32 (*paint)(f32 angle, f32 r), f32 angle, f32 r, f32 blur);

void WriteSampleCarParts(DiscTree& tree);

}  // namespace mkdisc
