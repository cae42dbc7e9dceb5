// The built-in documents that developer and automation start modes open: the
// feature demo deck, the Make 3D deck, the studio samples chosen by a theme
// flag and the sample every theme preview picture is drawn from. Other code
// finds blocks of these decks by their texts, so the texts are fixed.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::demo {

// The feature demo deck: 25 blocks, 7 slides once the editor adds its
// leading separator.
std::vector<tsr_blocks::Block> blocks();
// Its properties, given the blocks of a document made from that list (ids
// assigned, leading separator first). Slide rows for separators the list
// lacks are skipped; the store carries no edit history.
tsr_model::props::Props props(std::span<const tsr_blocks::Block> blocks);

// One slide with a heading, a picture from the asset table and a donut chart,
// all made 3D.
tsr_model::file::Document make_3d();
// The built-in picture of the Make 3D deck: a 520 × 290 RGB PNG.
std::vector<std::uint8_t> make_3d_picture();

// The first studio sample flag present ("--counterform", ..., "--studio-3d")
// gives its file name and Markdown text; none without one.
std::optional<std::pair<std::string, std::string>> studio_sample();
std::optional<std::pair<std::string, std::string>> studio_sample(std::span<const std::string> args);

// The theme preview sample: 17 blocks, 5 slides.
std::vector<tsr_blocks::Block> theme_preview_blocks();
// Slide masters on the first five slides and the theme chosen (the empty name
// keeps the built-in look); no edit history.
tsr_model::props::Props theme_preview_props(std::span<const tsr_blocks::Block> blocks,
                                            std::string_view theme);

}  // namespace tessarine::demo
