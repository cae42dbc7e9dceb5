// The text plan: which text layers become real PDF text, which stay in the
// picture and why, and the counts and sentences made of that.
#include <gtest/gtest.h>

#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"
#include "fixture.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_export_render/text.hpp"

namespace {

using namespace export_test;
namespace text = tsr_export_render::text;
using tsr_export_render::PdfText;

// Every font is declared embeddable here, so a verdict can only come from the layer and its
// surroundings. Plans are looked up by layer id, which also finds text nested in a group. A
// missing plan is recorded as a failure, so the Skip returned afterwards cannot let a test pass.
text::Plan plan_of(const deck_model::Slide& slide, deck_model::LayerId id) {
  deck_text::Fonts fonts;
  for (const auto& p : text::classify(slide, fonts, [](const auto&) { return true; }))
    if (p.layer == id) return p.plan;
  ADD_FAILURE() << "no plan for the layer";
  return text::Skip{};
}

// Each case starts from the same plain title and changes one thing, so the verdict can be put down
// to that change.
TEST(ExportTextPlan, VerdictsByCase) {
  struct Case {
    const char* name;
    // Gets the slide as well as the layer, because a mask is made by adding another layer. Adding
    // one may move the layers in memory, so a change must not use its layer reference after that.
    std::function<void(deck_model::Slide&, deck_model::Layer&)> change;
    text::Plan want;
  };
  // The two opacity cases lie on either side of the limit: 0.999 still counts as text, 0.5 does
  // not. Hidden and blank layers are skipped, not pictured, so they have no reason to report.
  const std::vector<Case> cases{
      {"plain", [](auto&, auto&) {}, text::Text{}},
      {"half opacity", [](auto&, auto& l) { l.opacity = 0.5F; }, text::Picture{text::Reason::Transparent}},
      {"99.9 % opacity", [](auto&, auto& l) { l.opacity = 0.999F; }, text::Text{}},
      {"zero height", [](auto&, auto& l) { l.transform.scale.y = 0.0F; }, text::Picture{text::Reason::Flattened}},
      {"multiply", [](auto&, auto& l) { l.blend = deck_model::BlendMode::Multiply; },
       text::Picture{text::Reason::Effects}},
      {"hidden", [](auto&, auto& l) { l.visible = false; }, text::Skip{}},
      {"blank", [](auto&, auto& l) { std::get<deck_model::LayerKind::Text>(l.kind.value).text.runs[0].text = "  "; },
       text::Skip{}},
      {"masked", [](auto& s, auto&) {
         // The matte is on the added layer, not on the title: the title is masked by its
         // neighbour, and its own properties are unchanged.
         auto matte = solid(0, 0, 100, 100, deck_model::Color::hex(0xFFFFFF));
         matte.matte = deck_model::Matte{};
         s.layers.push_back(matte);
       }, text::Picture{text::Reason::Masked}},
  };
  for (const auto& c : cases) {
    auto slide = white_slide();
    slide.layers.push_back(words("Title words", 100, 100, 1200, 200));
    c.change(slide, slide.layers[0]);
    EXPECT_EQ(plan_of(slide, slide.layers[0].id), c.want) << c.name;
  }
}

// The text itself is plain in both rounds; only the group around it differs, so the plan has to
// take the parents into account.
TEST(ExportTextPlan, HiddenGroupsSkipAndEffectGroupsKeepPictures) {
  for (const bool hidden : {true, false}) {
    auto slide = white_slide();
    auto inner = words("In a group", 0, 0, 800, 200);
    // Taken before the layer is copied into the group. The copy keeps the id, so the nested text
    // can still be looked up.
    const auto id = inner.id;
    auto group = deck_model::Layer::new_("group", deck_model::LayerKind::group({inner}),
                                         deck_model::Transform2d::rect(100, 100, 800, 200));
    if (hidden) {
      group.visible = false;
    } else {
      group.blend = deck_model::BlendMode::Screen;
    }
    slide.layers.push_back(group);
    // An effect on the group has its own reason, GroupEffects, apart from the Effects given for a
    // blend mode on the text layer itself.
    EXPECT_EQ(plan_of(slide, id), hidden ? text::Plan{text::Skip{}} : text::Plan{text::Picture{text::Reason::GroupEffects}});
  }
}

// Pins the tolerance from both sides: an overlap of 0.5 is still accepted, 0.6 is not.
TEST(ExportTextPlan, APhotoCoversByMoreThanHalfAUnit) {
  auto slide = white_slide();
  slide.layers.push_back(words("Covered title", 100, 100, 1200, 200));
  // The bottom of the title's text, as the plan measures it.
  deck_text::Fonts fonts;
  const auto& block = std::get<deck_model::LayerKind::Text>(slide.layers[0].kind.value).text;
  // Uses the layer's own box, 1200 x 200, so the lines fall where the plan puts them.
  const auto layout = fonts.layout_in_box(block, 1200, 200);
  // The start values lie far outside the slide, so the first operation always replaces them.
  double bottom = -1e9, left = 1e9;
  deck_text::walk_layout(layout, [&](const deck_text::Op& op) {
    const auto b = deck_text::op_bounds(op);
    // Bounds are relative to the text box, and the layer sits at 100, 100, so 100 is added to get
    // slide units.
    bottom = std::max(bottom, b.y1 + 100.0);
    left = std::min(left, b.x0 + 100.0);
  });
  for (const double overlap : {0.5, 0.6}) {
    auto photo_slide = slide;
    // The photo's top edge goes just above the bottom of the text: with a bottom of 180 and an
    // overlap of 0.6 it starts at 179.4. It spans the full width, so only the vertical overlap
    // matters.
    const auto top = static_cast<float>(bottom - overlap);
    // The asset id has no image behind it; the verdict depends on the layer's rectangle and not on
    // pixels.
    photo_slide.layers.push_back(deck_model::Layer::new_("photo", deck_model::LayerKind::image(deck_model::AssetId::new_()),
                                                         deck_model::Transform2d::rect(0, top, 1920, 400)));
    const auto want = overlap > 0.5 ? text::Plan{text::Picture{text::Reason::Covered}} : text::Plan{text::Text{}};
    EXPECT_EQ(plan_of(photo_slide, slide.layers[0].id), want) << overlap;
  }
}

TEST(ExportTextPlan, FontsThatCannotBeEmbeddedStayInThePicture) {
  auto slide = white_slide();
  slide.layers.push_back(words("Refused", 100, 100, 1200, 200));
  deck_text::Fonts fonts;
  // The callback refuses every layout, so an otherwise plain title ends up in the picture.
  const auto plans = text::classify(slide, fonts, [](const auto&) { return false; });
  ASSERT_EQ(plans.size(), 1U);
  EXPECT_EQ(plans[0].plan, text::Plan{text::Picture{text::Reason::UnembeddableFont}});
  // Findable reasons still get invisible text over the picture. That needs a font in the file,
  // which a refused face cannot give, whereas covered text can use its own.
  EXPECT_FALSE(text::findable(text::Reason::UnembeddableFont));
  EXPECT_FALSE(text::findable(text::Reason::Flattened));
  EXPECT_TRUE(text::findable(text::Reason::Covered));
}

// The unit of counting is the element: several layers may make up one, and its least favourable
// part decides.
TEST(ExportTextPlan, ElementsCountOnce) {
  auto slide = white_slide();
  auto a = words("Plain part", 100, 100, 800, 100);
  auto b = words("Glowing part", 100, 300, 800, 100);
  b.blend = deck_model::BlendMode::Multiply;
  auto c = words("Lone", 100, 600, 800, 100);
  slide.layers = {a, b, c};
  tsr_deck::SlideMap map;
  tsr_deck::ElementMap element;
  element.id = 7;
  // The first two layers form one element. The third is not in the map and still counts, as an
  // element of its own.
  element.parts.push_back({{a.id, b.id}, 0, {}, false});
  map.elements.push_back(element);
  deck_text::Fonts fonts;
  const auto plans = text::classify(slide, fonts, [](const auto&) { return true; });
  text::TextCount count;
  count.add(plans, map);
  EXPECT_EQ(count.elements, 2U);
  // Only the lone text counts as text. The mapped element has one plain part, but its other part
  // has an effect, so the whole element is counted as a picture.
  EXPECT_EQ(count.as_text, 1U);
  EXPECT_EQ(count.pictures.at(text::Reason::Effects), 1U);
  count.add_left_out(plans, map);
  // Counts the element whose effect would be dropped, once, although it has two layers.
  EXPECT_EQ(count.left_out, 1U);
  // A build-by-build export gives the map to the last page only.
  EXPECT_EQ(count.status(), "1 of 2 texts as text");
}

// The counts are filled in by hand, so the wording is tested without fonts or slides.
TEST(ExportTextPlan, Sentences) {
  text::TextCount none;
  EXPECT_EQ(none.sentence(PdfText::Auto), "No text to export.");
  text::TextCount five;
  five.elements = 5;
  five.as_text = 3;
  five.pictures[text::Reason::Effects] = 2;
  EXPECT_EQ(five.sentence(PdfText::Auto), "5 text elements: 3 as text, 2 as pictures (2 have effects).");
  EXPECT_EQ(five.status(), "3 of 5 texts as text");
  five.left_out = 2;
  // The closing sentence about dropped effects belongs to Plain mode, where text stays sharp at
  // the cost of its effects.
  EXPECT_EQ(five.sentence(PdfText::Plain),
            "5 text elements: 3 as text, 2 as pictures (2 have effects). Effects on 2 are left out.");
  // In Flat mode the split into text and pictures is ignored, since the whole page is a picture.
  EXPECT_EQ(five.sentence(PdfText::Flat), "5 text elements, all in the pictures: none can be selected or searched.");
  text::TextCount one;
  one.elements = 1;
  one.pictures[text::Reason::Covered] = 1;
  // One element changes the wording in three places: "element", "a picture" and "is covered".
  EXPECT_EQ(one.sentence(PdfText::Auto), "1 text element: 0 as text, 1 as a picture (1 is covered by another element).");
  EXPECT_EQ(one.status(), "0 of 1 text as text");
  text::TextCount all;
  all.elements = 2;
  all.as_text = 2;
  EXPECT_EQ(all.sentence(PdfText::Auto), "2 text elements, all as text.");
  for (const auto mode : {PdfText::Auto, PdfText::Plain, PdfText::Flat})
    EXPECT_EQ(tsr_export_render::pdf_text_from_id(tsr_export_render::id(mode)), mode);
  // Ids are read back exactly and an unknown one gives no value. "sharp" resembles the title of
  // Plain but is not its id.
  EXPECT_EQ(tsr_export_render::pdf_text_from_id("sharp"), std::nullopt);
  EXPECT_EQ(tsr_export_render::title(PdfText::Plain), "Sharp text, no text effects");
  text::TextCount refused;
  refused.elements = 2;
  refused.pictures[text::Reason::UnembeddableFont] = 1;
  refused.pictures[text::Reason::Masked] = 1;
  // The mask is named first although the font reason was entered first, so the order of the
  // reasons does not depend on the order in which they were counted.
  EXPECT_EQ(refused.sentence(PdfText::Auto),
            "2 text elements: 0 as text, 2 as pictures (1 is cut by a mask, 1 uses a font that cannot be embedded).");
}

}  // namespace
