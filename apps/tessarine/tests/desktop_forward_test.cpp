// Handing documents and links to the running instance: the record format
// and its limits, the checks on the socket's folder and owner, and a
// handoff through a real socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tessarine/desktop/forward.hpp"

namespace tessarine::desktop::forward {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns an empty folder for one test, under a root named after the process id. The mode is set
// explicitly because the umask may leave a new folder readable by others, which check_folder
// refuses.
fs::path scratch(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("tsr-forward-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

TEST(Forward, RecordsRoundTripAndLinksAreCappedInNumberAndLength) {
  Handoff h{{"/d/a b.tessarine", "/d/\xff.md"}, {"tessarine://auth/x"}};
  EXPECT_EQ(decode(encode(h)), h) << "paths need not be UTF-8";
  std::string long_link = "tessarine://auth/";
  // One byte over the limit; max_link below is cut to exactly 8192 and must survive.
  long_link.resize(8193, 'x');
  std::string max_link = long_link.substr(0, 8192);
  Handoff many{{}, {long_link, max_link, "tessarine://auth/1", "tessarine://auth/2", "tessarine://auth/3",
                    "tessarine://auth/4"}};
  EXPECT_EQ(decode(encode(many)).links,
            (std::vector<std::string>{max_link, "tessarine://auth/1", "tessarine://auth/2", "tessarine://auth/3"}));
  EXPECT_EQ(decode(std::string("Fno end")).paths.size(), 0u) << "a record without its end is dropped";
  // A record is a tag letter, its text and a closing NUL. The unknown tag X is skipped up to its
  // NUL and the F record after it is still read. The length 9 is needed to carry both NULs.
  EXPECT_EQ(decode(std::string("Xodd\0F/a\0", 9)).paths, (std::vector<fs::path>{"/a"}));
}

// The scheme and its colon are enough, so `tessarine:open` counts without slashes, while options,
// paths and other schemes are left out.
TEST(Forward, LinksAreTheArgumentsOfTheScheme) {
  const std::vector<std::string> args{"tessarine", "--new", "tessarine://auth/cb", "/d/a.tessarine",
                                      "https://x/", "tessarine:open"};
  EXPECT_EQ(links_of(args), (std::vector<std::string>{"tessarine://auth/cb", "tessarine:open"}));
}

// An empty host and `localhost` both mean this machine. A URI with another host, a cut-off escape
// such as `%2`, or an escaped NUL is passed on as it was, so the list keeps its length and order.
TEST(Forward, LocalFileUrisBecomeTheirPaths) {
  const std::vector<std::string> args{"tessarine",
                                      "file:///home/a/My%20Talk.tessarine",
                                      "file://localhost/d/%C3%A9.md",
                                      "file://elsewhere/d/a.tessarine",
                                      "file:///d/bad%2",
                                      "file:///d/nul%00.md",
                                      "tessarine://auth/x",
                                      "/plain/path"};
  EXPECT_EQ(local_arguments(args),
            (std::vector<std::string>{"tessarine", "/home/a/My Talk.tessarine", "/d/\xc3\xa9.md",
                                      "file://elsewhere/d/a.tessarine", "file:///d/bad%2", "file:///d/nul%00.md",
                                      "tessarine://auth/x", "/plain/path"}));
  const std::vector<std::string> program_only{"file:///x"};
  EXPECT_EQ(local_arguments(program_only), program_only) << "the program name is left alone";
}

TEST(Forward, AFolderOrSocketNotOursAloneIsRefused) {
  const fs::path dir = scratch("checks");
  const uid_t me = ::geteuid();
  EXPECT_TRUE(check_folder(dir, me));
  // The expected owner is a parameter, so a foreign owner can be tested by asking for another user
  // id instead of changing the folder's.
  EXPECT_FALSE(check_folder(dir, me + 1)) << "another owner";
  ::chmod(dir.c_str(), 0755);
  const auto wide = check_folder(dir, me);
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().find("open to other users"), std::string::npos) << wide.error();
  ::chmod(dir.c_str(), 0700);
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(check_socket(dir / "file", me)) << "not a socket";
  EXPECT_FALSE(check_folder(dir / "file", me)) << "not a folder";

  // Listening creates the socket file that the next two checks look at.
  auto listener = Listener::listen(socket_in(dir), [](Handoff) {});
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(check_socket(socket_in(dir), me));
  EXPECT_FALSE(check_socket(socket_in(dir), me + 1)) << "another owner's socket";
  fs::remove_all(dir);
}

TEST(Forward, AHandoffReachesTheListenerAndASecondListenerIsRefused) {
  const fs::path dir = scratch("handoff");
  const fs::path socket = socket_in(dir);
  // The handler may run on another thread, so the lock guards `got`. All three are declared
  // outside the block because the handler refers to them and they must outlive the listener.
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<Handoff> got;
  {
    auto listener = Listener::listen(socket, [&](Handoff h) {
      std::lock_guard hold(lock);
      got.push_back(std::move(h));
      arrived.notify_all();
    });
    ASSERT_TRUE(listener) << listener.error();
    EXPECT_FALSE(Listener::listen(socket, [](Handoff) {})) << "an instance listens already";

    const Handoff h{{"/d/b.tessarine"}, {"tessarine://auth/cb"}};
    // The result has three outcomes: true when the handoff was delivered, false when nobody
    // listens, and an error otherwise.
    const auto sent = send(socket, h);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_TRUE(*sent);
    // Declared after the listener, so the lock is released before the listener is destroyed and a
    // handler still running can't be blocked by it.
    std::unique_lock wait(lock);
    // The predicate covers a handoff that arrived before the wait began, whose notification would
    // otherwise be missed.
    ASSERT_TRUE(arrived.wait_for(wait, 10s, [&] { return !got.empty(); }));
    EXPECT_EQ(got.front(), h);
  }
  EXPECT_FALSE(fs::exists(socket)) << "the socket goes with its listener";
  EXPECT_EQ(send(socket, {{"/d/b.tessarine"}, {}}), (std::expected<bool, std::string>(false)))
      << "nobody listens";

  // A socket left behind by an instance that is gone is taken over.
  {
    // Binding creates the socket file and closing the descriptor doesn't remove it, which leaves
    // what a crashed instance would.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(socket));
  // A file with no listener behind it counts as nobody listening, the same as no file at all.
  EXPECT_EQ(send(socket, {{"/d/b.tessarine"}, {}}), (std::expected<bool, std::string>(false)));
  auto again = Listener::listen(socket, [](Handoff) {});
  EXPECT_TRUE(again) << again.error();
  // Ends the listener before its folder is removed.
  again->reset();
  fs::remove_all(dir);
}

TEST(Forward, TheFolderIsMadeInTheRuntimeFolderWithItsMode) {
  const fs::path runtime = scratch("runtime");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // `old` serves afterwards only to tell whether the variable was set; its text is copied before
  // setenv can invalidate it.
  const std::string kept = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const auto folder = socket_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, runtime / "tessarine");
  struct stat st{};
  // lstat doesn't follow links, so the mode read is that of the entry itself.
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(folder->c_str(), 0750);
  // An existing folder with the wrong mode is refused, not quietly narrowed.
  EXPECT_FALSE(socket_folder()) << "a wider mode is refused";
  ::unsetenv("XDG_RUNTIME_DIR");
  // Without a runtime folder there is no fallback location.
  EXPECT_FALSE(socket_folder());
  if (old) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace tessarine::desktop::forward
