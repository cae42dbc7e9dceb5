// Every test process works in a temporary folder of its own: ctest runs many
// copies of a test binary side by side, and tests name their files plainly
// ("tsr-show-in-folder", "shot.png"). Compiled into every test program, it
// points TMPDIR (std::filesystem::temp_directory_path, mkstemp callers and
// the programs a test starts) and TEST_TMPDIR (testing::TempDir) at
// "<TMPDIR or /tmp>/tsr-test-<pid>", and XDG_CONFIG_HOME at its "config"
// folder, before main runs, and removes the folder when the process ends.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ProcessTempFolder {
 public:
  ProcessTempFolder() : owner_(::getpid()) {
    const char* base = std::getenv("TMPDIR");
    const std::filesystem::path root = base && *base ? base : "/tmp";
    path_ = root / ("tsr-test-" + std::to_string(owner_));
    std::error_code error;
    std::filesystem::remove_all(path_, error);  // a crashed run's folder under a reused pid
    if (!std::filesystem::create_directories(path_, error) || error) {
      path_.clear();  // the shared folder stays in use
      return;
    }
    ::setenv("TMPDIR", path_.c_str(), 1);
    ::setenv("TEST_TMPDIR", (path_.string() + "/").c_str(), 1);
    // The program under test reads and writes its settings and managed
    // documents under the user's configuration folder: tests running side
    // by side would otherwise see each other's appearance and recents, and
    // the machine's own. A test that needs its own folder sets it itself.
    ::setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
  }
  ProcessTempFolder(const ProcessTempFolder&) = delete;
  ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;
  ~ProcessTempFolder() {
    // A forked child that exits normally must not take its parent's folder.
    if (path_.empty() || ::getpid() != owner_) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

 private:
  pid_t owner_;
  std::filesystem::path path_;
};

const ProcessTempFolder folder;

}  // namespace
