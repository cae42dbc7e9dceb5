// Blocks: the authored text of a deck, one paragraph, heading, list item or
// object per block. Offsets are byte offsets into UTF-8 text; every embedded
// object occupies one U+FFFC placeholder (three bytes) at its offset. This
// module holds the pure operations on one block: the separator rule, cutting,
// joining, repairing and snapping offsets to caret places.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/embed.hpp"
#include "tsr_blocks/style.hpp"

namespace tsr_blocks {

namespace structure {
// The numbering style of a numbered list item.
enum class Numbering : std::uint8_t { Decimal, Alphabetic, Roman };
}  // namespace structure

struct BlockKind {
  enum Tag : std::uint8_t {
    Paragraph,
    Heading,
    Quote,
    Code,
    ListItem,
    NumberedList,
    Task,
    Toggle,
    Image,
    Table,
  };

  Tag tag = Paragraph;
  std::uint8_t level = 0;                                          // Heading
  std::uint64_t start = 1;                                         // NumberedList
  structure::Numbering numbering = structure::Numbering::Decimal;  // NumberedList
  bool checked = false;                                            // Task
  bool open = false;                                               // Toggle

  BlockKind() = default;
  BlockKind(Tag t) : tag(t) {}  // NOLINT: a kind without payload reads best as its tag
  static BlockKind heading(std::uint8_t level);
  static BlockKind numbered_list(std::uint64_t start,
                                 structure::Numbering numbering = structure::Numbering::Decimal);
  static BlockKind task(bool checked);
  static BlockKind toggle(bool open);

  // The kind a new block takes when a line break is typed inside this one.
  BlockKind continuation() const;
  // ListItem, NumberedList and Task.
  bool is_list() const;

  // Only the payload of the kind's own variant takes part.
  friend bool operator==(const BlockKind& a, const BlockKind& b);
};

enum class Direction : std::uint8_t { Backward, Forward };

class Block {
 public:
  std::uint64_t id = 0;  // 0: not yet assigned
  BlockKind kind;
  std::string text;
  std::vector<Span> spans;
  std::vector<Embed> embeds;
  std::uint8_t indent = 0;

  Block() = default;
  Block(std::uint64_t id, BlockKind kind, std::string text);

  // A paragraph at indent 0 whose trimmed text is "---".
  bool is_separator() const;
  // An Image or Table block, or one placeholder of a picture, table, media,
  // shape or chart embed.
  bool is_object() const;
  // Never cut by an edit: kept or removed entirely.
  bool is_whole() const { return is_object() || is_separator(); }
  bool supports_inline_properties() const;

  // The nearest caret place: a grapheme cluster boundary within the text
  // between placeholders, or a placeholder's start or end.
  std::size_t snap_offset(std::size_t offset, Direction direction) const;
  // The text between the placeholders around the offset.
  ByteRange text_segment_at(std::size_t offset) const;
  bool is_char_boundary(std::size_t offset) const;

  // Same id, kind and indent; the text start..end with the spans and embeds
  // that fall inside, moved to the new origin.
  Block fragment(std::size_t start, std::size_t end) const;
  // Appends the other block's text, spans and embeds; keeps this block's id,
  // kind and indent.
  void append(const Block& other);
  // A display copy with start..end replaced by an input method's
  // uncommitted, underlined text.
  Block with_preedit(std::size_t start, std::size_t end, std::string_view preedit) const;

  // The text with each embed placeholder replaced by the embed's Markdown.
  std::string clipboard_text() const;

  void normalize_spans();
  // Restores every invariant of a block that came from outside the editor
  // (JSON, paste, a peer). Never fails: what cannot be kept is dropped.
  void validate_metadata();

  friend bool operator==(const Block&, const Block&) = default;
};

struct Position {
  std::size_t block = 0;
  std::size_t offset = 0;
  friend auto operator<=>(const Position&, const Position&) = default;
};

}  // namespace tsr_blocks
