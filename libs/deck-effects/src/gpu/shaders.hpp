// The WGSL modules of the four built-in effects.
#pragma once

#include <string>
#include <string_view>

namespace deck_effects::gpu::shaders {

// The parameter block and bindings every module declares at its end; with
// `aux` for modules that read a second texture.
std::string common(bool aux);

std::string_view blur();    // box_h, box_v
std::string_view glow();    // glow_bright, glow_combine
std::string_view color();   // hue_saturation
std::string_view shadow();  // shadow_mask, shadow_spread, shadow_combine

}  // namespace deck_effects::gpu::shaders
