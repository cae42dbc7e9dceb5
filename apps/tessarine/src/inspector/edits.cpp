// Form edits: batching for undo, routing by binding and value writes to
// every target of the selection.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "tessarine/code_steps.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/bullets.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::inspector {

namespace spec = tsr_design::form::spec;
using tsr_document_session::EditSelection;
using tsr_document_session::Selection;
using tsr_inspector_ui::bindings::Binding;
using tsr_inspector_ui::bindings::UiField;

namespace {

// Turns queued form edits and number steps into changes of the active document. apply_edits sends
// each edit to apply_field, which handles the bindings that need more than a plain write, such as
// scripts, effects, tabs and backgrounds, and passes the rest to apply_value_edit. That writes one
// value to the targets chosen by edit_targets; apply_step uses the same targets but works out a
// clamped sum for each. All of them share the studio's props and its undo group: apply_value_edit
// and apply_step leave a group open if it was open before they ran, so a caller can wrap several
// edits in one step.
std::string text_of(const FormEdit& edit) {
  if (!edit.value) return {};
  if (const auto s = edit.value->as_str()) return std::string(*s);
  return edit.value->display();
}

// A decimal index with an optional leading "+"; a lone sign is none.
std::optional<std::uint64_t> index_of(std::string_view text) {
  // "+12" and "12" both give 12, while "+", "-1" and "1x" give none. One sign is removed, so "++1"
  // fails at the second.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Returns the first form of the pane that has a fold state, or null when that pane isn't present.
spec::FoldState* form_fold(std::span<FormNode> forms, Pane pane) {
  for (auto& f : forms)
    if (f.pane == pane && f.fold) return f.fold;
  return nullptr;
}

// Writes only when the key is missing or closed, and does nothing when the pane has no form, so
// callers needn't check that the pane is shown.
void open_fold(std::span<FormNode> forms, Pane pane, const std::string& key) {
  if (auto* fold = form_fold(forms, pane)) {
    auto it = fold->open.find(key);
    if (it == fold->open.end() || !it->second) fold->open[key] = true;
  }
}

bool element_exists(const state::Studio& studio, std::uint64_t id) {
  return studio->deck.element(id).has_value();
}

// Settings laid over a material. apply_value_edit clears them when the material changes, so that
// they don't carry over to the new one.
const std::array<std::string_view, 8> kMaterialOverrides = {
    "make-3d.roughness",   "make-3d.highlights", "make-3d.grain",          "make-3d.anisotropy",
    "make-3d.grain-angle", "make-3d.clearcoat",  "make-3d.coat-roughness", "make-3d.base-color"};

// Such a write needs the font embedded afterwards, so it is also one of the cases that
// apply_value_edit groups for undo.
bool is_ascii_font_key(const state::Studio& studio,
                       const tsr_inspector_ui::bindings::Resolved& resolved) {
  if (!resolved.target.is_item()) return false;
  if (resolved.key != "font" && resolved.key != "fontSize" && resolved.key != "systemFont")
    return false;
  const auto type = studio->props.get(resolved.target, "type");
  return type && type->as_str() && *type->as_str() == "ascii";
}

}  // namespace

std::vector<FormNode> form_nodes(ecs::World& world) {
  // The entities are gathered first, so that the query is finished before mutable access to their
  // components begins.
  std::vector<ecs::Entity> entities;
  for (ecs::Entity e :
       world.query<ecs::Entity, ecs::With<layout::InspectorForm>, ecs::With<spec::FoldState>,
                   ecs::With<tsr_inspector_ui::scroll::InspectorView>>())
    entities.push_back(e);
  std::vector<FormNode> out;
  for (const auto e : entities) {
    const Pane pane = world.get<layout::InspectorForm>(e)->slide ? Pane::Slide : Pane::Element;
    // The nodes hold raw pointers into the world's components. They are good for one pass and must
    // not be kept across changes that could move or remove those components.
    out.push_back(FormNode{pane, &world.get_mut<spec::FoldState>(e)->get(),
                           &world.get_mut<tsr_inspector_ui::scroll::InspectorView>(e)->get()});
  }
  return out;
}

// "deck" names the project settings, not a pane, so it comes back with no pane and the flag set.
// An unknown id falls back to the element pane.
PaneRoute pane_route(std::string_view id) {
  if (id == "deck") return {std::nullopt, true};
  return {tsr_document_session::pane_from_id(id).value_or(Pane::Element), false};
}

// None means either that the field has no binding or that the binding finds nothing in this
// selection; callers treat both as nothing to edit.
std::optional<tsr_inspector_ui::bindings::Resolved> resolve_key_in(const state::Studio& studio,
                                                                   const FieldId& field,
                                                                   const Selection& selection) {
  const auto binding = Binding::from_field(field);
  if (!binding) return std::nullopt;
  return binding->resolve(*studio, selection);
}

std::optional<tsr_inspector_ui::bindings::EffectRef> fx_key_in(const state::Studio& studio,
                                                               const FieldId& field,
                                                               const Selection& selection) {
  const auto binding = Binding::from_field(field);
  if (!binding) return std::nullopt;
  return binding->effect(*studio, selection);
}

// A shared property of an element spreads over the selection; anything else stays on the primary
// target. With candidates 4, 7, 7 and 9, a slide holding 4 and 7, and an existing primary 5, the
// result is 5, 4, 7. The result can be empty if the primary element is gone.
std::vector<Target> edit_targets(const state::Studio& studio, const FieldId& field,
                                 const std::optional<tsr_design::form::context::FormScope>& scope,
                                 std::optional<std::uint64_t> slide, const Target& primary) {
  if (primary.kind != Target::Element || !tsr_inspector_ui::shared_property(field))
    return {primary};
  std::vector<std::uint64_t> candidates;
  // A scope stored with the edit wins over the live selection, so the edit reaches the elements it
  // was made for even if the selection has since moved.
  if (scope && !scope->empty()) {
    if (const auto* edit = scope->get<EditSelection>())
      candidates = edit->elements;
    else
      candidates = {primary.id};
  } else {
    candidates = studio->selected_nodes();
  }
  // Without a slide this list stays empty, which filters out all candidates and leaves the primary
  // alone.
  std::vector<std::uint64_t> allowed;
  if (slide)
    if (const auto* s = studio->deck.slide_by_key(*slide)) {
      const auto ids = s->group_member_ids(studio->props);
      allowed = tsr_model::groups::Tree(studio->props, ids).nodes(std::nullopt);
    }
  std::vector<Target> out;
  for (const auto id : candidates)
    if (std::ranges::find(allowed, id) != allowed.end()) {
      const auto t = Target::element(id);
      if (std::ranges::find(out, t) == out.end()) out.push_back(t);
    }
  // The primary goes to the front when filtering dropped it or it was no candidate, provided the
  // element still exists.
  if (std::ranges::find(out, primary) == out.end() && element_exists(studio, primary.id))
    out.insert(out.begin(), primary);
  return out;
}

void apply_value_edit(state::Studio& studio, const FormEdit& edit) {
  const auto selection = tsr_inspector_ui::selection_in(*studio, edit.scope);
  if (!selection) return;
  const auto binding = Binding::from_field(edit.key);
  const auto resolved = resolve_key_in(studio, edit.key, *selection);
  if (!binding || !resolved) return;
  // The slide may have been deleted since the edit was queued.
  if (resolved->target.kind == Target::Slide && !studio->deck.slide_by_key(resolved->target.id))
    return;
  // Presets never get blank values.
  if (binding->if_<Binding::Preset>()) {
    if (!edit.value) return;
    // The test holds for empty text too, so "" is refused just like "  ", while a value that isn't
    // text passes.
    const auto text = edit.value->as_str();
    if (text && std::ranges::all_of(
                    *text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
      return;
  }
  // From here an empty optional means that the property is to be cleared. Empty text is turned
  // into that, whereas an infinite or NaN number drops the whole edit and keeps the stored value.
  std::optional<PropValue> value;
  if (edit.value) {
    if (edit.value->is_number() && edit.value->is_non_finite()) return;
    if (!(edit.value->is_text() && edit.value->as_str()->empty())) value = edit.value;
  }
  auto& props = studio->props;
  auto targets = edit_targets(studio, edit.key, edit.scope, selection->slide, resolved->target);
  const std::string& key = resolved->key;

  // A built-in bullet picture joins the document before a marker names it.
  bullets::store_preset(studio, key, value);
  if (key == "placement" ||
      (key == "visibility" && value && value->as_str() && *value->as_str() == "free")) {
    // Visibility "free" is not stored as a visibility. It makes the element free and clears the
    // property, while any other placement value, or none, turns free off.
    const bool free = value && value->as_str() && *value->as_str() == "free";
    bool changed = false;
    props.grouped([&](tsr_model::props::Props& p) {
      for (const auto& t : targets) {
        if (t.kind != Target::Element) continue;
        // The compound assignment runs the call for each target; joining with || would skip the
        // remaining targets after the first change.
        changed |= tsr_model::arrange::set_free(p, t.id, free);
        if (key == "visibility") changed |= p.set(t, "visibility", std::nullopt);
      }
    });
    if (changed) studio->props_edited();
    return;
  }

  // These edits may write more than one property, through several targets, material overrides,
  // rotation angles or an embedded font, so they are grouped to undo as one. A plain key on a
  // single target is written without a group.
  const bool coalesce =
      tsr_inspector_ui::appearance::field(key) || tsr_inspector_ui::structured::field(key) ||
      targets.size() >= 2 || key == "make-3d.material" ||
      (key == "make-3d.view" && value && value->as_str() && *value->as_str() == "custom") ||
      is_ascii_font_key(studio, *resolved);
  // Read before the group is begun, because afterwards the props would report an open group in any
  // case.
  const bool was_open = props.group_is_open();
  if (coalesce) props.begin_coalesced_group(key);
  for (const auto& target : targets) {
    if (target.kind == Target::Slide && tsr_inspector_ui::appearance::slide_gradient_part(key)) {
      tsr_inspector_ui::appearance::edit_slide_gradient(*studio, target.id, key, value);
      continue;
    }
    if (target.kind == Target::Element) {
      // Each helper returns true when it has handled the key, and the target is then finished;
      // going on would also store the raw value under that key.
      if (tsr_inspector_ui::appearance::edit(*studio, target.id, key, value)) continue;
      if (tsr_inspector_ui::structured::edit(*studio, target.id, key, value)) continue;
    }
    // A matte is given as an element's id in a number. It must be on the selected slide and be
    // accepted by valid_matte, and the sign is checked before the cast because converting -1 to an
    // unsigned integer is undefined. A bad matte skips this target alone; clearing skips the
    // checks.
    if (key == "mask.element" && target.kind == Target::Element && value) {
      const auto matte = value->as_f64();
      const auto* slide = selection->slide ? studio->deck.slide_by_key(*selection->slide) : nullptr;
      if (!matte || *matte < 0 || !slide) continue;
      const auto id = static_cast<std::uint64_t>(*matte);
      const bool on_slide =
          std::ranges::any_of(slide->elements, [&](const auto& e) { return e.id == id; });
      if (!on_slide || !tsr_model::framing::valid_matte(props, target.id, id)) continue;
    }
    if (key.starts_with("make-3d.")) {
      if (target.kind != Target::Element || !tsr_document_session::can_make_3d(*studio, target))
        continue;
      // Settings of the effect are written only where it has already been added, so changing one
      // across a mixed selection doesn't give it to the other elements. Turning it on is the
      // exception.
      const bool turns_on = key == "make-3d.enabled" && value && value->as_bool().value_or(false);
      if (!turns_on && !tsr_deck::make_3d::added(props, target.id)) continue;
      // The comparison must come before the new material is stored below. Choosing the same
      // material again keeps its overrides.
      if (key == "make-3d.material" && props.get(target, key) != value)
        for (const auto k : kMaterialOverrides) studio->set_prop(target, k, std::nullopt);
      // A custom view without any rotation of its own starts from the angles in force now, so they
      // are worked out before the view is written. One stored rotation is enough to leave all
      // three alone.
      if (key == "make-3d.view" && value && value->as_str() && *value->as_str() == "custom" &&
          !props.get(target, "make-3d.rotation-x") && !props.get(target, "make-3d.rotation-y") &&
          !props.get(target, "make-3d.rotation-z"))
        if (const auto found = studio->deck.element(target.id)) {
          const auto angles = tsr_deck::make_3d::angles(props, target.id, found->second->kind);
          studio->set_prop(target, "make-3d.rotation-x", PropValue::number(angles[0]));
          studio->set_prop(target, "make-3d.rotation-y", PropValue::number(angles[1]));
          studio->set_prop(target, "make-3d.rotation-z", PropValue::number(angles[2]));
        }
    }
    // Clearing the effect also clears its settings. The dot ends the prefix, so a key such as
    // emphasis-x is not taken along with emphasis.
    if (!value && (key == "emphasis" || key == "animate-in" || key == "animate-out"))
      props.clear_prefix(target, key + ".");
    studio->set_prop(target, key, value);
    // Runs after the write, so the props passed on already hold the new font value.
    if (is_ascii_font_key(studio, *resolved)) {
      tsr_deck::effects::embed_ascii_font(props, target);
      studio->props_edited();
    }
  }
  // A group that a caller opened stays open, so that its later edits still join it.
  if (coalesce && !was_open) props.end_group();
}

// The first binding that matches deals with the edit and returns; what is left goes to
// apply_value_edit. The editor and chrome may be null, and the branches that use them check. The
// forms serve to unfold whatever an edit has just added.
void apply_field(state::Studio& studio, tsr_document_session::document::EditorDocument* editor,
                 layout::Chrome* chrome, std::span<FormNode> forms, const FormEdit& edit) {
  const auto selection = tsr_inspector_ui::selection_in(*studio, edit.scope);
  if (!selection) return;
  const auto binding = Binding::from_field(edit.key);
  // An edit without a binding changes nothing, since apply_value_edit also stops there.
  if (!binding) return apply_value_edit(studio, edit);
  const std::string text = text_of(edit);
  auto& props = studio->props;

  if (binding->if_<Binding::ScriptModal>()) return;
  if (const auto* add = binding->if_<Binding::AddScript>()) {
    const auto owner = tsr_inspector_ui::bindings::owner(add->scope, *studio, *selection);
    // The edit's text is the script's index in the library, so text that isn't a number attaches
    // nothing.
    const auto index = index_of(text);
    if (owner && index)
      if (const auto item = tsr_model::scripts::library_item(props, *index)) {
        tsr_model::scripts::TriggerSpec trigger;
        // The library's trigger is kept if it fits this kind of owner; with none, or one that
        // doesn't fit, the script starts on a click.
        trigger.trigger = item->trigger && tsr_model::scripts::fits(*item->trigger, owner->kind)
                              ? *item->trigger
                              : tsr_model::scripts::Trigger::Click;
        if (tsr_model::scripts::attach_library(props, *owner, *index, trigger)) {
          studio->props_edited();
          studio->set_status("Added \u201c" + item->name + "\u201d from the library", false);
        }
      }
    if (add->scope == Scope::Element) open_fold(forms, Pane::Element, "el-scripts");
    return;
  }
  // Only the switch is handled here; a script's other properties go on to the value path.
  if (const auto* script = binding->if_<Binding::Script>(); script && script->property == "on") {
    const auto owner = tsr_inspector_ui::bindings::owner(script->scope, *studio, *selection);
    if (owner && tsr_model::scripts::get(props, *owner, script->item)) {
      // A missing value, or one that isn't a boolean, counts as on.
      const bool on = edit.value ? edit.value->as_bool().value_or(true) : true;
      if (tsr_model::scripts::set_enabled(props, *owner, script->item, on)) studio->props_edited();
    }
    return;
  }
  if (binding->if_<Binding::AddCodeMark>()) {
    // The mark is applied through the open editor and the studio's current element, so an edit
    // scoped to a different element is dropped.
    if (selection->element != studio->element) return;
    const auto kind = tsr_model::walkthrough::parse_mark_kind(text);
    if (!kind || !editor) return;
    const auto said = code_steps::apply(*studio, editor->editor, nullptr,
                                        tsr_app_commands::walkthrough::CodeCommand::Mark(*kind));
    if (said) studio->set_status(said->first, said->second);
    return;
  }
  if (const auto* version = binding->if_<Binding::CodeVersion>();
      version && version->property == "text") {
    if (!selection->element) return;
    const auto found = studio->deck.element(*selection->element);
    // The version is found by the element's first line of code, so an element without lines has
    // nothing to change.
    if (!found || found->second->lines.empty()) return;
    const std::string code = found->second->lines.front();
    const auto element = *selection->element;
    std::pair<std::vector<std::string>, std::optional<std::string>> result;
    // One version's text may be changed in several places, and the group makes them undo together.
    props.grouped([&](tsr_model::props::Props& p) {
      result = tsr_model::walkthrough::set_version_text(p, element, code, version->item, text);
    });
    studio->props_edited();
    std::string status;
    if (result.first.empty()) {
      status = "Changed the code of this step";
    } else {
      std::string names;
      // For the names A and B the status ends "here and in A, B".
      for (const auto& n : result.first) names += (names.empty() ? "" : ", ") + n;
      status = "Changed the code here and in " + names;
    }
    if (result.second) status += " \u00b7 " + *result.second + " differs there and keeps its code";
    studio->set_status(status, false);
    return;
  }
  if (binding->if_<Binding::AddEmphasis>()) {
    if (!selection->element || !element_exists(studio, *selection->element)) return;
    const auto found = studio->deck.element(*selection->element);
    if (tsr_model::anim::letter_effect(text)) {
      const bool text_kind = found->second->kind.tag != tsr_model::deck::ElementKind::Image &&
                             found->second->kind.tag != tsr_model::deck::ElementKind::Media &&
                             found->second->kind.tag != tsr_model::deck::ElementKind::Shape &&
                             found->second->kind.tag != tsr_model::deck::ElementKind::Chart &&
                             found->second->kind.tag != tsr_model::deck::ElementKind::Table;
      // A letter effect needs both a kind outside the five excluded ones and make-3d already added
      // to the element; failing either, nothing is added.
      if (!text_kind || !tsr_deck::make_3d::added(props, *selection->element)) return;
    }
    if (const auto index = tsr_model::anim::add_emphasis(props, *selection->element, text)) {
      studio->props_edited();
      // Both levels have to be open for the new entry to show. With index 2 the inner key is
      // "el.emphasis-stack/2".
      open_fold(forms, Pane::Element, "anim-emphasis");
      open_fold(forms, Pane::Element, "el.emphasis-stack/" + std::to_string(*index));
    }
    return;
  }
  if (const auto* add = binding->if_<Binding::AddEffect>()) {
    studio->clear_preview();
    // The last argument is true when the edit carries no scope or an empty one, that is, when it
    // acts on the live selection.
    if (const auto owner = tsr_inspector_ui::bindings::owner(add->scope, *studio, *selection))
      commit_effect(studio, forms, *owner, text, !edit.scope || edit.scope->empty());
    return;
  }
  // The switch is stored under a key that enabled_key derives from the owner and item, not under
  // the field's own key, so it can't take the value path.
  if (const auto fx = fx_key_in(studio, edit.key, *selection); fx && fx->parameter == "on") {
    const bool on = edit.value ? edit.value->as_bool().value_or(true) : true;
    const auto [target, key] = tsr_model::effects::enabled_key(fx->owner, fx->item);
    // The session's write offers it to keyframe recording first.
    if (studio->set_prop(target, key, PropValue::boolean(on))) studio->props_edited();
    return;
  }
  // Apart from image placement and the default case, these fields change what the interface shows,
  // not the document. Each case returns.
  if (const auto* ui = binding->if_<Binding::Ui>()) {
    switch (ui->field) {
      case UiField::Pane: {
        const auto route = pane_route(text);
        // "deck" has no pane, so the inspector stays on its present side while the settings open.
        // Any other id selects its pane and closes the settings if they were open.
        if (route.pane) {
          const bool slide = *route.pane == Pane::Slide;
          if (studio->inspector_slide != slide) studio->inspector_slide = slide;
          if (chrome) chrome->show_inspector();
        }
        if (chrome && chrome->project_settings != route.deck) {
          // Opening keeps what Cancel returns to.
          if (route.deck)
            chrome->open_project_settings(studio);
          else
            chrome->set_project_settings(false, 0);
        }
        return;
      }
      case UiField::Subtab: {
        const auto tab = tsr_document_session::subtab_from_id(edit.value ? text : "style");
        if (studio->subtab != tab) studio->set_subtab(tab);
        return;
      }
      case UiField::SlideTab: {
        // "style" is 0 and "animate" is 2; everything else, empty text included, is tab 1.
        const std::uint8_t tab = text == "style" ? 0 : text == "animate" ? 2 : 1;
        if (studio->slide_tab != tab) studio->slide_tab = tab;
        return;
      }
      case UiField::ElementTarget: {
        // "group" asks for the current group, and other text for the element itself. If there is
        // no current group both mean the same: leave the entered group and select the element
        // alone.
        const auto wanted = text == "group" ? studio->current_group() : std::nullopt;
        if (wanted == studio->entered_group) return;
        if (wanted) {
          const std::uint64_t node = *wanted;
          studio.select_nodes(std::span(&node, 1), true, studio->element);
        } else if (studio->element) {
          const std::uint64_t node = *studio->element;
          studio->entered_group.reset();
          studio.select_nodes(std::span(&node, 1), false, node);
        }
        return;
      }
      case UiField::Appearance:
        if (chrome) {
          const auto wanted =
              tsr_app_commands::payloads::appearance_from_id(edit.value ? text : "light");
          if (chrome->appearance != wanted) chrome->appearance = wanted;
        }
        return;
      case UiField::ImagePlacement: {
        // A scoped edit takes the image from its scope and doesn't fall back to the live media
        // selection, which may be a different picture.
        std::optional<std::uint64_t> embed;
        if (edit.scope && !edit.scope->empty()) {
          if (const auto* sel = edit.scope->get<EditSelection>()) embed = sel->image;
        } else if (studio->media_selection) {
          embed = studio->media_selection->embed;
        }
        if (!embed || !editor) return;
        const auto& blocks = editor->editor.blocks();
        // The editor needs the block's index as well as the embed's id, so the blocks are searched
        // for the one holding it. If none does, nothing changes.
        for (std::size_t i = 0; i < blocks.size(); ++i)
          for (const auto& e : blocks[i].embeds)
            if (e.id == *embed) return editor->editor.image_inline(i, *embed, text == "inline");
        return;
      }
      default:
        return apply_value_edit(studio, edit);
    }
  }
  if (const auto* p = binding->if_<Binding::Property>()) {
    if (p->scope == Scope::Deck && p->property == "theme.name") {
      // Empty text and a missing value both ask for no theme, which the status then calls
      // "Default". The view points into text, which outlives the call.
      const std::optional<std::string_view> name =
          edit.value && !text.empty() ? std::optional<std::string_view>(text) : std::nullopt;
      if (tsr_model::themes::choose(props, name)) {
        studio->props_edited();
        const auto* theme = tsr_model::themes::chosen(props);
        studio->set_status("Theme: " + (theme ? theme->title() : std::string("Default")), false);
      }
      return;
    }
    if (p->scope == Scope::Slide && p->property == "background-animation") {
      if (selection->slide) set_background_animation(studio, *selection->slide, text);
      return;
    }
    // Turning the effect on takes the same route as adding it from the list. Turning it off, or
    // clearing it, falls through to the plain value write.
    if (p->scope == Scope::Element && p->property == "make-3d.enabled" && edit.value &&
        edit.value->as_bool().value_or(false)) {
      if (selection->element)
        commit_effect(studio, forms, Owner::element(*selection->element), "make-3d", true);
      return;
    }
  }
  if (const auto* bg = binding->if_<Binding::Background>()) {
    if (selection->slide)
      edit_background(studio, *selection->slide, bg->animation, bg->setting, bg->index, edit.value);
    return;
  }
  if (binding->if_<Binding::BackgroundAdd>()) {
    if (!selection->slide || !studio->deck.slide_by_key(*selection->slide)) return;
    // Text that names no known background is ignored, and so is one the slide already has, so a
    // name can't appear twice in the list.
    if (!tsr_deck::background::background(text)) return;
    auto names =
        tsr_deck::background::names(definitions::background_names(studio, *selection->slide));
    if (std::ranges::find(names, text) != names.end()) return;
    names.push_back(text);
    std::string joined;
    // The slide keeps its backgrounds as one string: a and b with c added become "a + b + c".
    for (const auto& n : names) joined += (joined.empty() ? "" : " + ") + n;
    set_background_animation(studio, *selection->slide, joined);
    const std::string key =
        definitions::background_fold_scope(studio, *selection->slide) + "/" + text;
    open_fold(forms, Pane::Slide, key);
    const auto reveal = tsr_inspector_ui::scroll::InspectorReveal::new_(
        *studio, Owner::slide(*selection->slide), key, std::nullopt);
    // The reveal is set only if it fits the current view, and on the first slide form that has a
    // view.
    if (reveal.matches_view(*studio))
      for (auto& f : forms)
        if (f.pane == Pane::Slide && f.view) {
          f.view->reveal = reveal;
          break;
        }
    return;
  }
  if (const auto* part = binding->if_<Binding::ScenePart>()) {
    set_scene_part(studio, part->part, edit.value ? edit.value->as_bool() : std::nullopt);
    return;
  }
  apply_value_edit(studio, edit);
}

void apply_edits(ecs::World& world, ecs::Local<EditsMemory> memory) {
  // Edits are copied out of the queue before anything else touches the world, and the memory keeps
  // the read position so that the next run starts after them.
  std::vector<FormEdit> edits;
  if (const auto* queue = world.messages<FormEdit>())
    memory->edits.read(*queue, [&](const FormEdit& e) { edits.push_back(e); });
  if (edits.empty()) return;
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.get<state::Studio>(*entity)) return;
  const auto deck_owner = Owner{};
  // The ids of the deck's effects before the edits, compared at the end to tell which ones are
  // new.
  std::vector<std::uint64_t> before;
  for (const auto& e :
       tsr_model::effects::stack((*world.get<state::Studio>(*entity))->props, deck_owner))
    before.push_back(e.id);

  std::vector<FormNode> forms = form_nodes(world);
  auto studio = world.get_mut<state::Studio>(*entity);
  auto editor_mut = world.get_mut<tsr_document_session::document::EditorDocument>(*entity);
  auto* editor = editor_mut ? &editor_mut->get() : nullptr;
  auto chrome = world.resource_mut<layout::Chrome>();
  layout::Chrome* chrome_ptr = chrome ? &chrome->get() : nullptr;

  auto& props = studio->get()->props;
  for (std::size_t i = 0; i < edits.size();) {
    std::size_t end = i + 1;
    if (!edits[i].value) {
      // A run of clears with the same scope and different keys forms one batch. Clearing A, B and
      // then A again gives the batch A, B and a second one starting at the repeated A. An edit
      // that has a value is a batch by itself.
      std::unordered_set<std::string> keys{std::string(edits[i].key.as_str())};
      while (end < edits.size() && !edits[end].value && edits[end].scope == edits[i].scope &&
             keys.insert(std::string(edits[end].key.as_str())).second)
        ++end;
    }
    // Several fields cleared in one frame undo as one step.
    const bool group = end - i >= 2 && !props.group_is_open();
    // While this group is open, apply_value_edit finds it open and doesn't end it, so the whole
    // batch stays in one undo step.
    if (group) props.begin_group();
    for (std::size_t k = i; k < end; ++k)
      apply_field(studio->get(), editor, chrome_ptr, forms, edits[k]);
    if (group) props.end_group();
    i = end;
  }

  // Comparing ids finds new deck effects whichever edit added them.
  std::vector<std::uint64_t> added;
  for (const auto& e : tsr_model::effects::stack(props, deck_owner))
    if (std::ranges::find(before, e.id) == before.end()) added.push_back(e.id);
  if (added.empty()) return;
  const std::string prefix = definitions::effect_fold_scope(studio->get(), deck_owner);
  std::vector<ecs::Entity> project;
  for (ecs::Entity e :
       world.query<ecs::Entity, ecs::With<layout::ProjectForm>, ecs::With<spec::FoldState>>())
    project.push_back(e);
  for (const auto e : project) {
    auto fold = world.get_mut<spec::FoldState>(e);
    (*fold)->open["dk-effects"] = true;
    // A single new effect is unfolded itself; with two or more, only the section around them
    // opens.
    if (added.size() == 1) (*fold)->open[prefix + "/" + std::to_string(added.front())] = true;
  }
}

void apply_step(state::Studio& studio, const spec::FormStep& step) {
  // A step whose bounds are crossed has no value to clamp to.
  if (step.min > step.max) return;
  const auto selection = tsr_inspector_ui::selection_in(*studio, step.scope);
  if (!selection) return;
  const auto resolved = resolve_key_in(studio, step.key, *selection);
  if (!resolved || !tsr_inspector_ui::shared_property(step.key)) return;
  // A form with this one row lets values_in work out the number shown for each target, so the step
  // starts from what the field displays.
  spec::Form form;
  form.sections.push_back(spec::SectionSpec::new_("step", "").row(
      spec::RowSpec::new_("", step.key, spec::Control(spec::control::Number{}))));
  if (step.scope) form.scope = *step.scope;
  std::vector<std::pair<Target, double>> writes;
  for (const auto& target : edit_targets(studio, step.key, step.scope, selection->slide, resolved->target)) {
    if (target.kind != Target::Element) continue;
    // Each element is read by itself, so differences in the selection survive: 10 and 20 stepped
    // by 5 with a maximum of 22 become 15 and 22. An element that shows no number is left out.
    const Selection one{selection->slide, target.id, selection->group};
    const auto values = values_in(studio, tsr_app_commands::payloads::Appearance::Light, &form, one);
    const auto shown = values.get(step.key.as_str());
    const auto number = shown.value ? shown.value->as_f64() : std::nullopt;
    if (!number) continue;
    writes.emplace_back(target, std::clamp(*number + step.delta, step.min, step.max));
  }
  if (writes.empty()) return;
  auto& props = studio->props;
  const bool was_open = props.group_is_open();
  // All new values were worked out before the first write, so no write can affect another target's
  // starting value. The group joins the targets into one undo step.
  props.begin_coalesced_group(resolved->key);
  for (const auto& [target, value] : writes) {
    const auto v = PropValue::number(value);
    // The same order as in apply_value_edit: the two helpers first, and the plain write if neither
    // handles the key.
    if (tsr_inspector_ui::appearance::edit(*studio, target.id, resolved->key, v)) continue;
    if (tsr_inspector_ui::structured::edit(*studio, target.id, resolved->key, v)) continue;
    studio->set_prop(target, resolved->key, v);
  }
  if (!was_open) props.end_group();
}

void apply_steps(ecs::World& world, ecs::Local<StepsMemory> memory) {
  std::vector<spec::FormStep> steps;
  if (const auto* queue = world.messages<spec::FormStep>())
    memory->steps.read(*queue, [&](const spec::FormStep& s) { steps.push_back(s); });
  if (steps.empty()) return;
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity || !world.get<state::Studio>(*entity)) return;
  auto studio = world.get_mut<state::Studio>(*entity);
  // Steps run in order and each reads the value the one before it left, so two steps of 1 from 4
  // reach 6 if the bounds allow it.
  for (const auto& step : steps) apply_step(studio->get(), step);
}

}  // namespace tessarine::inspector
