/*
 * Checks the editing side of effects: labels and controls for parameters, one-line summaries, the
 * picker's offers, and the values stored when an effect is picked, reset, duplicated or saved as a
 * preset. An element's effects are kept in two forms, as numbered items in its stack and as
 * built-in shadow and blur properties on the element itself, and entry_values translates the
 * built-in form into item values. The tests change a property store through these functions and
 * read the results back from it. The font test depends on an installed family.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "deck_effects/fx/ascii.hpp"
#include "deck_model/effect_data.hpp"
#include "tsr_deck/effects.hpp"

namespace tsr_deck::effects {
namespace {

using tsr_model::props::Target;
using V = PropValue;

// A key is split before a capital and before a digit that follows a letter, so "size2d" becomes
// "Size 2d" with the d left on the digit. The words "of" and "on" are lowered inside a label but
// not at its start, and "The" keeps its capital.
TEST(EffectRows, Labels) {
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"x", "X"},
                                                        {"size2d", "Size 2d"},
                                                        {"ofMonth", "Of Month"},
                                                        {"pointOfTheDay", "Point of The Day"},
                                                        {"offsetX", "Offset X"},
                                                        {"sampleCount", "Sample Count"},
                                                        {"bayer24", "Bayer 24"},
                                                        {"timeOfDay", "Time of Day"},
                                                        {"basedOnAlpha", "Based on Alpha"}}) {
    EXPECT_EQ(label(in), out) << in;
  }
}

TEST(EffectRows, DropShadowAndHue) {
  const auto shadow = rows(*deck_effects::find("drop_shadow"));
  std::vector<std::string> labels;
  for (const auto& row : shadow) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Offset X", "Offset Y", "Blur", "Color", "Opacity",
                                              "Spread"}));
  // std::get throws when the row holds another kind of control, so these lines check the control's
  // type as well as its range, step and unit.
  const auto& blur = std::get<ParamRow::Slider>(shadow[2].control);
  EXPECT_EQ(blur, (ParamRow::Slider{0, 100, 1, "pt"}));
  EXPECT_EQ(std::get<ParamRow::Slider>(shadow[4].control),
            (ParamRow::Slider{0, 1, 0.01F, std::nullopt}));
  EXPECT_EQ(shadow[3].key, "color");
  EXPECT_TRUE(std::holds_alternative<ParamRow::Color>(shadow[3].control));
  EXPECT_EQ(std::get<ParamRow::Slider>(shadow[0].control), (ParamRow::Slider{-200, 200, 1, "pt"}));

  const auto hue = rows(*deck_effects::find("hue_saturation"));
  // Rows are looked up by key here, so this part does not depend on their order.
  const auto saturation = std::ranges::find(hue, std::string_view("saturation"), &ParamRow::key);
  ASSERT_NE(saturation, hue.end());
  const auto& s = std::get<ParamRow::Slider>(saturation->control);
  EXPECT_EQ(s.step, 1.0F);
  EXPECT_EQ(s.unit, std::optional<std::string_view>("%"));
  const auto tint = std::ranges::find(hue, std::string_view("colorizeHue"), &ParamRow::key);
  ASSERT_NE(tint, hue.end());
  // Splitting the key would give "Colorize Hue", so this label has to come from somewhere other
  // than the key.
  EXPECT_EQ(tint->label, "Tint Hue");
}

TEST(EffectRows, NamesAndSummaries) {
  EXPECT_EQ(name("sparkle"), "Unknown (sparkle)");
  EXPECT_EQ(name("hue_saturation"), "Hue / Saturation");
  EXPECT_EQ(name("blur"), "Blur");
  Props props;
  // With no theme chosen, name_in gives the same answer as name.
  EXPECT_EQ(name_in(props, "gaussian_blur"), name("gaussian_blur"));

  const auto owner = Owner::element(9);
  const auto blur_id = *tsr_model::effects::add(props, owner, "gaussian_blur");
  const auto item = tsr_model::effects::item_target(owner, blur_id);
  const tsr_model::effects::Entry blur{"gaussian_blur", blur_id, true};
  // A sigma of 8 is the effect's own default, so the summary has no difference to report. With
  // 12.5 it names the parameter and its value.
  props.set(item, "sigma", V::number(8));
  EXPECT_EQ(summary(props, owner, blur), "Default");
  props.set(item, "sigma", V::number(12.5));
  EXPECT_EQ(summary(props, owner, blur), "Sigma 12.5");

  const auto element = Target::element(9);
  props.set(element, "shadow.color", V::text("#1a2b3c"));
  props.set(element, "shadow.y", V::number(6));
  props.set(element, "shadow.blur", V::number(20));
  // The colour is shown in capitals without its "#". No shadow.x is stored, so the summary leaves
  // X out.
  EXPECT_EQ(summary(props, owner, {"shadow", tsr_model::effects::kShadow, true}),
            "1A2B3C · Y 6 · Blur 20");
  props.set(element, "blur", V::number(4.5));
  EXPECT_EQ(summary(props, owner, {"blur", tsr_model::effects::kBlur, true}), "4.5 pt");

  const auto none_id = *tsr_model::effects::add(props, owner, "drop_shadow");
  props.set(tsr_model::effects::item_target(owner, none_id), "color", V::text("none"));
  // A shadow coloured "none" draws nothing, and the summary says that instead of listing offsets
  // and blur.
  EXPECT_EQ(summary(props, owner, {"drop_shadow", none_id, true}), "Color None: not drawn");
  // No item 99 exists in the stack; the unknown kind alone decides this text.
  EXPECT_EQ(summary(props, owner, {"sparkle", 99, true}), "Not drawn by this version");
}

TEST(EffectPicker, Offers) {
  // The flag chooses between the list for an element (true) and the one for a slide (false). The
  // slide list leaves out the built-in shadow and blur, whose properties have no effect on a
  // slide.
  const auto element = picker(true);
  const auto slide = picker(false);
  std::vector<std::string_view> first;
  for (std::size_t i = 0; i < 4; ++i) first.push_back(element[i].name);
  EXPECT_EQ(first, (std::vector<std::string_view>{"Shadow", "Blur", "Glow", "Hue / Saturation"}));
  // Both lists open with an entry called Blur among the first, but on a slide it stands for the
  // gaussian_blur item and on an element for the built-in.
  EXPECT_EQ(slide[0].id, "gaussian_blur");
  EXPECT_EQ(slide[0].name, "Blur");
  EXPECT_EQ(slide[1].id, "glow");
  for (const auto* list : {&element, &slide}) {
    EXPECT_EQ(std::ranges::count(*list, std::string_view("signal"), &PickerEntry::id), 0);
    // An element still offers gaussian_blur once, next to the built-in blur.
    EXPECT_EQ(std::ranges::count(*list, std::string_view("gaussian_blur"), &PickerEntry::id), 1);
  }
  EXPECT_EQ(std::ranges::count(slide, std::string_view("shadow"), &PickerEntry::id), 0);
  EXPECT_EQ(std::ranges::count(slide, std::string_view("blur"), &PickerEntry::id), 0);
  // Categories ascend after the pinned entries.
  const auto unpinned = std::ranges::find(element, false, &PickerEntry::pinned);
  // The check starts at the first unpinned entry, because the pinned ones before it keep an order
  // of their own. The projection compares categories by their enum value, so reordering the enum
  // reorders the picker.
  EXPECT_TRUE(std::ranges::is_sorted(unpinned, element.end(), {}, [](const PickerEntry& e) {
    return static_cast<int>(e.category);
  }));
}

TEST(EffectPicker, PickResetAndDefaults) {
  Props props;
  const auto owner = Owner::element(3);
  // pick returns the ids of what it added; a single effect gives one id and a preset can give
  // several. For levels it also stores starting values and the vandrelDefaults mark, which resolve
  // later uses to choose fallbacks.
  const auto levels = pick(props, owner, "levels");
  ASSERT_EQ(levels.size(), 1U);
  const auto lt = tsr_model::effects::item_target(owner, levels[0]);
  EXPECT_EQ(props.get(lt, "inputBlack"), V::number(0));
  EXPECT_EQ(props.get(lt, "inputWhite"), V::number(1));
  EXPECT_EQ(props.get(lt, "vandrelDefaults"), V::boolean(true));

  const auto glow = pick(props, owner, "glow");
  ASSERT_EQ(glow.size(), 1U);
  const auto gt = tsr_model::effects::item_target(owner, glow[0]);
  // Not every effect gets the mark: a picked glow has none.
  EXPECT_EQ(props.get(gt, "vandrelDefaults"), std::nullopt);

  const auto liquify = pick(props, owner, "liquify");
  const auto qt = tsr_model::effects::item_target(owner, liquify.at(0));
  // Structured data is stored as JSON text with its type beside the value, so a new liquify begins
  // with a well-formed, empty stroke list.
  EXPECT_EQ(props.get(qt, "strokes"), V::text(R"({"type":"liquify","value":{"strokes":[]}})"));

  const auto dither = pick(props, owner, "dither");
  // A choice is stored as its label and not as a number.
  EXPECT_EQ(props.get(tsr_model::effects::item_target(owner, dither.at(0)), "method"),
            V::text("Floyd–Steinberg"));
  const auto ascii = pick(props, owner, "ascii");
  EXPECT_EQ(props.get(tsr_model::effects::item_target(owner, ascii.at(0)), "opaque"),
            V::boolean(true));

  const auto oil = pick(props, owner, "oil_paint");
  const auto ot = tsr_model::effects::item_target(owner, oil.at(0));
  props.set(ot, "levels", V::number(3));
  props.set(ot, "algorithm", V::text("Kuwahara"));
  // Both changed values go back to what pick stores for this effect: levels from 3 to 10, and the
  // algorithm to its starting label. detail was not touched and must still hold 0.55 afterwards.
  reset(props, owner, oil[0]);
  EXPECT_EQ(props.get(ot, "algorithm"), V::text("median and posterize"));
  EXPECT_EQ(props.get(ot, "levels"), V::number(10));
  EXPECT_EQ(props.get(ot, "detail"), V::number(0.55F));

  // add, unlike pick, is given no values here, so these defaults are computed and not read from
  // the item. drop_shadow has no sigma, hence no default for it.
  const auto shadow = *tsr_model::effects::add(props, owner, "drop_shadow");
  EXPECT_EQ(item_default(props, owner, shadow, "color"), V::text("#000000"));
  EXPECT_EQ(item_default(props, owner, shadow, "opacity"), V::number(0.5F));
  EXPECT_EQ(item_default(props, owner, shadow, "sigma"), std::nullopt);
  EXPECT_EQ(item_default(props, owner, oil[0], "levels"), V::number(10));

  // A choice's default is its label; dither's method defaults to the third.
  const auto* dither_info = deck_effects::find("dither");
  // The label is taken from the registry by position, so rewording the choice does not break this
  // check.
  const auto method = std::ranges::find(dither_info->params, std::string_view("method"),
                                        &deck_effects::ParamSpec::name);
  EXPECT_EQ(row_default(*dither_info, "method"), V::text(std::string(method->kind.choices[2])));
  EXPECT_EQ(row_default(*deck_effects::find("drop_shadow"), "color"), V::text("#000000"));

  // The preview works on a copy.
  const auto before = tsr_model::effects::stack(props, owner).size();
  // A caller can show the returned store and drop it; the stack grows by one in the copy and keeps
  // its size in the original.
  const auto copy = preview(props, owner, "noise");
  EXPECT_EQ(tsr_model::effects::stack(copy, owner).size(), before + 1);
  EXPECT_EQ(tsr_model::effects::stack(props, owner).size(), before);
}

// A built-in has no item of its own to copy. duplicate and save_entry_as_preset therefore receive
// entry_values as a callback that supplies the values an equivalent item would have.
TEST(EffectValues, BuiltInsDuplicateAndSaveAsPresetsWithTheirOwnValues) {
  namespace fx = tsr_model::effects;
  struct Case {
    const char* name;
    // The fixed id under which the built-in appears in the stack. pick returns this id for a
    // built-in instead of making a new one.
    std::uint64_t entry;
    std::vector<std::pair<const char*, V>> own;  // the built-in's properties on the element
    fx::Values values;                           // what a copy of it carries
  };
  // The shadow row sets neither opacity nor spread, yet its copy must carry 0.5 and 0, and its
  // colour comes out in lower case. The blur row shows a change of name: the element's "blur" of 9
  // becomes "sigma" 9.
  const Case cases[] = {
      {"shadow",
       fx::kShadow,
       {{"shadow.color", V::text("#3366CC")},
        {"shadow.x", V::number(-4)},
        {"shadow.y", V::number(2)},
        {"shadow.blur", V::number(6)}},
       {{"type", V::text("drop_shadow")},
        {"color", V::text("#3366cc")},
        {"opacity", V::number(0.5F)},
        {"offsetX", V::number(-4)},
        {"offsetY", V::number(2)},
        {"blur", V::number(6)},
        {"spread", V::number(0)}}},
      {"blur", fx::kBlur, {{"blur", V::number(9)}}, {{"type", V::text("gaussian_blur")}, {"sigma", V::number(9)}}},
  };
  // Puts values in key order so that two lists can be compared whatever order they were built in.
  // It works on its own copy, leaving the original order intact.
  const auto sorted = [](fx::Values v) {
    std::ranges::sort(v, {}, &fx::Values::value_type::first);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Props props;
    const auto owner = Owner::element(4);
    ASSERT_EQ(pick(props, owner, c.name), std::vector<std::uint64_t>{c.entry});
    // These are written after pick so that they replace anything pick stored under the same keys.
    for (const auto& [key, value] : c.own) props.set(Target::element(4), key, value);
    ASSERT_EQ(sorted(entry_values(props, owner, c.entry)), sorted(c.values));

    const auto copy = fx::duplicate(props, owner, c.entry, entry_values);
    ASSERT_TRUE(copy.has_value());
    const auto stack = fx::stack(props, owner);
    ASSERT_EQ(stack.size(), 2U);
    EXPECT_EQ(stack[0].id, c.entry) << "the built-in stays first";
    EXPECT_EQ(stack[1].id, *copy);
    EXPECT_FALSE(stack[1].builtin());
    // item_values reads the stored item directly, so this shows that the values really reached the
    // store and were not computed again from the built-in.
    EXPECT_EQ(sorted(fx::item_values(props, owner, *copy)), sorted(c.values));

    const auto preset = fx::save_entry_as_preset(props, owner, c.entry, "Mine", entry_values);
    ASSERT_TRUE(preset.has_value());
    const auto saved = fx::preset(props, *preset);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->entries.size(), 1U);
    // The type has to lead each saved entry. This is tested on the unsorted list, since sorting
    // would hide a wrong position.
    EXPECT_EQ(saved->entries[0].front().first, "type");
    EXPECT_EQ(sorted(saved->entries[0]), sorted(c.values));
  }
}

TEST(EffectValues, EntryValuesAndImagePaths) {
  Props props;
  const auto owner = Owner::element(4);
  const auto element = Target::element(4);
  props.set(element, "shadow.color", V::text("#FF8000"));
  props.set(element, "shadow.x", V::number(2));
  props.set(element, "shadow.y", V::number(3));
  props.set(element, "shadow.blur", V::number(10));
  props.set(element, "shadow.spread", V::number(4));
  const tsr_model::effects::Values shadow{
      {"type", V::text("drop_shadow")}, {"color", V::text("#ff8000")}, {"opacity", V::number(0.5F)},
      {"offsetX", V::number(2)},        {"offsetY", V::number(3)},     {"blur", V::number(10)},
      {"spread", V::number(4)}};
  // Compared without sorting, so the order of the values counts here: type, colour, opacity,
  // offsets, blur, spread.
  EXPECT_EQ(entry_values(props, owner, tsr_model::effects::kShadow), shadow);
  props.set(element, "shadow.color", V::text("none"));
  props.set(element, "shadow.enabled", V::boolean(false));
  // With colour "none" the offsets, blur and spread are dropped although they are still stored.
  // "enabled" is listed because it is stored as false; the list above, with nothing stored, has no
  // such entry.
  EXPECT_EQ(entry_values(props, owner, tsr_model::effects::kShadow),
            (tsr_model::effects::Values{{"type", V::text("drop_shadow")},
                                        {"color", V::text("none")},
                                        {"enabled", V::boolean(false)}}));
  props.set(element, "blur", V::number(-3));
  // A negative blur is raised to 0, so -3 gives a sigma of 0.
  EXPECT_EQ(
      entry_values(props, owner, tsr_model::effects::kBlur),
      (tsr_model::effects::Values{{"type", V::text("gaussian_blur")}, {"sigma", V::number(0)}}));

  // Duplicating the built-in shadow stores it as an ordinary item.
  props.set(element, "shadow.color", V::text("#FF8000"));
  // Setting nullopt removes the key, which puts the shadow back to its usual enabled state before
  // it is copied.
  props.set(element, "shadow.enabled", std::nullopt);
  // The copy is a separate item in the stack, so from here the element has both the built-in
  // shadow and a stored one.
  const auto copy =
      tsr_model::effects::duplicate(props, owner, tsr_model::effects::kShadow, entry_values);
  ASSERT_TRUE(copy.has_value());
  const auto ct = tsr_model::effects::item_target(owner, *copy);
  EXPECT_EQ(props.get(ct, "type"), V::text("drop_shadow"));
  EXPECT_EQ(props.get(ct, "color"), V::text("#ff8000"));

  // Saving the stack as a preset keeps the built-ins as ordinary effects,
  // which a second element then takes as items.
  props.set(element, "blur", V::number(5));
  const auto preset = tsr_model::effects::save_stack_as_preset(props, owner, "Look", entry_values);
  ASSERT_TRUE(preset.has_value());
  const auto other = Owner::element(77);
  // preset_choice turns the preset's id into the text that pick accepts, so presets and single
  // effects go through the same call.
  const auto added = pick(props, other, tsr_model::effects::preset_choice(*preset));
  std::vector<std::string> types;
  for (const auto& entry : tsr_model::effects::stack(props, other)) types.push_back(entry.kind);
  // The shadow, its duplicate placed after it, then the blur.
  EXPECT_EQ(types, (std::vector<std::string>{"drop_shadow", "drop_shadow", "gaussian_blur"}));
  ASSERT_EQ(added.size(), 3U);
  // Taking index 2 for the blur relies on pick returning ids in stack order, which the list of
  // types above confirms.
  const auto blur_item = tsr_model::effects::item_target(other, added[2]);
  EXPECT_EQ(props.get(blur_item, "sigma"), V::number(5));
  EXPECT_EQ(props.get(blur_item, "vandrelDefaults"), std::nullopt)
      << "a preset writes no insertion values";

  // Image paths: trimmed, sorted, each once; unknown effects add nothing.
  std::string image_effect;
  std::string key;
  // Any registered effect with an image parameter will do, so the test searches for the first one
  // and does not depend on a particular name.
  for (const auto& row : deck_effects::registry()) {
    if (const auto images = deck_effects::image_params(row); !images.empty()) {
      image_effect = row.id;
      key = images.front()->name;
      break;
    }
  }
  ASSERT_FALSE(image_effect.empty());
  // Three items give two paths: " a.png" trims to the same name as the second, and "0.png" sorts
  // before "a.png".
  for (const auto& path : {" a.png", "a.png", "0.png"}) {
    const auto id = *tsr_model::effects::add(props, Owner::slide(1), image_effect);
    props.set(tsr_model::effects::item_target(Owner::slide(1), id), key, V::text(path));
  }
  const auto unknown = *tsr_model::effects::add(props, owner, "sparkle");
  // The unknown effect uses the same key as the real one, so only its type can keep z.png out of
  // the result.
  props.set(tsr_model::effects::item_target(owner, unknown), key, V::text("z.png"));
  EXPECT_EQ(image_paths(props), (std::vector<std::string>{"0.png", "a.png"}));
}

TEST(EffectValues, EmbedAsciiFont) {
  Props props;
  const auto owner = Owner::slide(1);
  const auto id = *tsr_model::effects::add(props, owner, "ascii");
  const auto item = tsr_model::effects::item_target(owner, id);
  // Font 1 removes a stored atlas.
  props.set(item, "glyphAtlas", V::text("stale"));
  props.set(item, "font", V::number(1));
  embed_ascii_font(props, item);
  EXPECT_EQ(props.get(item, "glyphAtlas"), std::nullopt);

  // Font 3 with an installed family writes an atlas that reads back equal.
  props.set(item, "font", V::number(3));
  props.set(item, "systemFont", V::text("DejaVu Sans Mono"));
  props.set(item, "fontSize", V::number(11));
  // The expected atlas is built first with the same family and size. It also shows whether the
  // font is present at all.
  const auto want = deck_effects::fx::ascii::system_atlas("DejaVu Sans Mono", 11);
  if (!want) {
    // Under CI a missing font is a failure, so the check cannot drop out unnoticed there;
    // elsewhere it only skips the test.
    if (std::getenv("CI") != nullptr) FAIL() << "DejaVu Sans Mono is not installed";
    GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  }
  embed_ascii_font(props, item);
  const auto stored = props.get(item, "glyphAtlas");
  ASSERT_TRUE(stored.has_value());
  // The atlas is stored as JSON text, so it is parsed back before comparing. Equality with the
  // atlas built above shows that nothing is lost on the way.
  const auto parsed = deck_model::effect_data::EffectData::from_json_text(stored->display());
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const auto* atlas = std::get_if<deck_model::effect_data::GlyphAtlas>(&parsed->value);
  ASSERT_NE(atlas, nullptr);
  EXPECT_TRUE(atlas->valid());
  EXPECT_EQ(*atlas, *want);
  EXPECT_EQ(atlas->characters.size(), 95U);

  // A family that is not installed writes nothing: the stored atlas stays.
  props.set(item, "systemFont", V::text("No Such Family Anywhere"));
  embed_ascii_font(props, item);
  EXPECT_EQ(props.get(item, "glyphAtlas"), stored);
  // Neither does an unknown font on another item.
  const auto other = tsr_model::effects::item_target(owner, *tsr_model::effects::add(props, owner, "ascii"));
  props.set(other, "font", V::number(2));
  // This part runs only where Courier cannot be loaded, because the expectation is that no atlas
  // gets written.
  if (!deck_effects::fx::ascii::system_atlas("Courier", 13)) {
    embed_ascii_font(props, other);
    EXPECT_EQ(props.get(other, "glyphAtlas"), std::nullopt);
  }
}

}  // namespace
}  // namespace tsr_deck::effects
