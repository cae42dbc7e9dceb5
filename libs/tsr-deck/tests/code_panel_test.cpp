/*
 * Exercises the code panel in stages: row and margin layout, readable ink, splitting text into
 * moving runs, label markdown, cameras, and finally the layers that a converted slide carries. The
 * early tests call layout and helper functions directly on hand-made input. The drawing tests take
 * markdown through import, derive, optional property edits and convert, then compare the
 * walkthrough record, which tells what a layer does in each state, with the layers on the slide.
 * Those layers rest in the pose of the last state, so visibility is checked against the last box
 * or the end of the shown range.
 */
#include "tsr_deck/code_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tsr_deck::layout::code {
namespace {

namespace wt = tsr_model::walkthrough;
using code_motion::Cam;
using deck_model::Color;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Props;

// Members are initialised in declaration order, and the order matters here: context is built from
// fonts, look from props, and builder from props, blocks, look, fitted and context. Moving builder
// up would hand it objects that do not exist yet.
struct Fixture {
  Props props;
  std::vector<Block> blocks{Block(10, BlockKind::Code, "x")};
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  ConvertContext context{fonts, nullptr};
  look::Look look = look::resolved_look(props, 0, "regular1");
  FittedBoxes fitted;
  Builder builder{props, blocks, look, fitted, context, 0, 1.0F};

  // Runs Layout::build with plain-text highlighting and a fixed 40-unit monospace style, and keeps
  // only the second half of the returned pair. The walkthrough and chain are moved in, so a test
  // that reuses its own copy passes it by value.
  Layout build(std::string_view text, wt::Walkthrough walkthrough = {},
               std::optional<Chain> chain = {}, bool numbers = false) {
    CodeLook code;
    code.text.size = 40.0F;
    code.text.family = "monospace";
    return Layout::build(builder, text, syntax::Language::Plain, code, syntax::code_theme(""),
                         numbers, std::move(walkthrough), std::move(chain))
        .second;
  }
};

wt::Mark mark_of(wt::MarkKind kind, wt::Side side = wt::Side::Right) {
  wt::Mark m;
  m.kind = kind;
  m.side = side;
  return m;
}

// Row ranges are half-open byte offsets into the version's text, not into the source string. A
// final line feed opens one more row that is empty, and even an empty row must hold a run.
TEST(CodePanelLayout, RowsOfEmptyFinalFeedAndObjectCode) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::string version_text;
  };
  // In the last case the source holds U+FFFC, three bytes in UTF-8, which is dropped: "ab\nc" is
  // left, so the rows are 0 to 2 and 3 to 4, with the feed at 2 in neither. The literal is split
  // after \xBC because the b that follows is a hex digit and would otherwise join the escape.
  const Case cases[] = {
      {"empty", "", {{0, 0}}, ""},
      {"final feed", "ab\n", {{0, 2}, {3, 3}}, "ab\n"},
      {"object",
       "a\xEF\xBF\xBC"
       "b\nc",
       {{0, 2}, {3, 4}},
       "ab\nc"},
  };
  for (const auto& c : cases) {
    Fixture f;
    const auto layout = f.build(c.text);
    ASSERT_EQ(layout.versions.size(), 1U) << c.name;
    EXPECT_EQ(layout.versions[0].text, c.version_text) << c.name;
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (const auto& row : layout.versions[0].rows) {
      rows.emplace_back(row.start, row.end);
      EXPECT_FALSE(row.block.runs.empty()) << c.name;
    }
    EXPECT_EQ(rows, c.rows) << c.name;
  }
  // Numbers are switched on for an empty text. It still has one row, so the widest number is "1",
  // and the gutter is that digit's measured width plus half a unit.
  Fixture f;
  const auto empty = f.build("", {}, {}, true);
  ASSERT_EQ(empty.versions[0].rows.size(), 1U);
  ASSERT_EQ(empty.versions[0].rows[0].block.runs.size(), 1U);
  EXPECT_EQ(empty.versions[0].rows[0].block.runs[0].text, "");
  ASSERT_TRUE(empty.number_style);
  const float one = f.fonts.measure(plain("1", *empty.number_style, deck_model::TextAlign::Start),
                                    std::nullopt)[0];
  EXPECT_FLOAT_EQ(empty.gutter, one + 0.5F * empty.unit) << "the gutter measures \"1\"";
}

// The margin is a multiple of the layout's unit and comes from the most demanding mark, not from a
// sum: a highlight asks for 0.35 and a badge for 1.7, and together they give 1.7. A bracket needs
// the wide margin only on the left. A chain can ask for a margin without any marks of its own,
// 0.35 at level 1 and 1.7 at level 2.
TEST(CodePanelLayout, MarkMarginByKindAndChain) {
  struct Case {
    const char* name;
    std::vector<wt::Mark> marks;
    std::optional<std::uint8_t> chain_level;
    float units;
  };
  const Case cases[] = {
      {"no marks", {}, std::nullopt, 0.0F},
      {"highlight", {mark_of(wt::MarkKind::Highlight)}, std::nullopt, 0.35F},
      {"badge beside a highlight",
       {mark_of(wt::MarkKind::Highlight), mark_of(wt::MarkKind::Badge)},
       std::nullopt,
       1.7F},
      {"left bracket", {mark_of(wt::MarkKind::Bracket, wt::Side::Left)}, std::nullopt, 1.7F},
      {"right bracket", {mark_of(wt::MarkKind::Bracket, wt::Side::Right)}, std::nullopt, 0.35F},
      {"chain member with a badge", {}, std::uint8_t{2}, 1.7F},
      {"chain member with marks", {}, std::uint8_t{1}, 0.35F},
  };
  for (const auto& c : cases) {
    Fixture f;
    wt::Walkthrough w;
    w.marks = c.marks;
    std::optional<Chain> chain;
    if (c.chain_level) chain = Chain{{"x", "x"}, 0, *c.chain_level};
    const auto layout = f.build("x", w, chain);
    EXPECT_FLOAT_EQ(layout.margin, c.units * layout.unit) << c.name;
  }
}

// The first argument is the ink and the second the background. Ink that already contrasts enough
// comes back unchanged; otherwise it is mixed in steps towards white or black, whichever the
// background's luminance selects, with 0.179 itself still on the white side.
TEST(CodePanelLayout, ReadableInk) {
  const Color white{1, 1, 1, 1};
  const Color black{0, 0, 0, 1};
  EXPECT_EQ(readable(black, white), black) << "a ratio of 4.5 or more is kept";
  // A grey background of luminance exactly 0.179 pushes towards white.
  // Blue carries the smallest weight, so stepping it finds the exact value.
  const float c = Color::linear_to_srgb(0.179F);
  // Converting 0.179 to sRGB and back may miss the value by a rounding error, so the loop moves
  // blue by one representable float at a time, up when too dark and down when too bright. The cap
  // of 4096 steps ends a search that would swing around the value, and the assertion after it
  // makes sure the exact boundary is what gets tested.
  Color grey{c, c, c, 1};
  for (int i = 0; i < 4096 && relative_luminance(grey) != 0.179F; ++i) {
    grey.b = std::nextafter(grey.b, relative_luminance(grey) < 0.179F ? 1.0F : 0.0F);
  }
  ASSERT_EQ(relative_luminance(grey), 0.179F);
  const auto pushed = readable(grey, grey);
  EXPECT_GT(pushed.r, grey.r) << "towards white";
  // Just above 0.179 the target is black, and 12 mixes are not enough: the
  // twelfth mix is used all the same.
  const Color light{0.47F, 0.47F, 0.47F, 1};
  // Grey 0.47 has a luminance of about 0.187, just over the boundary, so the target is black. The
  // expected colour repeats the same twelve mixes of 0.14 each, because the comparison is exact
  // and one mix of a larger amount could round differently.
  auto expected = light;
  for (int i = 0; i < 12; ++i) expected = look::mix(expected, black, 0.14F);
  const auto used = readable(light, light);
  EXPECT_EQ(used, expected);
  const float a = relative_luminance(light), b = relative_luminance(used);
  EXPECT_LT((a + 0.05F) / (b + 0.05F), 4.5F);
}

// A run's name is built from a hash of its text and a count of earlier runs with the same text, so
// it does not depend on position. That is what lets a layer keep its identity from one state to
// the next.
TEST(CodeTokenRuns, NamesStayAcrossEqualTextsAndCountRepeats) {
  const std::vector<std::string> twice{"x = 1\nx = 1"};
  const auto seg = segment(twice);
  ASSERT_EQ(seg.names.size(), 2U);
  // Sixteen hex digits hold a 64-bit hash and the last place is for the terminating null. The
  // format does not pad, so a hash with leading zeros gives a shorter name.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%llx",
                static_cast<unsigned long long>(
                    static_cast<std::uint64_t>(deck_model::hash::stable_id("x = 1"))));
  EXPECT_EQ(seg.names[0], "code-run-" + std::string(hex) + "-0");
  EXPECT_EQ(seg.names[1], "code-run-" + std::string(hex) + "-1");

  // A class has one optional entry per text, empty where that text lacks the run. With three
  // identical texts every entry must be filled, and the names must equal those of a single text:
  // copies in other states do not count as repeats.
  const std::vector<std::string> same{"let a = b;\nf(a)", "let a = b;\nf(a)", "let a = b;\nf(a)"};
  const std::vector<std::string> one{"let a = b;\nf(a)"};
  const auto joined = segment(same);
  EXPECT_EQ(joined.names, segment(one).names) << "identical texts keep every run name";
  for (const auto& cls : joined.classes) {
    for (const auto& entry : cls) EXPECT_TRUE(entry.has_value());
  }
}

// Pieces that survive in both texts must be separate from those that change, otherwise a could not
// stay in place while b gives way to x. The two shared classes plus one for each text make four
// runs; the spaces add none.
TEST(CodeTokenRuns, ChangedTextSplitsRunsAtTheChange) {
  const std::vector<std::string> texts{"a b c", "a x c"};
  const auto seg = segment(texts);
  // a and c stay; b and x live in one text each.
  std::size_t both = 0;
  for (const auto& cls : seg.classes) both += cls[0] && cls[1] ? 1 : 0;
  EXPECT_EQ(both, 2U);
  EXPECT_EQ(seg.runs.size(), 4U) << "a, b, x and c move on their own";
}

TEST(CodeLabelText, InlineMarkdown) {
  using marks::InlineKind;
  struct Case {
    const char* text;
    std::vector<marks::Inline> want;
  };
  // Markers pair greedily from the left: in "*a**" the second star closes the italics and the
  // third is left as plain text. An opening marker without a partner stays in the text as typed,
  // and an empty string gives no pieces at all.
  const Case cases[] = {
      {"a `b` **c**",
       {{InlineKind::Plain, "a "},
        {InlineKind::Code, "b"},
        {InlineKind::Plain, " "},
        {InlineKind::Bold, "c"}}},
      {"*a**", {{InlineKind::Italic, "a"}, {InlineKind::Plain, "*"}}},
      {"**open", {{InlineKind::Plain, "**open"}}},
      {"_i_ x", {{InlineKind::Italic, "i"}, {InlineKind::Plain, " x"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(marks::inline_markdown(c.text), c.want) << c.text;

  deck_model::TextStyle style;
  style.size = 20.0F;
  // The four runs are "a ", "b", " " and "c", so index 1 is the code piece, set in the given
  // family at 0.92 of the size, and index 3 the bold one. With the last argument true the size
  // grows by 1.18 and the family ends in a cursive fallback. An empty label still yields one run,
  // although its markdown has no pieces.
  const auto block = marks::label_block("Fira Mono", "a `b` **c**", style, false);
  ASSERT_EQ(block.runs.size(), 4U);
  EXPECT_EQ(block.runs[1].style.family, "Fira Mono");
  EXPECT_FLOAT_EQ(block.runs[1].style.size, 0.92F * 20.0F);
  EXPECT_EQ(block.runs[3].style.weight, 700.0F);
  const auto hand = marks::label_block("m", "", style, true);
  ASSERT_EQ(hand.runs.size(), 1U);
  EXPECT_FLOAT_EQ(hand.runs[0].style.size, 1.18F * 20.0F);
  EXPECT_TRUE(hand.runs[0].style.family.ends_with("cursive"));
}

// Rows stacked 50 units apart from y = 0 in a panel [0, 0, 400, 200].
StateAt rows(std::size_t count) {
  StateAt state;
  for (std::size_t r = 0; r < count; ++r) {
    RowAt row;
    row.rect = {0, 50.0F * static_cast<float>(r), 400, 50};
    row.start = r * 10;
    row.end = r * 10 + 5;
    row.row = r;
    row.ink = std::pair{10.0F, 100.0F};
    state.rows.push_back(row);
  }
  return state;
}

// There is one camera per state but one step per change, so two states go with a single step and
// cams[1] is the camera after it. The second result says whether the cameras stay still
// throughout.
TEST(CodePanelCamera, CamerasByModeAndOverflow) {
  const Rect panel{0, 0, 400, 200};
  wt::CodeStep step;
  const auto run = [&](std::vector<StateAt> states, std::vector<std::optional<Rect>> fresh,
                       std::vector<wt::CodeStep> steps) {
    return cameras(
        {panel, &states, std::vector<std::optional<ByteRange>>(states.size()), fresh, &steps});
  };
  {
    // Four rows are exactly 200 units tall, the panel's height, so this also checks that content
    // which just fits does not count as overflowing.
    const auto [cams, still] =
        run({rows(3), rows(4)}, {std::nullopt, Rect{10, 150, 90, 50}}, {step});
    EXPECT_TRUE(still);
    for (const auto& cam : cams) EXPECT_TRUE(cam.is_identity());
  }
  {
    // Overflowing: new text that shows under the previous camera keeps it.
    const auto [cams, still] =
        run({rows(6), rows(6)}, {std::nullopt, Rect{10, 50, 90, 50}}, {step});
    EXPECT_FALSE(still) << "content taller than the panel";
    EXPECT_EQ(cams[1], Cam{}) << "kept";
  }
  {
    // New lines below the visible part are centred, clamped to the bottom.
    const auto [cams, still] =
        run({rows(6), rows(6)}, {std::nullopt, Rect{10, 250, 90, 50}}, {step});
    // The new line's middle is at 275, and centring it would scroll by 175. Six rows are only 300
    // tall, so the scroll stops at 100, where the content's bottom meets the panel's. With twelve
    // rows, 600 tall, there is room for the full 175 and the middle lands on 100.
    const Rect content{0, 0, 400, 300};
    const auto mapped = cams[1].rect(content);
    EXPECT_FLOAT_EQ(mapped[1] + mapped[3], 200.0F) << "the bottom stays at the panel's bottom";
    const auto centred =
        run({rows(12), rows(12)}, {std::nullopt, Rect{10, 250, 90, 50}}, {step}).first[1];
    EXPECT_FLOAT_EQ(centred.point({0, 275}).y, 100.0F) << "centred in the panel";
  }
  {
    wt::CodeStep overview = step;
    overview.camera = wt::Camera::Fit;
    // 200.1 tall content: the fitting scale is 0.9995, kept as the default.
    auto tall = rows(4);
    tall.rows.back().rect[3] = 50.1F;
    EXPECT_EQ(run({tall, tall}, {}, {overview}).first[1], Cam{});
    // A last row of 52 makes the content 202 tall, so the fitting scale is about 0.990. That is
    // far enough from 1 to be applied, unlike the 0.9995 above, which is treated as no change.
    auto taller = rows(4);
    taller.rows.back().rect[3] = 52.0F;
    const auto shrunk = run({taller, taller}, {}, {overview}).first[1];
    EXPECT_LT(shrunk.scale, 1.0F);
    EXPECT_EQ(shrunk.pivot.x, 0.0F);
  }
  // Zoom just above 1 scrolls only; clearly above it centres across.
  const Rect target{10, 0, 40, 50};
  const Rect content{0, 0, 400, 150};
  EXPECT_EQ(focus_cam(target, content, panel, 1.0005F).offset.x, 0.0F);
  EXPECT_NE(focus_cam(target, content, panel, 1.002F).offset.x, 0.0F);
}

// Ranges exclude their end, so 0 to 10 and 10 to 12 only touch. An empty range is widened to one
// byte, which makes 5 to 5 act as 5 to 6; without that an empty row could never be hit by a mark
// or a change.
TEST(CodePanelDrawing, OverlapsCountsEmptyRangesOneByteWide) {
  EXPECT_TRUE(overlaps({5, 5}, {5, 6}));
  EXPECT_FALSE(overlaps({5, 5}, {6, 7}));
  EXPECT_TRUE(overlaps({0, 10}, {9, 12}));
  EXPECT_FALSE(overlaps({0, 10}, {10, 12}));
}

// A deck of one code-steps slide converted with the test fonts.
struct Deck {
  tsr_model::import::Imported imported;
  Converted converted;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};

  // Edits run after the deck is derived and before it is converted. They can therefore change
  // properties that convert reads, but not which elements the slide has. The id passed to the edit
  // is that of the slide's last element, which in these decks is the code-steps block below the
  // heading.
  explicit Deck(std::string_view markdown,
                const std::function<void(Props&, std::uint64_t)>& edit = {})
      : imported(tsr_model::import::tessarine_markdown(markdown)) {
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    if (edit) edit(imported.props, deck.slides.at(0).elements.back().id);
    ConvertContext context{fonts, nullptr};
    converted = convert(deck, imported.editor.blocks(), imported.props, context);
  }
  // Finds the first element of the first slide that has a walkthrough. The pointer leads into this
  // Deck's converted data, so it must not outlive the Deck.
  const code_motion::WalkthroughLayers* record() const {
    for (const auto& element : converted.maps.at(0).elements) {
      if (element.walkthrough) return &**element.walkthrough;
    }
    return nullptr;
  }
  // Searches the slide's top-level layers only and does not descend into groups. The clipping test
  // relies on this: a layer moved into a group is reported as null.
  const deck_model::Layer* layer(deck_model::LayerId id) const {
    for (const auto& layer : converted.deck.slides.at(0).layers) {
      if (layer.id == id) return &layer;
    }
    return nullptr;
  }
};

constexpr std::string_view kSteps = R"(## Steps

:: code-steps
```text step=one
keep
gone
```

```text step=two REMOVAL
keep
new
```

```text step=three
keep
new
more
```
)";

// Puts fence attributes in the place of the seven-letter word in the second state, so one template
// serves several tests. If the word were missing, find would return npos and replace would throw
// std::out_of_range.
std::string with(std::string_view attrs) {
  std::string text(kSteps);
  text.replace(text.find("REMOVAL"), 7, attrs);
  return text;
}

// Going from the first state to the second removes "gone" and adds "new". Striking needs one extra
// layer for the removed run, typing needs one caret, and fading needs neither. Both helpers exist
// only for the motion, so they must be hidden in the resting slide.
TEST(CodePanelDrawing, RunsStrikesAndCaret) {
  struct Case {
    const char* attrs;
    std::size_t strikes;
    std::size_t carets;
  };
  const Case cases[] = {
      {"removal=strike", 1, 0},
      {"removal=fade", 0, 0},
      {"morph=type", 0, 1},
  };
  for (const auto& c : cases) {
    const Deck deck(with(c.attrs));
    const auto* record = deck.record();
    ASSERT_TRUE(record) << c.attrs;
    ASSERT_EQ(record->looks.size(), 3U) << c.attrs;
    std::size_t strikes = 0, carets = 0, runs = 0;
    for (const auto& layer : record->layers) {
      const auto* drawn = deck.layer(layer.id);
      ASSERT_TRUE(drawn) << c.attrs;
      if (std::holds_alternative<code_motion::Strike>(layer.role)) {
        ++strikes;
        EXPECT_FALSE(drawn->visible);
      }
      if (std::holds_alternative<code_motion::Caret>(layer.role)) {
        ++carets;
        EXPECT_EQ(drawn->name, "code-caret");
        EXPECT_FALSE(drawn->visible);
      }
      if (const auto* run = std::get_if<code_motion::Run>(&layer.role)) {
        ++runs;
        const bool final_state = run->boxes.back().has_value();
        // The last box belongs to the last state. A run with a box there is visible at rest, and
        // one without, such as "gone", is hidden.
        EXPECT_EQ(drawn->visible, final_state) << c.attrs << " " << drawn->name;
        if (!final_state) {
          // Only in early states: posed hidden at its last box.
          std::optional<Rect> last;
          // Walks all the boxes so that the last filled one wins. The layer's position is its
          // centre, hence the half width added to the box's left edge.
          for (const auto& box : run->boxes)
            if (box) last = box;
          ASSERT_TRUE(last);
          EXPECT_NEAR(drawn->transform.position.x, (*last)[0] + (*last)[2] / 2.0F, 0.01F)
              << drawn->name;
        }
      }
    }
    EXPECT_EQ(strikes, c.strikes) << c.attrs;
    EXPECT_EQ(carets, c.carets) << c.attrs;
    EXPECT_GE(runs, 4U) << c.attrs;
    EXPECT_FALSE(record->clip) << "the code fits its panel";
    EXPECT_EQ(record->place, code_motion::Place::identity());
  }
}

// Heights are stored as differences from the tallest state, so they are zero or negative. The
// first two states have two lines each and share one value; the third has three lines and sets the
// zero.
TEST(CodePanelDrawing, GrowingPanelHeights) {
  const Deck deck(with(""), [](Props& props, std::uint64_t element) {
    props.set(tsr_model::props::Target::element(element), "panel",
              tsr_model::props::PropValue::text("grow"));
  });
  const auto* record = deck.record();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->panel_heights.size(), 3U);
  EXPECT_LT(record->panel_heights[0], 0.0F);
  EXPECT_LT(record->panel_heights[1], 0.0F);
  EXPECT_EQ(record->panel_heights[2], 0.0F) << "the tallest state";
  EXPECT_FLOAT_EQ(record->panel_heights[0], record->panel_heights[1]);
}

// Marks draw in the states they show: highlights behind the token runs and
// among the code layers, labels above them with their handle, posed for the
// last state.
TEST(CodePanelDrawing, MarkLayersBehindAndAboveTheText) {
  std::string text(with(""));
  text +=
      ":: mark: highlight /keep/ ..end, mark: label /keep/ \"kept\" @two ..end, mark: badge /gone/ "
      "@one\n";
  const Deck deck(text);
  for (const auto& w : deck.converted.warnings) ADD_FAILURE() << w.message;
  const auto* record = deck.record();
  ASSERT_TRUE(record);
  const auto n = record->looks.size();
  ASSERT_EQ(n, 3U);
  const auto& layers = deck.converted.deck.slides.at(0).layers;
  // The index in the slide's layer list is also the drawing order: a larger index is drawn later
  // and lies on top.
  const auto position = [&](deck_model::LayerId id) {
    return std::ranges::find_if(layers, [&](const auto& l) { return l.id == id; }) - layers.begin();
  };
  std::ptrdiff_t first_run = -1, last_run = -1;
  for (const auto& layer : record->layers) {
    if (!std::holds_alternative<code_motion::Run>(layer.role)) continue;
    if (first_run < 0) first_run = position(layer.id);
    last_run = position(layer.id);
  }
  ASSERT_GE(first_run, 0);
  // Collects which branches below were reached. Without the comparison at the end, a mark that
  // produced no layer would pass unnoticed, because its checks would just not run.
  std::set<std::string> kinds;
  for (const auto& layer : record->layers) {
    const auto* m = std::get_if<code_motion::Mark>(&layer.role);
    if (!m) continue;
    const auto* drawn = deck.layer(layer.id);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->name.starts_with("code-mark-")) << drawn->name;
    // The shown range includes both ends, so with three states a mark is in the resting slide when
    // the range contains index 2. The badge is limited to state one, so it falls outside.
    const bool in_final = m->shown.first <= n - 1 && n - 1 <= m->shown.second;
    EXPECT_EQ(drawn->visible, in_final) << drawn->name;
    // The record's ids name the layers that belong to the code itself and that are moved into the
    // clip group when there is one. Highlights are among them, while labels are not and so would
    // not be cut off with the code.
    const bool code_layer = std::ranges::find(record->ids, layer.id) != record->ids.end();
    if (drawn->name.find("-box0-") != std::string::npos) {
      kinds.insert("highlight");
      EXPECT_LT(position(layer.id), first_run) << "behind the text";
      EXPECT_TRUE(code_layer);
      EXPECT_EQ(m->shown, (std::pair<std::size_t, std::size_t>{0, 2}));
    } else if (drawn->name.find("-label-") != std::string::npos) {
      kinds.insert("label");
      EXPECT_GT(position(layer.id), last_run) << "above the text";
      EXPECT_FALSE(code_layer);
      EXPECT_TRUE(m->labelled);
      EXPECT_EQ(m->part, 3);
    } else if (drawn->name.find("-disc-") != std::string::npos) {
      kinds.insert("badge");
      EXPECT_FALSE(drawn->visible) << "only while \"gone\" shows";
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"badge", "highlight", "label"}));

  // Posed into the step that brings the label, it enters by its effect.
  const auto label_id = [&]() -> std::optional<deck_model::LayerId> {
    for (const auto& layer : record->layers) {
      const auto* drawn = deck.layer(layer.id);
      if (drawn && drawn->name.find("-label-") != std::string::npos) return layer.id;
    }
    return std::nullopt;
  }();
  ASSERT_TRUE(label_id);
  // Poses a fresh copy of the layers on each call, so one moment cannot influence the next. A
  // hidden layer counts as opacity 0, which lets one number cover both ways of not being seen.
  // Infinite time stands for a finished entrance, whatever its length.
  const auto posed = [&](float t) {
    auto slide_layers = layers;
    code_motion::apply_moment(slide_layers, *record, {true, 0, 0, 1, t});
    const auto found =
        std::ranges::find_if(slide_layers, [&](const auto& l) { return l.id == *label_id; });
    return found->visible ? found->opacity : 0.0F;
  };
  EXPECT_LT(posed(0.01F), 0.5F) << "just begun";
  EXPECT_FLOAT_EQ(posed(std::numeric_limits<float>::infinity()), 1.0F) << "entered";
  ASSERT_EQ(record->handles.size(), 1U) << "the label's";
  EXPECT_TRUE(std::holds_alternative<code_motion::BoxHandle>(record->handles[0].kind));
  EXPECT_EQ(record->handles[0].shown.second, n - 1);
}

// Points go from content through the state's camera and then the panel's placement to the slide;
// to_content has to undo the two in reverse order. The loop sends points through both and back,
// including some far outside any panel.
TEST(WalkthroughGeometry, ContentPointsAndPlacements) {
  code_motion::WalkthroughLayers record;
  record.place = code_motion::Place::identity();
  const auto corners = code_motion::corners(record, {10, 20, 30, 40});
  EXPECT_EQ(corners[0], (deck_model::Vec2{10, 20}));
  EXPECT_EQ(corners[2], (deck_model::Vec2{40, 60}));

  record.place = {{100, 50}, {30, -20}, 1.7F, 0.6F};
  record.looks.push_back({});
  record.looks[0].cam = {{5, 5}, {12, -3}, 1.3F};
  for (const deck_model::Vec2 p :
       {deck_model::Vec2{0, 0}, deck_model::Vec2{333, -41}, deck_model::Vec2{-7, 900}}) {
    const auto slide = record.place.point(record.looks[0].cam.point(p));
    const auto back = code_motion::to_content(record, 0, slide);
    EXPECT_NEAR(back.x, p.x, 0.001F);
    EXPECT_NEAR(back.y, p.y, 0.001F);
  }
  // A placement scaled to zero has no inverse, and dividing by it would give infinity or NaN. The
  // result only has to be finite.
  record.place.scale = 0.0F;
  const auto far = code_motion::to_content(record, 0, {1, 1});
  EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));

  code_motion::WalkthroughLayers marks;
  marks.place = code_motion::Place::identity();
  code_motion::Mark a;
  a.mark = 7;
  a.shown = {0, 2};
  a.at = {0, 0};
  a.size = {10, 10};
  // Both layers carry mark 7, so they are reported as one box: squares of 10 at x 0 and x 20 unite
  // to a width of 30.
  auto b = a;
  b.at = {20, 0};
  marks.layers.push_back({{}, a});
  marks.layers.push_back({{}, b});
  code_motion::BoxHandle handle;
  // The current box is half a unit from "below" on both axes and gets that name. Moved to y 21.5
  // it is exactly 1.0 away, which is no longer close enough, so it counts as placed by hand. State
  // 3 lies past the shown range and yields no boxes.
  handle.candidates = {{"above", {0, -20, 10, 10}}, {"below", {0.5F, 20.5F, 10, 10}}};
  handle.current = {0, 21, 10, 10};
  marks.handles.push_back({handle, {0, 2}, 7});
  auto boxes = code_motion::mark_boxes_at(marks, 1);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].box, (Rect{0, 0, 30, 10})) << "one box over the mark's layers";
  ASSERT_TRUE(boxes[0].handle);
  EXPECT_EQ(boxes[0].handle->second, "below");
  std::get<code_motion::BoxHandle>(marks.handles[0].kind).current = {0, 21.5F, 10, 10};
  boxes = code_motion::mark_boxes_at(marks, 1);
  EXPECT_EQ(boxes[0].handle->second, "placed") << "1.0 from every candidate";
  EXPECT_TRUE(code_motion::mark_boxes_at(marks, 3).empty());
}

}  // namespace
}  // namespace tsr_deck::layout::code

namespace tsr_deck::layout::code {
namespace {

// A step that zooms onto its new text moves the camera, so the code layers
// are drawn inside one "code-clip" group ending with the panel's matte.
TEST(CodePanelDrawing, OverflowingPanelClipsItsCodeLayers) {
  const auto fits = Deck(with(""));
  EXPECT_FALSE(fits.record()->clip);
  // The fatal assertion returns from this lambda only, so after a failure the constructor would
  // still convert the deck, unedited. The step's id is looked up first because camera and zoom are
  // stored under a target made of the element and that step.
  const Deck deck(with(""), [](Props& props, std::uint64_t element) {
    const auto steps = wt::of(props, element, "").steps;
    ASSERT_FALSE(steps.empty());
    props.set(wt::target(element, steps[0].id), "camera",
              tsr_model::props::PropValue::text("focus"));
    props.set(wt::target(element, steps[0].id), "zoom", tsr_model::props::PropValue::number(2));
  });
  const auto* record = deck.record();
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->clip);
  const deck_model::Layer* group = deck.layer(record->clip->first);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->name, "code-clip");
  const auto* kids = group->kind.children();
  ASSERT_TRUE(kids);
  // The group holds the code layers in the same order as the record's ids, plus the matte. The
  // matte comes last, so it is the one extra child.
  ASSERT_EQ(kids->size(), record->ids.size() + 1);
  for (std::size_t i = 0; i < record->ids.size(); ++i) EXPECT_EQ((*kids)[i].id, record->ids[i]);
  EXPECT_EQ(kids->back().name, "code-clip-matte");
  EXPECT_TRUE(kids->back().matte);
  for (const auto id : record->ids) EXPECT_EQ(deck.layer(id), nullptr) << "moved into the group";
}

}  // namespace
}  // namespace tsr_deck::layout::code

namespace tsr_deck::layout::code {
namespace {

// Builds the layout by hand with round numbers so the boxes can be worked out: a unit of 10, a
// gutter of 20, and rows 12 high starting at x 100.
TEST(CodePanelLayout, TextAndAnchorBoxes) {
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  deck_model::TextStyle style;
  style.size = 10.0F;
  Layout layout;
  layout.unit = 10.0F;
  layout.gutter = 20.0F;
  const auto first = deck_model::TextBlock::plain("  ab cd", style);
  layout.versions.push_back(
      {std::nullopt,
       "  ab cd\nef",
       {{first, 0, 0, 7}, {deck_model::TextBlock::plain("ef", style), 0, 8, 10}}});
  StateAt state;
  state.rows.push_back({{}, {100, 0, 500, 12}, 0, 7, 0, std::nullopt});
  state.rows.push_back({{}, {100, 12, 500, 12}, 8, 10, 1, std::nullopt});

  const auto boxes = layout.text_boxes(fonts, state, 0, 10);
  ASSERT_EQ(boxes.size(), 2U) << "one per row";
  // The first row's bytes 0 and 1 are spaces, so its box measures 2 to 7. It is then widened by
  // 1.6 on each side, which is the 3.2 in the width, and the text part is never narrower than 1.
  const std::pair<std::size_t, std::size_t> trimmed{2, 7};
  const auto corner = fonts.range_boxes(first, 500, std::span(&trimmed, 1)).at(0);
  EXPECT_FLOAT_EQ(boxes[0][0], 100 + corner[0] - 1.6F) << "leading spaces trimmed";
  EXPECT_FLOAT_EQ(boxes[0][2], std::max(corner[2] - corner[0], 1.0F) + 3.2F);
  EXPECT_TRUE(layout.text_boxes(fonts, state, 0, 2).empty()) << "blank text";

  struct Case {
    const char* name;
    ByteRange range;
    bool whole;
    std::size_t count;
  };
  // Bytes 0 to 2 are only spaces and have no text box, so the line's own box is used instead.
  // Bytes 2 to 9 touch both rows, yet whole lines give a single merged box. A range past the text
  // gives nothing.
  const Case cases[] = {{"text", {2, 4}, false, 1},
                        {"blank falls back to lines", {0, 2}, false, 1},
                        {"whole lines", {2, 9}, true, 1},
                        {"nothing there", {20, 30}, true, 0}};
  for (const auto& c : cases) {
    const auto got = layout.anchor_boxes(fonts, state, c.range, c.whole, 300, 50);
    ASSERT_EQ(got.size(), c.count) << c.name;
  }
  // The left edge is 100 less the gutter of 20 and the padding of 1.6, so 78.4. The right edge is
  // 0.8 beyond 300 + 50, and two rows of 12 make the height 24.
  const auto lines = layout.anchor_boxes(fonts, state, {2, 9}, true, 300, 50);
  EXPECT_EQ(lines[0], (Rect{78.4F, 0, 350.8F - 78.4F, 24})) << "from the gutter to x + w";
}

}  // namespace
}  // namespace tsr_deck::layout::code

namespace tsr_deck::layout::code {
namespace {

// Numbers of rows the last state lacks stay hidden there.
TEST(CodePanelDrawing, LineNumbersOfShorterStatesAreHidden) {
  constexpr std::string_view kShrinks = R"(## Steps

:: code-steps
```text step=long
a
b
c
```

```text step=short
a
```
)";
  const Deck deck(kShrinks, [](Props& props, std::uint64_t element) {
    props.set(tsr_model::props::Target::element(element), "numbers",
              tsr_model::props::PropValue::boolean(true));
  });
  const auto* record = deck.record();
  ASSERT_TRUE(record);
  // Gathers names and visibility in record order. Three rows at first and one at last mean that
  // each number has a box in the first state, but only number 0 keeps one to the end.
  std::vector<std::pair<std::string, bool>> numbers;
  for (const auto& layer : record->layers) {
    const auto* number = std::get_if<code_motion::Number>(&layer.role);
    if (!number) continue;
    const auto* drawn = deck.layer(layer.id);
    ASSERT_TRUE(drawn);
    numbers.emplace_back(drawn->name, drawn->visible);
    EXPECT_EQ(number->boxes.back().has_value(), drawn->visible) << drawn->name;
    EXPECT_TRUE(number->boxes.front().has_value()) << drawn->name;
  }
  const std::vector<std::pair<std::string, bool>> want{
      {"code-number-0", true}, {"code-number-1", false}, {"code-number-2", false}};
  EXPECT_EQ(numbers, want);
}

}  // namespace
}  // namespace tsr_deck::layout::code
