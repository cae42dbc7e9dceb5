/*
 * Tests word completion in two layers: the index that collects terms from a document and ranks
 * matches for a prefix, and the popup state that opens after a typing pause, takes keys and draws
 * itself into an ECS world. The index tests sync documents directly. Most popup tests go through
 * Typist, which feeds characters and a simulated clock, so timing is exact and nothing sleeps.
 * Closing the list and removing its drawn popup are separate steps: the keys change the state, and
 * the next draw call updates the entities.
 */
#include "tsr_editor_ui/autocomplete.hpp"

#include <gtest/gtest.h>

#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_editor_ui::autocomplete;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;

// Reads the first source without a check, so the block passed in must produce one.
std::vector<std::string> terms_of(const Block& b) {
  index::Index ix;
  ix.sync(Editor::create({b}), {});
  return ix.sources.begin()->second.terms;
}

TEST(CompletionIndex, TermsOfAText) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
  };
  // Phrases run to three words and a comma ends them. A hyphen joins two words that also count
  // singly, and "of" may stand inside or at the end of a term but starts none.
  const Case cases[] = {
      {"The quick brown fox",
       {"The", "The quick", "The quick brown", "quick", "quick brown", "quick brown fox", "brown", "brown fox",
        "fox"}},
      {"well-known facts", {"well", "well-known", "well-known facts", "known", "known facts", "facts"}},
      {"one, two", {"one", "two"}},
      {"map of the sea", {"map", "map of", "map of the", "the", "the sea", "sea"}},
  };
  for (const auto& c : cases) EXPECT_EQ(terms_of(Block(5, BlockKind::Paragraph, c.text)), c.terms) << c.text;
  Block code(5, BlockKind::Paragraph, "run make now");
  // The range 4 to 7 covers "make". The expected list also shows that no phrase bridges the gap,
  // as "run now" is absent.
  code.spans.push_back({{4, 7}, tsr_blocks::Style::Code});
  EXPECT_EQ(terms_of(code), (std::vector<std::string>{"run", "now"})) << "words in inline code are left out";
  // Six words exceed the three-word phrases, and the double space comes out as a single one.
  const auto heading = terms_of(Block(5, BlockKind::heading(1), "Quarterly results for the  north region"));
  EXPECT_EQ(heading.back(), "Quarterly results for the north region") << "a long title adds its whole text";
}

TEST(CompletionIndex, RankingAndSync) {
  Editor doc = Editor::create({Block(5, BlockKind::heading(1), "Quarterly"), Block(6, BlockKind::Paragraph, "quarterly quarterly QUARTERLY"),
                               Block(7, BlockKind::Paragraph, "New York north region quant")});
  index::Index ix;
  ix.sync(doc, {});
  struct Case {
    const char* prefix;
    bool phrases;
    std::vector<std::string> expected;
  };
  // "Quarterly" is listed first in its title spelling, although the lower-case form is used more
  // often. A fully typed word offers nothing, and "new" finds "New York" only when phrases are
  // allowed.
  const Case cases[] = {
      {"Qua", false, {"Quarterly", "quant"}},
      {"quarterly", false, {}},
      {"new", false, {}},
      {"new", true, {"New York"}},
      {"nor", true, {"north"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ix.matches(c.prefix, c.phrases, 6), c.expected) << c.prefix;
  // The spelling with most uses wins once no title counts.
  Editor plain = Editor::create({Block(6, BlockKind::Paragraph, "quarterly quarterly Quarterly")});
  index::Index pix;
  pix.sync(plain, {});
  EXPECT_EQ(pix.matches("Qua", false, 6), (std::vector<std::string>{"quarterly"}));
  // Deleting the only block that used a word forgets it.
  doc.replace_block(3, Block(7, BlockKind::Paragraph, ""), std::size_t{0});
  ix.sync(doc, {});
  EXPECT_TRUE(ix.matches("qua", false, 6) == (std::vector<std::string>{"Quarterly"}));
  EXPECT_FALSE(ix.by_key.contains("north"));
  // Sums hold: every key counts the terms of all sources that lower-case to it.
  std::map<std::string, std::size_t> counted;
  for (const auto& [id, src] : ix.sources)
    for (const auto& t : src.terms) ++counted[index::lower(t)];
  // Recounts from the sources and compares. A key without any source term would read as 0 from
  // counted and fail against its positive uses.
  for (const auto& [key, spellings] : ix.by_key) {
    std::size_t uses = 0;
    for (const auto& [spelling, c] : spellings) {
      EXPECT_GT(c.uses, 0u) << spelling;
      uses += c.uses;
    }
    EXPECT_EQ(uses, counted[key]) << key;
  }
  // Catches the opposite case, a source term whose key is absent from by_key.
  EXPECT_EQ(counted.size(), ix.by_key.size());
}

// Drives a document and the completion state together on a hand-moved clock. The deadlines
// callback captures this, so an instance must stay where it was created; a copy would still write
// to the original's wake.
struct Typist {
  Editor doc = Editor::create({Block(5, BlockKind::heading(1), "Quarterly results"), Block(6, BlockKind::Paragraph, "")});
  State state;
  Clock::time_point now{};
  std::optional<Clock::time_point> wake;
  Deadlines deadlines = [this](Clock::time_point t) { wake = t; };
  Typist() { doc.move_cursor(2, 0, false); }
  void type(std::string_view text) {
    for (char c : text) {
      doc.insert_text(std::string(1, c));
      // The key is reported at the current time and the refresh follows 50 ms later, so after
      // type() the last key is already 50 ms old.
      state.typed(doc, now);
      now += std::chrono::milliseconds(50);
      state.refresh(doc, {}, true, nullptr, &deadlines, now);
    }
  }
  // Jumps ahead in one step and refreshes once, at the end of the wait.
  void wait(int ms) {
    now += std::chrono::milliseconds(ms);
    state.refresh(doc, {}, true, nullptr, &deadlines, now);
  }
};

// The third key falls at 1100 ms on the simulated clock: two keys of 50 ms, then the wait of 1000.
// The refreshes at 1150 and 1239 find the popup closed, and the one at 1240, 140 ms after the key,
// opens it.
TEST(CompletionPopup, OpensAPauseAfterTheThirdCharacter) {
  Typist t;
  t.type("qu");
  EXPECT_FALSE(t.state.due) << "a 2-character word never arms it";
  t.wait(1000);
  EXPECT_FALSE(t.state.is_active());
  t.type("a");
  ASSERT_TRUE(t.state.due);
  EXPECT_FALSE(t.state.is_active()) << "50 ms after the key";
  ASSERT_TRUE(t.wake);
  EXPECT_EQ(*t.wake, *t.state.due);
  t.wait(89);
  EXPECT_FALSE(t.state.is_active()) << "139 ms after the key";
  t.wait(1);
  ASSERT_TRUE(t.state.is_active()) << "140 ms after the key";
  EXPECT_EQ(t.state.list->items, (std::vector<std::string>{"Quarterly", "Quarterly results"}))
      << "the title's phrase too: the caret ends its line";
}

TEST(CompletionPopup, NothingAfterASlashOrBackslash) {
  for (const char* text : {"/qua", "a\\qua"}) {
    Typist t;
    t.type(text);
    // Well past the 140 ms pause, so a pending popup would have opened by now.
    t.wait(500);
    EXPECT_FALSE(t.state.due) << text;
    EXPECT_FALSE(t.state.is_active()) << text;
  }
}

TEST(CompletionPopup, KeysWhileOpen) {
  Typist t;
  t.type("qua");
  t.wait(200);
  ASSERT_TRUE(t.state.is_active());
  ecs::World w;
  const ecs::Entity view = w.spawn();
  const tsr_editor_ui::style::EditorStyle s;
  EXPECT_FALSE(t.state.consume_key(t.doc, "Tab", false)) << "not drawn yet";
  // The popup's top is the third value plus 3, so 120 gives 123. With two rows of 24 and 10 extra
  // it is 58 high and reaches 181, which is why the point (150, 130) lies inside.
  const CaretGeometry caret{100, 100, 120, 0, 0, 1000, 800};
  t.state.draw(w, caret, s, view, false);
  ASSERT_TRUE(t.state.popup);
  EXPECT_TRUE(w.get<AutocompletePopup>(*t.state.popup));
  EXPECT_EQ(w.get<ui::Node>(*t.state.popup)->top, ui::Val::px(123));
  EXPECT_EQ(w.get<ui::Node>(*t.state.popup)->height, ui::Val::px(2 * 24 + 10));
  EXPECT_TRUE(t.state.contains(150, 130));
  EXPECT_FALSE(t.state.consume_key(t.doc, "Enter", false)) << "Enter goes to the editor";
  EXPECT_TRUE(t.state.consume_key(t.doc, "Up", false));
  EXPECT_EQ(t.state.list->selected, 1u) << "Up on the first selects the last";
  EXPECT_TRUE(t.state.consume_key(t.doc, "Down", false));
  EXPECT_EQ(t.state.list->selected, 0u) << "Down on the last selects the first";
  t.state.draw(w, caret, s, view, false);
  EXPECT_TRUE(t.state.consume_key(t.doc, "Tab", false));
  EXPECT_EQ(t.doc.blocks()[2].text, "Quarterly") << "qua becomes Quarterly";
  EXPECT_FALSE(t.state.is_active());
  // Tab has closed the list, but the popup entity goes only with this draw.
  t.state.draw(w, caret, s, view, false);
  EXPECT_FALSE(t.state.popup);
}

TEST(CompletionPopup, EscapeIsTakenOnlyWhenDrawn) {
  Typist t;
  t.type("qua");
  // A pending popup does not take the key, yet the key still cancels it. Typing one more letter
  // arms it anew, and both "Esc" and "Escape" are accepted as names.
  EXPECT_FALSE(t.state.consume_key(t.doc, "Esc", false)) << "only pending";
  EXPECT_FALSE(t.state.due) << "but cancelled";
  t.type("r");
  t.wait(200);
  ASSERT_TRUE(t.state.is_active());
  ecs::World w;
  t.state.draw(w, CaretGeometry{100, 100, 120, 0, 0, 1000, 800}, tsr_editor_ui::style::EditorStyle{}, w.spawn(),
               false);
  EXPECT_TRUE(t.state.consume_key(t.doc, "Escape", false));
  EXPECT_FALSE(t.state.is_active());
}

TEST(CompletionPopup, WordsInsideTheLineGetNoPhrases) {
  Typist t;
  // Text follows the caret here, unlike in the pause test, so "North region" is not offered even
  // though it occurs twice. Replacing the document resets the caret, hence the second move_cursor.
  t.doc = Editor::create({Block(5, BlockKind::Paragraph, "North region North region"), Block(6, BlockKind::Paragraph, " end")});
  t.doc.move_cursor(2, 0, false);
  t.type("nor");
  t.wait(200);
  ASSERT_TRUE(t.state.is_active());
  EXPECT_EQ(t.state.list->items, (std::vector<std::string>{"North"}));
}

TEST(CompletionPopup, TheWindowOfRowsFollowsTheSelection) {
  State st;
  // Sets the list directly, without typing, with the fifth of six items selected.
  st.list = Session{{"aa1", "aa2", "aa3", "aa4", "aa5", "aa6"}, 4};
  ecs::World w;
  // Room for three rows below, none above.
  st.draw(w, CaretGeometry{100, 0, 20, 0, 0, 1000, 20 + 6 + 3 * 24 + 10 + 5}, tsr_editor_ui::style::EditorStyle{},
          w.spawn(), false);
  ASSERT_TRUE(st.popup);
  EXPECT_EQ(st.drawn.rows, 3u);
  // Three rows ending at selected index 4 start at 4 - 3 + 1 = 2, so "aa5" is the last one shown.
  EXPECT_EQ(st.drawn.first, 2u);
  std::vector<std::string> shown;
  // Rows are the popup's children and texts are the rows' children; the loop expects each of the
  // latter to have a ui::Text.
  for (ecs::Entity row : w.children(*st.popup))
    for (ecs::Entity t : w.children(row)) shown.push_back(w.get<ui::Text>(t)->text);
  EXPECT_EQ(shown, (std::vector<std::string>{"aa3", "aa4", "aa5"}));
  // A height of 30 leaves just 10 px under the caret's lower edge at 20, less than one 24 px row.
  st.draw(w, CaretGeometry{100, 0, 20, 0, 0, 1000, 30}, tsr_editor_ui::style::EditorStyle{}, w.spawn(), false);
  EXPECT_FALSE(st.popup) << "no row fits";
  EXPECT_TRUE(st.is_active()) << "the list stays open";
}

}  // namespace
