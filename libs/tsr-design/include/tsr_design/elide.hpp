// Elided labels: a one-line text node with an `Elide` shortens its text
// with a trailing ellipsis until it fits the width its layout gives it.
// Text is measured only by a layout pass, so fitting is a search of one
// probe per frame that keeps the event loop drawing while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"

namespace tsr_design::elide {

struct Elide {
  static constexpr const char* ecs_type_name = "tsr_design::elide::Elide";
  std::string text;
  std::size_t shown = 0;      // characters shown (all when the text fits)
  std::size_t low = 0;        // a count known to fit
  std::size_t high = 1;       // a count known not to fit, or one past the total
  float width = 0;            // the container width of the search
  bool fresh = true;          // nothing measured yet

  static Elide new_(std::string text);
  // A different text restarts; the same text changes nothing.
  void set(std::string text);
  const std::string& full() const { return text; }
  // The full text, or the first `shown` characters, trailing whitespace
  // removed, and "…".
  std::string render() const;
  std::size_t total() const;  // characters (Unicode scalar values)
};

// One probe: `measured` is the text's measured width, `own` the node's
// laid-out width, `parent` its parent's (0 without one). `Render` when the
// text is to be shown and measured again (fresh, or a new count); `Settled`
// when everything is shown or the search found its count; `Skipped`
// without a parent width.
enum class Probe : std::uint8_t { Render, Settled, Skipped };
Probe probe(Elide& elide, float measured, float own, float parent);

// The system: one probe per elided text node per frame, the text replaced
// when its rendering changed, and 2 more frames asked for.
void fit(ecs::World& world);

}  // namespace tsr_design::elide
