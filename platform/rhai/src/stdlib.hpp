#pragma once
#include <utility>

#include "rhai/rhai.hpp"

namespace rhai {
void register_stdlib(Engine& e);
void register_core_lib(Engine& e);
void register_string_lib(Engine& e);
void register_array_lib(Engine& e);
void register_map_blob_lib(Engine& e);
void register_json_lib(Engine& e);
// Stepped ranges, iterated lazily by `for`.
struct StepRange {
  INT from, to, step;
};
struct FloatStepRange {
  FLOAT from, to, step;
};
// Without a size limit, growth requests beyond this fail instead of
// exhausting memory.
inline constexpr INT kHardSizeCap = INT{1} << 30;

// Index helpers shared by the packages: a negative position counts from the end.
std::size_t clamp_start(INT start, std::size_t len);
// A range's start and length, its end counted in when the range is inclusive.
std::pair<INT, INT> range_span(const Dynamic& r);
}  // namespace rhai
