/*
 * Flattens an editor's blocks into one text with a newline between neighbours, and translates
 * between offsets in that text and positions in blocks. The constructor does the flattening and
 * records where blocks and lines start and which embeds count as one unit; the other methods read
 * those tables. The range methods decide whether a stretch of text covers whole blocks, so that an
 * edit can work on blocks instead of characters. Offsets hold just for the block contents the
 * projection was built from. The ICU helpers at the top find grapheme boundaries in UTF-8 byte
 * offsets.
 */
#include "tsr_blocks_vim/projection.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "graphemes.hpp"

namespace tsr_blocks_vim {
namespace graphemes {
namespace {

// One character break iterator, pointed at one text after another.
struct Breaker {
  // Handed back to ICU on the next call to point, so one UText serves many texts.
  UText* text = nullptr;
  UBreakIterator* it = nullptr;
  Breaker() {
    UErrorCode status = U_ZERO_ERROR;
    it = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    if (U_FAILURE(status)) it = nullptr;
  }
  // False when ICU cannot segment the text.
  bool point(std::string_view s) {
    if (it == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads the caller's bytes in place, so the string must stay alive and unchanged while the
    // iterator is used on it.
    text = utext_openUTF8(text, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_SUCCESS(status)) ubrk_setUText(it, text, &status);
    return U_SUCCESS(status);
  }
  ~Breaker() {
    if (it != nullptr) ubrk_close(it);
    if (text != nullptr) utext_close(text);
  }
  // A copy would hold the same two handles and close them a second time.
  Breaker(const Breaker&) = delete;
  Breaker& operator=(const Breaker&) = delete;
};

bool char_boundary(std::string_view s, std::size_t o) {
  return o >= s.size() || (static_cast<unsigned char>(s[o]) & 0xC0) != 0x80;
}

}  // namespace

// An offset inside a UTF-8 character is rejected before ICU is asked. If ICU can't segment the
// text, every character start counts as a boundary.
bool is_boundary(std::string_view s, std::size_t offset) {
  if (offset == 0 || offset >= s.size()) return true;
  if (!char_boundary(s, offset)) return false;
  Breaker b;
  if (!b.point(s)) return true;
  return ubrk_isBoundary(b.it, static_cast<int32_t>(offset)) != 0;
}

// For an offset inside the text the result is greater than the offset, which lets loops that step
// with it finish. Without ICU it advances by a single byte.
std::size_t next(std::string_view s, std::size_t offset) {
  if (offset >= s.size()) return s.size();
  Breaker b;
  if (!b.point(s)) return offset + 1;
  const int32_t n = ubrk_following(b.it, static_cast<int32_t>(offset));
  return n == UBRK_DONE ? s.size() : static_cast<std::size_t>(n);
}

}  // namespace graphemes

using tsr_blocks::Block;
using tsr_blocks::Editor;
using tsr_blocks::Position;

Projection::Projection(const Editor& editor)
    : first_(editor.first_editable_block()), revision_(editor.revision()) {
  const auto& blocks = editor.blocks();
  // There is an entry for every block, so the editor's block indices work directly. Blocks before
  // first_ keep 0 and add no text, which is why searches in this table begin at first_.
  starts_.assign(blocks.size(), 0);
  std::size_t total = 0;
  for (std::size_t i = first_; i < blocks.size(); ++i) total += blocks[i].text.size() + 1;
  text_.reserve(total);
  graphemes::Breaker breaker;
  for (std::size_t i = first_; i < blocks.size(); ++i) {
    if (i > first_) text_ += '\n';
    // Blocks "ab" and "cd" give the text "ab\ncd" with starts 0 and 3.
    starts_[i] = text_.size();
    const Block& b = blocks[i];
    text_ += b.text;
    if (b.embeds.empty()) continue;
    std::optional<bool> segmented;  // ICU is asked only where a neighbour is not ASCII
    for (const auto& e : b.embeds) {
      if (e.offset + 3 > b.text.size()) continue;
      const auto ascii = [&](std::size_t at) { return static_cast<unsigned char>(b.text[at]) < 0x80; };
      const bool plain = (e.offset == 0 || ascii(e.offset - 1)) &&
                         (e.offset + 3 == b.text.size() || ascii(e.offset + 3));
      bool whole = true;
      // The iterator is pointed at a block's text at most once, on the first embed that needs it.
      // If that fails, whole stays true and the embed is accepted unchecked.
      if (!plain && !segmented) segmented = breaker.point(b.text);
      if (!plain && *segmented) {
        const auto at = static_cast<int32_t>(e.offset);
        whole = (e.offset == 0 || ubrk_isBoundary(breaker.it, at) != 0);
        const int32_t next = whole ? ubrk_following(breaker.it, at) : UBRK_DONE;
        // The embed's three bytes must form a cluster of their own. With a two-byte combining
        // accent after them the next boundary is 5 bytes on, not 3, and the embed isn't listed as
        // atomic.
        whole = whole && next == static_cast<int32_t>(e.offset + 3);
      }
      if (whole) atomic_.push_back({starts_[i] + e.offset, starts_[i] + e.offset + 3});
    }
  }
  std::sort(atomic_.begin(), atomic_.end(),
            [](const vim::Range& a, const vim::Range& b) { return a.start < b.start; });
  // The ranges are all three bytes long, so equal starts mean equal ranges, and sorting by start
  // puts duplicates side by side.
  atomic_.erase(std::unique(atomic_.begin(), atomic_.end()), atomic_.end());
  line_starts_.push_back(0);
  // Newlines inside a block count too, so there can be more lines than blocks.
  for (std::size_t i = text_.find('\n'); i != std::string::npos; i = text_.find('\n', i + 1)) {
    line_starts_.push_back(i + 1);
  }
}

std::size_t Projection::offset(std::size_t block, std::size_t offset) const {
  return starts_[block] + offset;
}

Position Projection::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto begin = starts_.begin() + static_cast<std::ptrdiff_t>(first_);
  // Finds the first start beyond the offset and steps back one block. The separating newline
  // belongs to the block before it: with starts 0 and 3, offset 2 is the end of block 0 and offset
  // 3 the beginning of block 1.
  const auto it = std::upper_bound(begin, starts_.end(), offset);
  const std::size_t block = it == begin ? first_ : static_cast<std::size_t>(it - starts_.begin()) - 1;
  return {block, offset - starts_[block]};
}

std::size_t Projection::grapheme_boundary(std::size_t offset) const {
  if (offset == 0) return 0;
  offset = std::min(offset, text_.size());
  while (offset > 0 && (static_cast<unsigned char>(text_[offset]) & 0xC0) == 0x80 &&
         offset < text_.size()) {
    --offset;
  }
  const Position p = position(offset);
  // Leaves out the separating newline, so clusters are looked for within one block's text.
  const std::size_t end = p.block + 1 < starts_.size() ? starts_[p.block + 1] - 1 : text_.size();
  const std::string_view block = std::string_view(text_).substr(starts_[p.block], end - starts_[p.block]);
  if (graphemes::is_boundary(block, p.offset)) return offset;
  // The start of the cluster holding the offset.
  std::size_t at = 0;
  // Walks cluster by cluster from the block's start. For "e" plus a two-byte accent and offset 1,
  // the next boundary is 3, past the offset, so the result is the position of the "e".
  while (at < p.offset) {
    const std::size_t next = graphemes::next(block, at);
    if (next > p.offset) break;
    at = next;
  }
  return starts_[p.block] + at;
}

vim::View Projection::view(std::optional<std::uint64_t> version, std::size_t cursor,
                           std::optional<vim::Visual> visual) const {
  vim::View v{text_, atomic_, cursor, visual, version, line_starts_};
  return v;
}

// The start must be a block start, and the end another block's start or the text's end. With "ab"
// and "cd", 0..3 gives blocks {0, 1} and 0..5 gives {0, 2}, but 0..2 stops short of the newline
// and gives nullopt. The second index is exclusive.
std::optional<BlockRange> Projection::whole_blocks(std::size_t start, std::size_t end,
                                                   bool past_end) const {
  if (start >= end) return std::nullopt;
  const auto begin = starts_.begin() + static_cast<std::ptrdiff_t>(first_);
  const auto at = std::lower_bound(begin, starts_.end(), start);
  if (at == starts_.end() || *at != start) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(at - starts_.begin());
  const auto to = std::lower_bound(begin, starts_.end(), end);
  std::size_t last;
  if (to != starts_.end() && *to == end) {
    last = static_cast<std::size_t>(to - starts_.begin());
    // An empty last block starts at the text's end, so the end alone can't tell whether it is
    // included; past_end settles it. For "ab" and "", end 3 gives {0, 1} without it and {0, 2}
    // with it.
    if (end == text_.size() && past_end) ++last;
  } else if (end == text_.size()) {
    last = starts_.size();
  } else {
    return std::nullopt;
  }
  if (first >= last) return std::nullopt;
  return BlockRange{first, last};
}

// Asks the engine which range the operator would cover with this count, and accepts it just when
// it is linewise and fills whole blocks. With blocks "a\nb" and "c", a range 0..2 covers one line
// of the first block, whose end is 4, so the answer is nullopt.
std::optional<BlockRange> Projection::line_operator(const vim::PendingOperator& pending,
                                                    std::size_t count,
                                                    const vim::View& view) const {
  vim::PendingOperator p = pending;
  p.count = count;
  const auto range = vim::operator_range(p, view);
  if (!range || !range->linewise) return std::nullopt;
  const auto begin = starts_.begin() + static_cast<std::ptrdiff_t>(first_);
  const auto at = std::lower_bound(begin, starts_.end(), range->range.start);
  if (at == starts_.end() || *at != range->range.start) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(at - starts_.begin());
  const std::size_t holder = position(std::min(range->last, text_.size())).block;
  const std::size_t end = holder + 1 < starts_.size() ? starts_[holder + 1] : text_.size();
  if (std::min(range->range.end, text_.size()) != end) return std::nullopt;
  if (first > holder) return std::nullopt;
  return BlockRange{first, holder + 1};
}

// Looks for a run of whole blocks that spells the yanked text and includes the block at start. The
// editor must still hold the blocks this projection was built from, since they are copied by
// index.
std::optional<std::vector<Block>> Projection::yanked_blocks(const Editor& editor, std::size_t start,
                                                            std::string_view yanked) const {
  const std::size_t s = position(std::min(start, text_.size())).block;
  // The body sees c from s down to first_; comparing before the decrement lets the loop stop
  // correctly when first_ is 0.
  for (std::size_t c = s + 1; c-- > first_;) {
    const std::size_t q = starts_[c];
    std::size_t length = yanked.size();
    bool past = false;
    // A linewise yank can end in a newline that the projection lacks after its last block. With
    // "ab" and "cd", "cd\n" at 3 reaches 6, one past the size 5, so the newline is left out of the
    // comparison and past records it.
    if (q + length == text_.size() + 1) {
      if (yanked.empty() || yanked.back() != '\n') continue;
      --length;
      past = true;
      if (q + length != text_.size()) continue;
    } else if (q + length > text_.size()) {
      continue;
    }
    if (std::string_view(text_).substr(q, length) != yanked.substr(0, length)) continue;
    const auto range = whole_blocks(q, q + length, past);
    if (!range || s < range->first || s >= range->second) continue;
    std::vector<Block> out(editor.blocks().begin() + static_cast<std::ptrdiff_t>(range->first),
                           editor.blocks().begin() + static_cast<std::ptrdiff_t>(range->second));
    for (Block& b : out) {
      // The copies drop their ids so that they don't share them with the blocks still in the
      // editor.
      b.id = 0;
      for (auto& e : b.embeds) e.id = 0;
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace tsr_blocks_vim
