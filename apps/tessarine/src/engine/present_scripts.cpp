// The presenting driver's side of the script session: which presented slide
// each cue is, the slides a frame lends the scripts, and slides converted
// again under script property overrides.
#include <algorithm>

#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/state.hpp"

namespace tessarine::engine {

// Keeps slide order, so an entry's place in the result is its position in the show.
std::vector<scripting::host::Presented> Presenting::presented() const {
  std::vector<scripting::host::Presented> out;
  out.reserve(slides.size());
  for (const auto& slide : slides) out.push_back({slide.map, slide.steps, slide.id, slide.index});
  return out;
}

// Goes from position to cue through the render id, because the two numberings need not agree.
// script_position goes the other way; both give nullopt when out of range or unmatched.
std::optional<std::size_t> script_cue(const scripting::host::Session& session, const Presenting& presenting,
                                      std::size_t position) {
  if (position >= presenting.slides.size()) return std::nullopt;
  const auto& id = presenting.slides[position].id;
  const auto it = std::ranges::find(session.cues, id, &scripting::host::Cue::render_id);
  if (it == session.cues.end()) return std::nullopt;
  return static_cast<std::size_t>(it - session.cues.begin());
}

std::optional<std::size_t> script_position(const scripting::host::Session& session, const Presenting& presenting,
                                           std::size_t cue) {
  if (cue >= session.cues.size()) return std::nullopt;
  const auto it = std::ranges::find(presenting.slides, session.cues[cue].render_id, &PresentedSlide::id);
  if (it == presenting.slides.end()) return std::nullopt;
  return static_cast<std::size_t>(it - presenting.slides.begin());
}

// Lends the scripts the current slide, its neighbours and the one being left. The frame holds
// pointers into presenting.slides, so it must be used before that vector is resized or its slides
// are replaced.
scripting::host::Frame script_frame(const Presenting& presenting, const scripting::host::Session& session,
                                    std::optional<std::size_t> left, double now, float dt) {
  scripting::host::Frame frame;
  frame.now = now;
  frame.dt = dt;
  const auto current = script_cue(session, presenting, presenting.position);
  // One past the last cue stands for no current cue.
  frame.cue = current.value_or(session.cues.size());
  std::vector<std::size_t> wanted;
  if (current) {
    // Guards the unsigned subtraction at cue 0. The cue after the last needs no guard, since
    // script_position rejects it below.
    if (*current > 0) wanted.push_back(*current - 1);
    wanted.push_back(*current);
    wanted.push_back(*current + 1);
  }
  if (left) wanted.push_back(*left);
  std::ranges::sort(wanted);
  // Removing duplicates needs the sort above. Moving from cue 4 to 5 gives 4, 5, 6 and 4 again,
  // which becomes 4, 5, 6, so no slide is lent twice.
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (const std::size_t cue : wanted) {
    const auto position = script_position(session, presenting, cue);
    if (!position) continue;
    const auto& slide = presenting.slides[*position];
    frame.slides.push_back({cue, &slide.slide, &slide.map});
  }
  return frame;
}

// Applies or undoes script property overrides slide by slide and returns whether any slide was
// changed. An empty override set means going back to the saved slide.
bool update_script_properties(Presenting& presenting, scripting::host::Session& session, Engine& engine,
                              const state::Studio& studio, std::span<const tsr_blocks::Block> blocks) {
  bool changed = false;
  const auto& document = studio->deck.slides;
  for (const auto& [slide_id, overrides] : session.prop_changes()) {
    const auto it = std::ranges::find_if(presenting.slides, [&](const PresentedSlide& s) {
      return s.index < document.size() && document[s.index].key == slide_id;
    });
    if (it == presenting.slides.end()) continue;
    const auto position = static_cast<std::size_t>(it - presenting.slides.begin());
    if (!overrides.empty()) {
      auto converted = session.convert(engine, studio, blocks, slide_id, overrides);
      // A failed conversion leaves the slide as it was and does not count as a change.
      if (!converted) continue;
      // Saved before sampled replaces the content. try_emplace keeps an existing entry, so a
      // second override on the same slide does not overwrite the unscripted copy with a scripted
      // one.
      presenting.unscripted.try_emplace(position, *it);
      it->sampled(std::move(converted->slide), std::move(converted->map), std::move(converted->steps),
                  std::move(converted->durations));
    } else {
      const auto first = presenting.unscripted.find(position);
      if (first == presenting.unscripted.end()) continue;
      *it = std::move(first->second);
      // Dropped after the restore, because its content has been moved out and a later override
      // must save a new copy.
      presenting.unscripted.erase(first);
    }
    changed = true;
    session.set_timeline(slide_id, it->steps, it->map);
    const auto count = static_cast<std::uint32_t>(it->steps.size());
    // The new content may have fewer steps. If the clock is at 5 and only 3 remain, both the clock
    // and the session are held at 3, so they stay in step.
    if (position == presenting.position && count < presenting.clock.step) {
      presenting.clock.hold(count);
      session.held(count);
    }
  }
  if (changed) presenting.refresh_flags();
  return changed;
}

}  // namespace tessarine::engine
