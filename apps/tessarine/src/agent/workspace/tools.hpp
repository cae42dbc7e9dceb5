// The workspace's own tool arms and the text helpers they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "tessarine/agent/workspace.hpp"

namespace tessarine::agent::workspace {

inline constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";  // U+FFFC
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";           // U+2026

// White space trimmed at both ends (ASCII and the Unicode spaces).
std::string_view trim(std::string_view text);
// The text whole when it fits, else its longest prefix of at most `limit`
// bytes on a character boundary and "…".
std::string clip_bytes(std::string_view text, std::size_t limit);
// The first `count` characters.
std::string cut_chars(std::string_view text, std::size_t count);
bool valid_utf8(std::string_view text);
// The receipt JSON: compact, keys sorted.
std::string write(const nlohmann::json& value);
// A code_walkthrough call that edits the deck.
bool walkthrough_edits(const nlohmann::json& arguments);

std::expected<std::string, std::string> edit_text(const nlohmann::json& arguments,
                                                  state::Studio& studio,
                                                  tsr_blocks::Editor& editor);
std::expected<std::string, std::string> set_text_link(const nlohmann::json& arguments,
                                                      state::Studio& studio,
                                                      tsr_blocks::Editor& editor);
std::expected<std::string, std::string> write_slide(const nlohmann::json& arguments,
                                                    std::uint64_t deck, std::uint64_t slide,
                                                    state::Studio& studio,
                                                    tsr_blocks::Editor& editor);
std::expected<std::string, std::string> read_svg(const nlohmann::json& arguments,
                                                 const state::Studio& studio,
                                                 const tsr_blocks::Editor& editor);
std::expected<std::string, std::string> write_svg(const nlohmann::json& arguments,
                                                  std::uint64_t deck, std::uint64_t slide,
                                                  state::Studio& studio,
                                                  tsr_blocks::Editor& editor);
Outcome generate_art(const nlohmann::json& arguments, std::uint64_t deck, std::uint64_t slide,
                     const state::Studio& studio, const tsr_blocks::Editor& editor);

// The block's kind and spans in the block document's JSON forms.
nlohmann::json kind_json(const tsr_blocks::Block& block);
nlohmann::json spans_json(const tsr_blocks::Block& block);

}  // namespace tessarine::agent::workspace
