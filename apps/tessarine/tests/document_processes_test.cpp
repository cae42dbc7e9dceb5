// Child document processes: arguments, environment and reaping.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "document_test_support.hpp"
#include "tessarine/document/processes.hpp"

namespace tessarine::testing {
namespace {

namespace processes = document::processes;

// "Z" while the process is a zombie; empty once it is reaped.
std::string process_state(pid_t pid) {
  const auto stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return {};
  return stat.substr(close + 2, 1);
}

using DocumentProcesses = DocumentFilesTest;

TEST_F(DocumentProcesses, AChildGetsItsDocumentWithoutTheStartFile) {
  write_text(path("child"),
             "#!/bin/sh\n"
             "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'file=%s\\n' "
             "\"${TESSARINE_FILE-unset}\";\n"
             "  /bin/cat; printf 'end\\n'; } > \"$0.out\"\n");
  ::chmod(path("child").c_str(), 0755);
  ScopedEnv file("TESSARINE_FILE", "/should/not/reach/the/child.tessarine");
  struct Case {
    std::optional<fs::path> document;
    std::string want;
  };
  const Case cases[] = {
      {path("Talk.tessarine"),
       "--file\n" + path("Talk.tessarine").string() + "\nfile=unset\nend\n"},
      {std::nullopt, "--new\nfile=unset\nend\n"},
  };
  for (const auto& c : cases) {
    fs::remove(path("child.out"));
    auto pid = processes::spawn_program(path("child"), c.document);
    ASSERT_TRUE(pid) << pid.error();
    // The waiter reaps it: no zombie stays behind. The bound is generous:
    // under a loaded test run a shell can take seconds to start.
    std::string state = "?";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!state.empty() && std::chrono::steady_clock::now() < deadline) {
      state = process_state(*pid);
      if (!state.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, "") << "the child was not reaped";
    EXPECT_EQ(read_text(path("child.out")), c.want);
  }
  EXPECT_EQ(processes::arguments(std::nullopt), std::vector<std::string>{"--new"});
}

TEST_F(DocumentProcesses, AChildThatCannotStartSaysWhy) {
  auto missing = processes::spawn_program(path("no-such-program"), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace tessarine::testing
