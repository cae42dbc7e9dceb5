/*
 * Checks search and replacement in blocks of text. find_in searches one string, find_all a list of
 * blocks or an editor, step picks the match to visit next from a position, and replace_matches
 * puts new text in place of a list of matches. Ranges are byte offsets with an exclusive end, yet
 * a match must start and end between user-perceived characters. Matches are plain values that can
 * outlive the text they were found in, so replace_matches has to leave out those that no longer
 * fit.
 */
#include "tsr_blocks/find.hpp"

#include <gtest/gtest.h>

#include "editor_helpers.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;
using Ranges = std::vector<ByteRange>;
using Texts = std::vector<std::string>;

// Three bytes long: in "x" + placeholder + "cat" the word starts at 1 + 3 = 4.
const std::string kFindPh(kPlaceholder);

TEST(Find, MatchesOnUserPerceivedCharacters) {
  struct Case {
    const char* name;
    std::string text, query;
    find::Options options;
    Ranges want;
  };
  const find::Options any_case{};
  const find::Options exact{.match_case = true};
  // Leaves match_case at its default, so whole-word searches ignore case too.
  const find::Options words{.whole_words = true};
  const Case cases[] = {
      {"leftmost, no overlaps", "aaaa", "aa", any_case, {{0, 2}, {2, 4}}},
      {"capitals find lower case", "Hello hello", "HELLO", any_case, {{0, 5}, {6, 11}}},
      {"match case", "Hello hello", "hello", exact, {{6, 11}}},
      {"no case folding", "straße", "STRASSE", any_case, {}},
      {"sharp s to itself", "STRAßE", "straße", any_case, {{0, 7}}},
      // Capital I with a dot above lower-cases to "i" and a combining dot.
      {"two-character mapping, both in the query", "\xC4\xB0x", "i\xCC\x87x", any_case, {{0, 3}}},
      {"two-character mapping, half the query", "\xC4\xB0x", "ix", any_case, {}},
      {"mapping past the query's end", "\xC4\xB0", "i", any_case, {}},
      {"the query mapped too", "i\xCC\x87", "\xC4\xB0", any_case, {{0, 3}}},
      {"ends inside a cluster", "e\xCC\x81t", "e", any_case, {}},
      {"a whole cluster", "e\xCC\x81t", "e\xCC\x81", any_case, {{0, 3}}},
      {"whole word", "the cat.", "cat", words, {{4, 7}}},
      {"underscore is a word character", "_cat", "cat", words, {}},
      {"a longer word", "cats", "cat", words, {}},
      {"digits are word characters", "3cat", "cat", words, {}},
      {"letters of any script",
       "\xC3\xA9"
       "cat",
       "cat",
       words,
       {}},
      {"a non-word query ignores words", "a.b", ".", words, {{1, 2}}},
      {"never across an embed", "ab" + kFindPh + "cd", "bc", any_case, {}},
      {"a word right after an embed", "x" + kFindPh + "cat", "cat", words, {{4, 7}}},
      {"a word right before an embed", "cat" + kFindPh + "x", "cat", words, {{0, 3}}},
      {"offsets after an embed",
       "a" + kFindPh + "a" + kFindPh + "a",
       "a",
       any_case,
       {{0, 1}, {4, 5}, {8, 9}}},
      {"empty query", "abc", "", any_case, {}},
      {"query longer than the text", "ab", "abc", any_case, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find::find_in(c.text, c.query, c.options), c.want) << c.name;
  }
}

TEST(Find, FindAllSkipsTheLeadingSeparator) {
  Editor e = Editor::create({para(1, "one cat"), para(2, "---"), para(3, "Cat")});
  const auto matches = e.find_all("cat", {});
  // A match names its block by index, so "Cat" is in block 3, behind the leading separator, "one
  // cat" and the second "---".
  EXPECT_EQ(matches, (std::vector<find::Match>{{1, {4, 7}}, {3, {0, 3}}}));
  EXPECT_EQ(e.find_all("-", {}).size(), 3u);  // the second slide's separator counts

  // A plain list has no leading separator to skip, so block 0 is searched as well.
  const std::vector<Block> loose = {para(1, "a"), para(2, "ba")};
  EXPECT_EQ(find::find_all(loose, "a", {}), (std::vector<find::Match>{{0, {0, 1}}, {1, {1, 2}}}));
  EXPECT_TRUE(find::find_all(loose, "a" + kFindPh, {}).empty());
  EXPECT_TRUE(find::find_all(loose, "", {}).empty());
}

TEST(Find, StepWrapsAround) {
  const std::vector<find::Match> matches = {{1, {2, 3}}, {1, {5, 6}}, {3, {0, 1}}};
  struct Case {
    Position from;
    Direction direction;
    std::size_t want;
  };
  // Forward takes the first match that starts at or after the position, so {1, 2} finds match 0
  // itself. Backward wants a match before the position: from {1, 2} there is none and it wraps to
  // the last, index 2, while from {1, 3} it finds match 0. Positions past all matches wrap to 0
  // going forward.
  const Case cases[] = {
      {{0, 0}, Direction::Forward, 0},  {{1, 2}, Direction::Forward, 0},
      {{1, 3}, Direction::Forward, 1},  {{1, 9}, Direction::Forward, 2},
      {{4, 0}, Direction::Forward, 0},  {{1, 2}, Direction::Backward, 2},
      {{1, 3}, Direction::Backward, 0}, {{3, 0}, Direction::Backward, 1},
      {{9, 9}, Direction::Backward, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find::step(matches, c.from, c.direction), c.want)
        << c.from.block << ":" << c.from.offset;
  }
  EXPECT_EQ(find::step({}, {0, 0}, Direction::Forward), std::nullopt);
}

TEST(Find, ReplaceMatchesIsOneUndoStep) {
  Editor e = Editor::create({para(1, "a cat, a cat"), para(2, "cat")});
  const auto matches = e.find_all("cat", {});
  std::size_t replaced = 0;
  EXPECT_TRUE(one_undo_step(
      e, [&](Editor& ed) { replaced = ed.replace_matches(matches, "tiger"); },
      RedoSelection::Unchecked));
  EXPECT_EQ(replaced, 3u);
  EXPECT_EQ(texts(e), (Texts{"---", "a tiger, a tiger", "tiger"}));

  // The caret goes after the last replacement, moved by the growth of the
  // earlier ones in its block.
  Editor one = Editor::create({para(1, "xa-xa-xa")});
  one.replace_matches(one.find_all("xa", {}), "long");
  EXPECT_EQ(one.blocks()[1].text, "long-long-long");
  // The last match starts at 6. Two earlier replacements add 2 bytes each, which makes 10, and the
  // caret goes behind the four bytes of "long", at 14.
  EXPECT_EQ(one.cursor(), (Position{1, 14}));
  EXPECT_FALSE(one.anchor());

  // Styles around a match carry over to its replacement.
  Editor styled = Editor::create({with_spans(para(1, "a cat"), {{{0, 5}, Style::Bold}})});
  styled.replace_matches(styled.find_all("cat", {}), "dog");
  // The bold run still reaches 5 instead of stopping at 2, where the replaced word began.
  EXPECT_EQ(styled.blocks()[1].spans, (std::vector<Span>{{{0, 5}, Style::Bold}}));

  // Line breaks split blocks; the matches before stay valid.
  Editor lines = Editor::create({para(1, "a;b;c")});
  // Both matches are in block 1, at 1 and 3. Splitting at 1 first would carry "b;c" off to block 2
  // and leave the match at 3 pointing at nothing, so the later match has to be replaced first.
  lines.replace_matches(lines.find_all(";", {}), "\n");
  EXPECT_EQ(texts(lines), (Texts{"---", "a", "b", "c"}));
  EXPECT_TRUE(lines.undo());
  EXPECT_EQ(texts(lines), (Texts{"---", "a;b;c"}));
}

TEST(Find, ReplacementsAreJournalledAsOneStep) {
  Editor e = Editor::create({para(1, "a a"), para(2, "a")});
  // Recording starts after the document is built, so the entries below come from the replacements.
  e.set_journal_enabled(true);
  e.replace_matches(e.find_all("a", {}), "b");
  const auto entries = e.drain_journal();
  // One entry for each match, not for each block: two in block 1 and one in block 2. The shared
  // group ties them to one undo step.
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& entry : entries) EXPECT_EQ(entry.stamp.group, entries[0].stamp.group);

  // A style over several blocks is one entry.
  e.move_cursor(1, 0, false);
  e.move_cursor(2, 1, true);
  e.toggle_style(Style::Bold);
  // The earlier drain emptied the journal, so this counts the style change alone.
  EXPECT_EQ(e.drain_journal().size(), 1u);
}

TEST(Find, ReplaceMatchesSkipsStaleMatches) {
  // The bytes are "ab" at 0 to 2, the placeholder at 2 to 5 and the accented "e" at 5 to 8; the
  // stale ranges below are chosen against these borders.
  Block b = para(1, "ab" + kFindPh + "e\xCC\x81");
  b.embeds.push_back(inline_image(9, 2));
  Editor e = Editor::create({b});
  const std::vector<find::Match> stale = {
      {7, {0, 1}},   // no such block
      {1, {1, 1}},   // empty
      {1, {1, 4}},   // into a placeholder
      {1, {2, 5}},   // the placeholder itself
      {1, {5, 6}},   // ends inside a cluster
      {1, {0, 99}},  // past the end
      {0, {0, 1}},   // the leading separator
  };
  EXPECT_EQ(e.replace_matches(stale, "x"), 0u);
  EXPECT_FALSE(e.can_undo());

  // Overlapping and unordered matches: the first of each overlap counts.
  Editor overlapping = Editor::create({para(1, "abcd")});
  // In order of position, {0, 2} comes first, {1, 3} overlaps it and is dropped, and {2, 4} stays
  // because it only touches the end of the first. Two replacements give "XX".
  EXPECT_EQ(overlapping.replace_matches(
                std::vector<find::Match>{{1, {2, 4}}, {1, {0, 2}}, {1, {1, 3}}}, "X"),
            2u);
  EXPECT_EQ(overlapping.blocks()[1].text, "XX");

  // A read-only editor changes nothing but still counts the valid matches.
  Editor locked = Editor::create({para(1, "aa")});
  locked.set_read_only(true);
  EXPECT_EQ(locked.replace_matches(locked.find_all("a", {}), "b"), 2u);
  EXPECT_EQ(locked.blocks()[1].text, "aa");

  // An open group is closed first: the earlier edit stays its own step.
  Editor grouped = Editor::create({para(1, "ab")});
  grouped.begin_undo_group();
  // The caret of a new editor is at the start of block 1, so the text becomes "xab".
  grouped.insert_text("x");
  grouped.replace_matches(grouped.find_all("b", {}), "c");
  EXPECT_FALSE(grouped.undo_group_is_open());
  // The first undo takes back just the replacement, the second the typed "x".
  EXPECT_TRUE(grouped.undo());
  EXPECT_EQ(grouped.blocks()[1].text, "xab");
  EXPECT_TRUE(grouped.undo());
  EXPECT_EQ(grouped.blocks()[1].text, "ab");
}

}  // namespace
