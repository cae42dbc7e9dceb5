// One interactive instance per user: a second interactive process started
// with documents or `tessarine://` links (a double click in the file
// manager, a link in the browser) hands them to the running one over a
// local socket and ends with 0; the running one opens them as if they had
// been picked. The socket lives in `$XDG_RUNTIME_DIR/tessarine`, a folder
// that must be the user's own with mode 0700, and both ends check that the
// other is the same user (SO_PEERCRED); anything else is refused and the
// process runs on its own. A handoff carries paths and at most 4 links of
// at most 8192 bytes; the rest is dropped.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine::desktop::forward {

inline constexpr std::size_t kMaxLinks = 4;
inline constexpr std::size_t kMaxLinkBytes = 8192;

struct Handoff {
  std::vector<std::filesystem::path> paths;
  std::vector<std::string> links;
  bool empty() const { return paths.empty() && links.empty(); }
  friend bool operator==(const Handoff&, const Handoff&) = default;
};

// The links among the arguments after the program name ("tessarine:…").
std::vector<std::string> links_of(std::span<const std::string> args);

// The arguments with each local "file://" URI (no host, or "localhost") as
// the path it names, percent-decoded: the desktop entry takes URLs, and
// file managers hand documents over that way.
std::vector<std::string> local_arguments(std::span<const std::string> args);

// Records "F" + path or "L" + link, each ended by a zero byte.
std::string encode(const Handoff& handoff);
// Paths and links in order; links beyond 4 or longer than 8192 bytes are
// dropped, as is any record of an unknown kind or without its end.
Handoff decode(std::string_view bytes);

// The folder is a directory owned by `uid` that nobody else may enter
// (mode 0700); otherwise why not.
std::expected<void, std::string> check_folder(const std::filesystem::path& folder, uid_t uid);
// The socket file is a socket owned by `uid`.
std::expected<void, std::string> check_socket(const std::filesystem::path& socket, uid_t uid);
// `$XDG_RUNTIME_DIR/tessarine`, made with mode 0700 when missing and then
// checked; an error without `XDG_RUNTIME_DIR`.
std::expected<std::filesystem::path, std::string> socket_folder();
std::filesystem::path socket_in(const std::filesystem::path& folder);

// Hands the documents and links to the instance listening on `socket`.
// True once that instance took them; false when no instance listens (or it
// did not answer); an error when the socket or its peer is refused.
std::expected<bool, std::string> send(const std::filesystem::path& socket, const Handoff& handoff);

// The running instance's end: a thread accepts handoffs from the same user
// and gives each to `deliver`. Stopped and the socket removed when the
// listener goes.
class Listener {
 public:
  using Deliver = std::function<void(Handoff)>;
  // Takes over a socket nobody answers on; an error when another instance
  // listens or the socket cannot be made.
  static std::expected<std::unique_ptr<Listener>, std::string> listen(const std::filesystem::path& socket,
                                                                       Deliver deliver);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  struct State;
  explicit Listener(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tessarine::desktop::forward
