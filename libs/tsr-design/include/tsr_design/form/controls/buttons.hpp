// Form buttons: one builder for the buttons of forms, section headings,
// toolbars and popovers. A label may lead with "icon:" and an icon name;
// a click sends the button's action unless the button is disabled, and
// never reaches the button's parent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/icons.hpp"

namespace tsr_design::form::controls::buttons {

using spec::ButtonStyle;

// The icon named after a leading "icon:" up to the first space, and the
// text after that space (the whole label without the prefix).
std::pair<std::optional<icons::Icon>, std::string> split_icon(std::string_view label);

// The icon size a button of this style draws, for that icon.
float icon_size(ButtonStyle style, icons::Icon icon);
// Corner radius of a button of this style.
float corner_radius(ButtonStyle style);

// The button as a child of `parent`; it keeps its own copy of the action.
ecs::Entity spawn_button(ecs::World& world, ecs::Entity parent, action::Action action, std::string_view label,
                         ButtonStyle style);

// A button that sends one typed message.
template <class T>
ecs::Entity spawn_message_button(ecs::World& world, ecs::Entity parent, T message, std::string_view label,
                                 ButtonStyle style) {
  return spawn_button(world, parent, action::Action::message(std::move(message)), label, style);
}

// What a button carries: its action (sent on click).
struct FormButton {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::controls::buttons::FormButton";
  action::Action action;
  ButtonStyle style;
};

}  // namespace tsr_design::form::controls::buttons
