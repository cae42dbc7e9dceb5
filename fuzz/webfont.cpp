// Web-font preparation: WOFF 1.0 decoding, the WOFF 2.0 checks before
// libwoff2, and the pass-through of everything else.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deck_text/webfont.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)deck_text::webfont::prepare_font(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
