// The envelope reader: a plain deck file (inline pictures accepted) and the
// document store's copy (inline pictures refused). A document that reads is
// written back and the written text read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tsr_model/file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto document = tsr_model::file::read(text)) {
    if (auto written = tsr_model::file::write_metadata(document->document, document->props, document->assets)) {
      (void)tsr_model::file::read_metadata(*written);
    }
  }
  (void)tsr_model::file::read_metadata(text);
  return 0;
}
