// The five font files compiled into the program (see fonts.S.in).
#pragma once

#include <cstdint>
#include <span>

namespace deck_text::builtin {

std::span<const std::uint8_t> fira_sans_regular();
std::span<const std::uint8_t> fira_sans_bold();
std::span<const std::uint8_t> fira_sans_italic();
std::span<const std::uint8_t> fira_sans_bold_italic();
std::span<const std::uint8_t> fira_mono_medium();

}  // namespace deck_text::builtin
