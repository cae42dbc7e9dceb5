// Markdown into blocks: the bottom layers of the Markdown import. A chunk of
// a slide's Markdown is split at element directive lines ("::" options) and
// at `<details>` toggles, and every remaining piece is read as CommonMark
// with the table, strikethrough and task-list extensions. Each construct
// becomes a block kind, an inline style span or an embed, mirroring what the
// block document's Markdown writer produces; a few set element properties
// ("language", "column-alignments", "layout").
//
// Slide separators, notes and slide options are the deck dialect's, above
// this module. Reading never fails: any text gives blocks, and what the
// reader does not handle stays literal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/style.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_model::import::markdown {

// The warning of a table the importer keeps as text: more than 256 columns,
// more than 256 pipes between the cells of one line or more than 100,000
// cells.
inline constexpr std::string_view kTableKeptAsText = "A table too large to lay out was kept as text";

// Nested toggles deeper than this are read as plain Markdown, so hostile
// nesting cannot exhaust the stack.
inline constexpr std::size_t kMaxToggleDepth = 32;

// The block list of one import, shared by every reader of it so that block
// and embed ids keep rising across chunks, slides and toggle bodies.
struct Blocks {
  std::vector<tsr_blocks::Block> blocks;
  // The last id handed out: blocks and embeds take 1, 2, 3, ... in creation
  // order. Table cells are blocks with id 0.
  std::uint64_t last_id = 0;
  // Sentences for the import's warnings list, in the order they arose.
  std::vector<std::string> warnings;

  // Appends a block of that kind and text with the next id.
  std::uint64_t push(tsr_blocks::BlockKind kind, std::string text);

  // Reads one piece of plain Markdown (no directive lines, no toggles) and
  // appends its blocks; sets "language", "column-alignments" and "layout"
  // in the store.
  void parse_plain(std::string_view text, props::Props& store);

  // Reads a chunk: directive lines ("::" options) outside fenced code and
  // toggles apply to the first block of the Markdown after them; toggles
  // become Toggle blocks with their bodies indented beneath. Problems in
  // directive lines are never reported.
  void parse(std::string_view text, props::Props& store);
  // Reads one piece, toggles included, and applies the directive texts to
  // its first block. Directives stay in the list when the piece gave no
  // block.
  void parse_options_chunk(std::string_view text, props::Props& store, std::vector<std::string>& directives);

 private:
  // Reads the body of a toggle whose `<details>` line had this indentation;
  // its blocks are indented beneath the toggle.
  void parse_content(std::string_view body, std::size_t details_indent, std::uint8_t toggle_indent,
                     props::Props& store);

  std::size_t toggle_depth_ = 0;
};

// A line that opens fenced code: the fence character and its run length.
std::optional<std::pair<char, std::size_t>> fence_start(std::string_view line);
// A line that closes fenced code opened by `length` of `character`.
bool fence_end(std::string_view line, char character, std::size_t length);

// Percent-decodes a local path; URLs ("://", "data:", "blob:") and texts
// that would not decode to UTF-8 stay as written.
std::string decode_local_path(std::string_view text);
// A path or URL whose extension (before any "?" or "#") names a video.
bool is_video(std::string_view text);
// The style of a `<span style="...">` tag: colour, background colour or a
// font size of 10 to 400 percent, from the first declaration only.
std::optional<tsr_blocks::Style> inline_span_style(std::string_view html);
// "<br>", "<br/>" or "<br />".
bool is_line_break(std::string_view html);

// The element kind whose options a block's directive lines set.
deck::ElementKind element_kind(const tsr_blocks::Block& block);

}  // namespace tsr_model::import::markdown
