/*
 * Checks the syntax tokenizer, which splits a code text into spans of byte offsets, each with a
 * kind. One test compares exact spans with a JSON table. Another runs awkward texts through the
 * languages and checks the rules that callers can build on: spans join without gaps, are not empty
 * and do not split a character. The last checks that kind names and kinds convert both ways.
 */
#include "tsr_deck/syntax/token.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include "test_support/paths.hpp"

namespace tsr_deck::syntax {
namespace {

// Spells spans as "[fn|keyword] " pieces for the failure messages, so a mismatch can be read
// without working out offsets.
std::string describe(std::string_view code, const std::vector<TokenSpan>& spans) {
  std::string out;
  for (const auto& s : spans) {
    out += "[" + std::string(code.substr(s.start, s.end - s.start)) + "|" + std::string(name(s.kind)) + "] ";
  }
  return out;
}

// The cases live in one table beside this test: each names a language,
// gives a code text and lists its tokens as (text, kind name) pairs.
TEST(Tokenize, CasesFromTheTable) {
  std::ifstream file(test_support::paths::in_source("libs/tsr-deck/tests/tokenizer_cases.json"));
  ASSERT_TRUE(file) << "tokenizer_cases.json is missing";
  std::stringstream buffer;
  buffer << file.rdbuf();
  // Exceptions are turned off here, so malformed JSON gives a discarded value, which then fails
  // the array check below.
  const auto cases = nlohmann::json::parse(buffer.str(), nullptr, false);
  ASSERT_TRUE(cases.is_array());
  // A lower bound, so that a table cut short by accident does not pass with few cases.
  ASSERT_GE(cases.size(), 30u);
  for (const auto& c : cases) {
    const std::string label = c.at("case").get<std::string>();
    const std::string code = c.at("code").get<std::string>();
    const auto language = language_named(c.at("language").get<std::string>());
    ASSERT_TRUE(language) << label;
    std::vector<TokenSpan> want;
    std::size_t at = 0;
    for (const auto& pair : c.at("tokens")) {
      const std::string text = pair.at(0).get<std::string>();
      const auto kind = token_named(pair.at(1).get<std::string>());
      ASSERT_TRUE(kind) << label << ": unknown kind " << pair.at(1);
      // The table gives texts, not offsets, so the spans are laid end to end: "fn" followed by " "
      // gives 0 to 2 and 2 to 3. Sizes are in bytes, as the tokenizer's offsets are.
      want.push_back({at, at + text.size(), *kind});
      at += text.size();
    }
    ASSERT_EQ(at, code.size()) << label << ": the listed tokens do not spell the code";
    const auto got = tokenize(code, *language);
    EXPECT_EQ(got, want) << label << "\n  got  " << describe(code, got) << "\n  want " << describe(code, want);
  }
}

TEST(Tokenize, SpansCoverTheTextWithoutRepeatingAKind) {
  // These include multi-byte characters, bytes that are not valid UTF-8, and texts that stop right
  // after a backslash, quote or sigil, where a scanner could read past the end.
  const std::string_view texts[] = {
      "fn main() -> i32 { let mut x = 1; }\n",
      "#include <stdio.h>\nint main(void) { /* hi */ return 0; }",
      "<p class=\"x\">caf\xc3\xa9 \xe2\x80\x94 done</p>",
      "\xff\xfe broken \"\xc3\" bytes 'x\\\xc3\xa9'",
      "a\\",
      "\"\\",
      "'",
      "#",
      "@",
      "$",
  };
  const Language all[] = {Language::Rust,  Language::Swift,  Language::JavaScript, Language::Python,
                          Language::Go,    Language::CFamily, Language::JavaFamily, Language::Shell,
                          Language::Json,  Language::Markup, Language::Css,        Language::Plain};
  for (auto text : texts) {
    for (auto language : all) {
      const auto spans = tokenize(text, language);
      std::size_t at = 0;
      for (std::size_t i = 0; i < spans.size(); ++i) {
        // Each span must start where the one before it ended, which rules out both gaps and
        // overlaps.
        EXPECT_EQ(spans[i].start, at) << text;
        EXPECT_LT(spans[i].start, spans[i].end) << text;
        // Neighbouring spans of one kind are expected to be merged; JSON is exempt from this
        // check.
        if (language != Language::Json && i > 0) {
          EXPECT_NE(spans[i].kind, spans[i - 1].kind) << text;
        }
        // No span starts or ends inside a character.
        if (spans[i].end < text.size()) {
          // UTF-8 continuation bytes have the form 10xxxxxx. For C3 A9, a cut between the two
          // would land on A9, and A9 & C0 is 80. Testing ends is enough, because the next span
          // starts at the same offset.
          EXPECT_NE(static_cast<unsigned char>(text[spans[i].end]) & 0xC0, 0x80) << text;
        }
        at = spans[i].end;
      }
      EXPECT_EQ(at, text.size()) << text << " in " << static_cast<int>(language);
    }
  }
}

TEST(Token, NamesAreExactAfterTrimming) {
  struct Case {
    std::string_view text;
    std::optional<Token> want;
  };
  const Case cases[] = {
      {" comment ", Token::Comment}, {"keyword", Token::Keyword}, {"punctuation", Token::Punctuation},
      {"plain", Token::Plain},       {"Comment", std::nullopt},   {"Keyword", std::nullopt},
      {"bold", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(token_named(c.text), c.want) << c.text;
  // Goes through the kinds by number, so a new kind whose name cannot be read back fails here.
  for (std::size_t k = 0; k < kTokenKinds; ++k) {
    EXPECT_EQ(token_named(name(static_cast<Token>(k))), static_cast<Token>(k)) << k;
  }
}

}  // namespace
}  // namespace tsr_deck::syntax
