// ACP launch commands: the user's own command line, starting an agent,
// runners, package pinning and installed agents.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/registry.hpp"

namespace {

namespace fs = std::filesystem;
using tsr_agent::acp::Launch;
using namespace tsr_agent::registry;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // Passing nullopt removes the variable, while an empty string sets it to the empty value. The
  // name is kept as a bare pointer, so it must outlive the guard; the tests pass string literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string before the change, because setenv or unsetenv may
    // invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A variable that was absent leaves old_ empty and is removed again. Guards for the same name
  // may nest, since the inner one is destroyed first and puts back what the outer one had set.
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// Owns a fresh folder for the life of the object and deletes it with its contents. Declare it
// before anything that uses the folder, so that it is destroyed last.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string rather than a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "tsr-agent-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code, remove_all reports a failed deletion here instead of throwing
    // filesystem_error, which would end the program when thrown from a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& text, bool executable) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the text is
  // complete before the mode changes and before a test starts the script.
  std::ofstream(path) << text;
  // This replaces the whole mode, giving 0700 or 0600 whatever the umask was or the file had
  // before.
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Reads until end of file, which on a pipe comes when the last write end is closed. For a child
// that echoes its input, close that input first or this blocks forever.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // A signal interrupted the read before any data came; stopping here would cut the output
      // short.
      continue;
    } else {
      // Zero is end of file. Other errors also end the loop, and the caller gets what was read so
      // far.
      break;
    }
  }
  return out;
}

// Waits up to a minute for `done`.
template <class F>
bool eventually(F done) {
  // The steady clock keeps the limit right when the system time is changed during the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return done();
}

struct CustomCase {
  std::string_view line;
  std::vector<std::string> words;  // program, then arguments; empty when an error is wanted
  std::string_view error;
};

TEST(AcpLaunch, CustomSplitsLikeAShellWithoutExpansion) {
  // Inside double quotes a backslash escapes a quote or a dollar sign but stays before other
  // letters: "a\"b\$c\d" becomes a"b$c\d. A lone backslash at the end of an unquoted line is kept,
  // but inside an open double quote it is a quoting error. A # starts a comment at the start of a
  // word, not within a#b, and the comment ends at the line feed.
  const std::vector<CustomCase> cases{
      {"agent --flag 'a b'", {"agent", "--flag", "a b"}, ""},
      {"my\\ agent", {"my agent"}, ""},
      {"'it''s'", {"its"}, ""},
      {"agent\\", {"agent\\"}, ""},
      {"agent ''", {"agent", ""}, ""},
      {"  agent\t\n x  ", {"agent", "x"}, ""},
      {"agent \"a\\\"b\\$c\\d\"", {"agent", "a\"b$c\\d"}, ""},
      {"agent a#b # comment\nnext", {"agent", "a#b", "next"}, ""},
      {"agent $HOME ~ *", {"agent", "$HOME", "~", "*"}, ""},
      {"/opt/agent", {"/opt/agent"}, ""},
      {"", {}, tsr_agent::acp::kNoCommand},
      {"  # note", {}, tsr_agent::acp::kNoCommand},
      {"agent 'open", {}, tsr_agent::acp::kQuotingError},
      {"agent \"open", {}, tsr_agent::acp::kQuotingError},
      {"agent \"x\\", {}, tsr_agent::acp::kQuotingError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    auto launch = Launch::custom(c.line);
    if (c.words.empty()) {
      ASSERT_FALSE(launch.has_value());
      EXPECT_EQ(launch.error(), c.error);
      continue;
    }
    ASSERT_TRUE(launch.has_value()) << launch.error();
    EXPECT_EQ(launch->executable, fs::path(c.words.front()));
    // The first word became the executable, so the arguments start at the second one.
    EXPECT_EQ(launch->args, std::vector<std::string>(c.words.begin() + 1, c.words.end()));
    EXPECT_TRUE(launch->env.empty());
  }
}

// A slash in the program decides: with one, the path is joined to the current folder; a bare name
// is left alone, so it can still be looked up in PATH. The joined path is not normalized, and
// ./agent keeps its dot.
TEST(AcpLaunch, RelativeProgramsJoinTheCurrentFolder) {
  const fs::path here = fs::current_path();
  EXPECT_EQ(Launch::custom("./agent")->executable, here / "./agent");
  EXPECT_EQ(Launch::custom("bin/agent -x")->executable, here / "bin/agent");
  EXPECT_EQ(Launch::custom("agent")->executable, fs::path("agent"));
}

TEST(AcpLaunch, StoredFormsRoundTripAndRequireTheirMembers) {
  // The environment is given as B, A on purpose: the written text has its keys in sorted order,
  // whatever the order here.
  Launch launch{"/bin/agent", {"a", "b"}, {{"B", "2"}, {"A", "1"}}};
  EXPECT_EQ(json_text::write(launch.to_json()), R"({"args":["a","b"],"env":{"A":"1","B":"2"},"executable":"/bin/agent"})");
  const json_text::Reader r;
  EXPECT_EQ(*r.read<Launch>(launch.to_json()), launch);
  // The env member is missing, and a stored launch without it is refused rather than read with an
  // empty environment.
  EXPECT_FALSE(r.read<Launch>(*json_text::parse(R"({"args":[],"executable":"x"})")).has_value());
  // Options differ from Launch here: absent members are accepted and give the default value.
  const auto options = r.read<tsr_agent::acp::Options>(*json_text::parse("{}"));
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(*options, tsr_agent::acp::Options{});
  EXPECT_EQ(json_text::write(tsr_agent::acp::Options{"m", "high"}.to_json()), R"({"effort":"high","model":"m"})");
}

TEST(AcpLaunch, TheChildSeesItsEnvironmentButNeverTheSigningSeed) {
  // The seed reaches the child by two routes, inherited from this process and named in the
  // launch's own env. Both must be filtered, so both are set before the start.
  ScopedEnv seed("TESSARINE_CLOUD_SIGNING_SEED", "inherited-seed");
  TempDir dir;
  // The child blocks on its standard input, so its environment can be read
  // while it runs.
  Launch launch{"cat", {}, {{"TSR_AGENT_TEST", "visible"}, {"TESSARINE_CLOUD_SIGNING_SEED", "set-by-env"}}};
  auto child = launch.start(dir.path());
  ASSERT_TRUE(child.has_value()) << child.error();
  // Linux shows the environment block given at exec here, as NAME=value entries that each end in a
  // NUL byte, hence the split on '\0' below.
  std::ifstream environ_file("/proc/" + std::to_string(child->pid()) + "/environ");
  std::stringstream text;
  text << environ_file.rdbuf();
  std::vector<std::string> entries;
  std::string entry;
  while (std::getline(text, entry, '\0')) entries.push_back(entry);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "TSR_AGENT_TEST=visible"), entries.end());
  for (const auto& e : entries) EXPECT_FALSE(e.starts_with("TESSARINE_CLOUD_SIGNING_SEED=")) << e;

  // The pipes carry what we write back to us.
  const std::string hello = "hello\n";
  ASSERT_EQ(::write(child->input(), hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  ::close(child->release_input());
  // Closing the released input gave cat its end of file; it then exits and closes its output,
  // which lets this read finish.
  EXPECT_EQ(read_all(child->output()), hello);
}

TEST(AcpLaunch, RunsInTheGivenFolderAndAReleasedChildLeavesNoProcess) {
  TempDir dir;
  // Kept outside the inner block because the child object is gone when the process id is checked.
  int pid = 0;
  {
    // exec makes cat take over the shell's process id, and cat waits for input, so the process is
    // still running when the child object is destroyed.
    auto child = Launch{"sh", {"-c", "pwd; exec cat"}, {}}.start(dir.path());
    ASSERT_TRUE(child.has_value()) << child.error();
    pid = child->pid();
    // Read byte by byte up to the line feed, since cat holds the output open and read_all would
    // not return.
    std::string line;
    char c = 0;
    while (::read(child->output(), &c, 1) == 1 && c != '\n') line.push_back(c);
    // Both sides are resolved because the temporary folder may be reached through a symbolic link,
    // which pwd can print differently.
    EXPECT_EQ(fs::canonical(line), fs::canonical(dir.path()));
  }
  // Reaped as well as killed: no process (not even a zombie) keeps the id.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

// A failed exec must come back from start() as an error with the system's reason, not as a child
// that exits at once.
TEST(AcpLaunch, AMissingProgramSaysWhy) {
  TempDir dir;
  const fs::path missing = dir.path() / "no-such-agent";
  auto child = Launch{missing, {}, {}}.start(dir.path());
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "Could not start " + missing.string() + ": No such file or directory");
  auto bare = Launch{"tsr-no-such-agent", {}, {}}.start(dir.path());
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error(), "Could not start tsr-no-such-agent: No such file or directory");
}

// The program exists in a folder that is named just in the launch's env, so the lookup has to use
// that PATH and not the one of the test process.
TEST(AcpLaunch, ABareNameIsFoundInTheChildsOwnPath) {
  TempDir dir;
  write_file(dir.path() / "bin" / "my-agent", "#!/bin/sh\necho found\n", true);
  auto child = Launch{"my-agent", {}, {{"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"}}}.start(dir.path());
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_EQ(read_all(child->output()), "found\n");
}

TEST(Registry, ValidVersions) {
  // 10 + 1 + 10 + 1 + 18 characters make exactly 40, the longest length accepted; one more digit
  // below is refused although the form is still right.
  const std::string forty = "1234567890.1234567890." + std::string(18, '7');
  ASSERT_EQ(forty.size(), 40u);
  for (std::string_view v : {std::string_view("1.4.2"), std::string_view("0.0.0"), std::string_view("01.002.3"),
                             std::string_view(forty)})
    EXPECT_TRUE(valid_version(v)) << v;
  const std::string forty_one = forty + "7";
  // The form is exactly three non-empty groups of digits with single dots between them, so
  // prefixes and suffixes such as v or -beta are refused too.
  for (std::string_view v : {std::string_view("1.4"), std::string_view("1.4.2.1"), std::string_view("1.4.2-beta"),
                             std::string_view("v1.4.2"), std::string_view("1..2"), std::string_view(".1.2"),
                             std::string_view("1.2."), std::string_view(""), std::string_view("a.b.c"),
                             std::string_view(forty_one)})
    EXPECT_FALSE(valid_version(v)) << v;
}

struct PinCase {
  std::string_view package;
  bool npx;
  std::string_view pinned;  // "" when refused
};

TEST(Registry, PinningToTheEntrysVersion) {
  const std::vector<PinCase> cases{
      {"name", true, "name@1.4.2"},
      {"name", false, "name@1.4.2"},
      {"name@1.4.2", true, "name@1.4.2"},
      {"name@1.4.2", false, "name@1.4.2"},
      {"name==1.4.2", false, "name@1.4.2"},
      {"@scope/name", true, "@scope/name@1.4.2"},
      {"@scope/name@1.4.2", true, "@scope/name@1.4.2"},
      {"a.b_c-d", true, "a.b_c-d@1.4.2"},
      {"name@1.4.3", true, ""},
      {"name@latest", true, ""},
      {"name=1.4.2", false, ""},
      {"name==1.4.2", true, ""},
      {"@scope", true, ""},
      {"@scope/a/b", true, ""},
      {"@scope/name", false, ""},
      {"-name", true, ""},
      {".name", true, ""},
      {"_name", true, ""},
      {"na me", true, ""},
      {"name[x]", true, ""},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.package) + (c.npx ? " (npx)" : " (uvx)"));
    auto pinned = pinned_package(c.package, "1.4.2", c.npx);
    if (c.pinned.empty()) {
      ASSERT_FALSE(pinned.has_value());
      EXPECT_EQ(pinned.error(), kBadPackage);
    } else {
      ASSERT_TRUE(pinned.has_value()) << pinned.error();
      EXPECT_EQ(*pinned, c.pinned);
    }
  }
  // The version is checked as well: 1.4 has two groups, so even a good name is refused.
  EXPECT_FALSE(pinned_package("name", "1.4", true).has_value());
}

// A HOME with fake runners in .local/bin and an empty PATH.
class Runners : public ::testing::Test {
 protected:
  Runners() : home_("HOME", dir_.path().string()), path_("PATH", std::string()) {}
  fs::path bin() const { return dir_.path() / ".local" / "bin"; }
  void put(std::string_view name) { write_file(bin() / name, "#!/bin/sh\nexit 0\n", true); }

  // Must stay the first member: home_ is built from its path, and members are initialized in
  // declaration order. On destruction the variables are restored before the folder is deleted.
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv path_;
};

TEST_F(Runners, NpxNeedsNodeAndComesFirstOnPath) {
  // npx alone is not enough; without node beside it the launch is refused with the same message as
  // for a missing npx.
  put("npx");
  auto missing_node = package_launch("npx", "name@1.4.2", {"--acp"}, {});
  ASSERT_FALSE(missing_node.has_value());
  EXPECT_EQ(missing_node.error(), kNeedsNpx);

  put("node");
  auto launch = package_launch("npx", "name@1.4.2", {"--acp", "x"}, {{"PATH", "/registry/bin"}, {"K", "v"}});
  ASSERT_TRUE(launch.has_value()) << launch.error();
  EXPECT_EQ(launch->executable, bin() / "npx");
  EXPECT_EQ(launch->args, (std::vector<std::string>{"--yes", "name@1.4.2", "--acp", "x"}));
  // The entry's own PATH is replaced, not extended, while its other variables pass through. The
  // process PATH is empty here, so no colon follows the runner's folder.
  EXPECT_EQ(launch->env.at("PATH"), bin().string());
  EXPECT_EQ(launch->env.at("K"), "v");
}

TEST_F(Runners, PathKeepsTheProcessFoldersAfterTheRunner) {
  put("npx");
  put("node");
  // Relative and missing folders are skipped in the search but passed on.
  ScopedEnv path("PATH", "/nonexistent-tsr-bin:relative");
  auto launch = package_launch("npx", "name@1.4.2", {}, {});
  ASSERT_TRUE(launch.has_value()) << launch.error();
  EXPECT_EQ(launch->env.at("PATH"), bin().string() + ":/nonexistent-tsr-bin:relative");
}

TEST_F(Runners, UvxTakesNoYesAndAnAbsentRunnerSaysWhatToInstall) {
  // An installed uvx would upset the check for an absent one; the skip leaves the test at once.
  if (fs::exists("/usr/bin/uvx") || fs::exists("/usr/local/bin/uvx")) GTEST_SKIP() << "uvx is installed here";
  auto missing = package_launch("uvx", "name@1.4.2", {}, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), kNeedsUvx);
  // Not executable: not a runner.
  write_file(bin() / "uvx", "#!/bin/sh\n", false);
  // The file exists with mode 0600, so its presence alone does not make it a runner.
  EXPECT_FALSE(runner("uvx").has_value());
  // Overwrites the same file and sets mode 0700, which turns it into a runner.
  put("uvx");
  auto launch = package_launch("uvx", "name@1.4.2", {"serve"}, {});
  ASSERT_TRUE(launch.has_value()) << launch.error();
  EXPECT_EQ(launch->args, (std::vector<std::string>{"name@1.4.2", "serve"}));
}

TEST(InstalledAgents, ABinaryAgentNeedsItsProgramFile) {
  TempDir dir;
  const fs::path program = dir.path() / "agent";
  write_file(program, "#!/bin/sh\n", true);
  InstalledAgent agent{"Agent", "1.0.0", std::nullopt,
                       InstalledLaunch{InstalledLaunch::Binary{Launch{program, {"--acp"}, {{"K", "v"}}}}}};
  auto launch = agent.launch_command();
  ASSERT_TRUE(launch.has_value()) << launch.error();
  EXPECT_EQ(*launch, std::get<InstalledLaunch::Binary>(agent.launch.form).launch);
  fs::remove(program);
  // A folder at the program's path exists too, but it is not a program file and gives the same
  // error as nothing at all. The same agent object succeeded above, so the disk is checked at each
  // call.
  fs::create_directory(program);
  ASSERT_FALSE(agent.launch_command().has_value());
  EXPECT_EQ(agent.launch_command().error(), kMissingExecutable);
  fs::remove(program);
  EXPECT_EQ(agent.launch_command().error(), kMissingExecutable);
}

TEST(InstalledAgents, StoredForm) {
  const json_text::Reader r;
  InstalledAgent agent{"Agent", "1.0.0", std::nullopt,
                       InstalledLaunch{InstalledLaunch::Npx{Package{"name@1.0.0", {"--acp"}, {{"K", "v"}}}}}};
  // The launch is stored as an object whose single key names the form, and an absent website is
  // written as null. Reading accepts a missing website member as well.
  EXPECT_EQ(json_text::write(agent.to_json()),
            R"({"launch":{"Npx":{"args":["--acp"],"env":{"K":"v"},"package":"name@1.0.0"}},"name":"Agent","version":"1.0.0","website":null})");
  EXPECT_EQ(*r.read<InstalledAgent>(agent.to_json()), agent);
  auto no_website = r.read<InstalledAgent>(
      *json_text::parse(R"({"launch":{"Uvx":{"args":[],"env":{},"package":"p@1.0.0"}},"name":"A","version":"1.0.0"})"));
  ASSERT_TRUE(no_website.has_value());
  EXPECT_FALSE(no_website->website.has_value());
  // In order: env is missing, the form's name has the wrong case, two forms at once, no form, and
  // a bare string in place of an object.
  for (std::string_view bad : {
           R"({"Npx":{"args":[],"package":"p"}})",
           R"({"npx":{"args":[],"env":{},"package":"p"}})",
           R"({"Npx":{"args":[],"env":{},"package":"p"},"Uvx":{"args":[],"env":{},"package":"p"}})",
           R"({})",
           R"("Binary")",
       }) {
    // The text itself is valid JSON, so the refusal comes from its shape and not from the parser.
    EXPECT_FALSE(r.read<InstalledLaunch>(*json_text::parse(bad)).has_value()) << bad;
  }
}

}  // namespace
