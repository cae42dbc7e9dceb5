// BLAKE3, the cryptographic hash: plain, keyed and key-derivation modes with
// extendable output. A portable single-threaded implementation; fast enough
// for hashing document media at a few hundred MB/s.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace blake3 {

inline constexpr std::size_t kOutLen = 32;
inline constexpr std::size_t kKeyLen = 32;

using Digest = std::array<std::uint8_t, kOutLen>;

class Hasher {
 public:
  Hasher();
  static Hasher keyed(const std::array<std::uint8_t, kKeyLen>& key);
  // Key derivation: the context string is hashed first into the key.
  static Hasher derive_key(std::string_view context);

  Hasher& update(std::span<const std::uint8_t> input);
  Hasher& update(std::string_view input);

  // The first 32 bytes of the output.
  Digest finalize() const;
  // Any number of output bytes, starting at byte `seek` of the output stream.
  void finalize_xof(std::span<std::uint8_t> out, std::uint64_t seek = 0) const;

 private:
  struct ChunkState {
    std::array<std::uint32_t, 8> cv{};
    std::uint64_t chunk_counter = 0;
    std::array<std::uint8_t, 64> block{};
    std::uint8_t block_len = 0;
    std::uint8_t blocks_compressed = 0;
    std::uint32_t flags = 0;
    std::size_t len() const { return 64 * std::size_t{blocks_compressed} + block_len; }
  };

  Hasher(const std::array<std::uint32_t, 8>& key, std::uint32_t flags);
  void push_chunk_cv(std::array<std::uint32_t, 8> cv, std::uint64_t total_chunks);

  std::array<std::uint32_t, 8> key_{};
  std::uint32_t flags_ = 0;
  ChunkState chunk_;
  // One chaining value per level of the tree still waiting for its sibling.
  std::array<std::array<std::uint32_t, 8>, 54> stack_{};
  std::uint8_t stack_len_ = 0;
};

Digest hash(std::span<const std::uint8_t> input);
Digest hash(std::string_view input);

// Lower-case hexadecimal text of any bytes (64 digits for a digest).
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace blake3
