/*
 * Gathers each element's build, emphasis and exit animations from the properties, turns them into
 * actions and groups those into the steps of a slide. It also tells whether the first step starts
 * without waiting for a trigger.
 */
#include <utility>

#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::anim {

bool slide_starts_by_itself(std::span<const Step> steps) {
  // The first step is judged by the same rule as a later one: what it
  // waits for is the slide's arrival instead of the previous step.
  return !steps.empty() && starts_by_itself(steps.front(), 1);
}

// Elements are handled in the order given, and that position is passed on with their actions. The
// cues map is consumed: entries of listed elements are moved out and erased, so afterwards it
// holds only cues that no element claimed.
std::vector<Step> steps_for_elements(const props::Props& props, std::span<const BuildElement> elements,
                                     std::optional<std::uint64_t> slide, const std::set<std::uint64_t>& media,
                                     std::map<std::uint64_t, std::vector<CodeCue>>& cues) {
  std::vector<Action> actions;
  for (std::size_t position = 0; position < elements.size(); ++position) {
    const BuildElement& element = elements[position];
    const auto order = props.get(props::Target::element(element.id), "build-order");
    ElementAnims anims;
    anims.id = element.id;
    // A missing or non-numeric order is passed on as nullopt, leaving the default to
    // build_order_of.
    anims.build_order = build_order_of(order ? order->as_f64() : std::nullopt);
    anims.entries = element.entries;
    anims.count = element.count;
    anims.in = Anim::read_on(props, element.id, Phase::In, element.scope, slide);
    anims.emphasis = emphasis_animations(props, element.id, element.scope, slide);
    anims.out = Anim::read_on(props, element.id, Phase::Out, element.scope, slide);
    std::vector<CodeCue> own;
    if (const auto found = cues.find(element.id); found != cues.end()) {
      own = std::move(found->second);
      cues.erase(found);
    }
    add_actions(actions, anims, position, std::move(own), media.contains(element.id));
  }
  return group_steps(std::move(actions));
}

}  // namespace tsr_model::anim
