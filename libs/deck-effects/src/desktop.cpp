#include "deck_effects/desktop.hpp"

#include "deck_effects/fx.hpp"

namespace deck_effects::gpu {

bool requires_desktop(const Params& params) {
  const std::string_view id = params.id();
  if (id == "ntsc") return true;
  if (id == "dither") return fx::retro::uses_diffusion(params);
  if (id == "ascii") return params.get("font") >= 0.5F || params.data("glyphAtlas") != nullptr;
  return false;
}

bool needs_readback(const Params& params) {
  if (requires_desktop(params)) return true;
  return params.id() == "stroke" && params.get("dashEnabled") >= 0.5F && params.get("dashGap") > 0;
}

}  // namespace deck_effects::gpu
