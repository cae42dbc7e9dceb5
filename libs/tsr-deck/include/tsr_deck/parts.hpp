// Build parts: how many parts an element splits into when it builds, and
// how list entries and merged table cells map onto those parts. A part is
// what a build reveals at once: a list entry, a line, a word, a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck_model/text.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck {

// Parts [start, end) of one list entry.
struct PartRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const PartRange&, const PartRange&) = default;
};

// One range per entry, consecutive from part 0 and never empty: an entry
// counts its non-white-space characters for "character", its words for
// "word", and 1 for any other unit.
std::vector<PartRange> list_entry_parts(std::span<const std::string> entries, std::string_view unit);

// Rows (or columns, building by columns) that hold a cell no merge covers,
// numbered in order from 0. None without a table or without merges.
std::optional<std::map<std::size_t, std::size_t>> merged_table_parts(const tsr_model::deck::Element& element,
                                                                    bool by_columns);

enum class TableBuild : std::uint8_t { Rows, Columns };
enum class ListBuild : std::uint8_t { Whole, ByEntry };

// The part count for a known stagger unit, at least 1: one for text laid
// out as one flowed box; list entries when the list builds entry by entry;
// otherwise characters, rows or columns, lines, or words by unit. A chart
// counts 1 here: its parts come from its properties (`part_count_on`).
std::size_t count_parts(const tsr_model::deck::Element& element, const deck_model::TextFlow& flow,
                        std::string_view unit, TableBuild table, ListBuild list);

// The element's stagger unit: its build-in's unit, else the first emphasis
// unit, else its build-out's, each when set and not "none"; else "item" for
// a list with a build-in that builds entry by entry, else "none".
std::string stagger_on(const tsr_model::props::Props& props, std::uint64_t element,
                       const std::optional<tsr_model::anim::Scope>& scope, std::optional<std::uint64_t> slide);

// The element's number of build parts, at least 1, by its stagger unit and
// how its table or list builds; a chart's by `chart::part_count`. Without a scope the master is "regular1".
std::size_t part_count_on(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                          const std::optional<tsr_model::anim::Scope>& scope, std::optional<std::uint64_t> slide);

}  // namespace tsr_deck

namespace tsr_deck::layout {

// What an element's style records of its builds.
struct BuildSettings {
  std::string stagger = "none";
  std::size_t parts = 1;
  std::string table;  // how a table builds
};

BuildSettings build_settings(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                             const deck_model::TextFlow& flow, const tsr_model::anim::Scope& scope,
                             std::uint64_t slide_id);

}  // namespace tsr_deck::layout
