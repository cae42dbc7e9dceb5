// Theme manifests: the list-of-pairs and object forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tsr_model/themes/theme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tsr_model::themes::read_manifest(text);
  return 0;
}
