// Helpers shared by the engine's sources.
#pragma once

#include <cstddef>
#include <string_view>

#include "vim/text.hpp"

namespace vim::detail {

char32_t decode_at(std::string_view text, std::size_t offset, std::size_t* length);
bool is_blank(char32_t c);    // space or tab
bool is_space(char32_t c);    // blank or line feed
bool is_word(char32_t c);     // letters, digits, underscore and non-ASCII letters
// 0 white space, 1 punctuation, 2 word characters; with big, every
// non-blank is 2.
int char_class(char32_t c, bool big);

}  // namespace vim::detail

#include <optional>

#include "vim/engine.hpp"

namespace vim::detail {

// The range of a pending operator from the cursor; ; and , use the last
// find.
std::optional<OperatorRange> resolve(const PendingOperator& pending, const View& view,
                                     std::size_t cursor, std::optional<char32_t> last_char,
                                     std::optional<MotionKind> last_kind);

}  // namespace vim::detail

#include <string>
#include <vector>

namespace vim::detail {

// The lines an edit touches with the edit applied: enough to place the
// cursor afterwards without copying the whole text. Offsets are those of
// the edited text; replacements are in ascending order.
class Patched {
 public:
  Patched(const View& view, const std::vector<Replacement>& replacements);
  std::size_t first_non_blank(std::size_t offset) const;
  std::size_t line_start(std::size_t offset) const;
  std::size_t normal_cursor(std::size_t offset) const;
  std::size_t prev_char(std::size_t offset) const;

 private:
  View local() const { return View{text_, {}, 0, std::nullopt, std::nullopt, {}}; }
  std::size_t inside(std::size_t offset) const {
    return std::min(offset < base_ ? 0 : offset - base_, text_.size());
  }
  std::string text_;
  std::size_t base_ = 0;
};

}  // namespace vim::detail
