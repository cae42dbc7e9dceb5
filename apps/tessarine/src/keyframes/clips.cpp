/*
 * Works out when each click of a slide begins and how long it lasts, as frames on one axis.
 * schedule takes the current slide, derives its steps and part counts from the studio's properties
 * and passes them to scheduled_clicks, which walks the steps in order with a running cursor. Part
 * counts arrive as a function, so the timing code needs no knowledge of where they are kept.
 */
#include "tessarine/keyframes/clips.hpp"

#include <algorithm>
#include <cmath>

#include "tessarine/arrange.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes::dock::clips {

std::size_t parts_of(std::span<const std::pair<std::uint64_t, std::size_t>> parts,
                     std::uint64_t element) {
  // The first matching pair wins, and an element missing from the list counts as one part.
  for (const auto& [id, count] : parts)
    if (id == element) return count;
  return 1;
}

std::vector<Click> scheduled_clicks(const tsr_document_session::SessionState& session,
                                    std::span<const tsr_model::anim::Step> steps,
                                    const std::function<std::size_t(std::uint64_t)>& parts) {
  std::vector<Click> out;
  std::uint32_t cursor = tsr_model::anim::slide_starts_by_itself(steps) ? 0 : 30;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    double seconds = 0;
    // Cues and builds overlap within a click, so its length is the latest end among them, not
    // their sum.
    for (const auto& cue : step.cues)
      seconds = std::max(seconds, static_cast<double>(cue.offset + cue.duration));
    for (const auto& build : step.builds)
      seconds = std::max(seconds, static_cast<double>(build.start) +
                                      static_cast<double>(tsr_model::anim::Build::duration(
                                          build, parts(build.element))));
    const double frames =
        std::max(std::round(tsr_model::keyframes::seconds_to_frames(seconds)), 0.0);
    Click click;
    click.index = i;
    click.start = cursor;
    click.frames = static_cast<std::uint32_t>(frames);
    std::string names;
    const auto elements = tsr_model::anim::Step::elements(step);
    for (std::size_t k = 0; k < elements.size() && k < 2; ++k)
      names += (k ? ", " : "") + arrange::layer_name(session, elements[k]);
    click.label = "Click " + std::to_string(i + 1) + " \u00b7 " + names;
    // A 60 frame gap separates clicks: starting at 30 with a 45 frame click, the next starts at
    // 135.
    cursor += click.frames + 60;
    out.push_back(std::move(click));
  }
  return out;
}

std::vector<Click> schedule(const state::Studio& studio) {
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return {};
  const auto steps = tsr_deck::steps(studio->props, *slide);
  const auto parts = tsr_deck::parts(studio->props, *slide);
  return scheduled_clicks(*studio, steps, [&](std::uint64_t id) { return parts_of(parts, id); });
}

}  // namespace tessarine::keyframes::dock::clips
