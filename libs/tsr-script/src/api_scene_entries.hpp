// Building a group of the scene's API table from its reference texts and
// registration functions, both in table order.
#pragma once

#include <array>
#include <cstddef>

#include "api_texts.hpp"
#include "rhai/rhai.hpp"
#include "tsr_script/api/registry.hpp"

namespace tsr_script::api::scene {

using Register = void (*)(rhai::Engine&);

template <std::size_t N>
std::array<Entry, N> entries_of(const std::array<texts::Text, N>& texts,
                                const std::array<Register, N>& registers) {
  std::array<Entry, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto& t = texts[i];
    out[i] = Entry{t.name, t.signature, t.description, t.example, kVersion, registers[i]};
  }
  return out;
}

}  // namespace tsr_script::api::scene
