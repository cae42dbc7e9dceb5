// Field ids in both directions: writing the canonical id of a binding,
// decoding an id text in a fixed order of rules, and resolving a binding in
// the selection to the property it reads and writes.
#include "tsr_inspector_ui/bindings.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "tsr_deck/scene.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_inspector_ui::bindings {

namespace {

using tsr_document_session::Selection;
using tsr_document_session::SessionState;
using tsr_model::props::Collection;
using tsr_model::props::Target;

// `decode` recognises interface ids by walking this list. A new `UiField` needs an entry here as
// well as a case in `id`; without the entry its text would be written but not read back.
constexpr std::array kUiFields = {
    UiField::Pane,           UiField::Subtab,
    UiField::SlideTab,       UiField::ElementTarget,
    UiField::Appearance,     UiField::Vim,
    UiField::Presenter,      UiField::AnimateBackground,
    UiField::ReduceMotion,   UiField::ImagePlacement,
    UiField::TransitionSide,
};

// An unsigned decimal number that fits 64 bits, digits only.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t out = 0;
  // `from_chars` accepts no sign or leading space for an unsigned type and reports overflow as an
  // error. It stops at the first non-digit, so "12a" is caught by comparing `end` with the end of
  // the text. Leading zeros pass: "007" gives 7.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// "{number}.{rest}": the number and everything after its point; none
// without a point or a number before it.
std::optional<std::pair<std::uint64_t, std::string_view>> numbered(std::string_view text) {
  // Splits at the first point only, so "12.a.b" gives 12 and "a.b", and "12." gives 12 and an
  // empty rest. The rest is a view into `text` and must not outlive it.
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto n = number(text.substr(0, dot));
  if (!n) return std::nullopt;
  return std::pair{*n, text.substr(dot + 1)};
}

// "{number}.{property}" with a non-empty property.
std::optional<std::pair<std::uint64_t, std::string>> item_property(std::string_view text) {
  const auto split = numbered(text);
  if (!split || split->second.empty()) return std::nullopt;
  return std::pair{split->first, std::string(split->second)};
}

// Both the plain two-letter heads and their longer forms map to a scope. "dkpre" is included so
// that presets pass the scope test in `decode` before being told apart from effects.
std::optional<Scope> scope_of(std::string_view prefix) {
  if (prefix == "el" || prefix == "elfx") return Scope::Element;
  if (prefix == "gr" || prefix == "grfx") return Scope::Group;
  if (prefix == "sl" || prefix == "slfx") return Scope::Slide;
  if (prefix == "dk" || prefix == "dkfx" || prefix == "dkpre") return Scope::Deck;
  return std::nullopt;
}

// Confirms that the id is still listed under this owner, which keeps `resolve` from handing out a
// target for a removed item or one that belongs to another owner.
bool has_item(const SessionState& state, const Owner& owner, Collection collection,
              std::uint64_t item) {
  const auto items = state.props.items(owner, collection);
  return std::ranges::find(items, item) != items.end();
}

// Names are looked up by the variant's index, so their order must match the order of the
// alternatives in the variant's declaration. A reordering would mislabel silently, while an index
// past the list makes `at` throw.
std::string_view variant_name(const Binding::Variant& v) {
  static constexpr std::array<std::string_view, 18> kNames = {
      "Ui",          "Export",        "AddEffect", "Walkthrough", "CodeMark",    "CodeVersion",
      "AddCodeMark", "AddEmphasis",   "Emphasis",  "Property",    "Effect",      "Preset",
      "Background",  "BackgroundAdd", "Script",    "AddScript",   "ScriptModal", "ScenePart"};
  return kNames.at(v.index());
}

}  // namespace

// The head used when writing ids; `scope_of` reads it back. `text` appends "fx" or "sc" to it for
// effects and scripts.
std::string_view prefix(Scope scope) {
  switch (scope) {
    case Scope::Element:
      return "el";
    case Scope::Group:
      return "gr";
    case Scope::Slide:
      return "sl";
    case Scope::Deck:
      return "dk";
  }
  return "el";
}

// Goes through `Binding` so that the id text and the typed binding come from one source.
// `Scope::Element` with "rotate-x" gives "el.rotate-x".
FieldId property(Scope scope, std::string_view key) {
  return Binding(Binding::Property{scope, std::string(key)}).field();
}

// For example, group scope, item 7 and parameter "radius" give "grfx.7.radius".
FieldId effect(Scope scope, std::uint64_t item, std::string_view parameter) {
  return Binding(Binding::Effect{scope, item, std::string(parameter)}).field();
}

FieldId add_effect(Scope scope) { return Binding(Binding::AddEffect{scope}).field(); }

// Groups share the `Element` owner kind, so the id itself has to tell them apart from elements.
Scope for_owner(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck:
      return Scope::Deck;
    case Owner::Slide:
      return Scope::Slide;
    case Owner::Element:
      return tsr_model::groups::is_group(owner.id) ? Scope::Group : Scope::Element;
  }
  return Scope::Deck;
}

// Turns a scope into the concrete owner in the selection, or none when nothing fitting is
// selected. Slide and element keys are taken as selected, without looking them up in the deck; a
// group is checked against its slide.
std::optional<Owner> owner(Scope scope, const SessionState& state, const Selection& selection) {
  switch (scope) {
    case Scope::Deck:
      return Owner::deck();
    case Scope::Slide:
      if (selection.slide) return Owner::slide(*selection.slide);
      return std::nullopt;
    case Scope::Element:
      if (selection.element) return Owner::element(*selection.element);
      return std::nullopt;
    case Scope::Group: {
      if (!selection.group || !selection.slide) return std::nullopt;
      const auto* slide = state.deck.slide_by_key(*selection.slide);
      if (slide == nullptr) return std::nullopt;
      // The member ids are the slide's elements; its groups are the inner
      // nodes of the tree built over them.
      const auto members = slide->group_member_ids(state.props);
      // A selected group may have gone from the slide, for example after its members were
      // ungrouped, so it counts only while the tree still contains it. It is returned as an
      // element owner, the form that `for_owner` maps back to `Scope::Group`.
      if (!tsr_model::groups::Tree(state.props, members).contains(*selection.group)) return std::nullopt;
      return Owner::element(*selection.group);
    }
  }
  return std::nullopt;
}

// These texts are matched exactly by `decode`, so changing one changes what it accepts.
// `TransitionSide` is written as "ui.kf-transition", which cannot be derived from its name.
std::string_view id(UiField field) {
  switch (field) {
    case UiField::Pane:
      return "ui.pane";
    case UiField::Subtab:
      return "ui.subtab";
    case UiField::SlideTab:
      return "ui.slide-tab";
    case UiField::ElementTarget:
      return "ui.element-target";
    case UiField::Appearance:
      return "ui.appearance";
    case UiField::Vim:
      return "ui.vim";
    case UiField::Presenter:
      return "ui.presenter";
    case UiField::AnimateBackground:
      return "ui.animate-background";
    case UiField::ReduceMotion:
      return "ui.reduce-motion";
    case UiField::ImagePlacement:
      return "ui.image-placement";
    case UiField::TransitionSide:
      return "ui.kf-transition";
  }
  return "ui.pane";
}

FieldId field(UiField field) { return Binding(Binding::Ui{field}).field(); }

// Writes the canonical spelling that `decode` parses, so the two must change together. The last
// branch takes whatever is left, which is `ScenePart`; a new alternative needs its own branch
// before it.
std::string Binding::text() const {
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  return std::visit(
      [&](const auto& b) -> std::string {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Ui>) {
          return std::string(id(b.field));
        } else if constexpr (std::is_same_v<T, Export>) {
          return std::string(export_field::alias(b.field));
        } else if constexpr (std::is_same_v<T, AddEffect>) {
          return std::string(prefix(b.scope)) + ".fx-add";
        } else if constexpr (std::is_same_v<T, Walkthrough>) {
          return "el.step." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, CodeMark>) {
          return "el.mark." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, CodeVersion>) {
          return "el.version." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, AddCodeMark>) {
          return "el.mark-add";
        } else if constexpr (std::is_same_v<T, AddEmphasis>) {
          return "el.emphasis-add";
        } else if constexpr (std::is_same_v<T, Emphasis>) {
          return "el.emphasis." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, Property>) {
          return std::string(prefix(b.scope)) + "." + b.property;
        } else if constexpr (std::is_same_v<T, Effect>) {
          return std::string(prefix(b.scope)) + "fx." + n(b.item) + "." + b.parameter;
        } else if constexpr (std::is_same_v<T, Preset>) {
          return "dkpre." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, Background>) {
          // The index is counted from 0 in memory and from 1 in the text, so index 2 ends in ".3".
          // It is widened to 64 bits before adding 1, so the largest 32-bit index does not wrap to
          // 0.
          std::string out = "slbg." + b.animation + "." + b.setting;
          if (b.index) out += "." + n(std::uint64_t{*b.index} + 1);
          return out;
        } else if constexpr (std::is_same_v<T, BackgroundAdd>) {
          return "slbg.add";
        } else if constexpr (std::is_same_v<T, Script>) {
          return std::string(prefix(b.scope)) + "sc." + n(b.item) + "." + b.property;
        } else if constexpr (std::is_same_v<T, AddScript>) {
          return std::string(prefix(b.scope)) + ".sc-add";
        } else if constexpr (std::is_same_v<T, ScriptModal>) {
          return "sc." + b.name;
        } else {
          return "dkscene." + b.part;
        }
      },
      v);
}

// The id carries both its text and this binding, so `from_field` can return the binding without
// parsing.
FieldId Binding::field() const { return FieldId::bound(text(), *this); }

// Reads the attached binding and makes no attempt to decode the id's text; `external_field` is the
// route for plain text.
std::optional<Binding> Binding::from_field(const FieldId& field) {
  if (const auto* b = field.binding<Binding>()) return *b;
  return std::nullopt;
}

// The first matching rule wins. Whole-text ids are tried before the split at the first point, and
// the special words under "el" before the general property rule, which would otherwise accept them
// as property names. Text that no rule accepts gives none.
std::optional<Binding> Binding::decode(std::string_view text) {
  for (const UiField f : kUiFields)
    if (id(f) == text) return Binding(Ui{f});
  if (const auto ex = export_field::from_alias(text)) return Binding(Export{*ex});

  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view head = text.substr(0, dot);
  const std::string_view rest = text.substr(dot + 1);
  if (rest.empty()) return std::nullopt;

  // "el.focus.3.title" becomes step 3 with property "title", which `text` then writes as
  // "el.step.3.title".
  if (head == "el") {
    // Code steps; "focus." is the older spelling of "step.".
    for (const std::string_view word : {std::string_view("step."), std::string_view("focus.")}) {
      if (!rest.starts_with(word)) continue;
      const std::string_view after = rest.substr(word.size());
      const auto point = after.find('.');
      // Without a second point this is not a step: "el.step.foo" leaves the loop and ends up as
      // the element property "step.foo". With a second point the middle part must be a number, or
      // the whole id is refused.
      if (point == std::string_view::npos) break;
      const auto item = number(after.substr(0, point));
      if (!item) return std::nullopt;
      return Binding(Walkthrough{*item, std::string(after.substr(point + 1))});
    }
    // Marks and versions are looser than steps: when no number follows the word, the text falls
    // through to the property rule. A number with nothing after its point is refused. The offsets
    // 5 and 8 are the lengths of "mark." and "version.".
    if (rest.starts_with("mark.")) {
      if (const auto split = numbered(rest.substr(5))) {
        if (split->second.empty()) return std::nullopt;
        return Binding(CodeMark{split->first, std::string(split->second)});
      }
    }
    if (rest.starts_with("version.")) {
      if (const auto split = numbered(rest.substr(8))) {
        if (split->second.empty()) return std::nullopt;
        return Binding(CodeVersion{split->first, std::string(split->second)});
      }
    }
    // These fixed words must be tested before the property rule, which would take them as keys.
    if (rest == "emphasis-add") return Binding(AddEmphasis{});
    if (rest == "mark-add") return Binding(AddCodeMark{});
  }
  // Scripts are read for elements, slides and the deck; there is no group head among them.
  if (head == "elsc" || head == "slsc" || head == "dksc") {
    const auto parts = item_property(rest);
    if (!parts) return std::nullopt;
    const Scope scope = head == "elsc"   ? Scope::Element
                        : head == "slsc" ? Scope::Slide
                                         : Scope::Deck;
    return Binding(Script{scope, parts->first, parts->second});
  }
  // Only names listed by the scene module are accepted, so an unknown part gives none instead of a
  // binding that leads nowhere.
  if (head == "dkscene") {
    const auto parts = tsr_deck::scene::part_ids();
    if (std::ranges::find(parts, rest) == parts.end()) return std::nullopt;
    return Binding(ScenePart{std::string(rest)});
  }
  if (head == "el" && rest.starts_with("emphasis.")) {
    if (const auto split = numbered(rest.substr(9))) {
      if (split->second.empty()) return std::nullopt;
      return Binding(Emphasis{split->first, std::string(split->second)});
    }
  }
  // Everything after the first point is the name, further points included.
  if (head == "sc") return Binding(ScriptModal{std::string(rest)});
  // Handled ahead of the general rule so that "sl.sc-add" is not read as a slide property. Heads
  // other than "el" and "sl" are refused here.
  if (rest == "sc-add") {
    if (head == "el") return Binding(AddScript{Scope::Element});
    if (head == "sl") return Binding(AddScript{Scope::Slide});
    return std::nullopt;
  }
  if (head == "slbg") {
    // Has to precede the split, because a single part would fail the size test below.
    if (rest == "add") return Binding(BackgroundAdd{});
    std::vector<std::string_view> parts;
    // Splits at every point and keeps empty parts, so "a..b" yields three parts and is then
    // refused for its empty second one.
    for (std::size_t start = 0;;) {
      const auto point = rest.find('.', start);
      parts.push_back(rest.substr(
          start, point == std::string_view::npos ? std::string_view::npos : point - start));
      if (point == std::string_view::npos) break;
      start = point + 1;
    }
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[1].empty())
      return std::nullopt;
    Background out{std::string(parts[0]), std::string(parts[1]), std::nullopt};
    if (parts.size() == 3) {
      const auto n = number(parts[2]);
      // The written number runs from 1 to 4294967296, so that subtracting 1 gives a value that
      // fits 32 bits. Zero is refused because the subtraction would wrap. "slbg.waves.color.3"
      // gives index 2.
      if (!n || *n == 0 || *n > 0x100000000ULL) return std::nullopt;
      out.index = static_cast<std::uint32_t>(*n - 1);
    }
    return Binding(std::move(out));
  }
  const auto scope = scope_of(head);
  if (!scope) return std::nullopt;
  // A two-letter head names the scope alone, and the rest is the property key with any points
  // kept, as in "el.make-3d.x".
  if (head.size() == 2) {
    if (rest == "fx-add") return Binding(AddEffect{*scope});
    return Binding(Property{*scope, std::string(rest)});
  }
  // What remains are the effect heads and "dkpre", all shaped as number and property:
  // "slfx.12.radius" is parameter "radius" of slide effect 12.
  const auto parts = item_property(rest);
  if (!parts) return std::nullopt;
  if (head == "dkpre") return Binding(Preset{parts->first, parts->second});
  return Binding(Effect{*scope, parts->first, parts->second});
}

// Decoding and writing again normalises the id, so an older spelling comes out in its canonical
// form.
std::optional<FieldId> Binding::external_field(std::string_view text) {
  if (auto b = decode(text)) return b->field();
  return std::nullopt;
}

// Yields the target, the property key and the name of the option scope for that key. The result
// depends on the selection at the time of the call, so it should not be kept across a selection
// change.
std::optional<Resolved> Binding::resolve(const SessionState& state,
                                         const Selection& selection) const {
  // Shared by the items that live in a collection of the selected element. The function pointer
  // builds the target from element and item, and is called only once the item is known to be in
  // that collection.
  const auto item_in =
      [&](Collection collection, std::uint64_t item, const std::string& key,
          Target (*target)(std::uint64_t, std::uint64_t)) -> std::optional<Resolved> {
    if (!selection.element) return std::nullopt;
    if (!has_item(state, Owner::element(*selection.element), collection, item)) return std::nullopt;
    return Resolved{target(*selection.element, item), key, "item"};
  };
  return std::visit(
      [&](const auto& b) -> std::optional<Resolved> {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, Walkthrough>) {
          return item_in(Collection::Walkthrough, b.item, b.property,
                         &tsr_model::walkthrough::target);
        } else if constexpr (std::is_same_v<T, CodeMark>) {
          return item_in(Collection::CodeMarks, b.item, b.property,
                         &tsr_model::walkthrough::mark_target);
        } else if constexpr (std::is_same_v<T, CodeVersion>) {
          return item_in(Collection::CodeVersions, b.item, b.property,
                         &tsr_model::walkthrough::version_target);
        } else if constexpr (std::is_same_v<T, Emphasis>) {
          if (!selection.element) return std::nullopt;
          const Target target = tsr_model::anim::emphasis_target(*selection.element, b.item);
          // Emphasis items are not looked up in a collection here; one exists if its target has a
          // "type" value.
          if (!state.props.get(target, "type")) return std::nullopt;
          return Resolved{target, b.property, "item"};
        } else if constexpr (std::is_same_v<T, Property>) {
          switch (b.scope) {
            case Scope::Deck:
              return Resolved{Target::deck(), b.property, "deck"};
            case Scope::Slide:
              // With no slide selected the target uses key 0 instead of giving none, unlike
              // `owner`.
              return Resolved{Target::slide(selection.slide.value_or(0)), b.property, "slide"};
            case Scope::Group: {
              // Uses the membership check in `owner`, then reports the scope name "element", since
              // groups are stored under element owners.
              const auto group = owner(Scope::Group, state, selection);
              if (!group) return std::nullopt;
              return Resolved{Target::from(*group), b.property, "element"};
            }
            case Scope::Element: {
              if (!selection.element) return std::nullopt;
              // The element's kind can have an option scope of its own. That scope is used only if
              // the catalog defines this property there; otherwise, or when the element is not
              // found in the deck, the general "element" scope stands.
              std::string scope = "element";
              if (const auto found = state.deck.element(*selection.element)) {
                if (const auto kind_scope = found->second->kind.scope();
                    kind_scope &&
                    tsr_model::catalog::catalog().option(*kind_scope, b.property) != nullptr)
                  scope = std::string(*kind_scope);
              }
              return Resolved{Target::element(*selection.element), b.property, std::move(scope)};
            }
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Effect>) {
          const auto fx_owner = owner(b.scope, state, selection);
          if (!fx_owner || !has_item(state, *fx_owner, Collection::Effects, b.item))
            return std::nullopt;
          return Resolved{Target::item_of(*fx_owner, Collection::Effects, b.item), b.parameter,
                          "item"};
        } else if constexpr (std::is_same_v<T, Preset>) {
          // Presets are addressed by their id alone, so neither the selection nor the item's
          // existence is checked.
          return Resolved{tsr_model::effects::preset_target(b.item), b.property, "item"};
        } else if constexpr (std::is_same_v<T, Script>) {
          // A script's "on" field is not resolved to a stored property, so it gives none whatever
          // is selected.
          if (b.property == "on") return std::nullopt;
          const auto script_owner = b.scope == Scope::Deck ? std::optional(Owner::deck())
                                                           : owner(b.scope, state, selection);
          if (!script_owner || !has_item(state, *script_owner, Collection::Scripts, b.item))
            return std::nullopt;
          return Resolved{Target::item_of(*script_owner, Collection::Scripts, b.item), b.property,
                          "item"};
        } else {
          // The remaining kinds, such as interface fields, exports, add buttons and backgrounds,
          // have no single property to resolve to here.
          return std::nullopt;
        }
      },
      v);
}

// Gives the owner, item and parameter of an effect binding. Unlike `resolve`, it does not check
// that the item is still in the owner's collection, so callers must allow for a missing one.
std::optional<EffectRef> Binding::effect(const SessionState& state,
                                         const Selection& selection) const {
  const auto* b = if_<Effect>();
  if (b == nullptr) return std::nullopt;
  const auto fx_owner = owner(b->scope, state, selection);
  if (!fx_owner) return std::nullopt;
  return EffectRef{*fx_owner, b->item, b->parameter};
}

// Combines the kind and the id text, as in "Property(el.rotate-x)".
std::string Binding::debug() const { return std::string(variant_name(v)) + "(" + text() + ")"; }

}  // namespace tsr_inspector_ui::bindings

namespace tsr_inspector_ui {

// Returns the bare key for element-scope properties and none for every other binding. Keys under
// "make-3d." are left out even though they are element properties.
std::optional<std::string> shared_property(const tsr_design::form::field::FieldId& field) {
  const auto binding = bindings::Binding::from_field(field);
  if (!binding) return std::nullopt;
  const auto* p = binding->if_<bindings::Binding::Property>();
  if (p == nullptr || p->scope != bindings::Scope::Element || p->property.starts_with("make-3d."))
    return std::nullopt;
  return p->property;
}

}  // namespace tsr_inspector_ui
