// What the next click does, for the presenter display: the slide with one
// more build done and a label naming the build, its code steps and its
// animations.
#include <cmath>
#include <limits>
#include <string>

#include "deck_runtime/present.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::engine {

namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string next_click_label(const tsr_model::props::Props& props, std::span<const tsr_model::anim::Step> steps,
                             std::uint32_t step) {
  if (step >= steps.size()) return {};
  std::string label = "Next click: build " + std::to_string(step + 1) + " of " + std::to_string(steps.size());
  const auto& next = steps[step];
  for (const auto& cue : next.cues) {
    const auto items =
        props.items(tsr_model::props::Owner::element(cue.element), tsr_model::props::Collection::Walkthrough);
    std::string part = "code " + cue.label;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] != cue.step) continue;
      part = "code step " + std::to_string(i + 1) + " of " + std::to_string(items.size());
      break;
    }
    if (const auto notes = props.get(tsr_model::walkthrough::target(cue.element, cue.step), "notes")) {
      if (const auto text = notes->as_str()) {
        const auto t = trimmed(*text);
        if (!t.empty()) part += " — " + t;
      }
    }
    label += " · " + part;
  }
  std::size_t animations = 0;
  for (const auto& build : next.builds) {
    bool of_cue = false;
    for (const auto& cue : next.cues) of_cue = of_cue || cue.element == build.element;
    if (!of_cue) ++animations;
  }
  if (animations > 0) label += " · " + std::to_string(animations) + " animation" + (animations == 1 ? "" : "s");
  return label;
}

void next_click(Presenting& s, deck_runtime::present::Presentation& p, const tsr_model::props::Props& props) {
  if (s.position >= s.slides.size()) return;
  const std::pair key{s.position, s.clock.step};
  if (s.next_click_key == key) return;
  const bool moved = !s.next_click_key || s.next_click_key->first != s.position;
  if (moved && s.position + 1 < s.slides.size()) p.set_preview(s.slides[s.position + 1].completed);
  s.next_click_key = key;
  const auto& slide = s.slides[s.position];
  if (s.clock.step < slide.steps.size()) {
    const auto state = tsr_deck::pose::BuildState::at(slide.steps, s.clock.step + 1,
                                                      std::numeric_limits<float>::infinity());
    auto next = tsr_deck::pose::pose_builds(slide.slide, slide.map, state, true);
    if (!p.next_override || p.next_override->second != next) {
      s.next_click_version += 1;
      p.next_override.emplace(s.next_click_version, std::move(next));
    }
    p.extra_notes = next_click_label(props, slide.steps, s.clock.step);
  } else {
    p.next_override.reset();
    p.extra_notes.reset();
  }
}

}  // namespace tessarine::engine
