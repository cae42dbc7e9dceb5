/*
 * Exposes five embedded font files as read-only byte spans without copying them. Each function
 * pairs a start symbol with its end symbol and `between` turns the two addresses into a length, so
 * the spans point straight at program data and stay valid for the whole run.
 */
#include "builtin_fonts.hpp"

// Symbols of the assembler file that includes the font files' bytes.
extern "C" {
extern const std::uint8_t tsr_font_fira_sans_regular[], tsr_font_fira_sans_regular_end[];
extern const std::uint8_t tsr_font_fira_sans_bold[], tsr_font_fira_sans_bold_end[];
extern const std::uint8_t tsr_font_fira_sans_italic[], tsr_font_fira_sans_italic_end[];
extern const std::uint8_t tsr_font_fira_sans_bold_italic[], tsr_font_fira_sans_bold_italic_end[];
extern const std::uint8_t tsr_font_fira_mono_medium[], tsr_font_fira_mono_medium_end[];
}

namespace deck_text::builtin {

namespace {
// `end` is one past the last byte of the same blob; swapped arguments would wrap to a huge size in
// the cast.
std::span<const std::uint8_t> between(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const std::uint8_t> fira_sans_regular() {
  return between(tsr_font_fira_sans_regular, tsr_font_fira_sans_regular_end);
}
std::span<const std::uint8_t> fira_sans_bold() {
  return between(tsr_font_fira_sans_bold, tsr_font_fira_sans_bold_end);
}
std::span<const std::uint8_t> fira_sans_italic() {
  return between(tsr_font_fira_sans_italic, tsr_font_fira_sans_italic_end);
}
std::span<const std::uint8_t> fira_sans_bold_italic() {
  return between(tsr_font_fira_sans_bold_italic, tsr_font_fira_sans_bold_italic_end);
}
std::span<const std::uint8_t> fira_mono_medium() {
  return between(tsr_font_fira_mono_medium, tsr_font_fira_mono_medium_end);
}

}  // namespace deck_text::builtin
