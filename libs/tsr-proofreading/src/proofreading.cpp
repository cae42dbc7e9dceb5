/*
 * Validates byte ranges; order and bounds are tested before the boundaries, so no byte past the
 * text is read.
 */
#include "tsr_proofreading/proofreading.hpp"

namespace tsr_proofreading {

namespace {

bool is_char_boundary(std::string_view text, std::size_t offset) {
  // UTF-8 continuation bytes have the form 10xxxxxx, which the mask turns into 0x80.
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

bool is_word_range(std::string_view text, ByteRange range) {
  return range.start < range.end && range.end <= text.size() &&
         is_char_boundary(text, range.start) && is_char_boundary(text, range.end);
}

}  // namespace tsr_proofreading
