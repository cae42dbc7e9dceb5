// The validated module behind a linked theme program, for the compositor to
// compile its entry into SPIR-V.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deck_comp/theme_shader.hpp"
#include "wgsl/wgsl.hpp"

namespace deck_comp::theme_shader::detail {

struct Linked {
  std::string source;
  std::shared_ptr<const wgsl::Program> program;
};

// As `cached`, with the module.
std::expected<std::shared_ptr<const Linked>, std::string> linked(Kind kind,
                                                                 std::string_view program);

// The theme entry of the linked module as SPIR-V (clip space as the GPU
// layer keeps it).
std::expected<std::vector<std::uint32_t>, std::string> fragment_spirv(const Linked& linked,
                                                                      Kind kind);

}  // namespace deck_comp::theme_shader::detail
