// The Secret Service store against a real gnome-keyring-daemon: the test
// runs itself again inside a private D-Bus session (dbus-run-session) with a
// keyring unlocked for it, under a HOME of its own, and then looks for the
// secrets it used in everything that run left behind: its standard error
// and every file under that HOME.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cloud_fixture.hpp"

extern char** environ;

namespace tsr_cloud_client::cloud::testing {
namespace {

namespace fs = std::filesystem;
using Signed = std::expected<Account, std::string>;
using Flag = std::expected<bool, std::string>;
using Done = std::expected<void, std::string>;
using Loaded = std::expected<std::optional<std::string>, std::string>;

constexpr const char* kInner = "TSR_KEYRING_INNER";
constexpr std::string_view kStoredSecret = "tsr-keyring-secret-7f3a9c51";
constexpr std::size_t kAccessLength = 64;

std::string access_token_of(int n) {
  std::string t = "access-" + std::to_string(n);
  return t + std::string(kAccessLength - t.size(), 'a');
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<fs::path> on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / program;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The part that runs inside the private session.
TEST(SecretServiceInner, SavesLoadsAndClears) {
  if (!std::getenv(kInner)) GTEST_SKIP() << "runs inside SecretService.ARealKeyringKeepsTheSession";
  const std::string account = "test|account";
  ASSERT_TRUE(credentials::store::clear(account).has_value());  // nothing there yet
  EXPECT_EQ(credentials::store::load(account), Loaded(std::optional<std::string>()));
  const std::string bytes = std::string(kStoredSecret) + std::string("\0\xff\x01", 3);
  ASSERT_TRUE(credentials::store::save(account, bytes).has_value());
  EXPECT_EQ(credentials::store::load(account), Loaded(std::optional<std::string>(bytes)));
  ASSERT_TRUE(credentials::store::save(account, "replaced").has_value());
  EXPECT_EQ(credentials::store::load(account), Loaded(std::optional<std::string>("replaced")));
  EXPECT_EQ(credentials::store::load("test|other"), Loaded(std::optional<std::string>()));
  ASSERT_TRUE(credentials::store::clear(account).has_value());
  EXPECT_EQ(credentials::store::load(account), Loaded(std::optional<std::string>()));
  ASSERT_TRUE(credentials::store::save(account, bytes).has_value());  // left for the HOME scan

  // A whole session through the keyring: sign in, start again, sign out.
  for (const char* v : kVariables) unsetenv(v);
  auto fake = FakeCloud::start({test_seed()});
  ASSERT_TRUE(fake.has_value());
  (*fake)->set_access_length(kAccessLength);
  (*fake)->expect_email("ada@example.com", "123456");
  setenv("TESSARINE_CLOUD_URL", (*fake)->cloud_url().c_str(), 1);
  setenv("TESSARINE_SUPABASE_URL", (*fake)->auth_url().c_str(), 1);
  setenv("TESSARINE_SUPABASE_PUBLISHABLE_KEY", (*fake)->publishable_key().c_str(), 1);
  setenv("TESSARINE_CLOUD_SIGNING_SEED", tsr_cloud_client::testing::seed_text(test_seed()).c_str(),
         1);
  Options options;
  options.deployment = {};
  {
    auto cloud = Cloud::create(options);
    ASSERT_TRUE(cloud.has_value()) << cloud.error();
    auto account_got =
        run_job<Signed>([&] { return cloud->verify_email_code("ada@example.com", "123456"); });
    ASSERT_TRUE(account_got.has_value()) << account_got.error();
    auto stored = credentials::store::load(cloud->credential_id());
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ(parse_as<Tokens>(**stored), Tokens(access_token_of(1), "refresh-1"));
  }
  auto restarted = Cloud::create(options);
  ASSERT_TRUE(restarted.has_value());
  EXPECT_EQ(run_job<Flag>([&] { return restarted->restore(); }), true);
  EXPECT_TRUE(run_job<Signed>([&] { return restarted->account(); }).has_value());
  EXPECT_TRUE(run_job<Done>([&] { return restarted->sign_out(); }).has_value());
  EXPECT_EQ(credentials::store::load(restarted->credential_id()),
            Loaded(std::optional<std::string>()));
  EXPECT_EQ(run_job<Flag>([&] { return restarted->restore(); }), false);
}

TEST(SecretService, ARealKeyringKeepsTheSession) {
  if (std::getenv(kInner)) GTEST_SKIP() << "the outer run";
  const auto session = on_path("dbus-run-session");
  const auto daemon = on_path("gnome-keyring-daemon");
  if (!session || !daemon) {
    if (std::getenv("CI")) FAIL() << "dbus-run-session and gnome-keyring-daemon are needed";
    GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon";
  }
  char pattern[] = "/tmp/tsr-keyring-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path home = dir / "home";
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);

  const std::string self = fs::read_symlink("/proc/self/exe");
  // The keyring's own password is the test's, not a secret of the program.
  const std::string script =
      "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; "
      "exec \"$0\" --gtest_filter=SecretServiceInner.SavesLoadsAndClears";
  std::vector<std::string> argv = {session->string(), "--", "/bin/sh", "-c", script, self};
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("DBUS_") ||
        entry.starts_with("TESSARINE_"))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env.push_back(std::string(kInner) + "=1");
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the keyring run did not finish";
    }
    std::this_thread::sleep_for(50ms);
  }
  const std::string out = read_file(dir / "stdout");
  const std::string err = read_file(dir / "stderr");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;

  // The keyring wrote its file under HOME; no secret is readable there.
  std::string files;
  std::size_t keyrings = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    keyrings += it->path().extension() == ".keyring";
    files += read_file(it->path());
  }
  EXPECT_GE(keyrings, 1u);
  const std::string secrets[] = {std::string(kStoredSecret),
                                 access_token_of(1),
                                 access_token_of(2),
                                 "refresh-1",
                                 tsr_cloud_client::testing::seed_text(test_seed()),
                                 tsr_cloud_client::testing::FakeCloudOptions{}.publishable_key};
  for (const auto& secret : secrets) {
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(files.find(secret), std::string::npos) << secret;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tsr_cloud_client::cloud::testing
