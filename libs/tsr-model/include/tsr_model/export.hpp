// Markdown written from a deck, in two dialects. The deck dialect keeps
// everything that is not text as option lines (";;" lines and "::"
// directives) beside the block Markdown, so the deck Markdown import reads it
// back into the same document; the common dialect is only the slides' text,
// optionally with separators and quoted speaker notes, for any Markdown
// reader. The block text itself always comes from the block document's own
// writer. Nothing here changes the document; texts are returned whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

// `export` is a keyword, hence the trailing underscore.
namespace tsr_model::export_ {

enum class Notes : bool { No, Yes };
enum class Separators : bool { No, Yes };

// A key whose value is written in the shorthand "(duration;name;direction)".
struct AnimationKey {
  std::string_view key;
  double duration = 0;  // seconds, when the target stores none
};

// "transition" 0.6, "animate" 0.4.
std::span<const AnimationKey> slide_animation_keys();
// "animate-in" 0.4, "animate-out" 0.4, "emphasis" 0.8.
std::span<const AnimationKey> element_animation_keys();

// The deck dialect of the whole deck.
std::string tessarine_markdown_with_notes(const deck::Deck& deck, std::span<const tsr_blocks::Block> blocks,
                                          const props::Props& store, Notes notes);
// The common dialect: the block Markdown of every slide.
std::string github_markdown(const deck::Deck& deck, std::span<const tsr_blocks::Block> blocks,
                            const props::Props& store, Notes notes, Separators separators);
// The deck-dialect body of one slide: layer folders, then each element with
// its "::" line.
std::string slide_text(const deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                       const props::Props& store);
// The option fields of one target joined by ", "; empty when it has none.
std::string options(const props::Props& store, const props::Target& target,
                    std::span<const AnimationKey> animation_keys, std::span<const std::string_view> skip);
// The block Markdown of a run of blocks, trailing white space removed.
std::string markdown(std::span<const tsr_blocks::Block> blocks);
// An option value as written in a field: unchanged when it needs no quoting,
// else a JSON string literal.
std::string quote(std::string_view text);
// Speaker notes as ";;" lines.
std::vector<std::string> notes(std::string_view text);

// A duration with two decimals ("0.60"), or the shortest plain form when two
// decimals would read back as another number.
std::string duration_text(double seconds);
// A number in plain decimal notation with the fewest digits that read back to
// it; whole numbers without a fraction.
std::string plain_number(double value);

}  // namespace tsr_model::export_
