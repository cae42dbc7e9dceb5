// Make-3D and display extrusions as the slide layout copies them onto
// element layers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "deck_text/fonts.hpp"
#include "tsr_deck/oblique.hpp"
#include "tsr_deck/slide_layout.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Both the text and the number maker return finished property values; the text is copied into its
// own string first, so a literal or a short-lived view may be passed.
PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }
PropValue on() { return PropValue::boolean(true); }

// The scene's slide carries this key, so properties set on Target::slide(kSlide) reach it; a
// different key would leave them without effect.
constexpr std::uint64_t kSlide = 42;

// One slide with its blocks, properties and conversion context, built afresh for each case so that
// no setting leaks into the next. Members are initialised in declaration order, so fonts has to
// stay above context, which is built from it.
struct Scene {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The picture lookup finds nothing, so any image path counts as missing until a test puts its
  // own function in context.image_size.
  ConvertContext context{fonts,
                         [](std::string_view) -> std::optional<ImageInfo> { return std::nullopt; },
                         false, false};
  Scene() { slide.key = kSlide; }
  // Adds an element backed by exactly one block and returns their common id: 100 for the first,
  // 101 for the second. The id and the half-open block range are both taken from blocks.size()
  // before the block is appended; taken afterwards, the range would point one past it.
  std::uint64_t add(ElementKind kind, std::string text) {
    const auto id = 100 + blocks.size();
    tsr_model::deck::Element e;
    e.id = id;
    e.kind = kind;
    e.blocks = {blocks.size(), blocks.size() + 1};
    // The block copies the text here and the element's line moves it below, so this step has to
    // come first or the block would be left with a moved-from string.
    blocks.emplace_back(
        id,
        kind.tag == ElementKind::Headline ? BlockKind::heading(1) : BlockKind(BlockKind::Paragraph),
        text);
    e.lines.push_back(std::move(text));
    slide.elements.push_back(std::move(e));
    return id;
  }
  // Layout reads the properties and the context at this point, so a test must finish its setup
  // before calling.
  LaidOutSlide run(SlideOptions options = {}) {
    return layout::slide(slide, blocks, props, context, options);
  }
};

// The pointers refer into the slide's own layer list, so they hold only while that slide is alive
// and its layers are not added to or removed.
std::vector<const Layer*> text_layers(const deck_model::Slide& s) {
  std::vector<const Layer*> out;
  for (const auto& l : s.layers)
    if (std::holds_alternative<LayerKind::Text>(l.kind.value)) out.push_back(&l);
  return out;
}

std::vector<std::string> messages(const LaidOutSlide& out) {
  std::vector<std::string> m;
  for (const auto& w : out.warnings) m.push_back(w.message);
  return m;
}

// A made-3D paragraph hands its extrusion to every one of its text layers, while the reflection
// comes from the slide. The scene is new for each row, so a row states all the settings it depends
// on.
TEST(ExtrusionLayout, MadeThreeDTextCarriesItsExtrusion) {
  struct Case {
    const char* name;
    // Runs after the element has been added, because the properties are set on the id that add
    // returned.
    std::function<void(Scene&, std::uint64_t)> setup;
    SlideOptions options;
    float depth;  // 0: no extrusion
    float reflection = 0.0F;
    deck_model::ReflectionMode mode = deck_model::ReflectionMode::X;
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"plain text", [](Scene&, auto) {}, {}, 0},
      {"made 3D",
       [](Scene& s, auto id) { s.props.set(Target::element(id), "make-3d.enabled", on()); },
       {},
       12},
      {"flat rendering drops it",
       [](Scene& s, auto id) { s.props.set(Target::element(id), "make-3d.enabled", on()); },
       {.flat = true},
       0},
      {"the slide's reflection",
       [](Scene& s, auto id) {
         // The extrusion is set on the element but the reflection on the slide, and both are
         // expected on the same text layer. No strength is given here, so the expected 0.28 is
         // what layout uses by itself.
         s.props.set(Target::element(id), "make-3d.enabled", on());
         s.props.set(Target::slide(kSlide), "z-reflection", on());
         s.props.set(Target::slide(kSlide), "z-reflection.mode", t("z"));
       },
       {},
       12,
       0.28F,
       deck_model::ReflectionMode::Z},
      {"a reflection of strength 50, mode Z is x",
       [](Scene& s, auto id) {
         s.props.set(Target::element(id), "make-3d.enabled", on());
         s.props.set(Target::slide(kSlide), "z-reflection", on());
         // Strength is given in percent: 50 becomes 0.5 on the layer.
         s.props.set(Target::slide(kSlide), "z-reflection.strength", n(50));
         // The mode is matched by case: "z" in the row above gives Z, while the capital letter is
         // not recognised and leaves X.
         s.props.set(Target::slide(kSlide), "z-reflection.mode", t("Z"));
       },
       {},
       12,
       0.5F},
      {"a surface map that does not load",
       [](Scene& s, auto id) {
         s.props.set(Target::element(id), "make-3d.enabled", on());
         // The scene's lookup returns nothing for this path. A missing map costs a warning but not
         // the extrusion, which keeps its depth of 12.
         s.props.set(Target::element(id), "make-3d.normal-map", t("bumps.png"));
         // "none" asks for no map, so it is not looked up as a picture and adds no second warning.
         s.props.set(Target::element(id), "make-3d.roughness-map", t("none"));
       },
       {},
       12,
       0.0F,
       deck_model::ReflectionMode::X,
       {"Surface map 'bumps.png' could not be loaded."}},
  };
  for (const auto& c : cases) {
    Scene scene;
    const auto id = scene.add(ElementKind::Paragraph, "deep text");
    c.setup(scene, id);
    const auto out = scene.run(c.options);
    const auto texts = text_layers(out.slide);
    // Without a text layer the loop below would check nothing and the case would pass.
    ASSERT_FALSE(texts.empty()) << c.name;
    for (const auto* layer : texts) {
      EXPECT_EQ(layer->extrusion.has_value(), c.depth > 0) << c.name;
      if (layer->extrusion) {
        EXPECT_FLOAT_EQ(layer->extrusion->depth, c.depth) << c.name;
      }
      EXPECT_FLOAT_EQ(layer->z_reflection, c.reflection) << c.name;
      EXPECT_EQ(layer->reflection_mode, c.mode) << c.name;
    }
    // The whole list is compared, so an unexpected extra warning fails the case as surely as a
    // lacking one.
    EXPECT_EQ(messages(out), c.warnings) << c.name;
  }
}

// The deck's display settings extrude the title and leave the body paragraph alone. Each text
// layer is traced back to its element through the map, since layers do not say whose they are.
TEST(ExtrusionLayout, TheTitleTakesTheDisplayExtrusion) {
  struct Case {
    const char* name;
    bool make_3d_off;  // "make-3d.enabled" explicitly off on the title
    SlideOptions options;
    float depth;
  };
  const Case cases[] = {{"display settings", false, {}, 40},
                        {"make-3D added, even switched off, wins", true, {}, 0},
                        {"flat", false, {.flat = true}, 0}};
  for (const auto& c : cases) {
    Scene scene;
    scene.props.set(Target::slide(kSlide), "master", t("title1"));
    scene.props.set(Target::deck(), "theme.display.extrude", on());
    scene.props.set(Target::deck(), "theme.display.depth", n(40));
    const auto title = scene.add(ElementKind::headline(1), "Title");
    const auto body = scene.add(ElementKind::Paragraph, "body");
    // What counts is that the property is present, not its value: even false takes the title away
    // from the display settings, so the expected depth is 0 and not 40.
    if (c.make_3d_off)
      scene.props.set(Target::element(title), "make-3d.enabled", PropValue::boolean(false));
    const auto out = scene.run(c.options);
    for (const auto& entry : out.map.elements) {
      for (const auto& layer : out.slide.layers) {
        if (!std::holds_alternative<LayerKind::Text>(layer.kind.value)) continue;
        const auto* owner = out.map.element_of(layer.id);
        // Every text layer on this slide has to belong to an element; a layer the map does not
        // know stops the test.
        ASSERT_NE(owner, nullptr);
        if (owner->id != entry.id) continue;
        // With display settings the title wants depth 40 and the body none; in the other two cases
        // neither may carry an extrusion.
        const bool want = entry.id == title && c.depth > 0;
        EXPECT_EQ(layer.extrusion.has_value(), want) << c.name << " element " << entry.id;
        if (want) {
          EXPECT_FLOAT_EQ(layer.extrusion->depth, c.depth) << c.name;
        }
      }
    }
    (void)body;
    EXPECT_TRUE(out.warnings.empty()) << c.name << ": " << testing::PrintToString(messages(out));
  }
}

TEST(ExtrusionLayout, TheObliqueTitleIsBrushedMetal) {
  const auto light = oblique::title_extrusion(false);
  const auto dark = oblique::title_extrusion(true);
  EXPECT_FLOAT_EQ(light.depth, 29.0F);
  EXPECT_FLOAT_EQ(light.bevel, 2.6F);
  EXPECT_FLOAT_EQ(light.offset_z, 42.0F);
  EXPECT_FLOAT_EQ(light.tilt.x, -0.045378558F);
  EXPECT_FLOAT_EQ(light.tilt.y, -0.013962634F);
  EXPECT_EQ(light.material.finish.base_color, deck_model::Color::hex(0xD7D3CD));
  EXPECT_EQ(dark.material.finish.base_color, deck_model::Color::hex(0x323330));
  EXPECT_FLOAT_EQ(light.material.roughness, 0.35F);
  EXPECT_FLOAT_EQ(dark.material.roughness, 0.39F);
  EXPECT_FLOAT_EQ(light.material.highlights, 0.85F);
  EXPECT_FLOAT_EQ(dark.material.highlights, 0.68F);
  // These values are the same for the light and the dark variant; base colour, roughness and
  // highlights are the ones checked separately above.
  for (const auto* e : {&light, &dark}) {
    EXPECT_FLOAT_EQ(e->material.metallic, 0.71F);
    EXPECT_FLOAT_EQ(e->material.grain, 0.70F);
    EXPECT_TRUE(e->material.environment) << "from the brushed-aluminium preset";
    EXPECT_FLOAT_EQ(e->material.finish.anisotropy, 0.76F);
    EXPECT_FLOAT_EQ(e->material.finish.grain_angle, 88.0F);
    EXPECT_FLOAT_EQ(e->material.finish.tile_size, 1170.0F);
    EXPECT_FLOAT_EQ(e->material.finish.normal_strength, 1.12F);
    // The preset names no picture of its own. Layout fills the normal map in when the lookup finds
    // one, as the next test expects.
    EXPECT_FALSE(e->material.finish.normal_map);
  }
}

// On oblique slides without display settings the primary title takes the
// oblique theme's extrusion, with the brushed map when the picture table
// has it; display settings and the title's own make-3D still win.
TEST(ExtrusionLayout, ObliqueSlidesExtrudeTheirTitle) {
  const auto brushed = deck_model::AssetId::from_u128(91);
  struct Case {
    const char* name;
    const char* master;
    bool has_map;
    bool display;
    std::optional<deck_model::Extrusion> want;
  };
  // The expected value is the light preset with only the normal map added, so comparing whole
  // extrusions also catches any other field that layout changes.
  auto light_mapped = oblique::title_extrusion(false);
  light_mapped.material.finish.normal_map = brushed;
  const Case cases[] = {
      {"title1 with its map", "title1", true, false, light_mapped},
      {"title2 without a map", "title2", false, false, oblique::title_extrusion(true)},
  };
  for (const auto& c : cases) {
    Scene scene;
    // Replaces the scene's empty lookup. It captures the case and the asset by reference, which
    // holds because the scene ends with the same loop pass.
    scene.context.image_size = [&](std::string_view path) -> std::optional<ImageInfo> {
      if (c.has_map && path == "brushed.png") return ImageInfo{brushed, 64, 64};
      return std::nullopt;
    };
    scene.props.set(Target::slide(kSlide), "master", t(c.master));
    scene.props.set(Target::deck(), "theme.ornament", t("oblique"));
    // Both cases name the map; whether the lookup finds it decides if the title gets it. In the
    // second case the title is still extruded, just without a map.
    scene.props.set(Target::deck(), "theme.oblique.brushed-map", t("brushed.png"));
    const auto title = scene.add(ElementKind::headline(1), "Title");
    const auto out = scene.run();
    bool seen = false;
    for (const auto& layer : out.slide.layers) {
      if (!std::holds_alternative<LayerKind::Text>(layer.kind.value)) continue;
      const auto* owner = out.map.element_of(layer.id);
      if (owner == nullptr || owner->id != title) continue;
      seen = true;
      EXPECT_EQ(layer.extrusion, c.want) << c.name;
    }
    // Guards against a pass in which no text layer of the title was found and so nothing was
    // compared.
    EXPECT_TRUE(seen) << c.name;
    for (const auto& message : messages(out)) EXPECT_NE(message, "3D extrusion is not drawn yet") << c.name;
  }
}

}  // namespace
}  // namespace tsr_deck::layout
