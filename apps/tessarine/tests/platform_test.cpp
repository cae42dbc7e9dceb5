#include "tessarine/platform.hpp"

#include <gtest/gtest.h>

namespace {

namespace native = tessarine::platform::native;

TEST(Flag, IsAnyWholeArgument) {
  const std::vector<std::string> args = {"tessarine", "deck.md", "--fast"};
  EXPECT_TRUE(tessarine::platform::flag(args, "fast"));
  EXPECT_FALSE(tessarine::platform::flag(args, "fas"));
  EXPECT_FALSE(tessarine::platform::flag(args, "new"));
}

TEST(EnvDocument, ChoosesTheStartDocument) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string_view> env;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{"t", "--file", "/a.tessarine", "/b.md"}, std::nullopt, "/a.tessarine"},
      {{"t", "--script", "steps.json", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "--out", "/out", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "--shots", "/shots"}, std::nullopt, std::nullopt},
      {{"t", "https://x.example/d", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "", "-v", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "/deck.md", "--file"}, "/env.md", "/deck.md"},  // empty --file leaves the choice
      {{"t", "--file"}, "/env.md", "/env.md"},
      {{"t", "--fast"}, "", std::nullopt},
      {{"/deck.md"}, std::nullopt, std::nullopt},  // the program path is never the document
  };
  for (const auto& c : cases) {
    auto got = native::env_document(c.args, c.env);
    std::optional<std::string> got_text;
    if (got) got_text = got->string();
    EXPECT_EQ(got_text, c.want) << c.args.back();
  }
}

TEST(EnvDocument, MakesRelativePathsAbsolute) {
  const std::vector<std::string> args = {"t", "deck.md"};
  auto got = native::env_document(args, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->is_absolute());
  EXPECT_EQ(got->filename(), "deck.md");
}

}  // namespace
