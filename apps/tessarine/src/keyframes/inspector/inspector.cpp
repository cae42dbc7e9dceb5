// The inspector's keyframe section: stored properties of fields, diamond
// clicks and their menu, and "Keys For".
#include "tessarine/keyframes/inspector.hpp"

#include <algorithm>
#include <variant>

#include "tessarine/inspector.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/defaults.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::keyframes::inspector {

namespace {

namespace kf = tsr_model::keyframes;
namespace route = tsr_document_session::keyframes::route;
using C = commands::KeyframeCommand;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;
using tsr_design::popover::MenuItem;
using tsr_inspector_ui::bindings::Binding;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

tsr_design::action::Action act(C command) {
  return tsr_design::action::Action::message(std::move(command));
}

// Handles booleans, numbers and text only. Any other kind of form value comes back empty, and
// targets_of then falls back to the value stored in the document.
std::optional<PropValue> prop_of(const tsr_design::form::spec::Value& value) {
  if (const bool* b = value.if_bool()) return PropValue::boolean(*b);
  if (const double* n = value.if_num()) return PropValue::number(*n);
  if (const std::string* t = value.if_text()) return PropValue::text(*t);
  return std::nullopt;
}

// The four binding kinds whose fields can lead to a stored property. stored() turns every other
// kind away, so a Ui binding such as the transition side never gets as far as key resolution.
bool keyable(const Binding& binding) {
  return std::holds_alternative<Binding::Property>(binding.v) ||
         std::holds_alternative<Binding::Emphasis>(binding.v) ||
         std::holds_alternative<Binding::Effect>(binding.v) ||
         std::holds_alternative<Binding::ScenePart>(binding.v);
}

// The front document's studio, if any.
const state::Studio* front(const ecs::World& world) {
  // The active entity is checked with is_alive before the world is asked for its Studio. Callers
  // get null both for no document and for an entity without a Studio.
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return nullptr;
  return world.get<state::Studio>(*entity);
}

// Turns a secondary click into a menu. The field must first map to a stored property and then to a
// lane; a failure at either step ends the click with no message. The menu is tied to click.entity,
// the accessory that was clicked.
void right_click(ecs::World& world, const state::Studio& studio, const KeyframeView& view,
                 const AccessoryClick& click, const tsr_document_session::Selection& selection) {
  const auto property = stored(studio, click.key, selection);
  if (!property) return;
  // The property is a target and key, while the lane is the owner and address its track is filed
  // under. Both go to menu_for because its commands need one or the other.
  const auto lane = route::resolve(*studio, property->first, property->second);
  if (!lane) return;
  const auto track = route::track_of(*studio, *lane);
  // The frame comes from the session's keyframe state, not from the view's playhead, and it is the
  // frame the menu's commands will act on.
  auto items = menu_for(view, *property, *lane, track, studio->keyframes.frame);
  if (items.empty()) return;
  world.write_message(tsr_design::popover::OpenMenu{std::move(items), click.entity});
}

// Sends one Diamond command for everything the field edits. The clicked field gives the property,
// edit_targets widens it to the other targets in the click's scope, and targets_of finds the value
// each of them should carry.
void left_click(ecs::World& world, const state::Studio& studio, const AccessoryClick& click,
                const tsr_document_session::Selection& selection) {
  const auto property = stored(studio, click.key, selection);
  if (!property) return;
  const auto resolved = tessarine::inspector::resolve_key_in(studio, click.key, selection);
  // resolved may be empty here even though stored() succeeded, because the "on" parameter of an
  // effect gets its key without resolve_key_in. Such a field, or one with an empty scope, is
  // looked up as "element".
  const std::string kind =
      resolved && !resolved->scope.empty() ? resolved->scope : std::string("element");
  const auto targets = tessarine::inspector::edit_targets(studio, click.key, click.scope,
                                                          selection.slide, property->first);
  auto list = targets_of(studio, targets, *property, kind, click);
  if (list.empty()) return;
  // The whole list travels in a single message, so the targets reach the command handler together
  // rather than as one command per element.
  world.write_message(C(C::Diamond{std::move(list)}));
}

}  // namespace

void build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  // Registration is idempotent; worlds without the design system's plugin
  // (the tests) still carry the messages.
  app.add_message<AccessoryClick>();
  app.add_message<tsr_design::form::spec::FormEdit>();
  app.add_message<tsr_design::popover::OpenMenu>();
  app.add_message<C>();
  // Both systems sit in the Inspector phase with no order between them. They need none: each reads
  // its own message type through its own cursor.
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::inspector::on_click", &on_click)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::keyframes::inspector::transition_side", &transition_side)
                      .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
}

// Maps a field to the target and key under which its value is stored, or to nothing when the field
// cannot be keyed. Both kinds of click start here, so a field refused here has neither a menu nor
// a diamond action.
std::optional<Stored> stored(const state::Studio& studio, const FieldId& field,
                             const tsr_document_session::Selection& selection) {
  const auto binding = Binding::from_field(field);
  if (!binding || !keyable(*binding)) return std::nullopt;
  // A property that structured::field recognises is refused before any key is resolved.
  if (const auto* property = binding->if_<Binding::Property>())
    if (tsr_inspector_ui::structured::field(property->property)) return std::nullopt;
  // The "on" parameter of an effect is stored under a key made from the effect's owner and item,
  // so it returns early. Other effect parameters, and an effect that cannot be found in the
  // selection, go on to the general lookup below.
  if (binding->if_<Binding::Effect>())
    if (const auto fx = binding->effect(*studio, selection); fx && fx->parameter == "on")
      return tsr_model::effects::enabled_key(fx->owner, fx->item);
  const auto resolved = tessarine::inspector::resolve_key_in(studio, field, selection);
  if (!resolved) return std::nullopt;
  return Stored{resolved->target, resolved->key};
}

// Lists the same leading rows whatever the state and greys out those that do not apply, so items
// keep their places. With a track but no key at frame 30, for example, Previous Key, Next Key and
// Edit Base Value are enabled, while Use Inherited Value and all the curve choices are disabled.
std::vector<MenuItem> menu_for(const KeyframeView& view, const Stored& property,
                               const route::Resolved& lane, const std::optional<kf::Track>& track,
                               std::uint32_t frame) {
  const bool none = !track;
  const bool has_key = track && track->has_key(frame);
  // A Held track takes no interpolation choice, so its curve rows stay disabled even on a frame
  // that has a key.
  const bool interpolatable = track && track->kind().tag != kf::Kind::Held;
  std::vector<MenuItem> out;
  // The last argument of GoToKeyOf is the direction: false for the previous key, true for the
  // next.
  out.push_back(
      MenuItem::new_(act(C::GoToKeyOf{lane.owner, lane.address, false}), "Previous Key", "")
          .disabled_(none));
  out.push_back(MenuItem::new_(act(C::GoToKeyOf{lane.owner, lane.address, true}), "Next Key", "")
                    .disabled_(none));
  out.push_back(MenuItem::separator());
  // The base value belongs to the property, so this command carries the target and key. The other
  // commands built here carry the lane's owner and address.
  out.push_back(
      MenuItem::new_(act(C::EditBase{property.first, property.second}), "Edit Base Value", "")
          .disabled_(none));
  // The frame is written into the command while the menu is built, so the item refers to the key
  // the menu was opened for.
  out.push_back(MenuItem::new_(act(C::InheritAt{lane.owner, lane.address, frame}),
                               "Use Inherited Value at This Key", "")
                    .disabled_(!has_key));
  const struct {
    KeyframeInterpolation interpolation;
    const char* label;
  } choices[] = {
      {KeyframeInterpolation::hold(), "Hold"},
      {KeyframeInterpolation::linear(), "Linear"},
      {KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseIn), "Ease In"},
      {KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseOut), "Ease Out"},
      {KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseInOut), "Ease In Out"},
  };
  std::vector<MenuItem> curves;
  // A choice needs a key at this exact frame on a track that can interpolate; either condition
  // alone leaves it disabled.
  for (const auto& choice : choices)
    curves.push_back(MenuItem::new_(act(C::InterpolationAt{lane.owner, lane.address, frame,
                                                           choice.interpolation}),
                                    choice.label, "")
                         .disabled_(!(has_key && interpolatable)));
  out.push_back(MenuItem::submenu("Interpolation", std::move(curves)));
  // The closing separator only where the curve items follow it: a menu
  // does not end on a rule.
  if (const auto kind = lane.kind()) {
    out.push_back(MenuItem::separator());
    // A lane can have a kind before it has a track, so curve_menu is given a null track pointer in
    // that case.
    for (auto& item :
         dock::curve_menu(view, lane.owner, lane.address, *kind, track ? &*track : nullptr))
      out.push_back(std::move(item));
  }
  return out;
}

// Gives one entry per target, in the order received, and drops none. The value for each is sought
// in three places: what the field shows, the effective stored value, then the default for the key.
std::vector<commands::DiamondTarget> targets_of(const state::Studio& studio,
                                                std::span<const Target> targets,
                                                const Stored& property, std::string_view kind,
                                                const AccessoryClick& click) {
  std::vector<commands::DiamondTarget> out;
  for (const Target& target : targets) {
    std::optional<PropValue> value;
    // The shown value speaks only for the target the field itself reads from, and not when the
    // field is mixed. If the field shows 40 for element A while B holds 25, A is sent with 40 and
    // B with its own 25.
    if (target == property.first && !click.shown.mixed && click.shown.value)
      value = prop_of(*click.shown.value);
    if (!value)
      value = tsr_model::resolve::effective(studio->props, target, property.second, kind).value;
    if (!value) value = tsr_inspector_ui::field_default(property.second);
    out.push_back(commands::DiamondTarget{target, property.second, std::move(value)});
  }
  return out;
}

// Only the exact text "departure" selects Departure. A missing value, a value that is not text and
// any other spelling all give Arrival.
kf::TransitionScope side_of(const tsr_design::form::spec::FormEdit& edit) {
  const auto text = edit.value ? edit.value->as_str() : std::nullopt;
  return text && *text == "departure" ? kf::TransitionScope::Departure
                                      : kf::TransitionScope::Arrival;
}

// Clicks are copied out first, so the queue is no longer being read when the handlers write to the
// world. Reading also comes before the document checks: clicks that arrive with no front document
// are used up and do not fire later.
void on_click(ecs::World& world, ecs::Local<ecs::MessageCursor<AccessoryClick>> cursor) {
  std::vector<AccessoryClick> clicks;
  if (auto* queue = world.messages<AccessoryClick>())
    cursor->read(*queue, [&](const AccessoryClick& c) { clicks.push_back(c); });
  if (clicks.empty()) return;
  const state::Studio* studio = front(world);
  const KeyframeView* view = world.get_resource<KeyframeView>();
  if (!studio || !view) return;
  // The studio and view pointers stay in use for the whole loop. That holds because the handlers
  // take them as const and only write messages; the edits themselves happen when the commands are
  // applied.
  for (const auto& click : clicks) {
    // Clicks that resolve to nothing are dropped without a word.
    const auto selection = tsr_inspector_ui::selection_in(**studio, click.scope);
    if (!selection || !(*studio)->keyframes.active) continue;
    if (click.secondary)
      right_click(world, *studio, *view, click, *selection);
    else
      left_click(world, *studio, click, *selection);
  }
}

// Watches the stream of form edits for the one field that selects a transition side. Commands are
// gathered during the read and written after it, so the world is not changed from inside the
// cursor's callback.
void transition_side(ecs::World& world,
                     ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor) {
  std::vector<C> out;
  if (auto* queue = world.messages<tsr_design::form::spec::FormEdit>())
    cursor->read(*queue, [&](const tsr_design::form::spec::FormEdit& edit) {
      // Every form edit passes through here, so an edit whose key has no binding, or a binding of
      // another kind, must be ignored quietly.
      const auto binding = Binding::from_field(edit.key);
      const auto* ui = binding ? binding->if_<Binding::Ui>() : nullptr;
      if (ui && ui->field == tsr_inspector_ui::bindings::UiField::TransitionSide)
        out.push_back(C::TransitionSide{side_of(edit)});
    });
  for (auto& command : out) world.write_message(std::move(command));
}

}  // namespace tessarine::keyframes::inspector
