// The animation rows of the inspector: build in and out, emphasis, the build
// order, theme motion and the transition choices, with the shared trigger,
// direction, reveal and easing controls.
#include <algorithm>
#include <charconv>
#include <string>

#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_deck/transition.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/defaults.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/anim/easing.hpp"
#include "tsr_model/anim/pose.hpp"
#include "tsr_model/anim/read.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_inspector_ui::definitions {

namespace {

using tsr_app_commands::command::Command;
using tsr_model::anim::Phase;
using tsr_model::deck::ElementKind;
using tsr_model::props::Target;
using P = std::pair<std::string_view, std::string_view>;

constexpr P kOrigins[] = {{"center", "Center"}, {"top", "Top"}, {"bottom", "Bottom"}, {"left", "Left"}, {"right", "Right"}};

spec::Control origin_picker() { return picker({group("", spec::Choice::from_pairs(kOrigins))}, "Center"); }

// Asks the property store about this one target and applies no default, so the callers can tell
// "nothing written" from a written value and choose their own fallback.
std::optional<std::string> stored_text(const InspectorHost& host, const Target& target, std::string_view key) {
  if (const auto v = host->props.get(target, key)) return v->display();
  return std::nullopt;
}

// The scope that reading a build needs: the current slide plus the element's kind and level. A
// group has none, and neither has an inspector without a current slide; the callers pass the empty
// result on to the readers as it is.
std::optional<tsr_model::anim::Scope> build_scope(const InspectorHost& host, const ElementKind& kind,
                                                  bindings::Scope scope) {
  const auto* slide = host->current_slide();
  if (!slide || scope == Scope::Group) return std::nullopt;
  return tsr_model::anim::Scope::of(host->props, slide->key, kind, kind.level);
}

std::optional<std::uint64_t> slide_id(const InspectorHost& host) {
  const auto* slide = host->current_slide();
  return slide ? std::optional(slide->key) : std::nullopt;
}

// Decides whether anim_section ends with the Distance row. An effect missing from this list still
// plays its part in the form, but without that row.
constexpr bool is_distance_effect(std::string_view e) {
  return e == "move" || e == "rise" || e == "drop" || e == "wipe" || e == "word-rise" || e == "text-fly-in";
}

// These effects get the subtitle "shader" in the picker that effect_groups builds; nothing else
// depends on the list.
constexpr bool is_shader_effect(std::string_view e) {
  return e == "smoke-blur" || e == "chroma-split" || e == "pixel-scatter" || e == "zoom-blur" ||
         e == "transporter" || e == "liquid-metal" || e == "dust-assemble";
}

// ------------------------------------------------------------ emphasis

spec::FieldId emphasis_field(const std::optional<std::uint64_t>& item, std::string_view setting) {
  // An entry with an id is addressed through a binding that carries the id, so several effects on
  // one element keep separate settings. An entry without an id, the one the stack calls "legacy",
  // uses the plain element property: "duration" then becomes "emphasis.duration".
  if (item) return bindings::Binding{bindings::Binding::Emphasis{*item, std::string(setting)}}.field();
  return bindings::property(Scope::Element, "emphasis." + std::string(setting));
}

// Turns "default" into a concrete effect: first the element default for "emphasis", then the
// built-in default of the phase. Any other name is returned as it came. The rows and the letter
// tests compare concrete names, so they need this result and not the stored word.
std::string effective_emphasis(const InspectorHost& host, const std::string& effect) {
  if (effect != "default") return effect;
  if (auto d = tsr_model::resolve::element_default(host->props, "emphasis")) return *d;
  return std::string(tsr_model::anim::default_effect(Phase::Emphasis));
}

// Expects an effect already resolved by effective_emphasis. Given "default", the comparisons with
// "jump-letters" and "rotate-letters" would not match and the entry would lose its specific
// controls.
std::vector<spec::RowSpec> emphasis_rows(const std::optional<std::uint64_t>& item, const std::string& effect) {
  const bool letters = tsr_model::anim::letter_effect(effect);
  const auto f = [&](std::string_view setting) { return emphasis_field(item, setting); };
  std::vector<spec::RowSpec> rows;
  static constexpr P kCurves[] = {{"sine", "Sine"}, {"smooth", "Smooth"}, {"arc", "Arc"}};
  static constexpr P kAxes[] = {{"x", "X"}, {"y", "Y"}, {"z", "Z"}};
  // The two letter effects with controls of their own are matched by name; the others are asked
  // for their catalog parameter, of which only "origin" leads to a row here.
  if (effect == "jump-letters") {
    rows.push_back(row("Height", f("jump-height"), slider("pt", 0, 120, 1)));
    rows.push_back(row("Curve", f("jump-curve"), seg(kCurves)));
  } else if (effect == "rotate-letters") {
    rows.push_back(row("Axis", f("letter-axis"), seg(kAxes)));
    rows.push_back(row("Turns", f("letter-turns"), num("×", -3, 3, 1)).with_help("Negative turns rotate in reverse."));
  } else if (tsr_model::catalog::effect_parameter(effect) == "origin") {
    rows.push_back(row("Origin", f("origin"), origin_picker()));
  }
  // Both labels edit the same "duration" setting. For a letter effect it is called a cycle time,
  // because the letters start at different moments within the offset set further down.
  rows.push_back(row(letters ? "Cycle Time" : "Duration", f("duration"), seconds(0.05, 5, 0.05)));
  rows.push_back(row("Delay", f("delay"), seconds(0, 5, 0.05)));
  rows.push_back(row("Repeat", f("repeat"), num("×", 0, 20, 1))
                     .with_help("Set to 0 to repeat for as long as the slide is shown.")
                     .with_explain());
  // Letter effects get the pause between repeats and the spread of the starts; the others get an
  // intensity instead. The two sets do not mix.
  if (letters) {
    rows.push_back(row("Repeat Delay", f("repeat-delay"), seconds(0, 5, 0.05)));
    rows.push_back(row("Letter Offset", f("letter-offset"), seconds(0, 2.5, 0.01))
                       .with_help("Time between the first and last letters starting."));
  } else {
    rows.push_back(row("Intensity", f("intensity"), slider("%", 0, 200, 5)));
  }
  return rows;
}

// Builds a stack with one item per emphasis entry, then puts the shared start and reveal rows
// above it. The entries come from the model in the order in which the effects apply, so the loop
// must keep that order.
spec::SectionSpec emphasis_section(const InspectorHost& host, std::uint64_t element, const ElementKind& kind) {
  const auto& props = host->props;
  // Letter effects need both a text element and Make 3D. The flag decides whether their group is
  // offered and whether existing entries get the warning tag.
  const bool text_3d = kind.is_text() && tsr_model::effects::make_3d_enabled(props, element);
  const auto entries = tsr_model::anim::emphasis_entries(props, element);

  spec::ChoiceGroup plain{"Emphasis", {}};
  spec::ChoiceGroup letters{"3D Text", {}};
  for (const auto& e : tsr_model::catalog::EMPHASIS_EFFECTS) {
    auto choice = spec::Choice::new_(std::string(e.id), std::string(e.title));
    // A conflicting effect stays visible but disabled, and its subtitle names what is in use, so
    // the user can see why it cannot be picked.
    if (const auto conflict = tsr_model::anim::emphasis_conflict(props, element, e.id))
      choice = std::move(choice).with_subtitle(std::string(*conflict) + " in use").with_disabled(true);
    (tsr_model::anim::letter_effect(e.id) ? letters : plain).choices.push_back(std::move(choice));
  }
  std::vector<spec::ChoiceGroup> groups{std::move(plain)};
  if (text_3d) groups.push_back(std::move(letters));

  spec::StackSpec stack;
  stack.reorder = tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Emphasis).id();
  stack.empty = "Plays while the element is on the slide.";
  stack.grip_tip = "Drag to reorder. Effects apply from top to bottom.";
  for (const auto& entry : entries) {
    const std::string effect = effective_emphasis(host, entry.effect);
    // The item id is the entry's number as text, or "legacy" for the entry without one. The stack
    // tells its items apart by this id, and the remove command gets the same optional number.
    auto item = spec::StackItem::new_(entry.item ? std::to_string(*entry.item) : std::string("legacy"),
                                      tsr_model::catalog::effect_title(effect));
    // An entry can outlive the Make 3D setting it relies on. It stays in the stack with this tag,
    // so it can still be edited or removed, although its group is no longer in the picker.
    if (tsr_model::anim::letter_effect(effect) && !text_3d) item.tag = "Requires Make 3D";
    const Command remove = Command::RemoveEmphasis(host->id, element, entry.item);
    item.menu.push_back(tsr_design::popover::MenuItem::new_(remove, "Remove", ""));
    // The same command serves the item's menu and its remove button, so both ways of removing
    // behave alike.
    item.remove = spec::Action::from(remove);
    item.remove_label = "Remove Emphasis";
    item.rows = emphasis_rows(entry.item, effect);
    stack.items.push_back(std::move(item));
  }

  auto section = spec::SectionSpec::new_("anim-emphasis", "Emphasis").closed();
  if (!entries.empty()) {
    // Start belongs to the element as a whole and not to an entry: the property is
    // "emphasis.trigger" with no item number, so it stands above the stack and is shown once.
    section = std::move(section).row(row("Start", bindings::property(Scope::Element, "emphasis.trigger"), trigger_control()));
    if (kind.is_text()) {
      // Text can be revealed in parts as soon as one entry is neither "fire" nor a letter effect.
      // With fire and jump-letters together the rows stay away; adding any other effect brings
      // them in.
      const bool revealed = std::ranges::any_of(entries, [&](const auto& entry) {
        const std::string effect = effective_emphasis(host, entry.effect);
        return effect != "fire" && !tsr_model::anim::letter_effect(effect);
      });
      if (revealed) {
        section = std::move(section).row(row("Reveal Text", bindings::property(Scope::Element, "emphasis.stagger"), reveal_text()));
        // Reads the element's own value, so Stagger By appears once a split other than "none" has
        // been written on the element itself.
        const auto stagger = props.get(Target::element(element), "emphasis.stagger");
        const auto text = stagger ? stagger->as_str() : std::nullopt;
        if (text && !text->empty() && *text != "none")
          section = std::move(section).row(
              row("Stagger By", bindings::property(Scope::Element, "emphasis.stagger-delay"), seconds(0, 0.5, 0.01)));
      }
    }
    const auto* slide = host->current_slide();
    // The preview button needs a current slide, a current element and at least one animation that
    // the model can read from the entries; otherwise the section has no such button.
    if (slide && host->current_element() &&
        !tsr_model::anim::emphasis_animations(props, element, build_scope(host, kind, Scope::Element), slide->key)
             .empty())
      section = std::move(section).action(Command::Preview(element, Phase::Emphasis), "icon:play Preview Emphasis");
  }
  // The add picker is bound to its own AddEmphasis field rather than to a property: a choice made
  // there adds an entry instead of overwriting a setting.
  section = std::move(section).with_add(
      spec::AddPicker{"Add Emphasis", std::move(groups), bindings::Binding{bindings::Binding::AddEmphasis{}}.field()});
  return std::move(section).row(
      row("", spec::FieldId::from("el.emphasis-stack"), spec::Control::Stack{std::move(stack)}).with_wide().fixed());
}

// ------------------------------------------------------------ build order

// A single-precision duration through its shortest decimal form, so that
// 0.45 rounds to 0.5 as written rather than as stored.
double widened(float value) {
  // For 0.45F the shortest text is "0.45", which reads back as the double 0.45. A direct
  // conversion gives about 0.44999999, and one decimal would then show 0.4. The 32 characters are
  // ample for the shortest form of a float.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // Starts as the direct conversion, so the duration is still usable should the formatting fail.
  double out = value;
  if (ec == std::errc()) std::from_chars(buf, end, out);
  return out;
}

// There is no default case, which lets a compiler warn about a new trigger that is not handled.
// AfterTransition leaves the switch to reach the final return, so the function returns text on
// every path.
std::string_view trigger_label(tsr_model::anim::Trigger trigger) {
  switch (trigger) {
    case tsr_model::anim::Trigger::OnClick:
      return "On click";
    case tsr_model::anim::Trigger::WithPrevious:
      return "With previous";
    case tsr_model::anim::Trigger::AfterPrevious:
      return "After previous";
    case tsr_model::anim::Trigger::AfterTransition:
      break;
  }
  return "After transition";
}

// Cues have a trigger type of their own, without an "after transition", hence a second function.
// Click shares the return after the switch.
std::string_view cue_trigger_label(tsr_model::walkthrough::Trigger trigger) {
  switch (trigger) {
    case tsr_model::walkthrough::Trigger::Click:
      break;
    case tsr_model::walkthrough::Trigger::WithPrevious:
      return "With previous";
    case tsr_model::walkthrough::Trigger::AfterPrevious:
      return "After previous";
  }
  return "On click";
}

}  // namespace

// ------------------------------------------------------------ shared controls

spec::Control trigger_control() {
  // The short labels fit the segments and the subtitles give the full wording. Builds and emphasis
  // share this control, so a change to the values affects both.
  return spec::Control::Segmented{{
      spec::Choice::new_("on-click", "Click").with_subtitle("On click"),
      spec::Choice::new_("with-previous", "With")
          .with_subtitle("With the previous build, or on slide arrival for the first build-in"),
      spec::Choice::new_("after-previous", "After").with_subtitle("After previous"),
  }};
}

// "custom" stands for a free vector. The sections that show this control test for that word, or
// for text that already parses as a vector, to decide whether a Vector row follows.
spec::Control direction_control() {
  static constexpr P kStraight[] = {{"left", "Left"}, {"top", "Top"}, {"right", "Right"}, {"bottom", "Bottom"}};
  static constexpr P kDiagonal[] = {
      {"top-left", "Top Left"}, {"top-right", "Top Right"}, {"bottom-left", "Bottom Left"}, {"bottom-right", "Bottom Right"}};
  return picker({group("Straight", spec::Choice::from_pairs(kStraight)),
                 group("Diagonal", spec::Choice::from_pairs(kDiagonal)),
                 group("", {spec::Choice::new_("custom", "Custom Vector")})},
                "Default");
}

// "none" means no split. The sections compare the setting with that exact word to hide Stagger By,
// so the value cannot be renamed here alone.
spec::Control reveal_text() {
  return spec::Control::Segmented{{
      spec::Choice::new_("none", "All").with_subtitle("All at once"),
      spec::Choice::new_("line", "Line").with_subtitle("By line"),
      spec::Choice::new_("item", "Item").with_subtitle("By item"),
      spec::Choice::new_("word", "Word").with_subtitle("By word"),
      spec::Choice::new_("character", "Letter").with_subtitle("By letter"),
  }};
}

// The values are easing expressions with their arguments, such as "spring(170,26)". easing_samples
// passes the text of the same setting to the easing parser, so a new entry must be something that
// parser understands, or its curve is drawn as ease-out.
std::vector<spec::ChoiceGroup> easing_choices() {
  static constexpr P kEasings[] = {
      {"ease-out", "Ease Out"},
      {"ease-in", "Ease In"},
      {"ease-in-out", "Ease In and Out"},
      {"linear", "Linear"},
      {"back", "Back (overshoot)"},
      {"elastic", "Elastic"},
      {"bounce", "Bounce"},
      {"spring(170,26)", "Spring: gentle"},
      {"spring(300,14)", "Spring: wobbly"},
      {"spring(500,40)", "Spring: stiff"},
      {"cubic-bezier(0.2,0.8,0.2,1)", "Bézier: snappy"},
      {"cubic-bezier(0.7,0,0.3,1)", "Bézier: dramatic"},
      {"steps(6)", "Steps (6)"},
  };
  return {group("", spec::Choice::from_pairs(kEasings))};
}

// Finds the easing that is in effect and samples it for the curve row. The search goes from the
// target's own text to the resolved default and then to the field default, and stops at the first
// hit.
std::vector<float> easing_samples(const InspectorHost& host, const Target& target, std::string_view key) {
  const auto& props = host->props;
  std::optional<std::string> text = stored_text(host, target, key);
  if (!text) {
    // A slide resolves through the slide chain, which takes the target into account; any other
    // target uses the element default for the key.
    if (target.kind == Target::Slide) {
      if (const auto v = tsr_model::resolve::effective(props, target, key, "slide").value) text = v->display();
    } else {
      text = tsr_model::resolve::element_default(props, key);
    }
  }
  if (!text)
    if (const auto d = field_default(key)) text = d->display();
  // Text that does not parse is drawn as ease-out, so the curve row has a shape to show for any
  // stored text.
  const auto easing = tsr_model::anim::Easing::parse(text.value_or(""))
                          .value_or(tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::EaseOut));
  std::vector<float> samples;
  samples.reserve(33);
  // 33 points with both ends included: i = 0 gives 0, i = 16 gives 0.5 and i = 32 gives exactly 1,
  // since the step is 1/32 and has an exact binary form. The reserve above matches this count.
  for (int i = 0; i <= 32; ++i)
    samples.push_back(tsr_model::anim::Easing::eval(easing, static_cast<float>(i) * 0.03125F));
  return samples;
}

// ------------------------------------------------------------ effect choices

std::vector<spec::ChoiceGroup> effect_groups(const ElementKind& kind, Phase phase) {
  // Collects the effects that suit the kind and the phase. Chart and text groups appear for a
  // build-in only; when leaving, such elements have just the element effects.
  const auto items = tsr_model::catalog::catalog().items("animationTypes");
  const bool in = phase == Phase::In;
  const auto of_group = [&](std::string_view name) {
    std::vector<spec::Choice> choices;
    // Catalog items without a group are skipped here, so they reach none of the lists.
    for (const auto& item : items)
      if (item.group && *item.group == name) choices.push_back(spec::Choice::new_(item.id, item.title));
    return choices;
  };
  std::vector<spec::ChoiceGroup> out;
  if (in && kind.tag == ElementKind::Chart) out.push_back(group("Chart animations", of_group("chart")));

  std::vector<spec::Choice> element;
  // The loop works on a temporary list that lives until the loop ends, so the choices may be
  // changed and moved out of it.
  for (auto& choice : of_group("element")) {
    // "appear" is an instant entrance and is not offered for a build-out.
    if (choice.value == "appear" && !in) continue;
    // A table keeps five choices: default, off, appear, fade and scale. On a build-out the line
    // above has already dropped appear, which leaves four.
    if (kind.tag == ElementKind::Table && choice.value != "default" && choice.value != "off" &&
        choice.value != "appear" && choice.value != "fade" && choice.value != "scale")
      continue;
    if (is_shader_effect(choice.value)) choice = std::move(choice).with_subtitle("shader");
    element.push_back(std::move(choice));
  }
  // Keeps the group from being empty when the catalog yields nothing that fits; a fade is then
  // still on offer.
  if (element.empty()) element.push_back(spec::Choice::new_("fade", "Fade"));
  out.push_back(group("Element animations", std::move(element)));

  if (in && kind.is_text()) out.push_back(group("Text animations", of_group("text")));

  std::vector<spec::Choice> fresh;
  // Effects of the "element" group are offered to all kinds in both phases. The rest are added for
  // a text element's build-in only.
  for (const auto& e : tsr_model::catalog::BUILD_EFFECTS)
    if (e.group == "element" || (in && kind.is_text()))
      fresh.push_back(spec::Choice::new_(std::string(e.id), std::string(e.title)).with_subtitle("new"));
  out.push_back(group("New in 2.0", std::move(fresh)));
  return out;
}

// ------------------------------------------------------------ phase sections

spec::SectionSpec anim_section(const InspectorHost& host, Scope scope, std::uint64_t owner, const ElementKind& kind,
                               Phase phase) {
  // Emphasis is a stack of entries instead of a single effect with settings, so it is handed over
  // before any of the build code runs. The code below therefore sees In or Out only.
  if (phase == Phase::Emphasis) return emphasis_section(host, owner, kind);
  const auto& props = host->props;
  const Target target = Target::element(owner);
  const std::string key(tsr_model::anim::key(phase));
  const std::string title(tsr_model::anim::title(phase));
  // Joins phase and setting into a property of the given scope, so the same rows serve the
  // build-in and the build-out, for an element as well as for a group.
  const auto f = [&](std::string_view setting) {
    return bindings::property(scope, tsr_model::anim::field(phase, setting));
  };
  // The element's own value, without defaults: an effect that comes only from a default must still
  // show as "no build here" below.
  const auto stored = stored_text(host, target, key);
  const spec::FieldId effect_field = bindings::property(scope, key);
  auto section = spec::SectionSpec::new_("anim-" + key, title);
  if (phase == Phase::Out) section = std::move(section).closed();
  auto effect_row = row("Effect", effect_field, picker(effect_groups(kind, phase), "None"));

  // Without a build the section is a single Effect row with a hint and an add button; no timing
  // rows are made, because there is nothing for them to act on.
  if (!stored || *stored == "off") {
    const bool grouped = scope == Scope::Group;
    const char* caption = phase == Phase::In
                              ? (grouped ? "How the group appears, as one. Pick an effect to add a build."
                                         : "How the element appears. Pick an effect to add a build.")
                              : (grouped ? "How the group leaves, as one. Pick an effect to add a build."
                                         : "How the element leaves. Pick an effect to add a build.");
    // The theme's ready-made build is offered for a single element's build-in. Groups and
    // build-outs skip the lookup.
    const bool offered = phase == Phase::In && scope == Scope::Element && !offered_build(host, kind).empty();
    // With an offer the button sends AddOfferedBuild for this element; without one it opens the
    // picker of the Effect row, so that the user chooses.
    auto action = offered ? spec::Action::message(InspectorAction{InspectorAction::AddOfferedBuild{owner}})
                          : spec::Action::message(spec::OpenPickerFor{effect_field});
    return std::move(section).row(
        std::move(effect_row).with_caption(caption).with_empty_action(std::move(action), "Add " + title, true));
  }

  std::string effect = *stored;
  // The tests below compare concrete effect names, so "default" is resolved first: the element
  // default for the phase's key, and failing that the built-in default of the phase.
  if (effect == "default")
    effect = tsr_model::resolve::element_default(props, key).value_or(std::string(tsr_model::anim::default_effect(phase)));
  // A letter effect as a build gets the Effect row alone, so the choice can be changed; the
  // controls for letters are in emphasis_rows.
  if (tsr_model::anim::letter_effect(effect))
    return std::move(section).row(std::move(effect_row)).group_from(effect_field, "Motion", 2);

  section = std::move(section).action(Command::Preview(owner, phase), "icon:play Preview " + title);
  // Appear has no course over time, so duration, easing and intensity would do nothing. Start and
  // Delay are the two settings left, and the section returns early with them.
  if (phase == Phase::In && effect == "appear")
    return std::move(section)
        .row(std::move(effect_row))
        .row(row("Start", f("trigger"), trigger_control()))
        .row(row("Delay", f("delay"), seconds(0, 5, 0.05))
                 .with_help("Wait this long after the trigger, then show the element instantly."));

  // Reading the whole animation is put off until a row needs it: when a direction has neither a
  // stored nor a default value, and for the text reveal.
  const auto read = [&] {
    return tsr_model::anim::Anim::read_on(props, owner, phase, build_scope(host, kind, scope), slide_id(host));
  };
  const std::string_view parameter = tsr_model::catalog::effect_parameter(effect);
  section = std::move(section).row(std::move(effect_row));
  if (parameter == "origin") section = std::move(section).row(row("Origin", f("origin"), origin_picker()));
  if (parameter == "direction") {
    section = std::move(section).row(row("Direction", f("direction"), direction_control()));
    const std::string dkey = tsr_model::anim::field(phase, "direction");
    // The direction is looked up in three steps: the element's own text, the element default, then
    // what the animation reader reports. The result only decides about the Vector row; the picker
    // shows its own field.
    std::optional<std::string> direction = stored_text(host, target, dkey);
    if (!direction) direction = tsr_model::resolve::element_default(props, dkey);
    if (!direction)
      if (const auto anim = read()) direction = anim->direction;
    // Two cases show the Vector row: the word "custom", chosen but perhaps without numbers yet,
    // and a direction that is itself a vector.
    if (direction && (*direction == "custom" || tsr_model::anim::parse_direction_vector(*direction)))
      section = std::move(section).row(
          row("Vector", f("direction-vector"), spec::Control::Text{true})
              .with_help("Use x, y in slide coordinates. For example, 3, -4 moves right and up.")
              .with_explain());
  }
  // Bigger and Smaller are stored under the same "direction" setting as the sides above. An effect
  // has one catalog parameter, so the two controls are not shown together.
  if (parameter == "scale") {
    static constexpr P kScale[] = {{"bigger", "Bigger"}, {"smaller", "Smaller"}};
    section = std::move(section).row(row("Direction", f("direction"), seg(kScale)));
  }
  // These rows are common to all remaining effects. The curve row has no label because it belongs
  // to the Easing row above it, and it is fed with samples of that same setting.
  section = std::move(section)
                .row(row("Duration", f("duration"), seconds(0.05, 5, 0.05)))
                .row(row("Delay", f("delay"), seconds(0, 5, 0.05)))
                .row(row("Easing", f("easing"), picker(easing_choices(), "Ease Out")))
                .row(row("", f("easing-curve"),
                         spec::Control::Curve{easing_samples(host, target, tsr_model::anim::field(phase, "easing"))})
                         .fixed())
                .row(row("Start", f("trigger"), trigger_control()));
  // On a chart build the stagger delay is the time between marks and may reach 1.5 seconds; for
  // text the same setting appears as Stagger By, with a limit of 0.5.
  if (tsr_model::anim::chart_build(effect))
    section = std::move(section).row(row("Mark by Mark", f("stagger-delay"), seconds(0, 1.5, 0.01)));
  if (kind.is_text()) {
    section = std::move(section).row(row("Reveal Text", f("stagger"), reveal_text()));
    // Uses the animation as read rather than the element's own text, so Stagger By follows the
    // split the reader reports even when none was written here.
    const auto anim = read();
    if (anim && !anim->stagger.empty() && anim->stagger != "none")
      section = std::move(section).row(row("Stagger By", f("stagger-delay"), seconds(0, 0.5, 0.01)));
  }
  section = std::move(section).row(row("Intensity", f("intensity"), slider("%", 0, 200, 5)).with_advanced());
  if (is_distance_effect(effect)) section = std::move(section).row(row("Distance", f("distance"), num("pt", 0, 2000, 10)));
  // The groups are tied to fields and not to row numbers, so the optional rows above can come and
  // go without moving a group. Effect, Duration and Start are present whenever this point is
  // reached.
  return std::move(section)
      .group_from(effect_field, "Motion", 2)
      .group_from(f("duration"), "Timing", 2)
      .group_from(f("trigger"), "Playback", 2);
}

std::vector<spec::SectionSpec> animate_sections(const InspectorHost& host, std::uint64_t element,
                                                const ElementKind& kind) {
  // The order In, Emphasis, Out is relied on by element_animate_sections, which takes the first
  // section as the build-in and the fourth as the first one after the phases.
  std::vector<spec::SectionSpec> out;
  for (const Phase phase : {Phase::In, Phase::Emphasis, Phase::Out})
    out.push_back(anim_section(host, Scope::Element, element, kind, phase));
  return out;
}

// ------------------------------------------------------------ build order

std::vector<spec::ListItem> build_rows(const InspectorHost& host) {
  // Flattens the slide's steps into list items. A step is what one number in the list stands for;
  // everything that plays within it follows as nested rows.
  const auto* slide = host->current_slide();
  if (!slide) return {};
  const auto& props = host->props;
  // Prefers the element's own name. A group is not among the slide's elements, and an element may
  // have no name; both get the label the host supplies.
  const auto title_of = [&](std::uint64_t target) {
    const auto it = std::ranges::find(slide->elements, target, &tsr_model::deck::Element::id);
    if (it != slide->elements.end()) {
      std::string name = it->name(props);
      if (!name.empty()) return name;
    }
    return host.layer_name(target);
  };
  // A group row is compared with the active group, any other row with the current element, since
  // the target alone may be of either sort.
  const auto selected = [&](std::uint64_t target) {
    if (tsr_model::groups::is_group(target)) return host->active_group() == target;
    const auto* current = host->current_element();
    return current && current->id == target;
  };
  std::vector<spec::ListItem> out;
  const auto steps = tsr_deck::steps(props, *slide);
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const auto& step = steps[n];
    // Marks the first row of a step. If the second step holds two builds, their badges are "2" and
    // "+", and the row with "+" is nested. The flag starts afresh for each step.
    bool first = true;
    const auto add = [&](std::uint64_t target, std::string caption) {
      spec::ListItem item;
      item.badge = first ? std::to_string(n + 1) : std::string("+");
      item.nested = !first;
      first = false;
      item.title = title_of(target);
      item.subtitle = std::move(caption);
      // The two buttons send the same command with -1 for earlier and 1 for later. The list itself
      // is not changed here; it is built again from the deck.
      item.actions.emplace_back(spec::Action::from(Command::ReorderBuild(target, -1)), "icon:up Earlier");
      item.actions.emplace_back(spec::Action::from(Command::ReorderBuild(target, 1)), "icon:down Later");
      item.selected = selected(target);
      out.push_back(std::move(item));
    };
    // Finds the cue that belongs to a target within this step, so that a media row can carry the
    // cue's label and trigger instead of the general caption.
    const auto cue_caption = [&](std::uint64_t target) -> std::optional<std::string> {
      for (const auto& cue : step.cues)
        if (cue.element == target) return cue.label + " · " + std::string(cue_trigger_label(cue.trigger));
      return std::nullopt;
    };
    // Media is added before the cues and builds, so it takes the step's number when the step has
    // any.
    if (step.media) add(*step.media, cue_caption(*step.media).value_or("Play Video · On click"));
    for (const auto& cue : step.cues) add(cue.element, cue.label + " · " + std::string(cue_trigger_label(cue.trigger)));
    for (const auto& build : step.builds) {
      const auto& anim = build.anim;
      // The phase is left out for a build-in, the usual case, and put in front for the others. A
      // build-in fade of 0.45 seconds on a click reads "Fade · 0.5 s · On click", given that the
      // catalog titles it "Fade".
      std::string caption = anim.phase == Phase::In ? std::string() : std::string(tsr_model::anim::title(anim.phase)) + " · ";
      caption += tsr_model::catalog::effect_title(anim.effect) + " · " + spec::format_num(1, widened(anim.duration)) + " s · " +
                 std::string(trigger_label(anim.trigger));
      add(build.element, std::move(caption));
    }
  }
  return out;
}

// ------------------------------------------------------------ theme motion and transitions

std::optional<spec::SectionSpec> theme_motion(const InspectorHost& host, tsr_model::props::Owner::Kind owner,
                                              std::uint64_t /*owner_id*/, Scope scope) {
  // Offers the animations and programs that the chosen theme brings along. Without a theme, or
  // with one that has no bundle, there is nothing to list and the section is left out.
  const auto* theme = tsr_model::themes::chosen(host->props);
  const auto* manifest = theme ? theme->bundle() : nullptr;
  if (!manifest) return std::nullopt;
  std::vector<spec::Choice> animations;
  for (const auto& [name, _] : manifest->animations) animations.push_back(spec::Choice::new_(name, name));
  std::vector<spec::Choice> programs;
  for (const auto& [name, script] : manifest->scripts) {
    // A program is listed if its trigger can be parsed and fits the kind of owner, so a slide is
    // not offered a program meant for elements alone.
    const auto trigger = tsr_model::scripts::parse_trigger(script.trigger);
    if (trigger && tsr_model::scripts::fits(*trigger, owner)) programs.push_back(spec::Choice::new_(name, name));
  }
  if (animations.empty() && programs.empty()) return std::nullopt;
  // Puts "Off" in front of the theme's own names, which lets the user switch the motion off
  // explicitly instead of leaving the setting unset.
  const auto control = [](std::vector<spec::Choice> choices) {
    choices.insert(choices.begin(), spec::Choice::new_("off", "Off"));
    return picker({group("", std::move(choices))}, "Theme");
  };
  auto section = spec::SectionSpec::new_("theme-motion", "Theme Motion");
  if (!animations.empty())
    section = std::move(section).row(row("Animation", bindings::property(scope, "theme-animation"), control(std::move(animations)))
                                         .with_help("Play a reusable animation from this theme."));
  if (!programs.empty())
    section = std::move(section).row(row("Program", bindings::property(scope, "theme-script"), control(std::move(programs)))
                                         .with_help("Run a presentation program from this theme."));
  return section;
}

std::vector<spec::ChoiceGroup> transition_groups(const InspectorHost& host) {
  // Built-in transitions come first, then the newer effects, then the theme's programs if it has
  // any.
  std::vector<spec::ChoiceGroup> out{enum_group("Tessarine", "transitionTypes")};
  std::vector<spec::Choice> fresh;
  for (const auto& e : tsr_model::catalog::TRANSITION_EFFECTS)
    fresh.push_back(spec::Choice::new_(std::string(e.id), std::string(e.title)).with_subtitle("new"));
  out.push_back(group("New in 2.0", std::move(fresh)));
  const auto* theme = tsr_model::themes::chosen(host->props);
  const auto* manifest = theme ? theme->bundle() : nullptr;
  if (manifest && !manifest->transitions.empty()) {
    std::vector<spec::Choice> programs;
    // The prefix keeps a theme's program apart from a built-in transition of the same name: "wave"
    // is stored as "theme:wave". slide_animate_sections looks for this prefix. Without a title the
    // name itself is shown.
    for (const auto& [name, program] : manifest->transitions)
      programs.push_back(spec::Choice::new_("theme:" + name, program.title.value_or(name)));
    out.push_back(group("Theme", std::move(programs)));
  }
  return out;
}

// The default build applies to elements of different kinds, so the effects made for charts are
// left out. Unlike in effect_groups, catalog items without a group are kept.
std::vector<spec::Choice> slide_animation_choices() {
  std::vector<spec::Choice> out;
  for (const auto& item : tsr_model::catalog::catalog().items("animationTypes"))
    if (!item.group || *item.group != "chart") out.push_back(spec::Choice::new_(item.id, item.title));
  return out;
}

// ------------------------------------------------------------ the element's Animate sub-tab

std::vector<spec::SectionSpec> element_animate_sections(const InspectorHost& host, std::uint64_t element,
                                                        const ElementKind& kind) {
  const auto& props = host->props;
  const auto el = [](std::string_view key) { return bindings::property(Scope::Element, key); };
  auto out = animate_sections(host, element, kind);
  // This reference points into the vector, and adding a section may move the vector's contents.
  // All rows for the build-in must therefore be added before the first push_back below.
  spec::SectionSpec& build_in = out.front();
  // Null if the slide has no such element; the image branch then works with an empty path.
  const auto* shown = host->slide_element(element);
  if (kind.tag == ElementKind::List) {
    static constexpr P kTypes[] = {{"one", "One by one"}, {"all", "All at once"}};
    build_in.rows.push_back(row("List Entries", el("type"), seg(kTypes)));
    // When the list builds entry by entry, the question is whether nested entries come along with
    // their parent. Otherwise one click shows the whole list, and the time between entries is what
    // matters.
    if (tsr_model::anim::list_builds_by_entry(props, element))
      build_in.rows.push_back(row("Sub-Items", el("nested-with-parent"), spec::Control::Switch{})
                                  .with_help("Nested entries appear with their parent, on the same click."));
    else
      build_in.rows.push_back(row("Entry Stagger", el("entry-stagger"), seconds(0, 2, 0.05))
                                  .with_help("Seconds between entries. One click shows them one after the other."));
    build_in.rows.push_back(row("Entry Duration", el("duration"), seconds(0.05, 5, 0.05)));
  } else if (kind.tag == ElementKind::Table) {
    build_in.rows.push_back(row("Reveal", el("build"), picker({enum_group("", "tableBuilds")}, "All at once")));
  }
  static constexpr P kPlayback[] = {{"loop", "Loop"}, {"once", "Once"}};
  if (kind.tag == ElementKind::Image) {
    std::string path = shown && shown->path ? *shown->path : std::string();
    // Lowers ASCII letters only, so that "LOGO.SVG" also counts as an SVG. The path is a local
    // copy and the stored one keeps its spelling.
    std::ranges::transform(path, path.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    static constexpr std::string_view kImageKeys[] = {"playback", "start", "muted"};
    // An SVG gets just the choice between loop and once, in an open section. Other pictures get
    // the three catalog settings, in a section that starts closed.
    if (path.ends_with(".svg"))
      out.push_back(spec::SectionSpec::new_("el-media-playback", "SVG Playback")
                        .row(row("Playback", el("playback"), seg(kPlayback))
                                 .with_help("Animated SVGs start when the picture appears in presentation mode. "
                                            "Once holds the final frame.")));
    else
      out.push_back(spec::SectionSpec::new_("el-media-playback", "Image Playback")
                        .closed()
                        .with_rows(catalog_rows("image", kImageKeys)));
  } else if (kind.tag == ElementKind::Media && kind.media == tsr_blocks::MediaKind::Video) {
    // "manual" makes the start of the video a step of its own, which build_rows lists as "Play
    // Video" unless a cue gives it another label.
    static constexpr P kStart[] = {{"auto", "On Slide"}, {"manual", "On Click"}};
    // The Preview row holds buttons that send commands and stores nothing, so it has a "ui." field
    // instead of a property and is fixed.
    out.push_back(
        spec::SectionSpec::new_("el-media-playback", "Video Playback")
            .row(row("Playback", el("playback"), seg(kPlayback)))
            .row(row("Start", el("start"), seg(kStart)).with_help("On Click adds a Play Video step to Build Order."))
            .row(row("Muted", el("muted"), spec::Control::Switch{}))
            .row(row("Preview", spec::FieldId::from("ui.video-play"),
                     spec::Control::Buttons{{{spec::Action::from(Command(Command::Kind::PreviewVideo)), "Play video"},
                                             {spec::Action::from(Command(Command::Kind::Reset)), "Stop"}}})
                     .fixed()));
  }
  // Matching is done by key and not by element, so the same text has to be entered on both slides.
  out.push_back(spec::SectionSpec::new_("el-magic-move", "Magic Move")
                    .closed()
                    .row(row("Match key", el("key"), spec::Control::Text{false})
                             .with_help("Use the same key for matching elements on adjacent slides.")
                             .with_explain()));
  out.push_back(
      spec::SectionSpec::new_("el-motion-path", "Motion Path")
          .closed()
          .row(row("SVG Path", el("motion-path"), spec::Control::Text{true})
                   .with_help("Coordinates are offsets in slide points, for example M0 0 C60 -80 160 -80 220 0.")
                   .with_explain())
          .row(row("Path Progress", el("motion-progress"), slider("%", 0, 100, 1)))
          .row(row("Orient", el("motion-orient"), spec::Control::Switch{})
                   .with_help("Turn the element to follow the direction of the path.")));
  // For text elements these rows are moved to the advanced ones; the section itself stays, and
  // other kinds show the rows directly.
  if (auto motion = theme_motion(host, tsr_model::props::Owner::Element, element, Scope::Element)) {
    if (kind.is_text())
      for (auto& r : motion->rows) r.advanced = true;
    out.push_back(std::move(*motion));
  }
  auto scripts = host.script_section(tsr_model::props::Owner::element(element));
  // The script section is adjusted for text only, and only if its first row really is a stack; any
  // other control is left as the host built it.
  if (kind.is_text() && !scripts.rows.empty())
    if (auto* stack = std::get_if<spec::Control::Stack>(&scripts.rows.front().control.v)) {
      // Takes the add picker away from the stack, so attached scripts can still be seen here but
      // not added. With no scripts attached the section also starts closed.
      stack->spec.add.reset();
      if (stack->spec.items.empty()) scripts.open = false;
    }
  out.push_back(std::move(scripts));
  out.front().group = "Builds";
  // Index 3 is the first section after the three phases, whichever it is: the playback section for
  // a picture or a video, Magic Move for a text element.
  if (out.size() >= 4) out[3].group = "Behavior";
  return out;
}

// ------------------------------------------------------------ the slide's Animate tab

std::vector<spec::SectionSpec> slide_animate_sections(const InspectorHost& host) {
  // Gathers the slide's transition, build order, playback, scripts and theme motion. What the
  // transition part says depends on whether the theme places the slides in a space, where a camera
  // move may replace the transition.
  const auto& session = *host;
  const auto& props = session.props;
  const auto* slide = session.current_slide();
  if (!slide) return {};
  const Target target = Target::slide(slide->key);
  const auto sl = [](std::string_view key) { return bindings::property(Scope::Slide, key); };
  // The value in effect on the slide, defaults included, as text. An empty result stands for "no
  // value", so the tests below need no optional.
  const auto effective = [&](std::string_view key) {
    const auto v = tsr_model::resolve::effective(props, target, key, "slide").value;
    return v ? v->display() : std::string();
  };
  const std::string transition = effective("transition");
  const bool spatial = tsr_deck::spatial::arrangement(props).is_spatial();
  const std::span<const tsr_model::deck::Slide> slides(session.deck.slides);
  // Tells whether the slide plays its own transition although the deck is spatial. It is false in
  // a deck that is not, so the captions below that test it apply to spatial decks alone.
  const bool own = spatial && tsr_deck::spatial::own_transition(props, slides, tsr_deck::spatial::planes(props, slides),
                                                                slide->index);
  const bool flat = tsr_deck::spatial::is_flat(props, slide->key);

  std::string text = "Default";
  std::optional<std::string> caption;
  // The order of the tests matters: a flat slide is named first, then a slide that follows a flat
  // one, then a shared plane. What is left of a spatial deck is moved to by the camera. Other
  // decks keep "Default" and get no caption.
  if (own && flat) {
    caption = "A flat slide: the transition plays over the space.";
  } else if (own && tsr_deck::spatial::crosses_screen(props, slides, slide->index)) {
    caption = "The slide before this one is flat: the transition takes it off the screen, over this slide in the space.";
  } else if (own) {
    caption = "This slide shares its plane with the slide before it: the transition plays between them.";
  } else if (spatial) {
    text = "Camera move";
    // If a transition effect is set it cannot play here, and the caption says why; if none is set
    // it explains just the camera move.
    caption = tsr_deck::spatial::transition(props, slide->key).effect
                  ? "This theme places slides apart: only a cut or the camera move can play between them, so the "
                    "camera moves (see Issues)."
                  : "This theme places slides apart: the camera moves to this slide. Preview shows a push in the "
                    "direction of travel.";
  }

  auto type = row("Type", sl("transition"), picker(transition_groups(host), text));
  if (caption) type = std::move(type).with_caption(*caption);
  auto transitions = spec::SectionSpec::new_("sl-transition", "Transition")
                         .action(Command(Command::Kind::PreviewTransition), "icon:play Preview transition");
  // While keyframes are being edited, the transition has two sets of values, for entering and for
  // leaving the slide. This row chooses which of them is keyed and is a state of the interface,
  // not a property of the slide.
  if (session.keyframes.active) {
    static constexpr P kSides[] = {{"arrival", "Arrival"}, {"departure", "Departure"}};
    transitions = std::move(transitions)
                      .row(row("Keys For", bindings::field(bindings::UiField::TransitionSide), seg(kSides))
                               .with_help("Arrival: the settings this slide's transition is entered with, sampled at "
                                          "its first frame. Departure: the settings used when leaving this slide, "
                                          "sampled at the frame the audience last saw.")
                               .with_explain());
  }
  transitions = std::move(transitions).row(std::move(type));
  // Without a transition, direction, duration and easing have nothing to act on, so the section
  // ends after the Type row.
  if (!transition.empty() && transition != "none") {
    // A direction applies if the catalog gives the effect that parameter, or if the transition
    // names a theme program that can be found. A "theme:" name that the theme does not know gets
    // no direction row.
    const bool directed = tsr_model::catalog::effect_parameter(transition) == "direction" ||
                          (transition.starts_with("theme:") && tsr_deck::transition::theme_effect(props, transition));
    if (directed) {
      transitions = std::move(transitions).row(row("Direction", sl("transition.direction"), direction_control()));
      // Uses the effective direction, so the Vector row also appears when the vector comes from a
      // default and not from the slide.
      const std::string direction = effective("transition.direction");
      if (direction == "custom" || tsr_model::anim::parse_direction_vector(direction))
        transitions = std::move(transitions)
                          .row(row("Vector", sl("transition.direction-vector"), spec::Control::Text{true})
                                   .with_help("Use x, y in slide coordinates. For example, 3, -4 moves right and up.")
                                   .with_explain());
    }
    transitions = std::move(transitions)
                      .row(row("Duration", sl("transition.duration"), seconds(0.1, 4, 0.05)))
                      .row(row("Easing", sl("transition.easing"), picker(easing_choices(), "Ease Out")))
                      .row(row("", sl("transition.easing-curve"),
                               spec::Control::Curve{easing_samples(host, target, "transition.easing")})
                               .fixed());
  }

  // Add Build In acts on the selection, so the button is enabled only with a current element or an
  // active group.
  const bool can_add = session.current_element() != nullptr || session.active_group().has_value();
  auto list = row("", sl("builds"),
                  spec::Control::List{build_rows(host),
                                      tsr_app_commands::reorder::ReorderTarget(
                                          tsr_app_commands::reorder::ReorderTarget::Builds)
                                          .id()})
                  .with_wide()
                  .fixed();
  // Looks into the finished row instead of calling build_rows a second time. The button takes the
  // place of the list when the slide has no steps.
  if (std::get<spec::Control::List>(list.control.v).items.empty())
    list = std::move(list).with_empty_action(spec::Action::message(InspectorAction{InspectorAction::AddBuildIn{}}),
                                             "Add Build In", can_add);
  auto builds = spec::SectionSpec::new_("sl-builds", "Build Order")
                    .action(Command(Command::Kind::PlaySlide), "icon:play Preview slide builds")
                    .row(row("Default Build", sl("animate"), picker({group("", slide_animation_choices())}, "None"))
                             .with_help("Applies to elements without their own Build In."))
                    .row(std::move(list));

  auto playback = spec::SectionSpec::new_("sl-playback", "Playback")
                      .row(row("Auto-Advance", sl("auto-advance"), seconds(0, 120, 0.5)))
                      .row(row("Skip Slide", sl("skip"), spec::Control::Switch{}));
  // Both settings describe how a slide stands in the space and how the camera sees it, so a deck
  // without one does not show them.
  if (spatial)
    playback = std::move(playback)
                   .row(row("Flat Slide", sl("flat"), spec::Control::Switch{})
                            .with_help("Fill the screen instead of standing in the space. The slide's own transition "
                                       "plays onto it, and the next slide's takes it off again."))
                   .row(row("Field of View", sl("camera-fov"), slider("°", 5, 120, 1))
                            .with_help("How wide the camera sees at this slide. Wide brings the camera close, narrow "
                                       "takes it far away; the flight in between zooms."));

  // The order here is the order on the tab. The script section is added for any slide, the theme
  // motion only when the theme has something that fits a slide.
  std::vector<spec::SectionSpec> out;
  out.push_back(std::move(transitions));
  out.push_back(std::move(builds));
  out.push_back(std::move(playback));
  out.push_back(host.script_section(tsr_model::props::Owner::slide(slide->key)));
  if (auto motion = theme_motion(host, tsr_model::props::Owner::Slide, slide->key, Scope::Slide))
    out.push_back(std::move(*motion));
  return out;
}

}  // namespace tsr_inspector_ui::definitions
