// The effects section of every stack owner (element, group, slide and the
// deck's final image): the stack with its items, menus and switches, the
// "Add Effect" picker, each effect's parameter rows, and the two texts of
// saved presets.
#include <algorithm>
#include <array>
#include <string>

#include "deck_effects/catalogue.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_app_commands::command::Command;
using tsr_app_commands::command::EffectOperation;
using tsr_app_commands::command::EffectScope;
using tsr_app_commands::command::EffectTarget;
using tsr_model::props::Owner;
using P = std::pair<std::string_view, std::string_view>;

// The wording and reorder scope that differ between stack owners. The views refer to literals from
// texts_of.
struct OwnerTexts {
  std::string_view id, title, empty;
  EffectScope reorder;
};

// Deck leaves the switch and uses the final return, which also gives the function a result for a
// value outside the enumeration.
OwnerTexts texts_of(Scope scope) {
  switch (scope) {
    case Scope::Element:
      return {"el-effects", "Effects", "No effects on this element.", EffectScope::Element};
    case Scope::Group:
      return {"gr-effects", "Group Effects", "No effects on this group.", EffectScope::Group};
    case Scope::Slide:
      return {"sl-effects", "Slide Effects", "No effects on this slide.", EffectScope::Slide};
    case Scope::Deck:
      break;
  }
  return {"dk-effects", "Final Image", "No effects on the final image.", EffectScope::Deck};
}

// Maps key prefixes to headings; several prefixes may share one title. No prefix here is the start
// of another, so the order of entries does not affect the match. A new prefix that overlaps must
// come before the shorter one, since the first match wins.
constexpr P kNtscGroups[] = {
    {"headSwitching", "Head Switching"},
    {"trackingNoise", "Tracking Noise"},
    {"compositeNoise", "Composite Noise"},
    {"ringing", "Ringing"},
    {"lumaNoise", "Luma Noise"},
    {"chromaNoise", "Chroma Noise"},
    {"snow", "Snow"},
    {"chromaPhase", "Chroma Phase and Delay"},
    {"chromaDelay", "Chroma Phase and Delay"},
    {"vhs", "VHS"},
    {"chromaVertBlend", "Chroma Output"},
    {"chromaLowpassOut", "Chroma Output"},
    {"scale", "Scaling"},
    {"horizontalScale", "Scaling"},
    {"verticalScale", "Scaling"},
};

// Matched as prefixes, so all keys that begin with "red" fall under the "Red" heading. The
// comparison is case-sensitive.
constexpr P kSelectiveGroups[] = {
    {"red", "Red"},   {"orange", "Orange"}, {"yellow", "Yellow"},   {"green", "Green"},
    {"aqua", "Aqua"}, {"blue", "Blue"},     {"purple", "Purple"}, {"magenta", "Magenta"},
};

// Falls back to a general heading instead of failing, so a newly added parameter still lands under
// a title.
std::optional<std::string_view> ntsc_heading(std::string_view key) {
  for (const auto& [prefix, title] : kNtscGroups)
    if (key.starts_with(prefix)) return title;
  // These three stand outside the groups and get no heading at all.
  if (key == "randomSeed" || key == "frameNumber" || key == "preset") return std::nullopt;
  return "Fields and Filtering";
}

// Unlike ntsc_heading there is no general fallback: a key without a colour prefix stays without a
// heading.
std::optional<std::string_view> selective_group(std::string_view key) {
  for (const auto& [prefix, title] : kSelectiveGroups)
    if (key.starts_with(prefix)) return title;
  return std::nullopt;
}

// Help text for a parameter row, found by effect kind and parameter key. With explain set,
// effect_rows also calls with_explain on the row.
struct Help {
  std::string_view effect;  // empty: any effect
  std::string_view key;
  std::string_view text;
  bool explain;
};

// The first matching entry is used. An entry for one effect must therefore stand before an entry
// with an empty effect and the same key, or it would never be reached.
constexpr Help kHelp[] = {
    {"ntsc", "frameNumber", "Use \u22121 to follow the presentation timeline.", true},
    {"ntsc", "preset",
     "The preset supplies the default values for this effect. Your authored controls override those values.", false},
    {"", "strokes", "The ordered stroke list and the frame size used to author it.", false},
    {"", "controlPoints",
     "Enter curve points as JSON. Each channel accepts an ordered list of [input, output] pairs from 0 to 1.", true},
    {"", "gradientStops", "Enter gradient stops as JSON with position and RGBA values from 0 to 1.", true},
};

// Options from which on a picker choice is marked as drawn only on the
// desktop; none for the other rows.
std::optional<std::size_t> desktop_from(std::string_view effect, std::string_view key) {
  // The result is a zero-based index into the option list: 5 marks the sixth option and those
  // after it, and 1 leaves just the first unmarked. Reordering the options of these parameters
  // means adjusting the numbers.
  if (effect == "dither" && key == "method") return 5;
  if (effect == "ascii" && key == "font") return 1;
  return std::nullopt;
}

// Chooses the control from the type held in the parameter's variant. The branches are resolved at
// compile time, and an alternative not named here gets the plain text field of the last branch.
spec::Control param_control(std::string_view effect, const tsr_deck::effects::ParamRow& param) {
  using R = tsr_deck::effects::ParamRow;
  return std::visit(
      [&](const auto& c) -> spec::Control {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, R::Slider>) {
          return slider(c.unit.value_or(""), c.min, c.max, c.step);
        } else if constexpr (std::is_same_v<T, R::Toggle>) {
          return spec::Control::Switch{};
        } else if constexpr (std::is_same_v<T, R::Color>) {
          return spec::Control::Color{};
        } else if constexpr (std::is_same_v<T, R::Choice>) {
          std::vector<spec::Choice> choices;
          // Up to three options fit side by side as segments; from four on they go into a picker.
          // The desktop subtitle is added only on the picker path.
          if (c.options.size() <= 3) {
            for (const auto& [value, label] : c.options) choices.push_back(spec::Choice::new_(value, label));
            return spec::Control::Segmented{std::move(choices)};
          }
          const auto from = desktop_from(effect, param.key);
          for (std::size_t i = 0; i < c.options.size(); ++i) {
            auto choice = spec::Choice::new_(c.options[i].first, c.options[i].second);
            // Checks that an index exists before comparing. With 5, options 0 to 4 stay plain and
            // 5 onward get the subtitle.
            if (from && i >= *from) choice = std::move(choice).with_subtitle("desktop only");
            choices.push_back(std::move(choice));
          }
          return picker({group("", std::move(choices))}, "");
        } else if constexpr (std::is_same_v<T, R::Data>) {
          return spec::Control::Text{true};
        } else {
          return spec::Control::Text{false};
        }
      },
      param.control);
}

// An effect counts as known if it is built in, listed in the catalogue, or supplied by the theme
// in use. Only the last test depends on the document.
bool known(const InspectorHost& host, const tsr_model::effects::Entry& entry) {
  return entry.builtin() || deck_effects::find(entry.kind) != nullptr ||
         tsr_deck::effects::theme_effect(host->props, entry.kind) != nullptr;
}

// The row edits no property; its id merely has to tell it apart from other rows, which is why
// callers append an item id or a prefix.
spec::RowSpec button_row(std::string id, spec::Action action, std::string label) {
  return row("", spec::FieldId::from(std::move(id)), spec::Control::Buttons{{{std::move(action), std::move(label)}}})
      .with_wide()
      .fixed();
}

// Tells which rows stay once a liquify item has strokes: the paint button, recognised by its id
// prefix, and the four brush parameters of this very item.
bool brush_row(const spec::RowSpec& r, Scope scope, std::uint64_t item) {
  if (r.key.as_str().starts_with("ui.liquify-paint.")) return true;
  for (const std::string_view key : {"strokes", "brushMode", "brushRadius", "brushStrength"})
    if (r.key == bindings::effect(scope, item, key)) return true;
  return false;
}

// Assembles one stack entry in steps that build on each other: the parameter rows come first, then
// the liquify and keyer adjustments edit that list, and the menu is added last.
spec::StackItem stack_item(const InspectorHost& host, const Owner& owner, Scope scope,
                           const tsr_model::effects::Entry& entry) {
  const EffectTarget target = EffectTarget::bound(host->id, owner);
  // Captures by reference and is used only inside this function, so target and entry outlive it.
  // The resulting commands carry the entry id, not its position in the stack.
  const auto op = [&](EffectOperation operation) { return Command::Effect(target, operation, entry.id); };
  auto item = spec::StackItem::new_(std::to_string(entry.id), tsr_deck::effects::name_in(host->props, entry.kind));
  const bool element = scope == Scope::Element || scope == Scope::Group;
  // Slide and deck items get no direct remove action; they are removed through the menu entry
  // below.
  if (element) item.remove = spec::Action::from(op(EffectOperation::Remove));
  // The two tags exclude each other, and "Desktop only" takes precedence. An effect without a tag
  // is known and not limited to the desktop.
  if (const auto* info = deck_effects::find(entry.kind); info && info->desktop_only)
    item.tag = "Desktop only";
  else if (!known(host, entry))
    item.tag = "Unknown";
  // Catalogue parameters become rows here; for a kind outside the catalogue the list may be empty,
  // which the insertions below have to allow for.
  item.rows = effect_rows(owner, entry);
  if (element && entry.kind == "liquify") {
    // Inserted before the filter below runs, which keeps it because brush_row accepts its id
    // prefix. Changing the prefix in one place only would make the button vanish once strokes
    // exist.
    item.rows.insert(item.rows.begin(),
                     button_row("ui.liquify-paint." + std::to_string(entry.id),
                                spec::Action::message(InspectorAction{
                                    InspectorAction::PaintLiquify{host->id, owner.id, entry.id}}),
                                "Paint on Stage"));
    // Once strokes are stored, the rows that do not concern the brush are dropped; until then all
    // parameters stay visible.
    if (host->props.get(tsr_model::effects::item_target(owner, entry.id), "strokes"))
      std::erase_if(item.rows, [&](const spec::RowSpec& r) { return !brush_row(r, scope, entry.id); });
  }
  // The pick button needs an element found in the deck whose kind the host can paint effects on;
  // otherwise the item keeps its ordinary rows.
  if (element && entry.kind == "delta_keyer") {
    const auto found = host->deck.element(owner.id);
    if (found && host.supports_effect_painting(found->second->kind)) {
      auto pick = button_row("ui.pick-key-color." + std::to_string(entry.id),
                             spec::Action::from(Command::PickKeyColor(host->id, owner.id, entry.id)),
                             "Pick Screen Color");
      // Places the button after the first row. The min guards an empty list: with no rows the
      // offset is 0, with five rows it is 1.
      item.rows.insert(item.rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(1, item.rows.size())),
                       std::move(pick));
    }
  }
  using tsr_design::popover::MenuItem;
  // These entries are offered for all scopes. The replacement entry appears for "signal" alone,
  // and the destructive Remove stays last, behind the separator.
  item.menu.push_back(MenuItem::new_(op(EffectOperation::Duplicate), "Duplicate", ""));
  item.menu.push_back(MenuItem::new_(op(EffectOperation::Reset), "Reset", ""));
  item.menu.push_back(MenuItem::new_(op(EffectOperation::SavePreset), "Save as Preset", ""));
  if (entry.kind == "signal")
    item.menu.push_back(MenuItem::new_(op(EffectOperation::ReplaceNtsc), "Replace with NTSC \u00b7 Warm VHS", ""));
  item.menu.push_back(MenuItem::separator());
  auto remove = MenuItem::new_(op(EffectOperation::Remove), "Remove", "");
  remove.destructive = true;
  item.menu.push_back(std::move(remove));
  item.remove_label = "Remove Effect";
  // The item's switch edits the effect's own "on" value, so turning an effect off leaves its other
  // parameters in place.
  item.switch_ = bindings::effect(scope, entry.id, "on");
  // Joins scope prefix and entry id: prefix p and id 7 give "summary:p.effects/7". The id part
  // keeps two effects of the same kind apart.
  item.summary = spec::FieldId::from("summary:" + std::string(bindings::prefix(scope)) + ".effects/" +
                                     std::to_string(entry.id));
  return item;
}

// Resolves the first "type" value to a display name. Values without a type give an empty string,
// which preset_tag passes on as an empty tag.
std::string type_name(const InspectorHost& host, const tsr_model::effects::Values& values) {
  for (const auto& [key, value] : values)
    if (key == "type") return tsr_deck::effects::name_in(host->props, value.display());
  return {};
}

}  // namespace

// Public form of ntsc_heading that returns an owned string.
std::optional<std::string> ntsc_group(std::string_view key) {
  if (const auto heading = ntsc_heading(key)) return std::string(*heading);
  return std::nullopt;
}

// Shadow and blur are recognised by their reserved ids and edit plain properties of the owner.
// Other entries take their rows from the effect catalogue and bind them to the item through its
// id, so equal effects in one stack do not share values.
std::vector<spec::RowSpec> effect_rows(const tsr_model::props::Owner& owner, const tsr_model::effects::Entry& entry) {
  const Scope scope = bindings::for_owner(owner);
  const auto prop = [&](std::string_view key) { return bindings::property(scope, key); };
  if (entry.id == tsr_model::effects::kShadow) {
    // One row edits two properties. The row itself is bound to shadow.x, while the control names
    // both fields, each running from -200 to 200 in whole steps.
    spec::Control::NumberPair offset{{"X", prop("shadow.x")}, {"Y", prop("shadow.y")}, "", -200, 200, 1, 0};
    return {
        row("Color", prop("shadow.color"), spec::Control::Color{}).fixed(),
        row("Offset", prop("shadow.x"), std::move(offset)),
        row("Blur", prop("shadow.blur"), slider("pt", 0, 100, 1)),
        row("Spread", prop("shadow.spread"), spec::Control::Number{"pt", -500, 500, 1, 0}),
        row("Opacity", prop("shadow.opacity"), slider("%", 0, 100, 1)),
    };
  }
  if (entry.id == tsr_model::effects::kBlur) return {row("Radius", prop("blur"), slider("pt", 0, 100, 1)).fixed()};
  const auto* info = deck_effects::find(entry.kind);
  // A kind missing from the catalogue has no parameter rows. This includes theme effects, which
  // stack_item still treats as known.
  if (info == nullptr) return {};
  std::vector<spec::RowSpec> out;
  for (const auto& param : tsr_deck::effects::rows(*info)) {
    auto r = row(param.label, bindings::effect(scope, entry.id, param.key), param_control(entry.kind, param));
    // Only these two effects are divided into groups; rows of other effects stay without a
    // heading.
    std::optional<std::string_view> heading;
    if (entry.kind == "ntsc") {
      heading = ntsc_heading(param.key);
    } else if (entry.kind == "selective_color") {
      heading = selective_group(param.key);
    }
    // Plain headings: the rows under one stay visible with the item.
    if (heading) r.group = spec::RowGroup{*heading, 2};
    // Matches the key exactly and stops at the first hit, so a row receives at most one help text.
    for (const auto& help : kHelp) {
      if ((help.effect.empty() || help.effect == entry.kind) && help.key == param.key) {
        r = std::move(r).with_help(std::string(help.text));
        if (help.explain) r = std::move(r).with_explain();
        break;
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Fills the picker in a fixed order: saved presets, pinned effects, theme shaders, then the
// remaining effects by category. Choice values carry their origin, so presets and theme shaders
// use ids of their own form.
std::vector<spec::ChoiceGroup> add_effect_groups(const InspectorHost& host, const tsr_model::props::Owner& owner) {
  // Only the element case asks for the element offers; a group passes false here like slide and
  // deck.
  const auto offers = tsr_deck::effects::picker(owner.kind == Owner::Element);
  const auto offer_choice = [](const tsr_deck::effects::PickerEntry& e) {
    auto choice = spec::Choice::new_(std::string(e.id), std::string(e.name));
    if (e.desktop_only) choice = std::move(choice).with_subtitle("desktop only");
    return choice;
  };
  std::vector<spec::ChoiceGroup> groups;
  if (const auto presets = tsr_model::effects::presets(host->props); !presets.empty()) {
    spec::ChoiceGroup g{"Presets", {}};
    for (const auto& preset : presets)
      g.choices.push_back(spec::Choice::new_(tsr_model::effects::preset_choice(preset.id), preset.name)
                              .with_subtitle(preset_tag(host, preset)));
    groups.push_back(std::move(g));
  }
  spec::ChoiceGroup featured{"Effects", {}};
  for (const auto& e : offers)
    if (e.pinned) featured.choices.push_back(offer_choice(e));
  // Added even when nothing is pinned, whereas the other groups are left out when empty.
  groups.push_back(std::move(featured));
  if (const auto* theme = tsr_model::themes::chosen(host->props)) {
    spec::ChoiceGroup g{"Theme", {}};
    // A shader without a title, or a null shader, is listed under its name. The value always uses
    // the name, so retitling a shader does not change what is chosen.
    for (const auto& [name, shader] : theme->shaders())
      g.choices.push_back(spec::Choice::new_("theme:" + name, shader && shader->title ? *shader->title : name));
    if (!g.choices.empty()) groups.push_back(std::move(g));
  }
  // Walks the enumeration by number. This relies on the categories being numbered without gaps
  // from 0 and on Reveal being the last; one added after it would not be listed.
  for (std::uint8_t c = 0; c <= static_cast<std::uint8_t>(deck_effects::Category::Reveal); ++c) {
    const auto category = static_cast<deck_effects::Category>(c);
    spec::ChoiceGroup g{std::string(deck_effects::label(category)), {}};
    // Pinned effects are skipped because they already stand in the "Effects" group.
    for (const auto& e : offers)
      if (!e.pinned && e.category == category) g.choices.push_back(offer_choice(e));
    if (!g.choices.empty()) groups.push_back(std::move(g));
  }
  return groups;
}

// Builds the whole section from the owner's current stack: the items first, then the section with
// its add picker, then the stack row, and finally the preset button. Items keep the order in which
// the model returns the entries.
spec::SectionSpec effects_section(const InspectorHost& host, const tsr_model::props::Owner& owner) {
  const Scope scope = bindings::for_owner(owner);
  const std::string prefix(bindings::prefix(scope));
  const OwnerTexts texts = texts_of(scope);
  const auto entries = tsr_model::effects::stack(host->props, owner);

  spec::StackSpec stack;
  stack.reorder = tsr_app_commands::reorder::ReorderTarget::effects(texts.reorder).id();
  stack.empty = std::string(texts.empty);
  stack.grip_tip = "Drag to reorder. Effects apply from top to bottom.";
  stack.fold_prefix = effect_fold_scope(host, owner);
  for (const auto& entry : entries) stack.items.push_back(stack_item(host, owner, scope, entry));

  auto section = spec::SectionSpec::new_(std::string(texts.id), std::string(texts.title))
                     .with_add(spec::AddPicker{"Add Effect", add_effect_groups(host, owner), bindings::add_effect(scope)});
  section = std::move(section).row(
      row("", spec::FieldId::from(prefix + ".effects"), spec::Control::Stack{std::move(stack)}).with_wide().fixed());
  // A single effect can be saved from its own menu, so the button for the whole stack needs at
  // least two entries.
  if (entries.size() >= 2)
    section = std::move(section).row(button_row(
        "ui." + prefix + "-fx-stack",
        spec::Action::from(Command::SaveEffectStack(EffectTarget::bound(host->id, owner))), "Save Stack as Preset"));
  return section;
}

// Joins the names of the preset's effects in stored order; two typed entries named A and B give "A
// + B". Entries without a "type" are skipped before the separator is added, so they leave no stray
// plus sign.
std::string preset_effects(const InspectorHost& host, const tsr_model::effects::Preset& preset) {
  std::string out;
  for (const auto& values : preset.entries) {
    const bool typed = std::ranges::any_of(values, [](const auto& pair) { return pair.first == "type"; });
    if (!typed) continue;
    if (!out.empty()) out += " + ";
    out += type_name(host, values);
  }
  return out;
}

// Gives a count for anything but a single entry: three entries read "3 effects" and none reads "0
// effects". The count includes entries without a type, which preset_effects leaves out.
std::string preset_tag(const InspectorHost& host, const tsr_model::effects::Preset& preset) {
  if (preset.entries.size() != 1) return std::to_string(preset.entries.size()) + " effects";
  std::string name = type_name(host, preset.entries.front());
  // Display names are ASCII; lower-case them byte by byte.
  std::ranges::transform(name, name.begin(), [](unsigned char ch) {
    // Shifts only A to Z, for example 'A' (65) to 'a' (97). Spaces, digits and other bytes pass
    // unchanged, whatever the locale.
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : static_cast<char>(ch);
  });
  return name;
}

}  // namespace tsr_inspector_ui::definitions
