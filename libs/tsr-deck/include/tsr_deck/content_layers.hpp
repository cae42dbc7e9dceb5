// An element's content pieces turned into layers of its accumulator, each
// at the rectangle the arrangement gave its node and filed under a build
// part: text lines whole or split by word or character, and the marker and
// placeholder shapes that list and picture elements draw.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/node_style.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {

// Byte ranges of the text without white space: one per character, or one
// per maximal run of other characters.
std::vector<std::pair<std::size_t, std::size_t>> split_ranges(std::string_view text,
                                                              bool by_character);

// The build part a piece of item `item` takes under the element's stagger.
std::size_t item_part(const Acc& acc, std::size_t item);

// The text layers of one line piece: none for blank text; one "{id}p{k}"
// per word or character when the element builds by them, else one layer
// named by the line, as wide as its text (at most the piece) and placed by
// the block alignment (0 start, 1 centre, 2 end) or the writing mode.
void line_layers(Acc& acc, const Piece::Line& line, const NodeRect& rect, std::uint8_t block_align,
                 deck_text::Fonts& fonts);

struct InlineImage {
  std::uint64_t embed = 0;
  std::string path;
};
// The inline pictures of blocks, in block and embed order.
std::vector<InlineImage> inline_images(std::span<const tsr_blocks::Block> blocks);

// Each picture in the n-th inline box of the line laid out in its piece:
// "{line}-inline-{embed}", fitted and centred, or, when it is not loaded, a
// placeholder in the accent at 0.15 and the warning "inline image '{}' is
// not in the asset table".
void inline_image_layers(Acc& acc, const Piece::Line& line, const NodeRect& rect,
                         std::span<const InlineImage> images, const ConvertContext& context,
                         deck_model::Color accent, std::uint64_t element,
                         std::vector<LayoutWarning>& warnings);

enum class Marker : std::uint8_t { CheckBox, Closed, Open };

// A task's check box "b{item}" (with "b{item}-check" when checked) or a
// disclosure triangle, in a square of 0.65 of the rectangle's height.
void marker_layers(Acc& acc, std::size_t item, const NodeRect& rect, Marker marker, bool checked,
                   deck_model::Color color, std::size_t part);

// A picture without its image: the "img" box in the accent at 0.12 and the
// "img-label" centred down it.
void picture_placeholder(Acc& acc, const NodeRect& rect, deck_model::Color accent,
                         deck_model::TextBlock label, deck_text::Fonts& fonts);

// A shape's pieces at its rectangle, all in the first build part; a fill
// picture the asset table does not know gives "fill image '{}' is not in
// the asset table" and the shape is drawn without it. With a make-3D
// extrusion, pieces that are all text or shapes are joined into one
// "extruded-shape" group.
void shape_layers(Acc& acc, const Piece::Shape& shape, const NodeRect& rect,
                  const ConvertContext& context, std::uint64_t element,
                  std::vector<LayoutWarning>& warnings,
                  const std::optional<deck_model::Extrusion>& extrusion = std::nullopt);

}  // namespace tsr_deck::layout
