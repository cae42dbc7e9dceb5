// Build timelines of slides and the events a presenter's move crosses.
#include "tsr_script/events.hpp"

#include <algorithm>
#include <tuple>

#include "tsr_deck/maps.hpp"

namespace tsr_script::events {

using tsr_model::scripts::Trigger;

std::string Position::display() const { return std::to_string(cue) + "/" + std::to_string(step); }

// Steps of a timeline count from 0, and the builds of step n play while the moment's step is n +
// 1. A point at step 0, time 0.5 is not reached at step 1, time 0.4; it is at step 1, time 0.5,
// and at any time of step 2.
bool Point::reached_by(const Moment& moment) const {
  return moment.step > step + 1 || (moment.step == step + 1 && moment.time >= time);
}

// An element without appear is visible from the start. It stays visible while its exit plays,
// because gone is tested and not hide.
bool ElementTimes::visible(const Moment& moment) const {
  return (!appear || appear->reached_by(moment)) && (!gone || !gone->reached_by(moment));
}

Timeline::Timeline(std::span<const tsr_model::anim::Step> steps, const tsr_deck::SlideMap& map) {
  std::vector<std::uint64_t> ids;
  for (const auto& element : map.elements) ids.push_back(element.id);
  *this = from_steps(steps, ids, [&](std::uint64_t id) -> std::size_t {
    // At least one part is reported, also for an element that has none or is not in the map.
    const auto* element = map.element(id);
    return element ? std::max<std::size_t>(1, element->parts.size()) : 1;
  });
}

Timeline Timeline::from_steps(std::span<const tsr_model::anim::Step> steps,
                              std::span<const std::uint64_t> elements,
                              const std::function<std::size_t(std::uint64_t)>& part_count) {
  Timeline out;
  for (const auto id : elements) {
    ElementTimes times;
    times.element = id;
    out.elements_.push_back(times);
  }
  for (std::size_t n = 0; n < steps.size(); ++n) {
    for (const auto& build : steps[n].builds) {
      const auto it =
          std::find_if(out.elements_.begin(), out.elements_.end(),
                       [&](const ElementTimes& e) { return e.element == build.element; });
      // Builds of elements outside the given list are skipped, so the timeline never refers to an
      // unknown element.
      if (it == out.elements_.end()) continue;
      const float start = build.start + build.anim.delay;
      const float end =
          build.start + tsr_model::anim::Build::duration(build, part_count(build.element));
      const Point at_start{n, start}, at_end{n, end};
      switch (build.anim.phase) {
        case tsr_model::anim::Phase::In:
          // The first entrance fixes appear. A later one moves only shown, and only when it builds
          // a range, as when a list enters piece by piece.
          if (!it->appear) {
            it->appear = at_start;
            it->shown = at_end;
          } else if (build.range) {
            it->shown = at_end;
          }
          break;
        case tsr_model::anim::Phase::Emphasis:
          break;
        case tsr_model::anim::Phase::Out:
          // The first exit decides; later ones change nothing.
          if (!it->hide) {
            it->hide = at_start;
            it->gone = at_end;
          }
          break;
      }
    }
  }
  return out;
}

std::vector<std::uint64_t> Timeline::visible(const Moment& moment) const {
  std::vector<std::uint64_t> out;
  for (const auto& e : elements_)
    if (e.visible(moment)) out.push_back(e.element);
  return out;
}

// Gives the events in the span after from, up to and including to. Standing still, going back or
// changing the cue gives none.
std::vector<Event> derive(const Moment& from, const Moment& to, const Timeline& timeline) {
  if (from.cue != to.cue) return {};
  if (std::tie(to.step, to.time) <= std::tie(from.step, from.time)) return {};
  struct Crossed {
    Point point;
    int order;
    Event event;
  };
  std::vector<Crossed> crossed;
  const auto crosses = [&](const std::optional<Point>& p) {
    // Reached now but not before, so consecutive moves report a point once and not at both ends.
    return p && p->reached_by(to) && !p->reached_by(from);
  };
  for (const auto& e : timeline.elements()) {
    if (crosses(e.appear)) {
      crossed.push_back({*e.appear, 0, Event(Trigger::BuildIn, e.element)});
      crossed.push_back({*e.appear, 1, Event(Trigger::Appear, e.element)});
    }
    if (crosses(e.hide)) crossed.push_back({*e.hide, 2, Event(Trigger::BuildOut, e.element)});
    if (crosses(e.gone)) crossed.push_back({*e.gone, 3, Event(Trigger::Disappear, e.element)});
  }
  // Order breaks ties at the same point: build-in, appear, build-out, disappear. The stable sort
  // leaves elements that are still equal in timeline order.
  std::stable_sort(crossed.begin(), crossed.end(), [](const Crossed& a, const Crossed& b) {
    return std::tie(a.point.step, a.point.time, a.order) <
           std::tie(b.point.step, b.point.time, b.order);
  });
  std::vector<Event> out;
  for (auto& c : crossed) out.push_back(std::move(c.event));
  return out;
}

std::vector<Event> entering(const Timeline& timeline) {
  std::vector<Event> out{Event(Trigger::Enter, std::nullopt)};
  // Elements with an entrance are left out; derive reports them when the entrance is crossed.
  for (const auto& e : timeline.elements())
    if (!e.appear) out.emplace_back(Trigger::Appear, e.element);
  return out;
}

// Leave comes first, then a Disappear for each element still visible at that moment; those already
// gone or not yet shown get none.
std::vector<Event> leaving(const Timeline& timeline, const Moment& moment) {
  std::vector<Event> out{Event(Trigger::Leave, std::nullopt)};
  for (const auto& e : timeline.elements())
    if (e.visible(moment)) out.emplace_back(Trigger::Disappear, e.element);
  return out;
}

}  // namespace tsr_script::events
