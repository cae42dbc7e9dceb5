/*
 * Works out in which order a slide's groups and elements build, and hands that to the animation
 * model to get the steps. slide_groups decides which groups take part and before which element
 * each one comes; build_elements weaves them between the elements on that basis. steps joins this
 * list with the media that start on a click and the cues of code walkthroughs. parts uses the same
 * group list but only reports how many parts each target has.
 */
#include "tsr_deck/steps.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "tsr_deck/container.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/anim/read.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "tsr_model/walkthrough/states.hpp"

namespace tsr_deck {
namespace {

using tsr_model::anim::BuildElement;
using tsr_model::props::Props;
using tsr_model::props::Target;


bool removed(const Props& props, std::uint64_t id) { return tsr_model::arrange::visibility(props, id) == "removed"; }

// Adds `chain[from..]` (innermost first) outermost first, skipping groups
// already listed.
void add_outermost_first(std::vector<GroupEntry>& out, std::set<std::uint64_t>& listed,
                         const std::vector<std::uint64_t>& chain, std::size_t from, std::size_t position) {
  // With the chain {3, 2, 1} and `from` 1 this adds 1 and then 2, and leaves out 3. The counter
  // stays one above the index, so the unsigned loop ends properly at 0 too.
  for (std::size_t k = chain.size(); k > from; --k) {
    if (listed.insert(chain[k - 1]).second) out.push_back({chain[k - 1], position});
  }
}

// Merges nested lines into the entry above. Three lines with levels 0, 1, 0 become two entries,
// the first covering lines one and two; without nesting the three ranges come back as they are.
std::vector<PartRange> entries_after_nesting(const tsr_model::deck::Element& element, std::string_view unit,
                                             bool nests) {
  auto lines = list_entry_parts(element.lines, unit);
  if (!nests) return lines;
  std::vector<PartRange> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A nested line belongs to the entry above it; a line without a level
    // of its own starts an entry.
    const bool nested = i < element.levels.size() && element.levels[i] > 0;
    // A nested first line has no entry above it and so starts one of its own.
    if (nested && !out.empty()) {
      out.back().end = lines[i].end;
    } else {
      out.push_back(lines[i]);
    }
  }
  return out;
}

// Describes one element for the animation model. A list that builds by entry carries its ranges;
// other elements carry only a part count.
BuildElement element_target(const Props& props, const tsr_model::deck::Slide& slide,
                            const tsr_model::deck::Element& element) {
  BuildElement out;
  out.id = element.id;
  out.scope = scope(props, slide, element);
  if (element.kind.tag == tsr_model::deck::ElementKind::List &&
      tsr_model::anim::list_builds_by_entry(props, element.id)) {
    const auto unit = stagger_on(props, element.id, out.scope, slide.key);
    for (const auto& range : list_build_entries(props, element, unit)) out.entries.emplace_back(range.start, range.end);
    // The count is where the last range ends, not the number of ranges: (0, 2) and (2, 3) give 3.
    // A list without entries still counts as one part.
    out.count = out.entries.empty() ? 1 : out.entries.back().second;
  } else {
    out.count = part_count_on(props, element, out.scope, slide.key);
  }
  return out;
}

// Maps the id of each code element to its walkthrough cues. Other elements have no entry in the
// map.
std::map<std::uint64_t, std::vector<tsr_model::anim::CodeCue>> code_cues(const Props& props,
                                                                        const tsr_model::deck::Slide& slide) {
  std::map<std::uint64_t, std::vector<tsr_model::anim::CodeCue>> out;
  const auto master = tsr_model::themes::slide_master(props, slide);
  // Code themes carry colours only, so the walkthrough's motion is the
  // fixed base with the deck's code settings for the master over it.
  const tsr_model::walkthrough::Motion::Lookup lookup = [&](std::string_view key) {
    return look::code_theme_value(props, master, key);
  };
  const auto base = tsr_model::walkthrough::Motion{}.overridden(lookup);
  // Reading a walkthrough can report warnings; they are discarded here, since this pass wants only
  // the cues.
  const tsr_model::walkthrough::WarningSink drop = [](std::string) {};
  for (const auto& element : slide.elements) {
    if (element.kind.tag != tsr_model::deck::ElementKind::Code) continue;
    const auto walkthrough = tsr_model::walkthrough::read(props, element, base, drop);
    out[element.id] = tsr_model::walkthrough::cues(walkthrough);
  }
  return out;
}

}  // namespace

// Walks the slide's members in order, with `seen` as a cursor into slide.elements. This relies on
// both lists having the same order: an element is recognised only when it is the next one
// expected. The cursor's value becomes the position of each group found on the way.
std::vector<GroupEntry> slide_groups(const Props& props, const tsr_model::deck::Slide& slide) {
  std::vector<GroupEntry> out;
  std::set<std::uint64_t> listed;
  std::size_t seen = 0;
  for (const auto id : slide.group_member_ids(props)) {
    const auto chain = tsr_model::groups::ancestors(props, id);
    if (seen < slide.elements.size() && slide.elements[seen].id == id) {
      // An element brings in its whole chain, so outer groups are listed before the inner ones and
      // before the element itself.
      add_outermost_first(out, listed, chain, 0, seen);
      ++seen;
      continue;
    }
    // This member is not the next element, yet a group around it may still draw a box that has to
    // build. Free members do not hold such a group in the list.
    if (tsr_model::arrange::is_free(props, id)) continue;
    const auto box = std::find_if(chain.begin(), chain.end(), [&](std::uint64_t group) {
      return container::draws_box(props, group) && !removed(props, group);
    });
    if (box == chain.end()) continue;
    // Starts at the innermost ancestor that draws a box and is not removed. Groups further in are
    // left out, while those around it are listed with it.
    add_outermost_first(out, listed, chain, static_cast<std::size_t>(box - chain.begin()), seen);
  }
  return out;
}

// Groups come first with one part each, then the elements in slide order; the positions from
// slide_groups play no role here.
std::vector<std::pair<std::uint64_t, std::size_t>> parts(const Props& props, const tsr_model::deck::Slide& slide) {
  std::vector<std::pair<std::uint64_t, std::size_t>> out;
  const auto groups = slide_groups(props, slide);
  out.reserve(groups.size() + slide.elements.size());
  for (const auto& group : groups) out.emplace_back(group.group, 1);
  for (const auto& element : slide.elements)
    out.emplace_back(element.id, part_count_on(props, element, scope(props, slide, element), slide.key));
  return out;
}

std::vector<PartRange> list_build_entries(const Props& props, const tsr_model::deck::Element& element,
                                          std::string_view unit) {
  return entries_after_nesting(element, unit, tsr_model::anim::list_nests_with_parent(props, element.id));
}

// Expects groups in the order slide_groups gives them. Each pass keeps the span's order, so
// parents stay ahead of their children at the same position.
std::vector<BuildElement> build_elements(const Props& props, const tsr_model::deck::Slide& slide,
                                         std::span<const GroupEntry> groups) {
  std::vector<BuildElement> out;
  const auto add_groups_at = [&](auto keep) {
    for (const auto& group : groups) {
      if (keep(group.position)) out.push_back({group.group, std::nullopt, {}, 1});
    }
  };
  for (std::size_t i = 0; i < slide.elements.size(); ++i) {
    add_groups_at([i](std::size_t position) { return position == i; });
    out.push_back(element_target(props, slide, slide.elements[i]));
  }
  const auto last = slide.elements.size();
  // Groups found after the last element have a position equal to the element count, which the loop
  // above never reaches.
  add_groups_at([last](std::size_t position) { return position >= last; });
  return out;
}

// Groups must be known before build_elements runs, as it places them by position. The media set
// holds only elements that wait for a click.
std::vector<tsr_model::anim::Step> steps(const Props& props, const tsr_model::deck::Slide& slide) {
  std::set<std::uint64_t> media;
  for (const auto& element : slide.elements) {
    if (media::starts_on_click(props, element)) media.insert(element.id);
  }
  auto cues = code_cues(props, slide);
  const auto groups = slide_groups(props, slide);
  const auto elements = build_elements(props, slide, groups);
  return tsr_model::anim::steps_for_elements(props, elements, slide.key, media, cues);
}

}  // namespace tsr_deck
