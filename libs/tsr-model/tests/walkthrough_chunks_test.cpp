/*
 * Checks how code is cut into chunks and how a position or selection widens to a sensible range.
 * The functions return half-open byte ranges, which the tests turn back into text to compare.
 */
#include "tsr_model/walkthrough/chunks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tsr_model::walkthrough {
namespace {

using textdiff::Range;

std::vector<std::string> texts(std::string_view code, const std::vector<Range>& ranges) {
  std::vector<std::string> out;
  for (const Range& r : ranges) out.emplace_back(code.substr(r.start, r.size()));
  return out;
}

TEST(CodeChunks, CutsByMode) {
  const std::string two = "fn a() {\n  x();\n}\n\n// b\nfn b() {\n  y();\n  z();\n}";
  struct Case { std::string_view code; ChunkMode mode; std::vector<std::string> want; };
  // Chunks keep their own line break but not the blank lines between them. Statements drop the
  // lines that open and close a block, and code without a block is split at blank lines instead.
  const Case cases[] = {
      {"", ChunkMode::Blocks, {}},
      {" \n\t", ChunkMode::Statements, {}},
      {"  \n", ChunkMode::Lines, {}},
      {two, ChunkMode::Blocks, {"fn a() {\n  x();\n}\n", "// b\nfn b() {\n  y();\n  z();\n}"}},
      {two, ChunkMode::Statements, {"  x();\n", "  y();\n", "  z();\n"}},
      {two, ChunkMode::Paragraphs, {"fn a() {\n  x();\n}\n", "// b\nfn b() {\n  y();\n  z();\n}"}},
      {"a\nb\n\nc", ChunkMode::Statements, {"a\nb\n", "c"}},
      {"a\n\nc\n", ChunkMode::Lines, {"a\n", "c\n"}},
      {"f {\n  // note\n  x();\n}\n", ChunkMode::Statements, {"  // note\n", "  x();\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(c.code, chunks(c.code, c.mode)), c.want) << c.code;
}

TEST(CodeChunks, FindsTheBlockAtAPosition) {
  struct Case { std::string_view code; std::size_t at; std::string want; };
  // Deeper indentation or an open bracket extends the block, and an unclosed bracket runs to the
  // end. A bracket inside a string doesn't count, and lines starting with `}` or `#include` stand
  // alone.
  const Case cases[] = {
      {"if x:\n  a\n  b\n\nc", 0, "if x:\n  a\n  b"},
      {"call(a,\n  b)\nnext", 2, "call(a,\n  b)"},
      {"} else {\n  x\n}", 0, "} else {"},
      {"#include <a> (\nx", 0, "#include <a> ("},
      {"open(\nnever", 0, "open(\nnever"},
      {"say(\"(\")\nnext", 0, "say(\"(\")"},
      {"one\ntwo", 5, "two"},
  };
  for (const Case& c : cases) {
    const Range r = block_at(c.code, c.at);
    EXPECT_EQ(std::string(c.code.substr(r.start, r.size())), c.want) << c.code;
  }
  // Offset 3 is the start of the second line, so a selection ending there covers just the first.
  EXPECT_EQ(expand("ab\ncd\n", 0, 3, AnchorKind::Lines), (Range{0, 2}));
  EXPECT_EQ(expand("ab\ncd\n", 1, 4, AnchorKind::Lines), (Range{0, 5}));
  EXPECT_EQ(expand("ab\ncd\n", 1, 4, AnchorKind::Text), (Range{1, 4}));
}

TEST(CodeChunks, GrowsSelectionsOutward) {
  const std::string code = "fn main() {\n  let v = f(a + b);\n}\n\nrest";
  std::vector<std::string> steps;
  std::optional<Range> sel = Range{24, 24};  // the caret before "a"
  // The bound ends the loop even if `grow` never reports that it is finished.
  for (int i = 0; i < 10 && sel; ++i) {
    sel = grow(code, sel->start, sel->end);
    if (sel) steps.emplace_back(code.substr(sel->start, sel->size()));
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"a", "a + b", "(a + b)", "let v = f(a + b);", "{\n  let v = f(a + b);\n}",
                                              "fn main() {\n  let v = f(a + b);\n}", code}));
  EXPECT_EQ(grow(code, 0, code.size()), std::nullopt);
}

}  // namespace
}  // namespace tsr_model::walkthrough
