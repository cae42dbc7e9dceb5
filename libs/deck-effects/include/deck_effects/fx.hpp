// The effect families: one static record each (`fx::<family>::FAMILY`), the
// analog television presets and the few family helpers others call.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx {

namespace blur { extern const Family FAMILY; }
namespace restore { extern const Family FAMILY; }
namespace shadow { extern const Family FAMILY; }
namespace color { extern const Family FAMILY; }
namespace adjustments { extern const Family FAMILY; }
namespace grade { extern const Family FAMILY; }
namespace distort { extern const Family FAMILY; }
namespace warp { extern const Family FAMILY; }
namespace stylize { extern const Family FAMILY; }
namespace retro {
extern const Family FAMILY;
// The dither `method` (nearest integer, halves away from zero) is 5 or more.
bool uses_diffusion(const Params& params);
}  // namespace retro
namespace ntsc {
extern const Family FAMILY;
using PresetPair = std::pair<std::string_view, float>;
// The pairs of look preset 1 to 5; empty for 0 and above 5.
std::span<const PresetPair> preset(std::uint32_t number);
cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
// The frame the simulation runs at: half the layer's size in layer units
// (at least 2, at most the image's texels), the layer units one working
// pixel covers, and s, working pixels per layer unit.
struct WorkingSize {
  std::uint32_t width = 0, height = 0;
  float am = 1, al = 1;
  float s = 1;
};
WorkingSize working_size(const cpu::Image& image, const gpu::EffectCtx& ctx);
// `frameNumber` when 0 or more, else the effect time at 30 frames a second.
std::uint32_t frame_number(const Params& params);
}  // namespace ntsc
namespace halftone { extern const Family FAMILY; }
namespace generate { extern const Family FAMILY; }
namespace reveal { extern const Family FAMILY; }

// Logs "{id} is not drawn yet" the first time it is called for an effect.
// Returns whether this call logged.
bool report_not_drawn(std::string_view id);

}  // namespace deck_effects::fx
