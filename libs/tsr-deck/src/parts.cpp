/*
 * Works out how many separately timed parts an element splits into, and by which unit.
 * `part_count_on` settles the scope and text flow, sends charts to their own counter, and
 * otherwise reads the unit, table and list settings from the properties and passes them to
 * `count_parts`, which needs no properties itself. `stagger_on` supplies the unit, and
 * `build_settings` bundles unit, count and table direction for one slide. Counts made here are at
 * least 1, so an empty element still has a part to animate.
 */
#include "tsr_deck/parts.hpp"

#include <algorithm>
#include <vector>

#include "text.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/flow_settings.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/anim/read.hpp"

namespace tsr_deck {
namespace {

using Tag = tsr_model::deck::ElementKind::Tag;

// Counts code points, not bytes, and leaves out whitespace, so "a é" gives 2.
std::size_t characters(std::string_view line) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < line.size();) {
    const auto d = text::decode(line, at);
    if (!text::is_whitespace(d.cp)) ++n;
    at += d.len;
  }
  return n;
}

std::size_t words(std::string_view line) { return text::split_whitespace(line).size(); }

// Units other than "character" and "word" make a line count as one piece, whatever its length.
std::size_t units_of(std::string_view line, std::string_view unit) {
  if (unit == "character") return characters(line);
  if (unit == "word") return words(line);
  return 1;
}

}  // namespace

// Gives the entries adjoining half-open ranges in one shared part numbering. An entry without
// units still takes one part, so no range is empty: "ab c", "" and "d" by character give {0,3},
// {3,4} and {4,5}.
std::vector<PartRange> list_entry_parts(std::span<const std::string> entries, std::string_view unit) {
  std::vector<PartRange> out;
  std::size_t start = 0;
  for (const auto& entry : entries) {
    const std::size_t count = std::max<std::size_t>(units_of(entry, unit), 1);
    out.push_back({start, start + count});
    start += count;
  }
  return out;
}

// Maps the original row or column index to its part number, skipping those whose cells are all
// covered by merges. If row 1 of three is wholly covered, the result is {0:0, 2:1}. Nullopt means
// there are no rows or no merges, and the caller counts plainly.
std::optional<std::map<std::size_t, std::size_t>> merged_table_parts(const tsr_model::deck::Element& element,
                                                                    bool by_columns) {
  if (!element.rows) return std::nullopt;
  const auto& rows = *element.rows;
  const auto coverage = element.formatting.coverage(rows);
  if (coverage.empty()) return std::nullopt;
  std::vector<std::size_t> visible;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const auto it = coverage.find({r, c});
      // A merged area's own top cell maps to itself in the coverage and therefore still counts as
      // visible.
      const bool covered = it != coverage.end() && (it->second.row != r || it->second.col != c);
      if (!covered) visible.push_back(by_columns ? c : r);
    }
  }
  // `std::unique` drops only neighbouring duplicates, so the sort must come first; it also puts
  // the part numbers in table order.
  std::ranges::sort(visible);
  visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
  std::map<std::size_t, std::size_t> out;
  for (std::size_t i = 0; i < visible.size(); ++i) out.emplace(visible[i], i);
  return out;
}

std::size_t count_parts(const tsr_model::deck::Element& element, const deck_model::TextFlow& flow,
                        std::string_view unit, TableBuild table, ListBuild list) {
  if (layout::whole_text_box(flow, element)) return 1;
  const auto& lines = element.lines;
  if (element.kind.tag == Tag::List && unit != "none" && list == ListBuild::ByEntry) {
    // `ranges.back()` below needs at least one entry.
    if (lines.empty()) return 1;
    const auto ranges = list_entry_parts(lines, unit);
    return ranges.back().end;
  }
  // Charts split into their own parts (bars, series, slices), which only
  // their properties tell: `part_count_on` counts them.
  if (element.kind.tag == Tag::Chart) return 1;
  std::size_t count = 1;
  if (unit == "character") {
    count = 0;
    for (const auto& line : lines) count += characters(line);
  } else if (unit == "item" || unit == "line") {
    const bool by_columns = table == TableBuild::Columns;
    if (element.rows) {
      if (const auto merged = merged_table_parts(element, by_columns)) {
        count = merged->size();
      } else if (by_columns) {
        count = 0;
        // Rows may differ in length, so the widest one sets the number of columns.
        for (const auto& row : *element.rows) count = std::max(count, row.size());
      } else {
        count = element.rows->size();
      }
    } else {
      count = lines.size();
    }
  } else if (unit == "word") {
    count = 0;
    for (const auto& line : lines) count += words(line);
  }
  return std::max<std::size_t>(count, 1);
}

// Picks the first usable stagger in a fixed order: entrance, then the emphasis animations in turn,
// then exit. The `unit` helper turns both an empty stagger and "none" into nullopt, so the search
// moves on to the next animation.
std::string stagger_on(const tsr_model::props::Props& props, std::uint64_t element,
                       const std::optional<tsr_model::anim::Scope>& scope, std::optional<std::uint64_t> slide) {
  using tsr_model::anim::Anim;
  using tsr_model::anim::Phase;
  const auto unit = [](const std::optional<Anim>& anim) -> std::optional<std::string> {
    if (!anim || anim->stagger.empty() || anim->stagger == "none") return std::nullopt;
    return anim->stagger;
  };
  const auto in = Anim::read_on(props, element, Phase::In, scope, slide);
  const bool by_entry = in && scope && scope->kind == "list" && tsr_model::anim::list_builds_by_entry(props, element);
  if (auto u = unit(in)) return *u;
  for (const auto& emphasis : tsr_model::anim::emphasis_animations(props, element, scope, slide)) {
    if (auto u = unit(emphasis)) return *u;
  }
  if (auto u = unit(Anim::read_on(props, element, Phase::Out, scope, slide))) return *u;
  // A list with an entrance that builds by entry still splits by item when no animation names a
  // unit. This needs a scope of kind "list"; without a scope the answer is "none".
  return by_entry ? "item" : "none";
}

std::size_t part_count_on(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                          const std::optional<tsr_model::anim::Scope>& scope, std::optional<std::uint64_t> slide) {
  // Without a scope the element is asked about under the default master.
  const auto own = scope.value_or(tsr_model::anim::Scope::new_("regular1", element.kind));
  const auto flow = layout::text_flow(props, element, own.master);
  // Text flowed as one box builds at once (its style's stagger is "none");
  // a chart under such a flow draws as one part, so it counts one.
  if (layout::whole_text_box(flow, element)) return 1;
  if (element.kind.tag == Tag::Chart) {
    return chart::part_count(props, element, stagger_on(props, element.id, own, slide), {own, slide});
  }
  const auto table = tsr_model::anim::table_build(props, element.id) == "columns" ? TableBuild::Columns
                                                                                  : TableBuild::Rows;
  const std::string unit = stagger_on(props, element.id, own, slide);
  const auto list = tsr_model::anim::list_builds_by_entry(props, element.id) ? ListBuild::ByEntry : ListBuild::Whole;
  return count_parts(element, flow, unit, table, list);
}

}  // namespace tsr_deck

namespace tsr_deck::layout {

BuildSettings build_settings(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                             const deck_model::TextFlow& flow, const tsr_model::anim::Scope& scope,
                             std::uint64_t slide_id) {
  // `stagger` follows the flow passed in, while `part_count_on` works out its own from
  // `scope.master`. The two fields agree as long as the caller's flow belongs to that same master.
  BuildSettings out;
  // Text flowed as one box cannot build piece by piece.
  out.stagger = whole_text_box(flow, element) ? "none" : stagger_on(props, element.id, scope, slide_id);
  out.parts = part_count_on(props, element, scope, slide_id);
  out.table = std::string(tsr_model::anim::table_build(props, element.id));
  return out;
}

}  // namespace tsr_deck::layout
