// The shipped example deck and the font set the program converts with, all
// the way to pixels: what the tour claims to show is drawn, every warning is
// printed once, text in Chinese, Japanese and emoji finds its glyphs, and a
// wide table keeps each cell's text inside its column.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/code_motion.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Kind = tsr_model::deck::ElementKind;
using deck_comp::offscreen::RgbaImage;

const fs::path kTour = fs::path(TSR_SOURCE_DIR) / "examples" / "tour.md";

tsr_model::import::Imported tour() {
  auto imported = tessarine::open::markdown_deck(kTour);
  EXPECT_TRUE(imported) << imported.error();
  return imported ? std::move(*imported) : tsr_model::import::tessarine_markdown("");
}

// Pixel rectangle [x0, x1) x [y0, y1).
struct Region {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

std::ostream& operator<<(std::ostream& out, const Region& r) {
  return out << "(" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1 << ")";
}

// The darkest channel value of the region's pixels (255 on white paper when
// nothing is drawn).
int darkest(const RgbaImage& image, Region r) {
  int low = 255;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const auto p = deck_comp_test::pixel(image, x, y);
      low = std::min({low, p[0], p[1], p[2]});
    }
  return low;
}

// The largest difference of one channel between two pixels of the region.
int contrast(const RgbaImage& image, Region r) {
  std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const auto p = deck_comp_test::pixel(image, x, y);
      for (int c = 0; c < 3; ++c) low[c] = std::min(low[c], p[c]), high[c] = std::max(high[c], p[c]);
    }
  int most = 0;
  for (int c = 0; c < 3; ++c) most = std::max(most, high[c] - low[c]);
  return most;
}

// Pixels inside the region that differ from the same pixel of `base` by
// more than the tolerance in some channel.
std::uint64_t changed(const RgbaImage& image, const RgbaImage& base, Region r, int tolerance = 24) {
  std::uint64_t count = 0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      const auto a = deck_comp_test::pixel(image, x, y);
      const auto b = deck_comp_test::pixel(base, x, y);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(a[c] - b[c]) <= tolerance;
      count += same ? 0 : 1;
    }
  return count;
}

// A layer's bounding box on the slide: x, y, width, height.
using Box = std::array<float, 4>;

// Every layer of the list and of its groups, depth first, with its box on
// the slide (a group's children are placed in the group's box).
void each_layer(const std::vector<deck_model::Layer>& layers,
                const std::function<void(const deck_model::Layer&, const Box&)>& visit,
                const std::vector<deck_model::Affine2>& parents = {}) {
  for (const auto& layer : layers) {
    float x0 = 1e9F, y0 = 1e9F, x1 = -1e9F, y1 = -1e9F;
    for (auto p : layer.transform.corners()) {
      for (auto it = parents.rbegin(); it != parents.rend(); ++it) p = it->transform_point(p);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    visit(layer, {x0, y0, x1 - x0, y1 - y0});
    if (const auto* children = layer.kind.children()) {
      auto inner = parents;
      inner.push_back(layer.transform.affine());
      each_layer(*children, visit, inner);
    }
  }
}

// The column of a table cell's text layer ("r{row}c{column}").
std::optional<std::size_t> cell_column(const deck_model::Layer& layer) {
  const auto c = layer.name.find('c');
  if (!layer.name.starts_with("r") || c == std::string::npos || layer.name.find('-') != std::string::npos)
    return std::nullopt;
  return std::stoul(layer.name.substr(c + 1));
}

const deck_model::TextBlock* text_of(const deck_model::Layer& layer) {
  const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
  return text ? &text->text : nullptr;
}

class Rendering : public deck_comp_test::OffscreenTest {
 protected:
  struct Converted {
    tsr_deck::Converted converted;
    std::map<std::uint64_t, Kind::Tag> kinds;  // element id → kind, every slide
    std::vector<std::vector<std::uint64_t>> elements;  // per slide, in order
  };

  Converted convert(const tsr_model::import::Imported& imported) {
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    Converted out;
    for (const auto& slide : deck.slides) {
      out.elements.emplace_back();
      for (const auto& element : slide.elements) {
        out.kinds[element.id] = element.kind.tag;
        out.elements.back().push_back(element.id);
      }
    }
    tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
    out.converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
    return out;
  }

  // One rasterizer for the fixture's compositor: the generations it hands
  // out tell the compositor when a layer's picture changed, so a rasterizer
  // made afresh per picture would repeat them and leave stale text.
  RgbaImage render(const deck_model::Slide& slide) {
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density()));
    auto image = gpu->render(*comp, slide, kWidth, kHeight);
    EXPECT_TRUE(image) << image.error();
    return image ? std::move(*image) : RgbaImage{};
  }

  static float density() { return static_cast<float>(kWidth) / 1920.0F; }

  // A slide-space box in target pixels, clamped to the picture.
  static Region region(float x, float y, float w, float h) {
    const auto px = [](float v, std::uint32_t limit) {
      return static_cast<std::uint32_t>(std::clamp(std::lround(v * density()), 0L, static_cast<long>(limit)));
    };
    return {px(x, kWidth), px(y, kHeight), px(x + w, kWidth), px(y + h, kHeight)};
  }

  static Region frame(const tsr_deck::ElementMap& element) {
    const auto c = element.corners();
    return region(c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y);
  }

  static constexpr std::uint32_t kWidth = 960;
  static constexpr std::uint32_t kHeight = 540;
  deck_text::Fonts fonts = tessarine::open::conversion_fonts();
  deck_text::VectorRasterizer rasterizer{fonts};
};

// Every feature the tour shows is drawn: it imports and converts without a
// warning.
TEST(TourDeck, ImportsAndConvertsWithoutWarnings) {
  const auto imported = tour();
  for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
  const std::string printed = tessarine::open::convert(imported, kTour);
  EXPECT_NE(printed.find("Converted: 6 slides"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Conversion warnings:"), std::string::npos) << printed;
}

// The host's fallback fonts reach the font set the program converts with.
TEST(TourDeck, ConversionFontsHoldTheFallbackFonts) {
  const auto loaded = tessarine::open::load_fallback_fonts();
  EXPECT_EQ(loaded, (std::vector{deck_text::FallbackFont::Cjk, deck_text::FallbackFont::Emoji}));
  auto fonts = tessarine::open::conversion_fonts();
  EXPECT_TRUE(fonts.has_family("emoji"));
  EXPECT_TRUE(fonts.has_family("Noto Sans CJK JP"));
}

// Slide 2 asks for two columns: its body elements stand side by side.
TEST_F(Rendering, TourTwoColumnSlideHasTwoColumns) {
  const auto result = convert(tour());
  ASSERT_GE(result.converted.maps.size(), 2U);
  std::set<long> lefts;
  for (const auto& element : result.converted.maps[1].elements) {
    if (result.kinds.at(element.id) == Kind::Headline) continue;
    lefts.insert(std::lround(element.corners()[0].x / 100.0F));
  }
  EXPECT_GE(lefts.size(), 2U) << "body elements start at " << lefts.size() << " distinct x";
  if (gpu == nullptr) return;
  deck_comp_test::keep(render(result.converted.deck.slides[1]), "tour-2");
}

// Slide 3's table and the open toggle's body are drawn with ink; slide 6's
// code is set in the monospace face.
TEST_F(Rendering, TourTableToggleAndCodeAreDrawn) {
  const auto result = convert(tour());
  ASSERT_GE(result.converted.deck.slides.size(), 6U);
  const auto& map = result.converted.maps[2];
  const auto image = render(result.converted.deck.slides[2]);
  deck_comp_test::keep(image, "tour-3");
  int tables = 0, lists = 0;
  for (const auto& element : map.elements) {
    const auto kind = result.kinds.at(element.id);
    if (kind != Kind::Table && kind != Kind::List && kind != Kind::Paragraph) continue;
    tables += kind == Kind::Table;
    lists += kind == Kind::List;
    const auto box = frame(element);
    ASSERT_FALSE(box.empty()) << "element " << element.id;
    EXPECT_LT(darkest(image, box), 128) << "element " << element.id << " in " << box;
  }
  EXPECT_EQ(tables, 1);
  EXPECT_GE(lists, 1) << "the toggles";

  // Slide 6: every text layer of the code element shapes with Fira Mono.
  const auto& code_slide = result.converted.deck.slides[5];
  const auto& code_map = result.converted.maps[5];
  std::set<deck_model::LayerId> code_layers;
  for (const auto& element : code_map.elements) {
    if (result.kinds.at(element.id) != Kind::Code) continue;
    for (const auto& id : element.layers()) code_layers.insert(id);
  }
  ASSERT_FALSE(code_layers.empty());
  int shaped_runs = 0;
  each_layer(code_slide.layers, [&](const deck_model::Layer& layer, const Box&) {
    const auto* block = text_of(layer);
    if (block == nullptr || !code_layers.contains(layer.id) || block->text().empty()) return;
    for (const auto& run : fonts.shape(*block).layout.runs) {
      ++shaped_runs;
      EXPECT_EQ(run.font.family(), "Fira Mono") << layer.name << ": " << block->text();
    }
  });
  EXPECT_GT(shaped_runs, 0) << "the code element has text";
  deck_comp_test::keep(render(code_slide), "tour-6");
}

// Slide 6's walkthrough converts with no warning and ends on the println
// line; typed instead of slid in, it is half typed half-way through
// the step with the caret showing, and the step's end is the final picture.
TEST_F(Rendering, TourWalkthroughTypesItsNewLine) {
  auto imported = tour();
  auto result = convert(imported);
  ASSERT_GE(result.converted.deck.slides.size(), 6U);
  std::vector<std::string> gaps;
  for (const auto& w : result.converted.warnings)
    if (w.slide_position == 5) gaps.push_back(w.message);
  EXPECT_EQ(gaps, std::vector<std::string>{});

  struct Found {
    std::uint64_t element = 0;
    tsr_deck::code_motion::WalkthroughLayers record;
    deck_model::LayerId run;
    std::array<float, 4> box{};
  };
  const auto find = [&](const Converted& converted) {
    Found out;
    for (const auto& element : converted.converted.maps[5].elements) {
      if (!element.walkthrough) continue;
      out.element = element.id;
      out.record = **element.walkthrough;
    }
    each_layer(converted.converted.deck.slides[5].layers, [&](const deck_model::Layer& layer, const Box&) {
      const auto* block = text_of(layer);
      if (!block || block->text().find("println") == std::string::npos) return;
      for (const auto& code : out.record.layers) {
        const auto* run = std::get_if<tsr_deck::code_motion::Run>(&code.role);
        if (code.id != layer.id || !run || !run->boxes.back()) continue;
        out.run = layer.id;
        out.box = *run->boxes.back();
      }
    });
    return out;
  };
  const auto plain = find(result);
  ASSERT_NE(plain.element, 0U) << "the code element carries its walkthrough";
  ASSERT_FALSE(plain.record.steps.empty());
  ASSERT_NE(plain.run, deck_model::LayerId{}) << "a run holds println in the final state";
  const auto box = region(plain.box[0], plain.box[1], plain.box[2], plain.box[3]);
  ASSERT_FALSE(box.empty());

  const auto without = [&](deck_model::Slide slide, deck_model::LayerId id) {
    for (auto& layer : slide.layers)
      if (layer.id == id) layer.visible = false;
    return slide;
  };
  const auto final_image = render(result.converted.deck.slides[5]);
  deck_comp_test::keep(final_image, "tour-6-final");
  const auto bare = render(without(result.converted.deck.slides[5], plain.run));
  const auto ink = changed(final_image, bare, box);
  EXPECT_GT(ink, 50U) << "the println line holds ink in " << box;

  const auto step = plain.record.steps.back();
  imported.props.set(tsr_model::walkthrough::target(plain.element, step.id), "morph",
                     tsr_model::props::PropValue::text("type"));
  result = convert(imported);
  const auto typed = find(result);
  ASSERT_EQ(typed.record.steps.back().morph, 1U) << "morph type";
  const std::size_t n = typed.record.looks.size();
  ASSERT_GE(n, 2U);
  const auto posed = [&](float t) {
    auto slide = result.converted.deck.slides[5];
    tsr_deck::code_motion::apply_moment(slide.layers, typed.record,
                                        {true, typed.record.steps.size() - 1, n - 2, n - 1, t});
    return slide;
  };
  const auto typed_final = render(result.converted.deck.slides[5]);
  EXPECT_EQ(changed(typed_final, final_image, region(0, 0, 1920, 1080), 2), 0U) << "the same final state";

  const auto half = posed(step.delay + step.duration / 2.0F);
  const auto half_image = render(half);
  deck_comp_test::keep(half_image, "tour-6-half-typed");
  // Against the same pose without the run: the runs that slide to their
  // new lines pass through its box.
  const auto half_ink = changed(half_image, render(without(half, typed.run)), box);
  EXPECT_GE(half_ink, ink * 3 / 10) << "half typed: " << half_ink << " of " << ink;
  EXPECT_LE(half_ink, ink * 7 / 10) << "half typed: " << half_ink << " of " << ink;
  bool caret = false;
  for (const auto& layer : half.layers) {
    if (layer.name != "code-caret") continue;
    caret = layer.visible;
    const auto c = layer.transform.corners();
    const auto at = region(c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y);
    EXPECT_GT(changed(half_image, typed_final, at), 0U) << "the caret is drawn at " << at;
  }
  EXPECT_TRUE(caret) << "the caret shows half-way";

  const auto end_image = render(posed(step.delay + step.duration));
  EXPECT_EQ(changed(end_image, typed_final, region(0, 0, 1920, 1080), 2), 0U) << "the step ends on the final picture";
}

// Slide 6's highlight of "println" shows from the "done" state: there the
// box reads the tint at alpha 0.24 over the code background and the text
// on it keeps its colour; in the state before, the box is plain background.
TEST_F(Rendering, TourWalkthroughHighlightsPrintln) {
  const auto result = convert(tour());
  ASSERT_GE(result.converted.deck.slides.size(), 6U);
  const auto& slide = result.converted.deck.slides[5];
  const tsr_deck::code_motion::WalkthroughLayers* record = nullptr;
  for (const auto& element : result.converted.maps[5].elements)
    if (element.walkthrough) record = &**element.walkthrough;
  ASSERT_TRUE(record);
  const std::size_t n = record->looks.size();
  ASSERT_GE(n, 2U);

  std::optional<deck_model::LayerId> mark;
  for (const auto& code : record->layers) {
    const auto* role = std::get_if<tsr_deck::code_motion::Mark>(&code.role);
    if (role && role->shown == std::pair<std::size_t, std::size_t>{n - 1, n - 1}) mark = code.id;
  }
  ASSERT_TRUE(mark) << "a mark shown in the done state";
  const deck_model::Layer* highlight = nullptr;
  Box box{};
  each_layer(slide.layers, [&](const deck_model::Layer& layer, const Box& b) {
    if (layer.id != *mark) return;
    highlight = &layer;
    box = b;
  });
  ASSERT_TRUE(highlight);
  ASSERT_NE(highlight->name.find("-box0-"), std::string::npos) << highlight->name;
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&highlight->kind.value);
  ASSERT_TRUE(shape && shape->shape.fill);
  EXPECT_FLOAT_EQ(shape->shape.fill->a, 0.24F) << "the tint at alpha 0.24";

  const auto hidden = [](deck_model::Slide s, deck_model::LayerId id) {
    const std::function<void(std::vector<deck_model::Layer>&)> hide = [&](auto& layers) {
      for (auto& layer : layers) {
        if (layer.id == id) layer.visible = false;
        if (auto* group = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value)) hide(group->layers);
      }
    };
    hide(s.layers);
    return s;
  };
  const auto final_image = render(slide);
  deck_comp_test::keep(final_image, "tour-6-highlight");
  const auto bare = render(hidden(slide, *mark));

  // The code background, from a corner of the panel that holds no code.
  const auto& P = record->panel_rect;
  const auto corner = region(P[0] + P[2] - 12.0F, P[1] + P[3] - 12.0F, 4.0F, 4.0F);
  const auto background = deck_comp_test::pixel(final_image, corner.x0, corner.y0);
  // The tint over that background, drawn by the same compositor.
  deck_model::Slide reference = slide;
  deck_model::Layer plate = *highlight;
  plate.effects.clear();
  plate.transform = deck_model::Transform2d::rect(0, 0, 1920, 1080);
  plate.kind = deck_model::LayerKind::shape(deck_model::Shape{
      deck_model::ShapeGeometry::rect(),
      deck_model::Color::rgba(background[0] / 255.0F, background[1] / 255.0F, background[2] / 255.0F, 1.0F),
      std::nullopt});
  plate.id = deck_model::LayerId::from_u128(1);
  reference.layers = {plate, *highlight};
  reference.layers[1].visible = true;
  const auto tinted_image = render(reference);
  const auto inside = region(box[0] + 3.0F, box[1] + 3.0F, box[2] - 6.0F, box[3] - 6.0F);
  ASSERT_FALSE(inside.empty());
  const auto tinted = deck_comp_test::pixel(
      tinted_image, (inside.x0 + inside.x1) / 2, (inside.y0 + inside.y1) / 2);
  EXPECT_FALSE(deck_comp_test::near(tinted, background, 3)) << "the tint shows over the background";

  std::uint64_t plain = 0, tint_ok = 0, ink = 0, ink_kept = 0;
  int strongest = 0;
  const auto distance = [](const deck_comp_test::Rgba& a, const deck_comp_test::Rgba& b) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
    return most;
  };
  for (std::uint32_t y = inside.y0; y < inside.y1; ++y)
    for (std::uint32_t x = inside.x0; x < inside.x1; ++x)
      strongest = std::max(strongest, distance(deck_comp_test::pixel(bare, x, y), background));
  ASSERT_GT(strongest, 60) << "the println text lies in the box";
  for (std::uint32_t y = inside.y0; y < inside.y1; ++y) {
    for (std::uint32_t x = inside.x0; x < inside.x1; ++x) {
      const auto under = deck_comp_test::pixel(bare, x, y);
      const auto got = deck_comp_test::pixel(final_image, x, y);
      const int d = distance(under, background);
      if (d <= 3) {
        ++plain;
        tint_ok += deck_comp_test::near(got, tinted, 3) ? 1 : 0;
      } else if (d >= strongest * 9 / 10) {
        ++ink;
        ink_kept += distance(got, under) <= 12 ? 1 : 0;
      }
    }
  }
  ASSERT_GT(plain, 20U);
  EXPECT_GE(tint_ok * 100, plain * 98) << tint_ok << " of " << plain << " pixels read " << tinted[0] << ","
                                       << tinted[1] << "," << tinted[2];
  ASSERT_GT(ink, 5U);
  EXPECT_GE(ink_kept * 100, ink * 95) << "the text keeps its colour: " << ink_kept << " of " << ink;

  // The state before: the box reads the plain background.
  auto before = slide;
  tsr_deck::code_motion::apply_moment(before.layers, *record, {true, n - 2, n - 2, n - 2, 0.0F});
  const auto before_image = render(before);
  deck_comp_test::keep(before_image, "tour-6-before-highlight");
  std::uint64_t total = 0, background_ok = 0;
  for (std::uint32_t y = inside.y0; y < inside.y1; ++y) {
    for (std::uint32_t x = inside.x0; x < inside.x1; ++x) {
      ++total;
      background_ok += deck_comp_test::near(deck_comp_test::pixel(before_image, x, y), background, 3) ? 1 : 0;
    }
  }
  EXPECT_GE(background_ok * 100, total * 99) << background_ok << " of " << total;
}

// Every text element of the tour stands out from what is behind it: its
// frame holds both light and dark pixels, on light and dark slides alike.
// Elements masked by another element, and the elements they are masked by,
// show only where the two overlap, so they are left out.
TEST_F(Rendering, TourTextIsNeverInvisible) {
  const auto imported = tour();
  const auto result = convert(imported);
  for (std::size_t s = 0; s < result.converted.deck.slides.size(); ++s) {
    const auto image = render(result.converted.deck.slides[s]);
    deck_comp_test::keep(image, "tour-all-" + std::to_string(s + 1));
    const auto& ids = result.elements[s];
    const auto mattes = tsr_model::framing::mattes(imported.props, ids);
    for (const auto& element : result.converted.maps[s].elements) {
      const auto mask = tsr_model::framing::mask_of(imported.props, element.id);
      if (std::ranges::find(mattes, element.id) != mattes.end() ||
          (mask && mask->shape.kind == tsr_model::framing::MaskShape::Element))
        continue;
      const auto kind = result.kinds.at(element.id);
      if (kind != Kind::Headline && kind != Kind::Paragraph && kind != Kind::List && kind != Kind::Quote &&
          kind != Kind::Table && kind != Kind::Code)
        continue;
      EXPECT_GT(contrast(image, frame(element)), 100) << "slide " << s + 1 << ", element " << element.id;
    }
  }
}

// The tour's chart converts without a chart warning. Its slide holds more
// than fits, so the chart block is drawn offscreen on a slide of its own:
// each bar's centre and each legend swatch shows its palette colour.
TEST_F(Rendering, TourChartBarsAndLegendShowTheirColours) {
  const auto whole = convert(tour());
  bool charted = false;
  for (const auto& [id, kind] : whole.kinds) charted = charted || kind == Kind::Chart;
  ASSERT_TRUE(charted) << "the tour has a chart";
  for (const auto& warning : whole.converted.warnings) {
    EXPECT_EQ(warning.message.find("chart"), std::string::npos) << warning.display();
  }

  std::ifstream in(kTour, std::ios::binary);
  const std::string md{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto from = md.find("[Chart]\n");
  ASSERT_NE(from, std::string::npos);
  const auto to = md.find("\n\n", from);
  const auto result = convert(tsr_model::import::tessarine_markdown(md.substr(from, to - from) + "\n"));
  ASSERT_EQ(result.converted.deck.slides.size(), 1U);
  EXPECT_TRUE(result.converted.warnings.empty()) << result.converted.warnings.front().display();
  const auto& slide = result.converted.deck.slides[0];

  // Bars and swatches: their fill and the box their centre lands in.
  struct Mark {
    std::string name;
    deck_model::Color fill;
    Box box;
  };
  std::vector<Mark> marks;
  each_layer(slide.layers, [&](const deck_model::Layer& layer, const Box& box) {
    const bool wanted = layer.name.starts_with("bar-") || layer.name.starts_with("legend-swatch-");
    const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value);
    if (wanted && shape && shape->shape.fill) marks.push_back({layer.name, *shape->shape.fill, box});
  });
  std::map<std::string, deck_model::Color> fills;
  for (const auto& m : marks) fills[m.name] = m.fill;
  ASSERT_EQ(fills.size(), 4U) << "two bars and two swatches";
  EXPECT_EQ(fills["bar-s0-c0"], fills["legend-swatch-0"]);
  EXPECT_EQ(fills["bar-s1-c0"], fills["legend-swatch-1"]);
  EXPECT_NE(fills["bar-s0-c0"], fills["bar-s1-c0"]) << "two series, two colours";
  if (gpu == nullptr) return;
  const auto image = render(slide);
  deck_comp_test::keep(image, "tour-chart");
  for (const auto& m : marks) {
    const auto at = region(m.box[0] + m.box[2] / 2.0F, m.box[1] + m.box[3] / 2.0F, 0, 0);
    ASSERT_TRUE(at.x0 < kWidth && at.y0 < kHeight) << m.name << " lies on the slide";
    const auto got = deck_comp_test::pixel(image, at.x0, at.y0);
    const deck_comp_test::Rgba want{static_cast<int>(std::lround(m.fill.r * 255.0F)),
                                    static_cast<int>(std::lround(m.fill.g * 255.0F)),
                                    static_cast<int>(std::lround(m.fill.b * 255.0F)), 255};
    EXPECT_TRUE(deck_comp_test::near(got, want, 2))
        << m.name << ": " << deck_comp_test::text(got) << " for " << deck_comp_test::text(want);
  }
}

// Every chart kind draws from a Markdown deck: a donut leaves its hole open
// and fills its ring with the slice colour; the other kinds put ink in
// their box.
TEST_F(Rendering, ChartKindsDrawFromMarkdown) {
  const char* kinds[] = {"donut", "pie", "hbar", "line", "area", "scatter", "bar"};
  std::string md;
  for (const char* kind : kinds) {
    if (!md.empty()) md += "\n---\n\n";
    md += std::string(":: type: ") + kind +
          ", show-values: true, points: true, stacked: true, show-table: true, table-style: borders, "
          "x-label: Month, y-label: Sales, legend: trailing\n[Chart]\n"
          "| Month | North | South |\n| --- | --- | --- |\n| 1 | 4 | 2 |\n| 2 | 6 | 3 |\n| 3 | 5 | 6 |\n";
  }
  const auto result = convert(tsr_model::import::tessarine_markdown(md));
  ASSERT_EQ(result.converted.deck.slides.size(), std::size(kinds));
  for (const auto& warning : result.converted.warnings) ADD_FAILURE() << warning.display();
  if (gpu == nullptr) return;
  for (std::size_t s = 0; s < std::size(kinds); ++s) {
    const auto& slide = result.converted.deck.slides[s];
    const auto image = render(slide);
    deck_comp_test::keep(image, std::string("chart-") + kinds[s]);
    for (const auto& element : result.converted.maps[s].elements) {
      EXPECT_GT(contrast(image, frame(element)), 100) << kinds[s];
    }
    if (s != 0) continue;
    // The donut: its first slice's ring point and its open hole.
    each_layer(slide.layers, [&](const deck_model::Layer& layer, const Box& box) {
      if (layer.name != "slice-0") return;
      const auto fill = *std::get<deck_model::LayerKind::Shape>(layer.kind.value).shape.fill;
      const float cx = box[0] + box[2] / 2.0F, cy = box[1] + box[3] / 2.0F, r = box[2] / 2.0F;
      // Slice 0 starts at the top and sweeps clockwise: 20° past the top,
      // halfway between the rim and the hole.
      const float a = (-90.0F + 20.0F) * 3.14159265F / 180.0F, mid = 0.8F * r;
      const auto ring = region(cx + mid * std::cos(a), cy + mid * std::sin(a), 0, 0);
      const auto hole = region(cx, cy, 0, 0);
      const deck_comp_test::Rgba want{static_cast<int>(std::lround(fill.r * 255.0F)),
                                      static_cast<int>(std::lround(fill.g * 255.0F)),
                                      static_cast<int>(std::lround(fill.b * 255.0F)), 255};
      const auto got = deck_comp_test::pixel(image, ring.x0, ring.y0);
      EXPECT_TRUE(deck_comp_test::near(got, want, 2)) << deck_comp_test::text(got) << " for " << deck_comp_test::text(want);
      const auto paper = slide.background;
      const deck_comp_test::Rgba back{static_cast<int>(std::lround(paper.r * 255.0F)),
                                      static_cast<int>(std::lround(paper.g * 255.0F)),
                                      static_cast<int>(std::lround(paper.b * 255.0F)), 255};
      const auto centre = deck_comp_test::pixel(image, hole.x0, hole.y0);
      EXPECT_TRUE(deck_comp_test::near(centre, back, 2)) << "the hole shows " << deck_comp_test::text(centre);
    });
  }
}

// Chinese, Japanese and emoji in a deck find glyphs in the fallback fonts:
// no glyph is the missing-glyph box, and the text is drawn.
TEST_F(Rendering, CjkAndEmojiDrawWithoutMissingGlyphs) {
  // 東京 😀 and 北京 🎉
  const auto imported = tsr_model::import::tessarine_markdown(
      "# \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\n\n"
      "\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x8E\x89 and Tokyo\n");
  const auto result = convert(imported);
  ASSERT_EQ(result.converted.deck.slides.size(), 1U);
  const auto& slide = result.converted.deck.slides[0];
  std::set<std::string> families;
  int glyphs = 0;
  each_layer(slide.layers, [&](const deck_model::Layer& layer, const Box&) {
    const auto* block = text_of(layer);
    if (block == nullptr || block->text().find("\xE4\xBA\xAC") == std::string::npos) return;
    for (const auto& run : fonts.shape(*block).layout.runs) {
      families.insert(run.font.family());
      for (const auto& g : run.glyphs) {
        ++glyphs;
        EXPECT_NE(g.id, 0U) << "missing glyph in " << block->text() << " at byte " << g.cluster;
      }
    }
  });
  EXPECT_GT(glyphs, 0);
  EXPECT_TRUE(families.contains("Noto Sans CJK JP"));
  EXPECT_TRUE(families.contains("Noto Color Emoji"));
  if (gpu == nullptr) return;
  const auto image = render(slide);
  deck_comp_test::keep(image, "cjk-emoji");
  for (const auto& element : result.converted.maps[0].elements) {
    const auto box = frame(element);
    EXPECT_LT(darkest(image, box), 128) << "element " << element.id << " in " << box;
  }
}

// Twelve columns of short texts: each cell's text wraps inside its own
// column. Each column is drawn alone over the table without cell texts; its
// ink stays out of the neighbouring columns' cells and inside the header
// band's width.
TEST_F(Rendering, WideTableKeepsEachTextInItsColumn) {
  std::string md = "|";
  const char* words[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                         "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
  for (const char* w : words) md += std::string(" ") + w + " |";
  md += "\n|";
  for (int j = 0; j < 12; ++j) md += " --- |";
  for (int row = 0; row < 2; ++row) {
    md += "\n|";
    for (const char* w : words) md += std::string(" ") + w + " value |";
  }
  const auto result = convert(tsr_model::import::tessarine_markdown(md + "\n"));
  ASSERT_EQ(result.converted.deck.slides.size(), 1U);
  const auto& slide = result.converted.deck.slides[0];

  // The cell text layers by column, and the header band.
  std::map<std::size_t, std::vector<Region>> cells;
  std::optional<Region> band;
  each_layer(slide.layers, [&](const deck_model::Layer& layer, const Box& b) {
    const Region box = region(b[0], b[1], b[2], b[3]);
    if (layer.name == "r0") band = box;
    if (const auto column = cell_column(layer); column && text_of(layer) != nullptr) cells[*column].push_back(box);
  });
  ASSERT_EQ(cells.size(), 12U) << "text layers in every column";
  ASSERT_TRUE(band) << "the header row has its band";
  for (const auto& [column, boxes] : cells) {
    EXPECT_EQ(boxes.size(), 3U) << "column " << column;
    for (const auto& box : boxes) {
      EXPECT_LE(box.x1, band->x1) << "column " << column << " ends past the header band";
      if (column + 1 < cells.size()) {
        EXPECT_LE(box.x1, cells[column + 1].front().x0) << "column " << column << " overlaps the next";
      }
    }
  }
  if (gpu == nullptr) return;

  const auto without = [&](const std::function<bool(std::size_t)>& keep_column) {
    deck_model::Slide copy = slide;
    const std::function<void(std::vector<deck_model::Layer>&)> strip = [&](std::vector<deck_model::Layer>& layers) {
      std::erase_if(layers, [&](const deck_model::Layer& layer) {
        const auto column = cell_column(layer);
        return column && text_of(layer) != nullptr && !keep_column(*column);
      });
      for (auto& layer : layers)
        if (auto* children = layer.kind.children()) strip(*children);
    };
    strip(copy.layers);
    return copy;
  };
  const auto base = render(without([](std::size_t) { return false; }));
  deck_comp_test::keep(render(slide), "table-12");
  for (std::size_t column = 0; column < 12; ++column) {
    const auto alone = render(without([&](std::size_t j) { return j == column; }));
    std::uint64_t own = 0;
    for (const auto& box : cells[column]) own += changed(alone, base, box);
    EXPECT_GT(own, 0U) << "column " << column << " draws its text";
    for (const std::size_t neighbour : {column - 1, column + 1}) {
      if (neighbour >= 12) continue;
      for (const auto& box : cells[neighbour])
        EXPECT_EQ(changed(alone, base, box), 0U)
            << "column " << column << " inks column " << neighbour << "'s cell " << box;
    }
    const Region right_of_band{band->x1, band->y0, kWidth, band->y1};
    if (!right_of_band.empty()) {
      EXPECT_EQ(changed(alone, base, right_of_band), 0U) << "column " << column;
    }
  }
}

}  // namespace
