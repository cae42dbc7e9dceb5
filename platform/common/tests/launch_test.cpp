/*
 * Runs real programs to check exit statuses, start failures, redirected streams and the lifetime
 * of children. The tests need the usual Unix tools on the path, and the last one needs /proc.
 * Those that call spawn directly exercise the fork and exec route, because each sets a folder or
 * the parent-death option; the tests of run_program go through posix_spawn with default options.
 */
#include "common/launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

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
    // The wait is far longer than these programs need, so a 0 here is a real exit status and not
    // the answer for a program still running.
    const auto status = common::run_program(c.argv, 10s);
    ASSERT_TRUE(status) << c.argv.back() << ": " << status.error();
    EXPECT_EQ(*status, c.status) << c.argv.back();
  }
}

TEST(RunProgram, ProgramsThatCannotStartGiveTheReason) {
  // An empty argument list is refused before any process is created.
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
  // The variables are already unset at this point: a failed ASSERT returns from the test and would
  // otherwise leave them set for later ones.
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
}

TEST(RunProgram, AProgramStillRunningAfterTheWaitCountsAsStarted) {
  // Its own status would be 5: a 0 says the call did not wait for it.
  const std::vector<std::string> slow{"/bin/sh", "-c", "sleep 3; exit 5"};
  // With no wait the child is polled once and then left to a background thread, long before its
  // three seconds are over.
  const auto status = common::run_program(slow, 0ms);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0) << "it did not wait for the program";
}

}  // namespace

namespace {

// The process is gone, or only a zombie waiting for its new parent.
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  // Not a character iterator: a process that ends between the open and the
  // read fails the read (ESRCH), and the iterator throws that out.
  std::stringstream contents;
  // If the read fails, the text stays empty and the function answers false, so a polling caller
  // simply asks again.
  contents << stat.rdbuf();
  const std::string text = contents.str();
  // The program name stands in parentheses and may itself contain some, so the last ')' marks its
  // end. The state letter comes after one space, as in "42 (sleep) Z", hence close + 2.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

TEST(Spawn, PipedStreamsEnvironmentAndFolder) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the program; only the duplicates made onto
  // its descriptors 0 and 1 remain open there.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // The second name is on the withheld list by default, so setting it explicitly must have no
  // effect, and the script prints "none" for it.
  const std::vector<std::string> set_env{"TSR_SPAWN_TEST=set", "TESSARINE_CLOUD_SIGNING_SEED=never"};
  common::SpawnOptions options;
  options.input_fd = in[0];
  options.output_fd = out[1];
  options.set_env = set_env;
  options.directory = "/";
  options.die_with_parent = true;
  const std::vector<std::string> argv{"sh", "-c",
                                      "read line; echo \"$line $TSR_SPAWN_TEST ${TESSARINE_CLOUD_SIGNING_SEED-none} $(pwd)\""};
  const auto pid = common::spawn(argv, options);
  ::close(in[0]);
  ::close(out[1]);
  // The parent's copies of the child's ends are closed by now. Had it kept out[1], the read loop
  // below would never reach end of file.
  ASSERT_TRUE(pid) << pid.error();
  ASSERT_EQ(::write(in[1], "hi\n", 3), 3);
  ::close(in[1]);
  std::string got;
  char c = 0;
  while (::read(out[0], &c, 1) == 1) got.push_back(c);
  ::close(out[0]);
  int status = 0;
  ::waitpid(*pid, &status, 0);
  // The words are, in order, the line from the pipe, the variable that was set, the withheld one's
  // fallback and the working folder.
  EXPECT_EQ(got, "hi set none /\n");

  common::SpawnOptions in_missing_folder;
  in_missing_folder.directory = "/nonexistent-tsr-folder";
  const std::vector<std::string> t{"true"};
  // The program itself exists, so the error can only come from changing the folder; it shows that
  // a failure in the child before exec reaches the caller as text.
  const auto refused = common::spawn(t, in_missing_folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No such file or directory");
}

TEST(Spawn, AChildThatDiesWithItsParentEndsWhenTheParentDoes) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // A process in between plays the parent, so that it can die while the test lives on to watch. It
  // passes the pid of its own child back through the pipe.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(report[0]);
    common::SpawnOptions options;
    options.die_with_parent = true;
    const std::vector<std::string> argv{"sleep", "600"};
    const auto child = common::spawn(argv, options);
    // -1 tells the test that the start failed; it is caught by the ASSERT_GT below.
    const int pid = child ? *child : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    ::_exit(0);
  }
  ::close(report[1]);
  int pid = -1;
  ASSERT_EQ(::read(report[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
  ::close(report[0]);
  int status = 0;
  ::waitpid(parent, &status, 0);
  ASSERT_GT(pid, 0);
  // The sleeper would run for 600 seconds, so its end within 60 comes from the signal and not from
  // finishing. It is not the test's own child, so waitpid cannot be used and its state is polled.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!ended(pid) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ended(pid));
  // Keeps a failed run from leaving the sleeper behind.
  if (!ended(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
