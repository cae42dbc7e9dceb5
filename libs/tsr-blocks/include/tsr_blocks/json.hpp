// The JSON form of blocks, kinds and embeds, as the document file, the
// clipboard fragment and the collaboration mirror store them. Tagged unions
// are externally tagged; keys are written in declared order, with defaults
// left out only where noted (a block's "indent" when 0, an attachment's
// "asset" when absent, a table's "formatting" when empty). Readers accept any
// key order, the array form of every record, and skip unknown keys; errors
// are the reader's messages with " at line L column C".
//
// The whole document is written and read by `Editor::to_json` and
// `Editor::from_json`.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/embed.hpp"

namespace tsr_blocks {

enum class JsonLayout : bool { Compact, Indented };

// The document object of `Editor::to_json`, in either layout.
std::string document_to_json(const Editor& editor, JsonLayout layout);

std::string blocks_to_json(std::span<const Block> blocks, JsonLayout layout = JsonLayout::Compact);
std::expected<std::vector<Block>, std::string> blocks_from_json(std::string_view text);

std::string kind_to_json(const BlockKind& kind);
std::expected<BlockKind, std::string> kind_from_json(std::string_view text);

std::string embed_kind_to_json(const EmbedKind& kind);
std::expected<EmbedKind, std::string> embed_kind_from_json(std::string_view text);

}  // namespace tsr_blocks
