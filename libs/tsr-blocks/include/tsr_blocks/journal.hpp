// The edit journal: what a shared document's collaboration mirror drains. One
// process-wide sequence counter orders every journalled change of the
// application (text, properties, commands), so entries of different stores
// merge into one order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/ids.hpp"

namespace tsr_blocks::journal {

// All bits set: a stamp without origin.
inline constexpr std::uint64_t kNoOrigin = ~std::uint64_t{0};

// Origins in use.
inline constexpr std::uint64_t kOriginHistory = 0;   // a step of the editor's own history
inline constexpr std::uint64_t kOriginProperty = 1;  // a property group
inline constexpr std::uint64_t kOriginCommand = 2;   // one command or agent tool run

// The counter's current value, raised by one in the same atomic step. The
// first number of a process is 1.
std::uint64_t next_sequence();

struct Stamp {
  std::uint64_t origin = kNoOrigin;
  std::uint64_t group = 0;
  std::uint64_t sequence = 0;
  std::uint8_t flag = 0;

  Stamp() = default;
  // Draws the next sequence number.
  Stamp(std::uint8_t flag, std::uint64_t origin, std::uint64_t group);

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Caret and optional anchor.
struct Ends {
  Position cursor;
  std::optional<Position> anchor;
  friend bool operator==(const Ends&, const Ends&) = default;
};

// One journal entry: blocks start..end of the old document were replaced.
struct Splice {
  Ends before;
  Ends after;
  Stamp stamp;
  std::vector<Block> removed;
  std::vector<Block> inserted;
  // Per inserted block: the id the mirror treats it under.
  std::vector<std::optional<std::uint64_t>> role_ids;
  std::size_t start = 0;
  std::size_t end = 0;
  // The automatic opening of a closed toggle; it has no undo record.
  bool reveal = false;
};

}  // namespace tsr_blocks::journal
