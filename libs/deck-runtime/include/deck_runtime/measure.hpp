// Frame statistics: a board of named text lines that the slide runtime's
// statistics fill while a measuring run has put it in the world, and the
// reduction of a series of frame times to the figures a tour logs.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace deck_runtime::measure {

struct FrameStats {
  static constexpr const char* ecs_type_name = "deck_runtime::measure::FrameStats";
  std::vector<std::pair<std::string, std::string>> extras;
  std::deque<std::uint64_t> samples;

  // Replaces the value of an existing line in its place, else appends.
  void set_extra(std::string name, std::string value);
};

struct FrameSummary {
  std::uint64_t frames = 0;
  double fps = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
  std::uint64_t over_20 = 0;
  std::uint64_t over_33 = 0;
  friend bool operator==(const FrameSummary&, const FrameSummary&) = default;
};

// Frame times in milliseconds; percentiles by nearest rank.
FrameSummary summarize(std::span<const double> samples);

}  // namespace deck_runtime::measure
