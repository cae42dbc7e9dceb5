#include "tsr_blocks/transaction.hpp"

#include <algorithm>
#include <cstring>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

namespace {

// Below this a block is cheaper kept whole than compared.
constexpr std::size_t kShareAtLeast = 512;

std::size_t vector_bytes(const Block& b) {
  std::size_t bytes =
      b.text.capacity() + b.spans.capacity() * sizeof(Span) + b.embeds.capacity() * sizeof(Embed);
  for (const Span& s : b.spans) bytes += s.style.url.capacity();
  return bytes;
}

// Compared a chunk at a time: memcmp is far faster than a byte loop on the
// large blocks this exists for.
constexpr std::size_t kChunk = 256;

std::size_t common_prefix(const char* a, const char* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + kChunk <= limit && std::memcmp(a + n, b + n, kChunk) == 0) n += kChunk;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// a_end and b_end point one past the last byte.
std::size_t common_suffix(const char* a_end, const char* b_end, std::size_t limit) {
  std::size_t n = 0;
  while (n + kChunk <= limit && std::memcmp(a_end - n - kChunk, b_end - n - kChunk, kChunk) == 0) {
    n += kChunk;
  }
  while (n < limit &&
         a_end[-1 - static_cast<std::ptrdiff_t>(n)] == b_end[-1 - static_cast<std::ptrdiff_t>(n)])
    ++n;
  return n;
}

// Moves `put` into document[start, start + count) and returns what it replaced.
std::vector<Block> replace_range(std::vector<Block>& document, std::size_t start, std::size_t count,
                                 std::vector<Block> put) {
  std::vector<Block> removed;
  removed.reserve(count);
  const std::size_t common = std::min(count, put.size());
  for (std::size_t i = 0; i < common; ++i) {
    removed.push_back(std::move(document[start + i]));
    document[start + i] = std::move(put[i]);
  }
  const auto at = document.begin() + static_cast<std::ptrdiff_t>(start + common);
  if (count > common) {
    const auto last = at + static_cast<std::ptrdiff_t>(count - common);
    std::move(at, last, std::back_inserter(removed));
    document.erase(at, last);
  } else if (put.size() > common) {
    document.insert(at, std::make_move_iterator(put.begin() + static_cast<std::ptrdiff_t>(common)),
                    std::make_move_iterator(put.end()));
  }
  return removed;
}

}  // namespace

StoredBlock StoredBlock::keep(Block block, const Block& base) {
  StoredBlock stored;
  const std::string& text = block.text;
  const std::string& other = base.text;
  if (text.size() < kShareAtLeast || other.size() < kShareAtLeast) {
    stored.block = std::move(block);
    return stored;
  }
  const std::size_t limit = std::min(text.size(), other.size());
  const std::size_t prefix = common_prefix(text.data(), other.data(), limit);
  const std::size_t suffix =
      common_suffix(text.data() + text.size(), other.data() + other.size(), limit - prefix);
  if (prefix + suffix < text.size() / 2) {
    stored.block = std::move(block);
    return stored;
  }
  stored.shared = true;
  stored.prefix = prefix;
  stored.suffix = suffix;
  stored.base_size = other.size();
  std::string middle = text.substr(prefix, text.size() - prefix - suffix);
  stored.block = std::move(block);
  // A swap, not a move: moving a short string into a long one keeps the long
  // one's buffer.
  stored.block.text.swap(middle);
  return stored;
}

Block StoredBlock::restore(const Block& base) && {
  if (!shared) return std::move(block);
  const std::string& other = base.text;
  if (other.size() != base_size || prefix + suffix > other.size()) {
    // The history is made whole before the document changes outside it, so
    // this does not happen; keep what is known rather than read out of range.
    block.validate_metadata();
    return std::move(block);
  }
  std::string text;
  text.reserve(prefix + block.text.size() + suffix);
  text.append(other, 0, prefix);
  text += block.text;
  text.append(other, other.size() - suffix, suffix);
  block.text = std::move(text);
  return std::move(block);
}

std::size_t StoredBlock::heap_bytes() const { return vector_bytes(block); }

std::size_t Transaction::heap_bytes() const {
  std::size_t bytes =
      blocks.capacity() * sizeof(StoredBlock) + role_pairs.capacity() * sizeof(role_pairs[0]);
  for (const StoredBlock& b : blocks) bytes += b.heap_bytes();
  return bytes;
}

void Transaction::make_whole(std::vector<Block>& document) {
  const std::size_t at = std::min(start, document.size());
  const std::size_t taken = std::min(count, document.size() - at);
  std::vector<Block> put;
  put.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Block none;
    put.push_back(std::move(blocks[i]).restore(i < taken ? document[at + i] : none));
  }
  blocks.clear();
  for (const Block& b : put) blocks.push_back(StoredBlock{b});
  replace_range(document, at, taken, std::move(put));
}

void Transaction::swap(Editor& editor, Direction direction, std::uint64_t origin,
                       std::uint64_t group) {
  std::vector<Block>& document = editor.blocks_;
  start = std::min(start, document.size());
  count = std::min(count, document.size() - start);
  const bool forward = direction == Direction::Forward;

  std::vector<Block> put;
  put.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Block none;
    put.push_back(std::move(blocks[i]).restore(i < count ? document[start + i] : none));
  }
  blocks.clear();

  std::vector<std::optional<std::uint64_t>> role_ids;
  if (editor.journal_) {
    for (const Block& b : put) {
      std::optional<std::uint64_t> role = b.id;
      for (const auto& [first, second] : role_pairs) {
        if ((forward ? second : first) == b.id) {
          role = forward ? first : second;
          break;
        }
        if ((forward ? first : second) == b.id) role = std::nullopt;
      }
      role_ids.push_back(role);
    }
  }

  const journal::Ends before_ends = editor.ends();
  std::vector<Block> inserted_copy;
  if (editor.journal_) inserted_copy = put;
  const std::size_t put_count = put.size();
  // Added before removed, so an id that stays (a keystroke) keeps its entry.
  for (const Block& b : put) editor.id_counts_.add(b);
  std::vector<Block> removed = replace_range(document, start, count, std::move(put));
  for (const Block& b : removed) editor.id_counts_.remove(b);
  const std::size_t removed_end = start + count;
  count = put_count;
  editor.restore_selection(forward ? after : before);

  if (editor.journal_) {
    journal::Splice entry;
    entry.before = before_ends;
    entry.after = editor.ends();
    entry.stamp = editor.stamp_for(origin, group);
    entry.removed = removed;
    entry.inserted = std::move(inserted_copy);
    entry.role_ids = std::move(role_ids);
    entry.start = start;
    entry.end = removed_end;
    editor.journal_->push_back(std::move(entry));
  }
  ++editor.revision_;

  blocks.reserve(removed.size());
  for (std::size_t i = 0; i < removed.size(); ++i) {
    if (i < count) {
      blocks.push_back(StoredBlock::keep(std::move(removed[i]), document[start + i]));
    } else {
      blocks.push_back(StoredBlock{std::move(removed[i])});
    }
  }
}

}  // namespace tsr_blocks
