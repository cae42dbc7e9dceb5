#pragma once
#include <optional>

#include "eval.hpp"

namespace rhai {
// The operator on built-in values; nullopt when the operand types have no
// built-in meaning for it (a registered function may then apply).
std::optional<Flow> builtin_binary(const Engine& e, std::string_view op, const Dynamic& a, const Dynamic& b,
                                   Position p);
// A comparison of two values of different types that no function defines:
// false, or true for "!=", as scripts expect of `x != ()`; nullopt otherwise.
std::optional<Flow> unmatched_comparison(std::string_view op, const Dynamic& a, const Dynamic& b);
std::string format_float(FLOAT f);
}  // namespace rhai
