// Markdown written from blocks. The block document is the richer model, so
// the writer falls back to inline HTML (emphasis, colours, strikes) and HTML
// comments ("<!-- tsr-numbering:", "<!-- tsr-table-merges:") where plain
// Markdown cannot carry the meaning; the Markdown import reads the same
// markers back, so the exact bytes matter. The whole document is written by
// `Editor::to_markdown`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_blocks/table.hpp"

namespace tsr_blocks {

enum class TableCell : bool { No, Yes };

// One block's text with its spans and embeds. Line breaks become "<br>" in
// paragraphs and table cells only.
std::string inline_markdown(const Block& block);
std::string inline_markdown_in(const Block& block, TableCell cell);
std::string embed_markdown(const Embed& embed);
// A pipe table; rows may differ in length. With formatting, cells keep their
// styles and merges are written as a "<!-- tsr-table-merges: ... -->" line.
std::string table_markdown(const table::Rows& rows, const table::TableFormatting* formatting);
// A backslash before each of \`*_{}[]<>#~|!&.
std::string escape_markdown(std::string_view text);
// Spaces and parentheses percent-encoded.
std::string escape_destination(std::string_view text);
// Backticks one longer than the longest run in the text, at least `minimum`.
std::string code_fence(std::string_view text, std::size_t minimum);

}  // namespace tsr_blocks
