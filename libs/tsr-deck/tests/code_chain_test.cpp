/*
 * Checks when keyed code elements on consecutive slides are linked into one chain, and what linked
 * code turns into when it is built or converted. The Chains fixture holds one deck of three
 * slides; a test edits the shared props and calls on(), which runs chain() afresh, so an edit
 * shows in the next call. A chain lists the texts of its members' states in slide order, and gives
 * the index where the asked slide's own states start. The later tests pass the same kind of deck
 * to Builder or convert and look at pieces, warnings, log records and layer ids.
 */
#include "tsr_deck/code_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "deck_text/fonts.hpp"
#include "ecs/log.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/slide_look.hpp"

namespace tsr_deck::layout::code {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }

// Three slides A, B and C with one code element each (ids 10, 30, 50);
// B and C open with the separators 20 and 40.
struct Chains : ::testing::Test {
  Props props;
  std::vector<Block> blocks{Block(10, BlockKind::Code, "a"), Block(20, BlockKind::Paragraph, "---"),
                            Block(30, BlockKind::Code, "b\uFFFC"),
                            Block(40, BlockKind::Paragraph, "---"),
                            Block(50, BlockKind::Code, "c")};
  // Members are initialised in declaration order, so blocks must stay above deck, which is derived
  // from it.
  tsr_model::deck::Deck deck = tsr_model::deck::derive(blocks);

  void SetUp() override {
    // The tests address slides by the indexes 0 to 2. A fatal failure here makes gtest skip the
    // test body, so no test runs on a wrongly split deck.
    ASSERT_EQ(deck.slides.size(), 3U);
    for (const std::uint64_t id : {10, 30, 50}) props.set(Target::element(id), "key", t("intro"));
    // A slide is addressed by the id of its opening separator, and the transition is set on the
    // slide that is moved to, here C.
    props.set(Target::slide(40), "transition", t("smart-move"));  // only B to C
    // B walks through one step: two states.
    ASSERT_TRUE(props.insert_item(Owner::element(30), Collection::Walkthrough, 0, {}));
  }
  // Asks for the chain as seen from the slide's first element. An empty result means that the
  // element is not linked to a neighbour.
  std::optional<Chain> on(std::size_t slide, bool reduce = false) const {
    const auto& s = deck.slides.at(slide);
    return chain(props, blocks, s.key, s.elements.at(0), reduce);
  }
};

TEST_F(Chains, OnlyMagicMovesLink) {
  EXPECT_FALSE(on(0)) << "A to B is a dissolve";
  const auto b = on(1);
  const auto c = on(2);
  ASSERT_TRUE(b);
  ASSERT_TRUE(c);
  // One walkthrough step gives B two states, before and after it, so its text is listed twice.
  EXPECT_EQ(b->texts, (std::vector<std::string>{"b", "b", "c"}))
      << "B's two states, then C; no U+FFFC";
  EXPECT_EQ(b->start, 0U);
  EXPECT_EQ(c->start, 2U) << "C starts after B's states";
  // Members share one list of texts and differ in start: B's states are 0 and 1, C's is 2.
  EXPECT_EQ(c->texts, b->texts);
  EXPECT_EQ(b->level, 0U);
}

TEST_F(Chains, NoChain) {
  struct Case {
    const char* why;
    std::function<void(Props&)> change;
    bool reduce;
  };
  const Case cases[] = {
      {"reduced motion", [](Props&) {}, true},
      {"a blank key", [](Props& p) { p.set(Target::element(30), "key", t(" ")); }, false},
      {"keys differ in case", [](Props& p) { p.set(Target::element(50), "key", t("Intro")); },
       false},
      {"a dissolve", [](Props& p) { p.set(Target::slide(40), "transition", t("fade")); }, false},
  };
  for (const auto& c : cases) {
    // The change is made on the fixture's props and undone below, so that cases do not add up.
    // EXPECT does not leave the loop, so the restore also runs after a failure.
    const Props kept = props;
    c.change(props);
    EXPECT_FALSE(on(1, c.reduce)) << c.why;
    props = kept;
  }
}

TEST_F(Chains, SkippedSlidesAreStepped) {
  // With B skipped, C's smart-move leads from A to C. A has one state, so C starts at 1.
  props.set(Target::slide(20), "skip", PropValue::boolean(true));
  const auto c = on(2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->texts, (std::vector<std::string>{"a", "c"})) << "A and C follow each other";
  EXPECT_EQ(c->start, 1U);
  EXPECT_FALSE(on(1)) << "a skipped slide is not shown";
}

TEST_F(Chains, WideMarkRaisesTheLevel) {
  // The mark sits on C while the chain is asked from B: the level belongs to the chain as a whole,
  // not to the member asked.
  ASSERT_TRUE(
      props.insert_item(Owner::element(50), Collection::CodeMarks, 0, {{"kind", t("badge")}}));
  const auto b = on(1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->level, 2U) << "a badge on another member";
}

// Chained code becomes a code panel, and nothing is logged.
TEST_F(Chains, ChainedCodeIsAPanel) {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, nullptr};
  const auto look = look::resolved_look(props, 40, "regular1");
  const layout::FittedBoxes fitted;
  // Declared before the sink, which writes to it by reference, so that it is destroyed after the
  // sink.
  std::vector<std::string> logged;
  ecs::log::ScopedSink sink{[&](const ecs::log::Record& r) { logged.emplace_back(r.message); }};
  struct Case {
    std::size_t slide;
    bool panel;
  };
  // C has no step of its own and is a panel through its link with B alone. A has the key too, but
  // neither link nor step, so it stays ordinary content.
  const Case cases[] = {
      {2, true},
      {1, true},  // B also has its own step
      {0, false},
  };
  for (const auto& c : cases) {
    const auto& slide = deck.slides.at(c.slide);
    layout::Builder builder(props, blocks, look, fitted, context, slide.key, 1.0F);
    ASSERT_TRUE(builder.element(slide.elements.at(0), 0, false, -1.0F));
    std::vector<std::string> got;
    for (const auto& w : builder.warnings) got.push_back(w.second);
    EXPECT_EQ(got, std::vector<std::string>{}) << c.slide;
    ASSERT_EQ(builder.built.at(0).pieces.size(), 1U) << c.slide;
    EXPECT_EQ(std::holds_alternative<Piece::Code>(builder.built.at(0).pieces[0].value), c.panel) << c.slide;
  }
  EXPECT_TRUE(logged.empty());
}

// In a spatial deck a chain links only slides on one plane: the shipped
// "ribbon" gives every slide its own plane unless slides of one master
// share them.
TEST_F(Chains, InSpaceAChainStaysOnItsPlane) {
  std::vector<std::string> logged;
  ecs::log::ScopedSink sink{[&](const ecs::log::Record& r) { logged.emplace_back(r.message); }};
  props.set(Target::deck(), "theme.arrangement", t("ribbon"));
  EXPECT_FALSE(on(1)) << "B and C stand on planes of their own";
  EXPECT_FALSE(on(2));
  // B and C name no master here, so they count as having the same one and share a plane.
  props.set(Target::deck(), "theme.planes", t("master"));
  const auto b = on(1);
  ASSERT_TRUE(b) << "one master, one plane";
  EXPECT_EQ(b->texts, (std::vector<std::string>{"b", "b", "c"}));
  // Only C's master changes; key and transition still fit, so the plane alone breaks the chain.
  props.set(Target::slide(40), "master", t("section"));
  EXPECT_FALSE(on(1)) << "C's master opens a plane of its own";
  EXPECT_TRUE(logged.empty());
}

// A walkthrough is laid out as a panel; marks reserve their margin and
// convert without a warning.
TEST(CodeWalkthrough, PanelWithAndWithoutMarks) {
  for (const bool marked : {false, true}) {
    Props props;
    std::vector<Block> blocks{Block(10, BlockKind::Code, "x = 1")};
    const auto deck = tsr_model::deck::derive(blocks);
    ASSERT_TRUE(props.insert_item(Owner::element(10), Collection::Walkthrough, 0, {}));
    if (marked) {
      ASSERT_TRUE(props.insert_item(Owner::element(10), Collection::CodeMarks, 0, {{"kind", t("badge")}}));
    }
    deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
    ConvertContext context{fonts, nullptr};
    // The first slide has no separator, and its key is 0.
    const auto look = look::resolved_look(props, 0, "regular1");
    const layout::FittedBoxes fitted;
    layout::Builder builder(props, blocks, look, fitted, context, 0, 1.0F);
    ASSERT_TRUE(builder.element(deck.slides.at(0).elements.at(0), 0, false, -1.0F));
    std::vector<std::string> got;
    for (const auto& w : builder.warnings) got.push_back(w.second);
    EXPECT_EQ(got, std::vector<std::string>{}) << marked;
    ASSERT_EQ(builder.built.at(0).pieces.size(), 1U);
    const auto* code = std::get_if<Piece::Code>(&builder.built.at(0).pieces[0].value);
    ASSERT_TRUE(code);
    // The margin is 1.7 units when there are marks and zero without them, so an unmarked
    // walkthrough gives up no width.
    EXPECT_FLOAT_EQ(code->layout->margin, marked ? 1.7F * code->layout->unit : 0.0F) << marked;
  }
}

}  // namespace
}  // namespace tsr_deck::layout::code

namespace tsr_deck::layout::code {
namespace {

// Code that stays the same from slide to slide of a chain keeps its run
// layers' ids, so a magic move pairs them.
TEST(ChainedPanels, EqualCodeKeepsItsLayerIdsAcrossSlides) {
  Props props;
  std::vector<Block> blocks{Block(10, BlockKind::Code, "let a = 1;\nlet b = 2;"),
                            Block(20, BlockKind::Paragraph, "---"),
                            Block(30, BlockKind::Code, "let a = 1;\nlet c = 3;")};
  const auto deck = tsr_model::deck::derive(blocks);
  ASSERT_EQ(deck.slides.size(), 2U);
  // Key and transition link the two slides. Their first lines are equal and the second lines
  // differ, so some runs can be paired and others cannot.
  for (const std::uint64_t id : {10, 30}) props.set(Target::element(id), "key", t("demo"));
  props.set(Target::slide(20), "transition", t("smart-move"));
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, nullptr};
  const auto converted = convert(deck, blocks, props, context);
  // Run layer name to layer id, one map per slide.
  std::vector<std::map<std::string, deck_model::LayerId>> runs(2);
  for (std::size_t s = 0; s < 2; ++s) {
    for (const auto& layer : converted.deck.slides[s].layers) {
      if (layer.name.starts_with("code-run-")) runs[s].emplace(layer.name, layer.id);
    }
    bool recorded = false;
    // Neither element has a walkthrough step; the chain alone must make convert record a
    // walkthrough for both.
    for (const auto& element : converted.maps[s].elements) recorded = recorded || element.walkthrough.has_value();
    EXPECT_TRUE(recorded) << "slide " << s;
  }
  std::size_t shown_on_both = 0;
  for (const auto& [name, id] : runs[0]) {
    // A run found on one slide only has nothing to be paired with.
    if (!runs[1].contains(name)) continue;
    EXPECT_EQ(runs[1].at(name), id) << name;
    // A layer can be present on a slide and yet hidden, so equal ids are not enough: a pair counts
    // only if its layer is visible on both slides. The count also keeps the test from passing when
    // no names match at all.
    const bool a = std::ranges::any_of(converted.deck.slides[0].layers, [&](const auto& l) { return l.id == id && l.visible; });
    const bool b = std::ranges::any_of(converted.deck.slides[1].layers, [&](const auto& l) { return l.id == id && l.visible; });
    shown_on_both += a && b ? 1 : 0;
  }
  EXPECT_GE(shown_on_both, 1U) << "\"let a = 1;\" shows on both slides";
  for (const auto& w : converted.warnings) ADD_FAILURE() << w.message;
}

}  // namespace
}  // namespace tsr_deck::layout::code
