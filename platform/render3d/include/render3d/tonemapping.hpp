// Tone mapping on the CPU, the same curves the shader applies to a view's
// linear colour before it is written out (and what tests compare against).
//
// None, Reinhard (per channel), Reinhard on luminance, ACES fitted (Stephen
// Hill's fit of the reference rendering and output transforms) and AgX (the
// minimal analytic form: inset matrix, log2 encoding over -12.47 .. 4.03 EV,
// the sixth-order contrast polynomial, outset matrix, 2.2 display power)
// are exact. Three transforms are made from look-up tables in their own
// projects; lacking those tables we use approximations of our own:
//   TonyMcMapface: the average of per-channel and luminance Reinhard, so
//     bright saturated colours move towards white without hue shifts;
//   BlenderFilmic: Hable's filmic curve with a white point of 11.2;
//   SomewhatBoringDisplayTransform: Reinhard on luminance, then highlights
//     moved towards the grey of their mapped luminance by that luminance to
//     the fourth power.
#pragma once

#include "render3d/camera.hpp"
#include "render3d/math.hpp"

namespace render3d {

Vec3 tonemap(Tonemapping mapper, Vec3 linear);

}  // namespace render3d
