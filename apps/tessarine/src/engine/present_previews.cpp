// What the next click does, for the presenter display: the slide with one
// more build done and a label naming the build, its code steps and its
// animations; and the view a remote screen of the presentation shows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "deck_runtime/present.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::engine {

namespace {

// Cuts spaces, tabs and line breaks from both ends only: "  a b" followed by a newline has first 2
// and last 4, so three characters are taken, "a b". Text of nothing but blanks gives an empty
// string.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Builds the label from the step the click will play, where step is the zero-based count of builds
// already done. With 0 of 3 done it begins "Next click: build 1 of 3". Empty once no build is
// left.
std::string next_click_label(const tsr_model::props::Props& props, std::span<const tsr_model::anim::Step> steps,
                             std::uint32_t step) {
  if (step >= steps.size()) return {};
  std::string label = "Next click: build " + std::to_string(step + 1) + " of " + std::to_string(steps.size());
  const auto& next = steps[step];
  for (const auto& cue : next.cues) {
    const auto items =
        props.items(tsr_model::props::Owner::element(cue.element), tsr_model::props::Collection::Walkthrough);
    // Fallback for a cue whose step is not among the element's walkthrough items; a match at index
    // 1 of 4 replaces it with "code step 2 of 4".
    std::string part = "code " + cue.label;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i] != cue.step) continue;
      part = "code step " + std::to_string(i + 1) + " of " + std::to_string(items.size());
      break;
    }
    if (const auto notes = props.get(tsr_model::walkthrough::target(cue.element, cue.step), "notes")) {
      if (const auto text = notes->as_str()) {
        const auto t = trimmed(*text);
        // Notes holding only blanks would leave a dangling dash, so they are dropped after
        // trimming.
        if (!t.empty()) part += " — " + t;
      }
    }
    label += " · " + part;
  }
  std::size_t animations = 0;
  for (const auto& build : next.builds) {
    bool of_cue = false;
    // A build on an element that also has a cue is already named as code, so it is not counted
    // again. Two builds, one of them on a cue's element, give "1 animation".
    for (const auto& cue : next.cues) of_cue = of_cue || cue.element == build.element;
    if (!of_cue) ++animations;
  }
  if (animations > 0) label += " · " + std::to_string(animations) + " animation" + (animations == 1 ? "" : "s");
  return label;
}

// Refreshes the presenter's preview, next-click slide and label, but only when position or step
// has changed. To force a refresh at the same place, next_click_key has to be cleared first.
void next_click(Presenting& s, deck_runtime::present::Presentation& p, const tsr_model::props::Props& props,
                const ScriptedSlide& scripted) {
  if (s.position >= s.slides.size()) return;
  const std::pair key{s.position, s.clock.step};
  if (s.next_click_key == key) return;
  // The following slide's preview depends on position alone, so a new build on the same slide does
  // not make it again. This must be worked out before the key is overwritten below.
  const bool moved = !s.next_click_key || s.next_click_key->first != s.position;
  if (moved && s.position + 1 < s.slides.size()) {
    deck_model::Slide preview = s.slides[s.position + 1].completed;
    if (scripted) scripted(s.position + 1, preview);
    p.set_preview(std::move(preview));
  }
  s.next_click_key = key;
  const auto& slide = s.slides[s.position];
  if (s.clock.step < slide.steps.size()) {
    // Poses the slide one build ahead; the infinite time asks for that build at its end, not
    // partway through its animation.
    const auto state = tsr_deck::pose::BuildState::at(slide.steps, s.clock.step + 1,
                                                      std::numeric_limits<float>::infinity());
    auto next = tsr_deck::pose::pose_builds(slide.slide, slide.map, state, true);
    if (scripted) scripted(s.position, next);
    // The version rises only when the slide really differs, so an equal result keeps its old
    // version and is not taken for new content.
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

// Leaves out version, since a freshly built view always carries a higher one and would never
// compare equal.
bool RemoteView::same_view(const RemoteView& o) const {
  return current == o.current && next == o.next && next_label == o.next_label && next_kind == o.next_kind &&
         next_number == o.next_number && build_count == o.build_count;
}

// Publishes a new view only if something visible changed. It reads next_override and extra_notes
// from the presentation, so next_click has to run first for the same position and step.
void remote_view(Presenting& s, const deck_runtime::present::Presentation& p, bool force,
                 const ScriptedSlide& scripted) {
  if (s.slides.empty()) return;
  auto& link = s.remote;
  const RemoteViewKey key{s.position, s.clock.step, s.overview, s.overview_cursor};
  // Unless forced, an unchanged position, step and overview state ends the call before any slide
  // is copied or posed.
  if (!force && link.view_key == key) return;
  link.view_key = key;
  RemoteView view;
  view.version = link.view ? link.view->version + 1 : 1;
  if (s.overview) {
    // The early return for an empty deck keeps size() - 1 from wrapping around here.
    const std::size_t k = std::min(s.overview_cursor, s.slides.size() - 1);
    view.current = s.slides[k].completed;
    if (scripted) scripted(k, view.current);
    view.next_kind = 2;
  } else if (s.position < s.slides.size()) {
    const auto& slide = s.slides[s.position];
    const auto count = static_cast<std::uint32_t>(slide.steps.size());
    // Clamped because the clock may stand beyond the slide's steps; the slide then counts as fully
    // built.
    const std::uint32_t built = std::min(s.clock.step, count);
    const auto state = tsr_deck::pose::BuildState::at(slide.steps, built, std::numeric_limits<float>::infinity());
    view.current = tsr_deck::pose::pose_builds(slide.slide, slide.map, state, true);
    if (scripted) scripted(s.position, view.current);
    view.build_count = count;
    if (built < count) {
      if (p.next_override) view.next = p.next_override->second;
      view.next_label = p.extra_notes;
      view.next_kind = 0;
      view.next_number = built + 1;
    } else if (s.position + 1 < s.slides.size()) {
      // Shows the next slide as it first appears, whereas next_click previews it completed.
      view.next = s.slides[s.position + 1].initial();
      if (scripted) scripted(s.position + 1, *view.next);
      view.next_kind = 1;
      // Slide numbers count from one: at position 0 the next slide is number 2.
      view.next_number = static_cast<std::uint32_t>(s.position + 2);
    } else {
      view.next_kind = 2;
    }
  }
  // A remote screen shows a still view.
  view.current.set_procedural_time(0.0F);
  if (view.next) view.next->set_procedural_time(0.0F);
  // Compared after the procedural times are zeroed, so slides that differ only in that time do not
  // count as a change. The stored view keeps its version.
  if (link.view && link.view->same_view(view)) return;
  link.view = std::move(view);
}

}  // namespace tessarine::engine
