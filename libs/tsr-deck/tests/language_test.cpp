/*
 * Checks how a language is picked for a piece of code: from a name, from the code itself, or from
 * both in turn. language_named answers nullopt for a name it does not know, while guess gives a
 * language in each row here, even for empty code. language_for joins the two, so its test relies
 * on results that the earlier tables pin down.
 */
#include "tsr_deck/syntax/language.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::syntax {
namespace {

// Blanks around a name and its letter case do not count, but an inner blank does, so " Main.RS "
// matches and "r s" does not. In a file name the part after the last dot decides. The final row
// ends in a no-break space, so trimming must reach beyond ASCII blanks.
TEST(LanguageNamed, SelectsByNameOrFileName) {
  struct Case {
    std::string_view name;
    std::optional<Language> want;
  };
  const Case cases[] = {
      {"rust", Language::Rust},
      {" Main.RS ", Language::Rust},
      {"Main.RS", Language::Rust},
      {"archive.tar.json", Language::Json},
      {"Makefile", Language::Shell},
      {"c#", Language::JavaFamily},
      {"c++", Language::CFamily},
      {"TypeScript", Language::JavaScript},
      {"index.html", Language::Markup},
      {"styles.scss", Language::Css},
      {"shader.wgsl", Language::CFamily},
      {"config.yml", Language::Shell},
      {"golang", Language::Go},
      {"plain", Language::Plain},
      {"none", Language::Plain},
      {"notes.txt", Language::Plain},
      {"md", std::nullopt},
      {"sql", std::nullopt},
      {"markdown", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"file.", std::nullopt},  // an empty last part
      {"r s", std::nullopt},
      {"RUST\u00a0", Language::Rust},
  };
  for (const auto& c : cases) EXPECT_EQ(language_named(c.name), c.want) << c.name;
}

// An opening beats the counting: "let x = 1" alone gives Swift, yet the same text inside a <p>
// gives Markup. With nothing to count the answer is CFamily.
TEST(Guess, CountsSignaturesAfterTheOpenings) {
  struct Case {
    std::string_view code;
    Language want;
  };
  const Case cases[] = {
      {"", Language::CFamily},
      {"hello world", Language::CFamily},
      {"  <svg viewBox=\"0 0 1 1\"></svg>", Language::Markup},
      {"<p>let x = 1</p>", Language::Markup},
      {"{\"a\": 1}", Language::Json},
      {"\n [{\"k\":true}]", Language::Json},
      {"[1, 2]", Language::CFamily},  // no quote-colon pair: counted
      {"#!/bin/sh\necho hi", Language::Shell},
      {"$ ls", Language::Shell},
      {"echo $HOME", Language::CFamily},  // the counting has no Shell candidate
      {"let x = 1", Language::Swift},     // a tie with JavaScript goes to Swift
      {"fn main() -> i32 { let mut x = 1; }", Language::Rust},
      {"def f(self):\n    return None", Language::Python},
      {"package main\nfunc main() { x := 1 }", Language::Go},
      {"#include <stdio.h>\nint main() { printf(\"hi\"); }", Language::CFamily},
      {"public class A { private int x = new B(); }", Language::JavaFamily},
      {".a {\n  color: red;\n  margin: 4px;\n}", Language::Css},
      {"const f = async () => console.log(1)", Language::JavaScript},
  };
  for (const auto& c : cases) EXPECT_EQ(guess(c.code), c.want) << c.code;
}

TEST(LanguageFor, PropertyThenBlockThenGuess) {
  EXPECT_EQ(language_for("python", "rust", "let x = 1"), Language::Python);
  EXPECT_EQ(language_for("md", "rust", "let x = 1"), Language::Rust) << "an unknown property name passes on";
  // Neither the empty property nor "sql" names a language, so the code decides.
  EXPECT_EQ(language_for("", "sql", "let x = 1"), Language::Swift);
  // Plain is a real answer and not a miss, so it stops the search before the code is looked at.
  EXPECT_EQ(language_for("", "plain", "fn main() {}"), Language::Plain);
}

}  // namespace
}  // namespace tsr_deck::syntax
