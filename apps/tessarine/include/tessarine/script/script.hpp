// Loading a scripted run: the "--script" option gives a JSON step script
// (inline, or a file), every step is parsed before anything runs, and the
// output folder is settled and created. A script that does not load is one
// sentence for the start-up code, which ends the process with it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_text/value.hpp"
#include "tessarine/script/step.hpp"

namespace tessarine::script {

struct Script {
  // Each step with its own JSON written back compactly, keys ascending; the
  // result lines quote it.
  std::vector<std::pair<std::string, Step>> steps;
  std::filesystem::path out;  // where shots and dumps are written
  bool reactive = false;      // pace steps by redraws instead of frame counts

  // The runner's pacing state starts here.
  std::uint32_t settle = 10;  // frames
  bool redraw_seen = true;
  bool finished = false;

  // None without "--script"; else the loaded script, its folder created, or
  // the error sentence. Reads the process arguments.
  static std::expected<std::optional<Script>, std::string> from_args();
  static std::expected<std::optional<Script>, std::string> from_args(
      std::span<const std::string> args);
};

// The value as scripts see it: every object's members in ascending key order,
// the last of repeated keys kept, nested values alike.
json_text::Value canonical(json_text::Value value);
// Compact JSON of a canonical value.
std::string compact(const json_text::Value& value);

// A line of the run's output on standard output, flushed.
void log(std::string_view text);

}  // namespace tessarine::script
