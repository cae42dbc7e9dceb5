/*
 * Turns an installed agent's record into a command that can be started, and reads and writes that
 * record as JSON. An agent is either a binary with its own launch data or a package run through
 * npx or uvx. For a package, the runner is searched for on each launch and its folder is put at
 * the front of the child's PATH. Failures come back as text in std::expected or as a JSON reader
 * error. The environment and the file system are read afresh, with nothing cached between calls.
 */
#include "tsr_agent/registry.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace tsr_agent::registry {
namespace {

using json_text::Member;
using json_text::Value;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Begins with an ASCII letter or digit; then letters, digits, "-", "." and "_".
bool valid_name_part(std::string_view part) {
  // A slash is not allowed here, so a scoped name has to be split before its halves are checked.
  if (part.empty() || !ascii_alnum(part.front())) return false;
  for (char c : part)
    if (!ascii_alnum(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

// stat follows symbolic links, so a link to a program counts. Any one of the three execute bits is
// enough, whoever it applies to.
bool executable_file(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// Keeps empty entries, since in PATH they stand for the current folder: "a::b" gives "a", "" and
// "b", and an empty string gives one empty entry.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> folders;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path.find(':', from);
    folders.emplace_back(path.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  return folders;
}

// An unset PATH and an empty one look the same to callers.
std::string process_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

// The first folder with a match wins, so the order of `folders` is the priority. Relative and
// empty entries are resolved against `here`.
std::optional<std::filesystem::path> find_in(const std::vector<std::string>& folders, const std::filesystem::path& here,
                                             std::string_view name) {
  for (const auto& folder : folders) {
    std::filesystem::path dir(folder.empty() ? "." : folder);
    if (dir.is_relative()) dir = here / dir;
    const auto candidate = dir / name;
    if (executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

Value string_array(const std::vector<std::string>& items) {
  Value::Array out;
  for (const auto& s : items) out.push_back(Value::string(s));
  return Value::array(std::move(out));
}

Value string_map(const Env& env) {
  Value::Object out;
  for (const auto& [k, v] : env) out.push_back(Member{k, {}, {}, Value::string(v)});
  return Value::object(std::move(out));
}

json_text::Result<Package> read_package(const json_text::Reader& r, const Value& v, std::string_view phrase) {
  Package p;
  auto done = json_text::Record(r, v, phrase)
                  .required("args", p.args)
                  .required("env", p.env)
                  .required("package", p.package)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(p));
}

}  // namespace

// Accepts exactly three dot-separated runs of digits, at most 40 characters in all. "1.2.3" ends
// with parts = 2 and run = 1 and passes; "1.2", "1..3", "1.2." and "1.2.3-beta" are refused.
bool valid_version(std::string_view version) {
  if (version.size() > 40) return false;
  int parts = 0;
  std::size_t run = 0;
  for (char c : version) {
    if (ascii_digit(c)) {
      ++run;
    } else if (c == '.') {
      if (run == 0) return false;
      ++parts;
      run = 0;
    } else {
      return false;
    }
  }
  return run > 0 && parts == 2;
}

// Finds npx or uvx. The absolute folders of PATH come first, then two folders under HOME, then
// fixed system folders, so a tool installed outside PATH is still found.
std::expected<std::filesystem::path, std::string> runner(std::string_view name) {
  std::error_code ec;
  const auto here = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(ec.message());
  const std::string own = process_path();
  std::vector<std::string> folders;
  // Relative and empty PATH entries are dropped, so the runner is not picked up from whatever
  // folder the process happens to be in.
  for (auto& folder : split_path(own))
    if (std::filesystem::path(folder).is_absolute()) folders.push_back(std::move(folder));
  if (const char* home = std::getenv("HOME")) {
    folders.push_back((std::filesystem::path(home) / ".local/bin").string());
    folders.push_back((std::filesystem::path(home) / ".cargo/bin").string());
  }
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) folders.emplace_back(fixed);
  // A colon separates PATH entries, so a folder containing one could not be added to the child's
  // PATH. split_path leaves none, which means one found here came from HOME.
  for (const auto& folder : folders)
    if (folder.find(':') != std::string::npos)
      return std::unexpected(std::make_error_code(std::errc::invalid_argument).message());

  const bool npx = name == "npx";
  const std::string_view missing = npx ? kNeedsNpx : kNeedsUvx;
  const auto found = find_in(folders, here, name);
  if (!found) return std::unexpected(std::string(missing));
  if (!npx) return *found;
  // npx runs on node, so finding npx alone is not enough. A node beside it will do, because
  // package_launch puts that folder first in the child's PATH.
  if (executable_file(found->parent_path() / "node")) return *found;
  // Here the full PATH counts, relative entries included, because the child inherits it. The check
  // for empty matters: split_path("") yields one empty entry, which would search the current
  // folder.
  if (!own.empty() && find_in(split_path(own), here, "node")) return *found;
  return std::unexpected(std::string(missing));
}

std::expected<std::string, std::string> pinned_package(std::string_view package, std::string_view version,
                                                       bool npx) {
  const auto refused = std::unexpected(std::string(kBadPackage));
  if (!valid_version(version)) return refused;
  const bool scoped = package.starts_with('@');
  // The leading "@" of a scoped name is skipped, or it would be taken for the start of the
  // version.
  const std::size_t search = scoped ? 1 : 0;
  const std::size_t end = package.find_first_of("@=", search);
  const std::string_view name = package.substr(0, end);
  const std::string_view rest = end == std::string_view::npos ? std::string_view{} : package.substr(end);
  if (scoped) {
    if (!npx) return refused;
    const std::string_view inner = name.substr(1);
    const std::size_t slash = inner.find('/');
    // Both halves must be valid, so a second slash, as in "@a/b/c", is refused along with a
    // missing one.
    if (slash == std::string_view::npos || !valid_name_part(inner.substr(0, slash)) ||
        !valid_name_part(inner.substr(slash + 1)))
      return refused;
  } else if (!valid_name_part(name)) {
    return refused;
  }
  const bool matches = rest.empty() || (rest.starts_with('@') && rest.substr(1) == version) ||
                       (!npx && rest.starts_with("==") && rest.substr(2) == version);
  if (!matches) return refused;
  return std::string(name) + "@" + std::string(version);
}

std::expected<acp::Launch, std::string> package_launch(std::string_view runner_name, std::string_view pinned,
                                                       const std::vector<std::string>& args, const Env& env) {
  auto found = runner(runner_name);
  if (!found) return std::unexpected(std::move(found.error()));
  acp::Launch launch;
  // Without --yes, npx may stop and ask before it installs a package.
  if (runner_name == "npx") launch.args.emplace_back("--yes");
  // The order matters: what follows the package name is passed to the package and not to the
  // runner.
  launch.args.emplace_back(pinned);
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.env = env;
  if (found->has_parent_path()) {
    const std::string folder = found->parent_path().string();
    // runner() has checked its folders, but a relative HOME is joined to the current folder, which
    // can still bring in a colon.
    if (folder.find(':') != std::string::npos)
      return std::unexpected(std::make_error_code(std::errc::invalid_argument).message());
    const std::string own = process_path();
    // This replaces any PATH that `env` carried. The runner's folder goes first, so its
    // neighbours, such as node, win over others of the same name.
    launch.env["PATH"] = own.empty() ? folder : folder + ":" + own;
  }
  // The path is moved out last because the steps above still read its parent folder.
  launch.executable = std::move(*found);
  return launch;
}

// Writes an object with a single member whose key names the form, the same shape that read_json
// below expects.
Value InstalledLaunch::to_json() const {
  const auto package_json = [](const Package& p) {
    return Value::object({Member{"args", {}, {}, string_array(p.args)}, Member{"env", {}, {}, string_map(p.env)},
                          Member{"package", {}, {}, Value::string(p.package)}});
  };
  if (const auto* binary = std::get_if<Binary>(&form))
    return Value::object({Member{"Binary", {}, {}, binary->launch.to_json()}});
  if (const auto* npx = std::get_if<Npx>(&form))
    return Value::object({Member{"Npx", {}, {}, package_json(npx->package)}});
  return Value::object({Member{"Uvx", {}, {}, package_json(std::get<Uvx>(form).package)}});
}

json_text::Result<InstalledLaunch> read_json(const json_text::Reader& r, const Value& v,
                                             std::type_identity<InstalledLaunch>) {
  if (!v.is_object()) return std::unexpected(r.invalid_type(v, "enum InstalledLaunch"));
  const auto& members = v.members();
  // The only key selects the variant, so an empty object or one with an extra member is refused
  // before any data is read.
  if (members.size() != 1)
    return std::unexpected(r.custom("expected one of `Binary`, `Npx`, `Uvx` as the only member", v));
  const auto& [key, kf, kt, data] = members.front();
  if (key == "Binary") {
    auto launch = r.read<acp::Launch>(data);
    if (!launch) return std::unexpected(std::move(launch.error()));
    return InstalledLaunch{InstalledLaunch::Binary{std::move(*launch)}};
  }
  // Both package forms have the same fields and share read_package; only the phrase for the reader
  // and the wrapping type differ.
  if (key == "Npx" || key == "Uvx") {
    auto package = read_package(r, data, key == "Npx" ? "struct variant InstalledLaunch::Npx"
                                                      : "struct variant InstalledLaunch::Uvx");
    if (!package) return std::unexpected(std::move(package.error()));
    if (key == "Npx") return InstalledLaunch{InstalledLaunch::Npx{std::move(*package)}};
    return InstalledLaunch{InstalledLaunch::Uvx{std::move(*package)}};
  }
  return std::unexpected(r.custom("unknown variant `" + key + "`, expected one of `Binary`, `Npx`, `Uvx`", v));
}

// Builds the command at the time of launch. A binary has to exist as a regular file at that
// moment; for a package, the stored string goes on unchanged and runner() does the search.
std::expected<acp::Launch, std::string> InstalledAgent::launch_command() const {
  if (const auto* binary = std::get_if<InstalledLaunch::Binary>(&launch.form)) {
    std::error_code ec;
    // With `ec` passed in, a file system error makes this false instead of throwing, so it ends in
    // the same message as a missing file.
    if (std::filesystem::is_regular_file(binary->launch.executable, ec)) return binary->launch;
    return std::unexpected(std::string(kMissingExecutable));
  }
  if (const auto* npx = std::get_if<InstalledLaunch::Npx>(&launch.form))
    return package_launch("npx", npx->package.package, npx->package.args, npx->package.env);
  const auto& uvx = std::get<InstalledLaunch::Uvx>(launch.form);
  return package_launch("uvx", uvx.package.package, uvx.package.args, uvx.package.env);
}

Value InstalledAgent::to_json() const {
  // An absent website is still written, as a default Value, so the object has the same four
  // members every time.
  return Value::object({Member{"launch", {}, {}, launch.to_json()}, Member{"name", {}, {}, Value::string(name)},
                        Member{"version", {}, {}, Value::string(version)},
                        Member{"website", {}, {}, website ? Value::string(*website) : Value()}});
}

// The launch field is read by the InstalledLaunch overload above; the type_identity parameter
// carries no data and only tells the overloads apart.
json_text::Result<InstalledAgent> read_json(const json_text::Reader& r, const Value& v,
                                            std::type_identity<InstalledAgent>) {
  InstalledAgent agent;
  auto done = json_text::Record(r, v, "struct InstalledAgent")
                  .required("launch", agent.launch)
                  .required("name", agent.name)
                  .required("version", agent.version)
                  .optional("website", agent.website)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(agent));
}

}  // namespace tsr_agent::registry
