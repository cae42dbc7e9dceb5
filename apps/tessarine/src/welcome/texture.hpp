// Uploading a decoded picture for an image node (the welcome screen's logo
// and covers).
#pragma once

#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "render3d/assets.hpp"

namespace tessarine::welcome {

// The picture as an sRGB texture on the window's device; none without a
// device.
std::optional<gpu::Texture> upload(ecs::World& world, const render3d::Image& image, const std::string& label);

}  // namespace tessarine::welcome
