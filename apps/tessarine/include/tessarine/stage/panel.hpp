// The stage control panel: the preview area with the slide frame, the
// timeline strip under the slide, the four control pills at the preview's
// corners (slide navigation, preview options, builds, zoom) and the
// rehearsal banner, built once per stage column, and the systems that keep
// them in step with the chrome. The pills' button looks, label texts and
// the shown roles are the chrome update's (`layout/chrome.hpp`).
//
// The live preview places the slide frame and the timeline and fills the
// frame with the slide.
#pragma once

#include <optional>

#include "ecs/ecs.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace tessarine::stage::panel {

struct RehearsalBanner {
  static constexpr const char* ecs_type_name = "tessarine::stage::panel::RehearsalBanner";
};

// BeforePanels: the panel under every stage column added since the last run.
void mount(ecs::World& world);

// The node of a pill at these insets (none: automatic).
ui::Node control_pill(std::optional<float> left, std::optional<float> right,
                      std::optional<float> top, std::optional<float> bottom);

// Chrome phase (exclusive).
void sync_control_insets(ecs::World& world);
void scroll_code_timeline(ecs::World& world);
void sync_rehearsal(ecs::World& world);

}  // namespace tessarine::stage::panel
