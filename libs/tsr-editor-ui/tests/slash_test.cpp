/*
 * Drives the menu that opens when "/" is typed, mostly without a window: a document and a menu are
 * paired, and the menu learns of edits when refresh is called. A refresh opens, filters or closes
 * the session; keys, the pointer or a direct accept then act on the session's results, which are
 * indices into the table of choices. The popup tests also draw into a bare world, and pointer
 * handling works on the rows of the last draw, so a draw has to come before it.
 */
#include "tsr_editor_ui/slash.hpp"

#include <gtest/gtest.h>

#include "tsr_app_commands/command.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_editor_ui::slash;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;

// A document of one empty paragraph with the caret in it, and a menu that
// has looked at it once.
struct Fixture {
  // The created block is number 1 in the document, which is why the caret and text() use index 1.
  Editor doc = Editor::create({Block(3, BlockKind::Paragraph, "")});
  SlashMenu menu;
  Fixture() {
    doc.move_cursor(1, 0, false);
    menu.refresh(doc, true);
  }
  // Types one character at a time, refreshing after each as the host does.
  void type(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with the lead
    // byte; a two-byte letter goes in as one insertion instead of two broken ones.
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      doc.insert_text(text.substr(i, n));
      menu.refresh(doc, true);
      i += n;
    }
  }
  // With no session the list is empty, so a closed menu and one without matches look alike here;
  // tests check is_active() first where that matters.
  std::vector<std::string_view> titles() const {
    std::vector<std::string_view> out;
    if (menu.session)
      for (std::size_t i : menu.session->results) out.push_back(choices()[i].title);
    return out;
  }
  const std::string& text() const { return doc.blocks()[1].text; }
};

TEST(SlashMenu, TheTableOfChoices) {
  const auto& c = choices();
  ASSERT_EQ(c.size(), 34u);
  std::size_t counts[4] = {};
  // The section's number indexes the counters, and 10 + 2 + 3 + 19 = 34 accounts for the whole
  // table.
  for (const auto& choice : c) ++counts[static_cast<int>(choice.section)];
  EXPECT_EQ(counts[0], 10u);
  EXPECT_EQ(counts[1], 2u);
  EXPECT_EQ(counts[2], 3u);
  EXPECT_EQ(counts[3], 19u);
  EXPECT_EQ(c[12].title, "Table");
  const auto table = c[12].action.embed();
  ASSERT_NE(table.rows(), nullptr);
  // A new table starts with two rows of two cells: named columns, then a blank row.
  EXPECT_EQ(*table.rows(), (tsr_blocks::table::Rows{{"Column 1", "Column 2"}, {"", ""}}));
  EXPECT_EQ(c[33].action.embed(), tsr_blocks::EmbedKind{tsr_blocks::EmbedKind::Shape{"arrow-right"}});
  struct Case {
    std::size_t row;
    std::string_view shortcut;
  };
  // Rows are given by position: "-" is at 3 and "###" at 4, so the headings are not adjacent.
  // Reordering the table means changing these numbers, and the 12 and 33 above.
  for (const Case k : {Case{0, ""}, Case{1, "#"}, Case{2, "##"}, Case{4, "###"}, Case{3, "-"}, Case{5, "1."},
                       Case{6, "[]"}, Case{7, ">"}, Case{8, "\""}, Case{9, "```"}, Case{12, ""}})
    EXPECT_EQ(shortcut(c[k.row].action), k.shortcut) << c[k.row].title;
  EXPECT_EQ(label(Section::BasicBlocks), "Basic blocks");
}

TEST(SlashMenu, WhereASlashOpensIt) {
  struct Case {
    const char* name;
    std::string typed;
    bool open;
  };
  // The slash needs the start of the text or a space before it. The length limit counts the query
  // without the slash, so 24 letters keep the menu open and the 25th closes it.
  const Case cases[] = {
      {"after a letter", "a/", false},
      {"at the start", "/", true},
      {"after a space", "intro /", true},
      {"a space right after the slash", "/ ", false},
      {"a dot in the query", "/a.", false},
      {"24 characters after the slash", "/" + std::string(24, 'a'), true},
      {"25 characters after the slash", "/" + std::string(25, 'a'), false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.type(c.typed);
    EXPECT_EQ(f.menu.is_active(), c.open) << c.name;
  }
  Fixture code;
  code.doc.set_kind(BlockKind::Code);
  // The menu sees the new kind before the slash arrives, so the refusal comes from the block being
  // code.
  code.menu.refresh(code.doc, true);
  code.type("/");
  EXPECT_FALSE(code.menu.is_active()) << "code blocks";
}

TEST(SlashMenu, AnEmptyQueryListsEverythingBySection) {
  Fixture f;
  f.type("/");
  ASSERT_TRUE(f.menu.is_active());
  EXPECT_EQ(f.menu.session->results.size(), 34u);
  // Results hold positions in the table, so listing everything in order means result i is simply
  // i.
  for (std::size_t i = 0; i < 34; ++i) EXPECT_EQ(f.menu.session->results[i], i);
}

TEST(SlashMenu, QueriesRankAndFilter) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string_view> titles;  // the first ones
    bool exact;                            // the whole list
  };
  const Case cases[] = {
      {"an alias ranks first", "h2", {"Heading 2"}, false},
      {"words spell the title", "heading 2", {"Heading 2"}, true},
      {"a trailing space wants a further word", "heading ", {"Heading 1", "Heading 2", "Heading 3"}, true},
      {"ta", "ta", {"Table"}, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.type("/" + c.query);
    ASSERT_TRUE(f.menu.is_active()) << c.name;
    auto titles = f.titles();
    // The min matters: resizing to a longer length would pad with empty titles, while a short list
    // must stay short and fail the comparison.
    if (!c.exact) titles.resize(std::min(titles.size(), c.titles.size()));
    EXPECT_EQ(titles, c.titles) << c.name;
  }
}

TEST(SlashMenu, SpellingTitles) {
  struct Case {
    std::string_view title, query;
    bool spells;
  };
  // Each query word has to begin the matching title word, so "head 2" works. Case and the hyphen
  // in "To-do" are ignored. A trailing space asks for one more word, which "Heading" alone lacks,
  // and an empty query spells nothing.
  for (const Case c : {Case{"Heading 2", "heading 2", true}, Case{"Heading 2", "head 2", true},
                       Case{"Heading 2", "heading 3", false}, Case{"Heading", "heading ", false},
                       Case{"Arrow Up", "arrow u", true}, Case{"Arrow Up", "", false},
                       Case{"To-do list", "todo l", true}})
    EXPECT_EQ(spells_title(c.title, c.query), c.spells) << c.title << " / " << c.query;
}

TEST(SlashMenu, UndoAndRedoNeverOpenIt) {
  Fixture f;
  f.type("/ta");
  ASSERT_TRUE(f.menu.is_active());
  // Esc closes the session and counts as handled, but the typed "/ta" stays in the document, ready
  // for the undo steps below.
  EXPECT_TRUE(f.menu.consume_key(f.doc, "Esc", false));
  EXPECT_FALSE(f.menu.is_active());
  while (f.doc.can_undo()) {
    // A refresh follows each step, as it would in the host, so every intermediate text is offered
    // to the menu and not just the last one.
    f.doc.undo();
    f.menu.refresh(f.doc, true);
  }
  EXPECT_EQ(f.text(), "");
  while (f.doc.can_redo()) {
    f.doc.redo();
    f.menu.refresh(f.doc, true);
    EXPECT_FALSE(f.menu.is_active()) << "redo to \"" << f.text() << "\"";
  }
  EXPECT_EQ(f.text(), "/ta");
  // Undo back to a slash with its query.
  f.type("x");
  // The text is now "/tax", whose slash came back through redo and was not typed just now.
  EXPECT_FALSE(f.menu.is_active()) << "typing after an old slash is no fresh slash";
  f.doc.undo();
  f.menu.refresh(f.doc, true);
  EXPECT_EQ(f.text(), "/ta");
  EXPECT_FALSE(f.menu.is_active()) << "undo brings back \"/ta\"";
}

TEST(SlashMenu, KeysChooseAndAccept) {
  Fixture f;
  f.type("intro /he");
  ASSERT_TRUE(f.menu.is_active());
  const auto titles = f.titles();
  // The position is looked up because "he" may match several titles; the test does not depend on
  // how they rank.
  const auto at = std::find(titles.begin(), titles.end(), "Heading 1");
  ASSERT_NE(at, titles.end());
  // Up on the first result wraps to the last.
  EXPECT_TRUE(f.menu.consume_key(f.doc, "Up", false));
  EXPECT_EQ(f.menu.session->selected, titles.size() - 1);
  EXPECT_TRUE(f.menu.consume_key(f.doc, "Down", false));
  EXPECT_EQ(f.menu.session->selected, 0u);
  // An unhandled key returns false, which leaves it to the editor, for example to move the caret.
  EXPECT_FALSE(f.menu.consume_key(f.doc, "Left", false));
  f.menu.session->selected = static_cast<std::size_t>(at - titles.begin());
  EXPECT_TRUE(f.menu.consume_key(f.doc, "Enter", false));
  EXPECT_FALSE(f.menu.is_active());
  EXPECT_EQ(f.doc.blocks()[1].kind, BlockKind::heading(1));
  // Accepting removes "/he" and changes the paragraph's kind, keeping the text in front of the
  // slash.
  EXPECT_EQ(f.text(), "intro ");
  EXPECT_TRUE(f.doc.undo());
  EXPECT_EQ(f.text(), "intro /he") << "one undo step";
}

TEST(SlashMenu, AChangedQueryIsNotAccepted) {
  Fixture f;
  f.type("/ta");
  ASSERT_TRUE(f.menu.is_active());
  // Another peer's edit that the menu has not seen yet.
  f.doc.replace_range({1, 1}, {1, 3}, "xy");
  EXPECT_FALSE(f.menu.consume_key(f.doc, "Enter", false));
  EXPECT_TRUE(f.menu.is_active());
  EXPECT_EQ(f.text(), "/xy");
}

TEST(SlashMenu, ChoosingAnImageRequestsAPicture) {
  Fixture f;
  f.type("/img");
  ASSERT_EQ(f.titles().front(), "Image");
  // Accepts by position in the results, so 0 is the "Image" just checked. The query is removed at
  // once, while the picture is merely requested through a flag.
  ASSERT_TRUE(f.menu.accept(f.doc, 0, false));
  EXPECT_TRUE(f.menu.picture_requested);
  EXPECT_EQ(f.text(), "");
  ecs::World w;
  w.add_message<tsr_app_commands::command::Command>();
  // The world receives a copy of the menu, so the flag cleared by picture_requests is the copy's
  // and f.menu keeps its own.
  w.spawn(f.menu);
  picture_requests(w);
  std::size_t sent = 0;
  w.messages<tsr_app_commands::command::Command>()->for_each_from(0, [&](const tsr_app_commands::command::Command&) { ++sent; });
  EXPECT_EQ(sent, 1u);
  // Clearing the flag is what keeps a second run from sending the command again.
  for (auto m : w.query<const SlashMenu>()) EXPECT_FALSE(m.picture_requested);
}

// All texts under a node, depth first.
void texts(ecs::World& w, ecs::Entity e, std::vector<std::string>& out) {
  // A node's own text goes in before its children's, so the list follows the order of the tree. It
  // appends, so a caller that reuses the vector has to clear it.
  if (const auto* t = w.get<ui::Text>(e)) out.push_back(t->text);
  for (ecs::Entity c : w.children(e)) texts(w, c, out);
}

TEST(SlashMenu, AWheelMovesTheSelection) {
  Fixture f;
  f.type("/");
  ecs::World w;
  const ecs::Entity view = w.spawn();
  const tsr_editor_ui::style::EditorStyle s;
  f.menu.draw(w, s, ui::Rect{{200, 100}, {201, 124}}, {1000, 800}, false, view);
  ASSERT_TRUE(f.menu.popup);
  // Each drawn row pairs its rectangle with a result index. Hovering the third row shows that the
  // wheel counts from the edge of the drawn rows and not from the row under the pointer.
  const ui::Vec2 on = f.menu.popup->rows[2].first.center();
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, on, false, true, false, false, -1.5f));
  // Six rows are drawn, 0 to 5. A wheel of -1.5 moves down two whole steps from the last one,
  // giving 7.
  EXPECT_EQ(f.menu.session->selected, 5u + 2u) << "the last drawn row and two more";
  f.menu.draw(w, s, ui::Rect{{200, 100}, {201, 124}}, {1000, 800}, false, view);
  EXPECT_EQ(f.menu.popup->rows.back().second, 7u) << "the window follows the selection";
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, on, false, true, false, false, 1));
  // After the redraw the rows are 2 to 7, so one step up from the first gives 1.
  EXPECT_EQ(f.menu.session->selected, 1u) << "the first drawn row and one less";
  // Without a pointer position there is nothing to hover, but the session stays open.
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, std::nullopt, false, true, false, false, 0));
  EXPECT_FALSE(f.menu.hover);
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, on, false, false, false, false, 0));
  EXPECT_FALSE(f.menu.is_active()) << "an inactive editor closes it";
}

TEST(SlashMenu, ThePopupOpensBelowTheCaret) {
  Fixture f;
  f.type("/");
  ecs::World w;
  const ecs::Entity view = w.spawn();
  const tsr_editor_ui::style::EditorStyle s;
  const ui::Rect caret{{200, 100}, {201, 124}};
  f.menu.draw(w, s, caret, {1000, 800}, false, view);
  ASSERT_TRUE(f.menu.popup);
  const ui::Node& n = *w.get<ui::Node>(f.menu.popup->node);
  EXPECT_EQ(n.width, ui::Val::px(300));
  EXPECT_EQ(n.left, ui::Val::px(200));
  // The caret's bottom at 124 plus a gap of 4; the left edge lines up with the caret.
  EXPECT_EQ(n.top, ui::Val::px(128));
  EXPECT_EQ(f.menu.popup->rows.size(), 6u);
  std::vector<std::string> all;
  texts(w, f.menu.popup->node, all);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "Basic blocks");
  for (const char* hint : {"\xE2\x86\x91\xE2\x86\x93 choose", "enter insert", "esc close"})
    EXPECT_NE(std::find(all.begin(), all.end(), hint), all.end()) << hint;
  EXPECT_TRUE(f.menu.contains(250, 130));
  EXPECT_FALSE(f.menu.contains(150, 130));

  // Near the bottom it opens above.
  const ecs::Entity old = f.menu.popup->node;
  // Just 16 px remain below this caret in a window 800 high, too little for the popup.
  f.menu.draw(w, s, ui::Rect{{200, 760}, {201, 784}}, {1000, 800}, false, view);
  EXPECT_FALSE(w.is_alive(old));
  EXPECT_LT(f.menu.popup->rect.max.y, 760.0f);

  f.type("ta");
  f.menu.draw(w, s, caret, {1000, 800}, false, view);
  all.clear();
  texts(w, f.menu.popup->node, all);
  ASSERT_GE(all.size(), 3u);
  // Once there is a query, this line takes the place of the section heading.
  EXPECT_EQ(all[0], "Filter: \xE2\x80\x9Cta\xE2\x80\x9D");
  EXPECT_EQ(all[2], "Table") << "after the row's icon";

  // A press outside closes it; a press on a row accepts that row.
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, ui::Vec2{10, 10}, true, true, false, false, 0));
  EXPECT_FALSE(f.menu.is_active());
  // The popup outlives the session until the next draw, which removes it.
  f.menu.draw(w, s, caret, {1000, 800}, false, view);
  EXPECT_FALSE(f.menu.popup) << "no session, no popup";
}

TEST(SlashMenu, APressOnARowAcceptsIt) {
  Fixture f;
  f.type("/ta");
  ecs::World w;
  const ecs::Entity view = w.spawn();
  f.menu.draw(w, tsr_editor_ui::style::EditorStyle{}, ui::Rect{{200, 100}, {201, 124}}, {1000, 800}, false, view);
  ASSERT_TRUE(f.menu.popup && !f.menu.popup->rows.empty());
  const ui::Vec2 on = f.menu.popup->rows.front().first.center();
  // Hovering alone accepts nothing; the same point with the press flag set does, and returns true.
  EXPECT_FALSE(f.menu.handle_pointer(f.doc, on, false, true, false, false, 0));
  EXPECT_TRUE(f.menu.handle_pointer(f.doc, on, true, true, false, false, 0));
  ASSERT_EQ(f.doc.blocks()[1].embeds.size(), 1u);
  EXPECT_NE(f.doc.blocks()[1].embeds[0].kind.table_formatting(), nullptr) << "a table was inserted";
}

}  // namespace
