#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Pieces of the selections' debug texts.
namespace tsr_document_session::debug_text {

// "Some(7)" or "None".
inline std::string show(const std::optional<std::uint64_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

}  // namespace tsr_document_session::debug_text
