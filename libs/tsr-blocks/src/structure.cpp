#include "tsr_blocks/structure.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace tsr_blocks {

namespace {

bool opens_nesting(const Block& b) { return b.kind.is_list() || b.kind.tag == BlockKind::Toggle; }

}  // namespace

std::vector<std::uint8_t> list_levels(std::span<const Block> blocks) {
  std::vector<std::uint8_t> levels;
  levels.reserve(blocks.size());
  std::uint8_t previous = 0;
  bool previous_opens = false;
  for (const Block& b : blocks) {
    const int deepest = previous + (previous_opens ? 1 : 0);
    const auto level =
        static_cast<std::uint8_t>(std::min({int{b.indent}, deepest, int{kMaxListLevel}}));
    levels.push_back(level);
    previous = level;
    previous_opens = opens_nesting(b);
  }
  return levels;
}

std::pair<std::size_t, std::size_t> subtree_range(std::span<const Block> blocks,
                                                  std::size_t index) {
  if (index >= blocks.size()) return {blocks.size(), blocks.size()};
  const auto levels = list_levels(blocks);
  std::size_t end = index + 1;
  while (end < blocks.size() && levels[end] > levels[index]) ++end;
  return {index, end};
}

}  // namespace tsr_blocks

namespace tsr_blocks::structure {

namespace {

std::string roman(std::uint64_t value) {
  struct Row {
    std::uint64_t value;
    const char* letters;
  };
  static constexpr Row kRows[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                  {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                  {5, "v"},    {4, "iv"},   {1, "i"}};
  std::string out;
  for (const Row& row : kRows) {
    while (value >= row.value) {
      out += row.letters;
      value -= row.value;
    }
  }
  return out;
}

// Bijective base 26: 1 is "a", 26 "z", 27 "aa".
std::string alphabetic(std::uint64_t value) {
  std::string out;
  std::uint64_t d = 0;
  do {
    d = value - 1;
    out.insert(out.begin(), static_cast<char>('a' + d % 26));
    value = d / 26;
  } while (d >= 26);
  return out;
}

}  // namespace

std::string label(Numbering numbering, std::uint64_t counter) {
  const std::uint64_t c = std::max<std::uint64_t>(counter, 1);
  switch (numbering) {
    case Numbering::Alphabetic:
      return alphabetic(c) + ".";
    case Numbering::Roman:
      if (counter < 4000) return roman(c) + ".";
      break;
    case Numbering::Decimal:
      break;
  }
  return std::to_string(c) + ".";
}

std::vector<std::string> block_markers(std::span<const Block> blocks) {
  struct Slot {
    Numbering numbering;
    std::uint64_t counter;
  };
  const auto levels = list_levels(blocks);
  std::array<std::optional<Slot>, kMaxListLevel + 1> slots;
  std::vector<std::string> markers;
  markers.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockKind& kind = blocks[i].kind;
    const std::uint8_t e = levels[i];
    for (std::size_t deeper = e + 1; deeper < slots.size(); ++deeper) slots[deeper].reset();
    if (kind.tag == BlockKind::NumberedList) {
      auto& slot = slots[e];
      if (slot && slot->numbering == kind.numbering) {
        if (slot->counter != std::numeric_limits<std::uint64_t>::max()) ++slot->counter;
      } else {
        slot = Slot{kind.numbering, std::max<std::uint64_t>(kind.start, 1)};
      }
      markers.push_back(label(slot->numbering, slot->counter));
      continue;
    }
    slots[e].reset();
    switch (kind.tag) {
      case BlockKind::ListItem:
        markers.emplace_back("•");
        break;
      case BlockKind::Task:
        markers.emplace_back(kind.checked ? "☑" : "☐");
        break;
      case BlockKind::Toggle:
        markers.emplace_back(kind.open ? "▾" : "▸");
        break;
      default:
        markers.emplace_back();
        break;
    }
  }
  return markers;
}

std::vector<bool> hidden_blocks(std::span<const Block> blocks) {
  const auto levels = list_levels(blocks);
  std::vector<bool> hidden;
  hidden.reserve(blocks.size());
  bool hiding = false;
  std::uint8_t toggle_level = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (hiding && toggle_level >= levels[i]) hiding = false;
    hidden.push_back(hiding);
    if (!hiding && blocks[i].kind.tag == BlockKind::Toggle && !blocks[i].kind.open) {
      hiding = true;
      toggle_level = levels[i];
    }
  }
  return hidden;
}

}  // namespace tsr_blocks::structure
