// The document operations the edit path, the actions and the dispatcher
// share: effect choices, offered builds, Make 3D and background stacks,
// scene parts, a slide's backgrounds and the build order.
#include <algorithm>
#include <string>

#include "tessarine/inspector.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::inspector {

namespace spec = tsr_design::form::spec;
using tsr_inspector_ui::InspectorAction;
using tsr_inspector_ui::Make3dOperation;
using tsr_inspector_ui::scroll::InspectorReveal;

namespace {

// The keys a Reset clears one by one. "make-3d.enabled" is not among them, so a reset element
// keeps its 3D and loses just its adjustments.
constexpr std::array<std::string_view, 20> kMake3dReset = {
    "make-3d.view",        "make-3d.position-z",      "make-3d.depth",
    "make-3d.bevel",       "make-3d.material",        "make-3d.anisotropy",
    "make-3d.grain-angle", "make-3d.clearcoat",       "make-3d.coat-roughness",
    "make-3d.base-color",  "make-3d.normal-map",      "make-3d.roughness-map",
    "make-3d.map-size",    "make-3d.normal-strength", "make-3d.roughness",
    "make-3d.highlights",  "make-3d.grain",           "make-3d.rotation-x",
    "make-3d.rotation-y",  "make-3d.rotation-z"};

// Puts " + " between names, so {"a", "b"} becomes "a + b". An empty list gives an empty string,
// which is why the callers below write "none" in its place.
std::string join(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " + ") + n;
  return out;
}

// A decimal preset index after "preset:", with an optional "+".
std::optional<std::uint64_t> preset_index(std::string_view choice) {
  if (!choice.starts_with("preset:")) return std::nullopt;
  choice.remove_prefix(7);
  // "preset:12" and "preset:+12" both give 12, while "preset:", "preset:+" and "preset:1a" give
  // nothing, so they are not taken for an index.
  if (choice.starts_with('+')) choice.remove_prefix(1);
  if (choice.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : choice) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Numbers the elements by their place in the list, inside one props group: {7, 3, 9} gives element
// 7 the order 0, element 3 the order 1 and element 9 the order 2. Elements outside the list keep
// what they have.
void write_build_order(state::Studio& studio, const std::vector<std::uint64_t>& order) {
  studio->props.grouped([&](tsr_model::props::Props&) {
    for (std::size_t k = 0; k < order.size(); ++k)
      studio->set_prop(Target::element(order[k]), "build-order",
                       PropValue::number(static_cast<double>(k)));
  });
}

}  // namespace

namespace definitions {
std::string background_names(const state::Studio& studio, std::uint64_t slide) {
  return tsr_inspector_ui::definitions::background_names(studio, slide);
}
std::string effect_fold_scope(const state::Studio& studio, const Owner& owner) {
  return tsr_inspector_ui::definitions::effect_fold_scope(studio, owner);
}
std::string background_fold_scope(const state::Studio& studio, std::uint64_t slide) {
  return tsr_inspector_ui::definitions::background_fold_scope(studio, slide);
}
}  // namespace definitions

// Adds the choice to the owner, opens the folds its new rows need and returns what the inspector
// should reveal. An empty result means nothing was added: Make 3D on something that cannot take
// it, or a choice for which no effect was picked.
std::optional<InspectorReveal> add_choice(state::Studio& studio, spec::FoldState& fold, Scope scope,
                                          const Owner& owner, std::string_view choice) {
  if (choice == "make-3d") {
    if (owner.kind != Owner::Element ||
        !tsr_document_session::can_make_3d(*studio, Target::element(owner.id)))
      return std::nullopt;
    studio->set_prop(Target::element(owner.id), "make-3d.enabled", PropValue::boolean(true));
    fold.open["el-appearance"] = true;
    fold.open["el-appearance/group/Make 3D"] = true;
    studio->set_status("Added Make 3D", false);
    return InspectorReveal::new_(*studio, owner, "el-appearance/group/Make 3D", std::nullopt);
  }
  std::optional<tsr_model::effects::Preset> preset;
  // The preset looked up here serves the status text alone; the picking below gets the choice
  // itself.
  if (const auto index = preset_index(choice))
    preset = tsr_model::effects::preset(studio->props, *index);
  const auto ids = tsr_deck::effects::pick(studio->props, owner, choice);
  if (ids.empty()) return std::nullopt;
  // The effects were written through props and not through the studio's own setters, so the studio
  // is told of the edit here.
  studio->props_edited();
  const std::string prefix = definitions::effect_fold_scope(studio, owner);
  const auto key_of = [&](std::uint64_t id) { return prefix + "/" + std::to_string(id); };
  // A multi-effect preset's rows stay folded; a single new effect opens.
  for (const auto id : ids) fold.open[key_of(id)] = ids.size() == 1;
  fold.open[std::string(tsr_inspector_ui::bindings::prefix(scope)) + "-effects"] = true;
  if (preset) {
    studio->set_status("Applied preset \u201c" + preset->name + "\u201d", false);
  } else {
    // The status names the kind found in the stack under the first new id, and falls back to the
    // choice if the stack has no such id.
    const auto stack = tsr_model::effects::stack(studio->props, owner);
    const auto it = std::ranges::find_if(stack, [&](const auto& e) { return e.id == ids.front(); });
    studio->set_status(
        "Added " + tsr_deck::effects::name_in(studio->props, it != stack.end() ? it->kind : choice),
        false);
  }
  // The reveal runs from the first new row to the last; a single row has no end key.
  return InspectorReveal::new_(
      *studio, owner, key_of(ids.front()),
      ids.size() > 1 ? std::optional<std::string>(key_of(ids.back())) : std::nullopt);
}

// Writes the build offered for this kind of element in one set_props call. False means the element
// was not found or nothing is offered, and the document is unchanged.
bool add_offered_build(state::Studio& studio, std::uint64_t element) {
  const auto* e = studio->slide_element(element);
  if (!e) return false;
  const auto offer = tsr_inspector_ui::definitions::offered_build(studio, e->kind);
  if (offer.empty()) return false;
  std::vector<tsr_document_session::PropEdit> edits;
  for (const auto& [key, value] : offer) edits.push_back({Target::element(element), key, value});
  studio->set_props(std::move(edits));
  return true;
}

// Adds an effect and hands the reveal to the form that shows it. True means a reveal was stored in
// a form's view. False does not mean that nothing was added: the deck scope and a missing form
// both add the effect and still return false.
bool commit_effect(state::Studio& studio, std::span<FormNode> forms, const Owner& owner,
                   std::string_view choice, bool follow) {
  const Scope scope = tsr_inspector_ui::bindings::for_owner(owner);
  // add_choice writes fold states in any case, so it gets this one where there is no form to keep
  // them.
  spec::FoldState thrown_away;
  if (scope == Scope::Deck) {
    add_choice(studio, thrown_away, scope, owner, choice);
    return false;
  }
  const Pane pane = scope == Scope::Slide ? Pane::Slide : Pane::Element;
  FormNode* form = nullptr;
  // Takes the first form of the pane that has both a fold state and a view, since both are
  // dereferenced below.
  for (auto& f : forms)
    if (f.pane == pane && f.fold && f.view) {
      form = &f;
      break;
    }
  if (!form) {
    add_choice(studio, thrown_away, scope, owner, choice);
    return false;
  }
  auto reveal = add_choice(studio, *form->fold, scope, owner, choice);
  if (!reveal) return false;
  // Following moves the inspector to the place of the new rows, but not if the selection no longer
  // matches the owner of the reveal.
  if (follow && reveal->matches_selection(*studio)) {
    if (scope == Scope::Slide) {
      studio->inspector_slide = true;
      studio->slide_tab = 0;
    } else {
      studio->inspector_slide = false;
      // A group scope enters the current group; an element scope leaves any entered group, so the
      // element's own rows are in view.
      studio->entered_group = scope == Scope::Group ? studio->current_group() : std::nullopt;
      studio->set_subtab(tsr_document_session::SubTab::Style);
    }
  }
  // Tested after the switches above, because they change the studio state that this check reads.
  if (!reveal->matches_view(*studio)) return false;
  form->view->reveal = std::move(*reveal);
  return true;
}

void apply_stack_action(state::Studio& studio, const InspectorAction& action) {
  if (const auto* m = action.if_<InspectorAction::EditMake3d>()) {
    // The action names the session it was made for, so one meant for another document is dropped.
    if (m->session != studio->id) return;
    const auto target = Target::element(m->element);
    if (!tsr_document_session::can_make_3d(*studio, target) ||
        !tsr_deck::make_3d::added(studio->props, m->element))
      return;
    studio->clear_preview();
    auto& props = studio->props;
    // Opens a group only if none is open, and closes it under the same condition. Otherwise a
    // caller's group would be ended early.
    const bool was_open = props.group_is_open();
    if (!was_open) props.begin_group();
    if (m->operation == Make3dOperation::Reset) {
      for (const auto key : kMake3dReset) studio->set_prop(target, key, std::nullopt);
    } else {
      // Removal clears the whole prefix, "make-3d.enabled" included, where Reset goes through its
      // list of keys.
      props.clear_prefix(target, "make-3d.");
      props.set(target, "prototype.make-3d", std::nullopt);
      // In a group with its scene enabled the element gets an explicit false. This has to follow
      // clear_prefix, which would wipe it again.
      const auto group = tsr_model::groups::group_of(props, m->element);
      if (group && tsr_model::groups::scene_enabled(props, *group))
        props.set(target, "make-3d.enabled", PropValue::boolean(false));
      studio->props_edited();
    }
    if (!was_open) props.end_group();
    return;
  }
  if (const auto* r = action.if_<InspectorAction::RemoveBackground>()) {
    if (r->session != studio->id) return;
    auto names = tsr_deck::background::names(definitions::background_names(studio, r->slide));
    const auto before = names.size();
    std::erase(names, std::string(r->animation));
    // An unchanged count means the animation was not on the slide, so nothing is written.
    if (names.size() == before) return;
    // Removing the last name writes "none", because an empty text would clear the slide's property
    // instead of storing a choice.
    set_background_animation(studio, r->slide, names.empty() ? std::string("none") : join(names));
  }
}

// Turns one scene part on or off for the deck. Without a value for `on` the part goes back to what
// the theme has. Unknown parts are ignored.
void set_scene_part(state::Studio& studio, std::string_view part, std::optional<bool> on) {
  const auto ids = tsr_deck::scene::part_ids();
  if (std::ranges::find(ids, part) == ids.end()) return;
  std::vector<std::string> defaults;
  if (const auto* theme = tsr_model::themes::chosen(studio->props))
    if (const auto value = theme->get_with(&studio->props, "theme.scene"))
      defaults = tsr_deck::scene::parts_of(value->display());
  const auto in = [](const std::vector<std::string>& list, std::string_view name) {
    return std::ranges::find(list, name) != list.end();
  };
  const bool wanted = on.value_or(in(defaults, part));
  const auto shown = tsr_deck::scene::parts(studio->props);
  std::vector<std::string> next;
  // Rebuilt in the order of part_ids, as are the defaults below, so the two lists compare equal
  // whenever they hold the same parts.
  for (const auto& id : ids)
    if (id == part ? wanted : in(shown, id)) next.push_back(id);
  std::vector<std::string> sorted_defaults;
  for (const auto& id : ids)
    if (in(defaults, id)) sorted_defaults.push_back(id);
  // Stays empty when the result equals the theme's defaults, which clears the deck's own value. An
  // empty list that differs from them is stored as "none".
  std::optional<PropValue> value;
  if (next != sorted_defaults)
    value = PropValue::text(next.empty() ? std::string("none") : join(next));
  if (studio->props.get(Target::deck(), "theme.scene") != value)
    studio->set_prop(Target::deck(), "theme.scene", value);
}

// Replaces the slide's background animations and carries over the settings that still apply. The
// old names and settings are read before anything is written.
void set_background_animation(state::Studio& studio, std::uint64_t slide, std::string_view text) {
  if (!studio->deck.slide_by_key(slide)) return;
  const auto target = Target::slide(slide);
  const auto fresh = tsr_deck::background::names(text);
  const auto old = tsr_deck::background::names(definitions::background_names(studio, slide));
  std::optional<std::string> kept;
  // When a single background grows into several and stays among them, its effective settings are
  // qualified with its name, so they remain tied to it. In other cases the slide's own settings
  // are taken as they are.
  if (old.size() == 1 && fresh.size() > 1 && std::ranges::find(fresh, old.front()) != fresh.end()) {
    const auto effective = tsr_model::resolve::effective(studio->props, target,
                                                         "background-animation-settings", "slide");
    if (effective.value)
      kept = tsr_deck::background::qualify_settings(effective.value->display(), old.front());
  } else if (const auto own = studio->props.get(target, "background-animation-settings")) {
    kept = own->display();
  }
  std::optional<PropValue> settings;
  if (kept) {
    // Pruned against the new names; if nothing remains, the settings property is cleared.
    const auto pruned = tsr_deck::background::prune(*kept, fresh);
    if (!pruned.empty()) settings = PropValue::text(pruned);
  }
  studio->props.grouped([&](tsr_model::props::Props&) {
    studio->set_prop(
        target, "background-animation",
        text.empty() ? std::nullopt : std::optional(PropValue::text(std::string(text))));
    studio->set_prop(target, "background-animation-settings", settings);
  });
}

void edit_background(state::Studio& studio, std::uint64_t slide, std::string_view animation,
                     std::string_view setting, std::optional<std::uint32_t> index,
                     const std::optional<PropValue>& value) {
  const auto* s = studio->deck.slide_by_key(slide);
  if (!s) return;
  // Stays empty for a missing value or a blank string, and is passed on like that.
  std::optional<std::string> text;
  if (value) {
    if (value->is_bool()) {
      text = value->as_bool().value_or(false) ? "on" : "off";
    } else if (value->is_number()) {
      if (const auto n = value->as_f64()) text = spec::format_num(3, *n);
    } else if (const auto t = value->as_str()) {
      std::string cleaned(*t);
      // Line breaks and semicolons become spaces before the blank test, so ";;" counts as blank
      // and leaves the text empty.
      for (auto& c : cleaned)
        if (c == '\n' || c == '\r' || c == ';') c = ' ';
      if (cleaned.find_first_not_of(" \t") != std::string::npos) text = std::move(cleaned);
    }
  }
  const tsr_deck::background::Scene scene{s->title(), s->index, false};
  const auto settings = tsr_deck::background::form_edit(
      studio->props, slide, scene, animation, setting, index.has_value(), index.value_or(0), text);
  // No result means there is nothing to write, whereas an empty result clears the property.
  if (!settings) return;
  studio->set_prop(Target::slide(slide), "background-animation-settings",
                   settings->empty() ? std::nullopt : std::optional(PropValue::text(*settings)));
}

// Lists each element once, at its first appearance in the slide's steps: steps of {4, 7}, {4} and
// {9} give 4, 7, 9.
std::vector<std::uint64_t> build_sequence(const state::Studio& studio,
                                          const tsr_model::deck::Slide& slide) {
  std::vector<std::uint64_t> out;
  for (const auto& step : tsr_deck::steps(studio->props, slide))
    for (const auto id : tsr_model::anim::Step::elements(step))
      if (std::ranges::find(out, id) == out.end()) out.push_back(id);
  return out;
}

// Moves the build at `from` to just before the one at `to`, both counted in the list before the
// move. In A B C D, from 0 to 2 gives B A C D, and from 3 to 1 gives A D B C.
void move_build_in(state::Studio& studio, bool has_slide, std::uint64_t slide, std::size_t from,
                   std::size_t to) {
  if (!has_slide) return;
  const auto* s = studio->deck.slide_by_key(slide);
  if (!s) return;
  auto order = build_sequence(studio, *s);
  if (from >= order.size()) return;
  const auto before = order;
  const auto moved = order[from];
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
  // Before the build that held the to-position, counting only the others.
  std::vector<std::uint64_t> others;
  for (const auto id : before)
    if (id != moved) others.push_back(id);
  // Taking the moved build out shifts later ones down by one, hence the step back. From 0 to 4 in
  // a list of four gives 3, past the three others, so the build is appended.
  const auto anchor_at = to > from ? to - 1 : to;
  if (anchor_at < others.size()) {
    // If `to` points at the moved build itself, the one that follows it is the anchor, which
    // leaves the order as it was.
    const auto anchor = to < before.size() && before[to] != moved ? before[to] : others[anchor_at];
    order.insert(std::ranges::find(order, anchor), moved);
  } else {
    order.push_back(moved);
  }
  write_build_order(studio, order);
}

// Lets the element trade places with the one `offset` positions away on the current slide. The
// target is clamped to the list, so -1 on the first build swaps it with itself.
void reorder_builds(state::Studio& studio, std::uint64_t element, std::int64_t offset) {
  const auto* s = studio->current_slide();
  if (!s) return;
  auto order = build_sequence(studio, *s);
  const auto it = std::ranges::find(order, element);
  if (it == order.end()) return;
  const auto at = static_cast<std::int64_t>(it - order.begin());
  const auto last = static_cast<std::int64_t>(order.size()) - 1;
  const auto other = std::clamp(at + offset, std::int64_t{0}, last);
  std::swap(order[static_cast<std::size_t>(at)], order[static_cast<std::size_t>(other)]);
  write_build_order(studio, order);
}

}  // namespace tessarine::inspector
