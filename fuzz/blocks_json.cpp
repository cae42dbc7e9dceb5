// The block document's JSON readers: the whole document, block lists, block
// kinds and embed kinds, each given the same text. What reads is written
// back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto editor = tsr_blocks::Editor::from_json(text)) {
    (void)tsr_blocks::Editor::from_json(tsr_blocks::document_to_json(*editor, tsr_blocks::JsonLayout::Compact));
  }
  if (auto blocks = tsr_blocks::blocks_from_json(text)) {
    (void)tsr_blocks::blocks_from_json(tsr_blocks::blocks_to_json(*blocks, tsr_blocks::JsonLayout::Indented));
  }
  if (auto kind = tsr_blocks::kind_from_json(text)) (void)tsr_blocks::kind_from_json(tsr_blocks::kind_to_json(*kind));
  if (auto kind = tsr_blocks::embed_kind_from_json(text)) {
    (void)tsr_blocks::embed_kind_from_json(tsr_blocks::embed_kind_to_json(*kind));
  }
  return 0;
}
