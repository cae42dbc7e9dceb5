/*
 * Checks how stored effect settings become the list of effects to draw. resolve() joins an
 * element's shadow, inner-shadow and blur properties with the items in its stack, while themed()
 * parses effect text from a theme; both report what they cannot use through a warnings list. Each
 * resulting Fx has a key, and instance() hashes that key with a scope into an id that stays the
 * same between runs. The last test uses theme programs, which must be installed before their theme
 * is first loaded.
 */
#include "tsr_deck/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "deck_model/hash.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::effects {
namespace {

using tsr_model::props::Target;
using V = PropValue;

constexpr std::uint64_t kElement = 40;
constexpr std::uint64_t kSlide = 7;

// A store, the owner and a plain reader of the owner's properties.
struct Fixture {
  Props props;
  // A case about slides replaces this before anything else, because own(), item() and run() all
  // use the owner current at the time of the call.
  Owner owner = Owner::element(kElement);
  std::vector<std::string> warnings;

  void own(std::string_view key, V v) { props.set(Target::from(owner), key, std::move(v)); }
  // Values go under the item's own target, not the owner's, so an item's "blur" and the element's
  // built-in "blur" are separate settings.
  std::uint64_t item(std::string_view type, std::map<std::string, V> values = {}) {
    const auto id = tsr_model::effects::add(props, owner, type);
    EXPECT_TRUE(id.has_value()) << type;
    const auto target = tsr_model::effects::item_target(owner, *id);
    for (auto& [k, v] : values) props.set(target, k, v);
    return *id;
  }
  std::vector<Fx> run() {
    const auto target = Target::from(owner);
    // The reader looks only at the owner's stored properties, with no theme defaults behind them.
    // The empty argument in the call below is the image resolver.
    const ValueReader read = [&](std::string_view key) { return props.get(target, key); };
    return resolve(props, owner, read, {}, warnings);
  }
};

// A missing or non-numeric parameter gives NaN, which equals nothing, so a comparison on it fails
// instead of passing with a made-up zero.
float num(const Fx& fx, std::string_view key) {
  const auto found = fx.params.find(key);
  if (found == fx.params.end()) return NAN;
  return found->second.as_f32().value_or(NAN);
}

// setup fills a fresh fixture and check receives the effects and warnings that came out. An ASSERT
// inside check leaves only that function, so later cases still run.
struct Case {
  std::string name;
  std::function<void(Fixture&)> setup;
  std::function<void(const std::vector<Fx>&, const std::vector<std::string>&)> check;
};

TEST(EffectResolve, Table) {
  const std::vector<Case> cases = {
      {"element with only shadow.blur gets a legacy shadow first",
       [](Fixture& f) {
         // The item is added before the shadow property, yet the shadow must come out first:
         // built-in shadows lead whatever the order of writing.
         f.item("gaussian_blur");
         f.own("shadow.blur", V::number(6));
       },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 2U);
         EXPECT_EQ(fx[0].key, "shadow");
         EXPECT_EQ(fx[0].effect, "drop_shadow");
         EXPECT_TRUE(fx[0].shadow);
         EXPECT_FLOAT_EQ(num(fx[0], "blur"), 6);
         EXPECT_FLOAT_EQ(num(fx[0], "opacity"), 0.5F);
         EXPECT_EQ(fx[1].effect, "gaussian_blur");
       }},
      {"slide with shadow.blur gets none",
       [](Fixture& f) {
         // These three properties are read for elements only. Each would give an effect on an
         // element, and on a slide all are ignored.
         f.owner = Owner::slide(kSlide);
         f.own("shadow.blur", V::number(6));
         f.own("blur", V::number(6));
         f.own("inner-shadow", V::boolean(true));
       },
       [](const auto& fx, const auto&) { EXPECT_TRUE(fx.empty()); }},
      {"blur 0 gives no blur effect", [](Fixture& f) { f.own("blur", V::number(0)); },
       [](const auto& fx, const auto&) { EXPECT_TRUE(fx.empty()); }},
      {"blur 900 gives sigma 500", [](Fixture& f) { f.own("blur", V::number(900)); },
       [](const auto& fx, const auto&) {
         // Sigma is capped, so 900 comes out as 500.
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_EQ(fx[0].key, "blur");
         EXPECT_FLOAT_EQ(num(fx[0], "sigma"), 500);
         EXPECT_FALSE(fx[0].shadow);
       }},
      {"inner-shadow true alone", [](Fixture& f) { f.own("inner-shadow", V::boolean(true)); },
       [](const auto& fx, const auto&) {
         // True on its own means an inner shadow made wholly of defaults: half-opaque black,
         // offset 4 down, blur 12, no spread.
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_EQ(fx[0].effect, "inner_shadow");
         EXPECT_TRUE(fx[0].shadow);
         EXPECT_FLOAT_EQ(num(fx[0], "red"), 0);
         EXPECT_FLOAT_EQ(num(fx[0], "opacity"), 0.5F);
         EXPECT_FLOAT_EQ(num(fx[0], "offsetX"), 0);
         EXPECT_FLOAT_EQ(num(fx[0], "offsetY"), 4);
         EXPECT_FLOAT_EQ(num(fx[0], "blur"), 12);
         EXPECT_FLOAT_EQ(num(fx[0], "spread"), 0);
       }},
      {"inner-shadow false", [](Fixture& f) { f.own("inner-shadow", V::boolean(false)); },
       [](const auto& fx, const auto&) { EXPECT_TRUE(fx.empty()); }},
      {"inner-shadow none", [](Fixture& f) { f.own("inner-shadow", V::text("none")); },
       [](const auto& fx, const auto&) { EXPECT_TRUE(fx.empty()); }},
      {"inner-shadow colour alpha 0.4 keeps 0.4",
       [](Fixture& f) { f.own("inner-shadow.color", V::text("#FF000066")); },
       [](const auto& fx, const auto&) {
         // The last two digits are the alpha: hex 66 is 102, and 102/255 = 0.4. It takes the place
         // of the default opacity of 0.5.
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_NEAR(num(fx[0], "opacity"), 0.4F, 1e-3);
         EXPECT_FLOAT_EQ(num(fx[0], "red"), 1);
       }},
      {"inner-shadow colour alpha 0.4 with opacity 50 gives 0.2",
       [](Fixture& f) {
         f.own("inner-shadow.color", V::text("#FF000066"));
         f.own("inner-shadow.opacity", V::number(50));
       },
       [](const auto& fx, const auto&) {
         // The opacity property is a percentage and multiplies the colour's alpha: 0.4 × 50/100 =
         // 0.2.
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_NEAR(num(fx[0], "opacity"), 0.2F, 1e-3);
       }},
      {"theme item with no theme warns", [](Fixture& f) { f.item("theme:glow"); },
       [](const auto& fx, const auto& warnings) {
         EXPECT_TRUE(fx.empty());
         EXPECT_EQ(warnings, std::vector<std::string>{"the effect 'theme:glow' is not available in "
                                                      "this version; it is kept but not drawn"});
       }},
      {"transparent drop shadow gives nothing",
       [](Fixture& f) {
         // The item is explicitly enabled, so its colour alone is what removes it.
         f.item("drop_shadow", {{"color", V::text("transparent")}, {"enabled", V::boolean(true)}});
       },
       [](const auto& fx, const auto&) { EXPECT_TRUE(fx.empty()); }},
      {"coloured drop shadow item",
       [](Fixture& f) {
         f.item("drop_shadow", {{"color", V::text("#FF0000")}, {"blur", V::number(3)}});
       },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_TRUE(fx[0].shadow);
         EXPECT_FLOAT_EQ(num(fx[0], "red"), 1);
         EXPECT_FLOAT_EQ(num(fx[0], "blur"), 3);
         EXPECT_TRUE(fx[0].key.starts_with("tsr-fx:"));
       }},
      {"marked noise gets kind 8",
       [](Fixture& f) {
         // No kind is stored. The mark changes the value used for a missing one, from 0 to 8, as
         // the unmarked case that follows shows.
         f.item("noise", {{"vandrelDefaults", V::boolean(true)}});
       },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_FLOAT_EQ(num(fx[0], "kind"), 8);
         EXPECT_FLOAT_EQ(num(fx[0], "opacity"), 1);
       }},
      {"unmarked noise keeps the default kind", [](Fixture& f) { f.item("noise"); },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_FLOAT_EQ(num(fx[0], "kind"), 0);
       }},
      {"choice in capitals with spaces",
       [](Fixture& f) {
         // Choice labels are matched after trimming and without regard to case, and the result is
         // the choice's number.
         f.item("dither", {{"method", V::text("  FLOYD–STEINBERG ")}});
       },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_FLOAT_EQ(num(fx[0], "method"), 6);
       }},
      {"hue item reads its numbers and disabled flag",
       [](Fixture& f) {
         // Numbers stored as text are read as numbers. A disabled effect, unlike a transparent
         // shadow, stays in the list and carries the flag.
         f.item("hue_saturation", {{"hue", V::text("180")}, {"enabled", V::boolean(false)}});
       },
       [](const auto& fx, const auto&) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_FLOAT_EQ(num(fx[0], "hue"), 180);
         EXPECT_FALSE(fx[0].enabled);
       }},
      {"unknown effect warns", [](Fixture& f) { f.item("sparkle"); },
       [](const auto& fx, const auto& warnings) {
         EXPECT_TRUE(fx.empty());
         ASSERT_EQ(warnings.size(), 1U);
         EXPECT_EQ(
             warnings[0],
             "the effect 'sparkle' is not available in this version; it is kept but not drawn");
       }},
      {"bad effect data warns and is left out",
       [](Fixture& f) {
         // Text that does not parse costs only its own parameter: the effect itself is still
         // listed, along with a warning.
         f.item("liquify", {{"strokes", V::text("{not json")}});
       },
       [](const auto& fx, const auto& warnings) {
         ASSERT_EQ(fx.size(), 1U);
         EXPECT_FALSE(fx[0].params.contains("strokes"));
         ASSERT_EQ(warnings.size(), 1U);
         EXPECT_TRUE(warnings[0].starts_with("Invalid Strokes for ")) << warnings[0];
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps properties and warnings from carrying over to the next.
    Fixture f;
    c.setup(f);
    const auto out = f.run();
    c.check(out, f.warnings);
  }
}

TEST(EffectResolve, ConvertingTwiceGivesTheSameIds) {
  Fixture f;
  f.own("shadow.x", V::number(3));
  f.item("gaussian_blur");
  const auto a = f.run();
  const auto b = f.run();
  ASSERT_EQ(a.size(), 2U);
  ASSERT_EQ(b.size(), 2U);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Ids must depend on the stored data alone, so two runs over the same store have to agree.
    EXPECT_EQ(a[i].instance("scope").id, b[i].instance("scope").id) << i;
  }
  EXPECT_NE(a[0].instance("scope").id, a[1].instance("scope").id);
  // The same effect in two scopes gets two ids, so one set of settings can be drawn in several
  // places without a clash.
  EXPECT_NE(a[0].instance("scope").id, a[0].instance("other").id);
  // "tsr-fx:" keys put the scope between the prefix and the entry.
  Fx item;
  // With scope "s" the hashed text is "tsr-fx:s:16". Changing how this text is built changes every
  // id derived from such keys.
  item.key = "tsr-fx:16";
  EXPECT_EQ(item.instance("s").id,
            deck_model::EffectId::from_u128(deck_model::hash::stable_id("tsr-fx:s:16")));
  Fx round;
  // A key without the prefix simply follows the scope, giving "p:bg:round".
  round.key = "round";
  EXPECT_EQ(round.instance("p:bg").id,
            deck_model::EffectId::from_u128(deck_model::hash::stable_id("p:bg:round")));
}

TEST(EffectResolve, SlideEffectsAreScopedBySlide) {
  Fixture f;
  f.owner = Owner::slide(kSlide);
  f.item("hue_saturation", {{"hue", V::number(90)}});
  std::vector<std::string> warnings;
  const auto list = slide_effects(f.props, kSlide, {}, warnings);
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].effect, "hue_saturation");
  // The item's id is chosen by the store, so it is read back to build the expected text.
  // slide_effects uses "tsr-slide:7" as the scope here.
  const auto entry = tsr_model::effects::stack(f.props, f.owner).at(0).id;
  EXPECT_EQ(list[0].id,
            deck_model::EffectId::from_u128(deck_model::hash::stable_id(
                "tsr-fx:tsr-slide:" + std::to_string(kSlide) + ":" + std::to_string(entry))));
  EXPECT_TRUE(warnings.empty());
  // The only effect belongs to a slide, so final_effects has nothing to return.
  EXPECT_TRUE(final_effects(f.props, {}, warnings).empty());
}

TEST(EffectResolve, ImageInputsComeFromTheAssetTable) {
  const auto* info = deck_effects::find("displacement_map");
  const deck_effects::EffectInfo* with_image = info;
  // displacement_map is preferred, but any registered effect with an image parameter can stand in
  // when it is absent or takes no image.
  if (with_image == nullptr || deck_effects::image_params(*with_image).empty()) {
    with_image = nullptr;
    for (const auto& row : deck_effects::registry()) {
      if (!deck_effects::image_params(row).empty()) {
        with_image = &row;
        break;
      }
    }
  }
  ASSERT_NE(with_image, nullptr);
  const std::string key(deck_effects::image_params(*with_image).front()->name);
  const auto asset = deck_model::AssetId::from_u128(5);
  for (const auto& [path, found] : {std::pair{" a.png ", true}, std::pair{"b.png", false}}) {
    SCOPED_TRACE(path);
    Fixture f;
    f.item(with_image->id, {{key, V::text(path)}});
    // The resolver matches "a.png" exactly, so the first path succeeds only if resolve trims the
    // spaces before asking.
    const ImageResolver image = [&](std::string_view p) -> std::optional<deck_model::AssetId> {
      if (p == "a.png") return asset;
      return std::nullopt;
    };
    const auto target = Target::from(f.owner);
    const auto out = resolve(
        f.props, f.owner, [&](std::string_view k) { return f.props.get(target, k); }, image,
        f.warnings);
    // The effect is listed in both cases. When the image is not found it merely lacks that input,
    // and the warning explains why it is not drawn.
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].inputs.contains(key), found);
    EXPECT_EQ(f.warnings.empty(), found);
    if (!found) {
      EXPECT_EQ(f.warnings[0], "the image 'b.png' of " + std::string(with_image->name) +
                                   " is not in the asset table; the effect is not drawn");
    }
  }
}

TEST(ThemeEffects, Table) {
  struct Row {
    std::string text;
    std::vector<std::pair<std::string, float>> numbers;  // of the first effect
    std::size_t count;
    std::vector<std::string> warnings;
    std::string last_key;
  };
  // Entries are split at ";" and blank ones are skipped. A parameter may use ":" or "="; "sigma
  // 20" has neither, so sigma stays 8 without a warning, while a well-formed but unknown name
  // gives one. The number in a key counts the unknown entry too, so in "x; gaussian_blur" the blur
  // is theme1. A colour is spread over channels: #00FF00 sets highlightColorRed to 0 and
  // highlightColorGreen to 1.
  const std::vector<Row> rows = {
      {"", {}, 0, {}, ""},
      {" ; ;  ", {}, 0, {}, ""},
      {"gaussian_blur(sigma: 20)", {{"sigma", 20}}, 1, {}, "tsr-fx:theme0"},
      {"gaussian_blur(sigma 20)", {{"sigma", 8}}, 1, {}, "tsr-fx:theme0"},
      {"gaussian_blur(sigma = 14 )", {{"sigma", 14}}, 1, {}, "tsr-fx:theme0"},
      {"gaussian_blur(radius: 3)",
       {{"sigma", 8}},
       1,
       {"theme effect gaussian_blur: 'radius: 3' is not a parameter"},
       "tsr-fx:theme0"},
      {"drop_shadow(red: 1)",
       {},
       1,
       {"theme effect drop_shadow: 'red: 1' is not a parameter"},
       "tsr-fx:theme0"},
      {"drop_shadow(color: #FF0000)",
       {{"red", 1}, {"green", 0}, {"opacity", 0.5F}, {"offsetX", 0}, {"offsetY", 8}, {"blur", 16}},
       1,
       {},
       "tsr-fx:theme0"},
      {"x; gaussian_blur",
       {{"sigma", 8}},
       1,
       {"theme effect 'x' is not known to this version"},
       "tsr-fx:theme1"},
      {"dither(method: floyd–steinberg)", {{"method", 6}}, 1, {}, "tsr-fx:theme0"},
      {"bevel(highlightColor: #00FF00)",
       {{"highlightColorRed", 0}, {"highlightColorGreen", 1}},
       1,
       {},
       "tsr-fx:theme0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Props props;
    std::vector<std::string> warnings;
    const auto out = themed(props, row.text, warnings);
    // This has to stop the test on a mismatch, because the lines below index the list.
    ASSERT_EQ(out.size(), row.count);
    EXPECT_EQ(warnings, row.warnings);
    if (out.empty()) continue;
    for (const auto& [key, v] : row.numbers) EXPECT_NEAR(num(out[0], key), v, 1e-5) << key;
    EXPECT_EQ(out.back().key, row.last_key);
    // Among the effects in this table, drop_shadow is the one that counts as a shadow.
    EXPECT_EQ(out[0].shadow, out[0].effect == "drop_shadow");
  }
}

}  // namespace
}  // namespace tsr_deck::effects

namespace tsr_deck::effects {
namespace {

// The catalog's first theme with two effect programs; installed before
// anything in this binary loads that theme.
const tsr_model::themes::Theme* program_theme() {
  const auto& catalog = tsr_model::themes::catalog();
  if (catalog.empty()) return nullptr;
  const auto& theme = catalog.front();
  (void)theme.install(R"({"values": [], "effects": {"glow": {"source": "fn glow() {}"},
      "sheen": {"title": "Sheen", "source": "fn sheen() {}"}}})");
  // Whether the programs took hold is judged by looking one up, so a null here covers both a
  // failed install and a theme that was already loaded.
  return theme.effect("glow") != nullptr ? &theme : nullptr;
}

TEST(ThemePrograms, ItemsAndListsTakeTheChosenThemesPrograms) {
  const auto* theme = program_theme();
  if (theme == nullptr) GTEST_SKIP() << "no theme catalog";
  Props props;
  ASSERT_TRUE(tsr_model::themes::choose(props, theme->id()));
  ASSERT_EQ(tsr_model::themes::chosen(props), theme);

  std::vector<std::string> warnings;
  const auto listed = themed(props, "theme:glow(strength: 2); theme:sheen", warnings);
  // The parameters are refused with a warning, but the effect is still listed and its params stay
  // empty.
  EXPECT_EQ(warnings, std::vector<std::string>{"theme effect 'theme:glow' takes no parameters"});
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0].effect, "theme:glow");
  EXPECT_EQ(listed[0].key, "tsr-fx:theme0");
  ASSERT_TRUE(listed[0].program.has_value());
  // The program's source travels with the effect, so later steps need not look it up in the theme
  // again.
  EXPECT_EQ(listed[0].program->str(), "fn glow() {}");
  EXPECT_TRUE(listed[0].params.empty());
  EXPECT_EQ(listed[1].key, "tsr-fx:theme1");

  const auto owner = Owner::element(5);
  const auto item = *tsr_model::effects::add(props, owner, "theme:sheen");
  warnings.clear();
  const auto target = tsr_model::props::Target::from(owner);
  const auto resolved = resolve(
      props, owner, [&](std::string_view k) { return props.get(target, k); }, {}, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(resolved.size(), 1U);
  EXPECT_EQ(resolved[0].effect, "theme:sheen");
  // An item's key ends in its id in the stack, whereas an effect listed by a theme is numbered by
  // position.
  EXPECT_EQ(resolved[0].key, "tsr-fx:" + std::to_string(item));
  EXPECT_EQ(resolved[0].instance("s").program, resolved[0].program);

  // glow was installed without a title, so its own name is shown; sheen has one, and the title is
  // used.
  EXPECT_EQ(name_in(props, "theme:glow"), "glow");
  EXPECT_EQ(name_in(props, "theme:sheen"), "Sheen");
  EXPECT_EQ(name_in(props, "theme:missing"), "Unknown (theme:missing)");
  EXPECT_NE(theme_effect(props, "theme:glow"), nullptr);
  // The lookup needs the "theme:" prefix and a chosen theme. A bare "glow" is not matched, and a
  // store with no theme chosen finds nothing.
  EXPECT_EQ(theme_effect(props, "glow"), nullptr);
  EXPECT_EQ(theme_effect(Props{}, "theme:glow"), nullptr);
}

}  // namespace
}  // namespace tsr_deck::effects
