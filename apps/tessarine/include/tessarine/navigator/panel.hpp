// The navigator column's furniture: the header with the title, the slide
// count and the new-slide button, the body that holds the scrolling list,
// and the search field at the bottom, which keeps the window's search text
// in step with what is typed. `NavigatorPlugin` registers every navigator
// system.
#pragma once

#include <string>

#include "ecs/ecs.hpp"
#include "ui/editable.hpp"

namespace tessarine::navigator {

class NavigatorPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::navigator::NavigatorPlugin"; }
};

}  // namespace tessarine::navigator

namespace tessarine::navigator::panel {

struct NavigatorBody {
  static constexpr const char* ecs_type_name = "tessarine::navigator::panel::NavigatorBody";
};
struct NavSearch {
  static constexpr const char* ecs_type_name = "tessarine::navigator::panel::NavSearch";
};
// The placeholder of the search input `field`.
struct NavSearchHint {
  static constexpr const char* ecs_type_name = "tessarine::navigator::panel::NavSearchHint";
  ecs::Entity field{};
};
// The clear button of the search input `field`.
struct NavSearchClear {
  static constexpr const char* ecs_type_name = "tessarine::navigator::panel::NavSearchClear";
  ecs::Entity field{};
};

// The field's empty value, with the widget's default settings.
ui::EditableText empty_field();

// Builds the panel under each navigator column added since the last run.
void mount(ecs::World& world);
// Escape in the focused field empties it and drops the focus; the field's
// text goes to the window's search; the focus ring, hint and clear button
// follow the field.
void search(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> keys);

}  // namespace tessarine::navigator::panel
