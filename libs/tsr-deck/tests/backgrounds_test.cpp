/*
 * Checks how a slide's animated backgrounds are chosen, configured and turned into layers. A list
 * joined by plus signs picks kinds from a fixed table; a settings text is split into pairs,
 * narrowed to one master and one kind, and completed with defaults taken from the look and the
 * scene. The early tests follow only that lookup, through values_for(). Later ones store both
 * texts on a slide with slide_props() and call layers(), which returns the layers and warnings, or
 * the form functions, which read and rewrite the same settings text.
 */
#include "tsr_deck/backgrounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"

namespace tsr_deck::background {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The number reappears in the readable ids below, such as "tsr-slide:42:background-animation".
constexpr std::uint64_t kSlide = 42;

PropValue text(std::string_view t) { return PropValue::text(std::string(t)); }

Props slide_props(std::string_view animation, std::string_view settings,
                  std::string_view master = "") {
  Props props;
  props.set(Target::slide(kSlide), "background-animation", text(animation));
  // An empty argument leaves the property unset instead of storing an empty text, so the slide
  // behaves as if nobody had touched it.
  if (!settings.empty())
    props.set(Target::slide(kSlide), "background-animation-settings", text(settings));
  if (!master.empty()) props.set(Target::slide(kSlide), "master", text(master));
  return props;
}

// The result keeps a pointer to the look, so the look passed in must outlive it. Settings are
// parsed for all chosen kinds first and then narrowed to the one asked for.
Values values_for(std::string_view id, std::string_view animation, std::string_view settings,
                  const Look& look, Scene scene = {}) {
  const auto ids = names(animation);
  const auto parsed = Settings::parse(pairs(settings), look.master);
  return Values{.background = background(id),
                .settings = Settings::only(id, ids, parsed),
                .look = &look,
                .scene = std::move(scene)};
}

// Layer ids are hashes of readable strings; hashing the same string here lets the tests spell out
// which id they expect.
deck_model::LayerId id_of(const std::string& t) {
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(t));
}

TEST(Backgrounds, TableHoldsTheSevenKindsInOrder) {
  const std::vector<std::string_view> ids = {"stipple-field", "living-light",   "sine-grid",
                                             "shapes",        "floating-cubes", "light-curtain",
                                             "moving-words"};
  ASSERT_EQ(BACKGROUNDS.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(BACKGROUNDS[k].id, ids[k]);
    // The lookup returns the table's own entry, so addresses are compared, not just contents.
    EXPECT_EQ(background(ids[k]), &BACKGROUNDS[k]);
    // Every kind but the words can morph between slides.
    EXPECT_EQ(BACKGROUNDS[k].setting("morph") != nullptr, ids[k] != "moving-words") << ids[k];
  }
  // Kind names must match exactly, including case. Setting names may be aliases, and looking one
  // up returns the entry with its canonical key.
  EXPECT_EQ(background("Sine-Grid"), nullptr);
  EXPECT_EQ(background("sine-grid")->setting("bgcolor")->key, "background");
  EXPECT_EQ(background("stipple-field")->setting("speed")->key, "pace");
  EXPECT_EQ(background("shapes")->setting("lines")->key, "colors");
  EXPECT_EQ(background("moving-words")->setting("fontsize")->key, "size");
  EXPECT_EQ(background("sine-grid")->setting("sparkle"), nullptr);
}

TEST(Backgrounds, SettingsTextIsRead) {
  Look look;
  look.master = "regular1";
  Look title = look;
  title.master = "title1";
  // Blank parts and "none" are dropped and the rest is trimmed, without losing the order.
  EXPECT_EQ(names(" sine-grid + none + + shapes "),
            (std::vector<std::string>{"sine-grid", "shapes"}));

  struct Case {
    std::string_view what, id, animation, settings, key;
    const Look* look;
    float expected;
  };
  // The rows cover three rules. A canonical key beats its alias wherever it stands: "speed: 2;
  // pace: 3" gives 2 for the sine grid but 3 for the stipple field, whose own key is pace. Between
  // a qualified and an unqualified form of one key the later wins. A value that cannot be read, or
  // that has no entry for the master, falls back to the default. The percent sign is ignored, so
  // 150% reads as 150 and is capped at 10.
  const Case cases[] = {
      {"percent is not a fraction, clamped", "stipple-field", "stipple-field", "pace: 150%", "pace",
       &look, 10.0F},
      {"keys are lower-cased", "sine-grid", "sine-grid", "Speed: 2", "speed", &look, 2.0F},
      {"canonical key first", "sine-grid", "sine-grid", "speed: 2; pace: 3", "speed", &look, 2.0F},
      {"the stipple field's key is pace", "stipple-field", "stipple-field", "speed: 2; pace: 3",
       "pace", &look, 3.0F},
      {"per master", "sine-grid", "sine-grid", "opacity: title1: 0.2, default: 0.6", "opacity",
       &title, 0.2F},
      {"per master fallback", "sine-grid", "sine-grid", "opacity: title1: 0.2, default: 0.6",
       "opacity", &look, 0.6F},
      {"per master without fallback", "sine-grid", "sine-grid", "opacity: title1: 0.2", "opacity",
       &look, 0.5F},
      {"unparsable number", "sine-grid", "sine-grid", "density: lots", "density", &look, 30.0F},
      {"later unqualified wins", "sine-grid", "sine-grid+shapes", "sine-grid.speed: 2; speed: 3",
       "speed", &look, 3.0F},
      {"later qualified wins", "sine-grid", "sine-grid+shapes", "speed: 3; sine-grid.speed: 2",
       "speed", &look, 2.0F},
      {"other's unqualified", "shapes", "sine-grid+shapes", "speed: 3; sine-grid.speed: 2", "speed",
       &look, 3.0F},
      {"qualified for another kind", "sine-grid", "sine-grid+shapes", "shapes.count: 5; density: 9",
       "density", &look, 9.0F},
  };
  for (const auto& c : cases) {
    const auto v = values_for(c.id, c.animation, c.settings, *c.look);
    EXPECT_FLOAT_EQ(v.num(c.key), c.expected) << c.what;
  }
  const auto shapes = values_for("shapes", "sine-grid+shapes", "shapes.count: 5", look);
  EXPECT_FLOAT_EQ(shapes.num("count"), 5.0F);
  // A pair qualified for another kind is removed during narrowing, so nothing remains here at all.
  EXPECT_TRUE(
      values_for("sine-grid", "sine-grid+shapes", "shapes.count: 5", look).settings.pairs.empty());

  EXPECT_EQ(values_for("sine-grid", "sine-grid", "colors: #FF0000, nonsense", look).colors(),
            (std::vector<Color>{Color::rgba(1, 0, 0, 1)}));
  // Unreadable colours are skipped one by one; only when none is left does the default palette of
  // three step in.
  EXPECT_EQ(values_for("sine-grid", "sine-grid", "colors: nonsense", look).colors().size(), 3U);
  // An unknown word leaves the flag at its default, while a known one is accepted in any case.
  EXPECT_FALSE(values_for("stipple-field", "stipple-field", "invert: maybe", look).flag("invert"));
  EXPECT_TRUE(values_for("stipple-field", "stipple-field", "invert: YES", look).flag("invert"));
  EXPECT_FALSE(values_for("stipple-field", "stipple-field", "", look).flag("invert"));
}

TEST(Backgrounds, PerMasterMapsAndPlainValues) {
  // A comma both separates entries and continues a value. "#000000" has no name before it, so it
  // joins title1's value; "default:" starts a new entry.
  const auto map = master_entries("title1: #FFFFFF, #000000, default: #222222");
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, (std::vector<Pair>{{"title1", "#FFFFFF,#000000"}, {"default", "#222222"}}));
  // The commas of a colour function must not make it a map: without a name in front the text
  // counts as a plain value.
  EXPECT_FALSE(master_entries("rgba(0, 0, 0, 0.5)").has_value());
  EXPECT_FALSE(master_entries("bad name: 1").has_value());
  EXPECT_TRUE(master_entries("*: 1").has_value());
  // Keys are trimmed and lower-cased. A part without a colon or without a key is dropped silently.
  EXPECT_EQ(pairs(" A : 1 ; nothing ; : 2 ;b:3"), (std::vector<Pair>{{"a", "1"}, {"b", "3"}}));
}

TEST(Backgrounds, DefaultsFollowTheLook) {
  Look look;
  look.master = "title2";
  look.background = Color::rgba(0, 0, 0, 1);
  look.text = Color::rgba(1, 1, 1, 1);
  look.accent = Color::rgba(1, 0, 0, 1);
  const auto stipple = values_for("stipple-field", "stipple-field", "", look);
  EXPECT_EQ(stipple.default_("shapes"), "silk");
  EXPECT_EQ(stipple.default_("colors"), "#FFFFFF");
  // The default opacity depends on the background: a dark one gives 0.75, while the look in the
  // settings test gives 0.5.
  EXPECT_EQ(values_for("sine-grid", "sine-grid", "", look).default_("opacity"), "0.75") << "dark";
  EXPECT_EQ(
      values_for("shapes", "shapes", "", look, Scene{.title = "", .index = 3}).default_("seed"),
      "22");
  // The second colour is the accent mixed half and half with white, 127.5 rounding up to 80 in
  // hex; the third is the accent at 0.6 strength, 153 or 99 in hex; the last is a middle grey.
  EXPECT_EQ(palette_list(look, 4), "#FF0000, #FF8080, #990000, #808080");
  // Channels are clamped before conversion, so 1.5 gives FF and -1 gives 00. Alpha is left out.
  EXPECT_EQ(hex(Color::rgba(1.5F, -1.0F, 0.5F, 0.2F)), "#FF0080");
  EXPECT_EQ(values_for("moving-words", "moving-words", "", look, Scene{.title = "Big Bang"})
                .default_("text"),
            "BIG, BANG");
}

TEST(Backgrounds, DefaultWords) {
  struct Case {
    std::string_view title;
    std::vector<std::string> words;
  };
  // "3" and "of" are dropped while longer words remain, but a title made only of short words keeps
  // them. At most five words are used, and a title with no word at all gets the stock pair.
  // Upper-casing may lengthen a word, as ß becomes SS.
  const Case cases[] = {
      {"The 3 Laws of Motion!", {"THE", "LAWS", "MOTION"}},
      {"A b", {"A", "B"}},
      {"", {"MOVING", "WORDS"}},
      {"!! ??", {"MOVING", "WORDS"}},
      {"one two three four five six", {"ONE", "TWO", "THREE", "FOUR", "FIVE"}},
      {"straße", {"STRASSE"}},
  };
  for (const auto& c : cases) EXPECT_EQ(default_words(c.title), c.words) << c.title;
}

TEST(Backgrounds, RewritesForAChangedChoice) {
  // Only the unqualified key that the sine grid knows receives its name. "shapes.count" is already
  // qualified, and "sparkle" is unknown to the kind, so both stay as written.
  EXPECT_EQ(qualify_settings("speed: 2; shapes.count: 3; sparkle: 1", "sine-grid"),
            "sine-grid.speed: 2; shapes.count: 3; sparkle: 1");
  const std::vector<std::string> ids = {"sine-grid"};
  // Three parts go: one for a kind no longer chosen, one unknown without a qualifier and one
  // unknown with it.
  EXPECT_EQ(
      prune("speed: 2; shapes.count: 3; sparkle: 1; sine-grid.density: 9; sine-grid.nope: 1", ids),
      "speed: 2; sine-grid.density: 9");
  // Items count from zero and a blank one keeps its place, so the third colour is still at index
  // 2. A blank item and an index past the end both read as absent.
  EXPECT_EQ(list_item("#111, , #333", 1), std::nullopt);
  EXPECT_EQ(list_item("#111, , #333", 2), "#333");
  EXPECT_EQ(list_item("#111", 4), std::nullopt);
}

TEST(BackgroundsDeathTest, AMissingKeyStops) {
  Look look;
  const auto v = values_for("sine-grid", "sine-grid", "", look);
  // Asking for a key the kind does not have is a programming mistake and ends the process; it is
  // not treated like bad user input, which falls back to defaults.
  EXPECT_DEATH((void)v.num("sparkle"), "sine-grid has no setting 'sparkle'");
  EXPECT_DEATH((void)v.default_("text"), "sine-grid has no setting 'text'");
}

TEST(BackgroundLayers, IdsNamesAndWarnings) {
  Look look;
  look.master = "regular1";
  look.background = Color::rgba(0.2F, 0.3F, 0.4F, 1.0F);
  {
    const auto props = slide_props("sine-grid+sine-grid", "");
    const auto out = layers(props, kSlide, look, false, {}, nullptr);
    ASSERT_EQ(out.layers.size(), 2U);
    EXPECT_TRUE(out.warnings.empty());
    // These ids carry no slide number, so the same background on another slide gets the same id.
    // The second copy of a kind needs a suffix to stay distinct.
    EXPECT_EQ(out.layers[0].id, id_of("tsr-background:sine-grid"));
    EXPECT_EQ(out.layers[1].id, id_of("tsr-background:sine-grid:1"));
    EXPECT_EQ(out.layers[0].name, "background-animation");
    EXPECT_EQ(out.layers[1].name, "background-animation-2");
  }
  {
    const auto props = slide_props("sine-grid+sine-grid", "morph: off");
    const auto out = layers(props, kSlide, look, false, {}, nullptr);
    ASSERT_EQ(out.layers.size(), 2U);
    // With morphing off the slide's number goes into the id, so equal backgrounds on two slides no
    // longer match.
    EXPECT_EQ(out.layers[0].id, id_of("tsr-slide:42:background-animation"));
    EXPECT_EQ(out.layers[1].id, id_of("tsr-slide:42:background-animation:1"));
  }
  // A reference into the layer, so what is read from it outlives the call.
  const auto procedural = [](const deck_model::Layer& l) -> const auto& {
    return std::get<deck_model::LayerKind::Procedural>(l.kind.value).procedural;
  };
  {
    const auto props = slide_props("ripple+sine-grid", "sparkle: 3; shapes.count: 3");
    const auto out = layers(props, kSlide, look, false, {}, nullptr);
    ASSERT_EQ(out.layers.size(), 1U);
    // "shapes.count" brings no warning even though shapes is not chosen; only the key without a
    // qualifier is reported.
    EXPECT_EQ(out.warnings,
              (std::vector<std::string>{"unknown animated background 'ripple'",
                                        "animated background setting 'sparkle' is not known to "
                                        "sine-grid"}));
    // An unknown kind yields no layer but still uses up its position, so the sine grid keeps the
    // number 2.
    EXPECT_EQ(out.layers[0].name, "background-animation-2");
    // Only the background in first position paints an opaque base. This one keeps the look's
    // colour but with zero alpha.
    EXPECT_EQ(procedural(out.layers[0]).base.a, 0.0F);
    EXPECT_EQ(procedural(out.layers[0]).base.r, 0.2F);
  }
  {
    const auto props = slide_props("sine-grid", "");
    const auto plain = layers(props, kSlide, look, false, {}, nullptr);
    EXPECT_EQ(procedural(plain.layers[0]).base, look.background);
    // Over an image the base turns transparent so that the image shows through. A colour named in
    // the settings, as in the next call, stays opaque even then.
    const auto over_image = layers(props, kSlide, look, true, {}, nullptr);
    EXPECT_EQ(procedural(over_image.layers[0]).base.a, 0.0F);
    const auto named =
        layers(slide_props("sine-grid", "bg: #00FF00"), kSlide, look, true, {}, nullptr);
    EXPECT_EQ(procedural(named.layers[0]).base, Color::rgba(0, 1, 0, 1));
  }
  {
    const auto spiral =
        layers(slide_props("stipple-field", "shapes: spiral"), kSlide, look, false, {}, nullptr);
    EXPECT_EQ(spiral.warnings, (std::vector<std::string>{"unknown stipple shape 'spiral'"}));
    const auto& s =
        std::get<deck_model::Generator::Stipple>(procedural(spiral.layers[0]).generator.value);
    EXPECT_EQ(s.shape, deck_model::StippleShape::Tidal) << "the master's default";
    const auto halo =
        layers(slide_props("stipple-field", "shapes: HALO"), kSlide, look, false, {}, nullptr);
    EXPECT_TRUE(halo.warnings.empty());
    EXPECT_EQ(
        std::get<deck_model::Generator::Stipple>(procedural(halo.layers[0]).generator.value).shape,
        deck_model::StippleShape::Halo);
    // Only the shape was set, so the default applies to the colours, and for this kind it is a
    // single one.
    EXPECT_EQ(procedural(halo.layers[0]).colors.size(), 1U);
  }
}

TEST(BackgroundLayers, RecordsPerKindAndStillScenes) {
  Look look;
  const auto props = slide_props(
      "stipple-field+living-light+sine-grid+shapes+floating-cubes+light-curtain+moving-words",
      "speed: 2; count: 4.9; travel: 2; seed: 12");
  const auto running = layers(props, kSlide, look, false, Scene{.title = "x", .index = 3}, nullptr);
  // The first six kinds give one layer each; the words come last and give several, so the total is
  // only bounded from below.
  ASSERT_GE(running.layers.size(), 7U);
  // Unqualified keys reach every kind; those that lack them say so.
  for (const auto& w : running.warnings)
    EXPECT_TRUE(w.starts_with("animated background setting '")) << w;
  EXPECT_EQ(std::ranges::count(running.warnings,
                               "animated background setting 'count' is not known to sine-grid"),
            1);
  const auto proc = [&](const Layers& l, std::size_t k) {
    return std::get<deck_model::LayerKind::Procedural>(l.layers[k].kind.value).procedural;
  };
  // The loop stops at six because the word layers hold text, and reading them as procedural would
  // throw. The stipple field takes "speed" as an alias of its pace.
  for (std::size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(proc(running, k).pace, 2.0F) << k;
  const auto shapes = proc(running, 3);
  // Counts are cut off, not rounded: 4.9 becomes 4.
  EXPECT_EQ(std::get<deck_model::Generator::Shapes>(shapes.generator.value).count, 4U);
  EXPECT_EQ(shapes.seed, 12U);
  EXPECT_FLOAT_EQ(std::get<deck_model::Generator::Cubes>(proc(running, 4).generator.value).pan,
                  6.0F);
  EXPECT_FLOAT_EQ(std::get<deck_model::Generator::Cubes>(proc(running, 4).generator.value).count,
                  4U);

  const auto still =
      layers(props, kSlide, look, false, Scene{.title = "x", .index = 3, .still = true}, nullptr);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(proc(still, k).pace, 0.0F) << k;
  for (std::size_t k = 6; k < still.layers.size(); ++k) {
    // A still scene keeps the drift record of the words and sets its speed to zero; it does not
    // drop the record.
    ASSERT_TRUE(still.layers[k].drift.has_value());
    EXPECT_EQ(still.layers[k].drift->velocity.y, 0.0F) << k;
  }
}

TEST(BackgroundLayers, MovingWordsWithoutFonts) {
  Look look;
  look.background = Color::rgba(1, 1, 1, 1);
  const auto props =
      slide_props("moving-words", "text: ONE; size: 56; colors: #FF0000, #0000FF; opacity: 0.5");
  const auto out = layers(props, kSlide, look, false, {}, nullptr);
  // Columns are 195 wide and the first starts at -0.35 * 195 = -68.25. Ten would end at 1881.75,
  // short of 1920, so an eleventh is needed; the base makes twelve.
  ASSERT_EQ(out.layers.size(), 12U) << "a base and eleven columns";
  EXPECT_EQ(out.layers[0].id, id_of("tsr-slide:42:background-animation:0:base"));
  const float m = 195.0F, h = 56.0F * 1.3F;
  // A line is 56 * 1.3 = 72.8 high, which gives ceil(1152.8 / 72.8) + 1 = 17 lines, or 1237.6
  // pixels. The part beyond 1080 is more than one line, so a column can drift by its period of one
  // line without uncovering the slide.
  const float lines = std::ceil((h + 1080.0F) / h) + 1.0F;
  for (std::size_t c = 0; c < 11; ++c) {
    const auto& l = out.layers[c + 1];
    const auto what = "column " + std::to_string(c);
    EXPECT_EQ(l.name, "background-animation-words-" + std::to_string(c + 1)) << what;
    EXPECT_EQ(l.id, id_of("tsr-slide:42:background-animation:0:words:" + std::to_string(c)))
        << what;
    EXPECT_FLOAT_EQ(l.transform.size.x, m) << what;
    EXPECT_FLOAT_EQ(l.transform.size.y, h * lines) << what;
    EXPECT_FLOAT_EQ(l.transform.position.x, m * static_cast<float>(c) - 0.35F * m + m / 2.0F)
        << what;
    EXPECT_FLOAT_EQ(l.opacity, 0.5F) << what;
    const auto& block = std::get<deck_model::LayerKind::Text>(l.kind.value).text;
    EXPECT_EQ(block.runs.at(0).style.weight, 800.0F) << what;
    // Colours alternate by column, and so do the directions below, with even columns moving up and
    // odd ones down.
    EXPECT_EQ(block.runs.at(0).style.color,
              c % 2 == 0 ? Color::rgba(1, 0, 0, 1) : Color::rgba(0, 0, 1, 1))
        << what;
    EXPECT_EQ(block.align, deck_model::TextAlign::Center) << what;
    ASSERT_TRUE(l.drift.has_value());
    EXPECT_FLOAT_EQ(l.drift->velocity.y, c % 2 == 1 ? 22.0F : -22.0F) << what;
    EXPECT_FLOAT_EQ(l.drift->period.y, h) << what;
  }
  // With the font registry the widest word and the line advance are measured.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  const auto measured = layers(props, kSlide, look, false, {}, &fonts);
  // Family, size, weight and line height must match those of the word layers, or the width
  // measured here would differ from theirs.
  deck_model::TextStyle style;
  style.family = look.font;
  style.size = 56.0F;
  style.weight = 800.0F;
  auto one = deck_model::TextBlock::plain("ONE", style);
  one.align = deck_model::TextAlign::Center;
  one.line_height = 1.3F;
  const float e = fonts.measure(one, std::nullopt)[0];
  ASSERT_GT(e, 0.0F);
  // The measured word gets 84 pixels of room and the sum is rounded up. The layer count below
  // follows from it: enough columns for 1920, one more for the shift to the left, and the base.
  const float mm = std::ceil(84.0F + e);
  ASSERT_GE(measured.layers.size(), 2U);
  EXPECT_FLOAT_EQ(measured.layers[1].transform.size.x, mm);
  EXPECT_EQ(measured.layers.size(), static_cast<std::size_t>(std::ceil(1920.0F / mm)) + 2U);

  // A second words background over the first paints no base.
  const auto two =
      layers(slide_props("sine-grid+moving-words", "text: A, B"), kSlide, look, false, {}, nullptr);
  EXPECT_EQ(two.layers[1].name, "background-animation-words-1");
}

TEST(BackgroundForm, ValuesAndEdits) {
  const Scene scene;
  {
    const auto props = slide_props("sine-grid", "Speed: 2; colors: #FF0000");
    // The edit rewrites the whole text: existing keys come out lower-cased, in their order, and
    // the new one is added at the end.
    EXPECT_EQ(form_edit(props, kSlide, scene, "sine-grid", "opacity", false, 0, "0.4"),
              "speed: 2; colors: #FF0000; opacity: 0.4");
    // The flag in the answer tells whether the value is a default. Asking by the alias finds the
    // value stored under the canonical key. An unknown key or kind gives no answer at all, unlike
    // a known one that is unset.
    EXPECT_EQ(form_value(props, kSlide, scene, "sine-grid", "pace", false, 0),
              (std::pair<std::string, bool>{"2", false}));
    EXPECT_EQ(form_value(props, kSlide, scene, "sine-grid", "sparkle", false, 0), std::nullopt);
    EXPECT_EQ(form_value(props, kSlide, scene, "ripple", "speed", false, 0), std::nullopt);
    EXPECT_EQ(form_edit(props, kSlide, scene, "sine-grid", "sparkle", false, 0, "1"), std::nullopt);
    EXPECT_EQ(form_edit(props, kSlide, scene, "sine-grid", "speed", false, 0, std::nullopt),
              "colors: #FF0000");
  }
  {
    const auto props = slide_props("sine-grid+shapes", "speed: 1");
    const auto edited = form_edit(props, kSlide, scene, "sine-grid", "speed", false, 0, "3");
    // Both kinds read the unqualified speed, so changing it in place would also alter the shapes.
    // A qualified pair is added after it instead, and being later it wins for the sine grid only.
    EXPECT_EQ(edited, "speed: 1; sine-grid.speed: 3");
    const auto after = slide_props("sine-grid+shapes", *edited);
    EXPECT_EQ(form_value(after, kSlide, scene, "sine-grid", "speed", false, 0)->first, "3");
    EXPECT_EQ(form_value(after, kSlide, scene, "shapes", "speed", false, 0)->first, "1");
  }
  {
    struct Case {
      std::string_view what, settings, master;
      std::optional<std::string> value;
      std::string expected;
    };
    // When a setting holds values per master, an edit touches only the entry of the slide's
    // master. Removing the last entry removes the setting as well, and a new entry is placed in
    // front of the existing ones.
    const Case cases[] = {
        {"edit the master's item", "opacity: title1: 0.2, default: 0.6", "title1", "0.3",
         "opacity: title1: 0.3, default: 0.6"},
        {"clear the master's item", "opacity: title1: 0.2, default: 0.6", "title1", std::nullopt,
         "opacity: default: 0.6"},
        {"clear the only item", "opacity: title1: 0.2", "title1", std::nullopt, ""},
        {"add an item", "opacity: title1: 0.2", "regular2", "0.9",
         "opacity: regular2: 0.9, title1: 0.2"},
    };
    for (const auto& c : cases) {
      const auto props = slide_props("sine-grid", c.settings, c.master);
      EXPECT_EQ(form_edit(props, kSlide, scene, "sine-grid", "opacity", false, 0, c.value),
                c.expected)
          << c.what;
    }
  }
  {
    const auto defaults = slide_props("shapes", "");
    // With the list flag set, the index picks one colour of the list. Nothing is stored, so the
    // answer is the third of the four palette colours, marked as a default.
    const auto third = form_value(defaults, kSlide, scene, "shapes", "colors", true, 2);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE(third->second);
    EXPECT_EQ(third->first, list_item(palette_list(look::look(defaults, kSlide), 4), 2));
    EXPECT_EQ(form_value(defaults, kSlide, scene, "shapes", "colors", true, 7),
              (std::pair<std::string, bool>{"", true}));
    const auto props = slide_props("shapes", "colors: #111111, #222222");
    // Only two colours exist and the sixth is being set, so indexes 2 to 4 are filled with copies
    // of the last one, #222222, before the new colour goes in at index 5.
    EXPECT_EQ(form_edit(props, kSlide, scene, "shapes", "colors", true, 5, "#FFFFFF"),
              "colors: #111111, #222222, #222222, #222222, #222222, #FFFFFF");
    EXPECT_EQ(form_value(props, kSlide, scene, "shapes", "colors", true, 1),
              (std::pair<std::string, bool>{"#222222", false}));
  }
}

}  // namespace
}  // namespace tsr_deck::background
