#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "vim/key.hpp"

namespace vim {
namespace {

struct NamedKey {
  std::string_view name;
  Named key;
};
constexpr NamedKey kNames[] = {
    {"Esc", Named::Escape},   {"CR", Named::Enter},   {"Enter", Named::Enter},
    {"BS", Named::Backspace}, {"Del", Named::Delete}, {"Tab", Named::Tab},
    {"Left", Named::Left},    {"Right", Named::Right}, {"Up", Named::Up},
    {"Down", Named::Down},    {"Home", Named::Home},  {"End", Named::End},
};

// Decodes one code point; invalid bytes come out as themselves.
char32_t decode(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > text.size()) n = 1;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += n;
  return c;
}

}  // namespace

std::string utf8(char32_t c) {
  std::string out;
  common::append_utf8(out, c);
  return out;
}

std::vector<Input> parse_keys(std::string_view keys) {
  std::vector<Input> out;
  std::size_t i = 0;
  while (i < keys.size()) {
    if (keys[i] == '<') {
      const auto close = keys.find('>', i);
      if (close != std::string_view::npos) {
        const auto name = keys.substr(i + 1, close - i - 1);
        bool found = false;
        for (const auto& n : kNames) {
          if (n.name == name) {
            out.emplace_back(Key::of(n.key));
            found = true;
          }
        }
        if (!found && name.size() >= 3 && name.starts_with("C-")) {
          std::size_t j = 2;
          const char32_t c = decode(name, j);
          if (j == name.size()) {
            out.emplace_back(Key::character(c >= 'A' && c <= 'Z' ? c + 32 : c, true));
            found = true;
          }
        }
        if (found) {
          i = close + 1;
          continue;
        }
      }
    }
    out.emplace_back(Key::character(decode(keys, i)));
  }
  return out;
}

}  // namespace vim
