#include "deck_runtime/platform.hpp"

#include <gtest/gtest.h>

namespace {

using deck_runtime::platform::option;

TEST(Option, FindsTheValueAfterTheFirstMatch) {
  struct Case {
    std::vector<std::string> args;
    std::string_view name;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{"tessarine", "--out", "shots", "--out", "other"}, "out", "shots"},
      {{"tessarine", "--fast"}, "fast", ""},              // last argument: empty value
      {{"tessarine", "--fast", "--out"}, "fast", "--out"},  // the next argument, whatever it is
      {{"tessarine", "--outx", "a"}, "out", std::nullopt},  // whole names only
      {{"tessarine", "-out", "a"}, "out", std::nullopt},
      {{"--out", "a"}, "out", "a"},  // the program path is searched too
      {{}, "out", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(option(c.args, c.name), c.want) << c.name << " in " << c.args.size() << " args";
  }
}

TEST(Option, ReadsTheRealProcessArguments) {
  const auto& args = deck_runtime::platform::process_arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args.front().find("deck_runtime_tests"), std::string::npos) << args.front();
  EXPECT_EQ(option("no-such-option-anywhere"), std::nullopt);
}

TEST(LogLine, WritesTheTextAndOneLineFeed) {
  const std::string_view texts[] = {"", "DECK_PRESENT cue 2", "two\nlines"};
  for (std::string_view text : texts) {
    testing::internal::CaptureStdout();
    deck_runtime::platform::log_line(text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(text) + "\n") << text;
  }
}

}  // namespace
