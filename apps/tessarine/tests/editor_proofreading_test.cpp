// Proofreading in editor views as world tests with a fake checker that
// records every text sent and answers when the test says: checks wait for
// a pause in typing and take the first visible unchecked block, only prose
// is sent, the switches empty the findings, shown ranges keep to whole
// clusters away from objects and code, the context menu's groups and
// suggestions, and corrections that apply once, as one undo step, or not
// at all.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ecs/log.hpp"
#include "shell_app.hpp"
#include "ui_base.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/proofreading.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"

namespace {

namespace editor = tessarine::editor;
namespace pr = tessarine::editor::proofreading;
using std::chrono::milliseconds;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_proofreading::Checks;
using tsr_proofreading::Diagnostic;
using Item = tsr_design::popover::MenuItem;

// Records the texts sent and keeps their callbacks until the test answers.
struct FakeChecker final : tsr_proofreading::Backend, tsr_proofreading::CompletionBackend {
  std::vector<std::string> sent;
  std::vector<Checks> wanted;
  std::vector<tsr_proofreading::CheckDone> waiting;
  std::vector<std::string> guesses;      // for every spelling finding
  std::vector<std::string> completions;  // for every partial word

  void check(std::string_view text, Checks checks, tsr_proofreading::CheckDone done) override {
    sent.emplace_back(text);
    wanted.push_back(checks);
    waiting.push_back(std::move(done));
  }
  std::vector<std::string> suggestions(std::string_view, const Diagnostic& d) override {
    return d.kind == tsr_proofreading::Kind::Grammar ? d.suggestions : guesses;
  }
  std::vector<std::string> complete_word(std::string_view, tsr_proofreading::ByteRange) override {
    return completions;
  }
  // Answers the oldest check still waiting.
  void answer(std::vector<Diagnostic> found) {
    ASSERT_FALSE(waiting.empty());
    auto done = std::move(waiting.front());
    waiting.erase(waiting.begin());
    done(std::move(found));
  }
};

Diagnostic spelling(std::size_t a, std::size_t b) {
  Diagnostic d;
  d.range = {a, b};
  return d;
}
Diagnostic grammar(std::size_t a, std::size_t b, std::optional<std::string> message,
                   std::vector<std::string> proposals) {
  Diagnostic d;
  d.range = {a, b};
  d.kind = tsr_proofreading::Kind::Grammar;
  d.message = std::move(message);
  d.suggestions = std::move(proposals);
  return d;
}

class Proofreading : public shell_test::ShellApp {
 public:
  Proofreading() : fake(std::make_shared<FakeChecker>()) {
    world().insert_resource(pr::Checker::of(fake));
    app.add_plugins(editor::BlockEditorPlugin{});
    step();
    area = single<tessarine::layout::EditorArea>();
  }
  // A document in a placed, focused view, with a pause long enough that
  // the first check has gone out.
  void open(std::vector<Block> blocks) {
    auto doc = tsr_blocks::Editor::create(std::move(blocks));
    doc.raise_revision(editor().revision() + 1);
    editor() = std::move(doc);
    step();
    lay_out(area, 552, 600, 176 + 276, 200 + 300);
    step();
    studio().session().editor_focus = true;
    step();
  }
  void pause() {
    step(milliseconds(300));
    step();
  }
  ecs::Entity view() {
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<editor::View>>()) return e;
    return ecs::Entity::null();
  }
  editor::View& state() { return world().get_mut<editor::View>(view())->get(); }
  pr::State& proof() { return state().proofreading; }
  const tsr_editor_ui::render::Row& row(std::uint64_t block_id) {
    return *world().get<tsr_editor_ui::render::Row>(state().rows.at(block_id));
  }
  std::vector<Item> items(std::uint64_t block_id, std::size_t a, std::size_t b) {
    return pr::context_items(*world().get_resource<pr::Checker>(), world(), view(), row(block_id),
                             {a, b});
  }
  void type(char c) {
    ui_base::tap_key(world(), primary, window::KeyCode::Unidentified, window::Key::character(std::string(1, c)),
                     std::string(1, c));
    step();
  }
  void send(tsr_app_commands::command::Command::Kind kind) {
    world().write_message(tsr_app_commands::command::Command(kind));
    step();
  }
  // The editor puts a separator before the first slide, so tests name
  // blocks by id.
  std::size_t index(std::uint64_t id) {
    const auto& blocks = editor().blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].id == id) return i;
    ADD_FAILURE() << "no block " << id;
    return 0;
  }
  const Block& block(std::uint64_t id) { return editor().blocks().at(index(id)); }
  std::string text(std::uint64_t id) { return block(id).text; }

  std::shared_ptr<FakeChecker> fake;
  ecs::Entity area;
};

std::vector<std::string> labels(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& i : items) out.push_back(i.is_separator() ? "-" : i.label);
  return out;
}

TEST(EditorProofreading, TypingStartsNoCheckUntilItPausesThenTheFirstVisibleBlockGoes) {
  Proofreading t;
  t.open({Block(1, BlockKind{}, "first"), Block(2, BlockKind{}, "second")});
  t.editor().move_cursor(t.index(1), 5, false);
  t.fake->sent.clear();
  t.fake->waiting.clear();
  // A key every 16 ms for half a second, then every 200 ms: each one moves
  // the start further away.
  for (int i = 0; i < 30; ++i) t.type('x');
  EXPECT_TRUE(t.fake->sent.empty()) << "sent while typing: " << t.fake->sent.size();
  t.step(milliseconds(200));
  t.type('y');
  t.step(milliseconds(200));
  EXPECT_TRUE(t.fake->sent.empty()) << "200 ms after the last key";
  t.step(milliseconds(60));
  ASSERT_EQ(t.fake->sent.size(), 1u) << "250 ms after the last key";
  EXPECT_EQ(t.fake->sent[0], "first" + std::string(30, 'x') + "y");
  EXPECT_EQ(t.fake->wanted[0], (Checks{true, true}));
  // One check at a time: nothing else goes until it answers; then the next
  // visible block, at once.
  t.step();
  t.step();
  EXPECT_EQ(t.fake->sent.size(), 1u);
  const auto generation = t.proof().generation;
  t.fake->answer({spelling(0, 5)});
  t.step();
  EXPECT_EQ(t.proof().generation, generation + 1);
  ASSERT_NE(t.proof().checked(t.block(1)), nullptr);
  EXPECT_EQ(t.proof().diagnostics(t.block(1)).size(), 1u);
  t.step();
  ASSERT_EQ(t.fake->sent.size(), 2u);
  EXPECT_EQ(t.fake->sent[1], "second");
  // A checked block is not sent again while its text stays.
  t.fake->answer({});
  t.step();
  t.pause();
  EXPECT_EQ(t.fake->sent.size(), 2u);
}

TEST(EditorProofreading, OnlyProseIsEverSent) {
  Proofreading t;
  Block table(4, BlockKind::Table, "\ufffc");
  table.embeds.push_back(
      {5, 0, tsr_blocks::EmbedKind::Table{tsr_blocks::table::Rows{{"Teh", "wrod"}}, {}}});
  t.open({Block(1, BlockKind::Code, "let x = 1;"), Block(2, BlockKind::Image, "a picture"),
          Block(3, BlockKind{}, "---"), table, Block(6, BlockKind{}, "   \t "),
          Block(7, BlockKind{}, "Some prose")});
  for (int round = 0; round < 8; ++round) {
    t.pause();
    if (!t.fake->waiting.empty()) t.fake->answer({});
  }
  EXPECT_EQ(t.fake->sent, std::vector<std::string>{"Some prose"});

  struct Case {
    Block block;
    bool checked;
  };
  const Case cases[] = {
      {Block(1, BlockKind::Code, "words"), false},  {Block(1, BlockKind::Image, "words"), false},
      {Block(1, BlockKind::Table, "words"), false}, {Block(1, BlockKind{}, " --- "), false},
      {Block(1, BlockKind{}, "\u00a0 \n"), false},  {Block(1, BlockKind{}, ""), false},
      {Block(1, BlockKind::Quote, "words"), true},  {Block(1, BlockKind::heading(2), "---x"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(pr::checkable(c.block), c.checked) << c.block.text;
}

TEST(EditorProofreading, TurningGrammarOffEmptiesTheFindingsAndChecksAgainWithSpellingOnly) {
  Proofreading t;
  t.open({Block(1, BlockKind{}, "Their is a eror"), Block(2, BlockKind{}, "fine")});
  t.pause();
  ASSERT_EQ(t.fake->sent.size(), 1u);
  t.fake->answer({spelling(11, 15), grammar(0, 5, "Did you mean there?", {"There"})});
  t.step();
  ASSERT_EQ(t.proof().diagnostics(t.block(1)).size(), 2u);
  EXPECT_EQ(tessarine::menu::read_state(t.world())->proofreading, (std::pair{true, true}));
  // The second block's check is under way when the switch flips: its
  // answer is for the old switches and is dropped.
  t.step();
  ASSERT_EQ(t.fake->sent.size(), 2u);
  const auto generation = t.proof().generation;
  t.send(tsr_app_commands::command::Command::Kind::ToggleGrammar);
  EXPECT_FALSE(t.world().get_resource<pr::Options>()->grammar);
  EXPECT_TRUE(t.proof().blocks.empty()) << "every finding goes at once";
  EXPECT_GT(t.proof().generation, generation);
  EXPECT_EQ(tessarine::menu::read_state(t.world())->proofreading, (std::pair{true, false}));
  t.fake->answer({spelling(0, 4)});
  t.step();
  EXPECT_TRUE(t.proof().blocks.empty()) << "an answer for other switches is dropped";
  // The visible blocks are checked again, for spelling only.
  t.pause();
  ASSERT_EQ(t.fake->sent.size(), 3u);
  EXPECT_EQ(t.fake->sent[2], "Their is a eror");
  EXPECT_EQ(t.fake->wanted[2], (Checks{true, false}));
  // A grammar finding in an answer is not kept without its switch.
  t.fake->answer({spelling(11, 15), grammar(0, 5, "Did you mean there?", {"There"})});
  t.step();
  const auto kept = t.proof().diagnostics(t.block(1));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, tsr_proofreading::Kind::Spelling);
  // Two toggles in one frame cancel out; with both off nothing is sent.
  t.world().write_message(
      tsr_app_commands::command::Command(tsr_app_commands::command::Command::Kind::ToggleSpelling));
  t.send(tsr_app_commands::command::Command::Kind::ToggleSpelling);
  EXPECT_TRUE(t.world().get_resource<pr::Options>()->spelling);
  t.send(tsr_app_commands::command::Command::Kind::ToggleSpelling);
  while (!t.fake->waiting.empty()) t.fake->answer({});
  const auto sent = t.fake->sent.size();
  t.pause();
  t.pause();
  EXPECT_EQ(t.fake->sent.size(), sent) << "both switches off";
  EXPECT_TRUE(t.proof().blocks.empty());
}

TEST(EditorProofreading, EveryViewKeepsItsOwnFindingsAndGrammarOffEmptiesThemAll) {
  Proofreading t;
  t.open({Block(1, BlockKind{}, "Their is"), Block(2, BlockKind{}, "fine")});
  // A second area with its own view of the document.
  const ecs::Entity second = t.world().spawn(ui::Node{}, tessarine::layout::EditorArea{});
  t.lay_out(second, 300, 400, 1000, 400);
  t.step();
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : t.world().query<ecs::Entity, ecs::With<editor::View>>()) views.push_back(e);
  ASSERT_EQ(views.size(), 2u);
  const auto findings = [&](ecs::Entity v) {
    return t.world().get<editor::View>(v)->proofreading.diagnostics(t.block(1)).size();
  };
  // One check at a time for all views: each answer lets the next one go.
  for (int round = 0; round < 8; ++round) {
    t.pause();
    ASSERT_LE(t.fake->waiting.size(), 1u) << "two checks at once";
    if (!t.fake->waiting.empty()) t.fake->answer({grammar(0, 5, "Did you mean there?", {"There"})});
  }
  EXPECT_EQ(t.fake->sent.size(), 4u) << "both blocks in both views";
  EXPECT_EQ(findings(views[0]), 1u);
  EXPECT_EQ(findings(views[1]), 1u);
  t.send(tsr_app_commands::command::Command::Kind::ToggleGrammar);
  for (ecs::Entity v : views)
    EXPECT_TRUE(t.world().get<editor::View>(v)->proofreading.blocks.empty());
}

TEST(EditorProofreading, OnlyRangesOfWholeClustersAwayFromObjectsAndCodeAreShown) {
  // "cafe" + U+0301, a space, an object, " x ", inline code "y z", " w".
  Block block(1, BlockKind{}, "cafe\u0301 \ufffc x y z w");
  block.spans.push_back({{13, 16}, tsr_blocks::Style::Code});
  ASSERT_EQ(block.text.substr(13, 3), "y z");
  struct Case {
    const char* name;
    std::size_t a, b;
    bool shown;
  };
  const Case cases[] = {
      {"the whole accented word", 0, 6, true},
      {"ends between the letter and its accent", 0, 4, false},
      {"starts inside the accent's bytes", 5, 6, false},
      {"covers the object", 7, 10, false},
      {"before the object", 0, 7, true},
      {"after the object", 11, 12, true},
      {"overlaps the code", 11, 14, false},
      {"inside the code", 14, 15, false},
      {"ends where the code starts", 11, 13, true},
      {"starts where the code ends", 16, 18, true},
      {"empty at the code's end", 16, 16, false},
      {"empty before the code", 12, 12, true},
      {"reversed", 3, 1, false},
      {"past the text", 17, 30, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pr::valid_range(block, {c.a, c.b}), c.shown) << c.name;
  Block code(1, BlockKind::Code, "cafe");
  EXPECT_FALSE(pr::valid_range(code, {0, 4})) << "a code block";

  // The view's findings: only the valid ones, and none once the text moved on.
  pr::State state;
  state.blocks[1] = pr::CheckedBlock{std::make_shared<const std::string>(block.text),
                                     {spelling(0, 4), spelling(0, 6), spelling(11, 14)}};
  const auto shown = state.diagnostics(block);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].range, (tsr_proofreading::ByteRange{0, 6}));
  Block edited = block;
  edited.text += "!";
  EXPECT_EQ(state.checked(edited), nullptr);
  EXPECT_TRUE(state.diagnostics(edited).empty());
}

TEST(EditorProofreading, TheMenuListsSpellingThenGrammarWithTheirSuggestions) {
  Proofreading t;
  t.open({Block(1, BlockKind{}, "Teh cat sat"), Block(2, BlockKind{}, "wrod")});
  t.pause();
  ASSERT_EQ(t.fake->sent.size(), 1u);
  t.fake->guesses = {"The", "Teh", "Ten", "Tea", "Tech", "Tel", "Tee", "Tex"};
  t.fake->answer({grammar(0, 7, "Capitalise the sentence", {"The cat"}), spelling(0, 3),
                  grammar(0, 11, std::nullopt, {"A", "B"}), spelling(0, 11)});
  t.step();
  // A click on "e": the shortest hit of each kind; the word itself is not
  // offered; eight guesses give five.
  const auto items = t.items(1, 1, 2);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"The", "Ten", "Tea", "Tech", "Tel", "-",
                                                     "Capitalise the sentence", "The cat", "-"}));
  EXPECT_TRUE(items[6].disabled) << "the grammar message";
  EXPECT_FALSE(items[6].action);
  const auto* correction = items[0].action->get<pr::Correction>();
  ASSERT_NE(correction, nullptr);
  EXPECT_EQ(correction->replacement, "The");
  EXPECT_EQ(correction->range, (tsr_proofreading::ByteRange{0, 3}));
  EXPECT_EQ(correction->block, 1u);
  EXPECT_EQ(correction->viewport, t.view());
  EXPECT_EQ(correction->kind, tsr_proofreading::Kind::Spelling);
  // A click on the last word hits only the long findings.
  EXPECT_EQ(labels(t.items(1, 8, 9)),
            (std::vector<std::string>{"The", "Teh", "Ten", "Tea", "Tech", "-", "A", "B", "-"}));

  // No guesses at all: "No suggestions"; a grammar finding with no
  // proposals shows its message only; an empty proposal deletes.
  t.step();
  ASSERT_EQ(t.fake->sent.size(), 2u);
  t.fake->guesses.clear();
  t.fake->answer(
      {spelling(0, 4), grammar(0, 4, "Odd word", {}), grammar(2, 3, std::nullopt, {""})});
  t.step();
  const auto second = t.items(2, 2, 3);
  EXPECT_EQ(labels(second), (std::vector<std::string>{"No suggestions", "-", "Delete Text", "-"}));
  EXPECT_TRUE(second[0].disabled);
  EXPECT_EQ(labels(t.items(2, 0, 1)),
            (std::vector<std::string>{"No suggestions", "-", "Odd word", "-"}));
  // Nothing while a composition is under way, or for a block not checked.
  t.state().ime_text = "k";
  EXPECT_TRUE(t.items(2, 2, 3).empty());
  t.state().ime_text.clear();
  t.editor().move_cursor(t.index(2), 4, false);
  t.editor().insert_text("s");
  t.step();
  EXPECT_TRUE(t.items(2, 2, 3).empty()) << "the text changed";
}

TEST(EditorProofreading, ACorrectionIsOneUndoStepAndNothingOnceTheBlockChanged) {
  Proofreading t;
  t.open({Block(1, BlockKind{}, "Teh cat"), Block(2, BlockKind{}, "other")});
  t.pause();
  t.fake->guesses = {"The"};
  t.fake->answer({spelling(0, 3)});
  t.step();
  const auto items = t.items(1, 0, 1);
  ASSERT_FALSE(items.empty());
  const pr::Correction correction = *items[0].action->get<pr::Correction>();
  // Equal corrections compare texts by contents; their debug text names
  // every field.
  pr::Correction copy = correction;
  copy.text = std::make_shared<const std::string>(*correction.text);
  EXPECT_EQ(copy, correction);
  copy.replacement = "Tea";
  EXPECT_FALSE(copy == correction);
  std::ostringstream debug;
  debug << correction;
  EXPECT_NE(debug.str().find("Correction { viewport: "), std::string::npos) << debug.str();
  EXPECT_NE(
      debug.str().find(", text: \"Teh cat\", range: 0..3, kind: Spelling, replacement: \"The\" }"),
      std::string::npos)
      << debug.str();

  // Typing first, then the correction: it is an undo step of its own.
  t.editor().move_cursor(t.index(2), 5, false);
  t.type('!');
  ASSERT_EQ(t.text(2), "other!");
  t.world().write_message(correction);
  t.step();
  EXPECT_EQ(t.text(1), "The cat");
  EXPECT_EQ(t.text(2), "other!");
  ASSERT_TRUE(t.editor().undo());
  EXPECT_EQ(t.text(1), "Teh cat");
  EXPECT_EQ(t.text(2), "other!") << "the typing is another step";

  // The same correction once the block's text changed: nothing.
  t.editor().move_cursor(t.index(1), 7, false);
  t.editor().insert_text("s");
  t.step();
  t.world().write_message(correction);
  t.step();
  EXPECT_EQ(t.text(1), "Teh cats");
  // Nor while a composition is under way, or for a kind switched off.
  t.editor().move_cursor(t.index(1), 8, false);
  t.editor().backspace();
  t.step();
  ASSERT_EQ(t.text(1), "Teh cat");
  t.state().ime_text = "k";
  t.world().write_message(correction);
  t.step();
  t.state().ime_text.clear();
  EXPECT_EQ(t.text(1), "Teh cat") << "composing";
  t.send(tsr_app_commands::command::Command::Kind::ToggleSpelling);
  t.world().write_message(correction);
  t.step();
  EXPECT_EQ(t.text(1), "Teh cat") << "spelling off";
  t.send(tsr_app_commands::command::Command::Kind::ToggleSpelling);
  t.world().write_message(correction);
  t.step();
  EXPECT_EQ(t.text(1), "The cat") << "everything as it was";
}

TEST(EditorProofreading, WordCompletionOffersTheCheckersWords) {
  Proofreading t;
  t.fake->completions = {"serendipity"};
  t.open({Block(1, BlockKind{}, "")});
  for (char c : std::string("seren")) t.type(c);
  // The popup waits for a pause measured on the steady clock: date the
  // typing back instead of waiting.
  t.state().autocomplete.typed(t.editor(),
                               tsr_editor_ui::autocomplete::Clock::now() - std::chrono::seconds(5));
  t.step();
  t.step();
  ASSERT_TRUE(t.state().autocomplete.list) << "no completions shown";
  const auto& shown = t.state().autocomplete.list->items;
  EXPECT_NE(std::find(shown.begin(), shown.end(), "serendipity"), shown.end())
      << ::testing::PrintToString(shown);
}

TEST(EditorProofreading, WithoutACheckerNothingIsRegisteredAndAWarningSaysWhy) {
  shell_test::ShellApp t;
  std::vector<std::string> warnings;
  const auto previous = ecs::log::set_sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  pr::plugin(t.app, std::unexpected(std::string("no dictionary")));
  ecs::log::set_sink(previous);
  EXPECT_EQ(warnings, std::vector<std::string>{"tessarine: proofreading is off: no dictionary"});
  EXPECT_FALSE(t.world().contains_resource<pr::Checker>());
  EXPECT_FALSE(t.world().contains_resource<pr::Options>());
  EXPECT_EQ(t.world().messages<pr::Correction>(), nullptr);
  t.world().write_message(
      tsr_app_commands::command::Command(tsr_app_commands::command::Command::Kind::ToggleSpelling));
  t.step();
  EXPECT_FALSE(t.world().contains_resource<pr::Options>());
  EXPECT_FALSE(tessarine::menu::read_state(t.world())->proofreading)
      << "no Spelling and Grammar switches";
}

}  // namespace
