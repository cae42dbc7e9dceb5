// Editing a walkthrough's steps and versions. Every write is a tracked
// property change; callers wrap one user command in one undo group.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/walkthrough/chunks.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

// A position at or past the end appends.
std::expected<std::uint64_t, std::string> insert_step(props::Props& store, std::uint64_t element,
                                                      std::uint64_t position, VersionRef version);
// Saves the element's code as a new version and places a step showing it.
std::expected<std::pair<std::uint64_t, std::optional<std::uint64_t>>, std::string> snapshot(
    props::Props& store, std::uint64_t element, std::string_view code);
// Makes the selected code first appear at `step` (1-based); the message is
// the user's either way.
std::expected<std::string, std::string> introduce(props::Props& store, std::uint64_t element, std::string_view code,
                                                  std::size_t start, std::size_t end, std::uint64_t step,
                                                  std::optional<std::string_view> placeholder);
// Rebuilds versions and steps so that each step adds the next chunk.
std::uint64_t generate(props::Props& store, std::uint64_t element, std::string_view code, ChunkMode mode);
// Replaces a version's code and carries the edit into later versions; the
// names of the versions changed and of the one where it stopped.
std::pair<std::vector<std::string>, std::optional<std::string>> set_version_text(
    props::Props& store, std::uint64_t element, std::string_view code, std::uint64_t version, std::string_view text);
void set_focus(props::Props& store, std::uint64_t element, std::uint64_t step, const std::optional<Anchor>& anchor);
// The elided-code text of a language.
std::string_view placeholder(std::string_view language);

}  // namespace tsr_model::walkthrough
