// Slide events for scripts: the build steps of one slide as a timeline of
// when each element comes and goes, the presenter's progress through a slide
// as moments, and the events that a move from one moment to the next
// crosses, in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_model/anim/build.hpp"
#include "tsr_model/scripts.hpp"

namespace tsr_deck {
struct SlideMap;
}

namespace tsr_script::events {

struct Position {
  std::uint64_t cue = 0;
  std::uint64_t step = 0;
  std::string display() const;  // "{cue}/{step}"
  friend auto operator<=>(const Position&, const Position&) = default;
};

// The presenter's progress: the cue, the build steps started on it (0: none
// yet), seconds since the latest step started (+infinity: fully played) and
// whether the slide is fully on screen.
struct Moment {
  std::uint64_t cue = 0;
  std::uint64_t step = 0;
  float time = 0;
  bool arrived = true;

  Moment() = default;
  Moment(std::uint64_t cue_index, std::uint64_t steps, float seconds)
      : cue(cue_index), step(steps), time(seconds) {}
  Position position() const { return {cue, step}; }
  friend bool operator==(const Moment&, const Moment&) = default;
};

// A point of the slide's build timeline: build step `step` (from 0), `time`
// seconds into it. Build step n is the one started by going from moment
// step n to n + 1.
struct Point {
  std::uint64_t step = 0;
  float time = 0;
  // A moment (of this slide's cue) past step n + 1, or at it with at least t.
  bool reached_by(const Moment& moment) const;
  friend bool operator==(const Point&, const Point&) = default;
};

struct ElementTimes {
  std::optional<Point> appear;  // the first build-in starts
  std::optional<Point> shown;   // the build-in ends
  std::optional<Point> hide;    // the first build-out starts
  std::optional<Point> gone;    // that build-out ends
  std::uint64_t element = 0;

  bool visible(const Moment& moment) const;
  friend bool operator==(const ElementTimes&, const ElementTimes&) = default;
};

struct Event {
  std::optional<std::uint64_t> element;
  std::optional<std::pair<float, float>> point;  // slide pixels, for clicks and swipes
  tsr_model::scripts::SwipeDirection direction = tsr_model::scripts::SwipeDirection::Any;
  tsr_model::scripts::Trigger kind = tsr_model::scripts::Trigger::Enter;

  Event() = default;
  Event(tsr_model::scripts::Trigger trigger, std::optional<std::uint64_t> about)
      : element(about), kind(trigger) {}
  friend bool operator==(const Event&, const Event&) = default;
};

class Timeline {
 public:
  Timeline() = default;
  // The slide's steps as presented, over the elements of its map.
  Timeline(std::span<const tsr_model::anim::Step> steps, const tsr_deck::SlideMap& map);
  // `part_count` gives how many parts an element's builds stagger over.
  static Timeline from_steps(std::span<const tsr_model::anim::Step> steps,
                             std::span<const std::uint64_t> elements,
                             const std::function<std::size_t(std::uint64_t)>& part_count);

  const std::vector<ElementTimes>& elements() const { return elements_; }
  std::vector<std::uint64_t> visible(const Moment& moment) const;
  friend bool operator==(const Timeline&, const Timeline&) = default;

 private:
  std::vector<ElementTimes> elements_;
};

// The events crossed going from one moment to a later one on the same cue.
std::vector<Event> derive(const Moment& from, const Moment& to, const Timeline& timeline);
// Enter, then appear for every element visible from the start.
std::vector<Event> entering(const Timeline& timeline);
// Leave, then disappear for every element visible at the moment.
std::vector<Event> leaving(const Timeline& timeline, const Moment& moment);

}  // namespace tsr_script::events
