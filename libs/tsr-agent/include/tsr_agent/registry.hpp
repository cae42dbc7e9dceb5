// Package runners, package pinning and installed agents: finding npx and
// uvx (`runner`), pinning a registry package to its entry's version
// (`pinned_package`), the command that starts a package agent
// (`package_launch`) and the installed-agent record with its launch
// (`InstalledAgent`). The catalogue that lists installable agents and the
// installation itself are in "tsr_agent/registry_catalog.hpp" and
// "tsr_agent/registry_install.hpp".
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_text/reader.hpp"
#include "tsr_agent/acp.hpp"

namespace tsr_agent::registry {

inline constexpr std::string_view kNeedsNpx = "Install Node.js with npm (npx) and make it available on PATH.";
inline constexpr std::string_view kNeedsUvx = "Install uv (uvx) and make it available on PATH.";
inline constexpr std::string_view kBadPackage =
    "The registry entry does not specify a valid package with a matching version.";
inline constexpr std::string_view kMissingExecutable =
    "This ACP executable is missing. Reinstall the agent from Settings → AI Models.";

// Three non-empty runs of ASCII digits joined by ".", at most 40 bytes.
bool valid_version(std::string_view version);

// The full path of "npx" (with Node.js beside it or on PATH) or "uvx",
// searched in the absolute PATH folders, $HOME/.local/bin, $HOME/.cargo/bin,
// /opt/homebrew/bin, /usr/local/bin and /usr/bin; else what to install.
std::expected<std::filesystem::path, std::string> runner(std::string_view name);

// name@version, from the registry's package text at the entry's version.
std::expected<std::string, std::string> pinned_package(std::string_view package, std::string_view version,
                                                       bool npx);

using Env = std::map<std::string, std::string, std::less<>>;

// The runner's command for a pinned package: npx gets "--yes" first, and
// PATH starts with the runner's folder.
std::expected<acp::Launch, std::string> package_launch(std::string_view runner_name, std::string_view pinned,
                                                       const std::vector<std::string>& args, const Env& env);

// A package agent run through npx or uvx; also the registry's "npx" and
// "uvx" distributions.
struct Package {
  std::string package;
  std::vector<std::string> args;
  Env env;
  friend bool operator==(const Package&, const Package&) = default;
};

struct InstalledLaunch {
  struct Binary {
    acp::Launch launch;
    friend bool operator==(const Binary&, const Binary&) = default;
  };
  struct Npx {
    Package package;
    friend bool operator==(const Npx&, const Npx&) = default;
  };
  struct Uvx {
    Package package;
    friend bool operator==(const Uvx&, const Uvx&) = default;
  };
  std::variant<Binary, Npx, Uvx> form;

  // {"Binary": launch}, {"Npx": {"args", "env", "package"}} or {"Uvx": ...}.
  json_text::Value to_json() const;
  friend bool operator==(const InstalledLaunch&, const InstalledLaunch&) = default;
};

json_text::Result<InstalledLaunch> read_json(const json_text::Reader& r, const json_text::Value& v,
                                             std::type_identity<InstalledLaunch>);

struct InstalledAgent {
  std::string name;
  std::string version;
  std::optional<std::string> website;
  InstalledLaunch launch;

  // A Binary agent's stored command while its program file exists, else the
  // missing-executable text; a package agent's `package_launch`.
  std::expected<acp::Launch, std::string> launch_command() const;

  // {"launch", "name", "version", "website"}, "website" null when absent.
  json_text::Value to_json() const;
  friend bool operator==(const InstalledAgent&, const InstalledAgent&) = default;
};

json_text::Result<InstalledAgent> read_json(const json_text::Reader& r, const json_text::Value& v,
                                            std::type_identity<InstalledAgent>);

}  // namespace tsr_agent::registry
