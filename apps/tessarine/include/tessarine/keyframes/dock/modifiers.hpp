// The Curves tab's modifiers sidebar: a form over the active numeric lane's
// waves and noise, its add and remove actions, and the edits it sends, each
// one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/keyframes/modifiers.hpp"

namespace tessarine::keyframes::dock::modifiers {

// The track a form edits, as it was when the form was built.
struct CurveScope {
  std::uint64_t session = 0;
  tsr_model::props::Owner owner;
  tsr_model::keyframes::Address address = tsr_model::keyframes::Address::property("x");
  std::uint64_t item = 0;
  std::string debug() const;
  friend bool operator==(const CurveScope&, const CurveScope&) = default;
};

struct ModifierAction {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::modifiers::ModifierAction";
  struct Add {
    tsr_model::keyframes::modifiers::ModifierEffect effect = tsr_model::keyframes::modifiers::ModifierEffect::function();
    friend bool operator==(const Add&, const Add&) = default;
  };
  struct Remove {
    CurveScope curve;
    std::uint32_t id = 0;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  std::variant<Add, Remove> value;
  std::string debug() const;
  friend bool operator==(const ModifierAction&, const ModifierAction&) = default;
};

struct Sidebar {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::modifiers::Sidebar";
};
struct AddButton {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::modifiers::AddButton";
};
struct ModifierForm {
  static constexpr const char* ecs_type_name = "tessarine::keyframes::dock::modifiers::ModifierForm";
};

// The form and its values for the view's active numeric lane.
std::pair<tsr_design::form::spec::Form, tsr_design::form::spec::FormValues> form(const state::Studio& studio,
                                                                                  const KeyframeView& view);
// One form edit; true when it changed the track.
bool apply_edit(state::Studio& studio, const tsr_design::form::spec::FormEdit& edit);
// One add or remove; true when it changed the track.
bool apply_action(state::Studio& studio, const KeyframeView& view, const ModifierAction& action);

void spawn(ecs::World& world, ecs::Entity row);
void sync(ecs::World& world);
void apply(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> edits,
           ecs::Local<ecs::MessageCursor<ModifierAction>> actions);
void build(ecs::App& app);

}  // namespace tessarine::keyframes::dock::modifiers
