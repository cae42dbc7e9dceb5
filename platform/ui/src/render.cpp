#include "render.hpp"

namespace ui::detail {

void add_render(ecs::App&) {}

}  // namespace ui::detail
