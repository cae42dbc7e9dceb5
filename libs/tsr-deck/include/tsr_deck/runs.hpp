// Text runs: the authored text of a block (characters, inline style spans,
// embedded objects) turned into render-model runs over an element's base
// style; code turned into runs by its syntax tokens; letter case; cutting a
// text block to a byte range; and the small text functions list numbering
// and table cells use. Nothing here fails: out-of-range values are clamped
// and unknown case names leave text as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/text.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/table.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_deck/syntax/language.hpp"

namespace tsr_deck::layout {

using deck_model::TextBlock;
using deck_model::TextRun;
using deck_model::TextStyle;

// The runs of a block over the base style: cut at every span edge and
// embed placeholder, styled by the spans that cover each piece (none in
// code blocks), the case applied with one word start carried across the
// block, and neighbours of equal style merged. The look gives the colours
// and families of bold, emphasis, inline code and links.
std::vector<TextRun> block_runs(const tsr_blocks::Block& block, const TextStyle& base, std::string_view case_name,
                                const look::Look& look);

// Runs of code text by its syntax tokens: colours, bold and italics from
// the code theme over the element's text style; placeholders dropped.
std::vector<TextRun> code_runs(std::string_view code, syntax::Language language, const TextStyle& element,
                               const syntax::CodeTheme& theme);

// "upper" and "lower" change every letter (full mappings); "capitalize"
// raises each letter that starts a word, `word_start` carrying the state
// from one call to the next; any other name leaves the text as it is.
std::string apply_case(std::string_view text, std::string_view case_name, bool& word_start);

// The part of the block's whole text in [start, end) (character boundaries),
// with each run's style; the source's line height, the default flow, start
// alignment.
TextBlock slice_block(const TextBlock& block, std::size_t start, std::size_t end);

// One run holding the text exactly; line height 1.2, the default flow.
TextBlock plain(std::string text, const TextStyle& style, deck_model::TextAlign align);

// The shared settings of every text block of one element.
struct BlockSettings {
  deck_model::TextFlow flow;
  deck_model::TextAlign align = deck_model::TextAlign::Start;
  float line_height = 1.2F;
};

// One block's text block; an empty block keeps one empty run of the base
// style so it still takes a line.
TextBlock block_text_block(const tsr_blocks::Block& block, const TextStyle& base, std::string_view case_name,
                           const look::Look& look, const BlockSettings& settings);

namespace lists {
// One entry handed to a named list layout.
struct Item {
  TextBlock block;
  std::size_t index = 0;
  friend bool operator==(const Item&, const Item&) = default;
};
}  // namespace lists

// The blocks [first_block, end_block) as list items, each aligned to the
// start whatever the element's alignment, numbered from `first_index`.
std::vector<lists::Item> list_items(std::span<const tsr_blocks::Block> blocks, std::size_t first_block,
                                    std::size_t end_block, std::size_t first_index, const TextStyle& base,
                                    std::string_view case_name, const look::Look& look,
                                    const BlockSettings& settings);

// Whether the element builder draws per-block markers for a list of this
// layout: not for the named layouts, which draw their own.
bool draws_block_markers(std::string_view layout);

// The decimal texts of first..last, both included; none when first > last.
std::vector<std::string> number_texts(std::uint64_t first, std::uint64_t last);

// Per column of [first_column, end_column): whether the body rows
// [first_row, end_row) hold numbers only (and at least one). All false when
// numeric alignment is off.
std::vector<bool> numeric_columns(const tsr_blocks::table::Rows& rows, std::size_t first_column,
                                  std::size_t end_column, std::size_t first_row, std::size_t end_row,
                                  bool numeric_alignment);

// Lower-case roman numerals for 1 to 3999; decimal digits otherwise.
std::string roman(std::uint64_t count);
// Bijective base 26: 1 "a", 26 "z", 27 "aa"; 0 the empty text.
std::string letters(std::uint64_t count);
// Whether a table cell reads as a number: digits with separators, after
// currency and sign marks in front and percent, unit and multiplier marks
// behind are set aside.
bool is_number(std::string_view text);

}  // namespace tsr_deck::layout
