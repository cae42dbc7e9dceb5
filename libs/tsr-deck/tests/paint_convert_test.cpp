// Theme paints and animated backgrounds through the slide layout. The
// catalog's first theme is given a manifest with a paint before anything
// loads it, which is why these tests have a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "paint_theme.hpp"
#include "tsr_deck/slide_layout.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }

// The value shows up again in the expected layer id and in the paint's seed, so a change here has
// to be made there too.
constexpr std::uint64_t kSlide = 42;

// Builds a slide by hand instead of importing Markdown, so a test decides the element kinds and
// ids itself. `fonts` must stay above `context`, which is built from it.
struct Scene {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, nullptr, false, false};

  Scene() { slide.key = kSlide; }
  std::uint64_t add(ElementKind::Tag kind) {
    // Ids follow the number of blocks, and add() appends one block per call, so they run 100, 101
    // and so on without repeats.
    const auto id = 100 + blocks.size();
    tsr_model::deck::Element e;
    e.id = id;
    e.kind.tag = kind;
    // A half-open range that covers the block appended on the next line. It has to be worked out
    // before that append, while size() is still the new block's index.
    e.blocks = {blocks.size(), blocks.size() + 1};
    blocks.emplace_back(id, BlockKind::Paragraph, "hello");
    e.lines.push_back("hello");
    slide.elements.push_back(std::move(e));
    return id;
  }
  LaidOutSlide run() { return layout::slide(slide, blocks, props, context, {}); }
};

std::vector<std::string> messages(const LaidOutSlide& out) {
  std::vector<std::string> m;
  for (const auto& w : out.warnings) m.push_back(w.message);
  return m;
}

TEST(ThemePaintConvert, SlideAndElementPaints) {
  const auto* theme = test_theme::paint_theme();
  if (theme == nullptr) GTEST_SKIP() << "no theme catalog";
  Scene scene;
  // The theme must be chosen in these properties because the name "plasma" comes from its
  // manifest.
  ASSERT_TRUE(tsr_model::themes::choose(scene.props, theme->id()));
  scene.props.set(Target::slide(kSlide), "background-shader", t("plasma"));
  scene.props.set(Target::slide(kSlide), "background-animation", t("sine-grid"));
  // The shape gets no speed of its own and the paragraph below gets 3, so the two sources of the
  // pace can be told apart at the end.
  const auto shape = scene.add(ElementKind::Shape);
  scene.props.set(Target::element(shape), "fill.shader", t("plasma"));
  const auto paragraph = scene.add(ElementKind::Paragraph);
  scene.props.set(Target::element(paragraph), "fill.shader", t("plasma"));
  scene.props.set(Target::element(paragraph), "fill.shader-speed", PropValue::number(3));

  const auto out = scene.run();
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(messages(out).empty()) << messages(out).front();
  const auto& layers = out.slide.layers;
  // Gives the index of the first layer with that name, or the number of layers when there is none.
  // That is why the result is compared with the size before it is used as an index.
  const auto at = [&](std::string_view name) {
    return std::ranges::find(layers, name, &Layer::name) - layers.begin();
  };
  ASSERT_LT(at("background-shader"), static_cast<std::ptrdiff_t>(layers.size()));
  EXPECT_LT(at("background-shader"), at("background-animation"))
      << "the paint lies under the animation";
  const auto& paint = layers[static_cast<std::size_t>(at("background-shader"))];
  // The id is a hash of the slide's key and the layer's role, so it can be computed here without
  // looking at the layout.
  EXPECT_EQ(paint.id, deck_model::LayerId::from_u128(
                          deck_model::hash::stable_id("tsr-slide:42:background-shader")));
  EXPECT_EQ(paint.transform.size, (deck_model::Vec2{1920, 1080}));
  const auto& record = std::get<LayerKind::Procedural>(paint.kind.value).procedural;
  // The manifest lists eight colours and the record holds six. The pace of 0.5 is the speed
  // written in the manifest.
  EXPECT_EQ(record.colors.size(), 6U);
  EXPECT_FLOAT_EQ(record.pace, 0.5F);
  EXPECT_EQ(record.seed, 42U);

  // The shape's paint is clipped to its outline; the paragraph's to its box.
  const auto shader_fills = [&] {
    std::vector<const Layer*> found;
    // Fills may sit inside nested groups, so the walk calls itself for each group, which a lambda
    // can do here through the named std::function. The pointers it collects lead into `out`, which
    // must stay alive and unchanged.
    const std::function<void(const std::vector<Layer>&)> walk =
        [&](const std::vector<Layer>& list) {
          for (const auto& l : list) {
            if (l.name == "shader-fill") found.push_back(&l);
            if (const auto* g = std::get_if<LayerKind::Group>(&l.kind.value)) walk(g->layers);
          }
        };
    walk(layers);
    return found;
  }();
  ASSERT_EQ(shader_fills.size(), 2U);
  std::vector<float> paces;
  for (const auto* l : shader_fills) {
    const auto* stencil = std::get_if<LayerKind::Group>(&l->kind.value);
    ASSERT_NE(stencil, nullptr) << "a stencil group";
    // The order matters to the checks below: the paint comes first and the layer that carries the
    // matte second.
    ASSERT_EQ(stencil->layers.size(), 2U);
    const auto* paint_kind = std::get_if<LayerKind::Procedural>(&stencil->layers[0].kind.value);
    ASSERT_NE(paint_kind, nullptr);
    paces.push_back(paint_kind->procedural.pace);
    EXPECT_TRUE(stencil->layers[1].matte.has_value()) << "clipped through a matte";
  }
  // Sorting makes the comparison independent of the order in which the walk met the two fills.
  std::ranges::sort(paces);
  EXPECT_EQ(paces, (std::vector<float>{0.5F, 3.0F}))
      << "the shape's own speed, the paragraph's written one";

  // A still conversion holds every paint.
  scene.context.reduce_motion = true;
  const auto still = scene.run();
  // The index is looked up in the first run's layers and used on the second run's, which works
  // because the scene is the same apart from the motion setting. Had another kind of layer landed
  // there, std::get would throw.
  const auto& held =
      std::get<LayerKind::Procedural>(
          still.slide.layers[static_cast<std::size_t>(at("background-shader"))].kind.value)
          .procedural;
  EXPECT_EQ(held.pace, 0.0F);
}

}  // namespace
}  // namespace tsr_deck::layout
