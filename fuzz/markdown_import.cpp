// The deck Markdown import: slide separators, slide and element options,
// notes, toggles, code-steps blocks and CommonMark through cmark-gfm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tsr_model/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tsr_model::import::tessarine_markdown(text);
  return 0;
}
