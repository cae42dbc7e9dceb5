// Style texts: the declaration splitter and editor, every low-level value
// reader on each declared value, and `option` for each declared name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tsr_deck/css.hpp"

namespace css = tsr_deck::css;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view style(reinterpret_cast<const char*>(data), size);
  (void)css::unsupported(style);
  for (const auto& declaration : css::declarations(style)) {
    (void)css::declaration(style, declaration.name);
    (void)css::option(style, declaration.name);
    (void)css::set_declaration(style, declaration.name, std::nullopt);
    (void)css::set_declaration(style, declaration.name, declaration.value);
    (void)css::Length::parse(declaration.value);
    (void)css::angle_degrees(declaration.value);
    (void)css::flat_transform(declaration.value);
    (void)css::background_image(declaration.value);
    (void)css::valid_background(declaration.value);
    (void)css::valid_background_image(declaration.value);
    (void)css::valid_flat_transform(declaration.value);
    (void)css::text(declaration.value);
  }
  return 0;
}
