/*
 * Turns the script option on the command line into a checked list of steps. The option holds
 * either the JSON itself or a path to it; both ways the text is parsed, put into canonical form
 * and handed entry by entry to parse_step, so one bad step refuses the whole script. Each parsed
 * step is stored beside its compact text. The output folder is created last, once every step has
 * parsed. Failures come back as sentences, while an absent option is an empty optional and no
 * error.
 */
#include "tessarine/script/script.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/utf8.hpp"
#include "deck_runtime/platform.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/platform.hpp"

namespace tessarine::script {

namespace {

std::string system_message(int error) { return std::generic_category().message(error); }

// The whole file, or the system's sentence; text that is not UTF-8 is refused.
std::expected<std::string, std::string> read_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_message(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal has delivered nothing, so the same read is tried again.
      if (errno == EINTR) continue;
      // Closing the descriptor may overwrite errno, so the read's own error is kept first.
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_message(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Checked on the whole text rather than per read, because a character can straddle two buffers.
  if (!common::is_valid_utf8(text))
    return std::unexpected(std::string("the file is not valid UTF-8"));
  return text;
}

}  // namespace

// Arrays keep their order; objects come back with sorted, unique keys at every depth. {"b": 1,
// "a": 2, "b": 3} becomes {"a": 2, "b": 3}.
json_text::Value canonical(json_text::Value value) {
  if (value.is_array()) {
    for (auto& item : value.items()) item = canonical(std::move(item));
  } else if (value.is_object()) {
    auto& members = value.members();
    // The sort must be stable: repeats of a key stay in written order, and the loop below depends
    // on that.
    std::stable_sort(
        members.begin(), members.end(),
        [](const json_text::Member& a, const json_text::Member& b) { return a.key < b.key; });
    json_text::Value::Object kept;
    kept.reserve(members.size());
    for (auto& member : members) {
      if (!kept.empty() && kept.back().key == member.key) {
        kept.back() = std::move(member);  // the last repeat wins
      } else {
        kept.push_back(std::move(member));
      }
    }
    for (auto& member : kept) member.value = canonical(std::move(member.value));
    members = std::move(kept);
  }
  return value;
}

std::string compact(const json_text::Value& value) {
  return json_text::write(value, json_text::Layout::Compact);
}

// One write per line, so lines of a run never interleave within a line.
void log(std::string_view text) { deck_runtime::platform::log_line(text); }

std::expected<std::optional<Script>, std::string> Script::from_args() {
  return from_args(deck_runtime::platform::process_arguments());
}

std::expected<std::optional<Script>, std::string> Script::from_args(
    std::span<const std::string> args) {
  const auto option = deck_runtime::platform::option(args, "script");
  if (!option) return std::optional<Script>();

  std::string text;
  std::string run_name;
  // Leading blanks are skipped only to tell inline JSON from a path; the option is parsed or
  // opened untrimmed.
  const std::string_view trimmed = [&] {
    std::string_view v = *option;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' ||
                          v.front() == '\r' || v.front() == '\f' || v.front() == '\v')) {
      v.remove_prefix(1);
    }
    return v;
  }();
  if (trimmed.starts_with('[') || trimmed.starts_with('{')) {
    text = *option;
    run_name = "inline";
  } else {
    auto read = read_text(*option);
    if (!read) return std::unexpected("reading " + *option + ": " + read.error());
    text = std::move(*read);
    // A script at demos/intro.json runs as "intro" and, with no out option, writes to
    // target/tsr-script/intro.
    run_name = common::to_valid_utf8(std::filesystem::path(*option).stem().string());
  }

  auto parsed = json_text::parse(text);
  if (!parsed) return std::unexpected("the script is not JSON: " + parsed.error().display());
  json_text::Value root = canonical(std::move(*parsed));

  const json_text::Value* list = nullptr;
  if (root.is_array()) {
    // The list points into root, so root has to stay alive and unchanged until the loop is done.
    list = &root;
  } else if (root.is_object()) {
    list = root.find("steps");
    if (list == nullptr || !list->is_array())
      return std::unexpected(std::string(R"(an object script needs "steps": [...])"));
  } else {
    return std::unexpected(std::string("the script must be a JSON array of steps"));
  }

  Script script;
  std::uint64_t number = 0;
  for (const auto& item : list->items()) {
    // Steps count from 1, in error messages as in the default names of shots and dumps.
    ++number;
    std::string step_text = compact(item);
    auto step = parse_step(item, number);
    if (!step)
      return std::unexpected("step " + std::to_string(number) + " (" + step_text +
                             "): " + step.error());
    script.steps.emplace_back(std::move(step_text), std::move(*step));
  }

  if (auto out = deck_runtime::platform::option(args, "out")) {
    script.out = *out;
  } else {
    script.out = std::filesystem::path("target/tsr-script") / run_name;
  }
  script.reactive = platform::flag(args, "reactive");

  std::error_code error;
  std::filesystem::create_directories(script.out, error);
  // A folder that already exists is no error, so a script can run again into the same place.
  if (error) return std::unexpected("creating " + script.out.string() + ": " + error.message());
  return std::optional<Script>(std::move(script));
}

}  // namespace tessarine::script
