// The WGSL modules of the four built-in effects. They are translated to
// SPIR-V at build time (tools/spirv.cpp); the program carries the words.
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

// The built-in kernels in index order, with their module labels.
struct BuiltinEntry {
  std::string_view entry;
  std::string_view module;
};
inline constexpr BuiltinEntry builtins[] = {
    {"box_h", "blur"},          {"box_v", "blur"},          {"glow_bright", "glow"},    {"glow_combine", "glow"},
    {"hue_saturation", "color"}, {"shadow_mask", "shadow"}, {"shadow_spread", "shadow"}, {"shadow_combine", "shadow"},
};
// The whole source of a built-in module: its kernels, then the common block.
std::string builtin_source(std::string_view module);

}  // namespace deck_effects::gpu::shaders
