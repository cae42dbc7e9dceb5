// The effects section of each stack owner, its picker, parameter rows and
// the texts of saved presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appearance_support.hpp"
#include "deck_effects/catalogue.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/effects.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using appearance_test::Doc;
using tsr_inspector_ui::bindings::Scope;
using tsr_model::deck::ElementKind;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;

// A minimal host for the section builders. It serves the document's session state and gives empty
// or fixed answers for the parts these tests do not examine.
struct Host final : tsr_inspector_ui::InspectorHost {
  const tsr_document_session::SessionState* state = nullptr;
  // Keeps a pointer into the document and owns nothing, so the Doc must outlive the host. Effects
  // added after construction are visible through it, which several tests rely on.
  explicit Host(const Doc& doc) : state(&doc.state) {}
  const tsr_document_session::SessionState& session() const override { return *state; }
  spec::FormValues form_values(const spec::Form&) const override { return {}; }
  std::optional<spec::SectionSpec> mask_section(const tsr_model::deck::Element&, bool) const override {
    return std::nullopt;
  }
  std::optional<spec::SectionSpec> media_section(const tsr_model::deck::Element&, const ElementKind&) const override {
    return std::nullopt;
  }
  spec::SectionSpec script_section(const Owner&) const override { return spec::SectionSpec::new_("", ""); }
  spec::SectionSpec script_library_section() const override { return spec::SectionSpec::new_("", ""); }
  // Makes images the one paintable kind. The liquify and keyer tests use this to tell when their
  // stage buttons are offered.
  bool supports_effect_painting(const ElementKind& kind) const override {
    return kind == ElementKind::Image;
  }
  std::string layer_name(std::uint64_t) const override { return "Group"; }
};

// Takes the stack from the first row of a section. The result refers into that section, so callers
// passing a temporary must copy what they need within the same statement.
const spec::StackSpec& stack_of(const spec::SectionSpec& section) {
  const auto* stack = section.rows.at(0).control.if_<spec::Control::Stack>();
  EXPECT_NE(stack, nullptr);
  // Gives the function something valid to return after the failed expectation, which records the
  // error without stopping the test. Being static, it outlives the call.
  static const spec::StackSpec none;
  return stack ? stack->spec : none;
}

std::vector<std::string> titles(const std::vector<spec::ChoiceGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.title);
  return out;
}

std::vector<std::string> row_keys(const std::vector<spec::RowSpec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.emplace_back(r.key.as_str());
  return out;
}

// A refused effect is reported with its kind, but the test goes on with the id 0.
std::uint64_t add_effect(Doc& doc, const Owner& owner, std::string_view kind) {
  const auto id = tsr_model::effects::add(doc.state.props, owner, kind);
  EXPECT_TRUE(id.has_value()) << kind;
  return id.value_or(0);
}

// An effect of the catalogue with a choice parameter of exactly `count` options.
std::optional<std::pair<std::string, std::string>> choice_param(std::size_t count) {
  // Walks the catalogue in registry order and returns the first effect id and parameter key that
  // match. Searching by option count spares the tests from naming an effect whose parameters may
  // change.
  for (const auto& info : deck_effects::registry())
    for (const auto& param : tsr_deck::effects::rows(info))
      if (const auto* c = std::get_if<tsr_deck::effects::ParamRow::Choice>(&param.control);
          c && c->options.size() == count)
        return std::pair{std::string(info.id), std::string(param.key)};
  // Reached when no choice has that many options, so callers have to check before dereferencing.
  return std::nullopt;
}

// The kind of owner selects the section key, the title, the text for an empty stack and the field
// behind the add button.
TEST(EffectsSection, OwnersGiveTheirIdsTitlesAndEmptyTexts) {
  Doc doc;
  const auto element = doc.add(ElementKind::Shape);
  struct Case {
    Owner owner;
    const char* id;
    const char* title;
    const char* empty;
    const char* field;
  };
  const Case cases[] = {
      {Owner::element(element), "el-effects", "Effects", "No effects on this element.", "el.fx-add"},
      {Owner::slide(7), "sl-effects", "Slide Effects", "No effects on this slide.", "sl.fx-add"},
      {Owner::deck(), "dk-effects", "Final Image", "No effects on the final image.", "dk.fx-add"},
  };
  const Host host(doc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto section = defs::effects_section(host, c.owner);
    EXPECT_EQ(section.key, c.id);
    EXPECT_EQ(section.title, c.title);
    const auto& stack = stack_of(section);
    EXPECT_EQ(stack.empty, c.empty);
    EXPECT_TRUE(stack.items.empty());
    EXPECT_EQ(stack.grip_tip, "Drag to reorder. Effects apply from top to bottom.");
    ASSERT_TRUE(section.add.has_value());
    EXPECT_EQ(section.add->label, "Add Effect");
    EXPECT_EQ(section.add->key.as_str(), c.field);
    // An empty stack still takes one row. The row for saving the stack joins it only from two
    // effects on.
    EXPECT_EQ(section.rows.size(), 1u);
  }
  // The fold key combines the session id with the owner, so stacks of different documents or
  // elements do not share their folded state.
  const auto key = defs::effect_fold_scope(host, Owner::element(7));
  EXPECT_EQ(key, "el.effects/" + doc.state.id.debug() + "/Element(7)");
  EXPECT_EQ(stack_of(defs::effects_section(host, Owner::element(7))).fold_prefix, key);
}

TEST(EffectsSection, TwoEntriesOfferSavingTheStack) {
  Doc doc;
  const auto element = doc.add(ElementKind::Shape);
  const Owner owner = Owner::element(element);
  const Host host(doc);
  // The first pass adds nothing, so the section is checked with 0, 1 and 2 effects in turn.
  for (std::size_t count = 0; count <= 2; ++count) {
    SCOPED_TRACE(count);
    if (count > 0) add_effect(doc, owner, "glow");
    const auto section = defs::effects_section(host, owner);
    EXPECT_EQ(stack_of(section).items.size(), count);
    // Looks for the row by key in any position; the block below then requires it to be the last
    // row.
    const bool offered = std::ranges::any_of(section.rows, [](const auto& r) { return r.key.as_str() == "ui.el-fx-stack"; });
    EXPECT_EQ(offered, count >= 2);
    if (offered) {
      const auto* buttons = section.rows.back().control.if_<spec::Control::Buttons>();
      ASSERT_NE(buttons, nullptr);
      EXPECT_EQ(buttons->buttons.at(0).second, "Save Stack as Preset");
    }
  }
}

// Uses "signal" on an element and "glow" on a slide, so the two items differ both in how they are
// removed and in whether the NTSC replacement is offered.
TEST(EffectsSection, ItemsCarryMenusSwitchesAndRemoveOnlyForElements) {
  Doc doc;
  const auto element = doc.add(ElementKind::Shape);
  const auto on_element = add_effect(doc, Owner::element(element), "signal");
  const auto on_slide = add_effect(doc, Owner::slide(7), "glow");
  const Host host(doc);

  // The item is copied because the section it comes from is a temporary that ends with this
  // statement.
  const auto el = stack_of(defs::effects_section(host, Owner::element(element))).items.at(0);
  EXPECT_EQ(el.id, std::to_string(on_element));
  EXPECT_EQ(el.label, tsr_deck::effects::name_in(doc.state.props, "signal"));
  // An element's item has a remove control of its own as well as the menu entry. The slide's item
  // below has the menu entry alone.
  EXPECT_TRUE(el.remove.has_value());
  EXPECT_EQ(el.remove_label, "Remove Effect");
  EXPECT_EQ(el.switch_.as_str(), "elfx." + std::to_string(on_element) + ".on");
  EXPECT_EQ(el.summary.as_str(), "summary:el.effects/" + std::to_string(on_element));
  std::vector<std::string> labels;
  for (const auto& m : el.menu) labels.push_back(m.label);
  // The "-" between the groups is an entry of the menu like the others and counts towards its
  // size.
  EXPECT_EQ(labels, (std::vector<std::string>{"Duplicate", "Reset", "Save as Preset",
                                              "Replace with NTSC \u00b7 Warm VHS", "-", "Remove"}));

  const auto sl = stack_of(defs::effects_section(host, Owner::slide(7))).items.at(0);
  EXPECT_FALSE(sl.remove.has_value());
  // Guards the calls to back() below, which are undefined on an empty menu.
  ASSERT_FALSE(sl.menu.empty());
  EXPECT_EQ(sl.menu.back().label, "Remove");
  EXPECT_TRUE(sl.menu.back().destructive);
  // The signal menu has six entries; without the NTSC one, five remain, the "-" included.
  EXPECT_EQ(sl.menu.size(), 5u);  // no NTSC replacement for a glow
  EXPECT_EQ(sl.switch_.as_str(), "slfx." + std::to_string(on_slide) + ".on");
  // The expected command names the session, the owner and the item itself, so the entry does not
  // depend on what is selected when it is chosen.
  const auto expected = spec::Action::from(tsr_app_commands::command::Command::Effect(
      tsr_app_commands::command::EffectTarget::bound(doc.state.id, Owner::slide(7)),
      tsr_app_commands::command::EffectOperation::Remove, on_slide));
  EXPECT_EQ(sl.menu.back().action, expected);
}

TEST(EffectsSection, BadgesNameDesktopOnlyAndUnknownEffects) {
  Doc doc;
  const auto element = doc.add(ElementKind::Shape);
  const Owner owner = Owner::element(element);
  // Picks the first desktop-only effect from the registry instead of naming one, and the assertion
  // after it keeps the iterator from being dereferenced at the end.
  const auto desktop = std::ranges::find_if(deck_effects::registry(), [](const auto& i) { return i.desktop_only; });
  ASSERT_NE(desktop, deck_effects::registry().end());
  add_effect(doc, owner, desktop->id);
  // An id outside the catalogue can still be added. It takes its place in the stack with the tag
  // "Unknown" and has no parameter rows.
  add_effect(doc, owner, "no_such_effect");
  add_effect(doc, owner, "glow");
  const Host host(doc);
  const auto section = defs::effects_section(host, owner);
  // A reference is enough here because the section is a named variable that lives to the end of
  // the test.
  const auto& items = stack_of(section).items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].tag, "Desktop only");
  EXPECT_EQ(items[1].tag, "Unknown");
  EXPECT_TRUE(items[1].rows.empty());
  EXPECT_EQ(items[2].tag, "");
  EXPECT_FALSE(items[2].rows.empty());
}

TEST(EffectsSection, PickerWithoutPresetsOrThemeOpensAtEffects) {
  Doc doc;
  const Host host(doc);
  for (const Owner& owner : {Owner::element(doc.add(ElementKind::Shape)), Owner::deck()}) {
    const auto groups = defs::add_effect_groups(host, owner);
    // The expected titles are computed from the catalogue: "Effects" first, then the categories in
    // enum order.
    std::vector<std::string> expected{"Effects"};
    // The flag tells the picker whether the owner is an element, so the expected titles are worked
    // out separately for the element and the deck.
    const auto offers = tsr_deck::effects::picker(owner.kind == Owner::Element);
    // Steps through the enum by its numeric values, which relies on Reveal being the last
    // category. One added after it would be left out of the expected list.
    for (std::uint8_t c = 0; c <= static_cast<std::uint8_t>(deck_effects::Category::Reveal); ++c) {
      const auto category = static_cast<deck_effects::Category>(c);
      // A category earns a title only through an offer that is not pinned; pinned offers alone do
      // not create one.
      if (std::ranges::any_of(offers, [&](const auto& e) { return !e.pinned && e.category == category; }))
        expected.emplace_back(deck_effects::label(category));
    }
    EXPECT_EQ(titles(groups), expected);
    for (const auto& g : groups)
      if (g.title != "Effects") {
        // Category groups must not be empty. The "Effects" group is exempt from this check.
        EXPECT_FALSE(g.choices.empty()) << g.title;
      }
  }
  // A saved preset comes first, its subtitle the preset's tag.
  Doc with;
  // Saved into a second document, so the preset cannot affect the groups checked above for the
  // first one.
  tsr_model::effects::save_preset(with.state.props, "Warm", {{{"type", PropValue::text("glow")}}});
  const Host host2(with);
  const auto groups = defs::add_effect_groups(host2, Owner::slide(7));
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, "Presets");
  ASSERT_EQ(groups[0].choices.size(), 1u);
  EXPECT_EQ(groups[0].choices[0].label, "Warm");
  // The prefix marks the choice as a preset, so its value differs from a bare effect id.
  EXPECT_TRUE(groups[0].choices[0].value.starts_with("preset:"));
  EXPECT_EQ(groups[0].choices[0].subtitle, defs::preset_tag(host2, tsr_model::effects::presets(with.state.props)[0]));
  EXPECT_EQ(groups[1].title, "Effects");
}

// The form of a choice depends on its number of options: three give a segmented control, four a
// picker.
TEST(EffectRows, ChoicesOfThreeAreSegmentedOfFourAPicker) {
  const auto three = choice_param(3);
  const auto four = choice_param(4);
  // Both lookups must succeed, because the cases below dereference them without a further check.
  ASSERT_TRUE(three && four);
  struct Case {
    std::pair<std::string, std::string> param;
    bool segmented;
  };
  for (const auto& c : {Case{*three, true}, Case{*four, false}}) {
    SCOPED_TRACE(c.param.first + "." + c.param.second);
    // The entry is built by hand and stored in no document. effect_rows works from the owner and
    // the entry alone, and the id 40 reappears in the field keys as "slfx.40.".
    const tsr_model::effects::Entry entry{c.param.first, 40, true};
    const auto rows = defs::effect_rows(Owner::slide(7), entry);
    const auto it = std::ranges::find_if(
        rows, [&](const auto& r) { return r.key.as_str() == "slfx.40." + c.param.second; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->control.if_<spec::Control::Segmented>() != nullptr, c.segmented);
    // Checked along with the line above so that exactly one of the two controls is present, not
    // both or neither.
    EXPECT_EQ(it->control.if_<spec::Control::Picker>() != nullptr, !c.segmented);
  }
}

// Entries with the ids kShadow and kBlur edit plain element properties, so their rows are keyed
// "el.shadow.x" or "el.blur" and not "elfx." with an item number.
TEST(EffectRows, LegacyEntriesUsePropertyFields) {
  const auto shadow = defs::effect_rows(Owner::element(5), {"shadow", tsr_model::effects::kShadow, true});
  // Five rows cover six fields: "el.shadow.y" has no row of its own, since it is the second half
  // of the pair keyed "el.shadow.x".
  EXPECT_EQ(row_keys(shadow), (std::vector<std::string>{"el.shadow.color", "el.shadow.x", "el.shadow.blur",
                                                         "el.shadow.spread", "el.shadow.opacity"}));
  const auto* pair = shadow[1].control.if_<spec::Control::NumberPair>();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->second.second.as_str(), "el.shadow.y");
  EXPECT_EQ(pair->min, -200);
  const auto blur = defs::effect_rows(Owner::element(5), {"blur", tsr_model::effects::kBlur, true});
  EXPECT_EQ(row_keys(blur), std::vector<std::string>{"el.blur"});
  EXPECT_EQ(blur[0].control, defs::slider("pt", 0, 100, 1));
  // A kind with no known parameters gives an empty list of rows and not an error.
  EXPECT_TRUE(defs::effect_rows(Owner::element(5), {"nothing_known", 30, true}).empty());
}

TEST(EffectRows, NtscHeadingsAndHelp) {
  struct Case {
    const char* key;
    // Empty for a parameter that stands outside the headings, such as "randomSeed".
    // "randomSeedOffset" does have one, so a shared beginning does not decide the heading.
    std::optional<std::string> heading;
  };
  const Case cases[] = {
      {"randomSeed", std::nullopt},
      {"randomSeedOffset", "Fields and Filtering"},
      {"frameNumber", std::nullopt},
      {"preset", std::nullopt},
      {"headSwitchingSpeed", "Head Switching"},
      {"chromaDelayHorizontal", "Chroma Phase and Delay"},
      {"vhsTapeSpeed", "VHS"},
      {"scale", "Scaling"},
      {"verticalScale", "Scaling"},
      {"useField", "Fields and Filtering"},
  };
  for (const auto& c : cases) EXPECT_EQ(defs::ntsc_group(c.key), c.heading) << c.key;

  // The heading table above needs no catalogue entry and has already been checked; only the row
  // checks are skipped.
  if (!deck_effects::find("ntsc")) GTEST_SKIP() << "no ntsc in the catalogue";
  const auto rows = defs::effect_rows(Owner::slide(7), {"ntsc", 41, true});
  for (const auto& r : rows) {
    // Removes the owner and item part, so "slfx.41.useField" becomes "useField", the form that
    // ntsc_group expects.
    const std::string key(r.key.as_str().substr(std::string_view("slfx.41.").size()));
    const auto heading = defs::ntsc_group(key);
    // A row must have a group exactly when its key has a heading. The titles are compared only
    // when both exist, which keeps the dereferences valid.
    EXPECT_EQ(r.group.has_value(), heading.has_value()) << key;
    if (heading && r.group) {
      EXPECT_EQ(r.group->title, *heading) << key;
    }
    if (key == "frameNumber") {
      // The help text uses the minus sign U+2212, not the ASCII hyphen, so an edit that types "-1"
      // fails this comparison.
      EXPECT_EQ(r.help, "Use \u22121 to follow the presentation timeline.");
      EXPECT_TRUE(r.explain);
    }
  }
}

TEST(EffectRows, SelectiveColorRowsGroupByTheirColour) {
  if (!deck_effects::find("selective_color")) GTEST_SKIP() << "no selective_color in the catalogue";
  const auto rows = defs::effect_rows(Owner::slide(7), {"selective_color", 42, true});
  // Without this, an empty result would pass, because the loop below would have nothing to check.
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const std::string key(r.key.as_str().substr(std::string_view("slfx.42.").size()));
    // Samples one colour: keys that begin with "red" must be grouped under "Red". Rows with other
    // keys are not examined.
    if (key.starts_with("red")) {
      ASSERT_TRUE(r.group.has_value()) << key;
      EXPECT_EQ(r.group->title, "Red");
    }
  }
}

TEST(EffectsSection, LiquifyPaintsOnStageAndStrokesKeepOnlyTheBrush) {
  Doc doc;
  const auto element = doc.add(ElementKind::Image);
  const Owner owner = Owner::element(element);
  const auto item = add_effect(doc, owner, "liquify");
  const Host host(doc);
  // Copied before the strokes are set, so that the two row lists can be compared at the end.
  const auto before = stack_of(defs::effects_section(host, owner)).items.at(0).rows;
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0].key.as_str(), "ui.liquify-paint." + std::to_string(item));
  const auto* paint = before[0].control.if_<spec::Control::Buttons>();
  ASSERT_NE(paint, nullptr);
  EXPECT_EQ(paint->buttons.at(0).second, "Paint on Stage");
  // The button carries an inspector message and not an application command, and it names the
  // session, the element and the item to paint.
  EXPECT_EQ(paint->buttons.at(0).first,
            spec::Action::message(tsr_inspector_ui::InspectorAction{
                tsr_inspector_ui::InspectorAction::PaintLiquify{doc.state.id, element, item}}));

  // Writes to the document after the host was built; the host reads the same state, so the next
  // section sees it. Even the empty list "[]" is enough to reduce the rows.
  doc.state.props.set(tsr_model::effects::item_target(owner, item), "strokes", PropValue::text("[]"));
  const auto after = stack_of(defs::effects_section(host, owner)).items.at(0).rows;
  const std::string p = "elfx." + std::to_string(item) + ".";
  // Besides the paint button, only the strokes and the three brush parameters may remain.
  for (const auto& key : row_keys(after))
    EXPECT_TRUE(key.starts_with("ui.liquify-paint.") || key == p + "strokes" || key == p + "brushMode" ||
                key == p + "brushRadius" || key == p + "brushStrength")
        << key;
  // The loop above would also pass if nothing had been removed, so the count has to shrink as
  // well.
  EXPECT_LT(after.size(), before.size());
  // A slide's liquify has no paint button.
  add_effect(doc, Owner::slide(7), "liquify");
  // row_keys returns its own strings, so the loop stays valid after the temporary section is gone.
  for (const auto& key : row_keys(stack_of(defs::effects_section(host, Owner::slide(7))).items.at(0).rows))
    EXPECT_FALSE(key.starts_with("ui.liquify-paint.")) << key;
}

TEST(EffectsSection, KeyerOnAPaintableElementPicksTheScreenColor) {
  Doc doc;
  const auto picture = doc.add(ElementKind::Image);
  const auto shape = doc.add(ElementKind::Shape);
  const Host host(doc);
  struct Case {
    std::uint64_t element;
    bool offered;
  };
  // The id 999 was not created through doc.add. An effect can still be stored under it and its
  // section built, but without a known element no button is offered.
  for (const auto& c : {Case{picture, true}, Case{shape, false}, Case{999, false}}) {
    SCOPED_TRACE(c.element);
    const auto item = add_effect(doc, Owner::element(c.element), "delta_keyer");
    const auto rows = stack_of(defs::effects_section(host, Owner::element(c.element))).items.at(0).rows;
    const std::string id = "ui.pick-key-color." + std::to_string(item);
    const auto it = std::ranges::find_if(rows, [&](const auto& r) { return r.key.as_str() == id; });
    EXPECT_EQ(it != rows.end(), c.offered);
    // For the cases that expect no button, the end iterator must not be dereferenced below.
    if (it == rows.end()) continue;
    // The button belongs in the second row, directly after the first row of the effect.
    EXPECT_EQ(it - rows.begin(), 1);
    const auto* buttons = it->control.if_<spec::Control::Buttons>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->buttons.at(0).second, "Pick Screen Color");
    // Unlike the liquify button, this one sends an application command, with the element and item
    // included.
    EXPECT_EQ(buttons->buttons.at(0).first,
              spec::Action::from(tsr_app_commands::command::Command::PickKeyColor(doc.state.id, c.element, item)));
  }
}

TEST(PresetTexts, TagsCountAndEffectsJoin) {
  Doc doc;
  const Host host(doc);
  using Values = tsr_model::effects::Values;
  const Values glow{{"type", PropValue::text("glow")}, {"radius", PropValue::number(4)}};
  // An entry without "type" cannot be named, which is what sets the two preset texts apart in the
  // cases below.
  const Values untyped{{"radius", PropValue::number(4)}};
  const Values blur{{"type", PropValue::text("gaussian_blur")}};
  const std::string glow_name = tsr_deck::effects::name_in(doc.state.props, "glow");
  std::string lower = glow_name;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  std::ranges::transform(lower, lower.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  struct Case {
    std::vector<Values> entries;
    std::string tag, effects;
  };
  // The tag counts entries unless there is exactly one, when it is the lower-case name. The
  // effects text joins names, skips untyped entries and keeps repeats: glow, untyped, glow gives
  // "3 effects" but only two names. A single untyped entry leaves both texts empty.
  const Case cases[] = {
      {{}, "0 effects", ""},
      {{glow}, lower, glow_name},
      {{untyped}, "", ""},
      {{glow, blur}, "2 effects", glow_name + " + " + tsr_deck::effects::name_in(doc.state.props, "gaussian_blur")},
      {{glow, untyped, glow}, "3 effects", glow_name + " + " + glow_name},
  };
  for (const auto& c : cases) {
    const tsr_model::effects::Preset preset{"P", c.entries, 20};
    EXPECT_EQ(defs::preset_tag(host, preset), c.tag);
    EXPECT_EQ(defs::preset_effects(host, preset), c.effects);
  }
}

}  // namespace
