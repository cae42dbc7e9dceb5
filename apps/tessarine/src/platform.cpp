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

bool takes_value(std::string_view arg) {
  for (auto o : kValueOptions) {
    if (arg == o) return true;
  }
  return false;
}

std::optional<std::string> pick(std::span<const std::string> args,
                                std::optional<std::string_view> env_file) {
  if (auto file = deck_runtime::platform::option(args, "file"); file && !file->empty()) {
    return *file;
  }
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
  if (env) env_file = env;
  return env_document(deck_runtime::platform::process_arguments(), env_file);
}

}  // namespace tessarine::platform::native
