/*
 * Builds small slides by hand, lays them out and checks the layers, the element map and the
 * warnings that come back. A Scene holds the properties, blocks, slide, fonts and picture table; a
 * test adds elements, sets properties on an element, the slide or the deck, and then calls run,
 * which reads the state as it stands and can be repeated after changes. Layers are then found by
 * name, such as "bg" for a box or "l0" for a first line. The later fixtures skip the full layout
 * and call the steps for backgrounds, decorations and line content directly.
 */
#include "tsr_deck/slide_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/background.hpp"
#include "tsr_deck/content_layers.hpp"
#include "tsr_deck/decorations.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// Key of the Scene's slide and the target that on_slide writes to. It also goes into hashed layer
// ids such as "tsr-slide:42:background-gradient", which a test below spells out.
constexpr std::uint64_t kSlide = 42;

// One slide of elements over their own blocks, with a picture table.
struct Scene {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  // System fonts are switched off so that text measures the same whatever fonts the machine has
  // installed. Declared before `context`, which is built from it.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The transparent comparison lets the lookup below search with a string_view.
  std::map<std::string, ImageInfo, std::less<>> images;
  // The lookup captures `this` and searches `images` when it is called, so a test may fill the
  // table after construction or between two runs. For the same reason a copied Scene would still
  // look into the table of the first one.
  ConvertContext context{fonts,
                         [this](std::string_view name) -> std::optional<ImageInfo> {
                           const auto found = images.find(name);
                           return found == images.end() ? std::nullopt
                                                        : std::optional(found->second);
                         },
                         false, false};

  Scene() { slide.key = kSlide; }

  std::uint64_t add(ElementKind::Tag kind, std::string text = "hello world") {
    // Ids count up from 100, because each call appends one block: the first element is 100, the
    // second 101. Tests that add padding elements shift the ids of later ones this way.
    const auto id = 100 + blocks.size();
    Element e;
    e.id = id;
    e.kind.tag = kind;
    // A half-open range over the one block appended next, so it must be taken before the block is
    // added.
    e.blocks = {blocks.size(), blocks.size() + 1};
    // The block copies the text first; the next statement moves it into the element's line. The
    // block is a Paragraph whatever the element's kind.
    blocks.emplace_back(id, BlockKind::Paragraph, text);
    e.lines.push_back(std::move(text));
    slide.elements.push_back(std::move(e));
    return id;
  }
  void set(std::uint64_t id, std::string_view key, PropValue value) {
    props.set(Target::element(id), key, value);
  }
  void on_slide(std::string_view key, PropValue value) {
    props.set(Target::slide(kSlide), key, value);
  }
  void theme(std::string_view key, PropValue value) { props.set(Target::deck(), key, value); }
  LaidOutSlide run(SlideOptions options = {}) {
    // Qualified because the member `slide` hides the function of the same name inside Scene.
    return layout::slide(slide, blocks, props, context, options);
  }
};

// Names in layer order. They are unique within an element at most: two paragraphs both give "l0".
std::vector<std::string> names(const deck_model::Slide& s) {
  std::vector<std::string> out;
  for (const auto& l : s.layers) out.push_back(l.name);
  return out;
}
std::vector<std::string> names(const Acc& acc) {
  std::vector<std::string> out;
  for (const auto& l : acc.layers) out.push_back(l.name);
  return out;
}
std::vector<std::string> messages(const LaidOutSlide& out) {
  std::vector<std::string> m;
  for (const auto& w : out.warnings) m.push_back(w.message);
  return m;
}
// Returns the first top-level layer of that name and does not look into groups. The pointer goes
// into the slide's own list, so the LaidOutSlide must outlive it.
const Layer* named(const deck_model::Slide& s, std::string_view name) {
  const auto found = std::ranges::find(s.layers, name, &Layer::name);
  return found == s.layers.end() ? nullptr : &*found;
}
// std::get throws when the layer is not a text layer, so a wrong kind fails the test instead of
// comparing as empty text.
std::string text_of(const Layer& layer) {
  return std::get<LayerKind::Text>(layer.kind.value).text.text();
}
// A transform's position is the centre of the layer, so the edges lie half the size away: centre
// 960 and width 1920 give a left edge of 0. Rotation and skew are not considered.
float left(const Layer& l) { return l.transform.position.x - l.transform.size.x / 2; }
float top(const Layer& l) { return l.transform.position.y - l.transform.size.y / 2; }

TEST(SlideLayout, EmptySlideIsTheLooksBackgroundAtFullSize) {
  Scene scene;
  const auto out = scene.run();
  EXPECT_EQ(out.slide.size, (deck_model::Vec2{1920, 1080}));
  EXPECT_EQ(out.slide.background, look::for_slide(scene.props, scene.slide).background);
  EXPECT_EQ(out.slide.id, slide_id(kSlide));
  EXPECT_TRUE(out.map.elements.empty());
  EXPECT_EQ(out.map.slide, kSlide);
  EXPECT_EQ(out.map.render_slide, out.slide.id);
  EXPECT_TRUE(out.warnings.empty());
  // The background colour is a field of the slide, so a plain background needs no layer.
  EXPECT_TRUE(out.slide.layers.empty());
}

TEST(SlideLayout, TextElementsGetLayersAndEntries) {
  Scene scene;
  const auto a = scene.add(ElementKind::Headline, "Title");
  const auto b = scene.add(ElementKind::Paragraph, "Body text");
  const auto out = scene.run();
  ASSERT_EQ(out.map.elements.size(), 2U);
  EXPECT_EQ(out.map.elements[0].id, a);
  EXPECT_EQ(out.map.elements[1].id, b);
  // Lines are numbered within their element, so both first lines are "l0" and the map, not the
  // name, tells whose layer it is.
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"l0", "l0"}));
  EXPECT_EQ(text_of(out.slide.layers[1]), "Body text");
  EXPECT_LT(top(out.slide.layers[0]), top(out.slide.layers[1])) << "the headline stacks above";
  // The layer is the element's, found by id and by hit.
  const auto& layer = out.slide.layers[1];
  EXPECT_EQ(out.map.element_of(layer.id)->id, b);
  // The centre of the layer is used because it lies inside the element's box however the text was
  // measured.
  EXPECT_EQ(out.map.hit(layer.transform.position.x, layer.transform.position.y)->id, b);
  EXPECT_TRUE(out.warnings.empty()) << testing::PrintToString(messages(out));
}

TEST(SlideLayout, BuildsSplitTextIntoParts) {
  Scene scene;
  const auto id = scene.add(ElementKind::Paragraph, "a b");
  // The fill gives the paragraph a box, which becomes the "bg" layer that does not take part in
  // the build.
  scene.set(id, "fill.kind", t("color"));
  scene.set(id, "fill.color", t("#223344"));
  scene.set(id, "animate-in", t("fade"));
  scene.set(id, "animate-in.stagger", t("character"));
  const auto out = scene.run();
  // "a b" has three characters but two text layers: the blank gets neither a layer nor a part
  // number.
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"bg", "l0p0", "l0p1"}));
  // Two numbered parts for the letters, then a static part that holds the box.
  const auto& parts = out.map.elements.at(0).parts;
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_EQ(parts[0].index, 0U);
  EXPECT_EQ(parts[1].index, 1U);
  EXPECT_EQ(parts[0].layers, std::vector{out.slide.layers[1].id});
  EXPECT_TRUE(parts[2].is_static) << "the box shows throughout the build";
  EXPECT_EQ(parts[2].layers, std::vector{out.slide.layers[0].id});
}

TEST(SlideLayout, KeyedElementsKeepTheirLayerIdsAcrossSlides) {
  // Builds a fresh Scene per call and returns the id of the last layer. The padding shifts the
  // element's own id: 100 without padding, 102 after two others.
  const auto ids = [](std::uint64_t slide, std::size_t padding, std::optional<std::string> key) {
    Scene scene;
    scene.slide.key = slide;
    for (std::size_t i = 0; i < padding; ++i) scene.add(ElementKind::Paragraph, "other");
    const auto id = scene.add(ElementKind::Paragraph, "logo text");
    if (key) scene.set(id, "key", t(*key));
    return scene.run().slide.layers.back().id;
  };
  // The slide, the position and the element id all differ here; the shared key alone makes the
  // layer ids equal.
  EXPECT_EQ(ids(1, 0, "logo"), ids(2, 2, "logo"));
  EXPECT_NE(ids(1, 0, std::nullopt), ids(2, 2, std::nullopt));
}

TEST(SlideLayout, VerticalSkewMovesLeftAlignedTextOnly) {
  // Returns the single line's layer by value, since the Scene and its output end with the call. A
  // skew of 0 leaves the property unset.
  const auto layer = [](double skew, std::optional<std::string> align) {
    Scene scene;
    const auto id = scene.add(ElementKind::Paragraph, "skewed words");
    if (skew != 0) scene.set(id, "skew", n(skew));
    if (align) scene.set(id, "block_alignment", t(*align));
    return scene.run().slide.layers.at(0);
  };
  const auto plain_left = layer(0, std::nullopt), skewed_left = layer(30, std::nullopt);
  // A slant of 30 degrees over half the width is tan(30°) * width / 2, about 57.7 for a width of
  // 200. Left-aligned text moves down by this much.
  const float expected =
      std::tan(30.0F * std::numbers::pi_v<float> / 180.0F) * plain_left.transform.size.x / 2.0F;
  EXPECT_NEAR(skewed_left.transform.position.y - plain_left.transform.position.y, expected, 1e-3);
  // The property is in degrees and the transform in radians; 0.017453292 is pi / 180.
  EXPECT_NEAR(skewed_left.transform.skew.y, 30.0F * 0.017453292F, 1e-6);
  const auto plain_centre = layer(0, "center"), skewed_centre = layer(30, "center");
  // Centred text slants about its own centre, so the position stays while the skew is the same as
  // for left-aligned text.
  EXPECT_FLOAT_EQ(skewed_centre.transform.position.y, plain_centre.transform.position.y);
  EXPECT_FLOAT_EQ(skewed_centre.transform.skew.y, skewed_left.transform.skew.y);
}

TEST(SlideLayout, RotatedElementsPoseTheirMapsLikeTheirLayers) {
  Scene scene;
  const auto id = scene.add(ElementKind::Paragraph, "turning");
  // Given in degrees; the map and the layers hold radians, so 90 is compared with pi / 2.
  scene.set(id, "rotation", n(90));
  const auto out = scene.run();
  const auto& entry = out.map.elements.at(0);
  EXPECT_NEAR(entry.frame.rotation, std::numbers::pi_v<float> / 2, 1e-5);
  ASSERT_FALSE(entry.parts.empty());
  // The element's frame, its part frames and its layers must turn together, or a hit on the map
  // would miss what is drawn.
  EXPECT_NEAR(entry.parts[0].frame.rotation, entry.frame.rotation, 1e-6);
  EXPECT_NEAR(out.slide.layers.at(0).transform.rotation, entry.frame.rotation, 1e-6);
}

TEST(SlideLayout, FlatRenderingStripsTextBlending) {
  Scene scene;
  const auto id = scene.add(ElementKind::Paragraph, "flat");
  scene.set(id, "blend", t("screen"));
  EXPECT_EQ(scene.run().slide.layers.at(0).blend, deck_model::BlendMode::Screen);
  // The same scene is laid out again with just the option changed, so the difference comes from
  // `flat` and not from the properties.
  EXPECT_EQ(scene.run({.flat = true}).slide.layers.at(0).blend, deck_model::BlendMode::Normal);
  scene.set(id, "text-shadow", t("0 2 4 #000000"));
  EXPECT_TRUE(scene.run({.flat = true}).warnings.empty()) << "flat text never has a shadow";
}

// Each feature not drawn yet gives exactly its warning; the rest of the
// slide is still drawn.
TEST(SlideLayout, GapsWarnOnceAndDrawTheRest) {
  struct Case {
    const char* name;
    // Gets the scene and the id of its one element. Cases about the slide or the deck ignore the
    // id.
    std::function<void(Scene&, std::uint64_t)> setup;
    std::string warning;  // empty: none
    ElementKind::Tag kind = ElementKind::Paragraph;
  } cases[] = {
      {"a shadow switched off",
       [](Scene& s, auto id) {
         s.set(id, "box-shadow", t("0 4 12 #000000"));
         // The shadow itself stays set; the ".enabled" property next to it decides.
         s.set(id, "box-shadow.enabled", PropValue::boolean(false));
       },
       ""},
      {"mask none", [](Scene& s, auto id) { s.set(id, "mask", t("none")); }, ""},
      {"rotate-x 0", [](Scene& s, auto id) { s.set(id, "rotate-x", n(0)); }, ""},
      {"an empty background shader",
       [](Scene& s, auto) { s.on_slide("background-shader", t("none")); }, ""},
      // Masks are drawn by the converter after the layout.
      {"a masked element", [](Scene& s, auto id) { s.set(id, "mask", t("circle")); }, ""},
      // Layer folders and 3D planes are drawn by the converter after the
      // layout.
      {"a layer folder",
       [](Scene& s, auto id) {
         // The property holds the group's id as decimal text, with kGroupBit set in it.
         s.set(id, "group", t(std::to_string(tsr_model::groups::kGroupBit | 5)));
       },
       ""},
      {"rotate-x", [](Scene& s, auto id) { s.set(id, "rotate-x", n(30)); }, ""},
      // Shadows and effect stacks are drawn by the compositor.
      {"a box shadow", [](Scene& s, auto id) { s.set(id, "box-shadow", t("0 4 12 #000000")); }, ""},
      {"a text shadow", [](Scene& s, auto id) { s.set(id, "text-shadow", t("0 2 4 #000000")); }, ""},
      {"make-3D text", [](Scene& s, auto id) { s.set(id, "make-3d.enabled", PropValue::boolean(true)); }, ""},
      {"a made-3D shape", [](Scene& s, auto id) { s.set(id, "make-3d.enabled", PropValue::boolean(true)); }, "",
       ElementKind::Shape},
      {"an element effect",
       [](Scene& s, auto id) {
         tsr_model::effects::add(s.props, tsr_model::props::Owner::element(id), "gaussian_blur");
       },
       ""},
      {"a slide effect",
       [](Scene& s, auto) {
         tsr_model::effects::add(s.props, tsr_model::props::Owner::slide(kSlide), "gaussian_blur");
       },
       ""},
      {"an effect this version lacks",
       [](Scene& s, auto id) {
         // Adding an effect of an unknown name succeeds; the name is judged when the slide is laid
         // out.
         tsr_model::effects::add(s.props, tsr_model::props::Owner::element(id), "sparkle");
       },
       "the effect 'sparkle' is not available in this version; it is kept but not drawn"},
      {"an unknown shader fill", [](Scene& s, auto id) { s.set(id, "fill.shader", t("plasma")); },
       "unknown theme paint shader 'plasma'"},
      {"an unknown background shader",
       [](Scene& s, auto) { s.on_slide("background-shader", t("plasma")); },
       "unknown theme paint shader 'plasma'"},
      {"an animated background",
       [](Scene& s, auto) { s.on_slide("background-animation", t("stipple-field")); }, ""},
      {"an unknown animated background",
       [](Scene& s, auto) { s.on_slide("background-animation", t("ripple")); },
       "unknown animated background 'ripple'"},
      {"studio theme art", [](Scene& s, auto) { s.theme("theme.ornament", t("counterform")); }, ""},
      {"a plain code block", [](Scene&, auto) {}, "", ElementKind::Code},
  };
  for (const auto& c : cases) {
    // A new Scene per case, so that neither properties nor warnings carry over to the next one.
    Scene scene;
    const auto id = scene.add(c.kind, "drawn anyway");
    c.setup(scene, id);
    const auto out = scene.run();
    // Compares the whole list, so a case fails on an extra or repeated warning as well as on a
    // missing one.
    EXPECT_EQ(messages(out),
              c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning})
        << c.name;
    // Shapes and code blocks do not draw a plain "l0" line of this text, so the check that the
    // rest is still drawn covers the paragraphs.
    if (c.kind == ElementKind::Paragraph) {
      const auto* line = named(out.slide, "l0");
      ASSERT_NE(line, nullptr) << c.name;
      EXPECT_EQ(text_of(*line), "drawn anyway") << c.name;
      EXPECT_EQ(out.map.elements.size(), 1U) << c.name;
    }
  }
}

// Effects go on the element's layers; its shadow only where it belongs:
// on "bg" when the element paints a box, else on every content layer.
TEST(SlideLayout, EffectsAndShadowsAreStamped) {
  // Lists effect names in stacking order. A missing layer gives an empty list, so a check for "no
  // effects" should first make sure that the layer exists, as the box shadow check below does.
  const auto effects_of = [](const Layer* layer) {
    std::vector<std::string> out;
    if (layer != nullptr) {
      for (const auto& fx : layer->effects) out.push_back(fx.effect);
    }
    return out;
  };
  using V = std::vector<std::string>;
  {
    Scene scene;
    const auto id = scene.add(ElementKind::Paragraph, "boxed");
    scene.set(id, "fill.kind", t("color"));
    scene.set(id, "fill.color", t("#336699"));
    // One shadow property is enough to switch the element's shadow on; the other settings are left
    // unset.
    scene.set(id, "shadow.y", n(24));
    tsr_model::effects::add(scene.props, tsr_model::props::Owner::element(id), "hue_saturation");
    const auto out = scene.run();
    EXPECT_TRUE(out.warnings.empty());
    // The element paints a box, so the shadow sits on "bg" alone, ahead of the element's own
    // effect, while the effect is on both layers.
    EXPECT_EQ(effects_of(named(out.slide, "bg")), (V{"drop_shadow", "hue_saturation"}));
    EXPECT_EQ(effects_of(named(out.slide, "l0")), (V{"hue_saturation"}));
    const auto again = scene.run();
    EXPECT_EQ(named(again.slide, "bg")->effects, named(out.slide, "bg")->effects) << "stable ids";
    // Index 1 on "bg" and index 0 on "l0" are the same hue_saturation effect, since the shadow
    // takes the first place on "bg". Copied to two layers, it must have two ids.
    EXPECT_NE(named(out.slide, "bg")->effects[1].id, named(out.slide, "l0")->effects[0].id) << "one id per layer";
  }
  {
    Scene scene;
    const auto id = scene.add(ElementKind::Paragraph, "plain");
    // Without a fill there is no box, so this shadow goes onto the line itself, next to the text
    // shadow.
    scene.set(id, "shadow.y", n(24));
    scene.set(id, "text-shadow", t("1 2 3 red"));
    scene.set(id, "box-shadow", t("0 4 12"));
    const auto out = scene.run();
    EXPECT_EQ(effects_of(named(out.slide, "l0")), (V{"drop_shadow", "drop_shadow"})) << "text shadow first";
    const auto* box = named(out.slide, "box-shadow");
    // Checked first because an absent layer would crash the next line.
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->effects.empty()) << "the box shadow loses the element's effects";
    EXPECT_TRUE(std::holds_alternative<LayerKind::Group>(box->kind.value));
    // `flat` takes both shadows off the line, the one from "text-shadow" and the one from
    // "shadow.y".
    const auto flat = scene.run({.flat = true});
    EXPECT_TRUE(named(flat.slide, "l0")->effects.empty()) << "flat text has no shadow";
  }
  {
    Scene scene;
    scene.add(ElementKind::Paragraph);
    // add returns the id of the new entry in an optional; it is needed to address that entry's own
    // parameters through item_target.
    const auto fx = *tsr_model::effects::add(scene.props, tsr_model::props::Owner::slide(kSlide), "hue_saturation");
    scene.props.set(tsr_model::effects::item_target(tsr_model::props::Owner::slide(kSlide), fx), "hue", n(180));
    // Written as a call with named parameters, under a key that contains the element kind, here
    // paragraph.
    scene.theme("theme.paragraph.effects", t("gaussian_blur(sigma: 3)"));
    const auto out = scene.run();
    // The slide's effect stays on the slide and is not copied to its layers: "l0" below has just
    // the theme's blur.
    ASSERT_EQ(out.slide.effects.size(), 1U);
    EXPECT_EQ(out.slide.effects[0].params.at("hue").as_f32(), 180.0F);
    EXPECT_EQ(effects_of(named(out.slide, "l0")), (V{"gaussian_blur"})) << "the theme's list for the kind";
  }
}

// A made-3D element of a group whose 3D scene is on is lit by that studio
// and takes no theme effects; switched off, outside a scene or of a kind
// that cannot be made 3D, it takes the theme's list like any element.
TEST(SlideLayout, MadeThreeDElementsOfAStudioTakeNoThemeEffects) {
  // A group needs no object of its own here: its id, with kGroupBit set, is the target of its
  // properties and the value of a member's "group".
  const auto group = tsr_model::groups::kGroupBit | 12;
  struct Case {
    const char* name;
    bool in_group, scene_on;
    // No value leaves the element's own switch unset, which differs from false: unset in a studio
    // group follows the group and is made 3D, false opts out.
    std::optional<bool> make_3d;
    bool themed;
  };
  const Case cases[] = {
      {"made 3D by its studio group", true, true, std::nullopt, false},
      {"made 3D itself in a studio group", true, true, true, false},
      {"switched off in a studio group", true, true, false, true},
      {"made 3D in a group without a scene", true, false, true, true},
      {"made 3D outside a group", false, false, true, true},
  };
  for (const auto& c : cases) {
    Scene scene;
    const auto id = scene.add(ElementKind::Paragraph, "lit");
    if (c.in_group) scene.set(id, "group", t(std::to_string(group)));
    // The scene switch is a property of the group, not of the element.
    if (c.scene_on) scene.props.set(Target::element(group), "scene-3d.enabled", PropValue::boolean(true));
    if (c.make_3d) scene.set(id, "make-3d.enabled", PropValue::boolean(*c.make_3d));
    scene.theme("theme.paragraph.effects", t("gaussian_blur(sigma: 3)"));
    const auto out = scene.run();
    const auto* line = named(out.slide, "l0");
    ASSERT_NE(line, nullptr) << c.name;
    EXPECT_EQ(line->effects.size(), c.themed ? 1U : 0U) << c.name;
    // Layout and in_scene must agree: the theme's effects are left out exactly where in_scene
    // answers true.
    EXPECT_EQ(make_3d::in_scene(scene.props, id, ElementKind::Paragraph, tsr_blocks::MediaKind::Video), !c.themed)
        << c.name;
  }
  // Code cannot be made 3D: in a studio group it still takes the theme's list.
  Scene scene;
  scene.props.set(Target::element(group), "scene-3d.enabled", PropValue::boolean(true));
  // Element 5 is not on any slide. The answer depends on the properties and the kinds passed in,
  // so no element has to be built.
  ASSERT_TRUE(tsr_model::groups::set_parent(scene.props, 5, group));
  EXPECT_TRUE(make_3d::in_scene(scene.props, 5, ElementKind::Paragraph, tsr_blocks::MediaKind::Video));
  EXPECT_FALSE(make_3d::in_scene(scene.props, 5, ElementKind::Code, tsr_blocks::MediaKind::Video));
  // For media the media kind counts too: a webcam cannot be made 3D even inside a studio group.
  EXPECT_FALSE(make_3d::in_scene(scene.props, 5, ElementKind::Media, tsr_blocks::MediaKind::Webcam));
}

// The same gap met by several elements and groups is one warning of the
// slide, kept where it first came.
TEST(SlideLayout, EachWarningTextOncePerSlide) {
  Scene scene;
  const auto first = scene.add(ElementKind::Paragraph, "one");
  const auto second = scene.add(ElementKind::Paragraph, "two");
  const auto third = scene.add(ElementKind::Shape, "three");
  // Two elements with the same unknown blend mode would give the same text twice; the second one
  // is dropped.
  for (const auto id : {first, second}) scene.set(id, "blend", t("sparkle"));
  scene.set(third, "fill.shader", t("plasma"));
  const auto fourth = scene.add(ElementKind::Shape, "four");
  scene.set(fourth, "fill.shader", t("plasma"));
  const auto out = scene.run();
  // The first texts come from the elements in slide order: the blend warning from the first
  // paragraph, then the shader warning from the first of the two shapes.
  EXPECT_EQ(messages(out), (std::vector<std::string>{"blend mode 'sparkle' is not available; drawn as Normal",
                                                     "unknown theme paint shader 'plasma'"}));
  ASSERT_EQ(out.warnings.size(), 2U);
  EXPECT_EQ(out.warnings[0].element, first) << "the blend warning keeps its first element";
  EXPECT_EQ(out.warnings[1].element, third);
}

TEST(SlideLayout, InlineImagesFillTheirBoxesOrHoldTheirPlace) {
  Scene scene;
  scene.images = {{"icon.png", {deck_model::AssetId::from_u128(7), 100, 50}}};
  // Each U+FFFC marks the place of one embed in the text.
  const auto id = scene.add(ElementKind::Paragraph, "see \uFFFC and \uFFFC here");
  // A reference into the vector of blocks: another add() after this line could leave it dangling.
  auto& block = scene.blocks.back();
  // The fields are the embed's id, its offset and its kind. Offsets count bytes: "see " takes 4,
  // the marker 3 and " and " 5, so the second marker is at 4 + 3 + 5 = 12, not at character 10.
  // The ids 11 and 12 come back in the layer names.
  block.embeds.push_back(
      {11, 4, tsr_blocks::EmbedKind{tsr_blocks::EmbedKind::InlineImage{"icon.png"}}});
  block.embeds.push_back(
      {12, 12, tsr_blocks::EmbedKind{tsr_blocks::EmbedKind::InlineImage{"gone.png"}}});
  const auto out = scene.run();
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"l0", "l0-inline-11", "l0-inline-12"}));
  EXPECT_EQ(messages(out),
            std::vector<std::string>{"inline image 'gone.png' is not in the asset table"});
  EXPECT_EQ(out.warnings.at(0).element, id);
  const auto& found = *named(out.slide, "l0-inline-11");
  EXPECT_EQ(std::get<LayerKind::Image>(found.kind.value).asset, deck_model::AssetId::from_u128(7));
  // The picture is 100 by 50, so the box in the line must also be twice as wide as it is high.
  EXPECT_NEAR(found.transform.size.x / found.transform.size.y, 2.0F, 1e-3) << "aspect kept";
  const auto& missing = *named(out.slide, "l0-inline-12");
  // A picture that is not in the table still keeps its box, filled with a faint colour, so the
  // words after it do not move up.
  EXPECT_FLOAT_EQ(std::get<LayerKind::Solid>(missing.kind.value).color.a, 0.15F);
  EXPECT_GT(left(missing), left(found)) << "the second box";
}

// A labelled shape draws its shape and its label in the element's box; a
// fill picture the table does not know is warned and left out.
TEST(SlideLayout, ShapesDrawTheirPiecesInTheirBox) {
  Scene scene;
  const auto id = scene.add(ElementKind::Shape, "\uFFFC");
  scene.set(id, "shape", t("circle"));
  scene.set(id, "text", t("Inside"));
  scene.set(id, "border-width", n(6));
  scene.set(id, "fill.image", t("gone.png"));
  const auto out = scene.run();
  EXPECT_EQ(messages(out), std::vector<std::string>{"fill image 'gone.png' is not in the asset table"});
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"shape", "text"}));
  const auto* entry = out.map.element(id);
  ASSERT_NE(entry, nullptr);
  const auto& frame = entry->frame;
  const auto& shape = *named(out.slide, "shape");
  // The shape stays centred on the element's frame; the border shrinks it evenly from both sides.
  EXPECT_EQ(shape.transform.position, frame.position);
  // A border of 6 is drawn half inside and half outside the outline, so pulling the outline in by
  // 3 on each side keeps the whole stroke within the frame.
  EXPECT_FLOAT_EQ(shape.transform.size.x, frame.size.x - 6) << "inside its border";
  // The id is a hash of the element's id and the layer's name, so it is the same in each run and
  // changes if either part or the prefix changes.
  EXPECT_EQ(shape.id, deck_model::LayerId::from_u128(
                          deck_model::hash::stable_id("tsr-el:" + std::to_string(id) + ":shape")));
  EXPECT_EQ(std::get<LayerKind::Shape>(shape.kind.value).shape.geometry, deck_model::ShapeGeometry::ellipse());
  const auto& label = *named(out.slide, "text");
  EXPECT_EQ(text_of(label), "Inside");
  // The label starts further in than the shape, so it does not touch the border.
  EXPECT_LT(left(shape), left(label));
  ASSERT_EQ(entry->parts.size(), 1U);
  EXPECT_EQ(entry->parts[0].layers.size(), 2U) << "both pieces build in as the first part";

  // Adding the picture to the table is enough for the second run: the lookup is made anew and the
  // warning is gone.
  scene.images = {{"gone.png", {deck_model::AssetId::from_u128(5), 40, 40}}};
  const auto pictured = scene.run();
  EXPECT_TRUE(pictured.warnings.empty());
  const auto& group = *named(pictured.slide, "shape");
  // With a picture fill the shape becomes a group, and the picture is its first child.
  ASSERT_TRUE(group.kind.is_group());
  EXPECT_EQ(group.kind.children()->front().name, "image-fill");
}

TEST(SlideLayout, PaintOrderFollowsTheGroupTree) {
  Scene scene;
  const auto a = scene.add(ElementKind::Paragraph, "a");
  const auto b = scene.add(ElementKind::Paragraph, "b");
  const auto c = scene.add(ElementKind::Paragraph, "c");
  const auto group = tsr_model::groups::kGroupBit | 9;
  scene.set(a, "group", t(std::to_string(group)));
  scene.set(c, "group", t(std::to_string(group)));
  // An element that is not in the slide's own list, and so has no place in the group tree.
  Element stray;
  stray.id = 999;
  std::vector<Built> built(4);
  // Pointers into the slide's elements, so no element may be added from here on. The input order
  // is a, b, stray, c.
  const std::array<const Element*, 4> order{&scene.slide.elements[0], &scene.slide.elements[1],
                                            &stray, &scene.slide.elements[2]};
  for (std::size_t i = 0; i < 4; ++i) built[i].element = order[i];
  paint_order(built, scene.props, scene.slide);
  std::vector<std::uint64_t> ids;
  for (const auto& e : built) ids.push_back(e.element->id);
  // c moves ahead of b because a group is painted as one block at the place of its first member,
  // and a and c share the group.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{999, a, c, b}))
      << "outside the tree first, then the group together";
}

TEST(SlideLayout, WarningsKeepTheirOrder) {
  Scene scene;
  // The properties are set in a different order from the warnings expected below, which shows that
  // the order comes from the layout's steps and not from the order of the settings.
  scene.on_slide("master", t("code"));
  const auto id = scene.add(ElementKind::Paragraph);
  scene.set(id, "style", t("colour: red"));
  scene.on_slide("header-left", t("{date}"));
  const auto shadowed = scene.add(ElementKind::List, "one");
  tsr_model::effects::add(scene.props, tsr_model::props::Owner::element(shadowed), "sparkle");
  // The effect warning comes from the last element added and still leads. The master's warning
  // follows, then the one for the header, and the CSS warning of the first element is last.
  EXPECT_EQ(
      messages(scene.run()),
      (std::vector<std::string>{"the effect 'sparkle' is not available in this version; it is kept but not drawn",
                                "the code master has no code block",
                                "the date placeholder in 'header-left' is not filled in yet",
                                "CSS property 'colour' is not rendered"}));
}

TEST(SlideLayout, CssThatNothingRendersIsReported) {
  Scene scene;
  const auto id = scene.add(ElementKind::Paragraph);
  // The British spelling is not a CSS property name, so nothing takes it up and it is reported.
  scene.set(id, "style", t("colour: red"));
  const auto out = scene.run();
  ASSERT_EQ(out.warnings.size(), 1U);
  EXPECT_EQ(out.warnings[0].message, "CSS property 'colour' is not rendered");
  EXPECT_EQ(out.warnings[0].element, id);
  // The warning names both the element and the slide, so that it can be shown at its source.
  EXPECT_EQ(out.warnings[0].slide, kSlide);
}

TEST(SlideFrame, SettingsShapeTheFrame) {
  struct Case {
    const char* name;
    // Settings for the slide and for the deck's theme, applied in that order before the frame is
    // computed.
    std::vector<std::pair<std::string, PropValue>> slide, deck;
    // Each case checks just the fields its settings touch; the first one records the defaults that
    // the others start from.
    std::function<void(const SlideFrame&)> check;
  } cases[] = {
      {"defaults",
       {},
       {},
       [](const SlideFrame& f) {
         EXPECT_FLOAT_EQ(f.frame.column_gap, 60);
         // Unset is a state of its own here, different from a gap of 0.
         EXPECT_FALSE(f.frame.element_gap);
         EXPECT_EQ(f.frame.alignment, "vertical");
         // The cases pin four codes: 2 by default, 3 for a bottom alignment, 4 for a title master
         // and 7 for distribute, which wins over the alignment.
         EXPECT_EQ(f.frame.justify, 2);
         EXPECT_FLOAT_EQ(f.layout_scale, 1);
         EXPECT_FLOAT_EQ(f.frame.pad_left, 110);
         EXPECT_FLOAT_EQ(f.frame.pad_top, 90);
       }},
      {"column-gap 900 clamps",
       {{"column-gap", n(900)}},
       {},
       [](const SlideFrame& f) { EXPECT_FLOAT_EQ(f.frame.column_gap, 800); }},
      {"negative gap clamps",
       {{"column-gap", n(-5)}, {"element-gap", n(-1)}},
       {},
       [](const SlideFrame& f) {
         EXPECT_FLOAT_EQ(f.frame.column_gap, 0);
         // A negative gap becomes a set value of 0 and does not fall back to unset.
         EXPECT_EQ(f.frame.element_gap, 0.0F);
       }},
      {"gap from the deck's theme",
       {},
       {{"theme.element-gap", n(12)}},
       [](const SlideFrame& f) { EXPECT_EQ(f.frame.element_gap, 12.0F); }},
      {"size halves",
       {{"size", n(50)}},
       {},
       [](const SlideFrame& f) { EXPECT_FLOAT_EQ(f.layout_scale, 0.5F); }},
      {"distribute beats valign",
       {{"distribute", PropValue::boolean(true)}, {"valign", t("bottom")}},
       {},
       [](const SlideFrame& f) { EXPECT_EQ(f.frame.justify, 7); }},
      {"a title master centres",
       {{"master", t("title1")}},
       {},
       [](const SlideFrame& f) {
         // The master alone changes the vertical placement; no valign is set in this case.
         EXPECT_EQ(f.frame.justify, 4);
         EXPECT_EQ(f.frame.title_master, 1);
       }},
      {"valign bottom",
       {{"valign", t("bottom")}},
       {},
       [](const SlideFrame& f) { EXPECT_EQ(f.frame.justify, 3); }},
      {"insets add to the padding",
       {{"inset-top", n(10)}, {"inset-bottom", n(20)}},
       {},
       [](const SlideFrame& f) {
         // An inset is added to the default padding and does not replace it: 90 + 10 = 100 at the
         // top, and 20 more than the default at the bottom.
         EXPECT_FLOAT_EQ(f.frame.pad_top, 100);
         EXPECT_FLOAT_EQ(f.frame.pad_bottom, 110);
       }},
      {"horizontal has no columns",
       {{"alignment", t("horizontal")}},
       {},
       [](const SlideFrame& f) { EXPECT_TRUE(f.frame.columns.empty()); }},
  };
  for (const auto& c : cases) {
    // The checks run inside functions that do not know the case, so the trace adds its name to a
    // failure.
    SCOPED_TRACE(c.name);
    Scene scene;
    for (const auto& [k, v] : c.slide) scene.on_slide(k, v);
    for (const auto& [k, v] : c.deck) scene.theme(k, v);
    // The look is computed here, after the properties are set, because it is derived from them as
    // well.
    c.check(slide_frame(scene.props, scene.slide, look::for_slide(scene.props, scene.slide)));
  }
}

// Ten slides; the third is laid out.
struct Furniture : ::testing::Test {
  Scene scene;
  void SetUp() override {
    // Ten text blocks with a "---" block between neighbours, 19 in total. The separators' ids
    // start at 1001 and the texts' at 2000, so no two blocks share an id.
    for (std::uint64_t i = 0; i < 10; ++i) {
      if (i > 0) scene.blocks.emplace_back(1000 + i, BlockKind::Paragraph, "---");
      scene.blocks.emplace_back(2000 + i, BlockKind::Paragraph, "slide " + std::to_string(i));
    }
    // Makes sure that the blocks really split into ten slides; otherwise the totals checked below
    // would mean something else.
    ASSERT_EQ(tsr_model::deck::derive(scene.blocks).slides.size(), 10U);
    // The index counts from 0, so the slide shows position 3. The slide itself has no elements,
    // which leaves the headers and footers as the only layers.
    scene.slide.index = 2;
  }
};

TEST_F(Furniture, SlotsFillPositionAndTotal) {
  scene.on_slide("footer-right", t("{position} / {total}"));
  scene.on_slide("header-left", t("Deck"));
  const auto out = scene.run();
  // The header comes first although the footer was set first.
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"header-left", "footer-right"}));
  const auto& footer = *named(out.slide, "footer-right");
  EXPECT_EQ(text_of(footer), "3 / 10");
  // The right margin is 40, as on the left: 1920 - 40 = 1880. The text box reaches 2 further, the
  // same 2 that the code label and the quote marks below allow for.
  EXPECT_NEAR(left(footer) + footer.transform.size.x, 1882.0F, 1e-3);
  // 1080 - 28: the bottom margin equals the top one checked below.
  EXPECT_NEAR(top(footer) + footer.transform.size.y, 1052.0F, 1e-3);
  const auto& header = *named(out.slide, "header-left");
  EXPECT_NEAR(left(header), 40.0F, 1e-3);
  EXPECT_NEAR(top(header), 28.0F, 1e-3);
}

TEST_F(Furniture, DatesStayAsWrittenWithOneWarning) {
  scene.on_slide("header-left", t("{date:yyyy}"));
  const auto out = scene.run();
  EXPECT_EQ(messages(out),
            std::vector<std::string>{"the date placeholder in 'header-left' is not filled in yet"});
  // The placeholder stays in the drawn text, braces and format included.
  EXPECT_EQ(text_of(*named(out.slide, "header-left")), "{date:yyyy}");
}

TEST_F(Furniture, NumberHidesFootersAndTheDefaultNumberShowsThePosition) {
  // A deck-wide default that adds a layer of its own, "slide-number", next to the footer slots.
  scene.theme("theme.slide-numbers", PropValue::boolean(true));
  scene.on_slide("footer-left", t("left"));
  scene.on_slide("header-right", t("right"));
  auto out = scene.run();
  EXPECT_EQ(names(out.slide),
            (std::vector<std::string>{"header-right", "footer-left", "slide-number"}));
  EXPECT_EQ(text_of(*named(out.slide, "slide-number")), "3");
  // Despite its name this property does not add a number: once it is set, the footer and the
  // default number are gone and the header stays.
  scene.on_slide("number", PropValue::boolean(true));
  out = scene.run();
  EXPECT_EQ(names(out.slide), (std::vector<std::string>{"header-right"}));
}

TEST(Background, PicturesFitCoverTileOrWarn) {
  // The slide is 1920 by 1080. Cover scales the square picture by the larger of 1920 / 200 = 9.6
  // and 1080 / 200 = 5.4, giving 1920 by 1920 with its top at (1080 - 1920) / 2 = -420. Center
  // keeps 200 by 200 and puts it at (1920 - 200) / 2 = 860 and (1080 - 200) / 2 = 440.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, PropValue>> slide;
    // Left, top, width and height of the layer, in slide units.
    std::optional<std::array<float, 4>> rect;  // none: no layer
    std::vector<std::string> warnings = {};
    // A repeated picture has one layer over the whole slide; the tiles are described in
    // image_tiles and not by more layers.
    bool tiled = false;
  } cases[] = {
      {"fit",
       {{"background_image", t("wide.png")}, {"background_image.mode", t("fit")}},
       {{0, 0, 1920, 1080}}},
      {"cover", {{"background_image", t("square.png")}}, {{0, -420, 1920, 1920}}},
      {"center",
       {{"background_image", t("square.png")}, {"background_image.mode", t("center")}},
       {{860, 440, 200, 200}}},
      {"repeat keeps the picture's size",
       {{"background_image", t("square.png")}, {"background_image.repeat", t("repeat")}},
       {{0, 0, 1920, 1080}},
       {},
       true},
      {"missing",
       {{"background_image", t("gone.png")}},
       std::nullopt,
       {"background image 'gone.png' is not in the asset table"}},
      {"zero width counts as missing",
       {{"background_image", t("empty.png")}},
       std::nullopt,
       {"background image 'empty.png' is not in the asset table"}},
      {"none", {{"background_image", t("none")}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Scene scene;
    // The wide picture has the slide's proportions at half its size, so "fit" fills the slide
    // without bars. The empty one has an id but no width, so there is nothing to scale.
    scene.images = {{"wide.png", {deck_model::AssetId::from_u128(1), 960, 540}},
                    {"square.png", {deck_model::AssetId::from_u128(2), 200, 200}},
                    {"empty.png", {deck_model::AssetId::from_u128(3), 0, 100}}};
    for (const auto& [k, v] : c.slide) scene.on_slide(k, v);
    std::vector<LayoutWarning> warnings;
    const auto layers =
        background_layers(scene.props, scene.slide, look::for_slide(scene.props, scene.slide),
                          scene.context, warnings);
    // The second half of a LayoutWarning is its text; the first, the element, plays no part here.
    std::vector<std::string> got;
    for (const auto& w : warnings) got.push_back(w.second);
    EXPECT_EQ(got, c.warnings) << c.name;
    // Stops the test on a wrong count, before the first layer is read below.
    ASSERT_EQ(layers.size(), c.rect ? 1U : 0U) << c.name;
    // Cases without a layer have nothing more to check.
    if (!c.rect) continue;
    const auto& r = *c.rect;
    EXPECT_NEAR(left(layers[0]), r[0], 0.01) << c.name;
    EXPECT_NEAR(top(layers[0]), r[1], 0.01) << c.name;
    EXPECT_NEAR(layers[0].transform.size.x, r[2], 0.01) << c.name;
    EXPECT_NEAR(layers[0].transform.size.y, r[3], 0.01) << c.name;
    EXPECT_EQ(layers[0].image_tiles.has_value(), c.tiled) << c.name;
    EXPECT_EQ(layers[0].name, "background-image");
  }
}

TEST(Background, TheLooksGradientCoversTheSlide) {
  Scene scene;
  auto look = look::for_slide(scene.props, scene.slide);
  // Put straight into the look, so the test does not depend on a theme that has a gradient.
  look.background_gradient = deck_model::Gradient{};
  std::vector<LayoutWarning> warnings;
  const auto layers = background_layers(scene.props, scene.slide, look, scene.context, warnings);
  ASSERT_EQ(layers.size(), 1U);
  EXPECT_EQ(layers[0].name, "background-gradient");
  // The id is hashed from the slide's key, 42 here, and the layer's name, so it does not depend on
  // the look.
  EXPECT_EQ(layers[0].id, deck_model::LayerId::from_u128(
                              deck_model::hash::stable_id("tsr-slide:42:background-gradient")));
  EXPECT_EQ(layers[0].transform, deck_model::Transform2d::rect(0, 0, 1920, 1080));
}

TEST(Background, TheThemePictureShowsWhenTheSlideHasNone) {
  Scene scene;
  scene.images = {{"art.png", {deck_model::AssetId::from_u128(4), 1920, 1080}}};
  scene.theme("theme.background-image", t("art.png"));
  // "none" counts as the slide having no picture of its own. It does not switch the theme's
  // picture off.
  scene.on_slide("background_image", t("none"));
  const auto out = scene.run();
  ASSERT_EQ(names(out.slide), std::vector<std::string>{"background-image"});
  EXPECT_EQ(std::get<LayerKind::Image>(out.slide.layers[0].kind.value).asset,
            deck_model::AssetId::from_u128(4));
}

struct Decor : ::testing::Test {
  Scene scene;
  Element element;
  // Holds a pointer to the element, which SetUp fills in. A test that resets `built` must set the
  // pointer again.
  Built built;
  look::Look look;
  // Collects over all calls of run within a test; run does not clear it.
  std::vector<LayoutWarning> warnings;
  void SetUp() override {
    element.id = 9;
    element.kind.tag = ElementKind::Quote;
    built.element = &element;
  }
  // Starts a new Acc from the current style on each call, so layers do not pile up between runs.
  // The default box reaches from 100 to 500 across and from 100 to 300 down.
  Acc run(NodeRect rect = {100, 100, 400, 200}) {
    // The style is read here already, so changes to it must be made before run, not after.
    auto acc = Acc::open(built.style, element.id);
    decorate(acc, built, rect, scene.props, look, scene.context, warnings);
    return acc;
  }
};

TEST_F(Decor, PaintsInItsOrder) {
  built.style.fill = Fill{Fill::Solid{deck_model::Color::rgba(1, 0, 0, 1)}};
  decoration::Border border;
  border.color = deck_model::Color::rgba(0, 0, 1, 1);
  border.width = 4;
  built.style.border = border;
  built.code_label = plain("js", deck_model::TextStyle::default_(), deck_model::TextAlign::Start);
  built.bar_shown = true;
  built.bar_width = 6;
  scene.set(element.id, "outline-width", n(3));
  auto acc = run();
  const auto order = names(acc);
  // Gives the position of a layer in the painting order; a larger number is painted later and so
  // lies on top.
  const auto at = [&](std::string_view name) {
    const auto found = std::ranges::find(order, name);
    EXPECT_NE(found, order.end()) << name;
    return found - order.begin();
  };
  EXPECT_LT(at("bg"), at("frame"));
  EXPECT_LT(at("frame"), at("outer-outline"));
  EXPECT_LT(at("outer-outline"), at("label"));
  EXPECT_LT(at("label"), at("bar"));
  EXPECT_EQ(std::ranges::count(order, "backdrop"), 0) << "no blur, no backdrop";
  // The bar runs down the element's left edge.
  const auto& bar = acc.layers[static_cast<std::size_t>(at("bar"))];
  EXPECT_EQ(bar.transform, deck_model::Transform2d::rect(100, 100, 6, 200));
  // Label: 18 in from the right, 10 down.
  const auto& label = acc.layers[static_cast<std::size_t>(at("label"))];
  // The box's right edge is 100 + 400 = 500. The text layer is 2 wider than its text, hence the +
  // 2.
  EXPECT_NEAR(left(label) + label.transform.size.x, 500 - 18 + 2, 1e-3);
  EXPECT_NEAR(top(label), 110, 1e-3);

  // The blur adds its layer below the fill, so the backdrop must be the very first.
  built.style.backdrop_blur = 10;
  EXPECT_EQ(names(run()).front(), "backdrop");

  // A table drawn with borders and no border of its own gets a thin frame.
  built = {};
  built.element = &element;
  // Setting no value removes the outline, which lives in the properties and is not reset together
  // with `built`.
  scene.props.set(Target::element(element.id), "outline-width", std::nullopt);
  built.table_borders = true;
  built.table_border_color = deck_model::Color::rgba(0, 1, 0, 1);
  const auto table = run();
  ASSERT_EQ(names(table), std::vector<std::string>{"frame"});
  // The frame takes the colour of the table's borders and a width of 2.
  EXPECT_EQ(std::get<LayerKind::Shape>(table.layers[0].kind.value).shape.stroke,
            (deck_model::Stroke{2.0F, deck_model::Color::rgba(0, 1, 0, 1)}));
}

TEST_F(Decor, GradientsRunAlongTheirAngle) {
  struct Case {
    float angle;
    deck_model::Vec2 start, end;
  } cases[] = {{0, {0.5F, 0}, {0.5F, 1}}, {90, {0, 0.5F}, {1, 0.5F}}};
  // Angle 0 runs from top to bottom and 90 from left to right. The points are fractions of the
  // box, so 0.5 is its middle whatever its size.
  for (const auto& c : cases) {
    built.style.fill = Fill{Fill::Linear{deck_model::Color::rgba(1, 0, 0, 1),
                                         deck_model::Color::rgba(0, 0, 1, 1), c.angle}};
    const auto acc = run();
    ASSERT_EQ(names(acc), std::vector<std::string>{"bg"});
    const auto& g = std::get<LayerKind::Gradient>(acc.layers[0].kind.value).gradient;
    EXPECT_NEAR(g.start.x, c.start.x, 1e-6) << c.angle;
    EXPECT_NEAR(g.start.y, c.start.y, 1e-6) << c.angle;
    EXPECT_NEAR(g.end.x, c.end.x, 1e-6) << c.angle;
    EXPECT_NEAR(g.end.y, c.end.y, 1e-6) << c.angle;
  }
}

TEST_F(Decor, MissingFillImageFallsBackToItsColour) {
  const auto tint = deck_model::Color::rgba(0, 1, 0, 1);
  // The second value is the colour to use when the picture cannot be found.
  built.style.fill = Fill{Fill::Image{decoration::ImageFill{"gone.png", "", ""}, tint}};
  const auto acc = run();
  // The warning carries the element's id, 9, which SetUp gave it.
  EXPECT_EQ(warnings,
            (std::vector<LayoutWarning>{{9, "fill image 'gone.png' is not in the asset table"}}));
  // The box is still drawn, as a plain shape under the usual name, so a lost picture does not
  // remove the box.
  ASSERT_EQ(names(acc), std::vector<std::string>{"bg"});
  EXPECT_EQ(std::get<LayerKind::Shape>(acc.layers[0].kind.value).shape.fill, tint);
}

TEST_F(Decor, BuildingElementsKeepTheirBoxOutOfTheParts) {
  built.style.fill = Fill{Fill::Solid{deck_model::Color::rgba(1, 0, 0, 1)}};
  EXPECT_EQ(run().parts.at(0).layers.size(), 1U) << "no build: the box is part of the whole";
  // A stagger means that the element builds in by pieces. The box must then not wait for a piece,
  // so it is kept in `loose`, apart from the parts.
  built.style.stagger = "line";
  const auto acc = run();
  // No content has been added yet, so nothing else fills the parts at this point.
  EXPECT_TRUE(acc.parts.empty());
  EXPECT_EQ(acc.loose.size(), 1U);
}

TEST_F(Decor, QuoteMarksHangOutsideTheirLines) {
  auto text = deck_model::TextStyle::default_();
  text.size = 40;
  // A copy at twice the size of the text, so the marks are taller than the line they belong to.
  auto mark_style = text;
  mark_style.size = 80;
  // The number after the name is the node whose box the line gets from `rects` below; the last
  // number is the line's index.
  built.pieces.push_back(
      {Piece::Line{plain("first line", text, deck_model::TextAlign::Start), "l0", 1, 0}});
  built.pieces.push_back(
      {Piece::Line{plain("last", text, deck_model::TextAlign::Start), "l1", 2, 1}});
  // The attribution is also a line piece and comes last, so taking simply the last line for the
  // closing mark would put it here.
  built.pieces.push_back(
      {Piece::Line{plain("Someone", text, deck_model::TextAlign::Start), "author", 3, 2}});
  // The 3.2 is the gap between mark and text, which the checks below add back.
  built.open_mark = Hanging{plain("\u201C", mark_style, deck_model::TextAlign::Start), 80, 3.2F};
  built.close_mark = Hanging{plain("\u201D", mark_style, deck_model::TextAlign::Start), 80, 3.2F};
  const std::map<flexgrid::NodeId, NodeRect> rects{
      {1, {100, 100, 800, 50}}, {2, {100, 160, 800, 50}}, {3, {100, 220, 800, 50}}};
  Acc acc = Acc::open(built.style, element.id);
  // Reads the lines' boxes through their node numbers and adds the marks alone; the lines
  // themselves are not drawn, so the marks are the only two layers.
  quote_marks(acc, built, rects, scene.fonts);
  ASSERT_EQ(names(acc), (std::vector<std::string>{"mark", "close-mark"}));
  const auto& open = acc.layers[0];
  const auto& close = acc.layers[1];
  // The opening mark ends its gap before the line's first glyph.
  EXPECT_NEAR(left(open) + open.transform.size.x - 2 + 3.2F, 100, 0.5);
  // The closing mark follows the last quote line, not the attribution.
  const float last_width =
      scene.fonts.measure(plain("last", text, deck_model::TextAlign::Start), std::nullopt)[0];
  EXPECT_NEAR(left(close) - 3.2F, 100 + last_width, 1.5);
  // The second line's box starts at 160. The mark is larger than the line and may start above it,
  // so the bounds are wide, but they leave out the first line's top at 100 and the attribution at
  // 220.
  EXPECT_GT(top(close), 120) << "on the second line";
  EXPECT_LT(top(close), 200);
}

struct Content : ::testing::Test {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  Acc acc;
  // Lays one line out in a box 1200 wide at (100, 200). Layers are added to `acc`, so a test
  // resets it before the next call. The alignment is 0 for the start and 1 for the centre.
  void split(std::string text, std::string stagger, std::uint8_t align = 0) {
    acc.stagger = std::move(stagger);
    // Set by hand, because no full layout has counted the parts here. Ten is more than the pieces
    // of the lines below.
    acc.part_count = 10;
    auto style = deck_model::TextStyle::default_();
    style.size = 40;
    const Piece::Line line{plain(std::move(text), style, deck_model::TextAlign::Start), "l0", 0, 0};
    line_layers(acc, line, {100, 200, 1200, 60}, align, fonts);
  }
};

TEST_F(Content, LinesSplitByCharacterOrWord) {
  // The blank makes no piece, so b is number 1 and not 2.
  split("a b", "character");
  EXPECT_EQ(names(acc), (std::vector<std::string>{"l0p0", "l0p1"}));
  EXPECT_EQ(text_of(acc.layers[0]), "a");
  EXPECT_EQ(text_of(acc.layers[1]), "b");
  // The letters keep their places in the line although each has become a layer of its own.
  EXPECT_LT(left(acc.layers[0]), left(acc.layers[1]));
  EXPECT_EQ(acc.parts.size(), 2U) << "one build part each";

  acc = {};
  // A line of blanks has no words, so it gives no layer rather than an empty one.
  split("  ", "word");
  EXPECT_TRUE(acc.layers.empty());

  acc = {};
  split("hello big world", "word");
  EXPECT_EQ(names(acc), (std::vector<std::string>{"l0p0", "l0p1", "l0p2"}));
  EXPECT_EQ(text_of(acc.layers[1]), "big");
}

TEST_F(Content, WholeLinesSitByTheirAlignment) {
  // "none" keeps the line whole, so it gives a single layer.
  split("middle", "none", 1);
  ASSERT_EQ(acc.layers.size(), 1U);
  const auto& l = acc.layers[0];
  // The layer shrinks to its text instead of filling the line's box. Without that the centring
  // check below would hold for a full-width layer too.
  EXPECT_LT(l.transform.size.x, 1200);
  // The free width is shared equally between the two sides.
  EXPECT_NEAR(left(l) - 100, (1200 - l.transform.size.x) / 2, 1e-3);
  acc = {};
  split("start", "none", 0);
  EXPECT_NEAR(left(acc.layers[0]), 100, 1e-3);
  // The ranges are byte offsets, end excluded. The no-break space takes two bytes in UTF-8, at 2
  // and 3, so "ab" is 0 to 2 and "c" is 4 to 5. The flag `false` asks for words and not
  // characters.
  EXPECT_EQ(split_ranges("ab\u00A0c", false),
            (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {4, 5}}))
      << "no-break space is white space";
}

TEST_F(Content, TaskMarkersAndPicturePlaceholders) {
  const auto colour = deck_model::Color::rgba(0.2F, 0.3F, 0.4F, 1);
  marker_layers(acc, 3, {0, 0, 40, 40}, Marker::CheckBox, true, colour, 0);
  EXPECT_EQ(names(acc), (std::vector<std::string>{"b3", "b3-check"}));
  // The box is 26 high in a cell of 40, so it starts at (40 - 26) / 2 = 7; across it stays at the
  // cell's left edge.
  EXPECT_EQ(acc.layers[0].transform, deck_model::Transform2d::rect(0, 7, 26, 26));
  acc = {};
  marker_layers(acc, 1, {0, 0, 40, 40}, Marker::CheckBox, false, colour, 0);
  // An open task draws the box without the check layer.
  EXPECT_EQ(names(acc), std::vector<std::string>{"b1"});

  acc = {};
  const auto accent = deck_model::Color::rgba(0, 0.5F, 1, 1);
  picture_placeholder(
      acc, {10, 20, 300, 200}, accent,
      plain("Picture", deck_model::TextStyle::default_(), deck_model::TextAlign::Center), fonts);
  ASSERT_EQ(names(acc), (std::vector<std::string>{"img", "img-label"}));
  // The accent colour is kept and its opacity lowered to 0.12, so the label on top stays readable.
  EXPECT_EQ(std::get<LayerKind::Shape>(acc.layers[0].kind.value).shape.fill,
            deck_model::Color::rgba(0, 0.5F, 1, 0.12F));
  const auto& label = acc.layers[1];
  // The box starts at 20 and is 200 high, so its middle is 20 + 100 = 120.
  EXPECT_NEAR(label.transform.position.y, 120, 1e-3) << "centred down the box";
}

}  // namespace
}  // namespace tsr_deck::layout

namespace tsr_deck::layout {
namespace {

// Made-3D pictures, videos, shapes and charts carry their extrusion (shape
// and chart parts joined into one extruded group); media of other kinds,
// code and tables never extrude.
TEST(SlideLayout, MadeThreeDElementsCarryTheirExtrusion) {
  using tsr_blocks::MediaKind;
  struct Case {
    const char* name;
    // The full kind and not just its tag, since for media the kind of media decides whether it can
    // extrude.
    ElementKind kind;
    const char* carrier;  // the layer with the extrusion; none: nothing extrudes
    // The tilt is written in degrees here and converted for the comparison: 12 becomes about 0.209
    // radians.
    float depth = 0, bevel = 0, tilt_x = 0;
    std::vector<std::string> absent{};  // layers a made-3D element does not draw
  };
  // The chart has its own defaults, deeper and more tilted than the rest. The last three cases
  // have no carrier: they are switched to 3D like the others and must stay flat.
  const Case cases[] = {
      {"picture", ElementKind{ElementKind::Image}, "img", 45, 5, 12},
      {"video", ElementKind::media_of(MediaKind::Video), "media", 45, 5, 12, {"media-placeholder", "media-label"}},
      {"shape", ElementKind{ElementKind::Shape}, "extruded-shape", 45, 5, 12},
      {"chart", ElementKind{ElementKind::Chart}, "extruded-chart", 55, 4, 32},
      {"webcam", ElementKind::media_of(MediaKind::Webcam), nullptr},
      {"code", ElementKind{ElementKind::Code}, nullptr},
      {"table", ElementKind{ElementKind::Table}, nullptr},
  };
  for (const auto& c : cases) {
    Scene scene;
    scene.images = {{"photo.png", {deck_model::AssetId::from_u128(7), 400, 300}}};
    // Hidden elements are shown so that the webcam draws its placeholder too, and the test covers
    // that this does not extrude either.
    scene.context.show_hidden = true;
    const auto id = scene.add(c.kind.tag, "\uFFFC");
    // Valid as long as no further element is added, which could move the list.
    auto& element = scene.slide.elements.back();
    // add() set the tag alone; this replaces it with the full kind, media kind included.
    element.kind = c.kind;
    if (c.kind.tag == ElementKind::Media) element.media = std::pair{c.kind.media, std::string("clip.mp4")};
    if (c.kind.tag == ElementKind::Image) element.path = "photo.png";
    // The first row holds the headings and the two after it the values, so the chart has two bars'
    // worth of data to extrude.
    if (c.kind.tag == ElementKind::Chart) element.chart = tsr_blocks::table::Rows{{"", "n"}, {"a", "1"}, {"b", "3"}};
    if (c.kind.tag == ElementKind::Table) element.rows = tsr_blocks::table::Rows{{"a", "b"}};
    scene.set(id, "make-3d.enabled", PropValue::boolean(true));
    // Rounded corners could be made by an effect or by the slab itself. Setting a radius gives the
    // check on "round_corners" below something to find if the wrong way were taken.
    scene.set(id, "corner-radius", n(14));
    const auto out = scene.run();
    EXPECT_EQ(messages(out), std::vector<std::string>{}) << c.name;
    // Looks at the top-level layers; the children of a group are checked separately further down.
    std::vector<std::string> extruded;
    for (const auto& layer : out.slide.layers)
      if (layer.extrusion) extruded.push_back(layer.name);
    if (c.carrier == nullptr) {
      EXPECT_EQ(extruded, std::vector<std::string>{}) << c.name;
      continue;
    }
    // Comparing the whole list shows that one layer alone extrudes, so an element is not turned
    // into several slabs.
    EXPECT_EQ(extruded, std::vector<std::string>{c.carrier}) << c.name;
    const auto* carrier = named(out.slide, c.carrier);
    ASSERT_NE(carrier, nullptr) << c.name;
    const auto& e = *carrier->extrusion;
    EXPECT_FLOAT_EQ(e.depth, c.depth) << c.name;
    EXPECT_FLOAT_EQ(e.bevel, c.bevel) << c.name;
    EXPECT_NEAR(e.tilt.x, c.tilt_x * std::numbers::pi_v<float> / 180.0F, 1e-5) << c.name;
    EXPECT_TRUE(std::ranges::none_of(carrier->effects, [](const auto& fx) { return fx.effect == "round_corners"; }))
        << c.name << ": a slab is rounded by its own corners";
    for (const auto& gone : c.absent) EXPECT_EQ(named(out.slide, gone), nullptr) << c.name << " " << gone;
    // Children exist when the carrier is a group, as with the joined shape and chart parts; a
    // picture or video layer extrudes by itself and skips this block.
    if (const auto* children = carrier->kind.children()) {
      // Tells the map that the group stands for the whole element, so that tools working on the
      // element find its one slab.
      EXPECT_EQ(out.map.element(id)->group_layer, carrier->id) << c.name << ": the group is the element's own layer";
      ASSERT_FALSE(children->empty()) << c.name;
      for (const auto& child : *children) {
        ASSERT_TRUE(child.extrusion.has_value()) << c.name << " " << child.name;
        // A part may be thinner than the slab it belongs to but not deeper, or it would stick out
        // at the back.
        EXPECT_LE(child.extrusion->depth, c.depth) << c.name << " " << child.name;
      }
    }
  }
}

// A media embed draws its placeholder under its source layer; a webcam's
// placeholder shows only with hidden elements, a model's never.
TEST(SlideLayout, MediaDrawPlaceholderAndSource) {
  struct Case {
    tsr_blocks::MediaKind kind;
    bool show_hidden;
    // The expected names from bottom to top: placeholder, its label, then the source, which covers
    // both once it has a picture.
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {tsr_blocks::MediaKind::Video, false, {"media-placeholder", "media-label", "media"}},
      {tsr_blocks::MediaKind::Webcam, false, {"media"}},
      {tsr_blocks::MediaKind::Webcam, true, {"media-placeholder", "media-label", "media"}},
      {tsr_blocks::MediaKind::Model, false, {"media"}},
  };
  for (const auto& c : cases) {
    Scene scene;
    // Set before run, since the layout reads it from the context.
    scene.context.show_hidden = c.show_hidden;
    const auto id = scene.add(ElementKind::Media, "\uFFFC");
    scene.slide.elements.back().kind = ElementKind::media_of(c.kind);
    // The same clip name serves all kinds; what is drawn here depends on the kind and not on the
    // file.
    scene.slide.elements.back().media = std::pair{c.kind, std::string("clip.mp4")};
    const auto out = scene.run();
    std::vector<std::string> drawn;
    for (const auto& layer : out.slide.layers) {
      // The prefix catches the placeholder, the label and the source and leaves out other layers
      // of the element.
      if (layer.name.starts_with("media")) drawn.push_back(layer.name);
    }
    const auto label = std::string(tsr_blocks::label(c.kind));
    EXPECT_EQ(drawn, c.want) << label;
    const auto* source = named(out.slide, "media");
    ASSERT_NE(source, nullptr) << label;
    EXPECT_TRUE(std::holds_alternative<deck_model::LayerKind::Source>(source->kind.value)) << label;
    // The source fills the element's whole frame, so the area that the map reports is the area
    // that is drawn.
    EXPECT_EQ(out.map.element(id)->frame.size, source->transform.size) << label;
  }
}

}  // namespace
}  // namespace tsr_deck::layout
