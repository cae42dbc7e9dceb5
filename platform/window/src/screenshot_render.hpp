#pragma once

#include "ecs/ecs.hpp"

namespace window::detail {

// Main world: requests and deliveries (the window plugin).
void add_screenshots(ecs::App& app);
// Render world: reading frames back (with the device).
void add_screenshot_capture(ecs::App& app);

}  // namespace window::detail
