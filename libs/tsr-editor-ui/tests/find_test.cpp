/*
 * Exercises incremental find and replace over a block document, first as plain state and then as
 * the bar of widgets that drives it. A FindState holds the query and options; refresh, step,
 * typed, replace and replace_all run it against an Editor, and the results are read back through
 * count, describe, the selection and the block texts. The bar tests spawn the widget tree into an
 * ECS world and inspect its components, the command message it carries and the way Tab moves
 * focus. Positions are pairs of block index and offset, with the test text starting at block 1.
 */
#include "tsr_editor_ui/find.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tsr_design/action.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"

namespace {

using namespace tsr_editor_ui::find;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Position;

// Builds one paragraph per string with ids counting up from 10. Editor::create puts a separator at
// index 0, so the first string becomes block 1, and the caret is placed at its start. Tests that
// need another caret position move it afterwards.
Editor doc_of(std::vector<std::string> texts) {
  std::vector<Block> blocks;
  std::uint64_t id = 10;
  for (auto& t : texts) blocks.emplace_back(id++, BlockKind::Paragraph, std::move(t));
  Editor e = Editor::create(std::move(blocks));
  e.move_cursor(1, 0, false);
  return e;
}

FindState with_query(std::string q) {
  FindState s;
  s.query = std::move(q);
  return s;
}

// Passes the editor's own caret and selection, so what counts as the current match follows the
// document and not the last step taken.
void refresh(FindState& s, const Editor& e) { s.refresh(e, e.cursor(), e.selection()); }

TEST(FindState, OneMatchCountsThenBecomesCurrent) {
  Editor e = doc_of({"one ab two"});
  FindState s = with_query("ab");
  refresh(s, e);
  // The caret is at offset 0 and the match starts at 4, so there is no current match yet and only
  // the total is shown.
  EXPECT_EQ(s.count(), "1 match");
  EXPECT_TRUE(s.step(e, false, true));
  EXPECT_EQ(s.count(), "1 of 1");
  // "ab" begins at offset 4 of "one ab two" and the end is exclusive, which gives 4 to 6.
  EXPECT_EQ(e.selection(), (std::optional<std::pair<Position, Position>>({{1, 4}, {1, 6}})));
  EXPECT_TRUE(s.step(e, false, true)) << "wraps to itself";
  EXPECT_EQ(s.count(), "1 of 1");
}

TEST(FindState, StepsWrapAround) {
  struct Case {
    const char* name;
    bool backwards;
    Position expected;
  };
  // The matches are at (1,0), (1,3) and (2,2), and the caret at (2,7) is after all of them. Next
  // therefore has to wrap to the first one, while Previous finds (2,2) without wrapping.
  for (const Case c : {Case{"Next from after the last", false, {1, 0}}, Case{"Previous", true, {2, 2}}}) {
    Editor e = doc_of({"ab ab", "x ab end"});
    e.move_cursor(2, 7, false);
    FindState s = with_query("ab");
    refresh(s, e);
    EXPECT_EQ(s.count(), "3 matches") << c.name;
    EXPECT_TRUE(s.step(e, c.backwards, true)) << c.name;
    ASSERT_TRUE(e.selection()) << c.name;
    // The smaller end is compared, so the check holds whichever end of the selection carries the
    // caret.
    EXPECT_EQ(std::min(e.selection()->first, e.selection()->second), c.expected) << c.name;
  }
}

TEST(FindState, TheCurrentMatchIsExactlyAtTheCaretOrSelection) {
  Editor e = doc_of({"ab ab ab"});
  // Matches start at 0, 3 and 6, so a caret at 3 stands on the second one even with nothing
  // selected.
  e.move_cursor(1, 3, false);
  FindState s = with_query("ab");
  refresh(s, e);
  EXPECT_EQ(s.count(), "2 of 3") << "the caret at a match start";
  EXPECT_TRUE(s.step(e, false, false)) << "vim: the caret only";
  EXPECT_FALSE(e.selection());
  EXPECT_EQ(e.cursor(), (Position{1, 6}));
  EXPECT_EQ(s.count(), "3 of 3") << "the following match, found current again";
  // Extends the selection from 2 to 6, which covers the match at 3 to 5 plus a space on either
  // side. Containing a match is not enough to make it current.
  e.move_cursor(1, 2, false);
  e.move_cursor(1, 6, true);
  refresh(s, e);
  EXPECT_FALSE(s.on_match) << "a selection larger than the match";
  const auto g = s.generation;
  refresh(s, e);
  EXPECT_EQ(s.generation, g) << "nothing changed";
  // Text and query are both lower case, so turning on case matching drops none of the three
  // matches.
  s.match_case = true;
  refresh(s, e);
  EXPECT_EQ(s.generation, g) << "recomputed, but the same list and current";
  EXPECT_EQ(s.in_block(1).size(), 3u);
  EXPECT_TRUE(s.in_block(2).empty());
}

TEST(FindState, ReplaceSelectsFirstThenReplaces) {
  Editor e = doc_of({"ab cd ab"});
  FindState s = with_query("ab");
  s.replacement = "X";
  // Offset 1 is inside the first match, which runs from 0 to 2, so the search goes on to the one
  // at 6. That is why the first replace ends on "2 of 2".
  e.move_cursor(1, 1, false);
  EXPECT_FALSE(s.replace(e, true)) << "not yet current: only selected";
  EXPECT_EQ(e.blocks()[1].text, "ab cd ab");
  EXPECT_EQ(s.count(), "2 of 2");
  // The selected match is now current, so this call edits the text. One match is left, at offset
  // 0, and reaching it from the replaced text takes a wrap.
  EXPECT_TRUE(s.replace(e, true));
  EXPECT_EQ(e.blocks()[1].text, "ab cd X");
  EXPECT_EQ(s.count(), "1 of 1") << "the next match is selected";
}

TEST(FindState, ReplaceAllIsOneUndoStep) {
  Editor e = doc_of({"ab ab", "ab", "x ab ab"});
  FindState s = with_query("ab");
  s.replacement = "zz";
  // The blocks hold 2, 1 and 2 matches. The replacement does not contain the query, so the count
  // afterwards is empty of matches, and a single undo has to restore the first and the last block
  // together.
  EXPECT_EQ(s.replace_all(e), 5u);
  EXPECT_EQ(e.blocks()[3].text, "x zz zz");
  EXPECT_EQ(s.count(), "No matches");
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.blocks()[1].text, "ab ab");
  EXPECT_EQ(e.blocks()[3].text, "x ab ab");
}

TEST(FindState, TypingSelectsTheFirstMatchFromTheCaret) {
  Editor e = doc_of({"ab x ab"});
  // Offset 2 is just past the first match, so typing a query picks the one at 5 instead of going
  // back to 0.
  e.move_cursor(1, 2, false);
  FindState s = with_query("ab");
  EXPECT_TRUE(s.typed(e, true));
  EXPECT_EQ(s.count(), "2 of 2");
  FindState none = with_query("zz");
  EXPECT_FALSE(none.typed(e, true));
  EXPECT_EQ(none.count(), "No matches");
  EXPECT_EQ(with_query("").count(), "");
}

TEST(FindState, Description) {
  Editor e = doc_of({"ab ab"});
  // With the caret in the middle of a match there is no current one, so the description gives "2
  // matches" and not a position.
  e.move_cursor(1, 1, false);
  FindState s = with_query("ab");
  s.open = true;
  s.match_case = true;
  s.whole_words = true;
  refresh(s, e);
  EXPECT_EQ(s.describe(),
            "find open \xC2\xB7 query \"ab\" \xC2\xB7 2 matches \xC2\xB7 match case \xC2\xB7 whole words");
  // Quotes inside the query are escaped in the description, and an open replace row is reported
  // even when its replacement is empty.
  FindState q = with_query("say \"hi\"");
  q.replace_open = true;
  EXPECT_EQ(q.describe(), "find closed \xC2\xB7 query \"say \\\"hi\\\"\" \xC2\xB7 No matches \xC2\xB7 replace with \"\"");
  FindState empty;
  EXPECT_EQ(empty.describe(), "find closed \xC2\xB7 query \"\" \xC2\xB7 no query");
  s.pending.push_back(FindAction::Next);
  s.field_focused = true;
  const auto g = s.generation;
  // Restoring consumes the state. Queued actions and the record of what was computed are dropped,
  // the query and the open flag survive, and the generation goes up by one, so the restored state
  // differs from the saved one.
  const FindState r = std::move(s).restored();
  EXPECT_TRUE(r.pending.empty());
  EXPECT_FALSE(r.computed_for);
  EXPECT_EQ(r.seen_query, "ab");
  EXPECT_EQ(r.generation, g + 1);
  EXPECT_TRUE(r.open);
}

TEST(FindBar, CommandsAndTheBar) {
  ecs::World w;
  w.add_message<FindCommand>();
  const ecs::Entity view = w.spawn();
  const FindCommand c{view, FindAction::Next};
  EXPECT_EQ(c, (FindCommand{view, FindAction::Next}));
  EXPECT_NE(c, (FindCommand{view, FindAction::Previous}));
  std::ostringstream os;
  os << FindAction::ReplaceAll;
  EXPECT_EQ(os.str(), "ReplaceAll");
  // Wraps the command in an action and sends its payload by hand, then reads the messages from the
  // start to check that exactly one equal command arrived.
  const auto action = tsr_design::action::Action::message(c);
  action.payload()->send(w);
  std::size_t sent = 0;
  w.messages<FindCommand>()->for_each_from(0, [&](const FindCommand& m) { sent += m == c; });
  EXPECT_EQ(sent, 1u);

  const ecs::Entity bar = spawn_bar(w, {}, view);
  EXPECT_EQ(w.get<FindBar>(bar)->area, view);
  std::map<std::string, std::string> tooltips;
  std::size_t disclosures = 0, fields = 0;
  // Walks the whole bar with an explicit stack, collecting tooltips by label and counting the
  // buttons and fields on the way.
  std::vector<ecs::Entity> stack{bar};
  while (!stack.empty()) {
    const ecs::Entity e = stack.back();
    stack.pop_back();
    if (const auto* t = w.get<tsr_design::tooltip::Tooltip>(e)) tooltips[t->label] = t->shortcut;
    if (const auto* b = w.get<FindButton>(e); b && b->replace_state) ++disclosures;
    if (is_field(w, e)) ++fields;
    for (ecs::Entity ch : w.children(e)) stack.push_back(ch);
  }
  // Indexing the map with a missing label yields an empty shortcut, so an absent button fails the
  // comparison. Match Case and Whole Words are checked for presence only.
  EXPECT_EQ(tooltips["Next Match"], "Ctrl+G");
  EXPECT_EQ(tooltips["Previous Match"], "Ctrl+Shift+G");
  EXPECT_EQ(tooltips["Show Replace"], "Ctrl+Alt+F");
  EXPECT_EQ(tooltips["Hide Replace"], "Ctrl+Alt+F");
  EXPECT_TRUE(tooltips.contains("Match Case"));
  EXPECT_TRUE(tooltips.contains("Whole Words"));
  EXPECT_EQ(disclosures, 2u);
  EXPECT_EQ(fields, 2u);
  EXPECT_FALSE(is_field(w, bar));
  std::size_t rows = 0;
  for (auto [e, r] : w.query<ecs::Entity, const ReplaceRow>()) rows += r.area == view;
  EXPECT_EQ(rows, 1u);
}

TEST(FindBar, TabMovesBetweenTheFindAndReplaceFields) {
  using window::KeyCode;
  ecs::World w;
  w.insert_resource(window::KeyCodeInput{});
  w.init_resource<ui::InputFocus>();
  const ecs::Entity view = w.spawn();
  // The bar sits in a form with a field of its own, which Tab never reaches
  // from the bar's fields.
  const ecs::Entity form = w.spawn(ui::Node{});
  w.insert(form, tsr_design::form::spec::Form{});
  const ecs::Entity outside = w.spawn(ui::Node{}, ui::EditableText{}, ecs::ChildOf{form});
  const ecs::Entity bar = spawn_bar(w, form, view);
  // Sets the bar to shown here, so the Tab cases do not depend on the display it was spawned with.
  w.get_mut<ui::Node>(bar).value()->display = ui::Display::Flex;
  ecs::Entity find{}, replace{}, row{};
  // The replace flag on FindField tells the two inputs apart, and the conditional picks which
  // variable receives the entity.
  for (auto [e, f] : w.query<ecs::Entity, const FindField>()) (f.replace ? replace : find) = e;
  for (auto [e, r] : w.query<ecs::Entity, const ReplaceRow>()) row = e;
  ASSERT_NE(find, ecs::Entity{});
  ASSERT_NE(replace, ecs::Entity{});
  for (const ecs::Entity f : {find, replace}) w.observe(f, &tsr_design::tab::on_tab);
  // Focuses a field, sends it one Tab press and returns where the focus ended up. Shift is read
  // from the held-key resource, so that is reset before the press and again after it, or a Shift
  // case would leak into the next. The init_resource calls return the existing resource; a fresh
  // one would lose the focus that on_tab has just set.
  const auto tab = [&](ecs::Entity from, bool shift) {
    w.init_resource<ui::InputFocus>().set(from);
    auto& codes = w.init_resource<window::KeyCodeInput>();
    codes = window::KeyCodeInput{};
    if (shift) codes.press(KeyCode::ShiftLeft);
    window::KeyboardInput k;
    k.key_code = KeyCode::Tab;
    k.logical_key = window::Key::named("Tab");
    w.trigger_targets(ui::FocusedInput<window::KeyboardInput>{k, ecs::Entity::null()}, from);
    codes = window::KeyCodeInput{};
    return w.init_resource<ui::InputFocus>().get();
  };
  struct Case {
    const char* name;
    bool replace_shown;
    ecs::Entity from;
    bool shift;
    ecs::Entity to;
  };
  const Case cases[] = {
      {"Tab from Find reaches Replace", true, find, false, replace},
      {"Tab from Replace wraps to Find", true, replace, false, find},
      {"Shift-Tab from Find wraps to Replace", true, find, true, replace},
      {"with the replace row hidden Find is the only stop", false, find, false, find},
  };
  for (const Case& c : cases) {
    // Hiding the row takes the Replace field out of the tab order, which leaves one stop, and Tab
    // then returns to the field it started from.
    w.get_mut<ui::Node>(row).value()->display = c.replace_shown ? ui::Display::Flex : ui::Display::None;
    EXPECT_EQ(tab(c.from, c.shift), std::optional(c.to)) << c.name;
    const auto order = tsr_design::tab::tab_order(w, c.from);
    EXPECT_EQ(std::ranges::count(order, outside), 0) << c.name << ": the form's own field is outside the bar's scope";
    EXPECT_EQ(order.size(), c.replace_shown ? 2u : 1u) << c.name;
  }
}

}  // namespace
