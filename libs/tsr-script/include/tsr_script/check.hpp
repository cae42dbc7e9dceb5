// Checking scripts before they run in front of an audience: `lint` compiles
// a source and applies a few structural rules; `hint` and `api_hint` turn
// an error naming something unknown into a suggestion from the script API's
// names; `synthetic_event` makes the event a trigger would produce on a
// slide; `check_with_host` runs one script once against a fixed host and
// reports what went wrong and what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/props/target.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_script/events.hpp"

namespace rhai {
class Engine;
}
namespace tsr_deck {
struct SlideMap;
}
namespace tsr_script::overlay {
class Overlay;
}
namespace tsr_script::runner {
class Runner;
class StaticHost;
}  // namespace tsr_script::runner

namespace tsr_script::check {

struct Diagnostic {
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  std::string message;
  std::optional<std::string> hint;
  bool warning = false;

  static Diagnostic error(std::string message, std::optional<std::uint32_t> line = std::nullopt,
                          std::optional<std::uint32_t> column = std::nullopt) {
    return {line, column, std::move(message), std::nullopt, false};
  }
  static Diagnostic warning_(std::string message) {
    return {std::nullopt, std::nullopt, std::move(message), std::nullopt, true};
  }
  // "line {}: " when there is a line, "warning: " for a warning, the
  // message, and " {hint}".
  std::string display() const;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct Report {
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> trace;
  std::size_t operations = 0;
  std::vector<std::string> log;
  // No diagnostic is an error.
  bool ok() const;
};

std::vector<Diagnostic> lint(runner::Runner& runner, std::string_view source);

// The Levenshtein distance over Unicode scalar values: inserting, deleting
// or replacing one character costs 1. Malformed UTF-8 counts byte by byte.
std::size_t distance(std::string_view a, std::string_view b);

std::optional<std::string> unknown_name(std::string_view message);
// "Did you mean '{}'?" with the closest of `names` at most two edits away.
std::optional<std::string> hint(std::string_view message, std::span<const std::string> names);
// `hint` among the members of the type the message names, else among every
// member of the script API.
std::optional<std::string> api_hint(std::string_view message);

// The event a trigger produces on a slide, and its target element.
std::pair<events::Event, std::optional<std::uint64_t>> synthetic_event(
    const tsr_model::props::Owner& owner, const tsr_model::scripts::TriggerSpec& spec,
    const tsr_deck::SlideMap& map);

using Refresh = std::function<void(const overlay::Overlay&, runner::StaticHost&)>;
Report check_with_host(std::string_view source, const tsr_model::props::Owner& owner,
                       const tsr_model::scripts::TriggerSpec& trigger, std::string_view name,
                       runner::StaticHost host, const Refresh& refresh);

}  // namespace tsr_script::check
