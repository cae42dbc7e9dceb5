#pragma once

#include "ecs/ecs.hpp"

namespace window::detail {

void add_screenshots(ecs::App& app);

}  // namespace window::detail
