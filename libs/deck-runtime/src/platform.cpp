#include "deck_runtime/platform.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace deck_runtime::platform {

namespace {

// /proc/self/cmdline holds the arguments separated by NUL bytes, with a
// trailing NUL after the last one.
std::vector<std::string> read_process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

}  // namespace

const std::vector<std::string>& process_arguments() {
  static const std::vector<std::string> args = read_process_arguments();
  return args;
}

std::optional<std::string> option(std::span<const std::string> args, std::string_view name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.size() == name.size() + 2 && arg.starts_with("--") && arg.substr(2) == name) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::string();
    }
  }
  return std::nullopt;
}

std::optional<std::string> option(std::string_view name) {
  return option(process_arguments(), name);
}

void log_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace deck_runtime::platform
