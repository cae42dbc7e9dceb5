// Theme shaders: WGSL a theme brings for paints (procedural layers whose
// generator is a shader), filters ("theme:" effects) and transitions. The
// theme writes one function with a fixed signature (`paint`, `apply_effect`
// or `transition`) plus any functions and constants it likes; linking puts
// it in front of the compositor's template, which supplies the uniform
// record, bindings, vertex stage and entry point, and checks the result.
// Linked sources (or the error) are kept per program text, process-wide.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace deck_comp::theme_shader {

enum class Kind : std::uint8_t { Paint, Transition, Filter };

// "deck-comp theme paint", "... transition", "... filter".
std::string_view label(Kind kind);
// `fs_theme`, `fs_theme_transition`, `fs_theme_filter`.
std::string_view entry_point(Kind kind);
// What follows the theme's program in the linked source.
std::string_view template_source(Kind kind);

inline constexpr std::size_t max_program_bytes = 65536;

// The linked WGSL source of a program of that kind, or why it does not link;
// from the kind's cache when the same text linked before.
std::expected<std::string, std::string> cached(Kind kind, std::string_view program);
std::expected<std::string, std::string> linked_source(std::string_view program);
std::expected<std::string, std::string> linked_filter(std::string_view program);
std::expected<std::string, std::string> linked_transition(std::string_view program);

// The error of linking a paint program, none when it links.
std::optional<std::string> validate_theme_shader(std::string_view program);

}  // namespace deck_comp::theme_shader
