// Case changes with full Unicode mappings: one character may become
// several ("ß" gives "SS"), so byte offsets of spans and embeds are moved
// through an old-to-new offset table.
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "tsr_blocks_vim/adapter.hpp"

namespace tsr_blocks_vim {
namespace {

using tsr_blocks::Block;
using tsr_blocks::Position;

// Reads one UTF-8 character at i, which must be below the text's size. "ß" is C3 9F: 0xC3 & 0x1F
// is 3, and (3 << 6) | 0x1F is 0xDF. A stray continuation byte, or a sequence that would run past
// the end, counts as one byte, so length is at least 1 and the callers' loops advance.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + n > text.size()) n = 1;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  length = n;
  return c;
}

std::string map_one(char32_t c, std::string_view original, CaseChange mode) {
  // U+FFFC is the object replacement character, so its bytes are passed through as they are.
  if (c == 0xFFFC) return std::string(original);
  bool upper = mode == CaseChange::Upper;
  if (mode == CaseChange::Toggle) {
    // Toggling raises lowercase characters and lowers the rest, which leaves digits and signs as
    // they were.
    upper = (c >= 'a' && c <= 'z') || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
  }
  icu::UnicodeString s(static_cast<UChar32>(c));
  if (upper) s.toUpper();
  else s.toLower();
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string map_case(std::string_view text, CaseChange mode) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = 1;
    const char32_t c = decode(text, i, n);
    out += map_one(c, text.substr(i, n), mode);
    i += n;
  }
  return out;
}

// Counts code points, not grapheme clusters: an "e" followed by a combining accent is two and
// gives nullopt, as does an empty text.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t n = 1;
  const char32_t c = decode(text, 0, n);
  if (n != text.size()) return std::nullopt;
  return c;
}

// Each touched block is rebuilt as a copy, and the copies replace the originals in one call at the
// end. The ends may come in either order and are clamped first; blocks between the first and last
// are mapped whole.
void change_case(tsr_blocks::Editor& editor, Position start, Position end, CaseChange mode) {
  if (editor.blocks().empty()) return;
  start = editor.clamp_position(start.block, start.offset);
  end = editor.clamp_position(end.block, end.offset);
  if (end < start) std::swap(start, end);
  end = editor.selection_focus(end.block, end.offset, std::pair{start, end});
  if (end < start) return;
  std::vector<Block> rebuilt;
  for (std::size_t index = start.block; index <= end.block; ++index) {
    Block b = editor.blocks()[index];
    const std::size_t from = index == start.block ? start.offset : 0;
    const std::size_t to = index == end.block ? end.offset : b.text.size();
    std::string text;
    // Maps old byte offsets to new ones, with one extra entry for the text's end. Uppercasing
    // "ﬁx", whose ligature has three bytes, gives "FIX" and the table 0, 0, 0, 2, 3, so a span
    // over x moves from 3..4 to 2..3.
    std::vector<std::size_t> moved(b.text.size() + 1, 0);
    std::size_t i = 0;
    while (i < b.text.size()) {
      std::size_t n = 1;
      const char32_t c = decode(b.text, i, n);
      const std::string_view original = std::string_view(b.text).substr(i, n);
      for (std::size_t k = 0; k < n; ++k) moved[i + k] = text.size();
      text += i >= from && i < to ? map_one(c, original, mode) : std::string(original);
      i += n;
    }
    moved[b.text.size()] = text.size();
    for (auto& span : b.spans) {
      span.range.start = moved[std::min(span.range.start, b.text.size())];
      span.range.end = moved[std::min(span.range.end, b.text.size())];
    }
    for (auto& embed : b.embeds) embed.offset = moved[std::min(embed.offset, b.text.size())];
    b.text = std::move(text);
    rebuilt.push_back(std::move(b));
  }
  // If the mapping changed nothing, the editor isn't asked to replace any blocks.
  if (rebuilt == std::vector<Block>(editor.blocks().begin() + static_cast<std::ptrdiff_t>(start.block),
                                    editor.blocks().begin() + static_cast<std::ptrdiff_t>(end.block + 1))) {
    return;
  }
  editor.replace_blocks(start.block, end.block + 1, std::move(rebuilt));
}

}  // namespace tsr_blocks_vim
