// Frames of one pass that belong to a range: frames before the start are
// decoded and set aside, and the one covering the start is shown first.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "deck_sources/software.hpp"

namespace deck_sources::detail {

class RangePump {
 public:
  RangePump(double start, std::optional<double> end, bool ranged) : start_(start), end_(end), ranged_(ranged) {}

  // The next frame of the pass, none at its end (the stream's or the
  // range's). `first` tells whether no frame was shown yet in this pass.
  SourceResult<std::optional<software::TimedPicture>> next(software::Session& session, const std::atomic<bool>& stop,
                                                           bool first, std::atomic<std::uint64_t>* decode_nanos) {
    while (true) {
      std::optional<software::TimedPicture> frame;
      if (held_) {
        frame = std::move(held_);
        held_.reset();
      } else {
        const auto t0 = std::chrono::steady_clock::now();
        auto decoded = session.next(stop);
        if (decode_nanos) {
          const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
          decode_nanos->fetch_add(static_cast<std::uint64_t>(ns.count()), std::memory_order_relaxed);
        }
        if (!decoded) return std::unexpected(decoded.error());
        frame = std::move(*decoded);
      }
      if (ranged_ && frame && frame->time < start_) {
        aside_ = std::move(frame);
        continue;
      }
      if (first && aside_ && (!frame || frame->time > start_)) {
        held_ = std::move(frame);
        frame = std::move(aside_);
        aside_.reset();
      }
      if (!frame || (end_ && frame->time >= *end_)) return std::optional<software::TimedPicture>{};
      return frame;
    }
  }

  void reset() {
    held_.reset();
    aside_.reset();
  }

 private:
  double start_;
  std::optional<double> end_;
  bool ranged_;
  std::optional<software::TimedPicture> held_;
  std::optional<software::TimedPicture> aside_;
};

}  // namespace deck_sources::detail
