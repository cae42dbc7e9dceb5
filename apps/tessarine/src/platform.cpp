/*
 * Answers what the program asks of its platform: which document to start with, where the settings
 * live, how to save them, and how to open a link from a slide. For the document, command-line
 * arguments come before the environment, while the settings path depends on the environment alone.
 * The agents and shared documents folders are derived from that path, so they move with it.
 * Failures come back as empty or error values or are logged, and the file system calls that can
 * fail take an error code rather than throw.
 */
#include "tessarine/platform.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#include "deck_runtime/platform.hpp"

namespace tessarine::platform {

bool flag(std::span<const std::string> args, std::string_view name) {
  return deck_runtime::platform::option(args, name).has_value();
}

bool flag(std::string_view name) { return flag(deck_runtime::platform::process_arguments(), name); }

}  // namespace tessarine::platform

namespace tessarine::platform::native {

namespace {

// Options whose value is never the start document.
constexpr std::array<std::string_view, 6> kValueOptions = {
    "--out", "--file", "--shots", "--script", "--window-size", "--theme-previews"};

// Matches the bare name only. An option written as --out=x is not matched, and `pick` drops it as
// a single argument because of its leading dash.
bool takes_value(std::string_view arg) {
  for (auto o : kValueOptions) {
    if (arg == o) return true;
  }
  return false;
}

// Tries the file option, then the first plain argument, then the environment. With the arguments
// app, --out, a.pdf and talk, both --out and a.pdf are skipped and talk is chosen.
std::optional<std::string> pick(std::span<const std::string> args,
                                std::optional<std::string_view> env_file) {
  if (auto file = deck_runtime::platform::option(args, "file"); file && !file->empty()) {
    return *file;
  }
  // Index 0 is the program's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (takes_value(arg)) {
      ++i;  // the value is skipped, whatever it is
      continue;
    }
    if (arg.empty() || arg.starts_with('-') || arg.find("://") != std::string::npos) continue;
    return arg;
  }
  if (env_file && !env_file->empty()) return std::string(*env_file);
  return std::nullopt;
}

}  // namespace

std::filesystem::path absolute(const std::filesystem::path& path) {
  std::error_code error;
  auto made = std::filesystem::absolute(path, error);
  // If no absolute form can be made, the path is used as given.
  return error ? path : made;
}

std::optional<std::filesystem::path> env_document(std::span<const std::string> args,
                                                  std::optional<std::string_view> env_file) {
  auto chosen = pick(args, env_file);
  if (!chosen) return std::nullopt;
  return absolute(*chosen);
}

std::optional<std::filesystem::path> env_document() {
  const char* env = std::getenv("TESSARINE_FILE");
  std::optional<std::string_view> env_file;
  // A string_view must not be built from a null pointer, so an unset variable leaves the optional
  // empty.
  if (env) env_file = env;
  return env_document(deck_runtime::platform::process_arguments(), env_file);
}

}  // namespace tessarine::platform::native

// ---- preferences, folders, links and platform facts ----------------------

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ecs/log.hpp"
#include "tessarine/pictures.hpp"
#include "window/screenshot.hpp"
#include "tsr_model/resources.hpp"

// POSIX leaves this declaration to the program. It is handed to `posix_spawnp` so that the link
// handler inherits the environment.
extern char** environ;

namespace tessarine::platform {

namespace {

// Compares plain characters, so the result depends neither on the locale nor on the sign of
// `char`.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

// Accepts web and mail links and gives back the trimmed text as typed; the lower-cased scheme
// serves only the comparison. Other schemes, and text without a colon, give nullopt.
std::optional<PresentationLink> presentation_link(std::string_view text) {
  const std::string_view url = trim(text);
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!scheme_char(url[i], i == 0)) return std::nullopt;
    scheme.push_back(lower(url[i]));
  }
  // A URL holds no white space or control characters inside.
  for (char c : url) {
    // Without the cast, bytes above 0x7f would be negative where `char` is signed and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    // Web URLs take any run of slashes before the authority.
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
    // Only the host decides whether the link is accepted. Of user@host:8080, the part up to the
    // last @ goes here and the port goes below, which leaves host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
      // A bracketed IPv6 host contains colons itself, so it ends at the bracket and not at the
      // first colon. Empty brackets hold no host.
      const std::size_t close = host.find(']');
      if (close == std::string_view::npos || close == 1) return std::nullopt;
      host = host.substr(0, close + 1);
    } else {
      host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return std::nullopt;
    return PresentationLink{std::string(url)};
  }
  if (scheme == "mailto") {
    // The address is what comes before the query, so mailto:?subject=x has none and is refused.
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (path.empty()) return std::nullopt;
    return PresentationLink{std::string(url)};
  }
  return std::nullopt;
}

}  // namespace tessarine::platform

namespace tessarine::platform::native {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The folder that holds the preferences file; none for a path without one
// (the root folder). A bare file name lies in the current folder.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
  if (!path.has_relative_path()) return std::nullopt;
  // For a bare file name this is an empty path, not nullopt, so a caller that creates the folder
  // has to check for that.
  return path.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> settings_path() {
  // An empty variable counts as unset here and below, so the search moves on to the next one.
  if (auto named = env("TESSARINE_SETTINGS"); named && !named->empty()) return std::filesystem::path(*named);
  if (auto config = env("XDG_CONFIG_HOME"); config && !config->empty()) {
    return std::filesystem::path(*config) / "tessarine" / "settings.json";
  }
  if (auto home = env("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config" / "tessarine" / "settings.json";
  }
  return std::nullopt;
}

bool settings_override() { return std::getenv("TESSARINE_SETTINGS") != nullptr; }

std::optional<std::string> load_settings() {
  const auto path = settings_path();
  if (!path) return std::nullopt;
  std::error_code error;
  // A missing file, a folder in its place and a failed read all give nullopt, while an empty file
  // gives an empty text.
  if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Writes to a temporary file and then renames it over the settings, so a reader sees either the
// old text or the new one, and a failed write leaves the old file as it was. On success the result
// is the path written.
std::expected<std::string, std::string> save_settings(const std::optional<std::filesystem::path>& path,
                                                      std::string_view text, std::uint32_t pid) {
  if (!path) return std::unexpected(std::string(kNoSettingsFolder));
  std::error_code error;
  // An empty parent means the current folder, where nothing needs creating.
  if (const auto parent = parent_of(*path); parent && !parent->empty()) {
    std::filesystem::create_directories(*parent, error);
    if (error) return std::unexpected(error.message());
  }
  std::filesystem::path temporary = *path;
  // The temporary file lies in the same folder because a rename cannot cross file systems. The
  // process id keeps two running copies apart: settings.json with pid 42 becomes
  // settings.json.42.tmp.
  temporary.replace_extension("json." + std::to_string(pid) + ".tmp");
  const auto fail = [&](std::string message) -> std::expected<std::string, std::string> {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(std::move(message));
  };
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    // `write` may take only part of the text, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because `close` may change errno.
      const std::string message = std::strerror(errno);
      ::close(fd);
      return fail(message);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so the rename waits for its result.
  if (::close(fd) != 0) return fail(std::strerror(errno));
  std::filesystem::rename(temporary, *path, error);
  if (error) return fail(error.message());
  return path->string();
}

std::expected<std::string, std::string> save_settings(std::string_view text) {
  return save_settings(settings_path(), text, static_cast<std::uint32_t>(::getpid()));
}

std::expected<std::filesystem::path, std::string> acp_agents_dir() {
  const auto path = settings_path();
  // Only names the folder and does not create it. A bare settings file name leads to the relative
  // path acp-agents.
  const auto parent = path ? parent_of(*path) : std::nullopt;
  if (!parent) return std::unexpected(std::string(kNoSettingsParent));
  return *parent / "acp-agents";
}

std::expected<std::filesystem::path, std::string> shared_documents_directory() {
  const auto path = settings_path();
  if (!path) return std::unexpected(std::string(kNoApplicationFolder));
  // No settings path at all and a path without a parent are reported with different messages.
  const auto parent = parent_of(*path);
  if (!parent) return std::unexpected(std::string(kInvalidApplicationFolder));
  return *parent / "Shared Documents";
}

std::string asset_root() {
  // Invalid UTF-8 is replaced by the JSON layer's lenient decoding wherever
  // the text is shown; paths here are kept byte for byte.
  return tsr_model::resources::asset_root().string();
}

std::optional<std::vector<std::uint8_t>> image_bytes(std::string_view name) {
  // The current folder is only a fallback. Both lookups go through `confined_file`, so an absolute
  // name or one with ".." is refused in either folder.
  if (auto bytes = pictures::confined_file(tsr_model::resources::asset_root(), name)) return bytes;
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return pictures::confined_file(here, name);
}

std::optional<std::filesystem::path> tour(std::span<const std::string> args) {
  const auto folder = deck_runtime::platform::option(args, "shots");
  if (!folder || folder->empty()) return std::nullopt;
  std::error_code error;
  // A folder that already exists is no error. If it cannot be made there is no tour, so a caller
  // that gets a path can count on the folder having been there.
  std::filesystem::create_directories(*folder, error);
  if (error) return std::nullopt;
  return std::filesystem::path(*folder);
}

std::optional<std::filesystem::path> tour() { return tour(deck_runtime::platform::process_arguments()); }

void tour_finished(ecs::MessageWriter<ecs::AppExit>& exit) { exit.write(ecs::AppExit::success()); }

ecs::Entity save_shot(ecs::Commands& commands, const std::filesystem::path& path) {
  auto shot = commands.spawn(window::Screenshot::primary_window());
  shot.observe(window::save_to_disk(path));
  return shot.id();
}

bool settings_window() { return !flag("settings-modal"); }

void configure_window(window::Window&) {}

bool is_fullscreen(const window::Window& window) { return window.mode != window::WindowMode::Windowed; }

void set_fullscreen(ecs::Mut<window::Window>& window, bool fullscreen) {
  // Any mode but windowed counts as fullscreen, so a window already in another fullscreen mode is
  // left in it. Nothing is written when the state already matches.
  if (is_fullscreen(window.read()) == fullscreen) return;
  window->mode = fullscreen ? window::WindowMode::BorderlessFullscreen : window::WindowMode::Windowed;
}

std::vector<std::string> presentation_link_command(const PresentationLink& link) {
  return {"xdg-open", link.url};
}

void open_presentation_link(const PresentationLink& link) {
  const std::vector<std::string> command = presentation_link_command(link);
  std::vector<char*> argv;
  // The pointers refer into `command`, which therefore has to stay alive and unchanged until the
  // spawn returns. The cast is needed because the call takes non-const strings, though it does not
  // modify them.
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as its input, the handler cannot take keystrokes from the terminal this program
  // was started in.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // Looks the program up in PATH and passes the URL as one argument, with no shell in between. An
  // error comes back as the return value, not in errno.
  const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    ecs::log::warn(std::string("Could not open the presentation link: ") + std::strerror(status));
    return;
  }
  // Nobody waits for the handler; this thread only collects its status so
  // that no zombie is left behind.
  std::thread([pid] {
    int ignored = 0;
    // Only an interrupted wait is repeated; any other error ends the thread. The pid is captured
    // by value, as the function has returned by then.
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace tessarine::platform::native
