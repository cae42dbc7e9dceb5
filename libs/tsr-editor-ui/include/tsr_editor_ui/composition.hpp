// An input-method composition shown inside a block before it is committed:
// the preedit text, where it shows and which range of the block it replaces.
// Offsets are bytes of the block text; `document_offset` maps a position in
// the displayed text (block text with the preedit in place) back to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tsr_editor_ui::composition {

// The table cell a composition belongs to; none for one in the block text.
struct CellAddress {
  std::uint64_t block_id = 0;
  std::uint64_t embed_id = 0;
  std::size_t row = 0;
  std::size_t col = 0;
  friend bool operator==(const CellAddress&, const CellAddress&) = default;
};
using Extra = std::optional<CellAddress>;

struct Composition {
  std::optional<std::pair<std::size_t, std::size_t>> cursor;  // document offsets
  Extra extra;
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;

  Composition() = default;
  // A cursor pair is given in offsets of `text`: each is clamped to it,
  // moved back to a character boundary and shifted by `start`.
  Composition(std::size_t start, std::size_t end, std::string_view text,
              std::optional<std::pair<std::size_t, std::size_t>> cursor, Extra extra);

  std::size_t document_offset(std::size_t position) const;

  friend bool operator==(const Composition&, const Composition&) = default;
};

}  // namespace tsr_editor_ui::composition
