#include "common/launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(RunProgram, GivesTheExitStatusAndNeverUsesAShell) {
  struct Case {
    std::vector<std::string> argv;
    int status;
  };
  const Case cases[] = {
      {{"true"}, 0},
      {{"false"}, 1},
      {{"sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
      // One argument stays one argument: nothing splits or expands it.
      {{"test", "a b; exit 3", "=", "a b; exit 3"}, 0},
      {{"test", "$HOME", "=", "$HOME"}, 0},
  };
  for (const auto& c : cases) {
    const auto status = common::run_program(c.argv, 10s);
    ASSERT_TRUE(status) << c.argv.back() << ": " << status.error();
    EXPECT_EQ(*status, c.status) << c.argv.back();
  }
}

TEST(RunProgram, ProgramsThatCannotStartGiveTheReason) {
  EXPECT_FALSE(common::run_program({}, 1s));
  const std::vector<std::string> missing{"tessarine-no-such-program"};
  const auto status = common::run_program(missing, 1s);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
}

TEST(RunProgram, TheChildHasNoSigningSeedAndNoTerminal) {
  ::setenv("TESSARINE_CLOUD_SIGNING_SEED", "secret", 1);
  ::setenv("TESSARINE_CLOUD_SIGNING_SEED_NOTE", "kept", 1);
  ::setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", "key", 1);
  const std::vector<std::string> check{
      "sh", "-c",
      "test -z \"${TESSARINE_CLOUD_SIGNING_SEED+set}\" && test \"$TESSARINE_CLOUD_SIGNING_SEED_NOTE\" = kept "
      "&& test -z \"${TESSARINE_SUPABASE_PUBLISHABLE_KEY+set}\" "
      "&& test ! -t 0 && read -r line; test -z \"$line\""};
  const auto status = common::run_program(check, 10s);
  ::unsetenv("TESSARINE_CLOUD_SIGNING_SEED");
  ::unsetenv("TESSARINE_CLOUD_SIGNING_SEED_NOTE");
  ::unsetenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

TEST(RunProgram, AProgramStillRunningAfterTheWaitCountsAsStarted) {
  // Its own status would be 5: a 0 says the call did not wait for it.
  const std::vector<std::string> slow{"/bin/sh", "-c", "sleep 3; exit 5"};
  const auto status = common::run_program(slow, 0ms);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0) << "it did not wait for the program";
}

}  // namespace
