// The agent's content tool, edit_content: structure edits of the open deck
// by ids (blocks, elements and groups, whole slides, block kinds, indents
// and inline styles) and the list of the deck's media. Block changes are
// made on a scratch copy of the editor and committed once, so a refused
// call leaves the document as it was. Its clipboard is the workspace's
// own, apart from the application's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessarine/platform/dialogs.hpp"
#include "tsr_agent/tools.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_model/arrange.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::agent::workspace::content {

struct Clipboard {
  std::vector<tsr_blocks::Block> blocks;  // ids and embed ids 0: each paste makes new ones
  std::optional<tsr_model::arrange::Style> style;
};

// A JSON text, or a file-chooser request for edit index 0.
struct Answer {
  std::variant<std::string, platform::Ask> value;
};

std::expected<Answer, std::string> run(const nlohmann::json& arguments,
                                       tsr_agent::tools::Target target, state::Studio& studio,
                                       tsr_blocks::Editor& editor, Clipboard& clipboard,
                                       const std::map<std::uint64_t, platform::Picked>& picked);

using Range = std::pair<tsr_blocks::Position, tsr_blocks::Position>;

// The first block with the id that is not a slide separator.
std::expected<std::size_t, std::string> block_index(const tsr_blocks::Editor& editor,
                                                    std::uint64_t id);
// The one exact occurrence of the text in the block.
std::expected<Range, std::string> exact_range(const tsr_blocks::Editor& editor, std::size_t block,
                                              std::string_view text);
// "text" when it is a string, else "start_byte" and "end_byte".
std::expected<Range, std::string> text_range(const nlohmann::json& arguments,
                                             const tsr_blocks::Editor& editor, std::size_t block);
std::expected<void, std::string> validate_text(std::string_view text);
std::vector<tsr_blocks::Block> copy_blocks(std::span<const tsr_blocks::Block> blocks);
// "heading1" .. "heading6": the level; nothing otherwise.
std::optional<std::uint8_t> format_block(std::string_view kind);

inline constexpr const char* kUnknownBlock = "Unknown content block";

}  // namespace tessarine::agent::workspace::content
