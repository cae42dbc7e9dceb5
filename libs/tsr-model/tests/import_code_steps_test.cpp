/*
 * Checks the rewriting of a code-steps directive, followed by several code fences, into ordinary
 * option lines and one final code block. The small parsers come first: fence lines,
 * comma-separated directive fields and the tokens of a mark. The mark function then turns a short
 * specification into options with positions in the code of the right fence. The expand function
 * uses these steps on a whole text and reports problems as warnings, and the last test feeds its
 * output to the option parser to show that both sides agree on the quoting.
 */
#include "tsr_model/import/code_steps.hpp"

#include <gtest/gtest.h>

#include "tsr_model/import/options.hpp"

namespace tsr_model::import::code_steps {
namespace {

using Strings = std::vector<std::string>;
using Options = std::vector<std::pair<std::string, std::string>>;

TEST(CodeStepsFences, OpensAndCloses) {
  struct Open {
    std::string_view line;
    std::optional<std::string> want;
  };
  // The result is the run of fence characters alone, without indentation or language, because the
  // closing line is compared with it. A run needs at least three equal characters, so a backtick
  // followed by tildes opens nothing.
  const Open opens[] = {
      {"```js", "```"}, {"  ~~~~ py x", "~~~~"}, {"``", std::nullopt}, {"`~~", std::nullopt}, {"text", std::nullopt},
  };
  for (const auto& c : opens) EXPECT_EQ(fence_open(c.line), c.want) << c.line;
  struct Close {
    std::string_view line;
    std::string_view marker;
    bool want;
  };
  // A closing run may be longer than the opening one but must use the same character and have
  // nothing but spaces around it. An empty marker, meaning no open fence, is closed by nothing.
  const Close closes[] = {
      {"```", "```", true},   {"  ````  ", "```", true}, {"``", "```", false},
      {"~~~", "```", false},  {"``` x", "```", false},   {"```", "", true},
  };
  for (const auto& c : closes) EXPECT_EQ(fence_close(c.line, c.marker), c.want) << c.line << " " << c.marker;
}

TEST(CodeStepsFields, SplitsDirectiveFields) {
  struct Case {
    std::string_view text;
    Strings want;
  };
  // Commas inside quotes, after a backslash or, in a mark, between slashes do not split. Spaces
  // around a field are kept for the caller, so " a" still has its blank.
  const Case cases[] = {
      {" code-steps, a: \"x,y\"", {" code-steps", " a: \"x,y\""}},
      {" mark: highlight /a,b/ @1, x: 1", {" mark: highlight /a,b/ @1", " x: 1"}},
      {" a: /x,y/", {" a: /x", "y/"}},             // slashes only group in marks
      {" mark: label \"/\", b", {" mark: label \"/\"", " b"}},  // quoted slash is plain
      {"a\\,b,c", {"a\\,b", "c"}},
      {"a, , ", {"a", " "}},                        // only a blank last field is dropped
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_fields(c.text), c.want) << c.text;
}

TEST(CodeStepsMarks, Tokenizes) {
  using namespace tok;
  const auto got = tokens(R"(highlight "a \"b\"" /x\/y/3 /z/ L3-5 L @start ..@2 ..end -> ..@ @ left)");
  ASSERT_TRUE(got) << got.error();
  // Quoted text loses its escapes here, but a pattern keeps them, since mark must still tell an
  // escaped dollar from one that anchors to a line end. The number after a pattern is the
  // occurrence, 1 if absent. A bare "L", "@" or "..@" has nothing to refer to and stays a word.
  EXPECT_EQ(*got, (std::vector<Tok>{Word{"highlight"}, Quoted{"a \"b\""}, Pattern{"x\\/y", 3}, Pattern{"z", 1},
                                    Lines{"L3-5"}, Word{"L"}, At{"start"}, Until{"2"}, Until{"end"}, Arrow{},
                                    Word{"..@"}, Word{"@"}, Word{"left"}}));
  EXPECT_EQ(tokens("label \"open"), std::unexpected(std::string("a quote is not closed")));
  // The last slash is escaped, so it belongs to the pattern and does not end it.
  EXPECT_EQ(tokens("highlight /open\\/"), std::unexpected(std::string("a /pattern/ is not closed")));
  EXPECT_EQ(tokens(""), std::vector<Tok>{});
}

TEST(CodeStepsMarks, TranslatesSpecifications) {
  // The first fence is the starting state and each later one is reached by a step: step 1 leads to
  // the second fence, step 2 to the last. Fences may also be addressed by name, as "start" and
  // "final" are here.
  const std::vector<Fence> fences = {
      {"```", "js", "start", {}, "let total = 1;\nreturn total;"},
      {"```", "js", std::nullopt, {}, "a/b total $x\n  total = total + 1;\nend total"},
      {"```", "js", "final", {}, "done"},
  };
  struct Case {
    std::string_view spec;
    std::expected<Options, std::string> want;
  };
  // Hints are offsets into the fence's code. In the second fence the first line and its newline
  // take 13 characters, so the second "total" is at 13 + 2 = 15, and the one at a line end is at
  // 38. The version is left out for marks on the last fence, as with /^done$/ at step 2. Without a
  // step a mark belongs to the first fence, which has "total" twice, so a third occurrence is an
  // error there.
  const Case cases[] = {
      {"highlight /total/2 @1",
       Options{{"", "highlight"}, {"at", "\"total\""}, {"at-hint", "15"}, {"at-version", "2"}, {"from", "1"}}},
      {"label L2 \"why\" above ink @start",
       Options{{"", "label"}, {"at", "L2"}, {"at-version", "1"}, {"from", "start"}, {"placement", "above"},
               {"style", "ink"}, {"text", "\"why\""}}},
      {"arrow /^  total/ -> /total$/ both dashed @1 ..end",
       Options{{"", "arrow"}, {"at", "\"  total\""}, {"at-hint", "13"}, {"at-version", "2"},
               {"to", "\"total\""}, {"to-hint", "38"}, {"to-version", "2"}, {"from", "1"}, {"until", "end"},
               {"dashed", "true"}, {"head", "both"}}},
      {"callout /a\\/b/ @1 ..@final",
       Options{{"", "label"}, {"at", "\"a/b\""}, {"at-hint", "0"}, {"at-version", "2"}, {"from", "1"},
               {"until", "2"}}},
      {"strike /\\$x/ @1", Options{{"", "strike"}, {"at", "\"$x\""}, {"at-hint", "10"}, {"at-version", "2"},
                                   {"from", "1"}}},
      {"bracket L1-2 left square @+2",
       Options{{"", "bracket"}, {"at", "L1-2"}, {"from", "2"}, {"side", "left"}, {"style", "square"}}},
      {"highlight /^done$/ @2", Options{{"", "highlight"}, {"at", "\"done\""}, {"at-hint", "0"}, {"from", "2"}}},
      {"circle /x/", std::unexpected(std::string(
                         "it starts with its kind (highlight, label, arrow, bracket, badge, inline, strike)"))},
      {"\"highlight\" /x/", std::unexpected(std::string(
                                "it starts with its kind (highlight, label, arrow, bracket, badge, inline, strike)"))},
      {"highlight /x/ @middle", std::unexpected(std::string("no fence is named \u201cmiddle\u201d"))},
      {"highlight /x/ @3", std::unexpected(std::string("no fence is named \u201c3\u201d"))},
      {"highlight both", std::unexpected(std::string("\u201cboth\u201d is not a style, a placement or an option of a highlight"))},
      {"badge ink", std::unexpected(std::string("\u201cink\u201d is not a style, a placement or an option of a badge"))},
      {"highlight /nowhere/", std::unexpected(std::string("/nowhere/ is not in the code of its fence"))},
      {"highlight /total/3", std::unexpected(std::string("/total/ is not in the code of its fence"))},
  };
  // The option with the empty key holds the mark's kind; expand writes it as plain mark-N and the
  // others as mark-N-key.
  for (const auto& c : cases) EXPECT_EQ(mark(c.spec, fences), c.want) << c.spec;
}

struct Expanded {
  std::string text;
  Strings warnings;
};

Expanded run(std::string_view text) {
  Expanded out;
  out.text = expand(text, out.warnings);
  return out;
}

TEST(CodeStepsExpand, RewritesThreeStates) {
  const auto got = run(
      ":: code-steps\n"
      "```js step=start\n"
      "let a = 1;\n"
      "```\n"
      "```js trigger=click delay=0.5\n"
      "let a = 2;\n"
      "```\n"
      "```js\n"
      "let a = 3;\n"
      "```\n");
  // The fences before the last become numbered versions, and the last stays as the code block. A
  // step takes its trigger and delay from the fence it leads to, so the second fence's click
  // belongs to step-1, and the step into the last fence is written as "final".
  EXPECT_EQ(got.text,
            ":: version-1: \"let a = 1;\", version-1-name: \"start\", version-2: \"let a = 2;\", step-1: 2, "
            "step-1-trigger: \"click\", step-1-delay: \"0.5\", step-2: final\n"
            "```js\n"
            "let a = 3;\n"
            "```\n");
  EXPECT_TRUE(got.warnings.empty());
}

TEST(CodeStepsExpand, KeepsTheAuthorsOptionsAndSkipsBlankLines) {
  const auto got = run(
      "Intro\n"
      ":: code-steps, size: 80\n"
      "\n"
      "```js step=\"start\"\n"
      "let a = 1;\n"
      "```\n"
      "\n"
      "```js delay=\"0.5\"\n"
      "let a = 2;\n"
      "\n"
      "```\n"
      "\n"
      "After\n");
  // The author's own options keep a line of their own ahead of the generated one. Blank lines
  // between the directive and its fences vanish, but the one inside the code and the one after the
  // block stay.
  EXPECT_EQ(got.text,
            "Intro\n"
            ":: size: 80\n"
            ":: version-1: \"let a = 1;\", version-1-name: \"start\", step-1: final, step-1-delay: \"0.5\"\n"
            "```js\n"
            "let a = 2;\n"
            "\n"
            "```\n"
            "\n"
            "After\n");
  EXPECT_TRUE(got.warnings.empty());
}

TEST(CodeStepsExpand, HandlesSmallAndOddBlocks) {
  struct Case {
    std::string_view text;
    std::string_view want;
    Strings warnings;
  };
  // A text that never mentions code-steps is returned byte for byte, with its CRLF line ends. Once
  // the words occur it is processed line by line and comes out with plain newlines, even if
  // nothing is expanded. A missing newline at the end stays missing.
  const Case cases[] = {
      // A single fence: no versions, no steps, an empty generated line.
      {"::code-steps\n~~~~py\nx = 1\n~~~~", ":: \n~~~~py\nx = 1\n~~~~", {}},
      // No language: the bare marker opens the block.
      {":: code-steps\n```step=intro\na\n```\n```\nb\n```\n",
       ":: version-1: \"a\", version-1-name: \"intro\", step-1: final\n```\nb\n```\n", {}},
      {"no walkthrough here\r\n", "no walkthrough here\r\n", {}},
      {"say code-steps\r\nx\r\n", "say code-steps\nx\n", {}},
      // Rejected blocks stay as written.
      {":: code-steps\n```js\nopen\n", ":: code-steps\n```js\nopen\n", {"A code-steps fence is not closed."}},
      {":: code-steps\ntext\n```\nx\n```\n", ":: code-steps\ntext\n```\nx\n```\n",
       {"\u201c" "code-steps\u201d needs the code's versions as fences right after it."}},
      // Directives inside code blocks and ":::" lines are never expanded.
      {"```\n:: code-steps\n```\n", "```\n:: code-steps\n```\n", {}},
      {"::: code-steps\n```\nx\n```\n", "::: code-steps\n```\nx\n```\n", {}},
  };
  for (const auto& c : cases) {
    const auto got = run(c.text);
    EXPECT_EQ(got.text, c.want) << c.text;
    EXPECT_EQ(got.warnings, c.warnings) << c.text;
  }
}

TEST(CodeStepsExpand, NumbersMarksAfterTheAuthorsOwn) {
  const auto got = run(
      ":: code-steps, mark-4-kind: label\n"
      "```js\nlet total = 0;\n```\n"
      "```js\ntotal = total + 1;\n```\n"
      "\n"
      ":: mark: circle /x/, mark: highlight /total/2 @1, note: kept\n"
      ":: mark: label L1 \"a, b\"\n"
      ":: size: 3\n");
  // Numbering starts after the author's mark-4. The circle mark fails with a warning but still
  // uses up 5, so the next two get 6 and 7. Lines with marks after the fences are absorbed and
  // their other fields, such as note, join the author's line; a line without marks ends the block
  // and stays in place.
  EXPECT_EQ(got.text,
            ":: mark-4-kind: label, note: kept\n"
            ":: version-1: \"let total = 0;\", step-1: final, "
            "mark-6: highlight, mark-6-at: \"total\", mark-6-at-hint: 8, mark-6-from: 1, "
            "mark-7: label, mark-7-at: L1, mark-7-at-version: 1, mark-7-from: start, mark-7-text: \"a, b\"\n"
            "```js\ntotal = total + 1;\n```\n"
            ":: size: 3\n");
  EXPECT_EQ(got.warnings,
            (Strings{"Code mark \u201c" "circle /x/\u201d: it starts with its kind (highlight, label, arrow, "
                     "bracket, badge, inline, strike)"}));
}

TEST(CodeStepsExpand, OptionLinesBuildTheWalkthrough) {
  const auto got = run(":: code-steps\n```js step=one\na, \"b\"\n```\n```js trigger=click\nc\n```\n"
                       ":: mark: highlight /b/\n");
  props::Props store;
  Strings warnings;
  const auto element = props::Target::element(9);
  std::size_t start = 0;
  // Plays the part of the importer: each option line goes to the same element, without its leading
  // colons. The loop needs a newline at the end of the text, because it moves on from the position
  // that find returns.
  while (start < got.text.size()) {
    const auto end = got.text.find('\n', start);
    const std::string_view line = std::string_view(got.text).substr(start, end - start);
    if (line.starts_with(":: ")) {
      options::apply(store, element, deck::ElementKind(deck::ElementKind::Code), line.substr(3), warnings);
    }
    start = end + 1;
  }
  EXPECT_TRUE(warnings.empty());
  const auto owner = props::Owner::element(9);
  using props::Collection;
  const auto versions = store.items(owner, Collection::CodeVersions);
  ASSERT_EQ(versions.size(), 1u);
  const auto version = props::Target::item_of(owner, Collection::CodeVersions, versions[0]);
  // The comma and the quotes inside the code must survive being quoted by expand and split again
  // by the option parser.
  EXPECT_EQ(store.get(version, "text"), props::PropValue::text("a, \"b\""));
  EXPECT_EQ(store.get(version, "name"), props::PropValue::text("one"));
  const auto steps = store.items(owner, Collection::Walkthrough);
  ASSERT_EQ(steps.size(), 1u);
  const auto step = props::Target::item_of(owner, Collection::Walkthrough, steps[0]);
  EXPECT_EQ(store.get(step, "trigger"), props::PropValue::text("click"));
  const auto marks = store.items(owner, Collection::CodeMarks);
  ASSERT_EQ(marks.size(), 1u);
  const auto mark_item = props::Target::item_of(owner, Collection::CodeMarks, marks[0]);
  EXPECT_EQ(store.get(mark_item, "at"), props::PropValue::text("b"));
  // In the code of version 1 the b comes after a, a comma, a space and a quote, hence offset 4.
  EXPECT_EQ(store.get(mark_item, "at-hint"), props::PropValue::number(4));
  EXPECT_EQ(store.get(mark_item, "at-version"), props::PropValue::text("1"));
}

}  // namespace
}  // namespace tsr_model::import::code_steps
