// SPIR-V of every effect kernel, translated from WGSL at build time: one
// module per entry point, whose own entry point is "main".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace deck_effects::gpu::spirv_table {

struct Entry {
  std::string_view module;
  std::string_view entry;
  std::span<const std::uint32_t> words;
};

std::span<const Entry> entries();
const Entry* find(std::string_view module, std::string_view entry);

}  // namespace deck_effects::gpu::spirv_table
