/*
 * Checks how a parsed deck becomes a deck of slides, cameras and cues, from two sides. The first
 * tests hand assemble placeholder slides, so cues, ids and transitions are checked without any
 * layout; their decks come from deck_of, whose slide keys start at 100. Later tests import
 * Markdown through Document and run the whole conversion, comparing it with slides converted
 * alone, with a second run and with a run through the slide cache. The last ones check the cue
 * timings, which must agree with the cues, and the lookup of a style value.
 */
#include "tsr_deck/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <variant>

#include "deck_model/json.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "test_support/paths.hpp"

namespace tsr_deck {
namespace {

using deck_model::CueTrigger;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Keys run 100, 101, 102 and so on, apart from the positions 0, 1, 2, so a test that mixes up the
// two fails. Properties are set through the keys, as in Target::slide(101). The slides have no
// elements.
tsr_model::deck::Deck deck_of(std::size_t count) {
  tsr_model::deck::Deck deck;
  for (std::size_t i = 0; i < count; ++i) {
    tsr_model::deck::Slide slide;
    slide.key = 100 + i;
    slide.index = i;
    deck.slides.push_back(slide);
  }
  return deck;
}

// Stand-ins for laid-out slides: random slide ids until the deck's own are
// set, no layers, no map.
std::vector<ConvertedSlide> placeholders(std::size_t count) {
  std::vector<ConvertedSlide> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({deck_model::Slide::new_("slide"), {}, {}});
  return out;
}

// Makes new placeholders on each call, one for each slide of the deck, so two runs share nothing
// but the deck and the properties.
Converted run(const tsr_model::deck::Deck& deck, const Props& props, bool reduce = false) {
  return assemble(deck, props, placeholders(deck.slides.size()), reduce);
}

// Turns warnings into their display texts, which keeps the expected lists short and the failure
// output readable.
std::vector<std::string> shown(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.display());
  return out;
}

TEST(Assemble, AnEmptyDeckHasNoCameraAndNoCues) {
  const auto out = run(deck_of(0), Props());
  // The name and the id do not depend on the slides, so even a deck without any has them.
  EXPECT_EQ(out.deck.name, "Tessarine");
  EXPECT_EQ(out.deck.id, deck_id());
  EXPECT_TRUE(out.deck.slides.empty());
  EXPECT_TRUE(out.deck.cameras.empty());
  EXPECT_TRUE(out.deck.cues.empty());
  EXPECT_TRUE(out.warnings.empty());
}

// A cue's trigger comes from the slide before it: a slide that advances after 3 seconds puts a
// timer of 3 on the next cue. The first cue has nothing before it and always waits for a click.
TEST(Assemble, CueTriggersFollowAutoAdvanceAcrossSkippedSlides) {
  struct SlideSetting {
    bool skip = false;
    std::optional<PropValue> advance;
  };
  struct Case {
    std::string_view what;
    std::vector<SlideSetting> slides;
    std::vector<std::optional<float>> want;  // timer seconds, none for a click
  };
  // Wraps the number in an optional so that it fits the advance field inside the nested braces of
  // the table.
  const auto n = [](double v) { return std::optional<PropValue>(PropValue::number(v)); };
  // Skipped slides get no cue, so want can be shorter than slides. In the third row the first
  // slide advances after 5 seconds and the second is skipped: the cues belong to slides 1 and 3,
  // and the timer of 5 passes over the gap to the latter. In the fourth row the skipped slide's
  // own 5 is lost, and only the 2 of the first shown slide is used.
  const Case cases[] = {
      {"plain clicks", {{}, {}, {}}, {std::nullopt, std::nullopt, std::nullopt}},
      {"auto-advance times the next cue", {{false, n(3)}, {}, {}}, {std::nullopt, 3.0F, std::nullopt}},
      {"a skipped slide keeps the advance", {{false, n(5)}, {true, std::nullopt}, {}}, {std::nullopt, 5.0F}},
      {"a skipped first slide never times the first cue", {{true, n(5)}, {false, n(2)}, {}},
       {std::nullopt, 2.0F}},
      {"zero, negative and text advance click", {{false, n(0)}, {false, n(-2)}, {false, PropValue::text("soon")}, {}},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"a number as text counts", {{false, PropValue::text(" 1.5 ")}, {}}, {std::nullopt, 1.5F}},
  };
  for (const auto& c : cases) {
    Props props;
    const auto deck = deck_of(c.slides.size());
    for (std::size_t i = 0; i < c.slides.size(); ++i) {
      const auto target = Target::slide(deck.slides[i].key);
      if (c.slides[i].skip) props.set(target, "skip", PropValue::boolean(true));
      if (c.slides[i].advance) props.set(target, "auto-advance", *c.slides[i].advance);
    }
    const auto out = run(deck, props);
    // This must be an ASSERT, because the loop below indexes the cues by the positions in want.
    ASSERT_EQ(out.deck.cues.size(), c.want.size()) << c.what;
    EXPECT_EQ(out.deck.slides.size(), c.slides.size()) << c.what << ": skipped slides are still converted";
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const auto& trigger = out.deck.cues[i].trigger;
      if (c.want[i]) {
        EXPECT_EQ(trigger, CueTrigger::timer(*c.want[i])) << c.what << ", cue " << i;
      } else {
        EXPECT_EQ(trigger, CueTrigger::click()) << c.what << ", cue " << i;
      }
    }
  }
}

TEST(Assemble, CuesPointAtTheirSlidesAndTheOneCamera) {
  Props props;
  // Skips the middle slide, so the second cue has to point at key 102. Code that paired cues and
  // slides by position would give 101 instead.
  props.set(Target::slide(101), "skip", PropValue::boolean(true));
  const auto deck = deck_of(3);
  const auto out = run(deck, props);
  ASSERT_EQ(out.deck.cameras.size(), 1U);
  const auto& camera = out.deck.cameras[0];
  EXPECT_EQ(camera.id, camera_id());
  EXPECT_EQ(camera.name, "Slides");
  EXPECT_FLOAT_EQ(camera.fov_degrees, 30.0F);
  EXPECT_EQ(camera.focus_distance, 0.0F);
  ASSERT_EQ(out.deck.cues.size(), 2U);
  EXPECT_EQ(out.deck.cues[0].slide, slide_id(100));
  EXPECT_EQ(out.deck.cues[1].slide, slide_id(102));
  EXPECT_EQ(out.deck.cues[1].id, cue_id(102));
  // Both ids are made from the same key, 102, but must differ, so that a cue is never taken for
  // its slide.
  EXPECT_NE(cue_id(102).as_u128(), slide_id(102).as_u128());
  for (const auto& cue : out.deck.cues) {
    EXPECT_EQ(cue.camera, camera.id);
    // A cue holds only the camera's id; the deck must be able to find the camera by it.
    EXPECT_NE(out.deck.camera(cue.camera), nullptr);
  }
  // The skipped slide has lost its cue but keeps its place in the deck and the id made from its
  // key.
  EXPECT_EQ(out.deck.slides[1].id, slide_id(101));
}

TEST(Assemble, TwoConversionsAreIdentical) {
  Props props;
  // A named transition and a timer are set so that the comparison also covers cues that differ
  // from the defaults.
  props.set(Target::slide(100), "transition", PropValue::text("cube"));
  props.set(Target::slide(101), "auto-advance", PropValue::number(4));
  const auto deck = deck_of(3);
  // Placeholder slides carry random ids until the slide's own is set, so
  // equal JSON shows that every identifier is stable.
  const auto a = run(deck, props);
  const auto b = run(deck, props);
  EXPECT_EQ(deck_model::to_json_text(a.deck), deck_model::to_json_text(b.deck));
  EXPECT_EQ(a.deck.id, b.deck.id);
}

TEST(Assemble, CueTransitionsAreReducedOnRequest) {
  Props props;
  props.set(Target::slide(100), "transition", PropValue::text("cube"));
  props.set(Target::slide(100), "transition.duration", PropValue::number(1.5));
  props.set(Target::slide(101), "transition", PropValue::text("prism"));
  const auto deck = deck_of(2);
  const auto plain = run(deck, props, false);
  EXPECT_EQ(plain.deck.cues[0].transition.effect, "cube");
  EXPECT_FLOAT_EQ(plain.deck.cues[0].transition.duration, 1.5F);
  // The effect's name on the cue need not be the one written in the property: prism becomes the
  // effect slices.
  EXPECT_EQ(plain.deck.cues[1].transition.effect, "slices");
  // Reduction replaces the effect, the length and the easing together. The cube that was given 1.5
  // seconds and the prism without a length both end as a linear dissolve of 0.2 seconds.
  const auto reduced = run(deck, props, true);
  for (const auto& cue : reduced.deck.cues) {
    EXPECT_EQ(cue.transition.kind, deck_model::TransitionKind::Dissolve);
    EXPECT_FLOAT_EQ(cue.transition.duration, 0.2F);
    EXPECT_EQ(cue.transition.easing, deck_model::EasingName{deck_model::EasingName::Linear{}});
  }
}

TEST(Assemble, UnknownTransitionWarnsOncePerSlideNeverWhenSkipped) {
  struct Case {
    std::optional<std::string> name;
    bool skip;
    std::vector<std::string> want;
  };
  // The names that give no warning include values that mean no effect of their own, such as an
  // empty text, none and default, besides real effects. A name that nothing matches still gets a
  // transition, a dissolve, and the warning says so. The last row shows that a skipped slide stays
  // silent, since its transition never plays.
  const Case cases[] = {
      {std::nullopt, false, {}},
      {"", false, {}},
      {"none", false, {}},
      {"fade", false, {}},
      {"default", false, {}},
      {"smart-move", false, {}},
      {"film_burn", false, {}},
      {"sparkle", false, {"slide 1: unknown transition 'sparkle' dissolves"}},
      {"theme:aurora", false, {"slide 1: unknown transition 'theme:aurora' dissolves"}},
      {"sparkle", true, {}},
  };
  for (const auto& c : cases) {
    Props props;
    if (c.name) props.set(Target::slide(100), "transition", PropValue::text(*c.name));
    if (c.skip) props.set(Target::slide(100), "skip", PropValue::boolean(true));
    const auto warnings = slide_warnings(props, deck_of(1).slides[0]);
    EXPECT_EQ(shown(warnings), c.want) << c.name.value_or("-") << (c.skip ? " skipped" : "");
    for (const auto& w : warnings) {
      // The warning is about the slide as a whole, so it names no element.
      EXPECT_EQ(w.element, std::nullopt);
      // The field holds the slide's key, 100, whereas the text says slide 1: the text counts
      // positions from 1 for the reader.
      EXPECT_EQ(w.slide, 100U);
    }
  }
}

TEST(Assemble, NotesGatherWalkthroughStepNotes) {
  struct Case {
    std::optional<std::string> own;
    std::vector<std::optional<std::string>> steps;
    std::string want;
  };
  // Step notes are trimmed, and blank ones are left out without closing the gap in the numbering:
  // of "  First  ", "   " and "Third" the first and last remain as steps 1 and 3. The slide's own
  // notes come first, and blank lines at their end do not add to the one blank line between parts.
  const Case cases[] = {
      {std::nullopt, {std::nullopt, "Look here"}, "Code step 2: Look here"},
      {"Intro", {"  First  ", "   ", "Third"}, "Intro\n\nCode step 1: First\n\nCode step 3: Third"},
      {"Intro\n\n", {"Look"}, "Intro\n\nCode step 1: Look"},
      {"Only mine", {}, "Only mine"},
  };
  for (const auto& c : cases) {
    Props props;
    auto deck = deck_of(1);
    // Steps belong to a code element, so the slide needs one; its id, 7, is what ties the step
    // notes and the item list below to it.
    tsr_model::deck::Element code;
    code.id = 7;
    code.kind = tsr_model::deck::ElementKind::Code;
    deck.slides[0].elements.push_back(code);
    if (c.own) props.set(Target::slide(100), "notes", PropValue::text(*c.own));
    std::vector<std::uint64_t> items;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The step items have ids of their own, from 50 up, which are not their numbers in the text:
      // item 51 is step 2.
      const std::uint64_t item = 50 + i;
      items.push_back(item);
      if (c.steps[i]) props.set(tsr_model::walkthrough::target(7, item), "notes", PropValue::text(*c.steps[i]));
    }
    // The list of items gives the steps their order and number. It is also set when empty, where
    // the slide's own notes must come out unchanged.
    props.set_items(tsr_model::props::Owner::element(7), tsr_model::props::Collection::Walkthrough, items);
    EXPECT_EQ(notes(props, deck.slides[0]), c.want) << c.own.value_or("-");
  }
}

}  // namespace
}  // namespace tsr_deck

namespace tsr_deck {
namespace {

TEST(SurfaceImageKey, ExactKeysOnly) {
  struct Case {
    std::string_view key;
    bool want;
  };
  // The match is on the whole key: a trailing space, other letter case or a key that is only the
  // beginning of a known one does not count.
  const Case cases[] = {
      {"make-3d.normal-map", true},          {"theme.studio.environment-map", true},
      {"theme.oblique.brushed-map", true},   {"make-3d.normal-map ", false},
      {"MAKE-3D.NORMAL-MAP", false},         {"make-3d.normal", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(surface_image_key(c.key), c.want) << '"' << c.key << '"';
}

TEST(ElementScope, TakesTheSlideMasterAndTheKind) {
  Props props;
  tsr_model::deck::Slide slide;
  slide.key = 100;
  tsr_model::deck::Element heading;
  heading.id = 3;
  // A headline of level 2 gives two names, the exact kind h2 and the wider category heading, so a
  // style can be looked up by either.
  heading.kind = tsr_model::deck::ElementKind::headline(2);
  props.set(Target::slide(100), "master", PropValue::text("title1"));
  const auto s = scope(props, slide, heading);
  EXPECT_EQ(s.master, "title1");
  EXPECT_EQ(s.kind, "h2");
  EXPECT_EQ(s.category, "heading");
}

}  // namespace
}  // namespace tsr_deck

namespace tsr_deck {
namespace {

// A deck imported from deck Markdown and converted through the slide layout.
struct Document {
  // The order of the members matters: the constructor derives deck from imported, and context is
  // built from fonts. The deck is derived only once, so later changes to the properties reach
  // convert(), while a change to the blocks needs a new derivation, as the cache test does.
  tsr_model::import::Imported imported;
  tsr_model::deck::Deck deck;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); }, false, false};

  explicit Document(std::string_view text)
      : imported(tsr_model::import::tessarine_markdown(text)), deck(tsr_model::deck::derive(imported.editor.blocks())) {}
  Converted convert() { return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context); }
};

// Settings on a separator belong to the slide that follows it. So the second slide has the unknown
// transition and advances after 5 seconds, the third is skipped, and the fourth packs length,
// effect and direction into one text: 1.50 seconds of cube from the left.
constexpr std::string_view kDeck =
    "# Welcome\n\nSome text on the first slide.\n\n"
    "--- :: transition: sparkle, auto-advance: 5\n\n# Second\n\nMore text.\n\n;; Say hello.\n\n"
    "--- :: skip: true, transition: sparkle\n\n# Hidden\n\n"
    "--- :: transition: \"(1.50;cube;left)\"\n\n# Last\n";

TEST(Convert, SlidesCuesNotesAndWarningsOfAMarkdownDeck) {
  Document doc(kDeck);
  ASSERT_EQ(doc.deck.slides.size(), 4U);
  const auto out = doc.convert();
  ASSERT_EQ(out.deck.slides.size(), 4U);
  ASSERT_EQ(out.maps.size(), 4U) << "a skipped slide keeps its map";
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(out.deck.slides[i].id, slide_id(doc.deck.slides[i].key)) << i;
    EXPECT_EQ(out.maps[i].render_slide, out.deck.slides[i].id) << i;
    EXPECT_FALSE(out.deck.slides[i].layers.empty()) << i << ": the layout drew the slide";
  }
  EXPECT_EQ(out.deck.slides[1].notes, "Say hello.");
  // Four slides but three cues, for positions 0, 1 and 3. The advance of 5 set on the second slide
  // therefore lands on the third cue, and the second cue stays a click because the first slide
  // sets no advance.
  ASSERT_EQ(out.deck.cues.size(), 3U);
  EXPECT_EQ(out.deck.cues[0].trigger, deck_model::CueTrigger::click());
  EXPECT_EQ(out.deck.cues[1].trigger, deck_model::CueTrigger::click());
  EXPECT_EQ(out.deck.cues[2].trigger, deck_model::CueTrigger::timer(5.0F)) << "the skipped slide passes it on";
  EXPECT_EQ(out.deck.cues[2].transition.effect, "cube");
  EXPECT_FLOAT_EQ(out.deck.cues[2].transition.duration, 1.5F);
  const auto all = shown(out.warnings);
  // Counted instead of comparing the whole list, so the check holds whatever else the conversion
  // warns about, but still fails if this warning comes twice.
  EXPECT_EQ(std::ranges::count(all, "slide 2: unknown transition 'sparkle' dissolves"), 1);
  EXPECT_EQ(std::ranges::count_if(all, [](const auto& w) { return w.starts_with("slide 3: unknown"); }), 0);

  // The slide being edited converts alone with the same result.
  const auto alone = convert_slide(doc.deck.slides[1], doc.imported.editor.blocks(), doc.imported.props, doc.context);
  EXPECT_EQ(alone.slide, out.deck.slides[1]);
  EXPECT_EQ(alone.map, out.maps[1]);
  EXPECT_EQ(std::ranges::count(shown(alone.warnings), "slide 2: unknown transition 'sparkle' dissolves"), 1);
}

// The highlight boxes of every text run on the slide, groups included.
void highlight_boxes(const std::vector<deck_model::Layer>& layers, std::vector<deck_model::BackgroundShape>& out) {
  for (const auto& layer : layers) {
    // Goes down into groups before looking at the layer itself; children() gives null for a layer
    // that cannot have any. Boxes are appended to out, so the caller passes in an empty list.
    if (const auto* children = layer.kind.children()) highlight_boxes(*children, out);
    if (const auto* text = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value))
      for (const auto& run : text->text.runs)
        if (run.style.background_shape) out.push_back(*run.style.background_shape);
  }
}

// A padding text longer than a small string: its numbers are read while the
// text is still alive (an AddressSanitizer build reads freed memory here
// when they are not).
// Stages that read other slides (the title block's deck name and section,
// the sheet count, a footer's total, numbered lists, the spatial warnings)
// share what they read of the whole document while the deck converts: the
// slides come out as each converted alone.
TEST(Convert, TheWholeDeckConvertsAsItsSlidesDoAlone) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> deck;
  };
  // Each row is a set of deck properties laid over the same text. The first makes slides read one
  // another through the title block, the second gives them places in space.
  const Case cases[] = {
      {"datum title block", {{"theme.ornament", "datum"}}},
      {"spatial", {{"theme.arrangement", "ribbon"}}},
  };
  // The numbered list runs on over three slides as 1 and 2, then 3, then 4, so laying out a later
  // slide needs to know about the earlier ones.
  const std::string text =
      "# The Deck\n\n1. one\n2. two\n\n---\n\n# Part One\n\n3. three\n\n---\n\n"
      "# Details\n\nText.\n\n4. four\n\n---\n\n# More\n\n- a\n- b\n";
  for (const auto& c : cases) {
    Document doc(text);
    ASSERT_EQ(doc.deck.slides.size(), 4U);
    auto& props = doc.imported.props;
    for (const auto& [key, value] : c.deck) props.set(Target::deck(), key, PropValue::text(value));
    props.set(Target::deck(), "theme.page-numbers", PropValue::boolean(true));
    props.set(Target::deck(), "theme.title-block", PropValue::boolean(true));
    props.set(Target::slide(doc.deck.slides[1].key), "master", PropValue::text("title2"));
    // The total can only be filled in by looking at the whole deck, not at this slide alone.
    props.set(Target::slide(doc.deck.slides[2].key), "footer-right", PropValue::text("{position} / {total}"));
    // An unknown effect on the last slide gives the comparison of warnings something to compare.
    props.set(Target::slide(doc.deck.slides[3].key), "transition", PropValue::text("sparkle"));
    const auto whole = doc.convert();
    ASSERT_EQ(whole.deck.slides.size(), 4U) << c.name;
    std::vector<Warning> alone_warnings;
    for (std::size_t i = 0; i < 4; ++i) {
      auto alone = convert_slide(doc.deck.slides[i], doc.imported.editor.blocks(), props, doc.context);
      EXPECT_EQ(whole.deck.slides[i].layers, alone.slide.layers) << c.name << ", slide " << i;
      alone_warnings.insert(alone_warnings.end(), alone.warnings.begin(), alone.warnings.end());
    }
    // The warnings of the single slides were collected in slide order, so this also checks that
    // the whole deck reports them in that order.
    EXPECT_EQ(shown(whole.warnings), shown(alone_warnings)) << c.name;
  }
}

// A conversion through a slide cache gives what a fresh one gives, after
// each edit; only the slides an edit reaches are converted again.
TEST(SlideCache, ConvertsAgainOnlyWhatAnEditReaches) {
  Document doc(
      "# The Deck\n\n1. one\n2. two\n\n---\n\n# Part One\n\n3. three\n\n---\n\n"
      "# Details\n\nText.\n\n4. four\n\n---\n\n# More\n\nEnd.\n");
  auto& props = doc.imported.props;
  props.set(Target::deck(), "theme.ornament", PropValue::text("datum"));
  props.set(Target::deck(), "theme.page-numbers", PropValue::boolean(true));
  props.set(Target::deck(), "theme.title-block", PropValue::boolean(true));
  props.set(Target::slide(doc.deck.slides[1].key), "master", PropValue::text("title2"));
  // A copy of the blocks that the test may edit. The properties, by contrast, are a reference to
  // the document's own.
  std::vector<tsr_blocks::Block> blocks(doc.imported.editor.blocks().begin(), doc.imported.editor.blocks().end());
  // Finds a block by its complete current text, so after an edit it has to be asked for by the new
  // text. It searches anew each time, because inserting a block into the vector can make earlier
  // iterators invalid.
  const auto at = [&](std::string_view text) {
    const auto found = std::ranges::find(blocks, text, &tsr_blocks::Block::text);
    EXPECT_NE(found, blocks.end()) << text;
    return found;
  };
  SlideCache cache;
  // Stands for the conversion context in the cache: slides made under one key are not used again
  // under another.
  std::uint64_t key = 7;
  // Slides converted through the cache, checked against a fresh conversion.
  const auto made = [&](std::string_view what) {
    const auto deck = tsr_model::deck::derive(blocks);
    const auto cached = tsr_deck::convert(deck, blocks, props, doc.context, cache, key);
    const auto fresh = tsr_deck::convert(deck, blocks, props, doc.context);
    EXPECT_EQ(cached.deck, fresh.deck) << what;
    EXPECT_EQ(cached.maps, fresh.maps) << what;
    EXPECT_EQ(shown(cached.warnings), shown(fresh.warnings)) << what;
    // The two counts are for the latest conversion only, and every slide is either kept or made,
    // so together they give the number of slides.
    EXPECT_EQ(cache.kept() + cache.made(), deck.slides.size()) << what;
    return cache.made();
  };
  EXPECT_EQ(made("first"), 4U);
  EXPECT_EQ(made("unchanged"), 0U);
  // Plain paragraph text is read by no other slide, so one slide is made again and three are kept.
  at("Text.")->text = "Text and more.";
  EXPECT_EQ(made("a paragraph typed into"), 1U);
  at("End.")->text = "The end.";
  EXPECT_EQ(made("the last slide's paragraph"), 1U);
  // The section of the later slides is this heading.
  at("Part One")->text = "Part Two";
  EXPECT_EQ(made("a heading other slides read"), 4U);
  // Turning the item into a paragraph keeps its text but takes it out of the list, so the numbers
  // that follow may change. All four slides are made again, the first included, although it comes
  // before the edit.
  at("three")->kind = tsr_blocks::BlockKind(tsr_blocks::BlockKind::Paragraph);
  EXPECT_EQ(made("a list item whose numbering later slides continue"), 4U);
  // Set on the last slide only, yet all four are made again: a changed property is not traced to
  // the slides it concerns.
  props.set(Target::slide(doc.deck.slides[3].key), "transition", PropValue::text("cube"));
  EXPECT_EQ(made("a property"), 4U);
  key = 8;
  EXPECT_EQ(made("another context"), 4U);
  // A new block moves the outline (a paragraph between list items breaks
  // their numbering): every slide again.
  blocks.insert(at("The end."), tsr_blocks::Block(999, tsr_blocks::BlockKind::Paragraph, "Inserted."));
  EXPECT_EQ(made("a block added"), 4U);
  // Once the new block has been through a conversion it behaves like any other paragraph, and
  // typing into it costs one slide.
  at("Inserted.")->text = "Inserted, then typed into.";
  EXPECT_EQ(made("the new block typed into"), 1U);
}

TEST(Convert, LongHighlightPaddingTextConverts) {
  // Binary mode keeps the line ends as they are in the file on every platform.
  std::ifstream file(test_support::paths::in_source("libs/tsr-deck/tests/decks/highlight_padding.md"), std::ios::binary);
  ASSERT_TRUE(file) << "decks/highlight_padding.md is missing";
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Document doc(text);
  const auto out = doc.convert();
  ASSERT_EQ(out.deck.slides.size(), 1U);
  std::vector<deck_model::BackgroundShape> boxes;
  highlight_boxes(out.deck.slides[0].layers, boxes);
  // Without this check the loop below would pass with no box to look at.
  ASSERT_FALSE(boxes.empty()) << "the paragraph has no highlight box";
  for (const auto& box : boxes) {
    EXPECT_FLOAT_EQ(box.padding.x, 0.2F);
    EXPECT_FLOAT_EQ(box.padding.y, 0.1F);
  }
}

TEST(Convert, TwoConversionsGiveTheSameDeck) {
  Document doc(kDeck);
  const auto a = doc.convert();
  const auto b = doc.convert();
  EXPECT_EQ(a.deck.id, deck_id());
  // Comparing the JSON text covers every value that is written out, ids included.
  EXPECT_EQ(deck_model::to_json_text(a.deck), deck_model::to_json_text(b.deck));
  EXPECT_EQ(a.maps, b.maps);
  EXPECT_EQ(a.warnings, b.warnings);
}

TEST(Convert, ReducedMotionReachesEveryCue) {
  Document doc(kDeck);
  // Must be set before convert(), which reads the context. Without it the third cue would be a
  // cube of 1.5 seconds, as the test of the whole Markdown deck shows.
  doc.context.reduce_motion = true;
  const auto out = doc.convert();
  ASSERT_EQ(out.deck.cues.size(), 3U);
  EXPECT_EQ(out.deck.cues[2].transition.kind, deck_model::TransitionKind::Dissolve);
  EXPECT_FLOAT_EQ(out.deck.cues[2].transition.duration, 0.2F);
  EXPECT_EQ(out.deck.cues[2].transition.easing, deck_model::EasingName{deck_model::EasingName::Linear{}});
}

TEST(Convert, AnEmptyDeckHasNoCameraAndNoCues) {
  // Only supplies properties and a context; the deck converted below is a separate, empty one
  // without blocks.
  Document doc("");
  const tsr_model::deck::Deck empty;
  const auto out = tsr_deck::convert(empty, {}, doc.imported.props, doc.context);
  EXPECT_TRUE(out.deck.slides.empty());
  EXPECT_TRUE(out.maps.empty());
  EXPECT_TRUE(out.deck.cameras.empty());
  EXPECT_TRUE(out.deck.cues.empty());
  EXPECT_EQ(out.deck.id, deck_id());
}

// A Markdown star draws its layers and a masked paragraph is wrapped with
// its matte, with no gap warning for either.
TEST(Convert, ShapesDrawAndMasksWrapTheirElements) {
  Document doc("# Shapes\n\n[Shape](star)\n\n:: mask: ellipse\nA masked paragraph.\n");
  const auto out = doc.convert();
  ASSERT_EQ(out.deck.slides.size(), 1U);
  // Reports each warning as a failure of its own with its text, so nothing may warn here, whatever
  // the reason.
  for (const auto& w : out.warnings) ADD_FAILURE() << "conversion warning: " << w.display();
  const auto& layers = out.deck.slides[0].layers;
  const auto named = [&](std::string_view name) {
    // Gives the first layer of that name at the top level only; layers inside a group are not
    // searched.
    return std::ranges::find_if(layers, [&](const auto& l) { return l.name == name; });
  };
  const auto shape = named("shape");
  ASSERT_NE(shape, layers.end());
  const auto* drawn = std::get_if<deck_model::LayerKind::Shape>(&shape->kind.value);
  ASSERT_NE(drawn, nullptr);
  const auto& path = std::get<deck_model::ShapeGeometry::Path>(drawn->shape.geometry.value);
  // One element for each of the ten points, outer and inner ones in turn, and one to close the
  // path make 11.
  EXPECT_EQ(path.elements.size(), 11U) << "ten points of a five-pointed star, closed";
  EXPECT_NEAR(shape->transform.size.x, 350.0F, 0.01F);
  EXPECT_NEAR(shape->transform.size.y, 350.0F, 0.01F);

  const auto masked = named("masked");
  ASSERT_NE(masked, layers.end());
  const auto& children = *masked->kind.children();
  ASSERT_GE(children.size(), 2U);
  // The matte has to be the last child, after the layers it masks.
  EXPECT_EQ(children.back().name, "mask");
  EXPECT_TRUE(children.back().matte);
  EXPECT_EQ(mask::wrapper_for(layers, children.back().id), masked->id);
  // The heading and the paragraph each have a line named l0. One at the top level and one inside
  // the wrapper shows that the paragraph's line was moved and not copied.
  EXPECT_EQ(std::ranges::count(layers, std::string("l0"), &deck_model::Layer::name), 1)
      << "only the heading's line stays at the top level";
  EXPECT_EQ(children.front().name, "l0") << "the paragraph's line moved into the wrapper";
}

// Settings whose drawing is not built: each gives exactly its warning (on
// top of what the deck gives without it) and a complete, flat deck.
TEST(Convert, GapsWarnAndKeepTheDeckComplete) {
  struct Case {
    std::string key, value;
    std::vector<std::string> want;
  };
  // Every row wants an empty list: none of these values may add a warning to what the plain deck
  // gives. The last value names no arrangement, and the deck must then stay flat.
  const Case cases[] = {
      {"theme.ornament", "counterform", {}},
      {"theme.ornament", "halfspace", {}},
      {"theme.ornament", "iris", {}},
      {"theme.ornament", "folio", {}},
      {"theme.ornament", "oblique", {}},
      {"theme.ornament", "brise", {}},
      {"theme.ornament", "splice", {}},
      {"theme.ornament", "confetti", {}},
      {"theme.arrangement", "removed", {}},
  };
  constexpr std::string_view text = "# One\n\nText.\n\n---\n\n# Two\n\nMore.\n";
  Document plain(text);
  const auto baseline = shown(plain.convert().warnings);
  for (const auto& c : cases) {
    Document doc(text);
    doc.imported.props.set(Target::deck(), c.key, PropValue::text(c.value));
    const auto out = doc.convert();
    auto extra = shown(out.warnings);
    // Takes out one match for each baseline warning, so a warning that appears more often than in
    // the plain deck is still left over and fails the check.
    for (const auto& known : baseline) {
      const auto found = std::ranges::find(extra, known);
      if (found != extra.end()) extra.erase(found);
    }
    EXPECT_EQ(extra, c.want) << c.key << " " << c.value;
    EXPECT_EQ(out.deck.slides.size(), 2U) << c.key;
    EXPECT_EQ(out.deck.cameras.size(), 1U) << c.key << ": the deck stays flat with one camera";
    EXPECT_EQ(out.deck.cues.size(), 2U) << c.key;
  }
}

// The lowest edge any layer of the slide reaches, in slide units.
float lowest_edge(const deck_model::Slide& slide) {
  // Starting at 0 means a slide without layers reports 0.
  float bottom = 0.0F;
  for (const auto& layer : slide.layers) {
    const auto& t = layer.transform;
    // The position is where the anchor lies, and the anchor is a fraction of the height. At y 500
    // with anchor 0.5, height 200 and scale 1, the lower edge is 500 + 0.5 * 200 = 600. Rotation
    // is not taken into account.
    bottom = std::max(bottom, t.position.y + (1.0F - t.anchor.y) * t.size.y * t.scale.y);
  }
  return bottom;
}

// A table taller than the slide: a slide that may shrink its content ("Shrink
// to Fit") says when even the smallest size does not fit; one that may not
// keeps its layout as it is, without a warning.
TEST(Convert, ATableTallerThanTheSlideWarnsOnceWhenTheSlideMayShrink) {
  constexpr std::string_view kTooBig = "slide 1: the content does not fit the slide even at its smallest size";
  struct Case {
    int rows;
    bool autoscale;
    std::vector<std::string> want;
    bool past_the_bottom;
  };
  // The two columns on the right are independent: 60 rows without autoscale run past the bottom in
  // silence, while with autoscale they do so with a warning. The 20 rows show the shrinking
  // itself, since the same table runs off without it and fits with it.
  const Case cases[] = {
      {60, true, {std::string(kTooBig)}, true},  // not even at the smallest size
      {60, false, {}, true},                     // the slide does not ask to shrink
      {20, false, {}, true},                     // runs off as it is ...
      {20, true, {}, false},                     // ... and shrinks until it fits
      {6, true, {}, false},                      // fits as it is
  };
  for (const auto& c : cases) {
    // A settings line ahead of the heading; the ASSERT on one slide makes sure that it is not
    // taken for a slide break.
    std::string text = c.autoscale ? "*** :: autoscale: true\n\n" : "";
    text += "# Numbers\n\n| n | square |\n|---|---|\n";
    for (int i = 1; i <= c.rows; ++i) text += "| " + std::to_string(i) + " | " + std::to_string(i * i) + " |\n";
    Document doc(text);
    ASSERT_EQ(doc.deck.slides.size(), 1U) << c.rows;
    const auto out = doc.convert();
    EXPECT_EQ(shown(out.warnings), c.want) << c.rows << " rows, autoscale " << c.autoscale;
    // The half unit of room keeps rounding from counting as an overflow when the content ends
    // exactly at 1080.
    EXPECT_EQ(lowest_edge(out.deck.slides[0]) > 1080.5F, c.past_the_bottom)
        << c.rows << " rows, autoscale " << c.autoscale << ": lowest edge " << lowest_edge(out.deck.slides[0]);
  }
}

// A chart that builds series by series: each series' bars go into its own
// build part, the axes and the legend stay shown, and nothing warns.
bool has(const std::vector<deck_model::LayerId>& ids, const deck_model::LayerId& id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST(Convert, ChartBarsBuildSeriesBySeries) {
  // The columns a, b and c are the series and the rows x and y the categories, so there are six
  // bars. They are named by position from 0: bar-s2-c1 is series c in row y, the value 6.
  Document doc(
      ":: animate-in: chart-build\n[Chart]\n| | a | b | c |\n| --- | --- | --- | --- |\n"
      "| x | 1 | 2 | 3 |\n| y | 4 | 5 | 6 |\n");
  const auto out = doc.convert();
  // The text after the check is only evaluated when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(out.warnings.empty()) << shown(out.warnings).front();
  ASSERT_EQ(out.maps.size(), 1U);
  std::map<std::string, deck_model::LayerId> ids;
  for (const auto& layer : out.deck.slides[0].layers) ids[layer.name] = layer.id;
  // Looking up a missing name with ids[...] would quietly add an empty id to the map, so this
  // makes sure first that the bars were drawn.
  ASSERT_TRUE(ids.contains("bar-s2-c1")) << "the bars are drawn";
  // Finds the chart's entry in the map by a bar it must contain, whichever of its parts holds that
  // bar.
  const auto chart = std::ranges::find_if(out.maps[0].elements, [&](const ElementMap& e) {
    return std::ranges::any_of(e.parts, [&](const PartMap& p) { return has(p.layers, ids["bar-s0-c0"]); });
  });
  ASSERT_NE(chart, out.maps[0].elements.end());
  std::map<std::uint32_t, std::vector<deck_model::LayerId>> built;
  std::vector<deck_model::LayerId> shown_always;
  // Sorts the parts into the one that is always shown and those that appear step by step, the
  // latter under their index, which is expected to be the number of the series.
  for (const auto& part : chart->parts) {
    if (part.is_static) {
      shown_always = part.layers;
    } else {
      built[part.index] = part.layers;
    }
  }
  ASSERT_EQ(built.size(), 3U) << "one part per series";
  for (std::uint32_t s = 0; s < 3; ++s) {
    for (const char* category : {"c0", "c1"}) {
      const auto name = "bar-s" + std::to_string(s) + "-" + category;
      EXPECT_TRUE(has(built[s], ids[name])) << name;
    }
  }
  // The axes and the legend belong to the part that does not build, so they are there before the
  // first series appears.
  EXPECT_TRUE(has(shown_always, ids["axis-x"]));
  EXPECT_TRUE(has(shown_always, ids["legend-swatch-2"]));
}

}  // namespace
}  // namespace tsr_deck

namespace tsr_deck {
namespace {

// A timing describes the slide it belongs to, whereas a cue's trigger describes how that cue is
// reached. An advance of 3 on the first slide is therefore written on the first entry here, but on
// the second cue in the deck.
TEST(CueTimings, OneEntryPerCueWithTheAdvanceOfItsOwnSlide) {
  struct SlideSetting {
    bool skip = false;
    double advance = 0;
  };
  struct Case {
    std::string_view what;
    std::vector<SlideSetting> slides;
    std::vector<CueTiming> want;
  };
  // The fields are whether the slide advances by itself, after how many seconds, its position in
  // the deck and the length of its transition. Positions count skipped slides: in the third row
  // the second entry has position 2. A slide with no shown slide after it has nothing to advance
  // to, so its 4 or 2 seconds are dropped.
  const Case cases[] = {
      {"clicks", {{}, {}}, {{false, 0, 0, 0.6F}, {false, 0, 1, 0.6F}}},
      {"an advance is written on its own entry", {{false, 3}, {}}, {{true, 3, 0, 0.6F}, {false, 0, 1, 0.6F}}},
      {"a skipped slide is left out and passes the advance on", {{false, 5}, {true, 0}, {}},
       {{true, 5, 0, 0.6F}, {false, 0, 2, 0.6F}}},
      {"followed only by skipped slides: never advances", {{}, {false, 4}, {true, 0}}, {{false, 0, 0, 0.6F},
                                                                                         {false, 0, 1, 0.6F}}},
      {"the last entry never advances", {{false, 2}}, {{false, 0, 0, 0.6F}}},
  };
  for (const auto& c : cases) {
    Props props;
    const auto deck = deck_of(c.slides.size());
    for (std::size_t i = 0; i < c.slides.size(); ++i) {
      const auto target = Target::slide(deck.slides[i].key);
      if (c.slides[i].skip) props.set(target, "skip", PropValue::boolean(true));
      // Here 0 stands for an advance that is not set at all, so the property is left out.
      if (c.slides[i].advance != 0) props.set(target, "auto-advance", PropValue::number(c.slides[i].advance));
    }
    EXPECT_EQ(cue_timings(deck, props, false), c.want) << c.what;
  }
}

TEST(CueTimings, TransitionDurationsAreReducedLikeTheCues) {
  Props props;
  props.set(Target::slide(100), "transition", PropValue::text("cube"));
  props.set(Target::slide(100), "transition.duration", PropValue::number(1.5));
  props.set(Target::slide(101), "transition", PropValue::text("none"));
  // With no effect there is no motion to reduce, so this length of 0.9 must survive, while the
  // cube's 1.5 drops to 0.2.
  props.set(Target::slide(101), "transition.duration", PropValue::number(0.9));
  const auto deck = deck_of(2);
  const auto plain = cue_timings(deck, props, false);
  const auto reduced = cue_timings(deck, props, true);
  ASSERT_EQ(plain.size(), 2U);
  ASSERT_EQ(reduced.size(), 2U);
  EXPECT_FLOAT_EQ(plain[0].transition_duration, 1.5F);
  EXPECT_FLOAT_EQ(reduced[0].transition_duration, 0.2F);
  EXPECT_FLOAT_EQ(reduced[1].transition_duration, 0.9F) << "a cut keeps its duration";
  // The timings and the deck's cues are made by separate calls, so their lengths are compared to
  // keep them from drifting apart.
  const auto converted = run(deck, props, true);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(converted.deck.cues[i].transition.duration, reduced[i].transition_duration) << i;
  }
}

}  // namespace
}  // namespace tsr_deck

namespace tsr_deck {
namespace {

// Looks a value up in the order own property, style text, theme look. The theme look depends on
// the element's kind, which only the slide knows, so without the slide, or for an id that is not
// on it, nothing is found there.
TEST(ElementStyleValue, GroupsElementsAndTheThemeLook) {
  constexpr std::uint64_t group = tsr_model::groups::kGroupBit | 5;
  Props props;
  props.set(Target::element(group), "opacity", PropValue::number(0.5));
  props.set(Target::element(group), "style", PropValue::text("color: red; padding: 12px"));
  props.set(Target::element(7), "opacity", PropValue::number(0.25));
  props.set(Target::element(8), "style", PropValue::text("color: blue"));
  props.set(Target::deck(), "theme.paragraph.letter-spacing", PropValue::text("2px"));
  tsr_model::deck::Slide slide;
  slide.key = 100;
  // Element 9 has no settings of its own, so whatever it gives must come from the theme.
  for (const std::uint64_t id : {7U, 8U, 9U}) {
    tsr_model::deck::Element e;
    e.id = id;
    e.kind = tsr_model::deck::ElementKind::Paragraph;
    slide.elements.push_back(e);
  }
  struct Case {
    std::uint64_t id;
    bool with_slide;
    std::string_view key;
    std::optional<std::string> want;  // display form
  };
  const Case cases[] = {
      {group, true, "opacity", "0.5"},          // the group's own value
      {group, true, "color", "red"},            // from its style text
      {group, true, "letter-spacing", std::nullopt},  // groups take no theme look
      {7, false, "opacity", "0.25"},            // the element's own value
      {8, false, "color", "blue"},              // from its style text
      {9, true, "letter-spacing", "2px"},       // the theme look for its kind
      {9, false, "letter-spacing", std::nullopt},  // no slide, no look
      {42, true, "letter-spacing", std::nullopt},  // not on the slide
  };
  for (const auto& c : cases) {
    const auto value = element_style_value(props, c.with_slide ? &slide : nullptr, c.id, c.key);
    // Values are compared in display form, so numbers and texts fit in one table; a missing value
    // stays distinct from an empty text.
    EXPECT_EQ(value ? std::optional(value->display()) : std::nullopt, c.want) << c.id << " " << c.key;
  }
}

}  // namespace
}  // namespace tsr_deck
