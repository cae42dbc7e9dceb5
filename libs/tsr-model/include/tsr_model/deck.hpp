// The slide and element view of a deck: slides split at separator blocks,
// each holding the elements its blocks form. The view is derived from the
// block list on every text change and never stored; slides are keyed by the
// id of their separator block and elements by the id of their first block,
// so properties stay attached to them across edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::deck {

// Block indexes, start inclusive, end exclusive.
struct BlockRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool contains(std::size_t index) const { return index >= start && index < end; }
  friend bool operator==(const BlockRange&, const BlockRange&) = default;
};

struct ElementKind {
  enum Tag : std::uint8_t {
    Headline,
    Paragraph,
    List,
    Quote,
    Code,
    Image,
    Table,
    Media,
    Shape,
    Chart
  };
  Tag tag = Paragraph;
  std::uint8_t level = 0;                                      // Headline
  tsr_blocks::MediaKind media = tsr_blocks::MediaKind::Video;  // Media

  ElementKind() = default;
  ElementKind(Tag t) : tag(t) {}  // NOLINT: a kind without payload reads best as its tag
  static ElementKind headline(std::uint8_t level) {
    ElementKind kind(Headline);
    kind.level = level;
    return kind;
  }
  static ElementKind media_of(tsr_blocks::MediaKind media) {
    ElementKind kind(Media);
    kind.media = media;
    return kind;
  }

  // "Headline 2", "Paragraph", the media kind's label, ...
  std::string title() const;
  // The catalog scope whose options apply; none for headlines and paragraphs.
  std::optional<std::string_view> scope() const;
  bool is_text() const { return tag <= Quote; }
  bool supports_text_flow() const { return tag == Headline || tag == Paragraph || tag == Quote; }
  // The variant name: "Headline", "Media", ...
  std::string_view debug_text() const;

  // The payload counts only for its own variant.
  friend bool operator==(const ElementKind& a, const ElementKind& b);
};

struct Element {
  std::uint64_t id = 0;
  ElementKind kind;
  BlockRange blocks;
  std::vector<std::string> lines;    // display text of each covered block
  std::vector<std::uint8_t> levels;  // list level of each covered block
  std::optional<std::string> path;   // first picture embed
  std::optional<tsr_blocks::table::Rows> rows;
  tsr_blocks::table::TableFormatting formatting;
  std::optional<std::pair<tsr_blocks::MediaKind, std::string>> media;
  std::optional<std::string> shape;
  std::optional<tsr_blocks::table::Rows> chart;

  // The first non-blank line, trimmed, cut to 28 characters with "…"; else
  // the shape's title or the kind's title.
  std::string label() const;
  // The label, except for shapes (the shape's title) and charts ("Bar Chart").
  std::string name(const props::Props& store) const;

  friend bool operator==(const Element&, const Element&) = default;
};

// One group member of a slide: an element or a blank that belongs to a group.
struct Member {
  std::uint64_t id = 0;
  BlockRange blocks;
  friend bool operator==(const Member&, const Member&) = default;
};

struct Blank {
  std::size_t index = 0;
  std::uint64_t id = 0;
  friend bool operator==(const Blank&, const Blank&) = default;
};

struct Slide {
  std::uint64_t key = 0;  // id of the opening separator; 0 without one
  std::size_t index = 0;
  BlockRange blocks;
  std::size_t separator = 0;
  std::vector<Element> elements;
  // Visible paragraphs, headlines and quotes with blank text: no element, but
  // still possible group members.
  std::vector<Blank> blanks;

  std::optional<BlockRange> member_blocks(std::uint64_t id) const;
  // Elements and grouped blanks, merged in block order.
  std::vector<Member> group_members(const props::Props& store) const;
  std::vector<std::uint64_t> group_member_ids(const props::Props& store) const;
  // The label of the first headline, else of the first element; "Empty slide".
  std::string title() const;

  friend bool operator==(const Slide&, const Slide&) = default;
};

struct Located {
  std::size_t slide = 0;
  std::optional<std::size_t> element;
  friend bool operator==(const Located&, const Located&) = default;
};

struct Deck {
  std::vector<Slide> slides;  // never empty

  // The first (slide, element) with this element id.
  std::optional<std::pair<const Slide*, const Element*>> element(std::uint64_t id) const;
  const Slide* slide_by_key(std::uint64_t key) const;
  // The slide holding a block index, and the element covering it if any.
  Located locate(std::size_t block_index) const;

  friend bool operator==(const Deck&, const Deck&) = default;
};

Deck derive(std::span<const tsr_blocks::Block> blocks);
// The text without its U+FFFC embed placeholders.
std::string display_text(std::string_view text);
bool is_separator(const tsr_blocks::Block& block);

// The element's own stored "shape" when not blank, else its embed's shape,
// else "rectangle".
std::string shape_of(const props::Props& store, const Element& element);
// The effective chart "type" as text; "bar" when there is none.
std::string chart_type(const props::Props& store, std::uint64_t element_id);

// Left, main and right regions of a slide's layout-placed elements.
struct ColumnRegions {
  std::vector<const Element*> first, second, third;
};
ColumnRegions column_regions(const Slide& slide, const props::Props& store);

}  // namespace tsr_model::deck
