/*
 * Hashes input of any length as a binary tree of 1024-byte chunks, each a chain of 64-byte blocks.
 * `update` fills the current chunk and turns finished chunks into chaining values, which
 * `push_chunk_cv` merges into subtrees on a stack. `finalize_xof` joins what is left into one
 * `Output`, and its `root_bytes` produces the result. Finalizing changes no state, so a hasher can
 * give output, take more input and give output again. The modes differ only in the key words and
 * the flags that go into each compression.
 */
#include "blake3/blake3.hpp"

#include <algorithm>
#include <cstring>

namespace blake3 {

namespace {

constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
// Word `i` of the next round's message is word `kPermutation[i]` of the current one, so word 0
// comes from word 2.
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3,  10, 7, 0,  4,  13,
                                                      1, 11, 12, 5, 9, 14, 15, 8};
constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;

// Each flag is a separate bit, so they can be combined with OR; `compress` puts the result into
// the last state word.
constexpr std::uint32_t kChunkStart = 1 << 0;
constexpr std::uint32_t kChunkEnd = 1 << 1;
constexpr std::uint32_t kParent = 1 << 2;
constexpr std::uint32_t kRoot = 1 << 3;
constexpr std::uint32_t kKeyedHash = 1 << 4;
constexpr std::uint32_t kDeriveKeyContext = 1 << 5;
constexpr std::uint32_t kDeriveKeyMaterial = 1 << 6;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

// `n` must be 1 to 31, since a shift by 32 is undefined; the callers use 16, 12, 8 and 7.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void g(Words16& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d,
              std::uint32_t mx, std::uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

// The first four calls mix the columns of the 4×4 state and the last four its diagonals; together
// they use each message word once.
inline void round_fn(Words16& s, const Words16& m) {
  g(s, 0, 4, 8, 12, m[0], m[1]);
  g(s, 1, 5, 9, 13, m[2], m[3]);
  g(s, 2, 6, 10, 14, m[4], m[5]);
  g(s, 3, 7, 11, 15, m[6], m[7]);
  g(s, 0, 5, 10, 15, m[8], m[9]);
  g(s, 1, 6, 11, 12, m[10], m[11]);
  g(s, 2, 7, 8, 13, m[12], m[13]);
  g(s, 3, 4, 9, 14, m[14], m[15]);
}

// Returns all 16 words: the first eight are the chaining value, and the full set is needed only
// for root output. The 64-bit counter enters as two words, low half first.
Words16 compress(const Words8& cv, const Words16& block, std::uint64_t counter,
                 std::uint32_t block_len, std::uint32_t flags) {
  Words16 s = {cv[0],  cv[1],  cv[2],  cv[3],
               cv[4],  cv[5],  cv[6],  cv[7],
               kIv[0], kIv[1], kIv[2], kIv[3],
               static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32),
               block_len, flags};
  Words16 m = block;
  for (int r = 0; r < 7; ++r) {
    round_fn(s, m);
    if (r < 6) {
      Words16 permuted;
      for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
      m = permuted;
    }
  }
  for (std::size_t i = 0; i < 8; ++i) {
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

// Reads exactly 64 bytes as little-endian words whatever the host's byte order, so shorter data
// must be padded by the caller.
Words16 load_block(const std::uint8_t* bytes) {
  Words16 m;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t* p = bytes + 4 * i;
    m[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  return m;
}

Words8 first8(const Words16& w) {
  Words8 out;
  std::copy_n(w.begin(), 8, out.begin());
  return out;
}

// What is left to compress at the end: either the last block of the only
// chunk, or the last parent node. Compressing it with ROOT gives the output.
struct Output {
  Words8 cv;
  Words16 block;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  Words8 chaining_value() const { return first8(compress(cv, block, counter, block_len, flags)); }

  void root_bytes(std::span<std::uint8_t> out, std::uint64_t seek) const {
    // Output comes in 64-byte blocks, each compressed on its own, so seeking needs no earlier
    // block: `seek` 67 starts in block 1 at offset 3, and the first copy takes at most 61 bytes.
    std::uint64_t block_counter = seek / kBlockLen;
    std::size_t offset = static_cast<std::size_t>(seek % kBlockLen);
    std::size_t written = 0;
    while (written < out.size()) {
      // The output block's index takes the place of the node's own counter, and only here is the
      // root flag added.
      Words16 words = compress(cv, block, block_counter, block_len, flags | kRoot);
      std::uint8_t bytes[kBlockLen];
      for (std::size_t i = 0; i < 16; ++i) {
        bytes[4 * i] = static_cast<std::uint8_t>(words[i]);
        bytes[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        bytes[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
        bytes[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
      }
      std::size_t take = std::min(kBlockLen - offset, out.size() - written);
      std::memcpy(out.data() + written, bytes + offset, take);
      written += take;
      offset = 0;
      ++block_counter;
    }
  }
};

Output parent_output(const Words8& left, const Words8& right, const Words8& key,
                     std::uint32_t flags) {
  Words16 block;
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return Output{key, block, 0, kBlockLen, kParent | flags};
}

}  // namespace

Hasher::Hasher() : Hasher(kIv, 0) {}

Hasher::Hasher(const std::array<std::uint32_t, 8>& key, std::uint32_t flags)
    : key_(key), flags_(flags) {
  chunk_.cv = key;
  chunk_.flags = flags;
}

Hasher Hasher::keyed(const std::array<std::uint8_t, kKeyLen>& key) {
  std::array<std::uint8_t, 64> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  // Only the first eight words, the 32 key bytes, are kept; the padding is there because
  // `load_block` reads 64.
  return Hasher(first8(load_block(padded.data())), kKeyedHash);
}

Hasher Hasher::derive_key(std::string_view context) {
  // Two passes: the context's 32-byte hash becomes the key of the returned hasher, whose input is
  // then the key material.
  Hasher context_hasher(kIv, kDeriveKeyContext);
  context_hasher.update(context);
  Digest context_key = context_hasher.finalize();
  std::array<std::uint8_t, 64> padded{};
  std::copy(context_key.begin(), context_key.end(), padded.begin());
  return Hasher(first8(load_block(padded.data())), kDeriveKeyMaterial);
}

// `total_chunks` counts the chunk being added and must not be 0, or the loop would not end.
// Afterwards the stack holds one value per set bit of the count, largest subtree at the bottom.
// For the fourth chunk, 4 is binary 100: it merges with chunk 3, the pair merges with the subtree
// of chunks 1 and 2, and one value is pushed.
void Hasher::push_chunk_cv(Words8 cv, std::uint64_t total_chunks) {
  // Each trailing zero bit of the chunk count completes one subtree.
  while ((total_chunks & 1) == 0) {
    cv = parent_output(stack_[--stack_len_], cv, key_, flags_).chaining_value();
    total_chunks >>= 1;
  }
  stack_[stack_len_++] = cv;
}

Hasher& Hasher::update(std::span<const std::uint8_t> input) {
  const std::uint8_t* p = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    // A full chunk is closed only when another byte arrives, because the last node must be left
    // for `finalize_xof` to mark as root. After exactly 1024 bytes the stack is still empty; byte
    // 1025 pushes the first value.
    if (chunk_.len() == kChunkLen) {
      // The chunk is complete and more input follows, so it is not the root.
      Words16 block = load_block(chunk_.block.data());
      std::uint32_t flags = chunk_.flags | kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0u);
      Output out{chunk_.cv, block, chunk_.chunk_counter, chunk_.block_len, flags};
      std::uint64_t total = chunk_.chunk_counter + 1;
      push_chunk_cv(out.chaining_value(), total);
      ChunkState next;
      next.cv = key_;
      next.chunk_counter = total;
      next.flags = flags_;
      chunk_ = next;
    }
    // A full block also waits for more input, since the chunk's last block needs `kChunkEnd`,
    // which is not set here.
    if (chunk_.block_len == kBlockLen) {
      Words16 block = load_block(chunk_.block.data());
      std::uint32_t flags = chunk_.flags | (chunk_.blocks_compressed == 0 ? kChunkStart : 0u);
      chunk_.cv = first8(compress(chunk_.cv, block, chunk_.chunk_counter, kBlockLen, flags));
      ++chunk_.blocks_compressed;
      // A short last block is compressed with zeros after its data, so bytes of the previous block
      // must not remain.
      chunk_.block.fill(0);
      chunk_.block_len = 0;
    }
    std::size_t want = kBlockLen - chunk_.block_len;
    std::size_t take = std::min(want, left);
    std::memcpy(chunk_.block.data() + chunk_.block_len, p, take);
    chunk_.block_len = static_cast<std::uint8_t>(chunk_.block_len + take);
    p += take;
    left -= take;
  }
  return *this;
}

Hasher& Hasher::update(std::string_view input) {
  return update(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}

void Hasher::finalize_xof(std::span<std::uint8_t> out, std::uint64_t seek) const {
  // With no input this is a zero block of length 0 that carries both the start and the end flag.
  std::uint32_t flags = chunk_.flags | kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0u);
  Output output{chunk_.cv, load_block(chunk_.block.data()), chunk_.chunk_counter,
                chunk_.block_len, flags};
  // Goes from the top of the stack down, so the newest and smallest subtree joins first, with the
  // running node always on the right. With three chunks the stack holds the parent of the first
  // two, and the third becomes its right sibling.
  for (std::size_t i = stack_len_; i > 0; --i) {
    output = parent_output(stack_[i - 1], output.chaining_value(), key_, flags_);
  }
  output.root_bytes(out, seek);
}

Digest Hasher::finalize() const {
  Digest d;
  finalize_xof(d);
  return d;
}

Digest hash(std::span<const std::uint8_t> input) { return Hasher().update(input).finalize(); }
Digest hash(std::string_view input) { return Hasher().update(input).finalize(); }

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High half first, so 0x0f gives "0f".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace blake3
