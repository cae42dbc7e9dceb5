/*
 * Passes file paths and links from a newly started process to an instance already running, over a
 * Unix stream socket in the user's runtime folder. The sender connects, writes the encoded
 * handoff, closes its writing side and waits for a one-byte answer. The listener's thread accepts
 * a client, checks its user, reads to the end, answers, and then calls the deliver callback. Both
 * ends check ownership, and their waits on a peer are bounded by kWaitMs. Helpers also pick links
 * out of the command line and turn file URIs into paths.
 */
#include "tessarine/desktop/forward.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "ecs/log.hpp"

namespace tessarine::desktop::forward {

namespace {

// A handoff larger than this is cut off: nobody double-clicks that many files.
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
// How long either end waits for the other.
constexpr int kWaitMs = 3000;
// The answer byte that makes send return true. It confirms that the bytes were read and decoded,
// not that deliver has run.
constexpr char kTaken = 'k';

std::string error_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind, so the descriptor is
// closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The length must stay below sizeof sun_path, 108 bytes on Linux, so a path has at most 107 bytes
// and the zeroed struct supplies the terminator. Longer paths give none instead of being cut to a
// different name.
std::optional<sockaddr_un> address_of(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path) || text.find('\0') != std::string::npos)
    return std::nullopt;
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

// The kernel records these credentials for the connection, so the peer cannot simply claim another
// uid in its data.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
}

// A hangup counts as ready so that a reader goes on to recv and sees the end of the stream. The
// time limit covers one poll call: a signal restarts it, and a slow peer gets a fresh limit for
// its next chunk.
bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, kWaitMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & (events | POLLHUP)) != 0;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_for(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE could end
    // the process. A send may take part of the bytes, so the loop continues with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything up to the peer's end of writing, at most kMaxBytes.
std::optional<std::string> read_all(int fd) {
  std::string out;
  char buffer[4096];
  while (out.size() < kMaxBytes) {
    if (!wait_for(fd, POLLIN)) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::vector<std::string> links_of(std::span<const std::string> args) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].starts_with("tessarine:")) out.push_back(args[i]);
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a local file URI; none for anything else or a bad escape.
std::optional<std::string> local_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
  if (!uri.starts_with('/')) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out += uri[i];
      continue;
    }
    // Two digits must follow the percent sign. In "/a%4" the sign is at index 2 and the size is 4,
    // so 2 + 2 >= 4 refuses it.
    if (i + 2 >= uri.size()) return std::nullopt;
    const int hi = hex_value(uri[i + 1]), lo = hex_value(uri[i + 2]);
    // %00 is refused too: a path cannot hold NUL, and encode uses that byte to end a record.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    // For %20 this is 2 * 16 + 0 = 32, a space.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

// Entry 0, the program name, is left as it is. Arguments that local_path rejects, plain paths
// among them, also stay unchanged, and positions are kept.
std::vector<std::string> local_arguments(std::span<const std::string> args) {
  std::vector<std::string> out(args.begin(), args.end());
  for (std::size_t i = 1; i < out.size(); ++i)
    if (auto path = local_path(out[i])) out[i] = std::move(*path);
  return out;
}

// A record is a kind byte, the value and a closing NUL. The path /a and the link tessarine:x give
// F/a, NUL, Ltessarine:x, NUL. Values must not contain NUL themselves, or decode would split them.
std::string encode(const Handoff& handoff) {
  std::string out;
  for (const auto& p : handoff.paths) {
    out += 'F';
    out += p.native();
    out += '\0';
  }
  for (const auto& l : handoff.links) {
    out += 'L';
    out += l;
    out += '\0';
  }
  return out;
}

// The reverse of encode, tolerant of odd input: a last record without its NUL is dropped, unknown
// kinds and empty paths are skipped, and links over the size or count limit are left out while
// later paths are still read.
Handoff decode(std::string_view bytes) {
  Handoff out;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) break;
    const char kind = bytes.front();
    // When a record is just a NUL, end is 0 and end - 1 wraps to the largest size, so value spans
    // the rest of the buffer. The kind is then NUL as well, so neither branch uses it.
    const std::string_view value = bytes.substr(1, end - 1);
    bytes.remove_prefix(end + 1);
    if (kind == 'F' && !value.empty()) {
      out.paths.emplace_back(std::string(value));
    } else if (kind == 'L' && value.size() <= kMaxLinkBytes && out.links.size() < kMaxLinks) {
      out.links.emplace_back(value);
    }
  }
  return out;
}

// lstat judges a symbolic link itself, so a link to a suitable folder is still refused. The mask
// 0077 covers the group and other bits: mode 0700 passes, while 0750 leaves 0050 and fails.
std::expected<void, std::string> check_folder(const std::filesystem::path& folder, uid_t uid) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(error_text(folder.string()));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (st.st_uid != uid) return std::unexpected(folder.string() + " belongs to another user");
  if ((st.st_mode & 0077) != 0) return std::unexpected(folder.string() + " is open to other users");
  return {};
}

std::expected<void, std::string> check_socket(const std::filesystem::path& socket, uid_t uid) {
  struct stat st{};
  if (::lstat(socket.c_str(), &st) != 0) return std::unexpected(error_text(socket.string()));
  if (!S_ISSOCK(st.st_mode)) return std::unexpected(socket.string() + " is not a socket");
  if (st.st_uid != uid) return std::unexpected(socket.string() + " belongs to another user");
  return {};
}

std::expected<std::filesystem::path, std::string> socket_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::unexpected("XDG_RUNTIME_DIR is not set");
  const std::filesystem::path folder = std::filesystem::path(runtime) / "tessarine";
  // A folder that already exists is fine at this point; check_folder then decides whether its
  // owner and mode are acceptable, for old and new folders alike.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(error_text(folder.string()));
  if (auto ok = check_folder(folder, ::geteuid()); !ok) return std::unexpected(ok.error());
  return folder;
}

std::filesystem::path socket_in(const std::filesystem::path& folder) { return folder / "instance"; }

// True means an instance took the handoff. False means none did so verifiably: no socket file, no
// connection, or no proper answer in time. An error means the socket was refused or could not be
// made. After false the handoff may still have arrived, if just the answer was lost.
std::expected<bool, std::string> send(const std::filesystem::path& socket, const Handoff& handoff) {
  const auto address = address_of(socket);
  if (!address) return std::unexpected(socket.string() + " cannot name a socket");
  struct stat st{};
  if (::lstat(socket.c_str(), &st) != 0) return false;
  if (auto ok = check_socket(socket, ::geteuid()); !ok) return std::unexpected(ok.error());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(error_text("socket"));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return false;
  if (!same_user(fd.get())) return std::unexpected("the instance on " + socket.string() + " is another user's");
  // The listener reads until the end of the stream, so the shutdown that follows is what lets it
  // answer; without it both ends would wait until the time limit.
  if (!write_all(fd.get(), encode(handoff))) return false;
  (void)::shutdown(fd.get(), SHUT_WR);
  char answer = 0;
  if (!wait_for(fd.get(), POLLIN) || ::recv(fd.get(), &answer, 1, 0) != 1) return false;
  return answer == kTaken;
}

// What the listener's thread works on. Clients are served one after another on that thread, and
// deliver runs there too, so the callback must cope with being called off the thread that created
// the listener.
struct Listener::State {
  std::filesystem::path socket;
  Fd listening;
  // A byte written to stop_write wakes the poll in run, which otherwise waits without a time
  // limit.
  Fd stop_read, stop_write;
  Deliver deliver;
  std::thread thread;

  void serve_one(int client) {
    Fd fd(client);
    if (!same_user(fd.get())) {
      ecs::log::warn("tessarine: a handoff from another user was refused");
      return;
    }
    auto bytes = read_all(fd.get());
    // A client that stalls or fails gets no answer, so its send returns false.
    if (!bytes) return;
    Handoff handoff = decode(*bytes);
    // The answer goes out before deliver so that a slow callback does not use up the sender's
    // waiting time. If the answer cannot be written, the handoff is delivered all the same.
    const char taken = kTaken;
    (void)write_all(fd.get(), std::string_view(&taken, 1));
    if (!handoff.empty()) deliver(std::move(handoff));
  }

  void run() {
    pollfd fds[2] = {{listening.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
    for (;;) {
      const int r = ::poll(fds, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      // The stop pipe is looked at before the listening socket, so waiting clients do not hold up
      // the shutdown.
      if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP)) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int client = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) serve_one(client);
    }
  }
};

Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The order matters: wake the thread, join it, then remove the socket file. The thread uses State
// through a raw pointer, so it must have ended before state_ is destroyed. A client being served
// at that moment is finished first.
Listener::~Listener() {
  const char stop = 0;
  (void)::write(state_->stop_write.get(), &stop, 1);
  if (state_->thread.joinable()) state_->thread.join();
  (void)::unlink(state_->socket.c_str());
}

std::expected<std::unique_ptr<Listener>, std::string> Listener::listen(const std::filesystem::path& socket,
                                                                     Deliver deliver) {
  const auto address = address_of(socket);
  if (!address) return std::unexpected(socket.string() + " cannot name a socket");
  auto state = std::make_unique<State>();
  state->socket = socket;
  state->deliver = std::move(deliver);
  state->listening = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listening) return std::unexpected(error_text("socket"));
  if (::bind(state->listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // Bind reports EADDRINUSE whenever the file exists, even with no process behind it, so the
    // probe below has to tell the two cases apart.
    if (errno != EADDRINUSE) return std::unexpected(error_text(socket.string()));
    // A socket left by an instance that is gone is taken over; one that
    // answers belongs to a running instance.
    if (auto ok = check_socket(socket, ::geteuid()); !ok) return std::unexpected(ok.error());
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
      return std::unexpected("another instance listens on " + socket.string());
    (void)::unlink(socket.c_str());
    if (::bind(state->listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
      return std::unexpected(error_text(socket.string()));
  }
  (void)::chmod(socket.c_str(), 0600);
  if (::listen(state->listening.get(), 8) != 0) return std::unexpected(error_text("listen"));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(error_text("pipe"));
  state->stop_read = Fd(pipe_fds[0]);
  state->stop_write = Fd(pipe_fds[1]);
  // The thread starts last, once the fields it reads are set. State lives on the heap, so this
  // pointer stays valid when the unique_ptr moves into the Listener.
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

}  // namespace tessarine::desktop::forward
