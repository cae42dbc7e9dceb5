#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "deck_model/hash.hpp"

// Raw bytes of a value fed to a render key's hasher.
namespace deck_comp::hash_bytes {

inline void feed_bytes(deck_model::hash::SipHasher13& hasher, const void* data, std::size_t size) {
  hasher.write(std::span(static_cast<const std::uint8_t*>(data), size));
}

}  // namespace deck_comp::hash_bytes
