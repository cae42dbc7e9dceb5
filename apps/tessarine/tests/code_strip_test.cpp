// The code step strip: its value from a walkthrough, the chips and mark
// rows the preview's timeline spawns while the Code Animations sheet is
// open, and the knob drags.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/code_strip.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/timeline.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "ui/text.hpp"

namespace {

namespace strip_ns = tessarine::code_strip;
namespace wt = tsr_model::walkthrough;
namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
using tsr_app_commands::command::Command;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

constexpr std::uint64_t kStripCode = 30;
constexpr std::string_view kStripText = "let a = 1;\nlet b = 2;\nlet c = 3;";

// One document of a title and a code block, the code block selected, with
// the Code Animations sheet open for it.
struct StripWorld {
  // The entities, the memo and the messages live as long as the fixture, so a test can call update
  // several times and see what changes in between.
  ecs::World world;
  ecs::Entity row, document;
  tessarine::preview::TimelineMemo memo;
  // The order matters: the editor is moved into the document first, and the studio is then derived
  // from that stored editor. The sheet is opened last, because it names both the session's id and
  // the block. A failed activation is reported with EXPECT, since ASSERT returns from its function
  // and cannot be used in a constructor.
  StripWorld() {
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.add_message<Command>();
    row = world.spawn(ui::Node{}, tessarine::layout::Timeline{});
    std::vector<Block> blocks = {Block(10, BlockKind::heading(2), "Code"), Block(kStripCode, BlockKind::Code, std::string(kStripText))};
    auto studio = tessarine::state::Studio::create(tsr_model::props::Props()).value();
    document = world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
    world.insert(document, std::move(studio));
    auto& s = studio_mut();
    s.rederive(world.get<doc::EditorDocument>(document)->editor);
    s.session().element = kStripCode;
    EXPECT_TRUE(doc::activate_document(world, document));
    world.get_resource<tessarine::layout::Chrome>()->code_animations =
        tessarine::layout::CodeAnimations{s.session().id.value, kStripCode};
  }
  tessarine::state::Studio& studio_mut() { return world.get_mut<tessarine::state::Studio>(document)->get(); }
  tsr_model::props::Props& props() { return studio_mut().session().props; }
  // Runs the timeline system directly, without a schedule, so a change to the properties or the
  // chrome shows in the entities after the next call.
  void update() { tessarine::preview::update_timeline(world, ecs::Local<tessarine::preview::TimelineMemo>(memo)); }
  template <class C>
  std::vector<ecs::Entity> all() {
    std::vector<ecs::Entity> out;
    // Visits a parent before its children and the children in order. The tests rely on this:
    // chips[i] is the chip of state i, and the start knob comes before the end knob.
    const std::function<void(ecs::Entity)> walk = [&](ecs::Entity e) {
      if (world.has<C>(e)) out.push_back(e);
      for (ecs::Entity c : world.children(e)) walk(c);
    };
    walk(row);
    return out;
  }
  std::string tooltip(ecs::Entity e) {
    const auto* t = world.get<tsr_design::tooltip::Tooltip>(e);
    return t ? t->label : std::string();
  }
  std::vector<Command> sent() {
    // A fresh cursor reads the queue from its beginning, so calling this does not use the commands
    // up, and a second call returns them again.
    std::vector<Command> out;
    if (auto* queue = world.messages<Command>()) {
      ecs::MessageCursor<Command> cursor;
      cursor.read(*queue, [&](const Command& c) { out.push_back(c); });
    }
    return out;
  }
  // The dots of a chip: (background, border) tokens.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> dots(ecs::Entity chip) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
    // Children with text are the chip's lettering and are passed over. A child with a background
    // and no text is taken as a dot and must carry a border token as well, since that is read
    // without a check.
    for (ecs::Entity c : world.children(chip))
      if (world.get<ui::Text>(c) == nullptr && world.get<tokens::Bg>(c))
        out.emplace_back(world.get<tokens::Bg>(c)->tok.id, world.get<tokens::BorderTok>(c)->tok.id);
    return out;
  }
  float left(ecs::Entity e) { return world.get<ui::Node>(e)->left.value; }
  float width(ecs::Entity e) { return world.get<ui::Node>(e)->width.value; }
};

// Three steps give four chips, because state 0, the code before step 1, has one of its own. That
// chip stands for no step, so it has no menu and no dots.
TEST(CodeStrip, NothingWithoutStepsAndAChipPerStateWithThem) {
  StripWorld w;
  w.update();
  EXPECT_TRUE(w.world.children(w.row).empty()) << "no steps: the area stays empty";
  EXPECT_FALSE(strip_ns::shown(w.studio_mut().session()));
  for (int i = 0; i < 3; ++i) (void)wt::insert_step(w.props(), kStripCode, static_cast<std::uint64_t>(i), wt::VersionRef::inherit());
  w.update();
  const auto chips = w.all<strip_ns::StripChip>();
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(w.world.get<strip_ns::StripChip>(chips[0])->state, 0u);
  EXPECT_EQ(w.tooltip(chips[0]), "Before step 1");
  EXPECT_FALSE(w.world.has<tsr_design::context::ContextMenu>(chips[0])) << "the start chip has no menu";
  EXPECT_TRUE(w.dots(chips[0]).empty());
  EXPECT_TRUE(w.world.has<tsr_design::context::ContextMenu>(chips[1]));
  EXPECT_EQ(w.tooltip(chips[3]), "Step 3 \u00B7 on a click");
  // The chip of the final state is current; closing the sheet takes the strip away.
  EXPECT_EQ(w.world.get<tokens::Bg>(chips[3])->tok.id, 24);
  w.world.get_resource<tessarine::layout::Chrome>()->code_animations.reset();
  w.update();
  EXPECT_TRUE(w.all<strip_ns::StripChip>().empty());
}

// The second step is at index 1 of the list but has chip 2, as chip 0 is the start. Its dots are
// one for changed code, one for the spotlight and two for marks. The third mark gets no dot, but
// the tooltip still names it.
TEST(CodeStrip, AChipShowsChangedCodeASpotlightAndTwoOfItsMarks) {
  StripWorld w;
  ASSERT_GE(wt::generate(w.props(), kStripCode, kStripText, wt::ChunkMode::Lines), 2u);
  const auto steps = w.props().items(tsr_model::props::Owner::element(kStripCode), tsr_model::props::Collection::Walkthrough);
  const std::uint64_t second = steps.at(1);
  wt::set_focus(w.props(), kStripCode, second, wt::Anchor::make(std::nullopt, kStripText, 0, 3, wt::AnchorKind::Text));
  for (const auto kind : {wt::MarkKind::Arrow, wt::MarkKind::Highlight, wt::MarkKind::Label})
    (void)wt::write_mark(w.props(), kStripCode, wt::mark_with_defaults(kind, std::nullopt, second, ""));
  w.update();
  const auto chips = w.all<strip_ns::StripChip>();
  ASSERT_GE(chips.size(), 3u);
  using D = std::pair<std::uint8_t, std::uint8_t>;
  EXPECT_EQ(w.dots(chips[2]), (std::vector<D>{{42, 42}, {63, 39}, {26, 26}, {19, 19}}));
  EXPECT_EQ(w.tooltip(chips[2]), "Step 2 \u00B7 the code changes \u00B7 a spotlight \u00B7 arrow, highlight, label \u00B7 on a click");
}

// Chips are 48 wide, and the mark starts at step 2, so its bar begins at 48 * 2 + 4 = 100. Three
// steps make four chips, ending at 192, and the bar runs 12 further to 204. An open end is held as
// position 4, one past the last state.
TEST(CodeStrip, AnOpenEndedMarkRunsToTheAddButtonAndItsKnobsDragByWholeChips) {
  StripWorld w;
  std::vector<std::uint64_t> steps;
  for (int i = 0; i < 3; ++i)
    steps.push_back(wt::insert_step(w.props(), kStripCode, static_cast<std::uint64_t>(i), wt::VersionRef::inherit()).value());
  auto mark = wt::mark_with_defaults(wt::MarkKind::Highlight, std::nullopt, steps[1], "");
  mark.until = wt::Until{wt::Until::End, 0};
  const std::uint64_t id = wt::write_mark(w.props(), kStripCode, mark).value();
  w.update();
  const auto bars = w.all<strip_ns::LifeBar>();
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(w.left(bars[0]), 48 * 2 + 4);
  EXPECT_EQ(w.left(bars[0]) + w.width(bars[0]), 48 * 4 + 12) << "the middle of the add button";
  EXPECT_TRUE(w.tooltip(bars[0]).ends_with(" \u00B7 shown from step 2 to the end")) << w.tooltip(bars[0]);
  const auto knobs = w.all<strip_ns::LifeKnob>();
  ASSERT_EQ(knobs.size(), 2u);
  const ecs::Entity start = knobs[0], end = knobs[1];
  ASSERT_FALSE(w.world.get<strip_ns::LifeKnob>(start)->end_knob);

  struct Case {
    ecs::Entity knob;
    float distance;
    std::size_t first, last;
  };
  const Case cases[] = {
      {start, 23, 2, 4},    // rounds to no move
      {start, 24, 3, 4},    // one state
      {start, 500, 3, 4},   // stops at the last step
      {start, -500, 0, 4},  // stops at the start
      {end, -48, 2, 3},     // back to step 3
      {end, -500, 2, 2},    // stops at the first state
      {end, 48, 2, 4},      // one past the last chip: to the end
      {end, 200, 2, 4},     // no further
  };
  // Distances count from where the drag began, not from the case before: 24 / 48 rounds up to one
  // chip, and 23 / 48 rounds down to none. Each knob keeps its own copy of the span, so the end
  // knob still has 2 as its first state after the start knob was dragged to 0.
  for (const auto& c : cases) {
    strip_ns::drag_knob(w.world, c.knob, c.distance);
    const auto* k = w.world.get<strip_ns::LifeKnob>(c.knob);
    const std::size_t moved = k->end_knob ? k->current_last : k->current_first;
    const std::size_t kept = k->end_knob ? k->current_first : k->current_last;
    EXPECT_EQ(moved, k->end_knob ? c.last : c.first) << c.distance;
    EXPECT_EQ(kept, k->end_knob ? 2u : 4u) << c.distance;
    EXPECT_EQ(w.left(c.knob), strip_ns::knob_left(moved, k->end_knob, 3)) << c.distance;
  }
  // A drop where the drag began sends nothing; elsewhere the new span.
  strip_ns::drop_knob(w.world, end);
  // The end knob was last dragged by 200, which stopped at 4, the position it began at.
  EXPECT_TRUE(w.sent().empty());
  // 30 / 48 rounds to one chip, so the start moves from 2 to 3.
  strip_ns::drag_knob(w.world, start, 30);
  EXPECT_EQ(w.left(bars[0]), 48 * 3 + 4) << "the bar follows the knob";
  strip_ns::drop_knob(w.world, start);
  ASSERT_EQ(w.sent().size(), 1u);
  EXPECT_EQ(w.sent()[0], Command::Walkthrough(CodeCommand::Lifetime(id, 3, 4)));
}

TEST(CodeStrip, TextsAndTheDurationMenu) {
  // The limit is 24 characters with the ellipsis included: this title has 28, so 23 are kept. A
  // text of exactly 24 stays whole, and a space left at the cut is dropped before the ellipsis, as
  // in the third title.
  EXPECT_EQ(strip_ns::short_("A title of exactly thirty ch"), "A title of exactly thir\u2026");
  EXPECT_EQ(strip_ns::short_("twenty-four characters!!"), "twenty-four characters!!");
  EXPECT_EQ(strip_ns::short_("A title of exactly two  words more"), "A title of exactly two\u2026");
  EXPECT_EQ(strip_ns::lifetime_words(0, 0, 3), "on before step 1");
  EXPECT_EQ(strip_ns::lifetime_words(1, 2, 3), "from step 1 to step 2");
  EXPECT_EQ(strip_ns::mark_tok(wt::MarkKind::Inline), tokens::Tok(15));

  struct Case {
    std::optional<float> duration;
    std::string checked;
  };
  // 0.0004 s is too short to count as a time of its own and shows as automatic. 1.2 s is a valid
  // time but not one of the choices, so nothing is checked.
  const Case cases[] = {{0.0004f, "Automatic"}, {std::nullopt, "Automatic"}, {0.8f, "0.8 s"}, {1.2f, ""}};
  for (const auto& c : cases) {
    strip_ns::StripStep step;
    step.id = 5;
    step.duration = c.duration;
    const auto menu = strip_ns::chip_menu(step, 1);
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_TRUE(menu[4].destructive);
    const auto& durations = menu[6].children;
    ASSERT_EQ(durations.size(), 7u);
    // Labels of checked items are joined, so two checks at once would fail the comparison as
    // surely as a wrong one.
    std::string checked;
    for (const auto& item : durations)
      if (item.checked) checked += item.label;
    EXPECT_EQ(checked, c.checked) << c.duration.value_or(-1);
  }
}

}  // namespace
